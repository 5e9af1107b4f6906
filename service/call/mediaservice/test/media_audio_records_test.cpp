// The audio records: engine layouts, defaults, option words and the conversions both ways.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <random>

#include "MediaAudioRecords.h"

namespace {

// Checks the plain engine records against fixed sizes and offsets, and the classes that are filled
// from them or written out to them. The tests share no fixture and no engine: each builds its
// records on the stack, converts in one direction or both, and reads the result field by field.
// Records are filled beforehand with zeros, 0xEE or random bytes, so that a field the conversion
// skips can be told from one it wrote. The remaining tests cover option words and constructor
// defaults, and those defaults reappear in the channel record wherever a test leaves a field
// unset.
TEST(MediaAudioRecords, EngineLayouts) {
    // The offsets are checked along with the size because two swapped fields of equal width would
    // leave the size as it is. Here the 20 bytes from 164 to 184 hold aulWords, and the four bytes
    // of ulFinal bring the total to 188.
    EXPECT_EQ(188u, sizeof(tagMMACODECCAPS));
    EXPECT_EQ(164u, offsetof(tagMMACODECCAPS, aulWords));
    EXPECT_EQ(184u, offsetof(tagMMACODECCAPS, ulFinal));
    EXPECT_EQ(144u, sizeof(tagMMADEVICECAPS));
    EXPECT_EQ(544u, sizeof(tagMMADEVICE));
    EXPECT_EQ(264u, offsetof(tagMMADEVICE, ulWordA));
    EXPECT_EQ(528u, offsetof(tagMMADEVICE, ulWordB));
    EXPECT_EQ(540u, offsetof(tagMMADEVICE, ulOptionWord));
    EXPECT_EQ(344u, sizeof(tagMMACODEC));
    EXPECT_EQ(36u, offsetof(tagMMACODEC, ulVad));
    EXPECT_EQ(52u, offsetof(tagMMACODEC, ulRfc2833PayloadType));
    EXPECT_EQ(200u, offsetof(tagMMACODEC, ulStreamMuxConfigLen));
    EXPECT_EQ(336u, offsetof(tagMMACODEC, ulPositiveSequence));
    EXPECT_EQ(24u, sizeof(tagMMAVOLUME));
    EXPECT_EQ(156u, sizeof(tagMMATRANS));
    EXPECT_EQ(50u, offsetof(tagMMATRANS, acRemoteAddr));
    EXPECT_EQ(92u, offsetof(tagMMATRANS, ulRemoteIpv6Word));
    EXPECT_EQ(98u, offsetof(tagMMATRANS, usRemoteRtcpPort));
    EXPECT_EQ(148u, offsetof(tagMMATRANS, lNumber));
    EXPECT_EQ(280u, sizeof(tagAUDIOEQCONFIG));
    EXPECT_EQ(64u, sizeof(tagMMAPREOPENPARAMS));
    EXPECT_EQ(8u, sizeof(tagMMARECYCLESTATUS));
    EXPECT_EQ(316u, sizeof(tagMMAPLAYFILE));
    // The open record up to its first pointer keeps the engine's offsets; pointers are pointer-sized.
    EXPECT_EQ(544u, offsetof(tagMMAOPENPARAMS, stEncoder));
    // Each offset is the one before it plus a size checked above: 544 + 344 = 888, 888 + 344 =
    // 1232, 1232 + 156 = 1388. The nested records therefore follow each other without padding, and
    // growth in one of them moves those behind it.
    EXPECT_EQ(888u, offsetof(tagMMAOPENPARAMS, stDecoder));
    EXPECT_EQ(1232u, offsetof(tagMMAOPENPARAMS, stTrans));
    EXPECT_EQ(1388u, offsetof(tagMMAOPENPARAMS, stVolume));
    // Only the width is compared from here on, since whatever lies behind a pointer moves with the
    // pointer width of the build.
    EXPECT_EQ(sizeof(void*), sizeof(tagMMAOPENPARAMS::hLocalPreOpen));
    EXPECT_EQ(sizeof(void*), sizeof(tagMMAINITPARAMS::pcUserId));
}

TEST(MediaAudioRecords, CodecCapsConversion) {
    tagMMACODECCAPS record;
    memset(&record, 0, sizeof(record));
    record.ucSecond = 'B';
    record.usCodecNumber = 7;
    strcpy(record.acName, "G722");
    memset(record.acShortText, 'x', sizeof(record.acShortText)); // no terminator: read up to the field's end
    // Word 0 arrives as ulPayloadType and word 3 as ulPacketTime; the different values 9 and 30
    // would show a mixed-up index.
    record.aulWords[0] = 9;
    record.aulWords[3] = 30;
    record.ulFinal = 5;
    CMediaAudioCodecCapsList list;
    // The count starts at 3 while the list is empty, so neither adding an item nor Clear can touch
    // it unnoticed.
    list.ulCount = 3;
    CMediaAudioCodecCaps* caps = list.AddCodecCaps(&record);
    ASSERT_NE(nullptr, caps);
    EXPECT_EQ(1u, caps->strFirst.size()) << "a zero first byte is a one-character text";
    EXPECT_EQ('\0', caps->strFirst[0]);
    EXPECT_EQ("B", caps->strSecond);
    EXPECT_EQ("G722", caps->strName);
    EXPECT_EQ(16u, caps->strShortText.size());
    EXPECT_EQ(9u, caps->ulPayloadType);
    EXPECT_EQ(30u, caps->ulPacketTime);
    EXPECT_EQ(5u, caps->ulFinal);
    EXPECT_EQ(3u, list.ulCount) << "the adapter sets the count";
    // The texts and words must be read through caps before this call, because it empties the list
    // that the pointer came from.
    list.Clear();
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(3u, list.ulCount);
    // A fresh object starts at 20 rather than 0, so the 30 seen above was taken from the record.
    EXPECT_EQ(20u, CMediaAudioCodecCaps().ulPacketTime);
}

TEST(MediaAudioRecords, DeviceCapsByType) {
    tagMMADEVICECAPS record;
    memset(&record, 0, sizeof(record));
    strcpy(record.acName, "Mic");
    record.aulWords[3] = 42;
    CMediaAudioDeviceCapsList list;
    EXPECT_NE(nullptr, list.AddDeviceCaps(MEDIA_AUDIO_DEVICE_INPUT, &record));
    EXPECT_NE(nullptr, list.AddDeviceCaps(MEDIA_AUDIO_DEVICE_OUTPUT, &record));
    // Type 2 is neither input nor output: the call returns null and, as the two sizes below show,
    // adds to neither list.
    EXPECT_EQ(nullptr, list.AddDeviceCaps(2, &record));
    ASSERT_EQ(1u, list.inputs.size());
    ASSERT_EQ(1u, list.outputs.size());
    EXPECT_EQ("Mic", list.inputs[0]->strName);
    EXPECT_EQ(42u, list.inputs[0]->ulDeviceWord);
    // Both counts are raised by hand, so the zero read afterwards must come from Clear. The codec
    // list differs here, as its Clear keeps the count.
    list.ulInputCount = list.ulOutputCount = 1;
    list.Clear();
    EXPECT_EQ(0u, list.ulInputCount);
    EXPECT_TRUE(list.outputs.empty());
}

// The first row gives the word with all four options at 0, which is 0x10081, and the other rows
// change one option each to show the bits it adds. For example iOptionAnc = 1 adds 0x100 and 0x8,
// giving 0x10189. The four options are assigned in every row, so the result does not lean on their
// constructor values.
TEST(MediaAudioRecords, OptionWords) {
    struct Case {
        int32_t anc, aec, agc, alt;
        uint32_t word;
    };
    const Case cases[] = {{0, 0, 0, 0, 0x10081},
                          {1, 0, 0, 0, 0x10081 | 0x100 | 0x8},
                          {0, 1, 0, 0, 0x10081 | 0x4},
                          {0, 0, 1, 0, 0x10081 | 0x40},
                          {0, 0, 0, 2, 0x10081 | 0x200000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anc << c.aec << c.agc << c.alt);
        CMediaAudioDeviceOption o;
        o.iOptionAnc = c.anc;
        o.iOptionAec = c.aec;
        o.iOptionAgc = c.agc;
        o.iOptionAlt = c.alt;
        EXPECT_EQ(c.word, o.GetOption());
    }
    CMediaAudioCodecOption codec;
    EXPECT_EQ(0u, codec.GetOption());
    // Each 5 shows up as one bit, 0x1 and 0x10000, and not as its value. The 99 in ulValue leaves
    // no trace in the word.
    codec.ulDvi = codec.ulDvo = 5;
    codec.ulValue = 99;
    EXPECT_EQ(0x10001u, codec.GetOption());
}

TEST(MediaAudioRecords, ChannelRecordConversion) {
    CMediaAudioParams params;
    params.stDevice.strInFileName = std::string(300, 'f'); // longer than its field
    params.stDevice.ulChangeMask = 0x1001;
    params.stEncoder.strName = "PCMA";
    params.stEncoder.ulPayloadType = 8;
    // Forty characters are cut to 31 plus the terminator, the same rule that cuts the 300 of the
    // file name to 255.
    params.stDecoder.strName = std::string(40, 'n');
    params.stTrans.stLocal.strAddr = "192.168.1.2";
    params.stTrans.stLocal.usRtpPort = 10500;
    params.stTrans.stRemote.strAddr = "10.0.0.9";
    params.stTrans.stRemote.usRtcpPort = 10601;
    params.stVolume.usOutGain = 7;
    int handle = 0;
    params.hLocalPreOpen = &handle;
    params.aulTail[8] = 77;
    params.aulChannelWord[1] = 3;

    tagMMAOPENPARAMS record;
    // The 0xEE fill makes skipped fields visible and leaves no stray zero that could end a string
    // the conversion failed to terminate.
    memset(&record, 0xEE, sizeof(record));
    params.Copy(&record);
    EXPECT_EQ(0x1001u, record.stDevice.ulChangeMask);
    EXPECT_EQ(255u, strlen(record.stDevice.acInFileName)) << "cut, still terminated";
    EXPECT_EQ(0x10001u, record.stDevice.ulOptionWord);
    EXPECT_STREQ("PCMA", record.stEncoder.acName);
    EXPECT_EQ(8u, record.stEncoder.ulPayloadType);
    // This and the next two values were never set above: they are the constructor's defaults,
    // carried into the record.
    EXPECT_EQ(1u, record.stEncoder.ulVad);
    EXPECT_EQ(255u, record.stEncoder.ulRfc2833PayloadType);
    EXPECT_EQ(1u, record.stEncoder.ulAacFormatType);
    EXPECT_EQ(31u, strlen(record.stDecoder.acName));
    EXPECT_STREQ("192.168.1.2", record.stTrans.acLocalAddr);
    EXPECT_EQ(10500, record.stTrans.usLocalRtpPort);
    EXPECT_EQ(10601, record.stTrans.usRemoteRtcpPort);
    EXPECT_EQ(-1, record.stTrans.lNumber);
    uint32_t word = 0;
    // Read as raw bytes to prove that -1 fills all 32 bits; a 16-bit write would leave 0xEEEE from
    // the fill in the other half.
    memcpy(&word, reinterpret_cast<const uint8_t*>(&record.stTrans) + offsetof(tagMMATRANS, lNumber), 4);
    EXPECT_EQ(0xFFFFFFFFu, word);
    EXPECT_EQ(10u, record.stVolume.ulInGain);
    EXPECT_EQ(7u, record.stVolume.ulOutGain);
    // The pointer itself is handed over, so the record refers to the caller's object and not to a
    // copy.
    EXPECT_EQ(&handle, record.hLocalPreOpen);
    EXPECT_EQ(255u, record.aulOption[1]);
    EXPECT_EQ(1u, record.ulOption6);
    EXPECT_EQ(77u, record.aulTail[8]);
    EXPECT_EQ(3u, record.aulChannelWord[1]);
    EXPECT_EQ(0xEEEEEEEEu, record.ulFixed) << "left to the adapter";
    // Null records are left alone.
    params.Copy(nullptr);
    // The nested conversions take null on their own too. Nothing is compared; getting to the end
    // of the test is the check.
    params.stDevice.Copy(nullptr);
    params.stTrans.Copy(nullptr);
}

TEST(MediaAudioRecords, EqualiserRoundTrip) {
    // The fixed seed yields the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    tagAUDIOEQCONFIG record;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof(record); ++i) bytes[i] = static_cast<uint8_t>(random());
    CMediaEqConfig config;
    config.copyConfig(&record);
    tagAUDIOEQCONFIG back;
    memset(&back, 0, sizeof(back));
    config.convertConfig(&back);
    // Comparing the whole record covers all 280 bytes: a field dropped in either direction stays
    // at the zero set above and differs from its random source.
    EXPECT_EQ(0, memcmp(&record, &back, sizeof(record)));
    config.copyConfig(nullptr);
    config.convertConfig(nullptr);
}

TEST(MediaAudioRecords, RecycleStatusBothWays) {
    CMediaAudioRecycleStatus status;
    // Three different values, so that two swapped words would show up in either direction.
    status.ulStatus = 3;
    status.usWord1 = 4;
    status.usWord2 = 5;
    tagMMARECYCLESTATUS record{};
    status.Transfer(&record);
    EXPECT_EQ(3u, record.ulStatus);
    EXPECT_EQ(5, record.usWord2);
    CMediaAudioRecycleStatus back;
    back.SetParams(&record);
    EXPECT_EQ(4, back.usWord1);
    back.SetParams(nullptr);
}

TEST(MediaAudioRecords, Defaults) {
    CMediaAudioCodec codec;
    EXPECT_EQ(20u, codec.ulPacketTime);
    EXPECT_EQ(1u, codec.ulVad);
    EXPECT_EQ(255u, codec.ulRfc2833PayloadType);
    EXPECT_EQ(1u, codec.ulWordB);
    CMediaAudioTrans trans;
    // The same -1 that ChannelRecordConversion finds in lNumber without having set it.
    EXPECT_EQ(-1, trans.sNumber);
    EXPECT_EQ(MEDIA_ADDR_IPV4, trans.stRemote.uiAddrType);
    CMediaAudioParams params;
    EXPECT_EQ(255u, params.ulOption2);
    EXPECT_EQ(1u, params.ulOption6);
    CMediaSrtpInfo srtp;
    EXPECT_EQ(0u, srtp.stLocal.ulKeyLen);
}

} // namespace
