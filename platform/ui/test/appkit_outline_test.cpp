// The outline view: items from the data source, collapsed until expanded, row views only for the visible
// rows and reused by identifier, the disclosure buttons, selection kept across reloads, the platform's
// arrow keys, and an outline whose widget goes with its parent first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "velkaro_ui/appkit/controls.h"
#include "velkaro_ui/appkit/outline.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using namespace appkit;

// The children are held by unique_ptr, so an Item keeps its address when a vector grows. The
// outline is handed those addresses as Object pointers, and the tests compare them to find rows.
struct Item : Object {
    explicit Item(int v, bool group) : value(v), isGroup(group) {}
    int value;
    bool isGroup;
    std::vector<std::unique_ptr<Item>> children;
};

// One object plays data source and delegate, and counts what the outline asks for and reports. A
// null item stands for the root above the two groups.
struct Source : OutlineViewDataSource, OutlineViewDelegate {
    Source() {
        for (int g = 0; g < 2; ++g) {
            groups.push_back(std::make_unique<Item>(g, true));
            // Values follow group and position: group 0 holds 0 to 49, group 1 holds 100 to 149.
            // The tests read them back from tool tips.
            for (int i = 0; i < 50; ++i) groups.back()->children.push_back(std::make_unique<Item>(g * 100 + i, false));
        }
    }
    std::size_t numberOfChildrenOfItem(OutlineView&, Object* item) override {
        return item ? static_cast<Item*>(item)->children.size() : groups.size();
    }
    Object* childOfItem(OutlineView&, std::size_t index, Object* item) override {
        return item ? static_cast<Item*>(item)->children[index].get() : groups[index].get();
    }
    bool isItemExpandable(OutlineView&, Object* item) override { return item && static_cast<Item*>(item)->isGroup; }
    View* viewForTableColumn(OutlineView& outline, TableColumn*, Object* item) override {
        // A spare view is asked for first, and made counts just the views that had to be created,
        // so a low count proves reuse.
        View* v = outline.makeViewWithIdentifier("Row", nullptr);
        if (!v) {
            v = new View(MakeRect(0, 0, 10, 10));
            // Without the identifier the lookup for "Row" above could not match this view later.
            SetViewIdentifier(v, "Row");
            ++made;
        }
        // Set on reused views too, since such a view still carries the text of the row it showed
        // before.
        v->setToolTip(std::to_string(static_cast<Item*>(item)->value));
        return v;
    }
    // Two different heights make row positions depend on the kind of the rows above: with group 0
    // open, row 1 starts at 30 and row 2 at 70.
    double heightOfRowByItem(OutlineView&, Object* item) override { return static_cast<Item*>(item)->isGroup ? 30 : 40; }
    void outlineViewSelectionDidChange(OutlineView&) override { ++selectionChanges; }
    void outlineViewItemDidExpand(OutlineView&, Object* item) override { expanded.push_back(static_cast<Item*>(item)->value); }
    void outlineViewItemDidCollapse(OutlineView&, Object* item) override { collapsed.push_back(static_cast<Item*>(item)->value); }

    std::vector<std::unique_ptr<Item>> groups;
    int made = 0;
    int selectionChanges = 0;
    std::vector<int> expanded, collapsed;
};

void Key(QWidget* w, int key) {
    // The event can live on the stack because sendEvent delivers it before returning and does not
    // take ownership.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

class AppKitOutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first QWidget is constructed, so this call
        // comes first.
        ui::testing::App();
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        outline = new OutlineView(MakeRect(0, 0, 300, 200));
        // From here the window's widget tree owns the outline, so no test deletes it.
        outline->widget()->setParent(window.get());
        // No gaps between rows, so row rectangles are plain sums of the heights.
        outline->setIntercellSpacing(Size{0, 0});
        outline->setDataSource(&source);
        outline->setDelegate(&source);
        // Shown after the outline was parented, as Qt shows such children together with their
        // window.
        window->show();
    }
    std::unique_ptr<QWidget> window;
    OutlineView* outline = nullptr;  // the window's
    Source source;
};

TEST_F(AppKitOutlineTest, GroupsOpenWithViewsOnlyForVisibleRowsReusedByIdentifier) {
    ASSERT_EQ(outline->numberOfRows(), 2);
    EXPECT_FALSE(outline->isItemExpanded(source.groups[0].get()));
    outline->expandItem(source.groups[0].get());
    EXPECT_EQ(source.expanded, std::vector<int>{0});
    ASSERT_EQ(outline->numberOfRows(), 52);
    // Row 0 is group 0 and rows 1 to 50 are its children, which puts group 1 at 51.
    EXPECT_EQ(outline->rowForItem(source.groups[1].get()), 51);
    EXPECT_EQ(outline->parentForItem(source.groups[0]->children[3].get()), source.groups[0].get());
    EXPECT_EQ(outline->levelForItem(source.groups[0]->children[3].get()), 1);
    // The width is taken from the result itself, so the check covers position and height.
    EXPECT_EQ(outline->rectOfRow(1), MakeRect(0, 30, outline->rectOfRow(1).width(), 40));
    const auto visible = outline->rowsInVisibleRect();
    EXPECT_EQ(visible.front(), 0);
    // In 200 points fit the group row (30) and four children (to 190); a sixth row shows its first
    // 10 points.
    EXPECT_LE(visible.size(), 6u);
    ASSERT_NE(outline->viewAtRow(2, false), nullptr);
    EXPECT_EQ(outline->viewAtRow(2, false)->toolTip(), "1");
    EXPECT_EQ(outline->rowForView(outline->viewAtRow(2, false)), 2);
    EXPECT_EQ(outline->viewAtRow(40, false), nullptr) << "not visible: no view";
    const int madeBefore = source.made;
    outline->scrollRowToVisible(50);
    ASSERT_NE(outline->viewAtRow(50, false), nullptr);
    EXPECT_EQ(outline->viewAtRow(50, false)->toolTip(), "49");
    EXPECT_LE(source.made - madeBefore, 2) << "rows that left the visible area gave their views to the new ones";

    // Each expandable row has a disclosure button that toggles it.
    outline->scrollRowToVisible(0);
    View* disclosure = outline->makeViewWithIdentifier(OutlineViewDisclosureButtonKey, nullptr);
    // The cast gives null for a missing view as well as for another type, so one assertion covers
    // both.
    auto* button = dynamic_cast<Button*>(disclosure);
    ASSERT_NE(button, nullptr);
    delete button;  // a spare one: the rows have their own
    outline->collapseItem(source.groups[0].get());
    EXPECT_EQ(source.collapsed, std::vector<int>{0});
    EXPECT_EQ(outline->numberOfRows(), 2);
    // The children of group 1 are not expandable, so opening it adds exactly 50 rows to the 2.
    outline->expandItem(source.groups[1].get(), true);
    EXPECT_EQ(outline->numberOfRows(), 52);
}

TEST_F(AppKitOutlineTest, SelectionSurvivesReloadsAndArrowsMoveIt) {
    outline->expandItem(source.groups[0].get());
    outline->selectRowIndexes({3}, false);
    EXPECT_EQ(source.selectionChanges, 1);
    outline->selectRowIndexes({3}, false);
    EXPECT_EQ(source.selectionChanges, 1) << "the same selection is no change";
    // The source returns the same Item addresses after the reload, which lets expansion and
    // selection be matched to them.
    outline->reloadData();
    EXPECT_TRUE(outline->isItemExpanded(source.groups[0].get())) << "expanded items found again stay expanded";
    EXPECT_EQ(outline->selectedRowIndexes(), std::set<int>{3});
    Key(outline->treeWidget(), Qt::Key_Down);
    EXPECT_EQ(outline->selectedRow(), 4);
    // Down went from 3 to 4, and two Ups lead back over 3 to 2.
    Key(outline->treeWidget(), Qt::Key_Up);
    Key(outline->treeWidget(), Qt::Key_Up);
    EXPECT_EQ(outline->selectedRow(), 2);
    // Collapsing the group drops the selection inside it.
    outline->collapseItem(source.groups[0].get());
    // Row 2 was a child of group 0, whose children held rows 1 to 50.
    EXPECT_TRUE(outline->selectedRowIndexes().empty());
    EXPECT_EQ(KeyCodeFromQt(Qt::Key_Return, false), 36);
    EXPECT_EQ(KeyCodeFromQt(Qt::Key_Enter, true), 76);
    EXPECT_EQ(KeyCodeFromQt(Qt::Key_Escape, false), 53);
    EXPECT_EQ(KeyCodeFromQt(Qt::Key_A, false), -1);
}

TEST_F(AppKitOutlineTest, TheOutlineGoesWithItsWindow) {
    // Opened first, so that the window goes while the outline has rows of both kinds.
    outline->expandItem(source.groups[0].get());
    window.reset();  // deletes the outline view and its row views with the widgets
    // Getting here without a crash is the check. The outline pointer dangles from the reset on and
    // must not be used.
    SUCCEED();
}

}  // namespace
