// RTCP of the video channel: the packet parsers and the split of a received compound into one small compound per
// SSRC (each SVC stream's engine instance gets only what concerns it), with the TMMBR/TMMBN summary of the Zeph
// packet mode.
#ifndef KELTO_CALL_VIDEO_CV_RTCP_H
#define KELTO_CALL_VIDEO_CV_RTCP_H

#include <stdint.h>

constexpr uint32_t kRtcpMaxPacketBytes = 1500;
constexpr uint32_t kRtcpMaxBlocksPerKind = 30;
constexpr uint32_t kRtcpMaxWorkPackets = 100;
constexpr uint32_t kRtcpMaxTmmbrEntries = 25;

// One unit of parsed RTCP addressed to one SSRC: a complete RTCP packet in network order.
struct _RTCP_BLOCK {
    uint8_t ucType;      // 200..207
    uint8_t ucFmt;       // feedback message type of RTPFB blocks, else 0
    uint32_t uiSsrc;     // host order; 0 for the sender part of an SR/RR and for SDES/BYE
    uint32_t uiBitRate;  // TMMBR/TMMBN: maximum total bit rate in kbit/s
    uint16_t usLen;
    uint8_t aucData[kRtcpMaxPacketBytes];
};

// One rebuilt compound for the stream with uiSsrc (host order).
struct _RTCP_PACKET {
    uint32_t uiSsrc;
    uint16_t usLen;
    uint8_t aucData[kRtcpMaxPacketBytes];
};

struct _RTCP_FBTMMBR_ENTRY {
    uint32_t uiSsrc;
    uint32_t uiBitRate;  // kbit/s
};

// Zeph packet mode: the TMMBR and TMMBN entries of a compound, not forwarded to the streams.
struct _RTCP_FBTMMBR_INFO {
    uint8_t ucTmmbrNum;
    uint8_t ucTmmbnNum;
    _RTCP_FBTMMBR_ENTRY astTmmbr[kRtcpMaxTmmbrEntries];
    _RTCP_FBTMMBR_ENTRY astTmmbn[kRtcpMaxTmmbrEntries];
};

// The bit rate of an RFC 5104 TMMBR/TMMBN FCI entry (8 bytes) in kbit/s, rounded down (32-bit arithmetic).
uint32_t VIMO_DecodeTmmbrRate(const uint8_t* entry);

// The parsers: `packet` is the start of one RTCP packet with `maxLen` bytes left in the compound. Each returns 0
// with the packet's whole length (padding included) in *len, or 1 on a length error (beyond maxLen, shorter than
// the type's fixed part, bad padding count). Blocks are written at *count onwards while *count < maxBlocks.

// SR: the sender block at position 0, one block per report block at 1..RC (none when RC does not match the length).
uint32_t VIMO_ParseSRPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                            uint8_t maxBlocks, uint32_t maxLen);
// RR: as the SR with the 8-byte receiver part.
uint32_t VIMO_ParseRRPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                            uint8_t maxBlocks, uint32_t maxLen);
// SDES: the whole packet as block 0, *count set to 1 (no block when it exceeds a block's 1,500 bytes).
uint32_t VIMO_ParseSDESPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                              uint32_t maxLen);
// BYE: the length only.
uint32_t VIMO_ParseBYEPacket(const uint8_t* packet, uint16_t* len, uint32_t maxLen);
// APP: the length only.
uint32_t VIMO_ParseAPPPacket(const uint8_t* packet, uint16_t* len, uint32_t maxLen);
// RTPFB: generic NACK (FMT 1) as one block for its media SSRC; TMMBR/TMMBN (FMT 3/4) as one block per FCI entry
// with the decoded bit rate; other formats give no block.
uint32_t VIMO_ParseFBPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                            uint8_t maxBlocks, uint32_t maxLen);
// PSFB: FIR (FMT 4) as one block per FCI entry; other formats give no block.
uint32_t VIMO_ParsePSFBPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                              uint8_t maxBlocks, uint32_t maxLen);
// ARQ (type 207 or first bytes 1 "ARQ"): byte length at bytes 4..5, SSRC at 40..43; one block. A length of 0
// returns 0 with *len 0 (the split then fails).
uint32_t VIMO_ParseARQPacket(const uint8_t* packet, uint16_t* len, _RTCP_BLOCK* blocks, uint8_t* count,
                             uint32_t maxLen);

// Splits a compound into per-SSRC compounds: at most capacity - 1 go to out[0..], their number in *count. 0, or 1
// when a packet's length is 0 (nothing delivered, *count untouched). The caller clears out and *count.
uint32_t VIMO_ParseRtcpToSingleStream(const uint8_t* compound, uint32_t length, _RTCP_PACKET* out, uint8_t* count,
                                      uint32_t capacity);
// As above, with TMMBR/TMMBN entries collected in *info (cleared by the caller) instead of forwarded.
uint32_t VIMO_ParseRtcpToSingleStreamForZeph(const uint8_t* compound, uint32_t length, _RTCP_PACKET* out,
                                             uint8_t* count, uint32_t capacity, _RTCP_FBTMMBR_INFO* info);

#endif
