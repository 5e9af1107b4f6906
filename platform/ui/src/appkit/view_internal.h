#pragma once
// Shared inside the AppKit side of the layer.
#include <QColor>
#include <QFont>

#include "velkaro_ui/appkit/view.h"

namespace appkit::detail {

QColor ToQColor(const Color& c);
QFont ToQFont(const Font& f);
Qt::CursorShape ToQtCursor(Cursor::Shape s);
// Registers the layer's own classes (controls.cpp) with AddClass; done once before the first lookup.
void RegisterLayerClasses();
void AddClass(const std::string& className, std::function<Object*(Coder&)> make);

}  // namespace appkit::detail
