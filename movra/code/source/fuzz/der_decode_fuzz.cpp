// Decodes arbitrary bytes with a few templates and the Name, Attribute and GeneralNames items; what decodes is encoded, decoded again and must give the same
// encoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sec_asn.h"
#include "sec_cid.h"
#include "sec_gen_name.h"
#include "sec_key_enc.h"
#include "sec_name.h"
#include "sec_pubkey_info.h"
#include "sec_validity.h"
#include "tamsec_osal.h"

namespace {

// Defines a small ASN.1 schema of its own and runs it, along with library items for names,
// parameters and keys, through one decode and encode comparison. The schema mixes implicit and
// explicit tags, defaults, optional fields, inline and pointer members, a choice, lists and a
// value whose type depends on an OID. Templates find members through offsetof and the pointer
// flag, so a struct and its table must change together. No byte of the input selects a target: the
// whole input goes to each one in turn, followed by the key decoders and the text conversions.
struct Inner {
    SEC_AsnInt number;
    SEC_AsnOcts_S text;
};

// Pointer members pair with ASN_POINTER entries in kOuterTempl and the others are stored inline.
// parameters is void* because its type is known only once type has been decoded.
struct Outer {
    SEC_AsnInt* version;
    SEC_AsnOid_S type;
    void* parameters;
    SEC_AsnBits_S bits;
    SEC_List_S names;
    SEC_BIGINT_S serial;
    Inner* inner;
    SEC_AsnBool* flag;
};

// choiceId tells which union member is live. inner is held by pointer while text and number are
// inline, so reading the wrong member would take data for an address.
struct Choice {
    uint32_t choiceId;
    union {
        SEC_AsnOcts_S text;
        Inner* inner;
        SEC_AsnInt number;
    } u;
};

const ASN_TEMPL_S kInnerTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(Inner, number), 0, nullptr},
    {&stAsnItemUTF8Str, 0, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(Inner, text), 0, nullptr},
};
// The last two values are the number of entries in the template table and the size of the decoded
// struct; both have to follow when a field is added or removed.
const ASN_ITEM_S kInnerItem = {kInnerTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(Inner)};

// Describes one list element rather than a struct member, hence offset 0; ASN_POINTER because
// elements are separate allocations.
const ASN_TEMPL_S kNameElement = {&stAsnItemPrintable, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kNamesItem = {&kNameElement, &g_stAsnFuncSetOf, 0, 0x20, 17, 1, sizeof(SEC_List_S)};

const uint8_t kRsaOid[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
const uint8_t kIntOid[] = {0x2a, 0x03};
const SEC_AsnOid_S kRsa = {sizeof(kRsaOid), kRsaOid};
const SEC_AsnOid_S kIntKey = {sizeof(kIntOid), kIntOid};
const ASN_TEMPL_S kIntAny = {&stAsnItemInt, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// Pairs an OID with the template for the value it announces: when type equals kIntKey, parameters
// is decoded as an integer.
const ASN_ANY_MAP_S kMap[] = {{{&kRsa}, &AsnNull_any_templ}, {{&kIntKey}, &kIntAny}};
const ASN_ITEM_S kAnyItem = {kMap, &g_stAsnFuncAsnAny, 0, 0, 0, 2, sizeof(void*)};

// Entries stand in encoding order. type has to come before parameters, whose entry carries the
// offset of type as its second offset so that the OID can be looked up in kMap.
const ASN_TEMPL_S kOuterTempl[] = {
    {&stAsnItemInt, 0, ASN_EXPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(Outer, version), 0, &g_iAsnIntDeflt0},
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(Outer, type), 0, nullptr},
    {&kAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(Outer, parameters), offsetof(Outer, type),
     nullptr},
    {&stAsnItemBits, 1, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(Outer, bits), 0, nullptr},
    {&kNamesItem, 0, ASN_UNTAGGED, 0, offsetof(Outer, names), 0, nullptr},
    {&stAsnItemBigInt, 2, ASN_EXPLICIT, ASN_OPTIONAL | ASN_ZERO_ABSENT, offsetof(Outer, serial), 0, nullptr},
    {&kInnerItem, 3, ASN_IMPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(Outer, inner), 0, nullptr},
    {&stAsnItemBool, 0, ASN_UNTAGGED, ASN_POINTER | ASN_DEFAULT, offsetof(Outer, flag), 0, &g_cAsnBoolDefltFalse},
};
const ASN_ITEM_S kOuterItem = {kOuterTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 8, sizeof(Outer)};

// The alternatives share the offset of u and are told apart by tag alone: context tag 0, context
// tag 1 or a plain integer. A new alternative needs a tag that differs from these.
const ASN_TEMPL_S kChoiceTempl[] = {
    {&stAsnItemIA5Str, 0, ASN_IMPLICIT, 0, offsetof(Choice, u), 0, nullptr},
    {&kInnerItem, 1, ASN_EXPLICIT, ASN_POINTER, offsetof(Choice, u), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(Choice, u), 0, nullptr},
};
const ASN_ITEM_S kChoiceItem = {kChoiceTempl, &g_stAsnFuncChoice, 0, 0, 0, 3, sizeof(Choice)};

// Untagged, since the alternatives bring their own tags. The list lets one input carry several
// alternatives.
const ASN_TEMPL_S kChoiceElement = {&kChoiceItem, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_ITEM_S kChoicesItem = {&kChoiceElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)};

// Compares the first encoding with the second, not with the input, so trailing bytes or an
// accepted non-canonical form is no failure. A value that decodes but does not encode is just
// released.
void roundTrip(const uint8_t* data, size_t size, const ASN_ITEM_S* item) {
    uint32_t used = 0;
    void* value = AllDecode(data, static_cast<uint32_t>(size), &used, item, 0);
    if (value == nullptr) {
        return;
    }
    uint32_t length = 0;
    uint8_t* encoded = AllEncode(value, &length, item, 0);
    if (encoded != nullptr) {
        void* again = AllDecode(encoded, length, &used, item, 0);
        if (again == nullptr) {
            std::abort();  // What we encode must decode.
        }
        uint32_t length2 = 0;
        uint8_t* encoded2 = AllEncode(again, &length2, item, 0);
        // The lengths are compared before memcmp, which keeps it from reading past a shorter
        // second buffer.
        if (encoded2 == nullptr || length2 != length || std::memcmp(encoded, encoded2, length) != 0) {
            std::abort();  // DER is canonical: a second round gives the same bytes.
        }
        tamsec_free(encoded2);
        AllFree(again, item, 0);
        tamsec_free(again);
        tamsec_free(encoded);
    }
    // AllFree releases what the value holds, and the record itself is freed separately after it.
    AllFree(value, item, 0);
    tamsec_free(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The shift binds tighter than the comparison, so this reads size > (1 << 20). The limit also
    // keeps the casts to uint32_t lossless.
    if (size > 1 << 20) {
        return 0;
    }
    roundTrip(data, size, &kOuterItem);
    roundTrip(data, size, &kChoicesItem);
    roundTrip(data, size, &kNamesItem);
    roundTrip(data, size, &SEC_NAME_S_item);
    roundTrip(data, size, &SEC_ATTR_S_item);
    roundTrip(data, size, &SeqOf_SEC_GEN_NAME_S_item);
    roundTrip(data, size, &EC_PARA_S_item);
    roundTrip(data, size, &DH_PARA_S_item);
    roundTrip(data, size, &DSA_PARA_S_item);
    roundTrip(data, size, &SEC_PUBKEY_INFO_S_item);
    roundTrip(data, size, &SEC_VALIDITY_S_item);

    // Key encodings of every kind: a decoded key encodes again.
    for (uint32_t cid : {CID_RSA, CID_DSA, CID_ECKEY, CID_DH}) {
        uint32_t used = 123;  // no log line per refused input
        // The key is not tested before use, so the result of a refused decode also goes through
        // the encoder and CRYPT_PKEY_free.
        SEC_PKEY_S* key = SEC_decodePrivKey(cid, data, static_cast<uint32_t>(size), &used);
        uint32_t length = 0;
        tamsec_free(SEC_encodePrivKey(key, &length));
        CRYPT_PKEY_free(key);
        key = SEC_decodePubKey(cid, data, static_cast<uint32_t>(size), &used);
        tamsec_free(SEC_encodePubKey(key, &length));
        CRYPT_PKEY_free(key);
    }

    // The text forms held in decoded values: times and wide-string conversions.
    SEC_AsnOcts_S text = {static_cast<uint32_t>(size), const_cast<uint8_t*>(data)};
    // text borrows the fuzzer's buffer and must not be freed; the const_cast is there because the
    // struct member is not const.
    tamsec_free(SEC_GenTimeToDateTime(&text));
    tamsec_free(SEC_UTCTimeToDateTime(&text));
    SEC_WCHAR* wide = nullptr;
    // Empty input is kept away from this conversion only; the time, BMP and universal string
    // conversions still receive it.
    if (size > 0 && SEC_cvtUTF8String2wchar(&text, &wide) == 0) {
        uint8_t* utf8 = nullptr;
        SEC_cvtWchar2UTF8(wide, &utf8);  // overlong input forms come back shorter: only exercised
        tamsec_free(utf8);
    }
    tamsec_free(wide);
    SEC_cvtBMPString2wchar(&text, &wide);
    tamsec_free(wide);
    wide = nullptr;
    SEC_cvtUniversalString2wchar(&text, &wide);
    tamsec_free(wide);
    return 0;
}
