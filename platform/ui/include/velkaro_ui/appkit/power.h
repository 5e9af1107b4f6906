#pragma once
// Power assertions of the AppKit side: keeping the display awake while an assertion is held, over the
// layer's keep-awake hold (velkaro_ui/awake.h: logind's idle inhibitor, else the screen saver's inhibit on
// the session bus, else only recorded). The hold is taken with the first assertion and released with the
// last.
//
// Threads: GUI thread.
#include <cstdint>
#include <string>

#include "velkaro_ui/win_types.h"

namespace appkit {

using IOPMAssertionID = uint32_t;
using IOReturn = int32_t;
constexpr IOReturn kIOReturnSuccess = 0;
constexpr IOReturn kIOReturnBadArgument = -536870206;  // 0xe00002c2
constexpr IOReturn kIOReturnUnsupported = -536870201;  // 0xe00002c7
constexpr uint32_t kIOPMAssertionLevelOff = 0;
constexpr uint32_t kIOPMAssertionLevelOn = 255;
constexpr const char* kIOPMAssertionTypeNoDisplaySleep = "NoDisplaySleepAssertion";

// Takes an assertion of type kIOPMAssertionTypeNoDisplaySleep at level on; its id (never 0) goes to *id.
// kIOReturnBadArgument for a null id, another type or level (nothing taken); kIOReturnSuccess otherwise,
// also when no bus gave an inhibitor (the hold is then only recorded: ui::KeepAwakeState).
VELKARO_UI_API IOReturn IOPMAssertionCreateWithName(const std::string& type, uint32_t level, const std::string& name,
                                                    IOPMAssertionID* id);
// Releases an assertion; kIOReturnBadArgument for an id not held.
VELKARO_UI_API IOReturn IOPMAssertionRelease(IOPMAssertionID id);
// Assertions held now by this process.
VELKARO_UI_API int IOPMAssertionCount();

}  // namespace appkit
