#pragma once
// Base64 (RFC 4648 alphabet, "=" padding) with 76-column lines separated by CRLF, over the one coder base64code.
#include <vector>

#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_string.h"

namespace brinx {

// Static functions only, with no state: safe on any thread.
class BRINX_API Base64 {
public:
    // The text form of the bytes in lines of 76 characters separated by "\r\n".
    // An empty input leaves out as it was.
    static void encode(istr data, String& out);
    static void encode(const std::vector<unsigned char>& data, String& out);
    // The bytes of a text as this codec writes it (base64code's one rule): line breaks, blanks and tabs between
    // the characters are skipped; a last group may be padded or short. False for a text that is not Base64 (a
    // character outside the alphabet, misplaced padding, a lone last character): out is then empty. A text with
    // no characters to decode gives an empty Bytes and leaves the vector as it was.
    static bool decode(istr text, Bytes& out);
    static bool decode(istr text, std::vector<unsigned char>& out);
    // The alphabet character of a six-bit value; 63 and above give "/".
    static char encode(unsigned char v);
    // The value of an alphabet character; characters outside it give 63.
    static unsigned char decode(char c);
    // True for the 64 alphabet characters and "=".
    static bool isBase64(char c);
};

}  // namespace brinx
