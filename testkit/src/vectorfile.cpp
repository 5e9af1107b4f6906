/*
 * Reads test vector files of "key = value" lines into records, and converts between bytes and hex.
 * A blank line or a "[section]" line ends a record, and a section name holds for the records after
 * it until the next one.
 */
#include "testkit/vectorfile.h"

#include <fstream>

#include "hexdigit/hex_digit.h"

namespace velkaro::testkit {

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::string VectorRecord::text(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// Stops at the first pair that is not hex and drops an odd last digit: "12zz34" gives just 0x12. A
// missing key gives no bytes.
std::vector<uint8_t> VectorRecord::bytes(const std::string& key) const {
    std::string hex = text(key);
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = hexdigit::Value(hex[i]);
        int lo = hexdigit::Value(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            break;
        }
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::vector<VectorRecord> readVectorFile(const std::string& path) {
    std::vector<VectorRecord> records;
    std::ifstream in(path);
    if (!in) {
        return records;
    }
    std::string section;
    VectorRecord current;
    std::string line;
    int number = 0;
    // A record without fields is not kept, so several blank lines in a row add nothing.
    auto flush = [&]() {
        if (!current.fields.empty()) {
            records.push_back(current);
        }
        current = VectorRecord();
    };
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty()) {
            flush();
            continue;
        }
        // A comment line does not end the record around it.
        if (t[0] == '#') {
            continue;
        }
        if (t[0] == '[') {
            flush();
            // Without a closing bracket the rest of the line is the name.
            section = t.substr(1, t.find(']') == std::string::npos ? t.size() - 1 : t.find(']') - 1);
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        if (current.fields.empty()) {
            current.where = path + ":" + std::to_string(number);
            current.section = section;
        }
        // The line is split at its first "=", so a value may hold more of them. A repeated key
        // keeps its last value.
        current.fields[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
    // The last record may have no blank line after it.
    flush();
    return records;
}

std::string toHex(const uint8_t* data, size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace velkaro::testkit
