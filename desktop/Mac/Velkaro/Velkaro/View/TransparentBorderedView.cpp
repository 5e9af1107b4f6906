/*
 * Strokes one rounded, unfilled line inside the view's edges with the Qt painter behind the
 * toolkit's graphics.
 */
#include "View/TransparentBorderedView.h"

#include <QPainter>
#include <QPen>

void TransparentBorderedView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    appkit::Graphics* g = graphics();
    if (!g || !g->painter()) return;
    QPainter* p = g->painter();
    const appkit::Rect b = bounds();
    // The pen straddles this path: with an inset of 3 and a width of 3 it paints from 1.5 to 4.5
    // inside the edge.
    const QRectF line(b.minX() + kInset, b.minY() + kInset, b.width() - 2 * kInset, b.height() - 2 * kInset);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(kLineColor.red, kLineColor.green, kLineColor.blue), kLineWidth));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(line, kCornerRadius, kCornerRadius);
    p->restore();
}
