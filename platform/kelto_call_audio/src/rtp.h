// RTP and RTCP packets of an audio channel (RFC 3550): reading what arrives and writing what we send. Nothing here
// keeps a pointer into the packet it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace callaudio {

struct RtpHeader {
    uint8_t payloadType = 0;
    bool marker = false;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    size_t payloadOffset = 0; // after the CSRC list and any header extension
    size_t payloadLength = 0; // without padding
};

enum class RtpParse { kOk, kShort, kVersion, kBadLength };

// Reads the fixed header, the CSRC list, the extension and the padding of one RTP packet.
RtpParse ParseRtp(const uint8_t* data, size_t length, RtpHeader* header);

// Writes a 12-byte header (no CSRC, no extension) into out; returns 12.
size_t WriteRtpHeader(uint8_t* out, uint8_t payloadType, bool marker, uint16_t sequence, uint32_t timestamp,
                      uint32_t ssrc);

struct RtcpReportBlock {
    uint32_t ssrc = 0;
    uint8_t fractionLost = 0;
    int32_t cumulativeLost = 0;
    uint32_t highestSequence = 0;
    uint32_t jitter = 0;
    uint32_t lastSr = 0;
    uint32_t delaySinceLastSr = 0;
};

struct RtcpInfo {
    uint32_t senderSsrc = 0;
    bool hasSenderReport = false;
    uint32_t ntpMiddle = 0; // the middle 32 bits of the sender report's NTP time
    uint32_t packetCount = 0;
    uint32_t octetCount = 0;
    bool bye = false;
    std::vector<RtcpReportBlock> blocks;
};

// Reads one RTCP compound: every packet version 2, lengths that add up exactly, the first one SR or RR (RFC 3550
// 6.4.1 / A.2). False for anything else; blocks beyond 31 per packet cannot occur (5-bit count).
bool ParseRtcp(const uint8_t* data, size_t length, RtcpInfo* info);

// Appends a sender report (when sender is given) or a receiver report with at most one block, then an SDES with
// the CNAME. The compound is what an audio channel sends every report interval.
struct RtcpSenderPart {
    uint64_t ntp = 0; // 32.32 fixed point
    uint32_t rtpTimestamp = 0;
    uint32_t packetCount = 0;
    uint32_t octetCount = 0;
};
void WriteRtcpReport(std::vector<uint8_t>& out, uint32_t ssrc, const RtcpSenderPart* sender,
                     const RtcpReportBlock* block, const char* cname);
// Appends a BYE for ssrc.
void WriteRtcpBye(std::vector<uint8_t>& out, uint32_t ssrc);

} // namespace callaudio
