#include "SoundStartHold.h"

#include <mutex>
#include <string>

#include "plumet_log.h"
#include "system_sound/system_sound.h"

namespace plumet {

namespace {

// The output then renders a few tens of milliseconds ahead: sound from the first picture on, and few wake-ups
// of the sound server while something plays.
constexpr uint32_t kHoldMs = 100;

std::mutex g_mutex;
// A connection of its own: the loopback's shared one is made again whenever the server was lost.
ss_context* g_context = nullptr;
ss_hold* g_hold = nullptr;

}  // namespace

void HoldSoundStart(bool hold) {
    const char* op = "HoldSoundStart";
    std::lock_guard<std::mutex> lock(g_mutex);
    if (hold == (g_hold != nullptr)) return;
    if (!hold) {
        ss_hold_close(g_hold);
        g_hold = nullptr;
        ss_close(g_context);
        g_context = nullptr;
        LogInfo(op, "the default output is no longer held");
        return;
    }
    int rc = ss_open(&g_context);
    if (rc == SS_OK) rc = ss_hold_open(g_context, kHoldMs, &g_hold);
    if (rc != SS_OK) {
        ss_close(g_context);
        g_context = nullptr;
        g_hold = nullptr;
        LogInfo(op, std::string("the default output is not held: ") + ss_strerror(rc));
        return;
    }
    LogInfo(op, "the default output is held within " + std::to_string(kHoldMs) + " ms of what it plays");
}

bool SoundStartHeld() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hold != nullptr;
}

}  // namespace plumet
