// Capability comparison: shared helpers of the tables, the audio, video and top-level comparisons.
#pragma once

#include <stdint.h>

#include <initializer_list>

#include "MediaServiceGlobal.h"
#include "kelto_call_mediaservice.h"

constexpr uint8_t MEDIA_H265_LEVEL_3_1 = 93;

// The level of the custom frame-size ladder for a MaxFS, or 0 when it reaches none.
uint16_t MediaLevelOfMaxFS(uint32_t ulMaxFS);
// The rank of an H.264 level: levels up to 210 times 10, custom levels as they are.
uint32_t MediaRankH264Level(uint16_t usLevel);
// The common frame rate of two level and frame-rate pairs (32-bit rates).
uint8_t MediaCommonH264FrameRate(uint16_t usLevelA, uint32_t ulRateA, uint16_t usLevelB, uint32_t ulRateB);
// MaxLumaPs of an H.265 level value (983,040 for values not listed).
uint32_t MediaLumaPsOfLevel(int32_t level);
// The H.265 level value of a MaxLumaPs.
uint8_t MediaHevcLevelOfLumaPs(uint32_t ulMaxLumaPs);

// Writes "%s PTR is Null." for the first null of the named pointers; true when all are set.
struct MediaCapArg {
    const void* value;
    const char* name;
};
bool MediaCapArgsSet(const char* function, std::initializer_list<MediaCapArg> args);
#define MEDIA_CAP_ARGS(...) MediaCapArgsSet(__func__, {__VA_ARGS__})

// A count read from a set, cut to its array's capacity (with one line naming it when cut).
uint32_t MediaCapClamp(const char* function, const char* name, uint32_t count, uint32_t capacity);

// Both-true flag of two values.
template <class T>
T MediaBoth(T a, T b) {
    return static_cast<T>(a != 0 && b != 0 ? 1 : 0);
}
template <class T>
T MediaMin(T a, T b) {
    return a < b ? a : b;
}
template <class T>
T MediaMax(T a, T b) {
    return a > b ? a : b;
}
