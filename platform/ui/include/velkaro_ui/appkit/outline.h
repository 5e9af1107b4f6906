#pragma once
// The outline view of the AppKit side: a list of items in a tree over a QTreeView, whose rows show views
// that its delegate makes (reused by identifier), with a data source that hands out the items.
//
// Items are Objects that the data source keeps alive; the outline never owns nor dereferences them, it
// only compares them (so one that goes must not be handed out again before the next reloadData). Rows are
// numbered from 0 in the order shown, a collapsed item's children having no row. Views are made only for
// the rows inside the visible area and go back to a pool of free views when their row leaves it or the
// data is reloaded; makeViewWithIdentifier takes a free one.
//
// Everything here runs on the GUI thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkaro_ui/appkit/view.h"

namespace appkit {

class OutlineView;
class OutlineTree;

// The identifier of the disclosure button of an expandable row (asked of makeViewWithIdentifier).
VELKARO_UI_API extern const char* const OutlineViewDisclosureButtonKey;

// A view's identifier for reuse ("" for none).
VELKARO_UI_API std::string ViewIdentifier(const View* view);
VELKARO_UI_API void SetViewIdentifier(View* view, const std::string& identifier);

// The outline's one column.
struct TableColumn {
    std::string identifier = "OutlineColumn";
    double width = 100;
    double maxWidth = 1e6;
};


// A mouse button event over the list, its location in the outline view.
struct MouseEvent {
    Point location;
    Point locationInWindow;
};

// The items of an outline. A null item is the root.
class OutlineViewDataSource {
public:
    virtual ~OutlineViewDataSource() = default;
    virtual std::size_t numberOfChildrenOfItem(OutlineView& outline, Object* item) = 0;
    virtual Object* childOfItem(OutlineView& outline, std::size_t index, Object* item) = 0;
    virtual bool isItemExpandable(OutlineView& outline, Object* item) = 0;
};

// The rows' views and heights, and what the outline tells of its selection and its items.
class OutlineViewDelegate {
public:
    virtual ~OutlineViewDelegate() = default;
    // The row view of an item (the outline places it; it stays the delegate's to reuse). Null shows none.
    virtual View* viewForTableColumn(OutlineView& outline, TableColumn* column, Object* item) = 0;
    virtual double heightOfRowByItem(OutlineView&, Object*) { return 17; }
    virtual bool shouldExpandItem(OutlineView&, Object*) { return true; }
    virtual void outlineViewSelectionDidChange(OutlineView&) {}
    virtual void outlineViewItemDidExpand(OutlineView&, Object*) {}
    virtual void outlineViewItemDidCollapse(OutlineView&, Object*) {}
};

enum class SelectionHighlightStyle { Regular, None };
enum class BorderType { None, Line, Bezel };

// A list of expandable items over a QTreeView: the data source gives the items, the delegate one row view per
// visible row (pooled by identifier).
class VELKARO_UI_API OutlineView : public View {
public:
    explicit OutlineView(const Rect& frame = {});
    explicit OutlineView(Coder& coder);
    ~OutlineView() override;

    // Not owned; null for none. Setting either reloads.
    void setDataSource(OutlineViewDataSource* dataSource);
    OutlineViewDataSource* dataSource() const { return dataSource_; }
    void setDelegate(OutlineViewDelegate* delegate);
    OutlineViewDelegate* delegate() const { return delegate_; }

    // Asks the data source again for every item; the items expanded before that are found again stay
    // expanded, and the selected row numbers stay selected where there are still rows.
    virtual void reloadData();

    // Rows.
    int numberOfRows() const;
    Object* itemAtRow(int row) const;
    // -1 when the item has no row (unknown, or inside a collapsed item).
    int rowForItem(Object* item) const;
    Object* parentForItem(Object* item) const;
    // 0 for the root's children; -1 for an unknown item.
    int levelForItem(Object* item) const;
    int rowAtPoint(const Point& p) const;
    Rect rectOfRow(int row) const;
    // The view of a row, made when makeIfNecessary and the row is visible; null otherwise.
    View* viewAtRow(int row, bool makeIfNecessary);
    // -1 when the view is no row's view.
    int rowForView(const View* view) const;
    // The rows inside the visible area.
    std::vector<int> rowsInVisibleRect() const;
    void scrollRowToVisible(int row);

    // Expanding.
    bool isExpandable(Object* item) const;
    bool isItemExpanded(Object* item) const;
    // Nothing for an item that cannot be expanded or that the delegate keeps closed.
    void expandItem(Object* item, bool expandChildren = false);
    void collapseItem(Object* item);

    // Selection.
    std::set<int> selectedRowIndexes() const;
    int selectedRow() const;  // the last selected row, -1 for none
    int numberOfSelectedRows() const;
    void selectRowIndexes(const std::set<int>& rows, bool extend);
    void deselectAll();

    // Views by identifier: a free view of that identifier, else null; for the disclosure button key a new
    // button that toggles its row. Subclasses adjust what it gives.
    virtual View* makeViewWithIdentifier(const std::string& identifier, Object* owner);
    // Where the disclosure button of a row goes.
    virtual Rect frameOfOutlineCellAtRow(int row) const;

    // Keys and right-clicks: the base gives arrows and typed letters their platform meaning. The list is a Tab
    // stop: while it has the keyboard a ring marks its last selected row, or the whole list when none is.
    virtual void keyDown(const KeyEvent& event);
    virtual void rightMouseUp(const MouseEvent& event);
    bool acceptsFirstResponder() const { return true; }
    bool hasFocus() const;

    // Look.
    TableColumn* outlineTableColumn() { return &column_; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style);
    SelectionHighlightStyle selectionHighlightStyle() const { return highlight_; }
    void setBackgroundColor(const std::optional<Color>& color);
    std::optional<Color> backgroundColor() const { return background_; }
    void setBorderType(BorderType type);
    BorderType borderType() const { return border_; }
    void setIndentationPerLevel(double points);
    double indentationPerLevel() const;
    void setHeaderHidden(bool hidden);
    void setIntercellSpacing(const Size& spacing) { spacing_ = spacing; }
    Size intercellSpacing() const { return spacing_; }

    // The tree widget (for tests that send it platform events).
    QWidget* treeWidget() const;

private:
    friend class OutlineTree;
    struct Node;
    class Model;
    void init();
    void rebuildRows();
    void layoutRowViews();
    void releaseRowView(Node* node);
    Node* nodeForItem(Object* item) const;
    void loadChildren(Node* node);
    void setExpanded(Node* node, bool expanded, bool notify);
    void expandRecursively(Node* node);
    void toggleRow(int row);
    void setSelection(std::vector<Node*> nodes);
    void rowPressed(int row, bool extend, bool range);
    void watchRowView(View* view);
    // Places the keyboard's ring over the marked row (or the list) while the list has the keyboard.
    void placeKeyMark();

    OutlineTree* tree_ = nullptr;
    Model* model_ = nullptr;
    OutlineViewDataSource* dataSource_ = nullptr;
    OutlineViewDelegate* delegate_ = nullptr;
    std::unique_ptr<Node> root_;
    std::vector<Node*> rows_;
    std::set<const Object*> expanded_;
    std::vector<Node*> selection_;  // in the order selected
    QObject* rowEvents_ = nullptr;
    std::map<std::string, std::vector<View*>> freeViews_;
    TableColumn column_;
    SelectionHighlightStyle highlight_ = SelectionHighlightStyle::Regular;
    std::optional<Color> background_;
    BorderType border_ = BorderType::Bezel;
    Size spacing_{3, 2};
    bool layingOut_ = false;
    QWidget* keyMark_ = nullptr;
};

}  // namespace appkit
