/*
 * Centres the text by giving the base cell a smaller frame: editing, selecting and drawing go
 * through the same adjustedFrame, so the text stays put when editing starts.
 */
#include "View/Cell/QXMVerticallyCenteredSecureTextFieldCell.h"

#include <algorithm>
#include <cmath>

appkit::Rect QXMVerticallyCenteredSecureTextFieldCell::adjustedFrame(const appkit::Rect& frame) const {
    const double horizontal = isBordered() ? 2 : 1;
    const double minimumTop = isBordered() ? 3 : 1;
    const appkit::Font f = font();
    const double textHeight = f.ascender() - f.descender();
    const double offset = std::floor((frame.height() - textHeight) * 0.5);
    // Never negative, so text too tall for the frame gets no vertical inset. Bordered, height 30,
    // text 15: offset 7, vertical 7 - 3 = 4, height 22.
    const double vertical = std::max(minimumTop, offset) - minimumTop;
    return appkit::MakeRect(frame.minX() + horizontal, frame.minY() + vertical, frame.width() - 2 * horizontal,
                            frame.height() - 2 * vertical);
}

void QXMVerticallyCenteredSecureTextFieldCell::editWithFrame(const appkit::Rect& frame) {
    appkit::SecureTextFieldCell::editWithFrame(adjustedFrame(frame));
}

void QXMVerticallyCenteredSecureTextFieldCell::selectWithFrame(const appkit::Rect& frame) {
    appkit::SecureTextFieldCell::selectWithFrame(adjustedFrame(frame));
}

void QXMVerticallyCenteredSecureTextFieldCell::drawInteriorWithFrame(const appkit::Rect& frame) {
    appkit::SecureTextFieldCell::drawInteriorWithFrame(adjustedFrame(frame));
}
