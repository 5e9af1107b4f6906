// Window stacking and the desktop's URL opener.
#include "velkaro_ui/desktop.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "internal.h"
#include "overlay.h"
#include "velkaro_ui/window.h"

namespace ui {

namespace {
std::mutex g_openerMutex;
std::function<bool(const std::wstring&)>& opener() {
    static std::function<bool(const std::wstring&)> f;
    return f;
}
}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w || !w->isWindow()) return FALSE;
    if (flags & SWP_NOZORDER) insertAfter = nullptr;
    if (insertAfter != nullptr && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) return FALSE;
    const bool top = insertAfter == HWND_TOPMOST;
    if (insertAfter != nullptr && top != static_cast<bool>(w->windowFlags() & Qt::WindowStaysOnTopHint)) {
        // Changing a window's flags hides it; show it again as it was.
        bool visible = w->isVisible();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
        if (visible) w->show();
        detail::FollowStacking(w);
    }
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        QRect r = detail::PlacedRect(w);
        if (!(flags & SWP_NOMOVE)) r.moveTo(x, y);
        if (!(flags & SWP_NOSIZE)) r.setSize(QSize(cx, cy));
        detail::PlaceWindow(w, r);
    }
    if (flags & SWP_SHOWWINDOW) {
        // A window that never takes the focus stays so whatever the flags.
        if (!w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
            w->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SWP_NOACTIVATE) != 0);
        w->show();
        // Shown last, it is on top: where it is kept there, that is what it asked.
        if (top) w->raise();
    }
    return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    CWnd* wnd = FromHandle(hwnd);
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w) return FALSE;
    w->window()->raise();
    detail::Activate(w->window());
    return TRUE;
}

BOOL OpenUrl(const wchar_t* url) {
    if (!url || !*url) return FALSE;
    std::function<bool(const std::wstring&)> f;
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        f = opener();
    }
    if (f) return f(url) ? TRUE : FALSE;
    return QDesktopServices::openUrl(QUrl(QString::fromWCharArray(url), QUrl::StrictMode)) ? TRUE : FALSE;
}

namespace {
// Characters that change how a text reads without showing themselves: controls, formatting characters (the
// direction marks, embeddings, overrides and isolates, zero-width ones) and the line and paragraph separators.
bool HasHiddenCharacter(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph: return true;
            default: break;
        }
    }
    return false;
}

// Whether one label of a name mixes the letters of scripts: digits, hyphens and combining marks belong to none.
bool MixesScripts(const QString& label) {
    std::set<QChar::Script> scripts;
    for (const char32_t c : label.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Unknown) {
            scripts.insert(script);
        }
    }
    return scripts.size() > 1;
}

// How the host as the address writes it may be misread, against its ASCII form.
WebHostWarning HostWarning(const QString& written, const QString& ascii) {
    // A letter outside ASCII may fold to an ASCII one (the Kelvin sign to "k"): only ASCII compares by case.
    const bool plain = std::all_of(written.begin(), written.end(), [](QChar c) { return c.unicode() < 0x80; }) &&
                       written.compare(ascii, Qt::CaseInsensitive) == 0;
    // The name as its letters read, whatever form it came in and whatever its top-level domain ("xn--" labels
    // decoded); an address has no letters to read.
    QString letters = QUrl::fromAce(ascii.toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (letters.isEmpty()) letters = ascii;
    if (plain && letters == ascii) return WebHostWarning::None;
    for (const QString& label : letters.split(QLatin1Char('.'))) {
        if (MixesScripts(label)) return WebHostWarning::MixedScripts;
    }
    return WebHostWarning::NotAsWritten;
}

// The host of an authority (host and port, no user) as it is written, without the brackets of an IPv6 address.
QString WrittenHost(const QString& authority) {
    if (authority.startsWith(QLatin1Char('['))) return authority.mid(1, authority.indexOf(QLatin1Char(']')) - 1);
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? authority : authority.left(colon);
}
}  // namespace

WebAddress CheckWebAddress(const std::wstring& url) {
    WebAddress out;
    if (url.empty()) return out;
    const QString text = QString::fromStdWString(url);
    const QUrl parsed(text, QUrl::StrictMode);
    out.refusal = WebAddressRefusal::HiddenCharacters;
    if (HasHiddenCharacter(text) || HasHiddenCharacter(QUrl::fromPercentEncoding(text.toUtf8()))) return out;
    out.refusal = WebAddressRefusal::NotHttps;
    if (!parsed.isValid() || parsed.host().isEmpty() || parsed.scheme().toLower() != QLatin1String("https")) {
        return out;
    }
    // Any "@" before the path, as the text has it: even an empty user makes the address read as another host.
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < text.size() && !QStringLiteral("/?#\\").contains(text[end])) ++end;
    out.refusal = WebAddressRefusal::UserInfo;
    if (!parsed.userInfo().isEmpty() || text.mid(start, end - start).contains(QLatin1Char('@'))) {
        return out;
    }
    // A name in its ASCII form (an address stays as it is).
    const QString host = parsed.host(QUrl::EncodeUnicode);
    out.refusal = WebAddressRefusal::NotHttps;
    if (host.isEmpty()) return out;
    out.refusal = WebAddressRefusal::None;
    out.host = host.toStdWString();
    out.warning = HostWarning(WrittenHost(text.mid(start, end - start)), host);
    out.shown = out.warning == WebHostWarning::None ? url : QString::fromLatin1(parsed.toEncoded()).toStdWString();
    return out;
}

void SetUrlOpener(std::function<bool(const std::wstring&)> f) {
    std::lock_guard<std::mutex> lock(g_openerMutex);
    opener() = std::move(f);
}

}  // namespace ui
