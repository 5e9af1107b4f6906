// The configuration manager's capture and codec policy callbacks: the policy as a table of screens and codec
// information, the format and frame-rate helpers, the capabilities by 1080p support, and capture under an X
// server of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DataCapture.h"
#include "plumet/ConfigManager.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/Profile.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/ServiceModel.h"
#include "testkit/threads.h"
#include "testkit/timing.h"
#include "testkit/xvfb.h"

namespace {

using velkaro::testkit::Xvfb;

// The process-wide values the policy reads and writes, put back after each test.
class CodecPolicyState : public ::testing::Test {
protected:
    // Only these two globals are saved, as their values on entry can differ. The other settings go
    // back to fixed values in TearDown.
    void SetUp() override {
        savedFrameRate_ = g_currentFrameRate.load();
        savedAudio_ = g_needAudioCap.load();
    }
    void TearDown() override {
        CConfigManager::needAccelerate.store(false);
        CConfigManager::_inConf.store(1);
        CConfigManager::_solutionVersion.store("3.0");
        g_isForceCIFflag.store(false);
        g_currentFrameRate.store(savedFrameRate_);
        g_needAudioCap.store(savedAudio_);
        // Drops a test's query function. FakeQuery reads through g_fake, which the tests set back
        // to null, so it must not stay installed for a later test.
        CConfigManager::SetSystemQuery(nullptr);
    }

private:
    int32_t savedFrameRate_ = 30;
    int32_t savedAudio_ = 1;
};

using CodecPolicyTest = CodecPolicyState;

// Registration goes through the projection client's queue: refused while no client runs.
TEST_F(CodecPolicyTest, RegisteringNeedsTheProjectionClient) { EXPECT_FALSE(CConfigManager::RegisterCallBack()); }

// ---- Format to size ----

TEST_F(CodecPolicyTest, FormatToSize) {
    // Formats below 0 count as 0 and those above 90 as 89, so INT32_MAX gives 7680x4800. Format 90
    // has no size: the call still answers true but leaves both outputs alone, which the odd
    // starting values 7 and 9 make visible.
    struct Case {
        int32_t format;
        uint32_t width, height;
    } cases[] = {
        {0, 128, 96},     {-1, 128, 96},    {INT32_MIN, 128, 96},    {14, 640, 480}, {57, 1920, 1080},
        {89, 7680, 4800}, {91, 7680, 4800}, {INT32_MAX, 7680, 4800}, {90, 7, 9},  // none: the outputs stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        uint32_t width = 7, height = 9;
        EXPECT_TRUE(CConfigManager::inConvertFormat2WidthHight(c.format, &width, &height));
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }
    // One variable serves as the valid output in both calls. Still 0 afterwards, it shows that a
    // null for either output stops the call before it writes the other one.
    uint32_t width = 0;
    EXPECT_FALSE(CConfigManager::inConvertFormat2WidthHight(14, &width, nullptr));
    EXPECT_FALSE(CConfigManager::inConvertFormat2WidthHight(14, nullptr, &width));
    EXPECT_EQ(0u, width);
}

// ---- Frame-rate limit ----

TEST_F(CodecPolicyTest, FrameRateLimit) {
    // A rate is lowered to the nearest step, so 4 becomes 3, 17 becomes 15 and 67 becomes 30, and
    // 0 is raised to 1. The cap depends on whole 16x16 blocks: 1920x1080 has 120 x 67 = 8,040 and
    // is capped, while 1920x1088 has 120 x 68 = 8,160 and keeps its 30.
    struct Case {
        uint32_t width, height, insertSkip, inConf;
        const char* version;
        uint32_t rate, expected;
    } cases[] = {
        // Stepping, outside the capped sizes.
        {640, 480, 0, 1, "3.0", 4, 3},
        {640, 480, 0, 1, "3.0", 17, 15},
        {640, 480, 0, 1, "3.0", 2, 1},
        {640, 480, 0, 1, "3.0", 0, 1},
        {640, 480, 0, 1, "3.0", 3, 3},
        {640, 480, 0, 1, "3.0", 5, 5},
        {640, 480, 0, 1, "3.0", 67, 30},
        {640, 480, 0, 1, "3.0", UINT32_MAX, 30},
        // 1280x720 is 3,600 macroblocks: not capped.
        {1280, 720, 0, 0, "3.0", 67, 30},
        // 1280x736 is 3,680 and 1920x1080 8,040: capped.
        {1280, 736, 0, 1, "3.0", 67, 25},
        {1920, 1080, 0, 1, "3.0", 30, 25},
        {1920, 1080, 0, 1, "3.0", 18, 15},
        {1920, 1088, 0, 1, "3.0", 30, 30},
        // Out of conference or skipping frames with a "3.0" terminal: 15.
        {1920, 1080, 0, 0, "3.0", 30, 15},
        {1920, 1080, 1, 1, "3.0", 30, 15},
        {1920, 1080, 1, 0, "2.0", 30, 25},
        {1920, 1080, 0, 0, "", 30, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " skip " +
                     std::to_string(c.insertSkip) + " inConf " + std::to_string(c.inConf) + " v" + c.version +
                     " rate " + std::to_string(c.rate));
        CConfigManager::_inConf.store(c.inConf);
        CConfigManager::_solutionVersion.store(c.version);
        uint32_t rate = c.rate;
        // The rate is both input and output, so each row works on a copy of its own.
        CConfigManager::inMaxFrameRateLimit(c.width, c.height, c.insertSkip, &rate);
        EXPECT_EQ(c.expected, rate);
    }
    // A null rate has no result to compare; the call only has to return.
    CConfigManager::inMaxFrameRateLimit(1920, 1080, 0, nullptr);
}

// ---- The policy ----

struct PolicyCase {
    const char* name;
    uint32_t screenWidth, screenHeight;
    // What the terminal asks for. The policy takes a pointer to it, so the test passes a copy and
    // the table stays constant.
    tagSARVO_S_S2CCODEC_INFO in;
    // With isNew 0 the rows follow the rules for older terminals: a picture of 1280x720 or
    // 1024x768 and a rate of at most 15, or 25 for the data stream alone.
    uint32_t isNew, insertSkip;
    bool accelerate, forceCif;
    uint32_t inConf;
    const char* version;
    // The expected answer. The same size and rate are expected again in the data fields of the
    // output, so the table holds them once.
    uint32_t width, height, rate;
};

// Fills in the fields the rows vary and keeps proto and profile fixed. The format is unsigned
// here, so a row passes a negative one as 0xFFFFFFFF.
tagSARVO_S_S2CCODEC_INFO Codec(uint32_t level, uint32_t format, uint32_t fps, uint32_t bandwidth) {
    tagSARVO_S_S2CCODEC_INFO in{};
    in.proto = 2;
    in.level = level;
    in.profile = 64;
    in.format = format;
    in.fps = fps;
    in.bandwidth = bandwidth;
    return in;
}

// Only the bandwidth: what the terminal sends for the data stream alone.
tagSARVO_S_S2CCODEC_INFO DataCap(uint32_t bandwidth) {
    // With everything but the bandwidth zero, the policy answers 25 frames even for a 0 x 0
    // screen. With a full request the same screen size is bad input and leaves the output
    // untouched, as PolicyLeavesOutputAsPassedOnBadInput shows.
    tagSARVO_S_S2CCODEC_INFO in{};
    in.bandwidth = bandwidth;
    return in;
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure;
// without it the report would show the raw bytes of the struct.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

// The frame rate the policy scales, in the unsigned 32-bit arithmetic it uses.
constexpr uint32_t Scaled(uint32_t fw, uint32_t fh, uint32_t fps, uint32_t divisor) { return fw * fh * fps / divisor; }

// The rate is the format's pixels times fps over the chosen picture's pixels, then stepped and
// capped. Format 14 at 30 fps shown as 704x576 gives 640 x 480 x 30 / 405,504 = 22, stepped to 20;
// forced to 352x288 it gives 90, so 30. The product wraps at 32 bits, which the fps_max rows pin
// down. A 1x1 screen has its height made even, so 0, and no pixels to divide by: the terminal's
// rate stays.
const PolicyCase kPolicyCases[] = {
    {"screen_taken_as_1080p_use_screen_capped", 2560, 1440, Codec(85, 57, 30, 4096), 1, 0, false, false, 1, "3.0", 1920,
     1080, 25},
    {"use_level_720p", 2560, 1440, Codec(71, 57, 30, 4096), 1, 0, false, false, 1, "3.0", 1280, 720, 30},
    {"low_bandwidth_use_format_to_4cif", 1920, 1080, Codec(85, 14, 30, 100), 1, 0, false, false, 1, "3.0", 704, 576,
     20},
    {"low_bandwidth_use_format_forced_cif", 1920, 1080, Codec(85, 14, 30, 100), 1, 0, false, true, 1, "3.0", 352, 288,
     30},
    {"low_bandwidth_format_above_screen_use_screen", 1366, 768, Codec(85, 57, 30, 100), 1, 0, false, false, 1, "3.0",
     1366, 768, 25},
    {"bandwidth_128_is_not_low", 1366, 768, Codec(85, 57, 30, 128), 1, 0, false, false, 1, "3.0", 1366, 768, 25},
    {"level_outside_table_use_format", 1920, 1080, Codec(200, 57, 30, 4096), 1, 0, false, false, 1, "3.0", 1920, 1080,
     25},
    {"level_0_use_format_small_to_4cif", 1920, 1080, Codec(0, 4, 30, 4096), 1, 0, false, false, 1, "3.0", 704, 576, 5},
    {"use_screen_height_made_even", 1365, 767, Codec(85, 57, 30, 4096), 1, 0, false, false, 1, "3.0", 1365, 766, 25},
    {"accelerate_takes_720p", 2560, 1440, Codec(85, 57, 30, 4096), 1, 0, true, false, 1, "3.0", 1280, 720, 30},
    {"out_of_conference_caps_15", 1920, 1080, Codec(85, 57, 30, 4096), 1, 0, false, false, 0, "3.0", 1920, 1080, 15},
    {"insert_skip_caps_15", 1920, 1080, Codec(85, 57, 30, 4096), 1, 1, false, false, 1, "3.0", 1920, 1080, 15},
    {"format_none_rate_0_stepped_to_1", 1366, 768, Codec(85, 90, 30, 4096), 1, 0, false, false, 1, "3.0", 1366, 768, 1},
    {"format_above_90_as_89", 1920, 1080, Codec(85, 200, 30, 100), 1, 0, false, false, 1, "3.0", 1920, 1080, 25},
    {"negative_format_as_0_to_4cif", 1920, 1080, Codec(85, 0xFFFFFFFFu, 30, 100), 1, 0, false, false, 1, "3.0", 704,
     576, 1},
    {"fps_0", 2560, 1440, Codec(85, 57, 0, 4096), 1, 0, false, false, 1, "3.0", 1920, 1080, 1},
    {"fps_max_wraps", 2560, 1440, Codec(85, 57, UINT32_MAX, 4096), 1, 0, false, false, 1, "3.0", 1920, 1080, 25},
    {"fps_max_wraps_uncapped", 1280, 720, Codec(71, 57, UINT32_MAX, 4096), 1, 0, false, false, 1, "3.0", 1280, 720, 30},
    {"one_line_screen_keeps_terminal_rate", 1, 1, Codec(85, 57, 30, 4096), 1, 0, false, false, 1, "3.0", 1, 0, 30},
    {"older_terminal_wide_screen_720p", 1440, 900, Codec(85, 57, 30, 4096), 0, 0, false, false, 1, "3.0", 1280, 720,
     15},
    {"older_terminal_4_3_screen_xga", 1024, 768, Codec(85, 57, 30, 4096), 0, 0, false, false, 1, "3.0", 1024, 768, 15},
    {"older_terminal_low_rate", 1440, 900, Codec(85, 14, 5, 4096), 0, 0, true, true, 1, "3.0", 1280, 720,
     Scaled(640, 480, 5, 921600)},
    {"older_terminal_fps_max_wraps", 1024, 768, Codec(85, 14, UINT32_MAX, 4096), 0, 0, false, false, 1, "3.0", 1024,
     768, Scaled(640, 480, UINT32_MAX, 786432) < 15 ? Scaled(640, 480, UINT32_MAX, 786432) : 15},
    {"older_terminal_fps_0", 1440, 900, Codec(85, 57, 0, 4096), 0, 0, false, false, 1, "3.0", 1280, 720, 0},
    {"datacap", 0, 0, DataCap(4096), 1, 0, false, false, 1, "3.0", 0, 0, 25},
    {"datacap_older_terminal", 0, 0, DataCap(0), 0, 0, false, false, 1, "3.0", 0, 0, 25},
};

// The state fixture comes first, so its SetUp and TearDown put the globals back after each row as
// they do for the plain tests.
class CodecPolicyTableTest : public CodecPolicyState, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(CodecPolicyTableTest, Chooses) {
    const PolicyCase& c = GetParam();
    CConfigManager::needAccelerate.store(c.accelerate);
    g_isForceCIFflag.store(c.forceCif);
    CConfigManager::_inConf.store(c.inConf);
    CConfigManager::_solutionVersion.store(c.version);
    // No row expects -7 in either global, so a policy run that forgets to write one of them fails
    // the checks below.
    g_currentFrameRate.store(-7);
    g_needAudioCap.store(-7);
    // The screen is passed in directly, so these rows need no display server; PolicyReadsTheScreen
    // covers the road that asks for the size itself.
    tagSARVO_S_SCREEN_INFO screen{c.screenWidth, c.screenHeight};
    tagSARVO_S_S2CCODEC_INFO in = c.in;
    tagSARVO_S_POLICYCODEC_INFO out{};
    CConfigManager::SetPolicyCapsForScreen(screen, &in, c.isNew, c.insertSkip, &out);
    EXPECT_EQ(c.width, out.width);
    EXPECT_EQ(c.height, out.height);
    EXPECT_EQ(c.rate, out.frame_rate);
    // The data stream takes the same size and rate as the main picture, in each row.
    EXPECT_EQ(out.width, out.data_width);
    EXPECT_EQ(out.height, out.data_height);
    EXPECT_EQ(out.frame_rate, out.data_frame_rate);
    // The chosen rate also goes into the global, and there it is signed, hence the cast.
    EXPECT_EQ(static_cast<int32_t>(c.rate), g_currentFrameRate.load());
    // Sound capture is wanted for a new terminal alone; any non-zero isNew counts as 1.
    EXPECT_EQ(c.isNew != 0 ? 1 : 0, g_needAudioCap.load());
}

// The row names become part of the test names, so each has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(CodecPolicy, CodecPolicyTableTest, ::testing::ValuesIn(kPolicyCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

TEST_F(CodecPolicyTest, PolicyLeavesOutputAsPassedOnBadInput) {
    // Six different values, so a write to any one field, or a swap of two, shows in the
    // comparison.
    const tagSARVO_S_POLICYCODEC_INFO sentinel{11, 12, 13, 14, 15, 16};
    g_currentFrameRate.store(-7);
    g_needAudioCap.store(-7);
    tagSARVO_S_S2CCODEC_INFO in = Codec(85, 57, 30, 4096);
    struct Case {
        const char* name;
        tagSARVO_S_SCREEN_INFO screen;
        bool nullIn;
    } cases[] = {{"width 0", {0, 1080}, false}, {"height 0", {1920, 0}, false}, {"null input", {1920, 1080}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagSARVO_S_POLICYCODEC_INFO out = sentinel;
        CConfigManager::SetPolicyCapsForScreen(c.screen, c.nullIn ? nullptr : &in, 1, 0, &out);
        EXPECT_EQ(0, std::memcmp(&sentinel, &out, sizeof(out)));
    }
    // A null output must be survived too, both here and through the callback, which gets a null
    // input as well.
    CConfigManager::SetPolicyCapsForScreen({1920, 1080}, &in, 1, 0, nullptr);
    CConfigManager::SetPolicyCapsCallBack(nullptr, 1, 0, nullptr);
    // Bad input leaves the shared values alone too: a refused request must not change the rate of
    // a capture that is running.
    EXPECT_EQ(-7, g_currentFrameRate.load());
    EXPECT_EQ(-7, g_needAudioCap.load());
}

// The policy runs on the projection client's threads while the capturer and the sound capture read its outputs.
TEST_F(CodecPolicyTest, OutputsCrossThreads) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            const int32_t rate = g_currentFrameRate.load();
            const int32_t audio = g_needAudioCap.load();
            // These are the rates the two callers below can produce: 30 for 1280x720, 25 or 15 for
            // 1920x1080, and 15 for an older terminal, besides the -7 stored at the start. A
            // failed ASSERT only ends this lambda, so the joins below still work.
            ASSERT_TRUE(rate == 25 || rate == 15 || rate == 30 || rate == -7) << rate;
            ASSERT_TRUE(audio == 0 || audio == 1 || audio == -7) << audio;
        }
    });
    g_currentFrameRate.store(-7);
    g_needAudioCap.store(-7);
    // This thread changes the version and the acceleration while the test's own thread runs the
    // policy and changes the conference state. Each caller has its own input and output; only the
    // globals are shared.
    std::thread writer([] {
        for (int i = 0; i < 200; ++i) {
            tagSARVO_S_S2CCODEC_INFO in = Codec(85, 57, 30, 4096);
            tagSARVO_S_POLICYCODEC_INFO out{};
            CConfigManager::SetPolicyCapsForScreen({1920, 1080}, &in, static_cast<uint32_t>(i % 2), 0, &out);
            CConfigManager::_solutionVersion.store(i % 3 == 0 ? "3.0" : "2.0");
            CConfigManager::needAccelerate.store(i % 5 == 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        tagSARVO_S_S2CCODEC_INFO in = Codec(71, 57, 30, 4096);
        tagSARVO_S_POLICYCODEC_INFO out{};
        CConfigManager::SetPolicyCapsForScreen({2560, 1440}, &in, 1, static_cast<uint32_t>(i % 2), &out);
        CConfigManager::_inConf.store(static_cast<uint32_t>(i % 2));
    }
    // The writer is joined before the reader is told to stop, so the reader keeps looking until
    // the last write.
    writer.join();
    stop.store(true);
    reader.join();
}

// ---- 1080p support and the capabilities ----

// A system of the test's: its answers by name, 4 or 8 bytes, and the names asked.
struct FakeSystem {
    // Raw bytes by query name. A name that is missing makes the query fail, which differs from an
    // answer of 0.
    std::map<std::string, std::vector<uint8_t>> answers;
    std::vector<std::string> asked;
};
// The query is a plain function without a context argument, so it finds its system here. The
// pointer must lead to a live system whenever the policy may ask.
FakeSystem* g_fake = nullptr;

// Keeps the value in the machine's own byte order; the size of T decides whether the answer has 4
// or 8 bytes.
template <typename T>
std::vector<uint8_t> Bytes(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Answers in the manner of sysctlbyname: the length holds the room on the way in and the size of
// the answer on the way out, and a failure is -1 with errno set. Each name is noted before the
// lookup, so failed queries count as well.
int FakeQuery(const char* name, void* value, size_t* length, void*, size_t) {
    g_fake->asked.emplace_back(name);
    const auto it = g_fake->answers.find(name);
    if (it == g_fake->answers.end()) {
        errno = ENOENT;
        return -1;
    }
    // An answer that does not fit is refused whole: nothing is copied and the length stays as it
    // was.
    if (*length < it->second.size()) {
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(value, it->second.data(), it->second.size());
    *length = it->second.size();
    return 0;
}

struct ComputerCase {
    const char* name;
    int32_t cores;       // 0: the query fails
    uint64_t frequency;  // 0: the query fails
    int32_t threads;     // 0: the query fails
    bool supported;
    // How many questions are asked before the answer is settled; it shows that the check stops at
    // the first value that decides.
    size_t queries;
};

// Three cores or more are enough after one query, and one core is refused as early. Two cores go
// on to the frequency, where 1.8 GHz fails and 2 GHz passes, and then to the threads, where two
// fail and four pass. A failed query refuses. The capabilities test takes rows 0 and 3 by index,
// so keep those in place.
const ComputerCase kComputers[] = {
    {"four_cores_no_frequency_check", 4, 0, 0, true, 1},
    {"three_cores", 3, 1000000000, 3, true, 1},
    {"one_core", 1, 3000000000ull, 8, false, 1},
    {"two_cores_1_8_ghz", 2, 1800000000ull, 4, false, 2},
    {"two_cores_2_ghz_four_threads", 2, 2000000000ull, 4, true, 3},
    {"two_cores_2_4_ghz_two_threads", 2, 2400000000ull, 2, false, 3},
    {"core_query_fails", 0, 3000000000ull, 8, false, 1},
    {"frequency_query_fails", 2, 0, 8, false, 2},
    {"thread_query_fails", 2, 3000000000ull, 0, false, 3},
};

// A value of 0 leaves the answer out, so that the query fails instead of answering 0.
FakeSystem Computer(const ComputerCase& c) {
    FakeSystem system;
    if (c.cores != 0) system.answers["machdep.cpu.core_count"] = Bytes(c.cores);
    if (c.frequency != 0) system.answers["hw.cpufrequency"] = Bytes(c.frequency);
    if (c.threads != 0) system.answers["machdep.cpu.thread_count"] = Bytes(c.threads);
    return system;
}

TEST_F(CodecPolicyTest, Support1080P) {
    for (const ComputerCase& c : kComputers) {
        SCOPED_TRACE(c.name);
        FakeSystem system = Computer(c);
        // The system lives only for this round of the loop, so the pointer is set anew each time
        // before the check runs.
        g_fake = &system;
        CConfigManager::SetSystemQuery(FakeQuery);
        EXPECT_EQ(c.supported, CConfigManager::IsSupport1080PEncode());
        EXPECT_EQ(c.queries, system.asked.size());
    }
    // Counts of 8 bytes read as well as 4.
    FakeSystem wide;
    // Two cores are chosen because they lead through all three queries, so each of the 8-byte
    // answers has to be read correctly for the check to pass.
    wide.answers["machdep.cpu.core_count"] = Bytes<int64_t>(2);
    wide.answers["hw.cpufrequency"] = Bytes<int64_t>(2500000000);
    wide.answers["machdep.cpu.thread_count"] = Bytes<int64_t>(4);
    g_fake = &wide;
    EXPECT_TRUE(CConfigManager::IsSupport1080PEncode());
    g_fake = nullptr;
}

TEST_F(CodecPolicyTest, MediaCapabilitiesByVersionAndComputer) {
    // The fixture does not look after the profile, so this test puts the bandwidth back itself.
    const int32_t savedBandwidth = gProfile.bandwidth;
    gProfile.bandwidth = 2048;
    // For "3.0", "2.0" and an empty version the level follows the computer, 40 with 1080p support
    // and 31 without. For the other versions it is 203 whatever the computer. A version of 15
    // characters is kept in the record; one of 16 leaves the record's version empty rather than
    // cut short.
    struct Case {
        const char* version;
        bool fourCores;
        uint16_t level;
        const char* recordVersion;
    } cases[] = {
        {"3.0", true, 40, "3.0"},
        {"3.0", false, 31, "3.0"},
        {"2.0", true, 40, "2.0"},
        {"", false, 31, ""},
        {"4.0", true, 203, "4.0"},
        {"123456789012345", true, 203, "123456789012345"},
        {"1234567890123456", false, 203, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.fourCores ? " four cores" : " two slow cores"));
        FakeSystem system = Computer(c.fourCores ? kComputers[0] : kComputers[3]);
        g_fake = &system;
        CConfigManager::SetSystemQuery(FakeQuery);
        CConfigManager::_solutionVersion.store(c.version);
        tagSARVO_S_USER_SET_MEDIA_CAPS caps;
        // The callback gets a struct full of 0xAB while the expected one starts from zeros, so a
        // field it neither sets nor clears makes the comparison fail.
        std::memset(&caps, 0xAB, sizeof(caps));
        CConfigManager::SetMediaCapCallBack(&caps, 1);

        tagSARVO_S_USER_SET_MEDIA_CAPS expected{};
        expected.band_width = 2048;
        expected.ucH264Num = 2;
        // Only entries 0 and 3 are filled, which makes the count of 2; they differ in the profile
        // alone. The entries between them have to be zero.
        for (int entry : {0, 3}) {
            expected.H264_cap[entry].is_exist = 1;
            expected.H264_cap[entry].H264_profile = entry == 0 ? 100 : 66;
            expected.H264_cap[entry].H264_level = c.level;
            expected.H264_cap[entry].H264_payload = 127;
            expected.H264_cap[entry].H264_frame_rate = 25;
        }
        std::strcpy(expected.data_cap.version, c.recordVersion);
        expected.data_cap.width = 1680;
        expected.data_cap.height = 1050;
        expected.data_cap.frame_rate = 25;
        EXPECT_EQ(0, std::memcmp(&expected, &caps, sizeof(caps)));
        // The comparison above covers these two already; checked again by name, they tell which
        // value was wrong.
        EXPECT_EQ(c.level, caps.H264_cap[0].H264_level);
        EXPECT_STREQ(c.recordVersion, caps.data_cap.version);
    }
    g_fake = nullptr;
    gProfile.bandwidth = savedBandwidth;
    CConfigManager::SetMediaCapCallBack(nullptr, 1);
}

// ---- Capture under an X server of the test's own ----

class CodecPolicyCaptureTest : public CodecPolicyState {
protected:
    void SetUp() override {
        // The base comes first, so the saved values are there even when the test is skipped:
        // TearDown runs after a skip in SetUp as well.
        CodecPolicyState::SetUp();
        if (!Xvfb::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it)";
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr) savedDisplay_ = display;
        // Kept apart from the text, so that a DISPLAY that was not set is removed again rather
        // than set to an empty one.
        hadDisplay_ = display != nullptr;
    }
    void TearDown() override {
        // The capture ends before its server does, as its thread may still hold a connection to
        // that server.
        ScreenShootManager::destory();
        xvfb_.reset();
        if (hadDisplay_)
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
        CodecPolicyState::TearDown();
    }
    void Start(int width, int height) {
        // A second call in one test starts the new server before the assignment ends the old one.
        // The ASSERT below leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        xvfb_ = std::make_unique<Xvfb>(width, height);
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
    }
    // An I420 frame of that size with a pattern.
    static uint8_t* Frame(uint32_t width, uint32_t height) {
        // A full plane of brightness and two colour planes of a quarter each: 64x32 takes 2,048 +
        // 512 + 512 = 3,072 bytes.
        const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
        // The test never frees the frame: it goes to recordCacheImageData, and from then on it is
        // the capturer's.
        auto* frame = static_cast<uint8_t*>(std::malloc(bytes));
        // As 7 is odd, the pattern runs through all 256 byte values before it repeats, so a
        // shifted copy does not compare equal.
        for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(i * 7);
        return frame;
    }

    std::unique_ptr<Xvfb> xvfb_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(CodecPolicyCaptureTest, ScreenSize) {
    ASSERT_NO_FATAL_FAILURE(Start(1366, 768));
    tagSARVO_S_SCREEN_INFO screen{1, 1};
    CConfigManager::CaptureScreenInfoCallback(&screen);
    EXPECT_EQ(1366u, screen.width);
    EXPECT_EQ(768u, screen.height);
    CConfigManager::CaptureScreenInfoCallback(nullptr);
    // Without a screen: 0 x 0.
    setenv("DISPLAY", ":9999", 1);
    // The callback writes 0 x 0 when no server answers, instead of leaving the earlier 1366x768
    // standing.
    CConfigManager::CaptureScreenInfoCallback(&screen);
    EXPECT_EQ(0u, screen.width);
    EXPECT_EQ(0u, screen.height);
}

// While a share's capture runs, the size question after each upload takes the monitor the capture asked at its last
// picture, and asks the display server itself again once the capture has ended. Asked of the server, each question
// opened a connection of its own, which on a busy computer kept the upload after it waiting.
TEST_F(CodecPolicyCaptureTest, WhileACaptureRunsTheScreenSizeIsTheMonitorItAsked) {
    ASSERT_NO_FATAL_FAILURE(Start(800, 480));
    const std::string display = xvfb_->display();
    // Both ways to start a capture have to give the monitor's size, so each goes through the same
    // steps.
    struct Road {
        const char* name;
        std::function<void()> start, stop;
    } roads[] = {
        {"the screen shoot", [] { ScreenShootManager::sharedInstance()->startScreenShootWithWindowID(0); },
         [] { ScreenShootManager::sharedInstance()->closeScreenShoot(); }},
        {"the Windows program's capture", [] { DataCapture::GetInstance()->StartFrames(); },
         [] { DataCapture::GetInstance()->StopFrames(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // The round before left the name of a server that does not exist; the capture needs the
        // real one to start.
        setenv("DISPLAY", display.c_str(), 1);
        road.start();
        uint32_t width = 0, height = 0;
        // The size is known only once the capture has taken a picture, so the name of the server
        // must not change before that.
        EXPECT_TRUE(velkaro::testkit::eventually([&] { return RecentCapturedMonitor(&width, &height); }, 20000));
        // The server's name leads nowhere now: only the capture's own connection reaches it.
        setenv("DISPLAY", ":9999", 1);
        tagSARVO_S_SCREEN_INFO screen{};
        CConfigManager::CaptureScreenInfoCallback(&screen);
        EXPECT_EQ(800u, screen.width);
        EXPECT_EQ(480u, screen.height);
        road.stop();
        // DISPLAY still leads nowhere, so 0 x 0 proves that the size kept by the capture is no
        // longer used after its end.
        CConfigManager::CaptureScreenInfoCallback(&screen);
        EXPECT_EQ(0u, screen.width) << "asked of the server once the capture ended";
        EXPECT_EQ(0u, screen.height);
    }
}

TEST_F(CodecPolicyCaptureTest, CallbackFrames) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    ScreenShootManager* capturer = ScreenShootManager::sharedInstance();
    // Room for one 64x32 frame, 3,072 bytes, and 16 guard bytes behind it. The 0xEE filling shows
    // whether anything was written and where the copy stopped.
    std::vector<uint8_t> buffer(64 * 32 * 3 / 2 + 16, 0xEE);
    uint32_t width = 64, height = 32;

    // Not capturing: the screen's size, nothing written.
    capturer->setIsStart(false);
    EXPECT_EQ(0, CConfigManager::CaptureScreenForDataStreamCallback(buffer.data(), &width, &height));
    EXPECT_EQ(640u, width);
    EXPECT_EQ(480u, height);
    EXPECT_EQ(0xEE, buffer[0]);

    capturer->setIsStart(true);
    // Capturing, no frame yet: 0, the capacity left as it was.
    width = 64, height = 32;
    EXPECT_EQ(0, CConfigManager::CaptureScreenForDataStreamCallback(buffer.data(), &width, &height));
    EXPECT_EQ(64u, width);
    EXPECT_EQ(32u, height);
    // The engine's size question as its capture starts (no buffer, no size): the screen's, not 0 x 0.
    width = 0, height = 0;
    // A null buffer with a size of 0 is a question and no pull, so the size is filled in here,
    // while the call before it, which named a capacity, got its values back.
    EXPECT_EQ(0, CConfigManager::CaptureScreenForDataStreamCallback(nullptr, &width, &height));
    EXPECT_EQ(640u, width);
    EXPECT_EQ(480u, height);

    // Width and height carry the buffer's capacity in and the frame's size out. Each side has to
    // fit by itself: 64x32 does not go into 48x32 or 64x30. A frame that does not fit returns 0
    // but still reports its size.
    struct Case {
        const char* name;
        uint32_t frameWidth, frameHeight, capacityWidth, capacityHeight;
        bool nullData;
        int32_t returned;
    } cases[] = {
        {"fits exactly", 64, 32, 64, 32, false, 64 * 32 * 3 / 2},
        {"fits a larger buffer", 32, 16, 64, 32, false, 32 * 16 * 3 / 2},
        {"too wide", 64, 32, 48, 32, false, 0},
        {"too high", 64, 32, 64, 30, false, 0},
        {"larger than the buffer both ways", 128, 64, 64, 32, false, 0},
        {"null buffer still counts", 64, 32, 64, 32, true, 64 * 32 * 3 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        uint8_t* frame = Frame(c.frameWidth, c.frameHeight);
        // The copy is made before the hand-over, because the frame must not be read once the
        // capturer has it.
        const std::vector<uint8_t> copy(frame, frame + c.frameWidth * c.frameHeight * 3 / 2);
        ASSERT_TRUE(capturer->recordCacheImageData(frame, c.frameWidth, c.frameHeight));
        width = c.capacityWidth, height = c.capacityHeight;
        EXPECT_EQ(c.returned, CConfigManager::CaptureScreenForDataStreamCallback(c.nullData ? nullptr : buffer.data(),
                                                                                 &width, &height));
        EXPECT_EQ(c.frameWidth, width);
        EXPECT_EQ(c.frameHeight, height);
        if (c.returned > 0 && !c.nullData) {
            EXPECT_EQ(0, std::memcmp(copy.data(), buffer.data(), copy.size()));
            // The byte right behind the frame has to be untouched: for 32x16 that is byte 768,
            // well inside the buffer, so a copy by capacity instead of by frame size would show.
            EXPECT_EQ(0xEE, buffer[copy.size()]);
        } else {
            EXPECT_EQ(0xEE, buffer[0]);
        }
        // The frame was taken either way: the next call finds none.
        uint8_t* left = nullptr;
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(capturer->fetchCacheImageData(&left, &w, &h));
    }
    // Without a place for the width or the height the call returns 0 even while capturing.
    EXPECT_EQ(0, CConfigManager::CaptureScreenForDataStreamCallback(buffer.data(), nullptr, &height));
    EXPECT_EQ(0, CConfigManager::CaptureScreenForDataStreamCallback(buffer.data(), &width, nullptr));
    capturer->setIsStart(false);
}

TEST_F(CodecPolicyCaptureTest, CapturesTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    ScreenShootManager* capturer = ScreenShootManager::sharedInstance();
    capturer->startScreenShootWithWindowID(0);
    std::vector<uint8_t> buffer(640 * 480 * 3 / 2);
    int32_t bytes = 0;
    uint32_t width = 0, height = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bytes == 0 && std::chrono::steady_clock::now() < deadline) {
        // The call may overwrite both values even when it returns 0, so the capacity is stated
        // again before each try.
        width = 640, height = 480;
        bytes = CConfigManager::CaptureScreenForDataStreamCallback(buffer.data(), &width, &height);
        if (bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    capturer->closeScreenShoot();
    EXPECT_EQ(640 * 480 * 3 / 2, bytes);
    EXPECT_EQ(640u, width);
    EXPECT_EQ(480u, height);
}

// The client's end destroys the capture while the media engine still pulls frames on its own thread (a user who
// quits while sharing): a pull under way finishes on the capture it started with, and a later one finds none and
// makes none (no capture thread is left), answering the screen's size as before a share.
TEST_F(CodecPolicyCaptureTest, PullsWhileTheCaptureIsDestroyed) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    ScreenShootManager::sharedInstance()->startScreenShootWithWindowID(0);
    // frames counts the pulls that brought a picture, after the empty ones seen once the capture
    // was destroyed.
    std::atomic<int> frames{0}, after{0};
    std::atomic<bool> destroyed{false}, stop{false};
    std::atomic<uint32_t> lastWidth{0};
    std::thread engine([&] {
        std::vector<uint8_t> buffer(640 * 480 * 3 / 2);
        while (!stop.load()) {
            uint32_t width = 640, height = 480;
            const int32_t bytes = CConfigManager::CaptureScreenForDataStreamCallback(buffer.data(), &width, &height);
            if (bytes > 0) frames.fetch_add(1);
            if (destroyed.load()) {
                lastWidth.store(width);
                if (bytes == 0) after.fetch_add(1);
            }
        }
    });
    // Three frames show that the engine thread is really pulling, so the destruction falls into
    // running pulls.
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return frames.load() >= 3; }, 20000));
    ScreenShootManager::destory();
    // Set only after destory() has returned. The 20 empty pulls awaited next give a pull every
    // chance to make a new capture by mistake.
    destroyed.store(true);
    EXPECT_TRUE(velkaro::testkit::eventually([&] { return after.load() >= 20; }, 20000));
    stop.store(true);
    engine.join();
    EXPECT_EQ(640u, lastWidth.load());
    EXPECT_EQ(0, velkaro::testkit::threadNamed("vk_capture")) << "a capture was made anew after its end";
}

TEST_F(CodecPolicyCaptureTest, PolicyReadsTheScreen) {
    // The same choices as in the policy table, now with the size read from a real server: 1440x900
    // becomes 1280x720 for an older terminal, and 1366x768 stays for a new one, capped at 25.
    struct Case {
        int screenWidth, screenHeight;
        uint32_t isNew;
        uint32_t width, height, rate;
    } cases[] = {{1440, 900, 0, 1280, 720, 15}, {1024, 768, 0, 1024, 768, 15}, {1366, 768, 1, 1366, 768, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        ASSERT_NO_FATAL_FAILURE(Start(c.screenWidth, c.screenHeight));
        tagSARVO_S_S2CCODEC_INFO in = Codec(85, 57, 30, 4096);
        tagSARVO_S_POLICYCODEC_INFO out{};
        CConfigManager::SetPolicyCapsCallBack(&in, c.isNew, 0, &out);
        EXPECT_EQ(c.width, out.width);
        EXPECT_EQ(c.height, out.height);
        EXPECT_EQ(c.rate, out.frame_rate);
        EXPECT_EQ(static_cast<int32_t>(c.rate), g_currentFrameRate.load());
        EXPECT_EQ(static_cast<int32_t>(c.isNew), g_needAudioCap.load());
    }
    // No screen: the output stays as the caller passed it.
    setenv("DISPLAY", ":9999", 1);
    tagSARVO_S_S2CCODEC_INFO in = Codec(85, 57, 30, 4096);
    // With no screen the first and the last of the six values are checked, so both the main and
    // the data part of the output are seen to be left alone.
    tagSARVO_S_POLICYCODEC_INFO out{1, 2, 3, 4, 5, 6};
    CConfigManager::SetPolicyCapsCallBack(&in, 1, 0, &out);
    EXPECT_EQ(1u, out.width);
    EXPECT_EQ(6u, out.data_frame_rate);
}

}  // namespace
