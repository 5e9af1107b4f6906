// Builders of capability records for the comparison tests.
#pragma once

#include <string.h>

#include "kelto_call_mediaservice.h"

namespace mediacaps {

// Builds picture, H.264, H.265 and AAC-LD capability records in which whatever the caller does not
// pass is zero or a fixed value. Each builder clears the whole record first, then sets its fields;
// the codec builders also set ucPresent to 1. Picture(1920, 1080), for example, gives that maximum
// with a minimum of 0 x 0.
inline _MediaCustomPictureCap Picture(uint16_t w, uint16_t h, uint16_t minW = 0, uint16_t minH = 0) {
    _MediaCustomPictureCap c;
    memset(&c, 0, sizeof(c));
    c.usMaxWidth = w;
    c.usMaxHeight = h;
    c.usMinWidth = minW;
    c.usMinHeight = minH;
    return c;
}

inline _MediaH264Cap H264(uint8_t profile, uint16_t level, uint16_t number = 0) {
    _MediaH264Cap c;
    memset(&c, 0, sizeof(c));
    c.ucPresent = 1;
    c.ucProfile = profile;
    c.usLevel = level;
    c.usEntryNumber = number;
    return c;
}

inline _MediaH265Cap H265(uint8_t profile, uint8_t level, uint32_t lumaPs = 0, uint16_t number = 0) {
    _MediaH265Cap c;
    memset(&c, 0, sizeof(c));
    c.ucPresent = 1;
    c.ucProfile = profile;
    c.ucLevel = level;
    c.ulMaxLumaPs = lumaPs;
    c.usEntryNumber = number;
    return c;
}

// The object type and object count flags are both set, with a count of 2, so tests vary only the
// four arguments.
inline _MediaAacLdCap Aac(uint8_t profileLevel, uint8_t formatType = 0, uint8_t objectType = 23,
                          uint32_t bitRate = 64000) {
    _MediaAacLdCap c;
    memset(&c, 0, sizeof(c));
    c.ucPresent = 1;
    c.ucProfileLevel = profileLevel;
    c.ucFormatType = formatType;
    c.ucAudioObjectTypeFlag = 1;
    c.ucAudioObjectType = objectType;
    c.ulMaxBitRate = bitRate;
    c.ucMaxAudioObjectsFlag = 1;
    c.ucMaxAudioObjects = 2;
    return c;
}

// A zeroed set on the heap (the records are large).
template <class T>
struct Zeroed {
    // The raw clear limits T to plain records; it would destroy a virtual table pointer or a
    // std::string member.
    Zeroed() { memset(&value, 0, sizeof(value)); }
    T value;
    T* operator->() { return &value; }
    T& operator*() { return value; }
};

} // namespace mediacaps
