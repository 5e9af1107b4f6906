#pragma once
// Formatters of text fields: each edit of a field with a formatter is offered to it as the whole text the
// edit would produce; a refused edit leaves the field as it was and beeps (controls.h).
#include <any>
#include <cstddef>
#include <optional>
#include <string>

#include "velkaro_ui/appkit/view.h"

namespace appkit {

// Decides a field's edits and converts between its text and an object value; subclasses override.
class VELKARO_UI_API Formatter : public Object {
public:
    Formatter() = default;
    // Loaded from an interface file (the field names the formatter's class).
    explicit Formatter(Coder&) {}

    // The text shown for an object value: the object when it is a text (std::string), else nothing.
    virtual std::optional<std::string> stringForObjectValue(const std::any& object) const;
    // The object value of a text: the text itself. False when the text gives none.
    virtual bool getObjectValue(std::any* object, const std::string& text) const;
    // Decides one edit from the whole text (UTF-8) it would produce; false refuses it. The base accepts all.
    virtual bool isPartialStringValid(const std::string& partial) const;
};

// The length of a UTF-8 text in UTF-16 code units, as text fields count it (a character beyond the Basic
// Multilingual Plane counts two). A malformed byte counts one.
VELKARO_UI_API std::size_t UTF16Length(const std::string& utf8);

}  // namespace appkit
