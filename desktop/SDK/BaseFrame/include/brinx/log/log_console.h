#pragma once
// The framework's console: printed text is queued and written in batches, by the flush thread "screen"
// once open() started it, otherwise by whoever flushes. A prompt can be shown and one line read at a time.
#include <list>
#include <string>

#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_time.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_shared.h"

namespace brinx {

// What a timer callback gives back: a span and a flag. The console's callers do not use it.
struct OnTimerResult {
    Time span;
    bool flag = true;
};

// True when standard input becomes readable within 100 ms; false on time-out or error.
BRINX_API bool stdinReadable();

// The one console behind console; print may be called from any thread, reading input from one thread at a time.
class BRINX_API ConsoleImpl : noncopyable {
public:
    ConsoleImpl();
    ~ConsoleImpl();
    static ConsoleImpl& instance();
    // Stops and drops the flush thread, writes what is queued, and frees the console.
    static void destroy();

    void open();
    void close();
    void flush();
    void print(const String& text);
    void print(const char* text, unsigned long length);
    void print(const std::wstring& text);
    void print(const wchar_t* text, unsigned long length);
    void println(const String& text);
    void println(const char* text, unsigned long length);
    void println(const std::wstring& text);
    void println(const wchar_t* text, unsigned long length);
    // One line typed within about 100 ms; false when none (after a 100 ms pause).
    bool readline(std::wstring& line, const wchar_t* prompt);

    // Shows the prompt when it is not empty.
    void prompt();
    // A length of all ones means up to the terminating zero.
    void write(const wchar_t* text, unsigned long length, bool newline);
    void write_nl();
    static std::ostream& out();
    // Standard input as a stream. readline reads descriptor 0 itself, unbuffered, so that select sees every
    // line not read yet.
    static std::istream& in();
    // One batch write of what is queued.
    static OnTimerResult onTimer(void* console);

private:
    class FlushThread : public SimpleThread {
    public:
        explicit FlushThread(ConsoleImpl* console);

    protected:
        void onWork() override;

    private:
        ConsoleImpl* console_;
    };

    void queue(std::wstring text);
    void stopThread();

    Mutex mtx_;
    std::list<std::wstring> pending_;
    std::wstring prompt_;
    bool promptShown_;
    Handle<FlushThread> thread_;
};

// The public face: all static, forwarding to the process-wide ConsoleImpl.
class BRINX_API console {
public:
    // Makes sure the console exists, without starting the flush thread.
    static void create();
    static void destroy();
    static void open();
    static void close();
    static void flush();
    static void print(const String& text);
    static void print(const char* text, unsigned long length);
    static void print(const std::wstring& text);
    static void print(const wchar_t* text, unsigned long length);
    static void println(const String& text);
    static void println(const char* text, unsigned long length);
    static void println(const std::wstring& text);
    static void println(const wchar_t* text, unsigned long length);
    // When no line was read, line is set to an empty text.
    static void readline(String& line, const char* prompt);
    // When no line was read, line is left unchanged.
    static void readline(std::wstring& line, const wchar_t* prompt);
};

}  // namespace brinx
