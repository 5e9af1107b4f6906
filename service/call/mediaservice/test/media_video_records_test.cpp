// The video records: call-video layouts, class defaults, the copies into the engine records, the capability lists.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>

#include "MediaVideoDefine.h"

namespace {

// Pins the byte layout of the video engine records and checks how the settings classes fill them.
// A copy test starts from a zeroed record, changes fields of a class object, calls Copy and reads
// the record back by field name or, through WordAt, by byte offset. Zeroing matters because Copy
// can leave fields alone, and a 0 or a value set beforehand then shows what was not written. The
// last group fills capability lists from plain records and checks order, ownership and clearing.
// The tests share no state, so they can run in any order.
template <class T>
T Zeroed() {
    T record;
    memset(&record, 0, sizeof(record));
    return record;
}

// Reads by offset and not by field name, so a default is checked at the place the layout test
// fixes. The bytes are copied, which works for any alignment. The caller must keep offset + 4
// within the record: 752 is the last valid offset in the 756-byte codec record.
template <class T>
uint32_t WordAt(const T& record, size_t offset) {
    uint32_t word = 0;
    memcpy(&word, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof(word));
    return word;
}

TEST(MediaVideoRecords, FixedLayouts) {
    EXPECT_EQ(16u, sizeof(tagMMVRECT));
    // The total alone would not notice two fields of equal size changing places, so single offsets
    // are pinned as well. The name runs from 4 to 36, which is 32 bytes with its terminator.
    EXPECT_EQ(756u, sizeof(tagMMVCODEC));
    EXPECT_EQ(4u, offsetof(tagMMVCODEC, acCodecName));
    EXPECT_EQ(36u, offsetof(tagMMVCODEC, uiPayloadType));
    EXPECT_EQ(76u, offsetof(tagMMVCODEC, usDecPtNum));
    EXPECT_EQ(78u, offsetof(tagMMVCODEC, ausDecProtocol));
    EXPECT_EQ(444u, offsetof(tagMMVCODEC, ucFecIRedRate));
    // Two one-byte fields at 444 and 445 are followed by a float at 448, so bytes 446 and 447 are
    // padding. A new one-byte field there would keep the later offsets; a wider one would move
    // them.
    EXPECT_EQ(445u, offsetof(tagMMVCODEC, ucFecXRedRate));
    EXPECT_EQ(448u, offsetof(tagMMVCODEC, fLossRate));
    EXPECT_EQ(452u, offsetof(tagMMVCODEC, uiArqLatency));
    EXPECT_EQ(472u, offsetof(tagMMVCODEC, ullAuxFormatCap));
    EXPECT_EQ(748u, offsetof(tagMMVCODEC, uiCodecExt1));
    EXPECT_EQ(752u, offsetof(tagMMVCODEC, bEnableCrop));
    EXPECT_EQ(156u, sizeof(tagMMVTRANS));
    EXPECT_EQ(4u, offsetof(tagMMVTRANS, uiIpType));
    EXPECT_EQ(48u, offsetof(tagMMVTRANS, acRemoteAddr));
    EXPECT_EQ(90u, offsetof(tagMMVTRANS, usRemotePort));
    EXPECT_EQ(92u, offsetof(tagMMVTRANS, usRemoteRtcpPort));
    EXPECT_EQ(128u, offsetof(tagMMVTRANS, uiMtu));
    EXPECT_EQ(132u, offsetof(tagMMVTRANS, bEnableRtcpIFrame));
    EXPECT_EQ(336u, sizeof(tagMMVRECORDPARAMS));
    EXPECT_EQ(68u, sizeof(tagMMVPREOPENPARAMS));
    EXPECT_EQ(264u, sizeof(tagMMVCAPTURECAPS));
    EXPECT_EQ(24u, sizeof(tagMMVCODECCAPS));
    EXPECT_EQ(12u, sizeof(_tagMMVCAPS));
    EXPECT_EQ(3404u, sizeof(tagMMV_SVC_RESOLUTION_TABLE));
    EXPECT_EQ(196u, sizeof(tagMMV_SVC_TMMBR_SET_TABLE));
    // Records holding pointers: the fields up to the first pointer keep their offsets, pointers are pointer-sized.
    EXPECT_EQ(8u, offsetof(tagMMVDEVICE, uiVideoOrient));
    // The size of a pointer depends on the platform, so it is compared with sizeof(void*) and no
    // total is pinned for these records.
    EXPECT_EQ(sizeof(void*), sizeof(tagMMVDEVICE::SarvoAuxSendFunc));
    EXPECT_EQ(sizeof(void*), sizeof(tagMMVRENDER::hRender));
    EXPECT_EQ(sizeof(void*), sizeof(tagMMVOPENPARAMS::pPreOpenSocket));
    EXPECT_EQ(0u, offsetof(tagMMVOPENPARAMS, stDevice));
    // The start of the encoder part depends on the pointers before it, so the distance is checked
    // instead: the decoder follows exactly 756 bytes later, the size of one codec record, and the
    // transport another 756 after that.
    EXPECT_EQ(offsetof(tagMMVOPENPARAMS, stEncoder) + 756, offsetof(tagMMVOPENPARAMS, stDecoder));
    EXPECT_EQ(offsetof(tagMMVOPENPARAMS, stDecoder) + 756, offsetof(tagMMVOPENPARAMS, stTrans));
    EXPECT_EQ(60u, sizeof(tagMMVOPENPARAMS::stSvcSendParams));
}

TEST(MediaVideoRecords, DefaultCodecCopy) {
    CMediaVideoCodec codec;
    auto record = Zeroed<tagMMVCODEC>();
    // The target comes first and the source second; the tests pass the object itself as its own
    // source.
    codec.Copy(&record, &codec);
    EXPECT_EQ(256u, WordAt(record, offsetof(tagMMVCODEC, uiBitRate)));
    EXPECT_EQ(64u, record.uiEncMinBitrate);
    EXPECT_EQ(1500u, record.uiEncMaxBitrate);
    EXPECT_EQ(15u, record.usFrameRate);
    EXPECT_EQ(1u, record.uiMinFramerate);
    EXPECT_EQ(200u, WordAt(record, 452));
    EXPECT_EQ(66u, record.usProfile);
    EXPECT_EQ(10u, record.usKeyInterval);
    EXPECT_EQ(1u, record.uiClarityFluencyPolicy);
    // Read as single bytes, because a 32-bit read at 444 would mix both rates with the padding
    // behind them.
    EXPECT_EQ(64u, reinterpret_cast<const uint8_t*>(&record)[444]);
    EXPECT_EQ(64u, reinterpret_cast<const uint8_t*>(&record)[445]);
    float loss = 0;
    // The bits are copied into a float. Read as an integer, 20.0 would show up as 0x41A00000.
    memcpy(&loss, reinterpret_cast<const uint8_t*>(&record) + 448, sizeof(loss));
    EXPECT_FLOAT_EQ(20.0f, loss);
    // The 64-bit field at 472 is checked in halves: the low one is all ones and the high one is 0.
    // A default of -1 widened with its sign would fill the high half too.
    EXPECT_EQ(0xFFFFFFFFu, WordAt(record, 472));
    EXPECT_EQ(0u, WordAt(record, 476));
    EXPECT_EQ(2u, WordAt(record, 748));
    EXPECT_EQ(1u, WordAt(record, 752));
    EXPECT_EQ(0u, record.bSarvoAux);
    EXPECT_EQ('\0', record.acCodecName[0]);
    EXPECT_EQ(0u, record.uiEncExtParam);
}

TEST(MediaVideoRecords, CodecCopyRules) {
    // Usage 3 sets the flag and the default usage 4 does not. An encrypt bandwidth of 0 keeps the
    // default rate of 256, while 384 takes its place.
    struct Case {
        const char* name;
        uint32_t usage;
        uint32_t encrypt;
        uint32_t wantSarvoAux;
        uint32_t wantBitRate;
    } cases[] = {
        {"projection aux", 3, 0, 1, 256},
        {"default usage", 4, 0, 0, 256},
        {"encrypt rate replaces bit rate", 4, 384, 0, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaVideoCodec codec;
        codec.uiCodecUsage = c.usage;
        codec.uiEncryptBandwidth = c.encrypt;
        auto record = Zeroed<tagMMVCODEC>();
        codec.Copy(&record, &codec);
        EXPECT_EQ(c.wantSarvoAux, record.bSarvoAux);
        EXPECT_EQ(c.wantBitRate, record.uiBitRate);
    }
}

TEST(MediaVideoRecords, CodecListsAreClamped) {
    CMediaVideoCodec codec;
    // The count claims 20 entries but the record takes 18, so the last one copied is index 17 with
    // 96 + 17 = 113.
    codec.usDecPtNum = 20;
    for (uint16_t i = 0; i < MMV_DEC_LIST_MAX; ++i) {
        codec.ausDecPt[i] = static_cast<uint16_t>(96 + i);
        codec.auiDecFrameRate[i] = 30;
    }
    // Nine steps are claimed and four are taken, so index 3 is the last one checked.
    codec.uiResolutionAdjNum = 9;
    for (auto& step : codec.astResolutionAdj) {
        memset(step.aucFormat, 'f', sizeof(step.aucFormat));
        step.uiBitRate1 = 100;
        step.uiBitRate2 = 200;
        // These bytes exist in the class's step but not in the record's. A copy made with the size
        // of the class's step would carry 0xEE into the record; uiCodecExt1 still being 2 shows
        // that it did not happen.
        memset(step.aucOwn, 0xEE, sizeof(step.aucOwn));
    }
    auto record = Zeroed<tagMMVCODEC>();
    codec.Copy(&record, &codec);
    EXPECT_EQ(18u, record.usDecPtNum);
    EXPECT_EQ(113u, record.ausDecPt[17]);
    EXPECT_EQ(30u, record.auiDecFrameRate[17]);
    EXPECT_EQ(4u, record.uiResolutionAdjNum);
    EXPECT_EQ(200u, record.astResolutionAdj[3].uiBitRate2);
    EXPECT_EQ('f', static_cast<char>(record.astResolutionAdj[3].aucFormat[15]));
    EXPECT_EQ(2u, record.uiCodecExt1) << "the class's own bytes stay out of the record";

    // With SVC the decoder lists stay as they were and the streams are cut to 7.
    codec.bSvc = 1;
    codec.uiSvcStreamNum = 9;
    codec.uiSvcParam = 5;
    for (auto& stream : codec.astSvcStream) stream.auiWord[0] = 7;
    auto svc = Zeroed<tagMMVCODEC>();
    // The class still claims 20 decoder entries, so finding 3 afterwards means that the count was
    // not written at all.
    svc.usDecPtNum = 3;
    codec.Copy(&svc, &codec);
    EXPECT_EQ(3u, svc.usDecPtNum);
    EXPECT_EQ(0u, svc.ausDecPt[0]);
    EXPECT_EQ(7u, svc.uiSvcStreamNum);
    EXPECT_EQ(7u, svc.astSvcStream[6].auiWord[0]);
    EXPECT_EQ(5u, svc.uiSvcParam);
}

TEST(MediaVideoRecords, TextsThatDoNotFitLeaveTheFieldEmpty) {
    CMediaVideoCodec codec;
    // 32 letters fill the whole field and leave no room for the terminator. Such a text is
    // dropped, not cut to 31 letters.
    codec.strCodecName = std::string(32, 'n');
    auto record = Zeroed<tagMMVCODEC>();
    // Set beforehand so that the empty name must come from Copy clearing the field and not from
    // the zeroed record.
    record.acCodecName[0] = 'x';
    codec.Copy(&record, &codec);
    EXPECT_EQ('\0', record.acCodecName[0]);
    codec.strCodecName = "H264";
    // The same record is filled again: a name that was refused leaves nothing behind that stops a
    // later one.
    codec.Copy(&record, &codec);
    EXPECT_STREQ("H264", record.acCodecName);

    CMediaVideoDevice device;
    device.uiFlag = 4;
    device.uiCaptureId = 2;
    device.m_uiUniDeviceID = 77;
    // A file name that is too long empties just its own field; the flag and the ids of the same
    // device are still copied.
    device.strFileInName = std::string(300, 'p');
    auto dev = Zeroed<tagMMVDEVICE>();
    device.Copy(&dev, &device);
    EXPECT_EQ('\0', dev.acFileInName[0]);
    EXPECT_EQ(4u, dev.uiFlag);
    EXPECT_EQ(2u, dev.uiCaptureId);
    EXPECT_EQ(77u, dev.uniDeviceId);
}

TEST(MediaVideoRecords, NullRecordsWriteNothing) {
    CMediaVideoCodec codec;
    // A null target must return without writing, and a null source must leave the target as it
    // was. The first is checked by getting past the call, the second by the bit rate staying 0
    // where the class default would give 256.
    codec.Copy(nullptr, &codec);
    auto record = Zeroed<tagMMVCODEC>();
    codec.Copy(&record, nullptr);
    EXPECT_EQ(0u, record.uiBitRate);
    CMediaVideoDevice device;
    device.Copy(nullptr, &device);
    CMediaVideoRender render;
    render.Copy(nullptr, &render);
    CMediaVideoTrans trans;
    trans.Copy(nullptr, &trans);
    CMediaVideoParams params;
    // 0x1F is the widest mask used in these tests, so the null check has to come before any part
    // is picked.
    params.Copy(nullptr, &params, 0x1F);
    CMediaVideoRecordParams rec;
    rec.Copy(nullptr, &rec);
}

TEST(MediaVideoRecords, TransportCopy) {
    // The type of the remote address decides, as the local one is IPv4 in all three cases. A type
    // that is neither, here 5, ends up as 2 like IPv4.
    struct Case {
        const char* name;
        uint32_t remoteType;
        uint32_t wantIpType;
    } cases[] = {{"IPv4", MEDIA_ADDR_IPV4, 2}, {"IPv6", MEDIA_ADDR_IPV6, 23}, {"other", 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaVideoTrans trans;
        trans.stLocal.strAddr = "10.0.0.1";
        trans.stLocal.uiAddrType = MEDIA_ADDR_IPV4;
        trans.stLocal.usRtpPort = 5000;
        trans.stLocal.usRtcpPort = 5001;
        // The address is copied as text and not matched against the type: the same "fe80::1"
        // arrives in the IPv4 case too.
        trans.stRemote.strAddr = "fe80::1";
        trans.stRemote.uiAddrType = c.remoteType;
        trans.stRemote.usRtpPort = 6000;
        trans.stRemote.usRtcpPort = 6001;
        trans.stRemote.uiIpv6Word = 3;
        auto record = Zeroed<tagMMVTRANS>();
        trans.Copy(&record, &trans);
        EXPECT_EQ(c.wantIpType, WordAt(record, 4));
        EXPECT_STREQ("10.0.0.1", record.acLocalAddr);
        EXPECT_STREQ("fe80::1", record.acRemoteAddr);
        EXPECT_EQ(5000u, record.usLocalPort);
        EXPECT_EQ(6000u, record.usRemotePort);
        EXPECT_EQ(6001u, record.usRemoteRtcpPort);
        EXPECT_EQ(3u, record.uiRemoteScope);
        EXPECT_EQ(-1, record.iQos) << "sign-extended, not 65535";
        // The words at 128 and 132 are uiMtu and bEnableRtcpIFrame. The test sets neither, so 1500
        // and 1 are class defaults.
        EXPECT_EQ(1500u, WordAt(record, 128));
        EXPECT_EQ(1u, WordAt(record, 132));
    }
    CMediaVideoTrans trans;
    trans.uiKeyFrameType = 2;
    auto record = Zeroed<tagMMVTRANS>();
    trans.Copy(&record, &trans);
    EXPECT_EQ(0u, record.uiKeyFrameType) << "only 1 passes as 1";
}

TEST(MediaVideoRecords, RenderCopy) {
    CMediaVideoRender render;
    render.uiFlag = 0x1F;
    int window = 0;
    // The address of a local int stands in for a window. Just the pointer is copied, so the record
    // does not keep the window alive.
    render.hRender = &window;
    render.acName = "remote";
    render.uiDisplayType = 2;
    render.uiMirror = 1;
    render.uiRotate = 90;
    auto record = Zeroed<tagMMVRENDER>();
    render.Copy(&record, &render);
    EXPECT_EQ(0x1Fu, record.uiFlag);
    EXPECT_EQ(&window, record.hRender);
    // No rectangle is set above, so 640 and 480 are defaults; both rectangles of the record get
    // them.
    EXPECT_EQ(640u, record.stRect.uiWidth);
    EXPECT_EQ(480u, record.stSecondRect.uiHeight);
    EXPECT_STREQ("remote", record.acName);
    EXPECT_EQ(2u, record.uiDisplayType);
    EXPECT_EQ(1u, record.uiMirror);
    EXPECT_EQ(90u, record.uiRotate);
}

TEST(MediaVideoRecords, OpenRecordMaskAndMediaType) {
    // Without aux the type is 1, whatever the usage. With aux it is 4 if a codec picked by the
    // mask has usage 3, and 2 otherwise: mask 0x4 with usage 3 gives 4, but mask 0x1 picks no
    // codec and gives 2 for the same usage.
    struct Case {
        const char* name;
        uint32_t aux;
        uint32_t usage;
        uint32_t mask;
        uint32_t wantType;
    } cases[] = {
        {"main video", 0, 3, 0x1F, 1},         {"projection aux encoder", 1, 3, 0x4, 4},
        {"aux encoder usage 4", 1, 4, 0x4, 2}, {"aux decoder usage 3", 1, 3, 0x8, 4},
        {"aux without codec", 1, 3, 0x1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaVideoParams params;
        params.bAux = c.aux;
        // Encoder and decoder get the same usage, so the mask alone decides whether it counts.
        params.stEncoder.uiCodecUsage = c.usage;
        params.stDecoder.uiCodecUsage = c.usage;
        auto record = Zeroed<tagMMVOPENPARAMS>();
        params.Copy(&record, &params, c.mask);
        EXPECT_EQ(c.wantType, record.enMediaType);
    }
}

TEST(MediaVideoRecords, OpenRecordDecoderOnlyMask) {
    CMediaVideoParams params;
    int socket = 0, user = 0;
    params.pPreOpenSocket = &socket;
    params.pUserData = &user;
    params.stDecoder.uiPayloadType = 106;
    params.stEncoder.uiPayloadType = 107;
    params.stRemoteRender.uiMirror = 1;
    params.stLocalRender.uiMirror = 1;
    // The class holds the render value first and the SSRC second, so entry 6 is {106, 206}. The
    // record has them the other way round, and a plain memory copy would swap them.
    for (uint32_t i = 0; i < MMV_SVC_STREAM_MAX; ++i) params.astSvcRender[i] = {100 + i, 200 + i};
    params.uiCallId = 9;
    params.auiChanParam[2] = 1;
    params.uiHarqId = 3;
    params.uiKeepAliveInterval = 15;
    params.stSvcSendParams[14] = 0xABCD;
    params.stDevice.uiFlag = 1;
    params.stTrans.stRemote.usRtpPort = 7000;
    auto record = Zeroed<tagMMVOPENPARAMS>();
    // A mark that differs from the 107 in the class, so a write to the encoder part would show.
    record.stEncoder.uiPayloadType = 55;
    // Bit 0x8 picks the decoder and brings the remote render along, while the local render stays
    // out. The device, the transport, the call fields and the pointers are copied even though this
    // mask does not pick them.
    params.Copy(&record, &params, 0x8);
    // The record holds the same addresses as the class, so the objects behind them must live as
    // long as the record is used.
    EXPECT_EQ(&socket, record.pPreOpenSocket);
    EXPECT_EQ(&user, record.pUserData);
    EXPECT_EQ(106u, record.stDecoder.uiPayloadType);
    EXPECT_EQ(55u, record.stEncoder.uiPayloadType) << "the encoder is left as it was";
    EXPECT_EQ(1u, record.stRemoteRender.uiMirror);
    EXPECT_EQ(0u, record.stLocalRender.uiMirror);
    EXPECT_EQ(206u, record.astSvcRender[6].uiSsrc) << "SSRC first in the record";
    EXPECT_EQ(106u, record.astSvcRender[6].uiRender);
    EXPECT_EQ(9u, record.uiCallId);
    EXPECT_EQ(1u, record.auiChanParam[2]);
    EXPECT_EQ(3u, record.uiHarqId);
    EXPECT_EQ(15u, record.uiKeepAliveInterval);
    EXPECT_EQ(0xABCDu, record.stSvcSendParams[14]);
    EXPECT_EQ(1u, record.stDevice.uiFlag);
    EXPECT_EQ(7000u, record.stTrans.usRemotePort);
}

TEST(MediaVideoRecords, RecordAndSnapCopies) {
    CMediaVideoRecordParams rec;
    EXPECT_EQ(0u, rec.stRect1.uiWidth) << "the recording rectangles start all zero";
    rec.strFileName = "/tmp/rec.mp4";
    // 40 letters do not fit the format field, which ends up empty while the file name beside it is
    // copied.
    rec.strFormat = std::string(40, 'x');
    auto record = Zeroed<tagMMVRECORDPARAMS>();
    rec.Copy(&record, &rec);
    EXPECT_STREQ("/tmp/rec.mp4", record.acFileName);
    EXPECT_EQ('\0', record.acFormat[0]);
    EXPECT_EQ(2u, record.uiRecordParam1);
    EXPECT_EQ(1u, record.uiRecordParam2);
    EXPECT_EQ(2u, record.uiRecordParam3);

    CMediaVideoSnapParams snap;
    snap.strFilePath = "/tmp/a.jpg";
    tagMMVSNAPPARAMS s = {};
    snap.Copy(&s, &snap);
    // The record points into the string of the snap object and has no copy. It is valid as long as
    // that object lives and its path is not changed.
    EXPECT_EQ(snap.strFilePath.c_str(), s.pcFilePath);
    EXPECT_EQ(2u, s.uiSnapParam);

    CMediaVideoArsSwitch ars;
    EXPECT_EQ(0xFFFFu, ars.auiSwitch[0]);
    EXPECT_EQ(0u, ars.auiSwitch[5]);
    CMediaVideoParams params;
    EXPECT_EQ(0xFFFFFFFFu, params.uiComponentSwitch);
    // This default is the "default usage" case of the copy rules above: a fresh encoder does not
    // set bSarvoAux.
    EXPECT_EQ(4u, params.stEncoder.uiCodecUsage);
}

// ---- Capability lists ----

TEST(MediaVideoCapsList, DeviceListKeepsOrderDuplicatesAndCount) {
    CMediaVideoDeviceCapsList list;
    auto caps = Zeroed<tagMMVCAPTURECAPS>();
    strcpy(caps.acName, "cam");
    caps.uiDeviceID = 42;
    // The list takes the values and not the address: the same record is changed and added again
    // below, yet the first entry keeps "cam".
    list.AddDeviceCaps(&caps);
    caps.uiOrientation = 1;
    caps.acName[0] = '\0';
    list.AddDeviceCaps(&caps);
    // Set by hand, because Clear empties the items but does not touch this count. After Clear it
    // still says 2, so it must not be used as the number of items.
    list.uiCount = 2;
    ASSERT_EQ(2u, list.items.size());
    EXPECT_EQ("cam", list.items[0]->strName);
    // The second entry has the same device id 42 as the first; equal ids are kept as two entries
    // and not merged.
    EXPECT_EQ(42u, list.items[1]->uiDeviceID);
    EXPECT_EQ("", list.items[1]->strName);
    EXPECT_EQ(1u, list.items[1]->uiOrientation);
    list.Clear();
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(2u, list.uiCount) << "the filler sets the count";
}

TEST(MediaVideoCapsList, CodecFlagsStayApart) {
    CMediaVideoCodecCapsList list;
    auto caps = Zeroed<tagMMVCODECCAPS>();
    memset(caps.acName, 'H', sizeof(caps.acName)); // no terminator: read up to the field's end
    caps.uiPt = 106;
    caps.usHdDecoder = 1;
    // Returns the entry just added, so its values can be read without searching the list. The test
    // does not delete it.
    CMediaVideoCodecCaps* item = list.AddCodecCaps(&caps);
    EXPECT_EQ(std::string(16, 'H'), item->strName);
    EXPECT_EQ(106u, item->uiPt);
    // Just the decoder flag was set, so a 1 here would mean that the two flags got mixed up.
    EXPECT_EQ(0u, item->usHdEncoder);
    EXPECT_EQ(1u, item->usHdDecoder);
}

TEST(MediaVideoCapsList, CaptureInfoOwnsItsSets) {
    CMediaVideoCaptureInfo info;
    // Index 2 is left out on purpose for the null insert below, which must not create an entry.
    for (uint32_t index : {0u, 1u, 3u}) {
        auto* set = new CMediaVideoCapsSet();
        set->strName = "cam" + std::to_string(index);
        _tagMMVCAPS format = {1280, 720, 30};
        // The format is copied: the same local variable is changed and pushed again, and the first
        // item still reads 1280.
        set->pushBack(&format);
        format = {640, 360, 15};
        set->pushBack(&format);
        info.insert(index, set);
    }
    auto* replacement = new CMediaVideoCapsSet();
    info.insert(1, replacement); // the old set is deleted (no leak under the sanitizers)
    info.insert(2, nullptr);
    // Three entries remain, 0, 1 and 3: the second insert at 1 replaced a set and added none, and
    // the null at 2 was ignored.
    ASSERT_EQ(3u, info.mapCapsSet.size());
    EXPECT_EQ(replacement, info.mapCapsSet[1]);
    CMediaVideoCapsSet* set = info.mapCapsSet[3];
    ASSERT_EQ(2u, set->items.size());
    EXPECT_EQ(1280u, set->items[0]->uiWidth);
    EXPECT_EQ(15u, set->items[1]->uiMaxFps);
    // Empties the formats of the set but keeps its name, so the set can be filled again for the
    // same camera.
    set->clear();
    EXPECT_EQ("cam3", set->strName);
    // The test deletes no set itself, as they belong to info once inserted. The pointer in set is
    // therefore not used after this call.
    info.clear();
    EXPECT_TRUE(info.mapCapsSet.empty());
}

} // namespace
