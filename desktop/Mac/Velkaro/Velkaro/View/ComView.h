#pragma once
// A plain view filled with one colour.
#include <cstdint>
#include <optional>

#include "velkaro_ui/appkit/view.h"

class ComView : public appkit::View {
public:
    // Made in code: grey (209, 209, 209).
    explicit ComView(const appkit::Rect& frame = {});
    // Loaded from an interface file: no colour until one is set.
    explicit ComView(appkit::Coder& coder);

    // A colour equal to the one held changes nothing; another is kept and drawn.
    void setBackgroundColor(const std::optional<appkit::Color>& color);
    std::optional<appkit::Color> backgroundColor() const { return backgroundColor_; }
    // Kept for the layouts that read it; the view does not use it.
    void setFixedHeight(uint32_t height) { fixedHeight_ = height; }
    uint32_t fixedHeight() const { return fixedHeight_; }

    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    std::optional<appkit::Color> backgroundColor_;
    uint32_t fixedHeight_ = 0;
};
