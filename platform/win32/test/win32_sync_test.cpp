// Critical sections, semaphores and the monotonic clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win32/win32.h"

namespace {

using namespace win32;

TEST(Win32Semaphore, CountsAndMaximum) {
    HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 10), WAIT_TIMEOUT);
    long previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(s, &code));
    EXPECT_TRUE(CloseHandle(s));
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_FAILED);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 1, L"named"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Win32Semaphore, ReleaseWakesAWaiter) {
    HANDLE s = CreateSemaphoreW(nullptr, 0, 10, nullptr);
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForSingleObject(s, INFINITE); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(s);
}

TEST(Win32CriticalSection, Recursive) {
    CRITICAL_SECTION section;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
    EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(nullptr, 0));
}

TEST(Win32Clock, MonotonicCounters) {
    LARGE_INTEGER f{};
    LARGE_INTEGER a{};
    LARGE_INTEGER b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    const DWORD tick = GetTickCount();
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b.QuadPart - a.QuadPart, 15000000);
    EXPECT_GE(GetTickCount() - tick, 15u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

}  // namespace
