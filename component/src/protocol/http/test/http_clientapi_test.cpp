// The client interface's session, configuration and response calls over a session record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "http_internal.h"

namespace {

void NoEvents(uint32_t, void*, uint32_t) {}

class ClientApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QEN_HTTP_ClientCreat(&handle_, NoEvents, this), QEN_HTTP_OK);
    }
    void TearDown() override
    {
        if (handle_ != QEN_HTTP_INVALID_HANDLE) {
            EXPECT_EQ(QEN_HTTP_ClientStop(handle_), QEN_HTTP_STOPPED_AT_ONCE);
        }
    }
    HTTP_CLIENT_MODULE_S* Session()
    {
        return static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(handle_));
    }
    // Puts a received response into the session as the engine leaves it after parsing its head.
    void Receive(const std::string& bytes)
    {
        HTTP_CLIENT_MODULE_S* session = Session();
        ASSERT_LE(bytes.size(), session->ulRecvBufLen);
        memcpy(session->pucRecvBuf, bytes.data(), bytes.size());
        uint32_t start = 0;
        uint32_t end = static_cast<uint32_t>(bytes.size());
        ASSERT_NE(HTTP_ReadHeader(session->pucRecvBuf, &start, &end, &session->pstResponse, "GET"),
                  HTTP_READ_HEAD_ERROR);
        session->ulRecvStartPointer = start;
        session->ulRecvEndPointer = end;
    }
    std::vector<std::string> Headers()
    {
        std::vector<std::string> out;
        for (HTTP_HEADER_NODE_S* node = Session()->pstSetRequest->pstHeader; node != nullptr; node = node->pstNext) {
            out.push_back(std::string(node->pszName) + ": " + node->pszValue);
        }
        return out;
    }
    uint32_t handle_ = QEN_HTTP_INVALID_HANDLE;
};

TEST(ClientApiLifecycle, CreateAndStopWithoutConnection)
{
    uint32_t handle = 0;
    EXPECT_EQ(QEN_HTTP_ClientCreat(nullptr, NoEvents, nullptr), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientCreat(&handle, nullptr, nullptr), QEN_HTTP_ERR_PARA);
    ASSERT_EQ(QEN_HTTP_ClientCreat(&handle, NoEvents, nullptr), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientStop(handle), QEN_HTTP_STOPPED_AT_ONCE);
    // Released: every call refuses the handle.
    EXPECT_EQ(QEN_HTTP_ClientStop(handle), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(QEN_HTTP_ClientSetTimeout(handle, 5), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(QEN_HTTP_ClientSetRequestLine(handle, "GET", "http://h/", "HTTP/1.1"), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientStop(QEN_HTTP_INVALID_HANDLE), QEN_HTTP_ERR_HANDLE);
}

TEST_F(ClientApiTest, RequestLineMethodsAndVersions)
{
    struct Case {
        const char* method;
        const char* url;
        const char* version;
        uint32_t result;
    } cases[] = {
        {"GETS", "http://h/x", "HTTP/1.1", QEN_HTTP_OK},
        {"POST", "http://h/x", "HTTP/1.0", QEN_HTTP_OK},
        {"CONNECT", "http://h/x", "HTTP/0.9", QEN_HTTP_OK},
        {"OPTIONS", "http://h/x", "HTTP/1.1", QEN_HTTP_ERR_PARA},
        {"get", "http://h/x", "HTTP/1.1", QEN_HTTP_ERR_PARA},
        {"GET", "", "HTTP/1.1", QEN_HTTP_ERR_PARA},
        {"GET", "http://h/x", "HTTP/2", QEN_HTTP_ERR_PARA},
        {"GET", "http://h/x", nullptr, QEN_HTTP_ERR_PARA},
        {nullptr, "http://h/x", "HTTP/1.1", QEN_HTTP_ERR_PARA},
        {"GET", nullptr, "HTTP/1.1", QEN_HTTP_ERR_PARA},
        {"GET", "ftp://h/x", "HTTP/1.1", QEN_HTTP_ERR_PARA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method ? c.method : "(null)") + " " + (c.url ? c.url : "(null)"));
        EXPECT_EQ(QEN_HTTP_ClientSetRequestLine(handle_, c.method, c.url, c.version), c.result);
    }
    // The unknown method leaves the session without one.
    ASSERT_EQ(QEN_HTTP_ClientSetRequestLine(handle_, "GET", "http://h/x", "HTTP/1.1"), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientSetRequestLine(handle_, "OPTIONS", "http://h/x", "HTTP/1.1"), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(Session()->pstSetRequest->pszMethod, nullptr);
}

TEST_F(ClientApiTest, RequestLineSplitsUrlAndMarksTls)
{
    ASSERT_EQ(QEN_HTTP_ClientSetRequestLine(handle_, "POST", "HTTPS://Term.example:8443/a/b?c=1", "HTTP/1.1"),
              QEN_HTTP_OK);
    HTTP_CLIENT_MODULE_S* session = Session();
    EXPECT_STREQ(session->pstSetRequest->pszMethod, "POST");
    EXPECT_STREQ(session->pstSetRequest->pszVersion, "HTTP/1.1");
    EXPECT_STREQ(session->pstSetRequest->pszUrl, "HTTPS://Term.example:8443/a/b?c=1");
    EXPECT_STREQ(session->pszHost, "Term.example");
    EXPECT_EQ(session->usPort, 8443u);
    EXPECT_STREQ(session->pszPath, "/a/b?c=1");
    EXPECT_EQ(session->ulHttpsState, HTTP_STATE_TLS);
    ASSERT_EQ(QEN_HTTP_ClientSetRequestLine(handle_, "GET", "http://[::1]", "HTTP/1.1"), QEN_HTTP_OK);
    EXPECT_EQ(session->ulHttpsState, 0u);
    EXPECT_STREQ(session->pszHost, "::1");
    EXPECT_EQ(session->usPort, 80u);
    EXPECT_STREQ(session->pszPath, "/");
    EXPECT_EQ(session->bIPv6, 1u);
}

TEST_F(ClientApiTest, Headers)
{
    EXPECT_EQ(QEN_HTTP_ClientSetHeader(handle_, nullptr, "v"), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetHeader(handle_, "", "v"), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetHeader(handle_, "A", nullptr), QEN_HTTP_ERR_PARA);
    ASSERT_EQ(QEN_HTTP_ClientSetHeader(handle_, "Cookie", "one"), QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientSetHeader(handle_, "Cookie", "two"), QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientSetHeader(handle_, "Content-Length", "5"), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientModiyHeader(handle_, "Cookie", "new"), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientModiyHeader(handle_, "cookie", "x"), QEN_HTTP_ERR_NOT_THERE);
    EXPECT_EQ(QEN_HTTP_ClientModiyHeader(handle_, "", "x"), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(Headers(), (std::vector<std::string>{"Cookie: new", "Cookie: two", "Content-Length: 5"}));
    QEN_HTTP_ClientDelAllHeader(handle_);
    EXPECT_TRUE(Headers().empty());
    QEN_HTTP_ClientDelAllHeader(QEN_HTTP_INVALID_HANDLE); // ignored
    EXPECT_EQ(QEN_HTTP_ClientSetHeader(0x01FFFFFFu, "A", "b"), QEN_HTTP_ERR_HANDLE);
}

TEST_F(ClientApiTest, Proxy)
{
    std::string longAddr(4097, 'a');
    struct Case {
        uint32_t type;
        const char* addr;
        uint32_t result;
    } cases[] = {
        {1, "p", QEN_HTTP_ERR_PARA}, {5, "p", QEN_HTTP_ERR_PARA}, {2, "", QEN_HTTP_ERR_PARA},
        {2, nullptr, QEN_HTTP_ERR_PARA}, {3, longAddr.c_str(), QEN_HTTP_ERR_PARA}, {2, "proxy.lan", QEN_HTTP_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QEN_HTTP_PROXY_S proxy = {c.type, const_cast<char*>(c.addr)};
        EXPECT_EQ(QEN_HTTP_ClientSetProxy(handle_, &proxy, 3128), c.result);
    }
    EXPECT_EQ(QEN_HTTP_ClientSetProxy(handle_, nullptr, 1), QEN_HTTP_ERR_PARA);
    EXPECT_STREQ(Session()->pszProxyHost, "proxy.lan");
    EXPECT_EQ(Session()->usProxyPort, 3128u);
    EXPECT_EQ(Session()->bIPv6, 0u);
    QEN_HTTP_PROXY_S v6 = {4, const_cast<char*>("fd00::1")};
    ASSERT_EQ(QEN_HTTP_ClientSetProxy(handle_, &v6, 8080), QEN_HTTP_OK);
    EXPECT_STREQ(Session()->pszProxyHost, "fd00::1");
    EXPECT_EQ(Session()->bIPv6, 1u);
}

TEST_F(ClientApiTest, CredentialsStoredEncryptedAndChangesResetCounts)
{
    std::string tooLong(257, 'u');
    EXPECT_EQ(QEN_HTTP_ClientSetCredential(handle_, nullptr, "p", 0), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetCredential(handle_, "u", nullptr, 0), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetCredential(handle_, "u", "p", 2), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetCredential(handle_, tooLong.c_str(), "p", 0), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetCredential(handle_, "u", tooLong.c_str(), 0), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetCredential(QEN_HTTP_INVALID_HANDLE, "u", "p", 0), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetCredentialEx(0, nullptr), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetCredentialEx(handle_, nullptr), QEN_HTTP_ERR_PARA);

    HTTP_CLIENT_MODULE_S* session = Session();
    ASSERT_EQ(QEN_HTTP_ClientSetCredential(handle_, "alice", "s3cret-pass", 0), QEN_HTTP_OK);
    ASSERT_NE(session->pstServerCred, nullptr);
    EXPECT_EQ(session->pstProxyCred, nullptr);
    EXPECT_STREQ(session->pstServerCred->pszUserName, "alice");
    const KELTO_COMMON_CRYPT_S& stored = session->pstServerCred->stPassword;
    std::string bytes(reinterpret_cast<const char*>(stored.data), stored.dataLength);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    char* plain = nullptr;
    ASSERT_EQ(HTTP_CredentialGetPassword(session->pstServerCred, &plain), QEN_HTTP_OK);
    EXPECT_STREQ(plain, "s3cret-pass");
    HTTP_WipeFree(plain);

    // The same credentials keep the counts; a new password, user or preset text resets both.
    session->ulCredSendTimes = 1;
    session->ulProxyCredSendTimes = 2;
    ASSERT_EQ(QEN_HTTP_ClientSetCredential(handle_, "alice", "s3cret-pass", 0), QEN_HTTP_OK);
    EXPECT_EQ(session->ulCredSendTimes, 1u);
    EXPECT_EQ(session->ulProxyCredSendTimes, 2u);
    ASSERT_EQ(QEN_HTTP_ClientSetCredential(handle_, "alice", "other", 0), QEN_HTTP_OK);
    EXPECT_EQ(session->ulCredSendTimes, 0u);
    EXPECT_EQ(session->ulProxyCredSendTimes, 0u);
    session->ulCredSendTimes = 1;
    ASSERT_EQ(QEN_HTTP_ClientSetCredential(handle_, "proxyuser", "pp", 1), QEN_HTTP_OK);
    ASSERT_NE(session->pstProxyCred, nullptr);
    EXPECT_STREQ(session->pstProxyCred->pszUserName, "proxyuser");
    EXPECT_EQ(session->ulCredSendTimes, 0u);

    QEN_HTTP_CREDENTIAL_S preset = {};
    preset.ulMode = 1;
    preset.pszPreset = const_cast<char*>("Authorization: Bearer t\r\n");
    session->ulCredSendTimes = 1;
    ASSERT_EQ(QEN_HTTP_ClientSetCredentialEx(handle_, &preset), QEN_HTTP_OK);
    EXPECT_EQ(session->ulCredMode, 1u);
    EXPECT_STREQ(session->pszPresetAuthor, "Authorization: Bearer t\r\n");
    EXPECT_EQ(session->ulCredSendTimes, 0u);
    session->ulCredSendTimes = 1;
    ASSERT_EQ(QEN_HTTP_ClientSetCredentialEx(handle_, &preset), QEN_HTTP_OK);
    EXPECT_EQ(session->ulCredSendTimes, 1u);
}

TEST_F(ClientApiTest, OptionsStored)
{
    uint32_t value = 99;
    EXPECT_EQ(QEN_HTTP_ClientGetTimeout(handle_, nullptr), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(QEN_HTTP_ClientGetConnectTimeout(handle_, nullptr), QEN_HTTP_ERR_HANDLE);
    ASSERT_EQ(QEN_HTTP_ClientSetTimeout(handle_, 300), QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientGetTimeout(handle_, &value), QEN_HTTP_OK);
    EXPECT_EQ(value, 300u);
    ASSERT_EQ(QEN_HTTP_ClientSetConnectTimeout(handle_, 7), QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientGetConnectTimeout(handle_, &value), QEN_HTTP_OK);
    EXPECT_EQ(value, 7u);

    QEN_HTTP_ADDR_S bad = {2, {}};
    EXPECT_EQ(QEN_HTTP_ClientSetLocalAddr(handle_, &bad), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetLocalAddr(handle_, nullptr), QEN_HTTP_ERR_PARA);
    QEN_HTTP_ADDR_S local = {0, {127, 0, 0, 1}};
    ASSERT_EQ(QEN_HTTP_ClientSetLocalAddr(handle_, &local), QEN_HTTP_OK);
    QEN_HTTP_ADDR_S out = {};
    EXPECT_EQ(QEN_HTTP_ClientGetLocalAddr(handle_, nullptr), QEN_HTTP_ERR_HANDLE);
    ASSERT_EQ(QEN_HTTP_ClientGetLocalAddr(handle_, &out), QEN_HTTP_OK);
    EXPECT_EQ(memcmp(&out, &local, sizeof(out)), 0);

    EXPECT_EQ(QEN_HTTP_ClientSetDSCP(handle_, 64), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSetDSCP(handle_, 63), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientSetSslCtrlHandle(handle_, 0), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(QEN_HTTP_ClientSetSslCtrlHandle(handle_, 0x1234), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientSetDnsFunc(handle_, nullptr), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientSetTcpRcvBuf(handle_, 65536), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientSetDownloadDelay(handle_, 5), QEN_HTTP_OK);
    EXPECT_EQ(Session()->ulMaxRedirectTimes, 16u);
    EXPECT_EQ(QEN_HTTP_ClientSetRedirectTimes(handle_, 0), QEN_HTTP_OK);
    HTTP_CLIENT_MODULE_S* session = Session();
    EXPECT_EQ(session->ulDscp, 63u);
    EXPECT_EQ(session->hSslCtrlHandle, 0x1234u);
    EXPECT_EQ(session->ulTcpRcvBufLen, 65536u);
    EXPECT_EQ(session->ulDownloadDelay, 5u);
    EXPECT_EQ(session->ulMaxRedirectTimes, 0u);

    QEN_HTTP_BUF_S empty = {nullptr, 10, 0, 0};
    uint8_t data[16];
    QEN_HTTP_BUF_S zero = {data, 0, 0, 0};
    QEN_HTTP_BUF_S good = {data, sizeof(data), 0, 0};
    EXPECT_EQ(QEN_HTTP_ClientRegBuf(handle_, nullptr), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientRegBuf(handle_, &empty), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientRegBuf(handle_, &zero), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientRegBuf(QEN_HTTP_INVALID_HANDLE, &good), QEN_HTTP_ERR_PARA);
    ASSERT_EQ(QEN_HTTP_ClientRegBuf(handle_, &good), QEN_HTTP_OK);
    EXPECT_EQ(session->pstRegBuf, &good);

    uint32_t sent = 9, received = 9;
    EXPECT_EQ(QEN_HTTP_ClientGetPacketInfo(handle_, nullptr, &received), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientGetPacketInfo(QEN_HTTP_INVALID_HANDLE, &sent, &received), QEN_HTTP_ERR_PARA);
    ASSERT_EQ(QEN_HTTP_ClientGetPacketInfo(handle_, &sent, &received), QEN_HTTP_OK);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(received, 0u);
}

TEST(ClientApiGlobal, DebugSwitchAndVersion)
{
    QEN_HTTP_ClientDebugSwitchSet(0, 0);
    for (uint32_t value : {2u, 3u, 4u, 1u, 6u}) {
        QEN_HTTP_ClientDebugSwitchSet(0, value);
    }
    EXPECT_EQ(QEN_HTTP_ClientDebugSwitchGet(), 0x1Cu);
    QEN_HTTP_ClientDebugSwitchSet(0, 5);
    EXPECT_EQ(QEN_HTTP_ClientDebugSwitchGet(), 0x3Cu);
    QEN_HTTP_ClientDebugSwitchSet(0, 0);
    EXPECT_EQ(QEN_HTTP_ClientDebugSwitchGet(), 0u);

    char version[64];
    EXPECT_EQ(QEN_HTTP_ClientGetVersion(nullptr, 64), QEN_HTTP_ERR_PARA);
    ASSERT_EQ(QEN_HTTP_ClientGetVersion(version, sizeof(version)), QEN_HTTP_OK);
    uint32_t length = static_cast<uint32_t>(strlen(version));
    EXPECT_GT(length, 0u);
    EXPECT_EQ(QEN_HTTP_ClientGetVersion(version, length), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientGetVersion(version, length + 1), QEN_HTTP_OK);
}

TEST_F(ClientApiTest, NoResponseYet)
{
    char text[32];
    uint32_t value = 0;
    uint8_t body[8];
    EXPECT_EQ(QEN_HTTP_ClientGetStatusLine(handle_, text, sizeof(text), &value, nullptr, 0), QEN_HTTP_ERR_NOT_THERE);
    EXPECT_EQ(QEN_HTTP_ClientGetHeader(handle_, "A", 0, text, sizeof(text)), QEN_HTTP_ERR_NOT_THERE);
    EXPECT_EQ(QEN_HTTP_ClientGetBodyLength(handle_, &value), QEN_HTTP_ERR_NOT_THERE);
    EXPECT_EQ(QEN_HTTP_ClientGetBody(handle_, body, sizeof(body), &value), QEN_HTTP_ERR_NOT_THERE);
    EXPECT_EQ(QEN_HTTP_ClientGetBodyLength(handle_, nullptr), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(QEN_HTTP_ClientGetBody(handle_, nullptr, 1, &value), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientGetHeader(handle_, nullptr, 0, text, 1), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientGetHeader(QEN_HTTP_INVALID_HANDLE, "A", 0, text, 1), QEN_HTTP_ERR_PARA);
}

TEST_F(ClientApiTest, StatusLineAndHeaders)
{
    Receive("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nX-Empty:\r\nContent-Type: text/plain\r\n\r\nhello");
    char version[8];
    char reason[16];
    uint32_t status = 0;
    ASSERT_EQ(QEN_HTTP_ClientGetStatusLine(handle_, version, sizeof(version), &status, reason, sizeof(reason)),
              QEN_HTTP_OK);
    EXPECT_STREQ(version, "1.1");
    EXPECT_STREQ(reason, "Not Found");
    EXPECT_EQ(status, 404u);
    EXPECT_EQ(QEN_HTTP_ClientGetStatusLine(handle_, version, 3, nullptr, nullptr, 0), QEN_HTTP_ERR_BUFFER_SMALL);
    EXPECT_EQ(QEN_HTTP_ClientGetStatusLine(handle_, nullptr, 0, nullptr, reason, 9), QEN_HTTP_ERR_BUFFER_SMALL);
    EXPECT_EQ(QEN_HTTP_ClientGetStatusLine(handle_, nullptr, 0, nullptr, reason, 10), QEN_HTTP_OK);

    char value[32];
    struct Case {
        const char* name;
        uint32_t index;
        uint32_t result;
        const char* value;
    } cases[] = {
        {"Content", 1, QEN_HTTP_OK, "text/plain"},
        {"content-length", 0, QEN_HTTP_OK, "5"},
        {"Content", 2, QEN_HTTP_ERR_NOT_THERE, nullptr},
        {"X-Empty", 0, QEN_HTTP_ERR_NOT_THERE, nullptr},
        {"Content-Length-Long", 0, QEN_HTTP_ERR_NOT_THERE, nullptr},
        {"Missing", 0, QEN_HTTP_ERR_NOT_THERE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        ASSERT_EQ(QEN_HTTP_ClientGetHeader(handle_, c.name, c.index, value, sizeof(value)), c.result);
        if (c.value != nullptr) {
            EXPECT_STREQ(value, c.value);
        }
    }
    EXPECT_EQ(QEN_HTTP_ClientGetHeader(handle_, "Content-Type", 0, value, 10), QEN_HTTP_ERR_BUFFER_SMALL);
    EXPECT_EQ(QEN_HTTP_ClientGetHeader(handle_, "Content-Type", 0, value, 11), QEN_HTTP_OK);
}

TEST_F(ClientApiTest, BodyFromReceiveBuffer)
{
    Receive("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    uint32_t length = 0;
    ASSERT_EQ(QEN_HTTP_ClientGetBodyLength(handle_, &length), QEN_HTTP_OK);
    EXPECT_EQ(length, 5u);
    uint8_t body[8] = {};
    // One byte short: refused, the body stays.
    EXPECT_EQ(QEN_HTTP_ClientGetBody(handle_, body, 4, &length), QEN_HTTP_ERR_BUFFER_SMALL);
    ASSERT_EQ(QEN_HTTP_ClientGetBody(handle_, body, 5, &length), QEN_HTTP_OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body), length), "hello");
    EXPECT_EQ(Session()->ulRecvStartPointer, 0u);
    EXPECT_EQ(Session()->ulRecvEndPointer, 0u);
    // Taken: nothing is left, and nothing before the buffer's start is read.
    ASSERT_EQ(QEN_HTTP_ClientGetBody(handle_, body, sizeof(body), &length), QEN_HTTP_OK);
    EXPECT_EQ(length, 0u);
}

TEST_F(ClientApiTest, ChunkedBodyFromChunkBuffer)
{
    Receive("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    HTTP_CLIENT_MODULE_S* session = Session();
    session->bChunked = 1;
    session->pucChunkBuf = static_cast<uint8_t*>(ZORP_MemMallocD(HTTP_CHUNK_BUF_LEN, __LINE__, HTTP_FILE));
    ASSERT_NE(session->pucChunkBuf, nullptr);
    memcpy(session->pucChunkBuf, "abcdef", 6);
    session->ulChunkLen = 6;
    uint32_t length = 0;
    ASSERT_EQ(QEN_HTTP_ClientGetBodyLength(handle_, &length), QEN_HTTP_OK);
    EXPECT_EQ(length, 6u);
    uint8_t body[8] = {};
    EXPECT_EQ(QEN_HTTP_ClientGetBody(handle_, body, 5, &length), QEN_HTTP_ERR_BUFFER_SMALL);
    ASSERT_EQ(QEN_HTTP_ClientGetBody(handle_, body, 6, &length), QEN_HTTP_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body), length), "abcdef");
    EXPECT_EQ(session->ulChunkLen, 0u);
}

} // namespace
