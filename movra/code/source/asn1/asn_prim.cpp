// Primitive values: their kind operations, the stand-alone coders, value helpers and the character checks of the
// checked string types.
#include <cstring>

#include "../x509_received.h"
#include "asn_internal.h"
#include "sec_common.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_pki_error.h"
#include "sec_sys.h"
#include "tamsec_osal.h"

using namespace movra_asn;

namespace {

// Universal tag numbers of ASN.1. readHeader and writeHeader use them unless the template entry is
// implicitly tagged, in which case the entry's own tagNum takes their place.
constexpr uint8_t kTagBool = 1;
constexpr uint8_t kTagInt = 2;
constexpr uint8_t kTagBits = 3;
constexpr uint8_t kTagOcts = 4;
constexpr uint8_t kTagNull = 5;
constexpr uint8_t kTagOid = 6;
constexpr uint8_t kTagEnum = 10;
constexpr uint8_t kTagUTF8 = 12;
constexpr uint8_t kTagNumeric = 18;
constexpr uint8_t kTagPrintable = 19;
constexpr uint8_t kTagIA5 = 22;
constexpr uint8_t kTagVisible = 26;

// The untagged entry the stand-alone coders use.
const ASN_TEMPL_S kPlainEntry = {nullptr, 0, ASN_UNTAGGED, 0, 0, 0, nullptr};

bool contentOnly(const ASN_TEMPL_S* entry) {
    return (entry->tagMode & ASN_CONTENT_ONLY) != 0;
}

// A null value is left out of this test on purpose of the callers: each encoder decides for itself
// whether null means an absent optional field or a failure. A depth equal to maxDepth() still
// passes.
bool commonEncodeChecks(GenBuf* buffer, const ASN_TEMPL_S* entry, uint32_t depth) {
    return buffer != nullptr && entry != nullptr && depth <= maxDepth();
}

// Decoders need a place to store the result and a running byte count, so unlike the encode check
// this one also refuses a null value and a null counter.
bool commonDecodeChecks(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                        uint32_t depth) {
    return buffer != nullptr && value != nullptr && bytesDecoded != nullptr && entry != nullptr && depth <= maxDepth();
}

// A null value of an optional entry writes nothing; of any other entry it fails.
uint32_t absentValue(const ASN_TEMPL_S* entry) {
    return (entry->flags & ASN_OPTIONAL) != 0 ? 0 : kEncFail;
}

// Finishes an encoding whose content is already in the buffer. The buffer is filled from the end
// towards the front, so content goes in first and the header lands before it. The content argument
// must be a real byte count: callers test for kEncFail first, because it would otherwise be added
// to the header size. Returns content plus header, or content alone for a content-only entry.
uint32_t addHeader(GenBuf* buffer, const ASN_TEMPL_S* entry, uint8_t universal, uint32_t content) {
    if (contentOnly(entry)) {
        return content;
    }
    uint32_t header = writeHeader(buffer, entry, universal, 0, content);
    return header == kEncFail ? kEncFail : content + header;
}

// Writes the shortest two's complement form, most significant byte first, and returns its size.
uint32_t encodeIntContent(GenBuf* buffer, int32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (24 - 8 * i));
    }
    // A leading byte is redundant when it merely repeats the sign bit of the byte after it. 128 is
    // 00 00 00 80: two zeros go, but the third stays because 80 alone would read as negative,
    // giving 00 80. -129 is FF FF FF 7F and becomes FF 7F. Stopping at index 3 keeps one byte for
    // 0 and for -1.
    int start = 0;
    while (start < 3 && ((bytes[start] == 0xFF && (bytes[start + 1] & 0x80) != 0) ||
                         (bytes[start] == 0x00 && (bytes[start + 1] & 0x80) == 0))) {
        ++start;
    }
    buffer->putSegRvs(buffer->bufInfo, bytes + start, static_cast<uint32_t>(4 - start));
    return static_cast<uint32_t>(4 - start);
}

// Takes one to four content bytes, the range that fits an int32_t. On failure neither the value
// nor the counter is changed here, though a caller that read a header has already counted that
// header.
uint32_t decodeIntContent(GenBuf* buffer, uint32_t length, int32_t* value, uint32_t* bytesDecoded) {
    if (length == 0 || length > 4) {
        return kDecFail;
    }
    uint8_t bytes[4];
    if (!takeBytes(buffer, bytes, length)) {
        return kDecFail;
    }
    // Starting from all ones for a negative number extends the sign as bytes are shifted in. FF 7F
    // goes from FFFFFFFF to FFFFFFFF and then FFFFFF7F, which is -129. The work is done unsigned
    // so that the shifts stay well defined.
    uint32_t result = (bytes[0] & 0x80) != 0 ? 0xFFFFFFFFU : 0;
    for (uint32_t i = 0; i < length; ++i) {
        result = (result << 8) | bytes[i];
    }
    *value = static_cast<int32_t>(result);
    *bytesDecoded += length;
    return 0;
}

// Shared by INTEGER and ENUMERATED, which differ here in the universal tag alone.
uint32_t encodeIntKind(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth, uint8_t universal) {
    if (!commonEncodeChecks(buffer, entry, depth)) {
        return kEncFail;
    }
    if (value == nullptr) {
        return absentValue(entry);
    }
    int32_t v = *static_cast<const int32_t*>(value);
    // A field equal to its declared default is left out of the encoding, so 0 bytes is a success
    // here and not an error. The comparison needs both the flag and a default pointer.
    if ((entry->flags & ASN_DEFAULT) != 0 && entry->deflt != nullptr && v == *static_cast<const int32_t*>(entry->deflt)) {
        return 0;
    }
    return addHeader(buffer, entry, universal, encodeIntContent(buffer, v));
}

// For a content-only entry the caller passes the content length in *bytesDecoded. readHeader moves
// it into length and resets the counter, so on return the counter holds the bytes consumed, as it
// does after a normal header.
uint32_t decodeIntKind(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth,
                       uint8_t universal) {
    if (!commonDecodeChecks(buffer, value, bytesDecoded, entry, depth)) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, entry, universal, false, bytesDecoded, &length, &constructed)) {
        return kDecFail;
    }
    return decodeIntContent(buffer, length, static_cast<int32_t*>(value), bytesDecoded);
}

// Unsigned magnitude: significant bytes with a leading 00 where the top bit is set.
uint32_t encodeBigContent(GenBuf* buffer, const SEC_BIGINT_S* value) {
    if (value == nullptr || value->uiLength > SEC_BIGINT_MAX_LEN) {
        return kEncFail;
    }
    if (value->uiLength == 0) {
        buffer->putByteRvs(buffer->bufInfo, 0);
        return 1;
    }
    uint32_t start = 0;
    // Leading zeros are skipped, but the last byte is kept even if it is zero, so 00 00 becomes
    // 00.
    while (start + 1 < value->uiLength && value->aVal[start] == 0) {
        ++start;
    }
    uint32_t count = value->uiLength - start;
    buffer->putSegRvs(buffer->bufInfo, value->aVal + start, count);
    // The sign byte is put after the magnitude because the buffer grows towards the front. For
    // example, a value of 00 C8 is trimmed to C8, then gets its 00 back and is written as 00 C8
    // with a count of 2, while 00 48 is written as 48.
    if ((value->aVal[start] & 0x80) != 0) {
        buffer->putByteRvs(buffer->bufInfo, 0);
        ++count;
    }
    return count;
}

// Reads length content bytes into value; leading zeros dropped (all of them but the last for the unsigned kind,
// only those followed by another zero for the signed kind).
uint32_t decodeBigContent(GenBuf* buffer, uint32_t length, SEC_BIGINT_S* value, uint32_t* bytesDecoded, bool isSigned) {
    if (length == kIndefinite) {
        return kDecFail;
    }
    // An empty content is read as a value of length 0. The strict check turns that into a failure
    // for the unsigned kind; the signed kind accepts it either way.
    if (length == 0) {
        if (!isSigned && SEC_isStrictCheckEnable() != 0) {
            return kDecFail;
        }
        value->uiLength = 0;
        return 0;
    }
    uint8_t peek[2];
    uint32_t zeros = 0;
    uint32_t left = length;
    // Looking at two bytes without consuming them lets the loop decide whether the first may go.
    // It runs while at least two content bytes are left, so the peek stays inside this value.
    // Content 00 00 80 ends as 80 for the unsigned kind, but as 00 80 for the signed kind, where
    // the zero carries the sign.
    while (left > 1) {
        if (buffer->peekCopy(peek, buffer->bufInfo, 2) < 2) {
            return kDecFail;
        }
        bool drop = isSigned ? (peek[0] == 0 && peek[1] == 0) : peek[0] == 0;
        if (!drop) {
            break;
        }
        // Caps the number of dropped zeros, so a long run of them cannot keep the loop busy for
        // the whole of a huge declared length.
        if (++zeros >= maxMovraSize()) {
            return kDecFail;
        }
        if (!takeBytes(buffer, nullptr, 1)) {
            return kDecFail;
        }
        --left;
    }
    // The size limit is applied after the zeros are gone, so a padded number is accepted if its
    // remaining bytes fit in aVal.
    if (left > SEC_BIGINT_MAX_LEN) {
        SEC_PKI_push_error(SEC_PKI_FUNC_OBJECT_LAYER, SEC_PKI_ERR_DECODE_FAILED);
        return kDecFail;
    }
    if (!takeBytes(buffer, value->aVal, left)) {
        return kDecFail;
    }
    // The stored length excludes the dropped zeros, but the byte counter grows by the full content
    // length, since the zeros were consumed from the buffer too.
    value->uiLength = left;
    *bytesDecoded += length;
    return 0;
}

// Common path of the signed and unsigned big integers: checks, header, content. Only the primitive
// form of the tag is accepted.
uint32_t decodeBigKind(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth,
                       bool isSigned) {
    if (!commonDecodeChecks(buffer, value, bytesDecoded, entry, depth)) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, entry, kTagInt, false, bytesDecoded, &length, &constructed)) {
        return kDecFail;
    }
    return decodeBigContent(buffer, length, static_cast<SEC_BIGINT_S*>(value), bytesDecoded, isSigned);
}

// The process-wide stack of the pieces of a constructed string, used under the initialisation lock only.
struct Piece {
    const uint8_t* data;
    uint32_t length;
};
// The array is kept between decodes and reused; a decode resets the count and the total, not the
// capacity. The total is 64 bits wide so that adding 32-bit piece lengths does not wrap before it
// is compared with the size limit.
Piece* strStkG = nullptr;
uint32_t g_stkCapacity = 0;
uint32_t g_stkCount = 0;
uint64_t g_stkTotal = 0;

// Appends one piece, growing the array first to 128 entries and then by 64 at a time. The new
// array is allocated before the old one is released, so a failed allocation leaves the existing
// stack intact.
bool pushPiece(const uint8_t* data, uint32_t length) {
    if (g_stkCount == g_stkCapacity) {
        uint32_t capacity = g_stkCapacity == 0 ? 128 : g_stkCapacity + 64;
        void* block = nullptr;
        if (tamsec_malloc(&block, sizeof(Piece) * capacity) != 0) {
            sec_pki_movra_error_push();
            return false;
        }
        if (strStkG != nullptr) {
            std::memcpy(block, strStkG, sizeof(Piece) * g_stkCount);
            tamsec_free(strStkG);
        }
        strStkG = static_cast<Piece*>(block);
        g_stkCapacity = capacity;
    }
    strStkG[g_stkCount++] = {data, length};
    g_stkTotal += length;
    return true;
}

// Collects a constructed string's content under the initialisation lock and copies it into value.
uint32_t decodeConstructed(GenBuf* buffer, uint32_t length, SEC_AsnOcts_S* value, uint32_t* bytesDecoded,
                           uint32_t depth) {
    if (tamsec_create_atomic_glbInitLock() != 0 || tamsec_acquire_glbInitLock() != 0) {
        return kDecFail;
    }
    // The stack is shared, so it is emptied before use and again before the lock is released.
    // Pointers of this decode must not be seen by the next one, as the buffer they refer to may be
    // gone by then.
    g_stkCount = 0;
    g_stkTotal = 0;
    uint32_t used = 0;
    uint32_t result = FillOctetStringStk(buffer, length, &used, depth);
    uint8_t* block = nullptr;
    if (result == 0 && g_stkTotal <= maxMovraSize()) {
        // The extra byte keeps the request above zero when the string has no content, so that a
        // null block can stand for failure below.
        block = static_cast<uint8_t*>(ASN_Malloc(static_cast<uint32_t>(g_stkTotal) + 1));
        if (block != nullptr) {
            uint32_t at = 0;
            for (uint32_t i = 0; i < g_stkCount; ++i) {
                std::memcpy(block + at, strStkG[i].data, strStkG[i].length);
                at += strStkG[i].length;
            }
            value->pucData = block;
            value->uiLength = at;
        }
    }
    g_stkCount = 0;
    g_stkTotal = 0;
    tamsec_release_glbInitLock();
    // The lock is already released here. A null block covers all three failures: bad structure, a
    // total over the limit and a failed allocation.
    if (block == nullptr) {
        return kDecFail;
    }
    *bytesDecoded += used;
    return 0;
}

// Returns the display name and the error reason for a string type whose characters are checked.
// For any other tag it returns null and leaves *reason as it was, which DDecOct takes to mean that
// no check applies.
const char* checkedTypeName(uint8_t universal, uint32_t* reason) {
    switch (universal) {
        case kTagIA5: *reason = 4063; return "IA5String";
        case kTagUTF8: *reason = 4064; return "UTF8String";
        case kTagNumeric: *reason = 4065; return "NumericString";
        case kTagPrintable: *reason = 4066; return "PrintableString";
        case kTagVisible: *reason = 4067; return "VisibleString";
        default: return nullptr;
    }
}

bool charsIn(const SEC_AsnOcts_S* value, bool (*allowed)(uint8_t)) {
    for (uint32_t i = 0; i < value->uiLength; ++i) {
        if (!allowed(value->pucData[i])) {
            return false;
        }
    }
    return true;
}

// Precondition of charsIn, which reads pucData without testing it. Null data is refused here even
// with length 0; octetsCharsValid substitutes a real pointer for that case.
bool usable(const SEC_AsnOcts_S* value) {
    return value != nullptr && value->pucData != nullptr && value->uiLength <= maxMovraSize();
}

// Encodes OCTET STRING and the string types alike; the tag comes from the entry's item, which also
// selects the character check.
uint32_t encodeOctsKind(GenBuf* buffer, SEC_AsnOcts_S* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonEncodeChecks(buffer, entry, depth) || value == nullptr || entry->item == nullptr) {
        return kEncFail;
    }
    // This compares the whole flags value, so an entry with a further flag set does not leave
    // here. Null data with length 0 then goes on and is encoded as an empty string.
    if (value->pucData == nullptr && entry->flags == ASN_OPTIONAL) {
        return 0;
    }
    uint8_t universal = entry->item->tagNum;
    // The characters are checked before anything is written, so a rejected string leaves no bytes
    // in the buffer.
    if (!octetsCharsValid(universal, value)) {
        return kEncFail;
    }
    if (value->pucData == nullptr && value->uiLength != 0) {
        return kEncFail;
    }
    buffer->putSegRvs(buffer->bufInfo, value->pucData, value->uiLength);
    if (buffer->writeError(buffer->bufInfo) != 0) {
        return kEncFail;
    }
    return addHeader(buffer, entry, universal, value->uiLength);
}

}  // namespace

namespace movra_asn {

// Reads tag and length and checks them against the entry. *bytesDecoded has two meanings: normally
// it is a running count that grows by the header size, but for a content-only entry it comes in as
// the content length, is moved to *length and is reset to 0.
bool readHeader(GenBuf* buffer, const ASN_TEMPL_S* entry, uint8_t universal, bool allowConstructed,
                uint32_t* bytesDecoded, uint32_t* length, bool* constructed) {
    *constructed = false;
    if (contentOnly(entry)) {
        *length = *bytesDecoded;
        *bytesDecoded = 0;
        return true;
    }
    uint32_t tag = BDecTag(buffer, bytesDecoded);
    if (tag == kNoTag) {
        return false;
    }
    // An implicit entry replaces the universal tag by its own number in the context class. In
    // every other mode the universal tag is expected, so an outer explicit tag is not looked at
    // here.
    bool implicit = (entry->tagMode & 0x3) == ASN_IMPLICIT;
    uint8_t cls = implicit ? kContext : 0;
    uint32_t num = implicit ? entry->tagNum : universal;
    if (tagIs(tag, cls, num)) {
        *constructed = false;
    } else if (allowConstructed && tagIs(tag, static_cast<uint8_t>(cls | kConstructed), num)) {
        *constructed = true;
    } else {
        return false;
    }
    *length = BDecLen(buffer, bytesDecoded);
    if (*length == kDecFail) {
        return false;
    }
    // An indefinite length makes sense only where inner elements can end in a marker, so it is
    // refused for the primitive form.
    return *length != kIndefinite || *constructed;
}

// Writes the length first and the tag second, because the buffer is filled back to front and the
// tag must end up in front. form is the constructed bit or 0. Returns the header size, without the
// content.
uint32_t writeHeader(GenBuf* buffer, const ASN_TEMPL_S* entry, uint8_t universal, uint8_t form,
                     uint32_t contentLength) {
    uint32_t size = BEncDefLen(buffer, contentLength);
    if (size == kEncFail) {
        return kEncFail;
    }
    bool implicit = (entry->tagMode & 0x3) == ASN_IMPLICIT;
    uint32_t tag = DEncTag(buffer, implicit ? kContext : 0, form, implicit ? entry->tagNum : universal);
    return tag == kEncFail ? kEncFail : size + tag;
}

// Brings the checkers' different results to one bool: the UTF-8 check returns 1 for valid text,
// the others return 0. Types without a character rule pass.
bool octetsCharsValid(uint8_t universal, const SEC_AsnOcts_S* value) {
    // Works on a copy of the descriptor, so the caller's null pointer is not replaced. Without the
    // substitute byte an empty string with null data would fail in usable(); with length 0 the
    // byte itself is not read.
    SEC_AsnOcts_S probe = *value;
    if (probe.pucData == nullptr && probe.uiLength == 0) {
        static uint8_t empty = 0;
        probe.pucData = &empty;
    }
    switch (universal) {
        case kTagUTF8: return SEC_isValidUTF8String(&probe) == 1;
        case kTagNumeric: return SEC_chkNumericString(&probe) == 0;
        case kTagPrintable: return SEC_chkPrintableString(&probe) == 0;
        case kTagIA5: return SEC_checkIA5String(&probe) == 0;
        case kTagVisible: return chkVisibleString(&probe) == 0;
        default: return true;
    }
}

}  // namespace movra_asn

extern "C" {

// ---- Kind operations ----------------------------------------------------------------------------------------

uint32_t DEncInt(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    return encodeIntKind(buffer, value, entry, depth, kTagInt);
}

uint32_t DDecInt(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    return decodeIntKind(buffer, value, bytesDecoded, entry, depth, kTagInt);
}

uint32_t DEncEnum(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    return encodeIntKind(buffer, value, entry, depth, kTagEnum);
}

uint32_t DDecEnum(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    return decodeIntKind(buffer, value, bytesDecoded, entry, depth, kTagEnum);
}

// The integer lives inside the caller's structure, so there is nothing to release. The function
// fills the free slot that a kind's operations table has.
void freeInt(void*, const ASN_TEMPL_S*) {}

// Unlike the small integer, a null value fails here even if the entry is optional.
uint32_t DEncBigInt(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonEncodeChecks(buffer, entry, depth) || value == nullptr) {
        return kEncFail;
    }
    uint32_t content = encodeBigContent(buffer, static_cast<const SEC_BIGINT_S*>(value));
    return content == kEncFail ? kEncFail : addHeader(buffer, entry, kTagInt, content);
}

uint32_t DDecBigInt(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    return decodeBigKind(buffer, value, bytesDecoded, entry, depth, false);
}

// The content is written exactly as stored, with no sign byte added; see EncodeSignedBigInt for
// what the caller must supply.
uint32_t DEncSignedBigInt(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonEncodeChecks(buffer, entry, depth) || value == nullptr) {
        return kEncFail;
    }
    uint32_t content = EncodeSignedBigInt(buffer, static_cast<const SEC_BIGINT_S*>(value));
    return content == kEncFail ? kEncFail : addHeader(buffer, entry, kTagInt, content);
}

uint32_t DDecSignedBigInt(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry,
                          uint32_t depth) {
    return decodeBigKind(buffer, value, bytesDecoded, entry, depth, true);
}

void freeBigInt(void*, const ASN_TEMPL_S*) {}

uint32_t DEncBool(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonEncodeChecks(buffer, entry, depth)) {
        return kEncFail;
    }
    if (value == nullptr) {
        return absentValue(entry);
    }
    uint8_t v = *static_cast<const uint8_t*>(value);
    // The default is compared by truth, not by byte, so a stored 5 matches a default of 1 and the
    // field is omitted.
    if ((entry->flags & ASN_DEFAULT) != 0 && entry->deflt != nullptr &&
        (v != 0) == (*static_cast<const uint8_t*>(entry->deflt) != 0)) {
        return 0;
    }
    // True is written as FF, the one value DER allows for it, whatever non-zero byte the caller
    // stored.
    buffer->putByteRvs(buffer->bufInfo, v != 0 ? 0xFF : 0x00);
    return addHeader(buffer, entry, kTagBool, 1);
}

// Accepts any non-zero content byte as true but stores exactly 1, so later comparisons with 1
// hold. The length test applies to entries that have a header of their own.
uint32_t DDecBool(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonDecodeChecks(buffer, value, bytesDecoded, entry, depth)) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, entry, kTagBool, false, bytesDecoded, &length, &constructed) ||
        (!contentOnly(entry) && length != 1)) {
        return kDecFail;
    }
    uint8_t byte = 0;
    if (!takeBytes(buffer, &byte, 1)) {
        return kDecFail;
    }
    *static_cast<uint8_t*>(value) = byte != 0 ? 1 : 0;
    *bytesDecoded += 1;
    return 0;
}

void freeBool(void*, const ASN_TEMPL_S*) {}

// The value is ignored, so null is fine here. A content-only entry writes nothing and returns 0.
uint32_t DEncNull(GenBuf* buffer, void*, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonEncodeChecks(buffer, entry, depth)) {
        return kEncFail;
    }
    return addHeader(buffer, entry, kTagNull, 0);
}

// value is not written to, but the shared check still demands a non-null pointer; BDecAsnNull
// passes a dummy byte for that reason.
uint32_t DDecNull(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonDecodeChecks(buffer, value, bytesDecoded, entry, depth)) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, entry, kTagNull, false, bytesDecoded, &length, &constructed)) {
        return kDecFail;
    }
    return contentOnly(entry) || length == 0 ? 0 : kDecFail;
}

void freeNull(void*, const ASN_TEMPL_S*) {}

// The value is already a complete element with its own tag and length, so it is copied as it
// stands and no header is added. An empty value counts as absent: it is allowed for an optional
// entry and fails otherwise.
uint32_t DEncAnyTlv(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonEncodeChecks(buffer, entry, depth)) {
        return kEncFail;
    }
    auto* tlv = static_cast<const SEC_AsnOcts_S*>(value);
    if (tlv == nullptr || tlv->pucData == nullptr || tlv->uiLength == 0) {
        return absentValue(entry);
    }
    buffer->putSegRvs(buffer->bufInfo, tlv->pucData, tlv->uiLength);
    return buffer->writeError(buffer->bufInfo) == 0 ? tlv->uiLength : kEncFail;
}

// Takes one whole element, header included, without comparing its tag with the entry. The stored
// copy is a new block owned by the value and is released through freeOct.
uint32_t DDecAnyTlv(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonDecodeChecks(buffer, value, bytesDecoded, entry, depth)) {
        return kDecFail;
    }
    // Asks for as many bytes as the buffer can show in one piece. The element is measured within
    // these avail bytes before anything is consumed, so a size of 0 or an oversized element fails
    // with the read position unmoved.
    uint32_t avail = 0xFFFFFFFFU;
    const uint8_t* start = buffer->peekSeg(buffer->bufInfo, &avail);
    size_t size = start == nullptr ? 0 : movra_received::tlvSize(start, avail, depth);
    if (size == 0 || size > maxAsnSize()) {
        return kDecFail;
    }
    auto* tlv = static_cast<SEC_AsnOcts_S*>(value);
    void* block = nullptr;
    if (tamsec_malloc(&block, static_cast<uint32_t>(size)) != 0 || block == nullptr) {
        return kDecFail;
    }
    if (!takeBytes(buffer, static_cast<uint8_t*>(block), static_cast<uint32_t>(size))) {
        tamsec_free(block);
        return kDecFail;
    }
    tlv->pucData = static_cast<uint8_t*>(block);
    tlv->uiLength = static_cast<uint32_t>(size);
    *bytesDecoded += static_cast<uint32_t>(size);
    return 0;
}

const ASN_FUNC_S g_stAsnFuncAnyTlv = {DEncAnyTlv, DDecAnyTlv, freeOct};

uint32_t DEncOct(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    return encodeOctsKind(buffer, static_cast<SEC_AsnOcts_S*>(value), entry, depth);
}

// Decodes OCTET STRING and the string types, in primitive or constructed form. On success the
// value owns a new block; content it held before is not released, so it must be empty or freed
// beforehand.
uint32_t DDecOct(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonDecodeChecks(buffer, value, bytesDecoded, entry, depth) || entry->item == nullptr) {
        return kDecFail;
    }
    auto* octs = static_cast<SEC_AsnOcts_S*>(value);
    uint8_t universal = entry->item->tagNum;
    uint32_t length = 0;
    bool constructed = false;
    // A local counter keeps the caller's count untouched on failure. For a content-only entry it
    // must start as the content length, since readHeader takes the length from it.
    uint32_t used = contentOnly(entry) ? *bytesDecoded : 0;
    if (!readHeader(buffer, entry, universal, true, &used, &length, &constructed)) {
        return kDecFail;
    }
    // The second coder learns the form from the tag's 0x20000000 bit, so the right tag is rebuilt
    // from the flag. A content-only entry has no tag to read and is treated as primitive.
    uint32_t tag = constructed ? 0x24000000U : 0x04000000U;
    if (BDecAsnOctsContent(buffer, tag, length, octs, &used, depth) != 0) {
        return kDecFail;
    }
    uint32_t reason = 0;
    const char* name = checkedTypeName(universal, &reason);
    if (name != nullptr && !octetsCharsValid(universal, octs)) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "DDecOct : %s content does not match with ASN.1 %s standard", name, name);
        SEC_PKI_push_error(SEC_PKI_FUNC_OBJECT_LAYER, reason);
        // The block was already allocated, so it is given back here. FreeAsnOcts clears the
        // pointer but not the length, hence the separate reset.
        FreeAsnOcts(octs);
        octs->uiLength = 0;
        return kDecFail;
    }
    // With content only, the incoming number was a length and is replaced by the bytes used.
    // Otherwise it was a running count and is added to.
    if (contentOnly(entry)) {
        *bytesDecoded = used;
    } else {
        *bytesDecoded += used;
    }
    return 0;
}

void freeOct(void* value, const ASN_TEMPL_S*) {
    FreeAsnOcts(static_cast<SEC_AsnOcts_S*>(value));
}

// Like freeOct, but the bytes are wiped first. The wipe has to come before the release and relies
// on uiLength still describing the block.
void freeSafeOct(void* value, const ASN_TEMPL_S*) {
    auto* octs = static_cast<SEC_AsnOcts_S*>(value);
    if (octs != nullptr && octs->pucData != nullptr) {
        tamsec_cleanseData(octs->pucData, octs->uiLength);
    }
    FreeAsnOcts(octs);
}

// Can modify the value it encodes, since BEncAsnBitsContent adjusts the bits and the bit count in
// place. As in encodeOctsKind, null data is skipped only if ASN_OPTIONAL is the sole flag.
uint32_t DEncBits(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonEncodeChecks(buffer, entry, depth) || value == nullptr) {
        return kEncFail;
    }
    auto* bits = static_cast<SEC_AsnBits_S*>(value);
    if (bits->pucData == nullptr) {
        return entry->flags == ASN_OPTIONAL ? 0 : kEncFail;
    }
    uint32_t content = BEncAsnBitsContent(buffer, bits);
    return content == kEncFail ? kEncFail : addHeader(buffer, entry, kTagBits, content);
}

// Accepts the primitive form alone, because readHeader is told not to allow a constructed one.
uint32_t DDecBits(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (!commonDecodeChecks(buffer, value, bytesDecoded, entry, depth)) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, entry, kTagBits, false, bytesDecoded, &length, &constructed)) {
        return kDecFail;
    }
    return BDecAsnBitsContent(buffer, 0x03000000U, length, static_cast<SEC_AsnBits_S*>(value), bytesDecoded);
}

void freeBits(void* value, const ASN_TEMPL_S*) {
    FreeAsnBits(static_cast<SEC_AsnBits_S*>(value));
}

// ---- Stand-alone coders -------------------------------------------------------------------------------------

uint32_t BEncAsnIntContent(GenBuf* buffer, SEC_AsnInt value) {
    return buffer == nullptr ? kEncFail : encodeIntContent(buffer, value);
}

// The plain entry carries no optional or default flag, so the value is always written, even if it
// is 0.
uint32_t BEncAsnInt(GenBuf* buffer, SEC_AsnInt value) {
    return DEncInt(buffer, &value, &kPlainEntry, 0);
}

uint32_t BDecAsnInt(GenBuf* buffer, SEC_AsnInt* value, uint32_t* bytesDecoded) {
    return DDecInt(buffer, value, bytesDecoded, &kPlainEntry, 0);
}

// The tag argument is ignored: the caller has already read the header and vouches for the type.
uint32_t BDecAsnIntContent(GenBuf* buffer, uint32_t, uint32_t length, SEC_AsnInt* value, uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    return decodeIntContent(buffer, length, value, bytesDecoded);
}

uint32_t BEncUAsnInt(GenBuf* buffer, uint32_t value) {
    if (buffer == nullptr) {
        return kEncFail;
    }
    // The spare zero in front gives room for a sign byte. 200 is first trimmed to C8, then start
    // steps back to give 00 C8. 0x80000000 uses all five bytes, and 0 stops at index 4 and is
    // written as a single 00.
    uint8_t bytes[5] = {0, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint32_t start = 1;
    while (start < 4 && bytes[start] == 0) {
        ++start;
    }
    if ((bytes[start] & 0x80) != 0) {
        --start;
    }
    uint32_t content = 5 - start;
    buffer->putSegRvs(buffer->bufInfo, bytes + start, content);
    return addHeader(buffer, &kPlainEntry, kTagInt, content);
}

uint32_t BDecUAsnInt(GenBuf* buffer, uint32_t* value, uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, &kPlainEntry, kTagInt, false, bytesDecoded, &length, &constructed) || length == 0 ||
        length > 5) {
        return kDecFail;
    }
    uint8_t bytes[5];
    // A set top bit means a negative number, which has no place in a uint32_t. Five bytes fit only
    // if the first is a 00 sign byte: 00 FF FF FF FF is accepted as the largest value, 01 00 00 00
    // 00 is refused.
    if (!takeBytes(buffer, bytes, length) || (bytes[0] & 0x80) != 0 || (length == 5 && bytes[0] != 0)) {
        return kDecFail;
    }
    uint32_t result = 0;
    for (uint32_t i = 0; i < length; ++i) {
        result = (result << 8) | bytes[i];
    }
    *value = result;
    *bytesDecoded += length;
    return 0;
}

uint32_t BEncAsnEnum(GenBuf* buffer, SEC_AsnInt value) {
    return DEncEnum(buffer, &value, &kPlainEntry, 0);
}

uint32_t BDecAsnEnum(GenBuf* buffer, SEC_AsnInt* value, uint32_t* bytesDecoded) {
    return DDecEnum(buffer, value, bytesDecoded, &kPlainEntry, 0);
}

uint32_t EncodeBigIntContent(GenBuf* buffer, const SEC_BIGINT_S* value) {
    return buffer == nullptr ? kEncFail : encodeBigContent(buffer, value);
}

uint32_t EncodeBigInt(GenBuf* buffer, const SEC_BIGINT_S* value) {
    return DEncBigInt(buffer, const_cast<SEC_BIGINT_S*>(value), &kPlainEntry, 0);
}

uint32_t DecodeBigInt(GenBuf* buffer, SEC_BIGINT_S* value, uint32_t* bytesDecoded) {
    return DDecBigInt(buffer, value, bytesDecoded, &kPlainEntry, 0);
}

uint32_t DecodeBigIntContent(GenBuf* buffer, uint32_t, uint32_t length, SEC_BIGINT_S* value, uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    return decodeBigContent(buffer, length, value, bytesDecoded, false);
}

// Writes aVal unchanged, so it must already be in two's complement with its sign byte. A bare
// magnitude of C8 would go out as a negative number; 200 has to be stored as 00 C8. A length of 0
// fails here, whereas encodeBigContent writes a zero for it.
uint32_t EncodeSignedBigInt(GenBuf* buffer, const SEC_BIGINT_S* value) {
    if (buffer == nullptr || value == nullptr || value->uiLength == 0 || value->uiLength > SEC_BIGINT_MAX_LEN) {
        return kEncFail;
    }
    buffer->putSegRvs(buffer->bufInfo, value->aVal, value->uiLength);
    return value->uiLength;
}

uint32_t DecodeSignedBigInt(GenBuf* buffer, SEC_BIGINT_S* value, uint32_t* bytesDecoded) {
    return DDecSignedBigInt(buffer, value, bytesDecoded, &kPlainEntry, 0);
}

uint32_t DecodeSignedBigIntContent(GenBuf* buffer, uint32_t, uint32_t length, SEC_BIGINT_S* value,
                                   uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    return decodeBigContent(buffer, length, value, bytesDecoded, true);
}

uint32_t BEncAsnBool(GenBuf* buffer, SEC_AsnBool value) {
    return DEncBool(buffer, &value, &kPlainEntry, 0);
}

uint32_t BDecAsnBool(GenBuf* buffer, SEC_AsnBool* value, uint32_t* bytesDecoded) {
    return DDecBool(buffer, value, bytesDecoded, &kPlainEntry, 0);
}

uint32_t BEncAsnNull(GenBuf* buffer) {
    return DEncNull(buffer, nullptr, &kPlainEntry, 0);
}

uint32_t BDecAsnNull(GenBuf* buffer, uint32_t* bytesDecoded) {
    uint8_t unused = 0;
    return DDecNull(buffer, &unused, bytesDecoded, &kPlainEntry, 0);
}

// NULL has no content, so nothing is read and the counter stays as it is; the declared length
// alone is tested.
uint32_t BDecAsnNullContent(GenBuf* buffer, uint32_t, uint32_t length, uint32_t*) {
    return buffer != nullptr && length == 0 ? 0 : kDecFail;
}

// An empty string is valid with null data. Null data with a length above 0 is refused before the
// buffer is touched.
uint32_t BEncAsnOctsContent(GenBuf* buffer, const SEC_AsnOcts_S* value) {
    if (buffer == nullptr || value == nullptr || (value->pucData == nullptr && value->uiLength != 0)) {
        return kEncFail;
    }
    buffer->putSegRvs(buffer->bufInfo, value->pucData, value->uiLength);
    return buffer->writeError(buffer->bufInfo) != 0 ? kEncFail : value->uiLength;
}

uint32_t BEncAsnOcts(GenBuf* buffer, const SEC_AsnOcts_S* value) {
    uint32_t content = BEncAsnOctsContent(buffer, value);
    if (content == kEncFail) {
        return kEncFail;
    }
    uint32_t total = addHeader(buffer, &kPlainEntry, kTagOcts, content);
    return buffer->writeError(buffer->bufInfo) != 0 ? kEncFail : total;
}

uint32_t BDecAsnOcts(GenBuf* buffer, SEC_AsnOcts_S* value, uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, &kPlainEntry, kTagOcts, true, bytesDecoded, &length, &constructed)) {
        return kDecFail;
    }
    return BDecAsnOctsContent(buffer, constructed ? 0x24000000U : 0x04000000U, length, value, bytesDecoded, 0);
}

// Handles both forms. A set 0x20000000 bit in tag sends the work to decodeConstructed, which takes
// the initialisation lock, so the caller must not depend on holding that lock itself. depth
// matters for that form only.
uint32_t BDecAsnOctsContent(GenBuf* buffer, uint32_t tag, uint32_t length, SEC_AsnOcts_S* value,
                            uint32_t* bytesDecoded, uint32_t depth) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    // Clearing first means a failed decode leaves an empty value that can be freed. It also drops
    // any block the value held, so the caller has to release that earlier.
    value->pucData = nullptr;
    value->uiLength = 0;
    if ((tag & 0x20000000U) != 0) {
        return decodeConstructed(buffer, length, value, bytesDecoded, depth);
    }
    // The largest 32-bit length is excluded because length + 1 below would wrap to 0. The extra
    // byte also keeps the request above zero for an empty string.
    if (length == kIndefinite || length >= 0xFFFFFFFFU) {
        return kDecFail;
    }
    auto* block = static_cast<uint8_t*>(ASN_Malloc(length + 1));
    if (block == nullptr) {
        return kDecFail;
    }
    if (!takeBytes(buffer, block, length)) {
        tamsec_free(block);
        return kDecFail;
    }
    value->pucData = block;
    value->uiLength = length;
    *bytesDecoded += length;
    return 0;
}

// Walks the inner elements of a constructed string and pushes their content onto the shared stack,
// calling itself for nested constructed strings. It neither locks nor resets the stack:
// decodeConstructed does both around it. After a failure the stack may hold part of the pieces.
uint32_t FillOctetStringStk(GenBuf* buffer, uint32_t length, uint32_t* bytesDecoded, uint32_t depth) {
    if (buffer == nullptr || bytesDecoded == nullptr || depth + 1 > maxDepth() ||
        (length != kIndefinite && length > maxMovraSize())) {
        return kDecFail;
    }
    uint32_t used = 0;
    // An element needs at least two bytes, tag and length, so a definite string ends when fewer
    // remain. For length 7 and content 04 02 AA BB 04 01 CC, used becomes 4 and then 7, and the
    // pieces AA BB and CC are on the stack. A single stray byte leaves the loop and fails the
    // final comparison.
    while (length == kIndefinite || length - used > 1) {
        uint32_t tag = BDecTag(buffer, &used);
        if (tag == kNoTag) {
            return kDecFail;
        }
        // An indefinite string ends in two zero bytes. The first was read as the tag, so the
        // second is fetched here and must be zero as well. This is the only successful way out for
        // an indefinite length.
        if (length == kIndefinite && tag == 0) {
            uint8_t zero = buffer->getByte(buffer->bufInfo);
            if (buffer->readError(buffer->bufInfo) != 0 || zero != 0) {
                return kDecFail;
            }
            ++used;
            *bytesDecoded += used;
            return 0;
        }
        uint32_t pieceLength = BDecLen(buffer, &used);
        if (pieceLength == kDecFail) {
            return kDecFail;
        }
        if (tag == 0x24000000U) {
            // The nested call adds the bytes it consumed to used at this level, and the increased
            // depth bounds the recursion.
            if (FillOctetStringStk(buffer, pieceLength, &used, depth + 1) != 0) {
                return kDecFail;
            }
        } else if (tag == 0x04000000U && pieceLength != kIndefinite && pieceLength != 0) {
            uint32_t left = pieceLength;
            // getSeg may hand out less than was asked for, so one inner string can become several
            // pieces. A result of zero bytes is an error; without that test the loop would not
            // end.
            while (left > 0) {
                uint32_t piece = left;
                uint8_t* from = buffer->getSeg(buffer->bufInfo, &piece);
                if (from == nullptr || piece == 0 || !pushPiece(from, piece)) {
                    return kDecFail;
                }
                left -= piece;
            }
            used += pieceLength;
        } else {
            return kDecFail;
        }
        // An inner element must not reach beyond its parent. The test also protects the loop
        // condition, where length - used would wrap around to a huge number.
        if (length != kIndefinite && used > length) {
            return kDecFail;
        }
        // Checked after each element, so an indefinite string is stopped once it grows too large
        // and not only when its end is found.
        if (g_stkTotal > maxMovraSize()) {
            return kDecFail;
        }
    }
    if (used != length) {
        return kDecFail;
    }
    *bytesDecoded += used;
    return 0;
}

// The object identifier must already be in encoded form, as BuildEncodedOid produces it. The bytes
// are not examined, and an empty identifier fails.
uint32_t BEncAsnOid(GenBuf* buffer, const SEC_AsnOid_S* value) {
    if (value == nullptr || value->pucData == nullptr || value->uiLength == 0) {
        return kEncFail;
    }
    SEC_AsnOcts_S octs = {value->uiLength, const_cast<uint8_t*>(value->pucData)};
    uint32_t content = BEncAsnOctsContent(buffer, &octs);
    return content == kEncFail ? kEncFail : addHeader(buffer, &kPlainEntry, kTagOid, content);
}

uint32_t BDecAsnOid(GenBuf* buffer, SEC_AsnOid_S* value, uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr) {
        return kDecFail;
    }
    uint32_t length = 0;
    bool constructed = false;
    if (!readHeader(buffer, &kPlainEntry, kTagOid, false, bytesDecoded, &length, &constructed)) {
        return kDecFail;
    }
    return BDecAsnOidContent(buffer, 0x06000000U, length, value, bytesDecoded);
}

// An identifier is stored like a primitive octet string, so the octet decoder does the work; the
// fixed tag has no constructed bit. Length 0 is refused, and the arcs themselves are not examined.
uint32_t BDecAsnOidContent(GenBuf* buffer, uint32_t, uint32_t length, SEC_AsnOid_S* value, uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr || length == 0 || length == kIndefinite) {
        return kDecFail;
    }
    SEC_AsnOcts_S octs = {};
    if (BDecAsnOctsContent(buffer, 0x06000000U, length, &octs, bytesDecoded, 0) != 0) {
        return kDecFail;
    }
    // Ownership of the block passes from the local descriptor to value, so nothing is freed here.
    value->uiLength = octs.uiLength;
    value->pucData = octs.pucData;
    return 0;
}

// Writes the data bytes and then, in front of them, the number of unused bits in the last byte.
// pucData must have at least one byte even for a bit count of 0, because the first byte is read in
// that case too.
uint32_t BEncAsnBitsContent(GenBuf* buffer, SEC_AsnBits_S* value) {
    if (buffer == nullptr || value == nullptr || value->pucData == nullptr) {
        return kEncFail;
    }
    // For 10 bits this gives 2 bytes and 6 unused bits. For 16 bits it gives 2 bytes and 0; the
    // outer remainder turns the 8 that would result into 0.
    uint32_t bytes = (value->uiBitCount + 7) / 8;
    uint8_t unused = static_cast<uint8_t>((8 - value->uiBitCount % 8) % 8);
    // Bits past the count are cleared before the all-zero test, so a decoded value whose set bits all lay in the
    // unused part encodes as it will again after the next decode.
    if (value->uiBitCount != 0 && value->uiBitCount <= 8) {
        value->pucData[0] = static_cast<uint8_t>(value->pucData[0] & (0xFF << unused));
    }
    bool allZero = true;
    for (uint32_t i = 0; i < bytes && allZero; ++i) {
        if (i >= maxMovraSize()) {
            return kEncFail;
        }
        allZero = value->pucData[i] == 0;
    }
    // A string that is empty or has no bit set is reduced to a single bit, and the caller's
    // uiBitCount is changed to 1 to match. A 12-bit value of zeros is written as 07 00. The data
    // byte goes first because of the reverse order.
    if (value->uiBitCount == 0 || allZero) {
        value->uiBitCount = 1;
        buffer->putByteRvs(buffer->bufInfo, static_cast<uint8_t>(value->pucData[0] & 0x80));
        buffer->putByteRvs(buffer->bufInfo, 7);
        return 2;
    }
    buffer->putSegRvs(buffer->bufInfo, value->pucData, bytes);
    buffer->putByteRvs(buffer->bufInfo, unused);
    if (buffer->writeError(buffer->bufInfo) != 0) {
        return kEncFail;
    }
    return bytes + 1;
}

// The first content byte says how many bits of the last byte are unused. It may be 0 to 7, and
// must be 0 if no data byte follows, as there is nothing it could refer to.
uint32_t BDecAsnBitsContent(GenBuf* buffer, uint32_t, uint32_t length, SEC_AsnBits_S* value, uint32_t* bytesDecoded) {
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr || length == 0 || length == kIndefinite) {
        return kDecFail;
    }
    uint8_t unused = 0;
    if (!takeBytes(buffer, &unused, 1) || unused > 7 || (length == 1 && unused != 0)) {
        return kDecFail;
    }
    uint32_t dataLength = length - 1;
    // At least one byte is allocated, so an empty bit string still has a non-null pointer.
    // DEncBits would take a null pointer for an absent value.
    auto* block = static_cast<uint8_t*>(ASN_Malloc(dataLength == 0 ? 1 : dataLength));
    if (block == nullptr) {
        return kDecFail;
    }
    if (!takeBytes(buffer, block, dataLength)) {
        tamsec_free(block);
        return kDecFail;
    }
    value->pucData = block;
    // Three content bytes starting with 06 hold two data bytes, so the count is 2 * 8 - 6 = 10.
    value->uiBitCount = dataLength * 8 - unused;
    value->uiDecodedLen = dataLength;
    *bytesDecoded += length;
    return 0;
}

// Computes the size BuildEncodedOid will need. 0 means failure: a missing second arc, or more arcs
// than the size limit allows.
uint32_t EncodedOidLen(const SEC_OID_ARCS_S* arcs) {
    if (arcs == nullptr || arcs->pstSecond == nullptr) {
        return 0;
    }
    // Seven bits go into each byte, so 840 takes two bytes and 127 takes one. The count starts at
    // 1 because an arc of 0 still takes a byte.
    auto base128 = [](uint64_t v) {
        uint32_t n = 1;
        while (v >= 128) {
            v >>= 7;
            ++n;
        }
        return n;
    };
    // The first two arcs share one number. For 1.2.840 it is 1 * 40 + 2 = 42, one byte, and with
    // two bytes for 840 the total is 3.
    uint32_t total = base128(arcs->ulFirst * 40 + arcs->pstSecond->ulArc);
    uint32_t count = 2;
    for (const SEC_OID_ARC_NODE_S* node = arcs->pstSecond->pstNext; node != nullptr; node = node->pstNext) {
        if (++count > maxMovraSize()) {
            return 0;
        }
        total += base128(node->ulArc);
    }
    return total;
}

// oid->pucData must point to writable memory of at least EncodedOidLen(arcs) bytes; the incoming
// uiLength is not consulted as a capacity. If the arcs are invalid, nothing is written and oid
// stays as it was.
void BuildEncodedOid(const SEC_OID_ARCS_S* arcs, SEC_AsnOid_S* oid) {
    uint32_t length = EncodedOidLen(arcs);
    if (length == 0 || oid == nullptr || oid->pucData == nullptr) {
        return;
    }
    auto* out = const_cast<uint8_t*>(oid->pucData);
    uint32_t at = 0;
    auto put = [&](uint64_t v) {
        // Ten digits of seven bits are enough for any 64-bit number. They are collected lowest
        // first and written highest first, with the top bit set on all but the last. 840 splits
        // into 48 and 06 and comes out as 86 48.
        uint8_t digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n > 0) {
            --n;
            out[at++] = static_cast<uint8_t>(digits[n] | (n > 0 ? 0x80 : 0));
        }
    };
    put(arcs->ulFirst * 40 + arcs->pstSecond->ulArc);
    for (const SEC_OID_ARC_NODE_S* node = arcs->pstSecond->pstNext; node != nullptr; node = node->pstNext) {
        put(node->ulArc);
    }
    oid->uiLength = at;
}

// ---- Values -------------------------------------------------------------------------------------------------

uint32_t SEC_cpyAsnInt(SEC_AsnInt* destination, const SEC_AsnInt* source) {
    if (destination == nullptr || source == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    *destination = *source;
    return 0;
}

// The copy is a separate heap block that belongs to the caller. FreeAsnInt does not release it.
SEC_AsnInt* SEC_dupAsnInt(const SEC_AsnInt* source) {
    if (source == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<SEC_AsnInt*>(ASN_Malloc(sizeof(SEC_AsnInt)));
    if (copy != nullptr) {
        *copy = *source;
    }
    return copy;
}

void FreeAsnInt(SEC_AsnInt*) {}

uint32_t SEC_cpyAsnBool(SEC_AsnBool* destination, const SEC_AsnBool* source) {
    if (destination == nullptr || source == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    *destination = *source;
    return 0;
}

uint32_t SEC_cpyAsnNull(SEC_AsnNull* destination, const SEC_AsnNull* source) {
    return SEC_cpyAsnBool(destination, source);
}

// Returns a one-byte heap copy owned by the caller, or null if the source is null or the
// allocation fails.
SEC_AsnBool* SEC_dupAsnBool(const SEC_AsnBool* source) {
    if (source == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<SEC_AsnBool*>(ASN_Malloc(1));
    if (copy != nullptr) {
        *copy = *source;
    }
    return copy;
}

SEC_AsnNull* SEC_dupAsnNull(const SEC_AsnNull* source) {
    return SEC_dupAsnBool(source);
}

// The local descriptor merely borrows the number's bytes; SEC_dupAsnOcts makes the real copy, so
// the result does not depend on value. Release it with SEC_freeAsnOcts.
SEC_AsnOcts_S* SEC_BigIntToAsnOcts(const SEC_BIGINT_S* value) {
    if (value == nullptr || value->uiLength == 0 || value->uiLength > SEC_BIGINT_MAX_LEN) {
        return nullptr;
    }
    SEC_AsnOcts_S source = {value->uiLength, const_cast<uint8_t*>(value->aVal)};
    return SEC_dupAsnOcts(&source);
}

// The bytes are taken over as they are, leading zeros included. An empty string with non-null data
// gives a number of length 0.
SEC_BIGINT_S* SEC_AsnOctsToBigInt(const SEC_AsnOcts_S* value) {
    if (value == nullptr || value->pucData == nullptr || value->uiLength > SEC_BIGINT_MAX_LEN) {
        return nullptr;
    }
    auto* big = static_cast<SEC_BIGINT_S*>(ASN_Malloc(sizeof(SEC_BIGINT_S)));
    if (big != nullptr) {
        std::memcpy(big->aVal, value->pucData, value->uiLength);
        big->uiLength = value->uiLength;
    }
    return big;
}

// Overwrites the destination without releasing what it held, so free its content first. Source and
// destination must be different objects, since the fields are cleared before the source is read.
uint32_t SEC_cpyAsnOcts(SEC_AsnOcts_S* destination, const SEC_AsnOcts_S* source) {
    if (destination == nullptr || source == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    destination->uiLength = 0;
    destination->pucData = nullptr;
    if (source->pucData == nullptr) {
        return 0;
    }
    // Data with length 0 is reported as an allocation failure, which is why SEC_dupAsnOcts returns
    // before calling here for an empty source. The maximum length is refused because adding 1
    // would wrap.
    if (source->uiLength == 0 || source->uiLength == 0xFFFFFFFFU) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* block = static_cast<uint8_t*>(ASN_Malloc(source->uiLength + 1));
    if (block == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(block, source->pucData, source->uiLength);
    destination->pucData = block;
    destination->uiLength = source->uiLength;
    return 0;
}

SEC_AsnOcts_S* SEC_dupAsnOcts(const SEC_AsnOcts_S* source) {
    if (source == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<SEC_AsnOcts_S*>(ASN_Malloc(sizeof(SEC_AsnOcts_S)));
    // Covers two cases: null after a failed allocation, and a bare structure for an empty source.
    // In the second case the fields are not set here and hold what ASN_Malloc put there.
    if (copy == nullptr || source->pucData == nullptr || source->uiLength == 0) {
        return copy;
    }
    if (SEC_cpyAsnOcts(copy, source) != 0) {
        tamsec_free(copy);
        return nullptr;
    }
    return copy;
}

// Returns 0 for equal, like memcmp, but it gives no usable order: a null argument or different
// lengths yield 1 in either direction. Two null pointers count as different.
int SEC_cmpAsnOcts(const SEC_AsnOcts_S* a, const SEC_AsnOcts_S* b) {
    if (a == nullptr || b == nullptr || a->uiLength != b->uiLength) {
        return 1;
    }
    if (a->uiLength == 0) {
        return 0;
    }
    if (a->pucData == nullptr || b->pucData == nullptr) {
        return a->pucData == b->pucData ? 0 : 1;
    }
    return std::memcmp(a->pucData, b->pucData, a->uiLength);
}

int AsnOctsEquiv(const SEC_AsnOcts_S* a, const SEC_AsnOcts_S* b) {
    return a != nullptr && b != nullptr && SEC_cmpAsnOcts(a, b) == 0 ? 1 : 0;
}

// Releases the content but not the structure, for values embedded in another object. uiLength
// keeps its old number, so test pucData to see whether content is present.
void FreeAsnOcts(SEC_AsnOcts_S* value) {
    if (value != nullptr) {
        tamsec_free(value->pucData);
        value->pucData = nullptr;
    }
}

// Releases the structure as well, so it is meant for heap objects such as those from
// SEC_dupAsnOcts and must not be given an embedded value.
void SEC_freeAsnOcts(SEC_AsnOcts_S* value) {
    if (value != nullptr) {
        tamsec_free(value->pucData);
        tamsec_free(value);
    }
}

// The identifier functions reuse the octet string code through casts. This depends on both
// structures keeping the same layout, length followed by pointer; changing one alone would break
// them.
uint32_t SEC_cpyAsnOid(SEC_AsnOid_S* destination, const SEC_AsnOid_S* source) {
    return SEC_cpyAsnOcts(reinterpret_cast<SEC_AsnOcts_S*>(destination), reinterpret_cast<const SEC_AsnOcts_S*>(source));
}

SEC_AsnOid_S* SEC_dupAsnOid(const SEC_AsnOid_S* source) {
    return reinterpret_cast<SEC_AsnOid_S*>(SEC_dupAsnOcts(reinterpret_cast<const SEC_AsnOcts_S*>(source)));
}

void SEC_freeAsnOid(SEC_AsnOid_S* value) {
    SEC_freeAsnOcts(reinterpret_cast<SEC_AsnOcts_S*>(value));
}

// Returns 1 for equal, the reverse of SEC_cmpAsnOcts. Null descriptors quietly count as different,
// whereas a descriptor with null data is also reported as an error.
int SEC_compareOid(const SEC_AsnOid_S* a, const SEC_AsnOid_S* b) {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    if (a->pucData == nullptr || b->pucData == nullptr) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_INVALID_ARGUMENT, 0, 0);
        return 0;
    }
    return a->uiLength == b->uiLength && std::memcmp(a->pucData, b->pucData, a->uiLength) == 0 ? 1 : 0;
}

// Bit 0 is the top bit of the first byte, as in an ASN.1 bit string. Bit 10 is in byte 1 under
// mask 0x80 >> 2 = 0x20. A position at or beyond uiBitCount is ignored; the string does not grow.
void SEC_SetAsnBit(SEC_AsnBits_S* bits, uint32_t n) {
    if (bits != nullptr && bits->pucData != nullptr && n < bits->uiBitCount) {
        bits->pucData[n / 8] = static_cast<uint8_t>(bits->pucData[n / 8] | (0x80 >> (n % 8)));
    }
}

void SEC_ClrAsnBit(SEC_AsnBits_S* bits, uint32_t n) {
    if (bits != nullptr && bits->pucData != nullptr && n < bits->uiBitCount) {
        bits->pucData[n / 8] = static_cast<uint8_t>(bits->pucData[n / 8] & ~(0x80 >> (n % 8)));
    }
}

// A position out of range reads as 0, so the result does not tell a clear bit from a missing one.
int SEC_GetAsnBit(const SEC_AsnBits_S* bits, uint32_t n) {
    if (bits == nullptr || bits->pucData == nullptr || n >= bits->uiBitCount) {
        return 0;
    }
    return (bits->pucData[n / 8] & (0x80 >> (n % 8))) != 0 ? 1 : 0;
}

// Returns 1 for equal and 0 for different. Two empty strings are equal whether their data is null
// or their count is 0, but a null descriptor equals nothing, not even another null.
int SEC_cmpAsnBits(const SEC_AsnBits_S* a, const SEC_AsnBits_S* b) {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    bool aEmpty = a->pucData == nullptr || a->uiBitCount == 0;
    bool bEmpty = b->pucData == nullptr || b->uiBitCount == 0;
    if (aEmpty || bEmpty) {
        return aEmpty && bEmpty ? 1 : 0;
    }
    if (a->uiBitCount != b->uiBitCount) {
        return 0;
    }
    uint32_t whole = a->uiBitCount / 8;
    if (std::memcmp(a->pucData, b->pucData, whole) != 0) {
        return 0;
    }
    uint32_t rest = a->uiBitCount % 8;
    if (rest == 0) {
        return 1;
    }
    // The unused bits of the last byte must not affect the result. With 10 bits, one whole byte is
    // compared by memcmp, rest is 2 and the mask is C0, so only the top two bits of the second
    // byte count.
    uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (a->pucData[whole] & mask) == (b->pucData[whole] & mask) ? 1 : 0;
}

// Overwrites the destination without releasing its old content. An empty source gives an empty
// destination and success; otherwise the bytes that hold the bits are copied, so 10 bits take 2
// bytes.
uint32_t SEC_cpyAsnBits(SEC_AsnBits_S* destination, const SEC_AsnBits_S* source) {
    if (destination == nullptr || source == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    destination->uiBitCount = 0;
    destination->pucData = nullptr;
    destination->uiDecodedLen = 0;
    if (source->pucData == nullptr || source->uiBitCount == 0) {
        return 0;
    }
    uint32_t bytes = (source->uiBitCount + 7) / 8;
    auto* block = static_cast<uint8_t*>(ASN_Malloc(bytes));
    if (block == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    std::memcpy(block, source->pucData, bytes);
    destination->pucData = block;
    destination->uiBitCount = source->uiBitCount;
    destination->uiDecodedLen = source->uiDecodedLen;
    return 0;
}

SEC_AsnBits_S* SEC_dupAsnBits(const SEC_AsnBits_S* source) {
    if (source == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<SEC_AsnBits_S*>(ASN_Malloc(sizeof(SEC_AsnBits_S)));
    // SEC_cpyAsnBits sets every field of the new structure, also for an empty source, so the copy
    // is fully defined.
    if (copy != nullptr && SEC_cpyAsnBits(copy, source) != 0) {
        tamsec_free(copy);
        return nullptr;
    }
    return copy;
}

// Releases the data only and leaves the counts unchanged. SEC_freeAsnBits also releases the
// structure and so needs a heap object.
void FreeAsnBits(SEC_AsnBits_S* value) {
    if (value != nullptr) {
        tamsec_free(value->pucData);
        value->pucData = nullptr;
    }
}

void SEC_freeAsnBits(SEC_AsnBits_S* value) {
    if (value != nullptr) {
        tamsec_free(value->pucData);
        tamsec_free(value);
    }
}

// ---- Character checks ---------------------------------------------------------------------------------------

int SEC_chkPrintableString(const SEC_AsnOcts_S* value) {
    if (!usable(value)) {
        return -1;
    }
    return charsIn(value, [](uint8_t c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::strchr(" '()+,-./:=?", c) != nullptr;
           }) ? 0 : -1;
}

int SEC_checkIA5String(const SEC_AsnOcts_S* value) {
    if (!usable(value)) {
        return -1;
    }
    return charsIn(value, [](uint8_t c) { return c < 0x80; }) ? 0 : -1;
}

int SEC_chkNumericString(const SEC_AsnOcts_S* value) {
    if (!usable(value)) {
        return -1;
    }
    return charsIn(value, [](uint8_t c) { return (c >= '0' && c <= '9') || c == ' '; }) ? 0 : -1;
}

// Accepts an empty string even with null data, which the checks built on usable() do not. The
// character rule is an upper limit of 7E plus the exclusion of 1B, the escape character.
int chkVisibleString(const SEC_AsnOcts_S* value) {
    if (value == nullptr || value->uiLength > maxMovraSize()) {
        return -1;
    }
    if (value->uiLength == 0) {
        return 0;
    }
    if (value->pucData == nullptr) {
        return -1;
    }
    return charsIn(value, [](uint8_t c) { return c <= 0x7E && c != 0x1B; }) ? 0 : -1;
}

// Returns 1 for valid and 0 for invalid, the opposite sense of the other character checks. It
// tests the bit patterns of lead and continuation bytes.
int SEC_isValidUTF8String(const SEC_AsnOcts_S* value) {
    if (value == nullptr || value->uiLength > maxMovraSize()) {
        return 0;
    }
    if (value->uiLength == 0) {
        return 1;
    }
    if (value->pucData == nullptr) {
        return 0;
    }
    // Lead-byte rows {mask, value}: row n starts a sequence of n + 1 bytes.
    static const uint8_t kMasks[6][2] = {{0x80, 0x00}, {0xE0, 0xC0}, {0xF0, 0xE0},
                                         {0xF8, 0xF0}, {0xFC, 0xF8}, {0xFE, 0xFC}};
    const uint8_t* p = value->pucData;
    uint32_t i = 0;
    while (i < value->uiLength) {
        int row = -1;
        // E2 matches the third row, so row is 2 and two more bytes must follow: E2 82 AC passes. A
        // continuation byte such as 80 in lead position, or FE and FF, matches no row and fails.
        for (int r = 0; r < 6; ++r) {
            if ((p[i] & kMasks[r][0]) == kMasks[r][1]) {
                row = r;
                break;
            }
        }
        // The remaining length is checked before the continuation bytes are read, so a sequence
        // cut off at the end fails without reading past the data. i is below uiLength here, so the
        // subtraction does not wrap.
        if (row < 0 || value->uiLength - i - 1 < static_cast<uint32_t>(row)) {
            return 0;
        }
        for (int k = 1; k <= row; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return 0;
            }
        }
        i += static_cast<uint32_t>(row) + 1;
    }
    return 1;
}

}  // extern "C"
