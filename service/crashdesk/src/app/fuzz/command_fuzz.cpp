// Plug-in command texts: UTF-16LE blocks read as the controller reads a WM_COPYDATA payload, then every parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CrashdeskClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CCrashdeskClient client;
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    client.ParseParams(text);
    int show = 0;
    std::wstring description;
    client.ParseManualParams(text, show, description);
    client.ParseOptManualParams(text);
    client.ParseCrashParams(text);
    client.ParseUIShowParams(text);
    return 0;
}
