// The AppKit side's views and controls: the view tree and its ownership, drawing, tracking areas, cursor
// rectangles, edge constraints, interface files with registered classes, view controllers, buttons and
// text fields with formatters, cells and delegates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "testkit/tempdir.h"
#include "velkaro_ui/appkit/controls.h"
#include "velkaro_ui/appkit/formatter.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/appkit/view.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using namespace appkit;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Records what the platform reports to the view.
class RecordingView : public View {
public:
    using View::View;
    std::vector<std::string> events;
    // While unset, the view paints just what its base class paints.
    std::optional<Color> fill;
    void mouseEntered(const Event& e) override { events.push_back("enter " + at(e)); }
    void mouseExited(const Event&) override { events.push_back("exit"); }
    void mouseMoved(const Event& e) override { events.push_back("move " + at(e)); }
    // Takes the next number of a counter shared by all instances, so the numbers give the order of
    // waking. 0 means not woken. The counter runs on across tests: compare numbers, don't expect
    // fixed ones.
    void awakeFromNib() override { woke = ++wakeCounter(); }
    void drawRect(const Rect& dirty) override {
        // The base draws first, so the fill lands on top of it.
        View::drawRect(dirty);
        if (fill) graphics()->fillRect(dirty, *fill);
    }
    static int& wakeCounter() {
        static int n = 0;
        return n;
    }
    int woke = 0;

private:
    // Coordinates are cut to whole numbers, which keeps the expected strings simple: 60.0 and 10.0
    // become "60,10".
    static std::string at(const Event& e) {
        return std::to_string(static_cast<int>(e.location.x)) + "," + std::to_string(static_cast<int>(e.location.y));
    }
};

// Accepts digits only.
class DigitsFormatter : public Formatter {
public:
    DigitsFormatter() = default;
    explicit DigitsFormatter(Coder& c) : Formatter(c) {}
    // Empty text is valid, as no other character is found in it, so a field can still be cleared.
    // "1a" is refused for its second character.
    bool isPartialStringValid(const std::string& s) const override {
        return s.find_first_not_of("0123456789") == std::string::npos;
    }
};

// Accepts at most limit UTF-16 units.
class LengthFormatter : public Formatter {
public:
    explicit LengthFormatter(std::size_t limit) : limit_(limit) {}
    // The limit itself is allowed: with 4, a text of 4 units passes and one of 5 does not.
    bool isPartialStringValid(const std::string& s) const override { return UTF16Length(s) <= limit_; }

private:
    std::size_t limit_;
};

// Moves the interior in by 4 on the left and right and leaves the drawing to the base. A frame 120
// wide becomes x 4, width 112.
class InsetCell : public TextFieldCell {
public:
    InsetCell() = default;
    explicit InsetCell(Coder& c) : TextFieldCell(c) {}
    void drawInteriorWithFrame(const Rect& f) override {
        TextFieldCell::drawInteriorWithFrame(MakeRect(f.minX() + 4, f.minY(), f.width() - 8, f.height()));
    }
};

// Logs each call with the field's text at that moment, so the log shows both the order of the
// calls and whether the text was already changed.
class RecordingDelegate : public TextFieldDelegate {
public:
    std::vector<std::string> calls;
    void controlTextDidBeginEditing(TextField& f) override { calls.push_back("begin " + f.stringValue()); }
    void controlTextDidChange(TextField& f) override { calls.push_back("change " + f.stringValue()); }
    void controlTextDidEndEditing(TextField& f) override { calls.push_back("end " + f.stringValue()); }
    void controlDidFailToValidatePartialString(TextField&) override { calls.push_back("refused"); }
};

// The main bundle's resources in a folder of the test while it runs.
class MainBundle {
public:
    // Sets state of the whole process and does not save the former folder, so two of these should
    // not overlap.
    explicit MainBundle(const std::string& folder) { SetMainBundleResourceFolder(folder); }
    ~MainBundle() { SetMainBundleResourceFolder(""); }
};

// grab() renders the widget on the spot, shown or not, so a changed property is seen without
// asking for a repaint.
QColor pixel(View& v, int x, int y) { return v.widget()->grab().toImage().pixelColor(x, y); }

class AppKitViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testing::App();
        // The names are the strings kForm uses for its widget class, formatterClass and cellClass.
        // They must stay equal, or the form could not find these classes.
        RegisterClass<RecordingView>("RecordingView");
        RegisterClass<DigitsFormatter>("DigitsFormatter");
        RegisterClass<InsetCell>("InsetCell");
    }
};

TEST_F(AppKitViewTest, SubviewsBelongToTheirSuperviewAndAreFoundByName) {
    auto* root = new View(MakeRect(0, 0, 200, 100));
    auto* child = new View(MakeRect(10, 10, 50, 50));
    child->setName("child");
    auto* grandchild = new RecordingView(MakeRect(0, 0, 10, 10));
    grandchild->setName("leaf");
    root->addSubview(child);
    child->addSubview(grandchild);
    EXPECT_EQ(child->superview(), root);
    EXPECT_EQ(grandchild->superview(), child);
    EXPECT_EQ(root->subviews(), std::vector<View*>{child});
    // The search goes down the whole tree: "leaf" is a child of a child.
    EXPECT_EQ(root->viewWithName("leaf"), grandchild);
    EXPECT_EQ(root->subviewNamed<RecordingView>("leaf"), grandchild);
    // A view of that name exists but is a plain View, so the typed lookup gives null and not a
    // wrong cast.
    EXPECT_EQ(root->subviewNamed<RecordingView>("child"), nullptr);
    EXPECT_EQ(child->frame(), MakeRect(10, 10, 50, 50));
    EXPECT_EQ(child->bounds(), MakeRect(0, 0, 50, 50));

    // The flags are fetched while the views live and can be read after their deletion, when
    // touching the views themselves would be undefined.
    auto childAlive = child->liveness();
    auto leafAlive = grandchild->liveness();
    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(root->subviews().empty());
    // A removed view survives and has no superview to delete it. Adding it back lets the deletion
    // of root take the child and, through it, the leaf.
    root->addSubview(child);
    delete root;
    EXPECT_FALSE(*childAlive);
    EXPECT_FALSE(*leafAlive);
}

TEST_F(AppKitViewTest, DeletingAViewDeletesItsWidget) {
    auto* view = new View(MakeRect(0, 0, 10, 10));
    // QPointer turns null when its object is destroyed, so it can be tested after the deletion.
    QPointer<QWidget> w = view->widget();
    EXPECT_EQ(View::FromWidget(w), view);
    delete view;
    EXPECT_TRUE(w.isNull());
}

TEST_F(AppKitViewTest, DrawRectPaintsOverThePlatformsDrawing) {
    RecordingView view(MakeRect(0, 0, 20, 20));
    // A filled white background gives the first pixel a known colour, so the second can be told
    // from it.
    view.widget()->setAutoFillBackground(true);
    QPalette p = view.widget()->palette();
    p.setColor(QPalette::Window, Qt::white);
    view.widget()->setPalette(p);
    EXPECT_EQ(pixel(view, 5, 5), QColor(Qt::white));
    view.fill = Color{10, 200, 30};
    EXPECT_EQ(pixel(view, 5, 5), QColor(10, 200, 30));
}

TEST_F(AppKitViewTest, TrackingAreasReportEnterMoveAndLeaveInsideTheirRectangle) {
    RecordingView view(MakeRect(0, 0, 100, 100));
    // Covers the right half, x from 50 to 100. The test keeps its own reference, to ask the area
    // for its state and to remove it later.
    auto area = std::make_shared<TrackingArea>(MakeRect(50, 0, 50, 100),
                                               TrackingMouseEnteredAndExited | TrackingMouseMoved | TrackingActiveAlways, &view);
    view.addTrackingArea(area);
    view.addTrackingArea(area);  // once only
    QWidget* w = view.widget();
    ui::testing::PointerEnter(w, 10, 10);  // outside the area
    ui::testing::PointerMove(w, 60, 10);
    ui::testing::PointerMove(w, 70, 20);
    ui::testing::PointerMove(w, 20, 20);
    ui::testing::PointerMove(w, 80, 30);
    ui::testing::PointerLeave(w);
    // Crossing into the area gives an enter and then a move at the same point, as at 60,10.
    // Crossing out to 20,20 gives an exit without a move. Had the second add counted, entries
    // would appear twice.
    EXPECT_EQ(view.events, (std::vector<std::string>{"enter 60,10", "move 60,10", "move 70,20", "exit", "enter 80,30",
                                                      "move 80,30", "exit"}));
    EXPECT_FALSE(area->isInside());

    view.events.clear();
    view.removeTrackingArea(area);
    // The point lies inside the removed area, so silence here proves the removal.
    ui::testing::PointerEnter(w, 60, 10);
    EXPECT_TRUE(view.events.empty());

    // A tracking rectangle reports enter and leave, not moves.
    const int tag = view.addTrackingRect(view.bounds(), false);
    // The pointer was already inside the view when the rectangle was added; the next move still
    // reports an enter.
    ui::testing::PointerMove(w, 61, 10);
    ui::testing::PointerLeave(w);
    EXPECT_EQ(view.events, (std::vector<std::string>{"enter 61,10", "exit"}));
    view.removeTrackingRect(tag);
    // The area and the rectangle share one list, so it is empty once both are gone.
    EXPECT_TRUE(view.trackingAreas().empty());
}

// Counts how often the view is asked to renew its cursor rectangles and tracking areas, and offers
// one cursor for its whole bounds when one is set.
class CursorView : public View {
public:
    using View::View;
    std::optional<Cursor> cursor;
    int resets = 0;
    int updates = 0;
    void resetCursorRects() override {
        ++resets;
        if (cursor) addCursorRect(bounds(), *cursor);
    }
    void updateTrackingAreas() override { ++updates; }
};

TEST_F(AppKitViewTest, CursorRectanglesAndSetCursorDecideTheCursorUnderThePointer) {
    CursorView view(MakeRect(0, 0, 40, 40));
    view.cursor = Cursor::PointingHandCursor();
    // The cursor was set before this call because the renewal it causes reads it. Growing from 40
    // to 50 is what triggers the renewal.
    view.setFrame(MakeRect(0, 0, 50, 50));  // size changes renew rectangles and areas
    EXPECT_GE(view.resets, 1);
    EXPECT_GE(view.updates, 1);
    EXPECT_EQ(view.cursorAt(Point{10, 10}), Cursor::PointingHandCursor());
    // x 60 lies beyond the width of 50. No cursor is a different answer from the arrow.
    EXPECT_EQ(view.cursorAt(Point{60, 10}), std::nullopt);

    ui::testing::PointerEnter(view.widget(), 10, 10);
    EXPECT_EQ(view.widget()->cursor().shape(), Qt::PointingHandCursor);
    // set() reaches the widget because the pointer entered it above.
    Cursor::IBeamCursor().set();
    EXPECT_EQ(Cursor::Current(), Cursor::IBeamCursor());
    EXPECT_EQ(view.widget()->cursor().shape(), Qt::IBeamCursor);
    ui::testing::PointerMove(view.widget(), 12, 12);  // the same rectangle: the set cursor stays
    EXPECT_EQ(view.widget()->cursor().shape(), Qt::IBeamCursor);
    ui::testing::PointerLeave(view.widget());
    Cursor::ArrowCursor().set();
    EXPECT_EQ(view.widget()->cursor().shape(), Qt::ArrowCursor);  // no view under the pointer now: unchanged

    // A rectangle over part of the view gives its cursor as the pointer crosses into it.
    view.discardCursorRects();
    // With the full-size rectangle discarded, just the right half has a cursor: x 5 and 10 show
    // the arrow, x 30 the hand.
    view.addCursorRect(MakeRect(25, 0, 25, 50), Cursor::PointingHandCursor());
    ui::testing::PointerEnter(view.widget(), 5, 5);
    EXPECT_EQ(view.widget()->cursor().shape(), Qt::ArrowCursor);
    ui::testing::PointerMove(view.widget(), 30, 5);
    EXPECT_EQ(view.widget()->cursor().shape(), Qt::PointingHandCursor);
    ui::testing::PointerMove(view.widget(), 10, 5);
    EXPECT_EQ(view.widget()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(AppKitViewTest, EdgeConstraintsMakeASubviewFollowItsSuperview) {
    // The root is on the stack and its subviews on the heap, since a superview deletes its
    // subviews.
    View root(MakeRect(0, 0, 200, 100));
    auto* pinned = new View(MakeRect(5, 5, 10, 10));
    auto* free = new View(MakeRect(5, 5, 10, 10));
    root.addSubview(pinned);
    root.addSubview(free);
    // The one difference between the two views. Both get the same four constraints below, but free
    // keeps being placed by its frame.
    pinned->setTranslatesAutoresizingMaskIntoConstraints(false);
    using A = LayoutAttribute;
    std::vector<LayoutConstraint> edges;
    for (View* v : {pinned, free}) {
        // The last two values are multiplier and constant: the view's top is 1 times the root's
        // top plus 10. The bottom takes -10 to move inwards.
        edges.push_back({v, A::Top, &root, A::Top, 1, 10});
        edges.push_back({v, A::Bottom, &root, A::Bottom, 1, -10});
        edges.push_back({v, A::Leading, &root, A::Leading, 1, 0});
        edges.push_back({v, A::Trailing, &root, A::Trailing, 1, 0});
    }
    root.addConstraints(edges);
    // Top at 10 and bottom at 100 - 10 = 90 leave a height of 80. At a root height of 150 the same
    // sum gives 140 - 10 = 130.
    EXPECT_EQ(pinned->frame(), MakeRect(0, 10, 200, 80));
    EXPECT_EQ(free->frame(), MakeRect(5, 5, 10, 10));  // still laid out by its frame
    root.setFrame(MakeRect(0, 0, 300, 150));
    EXPECT_EQ(pinned->frame(), MakeRect(0, 10, 300, 130));
    // Four edges for each of two views. Those of free are kept although they don't move it.
    EXPECT_EQ(root.constraints().size(), 8u);
}

// A Qt Designer form shared by two tests. The properties marked stdset="0" are not ordinary Qt
// setters; they name an image, a formatter class and a cell class. The view "inner" sits in a
// plain QWidget on purpose, to test how superviews are found across it.
const char* kForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>TestPanel</class>
 <widget class="RecordingView" name="root">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>120</height></rect></property>
  <widget class="Button" name="okButton">
   <property name="geometry"><rect><x>10</x><y>10</y><width>80</width><height>30</height></rect></property>
   <property name="text"><string>OK</string></property>
   <property name="image" stdset="0"><string>dot</string></property>
  </widget>
  <widget class="QWidget" name="plainBox">
   <widget class="RecordingView" name="inner"/>
  </widget>
  <widget class="TextField" name="digits">
   <property name="geometry"><rect><x>10</x><y>50</y><width>120</width><height>24</height></rect></property>
   <property name="formatterClass" stdset="0"><string>DigitsFormatter</string></property>
  </widget>
  <widget class="SecureTextField" name="secret">
   <property name="geometry"><rect><x>10</x><y>80</y><width>120</width><height>24</height></rect></property>
   <property name="cellClass" stdset="0"><string>InsetCell</string></property>
  </widget>
 </widget>
 <customwidgets>
  <customwidget><class>RecordingView</class><extends>QWidget</extends><container>1</container></customwidget>
  <customwidget><class>Button</class><extends>QAbstractButton</extends></customwidget>
  <customwidget><class>TextField</class><extends>QLineEdit</extends></customwidget>
  <customwidget><class>SecureTextField</class><extends>QLineEdit</extends></customwidget>
 </customwidgets>
</ui>
)";

TEST_F(AppKitViewTest, InterfaceFilesMakeRegisteredClassesAndWakeThemInOrder) {
    TempDir dir;
    // The file's base name is the name given to LoadViewFromNib.
    ASSERT_TRUE(writeFile(dir.file("TestPanel.ui"), kForm));
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    // The form asks for the image "dot", without the extension.
    ASSERT_TRUE(dot.save(QString::fromStdString(dir.file("dot.png"))));
    // Declared after the TempDir, so it is destroyed first and the bundle setting ends before the
    // folder's object does.
    MainBundle bundle(dir.path());

    // The caller owns the loaded root. Without a folder argument the form comes from the main
    // bundle set above.
    std::unique_ptr<View> root(LoadViewFromNib("TestPanel"));
    ASSERT_NE(root, nullptr);
    auto* top = dynamic_cast<RecordingView*>(root.get());
    ASSERT_NE(top, nullptr);
    auto* inner = root->subviewNamed<RecordingView>("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->superview(), root.get());  // through the plain widget between them
    EXPECT_LT(top->woke, inner->woke);           // made first, woken first
    // Needed beside the comparison: a root that was not woken has 0 and would pass it.
    EXPECT_GT(top->woke, 0);

    auto* ok = root->subviewNamed<Button>("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->title(), "OK");
    EXPECT_EQ(ok->image().name(), "dot");
    EXPECT_EQ(ok->image().size(), (Size{4, 4}));

    auto* digits = root->subviewNamed<TextField>("digits");
    ASSERT_NE(digits, nullptr);
    // The cast also gives null when there is no formatter, so this checks presence and type at
    // once.
    EXPECT_NE(dynamic_cast<DigitsFormatter*>(digits->formatter()), nullptr);
    auto* secret = root->subviewNamed<SecureTextField>("secret");
    ASSERT_NE(secret, nullptr);
    EXPECT_NE(dynamic_cast<InsetCell*>(secret->cell()), nullptr);
    EXPECT_EQ(secret->lineEdit()->echoMode(), QLineEdit::Password);
    // The form makes the field 120 by 24, and InsetCell takes 4 from each side: 120 - 8 = 112.
    EXPECT_EQ(secret->cell()->textRect(), MakeRect(4, 0, 112, 24));
    // The cell's inset reaches the line edit as margins, so edited text starts where the cell
    // draws it.
    EXPECT_EQ(secret->lineEdit()->textMargins(), QMargins(4, 0, 4, 0));
}

TEST_F(AppKitViewTest, InterfaceFilesThatCannotGiveAViewGiveNone) {
    TempDir dir;
    // A well-formed file whose root is a plain QWidget, so there is no View to return.
    ASSERT_TRUE(writeFile(dir.file("Plain.ui"), R"(<ui version="4.0"><widget class="QWidget" name="w"/></ui>)"));
    EXPECT_EQ(LoadViewFromNib("Plain", dir.path()), nullptr);
    EXPECT_EQ(LoadViewFromNib("Missing", dir.path()), nullptr);
    EXPECT_EQ(LoadViewFromNib("", dir.path()), nullptr);
    // A missing image is a null Image, not an error.
    EXPECT_TRUE(Image::Named("dot", dir.path()).isNull());
}

// Binds the controller to kForm's file name in a given folder and counts how often the view is
// reported as loaded.
class PanelController : public ViewController {
public:
    explicit PanelController(const std::string& folder) : ViewController("TestPanel", folder) {}
    int loads = 0;

protected:
    void viewDidLoad() override { ++loads; }
};

TEST_F(AppKitViewTest, ViewControllersLoadTheirViewOnceAndOwnItWhileItHasNoSuperview) {
    TempDir dir;
    // No dot.png is written here: the form loads even though its button's image can't be found.
    ASSERT_TRUE(writeFile(dir.file("TestPanel.ui"), kForm));
    // Declared outside the scopes, so the flag can be read after each controller is gone.
    std::shared_ptr<const bool> alive;
    {
        PanelController c(dir.path());
        // Constructing the controller does not load the form; the first call of view() does.
        EXPECT_FALSE(c.isViewLoaded());
        View* v = c.view();
        ASSERT_NE(v, nullptr);
        // The second call returns the same view, and the count below stays at 1.
        EXPECT_EQ(c.view(), v);
        EXPECT_EQ(c.loads, 1);
        alive = v->liveness();
    }
    EXPECT_FALSE(*alive);

    View holder(MakeRect(0, 0, 400, 200));
    {
        PanelController c(dir.path());
        // Passes the view to holder, so the controller's end must leave it alone. Deleting it
        // there as well would free it twice when holder goes.
        holder.addSubview(c.view());
        alive = c.view()->liveness();
    }
    EXPECT_TRUE(*alive);  // the superview keeps it

    PanelController missing("/nonexistent-velkaro-folder");
    EXPECT_EQ(missing.view(), nullptr);
    // viewDidLoad is not called when there was nothing to load.
    EXPECT_EQ(missing.loads, 0);
}

TEST_F(AppKitViewTest, RefusedEditsKeepTheTextBeepAndTellTheDelegate) {
    TextField field(MakeRect(0, 0, 200, 24));
    field.setFormatter(std::make_shared<DigitsFormatter>());
    RecordingDelegate delegate;
    field.setDelegate(&delegate);
    field.widget()->show();
    field.widget()->setFocus();

    // The beep count runs on for the whole process, so the test compares differences.
    const int before = BeepCount();
    // "1" is accepted, "1a" is refused with a beep and leaves "1", then "2" gives "12". Editing is
    // reported as begun once the first character is in, hence "begin 1" in the log.
    QTest::keyClicks(field.lineEdit(), "1a2");
    EXPECT_EQ(field.stringValue(), "12");
    EXPECT_EQ(BeepCount(), before + 1);
    // Text inserted by a call, as a paste would be, passes the same check as typed keys.
    field.lineEdit()->insert("x");
    EXPECT_EQ(field.stringValue(), "12");
    EXPECT_EQ(BeepCount(), before + 2);
    // Emitted by hand in place of Return or a loss of focus, which make Qt send it.
    emit field.lineEdit()->editingFinished();
    // The delegate hears of each refused edit.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"begin 1", "change 1", "refused", "change 12", "refused", "end 12"}));

    // The program sets texts as they are.
    field.setStringValue("abc");
    EXPECT_EQ(field.stringValue(), "abc");
    EXPECT_EQ(BeepCount(), before + 2);
}

TEST_F(AppKitViewTest, LengthsCountUtf16Units) {
    // Bytes and units differ: two bytes can be one unit, and a four-byte character is a surrogate
    // pair, so two. Invalid UTF-8 still has a length, one unit for each bad byte: "\xE4\xB8" is a
    // cut-off character and counts 2.
    struct Case {
        const char* text;
        std::size_t units;
    } cases[] = {{"", 0}, {"abc", 3}, {"\xC3\xA9", 1}, {"\xE4\xB8\xAD\xE6\x96\x87", 2}, {"\xF0\x9F\x98\x80", 2},
                 {"a\xF0\x9F\x98\x80" "b", 4}, {"\xFF", 1}, {"\xE4\xB8", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UTF16Length(c.text), c.units);
    }

    TextField field(MakeRect(0, 0, 200, 24));
    // With a limit of 4, "a" makes 1, the emoji 3 and "b" 4. The second emoji would make 6 and is
    // refused whole, so no half of a pair is left.
    field.setFormatter(std::make_shared<LengthFormatter>(4));
    const int before = BeepCount();
    field.lineEdit()->insert("a");
    field.lineEdit()->insert(QString::fromUtf8("\xF0\x9F\x98\x80"));  // one character, two units
    EXPECT_EQ(field.stringValue(), "a\xF0\x9F\x98\x80");
    field.lineEdit()->insert("b");
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(field.stringValue(), "a\xF0\x9F\x98\x80" "b");
    field.lineEdit()->insert(QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(field.stringValue(), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(BeepCount(), before + 1);
}

TEST_F(AppKitViewTest, ButtonsShowTheAlternateImageWhilePressedAndRunTheirAction) {
    QPixmap a(8, 8);
    a.fill(Qt::blue);
    QPixmap b(8, 8);
    b.fill(Qt::green);
    Button button(MakeRect(0, 0, 80, 30));
    // The images carry names so that the checks can tell which one is shown without comparing
    // pixels.
    button.setImage(Image::FromPixmap(a, "a"));
    button.setAlternateImage(Image::FromPixmap(b, "b"));
    int clicks = 0;
    button.setAction([&clicks](Button&) { ++clicks; });
    button.widget()->show();

    // Press and release are sent apart, so the pressed state can be looked at in between.
    QTest::mousePress(button.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(button.shownImage().name(), "b");
    // Released inside the button, which is what makes it a click and runs the action.
    QTest::mouseRelease(button.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(button.shownImage().name(), "a");
    EXPECT_EQ(clicks, 1);

    button.setEnabled(false);
    // A click made by the program respects the disabled state too, so the count stays at 1.
    button.performClick();
    EXPECT_EQ(clicks, 1);

    button.setAttributedTitle(AttributedString{"Go", Color{0, 150, 255}, Font::SystemFont(15), TextAlignment::Center});
    // A plain title replaces the text and keeps the attributes set before, here the colour.
    button.setTitle("Again");
    EXPECT_EQ(button.attributedTitle().text, "Again");
    EXPECT_EQ(button.attributedTitle().color, (Color{0, 150, 255}));
    EXPECT_EQ(button.attributedAlternateTitle().text, "Again");  // none set: the title
}

}  // namespace
