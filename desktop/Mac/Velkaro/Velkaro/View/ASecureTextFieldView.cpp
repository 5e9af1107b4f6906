/*
 * Draws a frame around the password field in one of two colours, chosen by a flag that the owner
 * sets through setOnEdit.
 */
#include "View/ASecureTextFieldView.h"

#include "velkaro_ui/appkit/strings.h"

void ASecureTextFieldView::awakeFromNib() {
    messageLabel_ = subviewNamed<appkit::TextField>("messageLabel");
    if (messageLabel_) messageLabel_->setPlaceholderString(appkit::LocalizedString("VELKARO_ST_ACONNECTAUTH_INFO_MESSAGE"));
}

void ASecureTextFieldView::setOnEdit(bool onEdit) {
    onEdit_ = onEdit;
    // Without this the frame would keep its old colour until something else caused a redraw.
    setNeedsDisplay();
}

void ASecureTextFieldView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (appkit::Graphics* g = graphics()) {
        g->frameRect(bounds(), onEdit_ ? appkit::Color{121, 162, 203} : appkit::Color{199, 199, 199}, 1);
    }
}
