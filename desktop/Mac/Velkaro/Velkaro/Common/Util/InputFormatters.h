#pragma once
// The input filters of text fields. Each decides an edit from the whole text it would produce; lengths
// are counted in UTF-16 code units, as the fields count them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velkaro_ui/appkit/formatter.h"

// Accepts a text of at most maxLength units; a negative limit accepts all.
class TextLengthLimitFormatter : public appkit::Formatter {
public:
    TextLengthLimitFormatter() = default;
    // Loaded from an interface file: no limit until one is set.
    explicit TextLengthLimitFormatter(appkit::Coder& coder) : appkit::Formatter(coder) {}

    void setMaxLength(int32_t maxLength) { maxLength_ = maxLength; }
    int32_t maxLength() const { return maxLength_; }
    bool isPartialStringValid(const std::string& partial) const override;

protected:
    int32_t maxLength_ = -1;
};

// Accepts a text of at most maxBytes bytes of UTF-8: what a fixed field of a request to the terminal holds.
class TextByteLimitFormatter : public appkit::Formatter {
public:
    explicit TextByteLimitFormatter(std::size_t maxBytes) : maxBytes_(maxBytes) {}
    std::size_t maxBytes() const { return maxBytes_; }
    bool isPartialStringValid(const std::string& partial) const override { return partial.size() <= maxBytes_; }

private:
    std::size_t maxBytes_;
};

// Accepts the empty text and decimal digits only (no sign, no blank), within the length limit.
class OnlyNumberFormatter : public TextLengthLimitFormatter {
public:
    using TextLengthLimitFormatter::TextLengthLimitFormatter;
    bool isPartialStringValid(const std::string& partial) const override;
};

// Counts every exception text as one character ("0") for the length limit; any character may be typed.
class NumberFormatterWithExceptionCharactors : public TextLengthLimitFormatter {
public:
    using TextLengthLimitFormatter::TextLengthLimitFormatter;
    void setExceptionChars(std::vector<std::string> chars) { exceptionChars_ = std::move(chars); }
    const std::vector<std::string>& exceptionChars() const { return exceptionChars_; }
    bool isPartialStringValid(const std::string& partial) const override;

private:
    std::vector<std::string> exceptionChars_;
};

// Digits with the exception texts allowed as if they were digits, except that once a "+" has been taken
// no further exception text is: so at most one plus sign, and nothing excepted after it.
class PhoneNumberFormatter : public OnlyNumberFormatter {
public:
    using OnlyNumberFormatter::OnlyNumberFormatter;
    void setExceptionChars(std::vector<std::string> chars) { exceptionChars_ = std::move(chars); }
    const std::vector<std::string>& exceptionChars() const { return exceptionChars_; }
    bool isPartialStringValid(const std::string& partial) const override;

private:
    std::vector<std::string> exceptionChars_;
};

// Registers the four filters by class name for interface files.
void RegisterInputFormatters();
