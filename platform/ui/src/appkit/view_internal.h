#pragma once
// Shared inside the AppKit side of the layer.
#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

#include "velkaro_ui/appkit/view.h"

namespace appkit::detail {

QColor ToQColor(const Color& c);
QFont ToQFont(const Font& f);
Qt::CursorShape ToQtCursor(Cursor::Shape s);
// Registers the layer's own classes (controls.cpp) with AddClass; done once before the first lookup.
void RegisterLayerClasses();
// The choices and labels of choice.cpp.
void RegisterChoiceClasses();
void AddClass(const std::string& className, std::function<Object*(Coder&)> make);

// The keyboard's ring along the inside of r (the buttons', the choices'), with corners of radius.
void DrawFocusRing(QPainter* p, const QRectF& r, double radius);

// Stops the widget's events reaching its view. A widget calls it first in its destructor, while it is
// still whole: its parent may be deleting it, and the view goes only after the widget's own parts.
void DetachEvents(QWidget* widget);

// A Qt widget class whose destruction detaches its view's events.
template <class Base>
class ViewWidget : public Base {
public:
    using Base::Base;
    ~ViewWidget() override { DetachEvents(this); }
};

}  // namespace appkit::detail
