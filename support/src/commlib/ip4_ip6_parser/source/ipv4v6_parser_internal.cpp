// The character-class table and the number readers behind the address parsers.
#include "ipv4v6_parser_internal.h"

#include "publiclib/zorp_charset.h"

extern "C" const uint32_t YOX_CHARset[256] = {
    // 0x00 - 0x0F: controls; tab, line feed, vertical tab, form feed and carriage return are also space.
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x28, 0x28, 0x28, 0x28, 0x28, 0x20, 0x20,
    // 0x10 - 0x1F
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    // 0x20 - 0x2F:  ! " # $ % & ' ( ) * + , - . /
    0x48, 0x1010, 0x10, 0x2010, 0x1010, 0x1010, 0x1010, 0x1010, 0x1010, 0x1010, 0x1010, 0x1010, 0x2010, 0x1010,
    0x1010, 0x1010,
    // 0x30 - 0x3F: 0-9 : ; < = > ?
    0x1084, 0x1084, 0x1084, 0x1084, 0x1084, 0x1084, 0x1084, 0x1084, 0x1084, 0x1084, 0x2010, 0x2010, 0x2010, 0x2010,
    0x2010, 0x1010,
    // 0x40 - 0x4F: @ A-O
    0x1010, 0x1081, 0x1081, 0x1081, 0x1081, 0x1081, 0x1081, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001,
    0x1001, 0x1001,
    // 0x50 - 0x5F: P-Z [ \ ] ^ _
    0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x1001, 0x2010, 0x1010, 0x2010,
    0x1010, 0x1010,
    // 0x60 - 0x6F: ` a-o
    0x1010, 0x1082, 0x1082, 0x1082, 0x1082, 0x1082, 0x1082, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002,
    0x1002, 0x1002,
    // 0x70 - 0x7F: p-z { | } ~ DEL
    0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x1002, 0x2010, 0x1010, 0x2010,
    0x1010, 0x20,
    // 0x80 - 0xFF: no class (left zero).
};

namespace publiclib::ip {

bool isHex(unsigned char c) { return (YOX_CHARset[c] & YOX_CHAR_HEX) != 0; }
bool isDigit(unsigned char c) { return (YOX_CHARset[c] & YOX_CHAR_DIGIT) != 0; }

unsigned hexValue(unsigned char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    return (c | 0x20u) - 'a' + 10;
}

bool readNumber(const char*& p, uint32_t limit, uint32_t& value) {
    const char* q = p;
    unsigned base = 10;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
        base = 16;
        q += 2;
    }
    uint32_t v = 0;
    int digits = 0;
    for (;; ++q, ++digits) {
        auto c = static_cast<unsigned char>(*q);
        if (base == 16 ? !isHex(c) : !isDigit(c)) {
            break;
        }
        v = v * base + hexValue(c);
        if (v > limit) {
            return false;
        }
    }
    if (digits == 0) {
        return false;
    }
    value = v;
    p = q;
    return true;
}

bool readDotted(const char*& p, uint8_t parts[4]) {
    const char* q = p;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*q != '.') {
                return false;
            }
            ++q;
        }
        uint32_t v = 0;
        if (!readNumber(q, 255, v)) {
            return false;
        }
        parts[i] = static_cast<uint8_t>(v);
    }
    p = q;
    return true;
}

}  // namespace publiclib::ip
