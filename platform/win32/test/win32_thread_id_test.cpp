// The id that _beginthreadex hands back names the thread it began.
#include <gtest/gtest.h>

#include <atomic>

#include "win32/win32.h"

namespace {

std::atomic<unsigned> g_seen{0};

unsigned recordOwnId(void*) {
    g_seen = win32::GetCurrentThreadId();
    return 0;
}

TEST(Win32ThreadId, BeginThreadGivesTheIdTheThreadSees) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        g_seen = 0;
        unsigned id = 0;
        auto h = reinterpret_cast<win32::HANDLE>(win32::_beginthreadex(nullptr, 0, recordOwnId, nullptr, 0, &id));
        ASSERT_NE(nullptr, h);
        ASSERT_EQ(win32::WAIT_OBJECT_0, win32::WaitForSingleObject(h, win32::INFINITE));
        EXPECT_NE(0u, id);
        EXPECT_EQ(g_seen.load(), id);
        EXPECT_NE(win32::GetCurrentThreadId(), id);
        EXPECT_EQ(1, win32::CloseHandle(h));
    }
}

}  // namespace
