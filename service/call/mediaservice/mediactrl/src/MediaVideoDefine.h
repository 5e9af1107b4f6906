// The media service's video records, their conversions into the call-video library's records, and the video
// capability lists.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "MediaAudioRecords.h"
#include "MediaRecords.h"
#include "kelto_call_mediaservice.h"
#include "kelto_mmv_records.h"

class CMediaVideoRect {
public:
    void Copy(tagMMVRECT* pDest, const CMediaVideoRect* pSrc) const;

    uint32_t uiX = 0;
    uint32_t uiY = 0;
    uint32_t uiWidth = 640;
    uint32_t uiHeight = 480;
};

class CMediaVideoRender {
public:
    void Copy(tagMMVRENDER* pDest, const CMediaVideoRender* pSrc) const;

    uint32_t uiFlag = 0;
    void* hRender = nullptr;
    CMediaVideoRect stRect;
    CMediaVideoRect stSecondRect;
    std::string acName;
    uint32_t uiDisplayType = 0;
    uint32_t uiMirror = 0;
    uint32_t uiRotate = 0;
};

class CMediaVideoDevice {
public:
    void Copy(tagMMVDEVICE* pDest, const CMediaVideoDevice* pSrc) const;

    uint32_t uiFlag = 0;
    uint32_t uiCaptureId = 0;
    uint32_t uiVideoOrient = 0;
    uint32_t uiReserved = 0;
    PFN_MMV_SARVO_AUX_SEND SarvoAuxSendFunc = nullptr;
    uint32_t uiDataParam = 0;
    uint32_t m_uiUniDeviceID = 0;
    std::string strFileInName;
    uint32_t uiRotation = 0;
    uint32_t uiDeviceFlags = 0;          // bit 0x20: a rotation was given
    void* pResolutionFunc = nullptr;
    PFN_MMV_CAPTURE_DATA pCaptureFunc = nullptr;  // a screen source's capture function
    // The rotations the caller gives for each negotiated orientation type (1 portrait, 3 seascape, others
    // landscape), taken when a camera request names no rotation.
    uint32_t uiPortraitRotation = 0;
    uint32_t uiLandscapeRotation = 0;
    uint32_t uiSeascapeRotation = 0;
};

// Device type bits: 1 camera, 4 input file; the whole value 16 a screen source whose capture index holds the
// caller's capture-function value.
constexpr uint32_t MEDIA_VIDEO_DEVICE_CAMERA = 0x1;
constexpr uint32_t MEDIA_VIDEO_DEVICE_FILE = 0x4;
constexpr uint32_t MEDIA_VIDEO_DEVICE_SCREEN = 16;
constexpr uint32_t MEDIA_VIDEO_ROTATION_GIVEN = 0x20;

// Source kind of a codec that marks the projection auxiliary stream.
constexpr uint32_t MEDIA_VIDEO_USAGE_SARVO_AUX = 3;

// One resolution step as the session keeps it (32 bytes; the last 8 are its own).
struct CMediaVideoResolutionAdj {
    uint8_t aucFormat[16];
    uint32_t uiBitRate1;
    uint32_t uiBitRate2;
    uint8_t aucOwn[8];
};

class CMediaVideoCodec {
public:
    void Copy(tagMMVCODEC* pDest, const CMediaVideoCodec* pSrc) const;

    uint32_t uiChanParam = 0;      // encoder mode of the channel record; 1 on the main video: local preview
    uint32_t uiCodecUsage = 4;     // source kind; 3: projection auxiliary stream
    uint32_t uiCodecType = 0;      // 0 H.264, 1 H.263, 2 H.265
    uint32_t uiFlag = 0;
    std::string strCodecName;
    uint32_t uiPayloadType = 0;
    uint16_t usCodecOption = 0;
    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
    uint32_t uiCapWidth = 0;
    uint32_t uiCapHeight = 0;
    uint32_t uiCapFrameRate = 0;
    uint16_t usReserved = 0;
    uint32_t uiMinWidth = 0;
    uint32_t uiMinHeight = 0;
    uint32_t uiBitRate = 256;
    uint32_t uiEncMinBitrate = 64;
    uint32_t uiEncMaxBitrate = 1500;
    uint32_t uiReserved1 = 512;
    uint16_t usFrameRate = 15;
    uint32_t uiMinFramerate = 1;
    uint32_t uiArqLatency = 200;
    uint32_t uiEncryptBandwidth = 0; // non-zero: the bit rate of an encrypted stream
    uint16_t usProfile = 66;
    uint16_t usProfileLevel = 0;
    uint8_t ucPacketMode = 0;
    uint64_t ullAuxFormatCap = 0x00000000FFFFFFFFull;
    uint32_t bIsVirtual = 0;
    uint32_t uiLineBandWidth = 0;
    uint32_t uiPeerParam2 = 0;
    uint32_t bPeerIsMCU = 0;
    uint32_t bPeerIsQXBox = 0;
    uint32_t uiComplexityCtrl = 0;
    uint32_t uiFirResponeInterval = 0;
    uint32_t uiExtParam1 = 0;
    uint32_t uiExtParam2 = 0;
    uint16_t ausDecProfile[MMV_DEC_LIST_MAX] = {};
    uint16_t ausDecPt[MMV_DEC_LIST_MAX] = {};
    uint16_t ausDecProtocol[MMV_DEC_LIST_MAX] = {};
    uint32_t auiDecWidth[MMV_DEC_LIST_MAX] = {};
    uint32_t auiDecHeight[MMV_DEC_LIST_MAX] = {};
    uint32_t auiDecFrameRate[MMV_DEC_LIST_MAX] = {};
    uint16_t usDecPtNum = 0;
    uint32_t uiReserved2 = 0;
    uint32_t uiArq = 0;
    uint32_t uiFecParam2 = 0;
    uint32_t uiFecParam1 = 0;
    uint32_t uiSendFecType = 0;
    uint16_t usFecRedRate = 0x4040; // low byte key frames, high byte other frames
    float fLossRate = 20.0f;
    uint16_t usKeyInterval = 10;
    uint32_t uiClarityFluencyPolicy = 1;
    uint16_t usHdCodec = 0;
    uint32_t uiReserved3 = 0;
    uint32_t bSvc = 0;
    uint32_t uiSvcStreamNum = 0;
    tagMMVSVCSTREAM astSvcStream[MMV_SVC_STREAM_MAX] = {};
    uint32_t uiSvcParam = 0;
    uint32_t uiResolutionAdjNum = 0;
    CMediaVideoResolutionAdj astResolutionAdj[MMV_RESOLUTION_ADJ_MAX] = {};
    uint32_t uiCodecExt1 = 2;
    uint32_t bEnableCrop = 1;
    uint32_t uiDataEncQuality = 0; // the data stream's encoding quality, kept for the caller
};

struct _MEDIA_NET_ADDR_S;

class CMediaVideoTrans {
public:
    void Copy(tagMMVTRANS* pDest, const CMediaVideoTrans* pSrc) const;

    uint32_t uiReserved = 0;
    CMediaTransAddr stLocal;
    CMediaTransAddr stRemote;
    int16_t sQos = -1;
    uint32_t uiOption = 0;
    uint32_t uiForceIdrInfo = 0;
    _MEDIA_NET_ADDR_S* pstNetAddr = nullptr;
    uint32_t auiReserved1[3] = {};
    uint32_t bInsertSkipFrame = 0;
    uint32_t bEnableEmptyFrame = 0;
    uint32_t uiKeyFrameType = 0;
    uint32_t bPliIdr = 0;
    uint32_t bSupportNack = 0;
    uint32_t uiMtu = 1500;
    uint32_t uiReserved2 = 0;
    uint32_t bEnableRtcpIFrame = 1;
    uint32_t bRmtLyncGate = 0;
    uint32_t auiReserved3[2] = {};
    uint32_t uiTransExtParam = 0;
    uint32_t bSrtp = 0; // m_bSrtp
    uint32_t bSecs = 0; // m_bSecs
    uint32_t bUseRtcpFir = 0;
    uint32_t bUseRtcpPli = 0;
    uint32_t bUseRtcpNack = 0;
    uint32_t uiFecFactor = 0; // the adaptive rate's FEC factor
    CMediaSrtpInfo stSrtp;
    CMediaSecsInfo stSecs;
};

// The real-time figures of one video channel (and of one SVC layer), as the engine's real-time report gives them.
class CMediaVideoRTInfo {
public:
    virtual ~CMediaVideoRTInfo() = default;

    struct Send {
        std::string acFramesize;
        std::string acProfile;
        uint32_t uiWidth = 0, uiHeight = 0, uiFramerate = 0, uiBitrate = 0, uiLost = 0, uiDelay = 0, uiJitter = 0;
        uint32_t uiLayer = 0; // SVC layers only
    } stSend;
    struct Recv {
        std::string acFramesize;
        std::string acProfile;
        uint32_t uiWidth = 0, uiHeight = 0, uiFramerate = 0, uiBitrate = 0, uiPktLossNum = 0, uiLost = 0,
                 uiDelay = 0, uiJitter = 0;
        uint32_t uiLast = 0;
        uint32_t uiLayer = 0; // SVC layers only
    } stRecv;
    uint64_t ullValue = 0;
    uint32_t auiFurther[4] = {};
};

// One SVC layer's stored figures.
using CMediaVideoSvcRTInfo = CMediaVideoRTInfo;

// One SVC receive pair as the session keeps it: render first, SSRC second.
struct CMediaVideoSvcRender {
    uint32_t uiRender;
    uint32_t uiSsrc;
};

// The on-screen-display block (60 bytes).
// The caller's record itself: the block is kept as it was given.
using CMediaVideoOsd = tagMEDIA_VIDEO_OSD;
static_assert(sizeof(CMediaVideoOsd) == 60);

// The caller's change-codec function: (target bit rate, maximum size, in/out width, height, frame rate, bit rate);
// negative for failure.
using MEDIA_CHANGE_CODEC_FUNC = int32_t (*)(uint32_t target, uint32_t maxSize, uint32_t* width, uint32_t* height,
                                            uint32_t* frameRate, uint32_t* bitRate);

class CMediaVideoParams {
public:
    // Fills the parts of pDest that ulSwitch selects (0x1 capture, 0x2 local render, 0x4 encoder, 0x8 decoder, 0x10
    // remote render) and the parts every open carries; the caller has set the record's defaults.
    void Copy(tagMMVOPENPARAMS* pDest, const CMediaVideoParams* pSrc, uint32_t ulSwitch) const;

    uint32_t uiSendState = 0;
    uint32_t uiRecvState = 0;
    uint32_t bEncoderOpen = 0;
    uint32_t bDecoderOpen = 0;
    uint32_t bSrtpSendOn = 0;
    uint32_t bSrtpRecvOn = 0;
    CMediaVideoDevice stDevice;
    CMediaVideoCodec stEncoder;
    CMediaVideoCodec stDecoder;
    CMediaVideoTrans stTrans;
    CMediaVideoRender stLocalRender;
    CMediaVideoRender stRemoteRender;
    CMediaVideoRTInfo stRtInfo;
    uint32_t auiSession1[4] = {};
    void* pPreOpenSocket = nullptr;
    void* pfnEventCallback = nullptr;
    void* pUserData = nullptr;
    uint32_t uiComponentSwitch = 0xFFFFFFFF;
    uint32_t auiSession2[3] = {};
    uint32_t bVideoRateSubAux = 0;
    uint32_t bTmmbrEnabled = 0;
    uint32_t uiSessionWord = 0; // handed to the pre-open
    uint32_t uiCallId = 0;
    uint32_t bAux = 0;          // 0 main video, 1 second video (data stream)
    uint32_t uiReserved1 = 0;
    uint32_t auiChanParam[4] = {};
    uint32_t uiReserved2 = 0;
    uint32_t uiKeepAliveInterval = 0;
    uint32_t uiHarqId = 0;
    CMediaVideoSvcRTInfo astSvcRtInfo[24];
    CMediaVideoSvcRender astSvcRender[MMV_SVC_STREAM_MAX] = {};
    uint32_t stSvcSendParams[15] = {};
    uint32_t uiSvcExtParam = 0;
    uint32_t uiOsdSwitch = 0;
    CMediaVideoOsd stOsd = {};
    uint32_t uiAddrChange = 0; // 0x01 remote address changed since the last open or update
    uint32_t bSrtpCryptoEnabled = 0; // the SRTP keys are in the engine
    uint32_t uiMultiSliceMode = 0;
    uint32_t uiSessionValue = 0; // the configuration's session value, taken at open
    uint32_t uiSecondVideoExtra = 0; // the data stream's pass-through word of the channel record
    uint32_t uiTmmbrBandwidth = 0;   // the last TMMBR bandwidth the engine reported
    MEDIA_CHANGE_CODEC_FUNC m_uiChangeCodecFun = nullptr;
};

class CMediaVideoRecordParams {
public:
    void Copy(tagMMVRECORDPARAMS* pDest, const CMediaVideoRecordParams* pSrc) const;

    std::string strFileName;
    std::string strFormat;
    uint32_t uiRecordParam1 = 2;
    uint32_t uiRecordParam2 = 1;
    uint32_t uiRecordParam3 = 2;
    CMediaVideoRect stRect1{0, 0, 0, 0};
    CMediaVideoRect stRect2{0, 0, 0, 0};
};

class CMediaVideoSnapParams {
public:
    // pDest->pcFilePath points into this object's path: valid while it lives unchanged.
    void Copy(tagMMVSNAPPARAMS* pDest, const CMediaVideoSnapParams* pSrc) const;

    std::string strFilePath;
    uint32_t uiSnapParam = 2;
    CMediaVideoRect stRect{0, 0, 0, 0};
};

class CMediaVideoArsSwitch {
public:
    uint32_t auiSwitch[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0};
};

class CMediaVideoOrient {
public:
    uint32_t auiOrient[4] = {};
};

// ---- Capability lists ----

// Width and height of a picture.
class CImageResolution {
public:
    virtual ~CImageResolution() = default;

    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
};

// The camera's zoom rectangle.
class CDigitalZoom {
public:
    virtual ~CDigitalZoom() = default;

    uint32_t uiTop = 0;
    uint32_t uiLeft = 0;
    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
};

class CMediaVideoCaptureCaps {
public:
    CMediaVideoCaptureCaps& Convert(const tagMMVCAPTURECAPS* pstCaps);

    std::string strName;
    uint32_t uiDeviceID = 0;
    uint32_t uiOrientation = 0;
};

// The cameras; uiCount is set by the filler, never by adding or clearing.
class CMediaVideoDeviceCapsList {
public:
    CMediaVideoDeviceCapsList() = default;
    CMediaVideoDeviceCapsList(const CMediaVideoDeviceCapsList&) = delete;
    CMediaVideoDeviceCapsList& operator=(const CMediaVideoDeviceCapsList&) = delete;
    virtual ~CMediaVideoDeviceCapsList() { Clear(); }
    CMediaVideoCaptureCaps* AddDeviceCaps(const tagMMVCAPTURECAPS* pstCaps);
    void Clear();

    uint32_t uiCount = 0;
    std::vector<CMediaVideoCaptureCaps*> items;
};

class CMediaVideoCodecCaps {
public:
    CMediaVideoCodecCaps& Convert(const tagMMVCODECCAPS* pstCaps);

    std::string strName;
    uint32_t uiPt = 0;
    uint16_t usHdEncoder = 0;
    uint16_t usHdDecoder = 0;
};

// The codecs; usCount is set by the filler.
class CMediaVideoCodecCapsList {
public:
    CMediaVideoCodecCapsList() = default;
    CMediaVideoCodecCapsList(const CMediaVideoCodecCapsList&) = delete;
    CMediaVideoCodecCapsList& operator=(const CMediaVideoCodecCapsList&) = delete;
    ~CMediaVideoCodecCapsList() { Clear(); }
    CMediaVideoCodecCaps* AddCodecCaps(const tagMMVCODECCAPS* pstCaps);
    void Clear();

    uint16_t usCount = 0;
    std::vector<CMediaVideoCodecCaps*> items;
};

class CMediaVideoCaps : public CImageResolution {
public:
    CMediaVideoCaps& Convert(const _tagMMVCAPS* pstCaps);

    uint32_t uiMaxFps = 0;
};

// The capture formats of one camera.
class CMediaVideoCapsSet {
public:
    CMediaVideoCapsSet() = default;
    CMediaVideoCapsSet(const CMediaVideoCapsSet&) = delete;
    CMediaVideoCapsSet& operator=(const CMediaVideoCapsSet&) = delete;
    virtual ~CMediaVideoCapsSet() { clear(); }
    void pushBack(const _tagMMVCAPS* pstCaps);
    // Deletes the formats; the name stays.
    void clear();

    std::string strName;
    std::vector<CMediaVideoCaps*> items;
};

// The capture formats of every camera, by camera index.
class CMediaVideoCaptureInfo {
public:
    CMediaVideoCaptureInfo() = default;
    CMediaVideoCaptureInfo(const CMediaVideoCaptureInfo&) = delete;
    CMediaVideoCaptureInfo& operator=(const CMediaVideoCaptureInfo&) = delete;
    virtual ~CMediaVideoCaptureInfo() { clear(); }
    // Takes ownership of the set; a set already under the index is deleted.
    void insert(uint32_t uiIndex, CMediaVideoCapsSet* pVideoCapsSet);
    void clear();

    std::map<uint32_t, CMediaVideoCapsSet*> mapCapsSet;
};
