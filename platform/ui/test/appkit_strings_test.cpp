// String tables: every table of the language folder, the language from the locale or the override, a
// missing key as the key, a missing folder as the empty text.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testkit/tempdir.h"
#include "velkaro_ui/appkit/strings.h"

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

namespace {

// Holds a language override for one scope, also when a test leaves early. The former override is
// not saved, so guards should not be nested.
struct LanguageGuard {
    explicit LanguageGuard(const std::string& language) { appkit::SetLanguageOverride(language); }
    ~LanguageGuard() { appkit::SetLanguageOverride(""); }
};

// The ASSERT macros return from the function they stand in, which therefore has to be void. A
// failed write ends this helper and marks the test failed, but the caller goes on.
void makeBundle(const TempDir& dir) {
    std::filesystem::create_directories(dir.file("en.lproj"));
    std::filesystem::create_directories(dir.file("zh-Hans.lproj"));
    // Covers a leading byte order mark, both comment styles, and entries with and without spaces
    // around the equals sign. VELKARO_Q is escaped twice, for C++ and for the table: the file
    // holds backslash sequences that must be read as quotes, a newline and one backslash.
    ASSERT_TRUE(writeFile(dir.file("en.lproj/Localizable.strings"),
                          "\xEF\xBB\xBF/* start */\n\"VELKARO_A\" = \"Alpha\";\n"
                          "// line comment\n\"VELKARO_Q\"=\"say \\\"hi\\\"\\n\\\\\";\n"
                          "\"VELKARO_BOTH\" = \"from Localizable\";\n"));
    // Controls sorts before Localizable, which decides VELKARO_BOTH. The entry without a closing
    // quote stands last, so no good entry follows it.
    ASSERT_TRUE(writeFile(dir.file("en.lproj/Controls.strings"),
                          "\"VELKARO_BTN_OK\" = \"OK\";\n\"VELKARO_BOTH\" = \"from Controls\";\n"
                          "\"VELKARO_BROKEN\" = \"no end\n"));
    // The content is a valid entry, so nothing but the file's extension keeps it out.
    ASSERT_TRUE(writeFile(dir.file("en.lproj/notes.txt"), "\"VELKARO_TXT\" = \"not a table\";\n"));
    // Just one key here, so a lookup of VELKARO_BTN_OK would reveal a fallback to English.
    ASSERT_TRUE(writeFile(dir.file("zh-Hans.lproj/Localizable.strings"), "\"VELKARO_A\" = \"甲\";\n"));
}

}  // namespace

TEST(AppkitStrings, TableLookupByLanguage) {
    TempDir dir;
    makeBundle(dir);
    struct Case {
        const char* language;
        const char* key;
        const char* want;
    } cases[] = {
        {"en", "VELKARO_A", "Alpha"},
        {"en", "VELKARO_Q", "say \"hi\"\n\\"},
        {"en", "VELKARO_BTN_OK", "OK"},                 // a second table of the folder
        {"en", "VELKARO_BOTH", "from Controls"},        // first file in name order wins
        {"en", "VELKARO_BROKEN", "VELKARO_BROKEN"},     // an unterminated entry is not taken
        {"en", "VELKARO_TXT", "VELKARO_TXT"},           // only .strings files are tables
        {"en", "VELKARO_MISSING", "VELKARO_MISSING"},
        {"en", "", ""},
        {"zh-Hans", "VELKARO_A", "甲"},
        {"zh-Hans", "VELKARO_BTN_OK", "VELKARO_BTN_OK"},  // no fallback to another language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        // Made anew in each pass, so the override ends with its case.
        LanguageGuard language(c.language);
        EXPECT_EQ(appkit::LocalizedStringFromTable(c.key, dir.path()), c.want);
        // The same lookup again through the main bundle. That folder is state of the whole
        // process, so it must not stay on the temporary one: the locale test below expects the
        // default.
        appkit::SetMainBundleResourceFolder(dir.path());
        EXPECT_EQ(appkit::LocalizedString(c.key), c.want);
        appkit::SetMainBundleResourceFolder("");
    }
}

TEST(AppkitStrings, MissingFolderGivesEmptyText) {
    TempDir dir;
    // The folder is not created, which differs from an existing folder without tables: there the
    // key comes back.
    EXPECT_EQ(appkit::LocalizedStringFromTable("VELKARO_A", dir.file("absent")), "");
    EXPECT_EQ(appkit::LocalizedStringFromTable("VELKARO_A", ""), "");
    // A folder without the language's tables is still a bundle: the key comes back.
    EXPECT_EQ(appkit::LocalizedStringFromTable("VELKARO_A", dir.path()), "VELKARO_A");
}

TEST(AppkitStrings, LanguageFromLocaleAndDefaultFolder) {
    const char* saved = std::getenv("LC_ALL");
    // Copied before the loop because setenv may invalidate the pointer from getenv. The pointer
    // itself is kept to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    // Chinese locales give zh-Hans whatever their region, so zh_TW does too; the other locales
    // listed give en.
    struct Case {
        const char* locale;
        const char* want;
    } cases[] = {
        {"zh_CN.UTF-8", "zh-Hans"}, {"zh_TW", "zh-Hans"}, {"zh", "zh-Hans"},
        {"en_US.UTF-8", "en"},      {"de_DE", "en"},      {"C", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(appkit::PreferredLanguage(), c.want);
        // The override is the language the locale does not give, so getting c.want below would
        // mean it was ignored. The std::string makes this a comparison of text, not of pointers.
        LanguageGuard override(c.want == std::string("en") ? "zh-Hans" : "en");
        EXPECT_NE(appkit::PreferredLanguage(), c.want);
    }
    if (saved) {
        setenv("LC_ALL", savedValue.c_str(), 1);
    } else {
        // A variable that was unset is removed again instead of being left empty.
        unsetenv("LC_ALL");
    }
    const std::string folder = appkit::MainBundleResourceFolder();
    // These checks look at the path's text alone, so the folder need not exist.
    EXPECT_EQ(std::filesystem::path(folder).filename(), "Resources");
    EXPECT_TRUE(std::filesystem::path(folder).is_absolute()) << folder;
}
