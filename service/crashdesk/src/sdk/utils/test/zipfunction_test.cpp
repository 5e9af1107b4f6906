// Folder archiving: whole trees into archives read back by Python's zipfile, folder creation, links and locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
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

// Only folders and regular files are packed: a named pipe is skipped, not opened (no writer would ever come).
TEST_F(ZipFolderTest, SpecialFilesAreSkipped) {
    fs::create_directories(src_);
    writeFile(src_ + "/a.log", "a");
    const std::string pipe = src_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::promise<bool> packed;
    std::future<bool> result = packed.get_future();
    std::thread packer([&] { packed.set_value(ZipFolder(src_.c_str(), dir_.file("p.zip").c_str())); });
    // Generous for a loaded machine; a packer stuck in the pipe's open is let go by a writer.
    const bool done = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!done) close(open(pipe.c_str(), O_WRONLY));
    packer.join();
    EXPECT_TRUE(done) << "the pipe held the walk";
    EXPECT_TRUE(result.get());
    EXPECT_EQ(names(dir_.file("p.zip")), "a.log\n");
}

// Only a file that cannot be opened is tried again: a name the writer refuses ends the walk at once, without the
// ten attempts of a locked file.
TEST_F(ZipFolderTest, RefusedNameIsNotRetried) {
    fs::create_directories(src_);
    writeFile(src_ + "/..\\up.log", "stored as ../up.log");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ZipFolder(src_.c_str(), dir_.file("r.zip").c_str()));
    // Ten attempts take 4.5 s of pauses; one takes milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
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
