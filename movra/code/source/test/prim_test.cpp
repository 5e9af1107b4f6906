// Primitive values through the driver and the stand-alone helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "asn_test_util.h"
#include "sec_asn.h"
#include "sec_common.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// Encodes ASN.1 values to hex and decodes hex back, comparing exact DER bytes, then calls the
// helper functions for bits, strings, identifiers and numbers directly. encodeHex and Decoded take
// an item descriptor that selects the type, so one pair of tools serves the different types; a
// refused encoding shows as "<failed>" and a refused decoding as ok() being false. Two pieces of
// library state reach across calls: the last error, cleared before it is compared, and the strict
// switch, which the test that flips it must flip back.
TEST(AsnInteger, MinimalTwosComplement) {
    struct Case {
        // The sign sits in the top bit of the first byte, which decides the length: 127 fits in
        // 7F, 128 needs a leading zero to stay positive (00 80), and -129 needs FF 7F because 7F
        // alone would read as 127.
        int32_t value;
        const char* expected;
    } cases[] = {
        {0, "02 01 00"},       {127, "02 01 7F"},       {128, "02 02 00 80"},
        {-128, "02 01 80"},    {-129, "02 02 FF 7F"},   {-1, "02 01 FF"},
        {65535, "02 03 00 FF FF"}, {INT32_MIN, "02 04 80 00 00 00"}, {INT32_MAX, "02 04 7F FF FF FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SEC_AsnInt value = c.value;
        EXPECT_EQ(encodeHex(&value, &stAsnItemInt), c.expected);
        Decoded back(hex(c.expected), &stAsnItemInt);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back.as<SEC_AsnInt>(), c.value);
    }
    SEC_AsnInt e = 3;
    EXPECT_EQ(encodeHex(&e, &stAsnItemEnum), "0A 01 03");
    // The content coding is the same as for an integer and just the tag differs, so the tag alone
    // makes the next input fail.
    EXPECT_TRUE(Decoded(hex("0A 01 03"), &stAsnItemEnum).ok());
    EXPECT_FALSE(Decoded(hex("02 01 03"), &stAsnItemEnum).ok());
}

TEST(AsnInteger, RefusedContents) {
    // In order: five content bytes, too many for 32 bits; no content; a length of 2 with one byte
    // present; and the wrong tag.
    for (const char* input : {"02 05 01 02 03 04 05", "02 00", "02 02 01", "03 01 00"}) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(Decoded(hex(input), &stAsnItemInt).ok());
    }
}

TEST(AsnBigInteger, UnsignedAndSignedForms) {
    SEC_BIGINT_S value = {};
    value.uiLength = 3;
    // The value is 00 00 FF. Leading zeros are dropped, then one is put back because FF would
    // otherwise read as negative.
    value.aVal[2] = 0xFF;
    EXPECT_EQ(encodeHex(&value, &stAsnItemBigInt), "02 02 00 FF");
    value.uiLength = 0;
    EXPECT_EQ(encodeHex(&value, &stAsnItemBigInt), "02 01 00");
    // One above the 516-byte limit, so encoding is refused.
    value.uiLength = 517;
    EXPECT_EQ(encodeHex(&value, &stAsnItemBigInt), "<failed>");

    // The unsigned form strips the leading zeros down to the single byte 05.
    Decoded unsignedValue(hex("02 03 00 00 05"), &stAsnItemBigInt);
    ASSERT_TRUE(unsignedValue.ok());
    EXPECT_EQ(unsignedValue.as<SEC_BIGINT_S>()->uiLength, 1U);
    EXPECT_EQ(unsignedValue.as<SEC_BIGINT_S>()->aVal[0], 5);

    // The signed form keeps one zero in front of 80, without which the value would turn into -128.
    Decoded signedValue(hex("02 03 00 00 80"), &stAsnItemSignedBigInt);
    ASSERT_TRUE(signedValue.ok());
    EXPECT_EQ(toHex(signedValue.as<SEC_BIGINT_S>()->aVal, signedValue.as<SEC_BIGINT_S>()->uiLength), "00 80");
    EXPECT_EQ(signedValue.reencoded(), "02 02 00 80");
}

TEST(AsnBigInteger, The516ByteCapIsExact) {
    // Builds an INTEGER from leading zeros, then 7F, then 11 up to the wanted size. Starting with
    // 7F keeps the top bit clear, so no sign byte changes the count.
    auto integer = [](uint32_t significant, uint32_t zeros) {
        std::vector<uint8_t> content(zeros, 0);
        content.push_back(0x7F);
        content.resize(zeros + significant, 0x11);
        std::vector<uint8_t> out(4 + content.size());
        out[0] = 0x02;
        // 82 announces two length bytes: for 516 significant bytes and 3 zeros the length is 519,
        // written 02 07.
        out[1] = 0x82;
        out[2] = static_cast<uint8_t>(content.size() >> 8);
        out[3] = static_cast<uint8_t>(content.size());
        std::copy(content.begin(), content.end(), out.begin() + 4);
        return out;
    };
    SEC_PKI_clear_error();
    // 519 content bytes pass because the limit applies after the zeros are stripped, and no error
    // is left behind.
    EXPECT_TRUE(Decoded(integer(516, 3), &stAsnItemBigInt).ok());
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);
    EXPECT_FALSE(Decoded(integer(517, 0), &stAsnItemBigInt).ok());
    // The error word holds 55 in its upper 16 bits and 4001 in the lower ones.
    EXPECT_EQ(SEC_PKI_getlast_error(), (55U << 16) | 4001U);
    EXPECT_TRUE(Decoded(integer(516, 0), &stAsnItemSignedBigInt).ok());
    EXPECT_FALSE(Decoded(integer(517, 0), &stAsnItemSignedBigInt).ok());
}

TEST(AsnBigInteger, EmptyContentFollowsTheStrictSwitch) {
    Decoded lenient(hex("02 00"), &stAsnItemBigInt);
    ASSERT_TRUE(lenient.ok());
    EXPECT_EQ(lenient.as<SEC_BIGINT_S>()->uiLength, 0U);
    // The checks up to the second toggle use EXPECT, which does not leave the test, so the switch
    // is flipped back even on a failure.
    SEC_toggleStrictCheck();
    EXPECT_FALSE(Decoded(hex("02 00"), &stAsnItemBigInt).ok());
    SEC_toggleStrictCheck();
}

TEST(AsnBoolean, TrueIsWrittenFFAndAnyNonZeroReadsTrue) {
    SEC_AsnBool t = 1;
    SEC_AsnBool f = 0;
    EXPECT_EQ(encodeHex(&t, &stAsnItemBool), "01 01 FF");
    EXPECT_EQ(encodeHex(&f, &stAsnItemBool), "01 01 00");
    Decoded one(hex("01 01 01"), &stAsnItemBool);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one.as<SEC_AsnBool>(), 1);
    // The content must be exactly one byte; two and none are both refused.
    EXPECT_FALSE(Decoded(hex("01 02 FF FF"), &stAsnItemBool).ok());
    EXPECT_FALSE(Decoded(hex("01 00"), &stAsnItemBool).ok());
}

TEST(AsnNull, OnlyTheEmptyForm) {
    SEC_AsnNull n = 0;
    EXPECT_EQ(encodeHex(&n, &stAsnItemNull), "05 00");
    EXPECT_TRUE(Decoded(hex("05 00"), &stAsnItemNull).ok());
    EXPECT_FALSE(Decoded(hex("05 01 00"), &stAsnItemNull).ok());
}

TEST(AsnBitString, NormalisedOnEncode) {
    uint8_t three[] = {0xBF};  // bits 0 and 2 set, with noise in the unused bits
    // Three bits of BF (1011 1111) are 101, padded to A0, with 5 as the number of unused bits.
    SEC_AsnBits_S bits = {3, three, 0};
    EXPECT_EQ(encodeHex(&bits, &stAsnItemBits), "03 02 05 A0");
    EXPECT_EQ(three[0], 0xA0);  // the unused bits were cleared in the value

    uint8_t zeros[4] = {};
    // An all-zero value shrinks to a single zero bit, so 29 becomes 1 with 7 unused bits, and the
    // caller's own count changes too.
    SEC_AsnBits_S allZero = {29, zeros, 0};
    EXPECT_EQ(encodeHex(&allZero, &stAsnItemBits), "03 02 07 00");
    EXPECT_EQ(allZero.uiBitCount, 1U);

    uint8_t sixteen[] = {0x12, 0x34};
    // The two zero bits at the end of 34 are kept: 16 bits fill two bytes, with 0 unused.
    SEC_AsnBits_S whole = {16, sixteen, 0};
    EXPECT_EQ(encodeHex(&whole, &stAsnItemBits), "03 03 00 12 34");

    // A value without bits cannot be encoded, although the decoder accepts the empty form 03 01
    // 00.
    SEC_AsnBits_S none = {0, nullptr, 0};
    EXPECT_EQ(encodeHex(&none, &stAsnItemBits), "<failed>");
}

TEST(AsnBitString, DecodeRules) {
    Decoded empty(hex("03 01 00"), &stAsnItemBits);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.as<SEC_AsnBits_S>()->uiBitCount, 0U);
    Decoded noisy(hex("03 02 05 A7"), &stAsnItemBits);  // non-zero unused bits are accepted
    ASSERT_TRUE(noisy.ok());
    EXPECT_EQ(noisy.as<SEC_AsnBits_S>()->uiBitCount, 3U);
    EXPECT_EQ(noisy.as<SEC_AsnBits_S>()->uiDecodedLen, 1U);
    // In order: unused bits claimed with no data, no content at all, 8 unused bits where 7 is the
    // most, and the constructed form.
    for (const char* bad : {"03 01 03", "03 00", "03 02 08 00", "23 03 03 01 00"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Decoded(hex(bad), &stAsnItemBits).ok());
    }
}

TEST(AsnBitString, BitHelpers) {
    uint8_t bytes[2] = {};
    SEC_AsnBits_S bits = {12, bytes, 0};
    // Bit 0 is the top bit of the first byte (80); bit 11 is the fourth from the top in the second
    // byte (10).
    SEC_SetAsnBit(&bits, 0);
    SEC_SetAsnBit(&bits, 11);
    SEC_SetAsnBit(&bits, 12);  // beyond the count: ignored
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x10);
    EXPECT_EQ(SEC_GetAsnBit(&bits, 11), 1);
    EXPECT_EQ(SEC_GetAsnBit(&bits, 12), 0);
    SEC_ClrAsnBit(&bits, 0);
    EXPECT_EQ(bytes[0], 0);
    SEC_AsnBits_S* copy = SEC_dupAsnBits(&bits);
    ASSERT_NE(copy, nullptr);
    // With 12 bits, the low four of the second byte are unused: 01 is ignored, while 20 is bit 10
    // and makes the values differ. Here 1 means equal, whereas SEC_cmpAsnOcts returns 0 for equal.
    copy->pucData[1] |= 0x01;  // an unused bit: still equal
    EXPECT_EQ(SEC_cmpAsnBits(&bits, copy), 1);
    copy->pucData[1] |= 0x20;
    EXPECT_EQ(SEC_cmpAsnBits(&bits, copy), 0);
    SEC_freeAsnBits(copy);
    EXPECT_EQ(SEC_cmpAsnBits(nullptr, &bits), 0);
}

TEST(AsnOctets, ConstructedStringsAreJoined) {
    // An indefinite-length string in two pieces, "AB" and "C". The 11 bytes used include the two
    // closing zero bytes.
    Decoded joined(hex("24 80 04 02 41 42 04 01 43 00 00"), &stAsnItemOct);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(joined.used(), 11U);
    SEC_AsnOcts_S* octs = joined.as<SEC_AsnOcts_S>();
    ASSERT_EQ(octs->uiLength, 3U);
    // Compares four bytes although the length is 3, so the added zero is checked as well.
    EXPECT_EQ(std::memcmp(octs->pucData, "ABC", 4), 0);  // the terminating zero follows
    EXPECT_EQ(joined.reencoded(), "04 03 41 42 43");

    Decoded nested(hex("24 09 24 03 04 01 41 04 02 42 43"), &stAsnItemOct);
    ASSERT_TRUE(nested.ok());
    EXPECT_EQ(nested.reencoded(), "04 03 41 42 43");

    // In order: an empty piece, an INTEGER as a piece, a piece longer than its parent, a missing
    // end mark, a primitive piece of indefinite length, and a piece cut off after its tag.
    for (const char* bad : {"24 80 04 00 00 00", "24 80 02 01 00 00 00", "24 03 04 02 41 42",
                            "24 80 04 01 41", "24 80 04 80 41 00 00 00 00", "24 05 04 01 41 04"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Decoded(hex(bad), &stAsnItemOct).ok());
    }
}

TEST(AsnOctets, CheckedStringsAreRefusedBothWays) {
    struct Case {
        const ASN_ITEM_S* item;
        const char* good;
        const char* bad;
        uint32_t reason;
    } cases[] = {
        {&stAsnItemPrintable, "Ab 0.9", "a*b", 4066},
        {&stAsnItemIA5Str, "user@host", "\xC3\xA9", 4063},
        {&stAsnItemNumeric, "12 34", "12a", 4065},
        {&stAsnItemVisible, "~!", "\x1B", 4067},
        {&stAsnItemUTF8Str, "\xC3\xA9t\xC3\xA9", "\xC3", 4064},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SEC_AsnOcts_S good = {static_cast<uint32_t>(std::strlen(c.good)),
                              reinterpret_cast<uint8_t*>(const_cast<char*>(c.good))};
        SEC_AsnOcts_S bad = {static_cast<uint32_t>(std::strlen(c.bad)),
                             reinterpret_cast<uint8_t*>(const_cast<char*>(c.bad))};
        uint32_t length = 0;
        uint8_t* encoded = AllEncode(&good, &length, c.item, 0);
        ASSERT_NE(encoded, nullptr);
        std::vector<uint8_t> bytes(encoded, encoded + length);
        tamsec_free(encoded);
        EXPECT_TRUE(Decoded(bytes, c.item).ok());
        EXPECT_EQ(encodeHex(&bad, c.item), "<failed>");

        // The encoder refuses the bad text, so tag, length and text are put together by hand. One
        // length byte is enough because the texts are shorter than 128 bytes.
        std::vector<uint8_t> badBytes = {c.item->tagNum, static_cast<uint8_t>(bad.uiLength)};
        badBytes.insert(badBytes.end(), bad.pucData, bad.pucData + bad.uiLength);
        SEC_PKI_clear_error();
        EXPECT_FALSE(Decoded(badBytes, c.item).ok());
        EXPECT_EQ(SEC_PKI_getlast_error(), (55U << 16) | c.reason);
    }
}

TEST(AsnOctets, CharacterChecksDirectly) {
    auto octs = [](const char* text) {
        return SEC_AsnOcts_S{static_cast<uint32_t>(std::strlen(text)), reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
    };
    SEC_AsnOcts_S letters = octs("Hello World. 42");
    SEC_AsnOcts_S amp = octs("a&b");
    SEC_AsnOcts_S at = octs("a@b");
    EXPECT_EQ(SEC_chkPrintableString(&letters), 0);
    EXPECT_EQ(SEC_chkPrintableString(&amp), -1);
    EXPECT_EQ(SEC_chkPrintableString(&at), -1);
    // Empty input divides the checks: the printable one refuses it, while the visible and UTF-8
    // ones accept it.
    SEC_AsnOcts_S nothing = {0, nullptr};
    EXPECT_EQ(SEC_chkPrintableString(&nothing), -1);
    EXPECT_EQ(chkVisibleString(&nothing), 0);
    EXPECT_EQ(SEC_isValidUTF8String(&nothing), 1);
    // 80 is a continuation byte with no lead byte before it.
    uint8_t stray[] = {0x80};
    SEC_AsnOcts_S strayOcts = {1, stray};
    EXPECT_EQ(SEC_isValidUTF8String(&strayOcts), 0);
    uint8_t four[] = {0xF0, 0x9F, 0x98, 0x80};
    SEC_AsnOcts_S fourOcts = {4, four};
    EXPECT_EQ(SEC_isValidUTF8String(&fourOcts), 1);
}

TEST(AsnOid, ArcsToContentBytes) {
    // The nodes are declared last to first because each points to its successor; the first arc
    // sits in the head.
    SEC_OID_ARC_NODE_S a4 = {nullptr, 113549};
    SEC_OID_ARC_NODE_S a3 = {&a4, 840};
    SEC_OID_ARC_NODE_S a2 = {&a3, 2};
    SEC_OID_ARCS_S arcs = {&a2, 1};
    // The first two arcs share a byte, 1 * 40 + 2 = 42 (2A). 840 takes two bytes in base 128 (86
    // 48) and 113549 takes three (86 F7 0D).
    ASSERT_EQ(EncodedOidLen(&arcs), 6U);
    uint8_t block[6] = {};
    SEC_AsnOid_S oid = {0, block};
    BuildEncodedOid(&arcs, &oid);
    EXPECT_EQ(toHex(block, oid.uiLength), "2A 86 48 86 F7 0D");
    // A lone first arc has no second one to share its byte with, so the length is 0.
    SEC_OID_ARCS_S one = {nullptr, 1};
    EXPECT_EQ(EncodedOidLen(&one), 0U);
}

TEST(AsnOid, StandAloneCodersAndComparison) {
    const uint8_t content[] = {0x2A, 0x03};
    SEC_AsnOid_S oid = {2, content};
    EXPECT_EQ(encodeHex(&oid, &stAsnItemOid), "06 02 2A 03");
    SEC_AsnOid_S* copy = SEC_dupAsnOid(&oid);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SEC_compareOid(&oid, copy), 1);
    SEC_freeAsnOid(copy);
    EXPECT_EQ(SEC_compareOid(&oid, nullptr), 0);
}

TEST(AsnValues, CopiesAndComparisons) {
    uint8_t data[] = {1, 2, 3};
    SEC_AsnOcts_S source = {3, data};
    SEC_AsnOcts_S copy = {};
    EXPECT_EQ(SEC_cpyAsnOcts(&copy, &source), 0U);
    EXPECT_EQ(SEC_cmpAsnOcts(&copy, &source), 0);
    EXPECT_EQ(AsnOctsEquiv(&copy, &source), 1);
    FreeAsnOcts(&copy);
    EXPECT_EQ(copy.pucData, nullptr);
    // A zero length is refused even though the data pointer is set, with a code different from the
    // one for a null target.
    SEC_AsnOcts_S zeroLength = {0, data};
    EXPECT_EQ(SEC_cpyAsnOcts(&copy, &zeroLength), 0x73010048U);
    EXPECT_EQ(SEC_cpyAsnOcts(nullptr, &source), 0x73010021U);
    SEC_AsnOcts_S shorter = {2, data};
    EXPECT_EQ(SEC_cmpAsnOcts(&shorter, &source), 1);

    SEC_BIGINT_S big = {};
    big.uiLength = 2;
    big.aVal[0] = 0x12;
    big.aVal[1] = 0x34;
    SEC_AsnOcts_S* asOcts = SEC_BigIntToAsnOcts(&big);
    ASSERT_NE(asOcts, nullptr);
    SEC_BIGINT_S* back = SEC_AsnOctsToBigInt(asOcts);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SEC_cmpBigInt(back, &big), 0);
    tamsec_free(back);
    SEC_freeAsnOcts(asOcts);
    // Zero length has no octet form, so the conversion returns null.
    big.uiLength = 0;
    EXPECT_EQ(SEC_BigIntToAsnOcts(&big), nullptr);

    SEC_AsnInt seven = 7;
    SEC_AsnInt* dup = SEC_dupAsnInt(&seven);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(*dup, 7);
    tamsec_free(dup);
    SEC_AsnBool yes = 1;
    SEC_AsnBool* dupBool = SEC_dupAsnBool(&yes);
    ASSERT_NE(dupBool, nullptr);
    EXPECT_EQ(*dupBool, 1);
    tamsec_free(dupBool);
}

TEST(AsnUnsignedInt, StandAloneForms) {
    ExpBuf* seg = ExpBufAllocBufAndData();
    GenBuf buffer;
    PutExpBufInGenBuf(seg, &buffer);
    // The top bit is set, so a zero byte goes in front: five content bytes plus tag and length
    // make 7.
    EXPECT_EQ(BEncUAsnInt(&buffer, 0x80000000U), 7U);
    ExpBuf* first = ExpBufListFirstBuf(buffer.seg);
    EXPECT_EQ(toHex(first->dataStart, static_cast<uint32_t>(first->dataEnd - first->dataStart)), "02 05 00 80 00 00 00");
    ExpBufFreeBufAndDataList(buffer.seg);

    std::vector<uint8_t> bytes = hex("02 05 00 80 00 00 00 02 01 80");
    ExpBuf view = {};
    // The view covers bytes owned by the vector, so the vector must outlive the decoding and the
    // view is not handed to the freeing call above.
    ExpBufInstallDataInBuf(&view, bytes.data(), static_cast<uint32_t>(bytes.size()));
    PutExpBufInGenBuf(&view, &buffer);
    uint32_t value = 0;
    uint32_t used = 0;
    EXPECT_EQ(BDecUAsnInt(&buffer, &value, &used), 0U);
    EXPECT_EQ(value, 0x80000000U);
    EXPECT_EQ(used, 7U);
    // Reading continues at 02 01 80. With no zero in front, 80 is a negative number and has no
    // unsigned value.
    EXPECT_EQ(BDecUAsnInt(&buffer, &value, &used), SEC_ASN_DECODE_FAILED);  // top bit set
}

}  // namespace
