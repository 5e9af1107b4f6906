#pragma once
// Base64 (RFC 4648 alphabet, "=" padding) with 76-column lines separated by CRLF.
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
    // Characters outside the alphabet (line breaks, blanks, ...) are skipped; a short last group counts
    // its missing characters as "A". Text without alphabet characters gives an empty Bytes and leaves
    // the vector as it was.
    static void decode(istr text, Bytes& out);
    static void decode(istr text, std::vector<unsigned char>& out);
    // The alphabet character of a six-bit value; 63 and above give "/".
    static char encode(unsigned char v);
    // The value of an alphabet character; characters outside it give 63.
    static unsigned char decode(char c);
    // True for the 64 alphabet characters and "=".
    static bool isBase64(char c);
};

}  // namespace brinx
