/*
 * Hands web addresses to the desktop's opener: text that fails strict parsing, lacks a host or is
 * neither http nor https returns false before ui::OpenUrl is reached.
 */
#include "velkaro_ui/appkit/workspace.h"

#include <QString>
#include <QUrl>

#include "velkaro_ui/desktop.h"

namespace appkit {

Workspace* Workspace::sharedWorkspace() {
    // Never deleted, so the pointer stays valid during static destruction.
    static Workspace* w = new Workspace();
    return w;
}

bool Workspace::openURL(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) return false;
    return ui::OpenUrl(parsed.toString(QUrl::FullyEncoded).toStdWString().c_str()) != ui::FALSE;
}

}  // namespace appkit
