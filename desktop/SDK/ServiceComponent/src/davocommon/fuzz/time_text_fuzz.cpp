// Time texts from peers: both converters on arbitrary input.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "davocommon/TimeConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        davo::util::TimeConvert::UTCTime2Time(text);
    } catch (const std::runtime_error&) {
        // A field that is not a number is reported this way.
    }
    davo::util::TimeConvert::GMTTime2Time(text);
    return 0;
}
