/*
 * Runs PathFileUtil and IniFile against real files, each test in a temporary folder of its own
 * where it needs one. Results are compared with what the system itself reports, such as stat, the
 * clock and the link to the running program, or with the exact bytes on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "davocommon/IniFile.h"
#include "davocommon/PathFileUtil.h"
#include "testkit/tempdir.h"

namespace {

using davo::util::IniFile;
using davo::util::PathFileUtil;
using velkaro::testkit::TempDir;
using velkaro::testkit::readFile;
using velkaro::testkit::writeFile;

// Widens byte by byte, which is right for ASCII only. Names beyond ASCII are therefore added as
// wide literals.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(PathFileUtil, ProgramDirIsTheExecutablesFolderWithASlash) {
    char exe[4096] = {0};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    folder.resize(folder.rfind('/') + 1);
    EXPECT_EQ(PathFileUtil::GetProgramDir(), folder);
    EXPECT_EQ(PathFileUtil::GetProgramDirW(), wide(folder));
}

TEST(PathFileUtil, MakeDirAccessAndDelete) {
    TempDir dir;
    const std::string sub = dir.file("sub");
    EXPECT_EQ(PathFileUtil::MakeDir(sub), 0);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PathFileUtil::MakeDir(sub), -1);                  // exists
    EXPECT_EQ(PathFileUtil::MakeDir(dir.file("a/b")), -1);      // parent missing
    EXPECT_TRUE(PathFileUtil::Exists(sub));
    EXPECT_TRUE(PathFileUtil::CanWrite(sub));
    // Mode 0 is F_OK, a test of existence alone.
    EXPECT_TRUE(PathFileUtil::Access(sub, 0));

    // The two bytes are the UTF-8 form of the character U+00E9 in the wide path below, so both
    // must name the same file.
    const std::string f = dir.file("f\xc3\xa9.txt");
    ASSERT_TRUE(writeFile(f, "x"));
    EXPECT_TRUE(PathFileUtil::Exists(std::wstring(wide(dir.path())) + L"/f\u00e9.txt"));
    EXPECT_TRUE(PathFileUtil::DeleteFile(f));
    EXPECT_FALSE(PathFileUtil::DeleteFile(f));
    EXPECT_FALSE(PathFileUtil::Exists(f));
}

TEST(PathFileUtil, CreationTimeOfAFileAndOfNone) {
    TempDir dir;
    const std::string f = dir.file("made.zip");
    const int64_t before = static_cast<int64_t>(time(nullptr));
    ASSERT_TRUE(writeFile(f, "x"));
    int64_t created = -1;
    ASSERT_TRUE(PathFileUtil::CreationTime(f, created));
    // Whole seconds of the file system's clock: at most one behind the wall clock read before, and not in the
    // future of one read after.
    EXPECT_GE(created, before - 1);
    EXPECT_LE(created, static_cast<int64_t>(time(nullptr)));
    int64_t untouched = 42;
    EXPECT_FALSE(PathFileUtil::CreationTime(dir.file("none.zip"), untouched));
    // On failure the output keeps the caller's value.
    EXPECT_EQ(untouched, 42);
    EXPECT_FALSE(PathFileUtil::CreationTime("", untouched));
}

TEST(IniFile, ReadsAndWritesOneSection) {
    TempDir dir;
    IniFile ini(wide(dir.file("c.ini")), L"Main");
    EXPECT_EQ(ini.GetAppName(), L"Main");
    EXPECT_EQ(ini.ReadStr(L"name", L"none"), L"none");
    EXPECT_EQ(ini.ReadInt(L"port", 443), 443u);
    EXPECT_NE(ini.WriteStr(L"name", L"room \u4e00"), 0);
    EXPECT_NE(ini.WriteStr(L"port", L"8443"), 0);
    EXPECT_EQ(ini.ReadStr(L"name", L""), L"room \u4e00");
    EXPECT_EQ(ini.ReadInt(L"port", 0), 8443u);
    // Compares the whole file, which fixes the UTF-8 encoding, the order of the keys and the
    // absence of spaces around '='.
    EXPECT_EQ(readFile(dir.file("c.ini")), "[Main]\nname=room \xe4\xb8\x80\nport=8443\n");

    // The copy has its own section name, so changing it leaves ini alone, and the assignment
    // further down brings "Main" back.
    IniFile other(ini);
    other.SetAppName(L"Other");
    EXPECT_EQ(other.ReadStr(L"name", L"-"), L"-");
    other = ini;
    EXPECT_EQ(other.ReadStr(L"name", L"-"), L"room \u4e00");
}

TEST(IniFile, LongValuesComeBackCutTo254Characters) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("c.ini"), "[s]\nk=" + std::string(300, 'a') + "\n"));
    IniFile ini(wide(dir.file("c.ini")), L"s");
    // The limit of 255 passed by ReadStr includes the terminator, which leaves 254 of the 300
    // characters.
    EXPECT_EQ(ini.ReadStr(L"k", L""), std::wstring(254, L'a'));
}

}  // namespace
