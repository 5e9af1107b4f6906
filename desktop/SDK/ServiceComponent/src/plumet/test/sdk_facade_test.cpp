// The SDK facade over the real stack on loopback: the client it starts, the projection client against the fake
// terminal, the projection-code look-up against the fake access server. Every result reaches the host's callback
// on its thread; bad inputs are refused without a result; the log archive is a real ZIP.
//
// The facade, the client and the base framework's support folder live once per process: under CTest every case
// runs in a process of its own; when cases share a process (the race check) they share one stack, and each case
// waits for the results it causes, so none relies on what another left.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of live heap bytes (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "brinx/base/base_func.h"
#include "kelto_call_mediaservice.h"
#include "kelto_msg.h"
#include "plumet/KELTOManager.h"
#include "plumet/Profile.h"
#include "plumet/SDKSupportFiles.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/VelkaroSDK.h"
#include "ReplaySinks.h"
#include "input_records.h"
#include "pump_fixture.h"
#include "testkit/fake_access_server.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/loopback.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"
#include "testkit/xvfb.h"
#include "x11_input_window.h"

namespace fs = std::filesystem;
using uc::model::VKClient;
using velkaro::testkit::eventually;

namespace {

// The letter-pair code of 127.0.0.1 (pairs "fc" 127, "aa" 0, "aa" 0, "ab" 1, lowest byte first), and the
// verification code after it, which the fake terminal takes as its password.
constexpr const char* kCodeOfLoopback = "fcaaaaab";
constexpr const char* kVerifyCode = "k7Q";
// The key the access server hands out for a code, which the terminal takes as the password.
constexpr const char* kTempKey = "Tk9Tk9Tk9";
constexpr int kClosedPort = 1;

// ---- What the callbacks received ----

struct Result {
    uint32_t message = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    std::string data;
    bool hadData = false;
    std::thread::id thread;
    int callback = 0;
};

class Recorder {
public:
    void Add(int callback, uint32_t message, uint32_t p1, uint32_t p2, const uint8_t* data, int length) {
        Result r;
        r.message = message;
        r.param1 = p1;
        r.param2 = p2;
        r.hadData = data != nullptr;
        if (data != nullptr && length > 0) r.data.assign(reinterpret_cast<const char*>(data), length);
        r.thread = std::this_thread::get_id();
        r.callback = callback;
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(r);
    }
    std::vector<Result> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_;
    }
    std::vector<Result> Of(uint32_t message) {
        std::vector<Result> out;
        for (const Result& r : All()) {
            if (r.message == message) out.push_back(r);
        }
        return out;
    }
    // Waits until n results of the message arrived; the n-th, or none after the time-out.
    std::optional<Result> Wait(uint32_t message, size_t n = 1, int ms = 20000) {
        if (!eventually([&] { return Of(message).size() >= n; }, ms)) return std::nullopt;
        return Of(message)[n - 1];
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Result> results_;
};

Recorder& Received() {
    static Recorder recorder;
    return recorder;
}

void CallbackA(uint32_t m, uint32_t p1, uint32_t p2, const uint8_t* data, int length) {
    Received().Add(0, m, p1, p2, data, length);
}

void CallbackB(uint32_t m, uint32_t p1, uint32_t p2, const uint8_t* data, int length) {
    Received().Add(1, m, p1, p2, data, length);
}

// ---- The process's stack: home, settings, terminal, access server ----

std::vector<uint8_t> CodecInfo() {
    const uint32_t fields[20] = {2, 85, 64, 90, 15, 1000};
    std::vector<uint8_t> out(sizeof fields);
    std::memcpy(out.data(), fields, sizeof fields);
    return out;
}

struct Stack {
    Stack() {
        EXPECT_TRUE(pumptest::KeepVideoEngineMapped()) << dlerror();
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_STATE_HOME");
        // The base framework works the support folder out once per process: when an earlier case did so from
        // another home, the support-file helpers are pointed at the same folder.
        support = brinx::getApplicationSupportPath().str();
        if (SDKUtil::applicationSupportDir() != support) {
            setenv("XDG_DATA_HOME", fs::path(support).parent_path().c_str(), 1);
        }
        config.version = "2.0";
        config.password = kVerifyCode;
        config.tempKey = kTempKey;
        config.pendingPolls = 0;  // the outcome at the first poll
        https = std::make_unique<velkaro::testkit::FakeTerminalHttps>(terminalId, config);
        control.setCipher(config.key, config.iv, config.serial);
        // The ports the client reads at Init; nothing answers on the compatible ones, so no retry reaches the
        // terminal by another way.
        fs::create_directories(support);
        const std::string ini = "[CONNECTION]\ntcp-port=" + std::to_string(control.port()) +
                                "\nhttps-port=" + std::to_string(https->port()) +
                                "\ncompatible-tcp-port=" + std::to_string(kClosedPort) +
                                "\ncompatible-https-port=" + std::to_string(kClosedPort) +
                                "\n[YELT]\nyelt-address=\nyelt-port=8544\n";
        velkaro::testkit::writeFile(support + "/VKConfig.ini", ini);
    }

    velkaro::testkit::TempDir home;
    std::string support;
    velkaro::testkit::TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki{pkiDir.path()};
    velkaro::testkit::TlsIdentity terminalId = pki.issue("terminal", {"localhost"}, {"127.0.0.1"});
    velkaro::testkit::TlsIdentity serverId = pki.issue("yelt", {"yelt.test"}, {"127.0.0.1"});
    velkaro::testkit::FakeTerminalHttpsConfig config;
    std::unique_ptr<velkaro::testkit::FakeTerminalHttps> https;
    velkaro::testkit::FakeTerminalControl control;
    velkaro::testkit::FakeAccessServer server{serverId};
};

Stack& TheStack() {
    static Stack* stack = [] {
        // The peers go after every case, when the client has stopped (SdkFacade::TearDownTestSuite).
        struct End : ::testing::Environment {
            explicit End(Stack* s) : stack(s) {}
            void TearDown() override { delete stack; }
            Stack* stack;
        };
        auto* made = new Stack;
        ::testing::AddGlobalTestEnvironment(new End(made));
        return made;
    }();
    return *stack;
}

// The last lines of the support folder's logs that hold one of the words, oldest first: what a failed wait shows.
std::string LogLines(const std::string& support, const std::vector<std::string>& words, size_t last = 40) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(support, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".log") continue;
        std::ifstream in(it->path());
        for (std::string line; std::getline(in, line);) {
            for (const std::string& word : words) {
                if (line.find(word) == std::string::npos) continue;
                lines.push_back(it->path().filename().string() + ": " + line);
                break;
            }
        }
    }
    std::string out;
    for (size_t i = lines.size() > last ? lines.size() - last : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

size_t OpenDescriptors() {
    size_t n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class SdkFacade : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TheStack();
        // A message loop that runs already belongs to a host (an earlier case), and a host that runs the loop
        // owns the media service too: the projection client then leaves it to the host.
        if (ZORP_MSGP_IsRuning() != 0 && !uc::model::keltomanager::KELTOManager::IsRunning()) {
            _MediaInit init{};
            init.ulVideoSwitch = 1;
            init.ulDataSwitch = 1;
            hostMedia_ = MEDIA_Init(&init) == 0;
        }
    }
    // The client and the projection client stop as a host ends them, so that later cases find no pump running.
    static void TearDownTestSuite() {
        registerMsgHandler(nullptr);
        VKClient::GetClient()->UnInit();
        kelto_sarvo_client_uninit();
        if (hostMedia_) MEDIA_Uninit();
        hostMedia_ = false;
    }

    void SetUp() override {
        stack_ = &TheStack();
        Received().Clear();
        ASSERT_TRUE(registerMsgHandler(CallbackA));
        sdk_ = CVelkaroSDK::Instance();
        client_ = VKClient::GetClient();
        // When cases share a process another case may have stopped the client: start it again as a host would.
        if (!uc::model::keltomanager::KELTOManager::IsRunning()) {
            ASSERT_TRUE(client_->Init(VK_E_PRODUCT_NORMAL));
        }
        ASSERT_NE(nullptr, client_->connectionMgr);
        if (client_->connectionMgr->observer != sdk_) {
            client_->connectionMgr->observer = sdk_;
            sdk_->InitInstance();
        }
        gProfile.tcpPort = stack_->control.port();
        gProfile.httpsPort = stack_->https->port();
        gProfile.compatibleTcpPort = gProfile.compatibleHttpsPort = kClosedPort;
        // No access server unless a case sets one: codes are then parsed locally at once.
        ASSERT_TRUE(setServerInfo("", 8544));
    }
    void TearDown() override {
        registerMsgHandler(nullptr);
        ScreenShootManager::destory();
    }

    // Connects by the code of 127.0.0.1 with the terminal's verification code, waits for the verify result and for
    // the capabilities (20004) the client sends the terminal after it, and answers them with codec information as
    // a "2.0" terminal does: an answer that starts no share.
    void ConnectByLocalCode(size_t verifies) {
        velkaro::testkit::FakeTerminalControl& control = stack_->control;
        const int before = control.connections();
        ASSERT_TRUE(connectTerm((std::string(kCodeOfLoopback) + kVerifyCode).c_str()));
        auto verify = Received().Wait(0, verifies);
        ASSERT_TRUE(verify.has_value());
        ASSERT_EQ(1u, verify->param1) << "error " << verify->param2;
        ASSERT_TRUE(eventually(
            [&] {
                const auto frames = control.frames();
                return std::any_of(frames.begin(), frames.end(), [&](const velkaro::testkit::CtrlClientFrame& f) {
                    return f.id == 20004 && f.connection > before;
                });
            },
            15000));
        ASSERT_TRUE(control.sendData(21004, CodecInfo()));
    }
    // Starts sharing and plays the terminal's side: the codec information for the client's capabilities, then the
    // acceptance of its share request.
    void Share() {
        velkaro::testkit::FakeTerminalControl& control = stack_->control;
        const size_t capabilities = control.count(20004);
        const size_t requests = control.count(20005);
        ASSERT_TRUE(sendAuxReq());
        ASSERT_TRUE(control.waitFor(20004, capabilities + 1, 15000));
        ASSERT_TRUE(control.sendData(21004, CodecInfo()));
        ASSERT_TRUE(control.waitFor(20005, requests + 1, 15000));
        ASSERT_TRUE(control.sendCmd(21010, 0, 0, 0));
        ASSERT_TRUE(control.sendCmd(21006, 0, 0, 0));
    }
    void Disconnect(size_t disconnects) {
        ASSERT_TRUE(disconnectTerm());
        auto result = Received().Wait(1, disconnects);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(1u, result->param1);
    }

    // The terminal's certificate requests so far (one per authentication).
    size_t Certificates() const {
        const auto actions = stack_->https->actions();
        return static_cast<size_t>(std::count(actions.begin(), actions.end(), "WEB_RequestCertificate"));
    }

    static inline bool hostMedia_ = false;
    Stack* stack_ = nullptr;
    CVelkaroSDK* sdk_ = nullptr;
    VKClient* client_ = nullptr;
};

// ---- Bad input ----

TEST_F(SdkFacade, ServerInfoIsCheckedBeforeItIsStored) {
    struct Case {
        const char* name;
        std::string address;
        bool nullAddress;
        int port;
        bool accepted;
    } cases[] = {
        {"null address", "", true, 8544, false},
        {"port -1", "127.0.0.1", false, -1, false},
        {"port 0", "127.0.0.1", false, 0, false},
        {"port 65535", "127.0.0.1", false, 65535, false},
        {"port 65534", "127.0.0.1", false, 65534, true},
        {"port 1", "yelt.test", false, 1, true},
        {"300 characters", std::string(300, 'a'), false, 8544, false},
        {"257 characters", std::string(257, 'a'), false, 8544, false},
        {"256 characters", std::string(256, 'a'), false, 8544, true},
        {"IPv6", "fe80::1:2", false, 8443, true},
        {"blanks only", "   ", false, 9000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setServerInfo("before", 7000));
        EXPECT_EQ(c.accepted, setServerInfo(c.nullAddress ? nullptr : c.address.c_str(), c.port));
        EXPECT_EQ(c.accepted ? c.address : "before", client_->GetYeltAddress());
        EXPECT_EQ(c.accepted ? std::to_string(c.port) : "7000", client_->GetYeltPort());
    }
    const std::string settings = velkaro::testkit::readFile(stack_->support + "/VKConfig.ini");
    EXPECT_NE(std::string::npos, settings.find("9000")) << "the accepted port is written to the settings file";
    const std::string log = pumptest::ServiceLog();
    EXPECT_NE(std::string::npos, log.find("SetServerInfo failed! port:65535"));
    EXPECT_NE(std::string::npos, log.find("SetServerInfo failed! addr:" + std::string(300, 'a')));
    EXPECT_TRUE(Received().All().empty()) << "refusals are not reported through the callback";
}

TEST_F(SdkFacade, ConnectInputsThatGiveNothingToConnectTo) {
    const std::string longInput = std::string(150, '1') + " " + std::string(149, '2');
    struct Case {
        const char* name;
        const char* input;
    } cases[] = {{"null", nullptr}, {"empty", ""}, {"blanks only", "     "}, {"300 characters", longInput.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(connectTerm(c.input));
    }
    EXPECT_EQ(std::string(254, 'x'), sdk_->projectCodeTrim(std::string(254, 'x')));
    EXPECT_EQ("", sdk_->projectCodeTrim(std::string(255, 'x'))) << "does not fit the 255-byte buffer";
    EXPECT_EQ("12ab", sdk_->projectCodeTrim(" 1 2 a b "));
    EXPECT_EQ("1\t2", sdk_->projectCodeTrim("1 \t2")) << "only blanks are dropped";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Received().All().empty()) << "no connect started";
    EXPECT_NE(std::string::npos, pumptest::ServiceLog().find("projectCode empty!"));
}

// An address (a dot or a colon) never goes to the access server: it is trimmed and connected to as it stands.
TEST_F(SdkFacade, AddressesSkipTheLookUpAndConnectOnTheHostsThread) {
    ASSERT_TRUE(setServerInfo("127.0.0.1", stack_->server.port()));
    const int lookups = stack_->server.lookups();
    struct Case {
        const char* input;
        const char* address;
    } cases[] = {{" 127.0.0 .9 ", "127.0.0.9"}, {"::1", "::1"}, {"fe80 :: 1", "fe80::1"}};
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ++n;
        EXPECT_TRUE(connectTerm(c.input)) << "the projection client took the connect";
        auto started = Received().Wait(2, n);
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(c.address, started->data);
        EXPECT_EQ(std::this_thread::get_id(), started->thread);
        // Nothing answers there: the connect fails (after the one retry on the compatible ports).
        auto result = Received().Wait(0, n);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(0u, result->param1);
    }
    EXPECT_EQ(lookups, stack_->server.lookups());
}

// ---- Results through the callback ----

TEST_F(SdkFacade, EveryMessageReachesTheCallbackOnItsThread) {
    const std::thread::id host = std::this_thread::get_id();
    // 2 on the host's thread, then 0 (the verification with the code's own key) on the pump's.
    ConnectByLocalCode(1);
    auto started = Received().Wait(2);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ("127.0.0.1", started->data);
    EXPECT_EQ(host, started->thread);
    EXPECT_EQ(kVerifyCode, stack_->https->lastPassword());
    const std::thread::id pump = Received().Of(0)[0].thread;
    EXPECT_NE(host, pump);

    // 3 (the upload accepted) and 7 (the terminal receives).
    Share();
    auto shared = Received().Wait(3);
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(1u, shared->param1);
    auto receiving = Received().Wait(7);
    ASSERT_TRUE(receiving.has_value());
    EXPECT_EQ(1u, receiving->param1);
    EXPECT_EQ(0u, receiving->param2);

    // The terminal stops the share (no message), then 4: stopping a share that no longer runs is refused.
    ASSERT_TRUE(stack_->control.sendCmd(21007, 0, 0, 0));
    ASSERT_TRUE(eventually([&] { return pumptest::ServiceLog().find("terminal StopAux") != std::string::npos; }));
    ASSERT_TRUE(stopAuxReq());
    auto stopped = Received().Wait(4);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(0u, stopped->param1);

    // 6: the terminal ends the connection with its reason.
    ASSERT_TRUE(stack_->control.sendCmd(21005, 0, 6, 0));
    auto ended = Received().Wait(6);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(1u, ended->param1);
    EXPECT_EQ(6u, ended->param2);

    // 1: the host's own disconnect after a new connect.
    ConnectByLocalCode(2);
    Disconnect(1);

    // 5: the log archive, on the facade's worker thread.
    ASSERT_TRUE(collectLogReport());
    auto archive = Received().Wait(5);
    ASSERT_TRUE(archive.has_value());
    EXPECT_NE(host, archive->thread);
    EXPECT_NE(pump, archive->thread);

    for (const Result& r : Received().All()) {
        SCOPED_TRACE(r.message);
        if (r.message == 2 || r.message == 5) continue;
        EXPECT_EQ(pump, r.thread);
        EXPECT_FALSE(r.hadData);
    }
    EXPECT_EQ(0u, Received().Of(8).size());
}

// A host's stop that the terminal never answers (no 21007, the channel open) still ends the share: within the
// stop's bound the host hears 4 with success, and its next share starts.
TEST_F(SdkFacade, AStopTheTerminalNeverAnswersEndsTheShareForTheHost) {
    ConnectByLocalCode(1);
    Share();
    ASSERT_TRUE(Received().Wait(7).has_value());
    ASSERT_TRUE(stopAuxReq());
    ASSERT_TRUE(stack_->control.waitFor(20006, 1, 15000));
    auto stopped = Received().Wait(4);
    ASSERT_TRUE(stopped.has_value()) << "the host never heard the share end";
    EXPECT_EQ(1u, stopped->param1);
    EXPECT_EQ(0u, stopped->param2);
    Share();
    auto again = Received().Wait(7, 2);
    ASSERT_TRUE(again.has_value()) << "the second share did not start";
    EXPECT_EQ(1u, Received().Of(4).size());
    for (const Result& r : Received().Of(3)) EXPECT_EQ(1u, r.param1) << "a share was refused";
    Disconnect(1);
}

TEST_F(SdkFacade, TheLogArchiveIsARealZipOfTheLogFolder) {
    ASSERT_TRUE(collectLogReport());
    auto archive = Received().Wait(5, 1, 30000);
    ASSERT_TRUE(archive.has_value());
    ASSERT_EQ(0u, archive->param1);
    EXPECT_EQ(0u, archive->param2);
    const std::string& path = archive->data;
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(stack_->support, fs::path(path).parent_path().string());
    EXPECT_EQ(0u, name.rfind("Velkarolog_", 0)) << name;
    EXPECT_EQ(std::string("Velkarolog_YYYYmmddHHMMSS.zip").size(), name.size()) << name;
    ASSERT_TRUE(fs::exists(path));
    FILE* pipe = popen(("unzip -l '" + path + "'").c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string listing;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) listing += line;
    ASSERT_EQ(0, pclose(pipe)) << listing;
    EXPECT_NE(std::string::npos, listing.find("log/QorQX.log")) << listing;
    EXPECT_NE(std::string::npos, pumptest::ServiceLog().find("fullPath is " + path));
}

size_t Occurrences(const std::string& text) {
    const std::string log = pumptest::ServiceLog();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

TEST_F(SdkFacade, WithoutACallbackResultsAreOnlyLogged) {
    const std::string refused = "m_funHandleAsyncRet is NULL result = Client StopAux ,result =0";
    const std::string archive = "{CVelkaroSDK::CollectLogReport} m_funHandleAsyncRet is NULL";
    const size_t refusedBefore = Occurrences(refused);
    const size_t archiveBefore = Occurrences(archive);
    ASSERT_TRUE(registerMsgHandler(nullptr));
    ASSERT_TRUE(stopAuxReq()) << "the projection client takes the request and refuses it later";
    ASSERT_TRUE(collectLogReport());
    EXPECT_TRUE(eventually([&] { return Occurrences(refused) > refusedBefore; }, 20000));
    EXPECT_TRUE(eventually([&] { return Occurrences(archive) > archiveBefore; }, 30000));
    EXPECT_TRUE(Received().All().empty());
}

// The host replaces its callback again and again while refusals flow back from the projection client: each
// result reaches exactly one of the two callbacks, none is lost and none is delivered twice.
TEST_F(SdkFacade, ACallbackReplacedWhileResultsFlow) {
    constexpr size_t kResults = 200;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop.load(); ++i) {
            registerMsgHandler(i % 2 == 0 ? CallbackB : CallbackA);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (size_t i = 0; i < kResults; ++i) ASSERT_TRUE(stopAuxReq());
    const bool all = eventually([&] { return Received().Of(4).size() >= kResults; }, 30000);
    stop.store(true);
    swapper.join();
    ASSERT_TRUE(all) << Received().Of(4).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto results = Received().Of(4);
    EXPECT_EQ(kResults, results.size());
    const auto byB = std::count_if(results.begin(), results.end(), [](const Result& r) { return r.callback == 1; });
    EXPECT_GT(byB, 0);
    EXPECT_LT(static_cast<size_t>(byB), kResults);
}

// ---- Projection codes ----

TEST_F(SdkFacade, ACodeConnectsToTheAddressTheAccessServerAnswers) {
    velkaro::testkit::FakeAccessServer& server = stack_->server;
    // The answer carries the key in Base64.
    server.setLookupAnswer(200, "IPAddress=127.0.0.1&tmpKey=VGs5VGs5VGs5&resultCode=0&numRemainingAttempts=5");
    ASSERT_TRUE(setServerInfo("127.0.0.1", server.port()));
    const int lookups = server.lookups();
    // Decoded locally this code would lead elsewhere; blanks are dropped before the look-up.
    ASSERT_TRUE(connectTerm(" 1234 56789 "));
    auto started = Received().Wait(2);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ("127.0.0.1", started->data);
    EXPECT_NE(std::this_thread::get_id(), started->thread) << "started by the look-up's result, on the pump's thread";
    auto verify = Received().Wait(0);
    ASSERT_TRUE(verify.has_value());
    EXPECT_EQ(1u, verify->param1) << "error " << verify->param2;
    EXPECT_EQ(kTempKey, stack_->https->lastPassword()) << "verified with the temporary key";
    EXPECT_EQ(lookups + 1, server.lookups());
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // "123456789" in Base64.
    EXPECT_NE(std::string::npos, requests.back().header("Authorization").find("Basic MTIzNDU2Nzg5"));
    EXPECT_NE(std::string::npos, requests.back().target.find("IPAddress=")) << requests.back().target;
    Disconnect(1);
    // Neither the code, the key nor the key's Base64 reach any log.
    pumptest::ExpectNoSecretInLogs({"123456789", "1234 56789", kTempKey, "VGs5VGs5VGs5", "MTIzNDU2Nzg5"});
}

TEST_F(SdkFacade, ACodeFallsBackToTheLocalParseWhenTheServerIsDownOrFindsNothing) {
    struct Case {
        const char* name;
        bool serverUp;
        const char* answer;
    } cases[] = {
        {"server down", false, ""},
        {"wrong code", true, "resultCode=602070001&numRemainingAttempts=2"},
        {"found without a key", true, "IPAddress=127.0.0.9&resultCode=0"},
    };
    const velkaro::testkit::RefusedPort refused;
    const int closed = refused.port();
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        stack_->server.setLookupAnswer(200, c.answer);
        ASSERT_TRUE(setServerInfo("127.0.0.1", c.serverUp ? stack_->server.port() : closed));
        const size_t certificates = Certificates();
        ASSERT_TRUE(connectTerm((std::string(kCodeOfLoopback) + kVerifyCode).c_str())) << "the look-up was asked";
        auto started = Received().Wait(2, n);
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ("127.0.0.1", started->data) << "the local parse of the kept input";
        auto result = Received().Wait(0, n);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(1u, result->param1) << "error " << result->param2;
        EXPECT_EQ(certificates + 1, Certificates()) << "verified with the code's own key";
        EXPECT_EQ(kVerifyCode, stack_->https->lastPassword());
        Disconnect(n);
    }
    pumptest::ExpectNoSecretInLogs({std::string(kCodeOfLoopback) + kVerifyCode});
}

// ---- Registration ----

TEST_F(SdkFacade, HandlersConnectOnceAndLeaveOtherReceiversConnected) {
    class Program : public sigslot::has_slots {
    public:
        void Connected(bool, tagVK_ERROR_ID) { ++calls; }
        std::atomic<int> calls{0};
    } program;
    uc::model::connection::ConnectionMgr& manager = *client_->connectionMgr;
    manager.ClientConnectResultSignal.connect(&program, &Program::Connected);
    const size_t before = manager.ClientConnectResultSignal.connection_count();
    EXPECT_TRUE(sdk_->InitInstance());
    EXPECT_TRUE(sdk_->InitPresence());
    EXPECT_EQ(before, manager.ClientConnectResultSignal.connection_count()) << "no second connection";
    // A failing connect: one result, reported once.
    ASSERT_TRUE(connectTerm("127.0.0.9"));
    ASSERT_TRUE(Received().Wait(0).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1u, Received().Of(0).size());
    EXPECT_EQ(1, program.calls.load());

    sdk_->ExitInstance();
    EXPECT_EQ(1u, manager.ClientConnectResultSignal.connection_count()) << "the program's receiver stays";
    EXPECT_EQ(0u, manager.SearchCodeResultSignal.connection_count());
    ASSERT_TRUE(connectTerm("127.0.0.9"));
    ASSERT_TRUE(eventually([&] { return program.calls.load() == 2; }, 20000));
    EXPECT_EQ(1u, Received().Of(0).size()) << "the facade's handler is gone";
    sdk_->DeInitPresence();
    sdk_->InitInstance();
    EXPECT_EQ(2u, manager.ClientConnectResultSignal.connection_count());
    program.disconnect_all();
}

TEST_F(SdkFacade, RandomNumbersStayInRangeAndSpreadOverIt) {
    constexpr int kDraws = 20000;
    int buckets[10] = {};
    for (int i = 0; i < kDraws; ++i) {
        const uint32_t n = CVelkaroSDK::GenRadomNumber();
        ASSERT_LT(n, 1000000000u);
        ++buckets[n / 100000000u];
    }
    for (int count : buckets) {
        EXPECT_GT(count, kDraws / 10 * 8 / 10);
        EXPECT_LT(count, kDraws / 10 * 12 / 10);
    }
    EXPECT_FALSE(client_->GetYeltUnicode().empty()) << "the facade gave the client its unique code";
}

// ---- Cycles ----

// Forty cycles, not more: each connect authenticates, and the projection client polls the authentication's
// outcome every 500 ms, while each of the cycle's four results waits up to 100 ms in the idle message pump. A
// cycle thus takes about a second, and forty keep the case under a minute.
TEST_F(SdkFacade, ConnectShareDisconnectCyclesKeepDescriptorsAndMemoryFlat) {
    constexpr size_t kCycles = 40;
    const auto t0 = std::chrono::steady_clock::now();
    size_t descriptors = 0;
    size_t memory = 0;
    for (size_t cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ConnectByLocalCode(cycle);
        Share();
        ASSERT_TRUE(Received().Wait(7, cycle).has_value())
            << LogLines(stack_->support, {"21006", "21010", "state msg", "DEV_SHARE_DATA", "SendAux", "heart beat",
                                          "socket close", "close connection"});
        Disconnect(cycle);
        if (cycle == 10) {
            descriptors = OpenDescriptors();
            memory = AllocatedBytes();
        }
    }
    const long long elapsed = velkaro::testkit::msSince(t0);
    EXPECT_LE(OpenDescriptors(), descriptors + 2);
    EXPECT_LE(AllocatedBytes(), memory + 4 * 1024 * 1024) << "from " << memory;
    EXPECT_EQ(kCycles, Received().Of(3).size());
    std::printf("%zu cycles in %lld ms\n", kCycles, elapsed);
}

// ---- What the room holds ----

std::vector<uint8_t> Body(const InputEventRecord& r) {
    std::vector<uint8_t> out(sizeof r);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

// During a share with remote support the room holds Control and the left button down and never lets go: both
// are up again after the user's stop, after the connection is lost, after the user's disconnect and after the
// client's end (the road of every program's exit), on this computer's display.
TEST_F(SdkFacade, WhatTheRoomHoldsIsUpAfterAStopALossADisconnectAndTheEnd) {
    if (!velkaro::testkit::Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed";
    velkaro::testkit::Xvfb x(1024, 768);
    ASSERT_TRUE(x.ok()) << x.error();
    const char* old = getenv("DISPLAY");
    const std::string oldDisplay = old != nullptr ? old : "";
    setenv("DISPLAY", x.display().c_str(), 1);
    plumet::ResetReplayDisplay();
    constexpr uint16_t kHeld = uint16_t{XCB_MOD_MASK_CONTROL} | uint16_t{XCB_BUTTON_MASK_1};
    velkaro::testkit::FakeTerminalControl& control = stack_->control;
    size_t shares = Received().Of(7).size();
    const auto holdInAShare = [&](const char* when) {
        SCOPED_TRACE(when);
        ConnectByLocalCode(Received().Of(0).size() + 1);
        Share();
        ASSERT_TRUE(Received().Wait(7, ++shares).has_value()) << "the share did not start";
        // Left Control (29) and the left button, pressed and never released.
        ASSERT_TRUE(control.sendData(36102, Body(inputtest::KeyRecord(0, 29))));
        ASSERT_TRUE(control.sendData(36102, Body(inputtest::MouseRecord(0, 1, 300, 200, 1000))));
        ASSERT_TRUE(eventually([&] { return (velkaro::testkit::InputWindow::HeldState(x.display()) & kHeld) == kHeld; }, 20000))
            << "the room's keys never came: 0x" << std::hex << velkaro::testkit::InputWindow::HeldState(x.display());
    };
    const auto up = [&] { return eventually([&] { return (velkaro::testkit::InputWindow::HeldState(x.display()) & kHeld) == 0; }, 20000); };

    ASSERT_NO_FATAL_FAILURE(holdInAShare("stop"));
    ASSERT_TRUE(stopAuxReq());
    EXPECT_TRUE(up()) << "after the stop: 0x" << std::hex << velkaro::testkit::InputWindow::HeldState(x.display());
    Disconnect(Received().Of(1).size() + 1);

    ASSERT_NO_FATAL_FAILURE(holdInAShare("loss"));
    const size_t ends = Received().Of(1).size() + Received().Of(6).size();
    control.closeConnection();
    EXPECT_TRUE(up()) << "after the loss: 0x" << std::hex << velkaro::testkit::InputWindow::HeldState(x.display());
    ASSERT_TRUE(eventually([&] { return Received().Of(1).size() + Received().Of(6).size() > ends; }))
        << "the host never heard of the loss";

    ASSERT_NO_FATAL_FAILURE(holdInAShare("disconnect"));
    Disconnect(Received().Of(1).size() + 1);
    EXPECT_TRUE(up()) << "after the disconnect: 0x" << std::hex << velkaro::testkit::InputWindow::HeldState(x.display());

    ASSERT_NO_FATAL_FAILURE(holdInAShare("end"));
    // The end of a host: nothing of the projection client runs once it returns, and nothing stays held.
    registerMsgHandler(nullptr);
    client_->UnInit();
    EXPECT_EQ(velkaro::testkit::InputWindow::HeldState(x.display()) & kHeld, 0) << "after the end: 0x" << std::hex << velkaro::testkit::InputWindow::HeldState(x.display());

    plumet::ResetReplayDisplay();
    if (old != nullptr) setenv("DISPLAY", oldDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace
