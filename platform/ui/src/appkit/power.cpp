/*
 * Keeps the display awake while at least one assertion id is held: the first create requests it
 * and releasing the last one ends it. Create, release and count share one set of held ids.
 */
#include "velkaro_ui/appkit/power.h"

#include <set>

#include "velkaro_ui/awake.h"

namespace appkit {

namespace {

std::set<IOPMAssertionID>& held() {
    static std::set<IOPMAssertionID> ids;
    return ids;
}

IOPMAssertionID g_nextId = 1;

}  // namespace

IOReturn IOPMAssertionCreateWithName(const std::string& type, uint32_t level, const std::string&, IOPMAssertionID* id) {
    if (!id || type != kIOPMAssertionTypeNoDisplaySleep || level != kIOPMAssertionLevelOn) return kIOReturnBadArgument;
    if (held().empty()) ui::SetThreadExecutionState(ui::ES_CONTINUOUS | ui::ES_DISPLAY_REQUIRED);
    IOPMAssertionID next = g_nextId++;
    if (next == 0) next = g_nextId++;  // 0 means "none held" to the callers
    held().insert(next);
    *id = next;
    return kIOReturnSuccess;
}

// An id that is not held, such as one already released, is refused and leaves the display state as
// it was.
IOReturn IOPMAssertionRelease(IOPMAssertionID id) {
    if (held().erase(id) == 0) return kIOReturnBadArgument;
    if (held().empty()) ui::SetThreadExecutionState(ui::ES_CONTINUOUS);
    return kIOReturnSuccess;
}

int IOPMAssertionCount() { return static_cast<int>(held().size()); }

}  // namespace appkit
