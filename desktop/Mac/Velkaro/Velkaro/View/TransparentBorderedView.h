#pragma once
// The sharing mark's view: an orange rounded line just inside its edges, everything else transparent.
#include "velkaro_ui/appkit/view.h"

class TransparentBorderedView : public appkit::View {
public:
    static constexpr appkit::Color kLineColor{243, 159, 59};
    static constexpr double kInset = 3;
    static constexpr double kLineWidth = 3;
    static constexpr double kCornerRadius = 5;

    explicit TransparentBorderedView(const appkit::Rect& frame = {}) : appkit::View(frame) {}
    explicit TransparentBorderedView(appkit::Coder& coder) : appkit::View(coder) {}
    void drawRect(const appkit::Rect& dirtyRect) override;
};
