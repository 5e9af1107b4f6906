// Folder archiving: whole trees into archives read back by Python's zipfile, folder creation, links and locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "testkit/tempdir.h"
#include "zipfunction.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;
namespace fs = std::filesystem;

// The archive's names in order, one per line, or "bad" when Python finds a fault.
std::string names(const std::string& archive) {
    const std::string command = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                "print('bad' if z.testzip() else '\\n'.join(z.namelist()))\" " + archive;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

class ZipFolderTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string src_ = dir_.file("report");
};

TEST_F(ZipFolderTest, PacksTheTree) {
    fs::create_directories(src_ + "/logs/empty");
    writeFile(src_ + "/system.txt", "system information\r\n");
    writeFile(src_ + "/logs/a.log", std::string(50000, 'a'));
    writeFile(src_ + "/.hidden", "x");
    const std::string archive = dir_.file("out/deep/report.zip");
    ASSERT_TRUE(ZipFolder(src_.c_str(), archive.c_str())) << "the archive's folders are made";
    EXPECT_EQ(names(archive), ".hidden\nlogs/\nlogs/a.log\nlogs/empty/\nsystem.txt\n");
    const std::string again = dir_.file("again.zip");
    ASSERT_TRUE(ZipFolder((src_ + "/").c_str(), again.c_str()));
    EXPECT_EQ(names(again), names(archive)) << "with or without the trailing separator";
}

TEST_F(ZipFolderTest, EmptyAndMissingFolders) {
    fs::create_directories(src_);
    ASSERT_TRUE(ZipFolder(src_.c_str(), dir_.file("empty.zip").c_str()));
    EXPECT_EQ(names(dir_.file("empty.zip")), "\n");
    EXPECT_FALSE(ZipFolder(dir_.file("missing").c_str(), dir_.file("never.zip").c_str()));
    EXPECT_FALSE(fs::exists(dir_.file("never.zip")));
    EXPECT_FALSE(ZipFolder(nullptr, dir_.file("never.zip").c_str()));
}

TEST_F(ZipFolderTest, LinksAreNeitherFollowedNorPacked) {
    fs::create_directories(src_ + "/sub");
    writeFile(src_ + "/sub/f.txt", "f");
    writeFile(dir_.file("outside.txt"), "secret");
    fs::create_directory_symlink("..", src_ + "/sub/up");
    fs::create_symlink(dir_.file("outside.txt"), src_ + "/leak.txt");
    ASSERT_TRUE(ZipFolder(src_.c_str(), dir_.file("l.zip").c_str()));
    EXPECT_EQ(names(dir_.file("l.zip")), "sub/\nsub/f.txt\n");
}

TEST_F(ZipFolderTest, LockedFileIsRetried) {
    fs::create_directories(src_);
    writeFile(src_ + "/busy.log", "busy");
    const int fd = open((src_ + "/busy.log").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    // Released after about a second: a later attempt gets it.
    std::thread releaser([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        close(fd);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(ZipFolder(src_.c_str(), dir_.file("busy.zip").c_str()));
    releaser.join();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(names(dir_.file("busy.zip")), "busy.log\n");
}

TEST_F(ZipFolderTest, CreateDirectories) {
    CreateDirectoriesA((dir_.path() + "/out/a/b/report.zip").c_str());
    EXPECT_TRUE(fs::is_directory(dir_.file("out/a/b")));
    EXPECT_FALSE(fs::exists(dir_.file("out/a/b/report.zip")));
    CreateDirectoriesA((dir_.path() + "\\back\\slash\\").c_str());
    EXPECT_TRUE(fs::is_directory(dir_.file("back/slash")));
    CreateDirectoriesA(nullptr);
}

}  // namespace
