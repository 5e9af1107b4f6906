// The device list: the panel driven by a small owner window, its tree, rows, drag text and scroll bar.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include "commonutil/CommonFunc.h"
#include "commonutil/langresmanager/LangResManager.h"
#include "devicelist/SmartListTreeDlg.h"
#include "program_folder.h"
#include "testkit/timing.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

// Records what the panel sends back.
class OwnerWnd : public CWnd {
public:
    const char* GetRuntimeClassName() const override { return "DeviceListOwner"; }
    std::vector<TerminalItem> activated;
    // The WPARAM carries a pointer to a TerminalItem. The handler copies the item during the call,
    // so a test can inspect the vector later whatever the sender has done with its own item by
    // then.
    LRESULT OnActivated(WPARAM w, LPARAM) {
        activated.push_back(*reinterpret_cast<TerminalItem*>(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Routes the activation message to OnActivated. Without this entry the vector would stay empty and
// a test that expects a connect would fail.
BEGIN_MESSAGE_MAP(OwnerWnd, CWnd)
ON_MESSAGE(WM_MAIN_DEVICE_ACTIVATED, OnActivated)
END_MESSAGE_MAP()

// Counts the messages posted to the panel.
class CountingPanel : public CSmartListTreeDlg {
public:
    using CSmartListTreeDlg::CSmartListTreeDlg;
    // Counts by message number. Reading through operator[] gives 0 for a message not seen yet, so
    // a test can take a baseline without first checking that the entry exists.
    std::map<UINT, int> posted;
    // The handle check keeps messages for other windows, such as the tree's, out of the counts.
    // Counting comes before the base call, so a message the base class consumes is counted too.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->hwnd == GetSafeHwnd()) ++posted[msg->message];
        return CSmartListTreeDlg::PreTranslateMessage(msg);
    }
};

// Builds an item whose uri is the key behind "sip:", so key "n1" gives "sip:n1" in the drag text.
// The fixed 7 comes back as nValue1 when an activation is checked, which shows that the whole
// record travelled.
TerminalItem Terminal(const std::string& key, const std::string& address, const std::string& name) {
    return TerminalItem{key, "sip:" + key, address, name, 7, 8};
}

// The owner and the panel share this size, and the coordinates in the tests rest on it. With two
// 34-pixel headers and 60-pixel rows, five rows take 68 + 300 = 368 of the 420 pixels and fit,
// while six need 428 and do not.
constexpr int kWidth = 340;
constexpr int kHeight = 420;
// The client's right edge while the list needs its scroll bar.
constexpr int kClientRight = kWidth - ui::SM_CXVSCROLL_PX;

// Gives each test a fresh owner, panel and tree. Tests change the panel's lists, post it a message
// and pump the queue; until the pump has run, the tree still shows the earlier state.
class DeviceListTest : public ::testing::Test {
protected:
    // The order matters: the application exists before the first window, the language is loaded
    // before the groups take their captions, and the owner has its window before the panel is
    // created in it. The show mode is set after InitShowMode so that this call cannot replace it,
    // and the last message fills in the two groups.
    void SetUp() override {
        ui::testing::App();
        UseLanguage(L"1033");
        ASSERT_TRUE(owner.Create(nullptr, kWidth, kHeight));
        owner.ShowWindow(SW_SHOW);
        panel = std::make_unique<CountingPanel>(&owner);
        ASSERT_TRUE(panel->CreatePanel(RECT{0, 0, kWidth, kHeight}));
        panel->InitShowMode();
        panel->m_nShowMode = 1;
        panel->PostMessage(WM_DEVLIST_ITEMS_CHANGED);
        ui::PumpMessages();
    }
    // The panel goes first because it was constructed with a pointer to the owner. The final pump
    // handles what the teardown left in the queue, so it does not run into the next test.
    void TearDown() override {
        panel.reset();
        owner.DestroyWindow();
        ui::PumpMessages();
    }
    // The language manager is one shared instance, so the choice outlasts the test that made it. A
    // failed ASSERT here leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    static void UseLanguage(const wchar_t* code) {
        LangResManager* m = LangResManager::Instance();
        m->m_strCurLangCode = code;
        ASSERT_TRUE(m->LoadLangPack());
    }
    CQorFTreeEx& tree() { return *panel->m_pTree; }
    QWidget* treeWidget() { return tree().GetWidget(); }
    // Looks the group up by key on each call because a rebuild may replace the item objects; a
    // pointer kept across a refresh could dangle. An item that is not a group gives null through
    // the cast.
    CQorFTGroup* group(const char* key) { return dynamic_cast<CQorFTGroup*>(tree().FindItem(key)); }
    // Replaces both lists directly and asks for one rebuild. The groups keep their folded state,
    // so after SetUp the new rows exist but take no height until Expand is called.
    void Fill(std::vector<TerminalItem> history, std::vector<TerminalItem> found) {
        panel->m_historyList = std::move(history);
        panel->m_newSearchList = std::move(found);
        panel->PostMessage(WM_DEVLIST_REFRESH);
        ui::PumpMessages();
    }
    // The flag is the collapsed state that both groups take: 0 unfolds them, 1 folds them.
    void Expand(int flag = 0) {
        panel->PostMessage(WM_DEVLIST_SET_ALL_FLAG, flag);
        ui::PumpMessages();
    }
    // Coordinates are relative to the tree. The pointer moves to the spot first, so hover is up to
    // date before the press, and the release at the same point leaves no distance that could count
    // as a drag.
    void Press(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseMove(treeWidget(), QPoint(x, y));
        QTest::mousePress(treeWidget(), button, mods, QPoint(x, y));
        QTest::mouseRelease(treeWidget(), button, mods, QPoint(x, y));
        ui::PumpMessages();
    }
    // Keeps the order of the tree's selection list, so the ElementsAre checks test the order as
    // well as the members.
    std::vector<std::string> SelectedKeys() {
        std::vector<std::string> keys;
        for (IUFTItem* i : tree().m_selection) keys.push_back(i->m_strKey);
        return keys;
    }
    OwnerWnd owner;
    std::unique_ptr<CountingPanel> panel;
};

TEST_F(DeviceListTest, EmptyPanelShowsTwoCollapsedGroups) {
    ASSERT_EQ(tree().TopItemCount(), 2u);
    EXPECT_EQ(tree().GetTopItemKey(0), "1");
    EXPECT_EQ(tree().GetTopItemKey(1), "2");
    // An index outside the range, below or above, gives an empty key.
    EXPECT_EQ(tree().GetTopItemKey(-1), "");
    EXPECT_EQ(tree().GetTopItemKey(2), "");
    EXPECT_EQ(group("1")->m_strText, L"Recently connected");
    EXPECT_EQ(group("2")->m_strText, L"Found devices");
    EXPECT_TRUE(group("1")->m_bCollapsed && group("2")->m_bCollapsed);
    // A header is 34 pixels high and a folded group adds nothing below it, so the second group
    // starts at 34 and the total is 2 * 34 = 68.
    EXPECT_EQ(group("2")->m_nY, 34);
    EXPECT_EQ(tree().TotalHeight(), 68);
    EXPECT_TRUE(treeWidget()->isVisible());
    ui::testing::Screenshot(*panel, "empty");
}

TEST_F(DeviceListTest, RowsFollowTheListsAndTheLayoutRules) {
    // The second history item has no name on purpose: its row has to fall back to the address.
    Fill({Terminal("h1", "10.0.0.1", "Room A"), Terminal("h2", "10.0.0.2", "")},
         {Terminal("n1", "10.0.1.1", "Board room"), Terminal("n2", "10.0.1.2", "Lobby"), Terminal("n3", "10.0.1.3", "Lab")});
    EXPECT_EQ(group("1")->GetChildCount(), 2);
    EXPECT_EQ(group("2")->GetChildCount(), 3);
    EXPECT_EQ(tree().TotalHeight(), 68);  // both collapsed
    Expand();
    EXPECT_FALSE(group("1")->m_bCollapsed);
    // 34 + 120 + 34 + 180 = 368, still below the panel's 420. The second header follows the first
    // group's two rows, at 34 + 120 = 154.
    EXPECT_EQ(tree().TotalHeight(), 34 + 2 * 60 + 34 + 3 * 60);
    EXPECT_EQ(group("2")->m_nY, 34 + 120);
    EXPECT_EQ(group("2")->IndexOfChild("n3"), 2);
    auto* unnamed = dynamic_cast<CQorFTUser*>(group("1")->FindChild("h2"));
    ASSERT_NE(unnamed, nullptr);
    // Without a name the address moves up to the name line, and the detail line shows the
    // localized word for unknown instead of repeating the address.
    EXPECT_EQ(unnamed->NameLine(), L"10.0.0.2");
    EXPECT_EQ(unnamed->DetailLine(), L"Unknown");
    auto* named = dynamic_cast<CQorFTUser*>(group("1")->FindChild("h1"));
    EXPECT_EQ(named->NameLine(), L"Room A");
    EXPECT_EQ(named->DetailLine(), L"10.0.0.1");
    ui::testing::Screenshot(*panel, "rows");
    // One-line rows: only a new style rebuilds.
    int refreshes = panel->posted[WM_DEVLIST_REFRESH];
    // Mode 0 is the style already shown, so the message must not cause a second refresh. The
    // counter is compared with its value just before, since SetUp and Fill may have posted
    // refreshes of their own.
    panel->PostMessage(WM_DEVLIST_SET_MODE, 0);
    ui::PumpMessages();
    EXPECT_EQ(panel->posted[WM_DEVLIST_REFRESH], refreshes);
    panel->PostMessage(WM_DEVLIST_SET_MODE, 1);
    ui::PumpMessages();
    EXPECT_EQ(panel->posted[WM_DEVLIST_REFRESH], refreshes + 1);
    // One-line rows are 28 pixels high instead of 60, and the headers keep their 34: 34 + 56 + 34
    // + 84 = 208.
    EXPECT_EQ(tree().TotalHeight(), 34 + 2 * 28 + 34 + 3 * 28);
    ui::testing::Screenshot(*panel, "oneline");
}

// The folded state lives in two places, the tree's group and the panel's m_entries. A header click
// changes the group and posts the new state to the panel, and a rebuild takes it from there; if
// the post were lost, the next refresh would fold the group again.
TEST_F(DeviceListTest, HeaderClicksFoldAndTheRebuildKeepsTheState) {
    Fill({Terminal("h1", "10.0.0.1", "Room A")}, {});
    Press(100, 17);  // header of the history group
    // One click gives one post. Index 0 of m_entries belongs to group "1".
    EXPECT_EQ(panel->posted[WM_DEVLIST_UPDATE_ENTRY], 1);
    EXPECT_FALSE(panel->m_entries[0].collapsed);
    EXPECT_FALSE(group("1")->m_bCollapsed);
    panel->PostMessage(WM_DEVLIST_REFRESH);
    ui::PumpMessages();
    EXPECT_FALSE(group("1")->m_bCollapsed);
    EXPECT_TRUE(group("2")->m_bCollapsed);
    // A double-click toggles with the press and the double-click: two posts.
    // As the system delivers it: press, release, double-click, release.
    QTest::mousePress(treeWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 17));
    QTest::mouseRelease(treeWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 17));
    QTest::mouseDClick(treeWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 17));
    ui::PumpMessages();
    // One post from the first click plus two from the double-click makes three. Two toggles cancel
    // out, so the group is unfolded again here and the folding checked below is a real change.
    EXPECT_EQ(panel->posted[WM_DEVLIST_UPDATE_ENTRY], 3);
    EXPECT_EQ(panel->m_entries[0].collapsed, group("1")->m_bCollapsed != 0);
    // Unlike a refresh, this message starts the groups over, and both come back folded.
    panel->PostMessage(WM_DEVLIST_ITEMS_CHANGED);
    ui::PumpMessages();
    EXPECT_TRUE(group("1")->m_bCollapsed && group("2")->m_bCollapsed);
}

TEST_F(DeviceListTest, MessagesWithoutTreeEntriesOrBlocks) {
    // Posted blocks are freed on every path (the sanitizers watch).
    panel->PostMessage(WM_DEVLIST_UPDATE_ENTRY, 0);
    // Key "9" matches no group, so this block changes no entry. The message before it carries no
    // block at all, and the one after it names a group that exists. The posting side gives the
    // block away and must not touch it again.
    panel->PostMessage(WM_DEVLIST_UPDATE_ENTRY, reinterpret_cast<WPARAM>(new DeviceGroupEntry{0, "9", "x", false}));
    panel->PostMessage(WM_DEVLIST_UPDATE_ENTRY, reinterpret_cast<WPARAM>(new DeviceGroupEntry{0, "2", "x", false}));
    ui::PumpMessages();
    EXPECT_FALSE(panel->m_entries[1].collapsed);
    // The message stores the state for the next rebuild but does not touch the tree, so entry and
    // group differ until a refresh is posted.
    EXPECT_TRUE(group("2")->m_bCollapsed);  // no rebuild
    EXPECT_EQ(panel->SendMessage(WM_DEVLIST_REDRAW), 0);
    // With no entries there is no state to set, so the message must end without asking for a
    // refresh.
    panel->m_entries.clear();
    int refreshes = panel->posted[WM_DEVLIST_REFRESH];
    panel->PostMessage(WM_DEVLIST_SET_ALL_FLAG, 0);
    ui::PumpMessages();
    EXPECT_EQ(panel->posted[WM_DEVLIST_REFRESH], refreshes);
    // Before the tree exists, and without it.
    CSmartListTreeDlg early(&owner);
    EXPECT_EQ(early.SendMessage(WM_DEVLIST_REFRESH), 0);  // no window yet
    // A second panel on the same owner, used to take the tree away in two steps: first its window,
    // then the object.
    ASSERT_TRUE(early.CreatePanel(RECT{0, 0, 100, 100}));
    early.m_pTree->DestroyWindow();
    // The tree object still exists without its window, and redraw answers 0. Once the object is
    // gone too, the answer is -1.
    EXPECT_EQ(early.SendMessage(WM_DEVLIST_REDRAW), 0);
    early.SendMessage(WM_DEVLIST_REFRESH);
    early.m_pTree.reset();
    EXPECT_EQ(early.SendMessage(WM_DEVLIST_REDRAW), -1);
    // Even a panel without a tree has to take over the posted block and free it, or it would leak.
    early.PostMessage(WM_DEVLIST_UPDATE_ENTRY, reinterpret_cast<WPARAM>(new DeviceGroupEntry{}));
    early.SendMessage(WM_DEVLIST_REFRESH);
    // Nothing is compared for these last messages; they pass if they return without touching the
    // missing tree.
    early.SendMessage(WM_DEVLIST_ITEMS_CHANGED);
    ui::PumpMessages();
}

TEST_F(DeviceListTest, ConnectButtonSendsOneActivationAndTheTextNone) {
    Fill({Terminal("h1", "10.0.0.1", "Room A")}, {Terminal("n1", "10.0.1.1", "Board room")});
    Expand();
    // Two rows fit: no scroll bar, the rows reach the window's right edge.
    ASSERT_TRUE(tree().GetScrollBar()->isHidden());
    const int right = kWidth;
    // The first header ends at 34, so the history row covers y 34 to 94. The second header
    // follows, and the found row starts at 34 + 60 + 34 = 128.
    int rowTop = 34;  // the history row
    Press(100, rowTop + 20);  // the text
    EXPECT_TRUE(owner.activated.empty());
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("h1"));
    // The button lies between 48 and 16 pixels from the right edge, which is x 292 to 324 at a
    // width of 340. This press lands at 297; the one at 326 further down misses it.
    Press(right - 48 + 5, rowTop + 30);  // the button
    ASSERT_EQ(owner.activated.size(), 1u);
    EXPECT_EQ(owner.activated[0].strKey, "h1");
    EXPECT_EQ(owner.activated[0].strAddress, "10.0.0.1");
    EXPECT_EQ(owner.activated[0].nValue1, 7);
    Press(right - 16 + 2, rowTop + 30);  // just right of it
    // The spot is inside the other row's button, so it is the mouse button alone that keeps the
    // count at 1.
    Press(right - 40, 34 + 60 + 34 + 30, Qt::NoModifier, Qt::RightButton);  // right-click on the other row
    EXPECT_EQ(owner.activated.size(), 1u);
    // y is 158, 30 pixels into the row that starts at 128. The same spot that ignored the right
    // button now sends the second activation.
    Press(right - 40, 34 + 60 + 34 + 30);  // the new-search row's button
    ASSERT_EQ(owner.activated.size(), 2u);
    EXPECT_EQ(owner.activated[1].strKey, "n1");
}

// Each press builds on the selection and anchor left by the one before, so the steps cannot be
// reordered or dropped without changing the expected keys that follow.
TEST_F(DeviceListTest, SelectionRulesAndRestoreAfterARebuild) {
    Fill({Terminal("h1", "10.0.0.1", "A"), Terminal("h2", "10.0.0.2", "B")},
         {Terminal("n1", "10.0.1.1", "C"), Terminal("n2", "10.0.1.2", "D"), Terminal("n3", "10.0.1.3", "E")});
    Expand();
    int g2 = 34 + 120;
    // Gives a y 20 pixels below a row's top. For group 2, row 0, that is 154 + 34 + 20 = 208; for
    // group 1, row 1, it is 34 + 60 + 20 = 114.
    auto rowY = [&](int group, int i) { return (group == 1 ? 34 : g2 + 34) + 60 * i + 20; };
    Press(100, rowY(2, 0), Qt::ShiftModifier);  // Shift without anchor in this group: alone
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("n1"));
    // The press before made n1 the anchor, so Shift now takes everything from n1 to n3, including
    // n2, which was not clicked.
    Press(100, rowY(2, 2), Qt::ShiftModifier);
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("n1", "n2", "n3"));
    Press(100, rowY(2, 1), Qt::ControlModifier);  // selected: leaves at button-up
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("n1", "n3"));
    // Ctrl normally adds to the selection, but a row of the other group replaces it: n1 and n3
    // leave and h1 stands alone.
    Press(100, rowY(1, 0), Qt::ControlModifier);  // the history group never mixes with the others
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("h1"));
    Press(100, rowY(1, 1), Qt::ControlModifier);
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("h1", "h2"));
    QTest::mouseMove(treeWidget(), QPoint(100, rowY(2, 1)));
    ui::PumpMessages();
    EXPECT_TRUE(group("2")->FindChild("n2")->m_bHovered);
    ui::testing::Screenshot(*panel, "selected");
    // The rebuild restores rows still in the same group's list.
    panel->m_historyList = {Terminal("h2", "10.0.0.2", "B")};
    // h1 is gone from the list and h2 comes back, so the selection shrinks from two rows to one.
    panel->PostMessage(WM_DEVLIST_REFRESH);
    ui::PumpMessages();
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("h2"));
    // The row's own flag and the tree's selection list are separate records of the same fact, and
    // the rebuild has to restore both.
    EXPECT_TRUE(group("1")->FindChild("h2")->m_bSelected);
    // A click on empty space clears it; with Ctrl it stays.
    Press(100, kHeight - 5, Qt::ControlModifier);
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("h2"));
    // One history row and three found rows end at 34 + 60 + 34 + 180 = 308, so y 415 is below the
    // last row.
    Press(100, kHeight - 5);
    EXPECT_TRUE(SelectedKeys().empty());
    // A selected group stays selected across a rebuild.
    Press(100, 17);
    // Pressing the header also folded the group. The selection is compared by key, because the
    // rebuild may have put a new object in the group's place.
    panel->PostMessage(WM_DEVLIST_REFRESH);
    ui::PumpMessages();
    EXPECT_THAT(SelectedKeys(), ::testing::ElementsAre("1"));
}

// In an ordinary dialog Escape and Enter cancel or confirm and so close it. This panel is embedded
// in its owner, where that would leave an empty area, so both keys must leave its window alive and
// visible.
TEST_F(DeviceListTest, EnterAndEscapeNeverClose) {
    treeWidget()->setFocus();
    QTest::keyClick(treeWidget(), Qt::Key_Escape);
    QTest::keyClick(treeWidget(), Qt::Key_Return);
    ui::PumpMessages();
    EXPECT_TRUE(panel->GetWidget()->isVisible());
    EXPECT_TRUE(ui::IsWindow(panel->GetSafeHwnd()));
}

TEST_F(DeviceListTest, DragTextAndDragRules) {
    Fill({Terminal("h1", "10.0.0.1", "A")},
         {Terminal("n1", "10.0.1.1", "Board <room> & \"x\""), Terminal("n2", "10.0.1.2", "\xE4\xB8\xAD")});
    Expand();
    // Takes the rows straight from the group, since the text is built from any list of items and
    // does not need them selected.
    std::list<IUFTItem*> rows{group("2")->GetChild(0), group("2")->GetChild(1)};
    std::wstring text = BuildDragText(rows);
    EXPECT_THAT(text, ::testing::HasSubstr(L"<DragText>"));
    EXPECT_THAT(text, ::testing::HasSubstr(L"<0>"));
    EXPECT_THAT(text, ::testing::HasSubstr(L"<1>"));
    EXPECT_THAT(text, ::testing::HasSubstr(L"<uri_>sip:n1</uri_>"));
    EXPECT_THAT(text, ::testing::HasSubstr(L"<id_>n2</id_>"));
    // Names come from devices and can hold markup characters. They must be escaped, or a name such
    // as Board <room> would add an element to the drag text.
    EXPECT_THAT(text, ::testing::HasSubstr(L"Board &lt;room&gt; &amp;"));
    // The name's three UTF-8 bytes have to arrive as one wide character.
    EXPECT_THAT(text, ::testing::HasSubstr(L"<name_>\u4E2D</name_>"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(L"<room>")));
    // Rows and groups are counted separately: here two rows and no group, so both counts appear in
    // the same text.
    EXPECT_THAT(text, ::testing::HasSubstr(L"<Count>2</Count>"));
    EXPECT_THAT(text, ::testing::HasSubstr(L"<Count>0</Count>"));
    std::list<IUFTItem*> groups{group("1"), group("2")};
    std::wstring g = BuildDragText(groups);
    EXPECT_THAT(g, ::testing::HasSubstr(L"<GroupID>2</GroupID>"));
    // The history group was passed in too but is left out of the text; the found group is the one
    // written.
    EXPECT_THAT(g, ::testing::Not(::testing::HasSubstr(L"<GroupID>1</GroupID>")));

    // The start rules, at the tree: 10 pixels, 1 to 100 rows, no group, a hovered row, drag enabled.
    CQorFTreeEx& t = tree();
    t.m_bDragEnabled = 1;
    // The selection is then put together by hand, so each call to DragWouldStart differs from a
    // permitted case in a single condition.
    t.ClearSelection(false);
    IUFTItem* row = group("2")->GetChild(0);
    row->SetSelected(1);
    row->SetHovered(1);
    t.m_selection.push_back(row);
    t.m_ptLastLeftDown = POINT{100, 100};
    // From x 100 to 109 is 9 pixels, one short of the threshold; 110 is exactly 10 and starts the
    // drag.
    EXPECT_FALSE(t.DragWouldStart(ui::MK_LBUTTON, 109, 100));
    EXPECT_TRUE(t.DragWouldStart(ui::MK_LBUTTON, 110, 100));
    EXPECT_FALSE(t.DragWouldStart(0, 110, 100));
    // One group among the selected items is enough to rule the drag out.
    t.m_selection.push_back(group("2"));
    EXPECT_FALSE(t.DragWouldStart(ui::MK_LBUTTON, 110, 100));
    t.m_selection.pop_back();
    // The row already selected plus 100 more makes 101, one above the limit. The entries all point
    // to the same row, so the rule counts entries, not distinct rows.
    for (int i = 0; i < 100; ++i) t.m_selection.push_back(row);
    EXPECT_FALSE(t.DragWouldStart(ui::MK_LBUTTON, 110, 100));
    // Back to one row, so that the switched-off drag is the sole reason for the next refusal.
    t.m_selection.resize(1);
    t.m_bDragEnabled = 0;
    EXPECT_FALSE(t.DragWouldStart(ui::MK_LBUTTON, 110, 100));
    t.m_ptLastLeftDown = POINT{-1, -1};
    t.ClearSelection(false);
    // A refresh during a drag waits for its end, which posts one; expanded groups fold meanwhile.
    std::wstring dragged;
    // Stands in for the platform's drag loop, which would block while messages keep arriving. It
    // posts a refresh and pumps in the middle of the drag, the moment when a rebuild would delete
    // the rows being dragged.
    t.dragRunner = [&](CUFTree*, const std::wstring& s) {
        dragged = s;
        EXPECT_TRUE(group("2")->m_bCollapsed);
        panel->PostMessage(WM_DEVLIST_REFRESH);
        ui::PumpMessages();
        EXPECT_EQ(t.m_bDragging, 1);
    };
    IUFTItem* before = group("2");
    // The test runs the three steps of a drag by hand: begin, which folds the groups, then the
    // runner, then end.
    t.OnBeginDrag();
    t.dragRunner(&t, L"");
    // Comparing the pointers shows that the group is still the same object and the refresh handled
    // in mid-drag did not rebuild it.
    EXPECT_EQ(group("2"), before);  // not rebuilt during the drag
    t.OnEndDrag();
    // The groups unfold within OnEndDrag itself, before any message is pumped.
    EXPECT_FALSE(group("2")->m_bCollapsed);
    ui::PumpMessages();
    // The delayed refresh has run by now, so the group is looked up again by key; the earlier
    // pointer may no longer be valid.
    EXPECT_NE(tree().FindItem("2"), nullptr);
}

// Paging keys scroll within the range; Up and Down move the keyboard's mark over the headers and rows, scrolling
// only as far as keeps the marked one in sight, and never past the first or the last.
TEST_F(DeviceListTest, KeysMoveTheMarkAndScrollWithinTheRange) {
    std::vector<TerminalItem> many;
    // Splitting the number over two parts keeps each below 250, so item 999 gets 10.1.3.249.
    for (int i = 0; i < 1000; ++i) many.push_back(Terminal("k" + std::to_string(i), "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), "Terminal " + std::to_string(i)));
    Fill({}, many);
    Expand();
    EXPECT_EQ(tree().TotalHeight(), 68 + 1000 * 60);
    int max = tree().GetScrollLimit();
    // The scroll limit is the content height less the visible height: 60068 - 420 = 59648.
    EXPECT_EQ(max, 68 + 1000 * 60 - kHeight);
    treeWidget()->setFocus();
    // No marked item gives an empty string, so a missing mark shows up as a failed comparison and
    // not as a crash.
    const auto marked = [&] { return tree().KeyboardItem() ? tree().KeyboardItem()->m_strKey : std::string(); };
    // The cases run in order, each from the position and mark left by the last. After End the view
    // is at 59648 and the mark still on "1"; Down marks "2", whose top is at 34, so the view jumps
    // back to 34. The next Down marks k0 at 68, already in sight, and the position stays.
    struct Case {
        Qt::Key key;
        int expected;
        const char* mark;
    } cases[] = {{Qt::Key_PageUp, 0, "1"},   {Qt::Key_Down, 0, "2"},          {Qt::Key_Up, 0, "1"},
                 {Qt::Key_Up, 0, "1"},       {Qt::Key_PageDown, kHeight, "1"}, {Qt::Key_End, max, "1"},
                 {Qt::Key_Down, 34, "2"},    {Qt::Key_Down, 34, "k0"},
                 {Qt::Key_Home, 0, "k0"},    {Qt::Key_A, 0, "k0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QTest::keyClick(treeWidget(), c.key);
        EXPECT_EQ(tree().GetScrollPos(), c.expected);
        EXPECT_EQ(marked(), c.mark);
    }
    // Down as far as it goes: the last row, in sight at the bottom.
    for (int i = 0; i < 1005; ++i) QTest::keyClick(treeWidget(), Qt::Key_Down);
    // The mark starts on k0, so 999 presses reach k999 and the remaining six must change nothing.
    EXPECT_EQ(marked(), "k999");
    EXPECT_EQ(tree().GetScrollPos(), max);
    ui::testing::Screenshot(*panel, "scrolled");
}

TEST_F(DeviceListTest, HostileNamesAndChinese) {
    UseLanguage(L"2052");
    // SetUp built the groups with English captions, so they are set up again after the language
    // switch.
    panel->PostMessage(WM_DEVLIST_ITEMS_CHANGED);
    ui::PumpMessages();
    std::string longName(300, 'W');
    // Each item strains the display in its own way: a repeated key, a name far wider than the row,
    // markup characters, right-to-left text, no name or address, and a name of spaces.
    Fill({Terminal("h1", "10.0.0.1", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4 A"), Terminal("h1", "10.0.0.9", "dup")},
         {Terminal("n1", "10.0.1.1", longName), Terminal("n2", "10.0.1.2", "<b>&amp;\"'"),
          Terminal("n3", "10.0.1.3", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc"), Terminal("n4", "", ""),
          Terminal("n5", "10.0.1.5", "   ")});
    Expand();
    EXPECT_EQ(group("1")->m_strText, L"\u6700\u8FD1\u8FDE\u63A5");
    EXPECT_EQ(group("1")->GetChildCount(), 2);  // duplicates are kept
    auto* empty = dynamic_cast<CQorFTUser*>(group("2")->FindChild("n4"));
    // With neither name nor address the detail line still shows the word for unknown, here in
    // Chinese.
    EXPECT_EQ(empty->DetailLine(), L"\u672A\u77E5");
    // y is 208, in the first found row, so the screenshot shows the overlong name in its hovered
    // state.
    QTest::mouseMove(treeWidget(), QPoint(100, 34 + 120 + 34 + 20));
    ui::PumpMessages();
    ui::testing::Screenshot(*panel, "zh");
    // Puts the shared manager back to English for whatever runs next in the same process.
    UseLanguage(L"1033");
}

// Needs no window, so it runs without the fixture. Attach and Detach answer 1 or 0, and observers
// are kept per event number.
TEST(WinAppSubject, AttachDetachNotify) {
    struct Obs : UIPower::IObserver {
        int n = 0;
        void OnNotify(uint32_t, UIPower::ISubject*, void*, void*) override { ++n; }
    } a, b;
    UIPower::ISubject s;
    EXPECT_EQ(s.Attach(1, nullptr), 0);
    EXPECT_EQ(s.Attach(1, &a), 1);
    // A repeated attach also answers 1 but is stored once, as the count on the next line shows.
    // Otherwise one notification would reach the same observer twice.
    EXPECT_EQ(s.Attach(1, &a), 1);
    EXPECT_EQ(s.ObserverCount(1), 1u);
    EXPECT_EQ(s.Detach(1, &b), 0);
    // The observer is attached, but to event 1, so detaching it from event 2 finds nothing and
    // leaves the first registration alone.
    EXPECT_EQ(s.Detach(2, &a), 0);
    s.Notify(2, nullptr, nullptr);
    s.Attach(1, &b);
    s.Notify(1, nullptr, nullptr);
    // The notification for event 2 reached nobody, and the one for event 1 reached a and b once
    // each, which makes 2.
    EXPECT_EQ(a.n + b.n, 2);
    EXPECT_EQ(s.Detach(1, &a), 1);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // The counter watches through an event filter, so the widget needs no change. Qt drops a
    // filter when the filter object is destroyed, so a counter on the stack may go before its
    // widget.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    // Returning false lets the paint go on to the widget; returning true would swallow it and
    // change the behaviour being measured.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(DeviceListTest, AnIdleListPaintsOnlyWhenSomethingChanged) {
    // A paint must not ask for the next one: an idle list and its bar stay still until a change.
    std::vector<TerminalItem> found;
    // Twenty rows need 68 + 1200 = 1268 pixels, well over 420, so the scroll bar is shown and has
    // something to paint.
    for (int i = 0; i < 20; ++i) found.push_back(Terminal("t" + std::to_string(i), "10.0.0." + std::to_string(i), "R"));
    Fill({}, found);
    Expand();
    // The overlay is found by its object name, which therefore has to stay the same for this test.
    QWidget* overlay = treeWidget()->findChild<QWidget*>(QStringLiteral("CScrollBarEx"));
    ASSERT_NE(overlay, nullptr);
    PaintCounter treePaints(treeWidget());
    PaintCounter barPaints(overlay);
    // A change paints both...
    tree().Invalidate(false);
    // A repaint is requested now and delivered later, so the test keeps pumping until both
    // counters have moved.
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        ui::PumpMessages();
        return treePaints.paints > 0 && barPaints.paints > 0;
    }));
    // Handles paints still waiting from the change, so they do not count as idle ones once the
    // baseline is taken.
    ui::PumpMessages();
    // ...and then nothing asks for more.
    const int tree0 = treePaints.paints, bar0 = barPaints.paints;
    // A paint that requested another would raise a counter in one of these rounds.
    for (int i = 0; i < 5; ++i) ui::PumpMessages();
    EXPECT_EQ(treePaints.paints, tree0);
    EXPECT_EQ(barPaints.paints, bar0);
    // Scrolling is a change of the bar.
    MSG down{tree().GetSafeHwnd(), ui::WM_KEYDOWN, ui::VK_DOWN, 0};
    tree().PreTranslateMessage(&down);
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        ui::PumpMessages();
        return barPaints.paints > bar0;
    }));
}

// The bar shows only while the rows do not fit: an empty list, a folded one and a short one have none (their rows
// reach the right edge); a long one has it, and its rows and connect buttons make room for it.
TEST_F(DeviceListTest, TheScrollBarShowsOnlyWhenTheRowsDoNotFit) {
    std::vector<TerminalItem> many;
    // Twelve rows make 68 + 720 = 788 pixels and overflow the panel; the single row used in other
    // cases makes 128 and fits.
    for (int i = 0; i < 12; ++i) many.push_back(Terminal("m" + std::to_string(i), "10.3.0." + std::to_string(i), "M"));
    struct Case {
        const char* what;
        std::vector<TerminalItem> found;
        bool expand;
        bool bar;
    };
    // The order is deliberate: after the long list comes a short one, which checks that the bar
    // goes away again and gives its width back.
    const Case cases[] = {
        {"empty", {}, true, false},
        {"folded", many, false, false},
        {"one row", {Terminal("one", "10.3.1.1", "One")}, true, false},
        {"twelve rows", many, true, true},
        {"one row again", {Terminal("one", "10.3.1.1", "One")}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill({}, c.found);
        // Set in each round, because the groups keep the folded state of the case before.
        Expand(c.expand ? 0 : 1);
        ASSERT_TRUE(velkaro::testkit::eventually([&] {
            ui::PumpMessages();
            // isHidden reports whether the bar itself was hidden, whatever the state of the
            // windows around it.
            return tree().GetScrollBar()->isHidden() == !c.bar;
        })) << "range " << tree().GetScrollBar()->maximum();
        RECT client;
        tree().GetClientRect(&client);
        // The client area ends at the bar while it is shown, and at the full width of 340
        // otherwise.
        EXPECT_EQ(client.right, c.bar ? kClientRight : kWidth);
        ASSERT_NE(tree().GetScrollBarEx(), nullptr);
        CScrollBarEx::Geometry g;
        ASSERT_TRUE(tree().GetScrollBarEx()->GetGeometry(&g));
        // A folded or empty group has no row to press.
        if (!c.expand || c.found.empty()) continue;
        // The first row's connect button sits at the client's right end.
        const size_t before = owner.activated.size();
        // With no history rows the found group's first row starts at 68, so y 98 is 30 pixels into
        // it. x is counted from the client's edge, so it moves left along with the button when the
        // bar takes its space.
        Press(client.right - 40, 34 + 34 + 30);
        // Activations add up over the cases, so the check is for exactly one more than before.
        ASSERT_EQ(owner.activated.size(), before + 1);
        EXPECT_EQ(owner.activated.back().strKey, c.found[0].strKey);
    }
}

TEST_F(DeviceListTest, SkinnedScrollBarGeometryAndHover) {
    CScrollBarEx* bar = tree().GetScrollBarEx();
    ASSERT_NE(bar, nullptr);
    CScrollBarEx::Geometry g;
    ASSERT_TRUE(bar->GetGeometry(&g));
    EXPECT_EQ(g.height, kHeight);
    EXPECT_EQ(g.arrow, 17);
    // The arrows are 17 pixels high, so y 5 is in the top one and y 415 in the bottom one, which
    // starts at 403.
    bar->OnMouseMove(0, 5, 5);
    EXPECT_TRUE(bar->m_bTopHot);
    bar->OnMouseMove(0, 5, kHeight - 5);
    // Moving from one arrow to the other must also clear the first, so that two parts are not lit
    // at once.
    EXPECT_TRUE(bar->m_bBottomHot && !bar->m_bTopHot);
    bar->OnMouseLeave();
    EXPECT_FALSE(bar->m_bTopHot || bar->m_bBottomHot || bar->m_bThumbHot);
    // A short bar shares its height between the arrows and shows no thumb.
    panel->GetWidget()->resize(kWidth, 30);
    // The tree is resized as well as the panel, so that the bar inside it really gets the small
    // height.
    treeWidget()->resize(kWidth, 30);
    ui::PumpMessages();
    ASSERT_TRUE(bar->GetGeometry(&g));
    EXPECT_EQ(g.height, 30);
    // Two full arrows would need 34 pixels, more than the 30 available, so each shrinks to 14 and
    // 2 pixels remain between them.
    EXPECT_EQ(g.arrow, 14);
}

}  // namespace

namespace {

TEST_F(DeviceListTest, SortModeOneOrdersByChineseCollation) {
    CQorFTGroup g(&tree());
    // A group made by hand and not inserted in the tree. It gets its own entry, with a key that
    // differs from those of the two real groups.
    g.m_pEntry = std::make_unique<DeviceGroupEntry>(DeviceGroupEntry{0, "3", "x", false});
    EXPECT_EQ(g.m_nSortMode, 1);
    int order = 0;
    for (const char* name : {"beta", "Zeta", "alpha", "Alpha"}) {
        auto* row = new CQorFTUser(&g);
        // The name doubles as the key, so the keys read back below show the sort order directly.
        row->m_pRecord = std::make_unique<TerminalItem>(Terminal(name, "1.1.1.1", name));
        ASSERT_TRUE(g.AddChild(row, panel.get(), order++));
    }
    std::vector<std::string> keys;
    for (int i = 0; i < g.GetChildCount(); ++i) keys.push_back(g.GetChild(i)->m_strKey);
    // The rows go in as beta, Zeta, alpha, Alpha and come out in dictionary order, with lower case
    // first between equal words. A plain byte comparison would give Alpha, Zeta, alpha, beta.
    EXPECT_THAT(keys, ::testing::ElementsAre("alpha", "Alpha", "beta", "Zeta"));
    // A row without record is not added and stays the caller's.
    CQorFTUser bare(&g);
    // This row lives on the stack, so a group that kept it after refusing it would later delete
    // memory it does not own.
    EXPECT_FALSE(g.AddChild(&bare, panel.get(), 9));
    EXPECT_FALSE(g.AddChild(nullptr, panel.get(), 9));
    EXPECT_EQ(g.GetChildCount(), 4);
}

}  // namespace

namespace {

// A row that records the events the tree sends it.
class EventRow : public CQorFTUser {
public:
    using CQorFTUser::CQorFTUser;
    // Both pointers lead to variables of the test and may stay null. The variables have to outlive
    // the row, since the destructor writes through the second one.
    std::vector<int>* events = nullptr;
    bool* deleted = nullptr;
    ~EventRow() override {
        if (deleted) *deleted = true;
    }
    // Notes the code first and then passes the event on, so the row still behaves like an ordinary
    // one.
    void OnEvent(int code, intptr_t argument) override {
        if (events) events->push_back(code);
        CQorFTUser::OnEvent(code, argument);
    }
};

}  // namespace

TEST_F(DeviceListTest, InPlaceEditStaysHiddenAndEnterOrFocusLossEndsIt) {
    // The edit box belongs to the tree and exists from the start, hidden and without an item.
    CGNEdit& edit = tree().GetEdit();
    ASSERT_TRUE(edit.IsWindow());
    QLineEdit* box = edit.widget();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->geometry(), QRect(0, 0, 50, 20));
    EXPECT_EQ(box->maxLength(), 20);
    EXPECT_EQ(box->font().pixelSize(), 12);
    EXPECT_EQ(box->parentWidget(), treeWidget());
    EXPECT_EQ(edit.m_pItem, nullptr);

    Fill({Terminal("h1", "10.0.0.1", "Room A")}, {});
    Expand();
    std::vector<int> events;
    bool deleted = false;
    // Allocated on the heap because the group owns its children from AddChild on and deletes them
    // when they are removed.
    auto* row = new EventRow(group("1"));
    row->m_pRecord = std::make_unique<TerminalItem>(Terminal("e1", "10.0.0.9", "Edited"));
    row->events = &events;
    row->deleted = &deleted;
    ASSERT_TRUE(group("1")->AddChild(row, panel.get(), 5));
    // Ties the box to the row directly, without starting an edit through the user interface.
    // Events for the end of an edit now go to this row.
    edit.m_pItem = row;

    // A press on empty space ends no edit while the box is hidden.
    Press(20, kHeight - 5);
    EXPECT_TRUE(events.empty());

    // From here on the box is visible, and the same press that did nothing before now counts as
    // ending the edit.
    box->show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(events, std::vector<int>{UFT_EVENT_EDIT_ENDED});
    // Enter reported the end but did not hide the box or release the item, so this press reports
    // it a second time.
    Press(20, kHeight - 5);
    EXPECT_EQ(events, (std::vector<int>{UFT_EVENT_EDIT_ENDED, UFT_EVENT_EDIT_ENDED}));
    events.clear();
    box->setFocus();
    // An ordinary key goes into the text and must not end the edit.
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_EQ(box->text(), QStringLiteral("x"));
    EXPECT_TRUE(events.empty());
    // Focus moving away (sent directly: the offscreen platform has no active window to move it).
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(events, std::vector<int>{UFT_EVENT_EDIT_ENDED});
    // A hidden box losing the focus ends no edit, so the list still holds the single event from
    // before.
    box->hide();
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(events, std::vector<int>{UFT_EVENT_EDIT_ENDED});

    // A deleted item leaves the edit; ending it then tells nobody.
    ASSERT_EQ(group("1")->RemoveChild("e1"), 1);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(edit.m_pItem, nullptr);
    tree().EndEdit();
}

TEST_F(DeviceListTest, ChildRemovalTellsTheRowAndDeletesIt) {
    Fill({}, {Terminal("a", "10.0.1.1", "A"), Terminal("b", "10.0.1.2", "B"), Terminal("c", "10.0.1.3", "C")});
    Expand();
    CQorFTGroup* g = group("2");
    ASSERT_EQ(g->GetChildCount(), 3);
    // Selected and hovered rows leave the tree's pointers when removed.
    IUFTItem* b = g->FindChild("b");
    b->SetSelected(1);
    // Flag, selection list and hover pointer are all set by hand, so that removing this row has
    // something to clean up in each.
    tree().m_selection.push_back(b);
    tree().m_pHovered = b;
    // The cases share one group and run in order, so each expected list is what remains after all
    // the steps so far. The failed removals come first and must leave the three rows untouched.
    struct Case {
        const char* what;
        std::function<int()> remove;
        int result;
        std::vector<std::string> left;
    } cases[] = {
        {"index out of range", [&] { return g->RemoveChildAt(3); }, 0, {"a", "b", "c"}},
        {"negative index", [&] { return g->RemoveChildAt(-1); }, 0, {"a", "b", "c"}},
        {"unknown key", [&] { return g->RemoveChild("zz"); }, 0, {"a", "b", "c"}},
        {"absent key", [&] { return g->RemoveChildIfPresent("zz", true); }, 0, {"a", "b", "c"}},
        {"by index", [&] { return g->RemoveChildAt(1); }, 1, {"a", "c"}},
        {"by key", [&] { return g->RemoveChild("c"); }, 1, {"a"}},
        {"present key", [&] { return g->RemoveChildIfPresent("a", true); }, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.remove(), c.result);
        std::vector<std::string> keys;
        for (int i = 0; i < g->GetChildCount(); ++i) keys.push_back(g->GetChild(i)->m_strKey);
        EXPECT_EQ(keys, c.left);
        // Each row observes its group's removal event, so the number of observers has to fall
        // along with the number of rows; a leftover one would be a pointer to a deleted row.
        EXPECT_EQ(g->ObserverCount(UFT_EVENT_REMOVED), c.left.size());
    }
    EXPECT_TRUE(tree().m_selection.empty());
    EXPECT_EQ(tree().m_pHovered, nullptr);
    // The cached height has to follow too: three rows of 60 pixels have brought it from 180 down
    // to 0.
    EXPECT_EQ(g->m_nChildrenHeight, 0);
    // Rows have no children to remove.
    CQorFTUser leaf(g);
    EXPECT_EQ(leaf.RemoveChildAt(0), 0);
    EXPECT_EQ(leaf.RemoveChildIfPresent("a", true), 0);
}

TEST_F(DeviceListTest, DropDispatchByFormat) {
    // Three kinds of data: the tree's own format, a second registered by number, and plain text,
    // for which no handler is ever added.
    QMimeData ours;
    ours.setData(QString::fromStdString(tree().FormatMimeType(tree().m_nClipboardFormat)), "x");
    QMimeData other;
    other.setData(QString::fromStdString(tree().FormatMimeType(0x0001)), "y");
    QMimeData plain;
    plain.setText(QStringLiteral("text"));
    POINT p{10, 10};
    // Nothing registered: nothing can be dropped, and the tree refuses drops.
    EXPECT_FALSE(treeWidget()->acceptDrops());
    EXPECT_EQ(tree().OnDragEnter(&ours, 0, p), DROPEFFECT_NONE);
    EXPECT_EQ(tree().OnDragOver(&ours, 0, p), DROPEFFECT_NONE);
    EXPECT_EQ(tree().OnDrop(&ours, DROPEFFECT_COPY, p), DROPEFFECT_NONE);
    EXPECT_EQ(tree().OnDropEx(&ours, DROPEFFECT_COPY, DROPEFFECT_COPY, p), DROPEFFECT_NONE);
    tree().OnDragLeave();
    // Scrolling during a drag is answered by the tree itself and does not depend on a handler.
    EXPECT_EQ(tree().OnDragScroll(0, p), DROPEFFECT_SCROLL);

    std::vector<std::string> calls;
    // Builds a handler that logs its calls. Name and effect are captured by value because the
    // lambdas outlive this function's parameters; the log is captured by reference so that all
    // handlers write to the same one.
    auto handler = [&](const std::string& name, DWORD effect) {
        DropHandler h;
        h.enter = [&calls, name, effect](CUFTree*, const QMimeData*, DWORD, POINT, uint16_t f) {
            calls.push_back(name + " enter " + std::to_string(f));
            return effect;
        };
        h.over = [&calls, name, effect](CUFTree*, const QMimeData*, DWORD, POINT pt, uint16_t) {
            calls.push_back(name + " over " + std::to_string(pt.x));
            return effect;
        };
        h.leave = [&calls, name](CUFTree*, uint16_t) { calls.push_back(name + " leave"); };
        // Returns the effect it was given, so the result of OnDrop shows that the argument passed
        // through unchanged.
        h.drop = [&calls, name](CUFTree*, const QMimeData*, DWORD e, POINT, uint16_t) {
            calls.push_back(name + " drop");
            return e;
        };
        return h;
    };
    tree().AddDropHandler(0x0001, handler("one", DROPEFFECT_MOVE));
    tree().AddDropHandler(tree().m_nClipboardFormat, handler("list", DROPEFFECT_COPY));
    // Registering the first handler is what makes the tree accept drops.
    EXPECT_TRUE(treeWidget()->acceptDrops());
    QMimeData both;
    both.setData(QString::fromStdString(tree().FormatMimeType(tree().m_nClipboardFormat)), "x");
    both.setData(QString::fromStdString(tree().FormatMimeType(0x0001)), "y");
    EXPECT_EQ(tree().OnDragEnter(&both, 0, p), DROPEFFECT_MOVE);  // the lower format wins
    EXPECT_EQ(tree().OnDragOver(&ours, 0, p), DROPEFFECT_COPY);
    EXPECT_EQ(tree().OnDragEnter(&plain, 0, p), DROPEFFECT_NONE);
    EXPECT_EQ(tree().OnDrop(&other, DROPEFFECT_MOVE, p), DROPEFFECT_MOVE);
    EXPECT_EQ(tree().OnDropEx(&other, DROPEFFECT_MOVE, DROPEFFECT_MOVE, p), DROPEFFECT_NONE);  // no extended drop
    // Leaving carries no data to choose a handler by, so both are told, in the order of their
    // format numbers.
    tree().OnDragLeave();
    // The plain text and the extended drop left no trace, which shows that neither reached a
    // handler.
    EXPECT_EQ(calls, (std::vector<std::string>{"one enter 1", "list over 10", "one drop", "one leave", "list leave"}));
    EXPECT_NE(tree().FormatMimeType(1), tree().FormatMimeType(2));

    // Qt's drag events on the tree go through the same dispatch.
    calls.clear();
    // The source offers copy and move; the handler answers copy, and the event has to carry that
    // choice back.
    QDragEnterEvent enter(QPoint(7, 5), Qt::CopyAction | Qt::MoveAction, &ours, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(treeWidget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent refused(QPoint(7, 5), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(treeWidget(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDropEvent drop(QPointF(7, 5), Qt::CopyAction, &ours, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(treeWidget(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The refused move is absent from the log: plain text matched no handler.
    EXPECT_EQ(calls, (std::vector<std::string>{"list enter " + std::to_string(tree().m_nClipboardFormat), "list drop"}));
}

TEST_F(DeviceListTest, ThumbTrackPastSixteenBitsUsesTheWholePosition) {
    std::vector<TerminalItem> many;
    // 1500 rows make 68 + 90000 = 90068 pixels, enough to scroll past 65535, the largest position
    // 16 bits can hold.
    for (int i = 0; i < 1500; ++i) many.push_back(Terminal("k" + std::to_string(i), "10.2.0." + std::to_string(i % 250), "T"));
    Fill({}, many);
    Expand();
    ASSERT_GT(tree().TotalHeight(), 70000 + kHeight);
    // The bar's drag reports the position cut to 16 bits in the message; the tree still lands on it.
    tree().GetScrollBar()->setSliderPosition(70000);
    ui::PumpMessages();
    EXPECT_EQ(tree().GetScrollPos(), 70000);
    // The message carries 70000 & 0xFFFF = 4464. Taking that number as it stands would throw the
    // list far back, so the tree has to use the bar's full position.
    tree().WindowProc(WM_VSCROLL, SB_THUMBTRACK | (static_cast<WPARAM>(70000 & 0xFFFF) << 16), 0);
    EXPECT_EQ(tree().GetScrollPos(), 70000);
    // Item positions are relative to the view, so the first group, at 0 when unscrolled, now lies
    // 70000 pixels above it.
    EXPECT_EQ(group("1")->m_nY, -70000);
    // A short list takes the message's own position.
    Fill({}, {Terminal("a", "10.0.1.1", "A")});
    Expand();
    // One row would leave no room to scroll, so the range is widened by hand to make 700 a valid
    // position.
    tree().SetScrollRange(0, 2000);
    tree().WindowProc(WM_VSCROLL, SB_THUMBTRACK | (static_cast<WPARAM>(700) << 16), 0);
    EXPECT_EQ(tree().GetScrollPos(), 700);
}

// The owner may take the panel's window down before it deletes the panel: the skinned scroll bar's overlay went
// with that window and is not deleted twice.
TEST_F(DeviceListTest, DestroyingThePanelsWindowBeforeDeletingItIsSafe) {
    ASSERT_NE(tree().GetScrollBarEx(), nullptr);
    // Takes the window and its child widgets down while the panel object lives on. What it still
    // holds for the scroll bar must not point to the overlay that went with them.
    panel->DestroyWindow();
    ui::PumpMessages();
    // Deletes the object after its window. TearDown resets the same pointer again, which does
    // nothing once it is empty.
    panel.reset();
    ui::PumpMessages();
}
