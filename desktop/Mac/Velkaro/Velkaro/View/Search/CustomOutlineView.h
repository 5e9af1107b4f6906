#pragma once
// A reusable two-level list over the layer's outline view: the controller answers the platform list from
// its own delegate and data source, so that its user deals with items, row views and heights only. The
// outline view opens groups only through disclosureBtnAction (its disclosure buttons are hidden), handles
// Return, Enter and the up and down arrows itself (no type-to-select) and can report right-clicks.
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velkaro_ui/appkit/outline.h"

// What the list's items answer.
class CustomOutlineItem : public appkit::Object {
public:
    // Only items that are not leaves can be expanded.
    virtual bool isLeafNode() const = 0;
};

class CustomOutlineView;

// What the outline view asks of its delegates (the controller). The defaults do nothing.
class CustomOutlineViewDelegate {
public:
    virtual ~CustomOutlineViewDelegate() = default;
    virtual void rightMouseUpInCustomOutlineView(const appkit::MouseEvent&, const std::set<int>&) {}
    virtual void outlineViewEnterKeyDown(const appkit::KeyEvent&) {}
    virtual bool needCustomDisclosureBtn() { return false; }
    virtual void resetSelectedIndexSet(CustomOutlineView&) {}
};

class CustomOutlineView : public appkit::OutlineView {
public:
    explicit CustomOutlineView(const appkit::Rect& frame = {}) : appkit::OutlineView(frame) {}
    explicit CustomOutlineView(appkit::Coder& coder) : appkit::OutlineView(coder) {}
    ~CustomOutlineView() override;

    // Not owned; null for none.
    void setMouseEventDelegate(CustomOutlineViewDelegate* d) { mouseEventDelegate_ = d; }
    void setEnterKeyDownDelegate(CustomOutlineViewDelegate* d) { enterKeyDownDelegate_ = d; }
    void setCloseureBtndelegate(CustomOutlineViewDelegate* d) { closeureBtndelegate_ = d; }
    void setSelectedIndexDelegata(CustomOutlineViewDelegate* d) { selectedIndexDelegata_ = d; }
    CustomOutlineViewDelegate* mouseEventDelegate() const { return mouseEventDelegate_; }
    CustomOutlineViewDelegate* enterKeyDownDelegate() const { return enterKeyDownDelegate_; }
    CustomOutlineViewDelegate* closeureBtndelegate() const { return closeureBtndelegate_; }
    CustomOutlineViewDelegate* selectedIndexDelegata() const { return selectedIndexDelegata_; }

    // Toggles the item of the row that the view is in.
    void disclosureBtnAction(appkit::View* sender);
    void expandParentsOfItem(appkit::Object* item);
    void selectItem(appkit::Object* item);
    void expandAllItem();

    void reloadData() override;
    appkit::View* makeViewWithIdentifier(const std::string& identifier, appkit::Object* owner) override;
    appkit::Rect frameOfOutlineCellAtRow(int row) const override;
    void keyDown(const appkit::KeyEvent& event) override;
    void rightMouseUp(const appkit::MouseEvent& event) override;

private:
    CustomOutlineViewDelegate* mouseEventDelegate_ = nullptr;
    CustomOutlineViewDelegate* enterKeyDownDelegate_ = nullptr;
    CustomOutlineViewDelegate* closeureBtndelegate_ = nullptr;
    CustomOutlineViewDelegate* selectedIndexDelegata_ = nullptr;
};

// The items of the list (required). A null item is the root.
class CustomOutlineViewControllerDataSource {
public:
    virtual ~CustomOutlineViewControllerDataSource() = default;
    virtual std::size_t getChildItemsNumber(appkit::Object* item) = 0;
    virtual std::shared_ptr<appkit::Object> getChildrenItem(appkit::Object* item, std::size_t index) = 0;
};

// The rows' views, heights and what the list tells; the last four are optional (the defaults do nothing).
class CustomOutlineViewControllerDelegate {
public:
    virtual ~CustomOutlineViewControllerDelegate() = default;
    virtual appkit::View* CustomOutlineViewControllerViewForTableColumnItem(CustomOutlineView& outlineView,
                                                                          appkit::TableColumn* column,
                                                                          appkit::Object* item) = 0;
    virtual double outlineViewHeightOfRowByItem(CustomOutlineView& outlineView, appkit::Object* item) = 0;
    virtual void CustomOutlineViewSelectionDidChange(CustomOutlineView& outlineView) = 0;
    virtual void CustomOutlineViewItemDidExpand(CustomOutlineView& outlineView, appkit::Object* item) = 0;
    virtual void CustomOutlineViewItemDidCollapse(CustomOutlineView& outlineView, appkit::Object* item) = 0;
    virtual void rightMouseUpInCustomOutlineViewController(const appkit::MouseEvent&, const std::set<int>&) {}
    virtual void enterKeyDownCustomOutlineViewController(const appkit::KeyEvent&) {}
    virtual bool needCustomDisclosureBtnInCutomOutlineViewController() { return false; }
    virtual void resetSelectedItemIndexSet(CustomOutlineView&) {}
};

class CustomOutlineViewController : public appkit::ViewController,
                                    public appkit::OutlineViewDataSource,
                                    public appkit::OutlineViewDelegate,
                                    public CustomOutlineViewDelegate {
public:
    // A controller of the interface file "CustomOutlineViewController".
    static std::unique_ptr<CustomOutlineViewController> createCustomOutlineViewController();
    CustomOutlineViewController();
    ~CustomOutlineViewController() override;

    // Not owned; null for none.
    void setDelegate(CustomOutlineViewControllerDelegate* d) { delegate_ = d; }
    void setDataSource(CustomOutlineViewControllerDataSource* d);
    CustomOutlineView* outlineView();
    appkit::View* scrollView();
    void setViewBorderType(appkit::BorderType type);
    void setViewBackgroundColor(const std::optional<appkit::Color>& color);
    // The items kept for the platform list, each once: those it was given at its last reload and since.
    std::size_t cachedItemCount() const { return itemCache_.size(); }

    // The platform list's questions.
    std::size_t numberOfChildrenOfItem(appkit::OutlineView&, appkit::Object* item) override;
    appkit::Object* childOfItem(appkit::OutlineView&, std::size_t index, appkit::Object* item) override;
    bool isItemExpandable(appkit::OutlineView&, appkit::Object* item) override;
    appkit::View* viewForTableColumn(appkit::OutlineView&, appkit::TableColumn* column, appkit::Object* item) override;
    double heightOfRowByItem(appkit::OutlineView&, appkit::Object* item) override;
    bool shouldExpandItem(appkit::OutlineView&, appkit::Object*) override { return true; }
    void outlineViewSelectionDidChange(appkit::OutlineView&) override;
    void outlineViewItemDidExpand(appkit::OutlineView&, appkit::Object* item) override;
    void outlineViewItemDidCollapse(appkit::OutlineView&, appkit::Object* item) override;

    // The outline view's questions, passed on.
    void rightMouseUpInCustomOutlineView(const appkit::MouseEvent& event, const std::set<int>& rows) override;
    void outlineViewEnterKeyDown(const appkit::KeyEvent& event) override;
    bool needCustomDisclosureBtn() override;
    void resetSelectedIndexSet(CustomOutlineView& outlineView) override;

protected:
    void viewDidLoad() override;

private:
    CustomOutlineViewControllerDelegate* delegate_ = nullptr;
    CustomOutlineViewControllerDataSource* dataSource_ = nullptr;
    CustomOutlineView* outlineView_ = nullptr;
    std::shared_ptr<const bool> outlineAlive_;
    appkit::View* scrollView_ = nullptr;
    std::unordered_map<const appkit::Object*, std::shared_ptr<appkit::Object>> itemCache_;
    // The items handed out since the last reload ended.
    std::unordered_set<const appkit::Object*> given_;
};
