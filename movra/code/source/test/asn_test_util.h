#pragma once
// Hex helpers and a decoded-value holder for the codec tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sec_asn.h"
#include "tamsec_osal.h"

namespace movra_test {

// The deleter of a std::unique_ptr over a record that Free releases.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* value) const { Free(value); }
};

inline std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::string toHex(const uint8_t* data, uint32_t length) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (uint32_t i = 0; i < length; ++i) {
        if (i != 0) {
            out += ' ';
        }
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

// The encoding of value as hex text, or "<failed>".
inline std::string encodeHex(void* value, const ASN_ITEM_S* item, uint32_t option = 0) {
    uint32_t length = 0;
    uint8_t* bytes = AllEncode(value, &length, item, option);
    if (bytes == nullptr) {
        return "<failed>";
    }
    std::string text = toHex(bytes, length);
    tamsec_free(bytes);
    return text;
}

// Owns a decoded value and releases it with its item.
class Decoded {
public:
    Decoded(const std::vector<uint8_t>& bytes, const ASN_ITEM_S* item, uint32_t option = 0) : item_(item) {
        value_ = AllDecode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used_, item, option);
    }
    ~Decoded() {
        if (value_ != nullptr) {
            AllFree(value_, item_, 0);
            tamsec_free(value_);
        }
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    bool ok() const { return value_ != nullptr; }
    uint32_t used() const { return used_; }
    template <typename T>
    T* as() const {
        return static_cast<T*>(value_);
    }
    std::string reencoded(uint32_t option = 0) const { return encodeHex(value_, item_, option); }

private:
    const ASN_ITEM_S* item_;
    void* value_ = nullptr;
    uint32_t used_ = 0;
};

}  // namespace movra_test
