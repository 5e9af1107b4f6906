#pragma once
// Texts that held a password or a projection code are overwritten before their memory goes back.
#include <string>

inline void VKWipeText(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}
