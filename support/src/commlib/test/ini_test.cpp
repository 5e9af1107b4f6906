// INI files: the reader's line rules, look-ups and changes, checking, and saving byte for byte.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_adapter.h"
#include "publiclib/zorp_ini.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

class Ini : public ::testing::Test {
protected:
    void TearDown() override { ZORP_IniFreeIniStruct(&ini); }

    ZORP_RESULT load(const std::string& content) {
        ZORP_IniFreeIniStruct(&ini);
        writeFile(path, content);
        return ZORP_IniGetFileContent(path.c_str(), &ini);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < ini.lineCount; ++i) {
            out.push_back(ini.lines[i] != nullptr ? ini.lines[i] : "<deleted>");
        }
        return out;
    }
    std::string get(const char* section, const char* key, ZORP_RESULT expected = 0) {
        char* value = reinterpret_cast<char*>(1);
        EXPECT_EQ(ZORP_IniGetKeyValue(&ini, section, key, &value), expected) << section << "/" << key;
        std::string s = value != nullptr ? value : "<null>";
        ZORP_MemFreeD(value, __LINE__, __FILE__);
        return s;
    }

    TempDir dir;
    std::string path = dir.file("test.ini");
    ZORP_INI_S ini{};
};

TEST_F(Ini, ReaderLineRules) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
        uint32_t physical;
    };
    const Case cases[] = {
        {"each kind of line break", "a\nb\rc\r\nd\n\re", {"a\n", "b\r", "c\r\n", "d\n\r", "e\r"}, 5},
        {"two equal breaks make two lines", "a\n\nb\r\rc", {"a\n", "\n", "b\r", "\r", "c\r"}, 5},
        {"backslash continuation", "k=one \\\ntwo \\\r\nthree\nx", {"k=one two three\n", "x\r"}, 4},
        {"kept backslashes", "p=C:\\\\dir\\file\\", {"p=C:\\\\dir\\file\r"}, 1},
        {"no break at the end", "[s]", {"[s]\r"}, 1},
        {"empty file", "", {}, 0},
        {"511 bytes with the break", std::string(510, 'x') + "\n", {std::string(510, 'x') + "\n"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(c.content), 0u);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(ini.physicalLines, c.physical);
        EXPECT_EQ(ini.modified, 0u);
    }
    EXPECT_EQ(load(std::string(511, 'x') + "\n"), ZORP_INI_ERR_LINE_LONG);
    EXPECT_EQ(ini.lines, nullptr) << "a failed read releases the record";
    EXPECT_EQ(load(std::string(600, 'y')), ZORP_INI_ERR_LINE_LONG);
    EXPECT_EQ(ZORP_IniGetFileContent(dir.file("missing.ini").c_str(), &ini), ZORP_INI_ERR_OPEN);
    EXPECT_EQ(ZORP_IniGetFileContent(nullptr, &ini), ZORP_INI_ERR_PARA);

    // The array grows past its first 200 entries.
    std::string many;
    for (int i = 0; i < 500; ++i) {
        many += "k" + std::to_string(i) + "=v\n";
    }
    ASSERT_EQ(load("[s]\n" + many), 0u);
    EXPECT_EQ(ini.lineCount, 501u);
    EXPECT_GE(ini.capacity, 502u);
    EXPECT_EQ(get("s", "k499"), "v");
}

TEST_F(Ini, LookUps) {
    ASSERT_EQ(load("# top comment\n"
                   "[Net] ;the network\n"
                   "  Key = value ;note\n"
                   "quoted = \"a ;b\" ;real\n"
                   "semi=a;b\n"
                   "empty=\n"
                   "dup=first\n"
                   "dup=second\n"
                   "\n"
                   "[other]\n"
                   "x=1\n"
                   "[NET]\n"
                   "late=yes\n"),
              0u);
    // The last section of a name is the one used.
    EXPECT_EQ(get("net", "late"), "yes");
    EXPECT_EQ(get("net", "key", ZORP_INI_ERR_NO_KEY), "<null>");
    EXPECT_EQ(get("other", "X"), "1");
    EXPECT_EQ(get("missing", "x", ZORP_INI_ERR_NO_SECTION), "<null>");

    ASSERT_EQ(ZORP_IniDelSection(&ini, "NET"), 0u) << "removes both sections of that name";
    EXPECT_EQ(get("net", "late", ZORP_INI_ERR_NO_SECTION), "<null>");
    EXPECT_EQ(ZORP_IniDelSection(&ini, "net"), ZORP_INI_ERR_NO_SECTION);

    ASSERT_EQ(load("[Net]\n  Key = value ;note\nquoted = \"a ;b\" ;real\nsemi=a;b\nempty=\ndup=first\ndup=second\n"),
              0u);
    EXPECT_EQ(get("NET", "KEY"), "value");
    EXPECT_EQ(get("net", "quoted"), "\"a ;b\"");
    EXPECT_EQ(get("net", "semi"), "a;b");
    EXPECT_EQ(get("net", "empty"), "<null>");
    EXPECT_EQ(get("net", "dup"), "second");
    ASSERT_EQ(load("[s]\nnote= ;only a comment\n"), 0u);
    EXPECT_EQ(get("s", "note"), "<null>");
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "note", "v"), 0u);
    EXPECT_STREQ(ini.lines[1], "note=v ;only a comment\n");
    ASSERT_EQ(load("[Net]\n  Key = value ;note\nquoted = \"a ;b\" ;real\nsemi=a;b\nempty=\ndup=first\ndup=second\n"),
              0u);

    uint32_t count = 0;
    char** list = nullptr;
    ASSERT_EQ(ZORP_IniGetKeyList(&ini, "net", &count, &list), 0u);
    ASSERT_EQ(count, 6u);
    EXPECT_STREQ(list[0], "Key");
    EXPECT_STREQ(list[5], "dup");
    EXPECT_EQ(list[6], nullptr);
    ZORP_IniFreeList(list);

    // Broken lines stop a look-up that meets them.
    ASSERT_EQ(load("[a]\nk=v\njunk\n"), 0u);
    EXPECT_EQ(get("a", "k", ZORP_INI_ERR_INVALID_LINE), "<null>");
    ASSERT_EQ(load("[a]\n = v\n"), 0u);
    EXPECT_EQ(get("a", "k", ZORP_INI_ERR_KEY_NAME), "<null>");
    ASSERT_EQ(load("[ ]\n"), 0u);
    EXPECT_EQ(get("a", "k", ZORP_INI_ERR_SECTION_LINE), "<null>");
    ASSERT_EQ(load("[a] text\n"), 0u);
    EXPECT_EQ(get("a", "k", ZORP_INI_ERR_INVALID_LINE), "<null>");
    ASSERT_EQ(load(""), 0u);
    EXPECT_EQ(get("a", "k", ZORP_INI_ERR_EMPTY), "<null>");
}

TEST_F(Ini, SectionList) {
    ASSERT_EQ(load("[one]\n[two] ;c\n[one]\n"), 0u);
    uint32_t count = 0;
    char** list = nullptr;
    ASSERT_EQ(ZORP_IniGetSectionList(&ini, &count, &list), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(list[0], "one");
    EXPECT_STREQ(list[1], "two");
    EXPECT_STREQ(list[2], "one");
    ZORP_IniFreeList(list);
    ASSERT_EQ(load("k=v\n"), 0u);
    EXPECT_EQ(ZORP_IniGetSectionList(&ini, &count, &list), ZORP_INI_ERR_NO_SECTION);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(load("[s]\n#only a comment\n"), 0u);
    EXPECT_EQ(ZORP_IniGetKeyList(&ini, "s", &count, &list), ZORP_INI_ERR_NO_KEY);
    EXPECT_EQ(ZORP_IniGetKeyList(&ini, "t", &count, &list), ZORP_INI_ERR_NO_SECTION);
    ZORP_IniFreeList(nullptr);
}

TEST_F(Ini, ChangesMakeCanonicalLines) {
    ASSERT_EQ(load("  Key = value ;note\n"
                   "[Net] ;c\n"
                   "  Key = value ;note\n"
                   "bare=x\n"
                   "\n"
                   "[Last]\n"
                   "z=1"),
              0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "net", "KEY", "new"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "net", "bare", nullptr), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "net", "added", "v"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "Fresh", "k", nullptr), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "Only", nullptr, nullptr), 0u);
    EXPECT_EQ(ZORP_IniSetKeyValue(&ini, "net", nullptr, "v"), ZORP_INI_ERR_PARA);
    EXPECT_EQ(ZORP_IniSetKeyValue(&ini, "net", "long", std::string(600, 'v').c_str()), ZORP_INI_ERR_PARA);
    // A line break in a name or value would add lines of its own to the file: refused before anything changes.
    struct Refused {
        const char* section;
        const char* key;
        const char* value;
    };
    for (const Refused& r : {Refused{"net", "KEY", "x\n[admin]\npass=1"}, Refused{"net", "added", "x\r"},
                             Refused{"net", "new\nkey", "v"}, Refused{"Other]\n[x", "k", "v"},
                             Refused{"Other\r", nullptr, nullptr}}) {
        SCOPED_TRACE(std::string(r.section) + "/" + (r.key != nullptr ? r.key : "-"));
        const std::vector<std::string> before = lines();
        EXPECT_EQ(ZORP_IniSetKeyValue(&ini, r.section, r.key, r.value), ZORP_INI_ERR_PARA);
        EXPECT_EQ(lines(), before);
    }
    EXPECT_EQ(ini.modified, 1u);
    EXPECT_EQ(lines(), (std::vector<std::string>{"  Key = value ;note\n", "[Net] ;c\n", "Key=new ;note\n", "bare=\n",
                                                 "\n", "added=v\n", "[Last]\n", "z=1\r", "[Fresh]\n", "k=\n",
                                                 "[Only]\n"}));

    ASSERT_EQ(ZORP_IniDelKey(&ini, "net", "bare"), 0u);
    EXPECT_EQ(ZORP_IniDelKey(&ini, "net", "bare"), ZORP_INI_ERR_NO_KEY);
    EXPECT_EQ(ZORP_IniDelKey(&ini, "nope", "bare"), ZORP_INI_ERR_NO_SECTION);
    EXPECT_EQ(ini.lines[3], nullptr);
    // A deleted entry at the insertion point is reused.
    ASSERT_EQ(ZORP_IniDelKey(&ini, "net", "added"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "net", "again", "1"), 0u);
    EXPECT_STREQ(ini.lines[5], "again=1\n");
    EXPECT_EQ(ini.lineCount, 11u);
}

// What the writer accepts is saved and read back the same; what would not read back the same is refused with 170
// before anything changes, and the rest of the file stays readable.
TEST_F(Ini, SetValuesReadBackAfterSaving) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        ZORP_RESULT result;
    } cases[] = {
        {"plain", "A", "k", "v", 0},
        {"equals sign in value", "A", "k", "a=b", 0},
        {"semicolon without blank", "A", "k", "a;b", 0},
        {"inner backslash", "A", "k", "C:\\dir\\file", 0},
        {"two trailing backslashes", "A", "k", "end\\\\", 0},
        {"long value in pieces", "A", "k", "0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abc\\xyz", 0},
        {"semicolon inside quotes", "A", "k", "\"a ;b\"", 0},
        {"new section", "New", "k", "v", 0},
        {"trailing backslash", "A", "k", "end\\", ZORP_INI_ERR_PARA},
        {"three trailing backslashes", "A", "k", "end\\\\\\", ZORP_INI_ERR_PARA},
        {"trailing backslash in new section", "New", "k", "end\\", ZORP_INI_ERR_PARA},
        {"bracket in section", "A]x", "k", "v", ZORP_INI_ERR_PARA},
        {"bracket in existing-looking section", "B]", "k", "v", ZORP_INI_ERR_PARA},
        {"equals sign in key", "A", "k=j", "v", ZORP_INI_ERR_PARA},
        {"blank semicolon in value", "A", "k", "a ;b", ZORP_INI_ERR_PARA},
        {"leading blanks in value", "A", "k", "  v", ZORP_INI_ERR_PARA},
        {"trailing blank in value", "A", "k", "v ", ZORP_INI_ERR_PARA},
        {"leading blank in key", "A", " k", "v", ZORP_INI_ERR_PARA},
        {"section with leading blank", " S", "k", "v", ZORP_INI_ERR_PARA},
        {"comment-like key", "A", "#k", "v", ZORP_INI_ERR_PARA},
        {"section-like key", "A", "[k", "v", ZORP_INI_ERR_PARA},
        {"tab in value end", "A", "k", "v\t", ZORP_INI_ERR_PARA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load("[A]\nk=old\n[B]\nafter=1\n"), 0u);
        const std::vector<std::string> before = lines();
        ASSERT_EQ(ZORP_IniSetKeyValue(&ini, c.section, c.key, c.value), c.result);
        if (c.result != 0) {
            EXPECT_EQ(lines(), before);
            continue;
        }
        ASSERT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), 0u);
        ASSERT_EQ(ZORP_IniGetFileContent(path.c_str(), &ini), 0u);
        EXPECT_EQ(get(c.section, c.key), c.value) << readFile(path);
        // The lines after it are still there.
        EXPECT_EQ(get("B", "after"), "1") << readFile(path);
        EXPECT_EQ(get("A", "k"), std::string(c.section) == "A" ? c.value : "old");
    }
}

TEST_F(Ini, SaveKeepsUntouchedLinesByteForByte) {
    std::string longLine = "long=" + std::string(195, 'L') + "\n";  // 201 bytes
    const std::string original = "; settings\r\n"
                                 "[main]\r\n"
                                 "  keep = me ;as written\r\n"
                                 "change=old\r\n"
                                 "\tindented=1\n\r"
                                 "continued=a \\\r\n b\r\n" +
                                 longLine + "[tail]\r\nlast=x";
    writeFile(path, original);

    // Unchanged: nothing is written.
    ASSERT_EQ(ZORP_IniGetFileContent(path.c_str(), &ini), 0u);
    ASSERT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), 0u);
    EXPECT_EQ(ini.lines, nullptr) << "the record is released";
    EXPECT_EQ(readFile(path), original);

    ASSERT_EQ(ZORP_IniGetFileContent(path.c_str(), &ini), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "main", "change", "new"), 0u);
    ASSERT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), 0u);
    const std::string pieces = "long=" + std::string(73, 'L') + "\\\n" + std::string(78, 'L') + "\\\n" +
                               std::string(44, 'L') + "\n";
    EXPECT_EQ(readFile(path), "; settings\r\n"
                              "[main]\r\n"
                              "  keep = me ;as written\r\n"
                              "change=new\n"
                              "\tindented=1\n\r"
                              "continued=a  b\r\n" +
                                  pieces + "[tail]\r\nlast=x\r");

    // Read again, the pieces join into the same line.
    ASSERT_EQ(ZORP_IniGetFileContent(path.c_str(), &ini), 0u);
    EXPECT_EQ(get("main", "long"), std::string(195, 'L'));
    EXPECT_EQ(get("main", "change"), "new");
    EXPECT_EQ(get("tail", "last"), "x");
    ZORP_IniFreeIniStruct(&ini);
    // No temporary file is left behind.
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        EXPECT_EQ(std::string(e->d_name).find(".ibk"), std::string::npos) << e->d_name;
    }
    closedir(d);
}

// The temporary file is made only where nothing is: a link planted at its name is not followed.
TEST_F(Ini, SaveDoesNotFollowALinkAtTheTemporaryName) {
    const std::string victim = dir.file("victim");
    const uint64_t now = ZORP_GetSystemTime();
    for (uint64_t ms = now; ms < now + 3000; ++ms) {
        ASSERT_EQ(::symlink(victim.c_str(), dir.file("test" + std::to_string(ms) + ".ibk").c_str()), 0);
    }
    ASSERT_EQ(load("[s]\nk=1\n"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", "2"), 0u);
    EXPECT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), ZORP_INI_ERR_WRITE);
    EXPECT_NE(::access(victim.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(path), "[s]\nk=1\n");
}

// Saving replaces the file in one step: a reader never finds the path missing.
TEST_F(Ini, SavedFileIsNeverMissing) {
    ASSERT_TRUE(writeFile(path, "[s]\nk=0\n"));
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::thread watcher([&] {
        while (!done) {
            if (::access(path.c_str(), F_OK) != 0) ++missing;
        }
    });
    for (int i = 1; i <= 300; ++i) {
        ASSERT_EQ(ZORP_IniGetFileContent(path.c_str(), &ini), 0u);
        ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", std::to_string(i).c_str()), 0u);
        ASSERT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), 0u);
    }
    done = true;
    watcher.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(readFile(path), "[s]\nk=300\n");
}

TEST_F(Ini, SavedPiecesNeverEndInABackslash) {
    // A backslash at a piece end would pair with the continuation's and break the line apart when read again.
    const std::string value = std::string(72, 'a') + "\\\\" + std::string(100, 'b');
    ASSERT_EQ(load("[s]\n"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", value.c_str()), 0u);
    ASSERT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), 0u);
    ASSERT_EQ(ZORP_IniGetFileContent(path.c_str(), &ini), 0u);
    EXPECT_EQ(ini.lineCount, 2u);
    EXPECT_EQ(get("s", "k"), value);

    // Two-byte characters are not cut: 79 bytes when the first 78 hold an odd number of high bytes.
    const std::string wide = "k=" + std::string(75, 'x') + "\xC3\xA9" + std::string(20, 'y');
    ASSERT_EQ(load("[s]\n"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", wide.substr(2).c_str()), 0u);
    ASSERT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), 0u);
    EXPECT_EQ(readFile(path), "[s]\n" + wide.substr(0, 79) + "\\\n" + wide.substr(79) + "\n");
}

TEST_F(Ini, SavedPiecesKeepALineBreakThatFallsOnAPieceEnd) {
    // Where the rest of a long line would start with its carriage return, the reader would take that as the
    // other half of the continuation's line feed: the line would lose it, or run on into the next line.
    struct Case {
        const char* what;
        std::string longLine;
        std::string next;
    };
    const Case cases[] = {
        {"CR LF after 78 bytes", "k=" + std::string(76, 'v') + "\r\n", "[b]\r\nx=1\r\n"},
        {"bare CR after 79 bytes", "k=" + std::string(75, 'v') + "\xC3\xA9" + "\r", "[b]\rx=1\r"},
        {"CR LF after 79 bytes", "k=" + std::string(75, 'v') + "\xC3\xA9" + "\r\n", "[b]\nx=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load("[a]\r\n" + c.longLine + "other=1\r\n" + c.next), 0u);
        const std::vector<std::string> before = lines();
        ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "a", "other", "2"), 0u);
        ASSERT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), 0u);
        ASSERT_EQ(ZORP_IniGetFileContent(path.c_str(), &ini), 0u);
        const std::vector<std::string> after = lines();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[1], before[1]) << "the long line comes back with its own line break";
        EXPECT_EQ(get("b", "x"), "1");
    }
}

TEST_F(Ini, SaveRefusesAnExistingTemporaryFile) {
    ASSERT_EQ(load("[s]\nk=v\n"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", "changed"), 0u);
    // Every name the save may pick within the next seconds exists already.
    // On a loaded machine making the files takes a while: cover at least two more seconds than has passed.
    uint64_t covered = ZORP_GetSystemTime();
    while (covered < ZORP_GetSystemTime() + 2000) {
        for (const uint64_t until = covered + 1000; covered < until; ++covered) {
            writeFile(dir.file("test" + std::to_string(covered) + ".ibk"), "");
        }
    }
    EXPECT_EQ(ZORP_IniSaveFileContent(path.c_str(), &ini), ZORP_INI_ERR_WRITE);
    EXPECT_EQ(readFile(path), "[s]\nk=v\n");
    EXPECT_EQ(ini.lines, nullptr);

    ASSERT_EQ(load("[s]\nk=v\n"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", "changed"), 0u);
    EXPECT_EQ(ZORP_IniSaveFileContent("", &ini), ZORP_INI_ERR_EMPTY);

    // A new path is written; one in a missing folder is not.
    ASSERT_EQ(load("[s]\n"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", "1"), 0u);
    ASSERT_EQ(ZORP_IniSaveFileContent(dir.file("new.cfg").c_str(), &ini), 0u);
    EXPECT_EQ(readFile(dir.file("new.cfg")), "[s]\nk=1\n");
    ASSERT_EQ(load("[s]\n"), 0u);
    ASSERT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", "1"), 0u);
    EXPECT_EQ(ZORP_IniSaveFileContent(dir.file("no/dir/x.ini").c_str(), &ini), ZORP_INI_ERR_SAVE);
}

TEST_F(Ini, CheckFile) {
    struct Case {
        std::string content;
        ZORP_RESULT result;
        uint32_t line;
    };
    const Case cases[] = {
        {"# c\n[a]\nk=v\nlist=one, two,\t\"th,ree\" ;c\n\n[b] ;x\n", 0, 0},
        {"k=v\n[a]\n", ZORP_INI_ERR_KEY_OUTSIDE, 1},
        {"[a]\njunk\n", ZORP_INI_ERR_INVALID_LINE, 2},
        {" [a]\n", ZORP_INI_ERR_SECTION_LINE, 1},
        {"[ a]\n", ZORP_INI_ERR_SECTION_LINE, 1},
        {"[a[b]\n", ZORP_INI_ERR_SECTION_LINE, 1},
        {"[a] x\n", ZORP_INI_ERR_SECTION_LINE, 1},
        {"[a];x\n", ZORP_INI_ERR_SECTION_LINE, 1},
        {"[a]\nmy key=v\n", ZORP_INI_ERR_KEY_NAME, 2},
        {"[a]\nk=one,two\n", ZORP_INI_ERR_WRITE, 2},
        {"[a]\nk=one, \n", ZORP_INI_ERR_WRITE, 2},
        {"[a]\nk=one, ,two\n", ZORP_INI_ERR_WRITE, 2},
        {"[a]\nk=, two\n", ZORP_INI_ERR_WRITE, 2},
        {"[a]\nk=\"open\n", ZORP_INI_ERR_WRITE, 2},
        {"[a]\nk=v ;c,d\n", ZORP_INI_ERR_WRITE, 2},
        {"[a]\nk=a;b\n", ZORP_INI_ERR_SEMICOLON, 2},
        {"[a]\nk=;c\n", ZORP_INI_ERR_SEMICOLON, 2},
        {"[a]\nk= ;c\n", 0, 0},
        {"[a]\nk=\"x\\\"y\"\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ASSERT_EQ(load(c.content), 0u);
        uint32_t line = 0;
        EXPECT_EQ(ZORP_IniCheckFile(&ini, &line), c.result);
        EXPECT_EQ(line, c.line);
    }
}

TEST_F(Ini, ValueThatIsOnlyAComment) {
    ASSERT_EQ(load("[s]\nk= ;just a note\nj=\t;c\n"), 0u);
    EXPECT_EQ(get("s", "k"), "<null>") << "an empty value is absent";
    EXPECT_EQ(get("s", "j"), ";c") << "no blank before the semicolon: no comment";
    EXPECT_EQ(ZORP_IniSetKeyValue(&ini, "s", "k", "v"), 0u);
    EXPECT_EQ(get("s", "k"), "v");
}

}  // namespace
