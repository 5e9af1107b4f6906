// The FIPS 140-1 power-up statistical tests of random output.
#include "sec_rand.h"

extern "C" {

// The limits below are counts for 2500 bytes (20000 bits), and length is not compared with that,
// so the caller has to pass 2500. One pass over data gathers the counts, which are judged after
// it; 0 means that all limits held.
int CRYPT_testRand(const uint8_t* data, uint32_t length) {
    if (data == nullptr) {
        return -1;
    }
    uint64_t ones = 0;
    uint64_t poker[16] = {};
    uint64_t runs[2][7] = {};  // [bit][run length 1..6, 6 meaning 6 or more]
    uint32_t longest = 0;
    int current = -1;
    uint32_t runLength = 0;
    auto endRun = [&]() {
        if (current >= 0 && runLength > 0) {
            runs[current][runLength >= 6 ? 6 : runLength] += 1;
            if (runLength > longest) {
                longest = runLength;
            }
        }
    };
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = data[i];
        poker[byte & 0x0F] += 1;
        poker[byte >> 4] += 1;
        // Bits are taken from the lowest up and a run carries on across bytes: 0x80 followed by
        // 0x01 holds a run of two ones.
        for (int b = 0; b < 8; ++b) {
            int bit = (byte >> b) & 1;
            ones += static_cast<uint64_t>(bit);
            if (bit == current) {
                ++runLength;
            } else {
                endRun();
                current = bit;
                runLength = 1;
            }
        }
    }
    // The last run has no differing bit after it to close it.
    endRun();

    if (ones < 9655 || ones > 10345) {
        return -1;
    }
    uint64_t sum = 0;
    for (uint64_t f : poker) {
        sum += f * f;
    }
    // The poker statistic 16/5000 * sum - 5000, times 100 and less 104, in integers. Perfectly
    // even nibbles would give sum 1562500 and poke -104, which fails as too regular.
    auto poke = static_cast<int64_t>(8 * sum / 25) - 500104;
    if (poke < 0 || poke > 5635) {
        return -1;
    }
    static const uint64_t kLow[7] = {0, 2268, 1080, 503, 224, 91, 91};
    static const uint64_t kHigh[7] = {0, 2732, 1420, 747, 401, 222, 222};
    for (int bit = 0; bit < 2; ++bit) {
        for (int len = 1; len <= 6; ++len) {
            if (runs[bit][len] < kLow[len] || runs[bit][len] > kHigh[len]) {
                return -1;
            }
        }
    }
    if (longest >= 34) {
        return -1;
    }
    return 0;
}

}  // extern "C"
