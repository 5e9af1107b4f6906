/*
 * Checks, takes apart and rewrites short texts such as numbers, addresses and SIP URIs. The
 * methods share no changing state; the regular expressions are built once, on first use, and have
 * to match the whole text. Missing text is accepted wherever the parameter is optional and counts
 * as empty or as no match.
 */
#include "Common/StringService/StringService.h"

#include <filesystem>
#include <regex>

#include <QString>

#include "velkaro_ui/appkit/formatter.h"
#include "velkaro_ui/appkit/strings.h"

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text, such as a doubled backslash, is not replaced again without end. The searched text must
    // not be empty, as it would be found at every position.
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) s.replace(pos, from.size(), to);
}

}  // namespace

const char* StringService::sipDomainSuffix() { return "@sip.velkaro.local"; }

bool StringService::isEmpty(const Text& text) { return !text || text->empty(); }
bool StringService::isValidString(const Text& text) { return !isEmpty(text); }

bool StringService::isNumString(const Text& text) {
    // Needed because the pattern itself accepts an empty text.
    if (isEmpty(text)) return false;
    static const std::regex digits("^[0-9]*$");
    return std::regex_match(*text, digits);
}

bool StringService::isValidateEmail(const Text& text) {
    if (isEmpty(text)) return false;
    static const std::regex email("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
    return std::regex_match(*text, email);
}

bool StringService::isValidatIP(const Text& text) {
    if (!text) return false;
    // Digits are ASCII only: an address written in other scripts' digits is none.
    static const std::regex ip(
        "^([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])\\.([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])\\."
        "([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])\\.([01]?[0-9][0-9]?|2[0-4][0-9]|25[0-5])$");
    return std::regex_match(*text, ip);
}

std::optional<double> StringService::stringToNumber(const Text& text) {
    if (isEmpty(text)) return std::nullopt;
    // Commas must separate full groups of three: "1,234.5" and ".5" fit, "12,34" does not.
    static const std::regex number("[+-]?([0-9]{1,3}(,[0-9]{3})+|[0-9]*)(\\.[0-9]+)?");
    // The pattern also fits a lone sign, which holds no digit and would make stod throw.
    if (!std::regex_match(*text, number) || text->find_first_of("0123456789") == std::string::npos) return std::nullopt;
    std::string plain = *text;
    // stod stops at a comma and would read "1,234" as 1.
    replaceAll(plain, ",", "");
    return std::stod(plain);
}

bool StringService::isValidUri(const Text& text) {
    return text && startsWith(*text, "sip:") && endsWith(*text, sipDomainSuffix());
}

bool StringService::isVirtualUri(const Text& text) { return text && startsWith(*text, "sip:index"); }

// "sip:1001@host" and "tel:1001" both give "1001", a virtual URI gives an empty text, and a text
// with neither scheme comes back unchanged, even with an "@" in it.
std::string StringService::GetNoFromUri(const Text& text) {
    if (isEmpty(text) || startsWith(*text, "sip:index")) return "";
    if (!startsWith(*text, "sip:") && !startsWith(*text, "tel:")) return *text;
    const std::string user = text->substr(0, text->find('@'));
    // Both schemes are four characters long, and the "@" can only come after them, so the cut is
    // within the text.
    return user.substr(4);
}

bool StringService::isLinkageRelation(const Text& number, const Text& withNumb) {
    if (!number || !withNumb) return false;
    // For example "1001" and "10019999".
    return *number == *withNumb + "9999" || *withNumb == *number + "9999";
}

bool StringService::isSpeedDialNumber(const Text& text) {
    // "**" alone is too short; "**1" is the shortest form accepted.
    return text && appkit::UTF16Length(*text) > 2 && startsWith(*text, "**");
}

std::string StringService::packageStringWithBrackets(const std::string& text) { return "(" + text + ")"; }

std::string StringService::parseHtmlSpecialChar(const std::string& text) {
    std::string s = text;
    // Backslashes come first; later, the ones added by the other steps would be doubled too.
    replaceAll(s, "\\", "\\\\");
    replaceAll(s, "\"", "\\\"");
    // Pairs are handled before single line feeds, so a Windows line end gives one "\n" and leaves
    // no carriage return behind.
    replaceAll(s, "\r\n", "\\n");
    replaceAll(s, "\n", "\\n");
    return s;
}

std::string StringService::getSensitiveReplaeceWord(int32_t length) { return std::string(length > 1 ? length : 1, '*'); }

std::string StringService::filterString(const std::string& text, const std::vector<std::string>& bySenseWords) {
    if (text.empty() || bySenseWords.empty()) return text;
    QString s = QString::fromStdString(text);
    // Each word is searched in the text already masked by the earlier ones, so order counts: with
    // "ab" before "abc", the text "abc" becomes "**c" and the second word no longer matches.
    for (const std::string& w : bySenseWords) {
        const QString word = QString::fromStdString(w);
        if (word.isEmpty()) continue;
        // The size is in UTF-16 units, so a character outside the basic plane gives two stars.
        s.replace(word, QString(word.size(), QLatin1Char('*')), Qt::CaseInsensitive);
    }
    return s.toStdString();
}

std::string StringService::localizedString(const std::string& key, const std::string& inBundle) {
    if (key.empty()) return "";
    if (inBundle.empty()) return appkit::LocalizedString(key);
    // The private frameworks folder sits beside the main bundle's resources.
    const std::filesystem::path resources(appkit::MainBundleResourceFolder());
    // With resources in "X/Contents/Resources" this gives
    // "X/Contents/Frameworks/<inBundle>/Resources".
    const std::filesystem::path bundle = resources.parent_path() / "Frameworks" / inBundle / "Resources";
    return appkit::LocalizedStringFromTable(key, bundle.string());
}
