#pragma once
// Class-level text helpers. A "possibly missing" text is std::nullopt when missing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class StringService {
public:
    using Text = std::optional<std::string>;

    static bool isEmpty(const Text& text);
    static bool isValidString(const Text& text);
    // Non-empty and ASCII digits only.
    static bool isNumString(const Text& text);
    static bool isValidateEmail(const Text& text);
    // Four dotted parts of 0 to 255, one to three ASCII digits each, leading zeros allowed.
    static bool isValidatIP(const Text& text);
    // The decimal number the whole text writes (sign, grouping commas and a fraction allowed).
    static std::optional<double> stringToNumber(const Text& text);
    // Begins with "sip:" and ends with the installation's SIP domain suffix.
    static bool isValidUri(const Text& text);
    static bool isVirtualUri(const Text& text);
    static std::string GetNoFromUri(const Text& text);
    // One number is the other followed by "9999", either way round.
    static bool isLinkageRelation(const Text& number, const Text& withNumb);
    static bool isSpeedDialNumber(const Text& text);
    static std::string packageStringWithBrackets(const std::string& text);
    // Escaped for a quoted string: backslashes doubled, quotes escaped, line ends as backslash n.
    static std::string parseHtmlSpecialChar(const std::string& text);
    // length "*", at least one.
    static std::string getSensitiveReplaeceWord(int32_t length);
    // Each word of the list, in order and ignoring case, replaced by as many "*" as it has characters.
    static std::string filterString(const std::string& text, const std::vector<std::string>& bySenseWords);
    // The string-table text of key: in the bundle of that name in the program's private frameworks folder,
    // or with no name in the main bundle. Empty for an empty key or a bundle that does not exist.
    static std::string localizedString(const std::string& key, const std::string& inBundle = "");

    // The installation's SIP domain suffix.
    static const char* sipDomainSuffix();
};
