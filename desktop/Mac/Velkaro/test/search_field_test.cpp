// The search field: the connect button while text is held (identical text ignored, created once while
// shown), its metrics by release, the 100-character limit, Return as a Yelt or an address request by
// the configured Yelt address, and what the root window receives.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gmock/gmock.h>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Service/ServiceAPI.h"
#include "View/Search/SearchViewController.h"
#include "mac_fixture.h"
#include "velkaro_ui/appkit/application.h"

namespace {

// Return and typed characters are sent as Qt key events to the real field, and two recording
// delegates collect what comes out. A request passes from the field's cell to its controller's
// delegate, which is the page in normal use and a Spy where a test wants the controller's own
// output; the page then reports to Root. The first fixture drives the field's controller alone,
// the second the whole page with a client behind it. The result model, the system version and the
// Yelt address are shared by the whole process, so the fixtures put them back between tests.
struct Root : SearchViewControllerDelegate {
    void searchButtonClickedWithSearchView(SearchView*) override {}
    void searchViewConnectWithIPAddress(SearchView*, const std::string& text) override { byAddress.push_back(text); }
    void searchViewConnectWithYeltAddress(SearchView*, const std::string& text) override { byYelt.push_back(text); }
    void searchViewConnectWithTerminal(SearchView*, const std::shared_ptr<VKTerminal>&) override {}
    std::vector<std::string> byAddress, byYelt;
};

// Records what the field's controller sends, before the page.
struct Spy : GlobalSearchViewControllerDelegate {
    void GlobalSearchViewConnectWithIP(GSearchView*, const std::string& t) override { ip.push_back(t); }
    void GlobalSearchViewConnectWithYelt(GSearchView*, const std::string& t) override { yelt.push_back(t); }
    void GlobalSearchViewSearchWithKey(GSearchView*, const std::string& t) override { keys.push_back(t); }
    std::vector<std::string> ip, yelt, keys;
};

// sendEvent delivers synchronously and does not take ownership, so the events can live on the
// stack and the effects can be checked as soon as this returns.
void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

class SearchFieldTest : public mactest::MacTest {
protected:
    void SetUp() override {
        MacTest::SetUp();
        // The model is a singleton, so rows from an earlier test would still be there when the
        // controller is made.
        SearchResultModel::instance()->resetForTesting();
        field = std::make_unique<GlobalSearchViewController>();
        ASSERT_NE(field->searchView(), nullptr);
        field->setDelegate(&spy);
    }
    void TearDown() override {
        // The controller goes before the model it was built on is reset, and while the spy it
        // reports to still exists.
        field.reset();
        SearchResultModel::instance()->resetForTesting();
        // Done here and not in the test that sets the version, so the override is lifted even when
        // an ASSERT ends that test early.
        appkit::ProcessInfo::processInfo()->clearOperatingSystemVersionForTesting();
        MacTest::TearDown();
    }
    QLineEdit* edit() { return field->searchView()->searchField()->lineEdit(); }
    GSearchFieldCell* cell() { return field->searchView()->searchFieldCell(); }
    void type(const std::string& text) {
        // One key event per character, with the character as text and no key code, so the field
        // changes once per character: "10" filters by "1" and then by "10".
        for (QChar c : QString::fromStdString(text)) Key(edit(), 0, QString(c));
    }
    Spy spy;
    std::unique_ptr<GlobalSearchViewController> field;
};

TEST_F(SearchFieldTest, TheConnectButtonFollowsTheTextAndIdenticalTextIsIgnored) {
    EXPECT_EQ(field->searchView()->searchField()->placeholderString(), "Terminal address or projection code");
    ASSERT_NE(cell(), nullptr);
    EXPECT_FALSE(cell()->connectButtonShow());
    type("10");
    EXPECT_EQ(spy.keys, (std::vector<std::string>{"1", "10"}));
    ASSERT_TRUE(cell()->connectButtonShow());
    CKHoverButton* button = cell()->connectButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->superview(), field->searchView()->searchField());
    EXPECT_EQ(button->normalImage().name(), "icon_connection_default");
    EXPECT_EQ(button->alternateImage().name(), "icon_connection_Click");
    EXPECT_EQ(cell()->connectIP(), "10");

    // The same non-empty text again: no filter, the same button.
    field->textDidChange("10");
    EXPECT_EQ(spy.keys.size(), 2u);
    // Different text does pass the check for identical text, but the button is already shown and
    // must stay the same object.
    field->textDidChange("10.");
    EXPECT_EQ(cell()->connectButton(), button) << "shown twice in a row: not made again";

    // Deleting everything hides the button and shows all; the cell keeps the last non-empty text, and an
    // empty text is always handled.
    for (int i = 0; i < 3; ++i) Key(edit(), Qt::Key_Backspace);
    EXPECT_EQ(spy.keys.back(), "");
    EXPECT_FALSE(cell()->connectButtonShow());
    EXPECT_EQ(cell()->connectButton(), nullptr);
    // Backspace removes one character at a time, so the last text before the empty one was "1",
    // and the empty text did not replace it.
    EXPECT_EQ(cell()->connectIP(), "1");
    const size_t before = spy.keys.size();
    field->textDidChange("");
    EXPECT_EQ(spy.keys.size(), before + 1);
    type("2");
    EXPECT_NE(cell()->connectButton(), nullptr) << "a hide and a show make a new button";

    // Clearing from the page empties everything and resets the filter.
    field->clearSearchingStringInSearchViewController();
    EXPECT_EQ(edit()->text(), "");
    EXPECT_EQ(field->searchKeyWords(), "");
    EXPECT_FALSE(cell()->connectButtonShow());
    EXPECT_EQ(spy.keys.back(), "");
}

TEST_F(SearchFieldTest, TheConnectButtonsMetricsDependOnTheRelease) {
    struct Case {
        int major, minor;
        double distance, width, height;
    } cases[] = {{10, 10, 25, 18, 18}, {10, 6, 25, 18, 18}, {10, 11, 20, 25, 19}, {11, 0, 20, 25, 19}, {9, 9, 25, 18, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        appkit::ProcessInfo::processInfo()->setOperatingSystemVersionForTesting({c.major, c.minor, 0});
        // A shown button is kept and a repeated "x" is ignored, so without this the button of the
        // previous release would be measured again.
        field->clearSearchingStringInSearchViewController();
        field->textDidChange("x");
        ASSERT_NE(cell()->connectButton(), nullptr);
        const appkit::Rect f = cell()->connectButton()->frame();
        EXPECT_EQ(f.width(), c.width);
        EXPECT_EQ(f.height(), c.height);
        // The distance runs from the button's right edge to the field's right edge: with 20 and a
        // width of 25, the button starts 45 points from that edge.
        EXPECT_EQ(field->searchView()->searchField()->bounds().width() - f.maxX(), c.distance);
    }
}

TEST_F(SearchFieldTest, TheFieldTakesAtMostAHundredCharacters) {
    // The counter runs for the whole process, so only the difference counts: no beep for the first
    // hundred characters, one for the refused one.
    const int beeps = appkit::BeepCount();
    type(std::string(100, '7'));
    EXPECT_EQ(edit()->text().size(), 100);
    type("8");
    EXPECT_EQ(edit()->text().size(), 100) << "the 101st is refused";
    EXPECT_EQ(appkit::BeepCount(), beeps + 1);
    EXPECT_EQ(field->searchKeyWords(), std::string(100, '7'));
}

TEST_F(SearchFieldTest, ReturnWithoutAClientOrDelegateIsAnAddressRequestOrNothing) {
    type("10.0.0.9");
    Key(edit(), Qt::Key_Return, "\r");
    Key(edit(), Qt::Key_Enter, "\r", Qt::KeypadModifier);
    EXPECT_EQ(spy.ip, (std::vector<std::string>{"10.0.0.9", "10.0.0.9"})) << "no client: Yelt address length 0";
    EXPECT_TRUE(spy.yelt.empty());
    Key(edit(), Qt::Key_Escape);
    EXPECT_EQ(spy.ip.size(), 2u) << "other keys are not the bar's";
    // The cell hands its request to this delegate, so removing it cuts the path before the
    // controller and the spy.
    cell()->setDelegate(nullptr);
    Key(edit(), Qt::Key_Return, "\r");
    EXPECT_EQ(spy.ip.size(), 2u) << "no delegate: dropped";
}

class SearchFieldClientTest : public mactest::ClientTest {
protected:
    void TearDown() override {
        // The address is static state of the service; left set, it would turn later address
        // requests into Yelt requests.
        ServiceAPI::SetYeltAddress("");
        SearchResultModel::instance()->resetForTesting();
        ClientTest::TearDown();
    }
};

TEST_F(SearchFieldClientTest, ACodeWithBlanksGoesToTheYeltServerWhenOneIsConfigured) {
    SearchResultModel::instance()->resetForTesting();
    Root root;
    auto page = std::make_unique<SearchViewController>();
    ASSERT_NE(page->view(), nullptr);
    page->setDelegate(&root);
    QLineEdit* edit = page->globalSearchViewController()->searchView()->searchField()->lineEdit();
    // The blanks are a space, a tab and a no-break space, so stripping plain spaces alone would
    // not give "12345678".
    const std::string typed = "12 34\t56\u00a078";
    for (const bool yelt : {true, false}) {
        SCOPED_TRACE(yelt ? "with a Yelt address" : "without");
        ASSERT_TRUE(ServiceAPI::SetYeltAddress(yelt ? "127.0.0.1" : ""));
        ASSERT_EQ(ServiceAPI::GetYeltAddressLength() != 0, yelt);
        page->clearSearchingString();
        // Assigning a fresh value empties the lists but keeps the object's address, so the page's
        // delegate pointer stays valid.
        root = Root();
        page->globalSearchViewController()->textDidChange(typed);
        Spy spy;
        page->globalSearchViewController()->setDelegate(&spy);
        Key(edit, Qt::Key_Return, "\r");
        // The field's controller gets the text without its blanks ...
        EXPECT_EQ(yelt ? spy.yelt : spy.ip, std::vector<std::string>{"12345678"});
        // The spy dies at the end of this pass, so the page must be the delegate again before
        // then; it is also the only way to the root window.
        page->globalSearchViewController()->setDelegate(page.get());
        Key(edit, Qt::Key_Return, "\r");
        // ... the root window the text as typed, from the page.
        EXPECT_EQ(yelt ? root.byYelt : root.byAddress, std::vector<std::string>{typed});
        EXPECT_TRUE((yelt ? root.byAddress : root.byYelt).empty());
    }
    // An address holds a dot or a colon: with the Yelt server configured it still connects as an address.
    ASSERT_TRUE(ServiceAPI::SetYeltAddress("127.0.0.1"));
    const struct {
        const char* typed;
        // True where the text must go out as an address. "fe80::1" qualifies by its colons alone,
        // while "12 345 678" has neither sign and goes to the Yelt server.
        bool address;
    } cases[] = {{"127.0.0.9", true}, {"fe80::1", true}, {"10.0.0.9:443", true}, {"12 345 678", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        page->clearSearchingString();
        page->globalSearchViewController()->textDidChange(c.typed);
        Spy spy;
        page->globalSearchViewController()->setDelegate(&spy);
        Key(edit, Qt::Key_Return, "\r");
        EXPECT_EQ(c.address ? spy.ip.size() : spy.yelt.size(), 1u);
        EXPECT_TRUE((c.address ? spy.yelt : spy.ip).empty());
        page->globalSearchViewController()->setDelegate(page.get());
    }
    ASSERT_TRUE(ServiceAPI::SetYeltAddress(""));
    // Return with an empty field: the cell still asks with its last text, the page passes the empty field.
    page->clearSearchingString();
    root = Root();
    Key(edit, Qt::Key_Return, "\r");
    // One entry holding an empty string, not an empty list: the request is still sent, but without
    // the cell's remembered text.
    EXPECT_EQ(root.byAddress, std::vector<std::string>{""});
}

}  // namespace
