// The console: a queue of wide texts written to standard output in batches.
#include "brinx/log/log_console.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <iostream>
#include <mutex>

#include "brinx/base/base_memleak.h"

namespace brinx {
namespace {
constexpr unsigned long kAllOnes = static_cast<unsigned long>(-1);

// Writes to the output stream are serialised: the flush thread and a caller flushing while it stops can write
// at once, and a redirected stream buffer is not safe for that.
std::mutex& outLock() {
    static std::mutex m;
    return m;
}

std::wstring widen(const char* text, unsigned long length) {
    std::wstring w;
    if (text == nullptr) return w;
    size_t n = length == kAllOnes ? std::strlen(text) : length;
    ansiToWstring(istr(text, n), w);
    return w;
}

// One line from descriptor 0, read a byte at a time: a buffered reader would take the lines typed after it
// out of select's sight, and they would wait for more input. False when nothing was read (end or error);
// at the end of input the text read so far is the last line.
bool readTypedLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any;
        any = true;
        if (c == '\n') return true;
        line += c;
    }
}

std::string narrow(const std::wstring& w) {
    String s;
    wstringToAnsi(iwstr(w), s);
    return s.str();
}
}  // namespace

bool stdinReadable() {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(0, &set);
    timeval tv{0, 100000};
    return ::select(1, &set, nullptr, nullptr, &tv) > 0;
}

ConsoleImpl::FlushThread::FlushThread(ConsoleImpl* console) : SimpleThread(nullptr, "screen"), console_(console) {}

void ConsoleImpl::FlushThread::onWork() {
    ConsoleImpl::onTimer(console_);
    wait(Time::milliSeconds(100));
}

ConsoleImpl::ConsoleImpl() : promptShown_(false) {}

ConsoleImpl::~ConsoleImpl() {
    stopThread();
    onTimer(this);
}

ConsoleImpl& ConsoleImpl::instance() { return *Singleton_T<ConsoleImpl>::instance(__FILE__, __LINE__, "instance"); }

void ConsoleImpl::destroy() {
    // The flush thread is stopped before the singleton's lock is taken: while it ends it logs, and with the
    // logger's console echo on those lines come back here through instance(), which would wait for that lock.
    if (ConsoleImpl* made = __atomic_load_n(&Singleton_T<ConsoleImpl>::ptr(), __ATOMIC_ACQUIRE)) made->stopThread();
    Singleton_T<ConsoleImpl>::destroy();
}

void ConsoleImpl::stopThread() {
    Handle<FlushThread> t;
    {
        Guard_T<Mutex> g(mtx_);
        t = thread_;
        thread_ = nullptr;
    }
    if (t) t->stop();
}

void ConsoleImpl::open() {
    flush();
    Guard_T<Mutex> g(mtx_);
    if (thread_) return;
    thread_ = allocate_push_maybe(allocate_no_mlc<FlushThread>(__FILE__, __LINE__, "open", this), __FILE__, __LINE__,
                                  "open");
    Handle<FlushThread> t = thread_;
    g.release();
    t->startAndWait(0);
}

void ConsoleImpl::close() {
    stopThread();
    onTimer(this);
}

void ConsoleImpl::flush() {
    Handle<FlushThread> t;
    {
        Guard_T<Mutex> g(mtx_);
        t = thread_;
    }
    if (t) {
        t->notify();
    } else {
        onTimer(this);
    }
}

void ConsoleImpl::queue(std::wstring text) {
    Guard_T<Mutex> g(mtx_);
    pending_.push_back(std::move(text));
}

void ConsoleImpl::print(const String& text) { queue(widen(text.c_str(), text.size())); }
void ConsoleImpl::print(const char* text, unsigned long length) { queue(widen(text, length)); }
void ConsoleImpl::print(const std::wstring& text) { queue(text); }
void ConsoleImpl::print(const wchar_t* text, unsigned long length) {
    if (text == nullptr) return queue(std::wstring());
    queue(std::wstring(text, length == kAllOnes ? std::wcslen(text) : length));
}
void ConsoleImpl::println(const String& text) { queue(widen(text.c_str(), text.size()) + L"\n"); }
void ConsoleImpl::println(const char* text, unsigned long length) { queue(widen(text, length) + L"\n"); }
void ConsoleImpl::println(const std::wstring& text) { queue(text + L"\n"); }
void ConsoleImpl::println(const wchar_t* text, unsigned long length) {
    std::wstring w;
    if (text) w.assign(text, length == kAllOnes ? std::wcslen(text) : length);
    queue(w + L"\n");
}

std::ostream& ConsoleImpl::out() { return std::cout; }
std::istream& ConsoleImpl::in() { return std::cin; }

void ConsoleImpl::prompt() {
    if (prompt_.empty()) return;
    std::lock_guard<std::mutex> lock(outLock());
    out() << narrow(prompt_);
    out().flush();
    promptShown_ = true;
}

void ConsoleImpl::write(const wchar_t* text, unsigned long length, bool newline) {
    std::lock_guard<std::mutex> lock(outLock());
    if (text != nullptr) {
        std::wstring w(text, length == kAllOnes ? std::wcslen(text) : length);
        out() << narrow(w);
    }
    if (newline) out() << '\n';
    out().flush();
}

void ConsoleImpl::write_nl() {
    std::lock_guard<std::mutex> lock(outLock());
    out() << '\n';
    out().flush();
}

OnTimerResult ConsoleImpl::onTimer(void* p) {
    auto* self = static_cast<ConsoleImpl*>(p);
    std::list<std::wstring> batch;
    {
        Guard_T<Mutex> g(self->mtx_);
        if (self->pending_.empty()) return OnTimerResult();
        batch.swap(self->pending_);
        // Output starts on a fresh line after a shown prompt.
        if (self->promptShown_) batch.push_front(L"\n");
    }
    {
        std::lock_guard<std::mutex> lock(outLock());
        for (const std::wstring& text : batch) {
            out() << narrow(text);
            out().flush();
        }
    }
    {
        Guard_T<Mutex> g(self->mtx_);
        self->promptShown_ = false;
    }
    return OnTimerResult();
}

bool ConsoleImpl::readline(std::wstring& line, const wchar_t* promptText) {
    {
        Guard_T<Mutex> g(mtx_);
        std::wstring p = promptText ? promptText : L"";
        if (p != prompt_) prompt_ = p;
        if (!promptShown_) prompt();
    }
    if (stdinReadable()) {
        std::string typed;
        if (readTypedLine(typed)) {
            ansiToWstring(istr(typed), line);
            Guard_T<Mutex> g(mtx_);
            promptShown_ = false;
            return true;
        }
    }
    brinx::sleep(100);
    return false;
}

// ---- console

void console::create() { ConsoleImpl::instance(); }
void console::destroy() { ConsoleImpl::destroy(); }
void console::open() { ConsoleImpl::instance().open(); }
void console::close() { ConsoleImpl::instance().close(); }
void console::flush() { ConsoleImpl::instance().flush(); }
void console::print(const String& text) { ConsoleImpl::instance().print(text); }
void console::print(const char* text, unsigned long length) { ConsoleImpl::instance().print(text, length); }
void console::print(const std::wstring& text) { ConsoleImpl::instance().print(text); }
void console::print(const wchar_t* text, unsigned long length) { ConsoleImpl::instance().print(text, length); }
void console::println(const String& text) { ConsoleImpl::instance().println(text); }
void console::println(const char* text, unsigned long length) { ConsoleImpl::instance().println(text, length); }
void console::println(const std::wstring& text) { ConsoleImpl::instance().println(text); }
void console::println(const wchar_t* text, unsigned long length) { ConsoleImpl::instance().println(text, length); }

void console::readline(String& line, const char* prompt) {
    std::wstring w;
    std::wstring p = widen(prompt, kAllOnes);
    if (ConsoleImpl::instance().readline(w, p.c_str())) {
        line = String(w);
    } else {
        line = String();
    }
}

void console::readline(std::wstring& line, const wchar_t* prompt) { ConsoleImpl::instance().readline(line, prompt); }

}  // namespace brinx
