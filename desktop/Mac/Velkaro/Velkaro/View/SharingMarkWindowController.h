#pragma once
// STAND-IN for the sharing mark window until it lands: the window operations the root window controller's
// show-and-hide makes, recorded, and the display-sleep assertion as a count. The mark's owner replaces
// this file.
#include <cstdint>

#include "velkaro_ui/appkit/view.h"

class SharingMarkWindowController {
public:
    void setFrame(const appkit::Rect& frame) { frame_ = frame; }
    appkit::Rect frame() const { return frame_; }
    void setLevel(int level) { level_ = level; }
    int level() const { return level_; }
    void orderBack() { visible_ = true; }
    void close() { visible_ = false; }
    bool isVisible() const { return visible_; }

    // The display-sleep assertion: a new identifier per take, 0 when none is held.
    static uint32_t takeDisplaySleepAssertion() {
        ++held();
        return ++lastId();
    }
    static void releaseDisplaySleepAssertion(uint32_t id) {
        if (id != 0 && held() > 0) --held();
    }
    static int& held() {
        static int count = 0;
        return count;
    }

private:
    static uint32_t& lastId() {
        static uint32_t id = 0;
        return id;
    }
    appkit::Rect frame_;
    int level_ = 0;
    bool visible_ = false;
};
