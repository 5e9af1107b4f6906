#pragma once
// Where a shared picture spends its time on its way to the terminal. When the environment variable
// VELKARO_SHARE_TIMELINE names a file, each step a picture passes appends one line "<step> <key> <microseconds>" to
// it: the step's name, the key of the picture's access unit (0 for a step before the picture is encoded) and the
// monotonic clock. Every line is one write to a file opened for appending, so the lines of several libraries and
// threads never mix. Without the variable nothing is written and a step costs one load. The benchmark of the share
// road reads the file; nothing in the product does.
#include <cstddef>
#include <cstdint>

namespace velkaro_timeline {

// True when the timeline is written (the variable was set when first asked).
bool On();
// Appends the step of the picture `key` as happening now.
void Note(const char* step, uint64_t key);
// Appends the step of the picture `key` at `micros` (taken earlier with NowMicros).
void NoteAt(const char* step, uint64_t key, uint64_t micros);
// The key of an access unit, the same at every step it passes (its length and its first and last bytes; never 0).
uint64_t KeyOf(const uint8_t* unit, size_t length);
// CLOCK_MONOTONIC in microseconds: the same clock in every process of the machine.
uint64_t NowMicros();

}  // namespace velkaro_timeline
