// G.711 A-law and mu-law, from the segment tables of the recommendation: 16-bit linear samples in, one byte out.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace callaudio {

// The segment encoders of the recommendation's reference: the level at or below the sample.
uint8_t AlawEncode(int16_t sample);
int16_t AlawDecode(uint8_t code);
uint8_t UlawEncode(int16_t sample);
int16_t UlawDecode(uint8_t code);
// Encoders to the nearest level (decision values halfway between levels): what G711Encode uses.
uint8_t AlawEncodeNearest(int16_t sample);
uint8_t UlawEncodeNearest(int16_t sample);

// Payload type 8 is A-law, 0 mu-law; other types are not G.711.
void G711Encode(uint8_t payloadType, const int16_t* in, size_t count, uint8_t* out);
void G711Decode(uint8_t payloadType, const uint8_t* in, size_t count, int16_t* out);

} // namespace callaudio
