// The caller's channel, address and crypto records and the conversions that need no session state.
#include <gtest/gtest.h>
#include <stddef.h>

#include <string>

#include "MediaSessionImpl.h"
#include "kelto_call_mediaservice.h"

namespace {

// Pins the byte layout of the caller's channel, address and crypto records, then checks the free
// functions that turn a codec number or a direction into engine values. No service or engine is
// needed. The audio and video parts lie over the same bytes, which start at kPart, so a field's
// place in the whole record is kPart plus its offset in the part. For the video ucProfile that is
// 36 + 16 = 52.
constexpr size_t kPart = offsetof(tagMEDIA_CHAN_PARAMS, unMediaParam);

TEST(MediaChannelParams, RecordLayouts) {
    EXPECT_EQ(1032u, sizeof(tagMEDIA_CHAN_PARAMS));
    EXPECT_EQ(36u, kPart);
    EXPECT_EQ(20u, offsetof(tagMEDIA_CHAN_PARAMS, uiBandwidth));
    EXPECT_EQ(28u, offsetof(tagMEDIA_CHAN_PARAMS, uiEncryptBandwidth));
    EXPECT_EQ(52u, sizeof(_MEDIA_NET_ADDR_S));
    EXPECT_EQ(4u, offsetof(_MEDIA_NET_ADDR_S, unAddrIP));
    EXPECT_EQ(44u, offsetof(_MEDIA_NET_ADDR_S, ulScopeId));
    // The port takes the last 2 of the 52 bytes, so the address record ends without padding.
    EXPECT_EQ(50u, offsetof(_MEDIA_NET_ADDR_S, usRtcpPort));
    // The wanted offsets count from the start of tagMEDIA_CHAN_PARAMS and can be cross-checked
    // against each other: stICPClientAddr at 172 plus its 52 bytes gives 224, where bUse2833
    // starts. Inserting or widening a field shifts the later ones and fails their rows.
    struct Field {
        const char* name;
        size_t offset;
        size_t want;
    } fields[] = {
        {"audio acCodecName", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, acCodecName), 56},
        {"audio stRemoteAddr", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, stRemoteAddr), 68},
        {"audio stICPClientAddr", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, stICPClientAddr), 172},
        {"audio bUse2833", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, bUse2833), 224},
        {"audio bIsPositiveSeq", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, bIsPositiveSeq), 248},
        {"audio bFormatType", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, bFormatType), 256},
        {"audio aucAacSecondConfig", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, aucAacSecondConfig), 276},
        {"audio bMuxConfigPresent", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, bMuxConfigPresent), 406},
        {"audio aucStreamMuxConfig", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, aucStreamMuxConfig), 416},
        {"audio ulAudioOptA", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, ulAudioOptA), 696},
        {"audio usAudioOptF", kPart + offsetof(tagMEDIA_AUDIO_CHAN_PARAMS, usAudioOptF), 720},
        {"video ucProfile", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, ucProfile), 52},
        {"video usLevel", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, usLevel), 54},
        {"video bUseRtcpNack", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, bUseRtcpNack), 88},
        {"video ulAuxEncFormatCap (4-byte boundary)", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, ulAuxEncFormatCap), 92},
        {"video stRemoteAddr", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, stRemoteAddr), 104},
        {"video astDecParam", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, astDecParam), 208},
        {"video resolutionNum", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, resolutionNum), 644},
        {"video enPacketMode", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, enPacketMode), 776},
        {"video nRfcNum", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, nRfcNum), 820},
        {"video astSvcLayer", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, astSvcLayer), 856},
        {"video uiDataEncQuality", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, uiDataEncQuality), 992},
        {"video uiSecondVideoExtra", kPart + offsetof(tagMEDIA_VIDEO_CHAN_PARAMS, uiSecondVideoExtra), 1028},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.want, f.offset);
    }
    EXPECT_EQ(24u, sizeof(tagMEDIA_VIDEO_DEC_PARAM));
}

TEST(MediaChannelCrypto, RecordLayout) {
    EXPECT_EQ(160u, sizeof(_MEDIA_CRYPTO_PARAMS));
    // Both crypto views start behind the same 4 leading bytes, so the offsets below count from the
    // start of the whole record.
    constexpr size_t kView = offsetof(_MEDIA_CRYPTO_PARAMS, unCrypto);
    EXPECT_EQ(4u, kView);
    EXPECT_EQ(72u, kView + offsetof(tagMEDIA_SRTP_PARAMS, ulSrtpKeyLen));
    // The SRTP view is 80 bytes and ends at 84, while the SECS view reaches past 156. The longer
    // one decides the record size of 160.
    EXPECT_EQ(84u, kView + sizeof(tagMEDIA_SRTP_PARAMS));
    EXPECT_EQ(76u, kView + offsetof(tagMEDIA_SECS_PARAMS, ulSecsKeyLenA));
    EXPECT_EQ(156u, kView + offsetof(tagMEDIA_SECS_PARAMS, ucSecsParamE));
}

TEST(MediaChannelParams, AudioCodecTable) {
    // The values 111, 99 and "unset" are what the outputs hold before the call, so a row that
    // repeats one says the function left that output alone. AMR keeps the caller's payload type
    // 111 but sets rate 8; G7231 sets the rate to 0, which is not the same as leaving it.
    // Protocols 8 and 9 share one result, and 15 changes nothing.
    struct Row {
        uint32_t protocol;
        const char* name;
        uint32_t pt;
        uint32_t rate;
    } rows[] = {
        {0, "PCMU", 0, 8},        {1, "PCMA", 8, 8},       {2, "G719", 88, 48},       {3, "G722", 9, 16},
        {4, "G722_1", 111, 99},   {5, "G722_2", 111, 16},  {6, "G7231", 4, 0},        {7, "G728", 15, 8},
        {8, "G729", 18, 8},       {9, "G729", 18, 8},      {10, "AMR", 111, 8},       {11, "QorA_LD", 111, 99},
        {12, "AAC_LD", 111, 48},  {13, "iLBC", 111, 8},    {14, "opus", 111, 99},     {15, "unset", 111, 99},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.protocol);
        // Declared inside the loop so that each row starts from the markers and not from the
        // previous row's results.
        uint32_t pt = 111, rate = 99;
        std::string name = "unset";
        GetAudioCodecName_Pt_SampleRate(r.protocol, pt, rate, name);
        EXPECT_EQ(r.name, name);
        EXPECT_EQ(r.pt, pt);
        EXPECT_EQ(r.rate, rate);
    }
}

TEST(MediaChannelParams, DirectionSwitches) {
    EXPECT_EQ(0x3u, ConvertAudioDirectionToSwitch(0));
    EXPECT_EQ(0x30000u, ConvertAudioDirectionToSwitch(1));
    // Direction 2 is the other two joined: 0x3 in the low half and 0x30000 in the high half.
    // Direction 3 gives no switch.
    EXPECT_EQ(0x30003u, ConvertAudioDirectionToSwitch(2));
    EXPECT_EQ(0u, ConvertAudioDirectionToSwitch(3));
    // For kind 0 direction 1 gives 0x07, direction 0 gives 0x18, and direction 2 joins them to
    // 0x1F. Kind 3 loses bit 0x02 from the first group and 0x10 from the second: 0x05 | 0x08 =
    // 0x0D. Mode 1 takes 0x04 out of 0x07 and leaves 0x03.
    struct Case {
        uint32_t kind, direction, mode, want;
    } cases[] = {
        {0, 2, 0, 0x1F}, {0, 1, 0, 0x07}, {0, 0, 0, 0x18}, {0, 5, 0, 0},
        // The projection client's share: source kind 3, send only.
        {3, 1, 0, 0x05}, {3, 2, 0, 0x0D},
        // Local preview on the main encoder drops the encoder bit.
        {0, 1, 1, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.direction << "/" << c.mode);
        uint32_t word = 0;
        ConvertVideoDirectionToSwitch(c.kind, c.direction, c.mode, word);
        EXPECT_EQ(c.want, word);
    }
}

} // namespace
