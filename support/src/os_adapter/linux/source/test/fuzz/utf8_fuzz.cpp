// Fuzz target: the UTF-8 decoders, encoders and the cut-at-boundary check over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kelto_os_mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // zero bytes end the text early
    wchar_t* wide = KELTO_Utf8ToUnicodeW(text.c_str());
    if (wide != nullptr) {
        char* back = KELTO_UnicodeToUtf8(wide);
        // What the validating decoder accepted survives the round trip.
        wchar_t* again = back ? KELTO_Utf8ToUnicodeW(back) : nullptr;
        if (again != nullptr && std::wcscmp(again, wide) != 0) {
            __builtin_trap();
        }
        KELTO_StrMemFree(again);
        KELTO_StrMemFree(back);
        char* simple = unicodeStr_to_utf8Str(wide);
        KELTO_StrMemFree(simple);
        KELTO_StrMemFree(wide);
    }
    KELTO_StrMemFree(KELTO_Utf8ToUnicodeA(text.c_str()));
    KELTO_StrMemFree(utf8Str_to_unicodeStr(text.c_str()));
    std::vector<char> fixed(data, data + size);
    if (!fixed.empty()) {
        if (KELTO_Utf8Check(fixed.data(), fixed.size()) == 1 && std::memchr(fixed.data(), 0, fixed.size()) == nullptr) {
            __builtin_trap();  // a cut must leave a terminator within the capacity
        }
    }
    return 0;
}
