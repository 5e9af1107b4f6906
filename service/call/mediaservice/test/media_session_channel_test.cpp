// The session's channel conversions (codecs, transports, encrypt data rate, stream kinds), the SRTP and SECS setup
// of open streams against the fake engines, and the service's parameter templates taken from the configuration.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

// Checks how a session turns channel records into stored codec and transport parameters, how
// stored keys reach the audio and video engines, and how the service refreshes its templates from
// the configuration. The conversion tests need no engine: they fill a record, call one conversion
// on a local session and compare the result. The crypto tests store keys with SetCryptoInfo, give
// the session a handle and then apply or clear protection, comparing the recorded engine calls
// with the session's flags. The flags decide later what has to be switched back, so both are
// checked together.
class MediaChannelParamsTest : public ::testing::Test {
protected:
    // Sends the log to the host log, which several tests search; TearDown stops it again.
    void SetUp() override {
        mediatest::EnsureSystem();
        mediatest::RouteLogToHost();
    }
    void TearDown() override { mediatest::StopLog(); }
};
using MediaChannelParamsCodec = MediaChannelParamsTest;

// Fills an IPv4 address. The structure is zeroed first and one byte less than the field is copied,
// so the text keeps its terminator even when it is too long.
void PutAddr(_MEDIA_NET_ADDR_S& addr, const char* text, uint16_t rtp, uint16_t rtcp = 0) {
    memset(&addr, 0, sizeof(addr));
    addr.enAddrType = MEDIA_NET_ADDR_IPV4;
    strncpy(addr.unAddrIP.addrIpV4, text, sizeof(addr.unAddrIP.addrIpV4) - 1);
    addr.usRtpPort = rtp;
    addr.usRtcpPort = rtcp;
}


// Each protocol number selects a codec name and may fix the payload type and the sample rate. The
// input 99 makes that visible: G729 replaces both by 18 and 8, AAC_LD keeps the payload type and
// sets 48, and opus keeps both.
TEST_F(MediaChannelParamsCodec, AudioCodecFollowsTheTable) {
    struct Row {
        uint32_t protocol, pt, rate;
        const char* name;
        uint32_t wantPt, wantRate, vad;
    } rows[] = {
        {0, 99, 99, "PCMU", 0, 8, 1},    {6, 99, 99, "G7231", 4, 0, 1},  {8, 99, 99, "G729", 18, 8, 1},
        {9, 99, 99, "G729", 18, 8, 0},   {4, 99, 32, "G722_1", 99, 32, 1}, {5, 99, 99, "G722_2", 99, 16, 1},
        {12, 99, 99, "AAC_LD", 99, 48, 1}, {14, 99, 99, "opus", 99, 99, 1}, {15, 97, 44, "", 97, 44, 1},
    };
    CMediaSession session;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.protocol);
        tagMEDIA_AUDIO_CHAN_PARAMS part;
        memset(&part, 0, sizeof(part));
        part.enProtocolType = row.protocol;
        part.ulPayloadType = row.pt;
        part.ulSampleRate = row.rate;
        CMediaAudioCodec codec;
        // The bit rate 64 and the word 1 are not part of the record but separate arguments, so
        // they are the same for every row.
        session.CopyAudioCodecParams(part, 64, 1, codec);
        EXPECT_EQ(row.name, codec.strName);
        EXPECT_EQ(row.wantPt, codec.ulPayloadType);
        EXPECT_EQ(row.wantRate, codec.ulSampleRate);
        EXPECT_EQ(row.vad, codec.ulVad);
        EXPECT_EQ(64u, codec.ulBitRate);
        EXPECT_EQ(1u, codec.ulWordC);
        EXPECT_EQ(20u, codec.ulPacketTime) << "packet time 0 is stored as 20";
    }
}

// Some options are copied for any protocol and others only under a condition. The record is
// converted twice with two fields changed, first as protocol 12 with the RFC 2833 switch at 2,
// then as protocol 4 with the switch at 1.
TEST_F(MediaChannelParamsCodec, AudioCodecOptionsByProtocol) {
    CMediaSession session;
    tagMEDIA_AUDIO_CHAN_PARAMS part;
    memset(&part, 0, sizeof(part));
    part.enProtocolType = 12;
    part.bFormatType = 3;
    part.bMuxConfigPresent = 0;
    // The last byte of the table, so a copy that ends early would be noticed.
    part.aucStreamMuxConfig[127] = 0x7F;
    part.ulStreamMuxConfig = 9;
    part.aucAacSecondConfig[0] = 0x11;
    part.ulAacSecondConfigLen = 4;
    part.bIsPositiveSeq = 1;
    // A packet time other than 0 is kept as it is; only 0 is replaced by 20.
    part.ulPacketTime = 40;
    part.enBrMode = 2;
    part.ulCodecParamA = 6;
    part.bUse2833 = 2;
    part.ui2833PTValue = 101;
    CMediaAudioCodec codec;
    session.CopyAudioCodecParams(part, 48, 0, codec);
    EXPECT_EQ(3, codec.ucAacFormatType);
    EXPECT_EQ(0, codec.ucAacSecond);
    EXPECT_EQ(0x7F, codec.aucStreamMuxConfig[127]);
    EXPECT_EQ(9u, codec.ulStreamMuxConfigLen);
    EXPECT_EQ(0x11, codec.aucSecondConfig[0]);
    EXPECT_EQ(4u, codec.ulSecondConfigLen);
    EXPECT_EQ(0u, codec.ulPositiveSequence) << "positive sequence belongs to protocol 4 only";
    EXPECT_EQ(40u, codec.ulPacketTime);
    EXPECT_EQ(2u, codec.ulWordA);
    EXPECT_EQ(6u, codec.ulWordB);
    EXPECT_EQ(2u, codec.ulRfc2833);
    // The record holds 101, but a switch of 2 does not let it through and 255 is stored instead.
    EXPECT_EQ(255u, codec.ulRfc2833PayloadType) << "the RFC 2833 payload type only with the switch 1";
    part.bUse2833 = 1;
    part.enProtocolType = 4;
    // Converts into the same codec object, so the two values checked next were changed by this
    // second call.
    session.CopyAudioCodecParams(part, 48, 0, codec);
    EXPECT_EQ(101u, codec.ulRfc2833PayloadType);
    EXPECT_EQ(1u, codec.ulPositiveSequence);
    EXPECT_TRUE(HostLog::Get().Has("ui2833PTValue: 101"));
}

// Follows one complete share record into the encoder parameters and then derives the switch word
// for its direction. The bandwidth 1920 of the channel becomes both the bit rate and the encoder's
// maximum.
TEST_F(MediaChannelParamsCodec, ShareRecordFillsTheEncoder) {
    CMediaSession session;
    const tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    CMediaVideoCodec codec;
    session.CopyVideoEncoderParams(chan.unMediaParam.stVideoParam, chan.uiBandwidth, chan.bIsVirtualChan, codec);
    EXPECT_EQ("H264", codec.strCodecName);
    EXPECT_EQ(105u, codec.uiPayloadType);
    EXPECT_EQ(3u, codec.uiCodecUsage) << "the source kind travels as the codec usage";
    EXPECT_EQ(0u, codec.uiChanParam) << "the encoder mode travels as the channel parameter";
    EXPECT_EQ(100, codec.usProfile);
    EXPECT_EQ(40, codec.usProfileLevel);
    EXPECT_EQ(1, codec.ucPacketMode);
    EXPECT_EQ(1280u, codec.uiWidth);
    EXPECT_EQ(720u, codec.uiHeight);
    EXPECT_EQ(15, codec.usFrameRate);
    EXPECT_EQ(5u, codec.uiMinFramerate);
    EXPECT_EQ(1920u, codec.uiBitRate);
    EXPECT_EQ(1920u, codec.uiEncMaxBitrate);
    EXPECT_EQ(1u, codec.uiComplexityCtrl) << "the first encoder control word";
    EXPECT_EQ(0u, codec.uiResolutionAdjNum);

    // The word is passed by reference and receives the result, so it is set to 0 before each
    // conversion.
    uint32_t switchWord = 0;
    session.ConvertVideoDirectionToSwitch(chan.unMediaParam.stVideoParam.enStreamSrcType, chan.enMediaDir,
                                          switchWord);
    EXPECT_EQ(0x05u, switchWord);
    // The mode is read from the session's main video, not from the stream being converted. With it
    // set to 1 the same sending share gets 0x01 and loses bit 0x04.
    session.GetVideoParamsPtr()->stEncoder.uiChanParam = 1; // the main video in local preview
    switchWord = 0;
    session.ConvertVideoDirectionToSwitch(3, MEDIA_DIR_TX, switchWord);
    EXPECT_EQ(0x01u, switchWord) << "the main video's encoder mode rules even for the second video";
}

// H.263 keeps a dynamic payload type only with RFC 2429; otherwise it gets its static type 34.
// Other protocols keep the 96 of the record.
TEST_F(MediaChannelParamsCodec, H263PayloadAndNames) {
    struct Row {
        uint32_t protocol, rfc, pt;
        const char* name;
    } rows[] = {{1, 2429, 96, "H263"}, {1, 2190, 34, "H263"}, {1, 0, 34, "H263"}, {2, 0, 96, "H265"}, {7, 0, 96, ""}};
    CMediaSession session;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.protocol) + "/" + std::to_string(row.rfc));
        tagMEDIA_VIDEO_CHAN_PARAMS part;
        memset(&part, 0, sizeof(part));
        part.enProtocolType = row.protocol;
        part.ulPayloadType = 96;
        part.nRfcNum = row.rfc;
        CMediaVideoCodec encoder;
        CMediaVideoCodec decoder;
        session.CopyVideoEncoderParams(part, 512, 0, encoder);
        session.CopyVideoDecoderParams(part, 512, 0, decoder);
        EXPECT_EQ(row.pt, encoder.uiPayloadType);
        EXPECT_EQ(row.pt, decoder.uiPayloadType);
        EXPECT_EQ(row.name, encoder.strCodecName);
        // Payload type and name are both passed by reference: the type goes in as 96 and comes out
        // corrected.
        uint32_t pt = 96;
        std::string name = "kept";
        CMediaSession::GetVideoCodecNameAndPt(row.protocol, pt, row.rfc, name);
        EXPECT_EQ(row.pt, pt);
        // For an unknown protocol the helper leaves the caller's name alone. The codec objects
        // above show an empty name in that case because theirs was empty from the start.
        EXPECT_EQ(row.protocol > 2 ? "kept" : row.name, name);
    }
}

// The values for a limited tunnel replace the normal ones only when width and height are both set.
// With 640 by 0 the codec stays at 1280 by 720 and 1920; with 640 by 360 it also drops to the rate
// 768.
TEST_F(MediaChannelParamsCodec, LimitedTunnelNeedsBothSizes) {
    struct Row {
        uint32_t width, height, rate, w, h;
    } rows[] = {{0, 360, 1920, 1280, 720}, {640, 0, 1920, 1280, 720}, {640, 360, 768, 640, 360}};
    CMediaSession session;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
        tagMEDIA_VIDEO_CHAN_PARAMS& part = chan.unMediaParam.stVideoParam;
        part.uiFrmWidthForLimitedGrell = row.width;
        part.uiFrmHeightForLimitedGrell = row.height;
        part.uiFrameRateForLimitedGrell = 10;
        part.uiMinFrameRateForLimitedGrell = 2;
        CMediaVideoCodec encoder;
        CMediaVideoCodec decoder;
        session.CopyVideoEncoderParams(part, chan.uiBandwidth, 0, encoder);
        session.CopyVideoDecoderParams(part, chan.uiBandwidth, 0, decoder);
        // Encoder and decoder must follow the same rule, or the two sides would work with
        // different sizes.
        for (const CMediaVideoCodec* codec : {&encoder, &decoder}) {
            EXPECT_EQ(row.rate, codec->uiBitRate);
            EXPECT_EQ(row.w, codec->uiWidth);
            EXPECT_EQ(row.h, codec->uiHeight);
        }
        // In the limited case the encoder also takes the limited frame rate 10 and the minimum 2
        // in place of the record's 15 and 5.
        if (row.rate == 768) {
            EXPECT_EQ(10, encoder.usFrameRate);
            EXPECT_EQ(2u, encoder.uiMinFramerate);
        }
    }
}

// The counts come from the caller's record and may exceed the arrays they describe. Each is cut to
// the size of its table before the entries are copied: 400 to 18, 0xFFFFFFFF to 4 and 1000 to 7.
TEST_F(MediaChannelParamsCodec, CountsAreBoundedByTheirTables) {
    CMediaSession session;
    tagMEDIA_VIDEO_CHAN_PARAMS part;
    memset(&part, 0, sizeof(part));
    part.usDecParamNum = 400;
    for (uint32_t i = 0; i < 18; ++i) {
        // Numbers the entries, so the last one is 96 + 17 = 113 and shows that the copy reaches
        // the end of the table.
        part.astDecParam[i].usPayloadType = static_cast<unsigned short>(96 + i);
        part.astDecParam[i].usProtocol = 0;
        part.astDecParam[i].usProfile = 66;
        part.astDecParam[i].uiWidth = 640;
    }
    part.resolutionNum = 0xFFFFFFFFu;
    // The same byte everywhere, so the last byte of the last entry is enough to prove the full
    // copy.
    memset(part.astResolution, 0x3C, sizeof(part.astResolution));
    CMediaVideoCodec decoder;
    session.CopyVideoDecoderParams(part, 256, 0, decoder);
    EXPECT_EQ(18, decoder.usDecPtNum);
    EXPECT_EQ(113, decoder.ausDecPt[17]);
    EXPECT_EQ(640u, decoder.auiDecWidth[17]);
    EXPECT_EQ(4u, decoder.uiResolutionAdjNum) << "the resolution count is bounded by its 4 entries";
    EXPECT_EQ(0x3C, decoder.astResolutionAdj[3].aucOwn[7]);
    // One line is logged for each copied entry, which confirms that the loop ran 18 times and not
    // 400.
    EXPECT_EQ(18u, HostLog::Get().With("Video dec param: index[").size());

    part.bSvc = 1;
    part.uiSvcLayerNum = 1000;
    part.uiSvcExtra = 8;
    // The last of the seven layers; its frame rate arrives as word 3 of the last stream.
    part.astSvcLayer[6].uiFrameRate = 30;
    CMediaVideoCodec encoder;
    session.CopyVideoEncoderParams(part, 256, 0, encoder);
    EXPECT_EQ(7u, encoder.uiSvcStreamNum) << "the SVC layer count is bounded by its 7 layers";
    EXPECT_EQ(30u, encoder.astSvcStream[6].auiWord[3]);
    EXPECT_EQ(8u, encoder.uiSvcParam);
    part.bSvc = 2; // only the decoder takes layers for a value other than 1
    // Fresh objects, because the earlier encoder already holds 7 streams and would hide that this
    // call takes none.
    CMediaVideoCodec encoder2;
    CMediaVideoCodec decoder2;
    session.CopyVideoEncoderParams(part, 256, 0, encoder2);
    session.CopyVideoDecoderParams(part, 256, 0, decoder2);
    EXPECT_EQ(0u, encoder2.uiSvcStreamNum);
    EXPECT_EQ(7u, decoder2.uiSvcStreamNum);
    EXPECT_EQ(0, decoder2.usDecPtNum) << "an SVC decoder takes no decoder entries";
    part.resolutionNum = 0;
    // The decoder still holds the 0x3C bytes of the first conversion, so the 0 below shows that
    // the table is cleared and not just left out.
    session.CopyVideoDecoderParams(part, 256, 0, decoder);
    EXPECT_EQ(0, decoder.astResolutionAdj[3].aucOwn[7]) << "no count: the table is zeroed";
}

using MediaChannelParamsTransport = MediaChannelParamsTest;

// The encrypt bandwidth is taken only when the direction is exactly send, SRTP or SECS is on, and
// the value is above 0 and below the channel's bandwidth. So 1500 of 1920 is used, while 1920 of
// 1920 gives 0.
TEST_F(MediaChannelParamsTransport, EncryptBandwidthRule) {
    struct Row {
        const char* name;
        uint32_t dir, srtp, secs, encrypt, bandwidth, want;
    } rows[] = {
        {"used", MEDIA_DIR_TX, 1, 0, 1500, 1920, 1500},
        {"secs", MEDIA_DIR_TX, 0, 1, 1500, 1920, 1500},
        {"equal means unused", MEDIA_DIR_TX, 1, 0, 1920, 1920, 0},
        {"above", MEDIA_DIR_TX, 1, 0, 2000, 1920, 0},
        {"zero", MEDIA_DIR_TX, 1, 0, 0, 1920, 0},
        {"plain", MEDIA_DIR_TX, 0, 0, 1500, 1920, 0},
        {"receive", MEDIA_DIR_RX, 1, 0, 1500, 1920, 0},
        {"both", MEDIA_DIR_TXRX, 1, 0, 1500, 1920, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
        chan.enMediaDir = row.dir;
        chan.bSrtp = row.srtp;
        chan.bSecs = row.secs;
        chan.uiEncryptBandwidth = row.encrypt;
        chan.uiBandwidth = row.bandwidth;
        CMediaVideoCodec codec;
        // A start value that no row expects, so a result of 0 shows that the field was reset and
        // not skipped.
        codec.uiEncryptBandwidth = 77;
        CMediaSession::SetVideoEncryptBandwidth(chan, codec);
        EXPECT_EQ(row.want, codec.uiEncryptBandwidth);
    }
}

// The return value tells whether the record has a remote address. FIR and PLI are copied for a
// sending record only, while NACK and SRTP are copied for a receiving one too.
TEST_F(MediaChannelParamsTransport, VideoTransportTakesFirAndPliForSendOnly) {
    CMediaSession session;
    CMediaVideoParams& params = *session.GetDataParamsPtr();
    // 5 and 6 differ from the 1 in the record, so an untouched field can be told from a copied
    // one.
    params.stTrans.bUseRtcpFir = 5;
    params.stTrans.bUseRtcpPli = 6;
    tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
    chan.enMediaDir = MEDIA_DIR_RX;
    chan.bSrtp = 1;
    chan.unMediaParam.stVideoParam.bUseRtcpFir = 1;
    chan.unMediaParam.stVideoParam.bUseRtcpPli = 1;
    chan.unMediaParam.stVideoParam.bUseRtcpNack = 1;
    EXPECT_EQ(0u, session.CopyVideoTransParams(chan, params)) << "no remote address";
    EXPECT_EQ(5u, params.stTrans.bUseRtcpFir);
    EXPECT_EQ(6u, params.stTrans.bUseRtcpPli);
    EXPECT_EQ(1u, params.stTrans.bUseRtcpNack);
    EXPECT_EQ(1u, params.stTrans.bSrtp);
    chan.enMediaDir = MEDIA_DIR_TX;
    PutAddr(chan.unMediaParam.stVideoParam.stRemoteAddr, "10.1.2.3", 6000, 6001);
    EXPECT_EQ(1u, session.CopyVideoTransParams(chan, params));
    EXPECT_EQ(1u, params.stTrans.bUseRtcpFir);
    EXPECT_EQ(1u, params.stTrans.bUseRtcpPli);
    EXPECT_EQ("10.1.2.3", params.stTrans.stRemote.strAddr);
    EXPECT_EQ(0u, params.uiAddrChange) << "the first address is no change";
    // Changing the port alone is enough to count as a new address once one is stored.
    chan.unMediaParam.stVideoParam.stRemoteAddr.usRtpPort = 6002;
    session.CopyVideoTransParams(chan, params);
    EXPECT_EQ(1u, params.uiAddrChange);
}

// The transport is converted twice with a different remote address. The first address is stored
// without a mark, and the second sets the change flag.
TEST_F(MediaChannelParamsTransport, AudioTransportMarksAChangeAndTakesTheIcpClient) {
    CMediaSession session;
    // Refers to the session's own transport. The change mark appears in the audio parameters
    // around it, not in the transport itself.
    CMediaAudioTrans& trans = session.GetAudioParamsPtr()->stTrans;
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.bSrtp = 1;
    chan.bSecs = 1;
    PutAddr(chan.unMediaParam.stAudioParam.stRemoteAddr, "10.9.8.7", 7000, 7001);
    PutAddr(chan.unMediaParam.stAudioParam.stICPClientAddr, "10.9.8.6", 7100, 7101);
    session.CopyAudioTransParams(chan, trans);
    EXPECT_EQ(1u, trans.ulSrtp);
    EXPECT_EQ(1u, trans.ulSecs);
    EXPECT_EQ("10.9.8.7", trans.stRemote.strAddr);
    EXPECT_EQ(7001, trans.stRemote.usRtcpPort);
    EXPECT_EQ("10.9.8.6", trans.stIcpClient.strAddr);
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->ulChangeFlags);
    PutAddr(chan.unMediaParam.stAudioParam.stRemoteAddr, "10.9.8.5", 7000, 7001);
    session.CopyAudioTransParams(chan, trans);
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->ulChangeFlags);
    EXPECT_TRUE(HostLog::Get().Has("stICPClientAddr:"));
    EXPECT_FALSE(HostLog::Get().Has("10.9.8.6")) << "addresses are masked in the log";
}

// The kind of the second video is the codec usage of the side in use: receiving reads the
// decoder's 1, sending and both directions read the encoder's 3. An invalid direction is logged
// and answers 4.
TEST_F(MediaChannelParamsTransport, SecondVideoStreamKindByDirection) {
    CMediaSession session;
    session.GetDataParamsPtr()->stEncoder.uiCodecUsage = 3;
    session.GetDataParamsPtr()->stDecoder.uiCodecUsage = 1;
    EXPECT_EQ(1u, session.GetSecondVideoStreamType(MEDIA_DIR_RX));
    EXPECT_EQ(3u, session.GetSecondVideoStreamType(MEDIA_DIR_TX));
    EXPECT_EQ(3u, session.GetSecondVideoStreamType(MEDIA_DIR_TXRX));
    EXPECT_EQ(4u, session.GetSecondVideoStreamType(5));
    EXPECT_TRUE(HostLog::Get().Has("the enMediaDir[5] is invalid!"));
}

// ---- SRTP and SECS setup against the fake engines ----

_MEDIA_CRYPTO_PARAMS SrtpKeys(uint32_t suite, uint8_t keyByte, uint32_t keyLen) {
    _MEDIA_CRYPTO_PARAMS crypto;
    // Bytes behind the key stay 0, which lets a test see where the copied key ends.
    memset(&crypto, 0, sizeof(crypto));
    crypto.enCryptoType = MEDIA_CRYPTO_SRTP;
    crypto.unCrypto.stSrtp.enCryptoSuiteType = suite;
    // The caller must keep keyLen within the key array, since nothing here limits it.
    memset(crypto.unCrypto.stSrtp.aucSrtpKey, keyByte, keyLen);
    crypto.unCrypto.stSrtp.ulSrtpKeyLen = keyLen;
    crypto.unCrypto.stSrtp.ulSrtpParamA = 11;
    crypto.unCrypto.stSrtp.ulSrtpParamB = 12;
    return crypto;
}

// With the service's adapters: the SRTP record the engine received in the nth call of entry.
template <class Base>
class WithServiceRecords : public mediatest::WithService<Base> {
protected:
    // Returns a copy of the structure passed as argument 1 of the nth call. The test must have
    // given the entry's record size to the engine beforehand; otherwise the size check fails and a
    // zeroed record comes back.
    tagMMASRTPPARAMS SrtpRecord(const char* entry, size_t nth) {
        // The base class depends on a template parameter, so its members are found only through
        // this.
        auto bytes = this->engine->Record(this->CallIndex(entry, nth), 1);
        tagMMASRTPPARAMS record;
        memset(&record, 0, sizeof(record));
        // A fatal assertion needs a function returning void, so the size is checked without
        // leaving the function and the copy below tests it again.
        EXPECT_EQ(sizeof(record), bytes.size());
        if (bytes.size() == sizeof(record)) memcpy(&record, bytes.data(), sizeof(record));
        return record;
    }
};

using MediaChannelCryptoAudio = WithServiceRecords<mediatest::AudioEngineTest>;
using MediaChannelCryptoVideo = WithServiceRecords<mediatest::VideoEngineTest>;

// The three handles differ, so the first argument of an engine call tells which stream it was
// meant for.
void* const kAudioHandle = reinterpret_cast<void*>(0xA0);
void* const kVideoHandle = reinterpret_cast<void*>(0xB0);
void* const kDataHandle = reinterpret_cast<void*>(0xC0);

// Suite 1 with send keys produces a single engine call. It carries the suite's algorithm values
// together with the stored key, and the session then marks its send side as protected.
TEST_F(MediaChannelCryptoAudio, SendOnlySuiteOneSendsOneRecord) {
    engine->SetRecordSize("MMAEnableSrtpInfo", 1, sizeof(tagMMASRTPPARAMS));
    CMediaSession session;
    _MEDIA_CRYPTO_PARAMS keys = SrtpKeys(1, 0x3A, 30);
    // The keys are stored before the session has a handle, so the explicit call below is what
    // sends them.
    session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_TX, 0, &keys);
    session.SetAudioHandle(kAudioHandle);
    EXPECT_EQ(1u, session.setAudioSrtpParams());
    auto call = Only("MMAEnableSrtpInfo");
    EXPECT_EQ(reinterpret_cast<uint64_t>(kAudioHandle), call.args[0]);
    EXPECT_EQ(1u, call.args[2]) << "send side";
    const tagMMASRTPPARAMS record = SrtpRecord("MMAEnableSrtpInfo", 0);
    EXPECT_EQ(1u, record.ulCipherType);
    EXPECT_EQ(30u, record.ulCipherKeyLen);
    EXPECT_EQ(3u, record.ulAuthType);
    EXPECT_EQ(20u, record.ulAuthKeyLen);
    EXPECT_EQ(10u, record.ulAuthTagLen);
    EXPECT_EQ(3u, record.ulSecurityServices);
    // Index 29 is the last of the 30 key bytes and index 30 is the first one behind them.
    EXPECT_EQ(0x3A, record.aucKey[29]);
    EXPECT_EQ(0, record.aucKey[30]);
    EXPECT_EQ(11u, record.ulSrtpParamA);
    EXPECT_EQ(12u, record.ulSrtpParamB);
    EXPECT_EQ(1u, record.ulChangeMark);
    EXPECT_EQ(1u, session.GetAudioParamsPtr()->bSrtpSendOn);
    // No receive keys were set up, so that side stays unmarked and a later disable leaves it
    // alone.
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->bSrtpRecvOn);
    EXPECT_TRUE(HostLog::Get().Has("Audio strp send enable !"));
    EXPECT_FALSE(HostLog::Get().Has("\x3A\x3A")) << "keys are never logged";
}

// Compares the values the suites write: tag length 10 for suite 1, 4 for suite 2, and 0 for an
// unknown suite.
TEST_F(MediaChannelCryptoAudio, SuiteTwoDiffersOnlyInTheTag) {
    CMediaSession session;
    tagMMASRTPPARAMS one;
    tagMMASRTPPARAMS two;
    // Both records start with the same pattern, so fields that the suite does not write, and
    // padding as well, are equal in the byte comparison below.
    memset(&one, 0x55, sizeof(one));
    memset(&two, 0x55, sizeof(two));
    session.GetAudioParamsPtr()->stTrans.stSrtp.ulCryptoSuite = 1;
    session.getAudioSrtpParamsSuite(one);
    session.GetAudioParamsPtr()->stTrans.stSrtp.ulCryptoSuite = 2;
    session.getAudioSrtpParamsSuite(two);
    EXPECT_EQ(10u, one.ulAuthTagLen);
    EXPECT_EQ(4u, two.ulAuthTagLen);
    // Evens out the one expected difference; after that the two records must match byte for byte.
    two.ulAuthTagLen = one.ulAuthTagLen;
    EXPECT_EQ(0, memcmp(&one, &two, sizeof(one)));
    EXPECT_EQ(0x55555555u, one.ulCipherKeyLen) << "the key length is not part of the suite";
    session.GetAudioParamsPtr()->stTrans.stSrtp.ulCryptoSuite = 7;
    session.getAudioSrtpParamsSuite(one);
    EXPECT_EQ(0u, one.ulCipherType);
    EXPECT_EQ(0u, one.ulAuthTagLen);
}

// Without a handle, or with suite 0, the setup answers 0. With both present but SRTP switched off
// it answers 1, so that answer does not prove that keys went out.
TEST_F(MediaChannelCryptoAudio, NothingIsSentWithoutHandleOrSuite) {
    CMediaSession session;
    _MEDIA_CRYPTO_PARAMS keys = SrtpKeys(1, 0x3A, 30);
    session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX, 0, &keys);
    EXPECT_EQ(0u, session.setAudioSrtpParams());
    EXPECT_TRUE(HostLog::Get().Has("or m_pAudioHandle((nil)) is NULL") ||
                HostLog::Get().Has("or m_pAudioHandle(0) is NULL"));
    EXPECT_EQ(0u, session.setAudioSecsParams());
    session.SetAudioHandle(kAudioHandle);
    session.GetAudioParamsPtr()->stTrans.stSrtp.ulCryptoSuite = 0;
    EXPECT_EQ(0u, session.setAudioSrtpParams());
    session.GetAudioParamsPtr()->stTrans.stSrtp.ulCryptoSuite = 1;
    session.GetAudioParamsPtr()->stTrans.ulSrtp = 0;
    EXPECT_EQ(1u, session.setAudioSrtpParams()) << "the stream's SRTP switch is off: applied, nothing sent";
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->bSrtpSendOn);
    // Neither direction is marked as protected, so there is nothing to switch back and no engine
    // call follows.
    session.DisableAudioSrtp(0x30003);
    // Engine calls arrive from the media thread, so an empty list means something only after the
    // thread had time to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(engine->CallsOf("MMAEnableSrtpInfo").empty());
    EXPECT_TRUE(engine->CallsOf("MMADisableSrtpSend").empty());
}

// Disabling follows the session's marks for running SRTP, not the keys it holds. A direction that
// is switched back loses its mark, key and key length, while the other one stays as it was.
TEST_F(MediaChannelCryptoAudio, DisableSwitchesBackOnlyTheDirectionsThatRunSrtpAndWipesTheirKeys) {
    CMediaSession session;
    _MEDIA_CRYPTO_PARAMS keys = SrtpKeys(1, 0x3A, 30);
    // Both sides get the same key, so the difference seen afterwards comes from the disable alone.
    session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_TXRX, 0, &keys);
    session.SetAudioHandle(kAudioHandle);
    // Set by hand, so that only the send side counts as running although both sides have keys.
    session.GetAudioParamsPtr()->bSrtpSendOn = 1;
    session.DisableAudioSrtp(0x30003);
    Only("MMADisableSrtpSend");
    EXPECT_TRUE(engine->CallsOf("MMADisableSrtpRecv").empty());
    const CMediaSrtpInfo& srtp = session.GetAudioParamsPtr()->stTrans.stSrtp;
    EXPECT_EQ(0u, session.GetAudioParamsPtr()->bSrtpSendOn);
    EXPECT_EQ(0, srtp.stLocal.aucKey[0]) << "the switched-back direction keeps no key";
    EXPECT_EQ(0u, srtp.stLocal.ulKeyLen);
    EXPECT_EQ(0x3A, srtp.stRemote.aucKey[0]) << "the other direction keeps its key";
    EXPECT_EQ(1u, srtp.ulCryptoSuite) << "the audio suite stays";
    // Now the receive side is the only one marked. The first call below is ignored and the second
    // switches receive back, without sending another disable for the send side.
    session.GetAudioParamsPtr()->bSrtpRecvOn = 1;
    session.DisableAudioSrtp(0x10000); // not a direction switch
    session.DisableAudioSrtp(3);
    Only("MMADisableSrtpRecv");
    EXPECT_EQ(1u, engine->CallsOf("MMADisableSrtpSend").size());
}

// When the audio stream is already open, storing SECS keys passes them to the engine within
// SetCryptoInfo itself, with no separate setup call.
TEST_F(MediaChannelCryptoAudio, SecsGoesOutAtOnceOnAnOpenStream) {
    engine->SetRecordSize("MMAEnableSecsInfo", 2, sizeof(tagMMASECSPARAMS));
    CMediaSession session;
    session.SetAudioHandle(kAudioHandle);
    // Handle and open mark must be in place before SetCryptoInfo, because the test makes no later
    // call that would send the keys.
    session.GetAudioParamsPtr()->ulAudioOpened = 1;
    _MEDIA_CRYPTO_PARAMS secs;
    memset(&secs, 0, sizeof(secs));
    secs.enCryptoType = MEDIA_CRYPTO_SECS;
    secs.unCrypto.stSecs.ulSecsParamA = 4;
    secs.unCrypto.stSecs.ulSecsKeyLenA = 16;
    memset(secs.unCrypto.stSecs.aucSecsKeyA, 0x44, 16);
    session.SetCryptoInfo(MEDIA_TYPE_AUDIO, MEDIA_DIR_RX, 0x61, &secs);
    auto call = Only("MMAEnableSecsInfo");
    // The fourth argument of SetCryptoInfo travels to the engine unchanged.
    EXPECT_EQ(0x61, static_cast<int32_t>(call.args[1]));
    EXPECT_EQ(0u, call.args[3]) << "receive side";
    auto bytes = engine->Record(CallIndex("MMAEnableSecsInfo"), 2);
    ASSERT_EQ(sizeof(tagMMASECSPARAMS), bytes.size());
    tagMMASECSPARAMS record;
    memcpy(&record, bytes.data(), sizeof(record));
    EXPECT_EQ(4u, record.ulSecsParamA);
    EXPECT_EQ(16u, record.ulSecsKeyLenA);
    // The last of the 16 key bytes, so the whole key was copied.
    EXPECT_EQ(0x44, record.aucSecsKeyA[15]);
}

// The main video and the data stream hold different suites, directions and key bytes. Applying
// SRTP to the data stream must take all three from its own parameters, and each check would show a
// value taken from the other stream.
TEST_F(MediaChannelCryptoVideo, DataStreamTakesItsOwnKeysAndSuite) {
    // The entry is registered with the video structure's size while the helper reads the audio
    // structure; its size check also confirms that both are equally large.
    engine->SetRecordSize("MMVEnableSrtpInfo", 1, sizeof(tagMMVSRTPPARAMS));
    CMediaSession session;
    _MEDIA_CRYPTO_PARAMS mainKeys = SrtpKeys(1, 0x11, 30);
    _MEDIA_CRYPTO_PARAMS dataKeys = SrtpKeys(2, 0x22, 30);
    session.SetCryptoInfo(MEDIA_TYPE_VIDEO, MEDIA_DIR_RX, 0, &mainKeys);
    session.SetCryptoInfo(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX, 0, &dataKeys);
    session.SetVideoHandle(kVideoHandle);
    session.SetDataHandle(kDataHandle);
    // The argument 1 selects the data stream, 0 the main video.
    EXPECT_EQ(1u, session.SetVideoSrtpParams(1));
    auto call = Only("MMVEnableSrtpInfo");
    EXPECT_EQ(reinterpret_cast<uint64_t>(kDataHandle), call.args[0]);
    EXPECT_EQ(1u, call.args[2]) << "the data stream's own direction: send";
    const tagMMASRTPPARAMS record = SrtpRecord("MMVEnableSrtpInfo", 0);
    EXPECT_EQ(4u, record.ulAuthTagLen) << "the data stream's suite 2";
    EXPECT_EQ(0x22, record.aucKey[0]);
    EXPECT_EQ(1u, session.GetDataParamsPtr()->bSrtpSendOn);
    // The main video has a handle and keys too, but it is not touched by this call.
    EXPECT_EQ(0u, session.GetVideoParamsPtr()->bSrtpSendOn);
    EXPECT_TRUE(HostLog::Get().Has("Data strp send enable !"));
    EXPECT_TRUE(HostLog::Get().Has("SetVideoSrtpParams bSilde 1 uiTransOption is 1"));
}

// Clearing needs a handle and works on the sides marked as protected. In contrast to the audio
// disable, which keeps its suite, it also sets the video's suite back to 0.
TEST_F(MediaChannelCryptoVideo, ClearSwitchesBackTheProtectedSideAndResetsTheSuite) {
    CMediaSession session;
    _MEDIA_CRYPTO_PARAMS keys = SrtpKeys(1, 0x11, 30);
    session.SetCryptoInfo(MEDIA_TYPE_VIDEO, MEDIA_DIR_TXRX, 0, &keys);
    // Storing keys for both directions has also set the stream's direction option to 3.
    EXPECT_EQ(3u, session.GetVideoTransOption());
    EXPECT_EQ(0u, session.ClearVideoSrtpParams(0)) << "no handle";
    EXPECT_TRUE(HostLog::Get().Has("ClearVideoSrtpParams: pVideo("));
    session.SetVideoHandle(kVideoHandle);
    // Marks just the receive side, so the send side must get no disable call and must keep its key
    // byte 0x11.
    session.GetVideoParamsPtr()->bSrtpRecvOn = 1;
    EXPECT_EQ(1u, session.ClearVideoSrtpParams(0));
    Only("MMVDisableSrtpRecv");
    EXPECT_TRUE(engine->CallsOf("MMVDisableSrtpSend").empty());
    const CMediaSrtpInfo& srtp = session.GetVideoParamsPtr()->stTrans.stSrtp;
    EXPECT_EQ(0u, srtp.ulCryptoSuite);
    EXPECT_EQ(0, srtp.stRemote.aucKey[0]);
    EXPECT_EQ(0u, srtp.stRemote.ulChanged);
    EXPECT_EQ(0x11, srtp.stLocal.aucKey[0]) << "the unprotected side's keys are left";
    EXPECT_TRUE(HostLog::Get().Has("Video strp recv disable !"));
}

// UpdateSrtp looks at the stream's SRTP switch: when it is on the stored keys are applied, and
// when it is off the protection is cleared.
TEST_F(MediaChannelCryptoVideo, UpdateSrtpAppliesOrClearsTheMainVideo) {
    engine->SetRecordSize("MMVEnableSrtpInfo", 1, sizeof(tagMMVSRTPPARAMS));
    CMediaSession session;
    session.SetVideoHandle(kVideoHandle);
    _MEDIA_CRYPTO_PARAMS keys = SrtpKeys(1, 0x11, 30);
    session.SetCryptoInfo(MEDIA_TYPE_VIDEO, MEDIA_DIR_TX, 0, &keys);
    EXPECT_EQ(0, session.UpdateSrtp(MEDIA_DIR_TX));
    auto call = Only("MMVEnableSrtpInfo");
    EXPECT_EQ(1u, call.args[2]);
    EXPECT_EQ(1u, session.GetVideoParamsPtr()->bSrtpCryptoEnabled);
    EXPECT_TRUE(HostLog::Get().Has(" Video m_bSrtp is 1 m_bVideoSrtpCryptoEnabled is 1"));

    // The second call asks for both directions, but only send was ever enabled, so a single send
    // disable follows.
    session.GetVideoParamsPtr()->stTrans.bSrtp = 0;
    EXPECT_EQ(0, session.UpdateSrtp(MEDIA_DIR_TXRX));
    Only("MMVDisableSrtpSend");
    EXPECT_EQ(0u, session.GetVideoParamsPtr()->bSrtpSendOn);
    EXPECT_EQ(0u, session.GetVideoParamsPtr()->stTrans.stSrtp.ulCryptoSuite);
}

// Keys for both directions lead to two engine calls, the send side before the receive side. An
// open encoder together with the handle is enough for the data stream to count as open.
TEST_F(MediaChannelCryptoVideo, SecsGoesOutOnTheOpenDataStream) {
    CMediaSession session;
    session.SetDataHandle(kDataHandle);
    session.GetDataParamsPtr()->bEncoderOpen = 1;
    _MEDIA_CRYPTO_PARAMS secs;
    memset(&secs, 0, sizeof(secs));
    secs.enCryptoType = MEDIA_CRYPTO_SECS;
    session.SetCryptoInfo(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TXRX, 0x62, &secs);
    // Waits for both calls, since the media thread may have recorded only the first when the test
    // gets here.
    ASSERT_EQ(2u, WaitCalls("MMVEnableSecsInfo", 2).size());
    auto calls = engine->CallsOf("MMVEnableSecsInfo");
    EXPECT_EQ(1u, calls[0].args[3]) << "send first";
    EXPECT_EQ(0x62u, calls[1].args[1]);
    EXPECT_EQ(0u, calls[1].args[3]);
}

// ---- The service's templates ----

using MediaServiceObject = MediaChannelParamsTest;

// The service's parameter getters copy the current configuration into the templates, so values
// changed after the service was built are still seen. A new session takes its parameters from
// these refreshed templates.
TEST_F(MediaServiceObject, TemplatesAreRefreshedFromTheConfiguration) {
    CMediaService service;
    CMediaServiceConfig& config = *service.GetConfigPtr();
    config.audioPorts = {10000, 10100};
    config.icpAudioPorts = {11000, 11100};
    config.audioQos = 0x12345;
    // Byte 35 is the last byte of the 32-bit word 8, since 8 * 4 + 3 = 35. On a little-endian
    // machine it is the top byte, which gives 0x09000000 below.
    config.aucAudioBlock[35] = 0x9;
    config.videoPorts = {20000, 20100};
    config.videoQos = 0x30007;
    config.video.arqLatency = 300;
    config.video.uiValue800 = 1400;
    config.video.uiMultiSliceMode = 2;
    config.auxPorts = {30000, 30100};
    config.auxQos = 5;
    config.aux.arqLatency = 150;
    config.aux.uiValue800 = 1300;
    config.aux.uiMultiSliceMode = 3;

    const CMediaAudioParams& audio = *service.GetAudioParamsPtr();
    // A port range is packed into one word, with the upper port in the high 16 bits and the lower
    // port in the low 16 bits.
    EXPECT_EQ((10100u << 16) | 10000u, audio.stTrans.stLocal.uiPortRange);
    EXPECT_EQ((11100u << 16) | 11000u, audio.stTrans.stIcpLocal.uiPortRange);
    EXPECT_EQ(0x2345, audio.stTrans.sNumber) << "the low 16 bits of the QoS value";
    EXPECT_EQ(0x09000000u, audio.aulTail[8]);
    const CMediaVideoParams& video = *service.GetVideoParamsPtr();
    EXPECT_EQ((20100u << 16) | 20000u, video.stTrans.stLocal.uiPortRange);
    // The configured 0x30007 is cut to 16 bits, which leaves 7.
    EXPECT_EQ(7, video.stTrans.sQos);
    EXPECT_EQ(300u, video.stEncoder.uiArqLatency);
    EXPECT_EQ(1400u, video.stTrans.uiMtu);
    EXPECT_EQ(2u, video.uiMultiSliceMode);
    const CMediaVideoParams& data = *service.GetDataParamsPtr();
    EXPECT_EQ((30100u << 16) | 30000u, data.stTrans.stLocal.uiPortRange);
    EXPECT_EQ(150u, data.stDecoder.uiArqLatency);
    EXPECT_EQ(1300u, data.stTrans.uiMtu);
    EXPECT_EQ(3u, data.uiMultiSliceMode);
    EXPECT_EQ(1u, data.bAux);

    // A later change reaches the next session.
    config.uiDataSwitch = 1;
    // The data template was already read with 1300, so the 1200 in the new session shows that
    // creation refreshes it again.
    config.aux.uiValue800 = 1200;
    uint32_t id = 0;
    ASSERT_EQ(0, service.CreateSession(1, 0, 0, &id));
    EXPECT_EQ(1200u, service.GetSessionById(id)->GetDataParamsPtr()->stTrans.uiMtu);
    // The main video's value was not changed again and arrives as first configured.
    EXPECT_EQ(2u, service.GetSessionById(id)->GetVideoParamsPtr()->uiMultiSliceMode);
}

} // namespace
