/*
 * Looks up translated texts in the .strings files of a language folder, such as
 * Resources/en.lproj, and gives back the key itself when no entry exists. A lookup picks the
 * resource folder and the language, then fetches the merged table for that folder, which is parsed
 * on first use and kept. The public functions take one mutex that guards the overrides and the
 * cache; the helpers ending in Locked count on it being held and must not take it again.
 */
#include "velkaro_ui/appkit/strings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "app_bundle/app_bundle.h"
#include "velkaro_ui/system.h"

namespace appkit {
namespace {

namespace fs = std::filesystem;
using Table = std::map<std::string, std::string>;

std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::string& languageOverride() {
    static std::string s;
    return s;
}
std::string& mainFolderOverride() {
    static std::string s;
    return s;
}
// Tables read so far, by language folder path.
std::map<std::string, Table>& cache() {
    static std::map<std::string, Table> c;
    return c;
}

// Reads one quoted text at text[i] (the opening quote), undoing the escapes; false when unterminated.
bool readQuoted(const std::string& text, size_t& i, std::string& out) {
    out.clear();
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += e; break;  // \" \\ and anything else stand for themselves
        }
    }
    return false;
}

void skipBlanksAndComments(const std::string& text, size_t& i) {
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            const size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else {
            return;
        }
    }
}

// Adds the entries of one table; a malformed entry ends the reading of that file, keeping what came before.
void parseTable(const std::string& text, Table& table) {
    // Starts after a UTF-8 byte order mark, which would otherwise fail the test for an opening
    // quote and leave the file without entries.
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string key, value;
    for (;;) {
        skipBlanksAndComments(text, i);
        if (i >= text.size() || text[i] != '"' || !readQuoted(text, i, key)) return;
        skipBlanksAndComments(text, i);
        if (i >= text.size() || text[i] != '=') return;
        ++i;
        skipBlanksAndComments(text, i);
        if (i >= text.size() || text[i] != '"' || !readQuoted(text, i, value)) return;
        skipBlanksAndComments(text, i);
        if (i >= text.size() || text[i] != ';') return;
        ++i;
        // emplace keeps the entry already there, so the first definition of a key wins, within a
        // file and across the files of a folder.
        table.emplace(key, value);
    }
}

const Table& tablesOf(const std::string& languageFolder) {
    auto found = cache().find(languageFolder);
    if (found != cache().end()) return found->second;
    // The entry is made before reading, so a missing or empty folder is remembered as an empty
    // table and files added later are not picked up. The returned reference stays valid as the
    // cache grows, since std::map does not move its elements.
    Table& table = cache()[languageFolder];
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(languageFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".strings" && it->is_regular_file(ec)) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting settles which file wins for a duplicate key:
    // a.strings is read before b.strings.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        parseTable(text, table);
    }
    return table;
}

// The mask drops the region bits and keeps the primary language: 0x0804 & 0x3FF gives 0x04, so
// that id selects zh-Hans.
std::string languageLocked() {
    if (!languageOverride().empty()) return languageOverride();
    // The locale's primary language (LC_ALL, LC_MESSAGES, LANG) as the layer reads it; 0x04 is Chinese.
    return (ui::GetSystemDefaultLangID() & 0x3FF) == 0x04 ? "zh-Hans" : "en";
}

std::string lookupLocked(const std::string& key, const std::string& resourceFolder) {
    if (key.empty()) return key;
    const Table& table = tablesOf(resourceFolder + "/" + languageLocked() + ".lproj");
    auto it = table.find(key);
    return it == table.end() ? key : it->second;
}

std::string mainFolderLocked() {
    if (!mainFolderOverride().empty()) return mainFolderOverride();
    char dir[4096];
    if (app_bundle_resource_path(dir, sizeof dir) < 0) return "Resources";
    return std::string(dir) + "/Resources";
}

}  // namespace

std::string LocalizedString(const std::string& key) {
    std::lock_guard<std::mutex> g(lock());
    return lookupLocked(key, mainFolderLocked());
}

std::string LocalizedStringFromTable(const std::string& key, const std::string& resourceFolder) {
    std::error_code ec;
    // An unusable folder gives an empty string, while a non-empty key missing from a real folder
    // comes back as the key, so callers can tell the two apart.
    if (resourceFolder.empty() || !fs::is_directory(resourceFolder, ec)) return std::string();
    std::lock_guard<std::mutex> g(lock());
    return lookupLocked(key, resourceFolder);
}

std::string PreferredLanguage() {
    std::lock_guard<std::mutex> g(lock());
    return languageLocked();
}

std::string MainBundleResourceFolder() {
    std::lock_guard<std::mutex> g(lock());
    return mainFolderLocked();
}

// Cached tables need no clearing: they are stored by folder path, and the next lookup builds its
// path with the new language.
void SetLanguageOverride(const std::string& language) {
    std::lock_guard<std::mutex> g(lock());
    languageOverride() = language;
}

void SetMainBundleResourceFolder(const std::string& folder) {
    std::lock_guard<std::mutex> g(lock());
    mainFolderOverride() = folder;
}

}  // namespace appkit
