// Conversions between UTF-8, wide text (UTF-32) and the locale's multibyte encoding.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "kelto_os_mem.h"

namespace {

// Converts strings and single characters between UTF-8, wide text and the locale's encoding,
// returning string results in newly allocated blocks. Two separate paths lead out of UTF-8:
// decodeAll checks every sequence and drops bad bytes, while utf8_to_unicode goes by the lead byte
// and utf8Str_to_unicodeStr calls it in a loop. All encoding to UTF-8 ends in encodeOne, which
// uses the same row table as the checking decoder. Conversions between UTF-8 and the locale pass
// through a temporary wide block, freed before the return. They also set the process-wide
// LC_CTYPE.
struct Utf8Row {
    uint32_t mask, lead, shift, largest, smallest;
};

// One row per sequence length, 1 to 6 bytes.
constexpr Utf8Row kRows[6] = {
    {0x80, 0x00, 0, 0x7F, 0},
    {0xE0, 0xC0, 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 12, 0xFFFF, 0x800},
    {0xF8, 0xF0, 18, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 24, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 30, 0x7FFFFFFF, 0x4000000},
};

// Decodes one validated sequence at s; returns its length and the value, or 0 to skip one byte.
size_t decodeValidated(const unsigned char* s, uint32_t* value) {
    uint32_t lead = s[0];
    if ((lead & kRows[0].mask) == kRows[0].lead) {
        *value = lead;
        return 1;
    }
    // The whole lead byte goes into v, and its marker bits are masked off at the end. For C3 A9, v
    // becomes 0x30E9 and the mask 0x7FF leaves 0xE9. With five more bytes v can need 38 bits,
    // hence the 64-bit type.
    uint64_t v = lead;
    for (size_t n = 1; n < 6; ++n) {
        unsigned char c = s[n];
        if (c < 0x80 || c > 0xBF) {
            return 0;  // broken sequence (this also stops at the terminator)
        }
        v = (v << 6) | (c & 0x3F);
        const Utf8Row& row = kRows[n];
        if ((lead & row.mask) == row.lead) {
            uint32_t masked = static_cast<uint32_t>(v & row.largest);
            if (masked < row.smallest) {
                return 0;  // over-long form
            }
            *value = masked;
            return n + 1;
        }
    }
    return 0;
}

// No decoded value is zero, because the loop ends at the zero byte and longer sequences must reach
// their row's smallest value. A bad sequence costs one byte at a time, so in C3 41 only C3 is
// dropped and the 'A' is kept.
std::vector<uint32_t> decodeAll(const char* utf8) {
    std::vector<uint32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s != 0) {
        uint32_t v = 0;
        size_t n = decodeValidated(s, &v);
        if (n == 0) {
            ++s;
            continue;
        }
        out.push_back(v);
        s += n;
    }
    return out;
}

template <class C>
C* newBlock(size_t count) {
    auto* p = static_cast<C*>(ZORP_MemMallocS(count * sizeof(C), 0, __LINE__, __FILE__));
    return p;
}

// Encodes code with the first row whose largest value is not below it; 0 bytes when none is.
size_t encodeOne(uint32_t code, unsigned char* out) {
    for (size_t n = 0; n < 6; ++n) {
        const Utf8Row& row = kRows[n];
        if (code <= row.largest) {
            // For 0x20AC the third row applies: E0 | 2 gives E2, then the six-bit groups 0x02 and
            // 0x2C give 82 and AC. The caller must provide room for six bytes.
            out[0] = static_cast<unsigned char>(row.lead | (code >> row.shift));
            for (size_t i = 1; i <= n; ++i) {
                out[i] = static_cast<unsigned char>(0x80 | ((code >> (row.shift - 6 * i)) & 0x3F));
            }
            return n + 1;
        }
    }
    return 0;
}

// The limits match the largest values in kRows, so both must change together. Values above 31 bits
// also count as 6, which is enough for unicode_to_utf8: it masks 0x80000041 to 0x41 and writes one
// byte.
size_t simpleUtf8Length(uint32_t code) {
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    if (code < 0x10000) return 3;
    if (code < 0x200000) return 4;
    if (code < 0x4000000) return 5;
    return 6;
}

}  // namespace

extern "C" {

wchar_t* KELTO_Utf8ToUnicodeW(const char* utf8) {
    if (utf8 == nullptr) {
        return nullptr;
    }
    std::vector<uint32_t> codes = decodeAll(utf8);
    wchar_t* out = newBlock<wchar_t>(codes.size() + 1);
    if (out == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        out[i] = static_cast<wchar_t>(codes[i]);
    }
    return out;
}

// Writes the four bytes of each value, lowest first, without the zero ones, so no early terminator
// appears. 0x20AC becomes AC 20. This can't be undone: 0x10041 and 0x141 both become 41 01.
char* KELTO_Utf8ToUnicodeA(const char* utf8) {
    if (utf8 == nullptr) {
        return nullptr;
    }
    std::string bytes;
    for (uint32_t code : decodeAll(utf8)) {
        for (int i = 0; i < 4; ++i) {
            auto b = static_cast<unsigned char>(code >> (8 * i));
            if (b != 0) {
                bytes.push_back(static_cast<char>(b));
            }
        }
    }
    char* out = newBlock<char>(bytes.size() + 1);
    if (out == nullptr) {
        return nullptr;
    }
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return out;
}

char* KELTO_UnicodeToUtf8(const wchar_t* wide) {
    if (wide == nullptr) {
        return nullptr;
    }
    size_t count = std::wcslen(wide);
    // Six bytes is the longest form, so while a character remains at least seven bytes are free,
    // enough for its sequence and the terminator.
    size_t capacity = count * 6 + 1;
    char* out = newBlock<char>(capacity);
    if (out == nullptr) {
        return nullptr;
    }
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char seq[6];
        size_t n = encodeOne(static_cast<uint32_t>(wide[i]), seq);
        if (n == 0) {
            continue;  // beyond 31 bits: no form
        }
        if (kelto_memcpy_s(out + used, capacity - used, seq, n) != 0) {
            break;
        }
        used += n;
    }
    out[used] = '\0';
    return out;
}

char* KELTO_UnicodeToLocale(const wchar_t* wide) {
    if (wide == nullptr) {
        return nullptr;
    }
    // wcstombs follows the process-wide LC_CTYPE, so it must be set before the measuring call, and
    // both calls must see the same locale for length to hold. One character that the locale can't
    // express makes the whole result null.
    std::setlocale(LC_CTYPE, "");
    size_t length = std::wcstombs(nullptr, wide, 0);
    if (length == static_cast<size_t>(-1)) {
        return nullptr;
    }
    char* out = newBlock<char>(length + 1);
    if (out == nullptr) {
        return nullptr;
    }
    if (std::wcstombs(out, wide, length + 1) == static_cast<size_t>(-1)) {
        ZORP_MemFreeD(out, __LINE__, __FILE__);
        return nullptr;
    }
    return out;
}

// Unlike the checked UTF-8 path, which drops bad bytes and goes on, one invalid sequence here
// gives null for the entire text.
wchar_t* KELTO_LocaleToUnicodeW(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    std::setlocale(LC_CTYPE, "");
    size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == static_cast<size_t>(-1)) {
        return nullptr;
    }
    wchar_t* out = newBlock<wchar_t>(length + 1);
    if (out == nullptr) {
        return nullptr;
    }
    if (std::mbstowcs(out, text, length + 1) == static_cast<size_t>(-1)) {
        ZORP_MemFreeD(out, __LINE__, __FILE__);
        return nullptr;
    }
    return out;
}

char* KELTO_LocaleToUtf8(const char* text) {
    wchar_t* wide = KELTO_LocaleToUnicodeW(text);
    if (wide == nullptr) {
        return nullptr;
    }
    char* out = KELTO_UnicodeToUtf8(wide);
    ZORP_MemFreeD(wide, __LINE__, __FILE__);
    return out;
}

char* KELTO_Utf8ToLocale(const char* utf8) {
    wchar_t* wide = KELTO_Utf8ToUnicodeW(utf8);
    if (wide == nullptr) {
        return nullptr;
    }
    char* out = KELTO_UnicodeToLocale(wide);
    ZORP_MemFreeD(wide, __LINE__, __FILE__);
    return out;
}

void KELTO_StrMemFree(void* s) { ZORP_MemFreeD(s, __LINE__, __FILE__); }

// Returns 0 when a terminator lies within capacity and 1 otherwise; null or zero capacity also
// gives 1, with nothing written. In a 4-byte buffer holding 61 62 C3 A9, start ends at 2, so the
// complete last character is overwritten and "ab" remains.
int KELTO_Utf8Check(char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) {
        return 1;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(buffer);
    size_t pos = 0;
    size_t start = 0;
    while (pos < capacity) {
        unsigned char lead = s[pos];
        size_t length = lead >= 0xFC   ? 6
                        : lead >= 0xF8 ? 5
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 1;
        start = pos;
        // Any zero byte within the capacity is the text's end, also one inside a cut sequence.
        for (size_t i = 0; i < length && pos < capacity; ++i, ++pos) {
            if (s[pos] == 0) {
                return 0;
            }
        }
    }
    // No terminator within the capacity: the character covering the last byte gives way to it.
    buffer[start] = '\0';
    return 1;
}

// Returns the bytes used, or 0 for null or a cut sequence, and then *out stays unwritten. For E2
// 82 AC the value runs 2, 0x82, 0x20AC and the result is 3. An empty text gives value 0 and length
// 1, so a caller walking a string must test for the terminator first.
int utf8_to_unicode(const char* text, wchar_t* out) {
    if (text == nullptr || out == nullptr) {
        return 0;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = s[0];
    int length;
    uint32_t value;
    if (lead < 0x80) {
        length = 1, value = lead;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4, value = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        length = 5, value = lead & 0x03;
    } else if (lead == 0xFC || lead == 0xFD) {
        length = 6, value = lead & 0x01;
    } else {
        *out = static_cast<wchar_t>(lead);  // a stray byte stands for itself
        return 1;
    }
    for (int i = 1; i < length; ++i) {
        if (s[i] == 0) {
            return 0;  // cut short by the end of the text
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    *out = static_cast<wchar_t>(value);
    return length;
}

char* unicode_to_utf8(wchar_t code, char* out) {
    if (out == nullptr) {
        return nullptr;
    }
    // The mask to 31 bits guarantees a matching row, so one to six bytes are written and the
    // returned pointer lies just past them. No terminator is added.
    auto c = static_cast<uint32_t>(code) & 0x7FFFFFFF;
    size_t n = encodeOne(c, reinterpret_cast<unsigned char*>(out));
    return out + n;
}

// Gives utf8Str_to_unicodeStr its block size, and can exceed the number of wide characters written
// there: E2 82 AC counts 2 but decodes to one.
int get_unicode_strlen(const char* utf8) {
    if (utf8 == nullptr) {
        return 0;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    int count = 0;
    while (*s != 0) {
        unsigned char lead = *s;
        int skip = 0;
        if (lead < 0x80) {
            count += 1;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            count += 1, skip = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count += 2, skip = 2;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            count += 2, skip = 3;
        } else {
            count += 1;
        }
        ++s;
        // Skip the continuation bytes, never past the terminator.
        for (int i = 0; i < skip && *s != 0; ++i) {
            ++s;
        }
    }
    return count;
}

int get_utf8_strlen(const wchar_t* wide) {
    if (wide == nullptr) {
        return 0;
    }
    size_t total = 0;
    for (const wchar_t* p = wide; *p != 0; ++p) {
        total += simpleUtf8Length(static_cast<uint32_t>(*p));
    }
    return static_cast<int>(total);
}

wchar_t* utf8Str_to_unicodeStr(const char* utf8) {
    if (utf8 == nullptr) {
        return nullptr;
    }
    size_t count = static_cast<size_t>(get_unicode_strlen(utf8));
    wchar_t* out = newBlock<wchar_t>(count + 1);
    if (out == nullptr) {
        return nullptr;
    }
    size_t used = 0;
    const char* p = utf8;
    // The bound on used keeps the writes inside the block whatever the bytes are. A cut sequence
    // ends the loop, and the text before it is kept.
    while (*p != '\0' && used < count) {
        wchar_t c = 0;
        int n = utf8_to_unicode(p, &c);
        if (n == 0) {
            break;
        }
        out[used++] = c;
        p += n;
    }
    out[used] = 0;
    return out;
}

char* unicodeStr_to_utf8Str(const wchar_t* wide) {
    if (wide == nullptr) {
        return nullptr;
    }
    size_t length = static_cast<size_t>(get_utf8_strlen(wide));
    char* out = newBlock<char>(length + 1);
    if (out == nullptr) {
        return nullptr;
    }
    size_t used = 0;
    for (const wchar_t* p = wide; *p != 0; ++p) {
        char seq[6];
        size_t n = static_cast<size_t>(unicode_to_utf8(*p, seq) - seq);
        if (used + n > length) {
            break;
        }
        std::memcpy(out + used, seq, n);
        used += n;
    }
    out[used] = '\0';
    return out;
}

}  // extern "C"
