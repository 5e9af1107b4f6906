// The handle table and thread records of the Win32 stand-ins.
#include "win32/win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<bool> g_release{false};

unsigned waitForRelease(void*) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 42;
}

unsigned returnArg(void* arg) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg)); }

win32::DWORD openHandles() {
    win32::DWORD n = 0;
    EXPECT_EQ(1, win32::GetProcessHandleCount(win32::GetCurrentProcess(), &n));
    return n;
}

TEST(Win32Threads, ExitCodeIsStillActiveWhileRunningThenTheResult) {
    g_release = false;
    unsigned id = 0;
    auto h = reinterpret_cast<win32::HANDLE>(win32::_beginthreadex(nullptr, 0, waitForRelease, nullptr, 0, &id));
    ASSERT_NE(nullptr, h);
    EXPECT_NE(0u, id);
    win32::DWORD code = 0;
    ASSERT_EQ(1, win32::GetExitCodeThread(h, &code));
    EXPECT_EQ(win32::STILL_ACTIVE, code);
    EXPECT_EQ(win32::WAIT_TIMEOUT, win32::WaitForSingleObject(h, 20));

    g_release = true;
    EXPECT_EQ(win32::WAIT_OBJECT_0, win32::WaitForSingleObject(h, win32::INFINITE));
    ASSERT_EQ(1, win32::GetExitCodeThread(h, &code));
    EXPECT_EQ(42u, code);
    EXPECT_EQ(1, win32::CloseHandle(h));
}

TEST(Win32Threads, StackSizeAndArgumentReachTheThread) {
    auto h = reinterpret_cast<win32::HANDLE>(
        win32::_beginthreadex(nullptr, 256 * 1024, returnArg, reinterpret_cast<void*>(uintptr_t{7}), 0, nullptr));
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(win32::WAIT_OBJECT_0, win32::WaitForSingleObject(h, 5000));
    win32::DWORD code = 0;
    EXPECT_EQ(1, win32::GetExitCodeThread(h, &code));
    EXPECT_EQ(7u, code);
    EXPECT_EQ(1, win32::CloseHandle(h));
}

TEST(Win32Threads, SuspendedStartIsRefusedNotFaked) {
    errno = 0;
    EXPECT_EQ(0u, win32::_beginthreadex(nullptr, 0, returnArg, nullptr, win32::CREATE_SUSPENDED, nullptr));
    EXPECT_EQ(EINVAL, errno);
}

TEST(Win32Handles, CloseIsOnceAndTheTableCountsOpenHandles) {
    win32::DWORD before = openHandles();
    auto h = reinterpret_cast<win32::HANDLE>(win32::_beginthreadex(nullptr, 0, returnArg, nullptr, 0, nullptr));
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(before + 1, openHandles());
    win32::DWORD flags = 99;
    EXPECT_EQ(1, win32::GetHandleInformation(h, &flags));
    EXPECT_EQ(0u, flags);

    EXPECT_EQ(1, win32::CloseHandle(h));
    EXPECT_EQ(before, openHandles());
    // A closed handle is gone for every call.
    win32::SetLastError(0);
    EXPECT_EQ(0, win32::CloseHandle(h));
    EXPECT_EQ(win32::ERROR_INVALID_HANDLE, win32::GetLastError());
    EXPECT_EQ(0, win32::GetHandleInformation(h, &flags));
    EXPECT_EQ(win32::WAIT_FAILED, win32::WaitForSingleObject(h, 0));
    win32::DWORD code = 0;
    EXPECT_EQ(0, win32::GetExitCodeThread(h, &code));
}

TEST(Win32Handles, PseudoHandlesCloseAsANoOp) {
    win32::DWORD before = openHandles();
    EXPECT_EQ(1, win32::CloseHandle(win32::GetCurrentThread()));
    EXPECT_EQ(before, openHandles());
    EXPECT_EQ(0, win32::CloseHandle(nullptr));
}

TEST(Win32Handles, LastErrorIsPerThread) {
    win32::SetLastError(5);
    std::thread([] {
        EXPECT_EQ(0u, win32::GetLastError());
        win32::SetLastError(9);
    }).join();
    EXPECT_EQ(5u, win32::GetLastError());
}

struct Raised : std::runtime_error {
    Raised(unsigned c) : std::runtime_error("raised"), code(c) {}
    unsigned code;
};

[[noreturn]] void throwingTranslator(unsigned code, win32::EXCEPTION_POINTERS* info) {
    EXPECT_NE(nullptr, info);
    EXPECT_EQ(code, info->ExceptionRecord->ExceptionCode);
    throw Raised(code);
}

TEST(Win32Translator, PerThreadAndRunForRaisedCodes) {
    EXPECT_EQ(nullptr, win32::_set_se_translator(throwingTranslator));
    try {
        win32::RaiseException(win32::EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, nullptr);
    } catch (const Raised& r) {
        EXPECT_EQ(win32::EXCEPTION_INT_DIVIDE_BY_ZERO, r.code);
    }
    // Another thread has none of its own.
    std::thread([] { EXPECT_EQ(nullptr, win32::_set_se_translator(nullptr)); }).join();
    EXPECT_EQ(throwingTranslator, win32::_set_se_translator(nullptr));
}

}  // namespace
