// The wire cursors: every width in both byte orders, and that nothing reads or writes past the end.
#include "wirebytes/wire_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using wirebytes::Reader;
using wirebytes::Writer;

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(WireReader, EachWidthInBothOrders) {
    struct Case {
        const char* what;
        uint64_t (*read)(Reader&);
        uint64_t want;
        size_t width;
    };
    const Case cases[] = {
        {"u8", [](Reader& r) -> uint64_t { return r.u8(); }, 0x01, 1},
        {"be16", [](Reader& r) -> uint64_t { return r.be16(); }, 0x0102, 2},
        {"be24", [](Reader& r) -> uint64_t { return r.be24(); }, 0x010203, 3},
        {"be32", [](Reader& r) -> uint64_t { return r.be32(); }, 0x01020304, 4},
        {"be64", [](Reader& r) -> uint64_t { return r.be64(); }, 0x0102030405060708, 8},
        {"le16", [](Reader& r) -> uint64_t { return r.le16(); }, 0x0201, 2},
        {"le32", [](Reader& r) -> uint64_t { return r.le32(); }, 0x04030201, 4},
        {"le64", [](Reader& r) -> uint64_t { return r.le64(); }, 0x0807060504030201, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader whole(kBytes, sizeof kBytes);
        EXPECT_EQ(c.read(whole), c.want);
        EXPECT_TRUE(whole.ok());
        EXPECT_EQ(whole.offset(), c.width);
        // One byte short: 0, nothing taken, and the reader stays failed even for a read that would fit.
        Reader shortOne(kBytes, c.width - 1);
        EXPECT_EQ(c.read(shortOne), 0u);
        EXPECT_FALSE(shortOne.ok());
        EXPECT_EQ(shortOne.offset(), 0u);
        EXPECT_EQ(shortOne.u8(), 0u);
        EXPECT_FALSE(shortOne.ok());
    }
}

TEST(WireReader, RunOfFieldsCheckedAtTheEnd) {
    Reader r(kBytes, sizeof kBytes);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.be16(), 0x0203);
    EXPECT_EQ(r.be32(), 0x04050607u);
    EXPECT_EQ(r.left(), 2u);
    EXPECT_EQ(r.be32(), 0u);  // only two left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.offset(), 7u);
}

TEST(WireReader, BytesTakeSkipSeekAndSub) {
    Reader r(kBytes, sizeof kBytes);
    uint8_t two[2] = {0xEE, 0xEE};
    EXPECT_TRUE(r.bytes(two, 2));
    EXPECT_EQ(two[1], 0x02);
    EXPECT_TRUE(r.skip(1));
    const uint8_t* p = r.take(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0x04);
    Reader inner = r.sub(3);
    EXPECT_TRUE(inner.ok());
    EXPECT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner.be24(), 0x060708u);
    EXPECT_EQ(inner.u8(), 0u);  // the sub-reader ends where its bytes end
    EXPECT_FALSE(inner.ok());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u8(), 0x09);
    EXPECT_TRUE(r.seek(1));
    EXPECT_EQ(r.be16(), 0x0203);
    EXPECT_TRUE(r.seek(sizeof kBytes));  // the end itself
    EXPECT_EQ(r.left(), 0u);
    EXPECT_FALSE(r.seek(sizeof kBytes + 1));
    EXPECT_FALSE(r.ok());

    Reader small(kBytes, 2);
    two[0] = 0xEE;
    EXPECT_FALSE(small.bytes(two, 3));
    EXPECT_EQ(two[0], 0xEE);
    Reader small2(kBytes, 2);
    Reader none = small2.sub(3);
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(small2.ok());
    EXPECT_EQ(none.u8(), 0u);
    Reader empty(nullptr, 5);  // no bytes, whatever size is claimed
    EXPECT_EQ(empty.left(), 0u);
    EXPECT_EQ(empty.u8(), 0u);
    EXPECT_FALSE(empty.ok());
    Reader huge(kBytes, 4);
    EXPECT_EQ(huge.take(SIZE_MAX), nullptr);  // a length that would wrap the offset
    EXPECT_FALSE(huge.ok());
}

TEST(WireWriter, FixedRoomRefusesWhatDoesNotFit) {
    uint8_t out[9] = {};
    Writer w(out, sizeof out);
    EXPECT_TRUE(w.u8(0x01) && w.be16(0x0203) && w.be32(0x04050607) && w.le16(0x0908));
    EXPECT_EQ(w.offset(), 9u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 9), std::vector<uint8_t>(kBytes, kBytes + 9));
    EXPECT_FALSE(w.u8(0xFF));
    EXPECT_FALSE(w.ok());

    uint8_t room[3] = {0xAA, 0xAA, 0xAA};
    Writer tight(room, sizeof room);
    EXPECT_FALSE(tight.be32(0x01020304));  // nothing of it written
    EXPECT_EQ(room[0], 0xAA);
    EXPECT_FALSE(tight.u8(1));  // and nothing after it
    EXPECT_EQ(room[0], 0xAA);
    EXPECT_EQ(tight.offset(), 0u);

    uint8_t stamp[6] = {1, 2, 3, 4, 5, 6};
    Writer over(stamp, sizeof stamp);
    EXPECT_TRUE(over.u8(9) && over.skip(4) && over.u8(8));  // skipped bytes stay as they were
    EXPECT_EQ(std::vector<uint8_t>(stamp, stamp + 6), (std::vector<uint8_t>{9, 2, 3, 4, 5, 8}));

    uint8_t wide[3] = {};
    Writer w24(wide, sizeof wide);
    EXPECT_FALSE(w24.be24(0x1000000));  // does not fit three bytes
    Writer none(nullptr, 4);
    EXPECT_FALSE(none.u8(1));
}

TEST(WireWriter, VectorGrowsAndLengthsAreFilledIn) {
    std::vector<uint8_t> out = {0xFF};
    Writer w(out);
    EXPECT_TRUE(w.be16(0));  // a length written last
    EXPECT_TRUE(w.le32(0x04030201) && w.be64(0x0506070809) && w.zeros(2) && w.bytes("ab", 2));
    EXPECT_TRUE(w.be16At(0, static_cast<uint16_t>(w.offset())));
    EXPECT_FALSE(Writer(out).be16At(0, 1));  // a new writer has written nothing to rewrite
    const std::vector<uint8_t> want = {0xFF, 0x00, 0x12, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00,
                                       0x05, 0x06, 0x07, 0x08, 0x09, 0x00, 0x00, 'a',  'b'};
    EXPECT_EQ(out, want);
    EXPECT_EQ(w.offset(), want.size() - 1);
    EXPECT_FALSE(w.be16At(w.offset() - 1, 1));  // only one byte there
    EXPECT_FALSE(w.ok());
}

}  // namespace
