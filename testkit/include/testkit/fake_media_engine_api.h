// The control interface of the fake media engines (tests reach it with dlsym on the loaded fake).
#pragma once

#include <stdint.h>

#define FAKE_ENGINE_EXPORT __attribute__((visibility("default")))

// One recorded entry-point call.
typedef struct FakeEngineCall {
    char name[64];
    uint64_t args[8];  // integer and pointer arguments in order
    uint64_t fbits[4]; // the floating-point argument registers, raw
    uint64_t thread;   // hash of the calling thread's id
} FakeEngineCall;
