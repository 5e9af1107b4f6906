#pragma once
// A link label: the text `openUrl`, underlined in blue while the pointer is over it, opened as an address
// when clicked.
#include <cstdint>
#include <string>

#include "velkaro_ui/appkit/view.h"

class MouseView : public appkit::View {
public:
    explicit MouseView(const appkit::Rect& frame = {}) : appkit::View(frame) {}
    explicit MouseView(appkit::Coder& coder) : appkit::View(coder) {}

    void setOpenUrl(const std::string& url) { openUrl_ = url; }
    const std::string& openUrl() const { return openUrl_; }
    void setMouseStateFlag(int32_t flag) { mouseStateFlag_ = flag; }
    int32_t mouseStateFlag() const { return mouseStateFlag_; }

    void viewDidMoveToWindow() override;
    void mouseEntered(const appkit::Event& event) override;
    void mouseExited(const appkit::Event& event) override;
    void mouseDown(const appkit::Event& event) override;
    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    std::string openUrl_;
    int32_t mouseStateFlag_ = 0;
    int trackingTag_ = 0;
};
