#pragma once
// The text category's search.
#include <optional>
#include <string>

// False when other is missing or empty, else whether it occurs in text (exact, case-sensitive).
bool containsString(const std::string& text, const std::optional<std::string>& other);
