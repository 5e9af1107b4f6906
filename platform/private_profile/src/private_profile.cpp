// The private-profile calls over a small INI reader and writer. Each call reads the whole file, so a
// change made by another process between two calls is seen; writes replace the file in one rename, so a
// reader never sees half a file.
#include "private_profile/private_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_string.h"
#include "hexdigit/hex_digit.h"
#include "privatefiles/private_files.h"

namespace {

// Parses a settings file into classified lines, answers reads from them, and for writes edits the
// lines and turns them back into text. A read goes from load() through the find helpers to strings
// that deliver() cuts to the caller's buffer or toInt() turns into a number. A write must pass
// writable() before writeProfile() edits the lines and calls save(). The helpers take no lock: the
// exported calls hold this one mutex from load to save. It is not recursive, so an exported call
// must not call another while holding it.
std::mutex& profileMutex() {
    static std::mutex m;
    return m;
}

// A carriage return is not a blank here, so parseLine() has to take it off before trimming.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    // b and e bound the part to keep. For text made only of blanks b runs up to e, and the result
    // is empty.
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Folds only A to Z. Bytes of multi-byte UTF-8 characters are compared as they are, so accented
// letters must match in case.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One line of the file, both as found and as parsed. save() writes raw and ignores name and value,
// so a change to a line must replace the whole Line, as writeProfile() does with a fresh
// parseLine().
struct Line {
    enum Kind { Blank, Comment, Section, Value };
    std::string raw;  // without its line end
    Kind kind = Blank;
    std::string name;
    // Trimmed but still in its quotes; lookup() takes those off.
    std::string value;
};

// Gives every text a kind and refuses none, so a malformed line survives a rewrite of the file
// through raw.
Line parseLine(std::string raw) {
    // save() adds the line end itself, so a "\r" left in raw would be doubled in a "\r\n" file.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line l;
    l.raw = raw;
    const std::string t = trim(raw);
    if (t.empty()) return l;
    if (t[0] == ';') {
        l.kind = Line::Comment;
    } else if (t[0] == '[') {
        l.kind = Line::Section;
        const size_t close = t.find(']');
        // For "[ab] x" the bracket is at 3, so two characters from position 1 give "ab"; the rest
        // lives on in raw only. Without a closing bracket the whole remainder is the name.
        l.name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        l.kind = Line::Value;
        // The first '=' splits the line: "k==v" gives the name "k" and the value "=v". A line with
        // no '=' is a key with an empty value.
        const size_t eq = t.find('=');
        l.name = trim(t.substr(0, eq));
        if (eq != std::string::npos) l.value = trim(t.substr(eq + 1));
    }
    return l;
}

struct Profile {
    std::vector<Line> lines;
    // The ending save() puts after each line; a file with no "\r\n" in it, or a new one, gets
    // "\n".
    std::string eol = "\n";
};

// nullopt when the file exists but cannot be read; an empty profile when it does not exist.
std::optional<Profile> load(const char* file) {
    Profile p;
    struct stat st;
    if (stat(file, &st) != 0) {
        // A missing file counts as empty, so a write can create it. Any other error must stay a
        // failure: treated as empty, the file would be replaced by just the new key.
        if (errno == ENOENT) return p;
        return std::nullopt;
    }
    // Checked before opening, since opening a pipe for reading could block while the process-wide
    // lock is held.
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    if (text.find("\r\n") != std::string::npos) p.eol = "\r\n";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack its line end. A file that does end in one yields no extra empty
        // line, because pos then equals the size and the loop stops.
        if (nl == std::string::npos) nl = text.size();
        p.lines.push_back(parseLine(text.substr(pos, nl - pos)));
        pos = nl + 1;
    }
    return p;
}

// Writes a sibling file and renames it over the original, keeping the original's permission bits (0600 for a new
// file).
bool save(const char* file, const Profile& p) {
    std::string text;
    for (const Line& l : p.lines) {
        text += l.raw;
        text += p.eol;
    }
    std::string target(file);
    char resolved[PATH_MAX];
    // Follows symbolic links, so the rename replaces the file a link points to and not the link.
    // It fails for a file that does not exist yet, and the given path is then used.
    if (realpath(file, resolved) != nullptr) target = resolved;
    // A new settings file is the user's alone; an existing one keeps its owner's bits, and no one else's (one the
    // user wrote by hand open to others becomes theirs alone).
    mode_t mode = privatefiles::kFileMode;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) mode = privatefiles::Narrowed(st.st_mode);
    // In the same folder as the target, because rename() works only within one file system. The
    // process id keeps two processes from writing the same temporary file.
    const std::string tmp = target + ".tmp" + std::to_string(getpid());
    const int fd = privatefiles::Open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from done; an interrupted
        // call is simply repeated.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The bits are set before the rename, so the file never appears under its real name with other
    // ones.
    if (ok && fchmod(fd, mode) != 0) ok = false;
    // close() can report a late write error, so it has to succeed before the old file is replaced.
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    // After any failure the original is still in place, and only the temporary file has to go.
    if (!ok) unlink(tmp.c_str());
    return ok;
}

// Index of the first section line called name, or npos.
size_t findSection(const Profile& p, const std::string& name) {
    // Stops at the first match, which is what makes the first of two equal sections count.
    for (size_t i = 0; i < p.lines.size(); ++i) {
        if (p.lines[i].kind == Line::Section && sameName(p.lines[i].name, name)) return i;
    }
    return std::string::npos;
}

// One past the last line of the section that starts at header.
size_t sectionEnd(const Profile& p, size_t header) {
    // Gives the number of lines when no other header follows, so the result serves as the end of a
    // half-open range.
    size_t i = header + 1;
    while (i < p.lines.size() && p.lines[i].kind != Line::Section) ++i;
    return i;
}

size_t findKey(const Profile& p, size_t header, const std::string& key) {
    // The search stops at the next header, so an equal key in another section is not found. Values
    // above the first header belong to no section and are never reached.
    const size_t end = sectionEnd(p, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (p.lines[i].kind == Line::Value && sameName(p.lines[i].name, key)) return i;
    }
    return std::string::npos;
}

std::string unquote(const std::string& v) {
    // Needs two characters, so that a lone quote is not taken as its own partner. Only the outer
    // pair goes: "'a'" in double quotes gives 'a' in single ones.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// What a read call answers before it is cut to the caller's buffer.
struct Answer {
    // Tells deliver() which cutting rule applies: names each with a zero, or one plain value.
    bool list = false;
    std::vector<std::string> items;  // the list's names, or the one value
};

// A null section or key asks for a list and otherwise a value is looked up. The value form always
// returns exactly one item, because the default stands in for whatever is missing.
Answer lookup(const char* section, const char* key, const char* def, const char* file) {
    Answer a;
    const std::optional<Profile> p = load(file);
    if (section == nullptr || key == nullptr) {
        a.list = true;
        // An unreadable file gives an empty list here, and the default in the value form below.
        if (!p) return a;
        if (section == nullptr) {
            for (const Line& l : p->lines) {
                if (l.kind == Line::Section) a.items.push_back(l.name);
            }
        } else {
            const size_t h = findSection(*p, section);
            if (h != std::string::npos) {
                const size_t end = sectionEnd(*p, h);
                for (size_t i = h + 1; i < end; ++i) {
                    if (p->lines[i].kind == Line::Value) a.items.push_back(p->lines[i].name);
                }
            }
        }
        return a;
    }
    if (p) {
        const size_t h = findSection(*p, section);
        if (h != std::string::npos) {
            const size_t k = findKey(*p, h, key);
            if (k != std::string::npos) {
                a.items.push_back(unquote(p->lines[k].value));
                return a;
            }
        }
    }
    // The default loses its trailing blanks only; leading blanks and quotes stay, unlike with a
    // value from the file.
    std::string d = def ? def : "";
    while (!d.empty() && isBlank(d.back())) d.pop_back();
    a.items.push_back(d);
    return a;
}

// Copies an answer into a buffer of characters C, with the cutting rules of the read call.
template <class C>
uint32_t deliver(const std::vector<std::basic_string<C>>& items, bool list, C* out, uint32_t size) {
    if (!list) {
        const std::basic_string<C>& v = items.empty() ? std::basic_string<C>() : items[0];
        // size - 1 cannot wrap, because the exported calls turn away a size of 0. "hello" with
        // size 4 gives "hel" and returns 3.
        const size_t n = v.size() < size - 1 ? v.size() : size - 1;
        std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), out);
        out[n] = 0;
        return static_cast<uint32_t>(n);
    }
    // One place has no room for two zeros, and size - 2 below would wrap around.
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    size_t pos = 0;
    for (const auto& item : items) {
        // One place is kept for the list's closing zero. With size 8, "abc" takes places 0 to 3;
        // "defg" would need 4 + 5 = 9, more than 7, so room is 2, "de" follows, two zeros close
        // the list and 6 is returned.
        if (pos + item.size() + 1 > size - 1) {
            // Cut: as much as fits, then the two ending zeros. The names before may already fill the
            // buffer up to its last place.
            const size_t room = pos < size - 2 ? size - 2 - pos : 0;
            std::copy(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(room), out + pos);
            out[size - 2] = 0;
            out[size - 1] = 0;
            return size - 2;
        }
        std::copy(item.begin(), item.end(), out + pos);
        pos += item.size();
        out[pos++] = 0;
    }
    out[pos] = 0;
    if (pos == 0) return 0;
    // Counts each name's own zero but not the closing one: "abc" and "de" give 7.
    return static_cast<uint32_t>(pos);
}

// The trimmed value lines of the first section called section.
std::vector<std::string> sectionLines(const char* section, const char* file) {
    std::vector<std::string> items;
    const std::optional<Profile> p = load(file);
    if (!p) return items;
    const size_t h = findSection(*p, section);
    if (h == std::string::npos) return items;
    const size_t end = sectionEnd(*p, h);
    for (size_t i = h + 1; i < end; ++i) {
        // Taken from raw and not put together from name and value, so quotes and the blanks around
        // '=' come through unchanged.
        if (p->lines[i].kind == Line::Value) items.push_back(trim(p->lines[i].raw));
    }
    return items;
}

// Null counts as having no line break, since a null key or value is a valid request to remove
// something.
bool hasLineBreak(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

// Names and values that would change the file's structure if written are refused.
bool writable(const char* section, const char* key, const char* value) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    const std::string s = trim(section);
    // A ']' inside the name would end the header early, and the section would read back under a
    // shorter name.
    if (s.empty() || s.find(']') != std::string::npos) return false;
    if (key != nullptr) {
        const std::string k = trim(key);
        // Written out, the key "a=b" would read back as key "a", and one starting with '[' or ';'
        // would turn into a header or a comment.
        if (k.empty() || k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';') return false;
    }
    return true;
}

int writeProfile(const char* section, const char* key, const char* value, const char* file) {
    std::optional<Profile> p = load(file);
    // An unreadable file is left alone instead of being overwritten with only the new entry.
    if (!p) return 0;
    const std::string sect = trim(section);
    const size_t h = findSection(*p, sect);
    if (key == nullptr) {
        // Nothing to remove counts as success, and the file is not touched; the same holds for a
        // missing key below.
        if (h == std::string::npos) return 1;
        // Runs from the header up to the next one, so the comments and blank lines in between go
        // too.
        p->lines.erase(p->lines.begin() + static_cast<std::ptrdiff_t>(h),
                       p->lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(*p, h)));
        return save(file, *p) ? 1 : 0;
    }
    const std::string k = trim(key);
    if (value == nullptr) {
        if (h == std::string::npos) return 1;
        const size_t at = findKey(*p, h, k);
        if (at == std::string::npos) return 1;
        p->lines.erase(p->lines.begin() + static_cast<std::ptrdiff_t>(at));
        return save(file, *p) ? 1 : 0;
    }
    // Parsed from its written form, so raw, name and value agree. writable() has ruled out keys
    // that would make this anything but a value line.
    Line l = parseLine(k + "=" + value);
    if (h == std::string::npos) {
        // The header must go in before the value, or the value would fall into the section above
        // it.
        p->lines.push_back(parseLine("[" + sect + "]"));
        p->lines.push_back(l);
    } else {
        const size_t at = findKey(*p, h, k);
        if (at != std::string::npos) {
            // The new line takes the old one's place, so the order of the file stays; the key is
            // now spelled as the caller gave it.
            p->lines[at] = l;
        } else {
            // After the section's last value, so that comments and blank lines before the next section stay
            // with it.
            size_t pos = h + 1;
            const size_t end = sectionEnd(*p, h);
            for (size_t i = h + 1; i < end; ++i) {
                if (p->lines[i].kind == Line::Value) pos = i + 1;
            }
            // With "[a]", "x=1", a blank line and "[b]", pos is 1 + 1 = 2, right after "x=1". A
            // section without values gets the line directly under its header.
            p->lines.insert(p->lines.begin() + static_cast<std::ptrdiff_t>(pos), l);
        }
    }
    return save(file, *p) ? 1 : 0;
}

// Reads as far as the digits go and never fails: "12abc" gives 12, and text without a leading
// number gives 0.
unsigned toInt(const std::string& v) {
    size_t i = 0;
    while (i < v.size() && isBlank(v[i])) ++i;
    bool negative = false;
    // The comparison uses the sign character before i moves past it; a '+' is skipped and leaves
    // negative false.
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    unsigned base = 10;
    // The prefix comes after the sign, so "-0x1F" is read as minus 31.
    if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    unsigned result = 0;
    for (; i < v.size(); ++i) {
        const int d = hexdigit::Value(v[i]);
        // The digit helper also knows a to f, so the base check is what stops a decimal number at
        // such a letter.
        if (d < 0 || static_cast<unsigned>(d) >= base) break;
        result = result * base + static_cast<unsigned>(d);  // wraps like the 32-bit original
    }
    // Unsigned subtraction gives the two's-complement form without signed overflow: 31 becomes
    // 4294967265.
    return negative ? 0u - result : result;
}

// UTF-32 to UTF-8; null stays null.
struct Narrow {
    // Null is remembered apart from the text, because a null section, key or value means something
    // else than an empty one.
    explicit Narrow(const wchar_t* w) : null(w == nullptr) {
        if (w != nullptr) {
            brinx::Bytes b;
            brinx::wstringToUtf8(brinx::iwstr(w), b);
            text.assign(b.c_str() ? b.c_str() : "", b.size());
        }
    }
    // Points into text, so the Narrow object must outlive every use of the pointer.
    const char* get() const { return null ? nullptr : text.c_str(); }
    bool null;
    std::string text;
};

std::wstring widen(const std::string& s) {
    std::wstring w;
    brinx::utf8ToWstring(brinx::istr(s), w);
    return w;
}

}  // namespace

extern "C" uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out,
                                             uint32_t size, const char* file) {
    // Checked before the try block, since the handler writes to out[0] and needs a buffer with at
    // least one place.
    if (out == nullptr || size == 0 || file == nullptr) return 0;
    try {
        std::lock_guard<std::mutex> g(profileMutex());
        const Answer a = lookup(section, key, def, file);
        return deliver<char>(a.items, a.list, out, size);
    } catch (...) {
        // Exceptions, such as a failed allocation, must not leave a C function; the caller gets an
        // empty result instead.
        out[0] = 0;
        return 0;
    }
}

extern "C" uint32_t GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                                             wchar_t* out, uint32_t size, const wchar_t* file) {
    if (out == nullptr || size == 0 || file == nullptr) return 0;
    try {
        const Narrow s(section), k(key), d(def), f(file);
        std::lock_guard<std::mutex> g(profileMutex());
        const Answer a = lookup(s.get(), k.get(), d.get(), f.get());
        std::vector<std::wstring> items;
        // Widened before deliver() cuts, so size counts wide characters and a cut cannot split a
        // UTF-8 sequence.
        for (const std::string& item : a.items) items.push_back(widen(item));
        return deliver<wchar_t>(items, a.list, out, size);
    } catch (...) {
        out[0] = 0;
        return 0;
    }
}

extern "C" uint32_t GetPrivateProfileSectionA(const char* section, char* out, uint32_t size, const char* file) {
    if (section == nullptr || out == nullptr || size == 0 || file == nullptr) return 0;
    try {
        std::lock_guard<std::mutex> g(profileMutex());
        // Always delivered as a list, so even a single line ends in two zeros when size leaves
        // room for them.
        return deliver<char>(sectionLines(section, file), true, out, size);
    } catch (...) {
        out[0] = 0;
        return 0;
    }
}

extern "C" uint32_t GetPrivateProfileSectionW(const wchar_t* section, wchar_t* out, uint32_t size,
                                              const wchar_t* file) {
    if (section == nullptr || out == nullptr || size == 0 || file == nullptr) return 0;
    try {
        const Narrow s(section), f(file);
        std::vector<std::wstring> items;
        {
            std::lock_guard<std::mutex> g(profileMutex());
            // The lock covers only reading and converting; deliver() then works on the local items
            // alone.
            for (const std::string& item : sectionLines(s.get(), f.get())) items.push_back(widen(item));
        }
        return deliver<wchar_t>(items, true, out, size);
    } catch (...) {
        out[0] = 0;
        return 0;
    }
}

extern "C" unsigned GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return static_cast<unsigned>(def);
    try {
        std::lock_guard<std::mutex> g(profileMutex());
        // Passes an empty default, so that a missing key shows up as an empty item and def can be
        // returned as a number. Quotes are already gone, so a quoted 42 reads as 42.
        const Answer a = lookup(section, key, "", file);
        // A missing key and an empty value both give the default.
        if (a.items.empty() || a.items[0].empty()) return static_cast<unsigned>(def);
        return toInt(a.items[0]);
    } catch (...) {
        return static_cast<unsigned>(def);
    }
}

extern "C" unsigned GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int def,
                                          const wchar_t* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return static_cast<unsigned>(def);
    try {
        const Narrow s(section), k(key), f(file);
        // Takes no lock here, as the narrow call locks the same mutex and a second lock by this
        // thread would deadlock.
        return GetPrivateProfileIntA(s.get(), k.get(), def, f.get());
    } catch (...) {
        return static_cast<unsigned>(def);
    }
}

extern "C" int WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                          const char* file) {
    if (section == nullptr || file == nullptr || file[0] == 0) return 0;
    if (!writable(section, key, value)) return 0;
    try {
        // Held over the load, the edit and the save, so that another thread's change cannot fall
        // between them and be lost.
        std::lock_guard<std::mutex> g(profileMutex());
        return writeProfile(section, key, value, file);
    } catch (...) {
        return 0;
    }
}

extern "C" int WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                          const wchar_t* file) {
    if (section == nullptr || file == nullptr) return 0;
    try {
        const Narrow s(section), k(key), v(value), f(file);
        // The checks for an empty path and for names that cannot be written are left to the narrow
        // call, which also does the locking.
        return WritePrivateProfileStringA(s.get(), k.get(), v.get(), f.get());
    } catch (...) {
        return 0;
    }
}
