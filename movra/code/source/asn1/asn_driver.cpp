// The template-driven codec: SEQUENCE, SET, CHOICE, SEQUENCE OF, SET OF and ANY DEFINED BY, the top-level
// driver, and the kind tables and primitive items.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "asn_internal.h"
#include "sec_error.h"
#include "sec_pki_error.h"
#include "sec_sys.h"
#include "tamsec_osal.h"

using namespace movra_asn;

extern "C" {

const ASN_FUNC_S g_stAsnFuncSeq = {DEncSeqSet, DDecSeq, freeSeqSet};
const ASN_FUNC_S g_stAsnFuncSet = {DEncSeqSet, DDecSet, freeSeqSet};
const ASN_FUNC_S g_stAsnFuncChoice = {DEncChoice, DDecChoice, FreeChoice};
const ASN_FUNC_S g_stAsnFuncSeqOf = {DEncSeqOf, DDecOf, FreeOf};
const ASN_FUNC_S g_stAsnFuncSetOf = {DEncSetOf, DDecOf, FreeOf};
const ASN_FUNC_S g_stAsnFuncAsnAny = {DEncAsnAnyDef, DDecAsnAnyDef, FreeAsnAnyDef};
const ASN_FUNC_S g_stAsnFuncOct = {DEncOct, DDecOct, freeOct};
const ASN_FUNC_S g_stAsnSafeFuncOct = {DEncOct, DDecOct, freeSafeOct};
const ASN_FUNC_S g_stAsnFuncBits = {DEncBits, DDecBits, freeBits};
const ASN_FUNC_S g_stAsnFuncInt = {DEncInt, DDecInt, freeInt};
const ASN_FUNC_S g_stAsnFuncEnum = {DEncEnum, DDecEnum, freeInt};
const ASN_FUNC_S g_stAsnFuncBigInt = {DEncBigInt, DDecBigInt, freeBigInt};
const ASN_FUNC_S g_stAsnFuncSignedBigInt = {DEncSignedBigInt, DDecSignedBigInt, freeBigInt};
const ASN_FUNC_S g_stAsnFuncBool = {DEncBool, DDecBool, freeBool};
const ASN_FUNC_S g_stAsnFuncNull = {DEncNull, DDecNull, freeNull};

#define PRIMITIVE_ITEM(name, funcs, tag, record) \
    const ASN_ITEM_S name = {nullptr, &(funcs), 0, 0, (tag), 0, sizeof(record)}

PRIMITIVE_ITEM(stAsnItemInt, g_stAsnFuncInt, 2, SEC_AsnInt);
PRIMITIVE_ITEM(stAsnItemEnum, g_stAsnFuncEnum, 2, SEC_AsnInt);
PRIMITIVE_ITEM(stAsnItemBigInt, g_stAsnFuncBigInt, 2, SEC_BIGINT_S);
PRIMITIVE_ITEM(stAsnItemSignedBigInt, g_stAsnFuncSignedBigInt, 2, SEC_BIGINT_S);
PRIMITIVE_ITEM(stAsnItemBool, g_stAsnFuncBool, 1, SEC_AsnBool);
PRIMITIVE_ITEM(stAsnItemNull, g_stAsnFuncNull, 5, SEC_AsnNull);
PRIMITIVE_ITEM(stAsnItemBits, g_stAsnFuncBits, 3, SEC_AsnBits_S);
PRIMITIVE_ITEM(stAsnItemOct, g_stAsnFuncOct, 4, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnSafeItemOct, g_stAsnSafeFuncOct, 4, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemOid, g_stAsnFuncOct, 6, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemUTF8Str, g_stAsnFuncOct, 12, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemNumeric, g_stAsnFuncOct, 18, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemPrintable, g_stAsnFuncOct, 19, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemTeleTex, g_stAsnFuncOct, 20, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemIA5Str, g_stAsnFuncOct, 22, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemUTCTime, g_stAsnFuncOct, 23, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemGenTime, g_stAsnFuncOct, 24, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemVisible, g_stAsnFuncOct, 26, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemUniversal, g_stAsnFuncOct, 28, SEC_AsnOcts_S);
PRIMITIVE_ITEM(stAsnItemBMPStr, g_stAsnFuncOct, 30, SEC_AsnOcts_S);

const ASN_TEMPL_S AsnNull_any_templ = {&stAsnItemNull, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

const SEC_AsnOid_S g_stAsnAnyOtherKey = {0, nullptr};
const SEC_AsnNull g_stAsnNullAbsent = 0;
const ASN_ITEM_S stAsnItemAnyTlv = {nullptr, &g_stAsnFuncAnyTlv, 0, 0, 0, 0, sizeof(SEC_AsnOcts_S)};
const ASN_TEMPL_S AsnAnyTlv_any_templ = {&stAsnItemAnyTlv, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};

const SEC_AsnInt g_iAsnIntDeflt0 = 0;
const SEC_AsnInt g_iAsnIntDeflt1 = 1;
const SEC_AsnBool g_cAsnBoolDefltFalse = 0;

}  // extern "C"

static_assert(sizeof(ExpBuf) == 64, "a segment record is 64 bytes");
static_assert(sizeof(GenBuf) == 128, "a GenBuf is fourteen operations, its handle and the segment pointer");
static_assert(offsetof(SEC_AsnOcts_S, pucData) == offsetof(SEC_AsnOid_S, pucData) &&
                  sizeof(SEC_AsnOcts_S) == sizeof(SEC_AsnOid_S),
              "an OBJECT IDENTIFIER value is an octets value");

namespace {

uint16_t modeOf(const ASN_TEMPL_S* entry) {
    return static_cast<uint16_t>(entry->tagMode & 0x3);
}

bool isContentOnly(const ASN_TEMPL_S* entry) {
    return (entry->tagMode & ASN_CONTENT_ONLY) != 0;
}

bool isAnyEntry(const ASN_TEMPL_S* entry) {
    return (entry->flags & (ASN_ANY_BY_INT | ASN_ANY_BY_OID)) != 0;
}

bool isOptionalOrDefault(const ASN_TEMPL_S* entry) {
    return (entry->flags & (ASN_OPTIONAL | ASN_DEFAULT)) != 0;
}

const ASN_TEMPL_S* entriesOf(const ASN_ITEM_S* item) {
    return static_cast<const ASN_TEMPL_S*>(item->templ);
}

uint8_t* fieldAt(void* record, uint32_t offset) {
    return static_cast<uint8_t*>(record) + offset;
}

void*& pointerAt(void* record, uint32_t offset) {
    return *reinterpret_cast<void**>(fieldAt(record, offset));
}

// Adds b to *sum; false when the total no longer fits the encoders' results.
bool addTo(uint32_t* sum, uint32_t b) {
    if (b == kEncFail || *sum + b < *sum || *sum + b >= kEncFail) {
        return false;
    }
    *sum += b;
    return true;
}

// Writes a definite length and a context [tagNum] constructed tag around content bytes already written.
uint32_t wrapExplicit(GenBuf* buffer, uint32_t tagNum, uint32_t content) {
    uint32_t length = BEncDefLen(buffer, content);
    uint32_t tag = DEncTag(buffer, kContext, kConstructed, tagNum);
    if (length == kEncFail || tag == kEncFail) {
        return kEncFail;
    }
    uint32_t total = content;
    return addTo(&total, length + tag) ? total : kEncFail;
}

// Reads an EXPLICIT wrapper [tagNum]: its content length (or kIndefinite); kDecFail on a mismatch.
uint32_t readExplicit(GenBuf* buffer, uint32_t tagNum, uint32_t* bytesDecoded) {
    uint32_t tag = BDecTag(buffer, bytesDecoded);
    if (!tagIs(tag, kContext | kConstructed, tagNum)) {
        return kDecFail;
    }
    return BDecLen(buffer, bytesDecoded);
}

// Reads the two end-of-contents bytes.
bool readEndOfContents(GenBuf* buffer, uint32_t* bytesDecoded) {
    uint8_t tag = buffer->getByte(buffer->bufInfo);
    uint8_t length = buffer->getByte(buffer->bufInfo);
    if (buffer->readError(buffer->bufInfo) != 0 || tag != 0 || length != 0) {
        return false;
    }
    *bytesDecoded += 2;
    return true;
}

// After a value inside an EXPLICIT wrapper: the wrapper's end-of-contents, or its definite length matched.
bool closeExplicit(GenBuf* buffer, uint32_t wrapperLength, uint32_t valueBytes, uint32_t* bytesDecoded) {
    if (wrapperLength == kIndefinite) {
        return readEndOfContents(buffer, bytesDecoded);
    }
    return wrapperLength == valueBytes;
}

// The EC-parameters item of the key layer, matched through its alternatives like an untagged CHOICE.
bool matchesThroughAlternatives(const ASN_ITEM_S* item) {
    return item->funcs == &g_stAsnFuncChoice && item->tagClass == 0;
}

// The ANY entry's map row for the parent's key, or null.
const ASN_TEMPL_S* anyRow(const void* parent, const ASN_TEMPL_S* entry, bool allowOlderHmac) {
    const ASN_ITEM_S* item = entry->item;
    if (item == nullptr || item->templ == nullptr) {
        return nullptr;
    }
    const auto* rows = static_cast<const ASN_ANY_MAP_S*>(item->templ);
    const uint8_t* key = static_cast<const uint8_t*>(parent) + entry->keyOffset;
    if ((entry->flags & ASN_ANY_BY_INT) != 0) {
        int32_t number = *reinterpret_cast<const int32_t*>(key);
        for (uint32_t i = 0; i < item->count; ++i) {
            if (static_cast<int32_t>(rows[i].key.num) == number) {
                return rows[i].entry;
            }
        }
        return nullptr;
    }
    const auto* oid = reinterpret_cast<const SEC_AsnOid_S*>(key);
    if (oid->pucData == nullptr) {
        return nullptr;
    }
    const ASN_TEMPL_S* other = nullptr;
    for (uint32_t i = 0; i < item->count; ++i) {
        const SEC_AsnOid_S* rowOid = rows[i].key.oid;
        if (rowOid == &g_stAsnAnyOtherKey) {
            other = rows[i].entry;
        } else if (rowOid != nullptr && rowOid->uiLength == oid->uiLength &&
                   std::memcmp(rowOid->pucData, oid->pucData, oid->uiLength) == 0) {
            return rows[i].entry;
        }
    }
    if (allowOlderHmac && SEC_getKDFAlgID_byOldOID(oid) != CID_UNKNOWN) {
        return &AsnNull_any_templ;
    }
    return other;
}

// The entry an ANY value is coded with: the row's entry, or for a tagged ANY a copy carrying the ANY's tag.
ASN_TEMPL_S effectiveAnyEntry(const ASN_TEMPL_S* any, const ASN_TEMPL_S* row) {
    ASN_TEMPL_S use = *row;
    if (modeOf(any) != ASN_UNTAGGED) {
        use.tagNum = any->tagNum;
        bool implicit = modeOf(any) == ASN_IMPLICIT && !matchesThroughAlternatives(row->item);
        use.tagMode = implicit ? ASN_IMPLICIT : ASN_EXPLICIT;
    }
    return use;
}

bool signatureWithoutParameters(const SEC_AsnOid_S* oid);

// Parameters of a NULL kind that arrived absent: kept as absent, so the identifier encodes as it came (writing
// NULL for them would change the bytes a signature or a hash was made over).
void* absentNull() {
    return const_cast<SEC_AsnNull*>(&g_stAsnNullAbsent);
}

void markAbsentNull(void* parent, const ASN_TEMPL_S* entry) {
    const ASN_TEMPL_S* row = anyRow(parent, entry, true);
    void*& pointer = pointerAt(parent, entry->offset);
    if (row != nullptr && row->item == &stAsnItemNull && pointer == nullptr &&
        ((entry->flags & ASN_ANY_BY_OID) == 0 ||
         !signatureWithoutParameters(reinterpret_cast<const SEC_AsnOid_S*>(fieldAt(parent, entry->keyOffset))))) {
        pointer = absentNull();
    }
}

// The signature algorithms whose identifiers carry no parameters.
bool signatureWithoutParameters(const SEC_AsnOid_S* oid) {
    static const SEC_CID kNoParams[] = {CID_DSAWITHSHA1,        CID_DSAWITHSHA1_2,     CID_DSAWITHSHA224,
                                        CID_DSAWITHSHA256,      CID_ECDSAWITHSHA1,
                                        CID_ECDSAWITHSHA224,    CID_ECDSAWITHSHA256,   CID_ECDSAWITHSHA384,
                                        CID_ECDSAWITHSHA512,    CID_ECDSA192WITHSHA256, CID_SM2DSAWITHSM3,
                                        CID_SM2DSAWITHSHA1,     CID_SM2DSAWITHSHA256};
    for (SEC_CID cid : kNoParams) {
        const SEC_AsnOid_S* known = SEC_getOID(cid);
        if (known != nullptr && known->uiLength == oid->uiLength &&
            std::memcmp(known->pucData, oid->pucData, oid->uiLength) == 0) {
            return true;
        }
    }
    return false;
}

// The IMPLICIT copy of an alternative of a CHOICE whose own entry is IMPLICIT.
ASN_TEMPL_S alternativeEntry(const ASN_TEMPL_S* choice, const ASN_TEMPL_S* alternative) {
    ASN_TEMPL_S use = *alternative;
    if (modeOf(choice) == ASN_IMPLICIT) {
        use.tagMode = ASN_IMPLICIT;
        use.tagNum = choice->tagNum;
    }
    return use;
}

// Releases what a separately allocated value owns, then its block, and clears the pointer.
void releasePointer(void*& pointer, const ASN_TEMPL_S* entry) {
    if (pointer != nullptr) {
        entry->item->funcs->free(pointer, entry);
        tamsec_free(pointer);
        pointer = nullptr;
    }
}

// Reads the header of a constructed value: its universal tag (or the IMPLICIT context tag with the given form)
// and length; with ASN_CONTENT_ONLY the length is the counter's value, which is reset. kDecFail on a mismatch.
uint32_t readConstructedHeader(GenBuf* buffer, const ASN_TEMPL_S* entry, uint8_t implicitForm, uint32_t* header,
                               uint32_t* bytesDecoded) {
    if (isContentOnly(entry)) {
        uint32_t length = *bytesDecoded;
        *bytesDecoded = 0;
        return length;
    }
    uint32_t tag = BDecTag(buffer, header);
    bool expected = modeOf(entry) == ASN_IMPLICIT ? tagIs(tag, static_cast<uint8_t>(kContext | implicitForm), entry->tagNum)
                                                  : tagIs(tag, kConstructed, entry->item->tagNum);
    return expected ? BDecLen(buffer, header) : kDecFail;
}

// One element's encoding, copied out of its own write chain.
struct Encoding {
    uint8_t* bytes;
    uint32_t length;
};

void freeEncodings(Encoding* encodings, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        tamsec_cleanseData(encodings[i].bytes, encodings[i].length);
        tamsec_free(encodings[i].bytes);
    }
    tamsec_free(encodings);
}

// Encodes value with entry at depth into a block of its own.
bool encodeApart(void* value, const ASN_TEMPL_S* entry, uint32_t depth, Encoding* out) {
    ExpBuf* seg = ExpBufAllocBufAndData();
    if (seg == nullptr) {
        return false;
    }
    GenBuf buffer;
    PutExpBufInGenBuf(seg, &buffer);
    uint32_t length = entry->item->funcs->encode(&buffer, value, entry, depth);
    if (length != kEncFail && modeOf(entry) == ASN_EXPLICIT) {
        length = wrapExplicit(&buffer, entry->tagNum, length);
    }
    bool ok = length != kEncFail && buffer.writeError(buffer.bufInfo) == 0;
    out->bytes = nullptr;
    out->length = 0;
    if (ok) {
        out->bytes = static_cast<uint8_t*>(ASN_Malloc(length + 1));
        ok = out->bytes != nullptr;
    }
    if (ok) {
        ExpBuf* first = ExpBufListFirstBuf(buffer.seg);
        ExpBufResetInReadMode(&first);
        first = ExpBufListFirstBuf(first);
        ok = ExpBufCopy(out->bytes, &first, length) == length;
        out->length = length;
    }
    ExpBufFreeBufAndDataList(buffer.seg);
    return ok;
}

bool encodedLess(const Encoding& a, const Encoding& b) {
    uint32_t shorter = a.length < b.length ? a.length : b.length;
    int order = std::memcmp(a.bytes, b.bytes, shorter);
    return order != 0 ? order < 0 : a.length < b.length;
}

// Holds the security family's initialisation lock. Nothing that logs may run while it is held.
class InitLock {
public:
    InitLock() : held_(tamsec_create_atomic_glbInitLock() == 0 && tamsec_acquire_glbInitLock() == 0) {}
    ~InitLock() {
        if (held_) {
            tamsec_release_glbInitLock();
        }
    }
    bool held() const { return held_; }
    InitLock(const InitLock&) = delete;
    InitLock& operator=(const InitLock&) = delete;

private:
    bool held_;
};

uint32_t writeListHeader(GenBuf* buffer, const ASN_TEMPL_S* entry, uint8_t universal, uint32_t content) {
    if (isContentOnly(entry)) {
        return content;
    }
    uint32_t length = BEncDefLen(buffer, content);
    uint32_t tag = modeOf(entry) == ASN_IMPLICIT ? DEncTag(buffer, kContext, kConstructed, entry->tagNum)
                                                 : DEncTag(buffer, 0, kConstructed, universal);
    uint32_t total = content;
    if (length == kEncFail || tag == kEncFail || !addTo(&total, length + tag)) {
        return kEncFail;
    }
    return total;
}

}  // namespace

extern "C" {

int checkTag(uint32_t tag, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (entry == nullptr || entry->item == nullptr || depth > maxDepth() || tag == kNoTag) {
        return 0;
    }
    const ASN_ITEM_S* item = entry->item;
    switch (modeOf(entry)) {
        case ASN_IMPLICIT:
            if (isOctetsKind(item)) {
                return tagIs(tag, kContext, entry->tagNum) || tagIs(tag, kContext | kConstructed, entry->tagNum);
            }
            return tagIs(tag, static_cast<uint8_t>(kContext | item->tagForm), entry->tagNum) ? 1 : 0;
        case ASN_EXPLICIT:
            return tagIs(tag, kContext | kConstructed, entry->tagNum) ? 1 : 0;
        default:
            break;
    }
    if (isChoiceKind(item) && item->tagClass != 0) {
        return tagIs(tag, static_cast<uint8_t>(item->tagClass | kConstructed), item->tagNum) ? 1 : 0;
    }
    if (matchesThroughAlternatives(item)) {
        const ASN_TEMPL_S* alternatives = entriesOf(item);
        for (uint32_t i = 0; i < item->count; ++i) {
            if (checkTag(tag, &alternatives[i], depth) != 0) {
                return 1;
            }
        }
        return 0;
    }
    if (isOctetsKind(item) && tagIs(tag, kConstructed, item->tagNum)) {
        return 1;
    }
    // A kind without a tag of its own and without fields reads its own alternatives (EC parameters: NULL, OID or
    // SEQUENCE); its decoder refuses what it cannot read.
    if (item->tagNum == 0 && item->templ == nullptr && item->funcs != &g_stAsnFuncAsnAny) {
        return 1;
    }
    return tagIs(tag, static_cast<uint8_t>(item->tagClass | item->tagForm), item->tagNum) ? 1 : 0;
}

uint32_t DEncSeqSet(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || value == nullptr || entry == nullptr || entry->item == nullptr) {
        return kEncFail;
    }
    const ASN_ITEM_S* item = entry->item;
    const ASN_TEMPL_S* fields = entriesOf(item);
    // An algorithm identifier equal to its DEFAULT is left out: compare its leading OBJECT IDENTIFIER.
    if ((entry->flags & ASN_DEFAULT) != 0 && entry->deflt != nullptr && item->count > 0 &&
        fields[0].item == &stAsnItemOid && fields[0].offset == 0 &&
        SEC_compareOid(static_cast<const SEC_AsnOid_S*>(value), static_cast<const SEC_AsnOid_S*>(entry->deflt)) == 1) {
        return 0;
    }
    uint32_t sum = 0;
    for (uint32_t i = item->count; i-- > 0;) {
        const ASN_TEMPL_S* field = &fields[i];
        if (isAnyEntry(field)) {
            if (!addTo(&sum, DEncAsnAnyDef(buffer, value, field, depth + 1))) {
                return kEncFail;
            }
            continue;
        }
        void* at = fieldAt(value, field->offset);
        if ((field->flags & ASN_POINTER) != 0) {
            at = pointerAt(value, field->offset);
        }
        bool absent = at == nullptr || (isOctetsKind(field->item) && static_cast<SEC_AsnOcts_S*>(at)->pucData == nullptr);
        if (absent) {
            if ((field->flags & ASN_OPTIONAL) == 0) {
                return kEncFail;
            }
            continue;
        }
        if ((field->flags & (ASN_ZERO_ABSENT | ASN_OPTIONAL)) == (ASN_ZERO_ABSENT | ASN_OPTIONAL) &&
            *static_cast<const uint32_t*>(at) == 0) {
            continue;
        }
        uint32_t written = field->item->funcs->encode(buffer, at, field, depth + 1);
        if (written == kEncFail) {
            return kEncFail;
        }
        // A field that wrote nothing (its DEFAULT value, an absent optional) gets no wrapper either.
        if (modeOf(field) == ASN_EXPLICIT && !(written == 0 && isOptionalOrDefault(field))) {
            written = wrapExplicit(buffer, field->tagNum, written);
        }
        if (!addTo(&sum, written)) {
            return kEncFail;
        }
    }
    if (isContentOnly(entry)) {
        return sum;
    }
    uint32_t length = BEncDefLen(buffer, sum);
    uint32_t tag = modeOf(entry) == ASN_IMPLICIT ? DEncTag(buffer, kContext, item->tagForm, entry->tagNum)
                                                 : DEncTag(buffer, 0, kConstructed, item->tagNum);
    if (length == kEncFail || tag == kEncFail || !addTo(&sum, length + tag)) {
        return kEncFail;
    }
    return sum;
}

uint32_t setDefaults(void* value, const ASN_TEMPL_S* entry) {
    if (value == nullptr || entry == nullptr || entry->item == nullptr) {
        return kDecFail;
    }
    const ASN_TEMPL_S* fields = entriesOf(entry->item);
    for (uint32_t i = 0; i < entry->item->count; ++i) {
        const ASN_TEMPL_S* field = &fields[i];
        if (isAnyEntry(field) || (field->flags & ASN_POINTER) == 0 || pointerAt(value, field->offset) != nullptr) {
            continue;
        }
        if ((field->flags & ASN_DEFAULT) != 0) {
            void* copy = field->deflt != nullptr ? AllDup(const_cast<void*>(field->deflt), field->item, 0) : nullptr;
            if (copy == nullptr) {
                return kDecFail;
            }
            pointerAt(value, field->offset) = copy;
        } else if ((field->flags & ASN_OPTIONAL) == 0) {
            return kDecFail;
        }
    }
    return 0;
}

// Decodes one field of a SEQUENCE or SET into its place (allocating pointer fields); false on failure, with what
// the field held released.
static bool decodeField(GenBuf* buffer, void* record, const ASN_TEMPL_S* field, uint32_t* consumed, uint32_t depth) {
    uint32_t wrapper = 0;
    if (modeOf(field) == ASN_EXPLICIT) {
        wrapper = readExplicit(buffer, field->tagNum, consumed);
        if (wrapper == kDecFail) {
            return false;
        }
    }
    void* at = fieldAt(record, field->offset);
    if ((field->flags & ASN_POINTER) != 0) {
        void* block = ASN_Malloc(field->item->size);
        if (block == nullptr) {
            return false;
        }
        pointerAt(record, field->offset) = block;
        at = block;
    }
    uint32_t used = 0;
    if (field->item->funcs->decode(buffer, at, &used, field, depth) != 0) {
        return false;
    }
    *consumed += used;
    return modeOf(field) != ASN_EXPLICIT || closeExplicit(buffer, wrapper, used, consumed);
}

uint32_t DDecSeq(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth()) {
        return kDecFail;
    }
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr || entry == nullptr || entry->item == nullptr) {
        if (value != nullptr && entry != nullptr && entry->item != nullptr) {
            freeSeqSet(value, entry);
        }
        return kDecFail;
    }
    const ASN_ITEM_S* item = entry->item;
    const ASN_TEMPL_S* fields = entriesOf(item);
    bool contentOnly = isContentOnly(entry);
    uint32_t header = 0;
    uint32_t length = readConstructedHeader(buffer, entry, kConstructed, &header, bytesDecoded);
    if (length == kDecFail) {
        return kDecFail;
    }
    uint32_t consumed = 0;
    bool ok = true;
    for (uint32_t i = 0; i < item->count && ok; ++i) {
        const ASN_TEMPL_S* field = &fields[i];
        if (!contentOnly && length != kIndefinite) {
            if (consumed > length) {
                ok = false;
                break;
            }
            if (consumed == length) {
                // The rest must be optional; an absent ANY is never looked up, so an identifier outside the
                // map reads when it carries no parameters.
                for (uint32_t k = i; k < item->count; ++k) {
                    ok = ok && isOptionalOrDefault(&fields[k]);
                    if (ok && isAnyEntry(&fields[k])) {
                        markAbsentNull(value, &fields[k]);
                    }
                }
                break;
            }
        }
        if (isAnyEntry(field)) {
            ok = DDecAsnAnyDef(buffer, value, &consumed, field, depth + 1) == 0;
            continue;
        }
        if (isOptionalOrDefault(field)) {
            uint32_t tag = BDecTagPeek(buffer);
            if (tag == kNoTag) {
                ok = false;
                break;
            }
            if (checkTag(tag, field, depth + 1) == 0) {
                continue;
            }
        }
        ok = decodeField(buffer, value, field, &consumed, depth + 1);
    }
    ok = ok && setDefaults(value, entry) == 0;
    if (ok && !contentOnly && length != kIndefinite && consumed != length) {
        ok = false;
    }
    if (ok && !contentOnly && length == kIndefinite) {
        ok = readEndOfContents(buffer, &consumed);
    }
    if (!ok) {
        freeSeqSet(value, entry);
        return kDecFail;
    }
    *bytesDecoded += header + consumed;
    return 0;
}

uint32_t DDecSet(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth()) {
        return kDecFail;
    }
    if (buffer == nullptr || value == nullptr || bytesDecoded == nullptr || entry == nullptr || entry->item == nullptr) {
        if (value != nullptr && entry != nullptr && entry->item != nullptr) {
            freeSeqSet(value, entry);
        }
        return kDecFail;
    }
    const ASN_ITEM_S* item = entry->item;
    const ASN_TEMPL_S* fields = entriesOf(item);
    uint32_t header = 0;
    uint32_t length = readConstructedHeader(buffer, entry, item->tagForm, &header, bytesDecoded);
    if (length == kDecFail || length == kIndefinite) {
        return kDecFail;
    }
    // A field met twice would be decoded over itself: each may appear once.
    bool seen[256] = {};
    uint32_t consumed = 0;
    bool ok = true;
    while (ok && consumed < length) {
        uint32_t tag = BDecTagPeek(buffer);
        uint32_t match = item->count;
        for (uint32_t i = 0; i < item->count && tag != kNoTag; ++i) {
            if (checkTag(tag, &fields[i], depth + 1) != 0) {
                match = i;
                break;
            }
        }
        if (match == item->count || seen[match]) {
            ok = false;
            break;
        }
        seen[match] = true;
        if (isAnyEntry(&fields[match])) {
            ok = DDecAsnAnyDef(buffer, value, &consumed, &fields[match], depth + 1) == 0;
        } else {
            ok = decodeField(buffer, value, &fields[match], &consumed, depth + 1);
        }
    }
    ok = ok && setDefaults(value, entry) == 0 && consumed == length;
    if (!ok) {
        freeSeqSet(value, entry);
        return kDecFail;
    }
    *bytesDecoded += header + consumed;
    return 0;
}

void freeSeqSet(void* value, const ASN_TEMPL_S* entry) {
    if (value == nullptr || entry == nullptr || entry->item == nullptr) {
        return;
    }
    const ASN_TEMPL_S* fields = entriesOf(entry->item);
    for (uint32_t i = entry->item->count; i-- > 0;) {
        const ASN_TEMPL_S* field = &fields[i];
        if (isAnyEntry(field)) {
            FreeAsnAnyDef(value, field);
        } else if ((field->flags & ASN_POINTER) != 0) {
            releasePointer(pointerAt(value, field->offset), field);
        } else {
            field->item->funcs->free(fieldAt(value, field->offset), field);
        }
    }
}

uint32_t DEncChoice(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || entry == nullptr || entry->item == nullptr) {
        return kEncFail;
    }
    if (value == nullptr) {
        return entry->flags == ASN_OPTIONAL ? 0 : kEncFail;
    }
    const ASN_ITEM_S* item = entry->item;
    uint32_t choice = static_cast<ASN_CHOICE_HEAD_S*>(value)->choiceId;
    if (choice >= item->count) {
        return kEncFail;
    }
    const ASN_TEMPL_S* alternative = &entriesOf(item)[choice];
    void* at = fieldAt(value, alternative->offset);
    if ((alternative->flags & ASN_POINTER) != 0) {
        at = pointerAt(value, alternative->offset);
        if (at == nullptr) {
            return kEncFail;
        }
    }
    ASN_TEMPL_S use = alternativeEntry(entry, alternative);
    uint32_t written = use.item->funcs->encode(buffer, at, &use, depth + 1);
    if (written == kEncFail) {
        return kEncFail;
    }
    if (modeOf(&use) == ASN_EXPLICIT) {
        written = wrapExplicit(buffer, use.tagNum, written);
    }
    if (written != kEncFail && item->tagClass != 0) {
        uint32_t length = BEncDefLen(buffer, written);
        uint32_t tag = DEncTag(buffer, item->tagClass, kConstructed, item->tagNum);
        if (length == kEncFail || tag == kEncFail || !addTo(&written, length + tag)) {
            return kEncFail;
        }
    }
    return written;
}

uint32_t DDecChoice(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || value == nullptr || bytesDecoded == nullptr || entry == nullptr ||
        entry->item == nullptr) {
        return kDecFail;
    }
    const ASN_ITEM_S* item = entry->item;
    uint32_t header = 0;
    uint32_t outerLength = kIndefinite;
    if (item->tagClass != 0) {
        uint32_t tag = BDecTag(buffer, &header);
        if (!tagIs(tag, static_cast<uint8_t>(item->tagClass | kConstructed), item->tagNum)) {
            return kDecFail;
        }
        outerLength = BDecLen(buffer, &header);
        if (outerLength == kDecFail || outerLength == kIndefinite) {
            return kDecFail;
        }
    }
    uint32_t tag = BDecTagPeek(buffer);
    if (tag == kNoTag) {
        return kDecFail;
    }
    const ASN_TEMPL_S* alternatives = entriesOf(item);
    uint32_t choice = item->count;
    ASN_TEMPL_S use = {};
    for (uint32_t i = 0; i < item->count; ++i) {
        use = alternativeEntry(entry, &alternatives[i]);
        if (checkTag(tag, &use, depth + 1) != 0) {
            choice = i;
            break;
        }
    }
    if (choice == item->count) {
        return kDecFail;
    }
    const ASN_TEMPL_S* alternative = &alternatives[choice];
    static_cast<ASN_CHOICE_HEAD_S*>(value)->choiceId = choice;
    void* at = fieldAt(value, alternative->offset);
    void* block = nullptr;
    if ((alternative->flags & ASN_POINTER) != 0) {
        block = ASN_Malloc(alternative->item->size);
        if (block == nullptr) {
            return kDecFail;
        }
        pointerAt(value, alternative->offset) = block;
        at = block;
    }
    uint32_t consumed = 0;
    uint32_t wrapper = 0;
    bool ok = true;
    if (modeOf(&use) == ASN_EXPLICIT) {
        wrapper = readExplicit(buffer, use.tagNum, &consumed);
        ok = wrapper != kDecFail;
    }
    uint32_t used = 0;
    // A failed decode has released what it made; a decoded value is released here when what follows fails.
    bool decoded = ok && use.item->funcs->decode(buffer, at, &used, &use, depth + 1) == 0;
    ok = decoded;
    if (ok) {
        consumed += used;
        ok = modeOf(&use) != ASN_EXPLICIT || closeExplicit(buffer, wrapper, used, &consumed);
    }
    ok = ok && (outerLength == kIndefinite || outerLength == consumed);
    if (!ok) {
        if (decoded) {
            use.item->funcs->free(at, &use);
        }
        if (block != nullptr) {
            tamsec_free(block);
            pointerAt(value, alternative->offset) = nullptr;
        }
        return kDecFail;
    }
    *bytesDecoded += header + consumed;
    return 0;
}

void FreeChoice(void* value, const ASN_TEMPL_S* entry) {
    if (value == nullptr || entry == nullptr || entry->item == nullptr) {
        return;
    }
    uint32_t choice = static_cast<ASN_CHOICE_HEAD_S*>(value)->choiceId;
    if (choice >= entry->item->count) {
        return;
    }
    const ASN_TEMPL_S* alternative = &entriesOf(entry->item)[choice];
    ASN_TEMPL_S use = alternativeEntry(entry, alternative);
    if ((alternative->flags & ASN_POINTER) != 0) {
        releasePointer(pointerAt(value, alternative->offset), &use);
    } else {
        use.item->funcs->free(fieldAt(value, alternative->offset), &use);
    }
}

uint32_t DEncSeqOf(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || value == nullptr || entry == nullptr || entry->item == nullptr) {
        return kEncFail;
    }
    const ASN_TEMPL_S* element = entriesOf(entry->item);
    auto* list = static_cast<SEC_List_S*>(value);
    uint32_t sum = 0;
    for (SEC_ListNode_S* node = list->last; node != nullptr; node = node->prev) {
        uint32_t written = element->item->funcs->encode(buffer, node->data, element, depth + 1);
        if (written != kEncFail && modeOf(element) == ASN_EXPLICIT) {
            written = wrapExplicit(buffer, element->tagNum, written);
        }
        if (!addTo(&sum, written)) {
            return kEncFail;
        }
    }
    return writeListHeader(buffer, entry, 16, sum);
}

uint32_t DEncSetOf(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || value == nullptr || entry == nullptr || entry->item == nullptr) {
        return kEncFail;
    }
    const ASN_TEMPL_S* element = entriesOf(entry->item);
    auto* list = static_cast<SEC_List_S*>(value);
    if (list->count > 0 && static_cast<uint32_t>(list->count) > SEC_getMaxQsortCount()) {
        return kEncFail;
    }
    uint32_t count = list->count > 0 ? static_cast<uint32_t>(list->count) : 0;
    Encoding* encodings = nullptr;
    if (count > 0) {
        encodings = static_cast<Encoding*>(ASN_Malloc(static_cast<uint32_t>(sizeof(Encoding)) * count));
        if (encodings == nullptr) {
            return kEncFail;
        }
    }
    uint32_t made = 0;
    uint32_t sum = 0;
    bool ok = true;
    for (SEC_ListNode_S* node = list->first; node != nullptr && ok && made < count; node = node->next) {
        ok = encodeApart(node->data, element, depth + 1, &encodings[made]);
        if (encodings[made].bytes != nullptr) {
            ++made;
        }
        ok = ok && addTo(&sum, encodings[made - 1].length);
    }
    if (ok && made > 0) {
        InitLock lock;
        ok = lock.held();
        if (ok) {
            std::sort(encodings, encodings + made, encodedLess);
        }
    }
    for (uint32_t i = made; ok && i-- > 0;) {
        buffer->putSegRvs(buffer->bufInfo, encodings[i].bytes, encodings[i].length);
        ok = buffer->writeError(buffer->bufInfo) == 0;
    }
    freeEncodings(encodings, made);
    return ok ? writeListHeader(buffer, entry, 17, sum) : kEncFail;
}

uint32_t DDecOf(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || value == nullptr || bytesDecoded == nullptr || entry == nullptr ||
        entry->item == nullptr) {
        return kDecFail;
    }
    const ASN_ITEM_S* item = entry->item;
    const ASN_TEMPL_S* element = entriesOf(item);
    auto* list = static_cast<SEC_List_S*>(value);
    uint32_t header = 0;
    uint32_t length = readConstructedHeader(buffer, entry, kConstructed, &header, bytesDecoded);
    if (length == kDecFail) {
        return kDecFail;
    }
    list->first = list->last = list->curr = nullptr;
    list->count = 0;
    list->dataSize = static_cast<int32_t>(element->item->size);
    uint32_t consumed = 0;
    bool ok = true;
    while (ok) {
        if (length == kIndefinite) {
            uint32_t tag = BDecTagPeek(buffer);
            if (tag == 0) {
                ok = readEndOfContents(buffer, &consumed);
                break;
            }
        } else if (consumed >= length) {
            ok = consumed == length;
            break;
        }
        void* block = ASN_Malloc(element->item->size);
        if (block == nullptr) {
            ok = false;
            break;
        }
        uint32_t wrapper = 0;
        uint32_t used = 0;
        if (modeOf(element) == ASN_EXPLICIT) {
            wrapper = readExplicit(buffer, element->tagNum, &consumed);
            ok = wrapper != kDecFail;
        }
        ok = ok && element->item->funcs->decode(buffer, block, &used, element, depth + 1) == 0;
        if (!ok) {
            tamsec_free(block);
            break;
        }
        consumed += used;
        if ((modeOf(element) == ASN_EXPLICIT && !closeExplicit(buffer, wrapper, used, &consumed)) ||
            SEC_LIST_addElement(list, block, SEC_LIST_POS_END) != 0) {
            element->item->funcs->free(block, element);
            tamsec_free(block);
            ok = false;
        }
    }
    if (!ok) {
        FreeOf(list, entry);
        return kDecFail;
    }
    *bytesDecoded += header + consumed;
    return 0;
}

void FreeOf(void* value, const ASN_TEMPL_S* entry) {
    if (value == nullptr || entry == nullptr || entry->item == nullptr) {
        return;
    }
    const ASN_TEMPL_S* element = entriesOf(entry->item);
    auto* list = static_cast<SEC_List_S*>(value);
    if (list->count == 0 && list->first == nullptr) {
        return;
    }
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next) {
        if (node->data != nullptr) {
            element->item->funcs->free(node->data, element);
            tamsec_free(node->data);
            node->data = nullptr;
        }
    }
    SEC_LIST_deleteAllAfterSort(list);
    list->count = 0;
}

uint32_t DEncAsnAnyDef(GenBuf* buffer, void* value, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || value == nullptr || entry == nullptr) {
        return kEncFail;
    }
    const ASN_TEMPL_S* row = anyRow(value, entry, false);
    void* target = pointerAt(value, entry->offset);
    if (row == nullptr) {
        // What decoded without parameters under a key outside the map writes back the same way.
        return target == nullptr && (entry->flags & ASN_OPTIONAL) != 0 ? 0 : kEncFail;
    }
    ASN_TEMPL_S use = effectiveAnyEntry(entry, row);
    uint32_t written = 0;
    if (target == absentNull()) {
        return 0;
    }
    if (target == nullptr) {
        if (row->item != &stAsnItemNull) {
            return (entry->flags & ASN_OPTIONAL) != 0 ? 0 : kEncFail;
        }
        if ((entry->flags & ASN_ANY_BY_OID) != 0 &&
            signatureWithoutParameters(reinterpret_cast<const SEC_AsnOid_S*>(fieldAt(value, entry->keyOffset)))) {
            return 0;
        }
        SEC_AsnNull none = 0;
        written = DEncNull(buffer, &none, &use, depth + 1);
    } else {
        written = use.item->funcs->encode(buffer, target, &use, depth + 1);
    }
    if (written != kEncFail && modeOf(&use) == ASN_EXPLICIT) {
        written = wrapExplicit(buffer, entry->tagNum, written);
    }
    return written;
}

uint32_t DDecAsnAnyDef(GenBuf* buffer, void* value, uint32_t* bytesDecoded, const ASN_TEMPL_S* entry, uint32_t depth) {
    if (depth > maxDepth() || buffer == nullptr || value == nullptr || bytesDecoded == nullptr || entry == nullptr) {
        return kDecFail;
    }
    const ASN_TEMPL_S* row = anyRow(value, entry, true);
    if (row == nullptr || row->item == nullptr) {
        return kDecFail;
    }
    ASN_TEMPL_S use = effectiveAnyEntry(entry, row);
    uint32_t tag = BDecTagPeek(buffer);
    if (tag == kNoTag) {
        return kDecFail;
    }
    bool matches = false;
    switch (modeOf(&use)) {
        case ASN_EXPLICIT:
            matches = modeOf(entry) == ASN_UNTAGGED ? checkTag(tag, row, depth + 1) != 0
                                                    : tagIs(tag, kContext | kConstructed, entry->tagNum);
            break;
        case ASN_IMPLICIT:
            matches = checkTag(tag, &use, depth + 1) != 0;
            break;
        default:
            matches = checkTag(tag, row, depth + 1) != 0;
            break;
    }
    if (!matches) {
        return (entry->flags & ASN_OPTIONAL) != 0 ? 0 : kDecFail;
    }
    void* block = ASN_Malloc(row->item->size);
    if (block == nullptr) {
        return kDecFail;
    }
    void*& pointer = pointerAt(value, entry->offset);
    pointer = block;
    uint32_t consumed = 0;
    uint32_t wrapper = 0;
    bool explicitWrapper = modeOf(&use) == ASN_EXPLICIT && modeOf(entry) != ASN_UNTAGGED;
    bool ok = true;
    if (explicitWrapper) {
        wrapper = readExplicit(buffer, entry->tagNum, &consumed);
        ok = wrapper != kDecFail;
    }
    uint32_t used = 0;
    ok = ok && use.item->funcs->decode(buffer, block, &used, &use, depth + 1) == 0;
    if (ok) {
        consumed += used;
        if (explicitWrapper && !closeExplicit(buffer, wrapper, used, &consumed)) {
            use.item->funcs->free(block, &use);
            ok = false;
        }
    }
    if (!ok) {
        tamsec_free(block);
        pointer = nullptr;
        return kDecFail;
    }
    *bytesDecoded += consumed;
    return 0;
}

void FreeAsnAnyDef(void* value, const ASN_TEMPL_S* entry) {
    if (value == nullptr || entry == nullptr) {
        return;
    }
    const ASN_TEMPL_S* row = anyRow(value, entry, true);
    void*& pointer = pointerAt(value, entry->offset);
    if (pointer == absentNull()) {
        pointer = nullptr;
    }
    if (row == nullptr || pointer == nullptr) {
        return;
    }
    ASN_TEMPL_S use = effectiveAnyEntry(entry, row);
    releasePointer(pointer, &use);
}

// ---- Top level ----------------------------------------------------------------------------------------------

static ASN_TEMPL_S topEntry(const ASN_ITEM_S* item, uint32_t option) {
    ASN_TEMPL_S entry = {};
    entry.item = item;
    entry.flags = static_cast<uint16_t>((option | ASN_POINTER) & ~static_cast<uint32_t>(ASN_CONTENT_ONLY) & 0xFFFF);
    entry.tagMode = (option & ASN_CONTENT_ONLY) != 0 ? ASN_CONTENT_ONLY : ASN_UNTAGGED;
    return entry;
}

uint8_t* AllEncode(void* value, uint32_t* length, const ASN_ITEM_S* item, uint32_t option) {
    if (length != nullptr) {
        *length = 0;
    }
    if (value == nullptr || length == nullptr || item == nullptr || item->funcs == nullptr) {
        return nullptr;
    }
    ExpBuf* seg = ExpBufAllocBufAndData();
    if (seg == nullptr) {
        return nullptr;
    }
    GenBuf buffer;
    PutExpBufInGenBuf(seg, &buffer);
    ASN_TEMPL_S entry = topEntry(item, option);
    uint32_t written = item->funcs->encode(&buffer, value, &entry, 0);
    uint8_t* out = nullptr;
    if (written != kEncFail && written != 0xFFFFFFFFU && buffer.writeError(buffer.bufInfo) == 0) {
        out = static_cast<uint8_t*>(ASN_Malloc(written + 1));
    }
    if (out != nullptr) {
        ExpBuf* first = ExpBufListFirstBuf(buffer.seg);
        ExpBufResetInReadMode(&first);
        first = ExpBufListFirstBuf(first);
        if (written == 0 || ExpBufCopy(out, &first, written) == written) {
            *length = written;
        } else {
            tamsec_free(out);
            out = nullptr;
        }
    }
    ExpBufFreeBufAndDataList(buffer.seg);
    return out;
}

void* AllDecode(const uint8_t* input, uint32_t length, uint32_t* bytesDecoded, const ASN_ITEM_S* item,
                uint32_t option) {
    if (bytesDecoded != nullptr) {
        *bytesDecoded = 0;
    }
    if (input == nullptr || bytesDecoded == nullptr || item == nullptr || item->funcs == nullptr ||
        length > maxAsnSize()) {
        return nullptr;
    }
    ExpBuf view = {};
    ExpBufInstallDataInBuf(&view, const_cast<uint8_t*>(input), length);
    GenBuf buffer;
    PutExpBufInGenBuf(&view, &buffer);
    void* value = ASN_Malloc(item->size);
    if (value == nullptr) {
        return nullptr;
    }
    ASN_TEMPL_S entry = topEntry(item, option);
    *bytesDecoded = (option & ASN_CONTENT_ONLY) != 0 ? length : 0;
    if (item->funcs->decode(&buffer, value, bytesDecoded, &entry, 0) != 0) {
        tamsec_cleanseData(value, item->size);
        tamsec_free(value);
        *bytesDecoded = 0;
        return nullptr;
    }
    return value;
}

void AllFree(void* value, const ASN_ITEM_S* item, uint32_t option) {
    if (value == nullptr || item == nullptr || item->funcs == nullptr || item->funcs->free == nullptr) {
        return;
    }
    ASN_TEMPL_S entry = topEntry(item, option);
    item->funcs->free(value, &entry);
}

void* AllDup(void* value, const ASN_ITEM_S* item, uint32_t option) {
    uint32_t length = 0;
    uint8_t* encoding = AllEncode(value, &length, item, option);
    if (encoding == nullptr) {
        return nullptr;
    }
    uint32_t used = 0;
    void* copy = AllDecode(encoding, length, &used, item, option & 0xFF);
    tamsec_cleanseData(encoding, length);
    tamsec_free(encoding);
    return copy;
}

uint32_t DGetEncodeCertInfoBufLen(GenBuf* buffer, int32_t* inner, int32_t* outer) {
    if (buffer == nullptr || inner == nullptr || outer == nullptr) {
        return 0;
    }
    uint32_t outerBytes = 0;
    uint32_t innerBytes = 0;
    BDecTag(buffer, &outerBytes);
    uint32_t outerLength = BDecLen(buffer, &outerBytes);
    if (outerLength == kDecFail || outerLength == kIndefinite) {
        return 0;
    }
    BDecTag(buffer, &innerBytes);
    uint32_t innerLength = BDecLen(buffer, &innerBytes);
    if (innerLength == kDecFail || innerLength == kIndefinite || buffer->readError(buffer->bufInfo) != 0) {
        return 0;
    }
    *outer = static_cast<int32_t>(outerBytes);
    *inner = static_cast<int32_t>(innerBytes);
    return innerLength;
}

SEC_CID SEC_getKDFAlgID_byOldOID(const SEC_AsnOid_S* oid) {
    struct OlderOid {
        uint8_t bytes[8];
        SEC_CID cid;
    };
    static const OlderOid kOlder[] = {
        {{0x2b, 0x06, 0x01, 0x05, 0x05, 0x08, 0x01, 0x01}, CID_HMAC_MD5},
        {{0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x07}, CID_HMAC_SHA1},
        {{0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x38}, CID_HMAC_SHA224},
        {{0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x39}, CID_HMAC_SHA256},
        {{0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x08}, CID_HMAC_SHA384},
        {{0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x09}, CID_HMAC_SHA512},
    };
    if (oid == nullptr || oid->pucData == nullptr || oid->uiLength != 8) {
        return CID_UNKNOWN;
    }
    for (const OlderOid& row : kOlder) {
        if (std::memcmp(row.bytes, oid->pucData, 8) == 0) {
            return row.cid;
        }
    }
    return CID_UNKNOWN;
}

// ---- Lists --------------------------------------------------------------------------------------------------

void AsnListInit(SEC_List_S* list, int32_t elementSize) {
    if (list == nullptr) {
        return;
    }
    list->first = list->last = list->curr = nullptr;
    list->count = 0;
    list->dataSize = elementSize;
}

// Links a new node before or after anchor (null anchor: an empty list); the node's element slot, or null.
static void** linkNode(SEC_List_S* list, SEC_ListNode_S* anchor, bool before) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(SEC_ListNode_S)) != 0) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_MEMORY_ALLOCATION_FAILED, 0, 0);
        return nullptr;
    }
    auto* node = static_cast<SEC_ListNode_S*>(block);
    if (anchor == nullptr) {
        list->first = list->last = node;
    } else if (before) {
        node->next = anchor;
        node->prev = anchor->prev;
        (anchor->prev != nullptr ? anchor->prev->next : list->first) = node;
        anchor->prev = node;
    } else {
        node->prev = anchor;
        node->next = anchor->next;
        (anchor->next != nullptr ? anchor->next->prev : list->last) = node;
        anchor->next = node;
    }
    list->curr = node;
    ++list->count;
    return &node->data;
}

void** AsnListAdd(SEC_List_S* list) {
    if (list == nullptr || list->curr == nullptr) {
        return nullptr;
    }
    return linkNode(list, list->curr, false);
}

void** AsnListInsert(SEC_List_S* list) {
    if (list == nullptr || list->curr == nullptr) {
        return nullptr;
    }
    return linkNode(list, list->curr, true);
}

void** AsnListPrepend(SEC_List_S* list) {
    if (list == nullptr) {
        return nullptr;
    }
    return linkNode(list, list->first, true);
}

void AsnListRemove(SEC_List_S* list) {
    if (list == nullptr || list->curr == nullptr) {
        return;
    }
    SEC_ListNode_S* node = list->curr;
    (node->prev != nullptr ? node->prev->next : list->first) = node->next;
    (node->next != nullptr ? node->next->prev : list->last) = node->prev;
    list->curr = node->next;
    --list->count;
    tamsec_free(node);
}

SEC_List_S* AsnListSort(SEC_List_S* list, SEC_LIST_SORT_FUNC compare) {
    if (list == nullptr || compare == nullptr || list->count <= 0 ||
        static_cast<uint32_t>(list->count) > SEC_getMaxQsortCount()) {
        return nullptr;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(void*) * static_cast<size_t>(list->count)) != 0) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_MEMORY_ALLOCATION_FAILED, 0, 0);
        return nullptr;
    }
    auto** elements = static_cast<void**>(block);
    size_t n = 0;
    for (SEC_ListNode_S* node = list->first; node != nullptr && n < static_cast<size_t>(list->count); node = node->next) {
        elements[n++] = node->data;
    }
    bool sorted = false;
    {
        InitLock lock;
        if (lock.held()) {
            std::qsort(elements, n, sizeof(void*), compare);
            sorted = true;
        }
    }
    SEC_List_S* result = nullptr;
    if (!sorted) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERRCODE(SEC_MODULE_COMMON, 0x5A), 0, 0);
    } else {
        result = SEC_LIST_new(list->dataSize);
        for (size_t i = 0; result != nullptr && i < n; ++i) {
            if (SEC_LIST_addElement(result, elements[i], SEC_LIST_POS_END) != 0) {
                AsnListFree(result);
                result = nullptr;
            }
        }
        if (result == nullptr) {
            SEC_reportError(__FILE__, __LINE__, SEC_ERR_MEMORY_ALLOCATION_FAILED, 0, 0);
        }
    }
    tamsec_free(elements);
    return result;
}

}  // extern "C"

namespace movra_asn {

bool isOctetsKind(const ASN_ITEM_S* item) {
    return item != nullptr && (item->funcs == &g_stAsnFuncOct || item->funcs == &g_stAsnSafeFuncOct);
}

bool isChoiceKind(const ASN_ITEM_S* item) {
    return item != nullptr && item->funcs == &g_stAsnFuncChoice;
}

}  // namespace movra_asn
