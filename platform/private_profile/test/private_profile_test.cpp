/*
 * Checks the private-profile calls against real INI files, through the returned text and counts as
 * well as the exact bytes and mode bits left on disk. Each test makes its own temporary directory
 * and passes the full file path to each call, so no file is shared between tests. Reading tests
 * lay down a fixture with known line ends and compare what comes back; writing tests call first
 * and then read the raw file. ASSERT guards steps that later lines build on, EXPECT lets the
 * remaining checks run.
 */
#include "private_profile/private_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// The buffer starts as all 'X' and has one byte more than the call is told of, so the zero found
// at buf[n] must have been written by the call, and a count equal to size still indexes inside the
// vector.
std::string get(const char* section, const char* key, const char* def, const std::string& file, uint32_t size = 256) {
    std::vector<char> buf(size + 1, 'X');
    const uint32_t n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
    EXPECT_EQ(buf[n], 0);
    return std::string(buf.data(), n);
}

TEST(PrivateProfile, ReadsValuesAsTheProfileCallsDo) {
    TempDir dir;
    const std::string f = dir.file("a.ini");
    // Quotes are removed only as a matching pair, and blanks inside them survive: Quoted gives two
    // blanks, "a b" and a blank, while half keeps its lone opening quote. The line before the
    // first header belongs to no section.
    ASSERT_TRUE(writeFile(f,
                          "top=ignored\r\n"
                          "[Service]\r\n"
                          "; comment=1\r\n"
                          "  loglevel =  700  \r\n"
                          "Quoted=\"  a b \"\r\n"
                          "single='x'\r\n"
                          "half=\"x\r\n"
                          "empty=\r\n"
                          "loglevel=800\r\n"
                          "[ other ]\r\n"
                          "loglevel=1\r\n"
                          "[service]\r\n"
                          "late=1\r\n"));
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* want;
    } cases[] = {
        {"Service", "loglevel", "d", "700"},  // first of two equal keys, blanks trimmed
        {"SERVICE", "LOGLEVEL", "d", "700"},  // names match without regard to case
        {"Service", "Quoted", "d", "  a b "},
        {"Service", "single", "d", "x"},
        {"Service", "half", "d", "\"x"},
        {"Service", "empty", "d", ""},
        {"other", "loglevel", "d", "1"},
        {"Service", "late", "def  ", "def"},  // only the first equal section counts; default trimmed
        {"Service", "comment", nullptr, ""},
        {"none", "top", "dflt", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(get(c.section, c.key, c.def, f), c.want);
    }
    // A file that does not exist reads like a missing key: the default comes back.
    EXPECT_EQ(get("Service", "x", "fallback", dir.file("missing.ini")), "fallback");
}

TEST(PrivateProfile, CutsLongValuesAndLists) {
    TempDir dir;
    const std::string f = dir.file("a.ini");
    ASSERT_TRUE(writeFile(f, "[s]\nk=" + std::string(300, 'v') + "\nk2=1\n[t]\n"));
    // With room for 255 characters, 254 of the 300 are kept and the last place goes to the ending
    // zero.
    EXPECT_EQ(get("s", "k", "", f, 255), std::string(254, 'v'));

    char list[64];
    uint32_t n = GetPrivateProfileStringA("s", nullptr, nullptr, list, sizeof list, f.c_str());
    // A null key lists the section's key names, each with its own zero: "k" takes 2 and "k2" takes
    // 3, so 5. The further zero that closes the list is not counted, which is why six characters
    // are compared next.
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(list, 6), std::string("k\0k2\0\0", 6));
    // A null section lists the section names instead. Comparing n + 1 characters with a
    // five-character string also pins n to 4.
    n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, list, sizeof list, f.c_str());
    EXPECT_EQ(std::string(list, n + 1), std::string("s\0t\0\0", 5));
    // A list that does not fit ends in two zeros and answers size - 2.
    n = GetPrivateProfileStringA("s", nullptr, nullptr, list, 4, f.c_str());
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(list, 4), std::string("k\0\0\0", 4));
    // With size 0 there is no room even for a zero, so the answer is 0.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", list, 0, f.c_str()), 0u);

    // Buffers that end exactly after a name, or inside one, with names still to come.
    struct Cut {
        const char* section;  // null: the section list
        uint32_t size;
        const char* want;     // size characters
        // A cut list answers size - 2, even when the cut falls inside a name: size 5 leaves "k", a
        // zero and the first letter of "k2", so 3. Size 6 holds the whole list and answers 5, that
        // is size - 1.
        uint32_t n;
    } cuts[] = {
        {"s", 2, "\0\0", 0},        {"s", 3, "k\0\0", 1},        {"s", 5, "k\0k\0\0", 3},
        {"s", 6, "k\0k2\0\0", 5},  {nullptr, 3, "s\0\0", 1},    {nullptr, 4, "s\0\0\0", 2},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(sections)") + " size " + std::to_string(c.size));
        // Eight guard bytes follow the part the call may use; they must still be 'X' afterwards.
        std::vector<char> buf(c.size + 8, 'X');
        EXPECT_EQ(GetPrivateProfileStringA(c.section, nullptr, nullptr, buf.data(), c.size, f.c_str()), c.n);
        EXPECT_EQ(std::string(buf.data(), c.size), std::string(c.want, c.size));
        EXPECT_EQ(std::string(buf.data() + c.size, 8), std::string(8, 'X'));  // nothing written beyond
    }
}

TEST(PrivateProfile, ReadsIntegers) {
    TempDir dir;
    const std::string f = dir.file("a.ini");
    // The default 9 is for a missing key (zz) or an empty value (f). Text without leading digits
    // (e) gives 0 instead, and digits count up to the first other character, so 12abc is 12.
    ASSERT_TRUE(writeFile(f, "[s]\na=42\nb= -5\nc=0x1F\nd=12abc\ne=abc\nf=\n"));
    struct Case {
        const char* key;
        // The result is unsigned, so -5 is expected as its wrapped value, 4294967291 with 32 bits.
        unsigned want;
    } cases[] = {{"a", 42}, {"b", static_cast<unsigned>(-5)}, {"c", 31}, {"d", 12}, {"e", 0}, {"f", 9}, {"zz", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrivateProfileIntA("s", c.key, 9, f.c_str()), c.want);
    }
}

TEST(PrivateProfile, WritesReplacesAndRemoves) {
    TempDir dir;
    const std::string f = dir.file("w.ini");
    // A missing file is created.
    ASSERT_NE(WritePrivateProfileStringA("s", "a", "1", f.c_str()), 0);
    ASSERT_NE(WritePrivateProfileStringA("s", "b", "2", f.c_str()), 0);
    ASSERT_NE(WritePrivateProfileStringA("t", "c", "3", f.c_str()), 0);
    EXPECT_EQ(readFile(f), "[s]\na=1\nb=2\n[t]\nc=3\n");
    // The section and key are found without regard to case; the replaced line takes the caller's
    // spelling, "A=9", while the header stays "[s]".
    ASSERT_NE(WritePrivateProfileStringA("S", "A", "9", f.c_str()), 0);
    // A null value removes the key's line; a null key, further down, removes the section with its
    // header.
    ASSERT_NE(WritePrivateProfileStringA("s", "b", nullptr, f.c_str()), 0);
    EXPECT_EQ(readFile(f), "[s]\nA=9\n[t]\nc=3\n");
    ASSERT_NE(WritePrivateProfileStringA("s", nullptr, nullptr, f.c_str()), 0);
    EXPECT_EQ(readFile(f), "[t]\nc=3\n");
    // Removing what is not there succeeds and changes nothing.
    EXPECT_NE(WritePrivateProfileStringA("none", "k", nullptr, f.c_str()), 0);
    EXPECT_EQ(readFile(f), "[t]\nc=3\n");
}

TEST(PrivateProfile, WritingKeepsOtherLinesAndLineEnds) {
    TempDir dir;
    const std::string f = dir.file("w.ini");
    ASSERT_TRUE(writeFile(f, "; head\r\n[s]\r\na = 1 ; kept\r\n\r\n; about t\r\n[t]\r\nx=1\r\n"));
    chmod(f.c_str(), 0644);
    ASSERT_NE(WritePrivateProfileStringA("s", "b", "2", f.c_str()), 0);
    // The new key goes straight after the section's last entry, before the blank line and the
    // comment that leads into [t], and its line ends in \r\n like the rest.
    EXPECT_EQ(readFile(f), "; head\r\n[s]\r\na = 1 ; kept\r\nb=2\r\n\r\n; about t\r\n[t]\r\nx=1\r\n");
    // One the user wrote open to others (as a shell's mask leaves it) is theirs alone once written.
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    chmod(f.c_str(), 0400);
    // A mode without write permission does not stop the owner's update.
    ASSERT_NE(WritePrivateProfileStringA("s", "c", "3", f.c_str()), 0);
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u) << "the owner's own bits are kept";
    // A file the call makes is the user's alone, whatever the process's mask lets through.
    const mode_t mask = umask(0);
    const std::string fresh = dir.file("fresh.ini");
    const bool written = WritePrivateProfileStringA("s", "a", "1", fresh.c_str()) != 0;
    // The mask belongs to the whole process, so it is put back before the ASSERT, which would
    // leave the test early on failure and let mask 0 reach later tests.
    umask(mask);
    ASSERT_TRUE(written);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PrivateProfile, RefusesWhatWouldChangeTheFileStructure) {
    TempDir dir;
    const std::string f = dir.file("w.ini");
    ASSERT_TRUE(writeFile(f, "[s]\na=1\n"));
    // Written as given, these would read back as something else: the line break would start an
    // [admin] section, "a=b" would become key a, "[x" a header and ";x" a comment. Empty, blank or
    // null names are refused too.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"s", "a", "1\n[admin]\npw=x"}, {"s", "a=b", "1"}, {"s]", "a", "1"}, {"s", "[x", "1"},
        {"s", ";x", "1"},               {"", "a", "1"},    {nullptr, "a", "1"}, {"s", " ", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, f.c_str()), 0);
    }
    EXPECT_EQ(readFile(f), "[s]\na=1\n");
    // Missing parent directories are not created; the write fails.
    EXPECT_EQ(WritePrivateProfileStringA("s", "a", "1", dir.file("no/such/dir.ini").c_str()), 0);
}

TEST(PrivateProfile, WideFormsConvertUtf8) {
    TempDir dir;
    const std::wstring f = std::wstring(dir.path().begin(), dir.path().end()) + L"/w\u00e9.ini";
    ASSERT_NE(WritePrivateProfileStringW(L"Se\u00e7", L"k", L"\u4e2d\u6587", f.c_str()), 0);
    EXPECT_EQ(readFile(dir.file("w\xc3\xa9.ini")), "[Se\xc3\xa7]\nk=\xe4\xb8\xad\xe6\x96\x87\n");
    wchar_t buf[16];
    // The count is in wide characters: 2 here, though the file holds six bytes for the value.
    EXPECT_EQ(GetPrivateProfileStringW(L"Se\u00e7", L"k", L"", buf, 16, f.c_str()), 2u);
    EXPECT_EQ(std::wstring(buf), L"\u4e2d\u6587");
    ASSERT_NE(WritePrivateProfileStringW(L"n", L"i", L"77", f.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileIntW(L"n", L"i", 0, f.c_str()), 77u);
}

}  // namespace

namespace {

TEST(PrivateProfile, ReadsWholeSectionsInFileOrder) {
    TempDir dir;
    const std::string f = dir.file("s.ini");
    ASSERT_TRUE(writeFile(f, "[SERVER]\r\n a=x \r\n; c=no\r\nb=y\r\n\r\na=z\r\nk==v\r\nnoequals\r\n[OTHER]\r\nq=1\r\n"
                             "[server]\r\nlate=1\r\n"));
    char buf[64];
    uint32_t n = GetPrivateProfileSectionA("server", buf, sizeof buf, f.c_str());
    // Both a entries are returned, as is the line without an equals sign, while comments, blank
    // lines and the later [server] section are left out. With a zero after each entry that makes 4
    // + 4 + 4 + 5 + 9 = 26.
    EXPECT_EQ(std::string(buf, n), std::string("a=x\0b=y\0a=z\0k==v\0noequals\0", 26));
    EXPECT_EQ(buf[n], 0);
    // Cut: two ending zeros within the buffer.
    n = GetPrivateProfileSectionA("SERVER", buf, 6, f.c_str());
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 6), std::string("a=x\0\0\0", 6));
    EXPECT_EQ(GetPrivateProfileSectionA("none", buf, sizeof buf, f.c_str()), 0u);
    // An unknown section still leaves an empty list in the buffer, not the text of the call
    // before.
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetPrivateProfileSectionA("SERVER", buf, sizeof buf, dir.file("missing.ini").c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileSectionA(nullptr, buf, sizeof buf, f.c_str()), 0u);
    wchar_t wbuf[64];
    const std::wstring wf(f.begin(), f.end());
    n = GetPrivateProfileSectionW(L"OTHER", wbuf, 64, wf.c_str());
    // The count includes the entry's own zero, hence 4 for "q=1".
    EXPECT_EQ(std::wstring(wbuf, n), std::wstring(L"q=1\0", 4));
}

}  // namespace
