#pragma once
// Reads the fields of one test-vector record and fails the running test when it ends with a field never read, so a
// vector file that grows a field (a tag length, a failure flag) cannot pass unnoticed. Failures name the record's
// "file:line".
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "testkit/vectorfile.h"

namespace velkaro::testkit {

class VectorUse {
public:
    explicit VectorUse(const VectorRecord& record) : record_(record) {}
    ~VectorUse();
    VectorUse(const VectorUse&) = delete;
    VectorUse& operator=(const VectorUse&) = delete;

    const std::string& where() const { return record_.where; }
    const std::string& section() const { return record_.section; }
    bool has(const std::string& key) const { return record_.has(key); }

    // A missing field fails the test and gives an empty value.
    std::string text(const std::string& key);
    std::vector<uint8_t> bytes(const std::string& key);
    // Decimal (or 0x hex) number.
    uint64_t number(const std::string& key);
    // The field's text as raw bytes (passwords and salts written as plain text).
    std::vector<uint8_t> raw(const std::string& key);
    // Marks fields that the test reads no value from on purpose (intermediate values, counters).
    void ignore(std::initializer_list<const char*> keys);

    // Fields not read so far.
    std::vector<std::string> unused() const;

private:
    const std::string& need(const std::string& key);

    const VectorRecord& record_;
    std::set<std::string> used_;
};

}  // namespace velkaro::testkit
