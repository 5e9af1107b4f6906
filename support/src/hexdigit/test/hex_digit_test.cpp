/*
 * Compares hexdigit::Value with a plain table search over a wide span of characters, then checks
 * both sides of each digit range and one call at compile time.
 */
#include <gtest/gtest.h>

#include <climits>

#include "hexdigit/hex_digit.h"

namespace {

TEST(HexDigit, EveryByteValue)
{
    const char digits[] = "0123456789abcdef";
    const char upper[] = "0123456789ABCDEF";
    // Steps by one up to 0x200, then doubles, so the last value tried is 0x100000.
    for (int c = CHAR_MIN; c <= 0x10FFFF; c = c < 0x200 ? c + 1 : c * 2) {
        SCOPED_TRACE(c);
        int expected = -1;
        for (int v = 0; v < 16; ++v) {
            if (c == digits[v] || c == upper[v]) {
                expected = v;
            }
        }
        EXPECT_EQ(hexdigit::Value(c), expected);
    }
}

TEST(HexDigit, NeighboursOfTheRanges)
{
    struct Case {
        int c;
        int value;
    };
    const Case cases[] = {{'/', -1}, {'0', 0}, {'9', 9}, {':', -1}, {'@', -1}, {'A', 10}, {'F', 15}, {'G', -1},
                          {'`', -1}, {'a', 10}, {'f', 15}, {'g', -1}, {-1, -1},  {static_cast<char>(0xE9), -1},
                          {L'\xFF10', -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(hexdigit::Value(c.c), c.value);
    }
    static_assert(hexdigit::Value('b') == 11);
}

} // namespace
