// Language pack bytes into the pack reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonutil/langresmanager/LangResManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LangResManager manager(L"/nonexistent/");
    manager.AddPack(std::string(reinterpret_cast<const char*>(data), size));
    manager.GetString(L"MAIN_BTN_CONFIRM");
    return 0;
}
