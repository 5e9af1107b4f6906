#ifndef VELKARO_HEXDIGIT_HEX_DIGIT_H
#define VELKARO_HEXDIGIT_HEX_DIGIT_H
// The value of a hexadecimal digit, the one rule every parser of hexadecimal text here uses.

namespace hexdigit {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for every other character. Takes an int so that a signed char above
// 0x7F, a wide character or an EOF value is simply not a digit.
constexpr int Value(int c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace hexdigit

#endif
