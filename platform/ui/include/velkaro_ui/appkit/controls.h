#pragma once
// Controls of the AppKit side: buttons drawn from pictures with a coloured title, and text fields (plain
// and secure) with a cell that places their text, a formatter that decides each edit and a delegate told
// of editing. Interface files name them "Button", "TextField" and "SecureTextField"; a button's dynamic
// properties "image" and "alternateImage" name pictures of the main bundle, a text field's "formatterClass"
// and "cellClass" name registered classes to make for it.
//
// Everything here runs on the GUI thread.
#include <functional>
#include <memory>
#include <string>

#include "velkaro_ui/appkit/formatter.h"
#include "velkaro_ui/appkit/view.h"

class QLineEdit;

namespace appkit {

// Sounds the alert (nothing audible on the offscreen platform) and counts it.
VELKARO_UI_API void Beep();
// Alerts sounded in this process so far.
VELKARO_UI_API int BeepCount();

enum class TextAlignment { Left, Center, Right };

// A text with its look.
struct AttributedString {
    std::string text;
    Color color;
    Font font = Font::SystemFont(13);
    TextAlignment alignment = TextAlignment::Center;
};

class ButtonWidget;

// A push button: it shows its image (the alternate image while pressed, when there is one) and its title
// over it (the alternate title while pressed, when there is one). Tab and Shift+Tab reach it (a click does not
// give it the keyboard); while it has the keyboard it wears a plain ring and Space, Return or keypad Enter
// click it. A key typed elsewhere never presses it.
class VELKARO_UI_API Button : public View {
public:
    explicit Button(const Rect& frame = {});
    explicit Button(Coder& coder);

    std::string title() const;
    // A plain title keeps the colour, font and alignment of the attributed one.
    void setTitle(const std::string& text);
    AttributedString attributedTitle() const;
    void setAttributedTitle(const AttributedString& title);
    AttributedString attributedAlternateTitle() const;
    void setAttributedAlternateTitle(const AttributedString& title);

    Image image() const;
    void setImage(const Image& image);
    Image alternateImage() const;
    void setAlternateImage(const Image& image);
    // The picture drawn now: the alternate image while pressed (when there is one), else the image.
    Image shownImage() const;
    bool isPressed() const;

    bool isEnabled() const;
    virtual void setEnabled(bool enabled);
    Font font() const;
    void setFont(const Font& font);
    // Without a picture a bordered button draws a plain bezel.
    bool isBordered() const;
    void setBordered(bool bordered);

    // Runs when the button is clicked (released over it while enabled).
    void setAction(std::function<void(Button&)> action);
    // Clicks the button as the user would (nothing when it is disabled).
    void performClick();

    // Takes the pictures named by the "image" and "alternateImage" properties of the interface file.
    void awakeFromNib() override;

    // The ring's colours: a dark outer line with a white one inside it, plain on light and on filled buttons.
    static constexpr Color kFocusRingOuter{0, 60, 150};
    static constexpr Color kFocusRingInner{255, 255, 255};

protected:
    void drawFocusRing() override;

private:
    ButtonWidget* button() const;
};

class TextField;

// Told of the user's editing of a field.
class VELKARO_UI_API TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // The first edit since the field took the focus.
    virtual void controlTextDidBeginEditing(TextField&) {}
    // Every edit the field accepted.
    virtual void controlTextDidChange(TextField&) {}
    // Editing ended (Return, or the field lost the focus) after it began.
    virtual void controlTextDidEndEditing(TextField&) {}
    // The formatter refused an edit the user made: the field beeps and keeps its text (put back only after this
    // call, so the field's text is not to be read here).
    virtual void controlDidFailToValidatePartialString(TextField&) {}
};

// Places a field's text: the field gives the cell its bounds for editing, selecting and drawing, and the
// rectangle each operation passes on is where the text goes.
class VELKARO_UI_API TextFieldCell : public Object {
public:
    TextFieldCell() = default;
    explicit TextFieldCell(Coder&) {}

    bool isBordered() const;
    void setBordered(bool bordered);
    // The field's font (the system font of 13 points without a field).
    Font font() const;

    // The platform's operations: the text goes into frame.
    virtual void editWithFrame(const Rect& frame);
    virtual void selectWithFrame(const Rect& frame);
    virtual void drawInteriorWithFrame(const Rect& frame);
    // Where the last of them put the text.
    Rect textRect() const { return textRect_; }
    TextField* controlView() const { return field_; }

private:
    friend class TextField;
    void place(const Rect& r);
    TextField* field_ = nullptr;
    bool bordered_ = false;
    Rect textRect_;
};

// The cell of a secure field.
class VELKARO_UI_API SecureTextFieldCell : public TextFieldCell {
public:
    SecureTextFieldCell() = default;
    explicit SecureTextFieldCell(Coder& c) : TextFieldCell(c) {}
};

// A one-line text field.
class VELKARO_UI_API TextField : public View {
public:
    explicit TextField(const Rect& frame = {});
    explicit TextField(Coder& coder);
    ~TextField() override;

    std::string stringValue() const;
    // Sets the text as it is: the formatter is not asked and nothing beeps.
    void setStringValue(const std::string& text);
    std::string placeholderString() const;
    void setPlaceholderString(const std::string& text);

    Formatter* formatter() const { return formatter_.get(); }
    void setFormatter(std::shared_ptr<Formatter> formatter);
    // Not owned; null for none.
    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    // A field that is not editable takes no keyboard focus (as a label).
    bool isEditable() const;
    void setEditable(bool editable);
    bool isBordered() const;
    void setBordered(bool bordered);
    Font font() const;
    void setFont(const Font& font);
    void setTextColor(const Color& color);

    TextFieldCell* cell() const { return cell_.get(); }
    // Null gives the field its default cell back.
    void setCell(std::unique_ptr<TextFieldCell> cell);

    // Makes the formatter and the cell that the interface file names.
    void awakeFromNib() override;

    QLineEdit* lineEdit() const;

protected:
    TextField(Coder& coder, bool secure);
    TextField(const Rect& frame, bool secure);
    void sizeDidChange() override;

private:
    void init(bool secure);
    void takeFocusWhenEditable();
    std::unique_ptr<TextFieldCell> defaultCell() const;
    std::shared_ptr<Formatter> formatter_;
    TextFieldDelegate* delegate_ = nullptr;
    std::unique_ptr<TextFieldCell> cell_;
    bool secure_ = false;
    bool editing_ = false;
    bool programmatic_ = false;
    Font font_ = Font::SystemFont(13);
};

// A text field that shows its text as dots (and does not copy it out).
class VELKARO_UI_API SecureTextField : public TextField {
public:
    explicit SecureTextField(const Rect& frame = {}) : TextField(frame, true) {}
    explicit SecureTextField(Coder& coder) : TextField(coder, true) {}
};

}  // namespace appkit
