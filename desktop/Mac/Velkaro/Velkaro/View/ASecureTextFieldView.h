#pragma once
// The framed password field: a view around the password text field `messageLabel` whose one-point frame
// shows whether the field is being edited.
#include "velkaro_ui/appkit/controls.h"

class ASecureTextFieldView : public appkit::View {
public:
    explicit ASecureTextFieldView(const appkit::Rect& frame = {}) : appkit::View(frame) {}
    explicit ASecureTextFieldView(appkit::Coder& coder) : appkit::View(coder) {}

    void setOnEdit(bool onEdit);
    bool onEdit() const { return onEdit_; }
    // The password field of the interface file (the subview named "messageLabel"); null before loading.
    appkit::TextField* messageLabel() const { return messageLabel_; }

    // Finds messageLabel and gives it its placeholder.
    void awakeFromNib() override;
    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    appkit::TextField* messageLabel_ = nullptr;
    bool onEdit_ = false;
};
