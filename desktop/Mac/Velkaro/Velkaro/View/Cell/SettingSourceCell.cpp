/*
 * Keeps one tracking area over the row and turns its enter and leave into light blue or white
 * through ComView's background colour.
 */
#include "View/Cell/SettingSourceCell.h"

#include <QCursor>
#include <QWidget>

namespace {
constexpr appkit::Color kHover{199, 229, 249};
}

SettingSourceCell::SettingSourceCell(const appkit::Rect& frame) : ComView(frame) {}
SettingSourceCell::SettingSourceCell(appkit::Coder& coder) : ComView(coder) {}

void SettingSourceCell::awakeFromNib() { sourceField = subviewNamed<appkit::TextField>("sourceField"); }

void SettingSourceCell::updateTrackingAreas() {
    // The old area goes first; otherwise each update would leave another one registered with the
    // view.
    if (trackingArea) removeTrackingArea(trackingArea);
    trackingArea = std::make_shared<appkit::TrackingArea>(
        bounds(), appkit::TrackingMouseEnteredAndExited | appkit::TrackingActiveInKeyWindow, this);
    addTrackingArea(trackingArea);
    // A row that moved under a still pointer gets no enter or leave: look now.
    const QPoint p = widget()->mapFromGlobal(QCursor::pos());
    // The handlers are called directly. Setting the colour already held asks for no redraw, so
    // repeating the current state costs nothing.
    if (bounds().contains({static_cast<double>(p.x()), static_cast<double>(p.y())}))
        mouseEntered(appkit::Event{appkit::EventType::MouseEntered, {}, {}, trackingArea.get()});
    else
        mouseExited(appkit::Event{appkit::EventType::MouseExited, {}, {}, trackingArea.get()});
    ComView::updateTrackingAreas();
}

void SettingSourceCell::mouseEntered(const appkit::Event&) { setBackgroundColor(kHover); }
void SettingSourceCell::mouseExited(const appkit::Event&) { setBackgroundColor(appkit::Color::White()); }
