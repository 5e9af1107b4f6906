/*
 * Runs a grouped list and the controller that feeds it. The list handles keys, right clicks and
 * the opening of groups itself, and passes the rest to its delegates. The controller sits between
 * the platform list and its own data source and delegate: it fetches children on request, hands
 * out plain pointers to them and keeps the objects alive in a cache. Each reload ends with a call
 * back to the controller, which trims that cache and then tells its delegate.
 */
#include "View/Search/CustomOutlineView.h"

#include "Common/CommonUIKIT/AutoLayout.h"
#include "View/ComView.h"
#include "View/Search/RegisterSearchViews.h"
#include "velkaro_ui/appkit/controls.h"

CustomOutlineView::~CustomOutlineView() {
    mouseEventDelegate_ = nullptr;
    enterKeyDownDelegate_ = nullptr;
    closeureBtndelegate_ = nullptr;
    selectedIndexDelegata_ = nullptr;
}

void CustomOutlineView::disclosureBtnAction(appkit::View* sender) {
    appkit::Object* item = itemAtRow(rowForView(sender));
    if (!item) return;
    if (isItemExpanded(item)) {
        collapseItem(item);
    } else {
        expandItem(item);
    }
}

void CustomOutlineView::expandParentsOfItem(appkit::Object* item) {
    // Climbs from the item towards the root and opens closed groups only; it ends at the first
    // parent that is null or cannot be expanded.
    for (appkit::Object* parent = parentForItem(item); parent && isExpandable(parent); parent = parentForItem(parent)) {
        if (!isItemExpanded(parent)) expandItem(parent);
    }
}

void CustomOutlineView::selectItem(appkit::Object* item) {
    // A negative row means the list is not showing the item, which is so while a group above it is
    // closed.
    if (rowForItem(item) < 0) expandParentsOfItem(item);
    // Asked again because opening groups changes the rows. If there is still no row, the selection
    // stays as it was.
    const int row = rowForItem(item);
    if (row < 0) return;
    selectRowIndexes({row}, false);
}

void CustomOutlineView::expandAllItem() {
    // The items are collected before any is opened, because opening one shifts the rows below it.
    // With two closed groups of three plain rows at rows 0 and 1, opening the first moves the
    // second to row 4.
    std::vector<appkit::Object*> items;
    for (int r = 0; r < numberOfRows(); ++r) items.push_back(itemAtRow(r));
    for (appkit::Object* item : items) {
        if (isExpandable(item)) expandItem(item, true);
    }
}

void CustomOutlineView::reloadData() {
    // The base reload has to run first: the delegate drops cached items that were not asked for,
    // so it must be told once the asking is done.
    appkit::OutlineView::reloadData();
    if (selectedIndexDelegata_) selectedIndexDelegata_->resetSelectedIndexSet(*this);
}

appkit::View* CustomOutlineView::makeViewWithIdentifier(const std::string& identifier, appkit::Object* owner) {
    appkit::View* view = appkit::OutlineView::makeViewWithIdentifier(identifier, owner);
    if (identifier == appkit::OutlineViewDisclosureButtonKey) {
        if (auto* button = dynamic_cast<appkit::Button*>(view)) {
            // Groups open and close through their headers only.
            button->setHidden(true);
            button->setEnabled(false);
            button->setImage(appkit::Image::Named("blankImage"));
            button->setAlternateImage(appkit::Image::Named("blankImage"));
            button->setAction([this](appkit::Button& b) { disclosureBtnAction(&b); });
        }
    }
    return view;
}

appkit::Rect CustomOutlineView::frameOfOutlineCellAtRow(int row) const {
    appkit::Rect r = appkit::OutlineView::frameOfOutlineCellAtRow(row);
    // Moves the cell 10 to the right of the platform's place, so an x of 4 becomes 14.
    r.origin.x += 10;
    return r;
}

void CustomOutlineView::keyDown(const appkit::KeyEvent& event) {
    const bool enter = appkit::IsConfirmKey(event.keyCode);
    const bool space = event.characters == " ";
    // Return or Space on a group's row opens or closes it, as a click on its header does.
    if ((enter || space) && numberOfSelectedRows() == 1) {
        appkit::Object* item = itemAtRow(selectedRow());
        if (item && isExpandable(item)) {
            if (isItemExpanded(item)) {
                collapseItem(item);
            } else {
                expandItem(item);
            }
            // Returning here keeps the key from also reaching the delegate as a press on the row.
            return;
        }
    }
    // On any other row both are the row's own key, as a press of its button.
    if (enter || space) {
        if (enterKeyDownDelegate_) enterKeyDownDelegate_->outlineViewEnterKeyDown(event);
        return;
    }
    if (event.keyCode != appkit::kKeyDown && event.keyCode != appkit::kKeyUp) return;
    // With several rows selected there is no single row to move from, so the arrows leave the
    // selection alone.
    if (numberOfSelectedRows() > 1) return;
    const bool down = event.keyCode == appkit::kKeyDown;
    // Before a row is chosen, Down takes the first and Up the last.
    const int from = numberOfSelectedRows() == 1 ? selectedRow() : (down ? -1 : numberOfRows());
    // With five rows and none selected, Down goes from -1 to 0 and Up from 5 to 4. Down on row 4
    // gives 5, which the next check refuses, so the selection stops at the ends and does not wrap.
    const int target = from + (down ? 1 : -1);
    if (target < 0 || target >= numberOfRows()) return;
    deselectAll();
    scrollRowToVisible(target);
    selectRowIndexes({target}, false);
}

void CustomOutlineView::rightMouseUp(const appkit::MouseEvent& event) {
    if (!bounds().contains(event.location)) return;
    const int row = rowAtPoint(event.location);
    std::set<int> rows;
    const std::set<int> selected = selectedRowIndexes();
    // A click inside the selection stands for all of it, and a click elsewhere for its own row,
    // without changing the selection. With rows 2 to 4 selected, a click on 3 reports 2, 3 and 4,
    // a click on 7 reports only 7, and one below the last row reports an empty set.
    if (row >= 0 && selected.count(row)) {
        rows = selected;
    } else if (row >= 0) {
        rows.insert(row);
    }
    if (mouseEventDelegate_) mouseEventDelegate_->rightMouseUpInCustomOutlineView(event, rows);
}

// ---- controller

std::unique_ptr<CustomOutlineViewController> CustomOutlineViewController::createCustomOutlineViewController() {
    return std::make_unique<CustomOutlineViewController>();
}

CustomOutlineViewController::CustomOutlineViewController() : appkit::ViewController("CustomOutlineViewController") {
    RegisterSearchViews();
}

CustomOutlineViewController::~CustomOutlineViewController() {
    // The list may be destroyed before its controller, so the shared flag is read before the
    // pointer is used. A list that lives on must lose its pointers to this controller, or its next
    // event would call a destroyed object.
    if (outlineView_ && outlineAlive_ && *outlineAlive_) {
        outlineView_->setEnterKeyDownDelegate(nullptr);
        outlineView_->setCloseureBtndelegate(nullptr);
        outlineView_->setSelectedIndexDelegata(nullptr);
        outlineView_->setDelegate(nullptr);
        outlineView_->setDataSource(nullptr);
    }
}

void CustomOutlineViewController::viewDidLoad() {
    scrollView_ = view();
    if (!scrollView_) return;
    outlineView_ = scrollView_->subviewNamed<CustomOutlineView>("outlineView");
    if (!outlineView_) return;
    // Taken as soon as the list is found; the accessor and the destructor rely on this flag to
    // tell whether the plain pointer is still good.
    outlineAlive_ = outlineView_->liveness();
    alignToSuperView(outlineView_);
    outlineView_->setSelectionHighlightStyle(appkit::SelectionHighlightStyle::None);
    outlineView_->setEnterKeyDownDelegate(this);
    outlineView_->setCloseureBtndelegate(this);
    outlineView_->setSelectedIndexDelegata(this);
    outlineView_->setDataSource(this);
    outlineView_->setDelegate(this);
}

CustomOutlineView* CustomOutlineViewController::outlineView() {
    // Called for its effect: it makes sure the view is loaded, and viewDidLoad is what fills in
    // the pointer returned below.
    view();
    return outlineAlive_ && *outlineAlive_ ? outlineView_ : nullptr;
}

appkit::View* CustomOutlineViewController::scrollView() {
    view();
    return scrollView_;
}

void CustomOutlineViewController::setDataSource(CustomOutlineViewControllerDataSource* d) {
    // Stored before the reload, since the reload asks for its rows through this pointer.
    dataSource_ = d;
    if (CustomOutlineView* o = outlineView()) o->reloadData();
}

void CustomOutlineViewController::setViewBorderType(appkit::BorderType type) {
    if (CustomOutlineView* o = outlineView()) o->setBorderType(type);
}

void CustomOutlineViewController::setViewBackgroundColor(const std::optional<appkit::Color>& color) {
    if (CustomOutlineView* o = outlineView()) o->setBackgroundColor(color);
    // The surrounding view is coloured too when it is of a type that takes a colour, so the area
    // the rows leave free matches.
    if (auto* c = dynamic_cast<ComView*>(scrollView_)) c->setBackgroundColor(color);
}

std::size_t CustomOutlineViewController::numberOfChildrenOfItem(appkit::OutlineView&, appkit::Object* item) {
    return dataSource_ ? dataSource_->getChildItemsNumber(item) : 0;
}

appkit::Object* CustomOutlineViewController::childOfItem(appkit::OutlineView&, std::size_t index, appkit::Object* item) {
    if (!dataSource_) return nullptr;
    std::shared_ptr<appkit::Object> child = dataSource_->getChildrenItem(item, index);
    if (!child) return nullptr;
    // The platform list does not own its items: the cache keeps each one it was given, once, until a reload
    // has gone by without it (a reload asks again for every item the list goes on showing).
    itemCache_.try_emplace(child.get(), child);
    // Notes the item as handed out since the last reload ended. Items asked for between reloads,
    // as when a group opens, count as well.
    given_.insert(child.get());
    return child.get();
}

bool CustomOutlineViewController::isItemExpandable(appkit::OutlineView&, appkit::Object* item) {
    auto* i = dynamic_cast<CustomOutlineItem*>(item);
    // Items of another type count as leaves, so they never open.
    return i && !i->isLeafNode();
}

appkit::View* CustomOutlineViewController::viewForTableColumn(appkit::OutlineView&, appkit::TableColumn* column, appkit::Object* item) {
    if (!delegate_ || !outlineView_) return nullptr;
    return delegate_->CustomOutlineViewControllerViewForTableColumnItem(*outlineView_, column, item);
}

double CustomOutlineViewController::heightOfRowByItem(appkit::OutlineView&, appkit::Object* item) {
    // A row height to fall back on while there is no delegate to ask.
    if (!delegate_ || !outlineView_) return 17;
    return delegate_->outlineViewHeightOfRowByItem(*outlineView_, item);
}

void CustomOutlineViewController::outlineViewSelectionDidChange(appkit::OutlineView&) {
    if (delegate_ && outlineView_) delegate_->CustomOutlineViewSelectionDidChange(*outlineView_);
}

void CustomOutlineViewController::outlineViewItemDidExpand(appkit::OutlineView&, appkit::Object* item) {
    if (delegate_ && outlineView_) delegate_->CustomOutlineViewItemDidExpand(*outlineView_, item);
}

void CustomOutlineViewController::outlineViewItemDidCollapse(appkit::OutlineView&, appkit::Object* item) {
    if (delegate_ && outlineView_) delegate_->CustomOutlineViewItemDidCollapse(*outlineView_, item);
}

void CustomOutlineViewController::rightMouseUpInCustomOutlineView(const appkit::MouseEvent& event, const std::set<int>& rows) {
    if (delegate_) delegate_->rightMouseUpInCustomOutlineViewController(event, rows);
}

void CustomOutlineViewController::outlineViewEnterKeyDown(const appkit::KeyEvent& event) {
    if (delegate_) delegate_->enterKeyDownCustomOutlineViewController(event);
}

bool CustomOutlineViewController::needCustomDisclosureBtn() {
    return delegate_ && delegate_->needCustomDisclosureBtnInCutomOutlineViewController();
}

void CustomOutlineViewController::resetSelectedIndexSet(CustomOutlineView& outlineView) {
    // Told at the end of each reload: the list holds none of the items it was not given again, which the data
    // source may have dropped (each search and refill makes new record rows).
    std::erase_if(itemCache_, [this](const auto& entry) { return given_.count(entry.first) == 0; });
    // Emptied so that the next round counts only what is handed out from now on; otherwise old
    // items would never leave the cache.
    given_.clear();
    if (delegate_) delegate_->resetSelectedItemIndexSet(outlineView);
}
