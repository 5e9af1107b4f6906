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
// How the shared screen reaches the video engine, as each program's capture does it (set before the first share):
// the macOS-branch program's ScreenShootManager (pictures without the pointer, converted to I420 here, each 2 x 2
// block's colour from one pixel; the choice at load) or the Windows program's DataCapture (24-bit pictures with the
// pointer drawn in, which the video engine converts with the colour-space library, the blocks' colour averaged).
enum class ShareCapture : int32_t { kScreenShoot = 0, kDataCapture = 1 };
// The capture the running program chose (kScreenShoot at load).
extern PLUMET_API std::atomic<ShareCapture> g_shareCapture;

// The primary monitor as the running share's capture asked it at its last picture. The question of the screen's
// size after each upload takes it from there: asked of the display server, each one opens a connection of its own,
// which on a busy computer kept the upload after it waiting up to a quarter of a second. Any thread.
PLUMET_API void NoteCapturedMonitor(uint32_t width, uint32_t height);
// The capture has ended: the size is asked of the server again.
PLUMET_API void ForgetCapturedMonitor();
// How long a note is believed: a capture that stalls, or ends, is not believed past that.
inline constexpr int64_t kCapturedMonitorFreshMs = 1000;
// The size noted, when the capture noted it within the last kCapturedMonitorFreshMs; false otherwise.
PLUMET_API bool RecentCapturedMonitor(uint32_t* width, uint32_t* height);
