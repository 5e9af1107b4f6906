/*
 * Holds an optional fill colour and paints it over the base view's drawing, only within the dirty
 * rectangle; without a colour the base drawing is left alone.
 */
#include "View/ComView.h"

ComView::ComView(const appkit::Rect& frame) : appkit::View(frame), backgroundColor_(appkit::Color{209, 209, 209}) {}

ComView::ComView(appkit::Coder& coder) : appkit::View(coder) {}

void ComView::setBackgroundColor(const std::optional<appkit::Color>& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    setNeedsDisplay();
}

void ComView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (!backgroundColor_) return;
    if (appkit::Graphics* g = graphics()) g->fillRect(dirtyRect, *backgroundColor_);
}
