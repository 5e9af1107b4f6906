// Files and directories of the OS adapter, on real files in a temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelto_os_file.h"
#include "kelto_os_mem.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Checks the file and directory functions of the OS adapter against the real system, mostly with
// files inside a TempDir that the test makes for itself. Many results are confirmed through direct
// system calls or the test kit's readFile, so that one adapter function doesn't vouch for another.
// The first test fixes the return values for null and empty arguments; the others cover paths,
// listings, streams, descriptors, stat records and copying. Working directory and umask belong to
// the whole process, so the tests that change them put the old value back.
bool isDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Failure values differ by function, and callers may depend on them: among them are -1, null, 0
// for the block transfers and 1 for ZORP_RelPath.
TEST(OsFile, EmptyPathsAndNullPointersGiveTheirFixedValues) {
    EXPECT_EQ(ZORP_MkDir(nullptr, 0755), -1);
    EXPECT_EQ(ZORP_MkDir("", 0755), -1);
    EXPECT_EQ(ZORP_MkDir_P(nullptr, 0755), -1);
    EXPECT_EQ(ZORP_MkDir_P("", 0755), -1);
    EXPECT_EQ(ZORP_RmDir(""), -1);
    EXPECT_EQ(ZORP_ChDir(nullptr), -1);
    EXPECT_EQ(ZORP_Remove(""), -1);
    EXPECT_EQ(ZORP_Access(nullptr, F_OK), -1);
    EXPECT_EQ(ZORP_Rename("a", ""), -1);
    EXPECT_EQ(ZORP_Rename(nullptr, "b"), -1);
    EXPECT_EQ(ZORP_GetCwd(nullptr, 10), nullptr);
    EXPECT_EQ(ZORP_OpenDir(nullptr), nullptr);
    EXPECT_EQ(ZORP_ReadDir(nullptr), nullptr);
    EXPECT_EQ(ZORP_ReadDir_S(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ZORP_CloseDir(nullptr), -1);
    EXPECT_EQ(ZORP_DirFd(nullptr), -1);
    EXPECT_EQ(ZORP_TellDir(nullptr), -1);
    // Functions without a result have nothing to compare; they pass by returning normally for
    // null.
    ZORP_RewindDir(nullptr);
    ZORP_SeekDir(nullptr, 0);
    struct dirent** list = nullptr;
    EXPECT_EQ(ZORP_ScanDir(nullptr, &list, nullptr, nullptr), -1);
    EXPECT_EQ(ZORP_ScanDir(".", nullptr, nullptr, nullptr), -1);
    ZORP_DestoryNameList(nullptr, 3);

    EXPECT_EQ(ZORP_Fopen("x", ""), nullptr);
    EXPECT_EQ(ZORP_Fopen("", "r"), nullptr);
    EXPECT_EQ(ZORP_Fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(ZORP_Fclose(nullptr), -1);
    EXPECT_EQ(ZORP_Fflush(nullptr), -1);
    EXPECT_EQ(ZORP_Fgetc(nullptr), -1);
    // A null stream counts as ended, so a loop that runs until ZORP_Feof stops instead of
    // spinning.
    EXPECT_NE(ZORP_Feof(nullptr), 0);
    EXPECT_EQ(ZORP_Ferror(nullptr), -1);
    EXPECT_EQ(ZORP_Fileno(nullptr), -1);
    EXPECT_EQ(ZORP_Ftell(nullptr), -1);
    EXPECT_EQ(ZORP_Fputc('a', nullptr), -1);
    char buffer[8];
    EXPECT_EQ(ZORP_Fgets(buffer, sizeof(buffer), nullptr), nullptr);
    EXPECT_EQ(ZORP_Fputs(nullptr, stdout), -1);
    EXPECT_EQ(ZORP_Fputs("x", nullptr), -1);
    EXPECT_EQ(ZORP_Fread(buffer, 1, 1, nullptr), 0u);
    EXPECT_EQ(ZORP_Fwrite(nullptr, 1, 1, stdout), 0u);
    EXPECT_EQ(ZORP_Fseek(nullptr, 0, SEEK_SET), -1);
    fpos_t pos;
    EXPECT_EQ(ZORP_Fgetpos(nullptr, &pos), -1);
    EXPECT_EQ(ZORP_Fgetpos(stdout, nullptr), -1);
    EXPECT_EQ(ZORP_Fsetpos(nullptr, &pos), -1);
    ZORP_Rewind(nullptr);
    ZORP_Clearerr(nullptr);
    EXPECT_EQ(ZORP_Fprintf(nullptr, "x"), -1);
    EXPECT_EQ(ZORP_Fprintf(stdout, "%s", ""), 0);

    EXPECT_EQ(ZORP_Open("", O_RDONLY, 0), -1);
    EXPECT_EQ(ZORP_Creat(nullptr, 0600), -1);
    EXPECT_EQ(ZORP_Read(0, nullptr, 1), -1);
    EXPECT_EQ(ZORP_Write(1, nullptr, 1), -1);
    ZORP_STAT_S st;
    EXPECT_EQ(ZORP_Stat(nullptr, &st), -1);
    EXPECT_EQ(ZORP_Stat(".", nullptr), -1);
    EXPECT_EQ(ZORP_FStat(0, nullptr), -1);
    uint32_t size = 0;
    EXPECT_EQ(ZORP_GetFileSize("", &size), -1);
    EXPECT_EQ(ZORP_GetFileSize(".", nullptr), -1);
    EXPECT_EQ(ZORP_CopyFile(nullptr, "x"), -1);
    EXPECT_EQ(ZORP_RelPath(nullptr, buffer, sizeof(buffer)), 1);
}

TEST(OsFile, MkDirPCreatesEveryMissingParent) {
    TempDir dir;
    const std::string path = dir.file("a/b/c");
    EXPECT_EQ(ZORP_MkDir_P(path.c_str(), 0755), 0);
    EXPECT_TRUE(isDir(dir.file("a")));
    EXPECT_TRUE(isDir(dir.file("a/b")));
    EXPECT_TRUE(isDir(dir.file("a/b/c")));
    // Again: everything exists already.
    EXPECT_EQ(ZORP_MkDir_P(path.c_str(), 0755), 0);
}

TEST(OsFile, MkDirPTreatsRepeatedAndBackSlashSeparatorsAsOne) {
    TempDir dir;
    const std::string doubled = dir.path() + "//x//y";
    EXPECT_EQ(ZORP_MkDir_P(doubled.c_str(), 0755), 0);
    EXPECT_TRUE(isDir(dir.file("x/y")));

    const std::string backslashed = dir.path() + "/p\\q\\";
    EXPECT_EQ(ZORP_MkDir_P(backslashed.c_str(), 0755), 0);
    EXPECT_TRUE(isDir(dir.file("p/q")));
}

TEST(OsFile, MkDirPOfASingleNameOrDotsCreatesNothing) {
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // Relative paths start from the working directory, so the test moves into the temporary
    // folder. The checks after this use EXPECT, so the move back at the end is reached even when
    // one fails.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // A name without a separator reports success and creates nothing, so 0 alone doesn't prove
    // that the folder exists.
    EXPECT_EQ(ZORP_MkDir_P("logs", 0755), 0);
    EXPECT_FALSE(exists("logs"));
    EXPECT_EQ(ZORP_MkDir_P(".", 0755), 0);
    EXPECT_EQ(ZORP_MkDir_P("..", 0755), 0);
    // A relative path with a separator is made below the current folder.
    EXPECT_EQ(ZORP_MkDir_P("r/s", 0755), 0);
    EXPECT_TRUE(isDir(dir.file("r/s")));
    ASSERT_EQ(chdir(cwd), 0);
}

// A regular file blocks the path in two ways: as a parent of further folders, and as the final
// name followed by a slash. Both must give -1, although the name exists in the second case.
TEST(OsFile, MkDirPReportsAPathThatCouldNotBeMade) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("plain"), "x"));
    const std::string under = dir.file("plain/sub/leaf");
    EXPECT_EQ(ZORP_MkDir_P(under.c_str(), 0755), -1);
    const std::string same = dir.file("plain");
    EXPECT_EQ(ZORP_MkDir_P((same + "/").c_str(), 0755), -1);
}

TEST(OsFile, DirectoryCallsPassToTheSystem) {
    TempDir dir;
    const std::string sub = dir.file("sub");
    EXPECT_EQ(ZORP_MkDir(sub.c_str(), 0700), 0);
    EXPECT_EQ(ZORP_MkDir(sub.c_str(), 0700), -1);
    // errno is read right after the failing call, so this also requires that the adapter leaves
    // the system's error code in place.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ZORP_Access(sub.c_str(), W_OK), 0);
    const std::string moved = dir.file("moved");
    EXPECT_EQ(ZORP_Rename(sub.c_str(), moved.c_str()), 0);
    EXPECT_EQ(ZORP_RmDir(moved.c_str()), 0);
    EXPECT_FALSE(exists(moved));
    ASSERT_TRUE(writeFile(dir.file("f"), "1"));
    EXPECT_EQ(ZORP_Remove(dir.file("f").c_str()), 0);
    EXPECT_EQ(ZORP_Remove(dir.file("f").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);

    char cwd[4096];
    ASSERT_NE(ZORP_GetCwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(ZORP_ChDir(dir.path().c_str()), 0);
    char now[4096];
    ASSERT_NE(ZORP_GetCwd(now, sizeof(now)), nullptr);
    char resolved[4096];
    // The system reports the working directory with links resolved, and the temporary path could
    // contain one, so the canonical form is compared.
    ASSERT_EQ(ZORP_RelPath(dir.path().c_str(), resolved, sizeof(resolved)), 0);
    EXPECT_STREQ(now, resolved);
    EXPECT_EQ(ZORP_ChDir(cwd), 0);
}

TEST(OsFile, ListingsAndScansSeeEveryEntry) {
    TempDir dir;
    for (const char* name : {"b", "a", "c"}) {
        ASSERT_TRUE(writeFile(dir.file(name), name));
    }
    DIR* listing = ZORP_OpenDir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    EXPECT_GE(ZORP_DirFd(listing), 0);
    // Entries come in no fixed order, so the names are gathered in a set. Three files plus . and
    // .. make five.
    std::set<std::string> seen;
    while (struct dirent* e = ZORP_ReadDir(listing)) {
        seen.insert(e->d_name);
    }
    EXPECT_EQ(seen, (std::set<std::string>{".", "..", "a", "b", "c"}));

    ZORP_RewindDir(listing);
    struct dirent entry;
    struct dirent* result = nullptr;
    std::set<std::string> again;
    for (;;) {
        // The end of the listing is a 0 return with result set to null, so the return value alone
        // can't tell it from an entry.
        ASSERT_EQ(ZORP_ReadDir_S(listing, &entry, &result), 0);
        if (result == nullptr) {
            break;
        }
        EXPECT_EQ(result, &entry);
        again.insert(entry.d_name);
    }
    EXPECT_EQ(again, seen);
    EXPECT_EQ(ZORP_ReadDir_S(listing, &entry, nullptr), EINVAL);
    EXPECT_EQ(ZORP_CloseDir(listing), 0);

    struct dirent** list = nullptr;
    int n = ZORP_ScanDir(dir.path().c_str(), &list, nullptr, ZORP_Alphasort);
    ASSERT_EQ(n, 5);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back(list[i]->d_name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b", "c"}));
    ZORP_DestoryNameList(list, n);

    // Both comparators put a null argument first: -1 when it is the left one, 1 when it is the
    // right. The last call passes valid pointers whose entries are null.
    const struct dirent* a = nullptr;
    const struct dirent* b = nullptr;
    EXPECT_EQ(ZORP_Alphasort(nullptr, &b), -1);
    EXPECT_EQ(ZORP_Alphasort(&a, nullptr), 1);
    EXPECT_EQ(ZORP_Versionsort(nullptr, &b), -1);
    EXPECT_EQ(ZORP_Versionsort(&a, nullptr), 1);
    EXPECT_EQ(ZORP_Versionsort(&a, &b), 78);
}

// Four threads drain one shared listing. Each has its own entry, result pointer and name list, so
// the listing is the only thing they compete for.
TEST(OsFile, ReadDirSIsSafeFromSeveralThreadsOnOneListing) {
    TempDir dir;
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(writeFile(dir.file("f" + std::to_string(i)), ""));
    }
    DIR* listing = ZORP_OpenDir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    std::vector<std::vector<std::string>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& names : perThread) {
        threads.emplace_back([&listing, &names] {
            struct dirent entry;
            struct dirent* result = nullptr;
            while (ZORP_ReadDir_S(listing, &entry, &result) == 0 && result != nullptr) {
                names.push_back(entry.d_name);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::multiset<std::string> all;
    for (auto& names : perThread) {
        all.insert(names.begin(), names.end());
    }
    // 200 files plus . and .. make 202. A lost entry lowers this total, and an entry handed out
    // twice makes the set below smaller than the multiset.
    EXPECT_EQ(all.size(), static_cast<size_t>(kFiles + 2));
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    ZORP_CloseDir(listing);
}

TEST(OsFile, StreamsReadWriteSeekAndReportTheirEnd) {
    TempDir dir;
    const std::string path = dir.file("s.txt");
    FILE* f = ZORP_Fopen(path.c_str(), "w+");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(ZORP_Fileno(f), 0);
    EXPECT_GE(ZORP_Fputs("line one\n", f), 0);
    EXPECT_EQ(ZORP_Fputc('Z', f), 'Z');
    EXPECT_EQ(ZORP_Fprintf(f, "%d-%s\n", 42, "x"), 5);
    EXPECT_EQ(ZORP_Fwrite("abc", 1, 3, f), 3u);
    EXPECT_EQ(ZORP_Fflush(f), 0);
    // The sum is 9 bytes for the first line, 1 for Z, 5 for "42-x" with its line end and 3 for
    // "abc": 18.
    EXPECT_EQ(ZORP_Ftell(f), 9 + 1 + 5 + 3);

    fpos_t mark;
    ZORP_Rewind(f);
    EXPECT_EQ(ZORP_Fgetpos(f, &mark), 0);
    char line[64];
    ASSERT_NE(ZORP_Fgets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "line one\n");
    EXPECT_EQ(ZORP_Fgetc(f), 'Z');
    EXPECT_EQ(ZORP_Fsetpos(f, &mark), 0);
    EXPECT_EQ(ZORP_Fgetc(f), 'l');
    EXPECT_EQ(ZORP_Fseek(f, -3, SEEK_END), 0);
    char tail[4] = {};
    EXPECT_EQ(ZORP_Fread(tail, 1, 3, f), 3u);
    EXPECT_STREQ(tail, "abc");
    // Reading the last three bytes reaches the end without setting the end flag; only the failed
    // read of one more byte sets it, and ZORP_Clearerr removes it.
    EXPECT_EQ(ZORP_Feof(f), 0);
    EXPECT_EQ(ZORP_Fgetc(f), EOF);
    EXPECT_NE(ZORP_Feof(f), 0);
    EXPECT_EQ(ZORP_Ferror(f), 0);
    ZORP_Clearerr(f);
    EXPECT_EQ(ZORP_Feof(f), 0);
    EXPECT_EQ(ZORP_Fclose(f), 0);
    EXPECT_EQ(readFile(path), "line one\nZ42-x\nabc");

    FILE* t = ZORP_TmpFile();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ZORP_Fclose(t), 0);
}

TEST(OsFile, DescriptorsReadWriteSeekTruncateAndCloseOnExec) {
    TempDir dir;
    const std::string path = dir.file("d.bin");
    int fd = ZORP_Open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ZORP_Write(fd, "0123456789", 10), 10);
    // Three bytes from offset 2 are "234", and the fourth, zeroed byte of got ends the string.
    // Truncating to 4 then cuts the ten bytes whatever the current offset is.
    EXPECT_EQ(ZORP_LSeek(fd, 2, SEEK_SET), 2);
    char got[4] = {};
    EXPECT_EQ(ZORP_Read(fd, got, 3), 3);
    EXPECT_STREQ(got, "234");
    EXPECT_EQ(ZORP_Ftruncate(fd, 4), 0);
    ZORP_STAT_S st;
    ASSERT_EQ(ZORP_FStat(fd, &st), 0);
    EXPECT_EQ(st.size, 4);

    int flags = ZORP_Fcntl(fd, F_GETFD);
    ASSERT_GE(flags, 0);
    EXPECT_EQ(ZORP_Fcntl(fd, F_SETFD, flags | FD_CLOEXEC), 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(ZORP_Fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ZORP_Close(fd), 0);
    // Closing the same number twice must fail with EBADF. Nothing may open a descriptor between
    // the two calls, or the number could be in use again.
    EXPECT_EQ(ZORP_CloseHandle(fd), -1);
    EXPECT_EQ(errno, EBADF);

    int c = ZORP_Creat(dir.file("c").c_str(), 0600);
    ASSERT_GE(c, 0);
    EXPECT_EQ(ZORP_Close(c), 0);
}

TEST(OsFile, StatFillsEveryFieldOfTheRecord) {
    TempDir dir;
    const std::string path = dir.file("st.txt");
    ASSERT_TRUE(writeFile(path, "hello"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // The first time is the last access, the second the last modification, and they differ so that
    // mixed-up fields show. ctime can't be set this way, so it is compared with what stat gives.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // The link raises nlink to 2 and also updates ctime, so it has to come before want is read.
    ASSERT_EQ(link(path.c_str(), dir.file("second").c_str()), 0);

    struct stat want;
    ASSERT_EQ(stat(path.c_str(), &want), 0);
    ZORP_STAT_S st;
    // A field that the adapter doesn't fill keeps its 0xAB bytes and fails its check.
    memset(&st, 0xAB, sizeof(st));
    ASSERT_EQ(ZORP_Stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.dev, static_cast<uint32_t>(want.st_dev));
    EXPECT_EQ(st.ino, static_cast<uint64_t>(want.st_ino));
    EXPECT_EQ(st.mode, static_cast<uint16_t>(S_IFREG | 0640));
    EXPECT_EQ(st.nlink, 2);
    EXPECT_EQ(st.uid, getuid());
    EXPECT_EQ(st.gid, static_cast<uint32_t>(want.st_gid));
    EXPECT_EQ(st.size, 5);
    EXPECT_EQ(st.atime, 1000000000);
    EXPECT_EQ(st.mtime, 1200000000);
    EXPECT_EQ(st.ctime, want.st_ctim.tv_sec);

    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ZORP_STAT_S fst;
    ASSERT_EQ(ZORP_FStat(fd, &fst), 0);
    close(fd);
    // Compares whole records, padding included, so both functions must leave the same bytes in
    // every position.
    EXPECT_EQ(memcmp(&st, &fst, sizeof(st)), 0);

    EXPECT_EQ(ZORP_Stat(dir.file("missing").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ZORP_FStat(-1, &st), -1);
}

TEST(OsFile, GetFileSizeCutsTheSizeTo32Bits) {
    TempDir dir;
    // 7 is a marker: a missing file returns 1 and must leave size as it was.
    uint32_t size = 7;
    EXPECT_EQ(ZORP_GetFileSize(dir.file("missing").c_str(), &size), 1);
    EXPECT_EQ(size, 7u);

    const std::string small = dir.file("small");
    ASSERT_TRUE(writeFile(small, std::string(1300, 'x')));
    EXPECT_EQ(ZORP_GetFileSize(small.c_str(), &size), 0);
    EXPECT_EQ(size, 1300u);

    // A sparse file takes no space on the disk.
    const std::string big = dir.file("big");
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5000000000LL), 0);
    close(fd);
    EXPECT_EQ(ZORP_GetFileSize(big.c_str(), &size), 0);
    // 5,000,000,000 less 4,294,967,296 leaves 705,032,704. ZORP_Stat keeps the full size, so
    // callers with large files need that one.
    EXPECT_EQ(size, static_cast<uint32_t>(5000000000ULL));
    ZORP_STAT_S st;
    ASSERT_EQ(ZORP_Stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.size, 5000000000LL);
}

TEST(OsFile, CopyFileCopiesContentAndPermissionBits) {
    TempDir dir;
    const std::string from = dir.file("from");
    const std::string to = dir.file("to");
    std::string content;
    for (int i = 0; i < 1300; ++i) {
        // Since 7 is odd, the low byte of i * 7 passes through all 256 values, zero included, so a
        // copy that stops at a zero byte would fail.
        content.push_back(static_cast<char>(i * 7));
    }
    ASSERT_TRUE(writeFile(from, content));
    ASSERT_EQ(chmod(from.c_str(), 0640), 0);
    ASSERT_TRUE(writeFile(to, std::string(5000, 'o')));  // a longer old file is truncated
    EXPECT_EQ(ZORP_CopyFile(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(readFile(to), content);

    const std::string fresh = dir.file("fresh");
    // The mask 022 takes write permission from group and others, which 0640 doesn't grant, so the
    // bits arrive whole.
    mode_t old = umask(022);
    EXPECT_EQ(ZORP_CopyFile(from.c_str(), fresh.c_str()), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(fresh), content);

    const std::string empty = dir.file("empty");
    ASSERT_TRUE(writeFile(empty, ""));
    EXPECT_EQ(ZORP_CopyFile(empty.c_str(), dir.file("empty2").c_str()), 0);
    EXPECT_EQ(readFile(dir.file("empty2")), "");

    // Only the permission bits travel, not set-user-id, set-group-id or sticky.
    ASSERT_EQ(chmod(from.c_str(), 06750 | S_ISVTX), 0);
    const std::string plain = dir.file("plain");
    // With an empty mask nothing but the copy itself can remove bits: mode 07750 at the source has
    // to arrive as 0750.
    old = umask(0);
    EXPECT_EQ(ZORP_CopyFile(from.c_str(), plain.c_str()), 0);
    umask(old);
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);

    // A device has no length to cut: it is written as it is.
    EXPECT_EQ(ZORP_CopyFile(from.c_str(), "/dev/null"), 0);
}

TEST(OsFile, CopyFileFailuresLeaveTheFilesAlone) {
    TempDir dir;
    const std::string missingCopy = dir.file("copy");
    // The copy must fail before it creates the target, or an empty file would be left behind.
    EXPECT_EQ(ZORP_CopyFile(dir.file("missing").c_str(), missingCopy.c_str()), -1);
    EXPECT_FALSE(exists(missingCopy));

    const std::string from = dir.file("from");
    ASSERT_TRUE(writeFile(from, "keep me"));
    EXPECT_EQ(ZORP_CopyFile(from.c_str(), dir.file("no/such/folder").c_str()), -1);
    // A copy onto itself, directly or through a link, must not empty the file.
    EXPECT_EQ(ZORP_CopyFile(from.c_str(), from.c_str()), -1);
    // The alias has another path but leads to the same file, so comparing the names wouldn't catch
    // this case.
    ASSERT_EQ(symlink(from.c_str(), dir.file("alias").c_str()), 0);
    EXPECT_EQ(ZORP_CopyFile(from.c_str(), dir.file("alias").c_str()), -1);
    EXPECT_EQ(readFile(from), "keep me");
    // A folder reads with an error.
    EXPECT_EQ(ZORP_CopyFile(dir.path().c_str(), dir.file("dircopy").c_str()), -1);
}

TEST(OsFile, RelPathNeedsRoomForTheTerminator) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("x").c_str(), 0700), 0);
    char canonical[4096];
    ASSERT_NE(realpath(dir.file("x").c_str(), canonical), nullptr);
    const std::string winding = dir.path() + "/./x/../x/";
    const size_t length = strlen(canonical);

    // Room for the characters but not the terminator must give 1; one byte more gives 0.
    std::vector<char> exact(length);
    EXPECT_EQ(ZORP_RelPath(winding.c_str(), exact.data(), exact.size()), 1);
    std::vector<char> enough(length + 1);
    EXPECT_EQ(ZORP_RelPath(winding.c_str(), enough.data(), enough.size()), 0);
    EXPECT_STREQ(enough.data(), canonical);
    EXPECT_EQ(ZORP_RelPath(dir.file("missing/y").c_str(), enough.data(), enough.size()), 1);
}

TEST(OsFile, RelPathResolvesPathsLongerThanAShortFixedArea) {
    TempDir dir;
    // Deeper than 1,024 bytes: resolved without overrunning any fixed area.
    std::string path = dir.path();
    // Each round adds 51 bytes and makes one folder, because mkdir creates a single level. From a
    // shorter start the path ends between 1,500 and 1,550 bytes.
    while (path.size() < 1500) {
        path += "/" + std::string(50, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    std::vector<char> buffer(4096);
    EXPECT_EQ(ZORP_RelPath(path.c_str(), buffer.data(), buffer.size()), 0);
    char canonical[PATH_MAX];
    ASSERT_NE(realpath(path.c_str(), canonical), nullptr);
    EXPECT_STREQ(buffer.data(), canonical);
}

}  // namespace
