// Windows of other processes: an exposed window reached through its endpoint from another thread of this
// process and from a second process (this test program started again as the peer).
#include "velkaro_ui/remote.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/tempdir.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

extern char** environ;

using namespace ui;

namespace {

constexpr UINT WM_REMOTE_ADD = WM_USER + 40;
constexpr UINT WM_REMOTE_NOTE = WM_USER + 41;

class PeerWnd : public CWnd {
public:
    const char* GetRuntimeClassName() const override { return "PeerWnd"; }
    std::vector<std::u16string> blocks;
    std::vector<UINT_PTR> dwData;
    std::vector<DWORD> senders;
    std::vector<WPARAM> notes;
    LRESULT OnAdd(WPARAM w, LPARAM l) {
        senders.push_back(GetMessageSenderProcessId());
        return static_cast<LRESULT>(w) + l;
    }
    LRESULT OnNote(WPARAM w, LPARAM) {
        senders.push_back(GetMessageSenderProcessId());
        notes.push_back(w);
        return 0;
    }
    LRESULT OnCopyData(WPARAM, LPARAM l) {
        const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(l);
        senders.push_back(GetMessageSenderProcessId());
        dwData.push_back(block->dwData);
        blocks.emplace_back(static_cast<const char16_t*>(block->lpData), block->cbData / 2);
        return static_cast<LRESULT>(block->cbData);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PeerWnd, CWnd)
ON_MESSAGE(WM_REMOTE_ADD, OnAdd)
ON_MESSAGE(WM_REMOTE_NOTE, OnNote)
ON_MESSAGE(WM_COPYDATA, OnCopyData)
END_MESSAGE_MAP()

// Runs the GUI thread until done() or the time is up.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class RemoteWindows : public ::testing::Test {
protected:
    velkaro::testkit::TempDir runtime;
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ui::testing::App();
    }
    void TearDown() override { PumpMessages(); }
};

TEST_F(RemoteWindows, ExposedWindowAnswersAnotherThread) {
    PeerWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    const HWND remote = ExposeWindow(wnd.GetSafeHwnd());
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(IsRemoteHandle(remote));
    EXPECT_FALSE(IsRemoteHandle(wnd.GetSafeHwnd()));
    EXPECT_EQ(ExposeWindow(wnd.GetSafeHwnd()), remote);
    EXPECT_EQ(ExposeWindow(nullptr), nullptr);
    EXPECT_EQ(GetWindowProcessId(wnd.GetSafeHwnd()), static_cast<DWORD>(::getpid()));
    // The handle travels as a positive signed 32-bit number.
    EXPECT_GT(static_cast<int32_t>(reinterpret_cast<uintptr_t>(remote)), 0);

    std::atomic<bool> done{false};
    LRESULT sum = 0, copied = 0;
    BOOL alive = FALSE, posted = FALSE, postedCopy = TRUE;
    const std::u16string text = u"<root><command>3</command></root>\u00e9";
    DWORD owner = 0;
    std::thread peer([&] {
        alive = IsWindow(remote);
        owner = GetWindowProcessId(remote);
        sum = SendMessage(remote, WM_REMOTE_ADD, 5, 7);
        COPYDATASTRUCT block{9, static_cast<DWORD>(text.size() * 2), const_cast<char16_t*>(text.data())};
        copied = SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
        // A block is only ever sent: the sender's memory is gone once a post returns.
        postedCopy = PostMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
        posted = PostMessage(remote, WM_REMOTE_NOTE, 42, 0);
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done.load() && wnd.notes.size() == 1; }));
    peer.join();
    EXPECT_TRUE(alive);
    EXPECT_EQ(owner, static_cast<DWORD>(::getpid()));
    EXPECT_EQ(sum, 12);
    EXPECT_EQ(copied, static_cast<LRESULT>(text.size() * 2));
    EXPECT_FALSE(postedCopy);
    EXPECT_TRUE(posted);
    ASSERT_EQ(wnd.blocks.size(), 1u);
    EXPECT_EQ(wnd.blocks[0], text);
    EXPECT_EQ(wnd.dwData[0], 9u);
    EXPECT_EQ(wnd.notes[0], 42u);
    for (DWORD pid : wnd.senders) EXPECT_EQ(pid, static_cast<DWORD>(::getpid()));
    EXPECT_EQ(GetMessageSenderProcessId(), 0u);

    // Gone with the window.
    wnd.DestroyWindow();
    PumpMessages();
    std::thread after([&] {
        alive = IsWindow(remote);
        sum = SendMessage(remote, WM_REMOTE_ADD, 1, 1);
        posted = PostMessage(remote, WM_REMOTE_NOTE, 1, 0);
    });
    after.join();
    EXPECT_FALSE(alive);
    EXPECT_EQ(sum, 0);
    EXPECT_FALSE(posted);
}

TEST_F(RemoteWindows, HandlesThatNameNothing) {
    for (uintptr_t n : {uintptr_t{0x40000000}, uintptr_t{0x7FFFFFFF}, uintptr_t{0x12345678 | 0x40000000}}) {
        const HWND h = reinterpret_cast<HWND>(n);
        EXPECT_TRUE(IsRemoteHandle(h));
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(GetWindowProcessId(h), 0u);
        EXPECT_FALSE(PostMessage(h, WM_REMOTE_NOTE, 0, 0));
        EXPECT_EQ(SendMessage(h, WM_REMOTE_ADD, 1, 2), 0);
    }
    EXPECT_FALSE(IsRemoteHandle(reinterpret_cast<HWND>(uintptr_t{0x80000000})));
    EXPECT_FALSE(IsRemoteHandle(nullptr));
}

// A window whose GUI thread handles nothing (a hung program): its waiting connections fill the endpoint's queue,
// and still nobody asking about it hangs. It stays a window; posts that no longer fit fail.
TEST_F(RemoteWindows, HungOwnerHangsNobody) {
    PeerWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    const HWND remote = ExposeWindow(wnd.GetSafeHwnd());
    ASSERT_NE(remote, nullptr);
    std::atomic<bool> done{false};
    int alive = 0, posted = 0;
    constexpr int kAsks = 200;  // well past the queue of any listener
    std::thread asker([&] {
        for (int i = 0; i < kAsks; ++i) {
            if (IsWindow(remote)) ++alive;
            if (PostMessage(remote, WM_REMOTE_NOTE, static_cast<WPARAM>(i), 0)) ++posted;
        }
        done = true;
    });
    // The GUI thread stays away from its messages until the asker is through (or plainly hangs).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool finishedAlone = done;
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    asker.join();
    EXPECT_TRUE(finishedAlone);
    EXPECT_EQ(alive, kAsks);
    EXPECT_GT(posted, 0);
    EXPECT_LT(posted, kAsks);
    // What got in is delivered once the owner runs again.
    ASSERT_TRUE(pumpUntil([&] { return wnd.notes.size() == static_cast<size_t>(posted); }));
}

// Another process sends to the exposed window by its handle; runtime names the folder both look in.
void sendsFromASecondProcess(const std::string& runtime) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    PeerWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    const HWND remote = ExposeWindow(wnd.GetSafeHwnd());
    ASSERT_NE(remote, nullptr);
    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(remote));
    const std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=RemotePeer.SendsToTheGivenHandle";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    setenv("VELKARO_UI_REMOTE_PEER", handle.c_str(), 1);
    pid_t child = 0;
    const int rc = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ);
    unsetenv("VELKARO_UI_REMOTE_PEER");
    ASSERT_EQ(rc, 0);
    int status = 0;
    ASSERT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    PumpMessages();
    ASSERT_EQ(wnd.blocks.size(), 1u);
    EXPECT_EQ(wnd.blocks[0], u"<root><command>20</command></root>");
    ASSERT_EQ(wnd.notes.size(), 1u);
    EXPECT_EQ(wnd.notes[0], 2024u);
    ASSERT_EQ(wnd.senders.size(), 3u);
    for (DWORD pid : wnd.senders) EXPECT_EQ(pid, static_cast<DWORD>(child));
}

TEST_F(RemoteWindows, SecondProcess) { sendsFromASecondProcess(runtime.path()); }

// A runtime folder deeper than a socket's address holds, as a test's folder inside a build folder is.
TEST_F(RemoteWindows, SecondProcessThroughADeepRuntimeFolder) {
    const std::string deep = runtime.file(std::string(120, 'd'));
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    sendsFromASecondProcess(deep);
}

// A socket left at path with nothing listening, as a process that crashed leaves one; false when none could be made.
bool LeaveSocket(const std::string& path, bool listening, int* kept = nullptr) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd, 4) != 0)) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (kept) {
        *kept = fd;
    } else {
        ::close(fd);
    }
    return true;
}

// The sockets a process that crashed or was killed left in the folder of the endpoints (a window's, a program's
// own) go with the next process that uses the folder: only those of the layer's names where nothing listens; a
// live endpoint, and whatever else lies there, stay.
TEST(RemoteEndpoints, SocketsLeftByAnEndedProcessGoWithTheNextOne) {
    char folder[] = "/tmp/velkaro-ui-stale.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/velkaro-windows";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    int live = -1;
    ASSERT_TRUE(LeaveSocket(dir + "/1234567890", false));
    ASSERT_TRUE(LeaveSocket(dir + "/app-4000000", false));
    ASSERT_TRUE(LeaveSocket(dir + "/1500000000", true, &live));
    ASSERT_TRUE(LeaveSocket(dir + "/not-ours", false));
    ASSERT_TRUE(LeaveSocket(dir + "/12", false)) << "a number no handle has";
    const std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=RemotePeer.UsesTheEndpointFolder";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    setenv("VELKARO_UI_REMOTE_FOLDER", folder, 1);
    pid_t child = 0;
    const int rc = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ);
    unsetenv("VELKARO_UI_REMOTE_FOLDER");
    ASSERT_EQ(rc, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto there = [&](const char* name) { return ::access((dir + "/" + name).c_str(), F_OK) == 0; };
    EXPECT_FALSE(there("1234567890")) << "a window's, of a process gone";
    EXPECT_FALSE(there("app-4000000")) << "a program's, of a process gone";
    EXPECT_TRUE(there("1500000000")) << "a live one";
    EXPECT_TRUE(there("not-ours"));
    EXPECT_TRUE(there("12"));
    ::close(live);
    for (const char* name : {"1500000000", "not-ours", "12"}) ::unlink((dir + "/" + name).c_str());
    ::rmdir(dir.c_str());
    ::rmdir(folder);
}

// The process of RemoteEndpoints.SocketsLeftByAnEndedProcessGoWithTheNextOne; does nothing when run on its own.
TEST(RemotePeer, UsesTheEndpointFolder) {
    const char* folder = std::getenv("VELKARO_UI_REMOTE_FOLDER");
    if (!folder) GTEST_SKIP() << "runs only as the process of RemoteEndpoints.SocketsLeftByAnEndedProcessGoWithTheNextOne";
    setenv("XDG_RUNTIME_DIR", folder, 1);
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t{0x40000001})));
}

// The peer side of SecondProcess; does nothing when run on its own.
TEST(RemotePeer, SendsToTheGivenHandle) {
    const char* given = std::getenv("VELKARO_UI_REMOTE_PEER");
    if (!given) GTEST_SKIP() << "runs only as the peer process of RemoteWindows.SecondProcess";
    const HWND remote = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::atoi(given)));
    ASSERT_TRUE(IsWindow(remote));
    EXPECT_EQ(GetWindowProcessId(remote), static_cast<DWORD>(::getppid()));
    EXPECT_EQ(SendMessage(remote, WM_REMOTE_ADD, 40, 2), 42);
    const std::u16string text = u"<root><command>20</command></root>";
    COPYDATASTRUCT block{0, static_cast<DWORD>(text.size() * 2), const_cast<char16_t*>(text.data())};
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)),
              static_cast<LRESULT>(text.size() * 2));
    EXPECT_TRUE(PostMessage(remote, WM_REMOTE_NOTE, 2024, 0));
}

}  // namespace

namespace {

TEST(MessageLoop, EndsWithThePostedCode) {
    ui::testing::App();
    int code = -1;
    EXPECT_FALSE(IsQuitPosted(&code));
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostQuitMessage(7);
    });
    EXPECT_EQ(RunMessageLoop(), 7);
    poster.join();
    EXPECT_TRUE(IsQuitPosted(&code));
    EXPECT_EQ(code, 7);
    // A loop started after the quit returns at once.
    EXPECT_EQ(RunMessageLoop(), 7);
}

}  // namespace

namespace {

// A window that a static object owns ends in the process's exit, after the statics of the layer that were made
// later (an exit() called from inside the loop, as the toolkit's own when the display goes away): its endpoint
// still closes as a window's end closes it.
TEST(RemoteEndpoints, AWindowEndedByAStaticAtExitClosesItsEndpoint) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where this window is the first exposed
    EXPECT_EXIT(
        {
            // The process's own folder, gone after the window's end (exit ends them in the reverse order).
            static char runtime[] = "/tmp/velkaro-ui-exit.XXXXXX";
            if (!::mkdtemp(runtime)) std::_Exit(2);
            std::atexit([] { std::filesystem::remove_all(runtime); });
            setenv("XDG_RUNTIME_DIR", runtime, 1);
            ui::testing::App();
            struct Owner {
                PeerWnd wnd;
                ~Owner() { wnd.DestroyWindow(); }
            };
            static Owner owner;
            if (!owner.wnd.Create(nullptr) || !ExposeWindow(owner.wnd.GetSafeHwnd())) std::_Exit(2);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
