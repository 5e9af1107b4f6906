// Bit reader, NAL helpers, memory manager and bounded memory functions, looked at from inside.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d;
using Bytes = std::vector<uint8_t>;

// The offset and length are compared for misses too, and a miss does not leave the offset at 0:
// five bytes without a code give offset 2 and length 0. Only the returned pointer tells a hit from
// a miss.
struct StartCodeCase {
    const char* name;
    Bytes buf;
    bool found;
    int32_t offset;
    int32_t sc_len;
};

TEST(StartCode, Table) {
    const StartCodeCase cases[] = {
        {"two bytes", {0, 0}, false, 0, 0},
        {"three-byte code alone", {0, 0, 1}, true, 0, 3},
        {"four bytes 00 00 00 01 is no code", {0, 0, 0, 1}, false, 0, 0},
        {"four bytes 00 00 01 xx", {0, 0, 1, 0x67}, true, 0, 3},
        {"four-byte code wins at 0", {0, 0, 0, 1, 0x67}, true, 0, 4},
        {"code after junk", {9, 9, 0, 0, 1, 0x67, 1}, true, 2, 3},
        {"code at the very end", {9, 9, 9, 0, 0, 1}, true, 3, 3},
        {"none in five", {1, 2, 3, 4, 5}, false, 2, 0},
        {"none in three", {1, 2, 3}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -1, so an output that the function leaves unwritten fails the row, on a
        // miss as well.
        int32_t offset = -1;
        int32_t sc = -1;
        const uint8_t* p = find_nal_start_code(c.buf.data(), static_cast<int32_t>(c.buf.size()), &offset, &sc);
        EXPECT_EQ(p != nullptr, c.found);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(sc, c.sc_len);
        if (c.found) {
            // The pointer goes to the first zero of the code, not to the header byte behind it. In
            // "code after junk" that is byte 2, and the header 0x67 lies at 2 + 3 = 5.
            EXPECT_EQ(p, c.buf.data() + c.offset);
        }
    }
}

// 0x65 is 0 11 00101 in binary: the two bits after the top one give ref 3, the low five give type
// 5. A size of 0 has no header byte to read and must give the error.
TEST(NalHeader, TypeAndRefIdc) {
    int32_t type = 0;
    int32_t ref = 0;
    const uint8_t b = 0x65;
    EXPECT_EQ(PVAVCDecGetNALType(&b, 1, &type, &ref), 0u);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(ref, 3);
    EXPECT_EQ(PVAVCDecGetNALType(&b, 0, &type, &ref), QOR264D_ERR_NAL);
}

struct EbspCase {
    const char* name;
    Bytes in;
    Bytes out;
};

TEST(Ebsp, Table) {
    // The zero counter starts again at a removed 03. In 00 00 03 00 00 03 01 the two zeros after
    // the first removal bring it back to 2, so the second 03 goes too. In 00 00 00 03 the counter
    // stands at 3, not 2, and the 03 stays.
    const EbspCase cases[] = {
        {"00 00 03 01", {0, 0, 3, 1}, {0, 0, 1}},
        {"byte after a removed 03 is not tested", {0, 0, 3, 3}, {0, 0, 3}},
        {"03 at the very end", {0, 0, 3}, {0, 0}},
        {"two in a row", {0, 0, 3, 0, 0, 3, 0}, {0, 0, 0, 0, 0}},
        {"zero after removed byte counts", {0, 0, 3, 0, 0, 3, 1}, {0, 0, 0, 0, 1}},
        {"no zeros", {1, 3, 3, 3}, {1, 3, 3, 3}},
        {"counter past two keeps the 03", {0, 0, 0, 3}, {0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = c.in;
        // The conversion works in place and returns the new length. The vector keeps its old size,
        // so only the first n bytes are compared.
        const int32_t n = ebsp_to_rbsp(b.data(), static_cast<int32_t>(b.size()));
        EXPECT_EQ(Bytes(b.begin(), b.begin() + n), c.out);
    }
}

// Long units, where whole words without a zero byte are moved at once: every position of an emulation-prevention
// byte against the word boundaries, among runs of nonzero bytes, zeros and threes. The expected bytes come from
// the rule itself: a 03 after exactly two zeros (counted from the last removed byte on) goes.
TEST(Ebsp, LongUnitsMatchTheByteRule) {
    // The fixed seed gives the same units on each run, so the iteration number in a failure
    // message is enough to find the unit again.
    std::mt19937 rng(104);
    for (int iter = 0; iter < 4000; ++iter) {
        // Lengths run from 0 to 39, which takes in the empty unit and units shorter than one word.
        const int len = static_cast<int>(rng() % 40);
        Bytes in(static_cast<size_t>(len));
        for (auto& v : in) {
            const uint32_t r = rng() % 8;
            // Three draws in eight give a zero and one gives a 03, so that the pattern 00 00 03
            // turns up often. Evenly spread bytes would hardly ever form it.
            v = static_cast<uint8_t>(r < 3 ? 0 : r == 3 ? 3 : 1 + rng() % 255);
        }
        Bytes want;
        int zeros = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            // The test is for exactly 2, not for 2 or more. A removed 03 is not copied and sets
            // the counter to 0, so the byte after it is judged afresh.
            if (zeros == 2 && in[i] == 3) {
                zeros = 0;
                continue;
            }
            want.push_back(in[i]);
            zeros = in[i] == 0 ? zeros + 1 : 0;
        }
        Bytes got = in;
        const int32_t n = ebsp_to_rbsp(got.data(), len);
        ASSERT_EQ(Bytes(got.begin(), got.begin() + n), want) << "iteration " << iter;
    }
}

// The bit reader on an exact-size heap copy, so ASan sees any read past the RBSP.
class Reader {
public:
    // An empty RBSP still gets one byte of storage, so data() has a real address, while size and
    // end below stay 0.
    explicit Reader(const Bytes& rbsp) : buf_(rbsp.empty() ? 1 : rbsp.size()) {
        if (!rbsp.empty()) {
            std::memcpy(buf_.data(), rbsp.data(), rbsp.size());
        }
        bs_ = {};
        // The stream points into buf_, so the Reader must outlive each use of bs(), and a copied
        // Reader would still read the first one's buffer.
        bs_.data = buf_.data();
        bs_.end = bs_.size = static_cast<int32_t>(rbsp.size());
    }
    BitStream* bs() { return &bs_; }

private:
    Bytes buf_;
    BitStream bs_;
};

// The RBSP of a written NAL unit (after its four-byte start code and header byte).
Bytes rbsp_of(Bytes nal) {
    // The unit must have at least 5 bytes, or the start of the range would lie past its end.
    Bytes b(nal.begin() + 5, nal.end());
    b.resize(static_cast<size_t>(ebsp_to_rbsp(b.data(), static_cast<int32_t>(b.size()))));
    return b;
}

TEST(BitReader, ThirtyTwoThenOne) {
    // The first read takes the full width of the result. The 33rd bit is then the top bit of 0x80
    // in the fifth byte.
    Reader r({0x12, 0x34, 0x56, 0x78, 0x80});
    uint32_t v = 0;
    EXPECT_EQ(bs_read_n_bits(r.bs(), 32, &v), 0u);
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(bs_read_1_bits(r.bs(), &v), 0u);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(r.bs()->consumed, 33);
}

TEST(BitReader, PastTheEndReadsZerosAndStays) {
    Reader r({0xAB});
    uint32_t v = 0;
    EXPECT_EQ(bs_read_n_bits(r.bs(), 4, &v), 0u);
    EXPECT_EQ(v, 0xAu);
    // Four bits are left of the eight asked for. They come out at the top with zeros below, 1011
    // 0000 = 0xB0, along with the error, and consumed stops at 8 instead of going to 12.
    EXPECT_EQ(bs_read_n_bits(r.bs(), 8, &v), QOR264D_ERR_STREAM);
    EXPECT_EQ(v, 0xB0u);
    EXPECT_EQ(r.bs()->consumed, 8);
    EXPECT_EQ(bs_read_n_bits(r.bs(), 32, &v), QOR264D_ERR_STREAM);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(r.bs()->consumed, 8);
    EXPECT_EQ(bs_read_1_bits(r.bs(), &v), QOR264D_ERR_STREAM);
}

TEST(BitReader, MixedWidthsAcrossRefills) {
    // 0..255 as bytes, read back in ragged widths and compared with a plain bit walk.
    Bytes data(37);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    Reader r(data);
    size_t bitpos = 0;
    // The widths add up to 289 bits and the 37 bytes hold 296, so no read here meets the end. A
    // longer list needs more data.
    const int widths[] = {1, 7, 13, 32, 3, 31, 5, 17, 9, 2, 32, 24, 16, 11, 29, 8, 19, 6, 23, 1};
    for (int n : widths) {
        SCOPED_TRACE(n);
        uint32_t expect = 0;
        for (int i = 0; i < n; ++i, ++bitpos) {
            // Bits count from the top of each byte: bitpos 0 is bit 7 of the first byte.
            expect = (expect << 1) | ((data[bitpos / 8] >> (7 - bitpos % 8)) & 1);
        }
        // Showing bits must not move the position, as the read that follows expects the same
        // value.
        EXPECT_EQ(bs_show_bits(r.bs(), n), expect);
        uint32_t v = 0;
        EXPECT_EQ(bs_read_n_bits(r.bs(), n, &v), 0u);
        EXPECT_EQ(v, expect);
    }
    EXPECT_EQ(static_cast<size_t>(r.bs()->consumed), bitpos);
}

TEST(BitReader, ByteAlign) {
    Reader r({0xFF, 0x5A});
    uint32_t v = 0;
    // Three bits in, the alignment skips the other five, and the next eight bits are the whole
    // second byte.
    bs_read_n_bits(r.bs(), 3, &v);
    bs_byte_align(r.bs(), 0);
    EXPECT_EQ(r.bs()->consumed, 8);
    bs_read_n_bits(r.bs(), 8, &v);
    EXPECT_EQ(v, 0x5Au);
}

// A reader moved to any bit reads on as one that read its way there: the same bits, the same more_rbsp_data
// answer, zeros and a refusal past the end.
TEST(BitReader, SeekMatchesReadingThere) {
    const Bytes data = {0x9C, 0x00, 0xF1, 0x23, 0x45, 0x67, 0x89, 0x80};
    // The bound is inclusive, so the position just past the last bit, 64, is tried as well.
    for (int32_t at = 0; at <= static_cast<int32_t>(8 * data.size()); ++at) {
        SCOPED_TRACE(at);
        Reader walked(data), moved(data);
        uint32_t v = 0;
        // Walks in steps of at most 16 bits: position 37 is reached by 16, 16 and 5, position 0
        // without a read.
        for (int32_t k = at; k > 0; k -= 16) {
            bs_read_n_bits(walked.bs(), k > 16 ? 16 : k, &v);
        }
        bs_seek(moved.bs(), at);
        EXPECT_EQ(moved.bs()->consumed, walked.bs()->consumed);
        EXPECT_EQ(more_rbsp_data(moved.bs()), more_rbsp_data(walked.bs()));
        // The three reads take 38 bits together, so from position 27 on they run past the 64 bits
        // and the error codes and the halted position are compared too.
        for (int n : {5, 32, 1}) {
            uint32_t a = 0, b = 0;
            EXPECT_EQ(bs_read_n_bits(moved.bs(), n, &a), bs_read_n_bits(walked.bs(), n, &b));
            EXPECT_EQ(a, b);
            EXPECT_EQ(moved.bs()->consumed, walked.bs()->consumed);
        }
    }
}

struct MoreDataCase {
    const char* name;
    Bytes rbsp;
    int skip_bits;
    int32_t expect;
};

TEST(BitReader, MoreRbspData) {
    // The answer is 0 only when the stop bit is next and nothing but its padding follows in the
    // last byte. In 0xC0 the first bit is data and the second is the stop bit, so skipping one bit
    // turns 1 into 0. A whole zero byte after 0x80 counts as more data.
    const MoreDataCase cases[] = {
        {"stop byte only", {0x80}, 0, 0},
        {"stop byte then a zero byte", {0x80, 0x00}, 0, 1},
        {"data then stop bit", {0xC0}, 0, 1},
        {"after the data bit", {0xC0}, 1, 0},
        {"long data", {0x12, 0x34, 0x56, 0x80}, 0, 1},
        {"stop at the end of a long unit", {0x12, 0x34, 0x56, 0x80}, 24, 0},
        {"empty", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.rbsp);
        uint32_t v = 0;
        for (int i = 0; i < c.skip_bits; ++i) {
            bs_read_1_bits(r.bs(), &v);
        }
        EXPECT_EQ(more_rbsp_data(r.bs()), c.expect);
    }
}

TEST(ExpGolomb, UnsignedAndSigned) {
    qor264d_test::BitWriter w;
    // 65534 is the largest value whose code fits in 31 bits: 15 zeros and then the 16 bits of
    // 65535. The pair 254 and 255 crosses a length step, from 15 to 17 bits.
    const uint64_t values[] = {0, 1, 2, 3, 7, 254, 255, 256, 32767, 65534};
    for (uint64_t v : values) {
        w.ue(v);
    }
    for (int64_t v : {0, 1, -1, 2, -2, 127, -128, 16000, -16000}) {
        w.se(v);
    }
    Bytes nal = w.nal(0x67);
    Reader r(rbsp_of(nal));
    // The codes have no fixed width, so they must be read in the order they were written. One
    // wrong length spoils all the values after it.
    for (uint64_t v : values) {
        SCOPED_TRACE(v);
        uint32_t got = 0;
        EXPECT_EQ(ue_v(r.bs(), &got), 0u);
        EXPECT_EQ(got, v);
    }
    for (int64_t v : {0, 1, -1, 2, -2, 127, -128, 16000, -16000}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(se_v(r.bs()), v);
    }
}

TEST(ExpGolomb, CodeLongerThan31BitsIsLargestAndAnError) {
    // Sixteen zeros, a one and sixteen more zeros make a 33-bit code for 65535. All its bits are
    // present in the 40 given, so the refusal comes from the length and not from running out of
    // data.
    Reader r({0x00, 0x00, 0x80, 0x00, 0x01});
    uint32_t v = 0;
    EXPECT_EQ(ue_v(r.bs(), &v), QOR264D_ERR_STREAM);
    EXPECT_EQ(v, UINT32_MAX);
    Reader empty({});
    EXPECT_EQ(ue_v(empty.bs(), &v), QOR264D_ERR_STREAM);
    EXPECT_EQ(v, UINT32_MAX);
}

TEST(ExpGolomb, Signed32Bit) {
    qor264d_test::BitWriter w;
    // The two limits map to codeNum 4294967293 and 4294967296. The second is 2^32, so the codeNum
    // itself does not fit in 32 bits although the signed result does.
    for (int64_t v : {0LL, -1LL, 2147483647LL, -2147483648LL, 65536LL}) {
        w.se(v);
    }
    Bytes nal = w.nal(0x67);
    Reader r(rbsp_of(nal));
    for (int64_t v : {0LL, -1LL, 2147483647LL, -2147483648LL, 65536LL}) {
        SCOPED_TRACE(v);
        // Starts at 7, which is not in the list, so a value that was never written cannot pass.
        int32_t got = 7;
        EXPECT_EQ(se_v32bit(r.bs(), &got), 0u);
        EXPECT_EQ(got, v);
    }
    int32_t got = 7;
    EXPECT_EQ(se_v32bit(r.bs(), &got), 0u);  // the stop bit reads as codeNum 0
    EXPECT_EQ(se_v32bit(r.bs(), &got), QOR264D_ERR_STREAM);
    // codeNum 2^32 + 1 maps to 2^31 + 1: beyond a signed 32-bit value.
    qor264d_test::BitWriter big;
    // Written with ue because the codeNum itself is wanted here. 2^32, read above as -2^31, is
    // still accepted.
    big.ue((1ull << 32) + 1);
    Bytes bn = big.nal(0x67);
    Reader rb(rbsp_of(bn));
    EXPECT_EQ(se_v32bit(rb.bs(), &got), QOR264D_ERR_STREAM);
}

// ---- Memory manager ----

struct MmFixture : ::testing::Test {
    // The manager gets the heap's address as an integer, so the heap must stay in place until
    // mm_destroy has run. Blocks that a test leaves behind are freed there, and live must then be
    // 0.
    qor264d_test::Heap heap;
    MemManager mm{};
    void SetUp() override {
        init_mm(&mm, reinterpret_cast<uintptr_t>(&heap), 0, qor264d_test::test_malloc, qor264d_test::test_free);
    }
    void TearDown() override {
        mm_destroy(&mm);
        EXPECT_EQ(heap.live, 0);
    }
};

TEST_F(MmFixture, AlignedZeroedWithOffsetByte) {
    for (uint32_t size : {1u, 15u, 16u, 17u, 1000u}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<uint8_t*>(mm_malloc(&mm, size, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // The offset is never 0, since this byte itself needs room in front of the block.
        EXPECT_GE(p[-1], 1);
        EXPECT_LE(p[-1], 16);
        for (uint32_t i = 0; i < size; ++i) {
            ASSERT_EQ(p[i], 0);
        }
    }
    EXPECT_EQ(mm.count, 5);
}

TEST_F(MmFixture, FreeEmptiesItsSlot) {
    void* a = mm_malloc(&mm, 32, 16);
    void* b = mm_malloc(&mm, 32, 16);
    mm_free(&mm, a);
    // Freeing null changes nothing: the count goes from 2 to 1 for the first free alone.
    mm_free(&mm, nullptr);
    EXPECT_EQ(mm.count, 1);
    EXPECT_EQ(heap.live, 1);
    EXPECT_EQ(mm.slots[0], nullptr);
    // The new block takes the emptied slot 0 and is not put after b.
    void* c = mm_malloc(&mm, 32, 16);
    EXPECT_NE(mm.slots[0], nullptr);
    mm_free(&mm, b);
    mm_free(&mm, c);
    EXPECT_EQ(heap.live, 0);
}

TEST_F(MmFixture, OneFailureIsForGood) {
    // Calls count from 0, so the first allocation succeeds and the second fails.
    heap.fail_at = 1;
    EXPECT_NE(mm_malloc(&mm, 8, 16), nullptr);
    EXPECT_EQ(mm_malloc(&mm, 8, 16), nullptr);
    EXPECT_EQ(mm.healthy, 0);
    heap.fail_at = -1;
    // The heap would deliver again, but the manager stays unhealthy and refuses by itself: the
    // call count stays at 2.
    EXPECT_EQ(mm_malloc(&mm, 8, 16), nullptr);
    EXPECT_EQ(heap.calls, 2);
}

TEST_F(MmFixture, FullTableFailsWithoutOverwritingASlot) {
    std::vector<void*> blocks;
    for (int i = 0; i < kMmSlots; ++i) {
        blocks.push_back(mm_malloc(&mm, 4, 16));
        ASSERT_NE(blocks.back(), nullptr);
    }
    // A full table makes the manager unhealthy just as a failed heap call does, and leaves no
    // extra block live.
    EXPECT_EQ(mm_malloc(&mm, 4, 16), nullptr);
    EXPECT_EQ(mm.healthy, 0);
    EXPECT_EQ(mm.count, kMmSlots);
    EXPECT_EQ(heap.live, kMmSlots);  // destroy in TearDown releases every one
}

TEST(AlignMalloc, RoundTrip) {
    qor264d_test::Heap heap;
    const auto u0 = reinterpret_cast<uintptr_t>(&heap);
    auto* p = static_cast<uint8_t*>(Qor264D_align_malloc(qor264d_test::test_malloc, u0, 0, 100, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The aligned pointer need not be the one test_malloc returned, so it has to go back through
    // the matching free.
    Qor264D_align_free(qor264d_test::test_free, u0, 0, p);
    EXPECT_EQ(heap.live, 0);
}

// ---- Bounded fill and copy ----

TEST(MemsetS, Table) {
    struct Case {
        const char* name;
        int32_t dest_max;
        bool null_dest;
        int32_t count;
        int32_t rc;
        int filled;
    };
    // A count that is too large is both reported and carried out in part: with 9 for a size of 8,
    // rc is 162 and the first 8 bytes are filled.
    const Case cases[] = {
        {"plain", 8, false, 5, 0, 5},
        {"zero dest size", 0, false, 1, 34, 0},
        {"negative dest size", -1, false, 1, 34, 0},
        {"null dest", 8, true, 1, 22, 0},
        {"count beyond dest fills all", 8, false, 9, 162, 8},
        {"zero count", 8, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is twice the largest dest_max, so a write past the stated size shows up in
        // the loop below.
        uint8_t buf[16] = {};
        EXPECT_EQ(h264d_memset_s(c.null_dest ? nullptr : buf, c.dest_max, 0xAB, c.count), c.rc);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(buf[i], i < c.filled ? 0xAB : 0) << i;
        }
    }
}

TEST(MemcpyS, Table) {
    struct Case {
        const char* name;
        int32_t dest_max;
        int src;  // 0 separate, 1 null, 2 same as dest, 3 overlapping
        int32_t count;
        int32_t rc;
        int copied;    // bytes of the source expected in the destination
        bool cleared;  // the destination was cleared
    };
    // Unlike the fill, a refused copy clears all dest_max bytes, not just count of them. With a
    // dest size of 0 there is nothing to clear and the bytes stay. The row with count 9 must be
    // refused before the source is read, as src_block has only 8 bytes.
    const Case cases[] = {
        {"plain", 8, 0, 5, 0, 5, false},
        {"zero dest size", 0, 0, 1, 34, 0, false},
        {"null source clears", 8, 1, 4, 150, 0, true},
        {"count beyond dest clears", 8, 0, 9, 162, 0, true},
        {"onto itself", 8, 2, 8, 0, 0, false},
        {"overlap clears", 8, 3, 4, 182, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t area[24];
        for (int i = 0; i < 24; ++i) {
            // The pattern has no zero and no value from src_block, so kept, copied and cleared
            // bytes can be told apart.
            area[i] = static_cast<uint8_t>(0x40 + i);
        }
        uint8_t* dest = area;
        const uint8_t src_block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // With area + 2 and a count of 4, the source covers bytes 2 to 5 and the destination 0 to
        // 3, so they share bytes 2 and 3.
        const void* src = c.src == 0 ? src_block : c.src == 1 ? nullptr : c.src == 2 ? area : area + 2;
        EXPECT_EQ(h264d_memcpy_s(dest, c.dest_max, src, c.count), c.rc);
        for (int i = 0; i < 8; ++i) {
            if (c.cleared) {
                EXPECT_EQ(dest[i], 0) << i;
            } else if (i < c.copied) {
                EXPECT_EQ(dest[i], src_block[i]) << i;
            } else {
                EXPECT_EQ(dest[i], 0x40 + i) << i;
            }
        }
        EXPECT_EQ(area[8], 0x48);  // nothing beyond the destination size
    }
}

}  // namespace
