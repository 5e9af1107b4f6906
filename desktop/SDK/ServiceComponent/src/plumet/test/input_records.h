#pragma once
// Input event records as the terminal sends them, for the replay tests of both forms.
#include <initializer_list>

#include "plumet/InputReplay.h"

namespace inputtest {

inline InputEventRecord MouseRecord(int32_t action, int32_t button, int32_t x, int32_t y, uint32_t t = 0,
                                    int32_t repeat = 0) {
    InputEventRecord r{};
    r.udwEventType = 1;
    r.udwAction = action;
    r.udwButtonState = button;
    r.mouseX = x;
    r.mouseY = y;
    r.udwEventTime = t;
    r.udwRepeatCount = repeat;
    return r;
}

inline InputEventRecord KeyRecord(int32_t action, int32_t code) {
    InputEventRecord r{};
    r.udwEventType = 2;
    r.udwAction = action;
    r.mouseY = code;
    return r;
}

struct P {
    int32_t x, y;
};

// A touch record with these pointers (their number is the pointer count).
inline InputEventRecord TouchRecord(int32_t action, uint32_t t, std::initializer_list<P> pointers) {
    InputEventRecord r{};
    r.udwEventType = 3;
    r.udwAction = action;
    r.udwEventTime = t;
    r.pointerCount = static_cast<int32_t>(pointers.size());
    int i = 0;
    for (const P& p : pointers) {
        r.pointerX[i] = p.x;
        r.pointerY[i] = p.y;
        ++i;
    }
    return r;
}

}  // namespace inputtest
