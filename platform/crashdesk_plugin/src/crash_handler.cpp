/*
 * Records a fatal signal as text files in one folder, then lets the signal's default action end
 * the process. InstallCrashHandler does beforehand what the handler must not: it copies the folder
 * into a fixed buffer, makes a first backtrace and sets the alternate stack; SetCrashMessage
 * stores the message to send. On a fault onFatalSignal calls writeFiles, sends the stored message
 * if it is complete, and raises the signal again. Both sides meet only in the globals below, as a
 * signal handler gets no argument of ours. RemoveCrashHandler must run before the library is
 * unloaded, or the signals would lead into code that is gone.
 */
#include "crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "privatefiles/private_files.h"

namespace crashdesk_plugin {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

char g_folder[3072];
// Entry i is what handled kSignals[i] before installation, so both arrays keep the same order.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
ui::PreparedCopyData g_message;
std::atomic<bool> g_messageReady{false};
std::atomic<bool> g_messageBusy{false};
std::atomic<int> g_entered{0};
// Lets the handler run when the fault is an exhausted stack. It has to hold the path in openIn,
// the 4096-byte buffer in copy and the calls beneath them, so large locals in the handler count
// against it.
char g_altStack[64 * 1024];
// The installing thread's alternate stack before ours: it comes back with the handlers, so that no signal is
// taken on a stack that goes with this library.
stack_t g_previousStack{};
bool g_stackSet = false;

// ---- Output without allocation

struct Out {
    // Borrowed: whoever opened the descriptor closes it.
    int fd;
    void text(const char* s) const {
        size_t n = ::strlen(s);
        while (n > 0) {
            const ssize_t w = ::write(fd, s, n);
            // A short write goes on from where it stopped; a failed one drops the rest of the
            // text, as the handler has nobody to tell.
            if (w <= 0) return;
            s += w;
            n -= static_cast<size_t>(w);
        }
    }
    void number(long long value) const {
        char buffer[24];
        char* p = buffer + sizeof buffer;
        *--p = 0;
        const bool negative = value < 0;
        // Negating as unsigned also works for the lowest long long, whose positive value does not
        // fit the signed type. Digits are filled in from the end: -42 gives '2', '4', then '-',
        // and the text starts at p.
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            *--p = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative) *--p = '-';
        text(p);
    }
    void hex(unsigned long long value) const {
        char buffer[19] = "0x";
        // The highest four bits come first: i = 0 shifts by 60, i = 15 by 0. There are always 16
        // digits, so 0x1f is written as 0x000000000000001f, and 2 + 16 + 1 bytes fill the buffer
        // exactly.
        for (int i = 0; i < 16; ++i) buffer[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
        buffer[18] = 0;
        text(buffer);
    }
    void copy(const char* path) const {
        const int in = ::open(path, O_RDONLY | O_CLOEXEC);
        if (in < 0) return;
        char buffer[4096];
        // Reads until the end instead of asking for the size, since files under /proc report a
        // size of 0.
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
                if (w <= 0) break;
                done += w;
            }
        }
        ::close(in);
    }
};

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Builds the path on the stack without allocating. The folder already ends with a slash and has at
// most 3071 characters, so a name of up to 32 fits with its zero; a longer one needs a bigger
// array. The caller checks for a negative result and closes the descriptor.
int openIn(const char* name) {
    char path[sizeof g_folder + 32];
    const size_t length = ::strlen(g_folder);
    std::memcpy(path, g_folder, length);
    std::memcpy(path + length, name, ::strlen(name) + 1);
    return privatefiles::Open(path, O_WRONLY | O_CREAT | O_TRUNC);
}

void writeSignal(const Out& out, int sig, const siginfo_t* info) {
    out.text("signal: ");
    out.number(sig);
    out.text(" (");
    out.text(signalName(sig));
    out.text(")\ncode: ");
    out.number(info ? info->si_code : 0);
    out.text("\naddress: ");
    out.hex(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
    out.text("\nprocess: ");
    out.number(::getpid());
    out.text("\nthread: ");
    out.number(::gettid());
    out.text("\n");
}

void writeRegisters(const Out& out, const void* context) {
    out.text("registers:\n");
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    // Without a context the heading stands alone and the files are still written.
    if (!uc) return;
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                      {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                      {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                      {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    for (const auto& r : kRegisters) {
        out.text("  ");
        out.text(r.name);
        out.text(" = ");
        out.hex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[r.index]));
        out.text("\n");
    }
#else
    (void)context;
    out.text("  (not recorded on this processor)\n");
#endif
}

// Each file is opened, written and closed by itself, so one that cannot be opened does not cost
// the others.
void writeFiles(int sig, const siginfo_t* info, const void* context) {
    // The folder and those above it that are missing, all the user's alone; some may exist.
    privatefiles::MakeFolders(g_folder);

    int fd = openIn("crashstack1.exc");
    if (fd >= 0) {
        const Out out{fd};
        writeSignal(out, sig, info);
        writeRegisters(out, context);
        out.text("stack:\n");
        void* frames[64];
        // The handler's own frames come first in the list. The symbols go straight to the
        // descriptor because backtrace_symbols would allocate, which can hang if the fault struck
        // inside malloc.
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    fd = openIn("process.txt");
    if (fd >= 0) {
        const Out out{fd};
        out.text("process id: ");
        out.number(::getpid());
        out.text("\nparent process id: ");
        out.number(::getppid());
        char exe[1024];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        // Ends the text by hand, as readlink does not; a failed call leaves an empty path.
        exe[n > 0 ? n : 0] = 0;
        out.text("\nprogram: ");
        out.text(exe);
        out.text("\nstatus:\n");
        out.copy("/proc/self/status");
        ::close(fd);
    }
    fd = openIn("system.txt");
    if (fd >= 0) {
        const Out out{fd};
        struct utsname name;
        if (::uname(&name) == 0) {
            out.text("system: ");
            out.text(name.sysname);
            out.text(" ");
            out.text(name.release);
            out.text(" ");
            out.text(name.version);
            out.text("\nmachine: ");
            out.text(name.machine);
            out.text("\nhost: ");
            out.text(name.nodename);
            out.text("\n");
        }
        out.text("processors online: ");
        out.number(::sysconf(_SC_NPROCESSORS_ONLN));
        out.text("\n");
        ::close(fd);
    }
    // No minidump exists here: the dump holds the signal, the registers and the memory map.
    fd = openIn("dump1.dmp");
    if (fd >= 0) {
        const Out out{fd};
        writeSignal(out, sig, info);
        writeRegisters(out, context);
        out.text("memory map:\n");
        out.copy("/proc/self/maps");
        ::close(fd);
    }
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    // Only the first fault is recorded; a fault inside the handler ends the process at once.
    if (g_entered.fetch_add(1) == 0) {
        writeFiles(sig, info, context);
        if (g_messageReady.load() && !g_messageBusy.load()) ui::SendPreparedCopyData(g_message, 5000);
    }
    // The signal is blocked while its handler runs, so the raise below stays pending and the
    // default action strikes on return. The handlers in g_previous are not called on this path.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
}

}  // namespace

bool InstallCrashHandler(const std::string& folder) {
    if (g_installed) return true;
    // The slash is required because openIn appends file names directly. Longer names are refused,
    // not cut, since a cut path would be another folder.
    if (folder.empty() || folder.size() >= sizeof g_folder || folder.back() != '/') return false;
    std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
    // The first backtrace loads what it needs; the handler must not.
    void* frames[2];
    ::backtrace(frames, 2);
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    // An alternate stack belongs to one thread: only the installing thread gets this one, and
    // others run the handler on their own stack.
    g_stackSet = ::sigaltstack(&stack, &g_previousStack) == 0;
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    // All or nothing: if the signal at index 2 fails, those at 1 and 0 get their earlier handlers
    // back.
    for (int i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            while (i-- > 0) ::sigaction(kSignals[i], &g_previous[i], nullptr);
            return false;
        }
    }
    g_installed = true;
    return true;
}

void SetCrashMessage(const ui::PreparedCopyData& message) {
    // A fault while the message is being replaced sends none rather than a torn one.
    g_messageBusy = true;
    g_message = message;
    // A message of size 0 switches sending off.
    g_messageReady = message.size != 0;
    g_messageBusy = false;
}

void RemoveCrashHandler() {
    if (!g_installed) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    stack_t current{};
    // The stack is given back only if the calling thread still uses ours, so removal belongs on
    // the installing thread. One set by other code since then stays. If there was none before,
    // ours is disabled.
    if (g_stackSet && ::sigaltstack(nullptr, &current) == 0 && current.ss_sp == g_altStack) {
        stack_t previous = g_previousStack;
        if ((previous.ss_flags & SS_DISABLE) != 0 || previous.ss_sp == nullptr) {
            previous = stack_t{};
            previous.ss_flags = SS_DISABLE;
        }
        ::sigaltstack(&previous, nullptr);
    }
    g_stackSet = false;
    g_installed = false;
}

}  // namespace crashdesk_plugin
