// INI files held in memory as their lines: reading, look-ups, changes, checking and saving.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "publiclib/zorp_ini.h"
#include "publiclib_internal.h"

namespace {

constexpr uint32_t kInitialLines = 200;
constexpr uint32_t kGrowLines = 50;
constexpr size_t kMaxLine = 511;

enum Kind { kComment = 0, kEmpty = 1, kSection = 2, kKey = 3, kBlank = 4, kInvalid = 5 };

bool blankOrTab(char c) { return c == ' ' || c == '\t'; }
bool whiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The kind of a line, decided on its first character after leading blanks and tabs; 170 for an empty line.
ZORP_RESULT kindOf(const char* line, Kind* kind) {
    if (line[0] == '\0') {
        return ZORP_INI_ERR_PARA;
    }
    const char* p = line;
    while (blankOrTab(*p)) {
        ++p;
    }
    if (*p == '#' || *p == ';') {
        *kind = kComment;
    } else if (*p == '\n' || *p == '\r') {
        *kind = kEmpty;
    } else if (*p == '[') {
        *kind = kSection;
    } else if (std::strchr(line, '=') != nullptr) {
        *kind = kKey;
    } else if (*p == '\0') {
        *kind = kBlank;
    } else {
        *kind = kInvalid;
    }
    return ZORP_INI_OK;
}

// kindOf for the look-ups, which stop at a line that is none of the known kinds.
ZORP_RESULT validKindOf(const char* line, Kind* kind) {
    const ZORP_RESULT rc = kindOf(line, kind);
    if (rc != ZORP_INI_OK) {
        return rc;
    }
    return *kind == kInvalid ? ZORP_INI_ERR_INVALID_LINE : ZORP_INI_OK;
}

std::string trimmed(const char* from, const char* to) {
    while (from < to && blankOrTab(*from)) {
        ++from;
    }
    while (to > from && whiteSpace(to[-1])) {
        --to;
    }
    return std::string(from, to);
}

struct Section {
    std::string name;
    std::string comment;
    bool hasComment = false;
};

ZORP_RESULT parseSection(const char* line, Section& out) {
    if (std::strlen(line) <= 2) {
        return ZORP_INI_ERR_SECTION_LINE;
    }
    const char* open = std::strchr(line, '[');
    const char* close = open != nullptr ? std::strchr(open, ']') : nullptr;
    if (close == nullptr) {
        return ZORP_INI_ERR_SECTION_LINE;
    }
    out.name = trimmed(open + 1, close);
    if (out.name.empty()) {
        return ZORP_INI_ERR_SECTION_LINE;
    }
    const char* q = close + 1;
    const char* r = q;
    while (*r == ' ' || *r == '\r' || *r == '\n') {
        ++r;
    }
    out.hasComment = false;
    if (*r == '\0') {
        return ZORP_INI_OK;
    }
    // Text after "]" must be a comment: a blank and a semicolon (the blank may be the last one skipped).
    const char* pair = std::strstr(r > q ? r - 1 : r, " ;");
    if (pair == nullptr) {
        return ZORP_INI_ERR_INVALID_LINE;
    }
    out.comment = trimmed(pair + 2, pair + std::strlen(pair));
    out.hasComment = true;
    return ZORP_INI_OK;
}

struct KeyLine {
    std::string key;
    std::string value;  // empty: absent
    std::string comment;
    bool hasComment = false;
};

// The first double quote after p that has no backslash right before it.
const char* unescapedQuote(const char* p) {
    for (; *p != '\0'; ++p) {
        if (*p == '"' && p[-1] != '\\') {
            return p;
        }
    }
    return nullptr;
}

ZORP_RESULT parseKey(const char* line, KeyLine& out) {
    const char* eq = std::strchr(line, '=');
    if (eq == nullptr) {
        return ZORP_INI_ERR_KEY_NAME;
    }
    out.key = trimmed(line, eq);
    if (out.key.empty()) {
        return ZORP_INI_ERR_KEY_NAME;
    }
    const char* v = eq + 1;
    while (blankOrTab(*v)) {
        ++v;
    }
    const char* end = v + std::strlen(v);
    const char* valueEnd = end;
    out.hasComment = false;
    for (const char* search = v; search != nullptr && *search != '\0';) {
        const char* semi = std::strchr(search, ';');
        if (semi == nullptr || semi[-1] != ' ') {
            break;  // no comment on this line
        }
        if (const char* quote = unescapedQuote(semi + 1)) {
            search = quote + 1;  // the semicolon stands inside a quoted string
            continue;
        }
        // The comment may start right where the value starts ("key= ;note"): the value is then empty.
        valueEnd = semi - 1 < v ? v : semi - 1;
        out.comment = trimmed(semi + 1, end);
        out.hasComment = true;
        break;
    }
    while (valueEnd > v && whiteSpace(valueEnd[-1])) {
        --valueEnd;
    }
    out.value.assign(v, valueEnd);
    return ZORP_INI_OK;
}

bool sameName(const std::string& a, const char* b) { return ZORP_StriCmp(a.c_str(), b) == 0; }

char* heapCopy(const std::string& s) {
    char* p = PUBLICLIB_ALLOC(char, s.size() + 1);
    if (p != nullptr) {
        std::memcpy(p, s.data(), s.size());
    }
    return p;
}

// The section found the way every look-up finds it: the last one of that name, with the range of its lines.
struct Found {
    bool found = false;
    uint32_t line = 0;      // the section line
    uint32_t rangeEnd = 0;  // the last line of its range
};

ZORP_RESULT findSection(const ZORP_INI_S* r, const char* name, Found& out) {
    uint32_t rangeEnd = r->lineCount - 1;
    for (uint32_t i = r->lineCount; i-- > 0;) {
        const char* line = r->lines[i];
        if (line == nullptr) {
            continue;
        }
        Kind kind;
        ZORP_RESULT rc = validKindOf(line, &kind);
        if (rc != ZORP_INI_OK) {
            return rc;
        }
        if (kind == kKey) {
            KeyLine k;
            if ((rc = parseKey(line, k)) != ZORP_INI_OK) {
                return rc;
            }
        } else if (kind == kSection) {
            Section s;
            if ((rc = parseSection(line, s)) != ZORP_INI_OK) {
                return rc;
            }
            if (sameName(s.name, name)) {
                out = {true, i, rangeEnd};
                return ZORP_INI_OK;
            }
            rangeEnd = i - 1;
        }
    }
    out.found = false;
    return ZORP_INI_OK;
}

// The last key line of that name in a section's range, from its last line up; -1 when there is none.
ZORP_RESULT findKey(const ZORP_INI_S* r, const Found& s, const char* key, long* index, KeyLine* parsed) {
    *index = -1;
    for (uint32_t i = s.rangeEnd; i > s.line; --i) {
        const char* line = r->lines[i];
        if (line == nullptr) {
            continue;
        }
        Kind kind;
        ZORP_RESULT rc = validKindOf(line, &kind);
        if (rc != ZORP_INI_OK) {
            return rc;
        }
        if (kind != kKey) {
            continue;
        }
        KeyLine k;
        if ((rc = parseKey(line, k)) != ZORP_INI_OK) {
            return rc;
        }
        if (sameName(k.key, key)) {
            *index = static_cast<long>(i);
            *parsed = k;
            return ZORP_INI_OK;
        }
    }
    return ZORP_INI_OK;
}

ZORP_RESULT canonical(std::string& out, const char* format, const std::string& a, const std::string& b = {},
                      const std::string& c = {}) {
    char buf[kMaxLine + 2];
    const int n = std::snprintf(buf, sizeof buf, format, a.c_str(), b.c_str(), c.c_str());
    if (n < 0 || static_cast<size_t>(n) > kMaxLine) {
        return ZORP_INI_ERR_PARA;
    }
    // A line break inside a name or value would split the line in the file and smuggle in lines of its own.
    if (std::strpbrk(std::string(buf, static_cast<size_t>(n) - 1).c_str(), "\r\n") != nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    out.assign(buf, static_cast<size_t>(n));
    return ZORP_INI_OK;
}

ZORP_RESULT keyLine(std::string& out, const std::string& key, const std::string& value, const KeyLine* old) {
    const bool comment = old != nullptr && old->hasComment;
    if (!value.empty()) {
        return comment ? canonical(out, "%s=%s ;%s\n", key, value, old->comment) : canonical(out, "%s=%s\n", key, value);
    }
    return comment ? canonical(out, "%s= ;%s\n", key, old->comment) : canonical(out, "%s=\n", key);
}

// Makes room for one more entry.
bool ensureRoom(ZORP_INI_S* r) {
    if (r->lineCount + 1 < r->capacity) {
        return true;
    }
    const uint32_t capacity = r->capacity + kGrowLines;
    char** lines = PUBLICLIB_ALLOC(char*, sizeof(char*) * capacity);
    if (lines == nullptr) {
        return false;
    }
    if (r->lines != nullptr) {
        std::memcpy(lines, r->lines, sizeof(char*) * r->lineCount);
        PUBLICLIB_FREE(r->lines);
    }
    r->lines = lines;
    r->capacity = capacity;
    return true;
}

// Inserts a line at index (reusing a deleted entry there), moving later lines down.
ZORP_RESULT insertLine(ZORP_INI_S* r, uint32_t index, const std::string& text) {
    char* line = heapCopy(text);
    if (line == nullptr) {
        return ZORP_INI_ERR_NO_MEMORY;
    }
    if (index < r->lineCount && r->lines[index] == nullptr) {
        r->lines[index] = line;
    } else {
        if (!ensureRoom(r)) {
            PUBLICLIB_FREE(line);
            return ZORP_INI_ERR_NO_MEMORY;
        }
        std::memmove(&r->lines[index + 1], &r->lines[index], sizeof(char*) * (r->lineCount - index));
        r->lines[index] = line;
        ++r->lineCount;
    }
    r->modified = 1;
    return ZORP_INI_OK;
}

void deleteLine(ZORP_INI_S* r, uint32_t index) {
    PUBLICLIB_FREE(r->lines[index]);
    r->lines[index] = nullptr;
    if (r->physicalLines > 0) {
        --r->physicalLines;
    }
    r->modified = 1;
}

// ---- Reading logical lines ----

class LineReader {
public:
    explicit LineReader(FILE* f) : f_(f) {}

    // One logical line into line; 130 at the end of the file, 140 for a line above 511 bytes, 80 for a failed step
    // back.
    ZORP_RESULT next(std::string& line, uint32_t* physical) {
        line.clear();
        *physical = 1;
        for (;;) {
            int c = ZORP_Fgetc(f_);
            if (c == EOF) {
                break;
            }
            if (c == '\\') {
                const int c2 = ZORP_Fgetc(f_);
                if (c2 == EOF) {
                    continue;  // a backslash right before the end of the file is dropped
                }
                if (c2 == '\n' || c2 == '\r') {
                    ZORP_RESULT rc = finishBreak(c2, nullptr);
                    if (rc != ZORP_INI_OK) {
                        return rc;
                    }
                    ++*physical;
                    continue;
                }
                line += '\\';
                if (line.size() >= kMaxLine + 1) {
                    return ZORP_INI_ERR_LINE_LONG;
                }
                c = c2;
            }
            line += static_cast<char>(c);
            if (line.size() >= kMaxLine + 1) {
                return ZORP_INI_ERR_LINE_LONG;
            }
            if (c == '\n' || c == '\r') {
                ZORP_RESULT rc = finishBreak(c, &line);
                if (rc != ZORP_INI_OK) {
                    return rc;
                }
                return ZORP_INI_OK;
            }
        }
        if (line.empty()) {
            return ZORP_INI_ERR_EMPTY;
        }
        // A last line without a line break gets a carriage return.
        line += '\r';
        return ZORP_INI_OK;
    }

private:
    // After a line break c: its other half (LF CR or CR LF) belongs to it, any other character is put back.
    ZORP_RESULT finishBreak(int c, std::string* line) {
        const int c2 = ZORP_Fgetc(f_);
        if (c2 == EOF) {
            return ZORP_INI_OK;
        }
        if ((c == '\n' && c2 == '\r') || (c == '\r' && c2 == '\n')) {
            if (line != nullptr) {
                *line += static_cast<char>(c2);
            }
            return ZORP_INI_OK;
        }
        return ZORP_Fseek(f_, -1, SEEK_CUR) == 0 ? ZORP_INI_OK : ZORP_INI_ERR_NO_MEMORY;
    }

    FILE* f_;
};

ZORP_RESULT getFileContent(const char* path, ZORP_INI_S* record) {
    std::memset(record, 0, sizeof *record);
    FILE* f = ZORP_Fopen(path, "r");
    if (f == nullptr) {
        return ZORP_INI_ERR_OPEN;
    }
    record->lines = PUBLICLIB_ALLOC(char*, sizeof(char*) * kInitialLines);
    if (record->lines == nullptr) {
        ZORP_Fclose(f);
        return ZORP_INI_ERR_NO_MEMORY;
    }
    record->capacity = kInitialLines;
    LineReader reader(f);
    std::string line;
    ZORP_RESULT rc;
    uint32_t physical = 0;
    while ((rc = reader.next(line, &physical)) == ZORP_INI_OK) {
        char* copy = heapCopy(line);
        if (copy == nullptr || !ensureRoom(record)) {
            PUBLICLIB_FREE(copy);
            rc = ZORP_INI_ERR_NO_MEMORY;
            break;
        }
        record->lines[record->lineCount++] = copy;
        record->physicalLines += physical;
    }
    ZORP_Fclose(f);
    if (rc != ZORP_INI_ERR_EMPTY) {
        ZORP_IniFreeIniStruct(record);
        return rc;
    }
    return ZORP_INI_OK;
}

// ---- Saving ----

// Writes one line; lines of 80 bytes or more go out in continued pieces of 78 (or 79) bytes.
bool writeLine(FILE* f, const char* line) {
    size_t left = std::strlen(line);
    const char* p = line;
    while (left >= 80) {
        size_t piece = 78;
        int high = 0;
        for (size_t i = 0; i < 78; ++i) {
            if (static_cast<unsigned char>(p[i]) & 0x80) {
                ++high;
            }
        }
        if (high % 2 == 1) {
            piece = 79;  // so that a two-byte character is not cut
        }
        // The rest must not start with a carriage return: right after the continuation's line feed the reader takes
        // it as the other half of that line break, and the line loses it (or, in a file of bare carriage returns,
        // runs on into the next line).
        if (p[piece] == '\r') {
            --piece;
            if ((static_cast<unsigned char>(p[piece]) & 0x80) != 0) {
                --piece;  // keep a two-byte character whole
            }
        }
        // A piece must not end in a backslash, or the reader would take it with the continuation's backslash.
        size_t cut = piece;
        while (cut > 1 && p[cut - 1] == '\\') {
            --cut;
        }
        if (p[cut - 1] != '\\') {
            piece = cut;
        }
        if (ZORP_Fwrite(p, 1, piece, f) != piece || ZORP_Fwrite("\\\n", 1, 2, f) != 2) {
            return false;
        }
        p += piece;
        left -= piece;
    }
    return left == 0 || ZORP_Fwrite(p, 1, left, f) == left;
}

// Whether a canonical line comes back from a saved file as it was meant: written as save writes it and read as
// a file is read, it must give exactly this one logical line, of the kind it was made as, and with the same name
// (and value). A value ending in a backslash, a section name holding "]", a key holding "=", a value holding
// " ;" or a name or value with leading or trailing blanks would not.
bool readsBack(const std::string& line, const std::string& name, const std::string* value) {
    char* written = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&written, &size);
    if (out == nullptr) {
        return false;
    }
    bool ok = writeLine(out, line.c_str());
    ok = std::fclose(out) == 0 && ok;
    std::string text(written != nullptr ? written : "", size);
    std::free(written);
    if (!ok || text.empty()) {
        return false;
    }
    FILE* in = fmemopen(text.data(), text.size(), "r");
    if (in == nullptr) {
        return false;
    }
    LineReader reader(in);
    std::string back;
    std::string rest;
    uint32_t physical = 0;
    ok = reader.next(back, &physical) == ZORP_INI_OK && back == line &&
         reader.next(rest, &physical) == ZORP_INI_ERR_EMPTY;
    std::fclose(in);
    Kind kind = kInvalid;
    if (!ok || kindOf(line.c_str(), &kind) != ZORP_INI_OK) {
        return false;
    }
    if (value == nullptr) {
        Section section;
        return kind == kSection && parseSection(line.c_str(), section) == ZORP_INI_OK && section.name == name;
    }
    KeyLine key;
    return kind == kKey && parseKey(line.c_str(), key) == ZORP_INI_OK && key.key == name && key.value == *value;
}

ZORP_RESULT save(const char* path, ZORP_INI_S* record) {
    if (record->modified != 1) {
        return ZORP_INI_OK;
    }
    if (path == nullptr || path[0] == '\0') {
        return ZORP_INI_ERR_EMPTY;
    }
    // The temporary file sits beside the file: only a full stop in the file's own name starts its extension.
    std::string base(path);
    const size_t slash = base.rfind('/');
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        base.erase(dot);
    }
    const std::string temp = base + std::to_string(ZORP_GetSystemTime()) + ".ibk";
    // Created only if nothing (not even a link) is there yet.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == EEXIST ? ZORP_INI_ERR_WRITE : ZORP_INI_ERR_SAVE;
    }
    FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
        ::close(fd);
        ZORP_Remove(temp.c_str());
        return ZORP_INI_ERR_SAVE;
    }
    bool ok = true;
    for (uint32_t i = 0; ok && i < record->lineCount; ++i) {
        if (record->lines[i] != nullptr) {
            ok = writeLine(f, record->lines[i]);
        }
    }
    // On the disk before the name moves over, so that a crash leaves the old file or the whole new one.
    ok = std::fflush(f) == 0 && ::fsync(fd) == 0 && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        ZORP_Remove(temp.c_str());
        return ZORP_INI_ERR_WRITE;
    }
    // One step: the path names the old file until it names the new one.
    if (ZORP_Rename(temp.c_str(), path) != 0) {
        ZORP_Remove(temp.c_str());
        return ZORP_INI_ERR_SAVE;
    }
    return ZORP_INI_OK;
}

// ---- Checking ----

ZORP_RESULT checkSection(const char* line) {
    if (line[0] != '[') {
        return ZORP_INI_ERR_SECTION_LINE;
    }
    const char* close = std::strchr(line, ']');
    if (close == nullptr || close == line + 1 || line[1] == ' ' || line[1] == '\t') {
        return ZORP_INI_ERR_SECTION_LINE;
    }
    if (std::memchr(line + 1, '[', static_cast<size_t>(close - line - 1)) != nullptr) {
        return ZORP_INI_ERR_SECTION_LINE;
    }
    const char* p = close + 1;
    while (whiteSpace(*p)) {
        ++p;
    }
    if (*p == '\0') {
        return ZORP_INI_OK;
    }
    if (*p == ';' && blankOrTab(p[-1])) {
        return ZORP_INI_OK;
    }
    return ZORP_INI_ERR_SECTION_LINE;
}

bool endOfValue(char c) { return c == '\0' || c == '\r' || c == '\n'; }

ZORP_RESULT checkKey(const char* line) {
    const char* eq = std::strchr(line, '=');
    const std::string key = trimmed(line, eq);
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) {
        return ZORP_INI_ERR_KEY_NAME;
    }
    const char* p = eq + 1;
    while (blankOrTab(*p)) {
        ++p;
    }
    if (*p == ';') {
        return blankOrTab(p[-1]) ? ZORP_INI_OK : ZORP_INI_ERR_SEMICOLON;
    }
    if (*p == ',') {
        return ZORP_INI_ERR_WRITE;  // an empty first item
    }
    bool inComment = false;
    for (; !endOfValue(*p); ++p) {
        if (*p == '"' && !inComment) {
            const char* q = p + 1;
            while (!endOfValue(*q) && !(*q == '"' && q[-1] != '\\')) {
                ++q;
            }
            if (*q != '"') {
                return ZORP_INI_ERR_WRITE;  // an unterminated quote
            }
            p = q;
        } else if (*p == ';' && !inComment) {
            if (!blankOrTab(p[-1])) {
                return ZORP_INI_ERR_SEMICOLON;
            }
            inComment = true;
        } else if (*p == ',') {
            // Items are separated by a comma and at least one blank or tab; the check runs into the comment too.
            if (!blankOrTab(p[1])) {
                return ZORP_INI_ERR_WRITE;
            }
            const char* q = p + 1;
            while (blankOrTab(*q)) {
                ++q;
            }
            if (endOfValue(*q) || *q == ',' || *q == ';') {
                return ZORP_INI_ERR_WRITE;
            }
        }
    }
    return ZORP_INI_OK;
}

template <typename F>
ZORP_RESULT guarded(F f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ZORP_INI_ERR_NO_MEMORY;
    }
}

bool usable(const ZORP_INI_S* r) { return r != nullptr && r->lines != nullptr; }

ZORP_RESULT makeList(const ZORP_INI_S* r, uint32_t* count, char*** list, const char* section) {
    *count = 0;
    *list = nullptr;
    char** out = PUBLICLIB_ALLOC(char*, sizeof(char*) * (r->lineCount + 1));
    if (out == nullptr) {
        return ZORP_INI_ERR_NO_MEMORY;
    }
    uint32_t n = 0;
    ZORP_RESULT rc = ZORP_INI_OK;
    uint32_t from = 0;
    uint32_t to = r->lineCount;
    if (section != nullptr) {
        Found s;
        rc = findSection(r, section, s);
        if (rc == ZORP_INI_OK && !s.found) {
            rc = ZORP_INI_ERR_NO_SECTION;
        }
        from = s.line + 1;
        to = s.rangeEnd + 1;
    }
    for (uint32_t i = from; rc == ZORP_INI_OK && i < to; ++i) {
        const char* line = r->lines[i];
        Kind kind;
        if (line == nullptr || kindOf(line, &kind) != ZORP_INI_OK) {
            continue;
        }
        std::string name;
        if (section == nullptr && kind == kSection) {
            Section s;
            rc = parseSection(line, s);
            name = s.name;
        } else if (section != nullptr && kind == kKey) {
            KeyLine k;
            rc = parseKey(line, k);
            name = k.key;
        } else {
            continue;
        }
        if (rc == ZORP_INI_OK && (out[n] = heapCopy(name)) == nullptr) {
            rc = ZORP_INI_ERR_NO_MEMORY;
        }
        if (rc == ZORP_INI_OK) {
            ++n;
        }
    }
    if (rc == ZORP_INI_OK && n == 0) {
        rc = section == nullptr ? ZORP_INI_ERR_NO_SECTION : ZORP_INI_ERR_NO_KEY;
    }
    if (rc != ZORP_INI_OK) {
        ZORP_IniFreeList(out);
        return rc;
    }
    *count = n;
    *list = out;
    return ZORP_INI_OK;
}

}  // namespace

extern "C" ZORP_RESULT ZORP_IniGetFileContent(const char* path, ZORP_INI_S* record) {
    if (path == nullptr || record == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    return guarded([&] { return getFileContent(path, record); });
}

extern "C" ZORP_RESULT ZORP_IniSaveFileContent(const char* path, ZORP_INI_S* record) {
    if (record == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    ZORP_RESULT rc = guarded([&] { return save(path, record); });
    ZORP_IniFreeIniStruct(record);
    return rc;
}

extern "C" void ZORP_IniFreeIniStruct(ZORP_INI_S* record) {
    if (record == nullptr) {
        return;
    }
    if (record->lines != nullptr) {
        for (uint32_t i = 0; i < record->lineCount; ++i) {
            PUBLICLIB_FREE(record->lines[i]);
        }
        PUBLICLIB_FREE(record->lines);
    }
    std::memset(record, 0, sizeof *record);
}

extern "C" ZORP_RESULT ZORP_IniGetKeyValue(const ZORP_INI_S* record, const char* section, const char* key,
                                           char** value) {
    if (!usable(record) || section == nullptr || key == nullptr || value == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    *value = nullptr;
    if (record->lineCount == 0) {
        return ZORP_INI_ERR_EMPTY;
    }
    return guarded([&]() -> ZORP_RESULT {
        Found s;
        ZORP_RESULT rc = findSection(record, section, s);
        if (rc != ZORP_INI_OK) {
            return rc;
        }
        if (!s.found) {
            return ZORP_INI_ERR_NO_SECTION;
        }
        long index = -1;
        KeyLine k;
        if ((rc = findKey(record, s, key, &index, &k)) != ZORP_INI_OK) {
            return rc;
        }
        if (index < 0) {
            return ZORP_INI_ERR_NO_KEY;
        }
        if (!k.value.empty() && (*value = heapCopy(k.value)) == nullptr) {
            return ZORP_INI_ERR_NO_MEMORY;
        }
        return ZORP_INI_OK;
    });
}

extern "C" ZORP_RESULT ZORP_IniSetKeyValue(ZORP_INI_S* record, const char* section, const char* key,
                                           const char* value) {
    if (!usable(record) || section == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    return guarded([&]() -> ZORP_RESULT {
        Found s;
        ZORP_RESULT rc = record->lineCount != 0 ? findSection(record, section, s) : ZORP_INI_OK;
        if (rc != ZORP_INI_OK) {
            return rc;
        }
        const std::string newValue = value != nullptr ? value : "";
        if (s.found) {
            if (key == nullptr) {
                return ZORP_INI_ERR_PARA;
            }
            long index = -1;
            KeyLine old;
            if ((rc = findKey(record, s, key, &index, &old)) != ZORP_INI_OK) {
                return rc;
            }
            std::string line;
            if (index >= 0) {
                if ((rc = keyLine(line, old.key, newValue, &old)) != ZORP_INI_OK) {
                    return rc;
                }
                if (!readsBack(line, old.key, &newValue)) {
                    return ZORP_INI_ERR_PARA;
                }
                char* copy = heapCopy(line);
                if (copy == nullptr) {
                    return ZORP_INI_ERR_NO_MEMORY;
                }
                PUBLICLIB_FREE(record->lines[index]);
                record->lines[index] = copy;
                record->modified = 1;
                return ZORP_INI_OK;
            }
            if ((rc = keyLine(line, key, newValue, nullptr)) != ZORP_INI_OK) {
                return rc;
            }
            if (!readsBack(line, key, &newValue)) {
                return ZORP_INI_ERR_PARA;
            }
            // Right after the section's last line; a deleted entry there takes the new line.
            uint32_t last = s.rangeEnd;
            while (last > s.line && record->lines[last] == nullptr) {
                --last;
            }
            return insertLine(record, last + 1, line);
        }
        std::string sectionLine;
        std::string line;
        if ((rc = canonical(sectionLine, "[%s]\n", section)) != ZORP_INI_OK ||
            (key != nullptr && (rc = keyLine(line, key, newValue, nullptr)) != ZORP_INI_OK)) {
            return rc;
        }
        if (!readsBack(sectionLine, section, nullptr) || (key != nullptr && !readsBack(line, key, &newValue))) {
            return ZORP_INI_ERR_PARA;
        }
        if ((rc = insertLine(record, record->lineCount, sectionLine)) != ZORP_INI_OK) {
            return rc;
        }
        return key != nullptr ? insertLine(record, record->lineCount, line) : ZORP_INI_OK;
    });
}

extern "C" ZORP_RESULT ZORP_IniGetSectionList(const ZORP_INI_S* record, uint32_t* count, char*** list) {
    if (!usable(record) || count == nullptr || list == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    if (record->lineCount == 0) {
        return ZORP_INI_ERR_EMPTY;
    }
    return guarded([&] { return makeList(record, count, list, nullptr); });
}

extern "C" ZORP_RESULT ZORP_IniGetKeyList(const ZORP_INI_S* record, const char* section, uint32_t* count,
                                          char*** list) {
    if (!usable(record) || section == nullptr || count == nullptr || list == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    if (record->lineCount == 0) {
        return ZORP_INI_ERR_EMPTY;
    }
    return guarded([&] { return makeList(record, count, list, section); });
}

extern "C" void ZORP_IniFreeList(char** list) {
    if (list == nullptr) {
        return;
    }
    for (char** p = list; *p != nullptr; ++p) {
        PUBLICLIB_FREE(*p);
    }
    PUBLICLIB_FREE(list);
}

namespace {

// Walks the lines from the first, calling visit(index, inMatchingSection) for every line inside a section of that
// name (the section line itself included); returns whether such a section was met.
template <typename Visit>
ZORP_RESULT eachInSection(ZORP_INI_S* r, const char* section, bool* matched, Visit visit) {
    bool inside = false;
    *matched = false;
    for (uint32_t i = 0; i < r->lineCount; ++i) {
        const char* line = r->lines[i];
        Kind kind;
        if (line == nullptr || kindOf(line, &kind) != ZORP_INI_OK) {
            continue;
        }
        if (kind == kSection) {
            Section s;
            inside = parseSection(line, s) == ZORP_INI_OK && sameName(s.name, section);
            *matched = *matched || inside;
        }
        if (inside) {
            visit(i, kind);
        }
    }
    return ZORP_INI_OK;
}

}  // namespace

extern "C" ZORP_RESULT ZORP_IniDelSection(ZORP_INI_S* record, const char* section) {
    if (!usable(record) || section == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    return guarded([&]() -> ZORP_RESULT {
        bool matched = false;
        eachInSection(record, section, &matched, [&](uint32_t i, Kind) { deleteLine(record, i); });
        return matched ? ZORP_INI_OK : ZORP_INI_ERR_NO_SECTION;
    });
}

extern "C" ZORP_RESULT ZORP_IniDelKey(ZORP_INI_S* record, const char* section, const char* key) {
    if (!usable(record) || section == nullptr || key == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    return guarded([&]() -> ZORP_RESULT {
        bool matched = false;
        bool deleted = false;
        eachInSection(record, section, &matched, [&](uint32_t i, Kind kind) {
            KeyLine k;
            if (kind == kKey && parseKey(record->lines[i], k) == ZORP_INI_OK && sameName(k.key, key)) {
                deleteLine(record, i);
                deleted = true;
            }
        });
        if (!matched) {
            return ZORP_INI_ERR_NO_SECTION;
        }
        return deleted ? ZORP_INI_OK : ZORP_INI_ERR_NO_KEY;
    });
}

extern "C" ZORP_RESULT ZORP_IniCheckFile(const ZORP_INI_S* record, uint32_t* lineNumber) {
    if (!usable(record) || lineNumber == nullptr) {
        return ZORP_INI_ERR_PARA;
    }
    if (record->lineCount == 0) {
        return ZORP_INI_ERR_EMPTY;
    }
    return guarded([&]() -> ZORP_RESULT {
        bool sectionSeen = false;
        for (uint32_t i = 0; i < record->lineCount; ++i) {
            const char* line = record->lines[i];
            if (line == nullptr) {
                continue;
            }
            Kind kind;
            ZORP_RESULT rc = kindOf(line, &kind);
            if (rc == ZORP_INI_OK) {
                switch (kind) {
                    case kInvalid: rc = ZORP_INI_ERR_INVALID_LINE; break;
                    case kSection:
                        rc = checkSection(line);
                        sectionSeen = true;
                        break;
                    case kKey: rc = sectionSeen ? checkKey(line) : ZORP_INI_ERR_KEY_OUTSIDE; break;
                    default: break;
                }
            }
            if (rc != ZORP_INI_OK) {
                *lineNumber = i + 1;
                return rc;
            }
        }
        return ZORP_INI_OK;
    });
}
