#pragma once
// Shared inside the logging library: the alive flag, the two process-wide locks and the line helpers.
#include <atomic>
#include <cstddef>

#include "pennor/Pennor.h"

namespace pennor {

// Set at load, cleared when the registry is torn down at exit; every logging call checks it first.
extern std::atomic<bool> g_bLogManagerInit;

// All logger and registry work; never destroyed, so calls made during exit still find it.
Mutex& pennorMutex();
// The numbered interface, taken before pennorMutex.
Mutex& stPennorMutex();

// "Err", "War", "Inf", "Dbg"; null above 3.
const char* levelText(unsigned level);

// The last path component of a source file (after the last slash or backslash).
const char* baseName(const char* file);

}  // namespace pennor
