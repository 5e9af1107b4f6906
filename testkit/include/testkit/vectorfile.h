#pragma once
// Reads published test-vector files of the NIST "Key = value" form: records separated by blank lines, "#" comments,
// "[...]" section headers. Each record remembers its file and line for failure messages.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velkaro::testkit {

struct VectorRecord {
    std::string where;  // "file:line" of the record's first field
    std::string section;  // the last "[...]" header before the record, without brackets
    std::map<std::string, std::string> fields;

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    // The field's text; an empty string when it is missing.
    std::string text(const std::string& key) const;
    // The field decoded from hex.
    std::vector<uint8_t> bytes(const std::string& key) const;
};

// Every record of the file; empty when it cannot be read.
std::vector<VectorRecord> readVectorFile(const std::string& path);

// Hex text of bytes, lower case.
std::string toHex(const uint8_t* data, size_t length);
inline std::string toHex(const std::vector<uint8_t>& data) {
    return toHex(data.data(), data.size());
}

}  // namespace velkaro::testkit
