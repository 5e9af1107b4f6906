// The expanding buffer and the tag and length coders.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "asn_test_util.h"
#include "sec_asn.h"
#include "sec_common.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// A write chain with its GenBuf; the bytes written read back as hex.
class Writer {
public:
    Writer() {
        seg_ = ExpBufAllocBufAndData();
        PutExpBufInGenBuf(seg_, &buffer_);
    }
    ~Writer() { ExpBufFreeBufAndDataList(buffer_.seg); }
    GenBuf* buffer() { return &buffer_; }
    std::vector<uint8_t> bytes() {
        std::vector<uint8_t> out;
        for (ExpBuf* seg = ExpBufListFirstBuf(buffer_.seg); seg != nullptr; seg = seg->next) {
            out.insert(out.end(), seg->dataStart, seg->dataEnd);
        }
        return out;
    }
    std::string hexText() {
        std::vector<uint8_t> b = bytes();
        return toHex(b.data(), static_cast<uint32_t>(b.size()));
    }

private:
    ExpBuf* seg_;
    GenBuf buffer_;
};

// A read view over bytes.
class Reader {
public:
    explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        ExpBufInstallDataInBuf(&view_, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
        PutExpBufInGenBuf(&view_, &buffer_);
    }
    GenBuf* buffer() { return &buffer_; }

private:
    std::vector<uint8_t> bytes_;
    ExpBuf view_ = {};
    GenBuf buffer_;
};

TEST(AsnLength, EncodesMinimalDefiniteForms) {
    struct Case {
        uint32_t length;
        const char* expected;
    } cases[] = {
        {0, "00"},
        {127, "7F"},
        {128, "81 80"},
        {255, "81 FF"},
        {256, "82 01 00"},
        {65535, "82 FF FF"},
        {65536, "83 01 00 00"},
        {16777215, "83 FF FF FF"},
        {16777216, "84 01 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Writer w;
        uint32_t size = BEncDefLen(w.buffer(), c.length);
        EXPECT_EQ(w.hexText(), c.expected);
        EXPECT_EQ(size, hex(c.expected).size());
    }
    EXPECT_EQ(BEncDefLen(nullptr, 5), SEC_ASN_ENCODE_FAILED);
}

TEST(AsnLength, DecodesWithinTheInputAndTheLimit) {
    struct Case {
        const char* input;
        uint32_t expected;
        uint32_t counted;
    } cases[] = {
        {"05 01 02 03 04 05", 5, 1},
        {"81 05 01 02 03 04 05", 5, 2},            // not minimal, still accepted
        {"80", SEC_ASN_INDEFINITE_LEN, 1},         // indefinite marker
        {"06 01 02", SEC_ASN_DECODE_FAILED, 1},    // short form beyond the input
        {"82 01 00 00", SEC_ASN_DECODE_FAILED, 3}, // long form beyond the input
        {"84 80 00 00 00", SEC_ASN_DECODE_FAILED, 5},  // far beyond the input
        {"85 00 00 00 00 01", SEC_ASN_DECODE_FAILED, 1},
        {"82 01", SEC_ASN_DECODE_FAILED, 1},       // truncated
        {"", SEC_ASN_DECODE_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Reader r(hex(c.input));
        uint32_t counted = 0;
        EXPECT_EQ(BDecLen(r.buffer(), &counted), c.expected);
        if (c.expected != SEC_ASN_DECODE_FAILED) {
            EXPECT_EQ(counted, c.counted);
        }
    }

    // Lengths the input holds: at the decode size limit accepted, one byte above it refused.
    const uint32_t saved = SEC_getMaxASNBuffSize();
    const uint32_t limit = 67108864;
    ASSERT_EQ(SEC_setMaxASNBuffSize(limit), 0);
    for (uint32_t length : {limit, limit + 1}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> input(5 + static_cast<size_t>(limit) + 1, 0x5A);
        input[0] = 0x84;
        for (int i = 0; i < 4; ++i) {
            input[1 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        }
        Reader r(std::move(input));
        uint32_t counted = 0;
        EXPECT_EQ(BDecLen(r.buffer(), &counted), length == limit ? limit : SEC_ASN_DECODE_FAILED);
    }
    SEC_setMaxASNBuffSize(saved);
}

TEST(AsnTag, EncodesAndDecodesHighNumbers) {
    struct Case {
        uint8_t tagClass;
        uint8_t form;
        uint32_t number;
        const char* expected;
        uint32_t word;
    } cases[] = {
        {0x00, 0x20, 16, "30", 0x30000000U},
        {0x80, 0x20, 31, "BF 1F", 0xBF1F0000U},
        {0x80, 0x20, 200, "BF 81 48", 0xBF814800U},
        {0x80, 0x00, 30, "9E", 0x9E000000U},
        {0x40, 0x20, 2097151, "7F FF FF 7F", 0x7FFFFF7FU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Writer w;
        EXPECT_EQ(DEncTag(w.buffer(), c.tagClass, c.form, c.number), hex(c.expected).size());
        EXPECT_EQ(w.hexText(), c.expected);
        Reader r(hex(c.expected));
        EXPECT_EQ(BDecTagPeek(r.buffer()), c.word);
        uint32_t counted = 0;
        EXPECT_EQ(BDecTag(r.buffer(), &counted), c.word);
        EXPECT_EQ(counted, hex(c.expected).size());
    }
    Writer w;
    EXPECT_EQ(DEncTag(w.buffer(), 0x80, 0, 268435455U), 5U);
    EXPECT_EQ(DEncTag(w.buffer(), 0x80, 0, 268435456U), SEC_ASN_ENCODE_FAILED);
}

TEST(AsnTag, PeekAtTheEndGivesZeroAndTruncatedTagsFail) {
    Reader empty(hex(""));
    EXPECT_EQ(BDecTagPeek(empty.buffer()), 0U);
    Reader truncated(hex("BF 81"));
    uint32_t counted = 0;
    EXPECT_EQ(BDecTag(truncated.buffer(), &counted), SEC_ASN_NO_TAG);
}

TEST(ExpBuf, BackwardWritesSpillIntoNewSegmentsInOrder) {
    std::vector<uint8_t> data(1500);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    Writer w;
    ExpBufPutSegRvs(static_cast<ExpBuf**>(w.buffer()->bufInfo), data.data(), static_cast<uint32_t>(data.size()));
    ExpBuf* first = ExpBufListFirstBuf(w.buffer()->seg);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(first->dataEnd - first->dataStart, 476);
    EXPECT_EQ(w.bytes(), data);

    // Read back through the chain as the encoder copies it out.
    ExpBufResetInReadMode(&first);
    first = ExpBufListFirstBuf(first);
    std::vector<uint8_t> back(1500);
    EXPECT_EQ(ExpBufCopy(back.data(), &first, 1500), 1500U);
    EXPECT_EQ(back, data);
    EXPECT_EQ(ExpBufReadError(&first), 0U);
}

TEST(ExpBuf, ReadsStopAtTheEndWithTheReadError) {
    Reader r(hex("01 02"));
    GenBuf* b = r.buffer();
    EXPECT_EQ(b->getByte(b->bufInfo), 1);
    EXPECT_EQ(b->remBytes(b->bufInfo), 1U);
    EXPECT_EQ(b->peekByte(b->bufInfo), 2);
    EXPECT_EQ(b->getByte(b->bufInfo), 2);
    EXPECT_EQ(b->readError(b->bufInfo), 0U);
    EXPECT_EQ(b->getByte(b->bufInfo), 0);
    EXPECT_EQ(b->readError(b->bufInfo), 1U);
}

TEST(ExpBuf, GenBufOnTheHeapAndAllocationHelpers) {
    ExpBuf* seg = ExpBufAllocBufAndData();
    GenBuf* buffer = nullptr;
    ExpBuftoGenBuf(seg, &buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(BEncAsnNull(buffer), 2U);
    EXPECT_EQ(buffer->writeError(buffer->bufInfo), 0U);
    ExpBufFreeBufAndDataList(buffer->seg);
    tamsec_free(buffer);
    ExpBuftoGenBuf(nullptr, nullptr);
    EXPECT_EQ(ASN_Malloc(0), nullptr);
    ASN_Free(nullptr);
}

TEST(AsnDriver, OuterAndInnerHeaderLengths) {
    Reader r(hex("30 82 01 00 30 81 F0"));
    int32_t inner = 0;
    int32_t outer = 0;
    // The lengths run past these bytes, so only the header sizes are checked against a complete encoding.
    std::vector<uint8_t> whole = hex("30 08 30 06 02 01 01 02 01 02");
    Reader complete(whole);
    EXPECT_EQ(DGetEncodeCertInfoBufLen(complete.buffer(), &inner, &outer), 6U);
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(outer, 2);
    Reader indefinite(hex("30 80 30 02 05 00 00 00"));
    EXPECT_EQ(DGetEncodeCertInfoBufLen(indefinite.buffer(), &inner, &outer), 0U);
    EXPECT_EQ(DGetEncodeCertInfoBufLen(r.buffer(), &inner, &outer), 0U);
}

}  // namespace
