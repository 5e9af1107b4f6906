// Code pages over iconv and the program's path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "win32/win32.h"

namespace {

using namespace win32;

TEST(Win32CodePage, SizesThenConverts) {
    const char* utf8 = "a\xe4\xb8\xad";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 3);  // with the terminating zero
    wchar_t out[3];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, 4, out, 3), 2);
    EXPECT_EQ(std::wstring(out, 2), L"a\u4e2d");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, 4, out, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char back[8] = {};
    EXPECT_EQ(WideCharToMultiByte(936, 0, L"\u4e2d", 1, back, sizeof back, nullptr, nullptr), 2);
    EXPECT_EQ(std::string(back, 2), "\xd6\xd0");
}

TEST(Win32CodePage, RefusesWhatItCannotDo) {
    const struct {
        unsigned codePage;
        const char* text;
        int count;
    } cases[] = {{4242424, "a", 1}, {CP_UTF8, nullptr, 1}, {CP_UTF8, "a", 0}, {CP_UTF8, "a", -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.text, c.count, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Win32CodePage, ReplacesWhatDoesNotConvert) {
    wchar_t wide[4];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xc3", 2, wide, 4), 2);  // cut sequence at the end
    EXPECT_EQ(std::wstring(wide, 2), L"a\ufffd");
    char narrow[4];
    BOOL used = 0;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"\u4e2dx", 2, narrow, 4, "#", &used), 2);
    EXPECT_EQ(std::string(narrow, 2), "#x");
    EXPECT_TRUE(used);
}

TEST(Win32Module, ProgramPath) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    ASSERT_EQ(length, static_cast<DWORD>(n));  // the build path is ASCII
    EXPECT_EQ(path[0], L'/');
    wchar_t cut[5];
    EXPECT_EQ(GetModuleFileNameW(nullptr, cut, 5), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(cut[4], L'\0');
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HANDLE>(1), path, 10), 0u);
}

}  // namespace
