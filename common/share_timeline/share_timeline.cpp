#include "share_timeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "privatefiles/private_files.h"

namespace velkaro_timeline {
namespace {

int File() {
    static const int fd = [] {
        const char* path = std::getenv("VELKARO_SHARE_TIMELINE");
        if (path == nullptr || *path == '\0') return -1;
        return privatefiles::Open(path, O_WRONLY | O_CREAT | O_APPEND);
    }();
    return fd;
}

}  // namespace

bool On() { return File() >= 0; }

void NoteAt(const char* step, uint64_t key, uint64_t micros) {
    const int fd = File();
    if (fd < 0) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %llu %llu\n", step, static_cast<unsigned long long>(key),
                                static_cast<unsigned long long>(micros));
    if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        // A lost line only leaves a picture out of the figures.
        [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<size_t>(n));
    }
}

void Note(const char* step, uint64_t key) {
    if (File() >= 0) NoteAt(step, key, NowMicros());
}

uint64_t KeyOf(const uint8_t* unit, size_t length) {
    // FNV-1a over the length and up to 64 bytes from each end: slice headers and the last macroblocks differ from
    // picture to picture, and the cost stays the same for any size.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(length >> (8 * i)));
    const size_t head = length < 64 ? length : 64;
    for (size_t i = 0; i < head; ++i) mix(unit[i]);
    for (size_t i = length > 128 ? length - 64 : head; i < length; ++i) mix(unit[i]);
    return h != 0 ? h : 1;
}

uint64_t NowMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace velkaro_timeline
