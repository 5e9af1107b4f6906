#pragma once
// A secure text cell that centres its one line vertically: editing, selecting and drawing the interior
// get the frame inset by the centring offset.
#include "velkaro_ui/appkit/controls.h"

class QXMVerticallyCenteredSecureTextFieldCell : public appkit::SecureTextFieldCell {
public:
    QXMVerticallyCenteredSecureTextFieldCell() = default;
    explicit QXMVerticallyCenteredSecureTextFieldCell(appkit::Coder& coder) : appkit::SecureTextFieldCell(coder) {}

    // Bordered: 2 points at the sides and at least 3 at the top; without border 1 and 1. The text's height
    // is the font's ascender minus its descender.
    appkit::Rect adjustedFrame(const appkit::Rect& frame) const;

    void editWithFrame(const appkit::Rect& frame) override;
    void selectWithFrame(const appkit::Rect& frame) override;
    void drawInteriorWithFrame(const appkit::Rect& frame) override;
};
