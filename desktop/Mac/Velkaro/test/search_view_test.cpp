// The search page: the two groups and their counts, the cards (unknown and awkward names), filtering in
// both groups and not of late arrivals, selection and hover colours, connecting from a card, the list's
// keys and right-clicks, 1,000 found terminals, the search button with the radar and the count, and the
// real service component searching the fake terminal. Screenshots of the page empty, searching, with
// results and filtered.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include <gmock/gmock.h>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Model/VKTerminal.h"
#include "Service/ServiceAPI.h"
#include "Service/ServiceSlotsContainer.h"
#include "Service/VKNotifyDefine.h"
#include "View/Search/SearchViewController.h"
#include "mac_fixture.h"
#include "plumet/Profile.h"
#include "testkit/fake_terminal.h"
#include "velkaro_ui/appkit/notification.h"

using velkaro::testkit::eventually;

namespace {

std::shared_ptr<VKTerminal> Terminal(const std::string& name, const std::string& address) {
    auto t = std::make_shared<VKTerminal>();
    t->setTerminalName(name);
    t->setIpAddress(address);
    return t;
}

// The root window's side of the page, recorded.
struct Root : SearchViewControllerDelegate {
    void searchButtonClickedWithSearchView(SearchView*) override { ++searchClicks; }
    void searchViewConnectWithIPAddress(SearchView*, const std::string& text) override { byAddress.push_back(text); }
    void searchViewConnectWithYeltAddress(SearchView*, const std::string& text) override { byYelt.push_back(text); }
    void searchViewConnectWithTerminal(SearchView*, const std::shared_ptr<VKTerminal>& t) override { byCard.push_back(t); }
    int searchClicks = 0;
    std::vector<std::string> byAddress, byYelt;
    std::vector<std::shared_ptr<VKTerminal>> byCard;
};

void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void Mouse(QWidget* w, QPointF at, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class SearchViewTest : public mactest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        SearchResultModel::instance()->resetForTesting();
        for (const auto& r : records) ASSERT_TRUE(ServiceAPI::addNewRecord(r));
        page = std::make_unique<SearchViewController>();
        ASSERT_NE(page->view(), nullptr);
        page->setDelegate(&root);
        window = std::make_unique<QWidget>();
        window->resize(340, 460);
        page->view()->widget()->setParent(window.get());
        page->view()->setHidden(false);
        window->show();
        ui::PumpMessages();
    }
    void TearDown() override {
        page.reset();
        window.reset();
        SearchResultModel::instance()->resetForTesting();
        if (auto all = ServiceAPI::fetchAllRecords()) {
            for (const auto& r : *all) ServiceAPI::removeRecordWithIPAddress(r->ipAddress());
        }
        ClientTest::TearDown();
    }
    CustomOutlineView* outline() { return page->searchResultController()->outlineView(); }
    SearchResultModel::RowList groups() { return *SearchResultModel::instance()->terminalGroupArrayDataSource(); }
    OutlineViewItem* group(int i) { return groups().at(static_cast<size_t>(i)).get(); }
    TerminalSectionView* header(int i) {
        return dynamic_cast<TerminalSectionView*>(outline()->viewAtRow(outline()->rowForItem(group(i)), true));
    }
    // Opens a group as the user does: a click on its header.
    void clickHeader(int i) {
        TerminalSectionView* h = header(i);
        ASSERT_NE(h, nullptr);
        Mouse(h->widget(), QPointF(100, 10), Qt::LeftButton);
        ui::PumpMessages();
    }
    // The addresses the rows of a group show, in order.
    std::vector<std::string> shown(const char* groupId) {
        std::vector<std::string> out;
        for (const auto& r : (*SearchResultModel::instance()->dataSource())[groupId]) out.push_back(r->terminal()->ipAddress());
        return out;
    }
    // The record addresses holding key, in the store's order.
    static std::vector<std::string> recordsWith(const std::string& key) {
        std::vector<std::string> out;
        if (auto all = ServiceAPI::fetchAllRecords()) {
            for (const auto& r : *all) {
                if (r->ipAddress().find(key) != std::string::npos || r->terminalName().find(key) != std::string::npos)
                    out.push_back(r->ipAddress());
            }
        }
        return out;
    }
    TerminalCardView* card(int row) { return dynamic_cast<TerminalCardView*>(outline()->viewAtRow(row, true)); }
    void type(const std::string& text) {
        appkit::TextField* f = page->globalSearchViewController()->searchView()->searchField();
        for (QChar c : QString::fromStdString(text)) Key(f->lineEdit(), 0, QString(c));
        ui::PumpMessages();
    }
    void erase(size_t count) {
        appkit::TextField* f = page->globalSearchViewController()->searchView()->searchField();
        for (size_t i = 0; i < count; ++i) Key(f->lineEdit(), Qt::Key_Backspace);
        ui::PumpMessages();
    }

    std::vector<std::shared_ptr<VKTerminal>> records{Terminal("Board Room", "10.1.0.5"), Terminal("lab 10.1", "192.168.7.2"),
                                                     Terminal("Hall", "172.16.10.10")};
    Root root;
    std::unique_ptr<SearchViewController> page;
    std::unique_ptr<QWidget> window;
};

TEST_F(SearchViewTest, BeforeAnySearchTheTwoGroupsAreCollapsedWithTheirCounts) {
    ASSERT_EQ(groups().size(), 2u);
    EXPECT_EQ(group(0)->group()->groupId(), "100");
    EXPECT_EQ(group(1)->group()->groupId(), "200");
    EXPECT_EQ(outline()->numberOfRows(), 2) << "both groups start collapsed";
    EXPECT_EQ(header(0)->title(), "Connected before (3)");
    EXPECT_EQ(header(1)->title(), "Found on the network (0)");
    EXPECT_EQ(header(0)->upDownIconImage().name(), "icon_Collapse");
    EXPECT_EQ(header(0)->connectIconImage().size(), (appkit::Size{16, 16}));
    EXPECT_EQ(page->searchView()->researchButton()->title(), "Search");
    EXPECT_FALSE(page->searchView()->searchAnimationView()->isHadSearch());
    EXPECT_EQ(outline()->rowForItem(group(0)), 0);
    EXPECT_FALSE(ui::testing::ScreenshotWidget(window.get(), "SearchViewController-empty").empty());

    // A click on a header opens the group, another closes it; the mark follows.
    clickHeader(0);
    EXPECT_EQ(outline()->numberOfRows(), 5);
    EXPECT_EQ(header(0)->upDownIconImage().name(), "icon_Unfold");
    EXPECT_EQ(outline()->rowForItem(group(1)), 4) << "the order of the groups never changes";
    clickHeader(0);
    EXPECT_EQ(outline()->numberOfRows(), 2);
    EXPECT_EQ(header(0)->upDownIconImage().name(), "icon_Collapse");
}

TEST_F(SearchViewTest, WithoutRecordsTheRecordsGroupIsEmptyAndTheLogSaysSo) {
    page.reset();
    SearchResultModel::instance()->resetForTesting();
    for (const auto& r : records) ASSERT_TRUE(ServiceAPI::removeRecordWithIPAddress(r->ipAddress()));
    page = std::make_unique<SearchViewController>();
    ASSERT_NE(page->view(), nullptr);
    EXPECT_EQ(header(0)->title(), "Connected before (0)");
    EXPECT_THAT(Log(), ::testing::HasSubstr("get terminals from group:100 failed or count is 0"));
    // Filtering and a found terminal leave it empty too.
    page->insertDataToSearchResult(Terminal("A", "10.0.0.1"));
    page->GlobalSearchViewSearchWithKey(nullptr, "10");
    EXPECT_TRUE(shown("100").empty());
    EXPECT_EQ(shown("200"), std::vector<std::string>{"10.0.0.1"});
}

TEST_F(SearchViewTest, CardsShowTheAddressForUnknownNamesAndAwkwardNamesAsTheyAre) {
    const std::string longName(300, 'x');
    struct Case {
        std::string name, address, shownName, shownAddress;
    } cases[] = {
        {"", "10.0.0.1", "10.0.0.1", "Unknown"},
        {"Unknown device", "10.0.0.2", "10.0.0.2", "Unknown"},
        {"会议室 未知设备 2", "10.0.0.3", "10.0.0.3", "Unknown"},
        {"My Unknown devices", "10.0.0.4", "10.0.0.4", "Unknown"},
        {"unknown device", "10.0.0.5", "unknown device", "10.0.0.5"},  // the test is case-sensitive
        {longName, "10.0.0.6", longName, "10.0.0.6"},
        {"<b>Board</b> &amp;", "10.0.0.7", "<b>Board</b> &amp;", "10.0.0.7"},
        {"Room", "", "Room", ""},
    };
    for (const Case& c : cases) page->insertDataToSearchResult(Terminal(c.name, c.address));
    clickHeader(1);
    ASSERT_EQ(outline()->numberOfRows(), 2 + static_cast<int>(std::size(cases)));
    EXPECT_EQ(header(1)->title(), "Found on the network (8)");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].address);
        outline()->scrollRowToVisible(2 + static_cast<int>(i));
        TerminalCardView* c = card(2 + static_cast<int>(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->terminalNameField()->stringValue(), cases[i].shownName);
        EXPECT_EQ(c->terminalNameField()->toolTip(), cases[i].shownName);
        EXPECT_EQ(c->ipAddressField()->stringValue(), cases[i].shownAddress);
        EXPECT_EQ(c->ipAddressField()->toolTip(), cases[i].shownAddress);
        EXPECT_EQ(c->terminal()->terminalName(), cases[i].name) << "the page never changes a terminal";
    }
}

TEST_F(SearchViewTest, TheSameTerminalTwiceIsListedTwiceAndAKnownOneInBothGroups) {
    page->insertDataToSearchResult(Terminal("Board Room", "10.1.0.5"));
    page->insertDataToSearchResult(Terminal("Board Room", "10.1.0.5"));
    page->insertDataToSearchResult(nullptr);  // ignored
    EXPECT_EQ(shown("200"), (std::vector<std::string>{"10.1.0.5", "10.1.0.5"}));
    EXPECT_EQ(shown("100"), recordsWith(""));
    EXPECT_EQ(shown("100").size(), 3u);
    EXPECT_EQ(page->searchResultController()->searchResultCount(), 2);
    EXPECT_EQ(header(1)->title(), "Found on the network (2)");
}

TEST_F(SearchViewTest, TypingFiltersBothGroupsCaseSensitivelyButNotLateArrivals) {
    for (auto t : {Terminal("Projector", "10.1.2.3"), Terminal("Desk 10.1", "10.2.0.1"), Terminal("Side", "10.10.0.1"),
                   Terminal("Other", "192.168.1.1")})
        page->insertDataToSearchResult(t);
    clickHeader(0);
    clickHeader(1);
    struct Step {
        std::string typed;
        size_t erased;
        std::vector<std::string> records, found;
    } steps[] = {
        // "10.10.0.1" and "172.16.10.10" hold "10.1" too: containment, not a prefix.
        {"10.1", 0, recordsWith("10.1"), {"10.1.2.3", "10.2.0.1", "10.10.0.1"}},
        {"", 4, recordsWith(""), {"10.1.2.3", "10.2.0.1", "10.10.0.1", "192.168.1.1"}},
        {"board", 0, {}, {}},
        {"", 5, recordsWith(""), {"10.1.2.3", "10.2.0.1", "10.10.0.1", "192.168.1.1"}},
        {"Board", 0, {"10.1.0.5"}, {}},
    };
    ASSERT_EQ(steps[0].records.size(), 3u);
    for (const Step& s : steps) {
        SCOPED_TRACE("typed '" + s.typed + "' after erasing " + std::to_string(s.erased));
        erase(s.erased);
        type(s.typed);
        EXPECT_EQ(shown("100"), s.records);
        EXPECT_EQ(shown("200"), s.found);
        EXPECT_EQ(outline()->numberOfRows(), static_cast<int>(2 + s.records.size() + s.found.size()));
    }
    erase(5);
    type("10.1");
    EXPECT_EQ(header(1)->title(), "Found on the network (3)");
    EXPECT_FALSE(ui::testing::ScreenshotWidget(window.get(), "SearchViewController-filtered").empty());

    // A terminal found while the filter is typed is listed though it does not match, and the records
    // group shows every record again.
    page->insertDataToSearchResult(Terminal("Late", "172.20.0.9"));
    EXPECT_EQ(shown("200"), (std::vector<std::string>{"10.1.2.3", "10.2.0.1", "10.10.0.1", "172.20.0.9"}));
    EXPECT_EQ(shown("100"), recordsWith(""));
    EXPECT_EQ(page->searchResultController()->searchResultCount(), 5) << "the status counts what the search found";

    // The search button clears the field and shows every row before the search starts.
    page->onResearchButtonClicked();
    EXPECT_EQ(root.searchClicks, 1);
    EXPECT_TRUE(page->isHadSearch());
    EXPECT_EQ(page->globalSearchViewController()->searchView()->searchField()->stringValue(), "");
    EXPECT_EQ(shown("200").size(), 5u);
}

TEST_F(SearchViewTest, SelectionColoursHoverAndConnectFromACard) {
    page->insertDataToSearchResult(Terminal("Projector", "10.1.2.3"));
    page->insertDataToSearchResult(Terminal("Desk", "10.2.0.1"));
    clickHeader(1);
    ASSERT_EQ(outline()->numberOfRows(), 4);
    TerminalCardView* first = card(2);
    TerminalCardView* second = card(3);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->backgroundColor(), appkit::Color::White());

    // Hover colours, not over a selected card.
    ui::testing::PointerEnter(first->widget(), 10, 10);
    EXPECT_EQ(first->backgroundColor(), (appkit::Color{241, 250, 237}));
    ui::testing::PointerLeave(first->widget());
    EXPECT_EQ(first->backgroundColor(), appkit::Color::White());

    // A click on a card selects its row and marks it; another card takes the mark.
    Mouse(first->widget(), QPointF(100, 30), Qt::LeftButton);
    EXPECT_EQ(outline()->selectedRowIndexes(), std::set<int>{2});
    EXPECT_TRUE(first->beSelected());
    EXPECT_EQ(first->backgroundColor(), (appkit::Color{227, 245, 219}));
    ui::testing::PointerEnter(first->widget(), 10, 10);
    EXPECT_EQ(first->backgroundColor(), (appkit::Color{227, 245, 219})) << "hover leaves a selected card alone";
    Mouse(second->widget(), QPointF(100, 30), Qt::LeftButton);
    EXPECT_FALSE(first->beSelected());
    EXPECT_TRUE(second->beSelected());
    // Control-click adds a row, and again takes it away.
    QMouseEvent ctrl(QEvent::MouseButtonPress, QPointF(100, 30), first->widget()->mapToGlobal(QPointF(100, 30)), Qt::LeftButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(first->widget(), &ctrl);
    EXPECT_EQ(outline()->selectedRowIndexes(), (std::set<int>{2, 3}));
    QApplication::sendEvent(first->widget(), &ctrl);
    EXPECT_EQ(outline()->selectedRowIndexes(), std::set<int>{3});
    EXPECT_TRUE(second->beSelected());

    // Arrow keys move the selection; the last row has nothing below it.
    Key(outline()->treeWidget(), Qt::Key_Down);
    EXPECT_EQ(outline()->selectedRowIndexes(), std::set<int>{3});
    Key(outline()->treeWidget(), Qt::Key_Up);
    EXPECT_EQ(outline()->selectedRowIndexes(), std::set<int>{2});
    EXPECT_TRUE(first->beSelected());
    // Letters select nothing.
    Key(outline()->treeWidget(), Qt::Key_D, "D");
    EXPECT_EQ(outline()->selectedRowIndexes(), std::set<int>{2});

    // Selecting a header marks no card but is remembered; a card afterwards is marked.
    Mouse(header(1)->widget(), QPointF(5, 5), Qt::LeftButton);  // also closes the group
    EXPECT_EQ(page->searchResultController()->selectedItem().get(), group(1));
    clickHeader(1);
    EXPECT_EQ(outline()->numberOfRows(), 4);
    Mouse(card(3)->widget(), QPointF(100, 30), Qt::LeftButton);
    EXPECT_TRUE(card(3)->beSelected());

    // The card's connect button reaches the root window with its terminal.
    card(2)->connectButton()->performClick();
    ASSERT_EQ(root.byCard.size(), 1u);
    EXPECT_EQ(root.byCard[0]->ipAddress(), "10.1.2.3");

    // The search button forgets the selection.
    page->onResearchButtonClicked();
    EXPECT_EQ(page->searchResultController()->selectedItem(), nullptr);
}

// What the list reports of right-clicks and Return, recorded (the search list itself takes neither).
struct ListEvents : CustomOutlineViewDelegate {
    void rightMouseUpInCustomOutlineView(const appkit::MouseEvent&, const std::set<int>& r) override { rows.push_back(r); }
    void outlineViewEnterKeyDown(const appkit::KeyEvent& e) override { enters.push_back(e.keyCode); }
    std::vector<std::set<int>> rows;
    std::vector<int> enters;
};

TEST_F(SearchViewTest, TheListsKeysRightClicksAndHiddenDisclosureButtons) {
    for (auto t : {Terminal("A", "10.0.0.1"), Terminal("B", "10.0.0.2"), Terminal("C", "10.0.0.3")}) page->insertDataToSearchResult(t);
    clickHeader(1);
    ASSERT_EQ(outline()->numberOfRows(), 5);
    QWidget* tree = outline()->treeWidget();

    // The disclosure buttons are there but hidden and disabled, with the blank picture, 10 points in.
    int buttons = 0;
    for (QWidget* w : tree->findChildren<QWidget*>()) {
        auto* b = dynamic_cast<appkit::Button*>(appkit::View::FromWidget(w));
        if (!b || appkit::ViewIdentifier(b) != appkit::OutlineViewDisclosureButtonKey || !b->superview()) continue;
        if (outline()->rowForView(b) < 0) continue;
        ++buttons;
        EXPECT_TRUE(b->isHidden());
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->image().name(), "blankImage");
        EXPECT_EQ(b->frame().minX(), 10);
        b->performClick();
    }
    EXPECT_EQ(buttons, 2) << "one per group";
    EXPECT_EQ(outline()->numberOfRows(), 5) << "clicking where the triangle would be does nothing";

    // With two rows selected the arrows do nothing; with the last row selected the down arrow does nothing.
    outline()->selectRowIndexes({2, 3}, false);
    Key(tree, Qt::Key_Down);
    Key(tree, Qt::Key_Up);
    EXPECT_EQ(outline()->selectedRowIndexes(), (std::set<int>{2, 3}));
    outline()->selectRowIndexes({4}, false);
    Key(tree, Qt::Key_Down);
    EXPECT_EQ(outline()->selectedRowIndexes(), std::set<int>{4});

    // Right-clicks: nothing listens in the search list; a listener gets the rows.
    Mouse(tree->findChild<QWidget*>("qt_scrollarea_viewport"), QPointF(50, 150), Qt::RightButton);
    ListEvents events;
    outline()->setMouseEventDelegate(&events);
    outline()->setEnterKeyDownDelegate(&events);
    outline()->selectRowIndexes({2, 3}, false);
    QWidget* viewport = tree->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);
    const double y2 = outline()->rectOfRow(2).minY() + 5, y4 = outline()->rectOfRow(4).minY() + 5;
    Mouse(viewport, QPointF(50, y2), Qt::RightButton);   // a selected row: all selected rows
    Mouse(viewport, QPointF(50, y4), Qt::RightButton);   // an unselected one: that row alone
    Mouse(viewport, QPointF(50, 300), Qt::RightButton);  // below the last row: none
    Mouse(card(4)->widget(), QPointF(100, 30), Qt::RightButton);  // on the card: its row
    EXPECT_EQ(events.rows, (std::vector<std::set<int>>{{2, 3}, {4}, {}, {4}}));
    EXPECT_EQ(outline()->selectedRowIndexes(), (std::set<int>{2, 3})) << "a right-click selects nothing";

    // Return and keypad Enter go to the Return listener; letters go nowhere.
    Key(tree, Qt::Key_Return);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(tree, &enter);
    Key(tree, Qt::Key_B, "B");
    EXPECT_EQ(events.enters, (std::vector<int>{36, 76}));
    EXPECT_EQ(outline()->selectedRowIndexes(), (std::set<int>{2, 3}));
    outline()->setMouseEventDelegate(nullptr);
    outline()->setEnterKeyDownDelegate(page->searchResultController()->customOutlineViewController());
}

TEST_F(SearchViewTest, AThousandFoundTerminalsMakeViewsOnlyForTheVisibleRows) {
    for (int i = 0; i < 1000; ++i) page->insertDataToSearchResult(Terminal("T" + std::to_string(i), "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250)));
    EXPECT_EQ(header(1)->title(), "Found on the network (1000)");
    clickHeader(1);
    ASSERT_EQ(outline()->numberOfRows(), 1002);
    const auto visible = outline()->rowsInVisibleRect();
    EXPECT_LE(visible.size(), 8u);
    EXPECT_EQ(outline()->viewAtRow(900, false), nullptr);
    outline()->scrollRowToVisible(1001);
    ASSERT_NE(card(1001), nullptr);
    EXPECT_EQ(card(1001)->terminal()->terminalName(), "T999");
    EXPECT_EQ(card(1000)->terminal()->terminalName(), "T998");
    // The item cache holds each item once: the groups, the found rows and the record rows each refill made
    // (not every item again at each of the 2,000 reloads).
    EXPECT_LE(page->searchResultController()->customOutlineViewController()->cachedItemCount(), 2u + 1000u + 3u * 1001u);
    type("10.9.3.24");
    EXPECT_EQ(shown("200"), (std::vector<std::string>{"10.9.3.24", "10.9.3.240", "10.9.3.241", "10.9.3.242", "10.9.3.243",
                                                     "10.9.3.244", "10.9.3.245", "10.9.3.246", "10.9.3.247", "10.9.3.248",
                                                     "10.9.3.249"}));
}

// Each search and each refill make new rows for the records: the list keeps the rows it shows, not every one it
// was ever given (a long day types into the field again and again).
TEST_F(SearchViewTest, TheListKeepsTheRowsItShowsNotEveryOneItWasGiven) {
    clickHeader(0);
    for (int i = 0; i < 50; ++i) {
        type("1");
        erase(1);
    }
    EXPECT_EQ(outline()->numberOfRows(), 5);
    // The two groups and the three records' rows.
    EXPECT_EQ(page->searchResultController()->customOutlineViewController()->cachedItemCount(), 2u + 3u);
    // The rows it shows are those of the records as they are now.
    std::set<std::string> cards;
    for (int row = 1; row <= 3; ++row) {
        outline()->scrollRowToVisible(row);
        ASSERT_NE(card(row), nullptr) << row;
        cards.insert(card(row)->terminal()->ipAddress());
    }
    EXPECT_EQ(cards, (std::set<std::string>{"10.1.0.5", "192.168.7.2", "172.16.10.10"}));
}

TEST_F(SearchViewTest, TheSearchButtonRadarAndCount) {
    SearchAnimationView* status = page->searchView()->searchAnimationView();
    page->onResearchButtonClicked();
    page->setOnSearching(true);
    page->updateViewState();
    EXPECT_EQ(page->searchView()->researchButton()->title(), "Stop searching");
    ASSERT_NE(status->timer(), nullptr);
    EXPECT_EQ(SearchAnimationView::frameCounter(), 0);
    for (int i = 0; i < 31; ++i) status->nextFrame();
    EXPECT_EQ(SearchAnimationView::frameCounter(), 31);
    status->nextFrame();
    EXPECT_EQ(SearchAnimationView::frameCounter(), 0) << "32 frames, then round again";
    // A restart keeps one timer.
    auto first = status->timer();
    page->updateViewState();
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(status->timer()->isValid());
    // The real timer turns the radar.
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return SearchAnimationView::frameCounter() >= 2;
    }));
    for (auto t : {Terminal("A", "10.0.0.1"), Terminal("B", "10.0.0.2"), Terminal("C", "10.0.0.3")}) page->insertDataToSearchResult(t);
    EXPECT_FALSE(ui::testing::ScreenshotWidget(window.get(), "SearchViewController-searching").empty());

    page->setOnSearching(false);
    page->updateViewState();
    EXPECT_EQ(status->timer(), nullptr);
    EXPECT_EQ(page->searchView()->researchButton()->title(), "Search again");
    EXPECT_TRUE(status->isHadSearch());
    EXPECT_EQ(status->resultCount(), 3);
    EXPECT_EQ(status->countText(), "3");
    status->display();
    EXPECT_EQ(status->deviceStr(), "found");
    clickHeader(1);
    EXPECT_FALSE(ui::testing::ScreenshotWidget(window.get(), "SearchViewController-results").empty());

    // After a search with nothing found the count text shows 0.
    page->clearDataInSearchViewController();
    page->updateViewState();
    EXPECT_EQ(status->countText(), "0");
}

TEST_F(SearchViewTest, TheCountTextIsAFormatOnlyForTheCount) {
    // A string table whose count text holds other conversions: they stay as they are.
    velkaro::testkit::TempDir bundle;
    std::filesystem::create_directories(bundle.file("en.lproj"));
    ASSERT_TRUE(velkaro::testkit::writeFile(bundle.file("en.lproj/Controls.strings"),
                                            "\"VELKARO_ST_NEW_DEVICE_COUNT\" = \"%i of %s %@ %n %x found\";\n"));
    appkit::SetMainBundleResourceFolder(bundle.path());
    SearchAnimationView* status = page->searchView()->searchAnimationView();
    status->showSearchResultWithCount(7);
    EXPECT_EQ(status->countText(), "7 of %s %@ %n %x found");
    status->setIsHadSearch(true);
    status->display();
    appkit::SetMainBundleResourceFolder(mactest::BuildDir() + "/out/Resources");
}

// A history name with a right-to-left override (U+202E "elif-dengis" reads as "signed-file"): shown with it written
// out, inert.
TEST_F(SearchViewTest, HistoryNamesShowTheirDirectionControlsInert) {
    ASSERT_TRUE(ServiceAPI::addNewRecord(Terminal("\xE2\x80\xAE" "elif-dengis", "10.1.0.9")));
    page->reloadRecordDataInSearchViewController();
    ui::PumpMessages();
    clickHeader(0);
    std::set<std::string> names;
    for (int row = 1; row < outline()->rowForItem(group(1)); ++row) {
        if (TerminalCardView* c = card(row)) names.insert(c->terminalNameField()->stringValue());
    }
    EXPECT_EQ(names.count("<U+202E>elif-dengis"), 1u) << names.size();
    EXPECT_EQ(names.count("\xE2\x80\xAE" "elif-dengis"), 0u);
    EXPECT_FALSE(ui::testing::ScreenshotWidget(window.get(), "SearchViewController-names-inert").empty());
}

TEST_F(SearchViewTest, TheRealServiceComponentFindsTheFakeTerminals) {
    velkaro::testkit::FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(terminal.addTerminal("127.0.0.91", "Board Room", 0));
    ASSERT_TRUE(terminal.addTerminal("127.0.0.92", "", 1));
    // A right-to-left override (U+202E "elif-dengis" reads as "signed-file"): listed with it written out, inert.
    ASSERT_TRUE(terminal.addTerminal("127.0.0.93", "\xE2\x80\xAE" "elif-dengis", 0));
    gProfile.multicastIpv4Address = "127.0.0.1";
    gProfile.broadcastIpv4Address = "127.0.0.1";
    gProfile.groupPort = terminal.port();
    gProfile.searchMaxTerminalNum = 100;
    ServiceAPI* api = ServiceAPI::sharedInstance();
    if (ServiceSlotsContainer::slotCount() == 0) api->registerSlots();
    // The root window's part of the road: found terminals go into the page while it searches.
    int observer = 0;
    appkit::NotificationCenter::defaultCenter()->addObserver(&observer, VKSearchResultNotify, [&](const appkit::Notification& n) {
        const auto* d = n.objectAs<appkit::Dictionary>();
        if (!d || !page->onSearching()) return;
        if (const auto* t = d->get<std::shared_ptr<VKTerminal>>(VKNotifyKeyInfo)) page->insertDataToSearchResult(*t);
    });
    page->onResearchButtonClicked();
    page->clearDataInSearchViewController();
    ASSERT_TRUE(ServiceAPI::requestStartSearchTerminals());
    page->setOnSearching(true);
    page->updateViewState();
    ASSERT_TRUE(eventually([&] {
        ui::PumpMessages();
        return page->searchResultController()->searchResultCount() >= 3;
    }, 10000));
    EXPECT_TRUE(ServiceAPI::requestStopSearchTerminals());
    page->setOnSearching(false);
    page->updateViewState();
    appkit::NotificationCenter::defaultCenter()->removeObserver(&observer);
    api->unregisterSlots();  // the next case of this process starts from none
    clickHeader(1);
    std::set<std::string> names;
    for (int row = 2; row < outline()->numberOfRows(); ++row) names.insert(card(row)->terminalNameField()->stringValue());
    EXPECT_EQ(names, (std::set<std::string>{"Board Room", "127.0.0.92", "<U+202E>elif-dengis"}));
    EXPECT_EQ(page->searchView()->searchAnimationView()->resultCount(), 3);
}

}  // namespace
