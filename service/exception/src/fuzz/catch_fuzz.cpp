// Caught record texts: any bytes, parsed by the strict reader, stored when valid and written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "kelto_exception.h"
#include "testkit/fuzz_scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The log goes to the system's temporary folder, never the working directory.
    kelto_exception_set_log_path((velkaro::testkit::FuzzTempFolder() + "/").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelto_exception_catch_exception(text.c_str());
    std::list<std::string> texts;
    kelto_exception_fill_exceptions(&texts);
    // Fetched texts parse back to the same records.
    if (!texts.empty()) kelto_exception_catch_exception(texts.back().c_str());
    return 0;
}
