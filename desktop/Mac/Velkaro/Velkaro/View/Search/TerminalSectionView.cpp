/*
 * Draws a group's header row and reports clicks on it. Once loaded, the row finds its title label
 * and gives it a default text. The two icons are painted by hand in drawRect, so their setters ask
 * for a redraw, while the title label shows its own text. A click changes nothing here; it only
 * goes to the delegate.
 */
#include "View/Search/TerminalSectionView.h"

#include "Common/CommonUIKIT/Palette.h"
#include "View/Search/TerminalCardView.h"
#include "velkaro_ui/appkit/strings.h"

TerminalSectionView::TerminalSectionView(appkit::Coder& coder) : appkit::View(coder) {}

void TerminalSectionView::awakeFromNib() {
    headTitleField_ = subviewNamed<appkit::TextField>("headTitleField");
    MakeRowLabel(headTitleField_);
    if (headTitleField_) {
        headTitleField_->setFont(appkit::Font::SystemFont(13));
        headTitleField_->setTextColor(palette::kNeutral);
    }
    setTitle(appkit::LocalizedString("VELKARO_ST_DEVICE_RECORD"));
}

std::string TerminalSectionView::title() const { return headTitleField_ ? headTitleField_->stringValue() : std::string(); }

void TerminalSectionView::setTitle(const std::string& title) {
    if (headTitleField_) headTitleField_->setStringValue(title);
}

void TerminalSectionView::setConnectIconImage(const appkit::Image& image) {
    connectIconImage_ = image;
    setNeedsDisplay();
}

void TerminalSectionView::setUpDownIconImage(const appkit::Image& image) {
    upDownIconImage_ = image;
    setNeedsDisplay();
}

void TerminalSectionView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    appkit::Graphics* g = graphics();
    if (!g) return;
    const double h = bounds().height();
    // Both icons are centred vertically: in a row 40 high the left one sits at y 12, the right one
    // at y 14.
    g->drawImage(connectIconImage_, appkit::MakeRect(14, (h - 16) / 2, 16, 16));
    g->drawImage(upDownIconImage_, appkit::MakeRect(bounds().width() - 26, (h - 12) / 2, 12, 12));
}

void TerminalSectionView::mouseUp(const appkit::Event& event) {
    // A press that is dragged off the row before release does nothing.
    if (!bounds().contains(event.location)) return;
    if (groupCardViewDelegate_) groupCardViewDelegate_->disclosureBtnAction(*this);
}
