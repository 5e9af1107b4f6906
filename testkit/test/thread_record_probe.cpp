// The thread record's test program: "join" ends its thread before main returns, "leave" returns with it blocked,
// "static" ends it in a static object's destructor, "exit" ends with _exit and no teardown, "quit" ends it and then
// calls exit from main instead of returning, "asked" tells it to stop and returns on its word that it is done while
// it still runs the last of its way out (as a thread that nobody joins does on a busy machine).
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int g_pipe[2];
std::atomic<bool> g_named{false};
std::atomic<bool> g_done{false};

void Blocked() {
    pthread_setname_np(pthread_self(), "left-behind");
    g_named = true;
    char c;
    (void)!read(g_pipe[0], &c, 1);
}

// Says it is done at once and keeps the processor a while longer before it returns.
void Asked() {
    Blocked();
    g_done = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
}

struct EndsInTeardown {
    std::thread* thread = nullptr;
    ~EndsInTeardown() {
        if (thread == nullptr) return;
        (void)!write(g_pipe[1], "x", 1);
        thread->join();
        delete thread;
    }
} g_teardown;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || pipe(g_pipe) != 0) return 2;
    const bool asked = std::strcmp(argv[1], "asked") == 0;
    auto* thread = new std::thread(asked ? Asked : Blocked);
    while (!g_named.load()) std::this_thread::yield();
    if (asked) {
        thread->detach();
        delete thread;
        (void)!write(g_pipe[1], "x", 1);
        while (!g_done.load()) std::this_thread::yield();
    } else if (std::strcmp(argv[1], "join") == 0 || std::strcmp(argv[1], "quit") == 0) {
        (void)!write(g_pipe[1], "x", 1);
        thread->join();
        delete thread;
        if (argv[1][0] == 'q') std::exit(0);
    } else if (std::strcmp(argv[1], "static") == 0) {
        g_teardown.thread = thread;
    } else if (std::strcmp(argv[1], "exit") == 0) {
        _exit(0);
    } else {
        thread->detach();
        delete thread;
    }
    return 0;
}
