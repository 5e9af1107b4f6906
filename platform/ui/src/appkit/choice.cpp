// Radio matrices, check boxes and attributed labels over QRadioButton, QCheckBox and QLabel.
#include "velkaro_ui/appkit/choice.h"

#include <algorithm>
#include <map>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "view_internal.h"

namespace appkit {

namespace {

bool isCharStart(const std::string& s, std::size_t i) {
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// The look of a titled choice's title, whichever button shows it.
class TitleLook {
public:
    virtual ~TitleLook() = default;
    virtual void apply(const AttributedString& t) = 0;
    virtual AttributedString current() const = 0;
};

// A titled choice that keeps the look of its title.
template <class Base>
class TitledWidget : public detail::ViewWidget<Base>, public TitleLook {
public:
    using detail::ViewWidget<Base>::ViewWidget;
    AttributedString look{"", Color{0, 0, 0}};

    void apply(const AttributedString& t) override {
        look = t;
        this->setText(QString::fromStdString(t.text));
        this->setFont(detail::ToQFont(t.font));
        QPalette p = this->palette();
        p.setColor(QPalette::WindowText, detail::ToQColor(t.color));
        p.setColor(QPalette::ButtonText, detail::ToQColor(t.color));
        this->setPalette(p);
    }
    AttributedString current() const override {
        AttributedString t = look;
        t.text = this->text().toStdString();
        return t;
    }
};

using RadioWidget = TitledWidget<QRadioButton>;
using CheckWidget = TitledWidget<QCheckBox>;

QString span(const std::string& text, const Color& c, const Font& f) {
    const QFont q = detail::ToQFont(f);
    QString family = q.family().toHtmlEscaped();
    family.replace('\'', "&#39;");
    return QStringLiteral("<span style=\"color:%1; font-size:%2px; font-family:'%3';\">%4</span>")
        .arg(detail::ToQColor(c).name())
        .arg(q.pixelSize())
        .arg(family)
        .arg(QString::fromStdString(text).toHtmlEscaped().replace('\n', "<br/>"));
}

}  // namespace

// ---- attributed text

bool AttributedText::addAttributes(std::size_t location, std::size_t length, const Color& c, const Font& f) {
    if (length == 0 || location > text.size() || length > text.size() - location) return false;
    if (!isCharStart(text, location) || !isCharStart(text, location + length)) return false;
    ranges.push_back(Range{location, length, c, f});
    return true;
}

bool AttributedText::addAttributesToFirst(const std::string& part, const Color& c, const Font& f) {
    if (part.empty()) return false;
    const std::size_t at = text.find(part);
    return at != std::string::npos && addAttributes(at, part.size(), c, f);
}

class LabelWidget : public detail::ViewWidget<QLabel> {
public:
    using detail::ViewWidget<QLabel>::ViewWidget;
    AttributedText value;

    void render() {
        const std::string& s = value.text;
        // Each byte's range: the last range that covers it, -1 for the base look.
        std::vector<int> owner(s.size(), -1);
        for (std::size_t r = 0; r < value.ranges.size(); ++r) {
            const auto& rg = value.ranges[r];
            for (std::size_t i = rg.location; i < rg.location + rg.length && i < s.size(); ++i) owner[i] = static_cast<int>(r);
        }
        QString html;
        for (std::size_t i = 0; i < s.size();) {
            std::size_t j = i;
            while (j < s.size() && owner[j] == owner[i]) ++j;
            const int o = owner[i];
            html += o < 0 ? span(s.substr(i, j - i), value.color, value.font)
                          : span(s.substr(i, j - i), value.ranges[o].color, value.ranges[o].font);
            i = j;
        }
        setTextFormat(Qt::RichText);
        // A text longer than the label's width goes on the next line instead of being cut off.
        setWordWrap(true);
        setText(html);
        Qt::Alignment a = Qt::AlignVCenter;
        a |= value.alignment == TextAlignment::Left ? Qt::AlignLeft
             : value.alignment == TextAlignment::Right ? Qt::AlignRight
                                                        : Qt::AlignHCenter;
        setAlignment(a);
    }
};

// ---- titled choices

namespace {
QAbstractButton* button(const View* v) { return static_cast<QAbstractButton*>(v->widget()); }
TitleLook* look(const View* v) { return dynamic_cast<TitleLook*>(v->widget()); }
}  // namespace

std::string TitledChoice::title() const { return button(this)->text().toStdString(); }
void TitledChoice::setTitle(const std::string& t) {
    AttributedString a = attributedTitle();
    a.text = t;
    setAttributedTitle(a);
}
void TitledChoice::setAttributedTitle(const AttributedString& t) { look(this)->apply(t); }
AttributedString TitledChoice::attributedTitle() const { return look(this)->current(); }
int TitledChoice::state() const { return button(this)->isChecked() ? ControlStateValueOn : ControlStateValueOff; }
void TitledChoice::setState(int s) { button(this)->setChecked(s != ControlStateValueOff); }
void TitledChoice::performClick() { button(this)->click(); }

void TitledChoice::drawFocusRing() {
    // Space presses the choice with the keyboard: it wears the buttons' ring round its mark and title.
    Graphics* g = graphics();
    detail::DrawFocusRing(g ? g->painter() : nullptr, QRectF(widget()->rect()), 4);
}

// ---- radio cells

ButtonCell::ButtonCell(const Rect& frame) : TitledChoice(new RadioWidget(nullptr)) {
    static_cast<RadioWidget*>(widget())->setAutoExclusive(false);
    setFrame(frame);
}
ButtonCell::ButtonCell(Coder& coder) : TitledChoice(new RadioWidget(coder.parent())) {
    static_cast<RadioWidget*>(widget())->setAutoExclusive(false);
}

// ---- matrix

Matrix::Matrix(const Rect& frame) : View(frame) {
    auto* g = new QButtonGroup(widget());
    g->setExclusive(true);
    group_ = g;
}
Matrix::Matrix(Coder& coder) : View(coder) {
    auto* g = new QButtonGroup(widget());
    g->setExclusive(true);
    group_ = g;
}
Matrix::~Matrix() = default;

void Matrix::addCell(ButtonCell* cell) {
    if (!cell) return;
    addSubview(cell);
    std::vector<ButtonCell*> all = cells();
    all.push_back(cell);
    arrange(all);
}

std::vector<ButtonCell*> Matrix::cells() const {
    std::vector<ButtonCell*> all;
    for (const auto& row : rows_) all.insert(all.end(), row.begin(), row.end());
    return all;
}

std::size_t Matrix::numberOfColumns() const {
    std::size_t n = 0;
    for (const auto& row : rows_) n = std::max(n, row.size());
    return n;
}

ButtonCell* Matrix::cellAtRow(std::size_t row, std::size_t column) const {
    if (row >= rows_.size() || column >= rows_[row].size()) return nullptr;
    return rows_[row][column];
}

bool Matrix::selectCellAtRow(std::size_t row, std::size_t column) {
    ButtonCell* c = cellAtRow(row, column);
    if (!c) return false;
    c->setState(ControlStateValueOn);
    return true;
}

bool Matrix::locate(const ButtonCell* cell, int& row, int& column) const {
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (std::size_t c = 0; c < rows_[r].size(); ++c)
            if (rows_[r][c] == cell) {
                row = static_cast<int>(r);
                column = static_cast<int>(c);
                return true;
            }
    return false;
}

ButtonCell* Matrix::selectedCell() const {
    for (ButtonCell* c : cells())
        if (c->state() == ControlStateValueOn) return c;
    return nullptr;
}

int Matrix::selectedRow() const {
    int r = -1, c = -1;
    return locate(selectedCell(), r, c) ? r : -1;
}

int Matrix::selectedColumn() const {
    int r = -1, c = -1;
    return locate(selectedCell(), r, c) ? c : -1;
}

void Matrix::awakeFromNib() {
    std::vector<ButtonCell*> found;
    for (View* v : subviews())
        if (auto* c = dynamic_cast<ButtonCell*>(v)) found.push_back(c);
    arrange(found);
}

void Matrix::arrange(std::vector<ButtonCell*> all) {
    auto* g = static_cast<QButtonGroup*>(group_);
    std::map<double, std::vector<ButtonCell*>> byTop;
    for (ButtonCell* c : all) {
        byTop[c->frame().minY()].push_back(c);
        if (!g->buttons().contains(static_cast<QAbstractButton*>(c->widget())))
            g->addButton(static_cast<QAbstractButton*>(c->widget()));
    }
    rows_.clear();
    for (auto& [top, row] : byTop) {
        std::stable_sort(row.begin(), row.end(), [](ButtonCell* a, ButtonCell* b) { return a->frame().minX() < b->frame().minX(); });
        rows_.push_back(row);
    }
}

// ---- check box

CheckBox::CheckBox(const Rect& frame) : TitledChoice(new CheckWidget(nullptr)) { setFrame(frame); }
CheckBox::CheckBox(Coder& coder) : TitledChoice(new CheckWidget(coder.parent())) {}

// ---- label

Label::Label(const Rect& frame) : View(new LabelWidget(nullptr)) { setFrame(frame); }
Label::Label(Coder& coder) : View(new LabelWidget(coder.parent())) {}
LabelWidget* Label::label() const { return static_cast<LabelWidget*>(widget()); }
std::string Label::stringValue() const { return label()->value.text; }
void Label::setStringValue(const std::string& text) {
    AttributedText t = label()->value;
    t.text = text;
    t.ranges.clear();
    setAttributedStringValue(t);
}
AttributedText Label::attributedStringValue() const { return label()->value; }
void Label::setAttributedStringValue(const AttributedText& text) {
    label()->value = text;
    label()->render();
}

namespace detail {
void RegisterChoiceClasses() {
    AddClass("Matrix", [](Coder& c) -> Object* { return new Matrix(c); });
    AddClass("ButtonCell", [](Coder& c) -> Object* { return new ButtonCell(c); });
    AddClass("CheckBox", [](Coder& c) -> Object* { return new CheckBox(c); });
    AddClass("Label", [](Coder& c) -> Object* { return new Label(c); });
}
}  // namespace detail

}  // namespace appkit
