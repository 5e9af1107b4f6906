// The template driver: each kind round trip, the byte vectors of the codec's rules, limits and malformed input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn_test_templates.h"
#include "asn_test_util.h"
#include "sec_asn.h"
#include "sec_common.h"
#include "sec_list.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// A list of separately allocated INTEGER elements in the given order.
SEC_List_S intList(std::initializer_list<int32_t> values) {
    SEC_List_S list = {};
    AsnListInit(&list, sizeof(SEC_AsnInt));
    for (int32_t v : values) {
        auto* element = static_cast<SEC_AsnInt*>(ASN_Malloc(sizeof(SEC_AsnInt)));
        *element = v;
        SEC_LIST_addElement(&list, element, SEC_LIST_POS_END);
    }
    return list;
}

void freeIntList(SEC_List_S* list) {
    SEC_LIST_deleteAll(list, nullptr);
}

const char* kRecordDer =
    "30 2E"
    " A0 03 02 01 02"                                  // version [0] 2
    " 02 02 00 FF"                                     // serial
    " 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00"    // rsaEncryption, NULL
    " 81 02 04 F0"                                     // flags [1] 4 bits
    " 31 08 13 01 41 13 03 42 42 42"                   // SET OF PrintableString, sorted
    " A2 03 02 01 07"                                  // inner [2] { 7 }
    " 01 01 FF";                                       // critical TRUE

TEST(AsnDriver, RecordRoundTripsWithEveryFieldKind) {
    Decoded record(hex(kRecordDer), &Record_item);
    ASSERT_TRUE(record.ok());
    Record* r = record.as<Record>();
    EXPECT_EQ(record.used(), hex(kRecordDer).size());
    ASSERT_NE(r->version, nullptr);
    EXPECT_EQ(*r->version, 2);
    EXPECT_EQ(r->serial.uiLength, 1U);
    EXPECT_EQ(r->alg.algorithm.uiLength, 9U);
    EXPECT_NE(r->alg.parameters, nullptr);
    EXPECT_EQ(r->flags.uiBitCount, 4U);
    EXPECT_EQ(r->names.count, 2);
    ASSERT_NE(r->inner, nullptr);
    EXPECT_EQ(r->inner->number, 7);
    EXPECT_EQ(r->inner->text.pucData, nullptr);
    ASSERT_NE(r->critical, nullptr);
    EXPECT_EQ(*r->critical, 1);
    EXPECT_EQ(r->extra.pucData, nullptr);
    EXPECT_EQ(record.reencoded(), kRecordDer);

    // A copy is independent and canonical.
    void* copy = AllDup(r, &Record_item, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(encodeHex(copy, &Record_item), kRecordDer);
    AllFree(copy, &Record_item, 0);
    tamsec_free(copy);
}

TEST(AsnDriver, AbsentDefaultsAreFilledAndLeftOutAgain) {
    const char* minimal = "30 16 02 01 01 30 0A 06 08 2A 86 48 CE 3D 04 03 02 31 05 13 03 41 42 43";
    Decoded record(hex(minimal), &Record_item);
    ASSERT_TRUE(record.ok());
    Record* r = record.as<Record>();
    ASSERT_NE(r->version, nullptr);
    EXPECT_EQ(*r->version, 0);
    ASSERT_NE(r->critical, nullptr);
    EXPECT_EQ(*r->critical, 0);
    EXPECT_EQ(r->alg.parameters, nullptr);  // ECDSA with SHA-256 has none
    EXPECT_EQ(record.reencoded(), minimal);

    // Present with the default value is accepted; the encoder leaves it out.
    const char* explicitDefault =
        "30 1E A0 03 02 01 00 02 01 01 30 0A 06 08 2A 86 48 CE 3D 04 03 02 31 05 13 03 41 42 43 01 01 00";
    Decoded withDefaults(hex(explicitDefault), &Record_item);
    ASSERT_TRUE(withDefaults.ok());
    EXPECT_EQ(withDefaults.reencoded(), minimal);
}

TEST(AsnDriver, NullDefaultFieldCannotBeEncodedOrCopied) {
    Decoded record(hex(kRecordDer), &Record_item);
    ASSERT_TRUE(record.ok());
    Record* r = record.as<Record>();
    SEC_AsnInt* version = r->version;
    r->version = nullptr;
    EXPECT_EQ(encodeHex(r, &Record_item), "<failed>");
    EXPECT_EQ(AllDup(r, &Record_item, 0), nullptr);
    r->version = version;
}

TEST(AsnDriver, AlgorithmParametersByTheMap) {
    AlgId rsa = {kOidRsa, nullptr};
    EXPECT_EQ(encodeHex(&rsa, &AlgId_item), "30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00");
    AlgId ecdsa = {kOidEcdsaSha256, nullptr};
    EXPECT_EQ(encodeHex(&ecdsa, &AlgId_item), "30 0A 06 08 2A 86 48 CE 3D 04 03 02");

    SEC_AsnInt five = 5;
    AlgId withInt = {kOidIntParameter, &five};
    EXPECT_EQ(encodeHex(&withInt, &AlgId_item), "30 08 06 03 2A 03 04 02 01 05");
    Decoded back(hex("30 08 06 03 2A 03 04 02 01 05"), &AlgId_item);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*static_cast<SEC_AsnInt*>(back.as<AlgId>()->parameters), 5);
    // The first equal row wins: an OCTET STRING for the same key is refused.
    EXPECT_FALSE(Decoded(hex("30 08 06 03 2A 03 04 04 01 05"), &AlgId_item).ok());

    // An older HMAC identifier outside the map reads as NULL parameters; any other unknown key fails.
    Decoded older(hex("30 0C 06 08 2A 86 48 86 F7 0D 02 39 05 00"), &AlgId_item);
    ASSERT_TRUE(older.ok());
    EXPECT_NE(older.as<AlgId>()->parameters, nullptr);
    EXPECT_FALSE(Decoded(hex("30 0C 06 08 2A 86 48 86 F7 0D 02 3A 05 00"), &AlgId_item).ok());
    EXPECT_FALSE(Decoded(hex("30 06 06 02 2A 05 05 00"), &AlgId_item).ok());
    // An unknown key without parameters is never looked up: it decodes and writes back as it came.
    Decoded bare(hex("30 04 06 02 2A 05"), &AlgId_item);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.as<AlgId>()->parameters, nullptr);
    EXPECT_EQ(bare.reencoded(), "30 04 06 02 2A 05");
    AlgId unknown = {{2, reinterpret_cast<const uint8_t*>("\x2A\x05")}, nullptr};
    EXPECT_EQ(encodeHex(&unknown, &AlgId_item), "30 04 06 02 2A 05");
    SEC_AsnInt three = 3;
    AlgId unknownWithValue = {{2, reinterpret_cast<const uint8_t*>("\x2A\x05")}, &three};
    EXPECT_EQ(encodeHex(&unknownWithValue, &AlgId_item), "<failed>");
}

TEST(AsnDriver, OlderHmacIdentifiers) {
    struct Case {
        const char* content;
        SEC_CID cid;
    } cases[] = {
        {"2B 06 01 05 05 08 01 01", CID_HMAC_MD5},    {"2A 86 48 86 F7 0D 02 07", CID_HMAC_SHA1},
        {"2A 86 48 86 F7 0D 02 38", CID_HMAC_SHA224}, {"2A 86 48 86 F7 0D 02 39", CID_HMAC_SHA256},
        {"2A 86 48 86 F7 0D 02 08", CID_HMAC_SHA384}, {"2A 86 48 86 F7 0D 02 09", CID_HMAC_SHA512},
        {"2A 86 48 86 F7 0D 02 0A", CID_UNKNOWN},     {"2A 86 48", CID_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::vector<uint8_t> bytes = hex(c.content);
        SEC_AsnOid_S oid = {static_cast<uint32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(SEC_getKDFAlgID_byOldOID(&oid), c.cid);
    }
    EXPECT_EQ(SEC_getKDFAlgID_byOldOID(nullptr), CID_UNKNOWN);
}

TEST(AsnDriver, SetOfIsSortedByEncoding) {
    SEC_List_S list = intList({2, 1});
    EXPECT_EQ(encodeHex(&list, &IntSetOf_item), "31 06 02 01 01 02 01 02");
    EXPECT_EQ(encodeHex(&list, &IntSeqOf_item), "30 06 02 01 02 02 01 01");
    freeIntList(&list);

    // A prefix sorts first; longer encodings with a smaller first byte still come first.
    SEC_List_S mixed = intList({256, -1, 0, 127});
    EXPECT_EQ(encodeHex(&mixed, &IntSetOf_item), "31 0D 02 01 00 02 01 7F 02 01 FF 02 02 01 00");
    freeIntList(&mixed);

    SEC_List_S empty = intList({});
    EXPECT_EQ(encodeHex(&empty, &IntSetOf_item), "31 00");
    EXPECT_EQ(encodeHex(&empty, &IntSeqOf_item), "30 00");

    // Elements in any order decode; re-encoding sorts them.
    Decoded unsorted(hex("31 06 02 01 02 02 01 01"), &IntSetOf_item);
    ASSERT_TRUE(unsorted.ok());
    EXPECT_EQ(unsorted.as<SEC_List_S>()->count, 2);
    EXPECT_EQ(unsorted.as<SEC_List_S>()->dataSize, static_cast<int32_t>(sizeof(SEC_AsnInt)));
    EXPECT_EQ(unsorted.reencoded(), "31 06 02 01 01 02 01 02");
}

TEST(AsnDriver, SetOfAboveTheSortCountFailsToEncode) {
    uint32_t saved = SEC_getMaxQsortCount();
    ASSERT_EQ(SEC_setMaxQsortCount(10000), 0);
    SEC_List_S list = intList({});
    for (int i = 0; i < 10001; ++i) {
        auto* element = static_cast<SEC_AsnInt*>(ASN_Malloc(sizeof(SEC_AsnInt)));
        *element = i;
        SEC_LIST_addElement(&list, element, SEC_LIST_POS_END);
    }
    EXPECT_EQ(encodeHex(&list, &IntSetOf_item), "<failed>");
    SEC_LIST_last(&list);
    SEC_LIST_deleteCurrent(&list, nullptr);
    EXPECT_NE(encodeHex(&list, &IntSetOf_item), "<failed>");
    freeIntList(&list);
    SEC_setMaxQsortCount(saved);
}

TEST(AsnDriver, IndefiniteLengthsDecodeAndReencodeDefinite) {
    Decoded seq(hex("30 80 02 01 05 80 02 68 69 00 00"), &Inner_item);
    ASSERT_TRUE(seq.ok());
    EXPECT_EQ(seq.used(), 11U);
    EXPECT_EQ(seq.reencoded(), "30 07 02 01 05 80 02 68 69");
    Decoded list(hex("30 80 02 01 01 02 01 02 00 00"), &IntSeqOf_item);
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.reencoded(), "30 06 02 01 01 02 01 02");
    Decoded emptyList(hex("30 80 00 00"), &IntSeqOf_item);
    ASSERT_TRUE(emptyList.ok());
    EXPECT_EQ(emptyList.reencoded(), "30 00");
    Decoded explicitAny(hex("30 80 02 01 01 A0 80 02 01 09 00 00 00 00"), &ByInt_item);
    ASSERT_TRUE(explicitAny.ok());
    EXPECT_EQ(explicitAny.reencoded(), "30 08 02 01 01 A0 03 02 01 09");
    EXPECT_FALSE(Decoded(hex("31 80 80 01 01 00 00"), &SetRec_item).ok());  // SET: definite only
}

TEST(AsnDriver, ExtraElementsAndTrailingBytes) {
    EXPECT_FALSE(Decoded(hex("30 06 02 01 05 02 01 06"), &Inner_item).ok());
    Decoded trailing(hex("30 03 02 01 05 FF FF"), &Inner_item);
    ASSERT_TRUE(trailing.ok());
    EXPECT_EQ(trailing.used(), 5U);
}

TEST(AsnDriver, OptionalFieldsAreSkippedByTag) {
    Inner inner = {9, {0, nullptr}};
    EXPECT_EQ(encodeHex(&inner, &Inner_item), "30 03 02 01 09");
    Decoded back(hex("30 03 02 01 09"), &Inner_item);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.as<Inner>()->text.pucData, nullptr);
    EXPECT_FALSE(Decoded(hex("30 04 80 02 68 69"), &Inner_item).ok());  // mandatory number missing
}

TEST(AsnDriver, ChoiceAlternatives) {
    struct Case {
        const char* der;
        uint32_t choice;
    } cases[] = {
        {"80 02 68 69", 0},
        {"A1 05 30 03 02 01 07", 1},
        {"02 01 2A", 2},
        {"30 03 02 01 01", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.der);
        Decoded pick(hex(c.der), &Pick_item);
        ASSERT_TRUE(pick.ok());
        EXPECT_EQ(pick.as<Pick>()->choiceId, c.choice);
        EXPECT_EQ(pick.reencoded(), c.der);
    }
    EXPECT_FALSE(Decoded(hex("04 01 00"), &Pick_item).ok());
    EXPECT_FALSE(Decoded(hex("A1 06 30 03 02 01 07 00"), &Pick_item).ok());  // wrapper length disagrees
    Pick outOfRange = {};
    outOfRange.choiceId = 4;
    EXPECT_EQ(encodeHex(&outOfRange, &Pick_item), "<failed>");
    Pick nullPointer = {};
    nullPointer.choiceId = 1;
    EXPECT_EQ(encodeHex(&nullPointer, &Pick_item), "<failed>");
}

TEST(AsnDriver, ImplicitChoiceAndApplicationTag) {
    const char* der = "30 09 85 02 68 69 63 03 02 01 07";
    Decoded tagged(hex(der), &Tagged_item);
    ASSERT_TRUE(tagged.ok());
    EXPECT_EQ(tagged.as<Tagged>()->pick.choiceId, 0U);
    EXPECT_EQ(tagged.as<Tagged>()->app.choiceId, 0U);
    EXPECT_EQ(tagged.as<Tagged>()->app.u.a, 7);
    EXPECT_EQ(tagged.reencoded(), der);

    // The IMPLICIT tag goes on the chosen alternative through a copy of its entry.
    Tagged value = {};
    value.pick.choiceId = 2;
    value.pick.u.number = 42;
    value.app.choiceId = 1;
    uint8_t letter = 'A';
    value.app.u.b = {1, &letter};
    const char* number = "30 08 85 01 2A 63 03 04 01 41";
    EXPECT_EQ(encodeHex(&value, &Tagged_item), number);
    // Under one IMPLICIT tag the alternatives cannot be told apart: the first that fits is taken.
    Decoded second(hex(number), &Tagged_item);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.as<Tagged>()->pick.choiceId, 0U);
    EXPECT_EQ(second.as<Tagged>()->app.choiceId, 1U);
    EXPECT_EQ(second.reencoded(), number);
    EXPECT_FALSE(Decoded(hex("30 08 85 01 2A 64 03 04 01 41"), &Tagged_item).ok());
    EXPECT_FALSE(Decoded(hex("30 09 85 01 2A 63 04 04 01 41 00"), &Tagged_item).ok());
}

TEST(AsnDriver, AnyByInteger) {
    SEC_AsnInt nine = 9;
    ByInt value = {1, &nine};
    EXPECT_EQ(encodeHex(&value, &ByInt_item), "30 08 02 01 01 A0 03 02 01 09");
    Decoded octets(hex("30 09 02 01 02 A0 04 04 02 41 42"), &ByInt_item);
    ASSERT_TRUE(octets.ok());
    EXPECT_EQ(static_cast<SEC_AsnOcts_S*>(octets.as<ByInt>()->value)->uiLength, 2U);
    EXPECT_FALSE(Decoded(hex("30 08 02 01 03 A0 03 02 01 09"), &ByInt_item).ok());
    EXPECT_FALSE(Decoded(hex("30 08 02 01 01 A1 03 02 01 09"), &ByInt_item).ok());
    ByInt missing = {1, nullptr};
    EXPECT_EQ(encodeHex(&missing, &ByInt_item), "<failed>");
}

TEST(AsnDriver, SetFieldsInAnyOrderOnce) {
    Decoded set(hex("31 07 81 02 41 42 80 01 05"), &SetRec_item);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(set.as<SetRec>()->a, 5);
    EXPECT_EQ(set.reencoded(), "31 07 80 01 05 81 02 41 42");
    EXPECT_FALSE(Decoded(hex("31 06 81 01 41 81 01 42"), &SetRec_item).ok());  // a field twice, a missing
    EXPECT_FALSE(Decoded(hex("31 09 80 01 05 81 01 41 81 01 42"), &SetRec_item).ok());
    EXPECT_FALSE(Decoded(hex("31 03 82 01 05"), &SetRec_item).ok());
}

TEST(AsnDriver, ContentOnlyOption) {
    Inner inner = {5, {0, nullptr}};
    EXPECT_EQ(encodeHex(&inner, &Inner_item, ASN_CONTENT_ONLY), "02 01 05");
    Decoded back(hex("02 01 05 80 01 41"), &Inner_item, ASN_CONTENT_ONLY);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.used(), 6U);
    EXPECT_EQ(back.as<Inner>()->text.uiLength, 1U);
    Decoded octets(hex("41 42 43"), &stAsnItemOct, ASN_CONTENT_ONLY);
    ASSERT_TRUE(octets.ok());
    EXPECT_EQ(octets.as<SEC_AsnOcts_S>()->uiLength, 3U);
    EXPECT_EQ(octets.used(), 3U);
    SEC_List_S list = intList({3, 1});
    EXPECT_EQ(encodeHex(&list, &IntSetOf_item, ASN_CONTENT_ONLY), "02 01 01 02 01 03");
    freeIntList(&list);
}

// n SEQUENCE OF levels, each holding the next; the innermost is empty.
std::vector<uint8_t> nested(uint32_t levels) {
    std::vector<uint8_t> out = {0x30, 0x00};
    for (uint32_t i = 1; i < levels; ++i) {
        std::vector<uint8_t> outer = {0x30};
        uint32_t length = static_cast<uint32_t>(out.size());
        if (length < 128) {
            outer.push_back(static_cast<uint8_t>(length));
        } else if (length < 256) {
            outer.push_back(0x81);
            outer.push_back(static_cast<uint8_t>(length));
        } else {
            outer.push_back(0x82);
            outer.push_back(static_cast<uint8_t>(length >> 8));
            outer.push_back(static_cast<uint8_t>(length));
        }
        outer.insert(outer.end(), out.begin(), out.end());
        out.swap(outer);
    }
    return out;
}

TEST(AsnLimits, NestingDepthIsRefusedPastTheLimit) {
    ASSERT_EQ(SEC_getMaxStackDepth(), 100U);
    // The top-level value has depth 0: 101 levels put the innermost at depth 100.
    Decoded deepest(nested(101), &Nest_item);
    ASSERT_TRUE(deepest.ok());
    EXPECT_EQ(deepest.reencoded(), toHex(nested(101).data(), static_cast<uint32_t>(nested(101).size())));
    EXPECT_FALSE(Decoded(nested(102), &Nest_item).ok());

    ASSERT_EQ(SEC_setMaxStackDepth(200), 0);
    Decoded tooDeep(nested(102), &Nest_item);
    ASSERT_TRUE(tooDeep.ok());
    ASSERT_EQ(SEC_setMaxStackDepth(100), 0);
    EXPECT_EQ(tooDeep.reencoded(), "<failed>");
    EXPECT_FALSE(Decoded(nested(3000), &Nest_item).ok());
}

TEST(AsnLimits, InputSizeIsRefusedOneByteOverTheLimit) {
    uint32_t saved = SEC_getMaxASNBuffSize();
    const uint32_t limit = 67108864;
    ASSERT_EQ(SEC_setMaxASNBuffSize(limit), 0);
    // An OCTET STRING that fills the input exactly.
    std::vector<uint8_t> input(limit, 0x5A);
    uint32_t content = limit - 6;
    input[0] = 0x04;
    input[1] = 0x84;
    input[2] = static_cast<uint8_t>(content >> 24);
    input[3] = static_cast<uint8_t>(content >> 16);
    input[4] = static_cast<uint8_t>(content >> 8);
    input[5] = static_cast<uint8_t>(content);
    {
        Decoded whole(input, &stAsnItemOct);
        ASSERT_TRUE(whole.ok());
        EXPECT_EQ(whole.used(), limit);
    }
    input.push_back(0);
    uint32_t used = 7;
    EXPECT_EQ(AllDecode(input.data(), limit + 1, &used, &stAsnItemOct, 0), nullptr);
    EXPECT_EQ(used, 0U);
    SEC_setMaxASNBuffSize(saved);
}

TEST(AsnMalformed, FailedDecodesLeaveNothingBehind) {
    // Every row fails; LeakSanitizer checks that nothing decoded before the failure survives.
    struct Case {
        const ASN_ITEM_S* item;
        const char* der;
    } cases[] = {
        {&Record_item, "30 2F A0 03 02 01 02 02 02 00 FF 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 81 02 04 F0"
                       " 31 08 13 01 41 13 03 42 42 42 A2 03 02 01 07 01 01"},          // truncated at the end
        {&Record_item, "30 2E A0 03 02 01 02 02 02 00 FF 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 81 02 04 F0"
                       " 31 08 13 01 41 13 03 42 2A 42 A2 03 02 01 07 01 01 FF"},       // asterisk in a name
        {&Record_item, "30 80 02 01 01 30 0A 06 08 2A 86 48 CE 3D 04 03 02 31 05 13 03 41 42 43"},  // no end
        {&Record_item, "30 1A 02 01 01 30 0A 06 08 2A 86 48 CE 3D 04 03 02 31 05 13 03 41 42 43 A2 02 02 01"},
        {&Record_item, "30 17 02 01 01 30 0A 06 08 2A 86 48 CE 3D 04 03 02 31 06 13 03 41 42 43 13"},
        {&Pick_item, "A1 05 30 03 02 02 07"},
        {&Pick_item, "30 06 02 01 01 02 05 01"},
        {&IntSetOf_item, "31 05 02 01 01 02 01"},
        {&IntSeqOf_item, "30 80 02 01 01 02 01"},
        {&IntSeqOf_item, "30 04 02 01 01 02"},
        {&ByInt_item, "30 09 02 01 02 A0 04 04 03 41 42"},
        {&AlgId_item, "30 0E 06 09 2A 86 48 86 F7 0D 01 01 01 05 01 00"},
        {&Nest_item, "30 04 30 02 30 01"},
        {&Tagged_item, "30 0A 85 02 68 69 63 04 04 02 41"},
        {&Inner_item, "30 05 02 01 05 80 FF"},
        {&Inner_item, "30 06 02 01 05 80 01 FF"},                                          // bad UTF-8
        {&Inner_item, "30 03 02 09 05"},
        {&Inner_item, "1F FF FF FF FF 01 00"},                                              // tag past the bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.der);
        std::vector<uint8_t> bytes = hex(c.der);
        uint32_t used = 99;
        void* value = AllDecode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used, c.item, 0);
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(used, 0U);
        // Every prefix fails too, without leaking.
        for (size_t n = 0; n < bytes.size(); ++n) {
            void* prefix = AllDecode(bytes.data(), static_cast<uint32_t>(n), &used, c.item, 0);
            if (prefix != nullptr) {
                AllFree(prefix, c.item, 0);
                tamsec_free(prefix);
            }
        }
    }
}

TEST(AsnMalformed, AllocationFailureIsReportedUnderTheObjectLayerCode) {
    SEC_PKI_clear_error();
    const ASN_ITEM_S sizeless = {nullptr, &g_stAsnFuncInt, 0, 0, 2, 0, 0};
    std::vector<uint8_t> bytes = hex("02 01 05");
    uint32_t used = 0;
    EXPECT_EQ(AllDecode(bytes.data(), 3, &used, &sizeless, 0), nullptr);
    EXPECT_EQ(SEC_PKI_getlast_error(), (55U << 16) | 1001U);
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);
}

TEST(AsnDriver, NullArgumentsAndFreeingNothing) {
    uint32_t length = 5;
    EXPECT_EQ(AllEncode(nullptr, &length, &stAsnItemInt, 0), nullptr);
    EXPECT_EQ(length, 0U);
    SEC_AsnInt v = 1;
    EXPECT_EQ(AllEncode(&v, nullptr, &stAsnItemInt, 0), nullptr);
    EXPECT_EQ(AllEncode(&v, &length, nullptr, 0), nullptr);
    uint32_t used = 0;
    EXPECT_EQ(AllDecode(nullptr, 3, &used, &stAsnItemInt, 0), nullptr);
    AllFree(&v, nullptr, 0);
    AllFree(nullptr, &Record_item, 0);
    EXPECT_EQ(AllDup(nullptr, &stAsnItemInt, 0), nullptr);
}

TEST(AsnList, CursorOperations) {
    SEC_List_S list = {};
    AsnListInit(&list, 4);
    EXPECT_EQ(AsnListAdd(&list), nullptr);  // no current node
    int a = 1, b = 2, c = 3;
    void** slot = AsnListPrepend(&list);
    ASSERT_NE(slot, nullptr);
    *slot = &b;
    slot = AsnListAdd(&list);
    *slot = &c;
    SEC_LIST_first(&list);
    slot = AsnListInsert(&list);
    *slot = &a;
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.first->data, &a);
    EXPECT_EQ(list.first->next->data, &b);
    EXPECT_EQ(list.last->data, &c);

    SEC_List_S* sorted = AsnListSort(&list, [](const void* x, const void* y) {
        return **static_cast<int* const*>(y) - **static_cast<int* const*>(x);
    });
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(sorted->first->data, &c);
    EXPECT_EQ(sorted->last->data, &a);
    EXPECT_EQ(sorted->curr, sorted->last);
    AsnListFree(sorted);

    SEC_LIST_first(&list);
    AsnListRemove(&list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.curr->data, &b);
    SEC_LIST_deleteAllAfterSort(&list);
    SEC_List_S empty = {};
    EXPECT_EQ(AsnListSort(&empty, nullptr), nullptr);
}

}  // namespace
