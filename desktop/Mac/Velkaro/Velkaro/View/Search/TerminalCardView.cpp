#include "View/Search/TerminalCardView.h"

#include <QCursor>
#include <QLineEdit>
#include <QWidget>

#include "Common/CommonUIKIT/Palette.h"
#include "velkaro_ui/appkit/strings.h"

void MakeRowLabel(appkit::TextField* field) {
    if (!field) return;
    field->setEditable(false);
    field->setBordered(false);
    if (QLineEdit* e = field->lineEdit()) {
        e->setFrame(false);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAttribute(Qt::WA_TransparentForMouseEvents);
        e->setStyleSheet("background: transparent;");
    }
}

TerminalCardView::TerminalCardView(appkit::Coder& coder) : appkit::View(coder) {}

void TerminalCardView::awakeFromNib() {
    terminalNameField_ = subviewNamed<appkit::TextField>("terminalNameField");
    ipAddressField_ = subviewNamed<appkit::TextField>("ipAddressField");
    connectButton_ = subviewNamed<appkit::Button>("connectButton");
    MakeRowLabel(terminalNameField_);
    MakeRowLabel(ipAddressField_);
    if (terminalNameField_) terminalNameField_->setFont(appkit::Font::SystemFont(14));
    if (ipAddressField_) {
        ipAddressField_->setFont(appkit::Font::SystemFont(12));
        ipAddressField_->setTextColor(palette::kSecondaryText);
    }
    if (connectButton_) connectButton_->setAction([this](appkit::Button&) { terminalConnect(); });
    // The card is as wide as the list: the texts widen and the connect button keeps to the right edge.
    const double width = bounds().width();
    using A = appkit::LayoutAttribute;
    for (appkit::TextField* field : {terminalNameField_, ipAddressField_}) {
        if (!field) continue;
        field->setTranslatesAutoresizingMaskIntoConstraints(false);
        addConstraints({{field, A::Leading, this, A::Leading, 1, field->frame().minX()},
                        {field, A::Trailing, this, A::Trailing, 1, field->frame().maxX() - width}});
    }
    if (connectButton_) {
        connectButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
        addConstraint({connectButton_, A::Trailing, this, A::Trailing, 1, connectButton_->frame().maxX() - width});
    }
    beSelected_ = false;
    backgroundColor_ = appkit::Color::White();
}

void TerminalCardView::setBackgroundColor(const appkit::Color& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    setNeedsDisplay();
}

void TerminalCardView::setSelected(bool selected) {
    beSelected_ = selected;
    setBackgroundColor(selected ? kSelectedColor : appkit::Color::White());
}

void TerminalCardView::setTerminal(const std::shared_ptr<VKTerminal>& terminal) {
    terminal_ = terminal;
    const std::string name = terminal ? terminal->terminalName() : std::string();
    const std::string address = terminal ? terminal->ipAddress() : std::string();
    const bool unknown = VKTerminal::isUnknownName(name);
    const std::string shownName = unknown ? address : name;
    const std::string shownAddress = unknown ? appkit::LocalizedString("VELKARO_ST_DEVICE_UNKNOW") : address;
    if (terminalNameField_) {
        terminalNameField_->setStringValue(shownName);
        terminalNameField_->setToolTip(shownName);
    }
    if (ipAddressField_) {
        ipAddressField_->setStringValue(shownAddress);
        ipAddressField_->setToolTip(shownAddress);
    }
}

void TerminalCardView::terminalConnect() {
    if (delegate_) delegate_->TerminalCardViewTerminal(*this, terminal_);
}

void TerminalCardView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (appkit::Graphics* g = graphics()) g->fillRect(dirtyRect, backgroundColor_);
}

void TerminalCardView::updateTrackingAreas() {
    if (trackingArea_) removeTrackingArea(trackingArea_);
    trackingArea_ = std::make_shared<appkit::TrackingArea>(
        bounds(),
        appkit::TrackingMouseEnteredAndExited | appkit::TrackingMouseMoved | appkit::TrackingActiveAlways | appkit::TrackingInVisibleRect,
        this);
    addTrackingArea(trackingArea_);
    // A card placed under a resting pointer shows its hover colour at once.
    bool inside = false;
    if (QWidget* w = widget(); w && w->isVisible()) inside = w->rect().contains(w->mapFromGlobal(QCursor::pos()));
    if (inside) {
        mouseEntered(appkit::Event{});
    } else {
        mouseExited(appkit::Event{});
    }
}

void TerminalCardView::mouseEntered(const appkit::Event&) {
    if (!beSelected_) setBackgroundColor(kHoverColor);
}

void TerminalCardView::mouseExited(const appkit::Event&) {
    if (!beSelected_) setBackgroundColor(appkit::Color::White());
}
