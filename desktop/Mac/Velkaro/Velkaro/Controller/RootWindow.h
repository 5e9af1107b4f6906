#pragma once
// The main window: a top-level window in the program's background colour without a zoom button. It has
// no behaviour of its own: whether it closes is its delegate's answer.
#include <functional>

#include <QWidget>

#include "velkaro_ui/appkit/view.h"

class RootWindow : public QWidget {
public:
    RootWindow();
    // Asked on every close request (the close button, the window system); false keeps the window open.
    // Without one the window closes.
    void setShouldClose(std::function<bool()> shouldClose) { shouldClose_ = std::move(shouldClose); }
    // The view the pages are shown in (owned by the window).
    appkit::View* contentView() const { return content_; }
    void setContentView(appkit::View* view);
    void setBackgroundColor(const appkit::Color& color);
    appkit::Color backgroundColor() const { return background_; }
    // The zoom (maximise) button.
    void setZoomButtonHidden(bool hidden);
    bool isZoomButtonHidden() const;
    void miniaturize() { showMinimized(); }
    bool isMiniaturized() const { return isMinimized(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<bool()> shouldClose_;
    appkit::View* content_ = nullptr;
    appkit::Color background_ = appkit::Color::White();
};
