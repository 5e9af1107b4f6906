// Private folders and files under the widest mask a user may have (0): every folder made is 0700 and every file
// 0600, what exists is left alone, and the runtime folder is one no one else can have made first.
#include "privatefiles/private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::TempDir;

// Uses lstat, so a link reports its own mode and not its target's. A path that is missing gives 0,
// which matches none of the modes expected below, so a file never made fails the check too.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The process's mask for one test, restored after it.
class PrivateFiles : public ::testing::Test {
protected:
    // With a mask of 0 the system takes no bits away, so a 0600 or 0700 seen afterwards was asked
    // for by the code under test. Under 077 a file opened with 0666 would also end as 0600 and
    // prove nothing.
    void SetUp() override { saved_ = ::umask(0); }
    void TearDown() override { ::umask(saved_); }
    TempDir dir;

private:
    mode_t saved_ = 022;
};

// An environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied before the change, since setenv and unsetenv may invalidate what
    // getenv returned. A null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(PrivateFiles, FoldersAreMadePrivateDownTheWholePathAndThoseThereStay) {
    ASSERT_EQ(::mkdir(dir.file("open").c_str(), 0755), 0);
    // The doubled slash and the one at the end name no folder of their own: the path still comes
    // to a, b and c below open.
    EXPECT_TRUE(privatefiles::MakeFolders(dir.file("open/a//b/c/")));
    EXPECT_EQ(ModeOf(dir.file("open")), 0755u) << "an existing folder is not changed";
    for (const char* made : {"open/a", "open/a/b", "open/a/b/c"}) EXPECT_EQ(ModeOf(dir.file(made)), 0700u) << made;
    EXPECT_TRUE(privatefiles::MakeFolders(dir.file("open/a/b/c"))) << "made already";
    EXPECT_TRUE(privatefiles::MakeFoldersOf(dir.file("x/y/file.log")));
    EXPECT_EQ(ModeOf(dir.file("x/y")), 0700u);
    EXPECT_FALSE(::access(dir.file("x/y/file.log").c_str(), F_OK) == 0) << "only the folders";
    // A name with no folder part needs no folder, which counts as success.
    EXPECT_TRUE(privatefiles::MakeFoldersOf("bare.log"));

    // A file in the way, nothing, and a path longer than any the system takes: no folder.
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("plain"), "x"));
    EXPECT_FALSE(privatefiles::MakeFolders(dir.file("plain")));
    EXPECT_FALSE(privatefiles::MakeFolders(dir.file("plain/below")));
    EXPECT_FALSE(privatefiles::MakeFolders(""));
    EXPECT_FALSE(privatefiles::MakeFolders(static_cast<const char*>(nullptr)));
    // 5000 characters is beyond Linux's limits both for a single name (255) and for a path (4096).
    EXPECT_FALSE(privatefiles::MakeFolders(dir.path() + "/" + std::string(5000, 'a')));
}

TEST_F(PrivateFiles, FilesAreMadePrivateByEveryWayOfOpeningThem) {
    // The three base behaviours with their modifiers: + adds the other direction, b changes
    // nothing on POSIX, x refuses an existing file and e closes on exec. Each mode gets a file
    // name of its own, so wx finds nothing in its way.
    const char* modes[] = {"w", "wb", "w+", "a", "ab+", "a+", "wx", "we"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        const std::string path = dir.file(std::string("stream-") + mode);
        FILE* f = privatefiles::OpenStream(path.c_str(), mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fputs("text", f) >= 0, true);
        // Closed before the contents are read back, because the text may still sit in the stream's
        // buffer until then.
        std::fclose(f);
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(velkaro::testkit::readFile(path), "text");
    }
    // Appending keeps what is there; reading makes nothing.
    FILE* again = privatefiles::OpenStream(dir.file("stream-a").c_str(), "a");
    ASSERT_NE(again, nullptr);
    std::fputs("+", again);
    std::fclose(again);
    EXPECT_EQ(velkaro::testkit::readFile(dir.file("stream-a")), "text+");
    FILE* read = privatefiles::OpenStream(dir.file("stream-a").c_str(), "r");
    ASSERT_NE(read, nullptr);
    std::fclose(read);
    EXPECT_EQ(privatefiles::OpenStream(dir.file("none").c_str(), "r"), nullptr);
    // The loop above already made stream-w, so the exclusive mode has to fail on it.
    EXPECT_EQ(privatefiles::OpenStream(dir.file("stream-w").c_str(), "wx"), nullptr) << "exclusive";
    // No letter at all, an unknown first letter, an unknown modifier after a good letter, and a
    // second base letter where only modifiers may stand. Each must be refused with EINVAL and not
    // opened by its first letter alone.
    for (const char* bad : {"", "q", "wz", "rw"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(privatefiles::OpenStream(dir.file("bad").c_str(), bad), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(privatefiles::OpenStream(dir.file("bad").c_str(), nullptr), nullptr);

    const int fd = privatefiles::Open(dir.file("plain").c_str(), O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_GE(fd, 0);
    // The flags passed in hold no O_CLOEXEC, so the bit found here was added by Open itself.
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(fd);
    EXPECT_EQ(ModeOf(dir.file("plain")), 0600u);
}

// A file the user made before, open to others (the README's own printf of the settings under a mask of 022), is
// the user's alone once the programs write it, by whichever way; reading it changes nothing, and another user's
// file that root writes keeps its mode.
TEST_F(PrivateFiles, AFileTheUserMadeOpenToOthersIsNarrowedOnceWritten) {
    const std::string made = dir.file("VKConfig.ini");
    ASSERT_TRUE(velkaro::testkit::writeFile(made, "[A]\nk=v\n"));
    ::chmod(made.c_str(), 0644);
    FILE* read = privatefiles::OpenStream(made.c_str(), "r");
    ASSERT_NE(read, nullptr);
    std::fclose(read);
    EXPECT_EQ(ModeOf(made), 0644u) << "read only";
    // Each way opens the file for writing without truncating it and writes no bytes, so the
    // narrowed mode is the only change and the contents must come through intact.
    struct Case {
        const char* how;
        std::function<bool()> write;
    } cases[] = {
        {"Open for writing", [&] {
             const int fd = privatefiles::Open(made.c_str(), O_WRONLY | O_APPEND);
             return fd >= 0 && ::close(fd) == 0;
         }},
        {"a stream to update", [&] {
             FILE* f = privatefiles::OpenStream(made.c_str(), "r+b");
             return f != nullptr && std::fclose(f) == 0;
         }},
        {"a stream to append", [&] {
             FILE* f = privatefiles::OpenStream(made.c_str(), "a");
             return f != nullptr && std::fclose(f) == 0;
         }},
        {"reserved for a library", [&] { return privatefiles::Reserve(made); }},
    };
    // The mode is widened again before each way; otherwise the first one's 0600 would make the
    // rest pass without doing anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ::chmod(made.c_str(), 0664);
        ASSERT_TRUE(c.write());
        EXPECT_EQ(ModeOf(made), 0600u);
        EXPECT_EQ(velkaro::testkit::readFile(made), "[A]\nk=v\n");
    }
    // Only root may give a file to another user, so this part runs for root alone.
    if (::geteuid() == 0) {
        ::chmod(made.c_str(), 0644);
        ASSERT_EQ(::chown(made.c_str(), 65534, 65534), 0);
        const int fd = privatefiles::Open(made.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(ModeOf(made), 0644u) << "another user's file";
    }
}

TEST_F(PrivateFiles, AReservedFileIsPrivateAndAnExistingOneKeepsWhatItHolds) {
    EXPECT_TRUE(privatefiles::Reserve(dir.file("new.db")));
    EXPECT_EQ(ModeOf(dir.file("new.db")), 0600u);
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("old.ini"), "[A]\nk=v\n"));
    ::chmod(dir.file("old.ini").c_str(), 0640);
    EXPECT_TRUE(privatefiles::Reserve(dir.file("old.ini")));
    EXPECT_EQ(ModeOf(dir.file("old.ini")), 0600u) << "the user's alone";
    EXPECT_EQ(velkaro::testkit::readFile(dir.file("old.ini")), "[A]\nk=v\n");
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    EXPECT_FALSE(privatefiles::Reserve(dir.file("folder")));
    // Reserve makes the file but not the folders above it.
    EXPECT_FALSE(privatefiles::Reserve(dir.file("missing/file")));
    // The link's target does not exist, so an open that followed the link would create it; the
    // last check of this test looks for just that.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("link").c_str()), 0);
    EXPECT_FALSE(privatefiles::Reserve(dir.file("link"))) << "a link is not followed";
    EXPECT_FALSE(::access(dir.file("elsewhere").c_str(), F_OK) == 0);
}

TEST_F(PrivateFiles, ACopyIsPrivateWhateverItsSourceIs) {
    // Long enough that a copy through a buffer of, say, 64 KiB takes four rounds, so a copy that
    // stops after the first would show.
    const std::string big(200000, 'z');
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("open.log"), big));
    ::chmod(dir.file("open.log").c_str(), 0644);
    // The old copy is 100000 bytes longer than the source. Were it overwritten without being cut,
    // that many bytes of 'o' would remain after the 'z's.
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("old-copy"), std::string(300000, 'o')));
    ::chmod(dir.file("old-copy").c_str(), 0666);
    for (const char* to : {"copy", "old-copy"}) {
        SCOPED_TRACE(to);
        EXPECT_TRUE(privatefiles::CopyFile(dir.file("open.log"), dir.file(to)));
        EXPECT_EQ(ModeOf(dir.file(to)), 0600u);
        EXPECT_EQ(velkaro::testkit::readFile(dir.file(to)), big) << "replaced whole";
    }
    EXPECT_FALSE(privatefiles::CopyFile(dir.file("missing"), dir.file("copy2")));
    // A source that cannot be read must not leave an empty copy behind.
    EXPECT_FALSE(::access(dir.file("copy2").c_str(), F_OK) == 0);
    EXPECT_FALSE(privatefiles::CopyFile(dir.file("open.log"), dir.file("no/folder")));
    ASSERT_EQ(::symlink(dir.file("aside").c_str(), dir.file("link").c_str()), 0);
    EXPECT_FALSE(privatefiles::CopyFile(dir.file("open.log"), dir.file("link")));
    EXPECT_FALSE(::access(dir.file("aside").c_str(), F_OK) == 0) << "a link is not followed";
}

TEST_F(PrivateFiles, AnOpenFolderOfTheUsersIsNarrowedAndALinkIsNot) {
    ASSERT_EQ(::mkdir(dir.file("wide").c_str(), 0755), 0);
    EXPECT_TRUE(privatefiles::Narrow(dir.file("wide")));
    EXPECT_EQ(ModeOf(dir.file("wide")), 0700u);
    EXPECT_TRUE(privatefiles::Narrow(dir.file("wide")));
    ASSERT_EQ(::mkdir(dir.file("target").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    // A plain chmod follows links, so the target's mode is checked next: it has to be 0755 still.
    EXPECT_FALSE(privatefiles::Narrow(dir.file("link")));
    EXPECT_EQ(ModeOf(dir.file("target")), 0755u);
    EXPECT_FALSE(privatefiles::Narrow(dir.file("missing")));
}

TEST_F(PrivateFiles, TheRuntimeFolderIsTheSystemsOrAPrivateOneInTheUsersCache) {
    std::string problem;
    {
        // The temporary path may go once the constructor is done, as setenv copies the value.
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir.file("run").c_str());
        EXPECT_EQ(privatefiles::RuntimeFolder(&problem), dir.file("run"));
        EXPECT_EQ(problem, "");
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", dir.file("cache").c_str());
    const std::string folder = privatefiles::RuntimeFolder(&problem);
    EXPECT_EQ(problem, "");
    // rfind from position 0 can match only at the start, so a result of 0 means the folder begins
    // with this prefix.
    ASSERT_EQ(folder.rfind(dir.file("cache/velkaro-runtime-"), 0), 0u) << folder;
    EXPECT_EQ(folder.find('/', dir.file("cache/").size()), std::string::npos) << "one folder: " << folder;
    // The cache folder did not exist before the call, so it too was made, and made private.
    EXPECT_EQ(ModeOf(dir.file("cache")), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(privatefiles::RuntimeFolder(), folder) << "the same one again";
    {
        // With no cache variable the folder is looked for under .cache in the home folder, which
        // is made as well.
        ScopedEnv noCache("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", dir.file("home").c_str());
        EXPECT_EQ(privatefiles::RuntimeFolder().rfind(dir.file("home/.cache/velkaro-runtime-"), 0), 0u);
    }

    // Another user's folder (only root can lay one; CI runs as root): refused, with the folder and the way out.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(privatefiles::RuntimeFolder(&problem), "");
        EXPECT_NE(problem.find("the folder " + folder + " is not yours alone"), std::string::npos) << problem;
        EXPECT_NE(problem.find("remove it, or set XDG_RUNTIME_DIR"), std::string::npos) << problem;
        // Handed back to root, or the cases below would be refused for the owner and not for what
        // each one lays.
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    }

    // A folder open to others, a link in its place, one that cannot be made, no home: refused, with the folder
    // and the way out.
    struct Case {
        const char* what;
        std::function<void()> lay;
        const char* told;
    } cases[] = {
        {"open to others", [&] { ::chmod(folder.c_str(), 0777); }, "is not yours alone"},
        {"a link", [&] {
             ::rmdir(folder.c_str());
             ::mkdir(dir.file("elsewhere").c_str(), 0700);
             ::symlink(dir.file("elsewhere").c_str(), folder.c_str());
         }, " is a link to " },
        // One left dangling: no folder can be made where it lies, and the way out is to remove it.
        {"a dangling link", [&] {
             ::unlink(folder.c_str());
             ::symlink(dir.file("gone").c_str(), folder.c_str());
         }, " is a link to the missing "},
        {"a file in the way", [&] {
             ::unlink(folder.c_str());
             velkaro::testkit::writeFile(folder, "");
         }, " is a file, not a folder: remove it"},
        {"a folder that cannot be made", [&] {
             ::unlink(folder.c_str());
             ::chmod(dir.file("cache").c_str(), 0500);
         }, "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.lay();
        // Mode 0500 on the cache folder stops an ordinary user from making entries in it, but root
        // passes such checks and would succeed.
        if (std::string(c.what) == "a folder that cannot be made" && ::geteuid() == 0) continue;  // root makes it
        EXPECT_EQ(privatefiles::RuntimeFolder(&problem), "");
        EXPECT_NE(problem.find(folder), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.told), std::string::npos) << problem;
        EXPECT_NE(problem.find("XDG_RUNTIME_DIR"), std::string::npos) << problem;
        // The system's bare text for ENOENT would mislead for a dangling link, where a name is
        // plainly there, so the message must not contain it.
        EXPECT_EQ(problem.find("No such file"), std::string::npos) << problem;
    }
    ::chmod(dir.file("cache").c_str(), 0700);
    // Set while the earlier cache guard still lives. The guards are destroyed in reverse order, so
    // this one puts back the test's cache path first and the earlier one then puts back the value
    // from before the test.
    ScopedEnv noCache("XDG_CACHE_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(privatefiles::RuntimeFolder(&problem), "");
    EXPECT_NE(problem.find("XDG_RUNTIME_DIR"), std::string::npos) << problem;
}

}  // namespace
