// The service's start of a recording against both fake engines: conference recordings through the record
// callback, recordings of the common devices, and session recordings by record type with the records the engines
// receive, byte by byte.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "MediaAudioRecords.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "ParserImpl.h"
#include "media_audio_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Made-up addresses that the tests only store and compare, so nothing may read through them.
void* const kAudioHandle = reinterpret_cast<void*>(0xA0);
void* const kVideoHandle = reinterpret_cast<void*>(0xC0);

// Fixture for a start of recording with one live session and both fakes, where `audio` is the
// audio engine and `engine` the video engine. A test that needs a session handle sets it itself,
// because the refusal cases rely on a session without one.
class MediaStartRecord : public mediatest::BothEnginesTest {
protected:
    void SetUp() override {
        BothEnginesTest::SetUp();
        ASSERT_EQ(0, m_service->CreateSession(1, 3, 0, &id));
        // Drops the lines written while the session was created, so that a later Has() can only
        // match what the test itself caused.
        HostLog::Get().Clear();
    }
    void TearDown() override {
        // The session is looked up again and may be gone. The invented handles are taken out
        // before the base class tears the service down.
        if (CMediaSession* s = m_service->GetSessionById(id)) {
            s->SetAudioHandle(nullptr);
            s->SetVideoHandle(nullptr);
        }
        BothEnginesTest::TearDown();
    }
    // Dereferences the lookup unchecked, so it may be used only while the session `id` exists.
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    // Builds a complete request whose values are recognisable in the engine's arguments: capture
    // index 2, rate 16000 and recorder word 5 are checked one by one later. The conference fields
    // keep their defaults, and a test changes just the field it is about.
    CStartRecord Request(uint32_t session, uint16_t type) {
        CStartRecord req;
        req.uiSessionId = session;
        req.usRecordType = type;
        req.usCaptureIndex = 2;
        req.strFileName = "/tmp/rec.wav";
        req.strCodecName = "PCMA";
        req.uiSampleFreq = 16000;
        req.uiFileRecorderWord = 5;
        return req;
    }
    // Index among the audio engine's calls of the first call of name; -1 when there is none.
    int AudioIndex(const std::string& name) {
        // Works on a copy of the call list, so the index refers to one fixed state of it. The
        // result can be passed on to Record(), which takes positions among all calls and not among
        // those of one name.
        const auto all = audio->Calls();
        for (size_t i = 0; i < all.size(); ++i) {
            if (name == all[i].name) return static_cast<int>(i);
        }
        return -1;
    }
    // The record the audio engine received for its nth session recording.
    MediaAudioRecordParams Recorded(size_t nth) {
        // `nth` counts from 0. If there is no such recording the expectation fails and the zeroed
        // record is returned, so the caller's checks run on defined bytes.
        const auto calls = audio->CallsOf("MMARecordStart");
        EXPECT_GT(calls.size(), nth);
        MediaAudioRecordParams record;
        memset(&record, 0, sizeof(record));
        const auto all = audio->Calls();
        size_t seen = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            // The short circuit matters: `seen` grows only on calls of this name. With nth = 1 the
            // first match compares 0 and is skipped, the second compares 1 and is read, and a
            // third compares 2 and is skipped.
            if (std::string("MMARecordStart") != all[i].name || seen++ != nth) continue;
            // Argument 1 is the one whose size the tests announce with SetRecordSize; without that
            // size the length check below fails.
            const std::vector<uint8_t> bytes = audio->Record(static_cast<int>(i), 1);
            EXPECT_EQ(sizeof(record), bytes.size());
            // Copies only on an exact size match, since a shorter vector would be read past its
            // end.
            if (bytes.size() == sizeof(record)) memcpy(&record, bytes.data(), sizeof(record));
        }
        return record;
    }
    uint32_t id = 0;
};

// Each row breaks one precondition and expects its own code and log line. Two rows share code 3
// and two share code 7, so there only the line tells the causes apart.
TEST_F(MediaStartRecord, RefusalsAndTheirCodes) {
    struct Case {
        const char* name;
        uint32_t session;
        uint16_t type;
        bool conference;
        bool emptyFile;
        int32_t result;
        const char* line;
    };
    // Session 1 in this table means the fixture's session and is replaced by `id` in the loop; 0
    // and 99 are passed as they are.
    const Case cases[] = {
        {"conference without callback", 0, 0, true, false, 3, "--StartRecord, RecordFunc is NULL!"},
        {"empty file name", 0, 0, false, true, 8, "--StartRecord, filename is empty!"},
        {"common devices, type 2", 0, 2, false, false, 3, "--StartRecord, input params are invalid"},
        {"missing session", 99, 1, false, false, 6, "---StartRecord, no session!"},
        {"session without audio handle", 1, 3, false, false, 7, "---StartRecord, no audio handle or params"},
        {"session without video handle", 1, 5, false, false, 7, "---StartRecord, no video handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line from an earlier row could satisfy the check of the current one.
        HostLog::Get().Clear();
        CStartRecord req = Request(c.session == 1 ? id : c.session, c.type);
        req.uiConference = c.conference ? 1 : 0;
        if (c.emptyFile) req.strFileName.clear();
        EXPECT_EQ(c.result, m_service->StartRecord(&req));
        // A refused start leaves all bits set in uiResult, while the reason is in the return
        // value; a successful one leaves 0 there.
        EXPECT_EQ(static_cast<uint32_t>(-1), req.uiResult);
        EXPECT_TRUE(HostLog::Get().Has(c.line));
    }
    // With no request there is no result field to fill, and the answer is -1 and not one of the
    // positive codes.
    EXPECT_EQ(-1, m_service->StartRecord(nullptr));
}

TEST_F(MediaStartRecord, ConferenceAndCommonDevices) {
    // Tells the fake how many bytes to keep from argument 0, so it has to come before the start.
    audio->SetRecordSize("MMARecordEx", 0, 256);
    CStartRecord conference = Request(0, 0);
    conference.uiConference = 1;
    conference.pfnRecordCallback = 0x1234;
    conference.uiCallbackUser = 0x99;
    EXPECT_EQ(0, m_service->StartRecord(&conference));
    EXPECT_EQ(0u, conference.uiResult);
    const std::vector<uint8_t> ex = audio->Record(AudioIndex("MMARecordEx"), 0);
    ASSERT_EQ(256u, ex.size());
    uint32_t rate = 0, operation = 0;
    uintptr_t callback = 0, user = 0;
    // The record is read by byte offset: codec name from 0, rate at 32, operation at 44, callback
    // at 48 and user value at 56. With 8-byte pointers the last two adjoin, as 48 + 8 = 56.
    memcpy(&rate, ex.data() + 32, 4);
    memcpy(&operation, ex.data() + 44, 4);
    memcpy(&callback, ex.data() + 48, sizeof(callback));
    memcpy(&user, ex.data() + 56, sizeof(user));
    EXPECT_STREQ("PCMA", reinterpret_cast<const char*>(ex.data()));
    // The conference record carries 8000 although the request asked for 16000.
    EXPECT_EQ(8000u, rate);
    EXPECT_EQ(1u, operation) << "the stop writes 2 in the same word";
    EXPECT_EQ(0x1234u, callback);
    EXPECT_EQ(0x99u, user);

    // Session 0 without the conference flag selects the common devices: type 0 goes to the audio
    // engine, type 4 further down to the video engine.
    CStartRecord common = Request(0, 0);
    EXPECT_EQ(0, m_service->StartRecord(&common));
    // at(0) throws when the call is missing, which fails the test instead of reading outside the
    // list.
    auto file = audio->CallsOf("MMARecordFileEx").at(0);
    EXPECT_EQ(2u, file.args[0]) << "capture index";
    EXPECT_EQ(16000u, file.args[3]);
    EXPECT_EQ(5u, file.args[4]);
    EXPECT_TRUE(HostLog::Get().Has("--StartRecord, audio start succeeded!"));
    // The engine's own error 2 is not passed through; the caller gets the service's code 9.
    audio->SetResult("MMARecordFileEx", 2);
    EXPECT_EQ(9, m_service->StartRecord(&common));

    engine->SetRecordSize("MMVRecordEx", 0, sizeof(tagMMVRECORDEXPARAMS));
    CStartRecord video = Request(0, 4);
    EXPECT_EQ(0, m_service->StartRecord(&video));
    tagMMVRECORDEXPARAMS record;
    const std::vector<uint8_t> bytes = engine->Record(CallIndex("MMVRecordEx"), 0);
    ASSERT_EQ(sizeof(record), bytes.size());
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_STREQ("/tmp/rec.wav", record.acFileName);
    EXPECT_EQ(1u, record.uiConst);
    EXPECT_EQ(nullptr, record.hVideo) << "no channel handle";
    EXPECT_EQ(0u, record.uiKind);
}

// The switch is what the record type asks for, limited to the directions the session's audio has.
// Type 1 keeps the send bits 0x30000 and type 2 the receive bits 0x3. In the last row the session
// only receives, so 0x30000 and 0x3 share no bit and the recording starts with switch 0.
TEST_F(MediaStartRecord, SessionAudioSwitchByType) {
    Session().SetAudioHandle(kAudioHandle);
    audio->SetRecordSize("MMARecordStart", 1, sizeof(MediaAudioRecordParams));
    struct Case {
        uint16_t type;
        uint32_t direction; // of the session's audio: 0 receive (0x3), 1 send (0x30000), 2 both
        uint32_t expected;
    };
    const Case cases[] = {
        {3, 0, 0x30003}, // both directions whatever the option
        {1, 2, 0x30000},
        {2, 2, 0x3},
        {1, 0, 0},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Must be set before the start, which derives the switch from it.
        Session().SetAudioTransOption(c.direction);
        CStartRecord req = Request(id, c.type);
        EXPECT_EQ(0, m_service->StartRecord(&req));
        EXPECT_EQ(c.type, Session().m_uiRecord) << "kept for the stop";
        // The engine call is waited for and not expected at once. `n` is the number of recordings
        // already checked, so a size above n means that this row's has arrived.
        mediatest::WaitFor([&] { return audio->CallsOf("MMARecordStart").size() > n; });
        const MediaAudioRecordParams record = Recorded(n++);
        EXPECT_EQ(c.expected, record.uiSwitch);
        EXPECT_STREQ("/tmp/rec.wav", record.acFileName);
        EXPECT_STREQ("PCMA", record.acCodecName);
        EXPECT_EQ(16000u, record.uiSampleFreq);
        EXPECT_EQ(reinterpret_cast<uint64_t>(kAudioHandle), audio->CallsOf("MMARecordStart").back().args[0]);
    }
}

// Types 5 and 6 record video alone, 7 and 8 video with audio; within each pair the kind is 2, then
// 1. Both handles are set so that no row is refused for a missing one.
TEST_F(MediaStartRecord, SessionVideoAndBoth) {
    Session().SetAudioHandle(kAudioHandle);
    Session().SetVideoHandle(kVideoHandle);
    engine->SetRecordSize("MMVRecordEx", 0, sizeof(tagMMVRECORDEXPARAMS));
    audio->SetRecordSize("MMARecordStart", 1, sizeof(MediaAudioRecordParams));
    struct Case {
        uint16_t type;
        uint32_t kind, withAudio, videoOnly;
    };
    const Case cases[] = {{5, 2, 0, 1}, {6, 1, 0, 1}, {7, 2, 1, 0}, {8, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Empties the video fake so that CallIndex finds this row's call and not the first row's;
        // the record size is then announced again. The audio fake is not reset, so its calls add
        // up over the four rows.
        engine->Reset();
        engine->SetRecordSize("MMVRecordEx", 0, sizeof(tagMMVRECORDEXPARAMS));
        CStartRecord req = Request(id, c.type);
        req.usFileSize = 300;
        EXPECT_EQ(0, m_service->StartRecord(&req));
        tagMMVRECORDEXPARAMS record;
        const std::vector<uint8_t> bytes = engine->Record(CallIndex("MMVRecordEx"), 0);
        ASSERT_EQ(sizeof(record), bytes.size());
        memcpy(&record, bytes.data(), sizeof(record));
        EXPECT_EQ(c.kind, record.uiKind);
        EXPECT_EQ(c.withAudio, record.uiAudio);
        EXPECT_EQ(c.videoOnly, record.uiVideoOnly);
        EXPECT_EQ(300u, record.uiFileSize);
        EXPECT_EQ(1u, record.uiConst);
        EXPECT_EQ(kVideoHandle, record.hVideo);
    }
    EXPECT_EQ(2u, audio->CallsOf("MMASetRecordCallBack").size()) << "types 7 and 8 hand the callback on";
    ASSERT_TRUE(mediatest::WaitFor([&] { return audio->CallsOf("MMARecordStart").size() == 2; }));
    // Index 1 is the second audio recording, the one started by type 8.
    const MediaAudioRecordParams both = Recorded(1);
    EXPECT_EQ(0x30003u, both.uiSwitch);
    EXPECT_STREQ("", both.acFileName) << "the audio goes through the callback";
    // A callback that cannot be set fails the whole start with code 9, even though the request
    // also asks for video.
    audio->SetResult("MMASetRecordCallBack", 1);
    CStartRecord failing = Request(id, 7);
    EXPECT_EQ(9, m_service->StartRecord(&failing));
    EXPECT_TRUE(HostLog::Get().Has("---StartRecord video and audio, set audio callback failed!"));
    // Both handles are present, so code 3 comes from the type alone.
    CStartRecord unknown = Request(id, 9);
    EXPECT_EQ(3, m_service->StartRecord(&unknown));
}

} // namespace
