#pragma once
// STAND-IN: a page that draws a few lines of text, for the page controllers that stand in for their
// owners' until those land.
#include <string>
#include <vector>

#include "velkaro_ui/appkit/view.h"

class StandInPageView : public appkit::View {
public:
    explicit StandInPageView(appkit::Color background)
        : appkit::View(appkit::MakeRect(0, 0, 400, 560)), background_(background) {}
    void setLines(std::vector<std::string> lines) {
        lines_ = std::move(lines);
        setNeedsDisplay();
    }
    const std::vector<std::string>& lines() const { return lines_; }
    void drawRect(const appkit::Rect& dirty) override {
        appkit::View::drawRect(dirty);
        if (!graphics()) return;
        graphics()->fillRect(bounds(), background_);
        double y = 40;
        for (const std::string& line : lines_) {
            graphics()->drawString(line, {24, y}, appkit::Font::SystemFont(15), appkit::Color{51, 51, 51});
            y += 26;
        }
    }

private:
    appkit::Color background_;
    std::vector<std::string> lines_;
};
