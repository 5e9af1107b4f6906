/*
 * Keeps typed settings in one INI file under the user's configuration folder. The getters go
 * through read() and the setters and the removal through write(); both work out the path anew and
 * open a short-lived QSettings on it. With no usable path or an empty key, reads find nothing and
 * writes return false.
 */
#include "velkaro_ui/appkit/defaults.h"

#include <cstdlib>

#include <QSettings>
#include <QString>

#include "privatefiles/private_files.h"
#include "velkaro_ui/appkit/application.h"

namespace appkit {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A null value removes the key, which is how removeObjectForKey shares this path with the setters.
bool write(const UserDefaults& d, const std::string& key, const QVariant* value) {
    const std::string path = d.filePath();
    if (path.empty() || key.empty()) return false;
    // Qt makes a missing folder and file as the process's mask allows and keeps an existing file's mode: they are
    // made the user's alone first.
    if (!privatefiles::MakeFoldersOf(path) || !privatefiles::Reserve(path)) return false;
    QSettings s(qs(path), QSettings::IniFormat);
    if (value) {
        s.setValue(qs(key), *value);
    } else {
        s.remove(qs(key));
    }
    // Without sync() the change could still be pending, and status() would not yet tell whether
    // the file took it.
    s.sync();
    return s.status() == QSettings::NoError;
}

QVariant read(const UserDefaults& d, const std::string& key) {
    const std::string path = d.filePath();
    if (path.empty() || key.empty()) return QVariant();
    QSettings s(qs(path), QSettings::IniFormat);
    return s.value(qs(key));
}

}  // namespace

UserDefaults* UserDefaults::standardUserDefaults() {
    static UserDefaults* d = new UserDefaults();
    return d;
}

std::string UserDefaults::filePath() const {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME. With HOME=/home/u and no bundle
    // name the result is /home/u/.config/velkaro/UserDefaults.ini.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return std::string();
    }
    const std::string name = BundleName();
    return base + "/" + (name.empty() ? "velkaro" : name) + "/UserDefaults.ini";
}

bool UserDefaults::boolForKey(const std::string& key) const {
    const QVariant v = read(*this, key);
    return v.isValid() && v.toBool();
}

long long UserDefaults::integerForKey(const std::string& key) const {
    bool ok = false;
    const long long n = read(*this, key).toLongLong(&ok);
    // Text that is no number gives 0, as a missing key does; hasKey tells a missing key from a
    // stored 0.
    return ok ? n : 0;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
    const QVariant v = read(*this, key);
    return v.isValid() ? v.toString().toStdString() : std::string();
}

bool UserDefaults::hasKey(const std::string& key) const { return read(*this, key).isValid(); }

bool UserDefaults::setBool(bool value, const std::string& key) {
    const QVariant v(value);
    return write(*this, key, &v);
}

bool UserDefaults::setInteger(long long value, const std::string& key) {
    const QVariant v(value);
    return write(*this, key, &v);
}

bool UserDefaults::setString(const std::string& value, const std::string& key) {
    const QVariant v(qs(value));
    return write(*this, key, &v);
}

bool UserDefaults::removeObjectForKey(const std::string& key) { return write(*this, key, nullptr); }

}  // namespace appkit
