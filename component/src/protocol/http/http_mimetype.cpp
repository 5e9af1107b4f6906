// File extensions and MIME types of uploaded files.
#include <cstring>

#include "http_internal.h"

namespace {

struct MimePair {
    const char* type;
    const char* extension; // with its dot
};

constexpr MimePair g_stMineTypeExtension[] = {
    {"audio/mpeg", ".mp3"},      {"audio/x-ms-wma", ".wma"}, {"audio/wav", ".wav"},
    {"audio/lpcm", ".lpcm"},     {"audio/x-ogg", ".ogg"},    {"audio/x-ms-asx", ".asx"},
    {"video/x-ms-asf", ".asf"},  {"video/x-ms-wmv", ".wmv"}, {"video/mpeg2", ".mpeg2"},
    {"video/quicktime", ".mov"}, {"image/jpg", ".jpg"},      {"image/png", ".png"},
    {"image/gif", ".gif"},       {"image/tif", ".tif"},      {"image/jpeg", ".jpeg"},
    {"image/bmp", ".bmp"},       {"audio/x-mpegurl", ".m3u"}, {"text/plain", ".txt"},
};

// An extension given without its dot is compared with a dot put in front, in a buffer of this size.
constexpr size_t kExtensionBuffer = 30;

} // namespace

extern "C" {

QEN_HTTP_API const char* FileExtensionToMimeType(const char* extension)
{
    char dotted[kExtensionBuffer] = ".";
    if (extension != nullptr) {
        if (extension[0] == '.') {
            if (kelto_strcpy_s(dotted, sizeof(dotted), extension) != 0) {
                dotted[0] = '\0';
            }
        } else if (kelto_strcat_s(dotted, sizeof(dotted), extension) != 0) {
            dotted[0] = '\0'; // more than 28 characters after the dot: no type matches
        }
    }
    for (const MimePair& pair : g_stMineTypeExtension) {
        if (ZORP_StriCmp(dotted, pair.extension) == 0) {
            return pair.type;
        }
    }
    return "application/octet-stream";
}

QEN_HTTP_API const char* MimeTypeToFileExtension(const char* mimeType)
{
    if (mimeType != nullptr) {
        for (const MimePair& pair : g_stMineTypeExtension) {
            if (ZORP_StriCmp(mimeType, pair.type) == 0) {
                return pair.extension;
            }
        }
    }
    return ".bin";
}

QEN_HTTP_API const char* GetFileExtensionFromFileName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    const char* dot = strrchr(name, '.');
    if (dot == nullptr || dot == name) {
        return nullptr;
    }
    return dot + 1;
}

QEN_HTTP_API char* GetFileNameFromFullPath(char* path, uint32_t copy)
{
    if (path == nullptr) {
        return nullptr;
    }
    char* slash = strrchr(path, '/');
    char* name = (slash != nullptr && slash != path) ? slash + 1 : path;
    return copy != 0 ? ZORP_StrDup(name) : name;
}

} // extern "C"
