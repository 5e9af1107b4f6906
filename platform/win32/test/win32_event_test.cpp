// Events: reset kinds, waits with time-outs, names within this process and across two processes of the user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "win32/win32.h"
#include "win32_test_support.h"

namespace {

using namespace win32;
using velkaro::testkit::TempDir;
using velkaro::testkit::eventually;
using velkaro::testkit::writeFile;

// Each test keeps its event files in a folder of its own.
class Win32Event : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
    // A name no other test uses.
    std::wstring name(const char* base) { return win32test::wide(base + std::to_string(getpid())); }
    std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
    TempDir runtime_;
};

TEST_F(Win32Event, ResetKindsAndInitialState) {
    const struct {
        bool manual;
        bool initial;
        bool named;
        DWORD first, second;  // two waits of 0 ms
        DWORD afterSet;       // after SetEvent, two waits: afterSet then afterSetAgain
        DWORD afterSetAgain;
    } cases[] = {
        {true, false, false, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {true, true, false, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {false, true, false, WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {false, false, true, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {true, true, true, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        const std::wstring n = name(("kinds" + std::to_string(row)).c_str());
        HANDLE e = CreateEventW(nullptr, c.manual, c.initial, c.named ? n.c_str() : nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(GetLastError(), 0u);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
        EXPECT_TRUE(SetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), c.afterSet);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.afterSetAgain);
        EXPECT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(e));
        EXPECT_FALSE(SetEvent(e));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(Win32Event, AutoResetWakesOneWaiterAtATime) {
    HANDLE e = CreateEventW(nullptr, 0, 0, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, 10000) == WAIT_OBJECT_0) ++woken;
        });
    }
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 50), WAIT_TIMEOUT);
    EXPECT_GE(velkaro::testkit::msSince(t0), 45);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(eventually([&] { return woken == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(woken.load(), 1);
    EXPECT_TRUE(SetEvent(e));
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST_F(Win32Event, NamesWithinOneProcess) {
    const std::wstring n = name("Velkaro");
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, n.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE first = CreateEventW(nullptr, 1, 0, n.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE again = CreateEventW(nullptr, 0, 1, n.c_str());  // the existing one, its kind and state kept
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, 1, n.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(opened));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    // The event lives while any handle is open.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, n.c_str()), nullptr);
    HANDLE fresh = CreateEventW(nullptr, 1, 0, n.c_str());
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
}

TEST_F(Win32Event, NamesAreEncodedAndChecked) {
    // Distinct names stay distinct events once encoded for the file name, case included.
    const std::wstring names[] = {L"a/b", L"a%2Fb", L"Local\\x", L"..", L"A/B", L"\u4e2d\u6587 name", L"a b"};
    std::vector<HANDLE> handles;
    for (const auto& n : names) {
        SCOPED_TRACE(narrow(n));
        HANDLE h = CreateEventW(nullptr, 1, 0, n.c_str());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), 0u);
        handles.push_back(h);
    }
    for (HANDLE h : handles) CloseHandle(h);
    EXPECT_EQ(CreateEventW(nullptr, 1, 0, std::wstring(261, L'x').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    EXPECT_FALSE(SetEvent(s));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ResetEvent(nullptr));
    CloseHandle(s);
}

// Without a runtime folder (su, cron, some remote logins) the events live in a private folder of the user's own
// cache, which no other user can make first (one in /tmp another user could, and so stop the program); a folder
// there that others could enter is refused.
TEST_F(Win32Event, WithoutRuntimeFolderAPrivateOneInTheUsersCache) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", runtime_.file("cache").c_str(), 1);
    HANDLE h = CreateEventW(nullptr, 1, 0, name("cachefolder").c_str());
    ASSERT_NE(h, nullptr) << GetLastError();
    std::string folder;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_.file("cache"))) folder = entry.path();
    ASSERT_EQ(folder.rfind(runtime_.file("cache/velkaro-runtime-"), 0), 0u) << folder;
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_TRUE(std::filesystem::exists(folder + "/velkaro-event-" + narrow(name("cachefolder")) + ".lock"));
    CloseHandle(h);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(CreateEventW(nullptr, 1, 0, name("cachefolder").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(Win32Event, SecondInstancesSignalTheOwner) {
    const std::wstring n = name("Velkaro");
    HANDLE own = CreateEventW(nullptr, 1, 0, n.c_str());
    ASSERT_NE(own, nullptr);
    std::atomic<DWORD> waited{WAIT_FAILED};
    std::thread watcher([&] { waited = WaitForSingleObject(own, 30000); });
    // 20 second starts at once, as the program's start-up does them.
    std::vector<PROCESS_INFORMATION> starts(20);
    for (auto& s : starts) ASSERT_TRUE(win32test::start("instance " + narrow(n) + " unused", s));
    for (auto& s : starts) EXPECT_EQ(win32test::finish(s), 10u);
    watcher.join();
    EXPECT_EQ(waited.load(), WAIT_OBJECT_0);
    // Another process resets it too.
    EXPECT_EQ(win32test::run("reset " + narrow(n)), 0u);
    EXPECT_EQ(WaitForSingleObject(own, 0), WAIT_TIMEOUT);
    CloseHandle(own);
    EXPECT_EQ(win32test::run("reset " + narrow(n)), 14u);  // closed: no event left
}

// A runtime folder deeper than a unix socket's address holds (as a build folder's test runs make) still serves
// the name: a second start signals the owner, and a name too long even through the folder's descriptor is refused.
TEST_F(Win32Event, ADeepRuntimeFolderStillServesTheName) {
    const std::string deep = runtime_.file(std::string(120, 'd'));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    const std::wstring n = name("Velkaro");
    HANDLE own = CreateEventW(nullptr, 1, 0, n.c_str());
    ASSERT_NE(own, nullptr) << GetLastError();
    EXPECT_EQ(win32test::run("instance " + narrow(n) + " unused"), 10u);
    EXPECT_EQ(WaitForSingleObject(own, 30000), WAIT_OBJECT_0);
    CloseHandle(own);
    EXPECT_EQ(CreateEventW(nullptr, 1, 0, std::wstring(100, L'x').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(Win32Event, TwentyParallelStartsMakeOneOwner) {
    const std::string n = narrow(name("race"));
    const std::string done = runtime_.file("done");
    std::vector<PROCESS_INFORMATION> starts(20);
    for (auto& s : starts) ASSERT_TRUE(win32test::start("instance " + n + " " + done, s));
    // All but the owner end by themselves; then the owner is let go.
    EXPECT_TRUE(eventually(
        [&] {
            int running = 0;
            for (auto& s : starts) running += WaitForSingleObject(s.hProcess, 0) == WAIT_TIMEOUT;
            return running <= 1;
        },
        30000));
    ASSERT_TRUE(writeFile(done, ""));
    int owners = 0;
    for (auto& s : starts) {
        const DWORD code = win32test::finish(s);
        if (code == 12 || code == 13) {
            ++owners;
        } else {
            EXPECT_TRUE(code == 10 || code == 11) << code;
        }
    }
    EXPECT_EQ(owners, 1);
}

TEST_F(Win32Event, KilledOwnerDoesNotBlockTheNextStart) {
    const std::wstring n = name("Velkaro");
    PROCESS_INFORMATION owner{};
    ASSERT_TRUE(win32test::start("instance " + narrow(n) + " " + runtime_.file("never"), owner));
    // The owner takes the lock first and listens a moment later: wait for both.
    const std::string base = runtime_.path() + "/velkaro-event-" + narrow(n);
    EXPECT_TRUE(eventually([&] {
        HANDLE h = OpenEventW(EVENT_ALL_ACCESS, 0, n.c_str());
        if (h) CloseHandle(h);
        return h != nullptr && access((base + ".sock").c_str(), F_OK) == 0;
    }));
    ASSERT_EQ(kill(static_cast<pid_t>(owner.dwProcessId), SIGKILL), 0);
    EXPECT_EQ(win32test::finish(owner), 128u + SIGKILL);
    // Its files are left behind, and count for nothing.
    EXPECT_EQ(access((base + ".lock").c_str(), F_OK), 0);
    EXPECT_EQ(access((base + ".sock").c_str(), F_OK), 0);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, 0, n.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE own = CreateEventW(nullptr, 1, 0, n.c_str());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(win32test::run("instance " + narrow(n) + " unused"), 10u);
    EXPECT_EQ(WaitForSingleObject(own, 5000), WAIT_OBJECT_0);
    CloseHandle(own);
}

}  // namespace
