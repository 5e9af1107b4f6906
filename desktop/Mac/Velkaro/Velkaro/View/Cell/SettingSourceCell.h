#pragma once
// A row of a settings list that lights up while the pointer is over it.
#include <memory>

#include "View/ComView.h"
#include "velkaro_ui/appkit/controls.h"

class SettingSourceCell : public ComView {
public:
    explicit SettingSourceCell(const appkit::Rect& frame = {});
    explicit SettingSourceCell(appkit::Coder& coder);
    // Takes the field named "sourceField" from the interface file.
    void awakeFromNib() override;

    // One area over the row's bounds, active while the window is the key window; the row's look follows
    // where the pointer is now.
    void updateTrackingAreas() override;
    void mouseEntered(const appkit::Event& event) override;
    void mouseExited(const appkit::Event& event) override;

    appkit::TextField* sourceField = nullptr;
    std::shared_ptr<appkit::TrackingArea> trackingArea;
};
