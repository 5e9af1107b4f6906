// The decoders of outside text: Base64 (both), hex, and the code-page conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = Vexalo::FSecurity::Base64Decode(text);
    if (Vexalo::FSecurity::Base64Decode(Vexalo::FSecurity::Base64Encode(decoded)) != decoded) __builtin_trap();
    unsigned char out[64];
    Base64DecodeInto(text.c_str(), out, sizeof out);
    Vexalo::FString::FromHex(text);
    Vexalo::FString::Utf8ToCodePage(Vexalo::FString::CodePageToUtf8(text, 936), 936);
    Vexalo::FString::Split(text);
    size_t end;
    Vexalo::FString::MatchWildcard(text, text.substr(0, size / 2), end);
    return 0;
}
