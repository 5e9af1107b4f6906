#pragma once
// Choices and styled labels of the AppKit side: radio cells grouped in a matrix of rows and columns (one
// selected at a time), check boxes, and labels whose text carries coloured, re-fonted ranges. Interface
// files name them "Matrix" (a container of "ButtonCell" children), "ButtonCell", "CheckBox" and "Label".
//
// Everything here runs on the GUI thread.
#include <cstddef>
#include <string>
#include <vector>

#include "velkaro_ui/appkit/controls.h"

namespace appkit {

// Control states as AppKit numbers them.
constexpr int ControlStateValueOff = 0;
constexpr int ControlStateValueOn = 1;

// A text with a base look and ranges (byte offsets into the UTF-8 text) drawn in their own colour and font.
// Where ranges overlap, the one added last wins.
struct VELKARO_UI_API AttributedText {
    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;
        Color color;
        Font font;
    };
    std::string text;
    Color color;
    Font font = Font::SystemFont(13);
    TextAlignment alignment = TextAlignment::Left;
    std::vector<Range> ranges;

    // Adds a range; false, adding nothing, when it is empty, reaches past the text or cuts a character.
    bool addAttributes(std::size_t location, std::size_t length, const Color& color, const Font& font);
    // Adds a range over the first occurrence of part; false when part is empty or does not occur.
    bool addAttributesToFirst(const std::string& part, const Color& color, const Font& font);
};

// A choice with a title, on or off: the radio cell and the check box.
class VELKARO_UI_API TitledChoice : public View {
public:
    std::string title() const;
    void setTitle(const std::string& title);
    // The title's text, colour and font (its alignment is not used).
    void setAttributedTitle(const AttributedString& title);
    AttributedString attributedTitle() const;
    int state() const;
    void setState(int state);
    // Clicks the choice as the user would.
    void performClick();

protected:
    using View::View;
    void drawFocusRing() override;
};

// A radio cell: a round choice with a title. In a Matrix only one cell is on.
class VELKARO_UI_API ButtonCell : public TitledChoice {
public:
    explicit ButtonCell(const Rect& frame = {});
    explicit ButtonCell(Coder& coder);
};

// Radio cells laid out in rows and columns: cells with the same top edge form a row, ordered left to right;
// rows are ordered top to bottom. Loaded from an interface file it takes its ButtonCell children.
class VELKARO_UI_API Matrix : public View {
public:
    explicit Matrix(const Rect& frame = {});
    explicit Matrix(Coder& coder);
    ~Matrix() override;

    // Adds a cell (the matrix takes it as a subview) and lays the cells out again.
    void addCell(ButtonCell* cell);
    std::vector<ButtonCell*> cells() const;
    std::size_t numberOfRows() const { return rows_.size(); }
    std::size_t numberOfColumns() const;
    // Null outside the matrix.
    ButtonCell* cellAtRow(std::size_t row, std::size_t column) const;
    // Turns that cell on and the others off; false, changing nothing, outside the matrix.
    bool selectCellAtRow(std::size_t row, std::size_t column);
    // The row and column of the cell that is on, -1 when none is.
    int selectedRow() const;
    int selectedColumn() const;
    ButtonCell* selectedCell() const;

    void awakeFromNib() override;

private:
    void arrange(std::vector<ButtonCell*> cells);
    bool locate(const ButtonCell* cell, int& row, int& column) const;
    std::vector<std::vector<ButtonCell*>> rows_;
    QObject* group_ = nullptr;
};

// A check box with a title.
class VELKARO_UI_API CheckBox : public TitledChoice {
public:
    explicit CheckBox(const Rect& frame = {});
    explicit CheckBox(Coder& coder);
};

class LabelWidget;

// A label showing plain or attributed text, wrapped at word boundaries when it is wider than the label. The
// text is shown as it stands: markup in it is not read.
class VELKARO_UI_API Label : public View {
public:
    explicit Label(const Rect& frame = {});
    explicit Label(Coder& coder);
    std::string stringValue() const;
    // Plain text in the label's current colour and font, without ranges.
    void setStringValue(const std::string& text);
    AttributedText attributedStringValue() const;
    void setAttributedStringValue(const AttributedText& text);

private:
    LabelWidget* label() const;
};

}  // namespace appkit
