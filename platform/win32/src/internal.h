#pragma once
// What the layer's files share: the handle table's records and the text helpers.
#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "win32/win32.h"

namespace win32::detail {

enum class Kind { Thread, Semaphore, Event, Process };

struct NamedEvent;

// One object of the handle table: a begun thread, a semaphore, an event or a started process. Every handle to
// it (and a running thread or process watcher) shares the record.
struct Record {
    Kind kind = Kind::Thread;
    std::mutex mtx;
    std::condition_variable cv;
    // Semaphore.
    long count = 0;
    long maximum = 0;
    // Event.
    bool manualReset = false;
    bool signalled = false;
    // A named event: its files; set at creation, then only read.
    std::shared_ptr<NamedEvent> named;
    // Thread or process: ended, and its result.
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    // The thread's own id, published by the thread before it runs start.
    bool idKnown = false;
    DWORD id = 0;
    unsigned (*start)(void*) = nullptr;
    void* arg = nullptr;
    pid_t pid = 0;
    // Open handles to the record; guarded by the table's lock.
    long handles = 0;
};

HANDLE addHandle(const std::shared_ptr<Record>& rec);
std::shared_ptr<Record> lookup(HANDLE handle);
long openHandles(const Record& rec);

// Event state of a record of this process.
void setLocal(Record& rec);
void resetLocal(Record& rec);
// Called when the last handle to a named event closed.
void releaseNamed(const std::shared_ptr<Record>& rec);
// True for an event whose owner is another process.
bool isRemote(const Record& rec);

// Wide text as UTF-8 (null: empty).
std::string toUtf8(const wchar_t* text);

// The system's error as this layer's code.
DWORD fromErrno(int error);

}  // namespace win32::detail
