// The settings-file writer: sets key=value inside a section of an INI file, creating the file or the section
// when it is missing.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "brinx/base/base_func.h"
#include "privatefiles/private_files.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The key of a key line: the trimmed text before its first "=".
bool lineKey(const std::string& line, std::string& key) {
    const std::string t = trim(line);
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    return true;
}

bool validUtf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// A line as written back: at most 511 bytes.
constexpr size_t kMaxLineBytes = 511;

}  // namespace

bool isSectionString(const std::string& line) {
    const std::string t = trim(line);
    return !t.empty() && t.front() == '[' && t.back() == ']';
}

bool isCommentString(const std::string& line) {
    const std::string t = trim(line);
    return !t.empty() && (t.front() == ';' || t.back() == '#');
}

bool isKeyValueString(const std::string& line) { return trim(line).find('=') != std::string::npos; }

bool isSection(const std::string& line, const std::string& name) {
    if (!isSectionString(line)) return false;
    const std::string t = trim(line);
    if (t.size() < 2) return false;
    return trim(t.substr(1, t.size() - 2)) == name;
}

std::string modifyKeyValueStringWithName(const std::string& key, const std::string& value, const std::string& line) {
    std::string k;
    if (lineKey(line, k) && k == key) return key + "=" + value;
    return trim(line);
}

namespace brinx {

bool writeStringToIniFileWithSection(const std::string& section, const std::string& key, const std::string& value,
                                     const std::string& file) {
    if (!validUtf8(section) || !validUtf8(key) || !validUtf8(value) || !validUtf8(file)) return false;
    if (section.empty() || key.empty() || file.empty()) return false;
    // A line break in any of them would write lines of the caller's making (a forged section or key).
    for (const std::string* part : {&section, &key, &value}) {
        if (part->find_first_of("\r\n") != std::string::npos) return false;
    }

    // Through the user's files' one way: one the user wrote open to others is narrowed to them alone.
    FILE* f = privatefiles::OpenStream(file.c_str(), "r+b");
    // A first save has no file yet: it is created, never truncated when it appeared meanwhile.
    if (f == nullptr && errno == ENOENT) f = privatefiles::OpenStream(file.c_str(), "w+bx");
    if (f == nullptr) return false;
    std::string content;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, got);
    if (ferror(f)) {
        fclose(f);
        return false;
    }

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        const size_t lf = content.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, lf - start));
        start = lf + 1;
    }

    const std::string keyLine = key + "=" + value;
    std::string out;
    bool inSection = false;
    bool found = false;
    bool written = false;
    bool ok = true;
    auto emit = [&](const std::string& line) {
        if (line.size() > kMaxLineBytes) ok = false;
        out += line;
        out += '\n';
    };
    for (const std::string& raw : lines) {
        if (!validUtf8(raw)) {
            ok = false;
            break;
        }
        std::string line = raw;
        if (isSectionString(line)) {
            if (found && !written) {
                emit(keyLine);
                written = true;
            }
            inSection = isSection(line, section);
            if (inSection) found = true;
        } else if (inSection && trim(line).find('=') != std::string::npos) {
            line = modifyKeyValueStringWithName(key, value, line);
            std::string k;
            if (lineKey(line, k) && k == key) written = true;
        }
        emit(line);
        if (!ok) break;
    }
    if (ok && found && !written) emit(keyLine);
    // A missing section is added at the end, so that a save never answers true without writing.
    if (ok && !found) {
        emit("[" + section + "]");
        emit(keyLine);
    }
    if (!ok) {
        fclose(f);
        return false;
    }

    bool done = fseek(f, 0, SEEK_SET) == 0 && fwrite(out.data(), 1, out.size(), f) == out.size() && fflush(f) == 0 &&
                ftruncate(fileno(f), static_cast<off_t>(out.size())) == 0;
    if (fclose(f) != 0) done = false;
    return done;
}

}  // namespace brinx
