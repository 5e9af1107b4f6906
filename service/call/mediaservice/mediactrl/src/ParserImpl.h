// The request records of the MEDIA_* interface and the media configuration. A record lives for one call: made
// with its defaults, filled by the interface, handed to one service operation, read back and deleted.
#pragma once

#include <stdint.h>

#include <string>

#include "MediaAudioRecords.h"
#include "MediaRecords.h"
#include "MediaVideoDefine.h"
#include "kelto_call_mediaservice.h"
#include "pennor/Pennor.h"

// Base of the configuration: two words, then 1.
class CMediaParserCommon {
public:
    virtual int32_t Parse(void* pArg) = 0;
    virtual void Result(void* pArg) = 0;

    uint32_t uiWord0 = 0;
    uint32_t uiWord1 = 0;
    uint32_t uiWord2 = 1;

protected:
    ~CMediaParserCommon() = default;
};

// A start and end port.
struct CMediaPortPair {
    uint16_t usStartPort = 0;
    uint16_t usEndPort = 0;
};

// The service-wide media configuration. SetConfig and its parts copy a field only when its flag bit is set.
class CMediaServiceConfig : public CMediaParserCommon {
public:
    CMediaServiceConfig() = default;
    CMediaServiceConfig(const CMediaServiceConfig&) = default;
    CMediaServiceConfig& operator=(const CMediaServiceConfig&) = default;
    virtual ~CMediaServiceConfig() = default;

    // 0 for a non-null argument, -1 for null.
    int32_t Parse(void* pArg) override { return pArg != nullptr ? 0 : -1; }
    void Result(void*) override {}

    int32_t SetConfig(const _MediaConfig* pstConfig);
    int32_t SetAudioConfig(const _AudioConfig* pstAudio);
    int32_t SetVideoConfig(const _VideoConfig* pstVideo);
    int32_t SetSecondVideoConfig(const _SecondVideoConfig* pstVideo);
    int32_t SetRDCConfig(const _AppConfig* pstApp);

    // One video part (main or aux): the fields the two share.
    struct VideoPart {
        CMediaPortPair ports;
        uint32_t Qos = 0;
        uint32_t uiValue = 1;
        uint32_t bHdEncoder = 0;
        uint32_t bHdDecoder = 0;
        _MediaArsConfig ars{};
        uint32_t keyFrameInterval = 10;
        uint32_t arqLatency = 200;
        uint32_t uiValue200 = 0;
        uint32_t uiValue400 = 0;
        uint32_t uiValue800 = 1500;
        uint32_t uiMultiSliceMode = 0;
        float fValue = 20.0f;
    };

    uint32_t uiReserved = 0;
    uint32_t uiAudioSwitch = 1;
    uint32_t uiVideoSwitch = 1;
    uint32_t uiDataSwitch = 0;
    uint32_t uiInitWord3 = 0;
    CMediaPortPair audioPorts;
    CMediaPortPair icpAudioPorts;
    CMediaPortPair videoPorts;
    CMediaPortPair auxPorts;
    CMediaPortPair rdcPorts;
    uint32_t audioQos = 0;
    uint32_t videoQos = 0;
    uint32_t auxQos = 0;
    uint32_t Mostime = 1;
    uint32_t NetAteLevel = 0;
    uint32_t NotifyQos = 0;
    uint32_t QosTime = 0;
    float MosVal = 0;
    uint32_t NetLostVal = 0;
    uint32_t JitterVal = 0;
    uint32_t DelayVal = 0;
    uint32_t ForceIdrInfo = 0;
    uint8_t aucAudioBlock[36] = {};
    // Main video; its ports and Qos are the fields above.
    VideoPart video;
    uint32_t uiFixedRotation = 0;
    uint32_t uiVideoValue80000 = 0;
    // Aux (data); its ports and Qos are the fields above.
    VideoPart aux{{}, 0, 1, 1, 1, {}, 10, 200, 0, 0, 1500, 0, 20.0f};
    uint32_t uiAuxReserved = 0;
    uint32_t uiAuxInsertSkipFrame = 0;
    uint32_t uiAuxEmptyFrame = 0;
    uint32_t bLoosePortNego = 0;
    uint32_t bSystemVqe = 0;
    uint32_t uiSecondSession = 0;
    uint32_t RtpRedirectInterval = 5;
    uint32_t uiKeepAliveInterval = 1;
    uint8_t aucVideoBytePair[2] = {25, 25};
    uint32_t uiSessionValue = 0;
    uint32_t uiVideoValue100000 = 1;
};

// The log settings of MEDIA_SetLog and MEDIA_SetSupportLog.
class CMediaLogSwitch {
public:
    virtual ~CMediaLogSwitch() = default;
    virtual int32_t Parse(void*) { return 0; }

    uint32_t uiMaxSizeKB = 5120;
    int32_t iPause = -1;
    uint32_t uiSwitch = 0;
    uint32_t uiFileCount = 2;
    int32_t iLevel = -1;
    std::string strLogFile = "/log/kelto_call_mediaservice.log";
    std::string strLogFolder;
    int32_t iAudioLogLevel = -1;
    int32_t iAudioMaxSize = 5;  // the engines' log sizes in MB
    int32_t iAudioTrace = 0;
    int32_t iVideoLogLevel = -1;
    int32_t iVideoMaxSize = 5;
    LogPrintFunc pfnLog = nullptr;
    int32_t iLogMode = 0;
};

// Records whose Parse answers 0 and Result does nothing.
class CMediaRequest {
public:
    virtual ~CMediaRequest() = default;
    virtual int32_t Parse(void*) { return 0; }
    virtual void Result(void*) {}
};

// Volume and input-level requests.
class CMediaParserVolume final {
public:
    virtual int32_t Parse(void*) { return 0; }
    virtual void Result(void*) {}

    uint32_t uiResult = 0;
    uint32_t uiDeviceIndex = 0;
    uint32_t uiKind = 0;  // 1 volume, 0 input level
    uint32_t uiValue = 0; // low 16 bits used
    uint32_t uiWord = 0;
};

class CStartPlayFile : public CMediaRequest {
public:
    uint32_t uiResult = 0;
    CMediaPlayFileParams params;
};
class CStopPlayFile : public CStartPlayFile {};

class CStartRecord : public CMediaRequest {
public:
    uint32_t uiResult = 0;
    uint32_t uiSessionId = 0;
    uint16_t usRecordType = 0;
    uint16_t usCaptureIndex = 0;
    std::string strFileName;
    std::string strCodecName;
    uint32_t uiSampleFreq = 0;
    uint32_t uiFileRecorderWord = 0;
    uintptr_t pfnRecordCallback = 0;
    uint32_t uiConference = 0;
    uintptr_t uiCallbackUser = 0;
    uint16_t usFileSize = 100;
};

class CStopRecord : public CMediaRequest {
public:
    uint32_t uiResult = 0;
    uint32_t uiSessionId = 0;
    uint16_t usRecordKind = 0;
    uint16_t usRecordId = 0;
    uint32_t uiConference = 0;
};

class CReDial : public CMediaRequest {
public:
    uint32_t uiResult = 0;
    uint32_t uiSessionId = 0;
    uint32_t uiDtmfKey = 0;
    uint32_t uiDtmfMode = 0;
};

// Tunnel requests: a word, the audio value, the video value.
class CSetKAVUNTunnel : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiAudio = 0;
    uint32_t uiVideo = 0;
};
class CSetGrellTunnel : public CSetKAVUNTunnel {};

class CSetAudioRoute : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiRoute = 0;
};

class CGetDeviceStatus : public CMediaRequest {
public:
    uint32_t uiStatus = 0;
    uint32_t uiWord = 0xFFFFFFFF;
};

class CVideoControl : public CMediaRequest {
public:
    uint32_t uiSessionId = 0;
    uint32_t uiOption = 0;
    uint32_t uiModule = 0;
    uint32_t uiSync = 0;
    uint32_t uiWord = 0xFFFFFFFF;
};

class CGetDataOperation : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiSessionId = 0;
    uint32_t uiDirection = 0;
    uint32_t uiSwitch = 0;
};

// Preview stop requests: a word and the session id.
class CStopAudioPreview : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiSessionId = 0;
};
class CStopVideoPreview : public CStopAudioPreview {};

// Constructible records that no operation builds yet.
class CSetFecCaps : public CMediaRequest {
public:
    uint32_t auiWords[6] = {};
};
class CPauseRecord : public CMediaRequest {
public:
    uint32_t auiWords[4] = {};
};
class CVideoStopRecord : public CMediaRequest {
public:
    uint32_t auiWords[2] = {};
};
class CEndGrabScreen : public CMediaRequest {
public:
    uint32_t auiWords[2] = {};
};
class CGetAudioRoute : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiRoute = 0xFFFFFFFF;
};
class CVoiceMsgOperation : public CMediaRequest {
public:
    uint32_t auiWords[4] = {0, 0xFFFFFFFF, 0, 0};
};
class CVibrate : public CMediaRequest {
public:
    uint32_t uiWord = 0;
};
class CSystemInit {
public:
    virtual ~CSystemInit() = default;
    virtual int32_t Parse(void*) { return 0; }

    std::string strText;
    uint32_t uiWord = 0;
};

// The audio capabilities a caller asks for.
class CGetAudioCaps : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiInGain = 10;
    uint32_t uiOutGain = 10;
    uint32_t uiSessionId = 0;
    CMediaAudioDeviceCapsList stDevices;
    CMediaAudioCodecCapsList stCodecs;
    std::string strVersion;
};

// New audio settings of a session or of the common parameters; SetParams applies the ones given.
class CSetAudioCaps : public CMediaRequest {
public:
    // Copies the given values into **ppTarget (nothing for a null target).
    void SetParams(CMediaAudioParams** ppTarget) const;

    uint32_t uiWord = 0;
    int32_t iCapturerIndex = -1;
    std::string strInfileName;
    int32_t iPlaybackIndex = -1;
    int32_t iOptionAnc = -1;
    int32_t iOptionAec = -1;
    int32_t iOptionAgc = -1;
    int32_t iOptionAlt = -1;
    uint32_t iSsd = 0;
    int32_t iInGain = -1;
    int32_t iOutGain = -1;
    int32_t iDvi = -1;
    int32_t iDvo = -1;
    uint32_t uiCodecOptionMask = 0; // bit 1 iDvi given, bit 2 iDvo given
    uint32_t m_bVadFlag = 1;
    uint32_t uiVadGiven = 0;
};

// An audio preview: devices, options, codec and volume.
class CStartAudioPreview : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiSessionId = 0;
    int16_t sCaptureIndex = -1;
    int16_t sPlaybackIndex = 0;
    CMediaAudioDeviceOption stOptions;
    CMediaAudioCodec stCodec;
    CMediaAudioVolume stVolume;
};

// Constructible records that no operation builds yet (audio part).
class CAudioPreviewDevice {
public:
    uint32_t uiWord = 0;
    CMediaAudioDeviceOption stOptions;
};
class CGetRecycleStatus : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    CMediaAudioRecycleStatus stStatus;
};
class CSetRecycleStatus : public CGetRecycleStatus {};

// A session's audio statistics as the service copies them out.
class CSessStatistic {
public:
    virtual ~CSessStatistic() = default;

    uint32_t uiSessionId = 0;
    uint32_t auiFigures[15] = {}; // the twelfth and fifteenth are always 0
    std::string strText1;
    std::string strText2;
    uint32_t uiWord = 0;
    std::string strText3;
    uint32_t auiTail[3] = {};
};

// The video capabilities a caller asks for.
class CGetVideoCaps : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiSessionId = 0;
    CMediaVideoDeviceCapsList stDevices;
    CMediaVideoCodecCapsList stCodecs;
    uint32_t auiWords[2] = {};
};

// The second-video capabilities a caller asks for; the last word goes back to the caller.
class CGetDataCaps : public CMediaRequest {
public:
    uint32_t uiWord = 0;
    uint32_t uiSessionId = 0;
    uint32_t uiWord2 = 0;
    std::string strText;
    CMediaVideoCodecCapsList stCodecs;
    uint32_t auiWords[2] = {};
};

// New main-video settings of a session or of the common parameters; SetParams applies the ones given.
class CSetVideoCaps : public CMediaRequest {
public:
    // Copies the given values into **ppTarget (nothing for a null target); bConfigDeviceOnly not 0: the camera
    // choice only.
    void SetParams(CMediaVideoParams** ppTarget, uint32_t bConfigDeviceOnly) const;

    uint32_t uiResult = 0; // 6 when the session is missing
    uint32_t uiSessionId = 0;
    int32_t iCaptureIndex = -1;
    uint32_t iCaptureRotation = 0;
    uint32_t m_uiUniDeviceID = 0;
    std::string strInfileName;
    CMediaVideoParams stParams;
};

// New second-video settings; SetParams applies the ones given.
class CSetDataCaps : public CMediaRequest {
public:
    // Copies the given values into **ppTarget (nothing for a null target).
    void SetParams(CMediaVideoParams** ppTarget) const;

    uint32_t uiResult = 0; // 6 when the session is missing
    uint32_t uiSessionId = 0;
    uint32_t uiWord = 0;
    std::string strInfileName;
    CMediaVideoParams stParams;
};

// A video preview: device, local render, and the transport looped back to itself.
class CStartVideoPreview : public CMediaRequest {
public:
    // Copies the preview's values into **ppTarget; a null target is logged and left.
    void SetParams(CMediaVideoParams** ppTarget) const;

    uint32_t uiWord = 0;
    uint32_t uiSessionId = 0;
    int32_t iCaptureIndex = 0;
    uint32_t uiFlag = 0;
    std::string strInfileName;
    CMediaVideoParams stParams;
};

// A session's video statistics as the service copies them out.
class CSessVideoStatistic {
public:
    virtual ~CSessVideoStatistic() = default;

    uint32_t uiSessionId = 0;
    std::string astrTexts1[4];
    uint32_t auiFigures1[4] = {};
    std::string astrTexts2[2];
    uint32_t auiFigures2[3] = {};
    uint64_t ullValue = 0;
    uint32_t auiFigures3[3] = {};
    uint8_t aucRaw[16] = {};
    uint32_t uiFigure = 0;
    std::string strText;
};

// Constructible records that no operation builds yet (video part).
class CVideoSnap : public CMediaRequest {
public:
    uint32_t auiWords[2] = {};
    CMediaVideoSnapParams stParams;
};
class CVideoStartRecord : public CMediaRequest {
public:
    uint32_t auiWords[2] = {};
    CMediaVideoRecordParams stParams;
};
class CGrabScreen : public CMediaRequest {
public:
    uint32_t auiWords[3] = {};
    CMediaVideoRect stRect;
};
class CSynthesizeCamera : public CMediaRequest {
public:
    uint32_t auiWords[3] = {};
    CMediaVideoRect stRect;
    uint32_t auiTail[2] = {};
};
