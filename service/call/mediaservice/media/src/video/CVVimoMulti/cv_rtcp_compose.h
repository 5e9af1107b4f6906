// RTCP of the video channel, sending side: the merge of the SVC streams' own RTCP into one compound, and the small
// TMMBR/TMMBN compounds (RR, SDES, feedback) built from {SSRC, bit rate} lists.
#ifndef KELTO_CALL_VIDEO_CV_RTCP_COMPOSE_H
#define KELTO_CALL_VIDEO_CV_RTCP_COMPOSE_H

#include <stdint.h>

#include "cv_rtcp.h"

// One TMMBR/TMMBN entry, host order; SSRC 0 marks a free bandwidth-table entry.
struct _RTCP_TMMBR_INFO {
    uint32_t uiSsrc;
    uint32_t uiBitRate;  // kbit/s
};
using _RTCP_TMMBN_INFO = _RTCP_TMMBR_INFO;

constexpr uint32_t kRtcpMaxMergedPackets = 20;
constexpr uint32_t kRtcpBandwidthEntries = 24;
constexpr uint32_t kRtcpMaxStreamEntries = 25;
// Room a TMMBR/TMMBN compound of 25 entries needs: RR 8, SDES 16, feedback 12 + 8 per entry.
constexpr uint32_t kRtcpMaxStreamBytes = 8 + 16 + 12 + 8 * kRtcpMaxStreamEntries;
constexpr uint32_t kRtcpMaxSsrcList = 10;

// Writes the RFC 5104 entry (SSRC, exponent, mantissa, overhead 0) for a rate in kbit/s into entry[0..7].
void VIMO_EncodeTmmbrEntry(uint8_t* entry, uint32_t ssrc, uint32_t kbit);

// Merges up to 20 per-stream compounds (read from the last to the first) into `out` (maxOut bytes): one SR and one
// RR with every report block, the first SDES, BYE and NACK, TMMBR/TMMBN merged by SSRC (each TMMBR sent recorded in
// the first 24 entries of `table`, which may be null), FIR and the ARQ packets. Always 0; *outLen (set by the
// caller, normally 0) grows by what was written, and stays as set when a packet is malformed (bad first byte, zero
// length, a length beyond its compound or below its type's fixed part).
uint32_t VIMO_ComposeOneTrackRtcp(const _RTCP_PACKET* packets, uint8_t count, uint8_t* out, uint32_t* outLen,
                                  uint32_t maxOut, _RTCP_TMMBR_INFO* table);

// Records the rate of the TMMBR packet's first entry for `ssrc` in the first 24 entries of `table` (its own entry
// or the first free one; nothing when all are taken by others).
void saveTmmbrInfo(const uint8_t* tmmbrPacket, _RTCP_TMMBR_INFO* table, uint32_t ssrc);

// A compound of an empty RR for `ssrc`, an SDES with CNAME "VIMO" and a TMMBR (TMMBN) with the n entries, written
// to `out` (kRtcpMaxStreamBytes bytes of room suffice): 0 with the length in *outLen, 1 for n above 25 or a null
// argument (nothing written).
uint32_t VIMO_ComposeTMMBRStream(uint32_t ssrc, const _RTCP_TMMBR_INFO* entries, uint8_t n, uint8_t* out,
                                 uint32_t* outLen);
// As VIMO_ComposeTMMBRStream with a TMMBN.
uint32_t VIMO_ComposeTMMBNStream(uint32_t ssrc, const _RTCP_TMMBN_INFO* entries, uint8_t n, uint8_t* out,
                                 uint32_t* outLen);

// Writes an 8-byte empty RR for ssrc; *outLen = 8.
void buildRR(uint8_t* buffer, uint32_t* outLen, uint32_t ssrc);
// Appends at *len an SDES with one chunk for ssrc and a CNAME item (at most 255 bytes of text, zero-terminated item
// list padded to whole words); *len grows by its length.
void buildSDES(uint8_t* buffer, uint32_t* len, uint32_t ssrc, const char* cname);
// Appends at *len a TMMBR (FMT 3) from sender ssrc, media SSRC 0, with n entries; *len grows by 12 + 8n.
void buildTMMBR(uint8_t* buffer, uint32_t* len, uint32_t ssrc, const _RTCP_TMMBR_INFO* entries, uint8_t n);
// As buildTMMBR with a TMMBN (FMT 4).
void buildTMMBN(uint8_t* buffer, uint32_t* len, uint32_t ssrc, const _RTCP_TMMBN_INFO* entries, uint8_t n);

#endif
