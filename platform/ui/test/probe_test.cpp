// The UI probe answers what the windows show, as the road tests' client reads it, and changes nothing.
#include "velkaro_ui/probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocalServer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>

#include "testkit/socket_path.h"
#include "testkit/tempdir.h"
#include "testkit/user_road.h"
#include "velkaro_ui_testing/ui_testing.h"
#include "velkaro_ui/view.h"

namespace {

using velkaro::testkit::UiNode;
using velkaro::testkit::UiProbe;
using velkaro::testkit::UiSnapshot;

// The probe is served by this (the GUI) thread: the client asks from another while this one runs events.
template <class F>
auto Served(F ask) {
    auto answer = std::async(std::launch::async, ask);
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return answer.get();
}
UiSnapshot Ask(const std::string& path) {
    return Served([&] { return UiProbe(path).Snapshot(30000); });
}
bool Ping(const std::string& path) {
    return Served([&] { return UiProbe(path).Ping(30000); });
}
std::optional<uint64_t> Heap(const std::string& path) {
    return Served([&] { return UiProbe(path).HeapInUse(30000); });
}

// Counts every event that reaches a widget: a snapshot must send none.
class EventCount : public QObject {
public:
    bool eventFilter(QObject* o, QEvent*) override {
        if (o->isWidgetType()) ++events;
        return false;
    }
    int events = 0;
};

// A model of the program's kind: the probe must never ask it (it may load rows from program code).
class AskedModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex&) const override {
        ++asks;
        return 1;
    }
    QVariant data(const QModelIndex&, int role) const override {
        ++asks;
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("from the program")) : QVariant();
    }
    mutable int asks = 0;
};

// An owner-drawn view painting the rows it is given, one below the other (the last far below its bottom).
class RowsView : public ui::CView {
public:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override {
        if (message != ui::WM_PAINT) return CView::WindowProc(message, wParam, lParam);
        auto* dc = reinterpret_cast<ui::CDC*>(wParam);
        int y = 10;
        for (const std::wstring& r : rows) {
            dc->DrawText(r, ui::RECT{10, y, 200, y + 20}, ui::FontSpec{12, false}, ui::RGB(0, 0, 0), ui::DT_SINGLELINE);
            y += r == L"Below" ? 1000 : 30;
        }
        return 0;
    }
    std::vector<std::wstring> rows;
};

class UiProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        path_ = dir_.file("probe.sock");
        ASSERT_TRUE(ui::StartUiProbe(path_.c_str()));
    }
    velkaro::testkit::TempDir dir_;
    std::string path_;
};

TEST_F(UiProbeTest, SnapshotTellsWhatAUserSeesOfEachControl) {
    QWidget window;
    window.setObjectName("probeWindow");
    window.setWindowTitle("Probe\twindow");
    window.setGeometry(40, 30, 400, 300);
    auto* label = new QLabel("Line one\nline two \\ end", &window);
    label->setObjectName("label");
    label->setGeometry(10, 10, 200, 40);
    auto* rich = new QLabel("<b>Bold</b> words", &window);
    rich->setObjectName("rich");
    rich->setGeometry(10, 50, 200, 20);
    auto* save = new QPushButton("&Save && go", &window);
    save->setObjectName("save");
    save->setGeometry(10, 80, 100, 30);
    save->setEnabled(false);
    auto* check = new QCheckBox("Remember", &window);
    check->setObjectName("check");
    check->setGeometry(120, 80, 100, 30);
    check->setChecked(true);
    auto* password = new QLineEdit(&window);
    password->setObjectName("password");
    password->setEchoMode(QLineEdit::Password);
    password->setText("secret");
    password->setGeometry(10, 120, 150, 24);
    auto* address = new QLineEdit(&window);
    address->setObjectName("address");
    address->setPlaceholderText("Address");
    address->setGeometry(170, 120, 150, 24);
    auto* hidden = new QLabel("Not shown", &window);
    hidden->setObjectName("hidden");
    hidden->hide();
    auto* outside = new QLabel("Cut away", &window);
    outside->setObjectName("outside");
    outside->setGeometry(500, 10, 50, 20);
    auto* list = new QListWidget(&window);
    list->setObjectName("list");
    list->setGeometry(10, 150, 150, 100);
    list->addItems({"Room-A", "Room-B"});
    list->setCurrentRow(1);
    window.show();
    password->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const UiSnapshot s = Ask(path_);
    ASSERT_TRUE(s.ok);
    const UiNode* w = s.byName("probeWindow");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type, "window");
    EXPECT_EQ(w->text, "Probe\twindow");
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(w->x, origin.x());
    EXPECT_EQ(w->y, origin.y());
    EXPECT_EQ(w->w, 400);
    EXPECT_EQ(w->h, 300);

    struct Case {
        const char* name;
        const char* cls;
        const char* text;
        bool enabled;
        std::optional<bool> checked;
    };
    const Case cases[] = {
        {"label", "QLabel", "Line one\nline two \\ end", true, std::nullopt},
        {"rich", "QLabel", "Bold words", true, std::nullopt},
        {"save", "QPushButton", "Save & go", false, std::nullopt},
        {"check", "QCheckBox", "Remember", true, true},
        // A password shows its mask, never itself.
        {"password", "QLineEdit", "\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf", true, std::nullopt},
        {"address", "QLineEdit", "Address", true, std::nullopt},
        {"list", "QListWidget", "", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UiNode* n = s.byName(c.name);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->type, "widget");
        EXPECT_EQ(n->cls, c.cls);
        if (std::string(c.name) != "password") {
            EXPECT_EQ(n->text, c.text);
        }
        EXPECT_EQ(n->enabled(), c.enabled);
        EXPECT_EQ(n->checked(), c.checked);
        EXPECT_EQ(s.windowOf(*n), w);
    }
    EXPECT_EQ(s.containing("secret"), nullptr);
    EXPECT_TRUE(s.byName("password")->focused());
    EXPECT_TRUE(s.byName("address")->placeholder());
    EXPECT_FALSE(s.byName("label")->focused());
    const UiNode* save_ = s.byName("save");
    EXPECT_EQ(save_->x, save->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(save_->cx(), save->mapToGlobal(QPoint(50, 15)).x());
    // Hidden and clipped controls are not there.
    EXPECT_EQ(s.byName("hidden"), nullptr);
    EXPECT_EQ(s.byName("outside"), nullptr);
    // The list's rows, the current one selected.
    const UiNode* roomB = s.byTypeText("item", "Room-B");
    ASSERT_NE(roomB, nullptr);
    EXPECT_TRUE(roomB->selected());
    EXPECT_FALSE(s.byTypeText("item", "Room-A")->selected());
    EXPECT_EQ(roomB->parent, s.byName("list")->id);

    // A window faded out to nothing says so.
    EXPECT_FALSE(w->transparent());
    window.setWindowOpacity(0);
    const UiSnapshot faded = Ask(path_);
    ASSERT_NE(faded.byName("probeWindow"), nullptr);
    EXPECT_TRUE(faded.byName("probeWindow")->transparent());
}

TEST_F(UiProbeTest, AnOpenMenuShowsItsEntriesAndIsThePopup) {
    QWidget window;
    window.setGeometry(10, 10, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu menu(&window);
    menu.addAction("Settings");
    menu.addSeparator();
    QAction* hideOnShare = menu.addAction("Hide on share");
    hideOnShare->setCheckable(true);
    hideOnShare->setChecked(true);
    menu.addAction("E&xit\tCtrl+Q")->setEnabled(false);
    menu.popup(QPoint(50, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    const UiSnapshot s = Ask(path_);
    ASSERT_TRUE(s.ok);
    const UiNode* popup = s.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->cls, "QMenu");
    // The open popup comes first.
    EXPECT_EQ(s.windows().front(), popup);
    const auto entries = s.all([&](const UiNode& n) { return n.type == "action" && n.parent == popup->id; });
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0]->text, "Settings");
    EXPECT_TRUE(entries[1]->separator());
    EXPECT_EQ(entries[2]->checked(), true);
    EXPECT_EQ(entries[3]->text, "Exit\tCtrl+Q");
    EXPECT_FALSE(entries[3]->enabled());
    const QRect g = menu.actionGeometry(menu.actions()[0]);
    EXPECT_EQ(entries[0]->x, menu.mapToGlobal(g.topLeft()).x());
    EXPECT_EQ(entries[0]->y, menu.mapToGlobal(g.topLeft()).y());
    menu.close();
}

TEST_F(UiProbeTest, SelfDrawnTextsAreThoseOfTheLastPaintInSight) {
    RowsView view;
    view.rows = {L"Recently connected (0)", L"Below", L"Far below"};
    ASSERT_TRUE(view.CreateView(nullptr, ui::RECT{20, 20, 320, 220}, false));
    view.GetWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.GetWidget()));
    view.GetWidget()->repaint();

    UiSnapshot s = Ask(path_);
    const UiNode* row = s.byTypeText("painted", "Recently connected (0)");
    ASSERT_NE(row, nullptr);
    const QPoint at = view.GetWidget()->mapToGlobal(QPoint(10, 10));
    EXPECT_EQ(row->x, at.x());
    EXPECT_EQ(row->y, at.y());
    EXPECT_GT(row->w, 0);
    EXPECT_LE(row->h, 20);
    EXPECT_NE(s.byTypeText("painted", "Below"), nullptr);
    // Drawn below the bottom: out of sight.
    EXPECT_EQ(s.byTypeText("painted", "Far below"), nullptr);

    view.rows = {L"Found devices (1)"};
    view.GetWidget()->repaint();
    s = Ask(path_);
    EXPECT_NE(s.byTypeText("painted", "Found devices (1)"), nullptr);
    EXPECT_EQ(s.byTypeText("painted", "Recently connected (0)"), nullptr);
    view.DestroyWindow();
}

TEST_F(UiProbeTest, ASnapshotSendsNoEventAndAsksNoProgramModel) {
    QWidget window;
    window.setGeometry(10, 10, 300, 200);
    auto* list = new QListView(&window);
    list->setGeometry(0, 0, 300, 200);
    AskedModel model;
    list->setModel(&model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EventCount count;
    model.asks = 0;
    qApp->installEventFilter(&count);

    const UiSnapshot s = Ask(path_);
    qApp->removeEventFilter(&count);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(count.events, 0);
    EXPECT_EQ(model.asks, 0);
    EXPECT_EQ(s.containing("from the program"), nullptr);
}

// The heap the program holds, as a test that drives it for a long day reads it: what it allocates and keeps shows.
TEST_F(UiProbeTest, TheHeapInUseShowsWhatTheProgramHolds) {
    const auto before = Heap(path_);
    ASSERT_TRUE(before);
    constexpr size_t kHeld = 8u << 20;
    auto held = std::make_unique<char[]>(kHeld);
    std::memset(held.get(), 1, kHeld);
    const auto holding = Heap(path_);
    ASSERT_TRUE(holding);
    EXPECT_GE(*holding, *before + kHeld);
    held.reset();
    const auto after = Heap(path_);
    ASSERT_TRUE(after);
    EXPECT_LT(*after, *holding - kHeld / 2);
}

TEST(UiProbeSocket, TakesOnlyAStaleSocketOver) {
    ui::testing::App();
    velkaro::testkit::TempDir dir;
    // The test's own sockets may lie deeper than an address holds (a deep clone); the probe is given the paths
    // themselves.
    // A socket file nobody listens on any more.
    const std::string stale = dir.file("stale.sock");
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const velkaro::testkit::SocketPath where(stale);
        sockaddr_un a{};
        ASSERT_TRUE(where.address(&a));
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(fd);
    }
    EXPECT_TRUE(ui::StartUiProbe(stale.c_str()));
    EXPECT_TRUE(Ping(stale));

    // Another program's probe that runs is left alone.
    QLocalServer other;
    const std::string live = dir.file("live.sock");
    const velkaro::testkit::SocketPath liveWhere(live);
    ASSERT_TRUE(other.listen(QString::fromStdString(liveWhere.name())));
    EXPECT_FALSE(ui::StartUiProbe(live.c_str()));
    EXPECT_TRUE(other.isListening());

    // Nor is any other file removed.
    const std::string plain = dir.file("notes.txt");
    ASSERT_TRUE(velkaro::testkit::writeFile(plain, "kept"));
    EXPECT_FALSE(ui::StartUiProbe(plain.c_str()));
    EXPECT_EQ(velkaro::testkit::readFile(plain), "kept");
    EXPECT_FALSE(ui::StartUiProbe(""));
    // A refused start leaves the probe that runs in place.
    EXPECT_TRUE(Ping(stale));
    other.close();
}

}  // namespace
