#pragma once
// The time code the painter's moving picture carries, for measuring how late a shared picture arrives: the monotonic
// clock's microseconds (low 32 bits) at the moment it was painted, as 64 black or white square cells in the top-left
// corner, the value's bits in the first row of 32 and their complement in the second, so that a picture torn or
// smeared by the encoder reads as no code rather than a wrong one. The cell side is a sixtieth of the picture's
// width, so a picture scaled on the way (same aspect) still reads.
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace velkaro::testkit {

inline constexpr int kTimeCodeColumns = 32;
inline constexpr int kTimeCodeRows = 2;
inline constexpr int kTimeCodeCellsAcross = 60;

// CLOCK_MONOTONIC in microseconds: the same clock in every process of the machine.
inline uint64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// The left edge (or top edge) of cell i in a picture of that width.
inline int TimeCodeEdge(int i, int width) { return i * width / kTimeCodeCellsAcross; }

// Whether cell (column, row) is white for the value.
inline bool TimeCodeCellOn(uint32_t value, int column, int row) {
    const bool bit = (value >> column & 1u) != 0;
    return row == 0 ? bit : !bit;
}

// Reads the code from a luma plane, each cell from the middle half of it against a threshold halfway between black
// (16) and white (235). False when the picture is too small or the two rows disagree.
inline bool ReadTimeCode(const uint8_t* luma, int stride, int width, int height, uint32_t* value) {
    if (luma == nullptr || width < kTimeCodeCellsAcross * 4 || TimeCodeEdge(kTimeCodeRows, width) > height) return false;
    uint32_t bits[kTimeCodeRows] = {0, 0};
    for (int row = 0; row < kTimeCodeRows; ++row) {
        const int y0 = TimeCodeEdge(row, width), y1 = TimeCodeEdge(row + 1, width);
        const int my = (y1 - y0) / 4;
        for (int column = 0; column < kTimeCodeColumns; ++column) {
            const int x0 = TimeCodeEdge(column, width), x1 = TimeCodeEdge(column + 1, width);
            const int mx = (x1 - x0) / 4;
            uint32_t sum = 0, count = 0;
            for (int y = y0 + my; y < y1 - my; ++y) {
                for (int x = x0 + mx; x < x1 - mx; ++x) {
                    sum += luma[static_cast<size_t>(y) * stride + x];
                    ++count;
                }
            }
            if (count != 0 && sum > 126u * count) bits[row] |= 1u << column;
        }
    }
    if (bits[0] != ~bits[1]) return false;
    *value = bits[0];
    return true;
}

}  // namespace velkaro::testkit
