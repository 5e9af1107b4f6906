#include "View/Cell/GSearchFieldCell.h"

#include <QString>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Manager/VKSystemInfo.h"
#include "Service/ServiceAPI.h"

GSearchFieldCell::~GSearchFieldCell() { delegate_ = nullptr; }

void GSearchFieldCell::setConnectButtonShow(bool show) {
    if (show == connectButtonShow_) return;
    connectButtonShow_ = show;
    if (show) {
        addConnectButton();
    } else {
        removeConnectButton();
    }
}

CKHoverButton* GSearchFieldCell::createButton(const std::string& image, const std::string& alternateImage,
                                              void (GSearchFieldCell::*action)()) {
    auto* button = new CKHoverButton();
    const appkit::Image normal = appkit::Image::Named(image);
    button->setNormalImageDisableImageMoImagePressImage(normal, normal, normal, appkit::Image::Named(alternateImage));
    button->setTitle("");
    button->setBordered(false);
    button->setCursor(appkit::Cursor::ArrowCursor());
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setAction([this, action](appkit::Button&) { (this->*action)(); });
    return button;
}

void GSearchFieldCell::addConnectButton() {
    appkit::TextField* field = controlView();
    if (!connectButton_) connectButton_ = createButton("icon_connection_default", "icon_connection_Click", &GSearchFieldCell::connectToYelt);
    if (field) field->addSubview(connectButton_);
    updateViewConstraints();
}

void GSearchFieldCell::removeConnectButton() {
    if (!connectButton_) return;
    // The button is the field's while it is in it; taken out, it is ours to drop.
    connectButton_->removeFromSuperview();
    delete connectButton_;
    connectButton_ = nullptr;
}

GSearchConnectButtonMetrics GSearchFieldCell::metricsForSystemVersion(int systemVersion) {
    if (systemVersion >= 11) return {20, 7, 19, 25};
    return {25, 1, 18, 18};
}

void GSearchFieldCell::updateViewConstraints() {
    appkit::TextField* field = controlView();
    if (!connectButtonShow_ || !connectButton_ || !field) return;
    const GSearchConnectButtonMetrics m = metricsForSystemVersion(VKSystemInfo::systemVersion());
    // "H:[_connectButton]-distance-|" with the baseline and the size: the layer lays out only pairs of edges
    // (and would keep a constraint to a button that goes), so the frame is placed by the same metrics: the
    // trailing edge distance from the field's, the bottom at the field's text baseline plus the offset.
    const appkit::Rect b = field->bounds();
    const appkit::Font f = field->font();
    const double baseline = (b.height() + f.ascender() + f.descender()) / 2;
    const double y = baseline + m.baselineOffset - m.height;
    connectButton_->setFrame(appkit::MakeRect(b.width() - m.distance - m.width, y, m.width, m.height));
}

void GSearchFieldCell::connectToYelt() {
    if (!delegate_) return;
    const size_t yeltLength = ServiceAPI::GetYeltAddressLength();
    // Every blank (the Unicode space separators) and tab goes.
    const QString in = QString::fromStdString(connectIP_);
    QString out;
    for (QChar c : in) {
        if (c == QChar('\t') || c.category() == QChar::Separator_Space) continue;
        out.append(c);
    }
    const std::string text = out.toStdString();
    // A text with a dot or a colon is an address: it connects at once, never through the access server.
    const bool address = text.find_first_of(".:") != std::string::npos;
    if (yeltLength != 0 && !address) {
        delegate_->GSearchConnectYelt(text);
    } else {
        delegate_->GSearchConnect(text);
    }
}

appkit::Rect GSearchFieldCell::textArea(const appkit::Rect& bounds) {
    return appkit::MakeRect(bounds.minX() + 20, bounds.minY() + 3, bounds.width() - 60, bounds.height());
}

void GSearchFieldCell::editWithFrame(const appkit::Rect& frame) { appkit::TextFieldCell::editWithFrame(textArea(frame)); }
void GSearchFieldCell::selectWithFrame(const appkit::Rect& frame) { appkit::TextFieldCell::selectWithFrame(textArea(frame)); }
void GSearchFieldCell::drawInteriorWithFrame(const appkit::Rect& frame) { appkit::TextFieldCell::drawInteriorWithFrame(textArea(frame)); }
