// The demonstration's road as scripts/demo runs it, under an Xvfb screen of the test's own: the painter, the fake
// terminal program on 127.0.0.2 and velkaro-demo, each a real program of the build. The pictures the terminal
// decodes must show the painter's picture, the client's logs must hold neither the password nor the terminal's key,
// IV or session ids, and the console (the client's output) no message of the encoder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pattern_check.h"
#include "testkit/child.h"
#include "testkit/cpu_share.h"
#include "testkit/full_disk.h"
#include "testkit/pulse.h"
#include "testkit/terminal_sound.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/time_code.h"
#include "testkit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using velkaro::testkit::Child;
using velkaro::testkit::TempDir;
using velkaro::testkit::Xvfb;

const char* kPassword = "E2e-Pass-7781";

std::string BuildDir() {
    const char* dir = std::getenv("VELKARO_BUILD_DIR");
    return dir != nullptr ? dir : "";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of the folder, concatenated.
std::string FolderText(const std::string& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) all += ReadAll(entry.path());
    }
    return all;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// The road's processes on one Xvfb screen, up to the fake terminal's ports.
class EndToEndShare : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    // The road up to the fake terminal's ports, the terminal and the painter started with extra arguments, on a
    // screen of that size.
    void Start(const std::vector<std::string>& terminalArgs, const std::vector<std::string>& painterArgs = {},
               int width = 640, int height = 480) {
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(BuildDir().empty());
        xvfb_ = std::make_unique<Xvfb>(width, height);
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        display_ = "DISPLAY=" + xvfb_->display();
        painter_ = std::make_unique<Child>(BuildDir() + "/out/velkaro-demo-painter", painterArgs,
                                           std::vector<std::string>{display_});
        ASSERT_FALSE(painter_->WaitLine("painting", 10000).empty()) << painter_->output();
        frames_ = dir_.file("frames");
        logs_ = dir_.file("logs");
        // The terminal makes its own two folders.
        for (const auto& d : {logs_, dir_.file("client")}) fs::create_directories(d);
        std::vector<std::string> args{"--address", "127.0.0.2", "--frames", frames_, "--work", dir_.file("terminal"),
                                      "--secrets", dir_.file("secrets")};
        args.insert(args.end(), terminalArgs.begin(), terminalArgs.end());
        terminal_ = std::make_unique<Child>(BuildDir() + "/tests/fake_terminal_share", args,
                                            std::vector<std::string>{password_});
        ports_ = terminal_->WaitLine("ports:", 20000);
        ASSERT_FALSE(ports_.empty()) << terminal_->output();
    }
    // Starts velkaro-demo with the fake terminal's ports and extra arguments, within share when given.
    std::unique_ptr<Child> StartDemo(const std::vector<std::string>& extra, velkaro::testkit::CpuShare* share = nullptr) {
        auto port = [&](const std::string& key) {
            size_t at = ports_.find(key + "=");
            return at == std::string::npos ? std::string() : ports_.substr(at + key.size() + 1, ports_.find(' ', at) - at - key.size() - 1);
        };
        std::vector<std::string> args = {"--terminal", "127.0.0.2", "--search-port", port("discovery"),
                                         "--https-port", port("https"), "--control-port", port("control"),
                                         "--logs", logs_, "--work", dir_.file("client")};
        args.insert(args.end(), extra.begin(), extra.end());
        // Through the shell, so that what the program writes to its standard error is read too: the console. The
        // shell becomes the program (exec): a signal to the child is one to the program.
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", BuildDir() + "/out/velkaro-demo"});
        auto demo = std::make_unique<Child>("/bin/sh", args, std::vector<std::string>{display_, password_});
        if (share != nullptr && !share->Confine(demo->pid())) ADD_FAILURE() << share->error();
        return demo;
    }
    // Waits for a started velkaro-demo's end; its exit code.
    int EndOfDemo(Child& demo) {
        const int code = demo.Wait(120000);
        demoEndedUs_ = velkaro::testkit::MonotonicMicros();
        demoOutput_ = demo.output();
        return code;
    }
    // Runs velkaro-demo with the fake terminal's ports and extra arguments, within share when given; its exit code.
    int RunDemo(const std::vector<std::string>& extra, velkaro::testkit::CpuShare* share = nullptr) {
        return EndOfDemo(*StartDemo(extra, share));
    }
public:
    const std::string& DemoOutput() const { return demoOutput_; }
    uint64_t DemoEndedUs() const { return demoEndedUs_; }

protected:
    // No password, key, IV or session id in the client's logs.
    void ExpectNoSecretInLogs() {
        std::string logs = FolderText(logs_);
        ASSERT_FALSE(logs.empty());
        std::vector<std::string> secrets = Lines(ReadAll(dir_.file("secrets")));
        ASSERT_EQ(7u, secrets.size());
        secrets.push_back(kPassword);
        for (const auto& s : secrets) EXPECT_EQ(std::string::npos, logs.find(s)) << s;
    }

    // The console holds what the demonstration tells, none of the client's own lines: those go to its logs, at
    // their level.
    void ExpectNoClientLinesOnTheConsole() {
        for (const char* line : {"g_AppController alloc", "Could not find an audio device", "output sample rate",
                                 "requestActivate()"}) {
            EXPECT_EQ(demoOutput_.find(line), std::string::npos) << line << "\n" << demoOutput_;
        }
    }

    // A normal run logs no error: every line at error level, in every log of the client.
    void ExpectNoErrorInLogs() {
        std::vector<std::string> errors;
        for (const auto& entry : fs::recursive_directory_iterator(logs_)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".log") continue;
            const std::vector<std::string> lines = Lines(ReadAll(entry.path()));
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                if (line.find("][Err][") == std::string::npos && line.find("[ERROR]") == std::string::npos) continue;
                // With what led to it.
                std::string shown = entry.path().filename().string() + ":\n";
                for (size_t j = i < 12 ? 0 : i - 12; j <= i; ++j) shown += lines[j] + "\n";
                errors.push_back(shown);
            }
        }
        EXPECT_THAT(errors, ::testing::IsEmpty());
    }

    TempDir dir_;
    std::string password_ = std::string("VELKARO_DEMO_PASSWORD=") + kPassword;
    std::unique_ptr<Xvfb> xvfb_;
    std::string display_;
    std::unique_ptr<Child> painter_;
    std::unique_ptr<Child> terminal_;
    std::string ports_;
    std::string frames_;
    std::string logs_;
    std::string demoOutput_;
    uint64_t demoEndedUs_ = 0;
};

TEST_F(EndToEndShare, ConnectsAndAuthenticatesThroughTheClient) {
    ASSERT_EQ(0, RunDemo({"--until", "authenticate"})) << demoOutput_;
    for (const char* step : {"settings: ok", "capture: ok 640x480", "init: ok",
                             "search: ok 127.0.0.2 \"Velkaro Demo Room\"", "connect: ok", "authenticate: ok",
                             "disconnect: ok", "uninit: ok"}) {
        EXPECT_NE(std::string::npos, demoOutput_.find(step)) << step << "\n" << demoOutput_;
    }
    // The terminal's certificate was pinned on first use.
    EXPECT_TRUE(fs::exists(dir_.file("client") + "/peer_pins"));
    ExpectNoSecretInLogs();
}

TEST_F(EndToEndShare, APictureThatCannotBeKeptIsNoDecodeError) {
    // The frames folder turns into a file: every decoded picture fails to be written.
    fs::remove_all(frames_);
    { std::ofstream(frames_) << "in the way"; }
    ASSERT_EQ(0, RunDemo({"--share-seconds", "1"})) << demoOutput_;
    terminal_->Stop();
    const std::string summary = terminal_->WaitLine("uploads:", 10000);
    ASSERT_FALSE(summary.empty()) << terminal_->output();
    EXPECT_NE(std::string::npos, summary.find("written: 0; decode errors: 0;")) << summary;
    EXPECT_EQ(std::string::npos, summary.find("write errors: 0")) << summary;
}

// The client's data folder on a full disk from the start: the settings that lead it to the terminal cannot be
// written (the file is made, and stays empty), and the demonstration says so at once; it never goes on as if they
// were there to fail at the search.
TEST_F(EndToEndShare, SettingsOnAFullDiskAreToldAsSuch) {
    velkaro::testkit::FullDisk disk(logs_);
    if (!disk.ok()) GTEST_SKIP() << disk.error();
    ASSERT_TRUE(disk.Fill());
    EXPECT_EQ(1, RunDemo({"--until", "authenticate"})) << demoOutput_;
    EXPECT_EQ(demoOutput_.find("settings: ok"), std::string::npos) << demoOutput_;
    EXPECT_NE(demoOutput_.find("velkaro-demo: settings failed: cannot "), std::string::npos) << demoOutput_;
    EXPECT_NE(demoOutput_.find(": No space left on device"), std::string::npos) << demoOutput_;
    EXPECT_EQ(demoOutput_.find("search"), std::string::npos) << "nothing after the settings\n" << demoOutput_;
}

TEST_F(EndToEndShare, AWrongPasswordStopsAtAuthentication) {
    password_ = "VELKARO_DEMO_PASSWORD=not-the-terminal's";
    EXPECT_EQ(1, RunDemo({"--until", "authenticate"}));
    EXPECT_NE(std::string::npos, demoOutput_.find("connect: ok"));
    EXPECT_EQ(std::string::npos, demoOutput_.find("authenticate: ok"));
}

// The client's data folder on a full disk: the terminal, met for the first time, cannot be pinned, and the
// demonstration says so with the file, not that the terminal's certificate changed.
TEST_F(EndToEndShare, APinStoreOnAFullDiskIsToldAsSuch) {
    velkaro::testkit::FullDisk disk(dir_.file("client"));
    if (!disk.ok()) GTEST_SKIP() << disk.error();
    ASSERT_TRUE(disk.Fill());
    EXPECT_EQ(1, RunDemo({"--until", "authenticate"})) << demoOutput_;
    const std::string told = "velkaro-demo: connect failed: the terminal's certificate cannot be pinned: " +
                             dir_.file("client") + "/peer_pins cannot be written (error 40)";
    EXPECT_NE(std::string::npos, demoOutput_.find(told)) << demoOutput_;
    EXPECT_FALSE(fs::exists(dir_.file("client") + "/peer_pins"));
}

// A terminal whose decoder falls behind still answers the stop at once: the pictures wait for the decoder, the
// control channel does not. Once the decoder goes on, it takes every picture that came.
class SlowDecoderShare : public EndToEndShare {
protected:
    void SetUp() override {
        hold_ = dir_.file("hold-decoder");
        std::ofstream(hold_) << "held";
        Start({"--hold-decoder", hold_});
    }
    std::string hold_;
};

TEST_F(SlowDecoderShare, TheStopIsAnsweredWhileThePicturesWaitForTheDecoder) {
    ASSERT_EQ(0, RunDemo({"--share-seconds", "2"})) << demoOutput_ << terminal_->output();
    EXPECT_NE(std::string::npos, demoOutput_.find("stop: ok")) << demoOutput_;
    EXPECT_TRUE(fs::is_empty(frames_)) << "nothing decoded while the decoder is held";
    fs::remove(hold_);
    const std::string stopped = terminal_->WaitLine("share stopped:", 60000);
    ASSERT_FALSE(stopped.empty()) << terminal_->output();
    int uploads = -1, decoded = -1;
    ASSERT_EQ(2, std::sscanf(stopped.c_str(), "share stopped: %d video uploads, %d pictures decoded", &uploads, &decoded))
        << stopped;
    EXPECT_GT(uploads, 0);
    EXPECT_GT(decoded, 0) << stopped;
}

TEST_F(EndToEndShare, SharesThePaintersPicture) {
    ASSERT_EQ(0, RunDemo({"--share-seconds", "3"})) << demoOutput_;
    for (const char* step : {"share: ok", "stop: ok", "disconnect: ok", "uninit: ok"}) {
        EXPECT_NE(std::string::npos, demoOutput_.find(step)) << step << "\n" << demoOutput_;
    }
    terminal_->Stop();
    // The first five pictures, each the painter's screen: the four blocks in their colours (a generous tolerance
    // for the encoder's loss) and the white square on the band, moving.
    std::vector<int> columns;
    for (int i = 0; i < 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03d.png", i);
        SCOPED_TRACE(name);
        velkaro::demo::RgbPicture p;
        ASSERT_TRUE(velkaro::demo::ReadPng(frames_ + "/" + name, &p)) << terminal_->output();
        ASSERT_EQ(640, p.width);
        ASSERT_EQ(480, p.height);
        EXPECT_EQ(velkaro::demo::PatternMismatch(p, 24), "");
        columns.push_back(velkaro::demo::SquareColumn(p));
    }
    EXPECT_NE(columns.front(), columns.back()) << "the square did not move";
    EXPECT_FALSE(fs::exists(frames_ + "/frame-005.png")) << "five pictures are kept";
    ExpectNoSecretInLogs();
    ExpectNoErrorInLogs();
    // The encoder's messages go to the engine's log, never to the console.
    EXPECT_EQ(std::string::npos, demoOutput_.find("x264")) << demoOutput_;
    ExpectNoClientLinesOnTheConsole();
}

// The terminal keeps the pictures it decodes of the user's screen and its keys: every folder it makes is the
// user's alone (0700) and every file it writes too (0600), whatever the file mode mask lets through, as the
// programs' own.
class PrivateShare : public EndToEndShare {
protected:
    void SetUp() override {
        previous_ = umask(022);
        Start({});
    }
    void TearDown() override { umask(previous_); }
    mode_t previous_ = 0;
};

TEST_F(PrivateShare, TheTerminalsPicturesAndKeysAreTheUsersAlone) {
    ASSERT_EQ(0, RunDemo({"--share-seconds", "1"})) << demoOutput_;
    terminal_->Stop();
    ASSERT_TRUE(fs::exists(frames_ + "/frame-000.png")) << terminal_->output();
    ASSERT_TRUE(fs::exists(dir_.file("terminal") + "/terminal.key"));
    ASSERT_TRUE(fs::exists(dir_.file("terminal") + "/ca.pfx"));
    EXPECT_THAT(velkaro::testkit::notPrivateUnder(frames_), ::testing::IsEmpty());
    EXPECT_THAT(velkaro::testkit::notPrivateUnder(dir_.file("terminal")), ::testing::IsEmpty());
    EXPECT_THAT(velkaro::testkit::notPrivateUnder(dir_.file("secrets")), ::testing::IsEmpty());
}

// A terminal asked for its first two pictures and the newest three (--latest) keeps those five files and no other:
// a road finds pictures of its late steps however many came before.
class LatestPicturesShare : public EndToEndShare {
protected:
    void SetUp() override { Start({"--pictures", "2", "--latest", "3"}); }
};

TEST_F(LatestPicturesShare, TheFirstPicturesAndTheNewestAreKept) {
    ASSERT_EQ(0, RunDemo({"--share-seconds", "3"})) << demoOutput_;
    terminal_->Stop();
    const std::string summary = terminal_->WaitLine("uploads:", 60000);
    int videos = 0, sounds = 0, decoded = 0, written = 0;
    ASSERT_EQ(4, std::sscanf(summary.c_str(), "uploads: %d video, %d sound; pictures decoded: %d, written: %d", &videos,
                             &sounds, &decoded, &written))
        << terminal_->output();
    ASSERT_GT(written, 5) << summary;
    EXPECT_LE(written, decoded);
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(frames_)) kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> want;
    for (const int n : {0, 1, written - 3, written - 2, written - 1}) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03d.png", n);
        want.push_back(name);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept, want) << summary;
    for (const std::string& name : kept) {
        velkaro::demo::RgbPicture p;
        ASSERT_TRUE(velkaro::demo::ReadPng(frames_ + "/" + name, &p)) << name;
        EXPECT_EQ(velkaro::demo::PatternMismatch(p, 24), "") << name;
    }
}

// A share that starts on a busy page scrolling sideways (the painter's time-coded picture) on a 1024 x 576 screen, as
// the Windows program takes it, for a terminal whose policy gives that size at 25 frames a second and 2,090 kbit/s
// (about the bits a pixel of 1080p at 7,600): judged by what the terminal decodes, from the share's first picture
// on, each of the first three seconds within 1.2 times the rate, with at least 15 new pictures where the machine
// keeps the pace (a repeat of the picture before is not new). A coder that codes its first picture at a QP from the
// rate alone sends it and the next few at several times the rate, then repeats for seconds.
class ScrollingShare : public EndToEndShare {
protected:
    void SetUp() override {
        stamps_ = dir_.file("stamps");
        Start({"--level", "85", "--format", "57", "--fps", "8", "--kbps", "2200", "--stamps", stamps_},
              {"--time-code"}, 1024, 576);
    }
    std::string stamps_;
};

TEST_F(ScrollingShare, FromItsFirstSecondTheShareHoldsItsRateAndKeepsItsPictures) {
    ASSERT_EQ(0, RunDemo({"--share-seconds", "4", "--capture", "windows"})) << demoOutput_;
    terminal_->Stop();
    // The terminal decodes what is still on its way before it sums up: a slow build takes a while.
    ASSERT_FALSE(terminal_->WaitLine("uploads:", 60000).empty()) << terminal_->output();
    const std::string logs = FolderText(logs_);
    ASSERT_NE(logs.find("bIsNewTerminal = 1, 1024x576@25"), std::string::npos) << "the policy's size and rate";
    ASSERT_NE(logs.find("uiBitRate(2090)"), std::string::npos) << "the policy's rate";
    // "code decoded-us bytes key new arrived-us" a picture. Judged by when the uploads arrived, as the share sent
    // them: a terminal whose decoder falls behind (a slow build's) decodes a backlog in a burst.
    struct Seen {
        uint64_t us;
        size_t bytes;
        bool fresh;
    };
    std::vector<Seen> seen;
    for (const std::string& line : Lines(ReadAll(stamps_))) {
        std::istringstream fields(line);
        std::string code;
        unsigned long long decoded = 0, key = 0, arrived = 0;
        size_t bytes = 0;
        int fresh = 0;
        if (line.rfind("psnr ", 0) == 0 || !(fields >> code >> decoded >> bytes >> key >> fresh >> arrived)) continue;
        seen.push_back({arrived, bytes, fresh != 0});
    }
    ASSERT_FALSE(seen.empty()) << terminal_->output();
    for (int second = 0; second < 3; ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        const uint64_t from = seen.front().us + second * 1000000ull, to = from + 1000000;
        size_t bytes = 0;
        int pictures = 0, fresh = 0;
        for (const Seen& s : seen) {
            if (s.us < from || s.us >= to) continue;
            bytes += s.bytes;
            ++pictures;
            fresh += s.fresh ? 1 : 0;
        }
        EXPECT_LE(static_cast<double>(bytes) * 8 / 1000, 1.2 * 2090) << bytes << " bytes";
        // A machine too busy to paint, take, code and decode 25 pictures a second shows fewer, and the same picture
        // twice: what it misses is the machine's, not the rate control's. So 15 new of 25 is asked in proportion
        // to the pictures that came; a starved coder's repeats (1 to 3 new a second) stay far below it.
        if (pictures >= 20) {
            const int asked = (15 * std::min(pictures, 25) + 24) / 25;
            EXPECT_GE(fresh, asked) << "new pictures of " << pictures;
        }
    }
    ExpectNoErrorInLogs();
}

// The terminal dies (as one switched off does) while the demonstration shares, or when it asks to stop: the
// demonstration tells at once that the terminal was lost, in that step, and ends; it no longer waits out its steps'
// time-outs for an answer of the dead terminal.
struct LostAt {
    const char* name;
    const char* killPoint;  // fake_terminal_share --kill-file
    const char* step;       // where the loss is told
    const char* okBefore;   // the last step that went through
};
void PrintTo(const LostAt& at, std::ostream* out) { *out << at.name; }

class LostTerminal : public EndToEndShare, public ::testing::WithParamInterface<LostAt> {
protected:
    void SetUp() override {
        killFile_ = dir_.file("kill");
        std::ofstream(killFile_) << GetParam().killPoint;
        Start({"--kill-file", killFile_});
    }
    std::string killFile_;
};

// The demonstration, run with extra arguments, tells the loss in the step at which the terminal died and ends at
// once with its own exit status 1: no signal, whatever of the connection was still closing when it ended.
void ExpectTheLossToldAndAnEnd(EndToEndShare& road, Child& terminal, const LostAt& at, int code) {
    EXPECT_EQ(1, code) << "exit status (128 + N is signal N)\n" << road.DemoOutput();
    const std::string killed = terminal.WaitLine("killed at ", 10000);
    ASSERT_FALSE(killed.empty()) << terminal.output();
    EXPECT_NE(road.DemoOutput().find(std::string(at.okBefore) + ": ok"), std::string::npos) << road.DemoOutput();
    const std::string told = std::string("velkaro-demo: ") + at.step + " failed: the terminal was lost";
    EXPECT_NE(road.DemoOutput().find(told), std::string::npos) << road.DemoOutput();
    const uint64_t killedUs = std::strtoull(killed.c_str() + killed.rfind(' ') + 1, nullptr, 10);
    EXPECT_LT(static_cast<double>(road.DemoEndedUs() - killedUs) / 1000, 4000) << "ms from the loss to the end";
}

const LostAt kLossPoints[] = {{"WhileSharing", "after:20005+500", "share", "share"},
                              {"WhenStopping", "before:20006", "stop", "share"}};
// Before the share: the session asked for, and the password's outcome polled for. The client tells such a loss as
// the step's failed connection (error 1), which is the loss itself: no refusal of the terminal's.
const LostAt kEarlyLossPoints[] = {
    {"WhileConnecting", "before:WEB_RequestSessionID", "connect", "search"},
    {"WhileAuthenticating", "before:WEB_QueryAuthResult:1", "authenticate", "connect"},
};
std::string LossName(const ::testing::TestParamInfo<LostAt>& info) { return info.param.name; }

TEST_P(LostTerminal, TheDemonstrationSaysSoAtOnceAndEnds) {
    ExpectTheLossToldAndAnEnd(*this, *terminal_, GetParam(), RunDemo({"--share-seconds", "4"}));
    EXPECT_EQ(DemoOutput().find("refused"), std::string::npos) << DemoOutput();
}

INSTANTIATE_TEST_SUITE_P(Steps, LostTerminal, ::testing::ValuesIn(kLossPoints), LossName);
INSTANTIATE_TEST_SUITE_P(EarlySteps, LostTerminal, ::testing::ValuesIn(kEarlyLossPoints), LossName);

// The system asks the demonstration to end while it shares (a kill or the system's shut-down, Ctrl+C in its
// terminal, the end of the session): it ends as its own end does, the share stopped and the connection ended as
// the terminal hears them, with status 0, no longer dead on the spot with the terminal left sharing.
class SignalledShare : public EndToEndShare, public ::testing::WithParamInterface<int> {};

TEST_P(SignalledShare, TheDemonstrationEndsAsAtItsEnd) {
    std::unique_ptr<Child> demo = StartDemo({"--share-seconds", "120"});
    ASSERT_FALSE(demo->WaitLine("share: ok", 120000).empty()) << demo->output();
    // Some pictures reached the terminal first.
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return fs::exists(frames_ + "/frame-000.png"); }, 60000))
        << terminal_->output();
    const uint64_t sentUs = velkaro::testkit::MonotonicMicros();
    ASSERT_EQ(::kill(demo->pid(), GetParam()), 0);
    EXPECT_EQ(0, EndOfDemo(*demo)) << "exit status (128 + N is signal N)\n" << demoOutput_;
    ::testing::Test::RecordProperty("msFromTheSignalToTheEnd",
                                    std::to_string((DemoEndedUs() - sentUs) / 1000));
    const std::string told = std::string("interrupted: SIG") + ::sigabbrev_np(GetParam()) + " during share";
    EXPECT_NE(demoOutput_.find(told), std::string::npos) << demoOutput_;
    for (const char* step : {"stop: ok", "disconnect: ok", "uninit: ok"}) {
        EXPECT_NE(demoOutput_.find(step), std::string::npos) << step << "\n" << demoOutput_;
    }
    const std::string stopped = terminal_->WaitLine("share stopped:", 60000);
    ASSERT_FALSE(stopped.empty()) << terminal_->output();
    int uploads = 0;
    EXPECT_EQ(std::sscanf(stopped.c_str(), "share stopped: %d video uploads", &uploads), 1) << stopped;
    EXPECT_GT(uploads, 0) << stopped;
    if (terminal_->output().find("client quit") == std::string::npos) {
        EXPECT_FALSE(terminal_->WaitLine("client quit", 60000).empty()) << terminal_->output();
    }
}

std::string SignalTestName(const ::testing::TestParamInfo<int>& info) {
    return std::string("SIG") + ::sigabbrev_np(info.param);
}
INSTANTIATE_TEST_SUITE_P(Signals, SignalledShare, ::testing::Values(SIGTERM, SIGINT, SIGHUP), SignalTestName);

// The share with the computer's sound: a sound server of the test's own whose default output plays the painter's
// tone (with its marks and clicks), and a terminal that takes sound.
class SoundShare : public EndToEndShare {
protected:
    void SetUp() override { StartWithSound({}); }
    void StartWithSound(const std::vector<std::string>& terminalArgs) {
        if (!velkaro::testkit::PulseServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
        // Before the painter and the client: both take the server from PULSE_SERVER.
        pulse_ = std::make_unique<velkaro::testkit::PulseServer>();
        ASSERT_TRUE(pulse_->ok()) << pulse_->error();
        std::vector<std::string> args{"--sound", "--sync", dir_.file("sync")};
        args.insert(args.end(), terminalArgs.begin(), terminalArgs.end());
        Start(args, {"--tone", "1000", "--marks"});
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_FALSE(painter_->WaitLine("tone 1000", 10000).empty()) << painter_->output();
    }
    void TearDown() override {
        terminal_.reset();
        painter_.reset();
    }
    std::unique_ptr<velkaro::testkit::PulseServer> pulse_;
};

// A number after text in a line (-1 when it is not there).
double After(const std::string& line, const std::string& text) {
    const size_t at = line.find(text);
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + text.size());
}

TEST_F(SoundShare, TheTerminalHearsTheToneInStepWithThePicture) {
    ASSERT_EQ(0, RunDemo({"--share-seconds", "4", "--sound"})) << demoOutput_;
    const std::string heard = terminal_->WaitLine("sound heard:", 10000);
    EXPECT_FALSE(heard.empty()) << terminal_->output();
    const std::string stopped = terminal_->WaitLine("share stopped:", 10000);
    ASSERT_FALSE(stopped.empty()) << terminal_->output();
    terminal_->Stop();
    const std::string summary = terminal_->WaitLine("sound: ", 10000);
    ASSERT_FALSE(summary.empty()) << terminal_->output();
    SCOPED_TRACE(stopped);
    // Every packet taken, none malformed, repeated or out of order; lost ones would be counted here.
    EXPECT_GT(After(stopped, "; sound: "), 2.0);
    for (const char* none : {" 0 lost", " 0 out of order", " 0 repeated", " 0 malformed"}) {
        EXPECT_NE(stopped.find(none), std::string::npos) << none;
    }
    EXPECT_NEAR(After(stopped, ", tone "), 1000, 5);
    EXPECT_GT(After(stopped, "(purity "), 0.9);
    // The marks of the picture were seen and their clicks heard, within the share.
    EXPECT_GE(After(stopped, "; in step: "), 2);
    EXPECT_GE(After(stopped, " marks, "), 2) << "clicks heard";
    // The file holds what was taken, at 48 kHz stereo, with its tone.
    const std::string wav = summary.substr(summary.find("; file ") + 7);
    velkaro::testkit::WavSound sound;
    ASSERT_TRUE(velkaro::testkit::readWav(wav, &sound)) << wav;
    EXPECT_EQ(sound.rate, 48000);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_NEAR(static_cast<double>(sound.samples.size()) / 2 / 48000, After(summary, "sound: "), 0.01);
    velkaro::testkit::ToneMeter meter(sound.rate);
    meter.Add(sound.samples.data(), sound.samples.size() / 2, 2);
    EXPECT_NEAR(meter.reading().hz, 1000, 5);
    // The marks and clicks written for a measure beside the terminal's.
    const std::string sync = ReadAll(dir_.file("sync"));
    EXPECT_NE(sync.find("mark "), std::string::npos);
    EXPECT_NE(sync.find("click "), std::string::npos);
    ExpectNoSecretInLogs();
    ExpectNoErrorInLogs();
    // With the sound loopback started: its lines are in the logs.
    ExpectNoClientLinesOnTheConsole();
    EXPECT_THAT(FolderText(logs_), ::testing::HasSubstr("g_AppController alloc frist blood"));
    // The loopback output no Linux computer has is no warning.
    for (const std::string& line : Lines(FolderText(logs_))) {
        if (line.find("Soundflower") != std::string::npos) {
            EXPECT_EQ(line.find("WARN"), std::string::npos) << line;
        }
    }
}

// With a fifth of a core the share keeps its sound with its picture: what it cannot send in time is dropped (the
// terminal counts those packets lost) and logged, so that no click comes more than 200 ms from its mark; the sound's
// timeline covers the whole share, and what played at the stop reached the terminal before the stop. The sound used
// to fall seconds behind, slower than it played, and most of it never came.
TEST_F(SoundShare, WithAFifthOfACoreTheSoundKeepsStepWithThePicture) {
    // The race check's build does the same work several times slower: a fifth of a core of the program as it ships
    // is more of a core there.
#if defined(__SANITIZE_THREAD__)
    velkaro::testkit::CpuShare share(0.6);
#else
    velkaro::testkit::CpuShare share(0.2);
#endif
    ::testing::Test::RecordProperty("cpu", share.How());
    constexpr int kSeconds = 12;
    ASSERT_EQ(0, RunDemo({"--share-seconds", std::to_string(kSeconds), "--sound"}, &share)) << demoOutput_;
    const std::string stopped = terminal_->WaitLine("share stopped:", 30000);
    ASSERT_FALSE(stopped.empty()) << terminal_->output();
    terminal_->Stop();
    ASSERT_FALSE(terminal_->WaitLine("uploads:", 30000).empty()) << terminal_->output();
    ::testing::Test::RecordProperty("stopped", stopped);
    SCOPED_TRACE(share.How() + ": " + stopped);
    velkaro::testkit::TerminalSound::Counts counts;
    velkaro::testkit::ToneReading tone;
    ASSERT_TRUE(velkaro::testkit::TerminalSound::Parse(stopped, &counts, &tone));
    // The share's time in sound, sent or counted lost: the sound never went slower than it played.
    EXPECT_GE(static_cast<double>(counts.packets + counts.lost) * 0.06, kSeconds - 2.5);
    EXPECT_GT(counts.seconds(), kSeconds / 2.0) << "most of the sound reached the terminal";
    EXPECT_NEAR(tone.hz, 1000, 5);
    const double marks = After(stopped, "; in step: "), heard = After(stopped, " marks, ");
    EXPECT_GE(marks, kSeconds - 4);
    EXPECT_GE(heard, marks - 2) << "clicks heard";
    EXPECT_LE(std::abs(After(stopped, ", worst ")), 200) << "a click more than 200 ms from its mark";
    // The last mark shown before the stop: its click came too.
    std::vector<uint64_t> shown, clicks;
    for (const std::string& line : Lines(ReadAll(dir_.file("sync")))) {
        unsigned long long us = 0;
        if (std::sscanf(line.c_str(), "mark %llu", &us) == 1) shown.push_back(us);
        if (std::sscanf(line.c_str(), "click %llu", &us) == 1) clicks.push_back(us);
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(velkaro::testkit::PairOffsets({shown.back()}, clicks).size(), 1u) << "the sound at the stop was cut";
    // What was dropped the client logs; nothing of the share came after its stop.
    if (counts.lost != 0) {
        EXPECT_THAT(FolderText(logs_), ::testing::HasSubstr("dropped"));
    }
    EXPECT_EQ(terminal_->output().find("after the stop"), std::string::npos) << terminal_->output();
}

// The same losses while the share carries sound: the client's sound threads and its media session are still
// closing the lost connection when the demonstration ends, and the end waits for them.
class LostTerminalWithSound : public SoundShare, public ::testing::WithParamInterface<LostAt> {
protected:
    void SetUp() override {
        const std::string killFile = dir_.file("kill");
        std::ofstream(killFile) << GetParam().killPoint;
        StartWithSound({"--kill-file", killFile});
    }
};

TEST_P(LostTerminalWithSound, TheDemonstrationEndsWithItsOwnStatus) {
    ExpectTheLossToldAndAnEnd(*this, *terminal_, GetParam(), RunDemo({"--share-seconds", "4", "--sound"}));
}

INSTANTIATE_TEST_SUITE_P(Steps, LostTerminalWithSound, ::testing::ValuesIn(kLossPoints), LossName);

// Without --sound the client captures none, whatever the terminal takes.
TEST_F(SoundShare, NoSoundUnlessTheShareTakesIt) {
    ASSERT_EQ(0, RunDemo({"--share-seconds", "3"})) << demoOutput_;
    const std::string stopped = terminal_->WaitLine("share stopped:", 10000);
    ASSERT_FALSE(stopped.empty()) << terminal_->output();
    EXPECT_NE(stopped.find("; sound: 0.00 s of sound, 0 packets"), std::string::npos) << stopped;
    EXPECT_EQ(terminal_->output().find("sound heard:"), std::string::npos);
}

// The terminal's folders are given by the user: one it cannot make or write stops it at once, and its message
// names the path and the reason.
TEST(FakeTerminalFolders, AFolderItCannotUseIsNamedWithTheReason) {
    ASSERT_FALSE(BuildDir().empty());
    TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("a-file"), "x"));
    fs::create_directories(dir.file("work/ca.pem"));  // where the terminal writes its authority's certificate
    struct Case {
        std::string frames, work, message;
    } cases[] = {
        {dir.file("a-file/frames"), dir.file("w1"),
         "cannot make the folder " + dir.file("a-file/frames") + ": Not a directory"},
        {dir.file("frames"), dir.file("work"), "cannot write " + dir.file("work/ca.pem") + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Child terminal("/bin/sh",
                       {"-c", "exec \"$0\" \"$@\" 2>&1", BuildDir() + "/tests/fake_terminal_share", "--address",
                        "127.0.0.2", "--frames", c.frames, "--work", c.work},
                       {});
        EXPECT_EQ(terminal.Wait(60000), 1);
        EXPECT_NE(terminal.output().find(c.message), std::string::npos) << terminal.output();
    }
}

// A folder of another user's is refused with the reason, before anything is written into it: its owner could read
// the pictures of the user's screen and the terminal's keys, or give keys of their own.
TEST(FakeTerminalFolders, AnotherUsersFolderIsRefusedWithTheReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user's";
    ASSERT_FALSE(BuildDir().empty());
    TempDir dir;
    const std::string theirs = dir.file("theirs");
    fs::create_directories(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    chmod(dir.path().c_str(), 0755);
    for (const bool asWork : {true, false}) {
        SCOPED_TRACE(asWork ? "--work" : "--frames");
        Child terminal("/bin/sh",
                       {"-c", "exec \"$0\" \"$@\" 2>&1", BuildDir() + "/tests/fake_terminal_share", "--address",
                        "127.0.0.2", "--frames", asWork ? dir.file("frames") : theirs, "--work",
                        asWork ? theirs : dir.file("work")},
                       {});
        EXPECT_EQ(terminal.Wait(60000), 1);
        EXPECT_NE(terminal.output().find("cannot use the folder " + theirs + ": it is not yours (its owner is user 65534)"),
                  std::string::npos)
            << terminal.output();
        EXPECT_TRUE(fs::is_empty(theirs)) << "nothing went into it";
    }
}

}  // namespace
