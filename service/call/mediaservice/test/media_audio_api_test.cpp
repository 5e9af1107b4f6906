// The exported audio mixing, mute, route and conference file play rows against the fake audio engine, as tables
// per frame: before MEDIA_Init, null pointers, missing sessions, engine refusals; the multicast rows and the
// records they hand the engine, byte for byte.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Calls the exported audio functions on an initialised service and checks three things: the return
// code, the log line and what reached the fake engine. The tests show the order of the checks:
// first the init flag (2), then null pointers (3), then unsupported input (5) or a missing session
// (1), and last the engine, whose own error codes are turned into 1. Engine answers and record
// sizes must be set before the call they are for. The log is cleared wherever a test needs to show
// that a line is absent or count lines afresh.
class MediaAudioApi : public mediatest::InitialisedService<mediatest::AudioEngineTest> {};

// One exported function with its arguments bound, the code it must return before init, and whether
// it must log the missing init.
struct Row {
    const char* name;
    std::function<int32_t()> call;
    int32_t beforeInit;
    bool lineBeforeInit;
};

// GetInputRoute is given a null pointer on purpose: it must answer 2 and not 3, so the init check
// has to come before the pointer check.
TEST_F(MediaAudioApi, EveryRowRefusesBeforeInit) {
    uint32_t word = 0;
    tagMEDIA_PLAY_FILE file{};
    const Row rows[] = {
        {"SetMixAudio", [] { return MEDIA_SetMixAudio(1, 1); }, 2, true},
        {"GetMixAudio", [&] { return MEDIA_GetMixAudio(1, &word); }, 2, true},
        {"SetConfMute", [] { return MEDIA_SetConfMute(1, 1); }, 2, true},
        {"SetInputRoute", [] { return MEDIA_SetInputRoute(1); }, 2, true},
        {"GetInputRoute", [] { return MEDIA_GetInputRoute(nullptr); }, 2, true},
        {"SetOutputRoute", [] { return MEDIA_SetOutputRoute(1); }, 2, true},
        {"GetOutputRoute", [&] { return MEDIA_GetOutputRoute(&word); }, 2, true},
        {"SetOutSoundChannel", [] { return MEDIA_SetOutSoundChannel(1); }, 2, true},
        {"SetAudioPlayDelay", [] { return MEDIA_SetAudioPlayDelay(-5); }, 2, true},
        {"PlayFileConf", [&] { return MEDIA_PlayFileConf(&file); }, 2, true},
        {"PausePlayFileConf", [] { return MEDIA_PausePlayFileConf(1); }, 2, true},
        {"StopPlayFileConf", [] { return MEDIA_StopPlayFileConf(); }, 2, true},
        {"SetSessionUpMix", [] { return MEDIA_SetSessionUpMix(1, 1); }, 2, true},
        {"SetSessionDownMix", [] { return MEDIA_SetSessionDownMix(1, 1); }, 2, true},
    };
    // The fixture has already initialised the service; clearing only the flag shows that the flag
    // alone makes the functions refuse.
    g_bInitial = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, otherwise a line logged by an earlier row would satisfy the check.
        HostLog::Get().Clear();
        EXPECT_EQ(row.beforeInit, row.call());
        EXPECT_EQ(row.lineBeforeInit, HostLog::Get().Has("media has not init!"));
    }
}

TEST_F(MediaAudioApi, NullPointersAndMissingSessions) {
    EXPECT_EQ(3, MEDIA_GetInputRoute(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("puiInputRoute is NULL"));
    EXPECT_EQ(3, MEDIA_GetOutputRoute(nullptr));
    EXPECT_EQ(3, MEDIA_GetMixAudio(1, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pbMix is null!"));
    EXPECT_EQ(3, MEDIA_PlayFileConf(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstPlayFile is NULL"));
    // Starts the engine afresh, so that the empty call list below speaks for the missing session
    // only.
    engine->Reset();
    EXPECT_EQ(1, MEDIA_SetSessionUpMix(99, 1));
    EXPECT_TRUE(HostLog::Get().Has("pSession is NULL"));
    EXPECT_TRUE(engine->CallsOf("MMASetChannelUpMix").empty()) << "the adapter is never reached";
    // Starts at 7 so that the 0 is seen to be written. Reading the mix of a missing session
    // succeeds with 0, while setting it fails with 1.
    uint32_t mix = 7;
    EXPECT_EQ(0, MEDIA_GetMixAudio(99, &mix)) << "never 1";
    EXPECT_EQ(0u, mix);
    EXPECT_EQ(1, MEDIA_SetMixAudio(99, 1));
    EXPECT_TRUE(HostLog::Get().Has("SetMixingAudio fail"));
}

TEST_F(MediaAudioApi, RoutesAreWrittenOnlyAfterASuccessfulRead) {
    engine->SetOutWord("MMAGetOutputRoute", 0, 0x21);
    uint32_t route = 5;
    ASSERT_EQ(0, MEDIA_GetOutputRoute(&route));
    EXPECT_EQ(0x21u, route);
    // The route is logged in hexadecimal without a prefix, so 0x21 appears as 21.
    EXPECT_TRUE(HostLog::Get().Has("GetOutputRoute route:21"));
    engine->SetResult("MMAGetOutputRoute", 2);
    // Back to a value the engine does not give, so that a write on the failing path would show.
    route = 5;
    EXPECT_EQ(1, MEDIA_GetOutputRoute(&route));
    EXPECT_EQ(5u, route) << "left as it was";
    EXPECT_TRUE(HostLog::Get().Has("GetOutputRoute fail"));
}

TEST_F(MediaAudioApi, ConferencePlayRaisesTheLoopCount) {
    tagMEDIA_PLAY_FILE file{};
    strcpy(file.fileName, "/tmp/hold.wav");
    // A loop count of 0 is raised to 1, which the log line below shows.
    file.loops = 0;
    file.fVolumeScale = 0.5f;
    ASSERT_EQ(0, MEDIA_PlayFileConf(&file));
    EXPECT_TRUE(HostLog::Get().Has("PlayFileConf fileName: /tmp/hold.wav, iLoops: 1"));
    EXPECT_EQ(1u, engine->CallsOf("MMAPlayFileConf").size());
    engine->SetResult("MMAStopPlayFileConf", 4);
    // The engine's 4 is reported as the general failure 1.
    EXPECT_EQ(1, MEDIA_StopPlayFileConf());
    EXPECT_TRUE(HostLog::Get().Has("StopPlayFileConf fail"));
}

} // namespace

namespace {

TEST_F(MediaAudioApi, EqualiserGoesToTheEngineFieldForField) {
    _MEDIA_EQ_CONFIG eq;
    memset(&eq, 0, sizeof(eq));
    eq.setDirection = 1;
    eq.stConfig.ulFirst = 9;
    // The gain is stored unsigned, so -7 becomes 0xFFF9 (65529). The record must carry those bits
    // unchanged, while the log prints them as a signed number.
    eq.stConfig.astGroup[2].ausGain[9] = static_cast<uint16_t>(-7);
    eq.stConfig.astGroup[1].aulValue[4] = 440;
    engine->SetRecordSize("MMASetUpEqParams", 0, sizeof(tagAUDIOEQCONFIG));
    ASSERT_EQ(0, MEDIA_SetEQParams(&eq));
    auto bytes = engine->Record(CallIndex("MMASetUpEqParams"), 0);
    ASSERT_EQ(sizeof(tagAUDIOEQCONFIG), bytes.size());
    EXPECT_EQ(0, memcmp(bytes.data(), &eq.stConfig, bytes.size())) << "byte for byte, signed bands unchanged";
    // Group 2 is the 48K one, and its gain of index 9 is the middle number of the three.
    EXPECT_TRUE(HostLog::Get().Has("index:9 8K(0,0,0) 16K(0,0,0) 48K(0,-7,0)"));

    // Direction 3 selects no engine call, so the function fails, but only after the whole table
    // has been logged.
    eq.setDirection = 3;
    HostLog::Get().Clear();
    EXPECT_EQ(1, MEDIA_SetEQParams(&eq));
    // This counts lines, not matches: each line also contains "48K(", and there are 11 lines, one
    // for each band index.
    EXPECT_EQ(11u, HostLog::Get().With("8K(").size());
    EXPECT_TRUE(HostLog::Get().Has("SetEQParams fail"));
    EXPECT_EQ(3, MEDIA_SetEQParams(nullptr));
}

TEST_F(MediaAudioApi, EqualiserReadKeepsTheDirection) {
    _MEDIA_EQ_CONFIG eq;
    // The 0xEE fill makes a field that was not written stand out. The direction is set after it
    // because it is input: it selects which equaliser is read and must survive the call.
    memset(&eq, 0xEE, sizeof(eq));
    eq.setDirection = 2;
    ASSERT_EQ(0, MEDIA_GetEQParams(&eq));
    EXPECT_EQ(2u, eq.setDirection);
    EXPECT_EQ(0u, eq.stConfig.ulFirst) << "every other field written";
    EXPECT_EQ(0u, eq.stConfig.astGroup[2].ulWordB);
    memset(&eq, 0xEE, sizeof(eq));
    eq.setDirection = 5;
    EXPECT_EQ(1, MEDIA_GetEQParams(&eq));
    // The record is filled in only after a successful read, so the fill is still there.
    EXPECT_EQ(0xEEEEEEEEu, eq.stConfig.ulFirst) << "a failed read leaves the record";
}

TEST_F(MediaAudioApi, EchoCancellerAndDeviceCommands) {
    // The engine's record is 8 bytes with this third value as 16 bits at offset 2. 300 does not
    // fit in one byte, so a narrowed field would show as 44.
    _MEDIA_AEC_PARAMS aec{1, 2, 300, 4, 5, 6};
    engine->SetRecordSize("MMASetAecParams", 0, 8);
    ASSERT_EQ(0, MEDIA_SetAecParams(&aec));
    auto bytes = engine->Record(CallIndex("MMASetAecParams"), 0);
    ASSERT_EQ(8u, bytes.size());
    uint16_t energy = 0;
    memcpy(&energy, bytes.data() + 2, 2);
    EXPECT_EQ(300, energy);
    EXPECT_EQ(3, MEDIA_SetAecParams(nullptr));

    // The second word packs two settings: 3 in the low 16 bits and 5 in the high 16 bits. They
    // reach the engine as its arguments 1 and 2.
    uint32_t words[2] = {1, 3u | 5u << 16};
    ASSERT_EQ(0, MEDIA_ExeCmdOperation(1, words));
    auto anr = engine->CallsOf("MMASetAnr");
    ASSERT_EQ(1u, anr.size());
    EXPECT_EQ(3u, anr[0].args[1]);
    EXPECT_EQ(5u, anr[0].args[2]);
    EXPECT_EQ(5, MEDIA_ExeCmdOperation(9, words));
    HostLog::Get().Clear();
    // The null check comes before the command is logged, so this call leaves no line, which is why
    // the log was cleared first.
    EXPECT_EQ(3, MEDIA_ExeCmdOperation(2, nullptr));
    EXPECT_TRUE(HostLog::Get().With("MEDIA_ExeCmdOperation cmd").empty()) << "no line";
    engine->SetResult("MMASetSpkDevMute", 6);
    EXPECT_EQ(1, MEDIA_ExeCmdOperation(3, words));
    EXPECT_TRUE(HostLog::Get().Has("SetSpkDevMute fail, iRet 6"));
}

} // namespace

namespace {

TEST_F(MediaAudioApi, MulticastRows) {
    tagMEDIA_MUTICAST_CODEC codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.acCodecName, "PCMA");
    codec.uiPayloadType = 8;
    // Filled so that a packet time taken from this word would show; the log line below must still
    // say 0.
    codec.auiReserved[0] = 0x55555555;
    codec.uiClockRate = 8000;
    ASSERT_EQ(0, MEDIA_OpenMutiCastChannel(&codec));
    EXPECT_TRUE(HostLog::Get().Has("OpenMutiCastChannel codec PCMA, payloadtype 8, packettime 0, clockrate 8000"));
    EXPECT_EQ(1u, engine->CallsOf("MMAOpenMutiCast").size());
    HostLog::Get().Clear();
    EXPECT_EQ(3, MEDIA_OpenMutiCastChannel(nullptr));
    // The two codec functions differ here: opening with a null record is silent, setting the codec
    // logs it. Both return 3.
    EXPECT_TRUE(HostLog::Get().With("is NULL").empty()) << "no line";
    EXPECT_EQ(3, MEDIA_SetMutiCastCodec(nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstCodec is NULL"));

    _MEDIA_NET_ADDR_S group;
    memset(&group, 0, sizeof(group));
    // The address type is checked before anything is handed on, so IPv6 gives 5 and leaves the
    // engine uncalled.
    group.enAddrType = MEDIA_NET_ADDR_IPV6;
    EXPECT_EQ(5, MEDIA_AddMutiCast(&group));
    EXPECT_TRUE(HostLog::Get().Has("Kelto is not support Ipv6 now"));
    EXPECT_TRUE(engine->CallsOf("MMAAddMutiCast").empty()) << "never reaches the engine";
    group.enAddrType = MEDIA_NET_ADDR_IPV4;
    strcpy(group.unAddrIP.addrIpV4, "239.1.1.1");
    group.usRtpPort = 5004;
    ASSERT_EQ(0, MEDIA_AddMutiCast(&group));
    EXPECT_TRUE(HostLog::Get().Has("AddMutiCast iptype 2,ipaddr 239.1.1.1, port 5004"));
    ASSERT_EQ(0, MEDIA_SelectMutiCast(&group, 1));
    EXPECT_EQ(1u, engine->CallsOf("MMASelectMutiCast")[0].args[1]);
    EXPECT_EQ(0, MEDIA_RemoveMutiCast(&group));
    EXPECT_EQ(3, MEDIA_RemoveMutiCast(nullptr));
    // Unlike the removal above, the timeout accepts a null address and passes the null on to the
    // engine. The "(nil)" is how glibc prints a null pointer.
    ASSERT_EQ(0, MEDIA_SetMutiCastTimeout(nullptr, 30));
    EXPECT_TRUE(HostLog::Get().Has("SetMutiCastTimeout ipAddr (nil), timeOut 30"));
    EXPECT_EQ(0u, engine->CallsOf("MMASetMutiCastTimeout")[0].args[0]) << "no address record";
    engine->SetResult("MMACloseMutiCast", 3);
    EXPECT_EQ(1, MEDIA_CloseMutiCastChannel());
    EXPECT_TRUE(HostLog::Get().Has("CloseMutiCast fail"));
}

} // namespace

namespace {

// The records the engine gets from the multicast rows, byte for byte, built from caller records whose unread bytes
// are all set: the 28-byte codec record and the zeroed 156-byte address record with the group's text and port.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    // Writes the lowest byte first, so 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Builds the expected codec record by hand instead of through the engine's struct, so that a
// change of the layout shows: the name in bytes 0 to 15, then three 32-bit words.
std::vector<uint8_t> CodecBytes(const std::string& name, uint32_t payloadType, uint32_t clockRate) {
    std::vector<uint8_t> bytes(28, 0);
    // At most 15 characters are copied, so byte 15 stays the NUL: "ABCDEFGHIJKLMNOPQRST" ends
    // after the O.
    memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), 15));
    Put32(bytes, 16, payloadType);
    Put32(bytes, 20, 0);  // packet time
    Put32(bytes, 24, clockRate);
    return bytes;
}

// Bytes outside the text and the port stay zero, so the caller's address type, scope id and RTCP
// port must leave no trace in the engine's record.
std::vector<uint8_t> AddressBytes(const std::string& text, uint16_t rtpPort) {
    std::vector<uint8_t> bytes(156, 0);
    // The text starts at offset 50, and the cut at 15 characters leaves byte 65 as its NUL.
    memcpy(bytes.data() + 50, text.data(), std::min<size_t>(text.size(), 15));
    // The port is stored low byte first: 5004 is 0x138C, giving 8C and then 13.
    bytes[96] = static_cast<uint8_t>(rtpPort & 0xFF);
    bytes[97] = static_cast<uint8_t>(rtpPort >> 8);
    return bytes;
}

// The bytes behind argument 0 of the last call of name.
std::vector<uint8_t> LastRecord(const testkit::FakeMediaEngine& engine, const std::string& name) {
    const std::vector<FakeEngineCall> calls = engine.Calls();
    // Walks backwards because the same function is called once for each name or text, and the
    // newest record is wanted. Testing before the decrement ends the loop on an empty list without
    // the unsigned index wrapping.
    for (size_t i = calls.size(); i-- > 0;) {
        if (name == calls[i].name) return engine.Record(static_cast<int>(i), 0);
    }
    // An empty result equals neither expected record, so a call that never reached the engine
    // fails the comparison.
    return {};
}

TEST_F(MediaAudioApi, MulticastCodecRecordByteForByte) {
    struct Row {
        const char* engineName;
        std::function<int32_t(tagMEDIA_MUTICAST_CODEC*)> call;
    };
    const Row rows[] = {{"MMAOpenMutiCast", MEDIA_OpenMutiCastChannel}, {"MMASetMutiCastCodec", MEDIA_SetMutiCastCodec}};
    // Short, exactly 15, cut from 20, and a name filling the caller's 32 characters without a NUL.
    const std::string names[] = {"PCMA", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOPQRST", std::string(32, 'Z')};
    for (const Row& row : rows) {
        engine->SetRecordSize(row.engineName, 0, 28);
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(row.engineName) + " " + name);
            tagMEDIA_MUTICAST_CODEC codec;
            // Fills the fields the function should not use, so stray bytes would appear in the
            // packet time or behind the end of the name.
            memset(&codec, 0xA5, sizeof(codec));
            memcpy(codec.acCodecName, name.data(), name.size());
            // The 32-character name leaves no room for a NUL, so the function must stop at the
            // size of the field and not search for the end.
            if (name.size() < sizeof(codec.acCodecName)) codec.acCodecName[name.size()] = '\0';
            // Four different bytes, so a swapped order or a shifted field cannot go unnoticed.
            codec.uiPayloadType = 0x01020304;
            codec.uiClockRate = 48000;
            ASSERT_EQ(0, row.call(&codec));
            EXPECT_EQ(CodecBytes(name, 0x01020304, 48000), LastRecord(*engine, row.engineName));
        }
    }
}

TEST_F(MediaAudioApi, MulticastAddressRecordByteForByte) {
    // The two functions with a second argument are wrapped in lambdas that fix it, so that all
    // rows share one signature.
    struct Row {
        const char* engineName;
        std::function<int32_t(_MEDIA_NET_ADDR_S*)> call;
    };
    const Row rows[] = {
        {"MMAAddMutiCast", MEDIA_AddMutiCast},
        {"MMARemoveMutiCast", MEDIA_RemoveMutiCast},
        {"MMASelectMutiCast", [](_MEDIA_NET_ADDR_S* a) { return MEDIA_SelectMutiCast(a, 1); }},
        {"MMASetMutiCastTimeout", [](_MEDIA_NET_ADDR_S* a) { return MEDIA_SetMutiCastTimeout(a, 30); }},
    };
    // Short, exactly 15, and 16 characters (cut to 15).
    const std::string texts[] = {"239.1.1.1", "239.255.255.250", "0239.255.255.250"};
    for (const Row& row : rows) {
        engine->SetRecordSize(row.engineName, 0, 156);
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(row.engineName) + " " + text);
            _MEDIA_NET_ADDR_S group;
            memset(&group, 0x5A, sizeof(group));
            group.enAddrType = MEDIA_NET_ADDR_IPV4;
            // The NUL is copied too, so the 16-character text is a complete string and is cut only
            // on its way to the engine, to "0239.255.255.25".
            memcpy(group.unAddrIP.addrIpV4, text.c_str(), text.size() + 1);
            // This and the RTCP port are set to nonzero values that the expected record does not
            // contain.
            group.ulScopeId = 0xFFFFFFFF;
            group.usRtpPort = 0x138C;  // 5004
            group.usRtcpPort = 5005;
            ASSERT_EQ(0, row.call(&group));
            EXPECT_EQ(AddressBytes(text, 5004), LastRecord(*engine, row.engineName));
        }
    }
}

} // namespace
