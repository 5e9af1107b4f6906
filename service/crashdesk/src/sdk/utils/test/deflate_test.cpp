// The deflate compressor, judged by zlib's raw inflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "deflate.h"

namespace {

// Strings in memory are compressed through a pair of callbacks, and zlib's inflate or a fixed
// expectation judges the result. The fixture gives each test its own state, and compress runs the
// full sequence on it: bind, trees, matcher, compression, error. Io carries the input position and
// the collected output, and lets a test shorten the reads or refuse the writes.
struct Io {
    const std::string* in;
    size_t at = 0;
    std::string out;
    unsigned chunk = 65536;  // the most one read hands over
    bool failWrites = false;
};

int readInput(void* context, unsigned char* buffer, unsigned size) {
    Io& io = *static_cast<Io*>(context);
    // Once the input is used up the minimum is 0, which the compressor takes as the end.
    size_t n = std::min<size_t>({size, io.in->size() - io.at, io.chunk});
    std::memcpy(buffer, io.in->data() + io.at, n);
    io.at += n;
    return static_cast<int>(n);
}

unsigned writeOutput(void* context, const unsigned char* buffer, unsigned* count) {
    Io& io = *static_cast<Io*>(context);
    // Returning fewer bytes than offered is how a callback reports a failed write.
    if (io.failWrites) return 0;
    io.out.append(reinterpret_cast<const char*>(buffer), *count);
    return *count;
}

// size is the compressor's own count and data is what the callback received, so a test can hold
// one against the other.
struct Result {
    std::string data;
    uint32_t size;
    const char* error;
    uint16_t flags;
};

// io and buffer end with this call, so the state has to be bound again before its next use.
Result compress(DeflateState* state, const std::string& input, int level, unsigned chunk = 65536) {
    Io io;
    io.in = &input;
    io.chunk = chunk;
    unsigned char buffer[16384];
    DeflateBind(state, readInput, writeOutput, &io, buffer, sizeof buffer);
    kelto_ct_init(state);
    uint16_t flags = 0;
    kelto_lm_init(state, level, &flags);
    const uint32_t size = deflate_lazy(state);
    return {io.out, size, DeflateError(state), flags};
}

// Decompresses without knowing the size in advance, one buffer at a time. A truncated stream
// leaves the loop too: without input inflate makes no progress and returns Z_BUF_ERROR, which the
// check for Z_STREAM_END then reports.
std::string inflateRaw(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END) << "the stream ends with a last block";
    EXPECT_EQ(z.avail_in, 0u) << "nothing follows the last block";
    inflateEnd(&z);
    return out;
}

class Deflate : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running on a null state.
    void SetUp() override { state_ = DeflateCreate(); ASSERT_NE(state_, nullptr); }
    void TearDown() override { DeflateDestroy(state_); }
    DeflateState* state_ = nullptr;
};

// The same size and seed give the same text, and the small vocabulary makes it rich in matches.
std::string logText(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    const char* words[] = {"connect", "terminal", "share", "screen", "error", "0x1f", "ok", "session", "\r\n", "[INFO]"};
    std::string out;
    while (out.size() < size) {
        out += words[rng() % 10];
        out += ' ';
    }
    // The last word may overshoot, so the text is cut to the exact size.
    out.resize(size);
    return out;
}

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

TEST_F(Deflate, EmptyInputIsOneFixedBlock) {
    const Result r = compress(state_, "", 8);
    // Bits fill each byte from the lowest: 1 for the last block, 1 and 0 for the fixed type, then
    // seven zeros for end of block. These ten bits pad to the bytes 03 00. The explicit length
    // keeps the NUL in the expected string.
    EXPECT_EQ(r.data, std::string("\x03\x00", 2));
    EXPECT_EQ(r.size, 2u);
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(r.flags, 0x0002);
}

TEST_F(Deflate, EveryLevelInflatesBack) {
    const std::vector<std::string> inputs = {
        "a", std::string(300, 'x'), logText(5000, 1), logText(200000, 2), randomBytes(70000, 3),
        randomBytes(1000, 4) + logText(100000, 5) + randomBytes(50000, 6), std::string(1 << 20, '\0'),
    };
    // One state serves all 56 runs, so anything left over from an earlier input or level would
    // show up in a later one.
    for (int level = 1; level <= 8; ++level) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE("level " + std::to_string(level) + " input " + std::to_string(i));
            // The read size grows with the index, from 1000 bytes for the first input to 48514 for
            // the seventh, so refills fall at different places.
            const Result r = compress(state_, inputs[i], level, 1000 + 7919 * static_cast<unsigned>(i));
            EXPECT_EQ(r.error, nullptr) << r.error;
            EXPECT_EQ(r.size, r.data.size());
            EXPECT_EQ(inflateRaw(r.data), inputs[i]);
        }
    }
}

TEST_F(Deflate, CompressesLikeItsClass) {
    const std::string text = logText(500000, 7);
    const Result r = compress(state_, text, 8);
    z_stream z{};
    // zlib gets the same level and a raw stream with a 32 KiB window, which makes the two sizes
    // comparable.
    deflateInit2(&z, 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound leaves enough room for the single Z_FINISH call to complete.
    std::string zout(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(zout.data());
    z.avail_out = static_cast<uInt>(zout.size());
    deflate(&z, Z_FINISH);
    const size_t zsize = zout.size() - z.avail_out;
    deflateEnd(&z);
    EXPECT_LT(static_cast<double>(r.size), 1.05 * static_cast<double>(zsize)) << r.size << " vs " << zsize;
    const std::string noise = randomBytes(200000, 8);
    const Result stored = compress(state_, noise, 8);
    // A stored block costs up to 5 bytes of header. For 200000 bytes the allowance is 5 * (12 + 2)
    // = 70, so at most 200070.
    EXPECT_LE(stored.size, noise.size() + 5 * (noise.size() / 16384 + 2)) << "incompressible data is stored";
}

TEST_F(Deflate, BadLevelAndFailedOutput) {
    const Result bad = compress(state_, "abc", 9);
    EXPECT_STREQ(bad.error, "bad pack level");
    Io io;
    const std::string input = logText(100000, 9);
    io.in = &input;
    io.failWrites = true;
    unsigned char buffer[16384];
    DeflateBind(state_, readInput, writeOutput, &io, buffer, sizeof buffer);
    kelto_ct_init(state_);
    kelto_lm_init(state_, 8, nullptr);
    deflate_lazy(state_);
    EXPECT_NE(DeflateError(state_), nullptr);
    // The state serves the next entry.
    const Result again = compress(state_, input, 8);
    EXPECT_EQ(again.error, nullptr);
    EXPECT_EQ(inflateRaw(again.data), input);
}

}  // namespace
