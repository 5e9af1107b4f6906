// Audio event translation: each raw event and buffer in, the processed notifications out, the rows of the event
// table driving the test; buffers that are missing or short send nothing.
#include <gtest/gtest.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MediaCallBack.h"
#include "MediaNotify.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_test_support.h"

namespace {

// Collects each notification the service sends, for Raise to hand back to the test. The notify
// function is a plain function pointer without test state, so the list and its lock live at file
// scope.
std::mutex g_lock;
std::vector<_CallBackParams> g_got;

void Collect(void*, _CallBackParams* params) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Copies the struct but not what its words point to; a pointer in auWord may be stale by the
    // time a test looks at it.
    g_got.push_back(*params);
}

// A running service object of its own (no engines) and the collecting notify function.
class MediaAudioEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // The service pointer is global, so the previous one is kept and put back in TearDown.
        m_previous = GetMediaServiceGlobal()->m_pMediaService;
        m_service = std::make_unique<CMediaService>();
        GetMediaServiceGlobal()->m_pMediaService = m_service.get();
        MEDIA_SetNotifyCallback(Collect, nullptr);
        g_got.clear();
    }
    void TearDown() override {
        // Order matters: the notify function goes first, then the global pointer is restored, and
        // the service is destroyed last, so the global never points at a dead object.
        MEDIA_SetNotifyCallback(nullptr, nullptr);
        GetMediaServiceGlobal()->m_pMediaService = m_previous;
        m_service.reset();
    }
    std::vector<_CallBackParams> Raise(void* handle, uint32_t event, const void* buf, uint32_t len) {
        g_got.clear();
        // The callback returns 0 even when an event sends nothing, so tests judge by the list. It
        // is read right after the call, which relies on notifications being sent before the
        // callback returns.
        EXPECT_EQ(0, MEDIA_DoAudioCallBack(handle, event, const_cast<void*>(buf), len));
        return g_got;
    }
    std::unique_ptr<CMediaService> m_service;
    CMediaService* m_previous = nullptr;
};

struct PlainCase {
    uint32_t event;
    uint32_t notifyType;
    std::vector<uintptr_t> words; // words 1.. (session is 0: no handle)
};

TEST_F(MediaAudioEvents, PlainRowsCopyTheirWords) {
    // Four distinct values, so each expected word names its source: event 26 becomes type 105 with
    // 11 and 22, the first two buffer words. Events 33 and 34 share type 47 and differ in the
    // first word, 0 or 1.
    const uint32_t buf[4] = {11, 22, 33, 44};
    const PlainCase cases[] = {
        {1, 1, {0, 11, 0, 1}}, {2, 5, {11}},       {3, 6, {11}},       {6, 16, {0}},       {8, 20, {11}},
        {13, 15, {11}},        {18, 22, {11}},     {21, 36, {}},       {22, 37, {}},       {23, 38, {}},
        {26, 105, {11, 22}},   {27, 106, {11, 22}}, {30, 108, {}},     {31, 109, {11}},    {32, 110, {0, 11}},
        {33, 47, {0, 11}},     {34, 47, {1, 11}},  {35, 48, {0, 11}},  {38, 53, {0}},      {64, 70, {11}},
        {65, 71, {11}},        {66, 72, {11}},     {67, 73, {11}},     {68, 74, {11}},     {0, 4, {11}},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.event);
        auto got = Raise(nullptr, c.event, buf, sizeof(buf));
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(c.notifyType, got[0].notifyType);
        for (size_t i = 0; i < MEDIA_NTF_WORDS; ++i) {
            // Words not listed in the row must be 0, so stray data fails the test too.
            EXPECT_EQ(i < c.words.size() ? c.words[i] : 0u, got[0].auWord[i]) << "word " << i + 1;
        }
    }
}

TEST_F(MediaAudioEvents, MissingOrShortBuffersAndQuietIdsSendNothing) {
    const uint32_t one = 5;
    const uint32_t reading[] = {0, 1, 2, 3, 8, 13, 17, 18, 26, 27, 29, 31, 33, 34, 35, 37, 64, 65, 66, 67, 68, 69, 70, 71};
    for (uint32_t id : reading) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Raise(nullptr, id, nullptr, 0).empty()) << "no buffer";
        // The pointer is good but the length is below one 32-bit word, so the length must decide.
        EXPECT_TRUE(Raise(nullptr, id, &one, 2).empty()) << "two bytes";
    }
    EXPECT_TRUE(Raise(nullptr, 26, &one, 4).empty()) << "105 needs two words";
    for (uint32_t id : {19u, 20u, 28u, 45u, 100u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Raise(nullptr, id, &one, 4).empty());
    }
    // The buffer is long enough here; the null handle is what stops these events.
    for (uint32_t id : {7u, 9u, 10u, 11u, 12u, 14u, 15u, 16u, 24u, 25u, 36u}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Raise(nullptr, id, &one, 4).empty()) << "needs a session";
    }
}

TEST_F(MediaAudioEvents, PlayFileEndWithAHandleIsNotThePlayers) {
    const uint32_t seven = 7;
    // Any non-null address serves as a handle. With a null one, event 0 sends type 4, as the table
    // of plain rows shows.
    int handle = 0;
    EXPECT_TRUE(Raise(&handle, 0, &seven, 4).empty());
}

TEST_F(MediaAudioEvents, ConferenceStatusWithoutChannelGivesSessionZero) {
    const uint32_t buf[2] = {0xFFFFFFFFu, 9};
    auto got = Raise(nullptr, 17, buf, sizeof(buf));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(21u, got[0].notifyType);
    EXPECT_EQ(0u, got[0].auWord[0]);
    EXPECT_EQ(9u, got[0].auWord[1]);
}

TEST_F(MediaAudioEvents, TextsAreBoundedByFieldAndBuffer) {
    // The text starts at byte 12 and its field holds 256 bytes with the terminator. 255 characters
    // fit exactly; 256 do not, and the result is then empty rather than cut.
    uint8_t buf[12 + 300] = {};
    memset(buf + 12, 'a', 255);
    auto got = Raise(nullptr, 29, buf, 12 + 256);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(107u, got[0].notifyType);
    EXPECT_EQ(255u, strnlen(reinterpret_cast<const char*>(MediaNtfByte(got[0], 20)), 256));
    memset(buf + 12, 'b', 256);
    got = Raise(nullptr, 29, buf, 12 + 300);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0, *MediaNtfByte(got[0], 20)) << "does not fit: empty";
    memset(buf, 'c', sizeof(buf));
    got = Raise(nullptr, 37, buf, 40);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(114u, got[0].notifyType);
    EXPECT_EQ(0, *MediaNtfByte(got[0], 12)) << "no end inside the buffer: empty";
}

TEST_F(MediaAudioEvents, MulticastAddressIsCutByFamily) {
    struct Row {
        uint32_t family;
        size_t want;
    };
    const std::string addr(39, '1');
    // IPv6 (23) keeps up to 39 characters, IPv4 (2) is cut to 15.
    for (const Row& row : {Row{23, 39}, Row{2, 15}}) {
        SCOPED_TRACE(row.family);
        uint8_t rec[64] = {};
        memcpy(rec, addr.c_str(), addr.size());
        uint16_t port = 5004;
        // Port and family overwrite part of the 39 characters. On a little-endian machine family
        // 23 is stored as 23, 0, 0, 0 from byte 20, so the text ends after 21 characters; family 2
        // ends it there too and is then cut to 15.
        memcpy(rec + 16, &port, 2);
        memcpy(rec + 20, &row.family, 4);
        auto got = Raise(nullptr, 69, rec, sizeof(rec));
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(80u, got[0].notifyType);
        EXPECT_EQ(row.family, got[0].auWord[0]);
        // The engine's port and family overlap a long address; the text is read as the record holds it.
        const std::string held(reinterpret_cast<const char*>(rec), strnlen(reinterpret_cast<const char*>(rec), 39));
        EXPECT_EQ(held.substr(0, row.want), std::string(reinterpret_cast<const char*>(MediaNtfByte(got[0], 8))));
        uint16_t gotPort = 0;
        memcpy(&gotPort, MediaNtfByte(got[0], 48), 2);
        EXPECT_EQ(5004u, gotPort);
    }
}

TEST_F(MediaAudioEvents, ThreadListIsCopiedAndCounted) {
    // A count, then three words per entry: two entries need 4 + 2 * 12 = 28 bytes, so the 20 bytes
    // passed further down are refused. A count of 0 still notifies, with a null list.
    const uint32_t buf[] = {2, 1, 2, 3, 4, 5, 6};
    auto got = Raise(nullptr, 71, buf, sizeof(buf));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(90u, got[0].notifyType);
    EXPECT_EQ(2u, got[0].auWord[0]);
    EXPECT_NE(0u, got[0].auWord[1]);
    EXPECT_TRUE(Raise(nullptr, 71, buf, 20).empty()) << "count larger than the buffer";
    const uint32_t none = 0;
    got = Raise(nullptr, 71, &none, 4);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0u, got[0].auWord[1]);
}

TEST_F(MediaAudioEvents, DeviceChangeSendsTheChangeThenTheLists) {
    for (uint32_t id : {4u, 5u}) {
        SCOPED_TRACE(id);
        auto got = Raise(nullptr, id, nullptr, 0);
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(id == 4 ? 24u : 25u, got[0].notifyType);
        for (size_t i = 0; i < MEDIA_NTF_WORDS; ++i) EXPECT_EQ(0u, got[0].auWord[i]);
        EXPECT_EQ(23u, got[1].notifyType) << "no devices: empty lists";
        EXPECT_EQ(0u, got[1].auWord[1]);
        EXPECT_EQ(0u, got[1].auWord[2]);
    }
}

TEST_F(MediaAudioEvents, NoNotifyFunctionMeansNoTranslation) {
    MEDIA_SetNotifyCallback(nullptr, nullptr);
    const uint32_t buf[2] = {1, 2};
    // Called directly because Raise expects 0, while this returns 1 without a notify function.
    // Event 26 with two words would otherwise send type 105.
    EXPECT_EQ(1, GetMediaCallBack().MEDIA_AudioCallBackProc(nullptr, 26, buf, sizeof(buf)));
}

} // namespace
