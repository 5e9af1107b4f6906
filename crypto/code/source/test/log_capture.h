#pragma once
// What the security log writes, collected for the tests as "level:text" lines.
#include <cstdint>
#include <string>
#include <vector>

#include "sec_log.h"

namespace tamsec_test {

// The lines kept since the last clear.
inline std::vector<std::string> g_lines;

// A log callback that keeps each line as "level:text".
inline int keep(uint32_t level, const char*, uint32_t, const char* text) {
    g_lines.push_back(std::to_string(level) + ":" + text);
    return 0;
}

// Collects the log lines written while it lives.
struct LogCapture {
    LogCapture() {
        g_lines.clear();
        SEC_setLogCallback(keep);
    }
    ~LogCapture() { SEC_setLogCallback(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace tamsec_test
