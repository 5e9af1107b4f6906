// The transport helpers: URL splitting, IPv4 tests, paths, Base64, header lists, mutexes and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "httptrans/http_common.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

TEST(HttpCommon, IsIpV4Address) {
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32-bit arithmetic, so it must be refused and
    // not read as a valid part. An inner space and a plus sign, which many number parsers skip,
    // are refused too, while leading zeros as in "001" are accepted.
    const struct {
        const char* text;
        int expect;
    } cases[] = {{"192.168.1.10", 1}, {"0.0.0.0", 1},        {"255.255.255.255", 1}, {"192.168.1.256", 0},
                 {"1.2.3", 0},        {"1.2.3.4 ", 0},       {"a.b.c.d", 0},         {"1.2.3.4.5", 0},
                 {"", 0},             {"1.2.3.4x", 0},       {"4294967297.1.1.1", 0},
                 {"1. 2.3.4", 0},     {"+1.2.3.4", 0},       {"001.2.3.4", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HTTP_IsIpV4Address(c.text), c.expect);
    }
    EXPECT_EQ(HTTP_IsIpV4Address(nullptr), 0);
}

TEST(HttpCommon, ParseUrl) {
    const struct {
        const char* url;
        const char* host;  // the text from the host to the path
        const char* path;
    } cases[] = {
        {"https://host:8443/a/b", "host:8443", "/a/b"},
        {"https://host", "host", ""},
        {"host:80/x", "host:80", "/x"},
        {"http://10.1.2.3:8080/a?b=1", "10.1.2.3:8080", "/a?b=1"},
        {"/api/x", "", "/api/x"},
        {"", "", ""},
        {"a://", "", ""},  // a scheme and nothing after it
        {"x:y://h/p", "h", "/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const char* start = nullptr;
        const char* host = nullptr;
        const char* path = nullptr;
        EXPECT_EQ(HTTP_ParseUrl(c.url, &start, &host, &path), 0);
        // The results are pointers into the caller's URL, not copies, so they are valid only as
        // long as that text. The host runs from host up to path and has no terminator of its own.
        EXPECT_EQ(start, c.url);
        ASSERT_NE(host, nullptr);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(host, path), c.host);
        EXPECT_STREQ(path, c.path);
    }
    // Starts as a non-null value so that the reset is visible: a null URL clears the outputs that
    // were given and skips the null ones.
    const char* host = "x";
    EXPECT_EQ(HTTP_ParseUrl(nullptr, nullptr, &host, nullptr), 0);
    EXPECT_EQ(host, nullptr);
}

TEST(HttpCommon, ParseFileName) {
    char folder[781];
    char name[781];
    // Backslashes come out as slashes, and the separator before the name belongs to neither part.
    HTTP_ParseFileName("C:\\dir\\file.txt", folder, sizeof(folder), name, sizeof(name));
    EXPECT_STREQ(folder, "C:/dir");
    EXPECT_STREQ(name, "file.txt");
    // The marker text shows whether the next call wrote to the buffers at all.
    std::strcpy(folder, "keep");
    std::strcpy(name, "keep");
    HTTP_ParseFileName("file.txt", folder, sizeof(folder), name, sizeof(name));
    EXPECT_STREQ(folder, "keep") << "no separator with a folder buffer: nothing written";
    EXPECT_STREQ(name, "keep");
    // Without a folder buffer the same bare name is accepted and copied whole.
    HTTP_ParseFileName("file.txt", nullptr, 0, name, sizeof(name));
    EXPECT_STREQ(name, "file.txt");
    // The folder "/a/b" needs five bytes with its terminator and gets three; the name is still
    // delivered.
    HTTP_ParseFileName("/a/b/c", folder, 3, name, sizeof(name));
    EXPECT_STREQ(name, "c");
    EXPECT_STREQ(folder, "") << "a folder that does not fit is left empty";
}

TEST(HttpCommon, FilesAndPaths) {
    TempDir dir;
    const std::string file = dir.file("f.txt");
    ASSERT_TRUE(writeFile(file, "x"));
    EXPECT_EQ(HTTP_FileExists(file.c_str()), 1);
    EXPECT_EQ(HTTP_FileExists(dir.file("missing").c_str()), 0);
    EXPECT_EQ(HTTP_FileExists(nullptr), 0);
    // Asks about the folder, not the file: "new.txt" does not exist but its directory does. A bare
    // name and a file directly under the root both give 0.
    EXPECT_EQ(HTTP_FilePathExists(dir.file("new.txt").c_str()), 1);
    EXPECT_EQ(HTTP_FilePathExists(dir.file("no/new.txt").c_str()), 0);
    EXPECT_EQ(HTTP_FilePathExists("bare.txt"), 0);
    EXPECT_EQ(HTTP_FilePathExists("/root.txt"), 0);
    EXPECT_EQ(HTTP_FilePathExists(nullptr), 0);
    // 781 characters in all; a path this long gets the same answer as a missing one.
    const std::string longPath = "/" + std::string(780, 'a');
    EXPECT_EQ(HTTP_FilePathExists(longPath.c_str()), 0);
    EXPECT_EQ(HTTP_FileExists(longPath.c_str()), 0);
    FILE* f = HTTP_FOpen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(HTTP_Remove(file.c_str()), 0);
    EXPECT_NE(HTTP_Remove(file.c_str()), 0);
}

TEST(HttpCommon, Base64) {
    char out[16];
    const auto* abc = reinterpret_cast<const uint8_t*>("abc");
    // The result counts the terminating zero: three bytes give four characters and so 5. It is the
    // same when the buffer is too small, as with 4 below, so a caller learns the size it needs.
    EXPECT_EQ(HTTP_Base64Encode(out, sizeof(out), abc, 3), 5U);
    EXPECT_STREQ(out, "YWJj");
    EXPECT_EQ(HTTP_Base64Encode(out, sizeof(out), abc, 1), 5U);
    EXPECT_STREQ(out, "YQ==");
    EXPECT_EQ(HTTP_Base64Encode(out, sizeof(out), abc, 2), 5U);
    EXPECT_STREQ(out, "YWI=");
    std::strcpy(out, "keep");
    EXPECT_EQ(HTTP_Base64Encode(out, 4, abc, 3), 5U);
    EXPECT_STREQ(out, "keep") << "too small: nothing written";
    // Null input, unlike a small buffer, does write: it leaves an empty string.
    EXPECT_EQ(HTTP_Base64Encode(out, sizeof(out), nullptr, 3), 0U);
    EXPECT_STREQ(out, "");

    uint8_t bytes[16];
    // The 0xEE fill makes it visible which bytes a decode touched.
    std::memset(bytes, 0xEE, sizeof(bytes));
    // Counts the added zero as well: "YWJj" is three bytes plus one.
    EXPECT_EQ(HTTP_Base64Decode(bytes, sizeof(bytes), "YWJj"), 4U);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes), "abc");
    std::memset(bytes, 0xEE, sizeof(bytes));
    EXPECT_EQ(HTTP_Base64Decode(bytes, 3, "YWJj"), 4U);
    EXPECT_EQ(bytes[0], 0xEE) << "too small: nothing written";
    // A space inside the text is skipped and does not change the count.
    EXPECT_EQ(HTTP_Base64Decode(bytes, sizeof(bytes), "YW Jj"), 4U);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes), "abc");
    EXPECT_EQ(HTTP_Base64Decode(bytes, sizeof(bytes), "YQ=="), 2U);
    EXPECT_STREQ(reinterpret_cast<char*>(bytes), "a");
    // Empty text gives 0 and not 1, the same result as a refused text.
    EXPECT_EQ(HTTP_Base64Decode(bytes, sizeof(bytes), ""), 0U);
    // A text that is not Base64 is refused, not read as what is left once the rest is dropped.
    for (const char* text : {"YW!j", "YWJj*", "YQ==YQ==", "YWJjZ", "-_-_"}) {
        SCOPED_TRACE(text);
        std::memset(bytes, 0xEE, sizeof(bytes));
        EXPECT_EQ(HTTP_Base64Decode(bytes, sizeof(bytes), text), 0U);
        EXPECT_EQ(bytes[0], 0);
    }
    size_t length = 0;
    // The result is the buffer size needed, one byte plus the zero; the output parameter receives
    // the length of the text, 4.
    EXPECT_EQ(HTTP_GetDecodeBase64Length("YQ==", &length), 2U);
    EXPECT_EQ(length, 4U);
    EXPECT_EQ(HTTP_GetDecodeBase64Length(nullptr, &length), 0U);
    EXPECT_EQ(HTTP_Char2Base('/'), 63);
    // 64 is one past the highest Base64 value and marks a character outside the alphabet.
    EXPECT_EQ(HTTP_Char2Base('-'), 64);
    EXPECT_EQ(HTTP_Char2Base('\0'), 64);
    // Only the low six bits count: 0x40 | 26 is still 26, which is "a".
    EXPECT_EQ(HTTP_Base2Char(0x40 | 26), 'a');
}

TEST(HttpCommon, HeaderList) {
    // A null list starts a new one. Later calls add at the tail and return the same head.
    HTTP_HEAD_LIST_S* list = HTTP_HeadlistAppend(nullptr, "A", "1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(HTTP_HeadlistAppend(list, "B", "2"), list);
    EXPECT_EQ(HTTP_HeadlistAppend(list, "C", "3"), list);
    ASSERT_NE(list->pstNext, nullptr);
    ASSERT_NE(list->pstNext->pstNext, nullptr);
    EXPECT_STREQ(list->pstNext->pstNext->pcHeadType, "C");
    EXPECT_STREQ(list->pstNext->pstNext->pcHeadValue, "3");
    // On failure the result is null while the list still exists, so a caller that overwrites its
    // only pointer with the result would lose the list.
    EXPECT_EQ(HTTP_HeadlistAppend(list, nullptr, "x"), nullptr) << "a failed copy leaves the list as it was";
    EXPECT_EQ(list->pstNext->pstNext->pstNext, nullptr);
    HTTP_HeadlistFreeAll(list);
    HTTP_HeadlistFreeAll(nullptr);
}

TEST(HttpCommon, TextsAndMemory) {
    char* copy = HTTP_strdup("abc");
    EXPECT_STREQ(copy, "abc");
    std::free(copy);
    EXPECT_EQ(HTTP_strdup(nullptr), nullptr);
    auto* mem = static_cast<char*>(HTTP_memdup("xy\0z", 4));
    ASSERT_NE(mem, nullptr);
    // Five bytes are compared though four were copied: a zero is added after the data, and the
    // zero inside the data is kept.
    EXPECT_EQ(std::memcmp(mem, "xy\0z\0", 5), 0);
    std::free(mem);
    EXPECT_EQ(HTTP_memdup(nullptr, 3), nullptr);
}

// Takes the lock once and releases it, returning the mutex on success and null on failure, so one
// pointer carries the outcome.
void* lockTwice(void* mutex) {
    const bool ok = HTTP_MutexLock(mutex) == 0;
    HTTP_MutexUnlock(mutex);
    return ok ? mutex : nullptr;
}

// Atomic because the new thread writes it and the test thread reads it.
std::atomic<int> g_ran{0};
void* mark(void* value) {
    g_ran.store(*static_cast<int*>(value));
    return nullptr;
}

TEST(HttpCommon, RecursiveMutexAndThreads) {
    HTTP_MUTEX_HANDLE mutex = HTTP_MutexCreate();
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(HTTP_MutexLock(mutex), 0);
    EXPECT_EQ(HTTP_MutexLock(mutex), 0) << "the holder locks it again without blocking";
    // Called directly, so the same thread goes to a third level and back. The two unlocks below
    // then balance the two locks above.
    EXPECT_EQ(lockTwice(mutex), mutex);
    EXPECT_EQ(HTTP_MutexUnlock(mutex), 0);
    EXPECT_EQ(HTTP_MutexUnlock(mutex), 0);
#if !defined(__SANITIZE_THREAD__)
    // A recursive mutex refuses an unlock by a thread that does not hold it (EPERM); ThreadSanitizer reports the
    // attempt itself, so this check runs in the other builds only.
    EXPECT_EQ(HTTP_MutexUnlock(mutex), HTTP_ERR_MUTEX_UNLOCK) << "not held any more";
#endif
    HTTP_MutexFree(mutex);
    HTTP_MutexFree(nullptr);
    EXPECT_EQ(HTTP_MutexLock(nullptr), HTTP_ERR_MUTEX_LOCK);
    EXPECT_EQ(HTTP_MutexUnlock(nullptr), HTTP_ERR_MUTEX_UNLOCK);

    // Static, so the thread never sees a dead variable even if an assertion ends the test early.
    static int value = 42;
    HTTP_THREAD_HANDLE thread = HTTP_ThreadCreate(mark, &value);
    ASSERT_NE(thread, nullptr);
    // The handle is the pthread_t itself. Joining waits for mark to finish, so g_ran holds its
    // final value, and 42 shows that the argument arrived.
    EXPECT_EQ(pthread_join(reinterpret_cast<pthread_t>(thread), nullptr), 0);
    EXPECT_EQ(g_ran.load(), 42);
    EXPECT_EQ(HTTP_ThreadCreate(nullptr, nullptr), nullptr);
    HTTP_ThreadCloseHandle(nullptr);

    HTTP_SetSDKState(HTTP_SDK_STATE_STOPPING);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_STOPPING);
    // The state outlives the test, so it is put back to idle for whatever runs next.
    HTTP_SetSDKState(HTTP_SDK_STATE_IDLE);
    char now[32];
    http_GetCurTime(now, sizeof(now));
    EXPECT_EQ(std::strlen(now), 23U);
    EXPECT_EQ(HTTP_GetTrue(), 1);
}

}  // namespace
