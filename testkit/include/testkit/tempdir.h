#pragma once
// A fresh folder for one test, removed with everything in it when the object goes.
#include <string>
#include <vector>

namespace velkaro::testkit {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes bytes to a file, replacing it; returns false when the file cannot be written.
bool writeFile(const std::string& path, const std::string& bytes);
// The whole content of a file, or an empty string when it cannot be opened or read.
std::string readFile(const std::string& path);
// The files under folder (a path prefix) that this process holds open, as /proc/self/fd names them.
std::vector<std::string> openFilesUnder(const std::string& folder);
// What under root (root itself included) others could reach: each folder not of mode 0700, each file not of
// mode 0600 and each socket open to others, as "<path> <octal mode>"; empty when root and everything below it are
// private (or root is missing). Links are not followed.
std::vector<std::string> notPrivateUnder(const std::string& root);

}  // namespace velkaro::testkit
