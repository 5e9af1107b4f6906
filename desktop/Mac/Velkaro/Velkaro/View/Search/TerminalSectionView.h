#pragma once
// The row view of a group in the search list: its icon, title and the expanded or collapsed mark; a click
// anywhere on it opens or closes the group.
#include <string>

#include "velkaro_ui/appkit/controls.h"

class TerminalSectionView;

class GroupCardViewDelegate {
public:
    virtual ~GroupCardViewDelegate() = default;
    virtual void disclosureBtnAction(TerminalSectionView& header) = 0;
};

class TerminalSectionView : public appkit::View {
public:
    explicit TerminalSectionView(appkit::Coder& coder);

    void setConnectIconImage(const appkit::Image& image);
    appkit::Image connectIconImage() const { return connectIconImage_; }
    void setUpDownIconImage(const appkit::Image& image);
    appkit::Image upDownIconImage() const { return upDownIconImage_; }
    appkit::TextField* headTitleField() const { return headTitleField_; }
    std::string title() const;
    void setTitle(const std::string& title);
    // Not owned; null for none.
    void setGroupCardViewDelegate(GroupCardViewDelegate* d) { groupCardViewDelegate_ = d; }
    GroupCardViewDelegate* groupCardViewDelegate() const { return groupCardViewDelegate_; }

    void awakeFromNib() override;
    void drawRect(const appkit::Rect& dirtyRect) override;
    void mouseUp(const appkit::Event& event) override;

private:
    appkit::Image connectIconImage_;
    appkit::Image upDownIconImage_;
    appkit::TextField* headTitleField_ = nullptr;
    GroupCardViewDelegate* groupCardViewDelegate_ = nullptr;
};

// Loads a header from the interface file "TerminalSectionViewController".
class TerminalSectionViewController : public appkit::ViewController {
public:
    TerminalSectionViewController() : appkit::ViewController("TerminalSectionViewController") {}
    TerminalSectionView* sectionView() { return dynamic_cast<TerminalSectionView*>(view()); }
};
