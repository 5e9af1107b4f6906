#ifndef VELKARO_BASE64CODE_BASE64_CODE_H
#define VELKARO_BASE64CODE_BASE64_CODE_H
// Base64 of RFC 4648 (the alphabet A-Z, a-z, 0-9, "+", "/", "=" padding), the one coder behind every Base64
// interface of the system: the base framework's, the security family's, the common library's, the HTTP
// transport's and the crash reporter's. One answer for a text that is not Base64: it is an error, at its first
// such character. What a format puts between the characters (line breaks, blanks), the URL-safe letters and a text
// that goes on after its Base64 are taken only where a caller asks for them, for the peer or the file that needs
// them; the caller says which.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base64code {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The characters formats put between Base64 characters, for Rules::skip.
inline constexpr std::string_view kLineBreaks = "\r\n";
inline constexpr std::string_view kWhiteSpace = " \t\r\n";

// The value of an alphabet character (of "-" and "_" too, as "+" and "/", when urlSafe); -1 for any other.
constexpr int Value(unsigned char c, bool urlSafe = false) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || (urlSafe && c == '-')) return 62;
    if (c == '/' || (urlSafe && c == '_')) return 63;
    return -1;
}

// The characters n bytes encode to, padding included.
constexpr size_t EncodedSize(size_t n) { return (n + 2) / 3 * 4; }
// At least the bytes a text of n characters can decode to.
constexpr size_t DecodedBound(size_t n) { return n / 4 * 3 + 3; }

// Writes EncodedSize(n) characters (no terminator): each 3 bytes as 4 characters, a last 1 or 2 bytes as 2 or 3
// characters and "==" or "=".
inline void EncodeInto(const uint8_t* data, size_t n, char* out) {
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        const size_t left = n - i;
        const uint32_t v = uint32_t{data[i]} << 16 | (left > 1 ? uint32_t{data[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{data[i + 2]} : 0);
        out[o++] = kAlphabet[v >> 18 & 63];
        out[o++] = kAlphabet[v >> 12 & 63];
        out[o++] = left > 1 ? kAlphabet[v >> 6 & 63] : '=';
        out[o++] = left > 2 ? kAlphabet[v & 63] : '=';
    }
}

inline std::string Encode(const void* data, size_t n) {
    std::string out(EncodedSize(n), '\0');
    EncodeInto(static_cast<const uint8_t*>(data), n, out.data());
    return out;
}

// What a decoder takes besides the alphabet, each for a peer or a file that needs it.
struct Rules {
    // Characters skipped wherever they stand (the line breaks of PEM or of 76-column lines, blanks).
    std::string_view skip = {};
    // "-" and "_" read as "+" and "/" (the URL-safe alphabet of RFC 4648 section 5).
    bool urlSafe = false;
    // A character outside the alphabet at the start of a group, or anything after the padding, ends the Base64
    // and what follows is not read (a PEM body ends at its END line). Without it such a character is an error.
    bool endsAtForeign = false;
};

// Decodes text, handing each byte to put(uint8_t) in order. Groups of 4 characters give 3 bytes; the last group may
// be padded ("xx==", "xxx=") or short (2 or 3 characters give 1 or 2 bytes). False at the first thing that is not
// Base64 under the rules: a character outside the alphabet, a "=" anywhere but in the last group's padding,
// anything after the padding, padding that is not whole, or a lone last character; *errorAt (when given) is then
// its offset (text.size() for what is missing at the end), and the bytes handed so far came before it.
template <class Put>
bool Decode(std::string_view text, const Rules& rules, Put&& put, size_t* errorAt = nullptr) {
    uint32_t group = 0;
    int held = 0;         // values in the group so far
    int padding = 0;      // "=" of the last group so far
    bool ended = false;   // the padding is whole: the Base64 is over
    size_t lastValue = 0;
    auto fail = [&](size_t at) {
        if (errorAt != nullptr) *errorAt = at;
        return false;
    };
    // The 1 or 2 bytes of a last group of 2 or 3 values.
    auto tail = [&]() {
        if (held == 2) put(static_cast<uint8_t>(group >> 4));
        if (held == 3) {
            put(static_cast<uint8_t>(group >> 10));
            put(static_cast<uint8_t>(group >> 2));
        }
    };
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (rules.skip.find(static_cast<char>(c)) != std::string_view::npos) continue;
        if (ended) {
            if (rules.endsAtForeign) break;
            return fail(i);
        }
        if (c == '=') {
            if (held < 2) return fail(i);
            if (held + ++padding == 4) {
                tail();
                ended = true;
            }
            continue;
        }
        const int v = padding > 0 ? -1 : Value(c, rules.urlSafe);
        if (v < 0) {
            if (rules.endsAtForeign && held == 0) break;
            return fail(i);
        }
        group = group << 6 | static_cast<uint32_t>(v);
        lastValue = i;
        if (++held == 4) {
            put(static_cast<uint8_t>(group >> 16));
            put(static_cast<uint8_t>(group >> 8));
            put(static_cast<uint8_t>(group));
            group = 0;
            held = 0;
        }
    }
    if (ended) return true;
    if (padding > 0) return fail(i);
    if (held == 1) return fail(lastValue);
    tail();
    return true;
}

// Decode into a new byte string; false (and the offset in *errorAt) as Decode, *out then holding the bytes before it.
inline bool Decode(std::string_view text, const Rules& rules, std::string* out, size_t* errorAt = nullptr) {
    out->clear();
    out->reserve(DecodedBound(text.size()));
    return Decode(text, rules, [out](uint8_t b) { out->push_back(static_cast<char>(b)); }, errorAt);
}

}  // namespace base64code

#endif
