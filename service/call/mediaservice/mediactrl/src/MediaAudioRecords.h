// The media service's audio records and their conversions into and out of the audio engine's records.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "MediaRecords.h"
#include "kelto_mma_records.h"

// One codec capability of the engine.
class CMediaAudioCodecCaps {
public:
    virtual ~CMediaAudioCodecCaps() = default;
    void Convert(const tagMMACODECCAPS* pstCaps);

    std::string strFirst;
    std::string strSecond;
    uint16_t usCodecNumber = 0;
    std::string strShortText;
    std::string strName;
    std::string strLongText;
    uint32_t ulPayloadType = 0;
    uint32_t aulWords[2] = {};
    uint32_t ulPacketTime = 20;
    uint32_t ulFinal = 0;
};

// The engine's codecs; the adapter sets the count.
class CMediaAudioCodecCapsList {
public:
    CMediaAudioCodecCapsList() = default;
    CMediaAudioCodecCapsList(const CMediaAudioCodecCapsList&) = delete;
    CMediaAudioCodecCapsList& operator=(const CMediaAudioCodecCapsList&) = delete;
    virtual ~CMediaAudioCodecCapsList() { Clear(); }
    // Appends caps built from the record and returns them; the count is left alone.
    CMediaAudioCodecCaps* AddCodecCaps(const tagMMACODECCAPS* pstCaps);
    // Deletes every item; the count is left alone.
    void Clear();

    uint32_t ulCount = 0;
    std::vector<CMediaAudioCodecCaps*> items;
};

// One audio device of the engine.
class CMediaAudioDeviceCaps {
public:
    virtual ~CMediaAudioDeviceCaps() = default;
    void Convert(const tagMMADEVICECAPS* pstCaps);

    std::string strName;
    uint32_t ulDeviceWord = 0;
};

constexpr uint32_t MEDIA_AUDIO_DEVICE_INPUT = 1;
constexpr uint32_t MEDIA_AUDIO_DEVICE_OUTPUT = 0x1000;

// The engine's input and output devices.
class CMediaAudioDeviceCapsList {
public:
    CMediaAudioDeviceCapsList() = default;
    CMediaAudioDeviceCapsList(const CMediaAudioDeviceCapsList&) = delete;
    CMediaAudioDeviceCapsList& operator=(const CMediaAudioDeviceCapsList&) = delete;
    virtual ~CMediaAudioDeviceCapsList() { Clear(); }
    // Appends to the input (type 1) or output (0x1000) devices; null for any other type.
    CMediaAudioDeviceCaps* AddDeviceCaps(uint32_t ulType, const tagMMADEVICECAPS* pstCaps);
    // Sets both counts to 0 and deletes every item.
    void Clear();

    uint32_t ulInputCount = 0;
    uint32_t ulOutputCount = 0;
    std::vector<CMediaAudioDeviceCaps*> inputs;
    std::vector<CMediaAudioDeviceCaps*> outputs;
};

// Device options packed into one engine word.
class CMediaAudioDeviceOption {
public:
    uint32_t GetOption() const;

    int32_t iOptionAnc = 0;
    int32_t iOptionAec = 0;
    int32_t iOptionAgc = 0;
    int32_t iOptionAlt = 0;
};

// Codec options packed into one engine word.
class CMediaAudioCodecOption {
public:
    uint32_t GetOption() const;

    uint32_t ulDvi = 0;
    uint32_t ulDvo = 0;
    uint32_t ulValue = 0;
};

class CMediaAudioDevice {
public:
    void Copy(tagMMADEVICE* pstDevice) const;

    uint32_t ulChangeMask = 0;
    uint32_t ulCaptureIndex = 0;
    std::string strInFileName;
    uint32_t ulWordA = 0;
    uint32_t ulPlaybackIndex = 0;
    std::string strSecondText;
    uint32_t ulWordB = 0;
    CMediaAudioDeviceOption stOptions;
    uint32_t ulOptionWord = 0x10001;
};

class CMediaAudioCodec {
public:
    void Copy(tagMMACODEC* pstCodec) const;

    uint32_t ulProtocol = 0;
    std::string strName;
    uint32_t ulPayloadType = 0;
    uint32_t ulSampleRate = 0;
    uint32_t ulBitRate = 0;
    uint32_t ulPacketTime = 20;
    uint32_t ulVad = 1;
    uint32_t ulRfc2833 = 0;
    uint32_t ulPositiveSequence = 0;
    uint32_t ulRfc2833PayloadType = 255;
    uint32_t ulWordA = 0;
    uint32_t ulWordB = 1;
    uint8_t ucAacFormatType = 1;
    uint8_t ucAacSecond = 1;
    uint8_t aucStreamMuxConfig[128] = {};
    uint32_t ulStreamMuxConfigLen = 0;
    uint8_t aucSecondConfig[128] = {};
    uint32_t ulSecondConfigLen = 0;
    uint32_t ulWordC = 0;
};

class CMediaAudioVolume {
public:
    void Copy(tagMMAVOLUME* pstVolume) const;

    uint32_t ulChangeMask = 0;
    uint16_t ausLevel[2] = {0, 0};
    uint16_t usInGain = 10;
    uint16_t usOutGain = 10;
    CMediaAudioCodecOption stCodecOptions;
    uint32_t ulCodecOption = 0;
};

// SRTP keys of a channel; wiped when the record goes.
class CMediaSrtpInfo {
public:
    CMediaSrtpInfo() = default;
    CMediaSrtpInfo(const CMediaSrtpInfo&) = default;
    CMediaSrtpInfo& operator=(const CMediaSrtpInfo&) = default;
    virtual ~CMediaSrtpInfo();

    struct Side {
        uint8_t aucKey[64];
        uint32_t ulKeyLen;
        uint32_t aulWords[2];
        uint32_t ulChanged;
    };
    uint32_t ulCryptoSuite = 0;
    Side stLocal{};
    Side stRemote{};
};

// SECS keys of a channel, a local (send) and a remote (receive) half; wiped when the record goes.
class CMediaSecsInfo {
public:
    CMediaSecsInfo() = default;
    CMediaSecsInfo(const CMediaSecsInfo&) = default;
    CMediaSecsInfo& operator=(const CMediaSecsInfo&) = default;
    virtual ~CMediaSecsInfo();

    // One half as the engine takes it.
    using Half = tagMMASECSPARAMS;
    Half stLocal{};
    Half stRemote{};
    uint8_t ucRemoteValue = 0; // the one-byte value given with the receive keys
};

class CMediaAudioTrans {
public:
    void Copy(tagMMATRANS* pstTrans) const;

    uint32_t ulWord = 0;
    CMediaTransAddr stLocal;
    CMediaTransAddr stRemote;
    CMediaTransAddr stIcpLocal;
    CMediaTransAddr stIcpClient;
    uint32_t ulIcpSwitch = 0;
    int16_t sNumber = -1;
    uint32_t ulValue = 0;
    uint32_t ulSrtp = 0; // m_bSrtp
    uint32_t ulSecs = 0; // m_bSecs
    uint32_t ulLastWord = 0;
    CMediaSrtpInfo stSrtp;
    CMediaSecsInfo stSecs;
};

// Real-time figures of an audio stream.
class CMediaAudioRTInfo {
public:
    uint32_t aulFigures[17] = {};
};

// The fields of the audio engine's session recording record come from kelto_mma_records.h.
static_assert(sizeof(MediaAudioRecordParams) == sizeof(tagMMARECORDPARAMS), "audio record");

// One session's audio parameters.
class CMediaAudioParams {
public:
    // Fills the device, both codecs, the transport, the volume and the tail words; the caller prepares the record.
    void Copy(tagMMAOPENPARAMS* pstOpen) const;

    uint32_t ulSendState = 0;
    uint32_t ulRecvState = 0;
    uint32_t bEncoderOpen = 0;
    uint32_t bDecoderOpen = 0;
    uint32_t bSrtpSendOn = 0; // the send side runs SRTP
    uint32_t bSrtpRecvOn = 0; // the receive side runs SRTP
    CMediaAudioDevice stDevice;
    CMediaAudioCodec stEncoder;
    CMediaAudioCodec stDecoder;
    CMediaAudioTrans stTrans;
    CMediaAudioVolume stVolume;
    CMediaAudioRTInfo stRTInfo;
    void* hLocalPreOpen = nullptr;
    void* hIcpPreOpen = nullptr;
    uint32_t aulChannelWord[2] = {};
    uint32_t ulPreOpenSession1 = 0;
    uint32_t ulPreOpenSession2 = 0;
    uint32_t ulChangeFlags = 0;
    uint32_t ulOption1 = 0;
    uint32_t ulOption2 = 255;
    uint32_t ulOption3 = 0;
    uint32_t ulAudioOpened = 0;
    uint32_t ulOption4 = 0;
    uint32_t ulOption5 = 0;
    uint32_t ulOption6 = 1;
    uint32_t ulKeepAliveInterval = 0;
    uint32_t aulTail[9] = {};
    uint32_t ulSrtpCryptoEnabled = 0; // the SRTP keys are in the engine
    void* pfnEventCallback = nullptr;  // the service's audio event function, set at open
    void* pUserData = nullptr;         // its user pointer: the session
};

// Four words each, carried for the callers.
class CMediaAudioDevices {
public:
    uint32_t aulWords[4] = {};
};
class CMediaAudioCodecs : public CMediaAudioDevices {};

class CMediaAudioRecycleStatus {
public:
    void Transfer(tagMMARECYCLESTATUS* pstStatus) const;
    void SetParams(const tagMMARECYCLESTATUS* pstStatus);

    uint32_t ulStatus = 0;
    uint16_t usWord1 = 0;
    uint16_t usWord2 = 0;
};

class CMediaAudioStatistic {
public:
    virtual ~CMediaAudioStatistic() = default;

    uint32_t aulFigures[11] = {};
    std::string strText1;
    std::string strText2;
};

// An equaliser setting: three groups of ten bands, each band one entry of value, gain and width.
class CMediaEqConfig {
public:
    virtual ~CMediaEqConfig() = default;
    // Fills the setting from the engine record; nothing for null.
    void copyConfig(const tagAUDIOEQCONFIG* pstConfig);
    // Fills the engine record from the setting; nothing for null.
    void convertConfig(tagAUDIOEQCONFIG* pstConfig) const;

    struct Band {
        uint32_t ulValue;
        uint16_t usGain;
        uint16_t usWidth;
    };
    struct Group {
        uint32_t ulHeader;
        uint32_t ulWordA;
        uint32_t ulWordB;
        Band astBand[10];
    };
    uint32_t setDirection = 0; // 1 uplink, 2 downlink
    uint32_t ulFirst = 0;
    Group astGroup[3] = {};
};
