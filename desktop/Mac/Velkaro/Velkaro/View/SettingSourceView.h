#pragma once
// A container for a settings list: it holds the list and draws nothing of its own.
#include "velkaro_ui/appkit/outline.h"

class SettingSourceView : public appkit::View {
public:
    explicit SettingSourceView(const appkit::Rect& frame = {}) : appkit::View(frame) {}
    explicit SettingSourceView(appkit::Coder& coder) : appkit::View(coder) {}
    // Takes the list named "sourceTable" from the interface file.
    void awakeFromNib() override;

    appkit::OutlineView* sourceTable = nullptr;
};
