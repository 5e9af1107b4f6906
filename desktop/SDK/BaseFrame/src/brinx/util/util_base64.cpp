#include "brinx/util/util_base64.h"

namespace brinx {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;

void encodeBytes(const unsigned char* p, size_t n, String& out) {
    std::string text;
    text.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        const size_t left = n - i;
        const unsigned b0 = p[i];
        const unsigned b1 = left > 1 ? p[i + 1] : 0;
        const unsigned b2 = left > 2 ? p[i + 2] : 0;
        text += Base64::encode(static_cast<unsigned char>(b0 >> 2));
        text += Base64::encode(static_cast<unsigned char>(((b0 & 3) << 4) | (b1 >> 4)));
        text += left == 1 ? '=' : Base64::encode(static_cast<unsigned char>(((b1 & 15) << 2) | (b2 >> 6)));
        text += left < 3 ? '=' : Base64::encode(static_cast<unsigned char>(b2 & 63));
    }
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

char Base64::encode(unsigned char v) { return v >= 63 ? '/' : kAlphabet[v]; }

unsigned char Base64::decode(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0' + 52);
    if (c == '+') return 62;
    return 63;
}

bool Base64::isBase64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

void Base64::encode(istr data, String& out) {
    if (data.empty()) return;
    encodeBytes(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
}

void Base64::encode(const std::vector<unsigned char>& data, String& out) {
    if (data.empty()) return;
    encodeBytes(data.data(), data.size(), out);
}

void Base64::decode(istr text, std::vector<unsigned char>& out) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (isBase64(c)) kept += c;
    if (kept.empty()) return;
    out.clear();
    out.reserve(kept.size() / 4 * 3 + 3);
    for (size_t i = 0; i < kept.size(); i += 4) {
        const char c0 = kept[i];
        const char c1 = i + 1 < kept.size() ? kept[i + 1] : 'A';
        const char c2 = i + 2 < kept.size() ? kept[i + 2] : 'A';
        const char c3 = i + 3 < kept.size() ? kept[i + 3] : 'A';
        const unsigned a = decode(c0), b = decode(c1), c = decode(c2), d = decode(c3);
        out.push_back(static_cast<unsigned char>((a << 2) | (b >> 4)));
        if (c2 != '=') out.push_back(static_cast<unsigned char>(((b & 15) << 4) | (c >> 2)));
        if (c3 != '=') out.push_back(static_cast<unsigned char>(((c & 3) << 6) | d));
    }
}

void Base64::decode(istr text, Bytes& out) {
    std::vector<unsigned char> bytes;
    decode(text, bytes);
    out.size(0);
    if (bytes.empty()) return;
    out.assign(bytes.data(), bytes.size());
}

}  // namespace brinx
