// The text sink: formatted text and bytes into a growable memory buffer or a file.
#include "commonlib/qen_strfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kelto_os_mem.h"

namespace {

// A sink is a small record whose kind decides whether handle is a heap buffer or an open FILE, and
// each call branches on it. Formatted text for memory is measured first, the buffer is grown if
// needed, and the text is then written at offset length. Raw bytes go to the same offset but never
// cause growth. Growing, resizing and closing all give up the old buffer through dropBuffer, which
// wipes it first. A memory sink may have no buffer at all; the next print then creates one.
constexpr uint32_t kDefaultCapacity = 1024;
constexpr uint32_t kGrowth = 256;
// The largest signed 32-bit value; opening, growing and resizing all refuse a buffer above it.
constexpr uint32_t kMaxCapacity = 0x7FFFFFFF;

// Opening and resizing write no terminator themselves, so they count on the new buffer starting
// with a zero byte.
char* newBuffer(uint32_t capacity) {
    return static_cast<char*>(ZORP_MemMallocS(capacity, 0, __LINE__, __FILE__));
}

// Wipes and releases the memory sink's buffer; a sink from QEN_STRFILEOpenEx has capacity 0 and its text's length.
void dropBuffer(QEN_STRFILE_S* sink) {
    auto* buffer = static_cast<char*>(sink->handle);
    if (buffer != nullptr) {
        // An adopted "abcde" has capacity 0 and length 5, so 5 + 1 = 6 bytes are wiped, terminator
        // included.
        const std::size_t bytes = sink->capacity != 0 ? sink->capacity : std::size_t{sink->length} + 1;
        std::memset(buffer, 0, bytes);
        ZORP_MemFreeD(buffer, __LINE__, __FILE__);
    }
    sink->handle = nullptr;
    sink->capacity = 0;
    sink->length = 0;
}

// Moves the text into a buffer newCapacity bytes long (more than the length); false when memory runs out.
bool grow(QEN_STRFILE_S* sink, uint32_t newCapacity) {
    // The new buffer is obtained before the old one is touched, so a failed allocation leaves the
    // sink and its text as they were.
    char* bigger = newBuffer(newCapacity);
    if (bigger == nullptr) {
        return false;
    }
    auto* old = static_cast<char*>(sink->handle);
    // Saved here because dropBuffer sets the sink's length to 0. The copy leaves out the
    // terminator, which the print that follows writes.
    const uint32_t length = sink->length;
    if (old != nullptr && length != 0) {
        std::memcpy(bigger, old, length);
    }
    dropBuffer(sink);
    sink->handle = bigger;
    sink->capacity = newCapacity;
    sink->length = length;
    return true;
}

int printMemory(QEN_STRFILE_S* sink, const char* format, va_list args) {
    // The formatted size decides how many 256-byte steps the buffer grows, so the text is formatted once more at
    // most instead of once per step.
    va_list measure;
    // Formatting uses up a va_list, so the measuring pass and the writing pass each work on their
    // own copy of args.
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        return 0;
    }
    // The sum is 64-bit so that it cannot wrap, and the 1 is for the terminator. With capacity 16,
    // length 0 and 40 characters to add, want is 41 and one step gives 16 + 256 = 272.
    const uint64_t want = uint64_t{sink->length} + static_cast<uint64_t>(needed) + 1;
    if (sink->handle == nullptr || sink->capacity < want) {
        uint64_t capacity = sink->capacity;
        while (capacity < want) {
            capacity += kGrowth;
        }
        // The limit is tested before the cast to 32 bits, which would otherwise cut a large
        // capacity down to a small one.
        if (capacity > kMaxCapacity || !grow(sink, static_cast<uint32_t>(capacity))) {
            return 0;
        }
    }
    auto* buffer = static_cast<char*>(sink->handle);
    va_list apply;
    va_copy(apply, args);
    const int written = kelto_vsprintf_s(buffer + sink->length, sink->capacity - sink->length, format, apply);
    va_end(apply);
    // Ends the text at its old length again, hiding whatever the failed call left behind it.
    if (written < 0) {
        buffer[sink->length] = '\0';
        return 0;
    }
    sink->length += static_cast<uint32_t>(written);
    return written;
}

// Does not release handle when the record cannot be allocated: the buffer or file still belongs to
// the caller, which must clean it up.
QEN_STRFILE_S* newSink(uint32_t kind, void* handle, uint32_t length, uint32_t capacity) {
    auto* sink = static_cast<QEN_STRFILE_S*>(ZORP_MemMallocS(sizeof(QEN_STRFILE_S), 0, __LINE__, __FILE__));
    if (sink != nullptr) {
        sink->kind = kind;
        sink->handle = handle;
        sink->length = length;
        sink->capacity = capacity;
    }
    return sink;
}

}  // namespace

extern "C" QEN_STRFILE_S* QEN_STRFILEOpen(uint32_t capacity) {
    if (capacity == 0) {
        capacity = kDefaultCapacity;
    }
    if (capacity > kMaxCapacity) {
        return nullptr;
    }
    char* buffer = newBuffer(capacity);
    if (buffer == nullptr) {
        return nullptr;
    }
    QEN_STRFILE_S* sink = newSink(QEN_STRFILE_MEMORY, buffer, 0, capacity);
    if (sink == nullptr) {
        ZORP_MemFreeD(buffer, __LINE__, __FILE__);
    }
    return sink;
}

extern "C" QEN_STRFILE_S* QEN_STRFILEOpenEx(char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // Capacity 0 marks a buffer of unknown size. It makes the first print move the text into a
    // buffer of its own, makes WriteBin refuse, and tells dropBuffer to go by the length.
    return newSink(QEN_STRFILE_MEMORY, text, static_cast<uint32_t>(std::strlen(text)), 0);
}

extern "C" QEN_STRFILE_S* QEN_STRFILEFOpen(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return nullptr;
    }
    QEN_STRFILE_S* sink = newSink(QEN_STRFILE_FILE, file, 0, 0);
    if (sink == nullptr) {
        std::fclose(file);
    }
    return sink;
}

extern "C" void QEN_STRFILEClose(QEN_STRFILE_S* sink) {
    if (sink == nullptr) {
        return;
    }
    if (sink->kind == QEN_STRFILE_FILE) {
        if (sink->handle != nullptr) {
            std::fclose(static_cast<FILE*>(sink->handle));
        }
    } else {
        dropBuffer(sink);
    }
    // The record goes last, since its kind and handle are needed to release what it holds.
    ZORP_MemFreeD(sink, __LINE__, __FILE__);
}

extern "C" int QEN_STRFILEPrintf(QEN_STRFILE_S* sink, const char* format, ...) {
    if (sink == nullptr || format == nullptr) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    int result = 0;
    if (sink->kind == QEN_STRFILE_FILE) {
        // A file sink without a file counts as a failed write, so the call returns 0 and length
        // stays unchanged.
        const int written = sink->handle != nullptr ? std::vfprintf(static_cast<FILE*>(sink->handle), format, args) : -1;
        if (written > 0) {
            sink->length += static_cast<uint32_t>(written);
            result = written;
        }
    } else {
        result = printMemory(sink, format, args);
    }
    va_end(args);
    return result;
}

extern "C" int QEN_STRFILEWriteBin(QEN_STRFILE_S* sink, const void* bytes, uint32_t count) {
    if (sink == nullptr || (bytes == nullptr && count != 0)) {
        return 0;
    }
    if (count == 0) {
        return 1;
    }
    if (sink->kind == QEN_STRFILE_FILE) {
        // The bytes are written as one item, so a partial write counts as a failure and is not
        // added to length.
        if (sink->handle == nullptr || std::fwrite(bytes, count, 1, static_cast<FILE*>(sink->handle)) != 1) {
            return 0;
        }
        sink->length += count;
        return 1;
    }
    // One byte always stays free behind the bytes, as the text's terminator needs it.
    if (sink->handle == nullptr || sink->capacity <= sink->length || sink->capacity - sink->length <= count) {
        return 0;
    }
    std::memcpy(static_cast<char*>(sink->handle) + sink->length, bytes, count);
    sink->length += count;
    return 1;
}

extern "C" int QEN_STRFILEReSize(QEN_STRFILE_S* sink, uint32_t capacity) {
    if (sink == nullptr || sink->kind == QEN_STRFILE_FILE) {
        return 1;
    }
    // The old text goes before the new buffer is requested, so it is lost even when the request
    // fails or exceeds the limit.
    dropBuffer(sink);
    if (capacity == 0) {
        return 1;
    }
    char* buffer = capacity <= kMaxCapacity ? newBuffer(capacity) : nullptr;
    if (buffer == nullptr) {
        return 0;
    }
    sink->handle = buffer;
    sink->capacity = capacity;
    return 1;
}

extern "C" uint32_t QEN_STRFILETell(const QEN_STRFILE_S* sink) {
    return sink != nullptr ? sink->length : 0;
}

extern "C" char* QEN_STRFILEBuffer(const QEN_STRFILE_S* sink) {
    if (sink == nullptr || sink->kind == QEN_STRFILE_FILE) {
        return nullptr;
    }
    return static_cast<char*>(sink->handle);
}

extern "C" int QEN_STRFILEFlush(QEN_STRFILE_S* sink) {
    if (sink == nullptr) {
        return 0;
    }
    if (sink->kind == QEN_STRFILE_FILE) {
        return sink->handle != nullptr && std::fflush(static_cast<FILE*>(sink->handle)) == 0 ? 1 : 0;
    }
    // The buffer and its capacity stay for the next text; only the first byte is cleared.
    sink->length = 0;
    if (sink->handle != nullptr) {
        static_cast<char*>(sink->handle)[0] = '\0';
    }
    return 1;
}
