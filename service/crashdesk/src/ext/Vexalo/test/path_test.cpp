// Paths, files, folders, GUIDs, commands, processes and the folder enumerator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "Vexalo/FPath.h"
#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"
#include "testkit/tempdir.h"

namespace {

using namespace Vexalo;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;
namespace fs = std::filesystem;

// Runs the path, file, process and encoding helpers against the real system: scratch folders, real
// commands and the test's own process. Expected paths mix both separators, since the functions
// take either one and some answer with a backslash on Linux too. Folder tests build a tree, act on
// it and compare what the helpers report with what is on the disk.
std::wstring W(const std::string& s) { return FString::Utf8ToWide(s); }

TEST(VexaloPathNames, SplitAndParts) {
    EXPECT_EQ(FPath::GetFileName(L"C:\\dir\\file.tar.gz"), L"file.tar.gz");
    EXPECT_EQ(FPath::GetFileTitle(L"C:\\dir\\file.tar.gz"), L"file.tar");
    EXPECT_EQ(FPath::GetExtension(L"C:\\dir\\file.tar.gz"), L".gz");
    EXPECT_EQ(FPath::GetFileDir(L"C:\\dir\\file.tar.gz"), L"C:\\dir\\");
    EXPECT_EQ(FPath::GetFileDir(L"/var/log/x.log"), L"/var/log/");
    EXPECT_EQ(FPath::GetExtension(L"noext"), L"");
    EXPECT_EQ(FPath::GetFileName(L""), L"");
    std::wstring d, dir, n, e;
    EXPECT_FALSE(FPath::SplitPath(L"", d, dir, n, e));
    const struct {
        const wchar_t* in;
        const wchar_t* parent;
    } parents[] = {{L"C:\\a\\b\\", L"C:\\a\\"}, {L"C:\\a\\b", L"C:\\a\\"}, {L"C:\\", L""}, {L"C:", L""},
                   {L"/x/y", L"\\x\\"},       {L"", L""}};
    for (const auto& p : parents) EXPECT_EQ(FPath::GetParentDir(p.in), p.parent) << p.in;
    EXPECT_EQ(FPath::GetSystemDir(), L"/usr/bin/");
    const std::wstring module = FPath::GetModuleDir();
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(module.back(), L'/');
}

TEST(VexaloPathFiles, CreateDeleteAndSizes) {
    TempDir dir;
    const std::wstring deep = W(dir.file("a/b/c"));
    // Only a exists beforehand, so Create has to make both b and c.
    fs::create_directory(dir.file("a"));
    EXPECT_TRUE(FPath::Create(deep));
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
    EXPECT_TRUE(FPath::Create(deep)) << "an existing folder";
    EXPECT_FALSE(FPath::Create(L""));
    writeFile(dir.file("a/b/c/ro.txt"), "12345");
    // On Linux the right to remove a file comes from its folder, so mode 0444 need not stop
    // Delete.
    chmod(dir.file("a/b/c/ro.txt").c_str(), 0444);
    EXPECT_TRUE(FFile::Exists(W(dir.file("a/b/c/ro.txt"))));
    EXPECT_EQ(FFile::GetSize(W(dir.file("a/b/c/ro.txt"))), 5u);
    EXPECT_DOUBLE_EQ(FFile::GetSizeKB(W(dir.file("a/b/c/ro.txt"))), 5.0 / 1024);
    // A missing file has size 0 just like an empty one; Exists tells them apart.
    EXPECT_EQ(FFile::GetSize(W(dir.file("none"))), 0u);
    EXPECT_FALSE(FFile::Exists(L""));
    // A link leading out of the tree is removed, not followed.
    writeFile(dir.file("keep.txt"), "keep");
    fs::create_directory(dir.file("outside"));
    fs::create_directory_symlink(dir.file("outside"), dir.file("a/b/link"));
    writeFile(dir.file("outside/x.txt"), "x");
    EXPECT_TRUE(FPath::Delete(W(dir.file("a") + "\\")));
    EXPECT_FALSE(fs::exists(dir.file("a")));
    EXPECT_TRUE(fs::exists(dir.file("outside/x.txt")));
    EXPECT_FALSE(FPath::Delete(L""));
    writeFile(dir.file("ro2.txt"), "x");
    chmod(dir.file("ro2.txt").c_str(), 0444);
    EXPECT_TRUE(FFile::Delete(W(dir.file("ro2.txt"))));
    EXPECT_FALSE(FFile::Delete(W(dir.file("ro2.txt"))));
}

TEST(VexaloPathFiles, Finder) {
    TempDir dir;
    FFileFinder empty(W(dir.path()));
    EXPECT_EQ(empty.GetNextDir(), L"") << "only . and ..";
    fs::create_directory(dir.file("sub"));
    writeFile(dir.file("f.txt"), "x");
    FFileFinder finder(W(dir.path()));
    EXPECT_EQ(finder.GetDir().back(), L'\\');
    // A set, because a folder is listed in no fixed order.
    std::set<std::wstring> all;
    uint32_t attributes = 0;
    for (std::wstring name; !(name = finder.GetNext(attributes)).empty();) all.insert(name);
    EXPECT_EQ(all, (std::set<std::wstring>{L"sub", L"f.txt"}));
    EXPECT_TRUE(finder.Close());
    finder.SetDir(W(dir.path()));
    EXPECT_EQ(finder.GetNextDir(), L"sub\\");
    // Setting the folder again starts the listing over, since the search for a sub folder may
    // already have passed f.txt. Folder names come back with a backslash, file names without one.
    finder.SetDir(W(dir.path()));
    EXPECT_EQ(finder.GetNextFile(), L"f.txt");
    FFileFinder none;
    EXPECT_EQ(none.GetNext(attributes), L"");
}

TEST(VexaloOperatingSystem, GuidsCommandsAndProcesses) {
    // The third group takes lower case letters while the others take upper case. The 38 characters
    // are 32 digits, 4 hyphens and 2 braces.
    const std::wregex pattern(L"\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    const std::wstring guid = FOperatingSystem::CreateGUIDStringA(true);
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_TRUE(std::regex_match(guid, pattern)) << FString::WideToUtf8(guid);
    EXPECT_NE(guid, FOperatingSystem::CreateGUIDStringA(true));
    EXPECT_EQ(FOperatingSystem::CreateGUIDStringA(false).size(), 36u);

    // Quotes keep both blanks inside one argument, and a backslash turns the quote after it into a
    // plain character.
    EXPECT_EQ(FOperatingSystem::RunCommand(L"echo \"a  b\" c\\\"d"), L"a  b c\"d\n");
    // No shell: its syntax means nothing.
    EXPECT_EQ(FOperatingSystem::RunCommand(L"echo x; rm -rf nothing"), L"x; rm -rf nothing\n");
    EXPECT_EQ(FOperatingSystem::RunCommand(L"no-such-program-here"), L"");
    EXPECT_EQ(FOperatingSystem::RunCommand(L""), L"");
    // A long multibyte output arrives whole.
    const std::wstring many = FOperatingSystem::RunCommand(L"python3 -c \"print('\u4e2d' * 5000)\"");
    // Each of these characters takes 3 bytes in UTF-8, 15000 in all, so one may be split between
    // two reads. Converting each piece alone would spoil it.
    EXPECT_EQ(many, std::wstring(5000, L'\u4e2d') + L"\n");
    // A hung command is stopped at its bound; what it wrote before stays.
    const auto started = std::chrono::steady_clock::now();
    // exec puts sleep in the shell's place, so there is one process to stop and no child left
    // holding the output open.
    EXPECT_EQ(FOperatingSystem::RunCommand(L"sh -c \"echo started; exec sleep 30\"", 300), L"started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    EXPECT_EQ(FOperatingSystem::OpenProcessByName(L""), -1);
    EXPECT_EQ(FOperatingSystem::OpenProcessByName(L"no-such-program-here"), -1);
    // The test looks for its own program, which is certain to be running. readlink adds no zero
    // byte, so the text is built from the returned length, or from 0 on failure.
    const std::wstring self = FPath::GetFileName(FPath::GetModuleDir().empty() ? L"" : [] {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return FString::Utf8ToWide(std::string(path, n > 0 ? static_cast<size_t>(n) : 0));
    }());
    const intptr_t handle = FOperatingSystem::OpenProcessByName(self);
    EXPECT_GT(handle, 0);
    // The handle is a file descriptor that the caller owns and has to close.
    if (handle > 0) close(static_cast<int>(handle));
}

TEST(VexaloPathFiles, Base64ContentAndConversions) {
    TempDir dir;
    writeFile(dir.file("f.bin"), "abcd");
    EXPECT_EQ(FSecurity::GetBase64FileContent(dir.file("f.bin")), "YWJjZA==");
    writeFile(dir.file("empty"), "");
    EXPECT_EQ(FSecurity::GetBase64FileContent(dir.file("empty")), "");
    EXPECT_EQ(FSecurity::GetBase64FileContent(dir.file("missing")), "");
    // MultiToWide stops at the first zero byte although 5 bytes are passed, unlike Utf8ToWide,
    // which converts zero bytes too.
    EXPECT_EQ(FString::MultiToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(FString::WideToOem(L"x\u00e9"), "x\xc3\xa9");
    // Only ASCII letters change case; the two bytes of the accented letter stay as they are.
    EXPECT_EQ(FString::ToLower("AbC\xc3\x89"), "abc\xc3\x89");
    EXPECT_EQ(FString::ToUpper("aBc"), "ABC");
}

}  // namespace
