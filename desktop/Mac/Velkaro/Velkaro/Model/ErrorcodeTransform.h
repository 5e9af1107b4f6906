#pragma once
// The text the user sees for a refusal code of the service component (and the program's own 2002, 2003), by the
// keys of the one code-to-text table (plumet/ErrorTexts.h).
#include <cstdint>
#include <string>

class ErrorcodeTransform {
public:
    // The string-table key of the code; "VELKARO_CODESTR_VK_E_ERROR_UNKNOW" for any code without its own.
    static const char* keyFromErrorcode(int32_t code);
    // The text of that key in the main bundle's tables (the key itself when they lack it).
    static std::string stringFromErrorcode(int32_t code);
};
