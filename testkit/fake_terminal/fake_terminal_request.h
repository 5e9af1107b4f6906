#pragma once
// Request helpers shared by the fake terminal's HTTPS sides.
#include <openssl/evp.h>

#include <string>

namespace velkaro::testkit::fake_terminal {

// The ActionID of a request target ("" when it has none).
inline std::string Action(const std::string& target) {
    size_t at = target.find("ActionID=");
    return at == std::string::npos ? std::string() : target.substr(at + 9);
}

// The JSON string value of key in body, unescaped ("" when absent).
inline std::string JsonText(const std::string& body, const std::string& key) {
    std::string pattern = "\"" + key + "\":\"";
    size_t at = body.find(pattern);
    if (at == std::string::npos) return {};
    std::string out;
    for (size_t i = at + pattern.size(); i < body.size(); ++i) {
        char c = body[i];
        if (c == '"') break;
        if (c == '\\' && i + 1 < body.size()) {
            char e = body[++i];
            if (e == 'u' && i + 4 < body.size()) {
                out.push_back(static_cast<char>(std::stoi(body.substr(i + 1, 4), nullptr, 16)));
                i += 4;
            } else {
                out.push_back(e);
            }
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Standard Base64 of the bytes of text.
inline std::string Base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace velkaro::testkit::fake_terminal
