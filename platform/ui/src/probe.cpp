// The read-only UI probe: what the windows show, answered on a local socket to a test that drives the program
// from outside. It reads widget state only: no property is set, no event sent and no model asked that could
// reach program code (only Qt's own item models are walked).
#include "velkaro_ui/probe.h"

#include <cxxabi.h>
#include <malloc.h>
#include <xcb/xcb.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <memory>
#include <typeinfo>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

#include "internal.h"
#include "velkaro_ui/appkit/view.h"

// The sanitizers' count of live heap bytes; absent (null) in a build without them, whose allocator is glibc's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace ui {

namespace {

struct PaintedText {
    QRect rect;
    QString text;
    bool image = false;
};

// Only the GUI thread paints and answers, so these need no lock.
bool g_recording = false;
QWidget* g_painting = nullptr;
// Never freed: a widget may go after the statics.
QHash<const QWidget*, QList<PaintedText>>& painted() {
    static auto* texts = new QHash<const QWidget*, QList<PaintedText>>;
    return *texts;
}

QString escaped(QString s) {
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return s;
}

QString id(const void* p) { return QString::number(reinterpret_cast<quintptr>(p), 16); }

// A mnemonic marker is not shown ("&&" shows one "&"); a menu entry's shortcut after a tab is.
QString withoutMnemonic(const QString& t) {
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('&') && i + 1 < t.size()) ++i;
        out += t[i];
    }
    return out;
}

QString viewClass(QWidget* w) {
    appkit::View* v = appkit::View::FromWidget(w);
    if (!v) return {};
    const char* mangled = typeid(*v).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

QString shownText(QWidget* w, bool* placeholder) {
    *placeholder = false;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        return rich ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return withoutMnemonic(b->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (!e->text().isEmpty()) return e->displayText();
        *placeholder = !e->placeholderText().isEmpty();
        return e->placeholderText();
    }
    if (auto* x = qobject_cast<QTextEdit*>(w)) return x->toPlainText();
    if (auto* x = qobject_cast<QPlainTextEdit*>(w)) return x->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

class Writer {
public:
    explicit Writer(QString* out) : out_(out) {}
    void record(const QString& type, const void* self, const void* parent, const QString& cls, const QString& name,
                const QRect& r, const QString& flags, const QString& view, const QString& text) {
        const QStringList fields{type,
                                 id(self),
                                 parent ? id(parent) : QStringLiteral("0"),
                                 escaped(cls),
                                 escaped(name),
                                 QString::number(r.x()),
                                 QString::number(r.y()),
                                 QString::number(r.width()),
                                 QString::number(r.height()),
                                 flags,
                                 escaped(view),
                                 escaped(text)};
        *out_ += fields.join(QLatin1Char('\t'));
        *out_ += QLatin1Char('\n');
    }

private:
    QString* out_;
};

// Where top-level windows are on the screen, as the X server has them, for one snapshot: a window manager may
// have put a window elsewhere than the toolkit believes (it learns of a move of its frame only when the manager
// says so), and the road clicks where the window is.
QHash<const QWidget*, QPoint>& origins() {
    static QHash<const QWidget*, QPoint> known;
    return known;
}

QPoint originOf(const QWidget* top) {
    const auto it = origins().constFind(top);
    if (it != origins().constEnd()) return *it;
    QPoint at = top->mapToGlobal(QPoint(0, 0));
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 != nullptr && x11->connection() != nullptr && top->internalWinId() != 0) {
        xcb_connection_t* c = x11->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(top->internalWinId()), root, 0, 0), nullptr);
        if (r != nullptr) at = QPoint(r->dst_x, r->dst_y);
        std::free(r);
    }
    origins().insert(top, at);
    return at;
}

// A rectangle of a widget on the screen, in the X server's pixels: the toolkit's own are larger by the screen's
// scale (QT_SCALE_FACTOR), and the road clicks and looks in the server's.
QRect onScreen(const QWidget* w, const QRect& local) {
    const QWidget* top = w->window();
    const qreal scale = top->devicePixelRatioF();
    const QPoint at = w->mapTo(top, local.topLeft());
    return QRect(originOf(top) + QPoint(qRound(at.x() * scale), qRound(at.y() * scale)),
                 QSize(qRound(local.width() * scale), qRound(local.height() * scale)));
}

QRect globalRect(const QWidget* w) { return onScreen(w, w->rect()); }

QString widgetFlags(QWidget* w, bool placeholder) {
    QString f;
    if (w->isEnabled()) f += QLatin1Char('e');
    if (QApplication::focusWidget() == w) f += QLatin1Char('f');
    if (w->isWindow() && QApplication::activeWindow() == w) f += QLatin1Char('a');
    if (QApplication::activeModalWidget() == w) f += QLatin1Char('m');
    if (QApplication::activePopupWidget() == w) f += QLatin1Char('p');
    // Skin windows fade in and out; without a compositor (Xvfb) the X server shows them all the same.
    if (w->isWindow() && w->windowOpacity() <= 0.0) f += QLatin1Char('t');
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) f += b->isChecked() ? 'c' : 'u';
    if (auto* g = qobject_cast<QGroupBox*>(w); g && g->isCheckable()) f += g->isChecked() ? 'c' : 'u';
    if (auto* p = qobject_cast<QPushButton*>(w); p && p->isDefault()) f += QLatin1Char('d');
    if (placeholder) f += QLatin1Char('h');
    return f;
}

void writeActions(Writer& out, QWidget* owner, const QList<QAction*>& actions,
                  const std::function<QRect(QAction*)>& geometry, QAction* active) {
    for (QAction* a : actions) {
        if (!a->isVisible()) continue;
        const QRect r = geometry(a);
        if (r.isEmpty()) continue;
        QString flags;
        if (a->isEnabled()) flags += QLatin1Char('e');
        if (a == active) flags += QLatin1Char('f');
        if (a->isCheckable()) flags += a->isChecked() ? 'c' : 'u';
        if (a->isSeparator()) flags += QLatin1Char('s');
        out.record(QStringLiteral("action"), a, owner, QStringLiteral("QAction"), a->objectName(),
                   onScreen(owner, r), flags, {},
                   withoutMnemonic(a->text()));
    }
}

// Rows of Qt's own item models only: another model may load its rows from program code when asked.
bool plainModel(QAbstractItemView* v) {
    return qobject_cast<QListWidget*>(v) || qobject_cast<QTreeWidget*>(v) || qobject_cast<QTableWidget*>(v) ||
           qobject_cast<QStandardItemModel*>(v->model());
}

void writeItems(Writer& out, QAbstractItemView* v, const QModelIndex& parent, int* budget) {
    QAbstractItemModel* m = v->model();
    auto* tree = qobject_cast<QTreeView*>(v);
    const QRect port = v->viewport()->rect();
    for (int row = 0; row < m->rowCount(parent) && *budget > 0; ++row) {
        for (int col = 0; col < m->columnCount(parent); ++col) {
            const QModelIndex i = m->index(row, col, parent);
            const QRect r = v->visualRect(i);
            if (!r.intersects(port)) continue;
            --*budget;
            QString flags;
            if (i.flags() & Qt::ItemIsEnabled) flags += QLatin1Char('e');
            if (v->selectionModel() && v->selectionModel()->isSelected(i)) flags += QLatin1Char('l');
            if (v->currentIndex() == i && v->hasFocus()) flags += QLatin1Char('f');
            if (i.flags() & Qt::ItemIsUserCheckable) {
                flags += i.data(Qt::CheckStateRole).toInt() == Qt::Checked ? 'c' : 'u';
            }
            out.record(QStringLiteral("item"), i.internalPointer() ? i.internalPointer() : nullptr, v,
                       QStringLiteral("item"), QString::number(row) + QLatin1Char(',') + QString::number(col),
                       onScreen(v->viewport(), r), flags, {},
                       i.data(Qt::DisplayRole).toString());
        }
        const QModelIndex first = m->index(row, 0, parent);
        if (tree && tree->isExpanded(first)) writeItems(out, v, first, budget);
    }
}

void writeWidget(Writer& out, QWidget* w, const QRect& clip) {
    const QRect g = globalRect(w);
    bool placeholder = false;
    const QString text = w->isWindow() ? w->windowTitle() : shownText(w, &placeholder);
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    out.record(w->isWindow() ? QStringLiteral("window") : QStringLiteral("widget"), w,
               w->isWindow() ? nullptr : w->parentWidget(), cls, w->objectName(), g, widgetFlags(w, placeholder),
               viewClass(w), text);
    if (auto* menu = qobject_cast<QMenu*>(w)) {
        writeActions(out, w, menu->actions(), [menu](QAction* a) { return menu->actionGeometry(a); },
                     menu->activeAction());
    } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        writeActions(out, w, bar->actions(), [bar](QAction* a) { return bar->actionGeometry(a); },
                     bar->activeAction());
    }
    if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model() && plainModel(v)) {
        int budget = 2000;
        writeItems(out, v, v->rootIndex(), &budget);
    }
    const auto it = painted().constFind(w);
    if (it != painted().constEnd()) {
        for (const PaintedText& t : *it) {
            const QRect r = onScreen(w, t.rect) & clip;
            if (r.isEmpty()) continue;
            out.record(QStringLiteral("painted"), &t, w, t.image ? QStringLiteral("image") : QStringLiteral("text"), {},
                       r, QStringLiteral("e"), {}, t.text);
        }
    }
    for (QObject* o : w->children()) {
        if (!o->isWidgetType()) continue;
        auto* c = static_cast<QWidget*>(o);
        if (c->isWindow() || !c->isVisible()) continue;
        const QRect shown = globalRect(c) & clip;
        if (shown.isEmpty()) continue;  // scrolled or clipped out of sight
        writeWidget(out, c, shown);
    }
}

QString snapshot() {
    origins().clear();
    QString text;
    Writer out(&text);
    // The front-most first: an open popup, the modal widget, the active window, then the others.
    QList<QWidget*> windows;
    for (QWidget* w : {QApplication::activePopupWidget(), QApplication::activeModalWidget(),
                       QApplication::activeWindow()}) {
        if (w && w->isVisible() && !windows.contains(w)) windows.append(w);
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !windows.contains(w)) windows.append(w);
    }

    for (QWidget* w : windows) writeWidget(out, w, globalRect(w));
    text += QStringLiteral(".\n");
    return text;
}

// Bytes the allocator hands out now (small blocks and mapped ones), the whole process's: what a program keeps
// shows there, steadier than the resident size, which also counts pages the allocator keeps for later.
QString heapInUse() {
    qulonglong bytes = 0;
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        bytes = __sanitizer_get_current_allocated_bytes();
    } else {
        const struct mallinfo2 info = mallinfo2();
        bytes = info.uordblks + info.hblkhd;
    }
    return QStringLiteral("heap %1\n").arg(bytes);
}

// The socket's path as a socket's address holds it: one too deep for that (a test's folder in a deep clone) is named
// through a descriptor of its folder, which *folder then keeps open (-1 when none was needed or it cannot be had).
std::string addressable(const std::string& path, int* folder) {
    *folder = -1;
    if (path.size() < sizeof(sockaddr_un{}.sun_path)) return path;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    *folder = ::open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folder < 0) return path;
    return "/proc/self/fd/" + std::to_string(*folder) + path.substr(slash);
}

class Probe : public QObject {
public:
    Probe(QObject* parent, const QString& path) : QObject(parent), server_(this) {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
        path_ = QString::fromStdString(addressable(path.toStdString(), &folder_));
    }
    ~Probe() override {
        server_.close();  // its socket goes through the folder's descriptor
        if (folder_ >= 0) ::close(folder_);
    }
    bool listen() { return server_.listen(path_); }

private:
    void accept() {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, s, [s] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    if (line == "ping") {
                        s->write("pong\n");
                    } else if (line == "snapshot") {
                        s->write(snapshot().toUtf8());
                    } else if (line == "heap") {
                        s->write(heapInUse().toUtf8());
                    } else if (!line.isEmpty()) {
                        s->write("error unknown command\n");
                    }
                }
            });
        }
    }
    QLocalServer server_;
    QString path_;
    int folder_ = -1;
};

QPointer<Probe>& probe() {
    static QPointer<Probe> p;
    return p;
}

void startFromEnvironment() {
    const char* value = std::getenv("VELKARO_UI_PROBE");
    if (!value || !*value) return;
    const std::string path = value;
    // The programs this one starts (the crash reporter is a program of the layer too) do not take it over.
    unsetenv("VELKARO_UI_PROBE");
    if (!StartUiProbe(path.c_str())) detail::Log("UI probe: cannot listen on " + path);
}
Q_COREAPP_STARTUP_FUNCTION(startFromEnvironment)

}  // namespace

bool StartUiProbe(const char* socketPath) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !socketPath || !*socketPath) return false;
    // Only a stale socket is replaced: never some other file, nor the probe of a program that runs.
    struct stat st {};
    if (lstat(socketPath, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return false;
        int folder = -1;
        QLocalSocket other;
        other.connectToServer(QString::fromStdString(addressable(socketPath, &folder)));
        const bool running = other.waitForConnected(1000);
        if (folder >= 0) ::close(folder);
        if (running) return false;
        QLocalServer::removeServer(QString::fromLocal8Bit(socketPath));
    }
    auto* p = new Probe(app, QString::fromLocal8Bit(socketPath));
    if (!p->listen()) {
        delete p;
        return false;
    }
    delete probe().data();
    probe() = p;
    g_recording = true;
    return true;
}

namespace detail {

PaintedTextScope::PaintedTextScope(QWidget* widget, const QRect& dirty) : previous_(g_painting) {
    if (!g_recording) return;
    g_painting = widget;
    auto it = painted().find(widget);
    if (it == painted().end()) {
        it = painted().insert(widget, {});
        QObject::connect(widget, &QObject::destroyed, [widget] { painted().remove(widget); });
    }
    it->removeIf([&dirty](const PaintedText& t) { return t.rect.intersects(dirty); });
}

PaintedTextScope::~PaintedTextScope() { g_painting = previous_; }

void RecordPaintedText(const QRect& rect, const QString& text) {
    if (!g_recording || !g_painting || text.isEmpty()) return;
    painted()[g_painting].append({rect, text, false});
}

void RecordPaintedImage(const QRect& rect) {
    if (!g_recording || !g_painting || rect.isEmpty()) return;
    painted()[g_painting].append({rect, {}, true});
}

}  // namespace detail

}  // namespace ui
