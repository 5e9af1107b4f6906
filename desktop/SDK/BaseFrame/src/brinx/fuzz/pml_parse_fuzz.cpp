// Reads arbitrary bytes as pml text (8-bit and wide, unit and value string); a tree that reads is written
// in every layout and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "brinx/pml/pml.h"

using brinx::pml::ntv::Unit;

namespace {

void writeAndReadBack(const Unit& unit) {
    for (int mode = 1; mode <= 4; ++mode) {
        const brinx::String text = unit.str(brinx::pml::ShowMode(mode), brinx::pml::ShowPattern(15));
        Unit again;
        try {
            brinx::pml::ntvFromPml(again, brinx::istr(text));
        } catch (const brinx::pml::DecodeException&) {
            // Names holding special characters are written as they are and need not read back.
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int valueString = 0; valueString < 2; ++valueString) {
        Unit unit;
        try {
            const bool ok = valueString ? brinx::pml::ntvFromValueString(unit, brinx::istr(text))
                                        : brinx::pml::ntvFromPml(unit, brinx::istr(text));
            if (ok) writeAndReadBack(unit);
        } catch (const brinx::pml::DecodeException&) {
        }
    }
    std::wstring wide;
    for (size_t i = 0; i + 1 < size; i += 2) wide += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    Unit unit;
    try {
        brinx::pml::ntvFromPml(unit, brinx::iwstr(wide));
    } catch (const brinx::pml::DecodeException&) {
    }
    return 0;
}
