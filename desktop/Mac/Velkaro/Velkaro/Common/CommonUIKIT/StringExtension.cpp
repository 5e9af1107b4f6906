/*
 * Plain substring search; the early return is needed because find reports an empty text at
 * position 0.
 */
#include "Common/CommonUIKIT/StringExtension.h"

bool containsString(const std::string& text, const std::optional<std::string>& other) {
    if (!other || other->empty()) return false;
    return text.find(*other) != std::string::npos;
}
