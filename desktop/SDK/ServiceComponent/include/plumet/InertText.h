#pragma once
// Names from the network (a terminal's discovery name and its own name, the names of the connection history) as
// they may be shown: a Unicode direction control in them would reorder what is shown around it (a terminal named
// U+202E "elif-dengis" reads as "signed-file"), so each one is written out as "<U+XXXX>", visible and without
// effect. The one function for both programs; the service component hands every such name through it.
#include <cstdio>
#include <string>
#include <string_view>

namespace plumet {

// The text with U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069 written as "<U+061C>" and so on;
// everything else (invalid UTF-8 included) as it was.
inline std::string InertDirectionControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto byte = [&](size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
    for (size_t i = 0; i < utf8.size();) {
        unsigned codePoint = 0;
        size_t length = 0;
        if (byte(i) == 0xD8 && byte(i + 1) == 0x9C) {
            codePoint = 0x061C;
            length = 2;
        } else if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0x8E || byte(i + 2) == 0x8F ||
                                                             (byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE))) {
            codePoint = 0x2000 + (byte(i + 2) - 0x80);
            length = 3;
        } else if (byte(i) == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9) {
            codePoint = 0x2040 + (byte(i + 2) - 0x80);
            length = 3;
        }
        if (length == 0) {
            out.push_back(utf8[i++]);
            continue;
        }
        char mark[12];
        std::snprintf(mark, sizeof mark, "<U+%04X>", codePoint);
        out += mark;
        i += length;
    }
    return out;
}

}  // namespace plumet
