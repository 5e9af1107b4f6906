/*
 * Decides whether an edit in a text field may stand. The filters with exception texts work on a
 * copy in which those texts are replaced by "0", then hand it to their base class for the digit
 * and length checks. The text in the field is never changed.
 */
#include "Common/Util/InputFormatters.h"

bool TextLengthLimitFormatter::isPartialStringValid(const std::string& partial) const {
    return maxLength_ < 0 || appkit::UTF16Length(partial) <= static_cast<std::size_t>(maxLength_);
}

bool OnlyNumberFormatter::isPartialStringValid(const std::string& partial) const {
    if (partial.empty()) return true;
    // One unsigned integer and nothing else: a sign, a blank or any other character is refused (also
    // digits of other scripts, which no integer reader takes).
    for (char c : partial) {
        if (c < '0' || c > '9') return false;
    }
    return TextLengthLimitFormatter::isPartialStringValid(partial);
}

bool NumberFormatterWithExceptionCharactors::isPartialStringValid(const std::string& partial) const {
    std::string text = partial;
    for (const std::string& e : exceptionChars_) {
        if (e.empty()) continue;
        // Searching from behind the inserted "0" keeps an exception text of "0" from matching its
        // own replacement for ever. With "+86" as exception, "+86123" counts as four characters.
        for (std::size_t pos = text.find(e); pos != std::string::npos; pos = text.find(e, pos + 1)) text.replace(pos, e.size(), "0");
    }
    return TextLengthLimitFormatter::isPartialStringValid(text);
}

bool PhoneNumberFormatter::isPartialStringValid(const std::string& partial) const {
    std::string text = partial;
    bool plusTaken = false;
    for (const std::string& e : exceptionChars_) {
        // List order matters: with "*" before "+", the text "+*1" becomes "001" and passes; with
        // "+" first, the "*" is left in place and refused as no digit.
        if (plusTaken) break;
        if (e.empty()) continue;
        const bool isPlus = e.find('+') != std::string::npos;
        for (std::size_t pos = text.find(e); pos != std::string::npos && !plusTaken; pos = text.find(e, pos + 1)) {
            text.replace(pos, e.size(), "0");
            // Ends both loops after the first plus, so in "+1+" the second one remains and fails
            // the digit check.
            plusTaken = isPlus;
        }
    }
    return OnlyNumberFormatter::isPartialStringValid(text);
}

// TextByteLimitFormatter is not among them: it can only be built with a byte limit, not from a
// coder.
void RegisterInputFormatters() {
    appkit::RegisterClass<TextLengthLimitFormatter>("TextLengthLimitFormatter");
    appkit::RegisterClass<OnlyNumberFormatter>("OnlyNumberFormatter");
    appkit::RegisterClass<NumberFormatterWithExceptionCharactors>("NumberFormatterWithExceptionCharactors");
    appkit::RegisterClass<PhoneNumberFormatter>("PhoneNumberFormatter");
}
