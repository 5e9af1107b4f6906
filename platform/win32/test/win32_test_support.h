#pragma once
// Starting the tests' helper program through the layer itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "win32/win32.h"

namespace win32test {

// The folder of the test program, where the helper and the test library are built.
inline std::string testFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

inline std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::wstring helperCommand(const std::string& arguments) {
    return L"\"" + wide(testFolder() + "/win32_test_helper") + L"\" " + wide(arguments);
}

// Starts the helper with the arguments; false when it did not start.
inline bool start(const std::string& arguments, win32::PROCESS_INFORMATION& info) {
    win32::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return win32::CreateProcessW(nullptr, helperCommand(arguments).c_str(), nullptr, nullptr, 0, 0, nullptr,
                                 nullptr, &startup, &info) != 0;
}

// Waits for a started process, closes its handles and gives its exit code (~0u when it did not end in time).
inline win32::DWORD finish(win32::PROCESS_INFORMATION& info, win32::DWORD ms = 30000) {
    win32::DWORD code = ~0u;
    if (win32::WaitForSingleObject(info.hProcess, ms) == win32::WAIT_OBJECT_0) {
        EXPECT_TRUE(win32::GetExitCodeProcess(info.hProcess, &code));
    }
    EXPECT_TRUE(win32::CloseHandle(info.hThread));
    EXPECT_TRUE(win32::CloseHandle(info.hProcess));
    return code;
}

inline win32::DWORD run(const std::string& arguments) {
    win32::PROCESS_INFORMATION info{};
    if (!start(arguments, info)) return ~0u;
    return finish(info);
}

}  // namespace win32test
