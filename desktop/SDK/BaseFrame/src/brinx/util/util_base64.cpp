#include "brinx/util/util_base64.h"

#include "base64code/base64_code.h"

namespace brinx {

namespace {
constexpr size_t kLineLength = 76;

// The texts this codec reads are the ones it writes (lines of 76 with CRLF), as element texts of the XML and pml
// streams, where blanks and tabs of a laid-out document may stand around them too.
const base64code::Rules kRules{base64code::kWhiteSpace};

void encodeBytes(const unsigned char* p, size_t n, String& out) {
    const std::string text = base64code::Encode(p, n);
    std::string lined;
    lined.reserve(text.size() + text.size() / kLineLength * 2);
    size_t pos = 0;
    // A line break separates lines and never ends the text.
    while (text.size() - pos >= kLineLength + 1) {
        lined.append(text, pos, kLineLength);
        lined += "\r\n";
        pos += kLineLength;
    }
    lined.append(text, pos, std::string::npos);
    out.clear();
    out = String(std::move(lined));
}
}  // namespace

char Base64::encode(unsigned char v) { return base64code::kAlphabet[v >= 63 ? 63 : v]; }

unsigned char Base64::decode(char c) {
    const int v = base64code::Value(static_cast<unsigned char>(c));
    return static_cast<unsigned char>(v < 0 ? 63 : v);
}

bool Base64::isBase64(char c) { return base64code::Value(static_cast<unsigned char>(c)) >= 0 || c == '='; }

void Base64::encode(istr data, String& out) {
    if (data.empty()) return;
    encodeBytes(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
}

void Base64::encode(const std::vector<unsigned char>& data, String& out) {
    if (data.empty()) return;
    encodeBytes(data.data(), data.size(), out);
}

bool Base64::decode(istr text, std::vector<unsigned char>& out) {
    std::vector<unsigned char> bytes;
    bytes.reserve(base64code::DecodedBound(text.size()));
    if (!base64code::Decode(std::string_view(text.data(), text.size()), kRules,
                            [&bytes](uint8_t b) { bytes.push_back(b); })) {
        out.clear();
        return false;
    }
    if (!bytes.empty()) out.swap(bytes);
    return true;
}

bool Base64::decode(istr text, Bytes& out) {
    std::vector<unsigned char> bytes;
    const bool ok = decode(text, bytes);
    out.size(0);
    if (!bytes.empty()) out.assign(bytes.data(), bytes.size());
    return ok;
}

}  // namespace brinx
