// Character strings and times: wide-string conversions, the stand-alone coders of the remaining string types,
// and the conversions between UTCTime or GeneralizedTime text and the date-time record.
#include <cstring>

#include "asn_internal.h"
#include "sec_common.h"
#include "sec_error.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

using namespace movra_asn;

namespace {

// The UTF-8 lead-byte rows {mask, value, largest code point}: row n starts a sequence of n + 1 bytes.
struct Utf8Row {
    // The same mask serves both ways: it selects the marker bits when matching, and its complement
    // selects the payload bits when decoding. Mask 0xE0 leaves 0x1F as payload.
    uint8_t mask;
    uint8_t value;
    // The encoder takes the first row whose limit is not below the code point, so the rows must
    // stay in ascending order.
    uint32_t largest;
};
constexpr Utf8Row gUTF8Masks[] = {{0x80, 0x00, 0x7F},     {0xE0, 0xC0, 0x7FF},     {0xF0, 0xE0, 0xFFFF},
                                  {0xF8, 0xF0, 0x1FFFFF}, {0xFC, 0xF8, 0x3FFFFFF}, {0xFE, 0xFC, 0x7FFFFFF}};

// The returned row equals the number of continuation bytes that follow: 0xC3 & 0xE0 is 0xC0, so
// row 1. A continuation byte such as 0x80 matches no row, nor do 0xFE and 0xFF, and they give -1.
int leadRow(uint8_t byte) {
    for (int r = 0; r < 6; ++r) {
        if ((byte & gUTF8Masks[r].mask) == gUTF8Masks[r].value) {
            return r;
        }
    }
    return -1;
}

const ASN_TEMPL_S kPlainEntry = {nullptr, 0, ASN_UNTAGGED, 0, 0, 0, nullptr};

// The unit limit is tested before the multiplication, so the byte count cannot exceed 32 bits.
// Callers include the terminator in units.
SEC_WCHAR* newWide(size_t units) {
    void* block = nullptr;
    if (units > 0xFFFFFFFFU / sizeof(SEC_WCHAR) || tamsec_malloc(&block, units * sizeof(SEC_WCHAR)) != 0) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    return static_cast<SEC_WCHAR*>(block);
}

// The contents go in before the header, because the header needs their length. The result is the
// sum of both lengths, or kEncFail.
uint32_t encodeString(GenBuf* buffer, const SEC_AsnOcts_S* value, uint8_t tag, bool printable) {
    if (buffer == nullptr || value == nullptr || value->pucData == nullptr ||
        (printable && SEC_chkPrintableString(value) != 0)) {
        return kEncFail;
    }
    uint32_t content = BEncAsnOctsContent(buffer, value);
    if (content == kEncFail) {
        return kEncFail;
    }
    uint32_t header = writeHeader(buffer, &kPlainEntry, tag, 0, content);
    // The buffer is asked for a recorded error after both parts are written, so such an error
    // fails the call even when both lengths look valid.
    if (header == kEncFail || buffer->writeError(buffer->bufInfo) != 0) {
        return kEncFail;
    }
    return content + header;
}

// The count of bytes read is added to *bytesDecoded, not stored, so the caller must initialise it;
// on failure it stays unchanged.
uint32_t decodeString(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded, uint8_t tag, bool printable) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    uint32_t used = 0;
    // The two tag words differ in the single bit 0x20000000, which tells the contents routine that
    // the value is constructed.
    if (!readHeader(buffer, &kPlainEntry, tag, true, &used, &length, &constructed) ||
        BDecAsnOctsContent(buffer, constructed ? 0x24000000U : 0x04000000U, length, value, &used, 0) != 0) {
        return kDecFail;
    }
    // The characters can be tested only after decoding, when the value already owns its bytes.
    // They are released here and the length is zeroed, so that no length remains without data.
    if (printable && SEC_chkPrintableString(value) != 0) {
        FreeAsnOcts(value);
        value->uiLength = 0;
        return kDecFail;
    }
    *bytesDecoded += used;
    return 0;
}

// The date all conversions are checked against: only whether the comparison succeeds matters.
bool comparable(const SEC_DATETIME_S* date) {
    // Fields not set below stay zero through the empty braces, so the reference is fixed and the
    // outcome depends on the given date alone.
    SEC_DATETIME_S reference = {};
    reference.uwYear = 1999;
    reference.ucMonth = 1;
    reference.ucDay = 1;
    reference.ucHour = 1;
    reference.ucMinute = 1;
    int32_t difference = 0;
    return SEC_compareDates(date, &reference, &difference) != 0;
}

bool allDigits(const uint8_t* text, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Two ASCII digits as a number, "47" giving 47. The subtraction tests nothing, so allDigits must
// have accepted the text first.
uint32_t pairAt(const uint8_t* text) {
    return static_cast<uint32_t>((text[0] - '0') * 10 + (text[1] - '0'));
}

// Parses digits (with yearDigits for the year) and a final Z into a new record; null after reporting.
SEC_DATETIME_S* parseTime(const SEC_AsnOcts_S* value, uint32_t yearDigits) {
    if (value == nullptr || value->pucData == nullptr) {
        return nullptr;
    }
    // Month, day, hour, minute and second take ten digits, so a text with its Z has 13 characters
    // for a two-digit year and 15 for a four-digit one. The exact length rules out fractions,
    // missing seconds and offsets such as +0100.
    uint32_t digits = yearDigits + 10;
    const uint8_t* text = value->pucData;
    // The length is compared first, which keeps allDigits and text[digits] within the value.
    if (value->uiLength != digits + 1 || !allDigits(text, digits) || text[digits] != 'Z') {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_INVALID_DATE_TIME, 0, 0);
        return nullptr;
    }
    auto* date = static_cast<SEC_DATETIME_S*>(ASN_Malloc(sizeof(SEC_DATETIME_S)));
    if (date == nullptr) {
        return nullptr;
    }
    if (yearDigits == 4) {
        date->uwYear = static_cast<uint16_t>(pairAt(text) * 100 + pairAt(text + 2));
    } else {
        uint32_t yy = pairAt(text);
        // Two-digit years split at 50: 49 becomes 2049 and 50 becomes 1950, the same window that
        // SEC_DateTimeToUTCTime accepts.
        date->uwYear = static_cast<uint16_t>(yy < 50 ? 2000 + yy : 1900 + yy);
    }
    const uint8_t* rest = text + yearDigits;
    date->ucMonth = static_cast<uint8_t>(pairAt(rest));
    date->ucDay = static_cast<uint8_t>(pairAt(rest + 2));
    date->ucHour = static_cast<uint8_t>(pairAt(rest + 4));
    date->ucMinute = static_cast<uint8_t>(pairAt(rest + 6));
    date->ucSecond = static_cast<uint8_t>(pairAt(rest + 8));
    // Digits alone would let month 13 pass, so the finished record must go through the comparison
    // before it is handed out.
    if (!comparable(date)) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_CONVERT_FAILED, 0, 0);
        tamsec_free(date);
        return nullptr;
    }
    return date;
}

// The tens are reduced modulo 10, so a value above 99 still yields two digits: 123 is written as
// 23.
void putPair(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>('0' + value / 10 % 10);
    at[1] = static_cast<uint8_t>('0' + value % 10);
}

// A new text of the date: the year in yearDigits digits, the other fields in pairs, and Z.
SEC_AsnOcts_S* formatTime(const SEC_DATETIME_S* date, uint32_t yearDigits) {
    uint32_t length = yearDigits + 11;
    auto* value = static_cast<SEC_AsnOcts_S*>(ASN_Malloc(sizeof(SEC_AsnOcts_S)));
    auto* text = static_cast<uint8_t*>(ASN_Malloc(length + 1));
    // Both allocations are tested together, so whichever one succeeded is released here.
    if (value == nullptr || text == nullptr) {
        tamsec_free(value);
        tamsec_free(text);
        return nullptr;
    }
    if (yearDigits == 4) {
        putPair(text, date->uwYear / 100);
        putPair(text + 2, date->uwYear % 100);
    } else {
        // The century is lost: 2024 is written as 24. The caller must have limited the year to
        // 1950..2049 for parseTime to restore it.
        putPair(text, date->uwYear % 100);
    }
    uint8_t* rest = text + yearDigits;
    putPair(rest, date->ucMonth);
    putPair(rest + 2, date->ucDay);
    putPair(rest + 4, date->ucHour);
    putPair(rest + 6, date->ucMinute);
    putPair(rest + 8, date->ucSecond);
    rest[10] = 'Z';
    value->pucData = text;
    value->uiLength = length;
    return value;
}

}  // namespace

extern "C" {

// Returns 0, or -1 for bad arguments or too long an input, -2 for no memory, -3 for a bad lead
// byte or missing or wrong continuation bytes, and -4 for a sequence of more than three bytes.
// Once the arguments are accepted, *wide is null on every failure.
int SEC_cvtUTF8towchar(const uint8_t* utf8, SEC_WCHAR** wide) {
    if (utf8 == nullptr || wide == nullptr) {
        return -1;
    }
    *wide = nullptr;
    size_t count = std::strlen(reinterpret_cast<const char*>(utf8));
    if (count > maxMovraSize()) {
        return -1;
    }
    // One unit per byte is the worst case, reached by plain ASCII; longer sequences need fewer
    // units.
    SEC_WCHAR* out = newWide(count + 1);
    if (out == nullptr) {
        return -2;
    }
    size_t units = 0;
    int result = 0;
    for (size_t i = 0; i < count && result == 0;) {
        int row = leadRow(utf8[i]);
        // i is below count, so the subtraction cannot wrap. It gives the bytes left after the lead
        // byte and keeps the inner loop within the input.
        if (row < 0 || count - i - 1 < static_cast<size_t>(row)) {
            result = -3;
        } else if (row > 2) {
            // Rows above 2 reach beyond 0xFFFF; they are refused rather than split into two units.
            result = -4;
        } else {
            // For E2 82 AC the lead byte gives 2, the next byte (2 << 6) | 0x02 = 0x82, and the
            // last (0x82 << 6) | 0x2C = 0x20AC.
            uint32_t unit = utf8[i] & static_cast<uint8_t>(~gUTF8Masks[row].mask);
            for (int k = 1; k <= row && result == 0; ++k) {
                uint8_t next = utf8[i + static_cast<size_t>(k)];
                if ((next & 0xC0) != 0x80) {
                    result = -3;
                }
                unit = (unit << 6) | (next & 0x3F);
            }
            // A unit is stored even after a bad continuation byte; the buffer has room for it and
            // is freed below because result is set.
            out[units++] = static_cast<SEC_WCHAR>(unit);
            i += static_cast<size_t>(row) + 1;
        }
    }
    if (result != 0) {
        tamsec_free(out);
        return result;
    }
    if (units < count) {
        SEC_WCHAR* exact = newWide(units + 1);
        if (exact == nullptr) {
            tamsec_free(out);
            return -2;
        }
        std::memcpy(exact, out, units * sizeof(SEC_WCHAR));
        tamsec_free(out);
        out = exact;
    }
    *wide = out;
    return 0;
}

int SEC_cvtUTF8String2wchar(const SEC_UTF8String_S* value, SEC_WCHAR** wide) {
    if (value == nullptr || wide == nullptr) {
        return -1;
    }
    *wide = nullptr;
    // Null data counts as empty whatever the length says. The result is still a new block that the
    // caller has to free.
    if (value->pucData == nullptr || value->uiLength == 0) {
        *wide = newWide(1);
        return *wide != nullptr ? 0 : -2;
    }
    // The value's bytes are not terminated in general: convert a terminated copy.
    auto* copy = static_cast<uint8_t*>(ASN_Malloc(value->uiLength + 1));
    if (copy == nullptr) {
        return -2;
    }
    std::memcpy(copy, value->pucData, value->uiLength);
    // An embedded zero byte is refused, since the conversion measures its input with strlen and
    // would silently stop there. The search covers the original length, so it does not meet the
    // added terminator.
    int result = std::memchr(copy, 0, value->uiLength) != nullptr ? -3 : SEC_cvtUTF8towchar(copy, wide);
    tamsec_free(copy);
    return result;
}

// Returns -1 for a bad argument or more than maxMovraSize() units, -2 for no memory and -3 for a
// surrogate. The limit is tested while counting, which bounds the scan.
int SEC_cvtWchar2UTF8(const SEC_WCHAR* wide, uint8_t** utf8) {
    if (wide == nullptr || utf8 == nullptr) {
        return -1;
    }
    *utf8 = nullptr;
    size_t count = 0;
    while (wide[count] != 0) {
        if (++count > maxMovraSize()) {
            return -1;
        }
    }
    // Three bytes cover a unit of up to 0xFFFF, which needs row 2 at most; one more byte is for
    // the terminator.
    auto* out = static_cast<uint8_t*>(ASN_Malloc(static_cast<uint32_t>(3 * count + 1)));
    if (out == nullptr) {
        return -2;
    }
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t unit = wide[i];
        // A surrogate on its own is no character and has no UTF-8 form.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            tamsec_free(out);
            return -3;
        }
        int row = 0;
        // This picks the shortest form: 0x7F stays in row 0, 0x80 moves to row 1 and 0x800 to row
        // 2.
        while (gUTF8Masks[row].largest < unit) {
            ++row;
        }
        // The lead byte takes the bits above the lowest 6 * row. For 0x20AC in row 2 that is 0xE0
        // | 2 = 0xE2, and the loop adds 0x82 and 0xAC.
        out[at] = static_cast<uint8_t>(gUTF8Masks[row].value | (unit >> (6 * row)));
        for (int k = 1; k <= row; ++k) {
            out[at + static_cast<size_t>(k)] = static_cast<uint8_t>(0x80 | ((unit >> (6 * (row - k))) & 0x3F));
        }
        at += static_cast<size_t>(row) + 1;
    }
    *utf8 = out;
    return 0;
}

// Each pair of bytes, high byte first, becomes one unit: 20 AC gives 0x20AC. An odd length returns
// -2, and running out of memory returns -1 here, unlike in the neighbouring conversions. Length
// zero gives an empty string even with null data.
int SEC_cvtBMPString2wchar(const SEC_AsnBMPString_S* value, SEC_WCHAR** wide) {
    if (value == nullptr || wide == nullptr) {
        return -1;
    }
    *wide = nullptr;
    if (value->uiLength % 2 != 0) {
        return -2;
    }
    if (value->pucData == nullptr && value->uiLength != 0) {
        return -1;
    }
    uint32_t units = value->uiLength / 2;
    SEC_WCHAR* out = newWide(static_cast<size_t>(units) + 1);
    if (out == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < units; ++i) {
        out[i] = static_cast<SEC_WCHAR>((value->pucData[2 * i] << 8) | value->pucData[2 * i + 1]);
    }
    *wide = out;
    return 0;
}

// Null data is refused even for length zero, unlike in the BMP conversion. Otherwise -2 means a
// length that is no multiple of four, -4 no memory and -5 a character above 0xFFFF.
int SEC_cvtUniversalString2wchar(const SEC_AsnOcts_S* value, SEC_WCHAR** wide) {
    if (value == nullptr || wide == nullptr || value->pucData == nullptr || value->uiLength > maxMovraSize()) {
        return -1;
    }
    *wide = nullptr;
    if (value->uiLength % 4 != 0) {
        return -2;
    }
    uint32_t units = value->uiLength / 4;
    SEC_WCHAR* out = newWide(static_cast<size_t>(units) + 1);
    if (out == nullptr) {
        return -4;
    }
    for (uint32_t i = 0; i < units; ++i) {
        const uint8_t* c = value->pucData + 4 * i;
        // Just the low 16 bits are kept, so the high ones must be zero: 00 00 20 AC gives 0x20AC,
        // while 00 01 F6 00 is refused.
        if (c[0] != 0 || c[1] != 0) {
            tamsec_free(out);
            return -5;
        }
        out[i] = static_cast<SEC_WCHAR>((c[2] << 8) | c[3]);
    }
    *wide = out;
    return 0;
}

SEC_DATETIME_S* SEC_GenTimeToDateTime(const SEC_GeneralizedTime_S* value) {
    return parseTime(value, 4);
}

SEC_DATETIME_S* SEC_UTCTimeToDateTime(const SEC_UTCTime_S* value) {
    return parseTime(value, 2);
}

SEC_GeneralizedTime_S* SEC_DateTimeToGenTime(const SEC_DATETIME_S* date) {
    if (date == nullptr) {
        return nullptr;
    }
    // A year of 10000 would come out as 0000, because putPair drops the hundreds of its value.
    if (date->uwYear >= 10000 || !comparable(date)) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_CONVERT_FAILED, 0, 0);
        return nullptr;
    }
    return formatTime(date, 4);
}

// The parameter is not const because the milliseconds of the caller's own record are cleared; the
// text has no place for them.
SEC_UTCTime_S* SEC_DateTimeToUTCTime(SEC_DATETIME_S* date) {
    if (date == nullptr) {
        return nullptr;
    }
    if (date->uwYear < 1950 || date->uwYear > 2049 || !comparable(date)) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_CONVERT_FAILED, 0, 0);
        return nullptr;
    }
    date->uwMillSecond = 0;
    return formatTime(date, 2);
}

// A result of 0 means that no comparison took place, because an argument was null, a text did not
// parse or the dates could not be compared. It does not mean equality; the order is found in
// *difference.
int SEC_compareGenTime(const SEC_GeneralizedTime_S* first, const SEC_GeneralizedTime_S* second, int32_t* difference) {
    if (first == nullptr || second == nullptr) {
        return 0;
    }
    SEC_DATETIME_S* a = SEC_GenTimeToDateTime(first);
    SEC_DATETIME_S* b = SEC_GenTimeToDateTime(second);
    int32_t unused = 0;
    int result = a != nullptr && b != nullptr ? SEC_compareDates(a, b, difference != nullptr ? difference : &unused) : 0;
    tamsec_free(a);
    tamsec_free(b);
    return result;
}

uint32_t SEC_cpyGenTime(SEC_GeneralizedTime_S* destination, const SEC_GeneralizedTime_S* source) {
    return SEC_cpyAsnOcts(destination, source);
}

SEC_GeneralizedTime_S* SEC_dupGenTime(const SEC_GeneralizedTime_S* source) {
    return SEC_dupAsnOcts(source);
}

// The string and time types share one octet record, so each of these names leads to the same
// routine.
void SEC_freeUTF8String(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeBMPString(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeUniversalString(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freePrintableString(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeIA5String(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeNumericString(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeVisibleString(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeTeletexString(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeGeneralizedTime(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }
void SEC_freeUTCTime(SEC_AsnOcts_S* value) { SEC_freeAsnOcts(value); }

// Each use defines a BEnc and a BDec function. The tag is the universal tag number, and printable
// turns on the character check in both directions.
#define STRING_CODERS(Name, tag, printable)                                                    \
    uint32_t BEnc##Name(GenBuf* buffer, const SEC_AsnOcts_S* value) {                          \
        return encodeString(buffer, value, (tag), (printable));                                \
    }                                                                                          \
    uint32_t BDec##Name(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded) {        \
        return decodeString(buffer, value, bytesDecoded, (tag), (printable));                  \
    }

// Only PrintableString has its characters checked. The other types pass as plain octets, times
// included, so a decoded UTCTime is not known to be a valid date until it is converted.
STRING_CODERS(PrintableString, 19, true)
STRING_CODERS(TeletexString, 20, false)
STRING_CODERS(VideotexString, 21, false)
STRING_CODERS(UTCTime, 23, false)
STRING_CODERS(GeneralizedTime, 24, false)
STRING_CODERS(GraphicString, 25, false)
STRING_CODERS(ISO646String, 26, false)
STRING_CODERS(GeneralString, 27, false)

}  // extern "C"
