// Small value records the sessions and adapters hand to each other.
#pragma once

#include <stdint.h>

#include <string>

#include "kelto_mma_records.h"

// IPv4 and IPv6 address types of _MEDIA_NET_ADDR_S.
constexpr uint32_t MEDIA_ADDR_IPV4 = 2;
constexpr uint32_t MEDIA_ADDR_IPV6 = 23;

// One end of a media transport.
class CMediaTransAddr {
public:
    virtual ~CMediaTransAddr() = default;

    std::string strAddr;
    uint32_t uiAddrType = MEDIA_ADDR_IPV4;
    uint32_t uiReserved = 0;
    uint32_t uiIpv6Word = 0;   // the word after the address text in _MEDIA_NET_ADDR_S, taken only for IPv6
    uint16_t usRtpPort = 0;
    uint16_t usRtcpPort = 0;
    uint32_t uiPortRange = 0;  // low 16 bits start port, high 16 bits end port
};

// The address argument of the adapters' remote-address and multicast calls.
class CIpAddr {
public:
    virtual ~CIpAddr() = default;

    uint32_t uiAddrType = MEDIA_ADDR_IPV4;
    std::string strAddr;
    uint16_t usRtpPort = 0;
    uint16_t usRtcpPort = 0;
};

// A file to be played.
class CMediaPlayFileParams {
public:
    virtual ~CMediaPlayFileParams() = default;
    // Fills the record's first seven words; the caller zero-fills it and copies the texts.
    void Convert(tagMMAPLAYFILE* pstPlayFile) const;

    uint32_t uiPlayMode = 0;
    std::string fileName;
    uint32_t tcFileValue = 0;
    uint32_t loops = 0;
    uint32_t uiPlayHandle = 0;
    uint32_t iFileFormat = 1;
    uint32_t clockRate = 0;
    float fVolumeScale = 1.0f;
    std::string codecName;
    uint32_t iForceLocalPlay = 0;
    uint32_t iMediaType = 0;
};

// The direction masks with which sessions open, start, stop and close a stream.
class CMediaTransOption {
public:
    uint32_t Inactive() const { return 0; }
    uint32_t SendOnly() const { return 0x30000; }
    uint32_t RecvOnly() const { return 0x3; }
    uint32_t SendRecv() const { return 0x30003; }
};

// Record types of ENUM_MEDIA_RECORD_TYPE.
enum ENUM_MEDIA_RECORD_TYPE : uint32_t {
    MEDIA_RECORD_LOCAL = 0,
    MEDIA_RECORD_TEL_LOCAL = 1,
    MEDIA_RECORD_TEL_REMOTE = 2,
    MEDIA_RECORD_TEL_BOTH = 3,
};

// The record masks.
class CMediaRecordOption {
public:
    uint32_t Local() const { return 0; }
    uint32_t TelLocal() const { return 0x40000; }
    uint32_t TelRemote() const { return 0x80000; }
    uint32_t TelBoth() const { return 0xC0000; }
    uint32_t GetOption(uint32_t recordType) const;
};
