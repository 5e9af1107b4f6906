#include "Controller/RootWindow.h"

#include <QCloseEvent>
#include <QPainter>

RootWindow::RootWindow() : QWidget(nullptr, Qt::Window) { setAttribute(Qt::WA_DeleteOnClose, false); }

void RootWindow::setContentView(appkit::View* view) {
    if (content_ == view) return;
    delete content_;
    content_ = view;
    if (!content_) return;
    content_->widget()->setParent(this);
    content_->setFrame(appkit::MakeRect(0, 0, width(), height()));
    content_->widget()->show();
}

void RootWindow::setBackgroundColor(const appkit::Color& color) {
    background_ = color;
    update();
}

void RootWindow::setZoomButtonHidden(bool hidden) {
    Qt::WindowFlags flags = windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    flags.setFlag(Qt::WindowMaximizeButtonHint, !hidden);
    setWindowFlags(flags);
}

bool RootWindow::isZoomButtonHidden() const { return !windowFlags().testFlag(Qt::WindowMaximizeButtonHint); }

void RootWindow::closeEvent(QCloseEvent* event) {
    if (shouldClose_ && !shouldClose_()) {
        event->ignore();
        return;
    }
    event->accept();
}

void RootWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(background_.red, background_.green, background_.blue));
}

void RootWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setFrame(appkit::MakeRect(0, 0, width(), height()));
}
