// Key tables: macOS virtual key codes (ANSI layout) and Windows virtual-key codes to X keysyms.
#include "keysyms.h"

#include <iterator>

namespace input_injection {
namespace {

struct Pair {
    uint16_t code;
    uint32_t keysym;
};

constexpr uint32_t kBackSpace = 0xff08, kTab = 0xff09, kClear = 0xff0b, kReturn = 0xff0d, kPause = 0xff13,
                   kScrollLock = 0xff14, kEscape = 0xff1b, kHome = 0xff50, kLeft = 0xff51, kUp = 0xff52,
                   kRight = 0xff53, kDown = 0xff54, kPrior = 0xff55, kNext = 0xff56, kEnd = 0xff57,
                   kPrint = 0xff61, kInsert = 0xff63, kHelp = 0xff6a, kNumLock = 0xff7f, kKpEnter = 0xff8d,
                   kKpMultiply = 0xffaa, kKpAdd = 0xffab, kKpSubtract = 0xffad, kKpDecimal = 0xffae,
                   kKpDivide = 0xffaf, kKp0 = 0xffb0, kKpEqual = 0xffbd, kF1 = 0xffbe, kShiftL = 0xffe1,
                   kShiftR = 0xffe2, kControlL = 0xffe3, kControlR = 0xffe4, kCapsLock = 0xffe5, kAltL = 0xffe9,
                   kAltR = 0xffea, kSuperL = 0xffeb, kSuperR = 0xffec, kDelete = 0xffff;

constexpr Pair kMac[] = {
    {0, 'a'}, {1, 's'}, {2, 'd'}, {3, 'f'}, {4, 'h'}, {5, 'g'}, {6, 'z'}, {7, 'x'}, {8, 'c'}, {9, 'v'},
    {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {18, '1'}, {19, '2'},
    {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'}, {26, '7'}, {27, '-'}, {28, '8'},
    {29, '0'}, {30, ']'}, {31, 'o'}, {32, 'u'}, {33, '['}, {34, 'i'}, {35, 'p'}, {36, kReturn}, {37, 'l'},
    {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'}, {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'}, {46, 'm'},
    {47, '.'}, {48, kTab}, {49, ' '}, {50, '`'}, {51, kBackSpace}, {53, kEscape}, {54, kSuperR},
    {55, kSuperL}, {56, kShiftL}, {57, kCapsLock}, {58, kAltL}, {59, kControlL}, {60, kShiftR}, {61, kAltR},
    {62, kControlR}, {65, kKpDecimal}, {67, kKpMultiply}, {69, kKpAdd}, {71, kNumLock}, {75, kKpDivide},
    {76, kKpEnter}, {78, kKpSubtract}, {81, kKpEqual}, {82, kKp0}, {83, kKp0 + 1}, {84, kKp0 + 2},
    {85, kKp0 + 3}, {86, kKp0 + 4}, {87, kKp0 + 5}, {88, kKp0 + 6}, {89, kKp0 + 7}, {91, kKp0 + 8},
    {92, kKp0 + 9}, {96, kF1 + 4}, {97, kF1 + 5}, {98, kF1 + 6}, {99, kF1 + 2}, {100, kF1 + 7}, {101, kF1 + 8},
    {103, kF1 + 10}, {105, kF1 + 12}, {107, kF1 + 13}, {109, kF1 + 9}, {111, kF1 + 11}, {113, kF1 + 14},
    {114, kHelp}, {115, kHome}, {116, kPrior}, {117, kDelete}, {118, kF1 + 3}, {119, kEnd}, {120, kF1 + 1},
    {121, kNext}, {122, kF1}, {123, kLeft}, {124, kRight}, {125, kDown}, {126, kUp},
};

constexpr Pair kWin[] = {
    {8, kBackSpace}, {9, kTab}, {12, kClear}, {13, kReturn}, {16, kShiftL}, {17, kControlL}, {18, kAltL},
    {19, kPause}, {20, kCapsLock}, {27, kEscape}, {32, ' '}, {33, kPrior}, {34, kNext}, {35, kEnd}, {36, kHome},
    {37, kLeft}, {38, kUp}, {39, kRight}, {40, kDown}, {44, kPrint}, {45, kInsert}, {46, kDelete},
    {91, kSuperL}, {92, kSuperR}, {106, kKpMultiply}, {107, kKpAdd}, {109, kKpSubtract}, {110, kKpDecimal},
    {111, kKpDivide}, {144, kNumLock}, {145, kScrollLock}, {160, kShiftL}, {161, kShiftR}, {162, kControlL},
    {163, kControlR}, {164, kAltL}, {165, kAltR}, {186, ';'}, {187, '='}, {188, ','}, {189, '-'}, {190, '.'},
    {191, '/'}, {192, '`'}, {219, '['}, {220, '\\'}, {221, ']'}, {222, '\''},
};

uint32_t Find(const Pair* begin, const Pair* end, uint16_t code) {
    for (const Pair* p = begin; p != end; ++p)
        if (p->code == code) return p->keysym;
    return 0;
}

}  // namespace

uint32_t MacKeysym(uint16_t code) { return Find(std::begin(kMac), std::end(kMac), code); }

uint32_t WinKeysym(uint16_t vk) {
    if (vk >= '0' && vk <= '9') return vk;                 // digits
    if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 'a';     // letters, as their unshifted keysyms
    if (vk >= 96 && vk <= 105) return kKp0 + (vk - 96);    // keypad digits
    if (vk >= 112 && vk <= 135) return kF1 + (vk - 112);   // F1 to F24
    return Find(std::begin(kWin), std::end(kWin), vk);
}

}  // namespace input_injection
