// Started processes, priority classes and libraries loaded by their Windows names.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testkit/tempdir.h"
#include "win32/win32.h"
#include "win32_test_support.h"

namespace {

using namespace win32;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

std::vector<std::string> records(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1) out.push_back(bytes.substr(at, end - at));
    return out;
}

TEST(Win32Process, CommandLineReachesTheProgramAsWindowsSplitsIt) {
    TempDir dir;
    // The program's path holds a blank, as a program folder may.
    const std::string folder = dir.file("program folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string program = folder + "/helper";
    ASSERT_EQ(symlink((win32test::testFolder() + "/win32_test_helper").c_str(), program.c_str()), 0);
    const std::string out = dir.file("argv");
    const struct {
        const wchar_t* tail;
        std::vector<std::string> expected;
    } cases[] = {
        {L"Logout", {"Logout"}},
        {L"  a\tb  ", {"a", "b"}},
        {L"\"a b\" c", {"a b", "c"}},
        {L"a\\\"b", {"a\"b"}},
        {L"\"a\\\\\" b", {"a\\", "b"}},
        {L"a\\\\b \\\\\\\"", {"a\\\\b", "\\\""}},
        {L"\"x\"\"y\" \"\"", {"x\"y", ""}},
        // Shell syntax is text here: no shell ever sees it.
        {L"; echo hi | cat > made $(id) `id` && *", {";", "echo", "hi", "|", "cat", ">", "made", "$(id)", "`id`", "&&", "*"}},
        {L"\u4e2d\u6587", {"\xe4\xb8\xad\xe6\x96\x87"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tail, c.tail + std::wcslen(c.tail)));
        unlink(out.c_str());
        const std::wstring line = L"\"" + win32test::wide(program) + L"\" argv " + win32test::wide(out) + L" " + c.tail;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = 1;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.c_str(), nullptr, nullptr, 0, 0, nullptr, win32test::wide(dir.path()).c_str(), &startup, &info));
        EXPECT_NE(info.dwProcessId, 0u);
        EXPECT_EQ(win32test::finish(info), c.expected.size() + 3);
        std::vector<std::string> expected{dir.path(), program, "argv", out};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(records(readFile(out)), expected);
    }
    EXPECT_NE(access(dir.file("made").c_str(), F_OK), 0);
}

TEST(Win32Process, HandlesWaitUntilTheEndAndGiveTheExitCode) {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(win32test::start("sleep 150 3", info));
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32Process, WhatCannotStartIsRefused) {
    TempDir dir;
    const std::string text = dir.file("text");
    const std::string script = dir.file("script");
    ASSERT_TRUE(writeFile(text, "echo never\n"));
    ASSERT_TRUE(writeFile(script, "echo never > " + dir.file("ran") + "\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const std::wstring helper = win32test::helperCommand("sleep 0 0");
    const struct {
        std::wstring line;
        DWORD flags;
        DWORD startFlags;
        DWORD error;
    } cases[] = {
        {L"/nonexistent/program", 0, 0, ERROR_FILE_NOT_FOUND},
        {L"velkaro-no-such-program a", 0, 0, ERROR_FILE_NOT_FOUND},
        {win32test::wide(text), 0, 0, ERROR_ACCESS_DENIED},
        // A script without its interpreter line is no program, and no shell is asked to run it.
        {win32test::wide(script), 0, 0, ERROR_BAD_EXE_FORMAT},
        {L"   ", 0, 0, ERROR_INVALID_PARAMETER},
        {helper, CREATE_SUSPENDED, 0, ERROR_NOT_SUPPORTED},
        {helper, 0, STARTF_USESTDHANDLES, ERROR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = c.startFlags;
        PROCESS_INFORMATION info{};
        SetLastError(0);
        EXPECT_FALSE(CreateProcessW(nullptr, c.line.c_str(), nullptr, nullptr, 0, c.flags, nullptr, nullptr, &startup, &info));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_NE(access(dir.file("ran").c_str(), F_OK), 0);
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(CreateProcessW(nullptr, helper.c_str(), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Win32Priority, RaisingIsDoneOrHonestlyRefused) {
    // 0: every thread raised; 5: refused without privilege, nothing changed (99 would be a false report).
    const DWORD code = win32test::run("priority");
    EXPECT_TRUE(code == 0 || code == ERROR_ACCESS_DENIED) << code;

    PROCESS_INFORMATION info{};
    ASSERT_TRUE(win32test::start("sleep 5000 0", info));
    EXPECT_TRUE(SetPriorityClass(info.hProcess, IDLE_PRIORITY_CLASS));  // lowering is always allowed
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(info.dwProcessId)), 19);
    EXPECT_FALSE(SetPriorityClass(info.hProcess, 0x12345));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    kill(static_cast<pid_t>(info.dwProcessId), SIGTERM);
    win32test::finish(info);
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    EXPECT_FALSE(SetPriorityClass(s, NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(s);
}

TEST(Win32Library, WindowsNamesLoadTheLinuxLibrary) {
    const std::string folder = win32test::testFolder();
    const struct {
        std::wstring name;
    } cases[] = {
        {L"win32_test_module.dll"},  // the program's folder
        {L"win32_test_module.DLL"},
        {L"win32_test_module"},
        {win32test::wide(folder) + L"\\win32_test_module.dll"},
        {win32test::wide(folder + "/libwin32_test_module.so")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        HMODULE m = LoadLibraryW(c.name.c_str());
        ASSERT_NE(m, nullptr);
        auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "win32_test_answer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(GetProcAddress(m, "DwmEnableComposition"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        EXPECT_TRUE(FreeLibrary(m));
    }
    // Where the dynamic loader looks: the library that loads it sits in the build's output folder.
    HMODULE layer = LoadLibraryA("win32.dll");
    ASSERT_NE(layer, nullptr);
    HMODULE again = LoadLibraryA("win32.dll");
    EXPECT_EQ(again, layer);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(layer));
    EXPECT_FALSE(FreeLibrary(layer));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32Library, MissingLibraryOrNameFails) {
    const struct {
        const wchar_t* name;
        DWORD error;
    } cases[] = {
        {L"Dwmapi.dll", ERROR_MOD_NOT_FOUND},
        {L"/nonexistent/crashdesk_plugin.dll", ERROR_MOD_NOT_FOUND},
        {L"", ERROR_INVALID_PARAMETER},
        {nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::wcslen(c.name)) : "null");
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
