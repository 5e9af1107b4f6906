#pragma once
// A button with state pictures: normal, mouse-over, disabled and pressed (the alternate image), swapped as
// the pointer enters and leaves, with an optional cursor shown over it and a delegate told of the pointer.
#include <memory>
#include <optional>
#include <string>

#include "velkaro_ui/appkit/controls.h"

class CKHoverButton;

// Both operations are optional: the defaults do nothing.
class CKHoverButtonDelegate {
public:
    virtual ~CKHoverButtonDelegate() = default;
    virtual void onMouseEntered(CKHoverButton&, const appkit::Event&) {}
    virtual void onMouseExited(CKHoverButton&, const appkit::Event&) {}
};

class CKHoverButton : public appkit::Button {
public:
    explicit CKHoverButton(const appkit::Rect& frame = {});
    explicit CKHoverButton(appkit::Coder& coder);

    // The pictures "<prefix>_default" (normal and disabled), "<prefix>_Click" (pressed) and "<prefix>_Glide"
    // (mouse over) of a bundle's resource folder (empty: the main bundle); each is set only when found.
    void setStateImagesWithPrefixName(const std::string& prefix, const std::string& resourceFolder = "");
    // The title in colour at the button's font size, centred; while pressed the same text in white.
    void updateButtonTitleWithString(const std::string& text, const appkit::Color& noamlColor);
    // Keeps the image as the normal image and shows it.
    void setNormalImage(const appkit::Image& image);
    void setNormalImageDisableImageMoImagePressImage(const appkit::Image& normal, const appkit::Image& disable,
                                                     const appkit::Image& mo, const appkit::Image& press);
    void setMouseOverImage(const appkit::Image& image) { moImage_ = image; }
    void setDisableImage(const appkit::Image& image) { disableImage_ = image; }
    // Shows the normal image.
    void resetImage();
    void toolTip(const std::string& text) { setToolTip(text); }
    using appkit::Button::toolTip;
    void setCursor(const appkit::Cursor& cursor);
    // Not owned; null for none.
    void setDelegate(CKHoverButtonDelegate* delegate) { delegate_ = delegate; }
    void highlight(bool flag);
    bool isHighligthed() const { return isHighlighted_; }
    void setEnabled(bool enabled) override;

    appkit::Image normalImage() const { return normalImage_; }
    appkit::Image mouseOverImage() const { return moImage_; }
    appkit::Image disableImage() const { return disableImage_; }
    std::optional<appkit::Cursor> cursor() const { return cursor_; }

    void awakeFromNib() override;
    void updateTrackingAreas() override;
    void mouseEntered(const appkit::Event& event) override;
    void mouseExited(const appkit::Event& event) override;
    void mouseMoved(const appkit::Event& event) override;
    void resetCursorRects() override;

private:
    std::shared_ptr<appkit::TrackingArea> trackingArea_;
    appkit::Image normalImage_;
    appkit::Image moImage_;
    appkit::Image disableImage_;
    std::optional<appkit::Cursor> cursor_;
    CKHoverButtonDelegate* delegate_ = nullptr;
    bool isHighlighted_ = false;
};
