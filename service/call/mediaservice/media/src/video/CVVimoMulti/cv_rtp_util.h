// Fields rewritten in place in RTP and RTCP packets (through wirebytes, as every other field), a random value and
// the stamping of an outgoing RTP packet's header extension with a running sequence number and byte total.
#ifndef KELTO_CALL_VIDEO_CV_RTP_UTIL_H
#define KELTO_CALL_VIDEO_CV_RTP_UTIL_H

#include <stdint.h>

// Writes the value big-endian into buffer[0..1] (a field rewritten in place; other writes go through
// wirebytes::Writer).
void assignUWord16ToBuf(uint8_t* buffer, uint16_t value);
// Writes the value big-endian into buffer[0..3].
void assignUWord32ToBuf(uint8_t* buffer, uint32_t value);
// A 16-bit value from the process's random generator; 0 when the generator fails.
uint16_t getRandom();

// Stamps the one-byte header-extension element (0xBEDE form) whose identifier is `identifier` with the next
// sequence number (random start, shared by the process) and the running byte total including `length`. Packets
// without such an element, or whose element has fewer than 11 data bytes, are left unchanged and the counters do
// not move. Every read stays within `length` bytes. Callers serialise stamping (the counters have no lock).
void VIMO_ProcessRtpHeader(uint8_t* packet, uint32_t length, uint32_t identifier);

#endif
