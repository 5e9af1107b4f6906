// The rotation of a closed log file into its numbered (or .bak) backups.
#include "logrotate/log_rotate.h"

#include <stdio.h>
#include <sys/stat.h>

namespace logrotate {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string BackupPath(const std::string& path, unsigned k, Naming naming) {
    if (naming == Naming::Bak) return path + ".bak";
    if (naming == Naming::Dotted) return path + "." + std::to_string(k);
    // The extension is the part after the last "." of the file's own name; a name without one gets "_k" at its end.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    return stem + "_" + std::to_string(k) + ext;
}

bool Rotate(const std::string& path, unsigned backups, Naming naming) {
    if (naming == Naming::Bak || backups < 1) backups = 1;
    if (!Exists(path)) return false;
    std::remove(BackupPath(path, backups, naming).c_str());
    for (unsigned k = backups - 1; k >= 1; --k) {
        const std::string from = BackupPath(path, k, naming);
        if (Exists(from)) std::rename(from.c_str(), BackupPath(path, k + 1, naming).c_str());
    }
    return std::rename(path.c_str(), BackupPath(path, 1, naming).c_str()) == 0;
}

}  // namespace logrotate
