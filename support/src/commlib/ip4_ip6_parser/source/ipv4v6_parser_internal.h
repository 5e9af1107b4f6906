#pragma once
// Pieces shared by the IPv4 and IPv6 parsers.
#include <cstdint>

namespace publiclib::ip {

// Reads hexadecimal digits; true when c is one.
bool isHex(unsigned char c);
bool isDigit(unsigned char c);

// Reads one number at p: decimal digits, or 0x/0X and hexadecimal digits. At least one digit; stops when the
// value would pass limit. On success p stands after the number.
bool readNumber(const char*& p, uint32_t limit, uint32_t& value);

// Reads the four dotted parts at p into parts[0..3] in text order. On success p stands after the fourth part.
bool readDotted(const char*& p, uint8_t parts[4]);

}  // namespace publiclib::ip
