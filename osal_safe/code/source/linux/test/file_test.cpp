// Files, directories and their permission modes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "tamsec_osal.h"
#include "testkit/tempdir.h"

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

namespace {

// Masking with 07777 drops the file-type bits and keeps the nine permission bits plus set-user-ID,
// set-group-ID and sticky, so a stray special bit also makes a comparison fail. A directory with
// st_mode 040755 gives 0755.
mode_t modeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets a process mask for the test and puts the old one back.
class MaskGuard {
public:
    // umask() installs the new mask and returns the previous one, so this single call both sets
    // and saves.
    explicit MaskGuard(mode_t mask) : old_(umask(mask)) {}
    ~MaskGuard() { umask(old_); }
    // There is no call that just reads the mask, so it is set to 0 and put back at once. In
    // between the whole process runs with mask 0, so no other thread should be creating files at
    // that moment.
    static mode_t current() {
        mode_t m = umask(0);
        umask(m);
        return m;
    }

private:
    mode_t old_;
};

TEST(Files, OpenReadWriteAndPositions) {
    TempDir dir;
    std::string path = dir.file("data.bin");
    FILE* stream = nullptr;
    // A null or empty path, a null stream slot, a null mode and a missing parent directory all
    // give -1, so callers test the result and not the stream.
    EXPECT_EQ(tamsec_fopen(&stream, nullptr, "wb"), -1);
    EXPECT_EQ(tamsec_fopen(&stream, "", "wb"), -1);
    EXPECT_EQ(tamsec_fopen(nullptr, path.c_str(), "wb"), -1);
    EXPECT_EQ(tamsec_fopen(&stream, path.c_str(), nullptr), -1);
    EXPECT_EQ(tamsec_fopen(&stream, dir.file("missing/x").c_str(), "rb"), -1);

    ASSERT_EQ(tamsec_fopen(&stream, path.c_str(), "wb"), 0);
    // Two lines of nine characters with their newlines make 18 bytes; the terminator of the
    // literal is not written.
    EXPECT_EQ(tamsec_fwrite("line one\nline two\n", 18, stream), 18u);
    EXPECT_EQ(tamsec_fflush(stream), 0);
    EXPECT_EQ(tamsec_fclose(stream), 0);
    EXPECT_EQ(tamsec_fflush(nullptr), -1);
    // The length is taken by path, after the close, so buffered bytes have reached the file.
    EXPECT_EQ(tamsec_filelength(path.c_str()), 18);
    EXPECT_EQ(tamsec_filelength64(path.c_str()), 18);
    EXPECT_EQ(tamsec_filelength_ex(""), -1);
    EXPECT_EQ(tamsec_filelength64_ex(dir.file("nothing").c_str()), -1);

    ASSERT_EQ(tamsec_fopen(&stream, path.c_str(), "rb"), 0);
    char line[32];
    // Sizes 0 and -3 are refused without consuming input: the next read still gets the first line.
    EXPECT_EQ(tamsec_fgets(line, 0, stream), -1);
    EXPECT_EQ(tamsec_fgets(line, -3, stream), -1);
    // Success is 0 here, unlike fgets(), which returns the buffer.
    EXPECT_EQ(tamsec_fgets(line, sizeof(line), stream), 0);
    EXPECT_STREQ(line, "line one\n");
    // The result is 0 at the end of the file and -1 otherwise, so it must not be used as a plain
    // truth value the way feof() is.
    EXPECT_EQ(tamsec_feof(stream), -1);  // Not at the end yet.
    EXPECT_EQ(tamsec_ftell(stream), 9);
    EXPECT_EQ(tamsec_fgetc(stream), 'l');
    // A different character is pushed back than was read, so the next read shows that it comes
    // from the push-back and not from the file.
    EXPECT_EQ(tamsec_ungetc('L', stream), 0);
    EXPECT_EQ(tamsec_fgetc(stream), 'L');
    // Offset 5 is the 'o' in "line one", so the three bytes read next are "one".
    EXPECT_EQ(tamsec_fseek64(stream, 5, SEEK_SET), 0);
    EXPECT_EQ(tamsec_ftell64(stream), 5);
    char bytes[4] = {};
    EXPECT_EQ(tamsec_fread(bytes, 3, stream), 3u);
    EXPECT_EQ(std::string(bytes, 3), "one");
    // The result counts items, not bytes: two items of two bytes fill the four-byte array.
    EXPECT_EQ(tamsec_fread_ex(bytes, 2, 2, stream), 2u);
    // Seeking to the end does not set the end-of-file state; the failing read after it does.
    // Without that read the tamsec_feof() check would not see the end.
    EXPECT_EQ(tamsec_fseek(stream, 0, SEEK_END), 0);
    EXPECT_EQ(tamsec_fgets(line, sizeof(line), stream), -1);
    EXPECT_EQ(tamsec_feof(stream), 0);
    EXPECT_EQ(tamsec_fclose(stream), 0);

    EXPECT_EQ(tamsec_fseek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(tamsec_fseek64(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(tamsec_ftell(nullptr), -1);
    EXPECT_EQ(tamsec_ftell64(nullptr), -1);
    EXPECT_EQ(tamsec_fgetc(nullptr), -1);
    EXPECT_EQ(tamsec_feof(nullptr), -1);
    EXPECT_EQ(tamsec_fgets(line, sizeof(line), nullptr), -1);
    EXPECT_EQ(file_sep_char(), '/');
}

TEST(Directories, CreateSetsTheExactModeAndLeavesTheMaskAlone) {
    TempDir dir;
    // With 027 in force a plain mkdir() asking for 0777 would produce 0750, so the first case
    // fails if the process mask leaks into the result.
    MaskGuard guard(027);
    // Flag bits 4, 2 and 1 give owner, group and others full access, and the mask then removes
    // bits. Flags 5 with mask 0 give 0707; flags 7 with mask 022 give 0777 less 022, which is
    // 0755.
    struct Case {
        unsigned flags;
        mode_t mask;
        mode_t mode;
    } cases[] = {{7, 0, 0777}, {4, 0, 0700}, {6, 0, 0770}, {7, 022, 0755}, {5, 0, 0707}, {7, 077, 0700}};
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.file("d" + std::to_string(n++));
        SCOPED_TRACE(path);
        ASSERT_EQ(tamsec_createdirectory(path.c_str(), c.flags, c.mask), 0);
        EXPECT_EQ(modeOf(path), c.mode);
        // Checked in each round, because a mask changed for the creation and not put back would
        // affect files made later by the process.
        EXPECT_EQ(MaskGuard::current(), 027u);
    }
    EXPECT_EQ(tamsec_createdirectory(dir.file("d0").c_str(), 7, 0), -1);  // Exists.
    // Read straight after the failed creation, before another call can replace the error.
    EXPECT_EQ(tamsec_getlast_system_error(), TAMSEC_SYSERR_ALREADY_EXISTS);
    EXPECT_EQ(tamsec_createdirectory(nullptr, 7, 0), -1);
    EXPECT_EQ(MaskGuard::current(), 027u);

    std::string path = dir.file("d0");
    // On an existing directory the third argument takes nothing away: subtracting 0777 would leave
    // mode 0, yet the result is the 0700 that flag 4 stands for.
    ASSERT_EQ(tamsec_set_permission(path.c_str(), 4, 0777), 0);
    EXPECT_EQ(modeOf(path), 0700u);
    ASSERT_EQ(tamsec_set_permission(path.c_str(), 7, 0), 0);
    EXPECT_EQ(modeOf(path), 0777u);
    EXPECT_EQ(tamsec_set_permission(dir.file("none").c_str(), 7, 0), -1);
    EXPECT_EQ(tamsec_set_permission(nullptr, 7, 0), -1);
    EXPECT_EQ(MaskGuard::current(), 027u);
    // This call takes the mode bits themselves, not the three flag bits.
    EXPECT_EQ(tamsec_chmod(path.c_str(), 0750), 0);
    EXPECT_EQ(modeOf(path), 0750u);
    EXPECT_EQ(tamsec_chmod(nullptr, 0750), -1);

    EXPECT_EQ(tamsec_removedirectory(path.c_str()), 0);
    EXPECT_EQ(tamsec_removedirectory(path.c_str()), -1);
    EXPECT_EQ(tamsec_removedirectory(nullptr), -1);
}

TEST(Directories, ListingReadsEveryEntryAndReportsTheEnd) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("a.txt"), "a"));
    ASSERT_TRUE(writeFile(dir.file("b.txt"), "b"));
    ASSERT_EQ(tamsec_createdirectory(dir.file("sub").c_str(), 4, 0), 0);

    DIR* listing = nullptr;
    struct dirent* entry = nullptr;
    char* name = nullptr;
    EXPECT_EQ(tamsec_opendir(nullptr, &listing, &entry, &name), -1);
    EXPECT_EQ(tamsec_opendir(dir.file("none").c_str(), &listing, &entry, &name), -1);
    // Opening already delivers the first entry and its name, which is why the name can seed the
    // set and the loop below tests before it reads on.
    ASSERT_EQ(tamsec_opendir(dir.path().c_str(), &listing, &entry, &name), 0);
    std::set<std::string> names{name};
    std::set<std::string> directories;
    int error = 0;
    // The loop ends when reading fails or when a name comes up twice. The second condition keeps a
    // listing that repeats itself from running forever.
    do {
        if (tamsec_check_is_dir(dir.path().c_str(), entry) == 0) {
            directories.insert(name);
        }
    } while (tamsec_readdir(listing, &entry, &name, &error) == 0 && names.insert(name).second);
    // Tells the normal end of the listing apart from a read error.
    EXPECT_EQ(error, TAMSEC_SYSERR_NO_MORE_ENTRIES);
    // Directory order is not specified, so names are compared as a set; the two dot entries are
    // reported too.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.txt", "b.txt", "sub"}));
    EXPECT_EQ(directories, (std::set<std::string>{".", "..", "sub"}));
    EXPECT_EQ(tamsec_readdir(nullptr, &entry, &name, &error), -1);
    EXPECT_EQ(tamsec_closedir(listing), 0);

    // No storage is handed out: the call succeeds and sets the pointer to null.
    EXPECT_EQ(tamsec_get_dir_entry(&entry), 0);
    EXPECT_EQ(entry, nullptr);
    // The pointer is aimed at a local variable, not at heap memory, so the release below may reset
    // it but must not pass it to free().
    entry = reinterpret_cast<struct dirent*>(&error);
    EXPECT_EQ(tamsec_free_dir_entry(&entry), 0);
    EXPECT_EQ(entry, nullptr);
}

TEST(Paths, StatusResolutionAndChecks) {
    TempDir dir;
    std::string file = dir.file("f");
    ASSERT_TRUE(writeFile(file, "xyz"));

    struct stat* status = nullptr;
    // A successful call hands over an allocated record, which the caller releases with
    // tamsec_free().
    ASSERT_EQ(tamsec_get_stat(file.c_str(), &status), 0);
    EXPECT_EQ(status->st_size, 3);
    // Here 1 means yes and 0 means no, unlike the 0 and -1 of the neighbouring calls.
    EXPECT_EQ(tamsec_isFile(status), 1);
    tamsec_free(status);
    EXPECT_EQ(tamsec_get_stat(dir.file("none").c_str(), &status), -1);
    // The variable still held the address of the released record, so null shows that a failing
    // call clears it.
    EXPECT_EQ(status, nullptr);
    ASSERT_EQ(tamsec_get_stat(dir.path().c_str(), &status), 0);
    EXPECT_EQ(tamsec_isFile(status), 0);
    tamsec_free(status);

    EXPECT_EQ(tamsec_check_stat(file.c_str()), 0);
    EXPECT_EQ(tamsec_check_stat(dir.file("none").c_str()), -1);
    EXPECT_EQ(tamsec_check_absolute_path("/x"), 0);
    EXPECT_EQ(tamsec_check_absolute_path("x"), -1);
    EXPECT_EQ(tamsec_check_absolute_path(nullptr), -1);

    std::string withSlashes = dir.path() + "///";
    EXPECT_EQ(tamsec_update_check_directory(withSlashes.c_str()), 0);
    // Trailing slashes are tolerated for the check, but the caller's string must not be trimmed.
    EXPECT_EQ(withSlashes, dir.path() + "///");
    EXPECT_EQ(tamsec_update_check_directory("/"), 0);
    EXPECT_EQ(tamsec_update_check_directory(file.c_str()), -1);
    EXPECT_EQ(tamsec_update_check_directory(nullptr), -1);

    char resolved[4097];
    int error = -5;
    // The extra "/./" has to disappear in the resolved path.
    std::string indirect = dir.path() + "/./f";
    ASSERT_EQ(tamsec_fullpath(resolved, indirect.c_str(), sizeof(resolved), &error), resolved);
    char real[4097];
    // realpath() supplies the reference because the temporary directory may itself be reached
    // through a symbolic link, and then the plain path would not match.
    ASSERT_NE(realpath(file.c_str(), real), nullptr);
    EXPECT_STREQ(resolved, real);
    EXPECT_EQ(tamsec_fullpath(resolved, indirect.c_str(), std::strlen(real), &error), nullptr);  // No room for \0.
    // A size of 4097 was accepted above; one more is refused, even though the path itself would
    // fit.
    EXPECT_EQ(tamsec_fullpath(resolved, indirect.c_str(), 4098, &error), nullptr);
    EXPECT_EQ(tamsec_fullpath(resolved, dir.file("none").c_str(), sizeof(resolved), &error), nullptr);
    EXPECT_EQ(error, TAMSEC_SYSERR_NOT_FOUND);

    std::string moved = dir.file("g");
    // From here on the old name no longer exists, so the remaining calls use the new one.
    EXPECT_EQ(tamsec_rename(file.c_str(), moved.c_str()), 0);
    EXPECT_EQ(tamsec_set_filetime(moved.c_str(), nullptr), 0);
    EXPECT_EQ(tamsec_set_filetime(nullptr, nullptr), -1);
    EXPECT_EQ(tamsec_set_filesecurityinfo(moved.c_str(), nullptr), 0);
    EXPECT_EQ(tamsec_deletefile(moved.c_str()), 0);
    EXPECT_EQ(tamsec_deletefile(moved.c_str()), -1);
    EXPECT_EQ(tamsec_deletefile(nullptr), -1);
    EXPECT_EQ(tamsec_unlink(moved.c_str()), -1);
}

TEST(SystemErrors, MapToTheLayersCodes) {
    // An errno of 0 reports 18, while errors without an entry, such as EACCES, report 0. A result
    // of 0 therefore does not mean that nothing went wrong.
    struct Case {
        int error;
        int code;
    } cases[] = {{0, 18}, {ENOENT, 2}, {EEXIST, 183}, {EACCES, 0}, {EINVAL, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Set after the trace message is built, since building it may allocate and disturb errno.
        errno = c.error;
        EXPECT_EQ(tamsec_getlast_system_error(), c.code);
    }
    // A non-zero start makes the clearing visible.
    errno = EINVAL;
    tamsec_clear_sys_error();
    EXPECT_EQ(errno, 0);
    EXPECT_STREQ(tamsec_strerror(ENOENT), std::strerror(ENOENT));
    EXPECT_NE(std::string(tamsec_getOSALVersion()), "");
}

}  // namespace
