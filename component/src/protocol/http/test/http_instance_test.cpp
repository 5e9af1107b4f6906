// The handle table, client session records, stored credentials and the text helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "http_internal.h"

namespace {

// Checks handle creation, lookup and release through the session calls and the HTTPINST functions
// under them, then credentials and text helpers without a session. A handle keeps its slot in the
// upper 16 bits and that slot's reuse count in the lower 16, so a released handle fails even after
// the slot is taken again. Behind the handle sits a record whose marker word is compared once the
// handle itself has been accepted. The fixture releases the sessions listed in sessions_; a test
// that makes a handle another way must list it or release it. This callback ignores its events and
// exists because creation refuses a null one.
void NoEvents(uint32_t, void*, uint32_t) {}

// Releases every handle a test made, also when it fails half-way.
class HandleTableTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, which is why tests list a handle as soon as they have it.
    // The result is dropped because a listed handle may already be refused.
    void TearDown() override
    {
        for (uint32_t handle : sessions_) {
            (void)clientDestroySession(handle);
        }
    }
    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
    // returns one. With a full table the listed value is QEN_HTTP_INVALID_HANDLE, which the
    // release in TearDown refuses without harm.
    uint32_t NewSession()
    {
        uint32_t handle = 0;
        EXPECT_EQ(clientCreateSession(&handle, NoEvents, this), QEN_HTTP_OK);
        sessions_.push_back(handle);
        return handle;
    }
    std::vector<uint32_t> sessions_;
};

TEST_F(HandleTableTest, HandleCarriesSlotAndReuseCount)
{
    uint32_t handle = NewSession();
    // The low half is the count: slot 5 on its third use would give 0x00050003.
    EXPECT_GE(handle & 0xFFFFu, 1u) << std::hex << handle; // a slot's count is raised before its first handle
    EXPECT_LE(handle, HTTPINST_MAX_VALID_HANDLE);
    EXPECT_EQ(HTTPINST_CheckHandle(handle), 1u);
    // HTTPINST_GetArg takes no marker to compare, so the cast relies on the handle being a
    // session's; the marker is checked by hand below.
    auto* session = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(handle));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->ulHandle, handle);
    EXPECT_EQ(session->ulMagic, HTTP_CLIENT_MAGIC);
}

TEST_F(HandleTableTest, CreationValues)
{
    int user = 0;
    uint32_t handle = 0;
    // Called directly instead of through NewSession so that the user pointer is one this test can
    // recognise.
    ASSERT_EQ(clientCreateSession(&handle, NoEvents, &user), QEN_HTTP_OK);
    // Listed before the next ASSERT, or a failure there would leave the slot taken for later
    // tests.
    sessions_.push_back(handle);
    void* record = nullptr;
    ASSERT_EQ(HTTPINST_GetValidHandle(handle, &record, HTTP_CLIENT_MAGIC), QEN_HTTP_OK);
    auto* session = static_cast<HTTP_CLIENT_MODULE_S*>(record);
    EXPECT_EQ(session->ulSes, HTTP_NO_TCP_SESSION);
    EXPECT_EQ(session->ulRecvBufLen, 4096u);
    ASSERT_NE(session->pucRecvBuf, nullptr);
    // Index 4096 lies one past the stated length, so the block has at least 4097 bytes and a
    // completely filled buffer still ends in a zero.
    EXPECT_EQ(session->pucRecvBuf[4096], 0u);
    EXPECT_EQ(session->ulBodyCopySize, 4096u);
    EXPECT_EQ(session->ulBodyCopyLen, 0u);
    ASSERT_NE(session->pstSendBuf, nullptr);
    EXPECT_EQ(session->pstSendBuf->ulSize, 65536u);
    EXPECT_EQ(session->pstSendBuf->ulLen, 0u);
    ASSERT_NE(session->pstSetRequest, nullptr);
    EXPECT_EQ(session->pstSetRequest->pstHeader, nullptr);
    EXPECT_EQ(session->ulMaxRedirectTimes, 16u);
    // The address is compared, not the value: the session hands back the caller's own pointer.
    EXPECT_EQ(session->pvUserData, &user);
    EXPECT_EQ(session->pfnCallback, &NoEvents);
    // Not allocated at creation; the release test below has to put a chunk buffer in by hand.
    EXPECT_EQ(session->pucChunkBuf, nullptr);
}

TEST_F(HandleTableTest, CreationRefusesMissingArguments)
{
    uint32_t handle = 0;
    // The output and the callback are required. A null user pointer is fine, as the full-table
    // test creates sessions with one.
    EXPECT_EQ(clientCreateSession(nullptr, NoEvents, nullptr), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(clientCreateSession(&handle, nullptr, nullptr), QEN_HTTP_ERR_PARA);
}

TEST_F(HandleTableTest, FullTableAndReuseOfTheLowestFreeSlot)
{
    // Needs an empty table at the start: one handle left over from an earlier test would make the
    // last creation here fail.
    for (uint32_t i = 0; i < HTTPINST_MAX_HANDLES; ++i) {
        NewSession();
    }
    // A value that is neither zero nor the invalid handle, so the check below proves that the
    // failed call wrote its output.
    uint32_t handle = 0x1234;
    EXPECT_EQ(clientCreateSession(&handle, NoEvents, nullptr), QEN_HTTP_ERR_TABLE_FULL);
    EXPECT_EQ(handle, QEN_HTTP_INVALID_HANDLE);

    // With the table full, releasing this one leaves a single free slot, which the next creation
    // has to take.
    uint32_t released = sessions_[5];
    ASSERT_EQ(clientDestroySession(released), QEN_HTTP_OK);
    uint32_t again = 0;
    ASSERT_EQ(clientCreateSession(&again, NoEvents, nullptr), QEN_HTTP_OK);
    // Replaces the stale entry, so TearDown releases the new session instead of asking for the old
    // handle again.
    sessions_[5] = again;
    EXPECT_EQ(again >> 16, released >> 16); // the same slot
    // The count rises by one per reuse: 0x00050001 is followed by 0x00050002. The mask keeps a
    // carry out of the comparison.
    EXPECT_EQ(again & 0xFFFFu, (released + 1u) & 0xFFFFu);
    // The released handle stays refused although its slot lives again.
    EXPECT_EQ(HTTPINST_CheckHandle(released), 0u);
    void* record = nullptr;
    EXPECT_EQ(HTTPINST_GetValidHandle(released, &record, HTTP_CLIENT_MAGIC), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(clientDestroySession(released), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(HTTPINST_CheckHandle(again), 1u);
}

TEST_F(HandleTableTest, InvalidHandleValues)
{
    uint32_t live = NewSession();
    // Covers the reserved value, handles beyond the table's range, a live slot with the wrong
    // count, and a slot half of 0x1FF with count 0. Adding 7 inside the mask changes the count but
    // keeps the slot, so a live 0x00000001 becomes 0x00000008.
    const uint32_t values[] = {QEN_HTTP_INVALID_HANDLE, 0x02000000u, HTTPINST_MAX_VALID_HANDLE + 1u,
                               (live & 0xFFFF0000u) | ((live + 7u) & 0xFFFFu), 0x01FF0000u};
    for (uint32_t value : values) {
        SCOPED_TRACE(testing::Message() << std::hex << value);
        EXPECT_EQ(HTTPINST_CheckHandle(value), 0u);
        void* record = nullptr;
        EXPECT_EQ(HTTPINST_GetValidHandle(value, &record, HTTP_CLIENT_MAGIC), QEN_HTTP_ERR_HANDLE);
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(clientDestroySession(value), QEN_HTTP_ERR_HANDLE);
    }
    EXPECT_EQ(HTTPINST_GetArg(QEN_HTTP_INVALID_HANDLE), nullptr);
    HTTPINST_DestroyHandle(QEN_HTTP_INVALID_HANDLE); // ignored
    // The session outlives every refused release above, including the one that named its slot with
    // another count.
    EXPECT_EQ(HTTPINST_CheckHandle(live), 1u);
}

TEST_F(HandleTableTest, CreateHandleRefusesNullAndUnknownKinds)
{
    // A plain int is enough as owner, since the table stores the address and gives it back.
    int owner = 0;
    EXPECT_EQ(HTTPINST_CreateHandle(nullptr, HTTPINST_TYPE_CLIENT), QEN_HTTP_INVALID_HANDLE);
    EXPECT_EQ(HTTPINST_CreateHandle(&owner, 4), QEN_HTTP_INVALID_HANDLE);
    uint32_t handle = HTTPINST_CreateHandle(&owner, 0);
    ASSERT_NE(handle, QEN_HTTP_INVALID_HANDLE);
    EXPECT_EQ(HTTPINST_GetArg(handle), &owner);
    // Released here and not listed, because clientDestroySession in TearDown expects a session
    // record behind the handle.
    HTTPINST_DestroyHandle(handle);
    EXPECT_EQ(HTTPINST_GetArg(handle), nullptr);
}

TEST_F(HandleTableTest, MarkerDecidesTheValidRecord)
{
    // The lookup gets an untyped pointer, so it must find the marker in the first word; this
    // four-byte struct has nothing else to read.
    struct Record {
        uint32_t ulMagic;
    } record{HTTP_DOWNLOAD_MAGIC};
    uint32_t handle = HTTPINST_CreateHandle(&record, HTTPINST_TYPE_DOWNLOAD);
    void* out = nullptr;
    // The handle is live but belongs to another kind of record, hence the marker error and not the
    // handle error.
    EXPECT_EQ(HTTPINST_GetValidHandle(handle, &out, HTTP_CLIENT_MAGIC), QEN_HTTP_ERR_MAGIC);
    EXPECT_EQ(HTTPINST_GetValidHandle(handle, &out, HTTP_DOWNLOAD_MAGIC), QEN_HTTP_OK);
    EXPECT_EQ(out, &record);
    // A session record with a cleared marker is already being released: a second release does nothing.
    record.ulMagic = 0;
    EXPECT_EQ(HTTPINST_GetValidHandle(handle, &out, HTTP_DOWNLOAD_MAGIC), QEN_HTTP_ERR_MAGIC);
    // Gives back the slot only; the record lives on the stack and has to stay valid until here.
    HTTPINST_DestroyHandle(handle);
}

TEST_F(HandleTableTest, SecondReleaseFindsTheMarkerCleared)
{
    uint32_t handle = NewSession();
    auto* session = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(handle));
    session->ulMagic = 0; // as step 4 of a release under way on another thread
    EXPECT_EQ(clientDestroySession(handle), QEN_HTTP_OK);
    EXPECT_EQ(HTTPINST_CheckHandle(handle), 1u); // untouched
    // With the marker still cleared, TearDown's release would do nothing, leaking the session and
    // keeping its slot.
    session->ulMagic = HTTP_CLIENT_MAGIC;
}

TEST_F(HandleTableTest, ReleaseFreesEverythingTheSessionOwns)
{
    uint32_t handle = NewSession();
    auto* session = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(handle));
    // These blocks come from the component's own allocator, because the release gives them back to
    // it.
    session->pszAuthor = ZORP_StrDup("Authorization: Basic dTpw\r\n");
    session->pszProxyAuthor = ZORP_StrDup("Proxy-Authorization: Basic dTpw\r\n");
    session->pszProxyHost = ZORP_StrDup("proxy");
    session->pszHost = ZORP_StrDup("host");
    session->pszPath = ZORP_StrDup("/");
    session->pszPresetAuthor = ZORP_StrDup("Authorization: x\r\n");
    session->pucChunkBuf = static_cast<uint8_t*>(ZORP_MemMallocS(HTTP_CHUNK_BUF_LEN, 0, __LINE__, __FILE__));
    ASSERT_EQ(HTTP_CredentialSet(&session->pstServerCred, "user", "secret"), QEN_HTTP_OK);
    ASSERT_EQ(HTTP_CredentialSet(&session->pstProxyCred, "puser", "psecret"), QEN_HTTP_OK);
    auto* header = static_cast<HTTP_HEADER_NODE_S*>(ZORP_MemMallocS(sizeof(HTTP_HEADER_NODE_S), 0, __LINE__,
                                                                    __FILE__));
    header->pszName = ZORP_StrDup("Cookie");
    header->pszValue = ZORP_StrDup("id=1");
    // The header node and the method hang from the request, not from the session, so the release
    // has to go one level deeper for them.
    session->pstSetRequest->pstHeader = header;
    session->pstSetRequest->pszMethod = ZORP_StrDup("GET");
    // The sanitizer's leak check at exit reports anything left behind.
    EXPECT_EQ(clientDestroySession(handle), QEN_HTTP_OK);
    EXPECT_EQ(HTTPINST_CheckHandle(handle), 0u);
    EXPECT_EQ(clientDestroySession(handle), QEN_HTTP_ERR_HANDLE);
    // The handle is already gone, so TearDown has nothing left to do.
    sessions_.clear();
}

// Atomic because the started thread writes it while the test thread owns the check.
std::atomic<int> g_threadRuns{0};

void* CountRun(void* record)
{
    EXPECT_NE(record, nullptr);
    g_threadRuns.fetch_add(1);
    return nullptr;
}

TEST_F(HandleTableTest, ThreadOfAHandleIsStartedWithTheRecordAndJoined)
{
    // The counter is global and would keep its value when the test is repeated in one process.
    g_threadRuns = 0;
    uint32_t handle = NewSession();
    ASSERT_EQ(HTTPINST_ThreadStart(handle, CountRun), QEN_HTTP_OK);
    // One thread per slot at a time.
    EXPECT_EQ(HTTPINST_ThreadStart(handle, CountRun), QEN_HTTP_ERR_THREAD);
    // CountRun may have returned long before this, yet the second start was refused: the slot
    // counts as busy until the thread is joined here.
    HTTPINST_WaitThreadStop(handle);
    // Reading after the join makes the number final; 1 also shows that the refused start ran
    // nothing.
    EXPECT_EQ(g_threadRuns.load(), 1);
    HTTPINST_WaitThreadStop(handle); // nothing recorded any more
    EXPECT_EQ(HTTPINST_ThreadStart(QEN_HTTP_INVALID_HANDLE, CountRun), QEN_HTTP_ERR_THREAD);
    // The earlier thread is joined by now, so the refusal comes from the null function and not
    // from a busy slot.
    EXPECT_EQ(HTTPINST_ThreadStart(handle, nullptr), QEN_HTTP_ERR_THREAD);
}

TEST(HttpCredentialTest, PasswordIsKeptEncryptedAndComesBack)
{
    // Starts null and is then passed again for each password, so the call has to both create a
    // credential and replace an existing one.
    HTTP_CREDENTIAL_S* credential = nullptr;
    const std::string passwords[] = {"", "p", "exactly16bytes!!", std::string(256, 'q')};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password.size());
        ASSERT_EQ(HTTP_CredentialSet(&credential, "user", password.c_str()), QEN_HTTP_OK);
        EXPECT_STREQ(credential->pszUserName, "user");
        // A password of a byte or two turns up in random ciphertext by chance (a 1-byte one in about one run of
        // eight): only longer ones say anything about encryption.
        if (password.size() >= 8) {
            // Built from pointer and length because encrypted bytes may contain zeros.
            std::string stored(reinterpret_cast<const char*>(credential->stPassword.data),
                               credential->stPassword.dataLength);
            EXPECT_EQ(stored.find(password), std::string::npos);
        }
        char* plain = nullptr;
        ASSERT_EQ(HTTP_CredentialGetPassword(credential, &plain), QEN_HTTP_OK);
        EXPECT_EQ(std::string(plain), password);
        // The decrypted text is a separate block owned by the caller, which wipes it before
        // freeing it.
        HTTP_WipeFree(plain);
    }
    HTTP_CredentialFree(credential);
    HTTP_CredentialFree(nullptr);
    EXPECT_EQ(HTTP_CredentialSet(nullptr, "u", "p"), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(HTTP_CredentialSet(&credential, nullptr, "p"), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(HTTP_CredentialGetPassword(nullptr, nullptr), QEN_HTTP_ERR_PARA);
}

TEST(HttpTextTest, HexStrToInteger)
{
    struct Case {
        const char* text;
        uint32_t value;
    };
    // "1a" is 1 * 16 + 10 = 26. Nine digits overflow: 0x100000001 keeps its low 32 bits, giving 1.
    // The error value equals the result for "ffffffff", so a caller cannot tell the two apart.
    // Blanks and signs are errors, not skipped.
    const Case cases[] = {{"1a", 26},          {"1A", 26},         {"0", 0},          {"ffffffff", 0xFFFFFFFFu},
                          {"100000001", 1},    {"", 0xFFFFFFFFu},  {"1g", 0xFFFFFFFFu}, {" 1", 0xFFFFFFFFu},
                          {"-1", 0xFFFFFFFFu}, {nullptr, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(HTTP_HexStrToInteger(c.text), c.value);
    }
}

TEST(HttpTextTest, LineAndWordLengths)
{
    // A word ends at a blank or a line end, while a line runs over blanks: the same "abc def"
    // gives 3 here and 7 below.
    EXPECT_EQ(HTTP_GetStrLength("abc def"), 3u);
    EXPECT_EQ(HTTP_GetStrLength("abc\r\n"), 3u);
    EXPECT_EQ(HTTP_GetStrLength(nullptr), 0u);
    EXPECT_EQ(HTTP_GetLineLength("abc def\r\n"), 7u);
    EXPECT_EQ(HTTP_GetLineLength("abc\ndef"), 3u);
    EXPECT_EQ(HTTP_GetLineLength(""), 0u);
    EXPECT_EQ(HTTP_GetLineLength(nullptr), 0u);
}

TEST(HttpTextTest, NextLine)
{
    struct Case {
        const char* text;
        size_t expected; // offset of the cursor afterwards
    };
    // A carriage return and a line feed in either order count as one line end. Only one end is
    // passed, so "ab\r\n\r\ncd" stops at offset 4 with the empty line still ahead; without a line
    // end the cursor stops at the terminator.
    const Case cases[] = {{"ab\r\ncd", 4}, {"ab\n\rcd", 4}, {"ab\ncd", 3}, {"ab\rcd", 3},
                          {"ab\r\n\r\ncd", 4}, {"ab", 2}, {"", 0}, {"\r\n", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(HTTP_GetNextLine(c.text) - c.text, static_cast<ptrdiff_t>(c.expected));
    }
    EXPECT_EQ(HTTP_GetNextLine(nullptr), nullptr);
}

TEST(HttpTextTest, AuthCopy)
{
    std::string longest(256, 'a');
    std::string tooLong(257, 'a');
    char user[] = "user";
    char password[] = "secret";
    HTTP_AUTH_PAIR_S source{user, password};
    HTTP_AUTH_PAIR_S target{};
    ASSERT_EQ(HTTP_AuthCopy(&target, &source), QEN_HTTP_OK);
    EXPECT_STREQ(target.pszUserName, "user");
    EXPECT_STREQ(target.pszPassword, "secret");
    // A different address proves a deep copy, so the source may change or go away afterwards.
    EXPECT_NE(target.pszPassword, password);
    ZORP_MemFreeD(target.pszUserName, __LINE__, __FILE__);
    HTTP_WipeFree(target.pszPassword);

    // 256 characters are still accepted; 257 in either member is refused below.
    source.pszUserName = longest.data();
    EXPECT_EQ(HTTP_AuthCopy(&target, &source), QEN_HTTP_OK);
    ZORP_MemFreeD(target.pszUserName, __LINE__, __FILE__);
    HTTP_WipeFree(target.pszPassword);

    HTTP_AUTH_PAIR_S bad[] = {{tooLong.data(), password}, {user, tooLong.data()}, {nullptr, password},
                              {user, nullptr}};
    for (const HTTP_AUTH_PAIR_S& pair : bad) {
        HTTP_AUTH_PAIR_S out{};
        EXPECT_EQ(HTTP_AuthCopy(&out, &pair), QEN_HTTP_ERR_PARA);
        // Holds also when only the password is bad, so a failed copy leaves no name for the caller
        // to free.
        EXPECT_EQ(out.pszUserName, nullptr);
    }
    EXPECT_EQ(HTTP_AuthCopy(nullptr, &source), QEN_HTTP_ERR_PARA);
}

} // namespace
