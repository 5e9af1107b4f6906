#pragma once
// A folder on a file system that is full, as a user's data folder on a full disk: a small tmpfs mounted over the
// folder in a mount namespace of the calling thread's own (every mount made private there first, so that nothing
// reaches the rest of the machine), then filled to its last block. What the thread starts afterwards (a program
// under test) sees it too; the rest of the machine never does. Needs the right to mount (root, as CI runs).
#include <string>

namespace velkaro::testkit {

class FullDisk {
public:
    // Mounts a tmpfs of bytes over folder (made when missing). ok() false, with error(), when it cannot.
    explicit FullDisk(const std::string& folder, size_t bytes = 256 * 1024);
    // Unmounts it (what the folder held before shows again).
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& error() const { return error_; }
    // Fills what is left with a file of its own, so that the next write there fails with ENOSPC; false when the
    // file system took more than its size.
    bool Fill();
    // Frees the filling file again.
    void Free();

private:
    std::string folder_;
    std::string error_;
    bool mounted_ = false;
};

}  // namespace velkaro::testkit
