// SEC_BIGINT_S and the word-array operations that need no OpenSSL.
#include "sec_bigint.h"

#include <cstring>

#include "hexdigit/hex_digit.h"
#include "sec_error.h"
#include "sec_log.h"

namespace {

// Implements big numbers in two forms and moves values between them: SEC_BIGINT_S holds big-endian
// bytes with a length, while word arrays hold 32-bit digits, least significant first.
// crypt_cvtOcts and crypt_cvtInt cross over through tamsec_BN_Decode and tamsec_BN_Encode.
// Functions that read a SEC_BIGINT_S cap uiLength at SEC_BIGINT_MAX_LEN, so an oversized length
// cannot lead past aVal. The word functions test no pointers and rely on the caller for the digit
// count. The helper here finds the first non-zero byte, or returns the capped length for a zero
// value.
uint32_t significantStart(const SEC_BIGINT_S* a) {
    uint32_t len = a->uiLength > SEC_BIGINT_MAX_LEN ? SEC_BIGINT_MAX_LEN : a->uiLength;
    uint32_t i = 0;
    while (i < len && a->aVal[i] == 0) {
        ++i;
    }
    return i;
}

}  // namespace

extern "C" {

uint32_t SEC_cpyBigInt(SEC_BIGINT_S* dest, const SEC_BIGINT_S* src) {
    if (dest == nullptr || src == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t len = src->uiLength > SEC_BIGINT_MAX_LEN ? SEC_BIGINT_MAX_LEN : src->uiLength;
    // Copying onto itself skips the move, but the length below is still capped.
    if (dest != src) {
        std::memmove(dest->aVal, src->aVal, len);
    }
    dest->uiLength = len;
    return SEC_SUCCESS;
}

// Compares as numbers: lengths without leading zeros decide first, so 01 00 (256) against FF (255)
// gives 2 - 1 = 1. The sign of the result is what counts. A null argument gives -1, the same as
// "less".
int SEC_cmpBigInt(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    uint32_t sa = significantStart(a);
    uint32_t sb = significantStart(b);
    uint32_t la = (a->uiLength > SEC_BIGINT_MAX_LEN ? SEC_BIGINT_MAX_LEN : a->uiLength) - sa;
    uint32_t lb = (b->uiLength > SEC_BIGINT_MAX_LEN ? SEC_BIGINT_MAX_LEN : b->uiLength) - sb;
    if (la != lb) {
        return static_cast<int>(la) - static_cast<int>(lb);
    }
    if (la == 0) {
        return 0;
    }
    return tamsec_memcmp(a->aVal + sa, b->aVal + sb, la);
}

// The caller releases the copy with tamsec_free.
SEC_BIGINT_S* SEC_dupBigInt(const SEC_BIGINT_S* src) {
    if (src == nullptr) {
        return nullptr;
    }
    void* mem = nullptr;
    if (tamsec_malloc(&mem, sizeof(SEC_BIGINT_S)) != 0 || mem == nullptr) {
        return nullptr;
    }
    auto* dup = static_cast<SEC_BIGINT_S*>(mem);
    SEC_cpyBigInt(dup, src);
    return dup;
}

int SEC_assignToBigInt(int32_t value, SEC_BIGINT_S* dest) {
    if (dest == nullptr) {
        return -1;
    }
    auto u = static_cast<uint32_t>(value);
    if (value == 0) {
        dest->aVal[0] = 0;
        dest->uiLength = 1;
    } else if (value < 0) {
        // A negative value keeps its 32-bit two's complement pattern behind a zero byte, so -1
        // becomes 00 FF FF FF FF.
        dest->aVal[0] = 0;
        for (int i = 0; i < 4; ++i) {
            dest->aVal[1 + i] = static_cast<uint8_t>(u >> (24 - 8 * i));
        }
        dest->uiLength = 5;
    } else {
        uint32_t n = 0;
        // Counts the bytes needed so that no leading zero is stored: 256 takes two, 01 00.
        for (uint32_t t = u; t != 0; t >>= 8) {
            ++n;
        }
        for (uint32_t i = 0; i < n; ++i) {
            dest->aVal[i] = static_cast<uint8_t>(u >> (8 * (n - 1 - i)));
        }
        dest->uiLength = n;
    }
    return 0;
}

// Returns 0 on success, and dest is written only once the whole text has parsed and fits. Just the
// lower-case 0x prefix is skipped; "0X12" fails at the X.
uint32_t SEC_cvtToBigInt(const char* text, SEC_BIGINT_S* dest) {
    if (text == nullptr || dest == nullptr || text[0] == '\0') {
        return static_cast<uint32_t>(-1);
    }
    if (text[0] == '0' && text[1] == 'x') {
        text += 2;
    }
    size_t n = std::strlen(text);
    if (n < 1 || n > 0x9FFFFF) {
        return static_cast<uint32_t>(-1);
    }
    // A leading 0 before a digit 0-7 adds nothing and is dropped; others stay in the value.
    while (text[0] == '0' && n > 1 && text[1] >= '0' && text[1] <= '7') {
        ++text;
        --n;
    }
    // An odd digit count rounds up, so "ABC" needs two bytes, 0A BC.
    size_t bytes = (n + 1) / 2;
    void* mem = nullptr;
    if (tamsec_malloc(&mem, bytes) != 0 || mem == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* buf = static_cast<uint8_t*>(mem);
    uint32_t rc = 0;
    size_t pos = n;
    // Works back from the end of the text, so that an unpaired digit lands in the first byte with
    // a zero high half.
    for (size_t k = bytes; k-- > 0;) {
        int lo = hexdigit::Value(text[--pos]);
        int hi = 0;
        if (pos > 0) {
            hi = hexdigit::Value(text[--pos]);
        }
        if (lo < 0 || hi < 0) {
            rc = static_cast<uint32_t>(-1);
            break;
        }
        buf[k] = static_cast<uint8_t>((hi << 4) | lo);
    }
    if (rc == 0 && bytes > SEC_BIGINT_MAX_LEN) {
        rc = static_cast<uint32_t>(-1);
    }
    if (rc == 0) {
        std::memcpy(dest->aVal, buf, bytes);
        dest->uiLength = static_cast<uint32_t>(bytes);
    }
    // The text may be a private key.
    tamsec_cleanseData(buf, bytes);
    tamsec_free(buf);
    return rc;
}

// byteLength counts bytes, not words. Leading zeros are stripped, so an all-zero array gives
// length 0 rather than a single 00 byte.
uint32_t crypt_cvtInt(SEC_BIGINT_S* dest, const uint32_t* words, uint32_t byteLength) {
    if (dest == nullptr || words == nullptr) {
        return 1;
    }
    uint8_t area[SEC_BIGINT_MAX_LEN];
    tamsec_BN_Encode(area, SEC_BIGINT_MAX_LEN, words, byteLength / 4);
    uint32_t start = 0;
    while (start < SEC_BIGINT_MAX_LEN && area[start] == 0) {
        ++start;
    }
    dest->uiLength = SEC_BIGINT_MAX_LEN - start;
    std::memcpy(dest->aVal, area + start, dest->uiLength);
    // The temporary holds a full copy of the value, so it is wiped before the stack space is
    // reused.
    tamsec_cleanseData(area, sizeof(area));
    return 0;
}

// capacity is in bytes. Words above the value are cleared, and a value too long for the array
// loses its high bytes.
uint32_t crypt_cvtOcts(const SEC_BIGINT_S* src, uint32_t* words, uint32_t capacity) {
    if (src == nullptr || words == nullptr) {
        return 1;
    }
    uint32_t len = src->uiLength > SEC_BIGINT_MAX_LEN ? SEC_BIGINT_MAX_LEN : src->uiLength;
    tamsec_BN_Decode(words, capacity / 4, src->aVal, len);
    return 0;
}

void tamsec_BN_Decode(uint32_t* words, uint32_t digits, const uint8_t* bytes, uint32_t count) {
    uint32_t i = 0;
    // Signed and 64 bits wide, so the index can reach -1 to end the loops and still hold every
    // uint32_t count.
    int64_t j = static_cast<int64_t>(count) - 1;
    for (; i < digits && j >= 0; ++i) {
        uint32_t w = 0;
        // The last word may be partial: bytes 01 02 03 04 05 give 0x02030405, then 0x01.
        for (unsigned shift = 0; j >= 0 && shift < 32; --j, shift += 8) {
            w |= static_cast<uint32_t>(bytes[j]) << shift;
        }
        words[i] = w;
    }
    for (; i < digits; ++i) {
        words[i] = 0;
    }
}

// Fills from the end of the buffer: a short one keeps the least significant bytes, a long one is
// padded with zeros in front.
void tamsec_BN_Encode(uint8_t* bytes, uint32_t count, const uint32_t* words, uint32_t digits) {
    uint32_t i = 0;
    int64_t j = static_cast<int64_t>(count) - 1;
    for (; i < digits && j >= 0; ++i) {
        uint32_t w = words[i];
        for (unsigned shift = 0; j >= 0 && shift < 32; --j, shift += 8) {
            bytes[j] = static_cast<uint8_t>(w >> shift);
        }
    }
    for (; j >= 0; --j) {
        bytes[j] = 0;
    }
}

void tamsec_BN_Assign(uint32_t* r, const uint32_t* a, uint32_t digits) {
    if (r != a) {
        std::memmove(r, a, sizeof(uint32_t) * digits);
    }
}

void tamsec_BN_AssignZero(uint32_t* r, uint32_t digits) { std::memset(r, 0, sizeof(uint32_t) * digits); }

void tamsec_BN_Assign2Exp(uint32_t* r, uint32_t bit, uint32_t digits) {
    tamsec_BN_AssignZero(r, digits);
    // A bit beyond the array leaves it zero: with 4 digits, bit 100 sets bit 4 of word 3, while
    // bit 128 sets nothing.
    if (bit / 32 < digits) {
        r[bit / 32] = 1U << (bit % 32);
    }
}

uint32_t tamsec_BN_Digits(const uint32_t* a, uint32_t digits) {
    while (digits > 0 && a[digits - 1] == 0) {
        --digits;
    }
    return digits;
}

uint32_t tamsec_BN_Bits(const uint32_t* a, uint32_t digits) {
    uint32_t d = tamsec_BN_Digits(a, digits);
    if (d == 0) {
        return 0;
    }
    uint32_t top = a[d - 1];
    uint32_t bits = 0;
    while (top != 0) {
        ++bits;
        top >>= 1;
    }
    // Full words below the top one count 32 bits each: a top word of 1 at index 1 gives 32 + 1 =
    // 33.
    return 32 * (d - 1) + bits;
}

int tamsec_BN_Zero(const uint32_t* a, uint32_t digits) { return tamsec_BN_Digits(a, digits) == 0 ? 1 : 0; }

int tamsec_BN_Cmp(const uint32_t* a, const uint32_t* b, uint32_t digits) {
    for (uint32_t i = digits; i-- > 0;) {
        if (a[i] > b[i]) {
            return 1;
        }
        if (a[i] < b[i]) {
            return -1;
        }
    }
    return 0;
}

// Returns the carry out of the top word. r may be the same array as a or b, since both words are
// read before r[i] is written.
uint32_t tamsec_BN_Add(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits) {
    uint64_t carry = 0;
    for (uint32_t i = 0; i < digits; ++i) {
        uint64_t s = static_cast<uint64_t>(a[i]) + b[i] + carry;
        r[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    return static_cast<uint32_t>(carry);
}

uint32_t tamsec_BN_Sub(uint32_t* r, const uint32_t* a, const uint32_t* b, uint32_t digits) {
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < digits; ++i) {
        // Summed in 64 bits so that b[i] = 0xFFFFFFFF plus a borrow does not wrap to 0 and lose
        // the next borrow.
        uint64_t sub = static_cast<uint64_t>(b[i]) + borrow;
        uint32_t ai = a[i];
        r[i] = static_cast<uint32_t>(static_cast<uint64_t>(ai) - sub);
        borrow = static_cast<uint64_t>(ai) < sub ? 1 : 0;
    }
    return borrow;
}

uint32_t tamsec_BN_RShift(uint32_t* r, const uint32_t* a, uint32_t shift, uint32_t digits) {
    // Shifts of a whole word or more are not carried out, and r stays as it was.
    if (shift >= 32) {
        return 0;
    }
    // Handled apart because the loop would shift a 32-bit word left by 32, which is undefined in
    // C++.
    if (shift == 0) {
        tamsec_BN_Assign(r, a, digits);
        return 0;
    }
    uint32_t carry = 0;
    // Goes from the top word down, handing the bits that fall out to the word below; the last ones
    // are returned in the high end of a word.
    for (uint32_t i = digits; i-- > 0;) {
        uint32_t w = a[i];
        r[i] = (w >> shift) | carry;
        carry = w << (32 - shift);
    }
    return carry;
}

}  // extern "C"
