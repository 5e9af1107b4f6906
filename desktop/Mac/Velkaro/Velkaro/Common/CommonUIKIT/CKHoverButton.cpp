/*
 * Swaps the one picture the base button draws among four stored ones as the pointer, the press
 * state and the enabled state change. The normal, mouse-over and disabled pictures are kept here,
 * the pressed one in the base class as its alternate image. Tracking-area events drive the pointer
 * changes, highlight and setEnabled the others; in all of these handlers the pressed flag decides
 * first.
 */
#include "Common/CommonUIKIT/CKHoverButton.h"

using appkit::Image;

CKHoverButton::CKHoverButton(const appkit::Rect& frame) : appkit::Button(frame) {}
CKHoverButton::CKHoverButton(appkit::Coder& coder) : appkit::Button(coder) {}

void CKHoverButton::setStateImagesWithPrefixName(const std::string& prefix, const std::string& resourceFolder) {
    auto named = [&](const char* state) { return Image::Named(prefix + "_" + state, resourceFolder); };
    // The disabled look is the normal picture.
    if (Image i = named("default"); !i.isNull()) setNormalImage(i);
    if (Image i = named("default"); !i.isNull()) setDisableImage(i);
    if (Image i = named("Click"); !i.isNull()) setAlternateImage(i);
    if (Image i = named("Glide"); !i.isNull()) setMouseOverImage(i);
}

void CKHoverButton::updateButtonTitleWithString(const std::string& text, const appkit::Color& noamlColor) {
    const appkit::Font font = appkit::Font::SystemFont(this->font().pointSize);
    setAttributedTitle(appkit::AttributedString{text, noamlColor, font, appkit::TextAlignment::Center});
    setAttributedAlternateTitle(appkit::AttributedString{text, appkit::Color::White(), font, appkit::TextAlignment::Center});
}

void CKHoverButton::setNormalImage(const Image& image) {
    normalImage_ = image;
    setImage(image);
}

void CKHoverButton::setNormalImageDisableImageMoImagePressImage(const Image& normal, const Image& disable, const Image& mo,
                                                                const Image& press) {
    // Only the normal picture is drawn at once; the other three are stored until their state comes
    // up.
    setNormalImage(normal);
    moImage_ = mo;
    disableImage_ = disable;
    setAlternateImage(press);
}

void CKHoverButton::resetImage() { setImage(normalImage_); }

void CKHoverButton::setCursor(const appkit::Cursor& cursor) {
    cursor_ = cursor;
    // The old rectangles go first, so that the previous cursor does not stay active beside the new
    // one.
    discardCursorRects();
    resetCursorRects();
}

void CKHoverButton::highlight(bool flag) {
    isHighlighted_ = flag;
    if (flag) {
        setImage(alternateImage());
    } else {
        // Runs setEnabled with the unchanged value just to pick the normal or disabled picture.
        // The flag must already be cleared here, or setEnabled would return early and leave the
        // pressed picture.
        setEnabled(isEnabled());
    }
}

void CKHoverButton::setEnabled(bool enabled) {
    appkit::Button::setEnabled(enabled);
    // While pressed only the base state changes; highlight(false) brings the picture up to date
    // later.
    if (isHighlighted_) return;
    if (enabled) {
        setImage(normalImage_);
    } else {
        setImage(disableImage_.isNull() ? normalImage_ : disableImage_);
    }
}

void CKHoverButton::awakeFromNib() {
    appkit::Button::awakeFromNib();
    // The picture set in the interface file becomes the normal one, which mouseExited and
    // setEnabled go back to.
    normalImage_ = image();
}

void CKHoverButton::updateTrackingAreas() {
    // The bounds may have changed, so the old area is replaced; keeping both would report the
    // pointer twice.
    if (trackingArea_) removeTrackingArea(trackingArea_);
    // Reported also while the window is not the active one.
    trackingArea_ = std::make_shared<appkit::TrackingArea>(
        bounds(), appkit::TrackingMouseEnteredAndExited | appkit::TrackingMouseMoved | appkit::TrackingActiveAlways, this);
    addTrackingArea(trackingArea_);
    appkit::Button::updateTrackingAreas();
}

void CKHoverButton::mouseEntered(const appkit::Event& event) {
    // A disabled button keeps its picture, and the delegate hears nothing either.
    if (!isEnabled()) return;
    if (isHighlighted_) {
        setImage(alternateImage());
    } else if (!moImage_.isNull()) {
        setImage(moImage_);
    }
    if (delegate_) delegate_->onMouseEntered(*this, event);
}

void CKHoverButton::mouseExited(const appkit::Event& event) {
    if (!isEnabled()) return;
    setImage(isHighlighted_ ? alternateImage() : normalImage_);
    if (delegate_) delegate_->onMouseExited(*this, event);
}

void CKHoverButton::mouseMoved(const appkit::Event&) {
    if (cursor_) cursor_->set();
}

void CKHoverButton::resetCursorRects() {
    if (cursor_) {
        addCursorRect(bounds(), *cursor_);
    } else {
        appkit::Button::resetCursorRects();
    }
}
