/*
 * Hands out the fields of one test vector record and fails the running test over fields that are
 * missing, malformed or left unread. The accessors go through need(), which marks a field as used;
 * the destructor reports those still unmarked. The failures do not stop the test, so callers still
 * get a value back.
 */
#include "testkit/vectoruse.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velkaro::testkit {

VectorUse::~VectorUse() {
    std::vector<std::string> left = unused();
    if (!left.empty()) {
        std::string names;
        for (const std::string& n : left) {
            names += (names.empty() ? "" : ", ") + n;
        }
        ADD_FAILURE() << record_.where << ": field(s) never used: " << names;
    }
}

const std::string& VectorUse::need(const std::string& key) {
    // Static, because the reference returned must outlive this call.
    static const std::string kEmpty;
    auto it = record_.fields.find(key);
    if (it == record_.fields.end()) {
        ADD_FAILURE() << record_.where << ": missing field " << key;
        return kEmpty;
    }
    used_.insert(key);
    return it->second;
}

std::string VectorUse::text(const std::string& key) {
    return need(key);
}

std::vector<uint8_t> VectorUse::bytes(const std::string& key) {
    const std::string& hex = need(key);
    // Checked here because the record's own bytes() stops at a bad digit without a word.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        ADD_FAILURE() << record_.where << ": field " << key << " is not hex";
    }
    return record_.bytes(key);
}

uint64_t VectorUse::number(const std::string& key) {
    const std::string& t = need(key);
    char* end = nullptr;
    // Base 0 goes by the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
    uint64_t v = std::strtoull(t.c_str(), &end, 0);
    if (t.empty() || end == nullptr || *end != '\0') {
        ADD_FAILURE() << record_.where << ": field " << key << " is not a number";
    }
    return v;
}

std::vector<uint8_t> VectorUse::raw(const std::string& key) {
    const std::string& t = need(key);
    return std::vector<uint8_t>(t.begin(), t.end());
}

void VectorUse::ignore(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        // A key the record lacks is passed over without a failure.
        if (record_.has(k)) {
            used_.insert(k);
        }
    }
}

std::vector<std::string> VectorUse::unused() const {
    std::vector<std::string> left;
    for (const auto& [key, value] : record_.fields) {
        if (used_.count(key) == 0) {
            left.push_back(key);
        }
    }
    return left;
}

}  // namespace velkaro::testkit
