#pragma once
// Process-wide values the configuration manager writes from the terminal's codec policy and the device layers
// read on their own threads (screen capture pacing, system-sound forwarding), and how the program wants its screen
// shared.
#include <atomic>
#include <cstdint>

#include "plumet/plumet_export.h"

// The encoding frame rate chosen for the share (30 at load): thins the screen capture's ticks.
extern PLUMET_API std::atomic<int32_t> g_currentFrameRate;
// 1 while the terminal takes the computer's sound (1 at load): the system-sound capture queues blocks only then.
extern PLUMET_API std::atomic<int32_t> g_needAudioCap;
// Whether the shared picture shows the pointer (false at load): the Windows program sets it before its first share,
// the macOS-branch program leaves it, as their captures differ there.
extern PLUMET_API std::atomic<bool> g_sharePointer;
