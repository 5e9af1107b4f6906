// The framing rules on their own; the readers that ask them are tested with the same heads beside their own code.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "httpframing/http_framing.h"

namespace {

using httpframing::Body;
using httpframing::ChunkLine;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Replays one head through a fresh reader and returns its verdict. The fields are a vector of
// pairs, not a map, because the rules depend on their order and on repeated names.
httpframing::Framing Decide(const Fields& fields)
{
    // A reader keeps what it has seen and has no reset, so each head needs its own.
    httpframing::FramingReader reader;
    for (const auto& [name, value] : fields) {
        reader.Field(name, value);
    }
    return reader.Result();
}

// Covers lengths, codings and both together. The two largest numbers pin the overflow check: after
// 1844674407370955161 a last digit 5 still fits, since (UINT64_MAX - 5) / 10 is that same number,
// while a 6 lowers the bound by one and is refused.
TEST(Framing, FieldsDecideTheBody)
{
    struct Case {
        const char* name;
        Fields fields;
        Body body;
        // Expected to be 0 for every body other than kLength, even where the head announced a
        // length.
        uint64_t length;
    };
    const Case cases[] = {
        {"NoFields", {}, Body::kNone, 0},
        {"OtherFields", {{"Content-Type", "text/plain"}}, Body::kNone, 0},
        {"Length", {{"Content-Length", "5"}}, Body::kLength, 5},
        {"LengthAnyCaseWithBlanks", {{"content-LENGTH", " \t12 "}}, Body::kLength, 12},
        {"LengthZero", {{"Content-Length", "0"}}, Body::kLength, 0},
        {"LargestLength", {{"Content-Length", "18446744073709551615"}}, Body::kLength, UINT64_MAX},
        {"LengthOverflows", {{"Content-Length", "18446744073709551616"}}, Body::kRefused, 0},
        {"LengthNotDigits", {{"Content-Length", "5x"}}, Body::kRefused, 0},
        {"LengthSigned", {{"Content-Length", "-1"}}, Body::kRefused, 0},
        {"LengthEmpty", {{"Content-Length", ""}}, Body::kRefused, 0},
        {"LengthTwoNumbers", {{"Content-Length", "1 2"}}, Body::kRefused, 0},
        {"BlankBeforeTheColonIsAnotherName", {{"Content-Length ", "5"}}, Body::kNone, 0},
        {"SameLengthTwice", {{"Content-Length", "2"}, {"Content-Length", "2"}}, Body::kLength, 2},
        {"TwoLengths", {{"Content-Length", "2"}, {"Content-Length", "3"}}, Body::kRefused, 0},
        {"TwoLengthsBesideChunks",
         {{"Content-Length", "2"}, {"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}},
         Body::kRefused,
         0},
        {"Chunked", {{"Transfer-Encoding", "chunked"}}, Body::kChunked, 0},
        {"ChunkedAnyCase", {{"transfer-encoding", "Chunked"}}, Body::kChunked, 0},
        {"LengthThenChunked", {{"Content-Length", "2"}, {"Transfer-Encoding", "chunked"}}, Body::kChunked, 0},
        {"ChunkedThenLength", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "2"}}, Body::kChunked, 0},
        {"CapitalChunkedBesideLength", {{"Transfer-Encoding", "Chunked"}, {"Content-Length", "2"}}, Body::kChunked, 0},
        {"GzipThenChunked", {{"Transfer-Encoding", "gzip, chunked"}}, Body::kChunked, 0},
        {"GzipThenChunkedBesideLength", {{"Transfer-Encoding", "gzip,chunked"}, {"Content-Length", "2"}}, Body::kChunked, 0},
        {"CodingsAcrossFields", {{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}}, Body::kChunked, 0},
        {"ChunkedNotLast", {{"Transfer-Encoding", "chunked, gzip"}}, Body::kNone, 0},
        {"ChunkedNotLastAcrossFields", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}}, Body::kNone, 0},
        {"ChunkedNotLastBesideLength", {{"Transfer-Encoding", "chunked, gzip"}, {"Content-Length", "2"}}, Body::kRefused, 0},
        {"OtherCoding", {{"Transfer-Encoding", "gzip"}}, Body::kNone, 0},
        {"OtherCodingBesideLength", {{"Transfer-Encoding", "gzip"}, {"Content-Length", "2"}}, Body::kRefused, 0},
        {"ChunkedWithParameter", {{"Transfer-Encoding", "chunked;x=1"}}, Body::kNone, 0},
        {"EmptyListElements", {{"Transfer-Encoding", " , chunked ,, "}}, Body::kChunked, 0},
        {"EmptyCodingIsNoCoding", {{"Transfer-Encoding", "  "}, {"Content-Length", "4"}}, Body::kLength, 4},
        {"NameThatBeginsWithTheCodingName", {{"Transfer-Encoding ", "chunked"}}, Body::kChunked, 0},
        {"ShorterName", {{"Transfer-Encodin", "chunked"}}, Body::kNone, 0},
    };
    for (const Case& c : cases) {
        // Names the failing row, as all rows share the same expectations.
        SCOPED_TRACE(c.name);
        const httpframing::Framing framing = Decide(c.fields);
        // Compared as integers so that a failure prints readable numbers; gtest has no printer for
        // this enum class.
        EXPECT_EQ(static_cast<int>(framing.body), static_cast<int>(c.body));
        // Catches a length leaking into another framing: Content-Length 2 beside chunked must give
        // 0, not 2.
        EXPECT_EQ(framing.length, c.length);
    }
}

// Covers each outcome of the size line. The count includes the LF and any extension: "2 ;x=1" with
// CR and LF gives 8. The limit on digits counts characters, not the value, so nine digits are
// kLong even when eight of them are leading zeros.
TEST(Framing, ChunkSizeLines)
{
    struct Case {
        const char* name;
        std::string line;
        ChunkLine result;
        uint32_t size;
        uint32_t lineLength;
    };
    // The endless row is 1 + 63 = 64 bytes without LF, the first length that is given up on; one
    // byte less would still be kMore.
    const Case cases[] = {
        {"Small", "5\r\nhello", ChunkLine::kOk, 5, 3},
        {"UpperAndLower", "aB\r\n", ChunkLine::kOk, 0xAB, 4},
        {"LastChunk", "0\r\n\r\n", ChunkLine::kOk, 0, 3},
        {"BareLf", "10\n", ChunkLine::kOk, 16, 3},
        {"ExtensionAfterABlank", "2 ;x=1\r\nok", ChunkLine::kOk, 2, 8},
        {"EightDigits", "7fffffff\r\n", ChunkLine::kOk, 0x7FFFFFFF, 10},
        {"TooBig", "80000000\r\n", ChunkLine::kTooBig, 0, 0},
        {"NineDigits", "000000001\r\n", ChunkLine::kLong, 0, 0},
        {"NotHex", "zz\r\n", ChunkLine::kNotHex, 0, 0},
        {"ExtensionWithoutABlank", "2;x=1\r\n", ChunkLine::kNotHex, 0, 0},
        {"Empty", "\r\n", ChunkLine::kNotHex, 0, 0},
        {"EndNotYet", "5\r", ChunkLine::kMore, 0, 0},
        {"Nothing", "", ChunkLine::kMore, 0, 0},
        {"Endless", "5" + std::string(63, ' '), ChunkLine::kEndless, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start at 0 in each round, so the rows that fail also prove that the outputs are
        // written on kOk only.
        uint32_t size = 0;
        uint32_t lineLength = 0;
        const auto* line = reinterpret_cast<const uint8_t*>(c.line.data());
        EXPECT_EQ(static_cast<int>(httpframing::ReadChunkSizeLine(line, c.line.size(), &size, &lineLength)),
                  static_cast<int>(c.result));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(lineLength, c.lineLength);
    }
}

// Checks that chunks are skipped by their size and not searched for a terminator. In the lookalike
// rows "a" announces 10 bytes, and the "0" line lies within them: 3 + 10 + 2 brings the reader to
// offset 15, where the first row has no bytes left and the second has the real last chunk.
TEST(Framing, ChunksCompleteAtTheirLastChunkOnly)
{
    struct Case {
        const char* name;
        std::string body;
        // False covers both a body still arriving and a malformed one; the function does not tell
        // them apart.
        bool complete;
    };
    const Case cases[] = {
        {"OneChunkAndTheLast", "5\r\nhello\r\n0\r\n\r\n", true},
        {"LastChunkLineOnly", "0\r\n", true},
        {"TwoChunks", "2\r\nok\r\n3\r\nabc\r\n0\r\n", true},
        {"NotThereYet", "5\r\nhello\r\n", false},
        {"LastChunkCut", "5\r\nhello\r\n0\r", false},
        {"Empty", "", false},
        {"DataCut", "5\r\nhel", false},
        {"LookalikeInsideAChunk", "a\r\nxx\r\n0\r\n\r\ny\r\n", false},
        {"LookalikeThenLast", "a\r\nxx\r\n0\r\n\r\ny\r\n0\r\n\r\n", true},
        {"NotHexIsNotTheEnd", "zz\r\n\r\n0\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size comes from the string rather than a terminator, so the empty body is a real
        // call with length 0.
        EXPECT_EQ(httpframing::ChunksComplete(reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size()),
                  c.complete);
    }
}

} // namespace
