#pragma once
// Values shared by the program's source files. The picture paths are made on first use, so that they
// follow the program folder.
#include <cstdint>
#include <string>

#include "commonutil/CommonFunc.h"

// The product version shown by the About dialog and written in the log banner.
inline constexpr const char* VELKARO_VERSION = "r6.19.0.04";

inline const std::wstring& IMAGE_TERMINAL_AUDIO_SMALL() {
    static const std::wstring v = GetImageDir() + L"VurarOvivaIconSmall.png";
    return v;
}
inline const std::wstring& IMAGE_CONNECT_BUTTON_NORMAL() {
    static const std::wstring v = GetImageDir() + L"btn_connection_default.png";
    return v;
}
inline const std::wstring& IMAGE_CONNECT_BUTTON_PRESSED() {
    static const std::wstring v = GetImageDir() + L"btn_connection_Click.png";
    return v;
}
inline const std::wstring& IMAGE_GROUP_UNFOLDED() {
    static const std::wstring v = GetImageDir() + L"icon_Unfold_Click-glide.png";
    return v;
}
inline const std::wstring& IMAGE_GROUP_FOLDED() {
    static const std::wstring v = GetImageDir() + L"icon_Collapse_Click-glide.png";
    return v;
}
inline const std::wstring& IMAGE_GROUP_CONNECTED() {
    static const std::wstring v = GetImageDir() + L"icon_Already-connected.png";
    return v;
}
inline const std::wstring& IMAGE_GROUP_NEW() {
    static const std::wstring v = GetImageDir() + L"icon_New-Equipment.png";
    return v;
}

// The terminal solution version the start-sharing decision tests.
inline constexpr const char* SOLUTION_VERSION_3 = "3.0";
// An input holding neither is a projection code, not an address.
inline constexpr const char* ADDRESS_MARK_DOT = ".";
inline constexpr const char* ADDRESS_MARK_COLON = ":";
// Attempt counts that carry no number to show, beside none known (the projection client's SARVO_RETRY_UNKNOWN):
// none left, and the terminal's full allowance, a count that tells of no failed attempt.
inline constexpr uint32_t ATTEMPTS_NONE_LEFT = 0;
inline constexpr uint32_t ATTEMPTS_FULL_ALLOWANCE = 5;
// The fixed projection code of the access-server reachability test.
inline constexpr const char* YELT_TEST_PROJECTION_CODE = "907384";
// Values the device list compares its rows' kind and display mode with.
inline constexpr const char* DEVICE_VALUE_ONE = "1";
inline constexpr const char* DEVICE_VALUE_TWO = "2";
