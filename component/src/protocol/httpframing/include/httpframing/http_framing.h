#ifndef VELKARO_HTTPFRAMING_HTTP_FRAMING_H
#define VELKARO_HTTPFRAMING_HTTP_FRAMING_H
// How the body of an HTTP/1.1 response is framed. Every client of the tree that reads a response (the HTTPS
// client's head parser and its download, the transport's tunnel) asks these functions, so that one stream is never
// read two ways: what one reader takes for the end of a body another would take for the start of the next answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace httpframing {

// How the body behind a head ends.
enum class Body {
    kNone,    // neither a length nor chunks: the reader's own rule applies (the close, or no body)
    kLength,  // after Framing::length bytes
    kChunked, // at the last chunk
    kRefused, // lengths that disagree or do not parse, or a coding other than chunked beside a length
};

struct Framing {
    Body body = Body::kNone;
    uint64_t length = 0; // the announced length, for Body::kLength
};

// Reads a head's fields in their order and decides the framing of its body. Transfer-Encoding decides over
// Content-Length wherever the two stand; the body is chunked when the last coding listed is "chunked" (in any
// case); two lengths that disagree, a length that is not a decimal number, and a length beside any other coding
// are refused, since which of them ends the body would be the sender's secret.
class FramingReader {
public:
    // One field: name is the text before its first colon exactly as received, so a blank before the colon makes it
    // another name; value is the text after the colon (blanks around it do not count).
    void Field(std::string_view name, std::string_view value);
    // The framing of the fields read so far.
    Framing Result() const;

private:
    bool lengthSeen_ = false;
    bool lengthBad_ = false;
    uint64_t length_ = 0;
    bool codingSeen_ = false;
    bool lastIsChunked_ = false;
};

// Outcomes of ReadChunkSizeLine.
enum class ChunkLine {
    kOk,      // *size and *lineLength (its LF included) are set
    kMore,    // the line's end has not arrived yet
    kLong,    // more than 8 characters before the line's end or a blank
    kEndless, // no line end within 64 bytes
    kNotHex,  // the size is not a hexadecimal number
    kTooBig,  // the size is 0x80000000 or more
};

// Reads the chunk-size line at line (left bytes): the size is the text before CR, LF, a blank or NUL; the rest of
// the line (extensions) is skipped.
ChunkLine ReadChunkSizeLine(const uint8_t* line, size_t left, uint32_t* size, uint32_t* lineLength);

// Whether the chunked body in [data, data + length) has reached its last chunk, each chunk counted by its size line
// (chunk data that looks like a last chunk is still data). A malformed size line is not the end: the decoding of
// the body reports it.
bool ChunksComplete(const uint8_t* data, size_t length);

} // namespace httpframing

#endif
