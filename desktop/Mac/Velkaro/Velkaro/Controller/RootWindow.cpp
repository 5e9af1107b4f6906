/*
 * Makes the window its own delegate, so that the close box reaches the owner's handler, and
 * minimises through the underlying Qt widget.
 */
#include "Controller/RootWindow.h"

#include <QWidget>

RootWindow::RootWindow()
    : appkit::Window({}, appkit::WindowStyleMaskTitled | appkit::WindowStyleMaskClosable |
                             appkit::WindowStyleMaskMiniaturizable) {
    setDelegate(this);
}

void RootWindow::miniaturize() {
    if (QWidget* w = widget()) w->showMinimized();
}

bool RootWindow::isMiniaturized() const {
    const QWidget* w = widget();
    return w && w->isMinimized();
}
