#pragma once
// Key codes of the two replay forms to X keysyms.
#include <cstdint>

namespace input_injection {

// The keysym of a macOS virtual key code (ANSI layout), 0 when it has none here.
uint32_t MacKeysym(uint16_t code);
// The keysym of a Windows virtual-key code, 0 when it has none here.
uint32_t WinKeysym(uint16_t vk);

}  // namespace input_injection
