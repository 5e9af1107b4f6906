// The folder of the file that holds an address, and libraries opened from it.
#include "ownfolder/own_folder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "qorsecure/securec.h"

namespace {

// The folder of the mapped file whose path ends with name, as /proc/self/maps gives it, with its "/".
std::string MappedFolderOf(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find('/');
        if (at == std::string::npos) continue;
        const std::string path = line.substr(at);
        if (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
            path[path.size() - name.size() - 1] == '/') {
            return path.substr(0, path.size() - name.size());
        }
    }
    return std::string();
}

std::string Resolved(const std::string& folder) {
    char out[PATH_MAX];
    return realpath(folder.c_str(), out) != nullptr ? std::string(out) + "/" : std::string();
}

TEST(OwnFolder, TheFolderIsThatOfTheLibraryHoldingTheAddress) {
    const void* inVallac = reinterpret_cast<const void*>(&memcpy_s);
    const std::string folder = ownfolder::FolderOf(inVallac);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(Resolved(folder), Resolved(MappedFolderOf("libvallac.so")));
    EXPECT_EQ(ownfolder::FileOf(inVallac), folder + "libvallac.so");
    // The program's own code lies in another folder than the libraries it links.
    EXPECT_EQ(Resolved(ownfolder::FolderOf(reinterpret_cast<const void*>(&Resolved))),
              Resolved(MappedFolderOf("ownfolder_test")));
}

TEST(OwnFolder, NoFolderWithoutAnAddressOfALoadedFile) {
    EXPECT_EQ(ownfolder::FileOf(nullptr), "");
    EXPECT_EQ(ownfolder::FolderOf(nullptr), "");
    static const char kNotCode[] = "x";
    EXPECT_EQ(ownfolder::FolderOf(kNotCode), ownfolder::FolderOf(reinterpret_cast<const void*>(&Resolved)))
        << "data of the program is the program's file";
    EXPECT_EQ(ownfolder::OpenBeside(nullptr, "libvallac.so"), nullptr) << "no search elsewhere";
}

TEST(OwnFolder, OpensALibraryBesideAndNothingElse) {
    const void* inVallac = reinterpret_cast<const void*>(&memcpy_s);
    void* beside = ownfolder::OpenBeside(inVallac, "libqorsecure.so");
    ASSERT_NE(beside, nullptr) << dlerror();
    dlclose(beside);
    void* itself = ownfolder::OpenBeside(inVallac, "libvallac.so");
    ASSERT_NE(itself, nullptr) << dlerror();
    EXPECT_EQ(dlsym(itself, "memcpy_s"), inVallac);
    dlclose(itself);
    EXPECT_EQ(ownfolder::OpenBeside(inVallac, "libnot_shipped.so"), nullptr);
    EXPECT_EQ(ownfolder::OpenBeside(inVallac, ""), nullptr);
    EXPECT_EQ(ownfolder::OpenBeside(inVallac, nullptr), nullptr);
    EXPECT_EQ(ownfolder::Open(""), nullptr);
    // A library on the search path only (the C library's math) is not found beside.
    EXPECT_EQ(ownfolder::OpenBeside(inVallac, "libm.so.6"), nullptr);
}

}  // namespace
