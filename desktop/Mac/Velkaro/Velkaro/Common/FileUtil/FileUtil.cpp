/*
 * Reads file sizes, turns them into readable text and tells pictures by their extension. The
 * methods keep no state, and the preview check looks at the path's text only, never at the file.
 */
#include "Common/FileUtil/FileUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

uint64_t FileUtil::fileSize(const std::string& path) {
    struct stat st {};
    // A result of 0 therefore means an empty file, an empty path or a failed stat alike.
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

std::string FileUtil::fileSizeConvert(int64_t size) {
    static const char* const units[] = {"Byte", "KB", "MB", "GB", "TB"};
    long double value = static_cast<long double>(static_cast<uint64_t>(size));
    std::size_t unit = 0;
    // The comparison is strict and the last unit ends the loop: 1024 stays "1024.00 Byte", while
    // 1536 is divided once and gives "1.50 KB".
    while (value > 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%4.2Lf %s", value, units[unit]);
    return buf;
}

bool FileUtil::isFileCanBePreView(const std::string& path) {
    if (path.empty()) return false;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // Cutting to the last component keeps a dot in a folder name from counting: "/a.png/file" has
    // no extension, while "/a/pic.PNG/" loses its slash and gives "png".
    name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const previewable[] = {"png", "bmp", "ico", "jpg", "jpeg", "gif", "tif", "tiff", "jpe", "jfif", "did"};
    return std::find(std::begin(previewable), std::end(previewable), ext) != std::end(previewable);
}

std::string FileUtil::fileIcon(const std::string&) { return ""; }
bool FileUtil::saveFileIcon(const std::string&, const std::string&) { return false; }
bool FileUtil::saveImage(const std::string&, const std::string&) { return true; }
