// The common controls: the hover button, the framed password field and its centred cell, the coloured
// view, the link label, the layout operation and the four input filters, and a window showing them.
#include <gtest/gtest.h>

#include <map>

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "Common/CommonUIKIT/AutoLayout.h"
#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Common/Util/InputFormatters.h"
#include "View/ASecureTextFieldView.h"
#include "View/Cell/QXMVerticallyCenteredSecureTextFieldCell.h"
#include "View/ComView.h"
#include "View/MouseView.h"
#include "built_resources.h"
#include "testkit/tempdir.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using appkit::Color;
using appkit::Image;
using appkit::MakeRect;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Base for the tests that need widgets or registered classes. A derived fixture that overrides
// SetUp has to call this one first, because Qt allows no widget before its application object
// exists.
class ControlsTest : public ::testing::Test {
protected:
    // The application comes first, then the registration through which a form's class names turn
    // into the project's own controls. The list of opened addresses outlives a single test, so it
    // is emptied here and no test sees another's clicks.
    void SetUp() override {
        ui::testing::App();
        RegisterCommonUIKIT();
        ui::testing::ClearOpenedUrls();
    }
    // As a fixture member it is constructed before SetUp runs and destroyed after TearDown, so it
    // spans the whole test body.
    BuiltResources resources_;
};

// Writes a 6 by 6 picture of one colour; QImage takes the file format from the suffix of the path.
// The function must return void because ASSERT_TRUE leaves by a plain return, which ends this
// helper but not the test that called it.
void savePicture(const std::string& path, Qt::GlobalColor c) {
    QImage img(6, 6, QImage::Format_ARGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
}

// Each call paints the view again into a picture, so it shows the present state without waiting
// for the event loop. The coordinates are pixels of that picture and match the view's points at a
// scale of 1.
QColor pixel(appkit::View& v, int x, int y) { return v.widget()->grab().toImage().pixelColor(x, y); }

// Records the button's notices in the order they arrive. The tests compare the whole list, so a
// repeated, missing or swapped notice fails as surely as a wrong one.
class Delegate : public CKHoverButtonDelegate {
public:
    std::vector<std::string> calls;
    void onMouseEntered(CKHoverButton&, const appkit::Event&) override { calls.push_back("entered"); }
    void onMouseExited(CKHoverButton&, const appkit::Event&) override { calls.push_back("exited"); }
};

// A hover button of the pictures p_default, p_Click and p_Glide (and q without Glide) in a folder.
class HoverButtonTest : public ControlsTest {
protected:
    // The pictures have to be on disk before the button looks for its prefix in the folder.
    // GoogleTest runs just the most derived SetUp, hence the explicit call of the base.
    void SetUp() override {
        ControlsTest::SetUp();
        savePicture(dir_.file("p_default.png"), Qt::white);
        savePicture(dir_.file("p_Click.png"), Qt::blue);
        savePicture(dir_.file("p_Glide.png"), Qt::cyan);
        savePicture(dir_.file("q_default.png"), Qt::gray);
        savePicture(dir_.file("q_Click.png"), Qt::darkGray);
        holder_ = std::make_unique<CKHoverButton>(MakeRect(0, 0, 90, 30));
        button().setStateImagesWithPrefixName("p", dir_.path());
        button().setDelegate(&delegate_);
        button().widget()->show();
    }
    CKHoverButton& button() const { return *holder_; }
    // Compares by picture name, which is the file name without its suffix, so that no test here
    // depends on how the picture is scaled or drawn.
    std::string shown() const { return button().image().name(); }
    // The point 5, 5 lies well inside the 90 by 30 button.
    void enter() { ui::testing::PointerEnter(button().widget(), 5, 5); }
    void leave() { ui::testing::PointerLeave(button().widget()); }

    TempDir dir_;
    std::unique_ptr<CKHoverButton> holder_;  // made once the application exists
    Delegate delegate_;
};

// The folder holds no picture for the disabled state, and the button then takes the default one
// for it. Hover has its own picture, which gives way to the default again when the pointer leaves.
TEST_F(HoverButtonTest, StatePicturesFollowThePointer) {
    EXPECT_EQ(button().normalImage().name(), "p_default");
    EXPECT_EQ(button().disableImage().name(), "p_default");
    EXPECT_EQ(button().alternateImage().name(), "p_Click");
    EXPECT_EQ(button().mouseOverImage().name(), "p_Glide");
    EXPECT_EQ(shown(), "p_default");
    enter();
    EXPECT_EQ(shown(), "p_Glide");
    leave();
    EXPECT_EQ(shown(), "p_default");
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"entered", "exited"}));

    // Without a "_Glide" picture the hover shows the normal one.
    CKHoverButton other(MakeRect(0, 0, 90, 30));
    // With q the hover picture stays null instead of being filled with a copy of the normal one;
    // the fallback happens when the button picks what to show.
    other.setStateImagesWithPrefixName("q", dir_.path());
    ui::testing::PointerEnter(other.widget(), 5, 5);
    EXPECT_EQ(other.image().name(), "q_default");
    EXPECT_TRUE(other.mouseOverImage().isNull());

    // A prefix with no pictures at all changes nothing.
    other.setStateImagesWithPrefixName("none", dir_.path());
    // The pictures loaded for q survive a later call that finds nothing, so a mistyped prefix does
    // not blank a button.
    EXPECT_EQ(other.normalImage().name(), "q_default");
}

// Deletes a button while the pointer is still over it. Taking down the widgets may bring a leave
// event with it, and that must not reach the delegate from a half destroyed button.
TEST_F(HoverButtonTest, AButtonDeletedWithItsWindowTellsNothingOnTheWay) {
    // Both views are plain pointers because the window owns the button once it is added; deleting
    // the window ends the two of them, and a second delete of the inner one would be an error.
    auto* window = new appkit::View(MakeRect(0, 0, 200, 100));
    auto* inner = new CKHoverButton(MakeRect(10, 10, 90, 30));
    inner->setStateImagesWithPrefixName("p", dir_.path());
    inner->setDelegate(&delegate_);
    window->addSubview(inner);
    window->widget()->show();
    ui::testing::PointerEnter(inner->widget(), 5, 5);
    // The flag is fetched before the delete and lives apart from the button, so it can still be
    // read when the button itself is gone.
    auto alive = inner->liveness();
    delete window;
    EXPECT_FALSE(*alive);
    // The entry before the delete was told, and no "exited" followed it.
    EXPECT_EQ(delegate_.calls, std::vector<std::string>{"entered"});
}

// The grey q picture serves as the disabled look, so that it can be told apart from p_default.
// While disabled, the pointer changes neither the picture nor the delegate's list; enabling brings
// the normal picture back at once.
TEST_F(HoverButtonTest, ADisabledButtonKeepsItsPictureAndTellsNothing) {
    button().setDisableImage(Image::Named("q_default", dir_.path()));
    button().setEnabled(false);
    EXPECT_EQ(shown(), "q_default");
    enter();
    leave();
    EXPECT_EQ(shown(), "q_default");
    EXPECT_TRUE(delegate_.calls.empty());
    button().setEnabled(true);
    EXPECT_EQ(shown(), "p_default");
    // Without a disabled picture the normal one stands in.
    button().setDisableImage(Image());
    // An empty Image set by hand counts as no disabled picture, and the button falls back to
    // p_default while it is off.
    button().setEnabled(false);
    EXPECT_EQ(shown(), "p_default");
}

// The highlight outranks hover, leaving and disabling. Those changes are still remembered, and the
// picture for them is chosen when the highlight ends.
TEST_F(HoverButtonTest, HighlightShowsThePressedPictureUntilItEnds) {
    button().highlight(true);
    EXPECT_TRUE(button().isHighligthed());
    EXPECT_EQ(shown(), "p_Click");
    enter();
    EXPECT_EQ(shown(), "p_Click");
    leave();
    EXPECT_EQ(shown(), "p_Click");
    button().setEnabled(false);  // highlighted: the picture stays
    EXPECT_EQ(shown(), "p_Click");
    // The new disabled picture is set while p_Click is on show and becomes visible only after the
    // highlight is dropped: the button is disabled by then, so q_default appears, and p_default
    // follows when it is enabled.
    button().setDisableImage(Image::Named("q_default", dir_.path()));
    button().highlight(false);
    EXPECT_EQ(shown(), "q_default");
    button().setEnabled(true);
    EXPECT_EQ(shown(), "p_default");
}

// One title call fills two titles: the normal one takes the given colour, the alternate one has
// the same text in white. The font is set beforehand and is carried into the title.
TEST_F(HoverButtonTest, TitlesCursorAndTrackingArea) {
    button().setFont(appkit::Font::SystemFont(15));
    button().updateButtonTitleWithString("Connect", Color{0, 150, 255});
    EXPECT_EQ(button().attributedTitle().text, "Connect");
    EXPECT_EQ(button().attributedTitle().color, (Color{0, 150, 255}));
    EXPECT_EQ(button().attributedTitle().font.pointSize, 15);
    EXPECT_EQ(button().attributedAlternateTitle().color, Color::White());
    EXPECT_EQ(button().attributedAlternateTitle().text, "Connect");

    // Without a cursor of its own the button answers nullopt, which differs from naming the arrow.
    EXPECT_EQ(button().cursorAt(appkit::Point{5, 5}), std::nullopt);
    button().setCursor(appkit::Cursor::PointingHandCursor());
    EXPECT_EQ(button().cursorAt(appkit::Point{5, 5}), appkit::Cursor::PointingHandCursor());
    // The arrow is set first so that the hand found afterwards can have come from the pointer move
    // alone.
    appkit::Cursor::ArrowCursor().set();
    ui::testing::PointerMove(button().widget(), 6, 6);
    EXPECT_EQ(appkit::Cursor::Current(), appkit::Cursor::PointingHandCursor());

    // Each update replaces the area, which covers the new bounds.
    button().setFrame(MakeRect(0, 0, 120, 40));
    button().setFrame(MakeRect(0, 0, 100, 36));
    // Two frame changes leave one tracking area, of 100 by 36. If the old areas were kept, one
    // pointer move could be reported several times.
    ASSERT_EQ(button().trackingAreas().size(), 1u);
    EXPECT_EQ(button().trackingAreas()[0]->rect(), MakeRect(0, 0, 100, 36));

    button().toolTip("tip");
    EXPECT_EQ(button().toolTip(), "tip");
}

// No folder is passed here, so the pictures are looked up among the built resources. Unlike the
// made-up q set, these prefixes must each have a hover picture.
TEST_F(ControlsTest, TheProgramsButtonLooksAreThere) {
    for (const char* prefix : {"btn_Auth_positive", "btn_Auth_Secondary", "btn_Auth_negative", "btn_positive",
                               "btn_Secondary", "btn_research", "btn_share"}) {
        SCOPED_TRACE(prefix);
        CKHoverButton b;
        b.setStateImagesWithPrefixName(prefix);
        EXPECT_FALSE(b.normalImage().isNull());
        EXPECT_FALSE(b.alternateImage().isNull());
        EXPECT_FALSE(b.mouseOverImage().isNull());
    }
    EXPECT_FALSE(Image::Named("icon_connection_default").isNull());
    EXPECT_FALSE(Image::Named("icon_connection_Click").isNull());
}

// The keys are read from the English table itself, so a key added there is checked without
// touching this test.
TEST_F(ControlsTest, EveryKeyHasAnEnglishAndAChineseText) {
    const std::string table = velkaro::testkit::readFile(BuiltResourceFolder() + "/en.lproj/Controls.strings");
    std::vector<std::string> keys;
    // The search stops at the opening quote of a key. With that quote at 10 and the closing one at
    // 20, the key starts at 11 and has 20 - 10 - 1 = 9 characters. The next search starts at pos +
    // 1, otherwise it would find the same quote forever.
    for (std::size_t pos = table.find("\"VELKARO_"); pos != std::string::npos; pos = table.find("\"VELKARO_", pos + 1)) {
        keys.push_back(table.substr(pos + 1, table.find('"', pos + 1) - pos - 1));
    }
    // A missing or unreadable table would give no keys, and the loops below would then pass
    // without checking anything.
    EXPECT_GE(keys.size(), 80u);
    std::map<std::string, std::string> english;
    // The English texts are collected before the language changes, because the same lookup answers
    // in Chinese from the next line on.
    for (const std::string& key : keys) english[key] = appkit::LocalizedString(key);
    appkit::SetLanguageOverride("zh-Hans");
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        // A lookup that gives back the key itself counts as a missing text.
        EXPECT_NE(english[key], key);
        const std::string chinese = appkit::LocalizedString(key);
        EXPECT_NE(chinese, key);
        EXPECT_FALSE(chinese.empty());
    }
    // The override reaches beyond this test, and others here compare with English words such as
    // "Password", so it is put back.
    appkit::SetLanguageOverride("en");
    EXPECT_EQ(appkit::LocalizedString("VELKARO_ST_ACONNECTAUTH_INFO_MESSAGE"), "Password");
}

// The inner field runs from 4, 3 to 236, 31 inside a view of 240 by 34. That leaves a margin on
// which the outer view can draw its frame, and the line edit's own frame is switched off. The cell
// class is named by a dynamic property, so the loader has to look the class up by that name.
const char* kPasswordForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>PasswordPanel</class>
 <widget class="ASecureTextFieldView" name="secureTextFieldView">
  <property name="geometry"><rect><x>0</x><y>0</y><width>240</width><height>34</height></rect></property>
  <widget class="SecureTextField" name="messageLabel">
   <property name="geometry"><rect><x>4</x><y>3</y><width>232</width><height>28</height></rect></property>
   <property name="frame"><bool>false</bool></property>
   <property name="cellClass" stdset="0"><string>QXMVerticallyCenteredSecureTextFieldCell</string></property>
  </widget>
 </widget>
 <customwidgets>
  <customwidget><class>ASecureTextFieldView</class><extends>QWidget</extends><container>1</container></customwidget>
  <customwidget><class>SecureTextField</class><extends>QLineEdit</extends></customwidget>
 </customwidgets>
</ui>
)";

TEST_F(ControlsTest, PasswordFieldFrameShowsEditing) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("PasswordPanel.ui"), kPasswordForm));
    std::unique_ptr<appkit::View> view(appkit::LoadViewFromNib("PasswordPanel", dir.path()));
    // The cast proves that the loader made the registered class and not a plain view for the
    // form's top widget.
    auto* field = dynamic_cast<ASecureTextFieldView*>(view.get());
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->messageLabel(), nullptr);
    // The form holds no placeholder, so this text has to be filled in while the view is loaded.
    EXPECT_EQ(field->messageLabel()->placeholderString(), "Password");
    EXPECT_NE(dynamic_cast<QXMVerticallyCenteredSecureTextFieldCell*>(field->messageLabel()->cell()), nullptr);
    EXPECT_EQ(field->messageLabel()->lineEdit()->echoMode(), QLineEdit::Password);

    EXPECT_FALSE(field->onEdit());
    // Grey marks the resting frame. The corners 0, 0 and 239, 33 are the first and last pixel of a
    // 240 by 34 view, so a frame drawn one point too large or too small shows up here.
    EXPECT_EQ(pixel(*field, 0, 0), QColor(199, 199, 199));
    EXPECT_EQ(pixel(*field, 239, 33), QColor(199, 199, 199));
    // The pixel check right after it also shows that no other call is needed to change the frame's
    // colour.
    field->setOnEdit(true);
    EXPECT_EQ(pixel(*field, 0, 0), QColor(121, 162, 203));
    EXPECT_EQ(pixel(*field, 120, 33), QColor(121, 162, 203));
    EXPECT_NE(pixel(*field, 120, 1), QColor(121, 162, 203));  // one point only
}

// The cell centres one line of text by shrinking the frame it is given, equally at the top and
// bottom.
TEST_F(ControlsTest, CentredCellInsets) {
    const appkit::Font font = appkit::Font::SystemFont(13);
    // In AppKit the descender is negative, so subtracting it adds the part below the baseline: 12
    // and -3 would give a height of 15.
    const double textHeight = font.ascender() - font.descender();
    // The vertical inset is half of the spare height, rounded down, less a minimum of 3 with a
    // border and 1 without, and not below 0. For 7 spare points with a border, 3.5 becomes 3 and
    // the inset 0; for 5 without one, 2.5 becomes 2 and the inset 1. The horizontal inset is 2
    // with a border and 1 without.
    struct Case {
        bool bordered;
        double height;
        double horizontal;
        double vertical;
    } cases[] = {
        {true, 10, 2, 0},
        {false, 10, 1, 0},
        {true, textHeight + 40, 2, 17},  // offset 20, less the minimum top of 3
        {false, textHeight + 40, 1, 19},
        {true, textHeight + 7, 2, 0},    // offset 3 equals the minimum
        {false, textHeight + 5, 1, 1},
    };
    appkit::SecureTextField field(MakeRect(0, 0, 200, 30));
    field.setFont(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bordered) + " " + std::to_string(c.height));
        auto cell = std::make_unique<QXMVerticallyCenteredSecureTextFieldCell>();
        // The field takes over the cell two lines below, so this plain pointer is what the test
        // keeps for its questions. It is valid until the next round sets another cell.
        QXMVerticallyCenteredSecureTextFieldCell* raw = cell.get();
        field.setCell(std::move(cell));
        raw->setBordered(c.bordered);
        const appkit::Rect frame = MakeRect(10, 20, 100, c.height);
        // The insets count twice in the size. With 2 and 17 the frame at 10, 20 that is 100 wide
        // becomes one at 12, 37 that is 96 wide and 34 lower.
        const appkit::Rect expected = MakeRect(10 + c.horizontal, 20 + c.vertical, 100 - 2 * c.horizontal, c.height - 2 * c.vertical);
        EXPECT_EQ(raw->adjustedFrame(frame), expected);
        // Editing, selecting and drawing must all use the same rectangle; if one of them differed,
        // the text would jump when the field gains or loses the focus.
        raw->editWithFrame(frame);
        EXPECT_EQ(raw->textRect(), expected);
        raw->selectWithFrame(frame);
        EXPECT_EQ(raw->textRect(), expected);
        raw->drawInteriorWithFrame(frame);
        EXPECT_EQ(raw->textRect(), expected);
    }
}

// A view made in code starts with the grey 209, while one loaded from a form has no colour until
// somebody sets it. The fixed height starts at 0 on both roads.
TEST_F(ControlsTest, ColouredView) {
    ComView made(MakeRect(0, 0, 20, 20));
    EXPECT_EQ(made.backgroundColor(), (Color{209, 209, 209}));
    EXPECT_EQ(made.fixedHeight(), 0u);
    EXPECT_EQ(pixel(made, 10, 10), QColor(209, 209, 209));
    made.setBackgroundColor(Color{1, 2, 3});
    EXPECT_EQ(pixel(made, 10, 10), QColor(1, 2, 3));
    made.setFixedHeight(44);
    EXPECT_EQ(made.fixedHeight(), 44u);

    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("Plain.ui"), R"(<ui version="4.0"><widget class="ComView" name="c">
      <property name="geometry"><rect><x>0</x><y>0</y><width>20</width><height>20</height></rect></property></widget>
      <customwidgets><customwidget><class>ComView</class><extends>QWidget</extends></customwidget></customwidgets></ui>)"));
    std::unique_ptr<appkit::View> loaded(appkit::LoadViewFromNib("Plain", dir.path()));
    auto* com = dynamic_cast<ComView*>(loaded.get());
    ASSERT_NE(com, nullptr);
    // Here nullopt means that no colour is set, which is not the same as the grey of the
    // constructor.
    EXPECT_EQ(com->backgroundColor(), std::nullopt);
    EXPECT_EQ(com->fixedHeight(), 0u);
}

// Covers the pointer's effect on the label first, then which addresses a click hands on.
TEST_F(ControlsTest, LinkLabelHoversAndOpensWebAddressesOnly) {
    MouseView link(MakeRect(0, 0, 200, 24));
    link.widget()->show();  // enters a window: a tracking rectangle
    ASSERT_EQ(link.trackingAreas().size(), 1u);
    link.setOpenUrl("https://downloads.example.invalid/client");

    ui::testing::PointerEnter(link.widget(), 5, 5);
    EXPECT_EQ(link.mouseStateFlag(), 1);
    EXPECT_EQ(appkit::Cursor::Current(), appkit::Cursor::PointingHandCursor());
    // Grabbing the widget paints it straight away, and that painting is what takes the flag from 1
    // to 0.
    link.widget()->grab();
    EXPECT_EQ(link.mouseStateFlag(), 0);  // drawing the underlined look clears the flag
    ui::testing::PointerLeave(link.widget());
    // Leaving restores the arrow although the flag is already 0, so the cursor must not be made to
    // depend on the flag.
    EXPECT_EQ(appkit::Cursor::Current(), appkit::Cursor::ArrowCursor());

    struct Case {
        const char* url;
        // Web addresses with http or https are opened. An empty text, a word without a scheme and
        // a file address are dropped silently.
        bool opened;
    } cases[] = {{"https://downloads.example.invalid/client", true}, {"", false}, {"Unknown", false},
                 {"file:///etc/passwd", false}, {"http://192.0.2.1/get", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Emptied for each case, so the count below is the work of this one click.
        ui::testing::ClearOpenedUrls();
        link.setOpenUrl(c.url);
        QTest::mouseClick(link.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        const auto opened = ui::testing::OpenedUrls();
        // An ASSERT, because the next step reads the first element and must not do so on an empty
        // list.
        ASSERT_EQ(opened.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(opened[0], QString(c.url).toStdWString());
        }
    }
}

// The child starts as a 20 by 20 square and takes the parent's whole area at once, with no
// separate layout call in between.
TEST_F(ControlsTest, AlignToSuperViewPinsAllFourEdges) {
    appkit::View root(MakeRect(0, 0, 300, 200));
    auto* child = new appkit::View(MakeRect(10, 10, 20, 20));
    root.addSubview(child);
    alignToSuperView(child);
    EXPECT_FALSE(child->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(child->frame(), MakeRect(0, 0, 300, 200));
    // Shrinking the parent shows that the edges are bound by constraints and were not merely
    // copied as a frame once.
    root.setFrame(MakeRect(0, 0, 120, 80));
    EXPECT_EQ(child->frame(), MakeRect(0, 0, 120, 80));
    // One constraint for each edge, held by the parent; the resize has added none.
    EXPECT_EQ(root.constraints().size(), 4u);

    // A view without a parent has nothing to be pinned to. It keeps its frame and its autoresizing
    // flag, and a null view is accepted without effect.
    appkit::View alone(MakeRect(1, 2, 3, 4));
    alignToSuperView(&alone);
    alignToSuperView(nullptr);
    EXPECT_TRUE(alone.translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(alone.frame(), MakeRect(1, 2, 3, 4));
}

// Works on bytes, so a character of several bytes is repeated whole as long as the caller passes
// it whole. A count of 0 or less gives an empty text.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The limit counts UTF-16 units and not bytes or visible characters. The emoji takes 4 bytes but 2
// units, so it fits a limit of 2 and not 1, and "a" with it makes 3. A limit of -1 means none,
// while 0 admits the empty text alone.
TEST(InputFormatters, LengthLimit) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    struct Case {
        int32_t limit;
        std::string text;
        bool accepted;
    } cases[] = {{-1, repeat("x", 1000), true}, {5, "12345", true}, {5, "123456", false}, {0, "", true}, {0, "a", false},
                 {2, emoji, true}, {1, emoji, false}, {3, "a" + emoji, true}, {3, emoji + emoji, false},
                 {100, repeat("a", 100), true}, {100, repeat("a", 101), false}, {2, "\xE4\xB8\xAD\xE6\x96\x87", true}};
    for (const Case& c : cases) {
        // The trace keeps the first 12 bytes, so the texts of a thousand letters do not flood a
        // failure message.
        SCOPED_TRACE(std::to_string(c.limit) + " " + c.text.substr(0, 12));
        TextLengthLimitFormatter f;
        f.setMaxLength(c.limit);
        EXPECT_EQ(f.isPartialStringValid(c.text), c.accepted);
    }
    TextLengthLimitFormatter made;
    EXPECT_EQ(made.maxLength(), -1);
    // This test does not use the fixture, so it registers the classes itself before asking for one
    // by name. The object made that way must start unlimited, just like the one built directly.
    RegisterCommonUIKIT();
    appkit::Coder coder(nullptr, "TextLengthLimitFormatter");
    std::unique_ptr<appkit::Object> loaded(appkit::MakeObject("TextLengthLimitFormatter", coder));
    ASSERT_NE(dynamic_cast<TextLengthLimitFormatter*>(loaded.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TextLengthLimitFormatter*>(loaded.get())->maxLength(), -1);
}

// The text is judged character by character: signs, spaces, tabs, points and characters beyond
// ASCII are refused, wherever they stand. Leading zeros are fine, and the empty text must pass or
// the field could not be cleared.
TEST(InputFormatters, OnlyNumbers) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"", true},     {"0", true},     {"007", true},  {"12345", true}, {"123456", false}, {"+1", false},
                 {"-1", false},  {" 1", false},   {"1 2", false}, {"1 ", false},   {"1a", false},     {"1.5", false},
                 {"\xD9\xA1", false}, {"1\t", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OnlyNumberFormatter f;
        f.setMaxLength(5);
        EXPECT_EQ(f.isPartialStringValid(c.text), c.accepted);
    }
    // Forty nines are far beyond a 64-bit integer, so the check must not go through a number
    // conversion.
    OnlyNumberFormatter unlimited;
    EXPECT_TRUE(unlimited.isPartialStringValid(repeat("9", 40)));  // not limited in value
}

// Each occurrence of an exception text counts as one character towards the limit of 4. In "ababcc"
// the parts ab, ab, c and c make 4, although the text has 6 letters. Despite the class name,
// digits are not required.
TEST(InputFormatters, NumbersWithExceptionCharacters) {
    struct Case {
        std::vector<std::string> exceptions;
        const char* text;
        bool accepted;
    } cases[] = {{{"**"}, "**12", true},      // "**" counts as one
                 {{"**"}, "***12", true},     // "0*12" is four
                 {{"**"}, "***123", false},   // "0*123" is five
                 {{}, "abcd", true},          // any character may be typed
                 {{}, "abcde", false},
                 {{"ab", "c"}, "ababcc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NumberFormatterWithExceptionCharactors f;
        f.setMaxLength(4);
        f.setExceptionChars(c.exceptions);
        EXPECT_EQ(f.isPartialStringValid(c.text), c.accepted);
    }
}

// The order of the exception list matters: "+1-2" is refused with the plus listed first and
// accepted with the minus first, while "1-2" passes with the plus first. A second plus is refused
// in both orders, and without a listed plus even "+12" fails.
TEST(InputFormatters, PhoneNumbersTakeOnePlusSign) {
    struct Case {
        std::vector<std::string> exceptions;
        const char* text;
        bool accepted;
    } cases[] = {
        {{"+", "-"}, "+12", true},   {{"+", "-"}, "+1+2", false}, {{"+", "-"}, "+1-2", false}, {{"+", "-"}, "1-2", true},
        {{"-", "+"}, "+1-2", true},  {{"-", "+"}, "+1+2", false}, {{"+", "-"}, "++", false},   {{"+", "-"}, "", true},
        {{"+", "-"}, " +12", false}, {{"+", "-"}, "+ 12", false}, {{}, "+12", false},          {{}, "12", true},
        {{"+"}, "+123456", false},  // six after the plus is taken as a digit
        {{"+"}, "+1234", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PhoneNumberFormatter f;
        // The two cases with a single exception are those that test the length, with a limit of 5:
        // "+1234" just fits. The others run unlimited, so that a refusal there comes from the
        // characters.
        f.setMaxLength(c.exceptions.size() == 1 ? 5 : -1);
        f.setExceptionChars(c.exceptions);
        EXPECT_EQ(f.isPartialStringValid(c.text), c.accepted);
    }
}

// Here the filters act through a real line edit, where each edit is judged by the text it would
// lead to.
TEST_F(ControlsTest, AFieldWithAFilterRefusesAndBeepsPerEdit) {
    appkit::TextField field(MakeRect(0, 0, 200, 24));
    auto phone = std::make_shared<PhoneNumberFormatter>();
    phone->setExceptionChars({"+", "-"});
    field.setFormatter(phone);
    field.widget()->show();
    field.widget()->setFocus();
    // The counter runs on through the whole process, so the test compares differences and not
    // totals.
    const int before = appkit::BeepCount();
    // The second plus, the minus and the space are refused with one beep each, while the digits
    // around them go in. That makes "+1234" and 3 beeps.
    QTest::keyClicks(field.lineEdit(), "+1+2-3 4");
    EXPECT_EQ(field.stringValue(), "+1234");
    EXPECT_EQ(appkit::BeepCount(), before + 3);

    appkit::TextField search(MakeRect(0, 0, 200, 24));
    auto limit = std::make_shared<TextLengthLimitFormatter>();
    limit->setMaxLength(100);
    search.setFormatter(limit);
    // A paste is one edit: it is refused as a whole, not cut to 100, and beeps once. The 100
    // letters then fit, and the "b" after them brings the second beep, 5 in all.
    search.lineEdit()->insert(QString(101, QLatin1Char('a')));  // a paste of 101
    EXPECT_EQ(search.stringValue(), "");
    search.lineEdit()->insert(QString(100, QLatin1Char('a')));
    search.lineEdit()->insert("b");
    EXPECT_EQ(search.stringValue(), repeat("a", 100));
    EXPECT_EQ(appkit::BeepCount(), before + 5);
}

// The controls in one window, as a person sees them.
TEST_F(ControlsTest, CommonControlsWindow) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("PasswordPanel.ui"), kPasswordForm));
    ComView window(MakeRect(0, 0, 560, 250));
    window.setBackgroundColor(Color{199, 229, 249});

    struct Look {
        const char* prefix;
        const char* title;
        Color colour;
    } looks[] = {{"btn_Auth_positive", "Connect", {0, 150, 255}},
                 {"btn_Auth_Secondary", "Cancel", {102, 102, 102}},
                 {"btn_Auth_negative", "Disconnect", {249, 101, 101}}};
    // Columns: normal, hover, highlighted (pressed look), disabled.
    std::vector<CKHoverButton*> buttons;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The last button starts at 10 + 3 * 135 = 415 and 10 + 2 * 46 = 102, so it ends at
            // 535, 138, inside the window and above the password fields at 160.
            auto* b = new CKHoverButton(MakeRect(10 + col * 135, 10 + row * 46, 120, 36));
            b->setStateImagesWithPrefixName(looks[row].prefix);
            b->setFont(appkit::Font::SystemFont(14));
            b->updateButtonTitleWithString(looks[row].title, looks[row].colour);
            window.addSubview(b);
            buttons.push_back(b);
            if (col == 2) b->highlight(true);
            if (col == 3) b->setEnabled(false);
        }
    }
    window.widget()->show();
    // The list is filled row by row, so row * 4 + 1 picks the hover column: buttons 1, 5 and 9.
    for (int row = 0; row < 3; ++row) ui::testing::PointerEnter(buttons[row * 4 + 1]->widget(), 5, 5);

    // The form is loaded twice because each load gives a separate view; one rests while the other
    // shows the editing frame.
    auto idle = std::unique_ptr<appkit::View>(appkit::LoadViewFromNib("PasswordPanel", dir.path()));
    auto editing = std::unique_ptr<appkit::View>(appkit::LoadViewFromNib("PasswordPanel", dir.path()));
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(editing, nullptr);
    idle->setFrame(MakeRect(10, 160, 240, 34));
    editing->setFrame(MakeRect(280, 160, 240, 34));
    // The window takes ownership, so the smart pointer must let go or the view would be deleted
    // twice.
    window.addSubview(idle.release());
    // The cast is unchecked; the form names this class for its top widget, and the password field
    // test proves that the loader makes it.
    auto* edit = static_cast<ASecureTextFieldView*>(editing.release());
    window.addSubview(edit);
    edit->setOnEdit(true);
    edit->messageLabel()->setStringValue("secret");

    auto* link = new MouseView(MakeRect(10, 210, 300, 24));
    link->setOpenUrl("https://downloads.example.invalid");
    window.addSubview(link);

    const std::string path = ui::testing::ScreenshotWidget(window.widget(), "CommonControls");
    ASSERT_FALSE(path.empty());
    // Read after the screenshot, so these are the pictures the buttons had when it was taken. The
    // disabled button has no picture of its own and shows the default one.
    EXPECT_EQ(buttons[1]->image().name(), "btn_Auth_positive_Glide");
    EXPECT_EQ(buttons[2]->image().name(), "btn_Auth_positive_Click");
    EXPECT_EQ(buttons[3]->image().name(), "btn_Auth_positive_default");
}

}  // namespace
