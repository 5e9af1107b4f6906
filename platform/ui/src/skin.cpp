// The skin kit: forms loaded with QUiLoader, one wrapper per control, clicks and edits posted as messages.
#include "velkaro_ui/skin.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QUiLoader>
#include <QVBoxLayout>

#include "internal.h"
#include "skin_widgets.h"
#include "velkaro_ui/gdi.h"
#include "velkaro_ui/window.h"

namespace ui {

namespace detail {

// The connection hangs on the area, so it ends when the area is destroyed. A null widget (the
// program lost the keyboard) and focus outside the area's own form are passed over. The margins
// ask for 8 pixels of room above and below the control and none at its sides.
void ScrollToTheKeyboard(QScrollArea* area) {
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now, 0, 8);
    });
}

// An empty path gives a null picture, and so does a file that cannot be loaded, so callers test
// isNull() and never see an error. With baseDir "/skin", "ok.png" is read from "/skin/ok.png",
// while an absolute path is used as it stands.
QPixmap loadSkinPicture(const QString& baseDir, const QString& path) {
    if (path.isEmpty()) return QPixmap();
    QString full = QDir::isAbsolutePath(path) ? path : baseDir + QLatin1Char('/') + path;
    return QPixmap(full);
}

SkinPictureButton::SkinPictureButton(QWidget* parent, QString baseDir) : QAbstractButton(parent), baseDir_(std::move(baseDir)) {
    // Hover makes Qt repaint the button when the mouse enters or leaves; paintEvent relies on that
    // to change pictures.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard where it was (the box being typed in); Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
}

// The index is the state number paintEvent computes: 0 normal, 1 hover, 2 pressed, 3 disabled. It
// is not range-checked. The layout is told as well, because picture 0 decides sizeHint().
void SkinPictureButton::setPath(int i, const QString& p) {
    paths_[i] = p;
    pixmaps_[i] = loadSkinPicture(baseDir_, p);
    updateGeometry();
    update();
}

QSize SkinPictureButton::sizeHint() const {
    return pixmaps_[0].isNull() ? QSize(24, 24) : pixmaps_[0].size();
}

void SkinPictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The first match wins: a disabled button under the mouse gives 3, and a pressed one, which is
    // also under the mouse, gives 2 and not 1.
    int state = !isEnabled() ? 3 : isDown() ? 2 : underMouse() ? 1 : 0;
    const QPixmap& pm = pixmaps_[state].isNull() ? pixmaps_[0] : pixmaps_[state];
    if (!pm.isNull()) p.drawPixmap(rect(), pm);
    if (!picture_.isNull()) {
        // A picture is shrunk to fit but never enlarged. In a 24x24 button a 16x16 picture equals
        // its bounded size and is drawn as it is at (4, 4); a 48x24 one is bounded to 24x24, so it
        // is scaled to 24x12 and drawn at (0, 6).
        QPixmap scaled = picture_.size().boundedTo(size()) == picture_.size()
                             ? picture_
                             : picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
    }
    if (!text().isEmpty()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        // The keyboard's mark, drawn over the pictures so that none hides it.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(focusColor_, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void SkinPictureButton::keyPressEvent(QKeyEvent* e) {
    // Return and keypad Enter press the button that wears the ring, as Space does (the toolkit's own): its window
    // does not take them for another button.
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
        // A key held down clicks once: its repeats do nothing here, yet they are accepted below so
        // that they do not travel on to the window.
        if (!e->isAutoRepeat() && isEnabled()) click();
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

SkinAnimation::SkinAnimation(QWidget* parent, QString baseDir) : QLabel(parent), baseDir_(std::move(baseDir)) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The count is tested first because the remainder by zero is undefined. With 5 frames,
        // frame 4 is followed by (4 + 1) % 5 = 0.
        if (count_ > 0) show((frame_ + 1) % count_);
    });
}

// Loading again through setFrameCount lets a form set the pattern and the count in either order:
// whichever comes second finds the other in place.
void SkinAnimation::setFramePattern(const QString& p) {
    pattern_ = p;
    setFrameCount(count_);
}

void SkinAnimation::setFrameCount(int n) {
    count_ = n > 0 ? n : 0;
    frames_.clear();
    // The pattern "busy%1.png" with a count of 3 loads busy0.png, busy1.png and busy2.png; one
    // without "%1" loads the same picture for each frame. With no pattern yet the list stays empty
    // while count_ keeps its value.
    for (int i = 0; i < count_ && !pattern_.isEmpty(); ++i) frames_.append(loadSkinPicture(baseDir_, pattern_.contains(QLatin1String("%1")) ? pattern_.arg(i) : pattern_));
    show(0);
}

void SkinAnimation::stop(int frame) {
    timer_.stop();
    show(frame);
}

// A frame outside 0 .. count_ - 1 becomes 0. When no frames are loaded the label keeps what it
// shows. Inside this class the name hides QWidget::show(), so a call with no argument does not
// compile here.
void SkinAnimation::show(int frame) {
    frame_ = frame < 0 || frame >= count_ ? 0 : frame;
    if (frame_ < frames_.size()) setPixmap(frames_[frame_]);
}

SkinWindowHost::SkinWindowHost(QWidget* parent) : QWidget(parent) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
}

// Changing the parent and the window flags both hide a widget, so show() has to come last. The
// host becomes the Qt parent and would delete the child along with itself unless release() is
// called first.
void SkinWindowHost::host(QWidget* child) {
    child->setParent(this);
    child->setWindowFlags(Qt::Widget);
    layout()->addWidget(child);
    child->show();
}

// The child ends hidden and without a parent, so Qt no longer frees it; that falls to whoever
// owned it before.
void SkinWindowHost::release(QWidget* child) {
    layout()->removeWidget(child);
    child->hide();
    child->setParent(nullptr);
}

namespace {

// The kit's control classes, then the caller's, then Qt's own.
class Loader : public QUiLoader {
public:
    Loader(QString baseDir, const FormWidgetFactory& extra) : baseDir_(std::move(baseDir)), extra_(extra) {}
    QWidget* createWidget(const QString& cls, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (cls == QLatin1String("SkinPictureButton")) {
            w = new SkinPictureButton(parent, baseDir_);
        } else if (cls == QLatin1String("SkinAnimation")) {
            w = new SkinAnimation(parent, baseDir_);
        } else if (cls == QLatin1String("SkinWindowHost")) {
            w = new SkinWindowHost(parent);
        } else {
            // The caller's factory is asked after the kit's names, so it cannot replace those
            // classes. A null answer passes the class on to Qt's loader.
            if (extra_) w = extra_(cls, parent, name);
            if (!w) return QUiLoader::createWidget(cls, parent, name);
        }
        // FindChild looks controls up by object name, so widgets from the caller's factory get
        // theirs here too.
        w->setObjectName(name);
        return w;
    }

private:
    QString baseDir_;
    // This is a reference, not a copy: the factory has to outlive the loader. In LoadForm it does,
    // as the loader is a local there.
    const FormWidgetFactory& extra_;
};

}  // namespace

// The form comes back without a parent, so the caller owns it. The working directory is set before
// load() because the loader resolves the form's own relative resources against it.
QWidget* LoadForm(const QString& path, const QString& baseDir, const FormWidgetFactory& extra) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    Loader loader(baseDir, extra);
    loader.setWorkingDirectory(QDir(baseDir));
    return loader.load(&file, nullptr);
}

}  // namespace detail

namespace {

constexpr const char* kFormProperty = "velkaro_skin_form";

// Keeps a control's one wrapper and frees it with the control.
class WrapperHolder : public QObject {
public:
    // Being a child of the control, the holder is deleted by Qt together with it, and the wrapper
    // goes too. A CtrlBase pointer kept past its control's life is therefore dangling.
    WrapperHolder(QWidget* w, CtrlBase* c) : QObject(w), wrapper(c) { setObjectName(QStringLiteral("velkaro_ctrlbase")); }
    ~WrapperHolder() override { delete wrapper; }
    CtrlBase* wrapper;
};

class SkinImpl : public ISkin {
public:
    SkinImpl(QString folder, QString sheet) : folder_(std::move(folder)), sheet_(std::move(sheet)) {}
    IDUIControl* AttachWindow(const wchar_t* form, HWND hwnd) override;
    CString GetFolder() const override { return CString(folder_.toStdWString()); }

private:
    QString folder_;
    QString sheet_;
};

// The list owns every open skin. Each sits behind its own pointer, so the ISkin addresses handed
// out stay valid when the vector grows.
std::vector<std::unique_ptr<SkinImpl>>& skins() {
    static std::vector<std::unique_ptr<SkinImpl>> s;
    return s;
}

// Gives the direct child widgets as a copy, so a caller can delete or reparent them while looping,
// as AttachWindow does.
std::vector<QWidget*> childWidgets(QWidget* w) {
    std::vector<QWidget*> out;
    for (QObject* o : w->children()) {
        if (o->isWidgetType()) out.push_back(static_cast<QWidget*>(o));
    }
    return out;
}

// Return, Enter or Space on a list's marked row does what a click on the row does: the row is the one the arrows
// moved to.
class RowKeys : public QObject {
public:
    // The list is the filter's parent, so the two go together, and list_ stays valid for as long
    // as events arrive.
    RowKeys(QListWidget* list, HWND hwnd) : QObject(list), list_(list), hwnd_(hwnd) { list->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
        QListWidgetItem* item = list_->currentItem();
        // With no current row, or a disabled one, the key is still swallowed: nothing is posted,
        // and neither the list nor its window acts on it.
        if (!item || !(item->flags() & Qt::ItemIsEnabled)) return true;
        // The same message and arguments as a mouse click in wire(): the list's wrapper, then the
        // row number.
        PostMessage(hwnd_, WM_SM_CONTROL_NOTIFY, reinterpret_cast<WPARAM>(GetCtrlBase(list_)), list_->row(item));
        return true;
    }

private:
    QListWidget* list_;
    HWND hwnd_;
};

// Runs once for each loaded form and reaches every widget below w; a second run over the same
// widgets would post each event twice. The wrapper is looked up when the event happens, not here,
// so a control gets one on first use.
void wire(QWidget* w, HWND hwnd) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QObject::connect(b, &QAbstractButton::clicked, b, [b, hwnd] {
            PostMessage(hwnd, WM_SM_LBUTTONUP, reinterpret_cast<WPARAM>(GetCtrlBase(b)), 0);
        });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // textChanged also fires when the program changes the text, so SetText on a line edit
        // posts WM_SM_EDITCHANGED just as typing does.
        QObject::connect(e, &QLineEdit::textChanged, e, [e, hwnd] {
            PostMessage(hwnd, WM_SM_EDITCHANGED, reinterpret_cast<WPARAM>(GetCtrlBase(e)), 0);
        });
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        QObject::connect(l, &QListWidget::itemClicked, l, [l, hwnd](QListWidgetItem* item) {
            PostMessage(hwnd, WM_SM_CONTROL_NOTIFY, reinterpret_cast<WPARAM>(GetCtrlBase(l)), l->row(item));
        });
        new RowKeys(l, hwnd);
    }
    for (QWidget* c : childWidgets(w)) wire(c, hwnd);
}

// Puts a form into a window and returns the wrapper of the form's top widget, or null for an empty
// name, an unknown window or a form that does not load.
IDUIControl* SkinImpl::AttachWindow(const wchar_t* form, HWND hwnd) {
    CWnd* wnd = FromHandle(hwnd);
    if (!form || !*form || !wnd || !wnd->GetWidget()) return nullptr;
    QWidget* host = wnd->GetWidget();
    // The new form is loaded before the old one is dropped, so a failed load leaves the window as
    // it was.
    QWidget* top = detail::LoadForm(folder_ + QLatin1Char('/') + QString::fromWCharArray(form) + QStringLiteral(".dui"), folder_);
    if (!top) return nullptr;
    // A window attached again drops its earlier form.
    for (QWidget* old : childWidgets(host)) {
        // Only direct children are checked. For a form that scrolls, that child is the scroll
        // area, which carries the mark too and takes its form along when deleted.
        if (old->property(kFormProperty).toBool()) delete old;
    }
    top->setProperty(kFormProperty, true);
    // The size drawn in the form is read before any layout can change it; everything below is
    // computed from it.
    QSize size = top->size();
    top->setParent(host);
    top->setWindowFlags(Qt::Widget);
    // On a second attach the window still has its layout, and that one is used again.
    if (!host->layout()) {
        auto* l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    host->setStyleSheet(sheet_);
    // A window never larger than its screen's work area: a form that does not fit scrolls inside it, so that every
    // control stays within reach (Tab scrolls to the control it reaches).
    QSize shown = size;
    // Only a top-level window is held to the screen. A host embedded in another window takes the
    // form's full size.
    QScreen* screen = host->isWindow() ? host->screen() : nullptr;
    if (screen) {
        const QSize work = screen->availableGeometry().size();
        if (work.width() > 0 && work.height() > 0) shown = size.boundedTo(work);
    }
    if (shown != size) {
        auto* scroll = new QScrollArea(host);
        scroll->setProperty(kFormProperty, true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The form's controls are the stops Tab goes through: the area itself, which would wear no mark, is none.
        scroll->setFocusPolicy(Qt::NoFocus);
        detail::ScrollToTheKeyboard(scroll);
        scroll->setWidgetResizable(false);
        // Inside the scroll area the form keeps its designed size; the window around it is what
        // gets smaller.
        top->setFixedSize(size);
        // The scroll area takes ownership of the form here, so deleting the area is enough to free
        // both.
        scroll->setWidget(top);
        // A form cut in height alone scrolls up and down only: the window takes the bar's width beside the form.
        if (shown.width() == size.width() && screen) {
            const int bar = scroll->verticalScrollBar()->sizeHint().width();
            // For example, an 800x1200 form on a 1920x1040 work area is shown at 800x1040; with a
            // bar 16 wide the window becomes 816x1040 and needs no horizontal bar. If the extra
            // width does not fit the screen, both bars remain possible.
            if (size.width() + bar <= screen->availableGeometry().width()) {
                shown.setWidth(size.width() + bar);
                scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            }
        }
        host->layout()->addWidget(scroll);
    } else {
        host->layout()->addWidget(top);
    }
    host->resize(shown);
    // The fixed size means the user cannot resize the window; attaching another form sets it anew.
    host->setFixedSize(shown);
    // Changing the parent and flags above hid the form, so it has to be shown explicitly.
    top->show();
    wire(top, hwnd);
    // The downcast holds because GetCtrlBase creates every wrapper as an IDUIControl.
    return static_cast<IDUIControl*>(GetCtrlBase(top));
}

// Climbs from the widget itself to the nearest marked one. In a scrolling form that is the form
// and not the area around it, so positions taken from it do not depend on how far the user has
// scrolled. Null means the widget is in no form.
QWidget* formOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->property(kFormProperty).toBool()) return p;
    }
    return nullptr;
}

}  // namespace

// Creates the wrapper on first request and returns the same pointer from then on, so pointers can
// be compared to tell controls apart. The search stays with direct children, since a deeper one
// could find the holder of a control inside this one.
CtrlBase* GetCtrlBase(QWidget* w) {
    if (!w) return nullptr;
    // Only WrapperHolder objects carry this name.
    auto* holder = static_cast<WrapperHolder*>(w->findChild<QObject*>(QStringLiteral("velkaro_ctrlbase"), Qt::FindDirectChildrenOnly));
    if (!holder) holder = new WrapperHolder(w, new IDUIControl(w));
    return holder->wrapper;
}

CtrlBase::~CtrlBase() = default;

// Searches level by level, so of two controls with the same name the one nearer the top is found,
// and the control itself is never a match. Without deep only direct children are looked at. A
// wrapper is made just for the match.
CtrlBase* CtrlBase::FindChild(const wchar_t* name, bool deep) {
    if (!name || !*name) return nullptr;
    QString n = QString::fromWCharArray(name);
    std::deque<QWidget*> queue;
    for (QWidget* c : childWidgets(widget_)) queue.push_back(c);
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.pop_front();
        if (w->objectName() == n) return GetCtrlBase(w);
        if (deep) {
            for (QWidget* c : childWidgets(w)) queue.push_back(c);
        }
    }
    return nullptr;
}

CString CtrlBase::GetName() const { return CString(widget_->objectName().toStdWString()); }

// Null counts as empty text. A widget of none of the listed kinds gets the text as its window
// title, and GetText reads it back from the same place.
void CtrlBase::SetText(const wchar_t* text) {
    QString t = QString::fromWCharArray(text ? text : L"");
    if (auto* l = qobject_cast<QLabel*>(widget_)) {
        l->setText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        b->setText(t);
    } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        e->setText(t);
    } else if (auto* x = qobject_cast<QTextEdit*>(widget_)) {
        x->setPlainText(t);
    } else if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        // On a combo box that is not editable this selects the entry with that text; with no such
        // entry the selection stays as it was.
        c->setCurrentText(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(widget_)) {
        g->setTitle(t);
    } else {
        widget_->setWindowTitle(t);
    }
}

void CtrlBase::SetToolTip(const wchar_t* text) { widget_->setToolTip(QString::fromWCharArray(text ? text : L"")); }

void CtrlBase::SetHintText(const wchar_t* text) {
    QString t = QString::fromWCharArray(text ? text : L"");
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        e->setPlaceholderText(t);
    } else if (auto* x = qobject_cast<QTextEdit*>(widget_)) {
        x->setPlaceholderText(t);
    } else if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        c->setPlaceholderText(t);
    }
}

void CtrlBase::SetSelectText(const wchar_t* text) {
    if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        QString t = QString::fromWCharArray(text ? text : L"");
        if (c->isEditable()) {
            c->setEditText(t);
        } else {
            // Unlike SetText, a text not in the list clears the selection: findText answers -1,
            // and index -1 means no current entry.
            c->setCurrentIndex(c->findText(t));
        }
    } else {
        SetText(text);
    }
}

CString CtrlBase::GetText() const {
    QString t;
    if (auto* l = qobject_cast<QLabel*>(widget_)) {
        t = l->text();
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        t = b->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(widget_)) {
        t = e->text();
    } else if (auto* x = qobject_cast<QTextEdit*>(widget_)) {
        t = x->toPlainText();
    } else if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        t = c->currentText();
    } else if (auto* g = qobject_cast<QGroupBox*>(widget_)) {
        t = g->title();
    } else {
        t = widget_->windowTitle();
    }
    return CString(t.toStdWString());
}

void CtrlBase::ClearText() { SetText(L""); }

bool CtrlBase::IsStateSet() const {
    auto* b = qobject_cast<QAbstractButton*>(widget_);
    return b && b->isChecked();
}

void CtrlBase::SetState(bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        // Qt ignores setChecked on a button that is not checkable, so that comes first. The button
        // stays checkable afterwards, and clicks then toggle it.
        b->setCheckable(true);
        b->setChecked(on);
    }
}

// An index out of range gives an empty string, for combo boxes and lists alike.
CString CtrlBase::GetItem(int index) const {
    if (auto* c = qobject_cast<QComboBox*>(widget_)) return CString(c->itemText(index).toStdWString());
    if (auto* l = qobject_cast<QListWidget*>(widget_)) {
        QListWidgetItem* i = l->item(index);
        return i ? CString(i->text().toStdWString()) : CString();
    }
    return CString();
}

namespace {
// The row height a list keeps for its rows (0: the list's own).
constexpr char kItemHeightProperty[] = "velkaroItemHeight";
// Whether a list row's icon is a picture of its own (rows without one carry a clear one).
constexpr int kHasIconRole = Qt::UserRole + 1;
}  // namespace

void CtrlBase::InsertItem(int index, const wchar_t* text, intptr_t data, int) {
    QString t = QString::fromWCharArray(text ? text : L"");
    if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        // A negative index appends, here and for lists: in a box of 3 entries, -1 becomes 3.
        c->insertItem(index < 0 ? c->count() : index, t, QVariant::fromValue<qlonglong>(data));
    } else if (auto* l = qobject_cast<QListWidget*>(widget_)) {
        auto* item = new QListWidgetItem(t);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
        // Rows added after SetItemHeight pick up the height from the property; 0 means none was
        // set.
        const int height = l->property(kItemHeightProperty).toInt();
        if (height > 0) item->setSizeHint(QSize(0, height));
        l->insertItem(index < 0 ? l->count() : index, item);
    }
}

int CtrlBase::GetItemCount() const {
    if (auto* c = qobject_cast<QComboBox*>(widget_)) return c->count();
    if (auto* l = qobject_cast<QListWidget*>(widget_)) return l->count();
    return 0;
}

// Answers for list rows alone. 0 also stands for a missing row, so a stored 0 cannot be told from
// no row at all.
intptr_t CtrlBase::GetItemData(int index) const {
    auto* l = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* i = l ? l->item(index) : nullptr;
    return i ? static_cast<intptr_t>(i->data(Qt::UserRole).toLongLong()) : 0;
}

void CtrlBase::SetItemText(int index, const wchar_t* text) {
    auto* l = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* i = l ? l->item(index) : nullptr;
    if (i) i->setText(QString::fromWCharArray(text ? text : L""));
}

void CtrlBase::SetItemHeight(int height) {
    auto* l = qobject_cast<QListWidget*>(widget_);
    if (!l) return;
    l->setProperty(kItemHeightProperty, height);
    // Every row, also those added later, takes the height.
    l->setUniformItemSizes(true);
    for (int r = 0; r < l->count(); ++r) l->item(r)->setSizeHint(QSize(0, height));
}

int CtrlBase::GetItemHeight() const {
    auto* l = qobject_cast<QListWidget*>(widget_);
    return l ? l->property(kItemHeightProperty).toInt() : 0;
}

void CtrlBase::SetItemIcon(int index, const wchar_t* path) {
    auto* l = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* i = l ? l->item(index) : nullptr;
    if (!i) return;
    QPixmap pm;
    // The path goes to Qt as it is, not through the skin folder: a relative one is taken from the
    // program's working directory.
    if (path && *path) pm = QPixmap(QString::fromWCharArray(path));
    // Recorded before the clear picture takes over below, because afterwards the icon no longer
    // tells whether the row had a picture.
    i->setData(kHasIconRole, !pm.isNull());
    if (pm.isNull()) {
        // A clear picture keeps the row's text in line with the rows that have one.
        pm = QPixmap(l->iconSize());
        pm.fill(Qt::transparent);
    }
    i->setIcon(QIcon(pm));
}

bool CtrlBase::HasItemIcon(int index) const {
    auto* l = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* i = l ? l->item(index) : nullptr;
    return i && i->data(kHasIconRole).toBool();
}

// 0 is an enabled row; 1 is a disabled one, and also the answer for a missing row or a control
// that is not a list.
int CtrlBase::GetItemState(int index) const {
    auto* l = qobject_cast<QListWidget*>(widget_);
    QListWidgetItem* i = l ? l->item(index) : nullptr;
    return i && (i->flags() & Qt::ItemIsEnabled) ? 0 : 1;
}

void CtrlBase::ResetValue() {
    if (auto* c = qobject_cast<QComboBox*>(widget_)) {
        c->clear();
    } else if (auto* l = qobject_cast<QListWidget*>(widget_)) {
        l->clear();
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
        b->setChecked(false);
    }
    // A label holds either a picture or a text, and setting one drops the other. Clearing the
    // picture first leaves the label with an empty text.
    SetPicture(nullptr);
    if (qobject_cast<QLineEdit*>(widget_) || qobject_cast<QTextEdit*>(widget_) || qobject_cast<QLabel*>(widget_)) {
        ClearText();
    }
}

void CtrlBase::ShowControl(bool visible, int, int) {
    // A control hidden with the keyboard leaves it to its window: the toolkit would hand it to the next control Tab
    // reaches, a button far from what the user was doing, which Return or Space would then press.
    QWidget* window = widget_->window();
    // Asked before the control is hidden, since hiding moves the focus. The window's own
    // focusWidget() is used, which also answers while the window is not the active one.
    QWidget* focus = !visible && window != widget_ ? window->focusWidget() : nullptr;
    const bool holdsFocus = focus && (focus == widget_ || widget_->isAncestorOf(focus));
    widget_->setVisible(visible);
    if (holdsFocus) window->setFocus(Qt::OtherFocusReason);
}
// Measured against the control's window, so it answers true for a shown control even while the
// window itself is still hidden.
bool CtrlBase::IsVisible() const { return widget_->isVisibleTo(widget_->window()) && !widget_->isHidden(); }
void CtrlBase::EnableControl(bool enabled) { widget_->setEnabled(enabled); }
// Qt counts the parents in: a control enabled inside a disabled group still reads as disabled.
bool CtrlBase::IsEnabled() const { return widget_->isEnabled(); }
void CtrlBase::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

void CtrlBase::SetPassword(bool on) {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

namespace {
// QLineEdit's own default limit: as good as none.
constexpr int kNoTextLimit = 32767;
}  // namespace

// Zero or less lifts the limit. A text already longer than a new limit is cut to it by Qt.
void CtrlBase::SetLimitText(int characters) {
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setMaxLength(characters > 0 ? characters : kNoTextLimit);
}

int CtrlBase::GetLimitText() const {
    auto* e = qobject_cast<QLineEdit*>(widget_);
    // The reverse of SetLimitText: 20 reads back as 20, while 0 was stored as 32767 and reads back
    // as 0.
    return e != nullptr && e->maxLength() < kNoTextLimit ? e->maxLength() : 0;
}

void CtrlBase::StartAnimation() {
    if (auto* a = qobject_cast<detail::SkinAnimation*>(widget_)) a->start();
}

void CtrlBase::StopAnimation(int frame) {
    if (auto* a = qobject_cast<detail::SkinAnimation*>(widget_)) a->stop(frame);
}

bool CtrlBase::IsAnimating() const {
    auto* a = qobject_cast<detail::SkinAnimation*>(widget_);
    return a && a->running();
}

void CtrlBase::Repaint(bool) { widget_->update(); }

// Notes the position on the first call and never again. Offsets are added to this place and not to
// the current one, so they do not pile up: a control at x 40 with offset 10 stands at 50 however
// often ApplyTransform runs.
void CtrlBase::rememberPlace() {
    if (placeKnown_) return;
    placeKnown_ = true;
    placeX_ = widget_->x();
    placeY_ = widget_->y();
}

// Clears the stored transform without moving the control; ApplyTransform does the moving.
void CtrlBase::ResetTransform() {
    rememberPlace();
    transform_ = SkinTransform{};
}

void CtrlBase::ApplyTransform() {
    rememberPlace();
    widget_->move(placeX_ + transform_.offsetX, placeY_ + transform_.offsetY);
}

// Coordinates are relative to the form, or to the parent for a control outside any form. Right and
// bottom lie one past the last pixel: x 10 and width 30 give right 40.
void CtrlBase::GetRect(RECT* rect) const {
    if (!rect) return;
    QWidget* form = formOf(widget_);
    QPoint tl = form ? widget_->mapTo(form, QPoint(0, 0)) : widget_->pos();
    *rect = RECT{tl.x(), tl.y(), tl.x() + widget_->width(), tl.y() + widget_->height()};
}

void CtrlBase::SetPicture(HBITMAP bitmap) {
    QImage img;
    QPixmap pm;
    if (bitmap && BitmapImage(bitmap, &img)) pm = QPixmap::fromImage(img);
    // Tested before the general button case, which it would also match: this button paints
    // picture_ and not the icon. A null or unreadable bitmap arrives as a null picture and clears
    // the old one.
    if (auto* b = qobject_cast<detail::SkinPictureButton*>(widget_)) {
        b->setPicture(pm);
    } else if (auto* l = qobject_cast<QLabel*>(widget_)) {
        l->setPixmap(pm);
    } else if (auto* ab = qobject_cast<QAbstractButton*>(widget_)) {
        ab->setIcon(QIcon(pm));
    }
}

bool CtrlBase::HasPicture() const {
    if (auto* b = qobject_cast<detail::SkinPictureButton*>(widget_)) return b->hasPicture();
    if (auto* l = qobject_cast<QLabel*>(widget_)) return !l->pixmap().isNull();
    if (auto* ab = qobject_cast<QAbstractButton*>(widget_)) return !ab->icon().isNull();
    return false;
}

// FALSE when this control is not a window host or the handle has no widget behind it; nothing is
// changed then.
BOOL CtrlBase::HostWindow(HWND child) {
    auto* h = qobject_cast<detail::SkinWindowHost*>(widget_);
    CWnd* c = FromHandle(child);
    if (!h || !c || !c->GetWidget()) return FALSE;
    h->host(c->GetWidget());
    return TRUE;
}

BOOL CtrlBase::ReleaseWindow(HWND child) {
    auto* h = qobject_cast<detail::SkinWindowHost*>(widget_);
    CWnd* c = FromHandle(child);
    if (!h || !c || !c->GetWidget()) return FALSE;
    h->release(c->GetWidget());
    return TRUE;
}

// Of the first path only the folder counts: "/app/skin/main.dui" gives "/app/skin", where
// AttachWindow later looks for forms by name. The style sheet is read now and kept as text. The
// returned skin belongs to skins() and must not be deleted by the caller.
ISkin* OpenSkinW(const wchar_t* dui, const wchar_t* skn, int, int, int) {
    if (!dui || !skn || !EnsureApplication()) return nullptr;
    QFileInfo duiInfo(QString::fromWCharArray(dui));
    if (!QDir(duiInfo.absolutePath()).exists()) return nullptr;
    QFile sheet(QString::fromWCharArray(skn));
    if (!sheet.open(QIODevice::ReadOnly)) return nullptr;
    QString text = QString::fromUtf8(sheet.readAll());
    skins().push_back(std::make_unique<SkinImpl>(duiInfo.absolutePath(), text));
    return skins().back().get();
}

// Every ISkin pointer handed out becomes invalid. Forms already attached stay, as they belong to
// their windows.
void FreeSkin() { skins().clear(); }

BOOL SetSkinWindowAlpha(HWND hwnd, int alpha) {
    CWnd* wnd = FromHandle(hwnd);
    if (wnd == nullptr || wnd->GetWidget() == nullptr) return FALSE;
    // Values outside 0 .. 255 are pulled to the nearest end, so 300 becomes 255, fully opaque.
    wnd->GetWidget()->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
    return TRUE;
}

int GetSkinWindowAlpha(HWND hwnd) {
    CWnd* wnd = FromHandle(hwnd);
    if (wnd == nullptr || wnd->GetWidget() == nullptr) return 255;
    // Adding 0.5 rounds to the nearest step: 127.9999 reads as 128, where plain truncation would
    // give 127. A window without a widget counts as opaque above.
    return static_cast<int>(wnd->GetWidget()->windowOpacity() * 255.0 + 0.5);
}

}  // namespace ui
