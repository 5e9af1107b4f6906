// The framing of response bodies: Content-Length, chunks, and what is refused.
#include "httpframing/http_framing.h"

#include <strings.h>

#include <cstring>

#include "hexdigit/hex_digit.h"

namespace httpframing {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsNoCase(std::string_view text, std::string_view word)
{
    return text.size() == word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

// A decimal number of digits only, no larger than 2^64 - 1.
bool ParseLength(std::string_view text, uint64_t* value)
{
    if (text.empty()) {
        return false;
    }
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        if (result > (UINT64_MAX - digit) / 10u) {
            return false;
        }
        result = result * 10u + digit;
    }
    *value = result;
    return true;
}

} // namespace

void FramingReader::Field(std::string_view name, std::string_view value)
{
    if (EqualsNoCase(name, "content-length")) {
        uint64_t announced = 0;
        if (!ParseLength(Trimmed(value), &announced) || (lengthSeen_ && announced != length_)) {
            lengthBad_ = true;
        }
        lengthSeen_ = true;
        length_ = announced;
        return;
    }
    // Any name that begins with it, as the head parser has always read it.
    constexpr std::string_view kCoding = "Transfer-Encoding";
    if (name.size() < kCoding.size() || !EqualsNoCase(name.substr(0, kCoding.size()), kCoding)) {
        return;
    }
    // Codings are listed in the order applied, across fields too; the last one frames the message.
    size_t at = 0;
    while (at <= value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string_view::npos) {
            comma = value.size();
        }
        const std::string_view coding = Trimmed(value.substr(at, comma - at));
        if (!coding.empty()) {
            codingSeen_ = true;
            lastIsChunked_ = EqualsNoCase(coding, "chunked");
        }
        at = comma + 1;
    }
}

Framing FramingReader::Result() const
{
    if (lengthBad_) {
        return {Body::kRefused, 0};
    }
    if (codingSeen_) {
        if (lastIsChunked_) {
            return {Body::kChunked, 0};
        }
        // A coding we cannot frame beside a length: which one ends the body is the sender's secret.
        return {lengthSeen_ ? Body::kRefused : Body::kNone, 0};
    }
    if (lengthSeen_) {
        return {Body::kLength, length_};
    }
    return {Body::kNone, 0};
}

ChunkLine ReadChunkSizeLine(const uint8_t* line, size_t left, uint32_t* size, uint32_t* lineLength)
{
    constexpr size_t kMaxDigits = 8;
    constexpr size_t kMaxWait = 64; // a size line this long without its end is no size line
    size_t token = 0;
    while (token < left && line[token] != '\r' && line[token] != '\n' && line[token] != ' ' && line[token] != '\0') {
        ++token;
    }
    if (token > kMaxDigits) {
        return ChunkLine::kLong;
    }
    const auto* lineEnd = static_cast<const uint8_t*>(memchr(line, '\n', left));
    if (lineEnd == nullptr) {
        return left < kMaxWait ? ChunkLine::kMore : ChunkLine::kEndless;
    }
    if (token == 0) {
        return ChunkLine::kNotHex;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < token; ++i) {
        const int digit = hexdigit::Value(line[i]);
        if (digit < 0) {
            return ChunkLine::kNotHex;
        }
        value = value * 16u + static_cast<uint32_t>(digit);
    }
    if (value >= 0x80000000u) {
        return ChunkLine::kTooBig;
    }
    *size = value;
    *lineLength = static_cast<uint32_t>(lineEnd - line) + 1u;
    return ChunkLine::kOk;
}

bool ChunksComplete(const uint8_t* data, size_t length)
{
    size_t position = 0;
    for (;;) {
        uint32_t size = 0;
        uint32_t lineLength = 0;
        if (ReadChunkSizeLine(data + position, length - position, &size, &lineLength) != ChunkLine::kOk) {
            return false;
        }
        position += lineLength;
        if (size == 0) {
            return true;
        }
        if (length - position < size + size_t{2}) {
            return false;
        }
        position += size + size_t{2};
    }
}

} // namespace httpframing
