#pragma once
// The framework's logger interface. Loggers are owned by the factory and never deleted through it.
#include <string>

#include "brinx/base/base_type_str.h"

namespace brinx {

class BRINX_API logger {
public:
    // Writes the text (and echoes it to the console when that switch is on).
    virtual void writeAndPrint(const istr& text) = 0;
    // Writes the cache out, or wakes the flush thread.
    virtual void flush() = 0;
    virtual bool infoOn() const = 0;
    // True when the debug master switch and the trace switch are both on.
    virtual bool traceOn() const = 0;
    virtual std::string id() const = 0;

protected:
    logger() = default;
    ~logger() = default;
};

// Hands out one logger per id, made on the first request; the logger lives as long as the process.
class BRINX_API logger_factory {
public:
    static logger& instance(const std::string& id);
};

}  // namespace brinx
