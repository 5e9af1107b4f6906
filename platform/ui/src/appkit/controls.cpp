// Buttons and text fields of the AppKit side over QAbstractButton and QLineEdit; a field's formatter
// decides each edit through a QValidator, which sees the whole text an edit would produce.
#include "velkaro_ui/appkit/controls.h"

#include <algorithm>
#include <atomic>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPalette>
#include <QValidator>

#include "view_internal.h"
#include "velkaro_ui/appkit/alert.h"

namespace appkit {

namespace {

std::atomic<int> g_beeps{0};

Qt::Alignment toQt(TextAlignment a) {
    switch (a) {
    case TextAlignment::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case TextAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlignment::Center: break;
    }
    return Qt::AlignCenter;
}

// Offers every edit to the field's formatter.
class FormatterValidator : public QValidator {
public:
    FormatterValidator(TextField* field, QObject* parent) : QValidator(parent), field_(field) {}
    State validate(QString& input, int&) const override {
        const Formatter* f = field_->formatter();
        return !f || f->isPartialStringValid(input.toStdString()) ? Acceptable : Invalid;
    }

private:
    TextField* field_;
};

}  // namespace

void Beep() {
    g_beeps.fetch_add(1);
    if (qApp) QApplication::beep();
}

int BeepCount() { return g_beeps.load(); }

// ---- formatter

std::optional<std::string> Formatter::stringForObjectValue(const std::any& object) const {
    if (const auto* s = std::any_cast<std::string>(&object)) return *s;
    return std::nullopt;
}

bool Formatter::getObjectValue(std::any* object, const std::string& text) const {
    if (object) *object = text;
    return true;
}

bool Formatter::isPartialStringValid(const std::string&) const { return true; }

std::size_t UTF16Length(const std::string& utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        bool whole = i + len <= utf8.size();
        for (std::size_t k = 1; whole && k < len; ++k) whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            ++n;
            ++i;
            continue;
        }
        n += len == 4 ? 2 : 1;
        i += len;
    }
    return n;
}

// ---- button

class ButtonWidget : public QAbstractButton {
public:
    // Reached by Tab only: a click leaves the keyboard where it was, so keys typed on a page of buttons press
    // none of them unless the user moved there.
    explicit ButtonWidget(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }
    ~ButtonWidget() override { detail::DetachEvents(this); }
    Image image;
    Image alternateImage;
    AttributedString title{"", Color{0, 0, 0}};
    std::optional<AttributedString> alternateTitle;
    bool bordered = true;
    std::function<void(Button&)> action;

    Image shown() const { return isDown() && !alternateImage.isNull() ? alternateImage : image; }

protected:
    // Return and keypad Enter click as Space does (Space is the platform's own). A button its window has just
    // closed or hidden (a key monitor acted on the press first) takes nothing.
    void keyPressEvent(QKeyEvent* e) override {
        const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
            if (!e->isAutoRepeat() && isVisible() && isEnabled()) click();
            e->accept();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        const Image img = shown();
        if (!img.isNull()) {
            p.drawPixmap(rect(), img.pixmap());
        } else if (bordered) {
            p.setPen(QColor(190, 190, 190));
            p.setBrush(isDown() ? QColor(220, 220, 220) : QColor(250, 250, 250));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        AttributedString t = isDown() && alternateTitle ? *alternateTitle : title;
        t.text = text().toStdString();
        if (t.text.empty()) return;
        p.setFont(detail::ToQFont(t.font));
        QColor c = detail::ToQColor(t.color);
        if (!isEnabled()) c.setAlpha(128);
        p.setPen(c);
        p.drawText(rect(), toQt(t.alignment) | Qt::TextSingleLine, text());
    }
};

Button::Button(const Rect& frame) : View(new ButtonWidget(nullptr)) {
    setFrame(frame);
    QObject::connect(button(), &QAbstractButton::clicked, button(), [this] {
        if (auto a = button()->action) a(*this);
    });
}

Button::Button(Coder& coder) : View(new ButtonWidget(coder.parent())) {
    QObject::connect(button(), &QAbstractButton::clicked, button(), [this] {
        if (auto a = button()->action) a(*this);
    });
}

ButtonWidget* Button::button() const { return static_cast<ButtonWidget*>(widget()); }

std::string Button::title() const { return button()->text().toStdString(); }
void Button::setTitle(const std::string& text) {
    button()->setText(QString::fromStdString(text));
}

AttributedString Button::attributedTitle() const {
    AttributedString t = button()->title;
    t.text = title();
    return t;
}

void Button::setAttributedTitle(const AttributedString& t) {
    button()->title = t;
    button()->setText(QString::fromStdString(t.text));
    button()->update();
}

AttributedString Button::attributedAlternateTitle() const {
    return button()->alternateTitle ? *button()->alternateTitle : attributedTitle();
}

void Button::setAttributedAlternateTitle(const AttributedString& t) {
    button()->alternateTitle = t;
    button()->update();
}

Image Button::image() const { return button()->image; }
void Button::setImage(const Image& image) {
    button()->image = image;
    button()->update();
}
Image Button::alternateImage() const { return button()->alternateImage; }
void Button::setAlternateImage(const Image& image) {
    button()->alternateImage = image;
    button()->update();
}
Image Button::shownImage() const { return button()->shown(); }
bool Button::isPressed() const { return button()->isDown(); }

bool Button::isEnabled() const { return button()->isEnabled(); }
void Button::setEnabled(bool enabled) { button()->setEnabled(enabled); }

Font Button::font() const { return button()->title.font; }
void Button::setFont(const Font& font) {
    button()->title.font = font;
    button()->update();
}

bool Button::isBordered() const { return button()->bordered; }
void Button::setBordered(bool bordered) {
    button()->bordered = bordered;
    button()->update();
}

void Button::setAction(std::function<void(Button&)> action) { button()->action = std::move(action); }

void Button::performClick() {
    if (isEnabled()) button()->click();
}

void detail::DrawFocusRing(QPainter* p, const QRectF& r, double radius) {
    if (!p) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(detail::ToQColor(Button::kFocusRingOuter), 3));
    p->drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), std::max(0.0, radius - 1.5), std::max(0.0, radius - 1.5));
    p->setPen(QPen(detail::ToQColor(Button::kFocusRingInner), 1));
    p->drawRoundedRect(r.adjusted(3.5, 3.5, -3.5, -3.5), std::max(0.0, radius - 3.5), std::max(0.0, radius - 3.5));
    p->restore();
}

void Button::drawFocusRing() {
    Graphics* g = graphics();
    // Round where the button's picture is (the pictures are pills), a plain bezel's corners otherwise.
    const QRectF r(widget()->rect());
    detail::DrawFocusRing(g ? g->painter() : nullptr, r, image().isNull() ? 4 : std::min(r.height(), r.width()) / 2);
}

void Button::awakeFromNib() {
    const QString image = button()->property("image").toString();
    if (!image.isEmpty()) setImage(Image::Named(image.toStdString()));
    const QString alternate = button()->property("alternateImage").toString();
    if (!alternate.isEmpty()) setAlternateImage(Image::Named(alternate.toStdString()));
}

// ---- text field cells

bool TextFieldCell::isBordered() const { return bordered_; }
void TextFieldCell::setBordered(bool bordered) { bordered_ = bordered; }
Font TextFieldCell::font() const { return field_ ? field_->font() : Font::SystemFont(13); }
void TextFieldCell::editWithFrame(const Rect& frame) { place(frame); }
void TextFieldCell::selectWithFrame(const Rect& frame) { place(frame); }
void TextFieldCell::drawInteriorWithFrame(const Rect& frame) { place(frame); }

void TextFieldCell::place(const Rect& r) {
    textRect_ = r;
    if (!field_ || !field_->lineEdit()) return;
    const Rect b = field_->bounds();
    auto px = [](double v) { return static_cast<int>(std::lround(std::max(0.0, v))); };
    field_->lineEdit()->setTextMargins(px(r.minX() - b.minX()), px(r.minY() - b.minY()), px(b.maxX() - r.maxX()),
                                       px(b.maxY() - r.maxY()));
}

// ---- text fields

TextField::TextField(const Rect& frame) : TextField(frame, false) {}
TextField::TextField(Coder& coder) : TextField(coder, false) {}

TextField::TextField(const Rect& frame, bool secure) : View(new detail::ViewWidget<QLineEdit>()) {
    init(secure);
    setFrame(frame);
}

TextField::TextField(Coder& coder, bool secure) : View(new detail::ViewWidget<QLineEdit>(coder.parent())) { init(secure); }

TextField::~TextField() {
    // The line edit outlives this part of the view: nothing of it may reach the field any more.
    if (QLineEdit* e = lineEdit()) {
        QObject::disconnect(e, nullptr, e, nullptr);
        e->setValidator(nullptr);
    }
}

void TextField::init(bool secure) {
    secure_ = secure;
    QLineEdit* e = lineEdit();
    if (secure) e->setEchoMode(QLineEdit::Password);
    e->setValidator(new FormatterValidator(this, e));
    setCell(nullptr);
    QObject::connect(e, &QLineEdit::inputRejected, e, [this] {
        if (programmatic_) return;
        Beep();
        if (delegate_) delegate_->controlDidFailToValidatePartialString(*this);
    });
    QObject::connect(e, &QLineEdit::textEdited, e, [this] {
        if (!editing_) {
            editing_ = true;
            if (delegate_) delegate_->controlTextDidBeginEditing(*this);
        }
        if (delegate_) delegate_->controlTextDidChange(*this);
    });
    QObject::connect(e, &QLineEdit::editingFinished, e, [this] {
        if (!editing_) return;
        editing_ = false;
        if (delegate_) delegate_->controlTextDidEndEditing(*this);
    });
}

QLineEdit* TextField::lineEdit() const { return static_cast<QLineEdit*>(widget()); }

std::string TextField::stringValue() const { return lineEdit()->text().toStdString(); }

void TextField::setStringValue(const std::string& text) {
    programmatic_ = true;
    lineEdit()->setText(QString::fromStdString(text));
    // A text set by the program shows from its start, as a label does (setText leaves the cursor at the end).
    lineEdit()->setCursorPosition(0);
    programmatic_ = false;
}

std::string TextField::placeholderString() const { return lineEdit()->placeholderText().toStdString(); }
void TextField::setPlaceholderString(const std::string& text) { lineEdit()->setPlaceholderText(QString::fromStdString(text)); }

void TextField::setFormatter(std::shared_ptr<Formatter> formatter) { formatter_ = std::move(formatter); }

bool TextField::isEditable() const { return !lineEdit()->isReadOnly(); }
void TextField::setEditable(bool editable) {
    lineEdit()->setReadOnly(!editable);
    takeFocusWhenEditable();
}

// A field that is not editable is a label: it never becomes the window's first responder, so the keyboard
// goes to the window's first field that takes text.
void TextField::takeFocusWhenEditable() {
    QLineEdit* e = lineEdit();
    if (e->isReadOnly() && e->hasFocus()) e->clearFocus();
    e->setFocusPolicy(e->isReadOnly() ? Qt::NoFocus : Qt::StrongFocus);
}

bool TextField::isBordered() const { return cell_->isBordered(); }
void TextField::setBordered(bool bordered) {
    cell_->setBordered(bordered);
    lineEdit()->setFrame(bordered);
    sizeDidChange();
}

Font TextField::font() const { return font_; }
void TextField::setFont(const Font& font) {
    font_ = font;
    lineEdit()->setFont(detail::ToQFont(font));
    sizeDidChange();
}

void TextField::setTextColor(const Color& color) {
    QPalette p = lineEdit()->palette();
    p.setColor(QPalette::Text, detail::ToQColor(color));
    lineEdit()->setPalette(p);
}

std::unique_ptr<TextFieldCell> TextField::defaultCell() const {
    if (secure_) return std::make_unique<SecureTextFieldCell>();
    return std::make_unique<TextFieldCell>();
}

void TextField::setCell(std::unique_ptr<TextFieldCell> cell) {
    const bool bordered = cell_ ? cell_->isBordered() : lineEdit()->hasFrame();
    cell_ = cell ? std::move(cell) : defaultCell();
    cell_->field_ = this;
    cell_->setBordered(bordered);
    sizeDidChange();
}

void TextField::sizeDidChange() {
    if (cell_) cell_->drawInteriorWithFrame(bounds());
}

void TextField::awakeFromNib() {
    QLineEdit* e = lineEdit();
    cell_->setBordered(e->hasFrame());
    takeFocusWhenEditable();
    const QString cellClass = e->property("cellClass").toString();
    if (!cellClass.isEmpty()) {
        Coder coder(nullptr, cellClass.toStdString());
        Object* o = MakeObject(cellClass.toStdString(), coder);
        if (auto* c = dynamic_cast<TextFieldCell*>(o)) {
            setCell(std::unique_ptr<TextFieldCell>(c));
        } else {
            delete o;
        }
    }
    const QString formatterClass = e->property("formatterClass").toString();
    if (!formatterClass.isEmpty()) {
        Coder coder(nullptr, formatterClass.toStdString());
        Object* o = MakeObject(formatterClass.toStdString(), coder);
        if (auto* f = dynamic_cast<Formatter*>(o)) {
            setFormatter(std::shared_ptr<Formatter>(f));
        } else {
            delete o;
        }
    }
}

namespace detail {

void RegisterLayerClasses() {
    AddClass("View", [](Coder& c) -> Object* { return new View(c); });
    AddClass("Button", [](Coder& c) -> Object* { return new Button(c); });
    AddClass("TextField", [](Coder& c) -> Object* { return new TextField(c); });
    AddClass("SecureTextField", [](Coder& c) -> Object* { return new SecureTextField(c); });
    AddClass("TextFieldCell", [](Coder& c) -> Object* { return new TextFieldCell(c); });
    AddClass("SecureTextFieldCell", [](Coder& c) -> Object* { return new SecureTextFieldCell(c); });
    AddClass("ImageView", [](Coder& c) -> Object* { return new ImageView(c); });
    RegisterChoiceClasses();
}

}  // namespace detail

}  // namespace appkit
