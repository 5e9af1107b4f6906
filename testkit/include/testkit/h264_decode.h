#pragma once
// Reference decoding of H.264 for tests: libavcodec's pictures of Annex-B access units.
#include <stdint.h>

#include <vector>

namespace velkaro::testkit {

// One decoded picture, packed I420 (luma, then U and V at ((w+1)/2) x ((h+1)/2), no padding).
struct DecodedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> i420;
};

// Decodes the access units in order with libavcodec (low delay, drained at the end); every picture it gives. A unit
// libavcodec refuses fails the calling test.
std::vector<DecodedPicture> DecodeH264(const std::vector<std::vector<uint8_t>>& units);

}  // namespace velkaro::testkit
