// The program's folder, the user's support folder and the certificate file.
#include <filesystem>
#include <system_error>

#include "app_bundle/app_bundle.h"
#include "brinx/base/base_func.h"

namespace brinx {

namespace {
String cached(String& cache, int (*query)(char*, size_t)) {
    if (cache.empty()) {
        char buf[4096];
        if (query(buf, sizeof buf) > 0) cache = String(buf);
    }
    return cache;
}
}  // namespace

String getProgramDir() {
    // Filled on the first call that finds a folder; the first calls are made during start-up.
    static String dir;
    return cached(dir, app_bundle_resource_path);
}

String getApplicationSupportPath() {
    static String dir;
    if (dir.empty()) {
        char support[4096];
        char name[256];
        if (app_bundle_user_support_dir(support, sizeof support) > 0 && app_bundle_name(name, sizeof name) > 0) {
            String path(support);
            path += "/";
            path += name;
            dir = path;
        }
    }
    return dir;
}

String getCertFullPath() {
    String folder = getApplicationSupportPath();
    folder += "/";
    folder += "cert/";
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root(folder.str());
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string ext = p.extension().string();
        if (ext == ".pem" || ext == ".PEM") {
            String result = folder;
            result += p.lexically_relative(root).string();
            return result;
        }
    }
    return folder;
}

}  // namespace brinx
