// The media session's channel conversions that need no session state: the audio codec table and the direction
// switches.
#pragma once

#include <stdint.h>

#include <string>

#include "kelto_call_mediaservice.h"

// The audio codec table: for protocol 0 .. 14 the name and, where the row has them, the payload type and the
// sample rate (kHz); a row without a value leaves that output as it was; a protocol above 14 changes nothing.
void GetAudioCodecName_Pt_SampleRate(uint32_t protocol, uint32_t& payloadType, uint32_t& sampleRate,
                                     std::string& name);

// Audio direction to the stream switch: 0 → 3, 1 → 0x30000, 2 → 0x30003, others 0.
uint32_t ConvertAudioDirectionToSwitch(uint32_t direction);

// Video direction to the channel switch, ORed into `switchWord`: 2 → 0x1F, 1 → 0x07, 0 → 0x18, others set it to 0;
// source kind 3 clears 0x12; a main-video encoder in local preview (mode 1) clears 0x04.
void ConvertVideoDirectionToSwitch(uint32_t sourceKind, uint32_t direction, uint32_t mainEncoderMode,
                                   uint32_t& switchWord);
