#include "g711.h"

namespace callaudio {

namespace {

// The segment of a magnitude: the number of the highest set bit above the 4-bit mantissa.
int Segment(int magnitude, int firstEnd) {
    int seg = 0;
    int end = firstEnd;
    while (seg < 8 && magnitude > end) {
        ++seg;
        end = (end << 1) | 1;
    }
    return seg;
}

} // namespace

uint8_t AlawEncode(int16_t sample) {
    // A-law works on 13-bit magnitudes; even codes are inverted (0x55) on the line.
    int value = sample >> 3;
    uint8_t sign = 0x80;
    if (value < 0) {
        value = -value - 1;
        sign = 0x00;
    }
    int seg = Segment(value, 0x1F);
    uint8_t code;
    if (seg >= 8) {
        code = 0x7F;
    } else {
        int mantissa = seg < 2 ? (value >> 1) & 0x0F : (value >> seg) & 0x0F;
        code = static_cast<uint8_t>((seg << 4) | mantissa);
    }
    return static_cast<uint8_t>((code | sign) ^ 0x55);
}

int16_t AlawDecode(uint8_t code) {
    code ^= 0x55;
    int mantissa = code & 0x0F;
    int seg = (code >> 4) & 0x07;
    int value = seg == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (seg - 1);
    return static_cast<int16_t>((code & 0x80) ? value : -value);
}

uint8_t UlawEncode(int16_t sample) {
    // mu-law works on 14-bit magnitudes with a bias of 33 (132 at 16 bits); all bits are inverted on the line.
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int value = sample;
    uint8_t sign = 0x00;
    if (value < 0) {
        value = -value;
        sign = 0x80;
    }
    if (value > kClip) value = kClip;
    value += kBias;
    int seg = Segment(value >> 7, 0x01);
    int mantissa = (value >> (seg + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (seg << 4) | mantissa));
}

int16_t UlawDecode(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int mantissa = code & 0x0F;
    int seg = (code >> 4) & 0x07;
    int value = (((mantissa << 3) + 0x84) << seg) - 0x84;
    return static_cast<int16_t>((code & 0x80) ? -value : value);
}

namespace {

// Encoding picks the level nearest to the sample: the decision value between two levels lies halfway between
// their decoded values, on the 14-bit scale (the two lowest bits of a 16-bit sample do not count).
struct EncodeTable {
    uint8_t code[65536 >> 2];

    explicit EncodeTable(bool alaw) {
        const uint8_t invert = alaw ? 0xD5 : 0xFF; // the line form of positive level 0
        int decision[127];
        for (int level = 0; level < 127; ++level) {
            const int a = alaw ? AlawDecode(static_cast<uint8_t>(level ^ invert))
                               : UlawDecode(static_cast<uint8_t>(level ^ invert));
            const int b = alaw ? AlawDecode(static_cast<uint8_t>((level + 1) ^ invert))
                               : UlawDecode(static_cast<uint8_t>((level + 1) ^ invert));
            decision[level] = (a + b + 4) >> 3;
        }
        for (int index = 0; index < (65536 >> 2); ++index) {
            const int value = index - 8192; // the sample shifted right by two
            const int magnitude = value < 0 ? -value : value;
            int level = 0;
            while (level < 127 && magnitude >= decision[level]) ++level;
            code[index] = static_cast<uint8_t>(value < 0 ? level ^ (invert ^ 0x80) : level ^ invert);
        }
        // -32768 has no positive partner on this scale; it takes the level of -32764.
        code[0] = code[1];
    }
};

} // namespace

uint8_t AlawEncodeNearest(int16_t sample) {
    static const EncodeTable table(true);
    return table.code[(sample + 32768) >> 2];
}

uint8_t UlawEncodeNearest(int16_t sample) {
    static const EncodeTable table(false);
    return table.code[(sample + 32768) >> 2];
}

void G711Encode(uint8_t payloadType, const int16_t* in, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = payloadType == 8 ? AlawEncodeNearest(in[i]) : UlawEncodeNearest(in[i]);
}

void G711Decode(uint8_t payloadType, const uint8_t* in, size_t count, int16_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = payloadType == 8 ? AlawDecode(in[i]) : UlawDecode(in[i]);
}

} // namespace callaudio
