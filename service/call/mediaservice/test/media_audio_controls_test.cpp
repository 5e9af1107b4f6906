// The audio channel controls against the fake engine: each posted control reaches its entry point on the media
// thread with its exact arguments and records.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <thread>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "Media_callfunc.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

using mediatest::HostLog;
using mediatest::WaitFor;

namespace {

void* const kHandle = reinterpret_cast<void*>(0xABC0);

// Most controls are posted: the method returns as soon as the message is queued, and the engine is
// called later on another thread. Tests therefore fetch a posted call through Only, CallIndex or
// WaitFor before checking it. Controls that call the engine directly are checked at once through
// CallsOf.
class MediaAudioControls : public mediatest::AudioEngineTest {};

struct ValueCase {
    const char* entry;
    std::function<int32_t(CAudio&)> post;
    // Entries beyond argCount are left at zero and are not compared.
    uint64_t args[3]; // after the handle
    int argCount;
};

TEST_F(MediaAudioControls, ValueControls) {
    const ValueCase cases[] = {
        {"MMAMutePacket", [](CAudio& a) { return a.MutePacket(kHandle, 3); }, {3}, 1},
        {"MMASetMixing", [](CAudio& a) { return a.SetMixingAudio(kHandle, 4); }, {4}, 1},
        {"MMASetConfMute", [](CAudio& a) { return a.SetConfDownMute(kHandle, 5); }, {5}, 1},
        {"MMASetChannelUpMix", [](CAudio& a) { return a.SetChannelUpMix(kHandle, 6); }, {6}, 1},
        {"MMASetChannelDownMix", [](CAudio& a) { return a.SetChannelDownMix(kHandle, 7); }, {7}, 1},
        {"MMASetLocalAudioLoop", [](CAudio& a) { return a.SetLocalAudioLoop(kHandle, 1); }, {1}, 1},
        {"MMASetRmtAudioLoop", [](CAudio& a) { return a.SetRemoteAudioLoop(kHandle, 2); }, {2}, 1},
        {"MMASetAudioFec", [](CAudio& a) { return a.SetFec(kHandle, 8); }, {8}, 1},
        {"MMARecordPause", [](CAudio& a) { return a.PauseRecord(kHandle, 1); }, {1}, 1},
        {"MMATriggerDTMF", [](CAudio& a) { return a.ReDial(kHandle, 9, 1); }, {9, 1}, 2},
        {"MMADisableSrtpSend", [](CAudio& a) { return a.SetRtpSend(kHandle); }, {}, 0},
        {"MMADisableSrtpRecv", [](CAudio& a) { return a.SetRtpRecv(kHandle); }, {}, 0},
        {"MMARecordStop", [](CAudio& a) { return a.StopRecord(kHandle); }, {}, 0},
        {"MMAResetOutputDevice", [](CAudio& a) { return a.ResetOutputDevice(kHandle); }, {}, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.entry);
        engine->Reset();
        // The engine is made to fail with 2, yet the post still returns 0, because the caller
        // learns just whether the message was queued. The engine's code shows up in the log alone.
        engine->SetResult(c.entry, 2);
        ASSERT_EQ(0, c.post(audio));
        FakeEngineCall call = Only(c.entry);
        EXPECT_EQ(reinterpret_cast<uint64_t>(kHandle), call.args[0]);
        // Recorded arguments are 64 bits wide; the cast compares the low 32 bits, which hold the
        // value.
        for (int i = 0; i < c.argCount; ++i) EXPECT_EQ(c.args[i], static_cast<uint32_t>(call.args[1 + i])) << i;
        EXPECT_TRUE(WaitFor([] { return HostLog::Get().Has("Error, mmaRet : 2"); }));
        // Without this, the error line of one row would satisfy the wait of the next.
        HostLog::Get().Clear();
    }
    engine->Reset();
    // The table row above passes mode 1 through as 1; mode 2 must arrive as 0.
    ASSERT_EQ(0, audio.ReDial(kHandle, 9, 2));
    EXPECT_EQ(0u, static_cast<uint32_t>(Only("MMATriggerDTMF").args[2])) << "mode 2 passes 0";
    EXPECT_EQ(-1, audio.ResetOutputDevice(nullptr));
}

TEST_F(MediaAudioControls, CryptoRecordsTravelWhole) {
    tagMMASRTPPARAMS srtp;
    // Clearing the whole struct also sets any padding, which the memcmp below compares too.
    memset(&srtp, 0, sizeof(srtp));
    srtp.ulCipherKeyLen = 30;
    memset(srtp.aucKey, 0x5C, 30);
    // Tells the fake how many bytes to keep from behind argument 1. It has to be set before the
    // call, since Record reads that copy afterwards.
    engine->SetRecordSize("MMAEnableSrtpInfo", 1, sizeof(srtp));
    ASSERT_EQ(0, audio.SetSrtpSend(kHandle, &srtp));
    ASSERT_EQ(0, audio.SetSrtpRecv(kHandle, &srtp));
    // Send and receive share one entry point, so the test waits for two calls and tells them apart
    // by order and by the flag, 1 for send and 0 for receive.
    ASSERT_TRUE(WaitFor([&] { return engine->CallsOf("MMAEnableSrtpInfo").size() == 2; }));
    auto calls = engine->CallsOf("MMAEnableSrtpInfo");
    EXPECT_EQ(1u, static_cast<uint32_t>(calls[0].args[2]));
    EXPECT_EQ(0u, static_cast<uint32_t>(calls[1].args[2]));
    auto bytes = engine->Record(CallIndex("MMAEnableSrtpInfo"), 1);
    ASSERT_EQ(sizeof(srtp), bytes.size());
    EXPECT_EQ(0, memcmp(&srtp, bytes.data(), sizeof(srtp)));

    tagMMASECSPARAMS secs;
    memset(&secs, 0, sizeof(secs));
    secs.ulSecsKeyLenA = 16;
    ASSERT_EQ(0, audio.SetSecsSend(kHandle, &secs));
    // 0xFE is 254, which as a signed 8-bit value is 254 - 256 = -2.
    ASSERT_EQ(0, audio.SetSecsRecv(kHandle, 0xFE, &secs));
    ASSERT_TRUE(WaitFor([&] { return engine->CallsOf("MMAEnableSecsInfo").size() == 2; }));
    auto secsCalls = engine->CallsOf("MMAEnableSecsInfo");
    EXPECT_EQ(0, static_cast<int32_t>(secsCalls[0].args[1])) << "send passes 0";
    EXPECT_EQ(1u, static_cast<uint32_t>(secsCalls[0].args[3]));
    EXPECT_EQ(-2, static_cast<int32_t>(secsCalls[1].args[1])) << "the byte as a signed 8-bit value";
    EXPECT_EQ(0u, static_cast<uint32_t>(secsCalls[1].args[3]));
    EXPECT_EQ(-1, audio.SetSrtpSend(kHandle, nullptr));
}

TEST_F(MediaAudioControls, RemoteAddressRecord) {
    CIpAddr addr;
    // The address field is 40 bytes at offset 50, so 39 of the 60 characters fit and the
    // terminator falls on byte 50 + 39 = 89. The ports follow at 96 and 98, with bytes 90 to 95
    // left zero.
    addr.strAddr = std::string(60, '9'); // longer than its field
    addr.usRtpPort = 5004;
    addr.usRtcpPort = 5005;
    engine->SetRecordSize("MMASetRemoteAddr", 1, sizeof(tagMMATRANS));
    ASSERT_EQ(0, audio.SetRemoteIpAddr(kHandle, addr));
    Only("MMASetRemoteAddr");
    auto bytes = engine->Record(CallIndex("MMASetRemoteAddr"), 1);
    ASSERT_EQ(156u, bytes.size());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(39u, strnlen(reinterpret_cast<const char*>(bytes.data() + 50), 40));
    EXPECT_EQ(0, bytes[89]) << "never past byte 89";
    for (int i = 90; i < 96; ++i) EXPECT_EQ(0, bytes[i]) << i;
    uint16_t rtp = 0, rtcp = 0;
    memcpy(&rtp, bytes.data() + 96, 2);
    memcpy(&rtcp, bytes.data() + 98, 2);
    EXPECT_EQ(5004, rtp);
    EXPECT_EQ(5005, rtcp);
}

TEST_F(MediaAudioControls, DecoderEntriesFromCallerRecords) {
    std::vector<uint8_t> caller(3 * MEDIA_CHAN_PARAMS_SIZE, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        uint8_t* e = caller.data() + i * MEDIA_CHAN_PARAMS_SIZE;
        // Protocol and payload type differ per record, so a wrong stride on either side would
        // show: the second entry must come out as 11 and 97.
        uint32_t protocol = 10 + i, pt = 96 + i, rate = 48000, ptime = 20;
        memcpy(e + 36, &protocol, 4);
        memcpy(e + 40, &pt, 4);
        memcpy(e + 48, &rate, 4);
        memcpy(e + 44, &ptime, 4);
        // Copies 38 characters without a terminator; the zeroed buffer supplies it. The engine's
        // record keeps 31 of them.
        memcpy(e + 56, "AACLD-with-a-very-long-codec-name-here", 38);
        e[256] = 1;
        e[406] = 1;
        e[276] = 0x11;
        e[416] = 0x22;
    }
    engine->SetRecordSize("MMASetAllDecParams", 2, 3 * sizeof(tagMMADECPARAM));
    ASSERT_EQ(0, audio.SetAllDecParams(kHandle, 3, caller.data()));
    FakeEngineCall call = Only("MMASetAllDecParams");
    EXPECT_EQ(3u, static_cast<uint32_t>(call.args[1]));
    auto bytes = engine->Record(CallIndex("MMASetAllDecParams"), 2);
    ASSERT_EQ(3 * sizeof(tagMMADECPARAM), bytes.size());
    tagMMADECPARAM second;
    memcpy(&second, bytes.data() + sizeof(tagMMADECPARAM), sizeof(second));
    EXPECT_EQ(11u, second.ulProtocol);
    EXPECT_EQ(97u, second.ulPayloadType);
    EXPECT_EQ(31u, strlen(second.acName));
    EXPECT_EQ(1u, second.ulFormatType);
    EXPECT_EQ(1u, second.ulMuxConfigPresent);
    EXPECT_EQ(0x11, second.aucSecondConfig[0]);
    EXPECT_EQ(0x22, second.aucStreamMuxConfig[0]);

    engine->Reset();
    // A count of 0 is not dropped: the engine is still called, with 0 entries.
    ASSERT_EQ(0, audio.SetAllDecParams(kHandle, 0, caller.data()));
    EXPECT_EQ(0u, static_cast<uint32_t>(Only("MMASetAllDecParams").args[1]));

    // Room for 30 records, so that 29 passes and 30 is refused because of the count, not for lack
    // of data.
    std::vector<uint8_t> many(30 * MEDIA_CHAN_PARAMS_SIZE, 0);
    engine->Reset();
    ASSERT_EQ(0, audio.SetAllDecParams(kHandle, 29, many.data()));
    Only("MMASetAllDecParams");
    EXPECT_EQ(-1, audio.SetAllDecParams(kHandle, 30, many.data())) << "more than a media message carries";
    EXPECT_EQ(-1, audio.SetAllDecParams(kHandle, 1, nullptr));
    EXPECT_TRUE(HostLog::Get().Has("pstChanParam PTR is Null."));
}

TEST_F(MediaAudioControls, RecordStartAndOrderWithOpen) {
    void* handle = kHandle;
    CMediaAudioParams params;
    tagMMARECORDPARAMS record;
    memset(&record, 0x3C, sizeof(record));
    engine->SetRecordSize("MMARecordStart", 1, sizeof(record));
    // Three different controls are posted back to back; the recorded indexes must rise in the same
    // order, or a recording could start before its channel is open.
    ASSERT_EQ(0, audio.Open(&handle, &params, 1));
    ASSERT_EQ(0, audio.StartRecord(kHandle, &record));
    ASSERT_EQ(0, audio.Close(&handle, 1));
    int open = CallIndex("MMAOpen"), rec = CallIndex("MMARecordStart"), close = CallIndex("MMAClose");
    EXPECT_LT(open, rec);
    EXPECT_LT(rec, close);
    auto bytes = engine->Record(rec, 1);
    ASSERT_EQ(sizeof(record), bytes.size());
    EXPECT_EQ(0, memcmp(&record, bytes.data(), sizeof(record)));
}

} // namespace

namespace {

TEST_F(MediaAudioControls, DeviceAndSoundControls) {
    uint32_t level = 0;
    // The fake writes 33 through argument 0. That argument must be the caller's own pointer, which
    // works because this read calls the engine directly and is finished when it returns.
    engine->SetOutWord("MMAGetMicInputLevel", 0, 33);
    EXPECT_EQ(0, audio.GetMicroInputLevel(5, &level));
    EXPECT_EQ(33u, level);
    EXPECT_EQ(reinterpret_cast<uint64_t>(&level), engine->CallsOf("MMAGetMicInputLevel")[0].args[0])
        << "only the out pointer, whatever the index";
    EXPECT_TRUE(HostLog::Get().Has("GetMicroInputLevel iIdx = 5"));

    EXPECT_EQ(0, audio.SetDeviceVolumeScale(1, 0.5f));
    float scale = 0;
    // Float arguments are recorded apart from the integer ones, as raw bits, so the bits are
    // copied back into a float.
    memcpy(&scale, &engine->CallsOf("MMASetDeviceVolumeScale")[0].fbits[0], sizeof(scale));
    EXPECT_EQ(0.5f, scale) << "the scale travels as a float";

    // GetRoute: a failed read leaves the caller's route alone but logs it.
    int32_t route = 42;
    // Here the engine's code 3 is returned as it is, whereas ModifyVolume with a null handle and
    // OpenMutiCast turn an engine error into -1.
    engine->SetResult("MMAGetRouting", 3);
    EXPECT_EQ(3, audio.GetRoute(&route));
    EXPECT_EQ(42, route);
    EXPECT_TRUE(HostLog::Get().Has("CAudio::GetRoute, route value: 42"));

    // Equaliser: direction 0 gives 1 and zeroes the caller's values.
    CMediaEqConfig eq;
    // Non-zero values in the first field and deep inside a group show that the whole configuration
    // is cleared.
    eq.ulFirst = 9;
    eq.astGroup[1].astBand[3].usGain = 7;
    EXPECT_EQ(1, audio.GetEQParams(eq));
    EXPECT_EQ(0u, eq.ulFirst);
    EXPECT_EQ(0, eq.astGroup[1].astBand[3].usGain);
    // Direction 2 must reach the down entry and leave the up entry uncalled.
    eq.setDirection = 2;
    eq.ulFirst = 4;
    engine->SetRecordSize("MMASetDownEqParams", 0, sizeof(tagAUDIOEQCONFIG));
    EXPECT_EQ(0, audio.SetEQParams(eq));
    EXPECT_EQ(1u, engine->CallsOf("MMASetDownEqParams").size());
    EXPECT_TRUE(engine->CallsOf("MMASetUpEqParams").empty());

    // The 16-bit 0x0403 is stored low byte first as 3, 4, and the last byte of the 8-byte record
    // must be 0.
    CMeidaAecParams aec{1, 2, 0x0403, 5, 6, 7};
    engine->SetRecordSize("MMASetAecParams", 0, 8);
    EXPECT_EQ(0, audio.SetAECParams(aec));
    auto calls = engine->Calls();
    int index = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        // Record wants an index into all calls, not into the calls of one entry, hence the search
        // by name.
        if (std::string("MMASetAecParams") == calls[i].name) index = static_cast<int>(i);
    }
    auto bytes = engine->Record(index, 0);
    const std::vector<uint8_t> want = {1, 2, 3, 4, 5, 6, 7, 0};
    EXPECT_EQ(want, bytes);

    // The uint16_t overload calls MMARecordFileEx directly with the index and three zeros; the
    // overload taking a handle posts MMARecordStop instead.
    EXPECT_EQ(0, audio.StopRecord(static_cast<uint16_t>(2)));
    auto stop = engine->CallsOf("MMARecordFileEx");
    ASSERT_EQ(1u, stop.size());
    EXPECT_EQ(2u, static_cast<uint32_t>(stop[0].args[0]));
    EXPECT_EQ(0u, stop[0].args[1]);
    EXPECT_EQ(0u, stop[0].args[2]);
    EXPECT_EQ(0u, static_cast<uint32_t>(stop[0].args[3]));
}

TEST_F(MediaAudioControls, VolumesAndPostedDeviceChanges) {
    CMediaAudioVolume volume;
    volume.stCodecOptions.ulDvi = 1;
    volume.stCodecOptions.ulValue = 9;
    engine->SetResult("MMASetGlobalMute", 2);
    // With a null handle nothing is posted, so the engine's failure reaches the caller, as -1.
    // With a handle the change is queued and the result is 0.
    EXPECT_EQ(-1, audio.ModifyVolume(nullptr, volume)) << "null handle: the global mute, at once";
    auto mute = engine->CallsOf("MMASetGlobalMute");
    ASSERT_EQ(1u, mute.size());
    EXPECT_EQ(1u, static_cast<uint32_t>(mute[0].args[0]));
    EXPECT_EQ(9u, static_cast<uint32_t>(mute[0].args[2]));
    engine->SetResult("MMASetGlobalMute", 0);
    EXPECT_EQ(0, audio.ModifyVolume(nullptr, volume));

    engine->SetRecordSize("MMAModifyVolume", 1, sizeof(tagMMAVOLUME));
    EXPECT_EQ(0, audio.ModifyVolume(kHandle, volume));
    Only("MMAModifyVolume");
    CMediaAudioDevice device;
    device.ulCaptureIndex = 3;
    // Unlike the volume, a device change with a null handle is still posted.
    EXPECT_EQ(0, audio.ModifyDevice(nullptr, device));
    FakeEngineCall global = Only("MMAModifyDevice");
    EXPECT_EQ(0u, global.args[0]) << "null changes every channel";
    EXPECT_EQ(0, audio.SetInputRoute(4));
    EXPECT_EQ(4u, static_cast<uint32_t>(Only("MMASetInputRoute").args[0]));
}

TEST_F(MediaAudioControls, NetworkAndMulticast) {
    EXPECT_EQ(0, audio.SetKavunOrGrellTunnel(2));
    // The text is read after the call has returned, so the pointer handed to the engine must stay
    // valid beyond the call.
    FakeEngineCall tunnel = engine->CallsOf("MMAInitTunnel")[0];
    ASSERT_NE(0u, tunnel.args[0]) << "an empty text, not null";
    EXPECT_EQ('\0', *reinterpret_cast<const char*>(tunnel.args[0]));
    EXPECT_EQ(2u, static_cast<uint32_t>(tunnel.args[1]));

    CMutiCastInfo info;
    // The name field is 16 bytes: 15 letters, A to O, and a terminator, with the payload type
    // right behind it at byte 16.
    info.strCodecName = "ABCDEFGHIJKLMNOPQRST"; // 20 characters
    info.ulPayloadType = 8;
    engine->SetRecordSize("MMAOpenMutiCast", 0, 28);
    engine->SetResult("MMAOpenMutiCast", 5);
    EXPECT_EQ(-1, audio.OpenMutiCast(info)) << "-1, not the engine's code";
    auto calls = engine->Calls();
    // OpenMutiCast calls the engine directly, so its call is the last one recorded.
    auto bytes = engine->Record(static_cast<int>(calls.size()) - 1, 0);
    ASSERT_EQ(28u, bytes.size());
    EXPECT_EQ("ABCDEFGHIJKLMNO", std::string(reinterpret_cast<const char*>(bytes.data())));
    EXPECT_EQ(8, bytes[16]);

    EXPECT_EQ(0, audio.SetMutiCastTimeout(nullptr, 30));
    FakeEngineCall timeout = engine->CallsOf("MMASetMutiCastTimeout")[0];
    EXPECT_EQ(0u, timeout.args[0]);
    EXPECT_EQ(30u, static_cast<uint32_t>(timeout.args[1]));

    std::string text = "kept";
    uint32_t port = 7;
    engine->SetResult("MMAGetIPAddr", 1);
    EXPECT_EQ(-1, audio.GetIPAddr(text, port));
    EXPECT_EQ("kept", text);
    EXPECT_EQ(7u, port);
    // A failing engine gives -1 and leaves the outputs alone. Once the audio library is unloaded,
    // the same call returns 0 and clears them, even though the fake is still set to fail with 1.
    MediaunLoadAudio();
    EXPECT_EQ(0, audio.GetIPAddr(text, port));
    EXPECT_EQ("", text);
    EXPECT_EQ(0u, port);
}

TEST_F(MediaAudioControls, LogUpdatesArePosted) {
    audio.UpdateLogParams(2, 100);
    audio.UpdateVIMOLogParams(3, 200);
    FakeEngineCall log = Only("MMAUpdateLogParams");
    FakeEngineCall vimo = Only("MMAUpdateVIMOLogParams");
    EXPECT_EQ(2u, static_cast<uint32_t>(log.args[0]));
    EXPECT_EQ(200u, static_cast<uint32_t>(vimo.args[1]));
    // The fake records a hash of the calling thread's id; a value unlike this thread's shows that
    // the update was not run in place.
    EXPECT_NE(log.thread, static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())));
}

} // namespace
