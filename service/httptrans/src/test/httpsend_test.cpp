// Synchronous sends against the scripted loopback server: the response record, the header callback's rules, 401
// Basic and Digest, proxies (plain and CONNECT) with their credentials, the reverse proxy, release and shutdown
// during a transfer, and no password in the log or the block.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/qen_base64.h"
#include "http_manager_internal.h"
#include "httptrans/http_log.h"
#include "httptrans/http_manager.h"
#include "manager_fixture.h"
#include "scripted_server.h"
#include "testkit/tempdir.h"
#include "tls_server.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;

// Gives the digest as lowercase hex, the form used in Digest authentication: 16 bytes become 32
// characters. The buffer has the largest size any EVP digest can need.
std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first, so 0xAF becomes "af".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// The encoder allocates its result, so the text is copied before the buffer is freed. If there is
// no result, the copy is empty.
std::string base64(const std::string& text) {
    char* encoded = nullptr;
    QEN_BASE64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), &encoded);
    std::string out = encoded != nullptr ? encoded : "";
    QEN_BASE64Free(&encoded);
    return out;
}

// A parameter of a Digest Authorization value (quoted or not).
std::string digestParam(const std::string& value, const std::string& name) {
    size_t at = value.find(name + "=");
    // Skips a hit that is only the end of a longer name, such as "nonce=" within "cnonce=". A hit
    // counts at the very start or after a space or comma.
    while (at != std::string::npos && at > 0 && value[at - 1] != ' ' && value[at - 1] != ',') {
        at = value.find(name + "=", at + 1);
    }
    if (at == std::string::npos) {
        return "";
    }
    at += name.size() + 1;
    // The value is what stands between the quotes: username="bob" gives bob, and commas or spaces
    // inside the quotes belong to it.
    if (value[at] == '"') {
        return value.substr(at + 1, value.find('"', at + 1) - at - 1);
    }
    // An unquoted value ends at the next comma or space. If there is none, npos minus the position
    // is still more than what is left, so substr takes the rest.
    return value.substr(at, value.find_first_of(", ", at) - at);
}

// True when a Digest answer (no qop) proves the password for the method and URI.
bool digestValid(const HttpRequest& request, const std::string& password, const std::string& realm,
                 const std::string& nonce) {
    const std::string value = request.header("authorization");
    if (value.rfind("Digest ", 0) != 0) {
        return false;
    }
    // The user name and URI come from the answer itself. The check therefore proves the password
    // for whichever user is named, and a test that cares about the name has to compare it
    // separately.
    const std::string user = digestParam(value, "username");
    const std::string uri = digestParam(value, "uri");
    const std::string ha1 = md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = md5Hex(request.method + ":" + uri);
    // Recomputes the response without qop from the two hashes and the nonce the server sent, so an
    // answer to a different nonce fails.
    return digestParam(value, "response") == md5Hex(ha1 + ":" + nonce + ":" + ha2);
}

// Copies the list into strings, so the result outlives the record. Order and repeated names are
// kept, which a map would lose. rsp must not be null.
std::vector<std::pair<std::string, std::string>> headersOf(const tagST_HTTP_RSP* rsp) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const HTTP_HEAD_LIST_S* at = rsp->pstHeadList; at != nullptr; at = at->pstNext) {
        out.emplace_back(at->pcHeadType, at->pcHeadValue);
    }
    return out;
}

class HttpSend : public ManagerFixture {
protected:
    HttpSend() : ManagerFixture(4) {}
    // Builds and sends a request; the send's code, the record in rsp (null on failure).
    uint32_t send(const std::string& url, const char* method = "GET", tagST_HTTP_RSP** rsp = nullptr) {
        const uint32_t rc = prepare(url, method);
        // 9999 marks a request that could not even be built, apart from the codes of the send
        // itself; rsp is then left untouched.
        return rc != 0 ? 9999 : HTTP_SessionCBReqSynSend(handle, rsp);
    }
};

TEST_F(HttpSend, ResponseRecordHoldsStatusHeadersAndBody) {
    ScriptedHttpServer server([](const HttpRequest&) {
        // The double space after "Content-Type:" tests that leading blanks are dropped from a
        // value. The repeated X-Multi must stay two entries and not be merged.
        return httpAnswer(200, "OK", "hello body", "Content-Type:  text/plain\r\nX-Multi: a\r\nX-Multi: b\r\n");
    });
    ASSERT_EQ(HTTP_SessionCBAddHead(handle, "X-Req", "1"), 0U);
    tagST_HTTP_RSP* rsp = nullptr;
    ASSERT_EQ(send(server.base() + "/path/x?q=1", "GET", &rsp), 0U);
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(rsp->uiStatusCode, 200U);
    ASSERT_EQ(rsp->ulBodyLen, 10U);
    EXPECT_STREQ(rsp->pcBody, "hello body");
    const auto headers = headersOf(rsp);
    // The three headers given above and the Content-Length that httpAnswer adds; the status line
    // is not an entry.
    ASSERT_EQ(headers.size(), 4U);
    EXPECT_EQ(headers[0], std::make_pair(std::string("Content-Type"), std::string("text/plain")));
    EXPECT_EQ(headers[1].second, "a");
    EXPECT_EQ(headers[2].second, "b");
    EXPECT_EQ(headers[3].first, "Content-Length");
    EXPECT_EQ(rsp->pcLocation, nullptr);
    // The caller owns the record and frees it. A null pointer is accepted, so cleanup needs no
    // check after a failed send.
    HTTP_FreeSynSendRespData(rsp);
    HTTP_FreeSynSendRespData(nullptr);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].head.substr(0, requests[0].head.find("\r\n")), "GET /path/x?q=1 HTTP/1.1");
    EXPECT_EQ(requests[0].header("x-req"), "1");
    // Restored for reuse: the block is ready again and the request itself is gone.
    EXPECT_EQ(block().enState, EN_HTTP_SESSION_PROCEEDING);
    EXPECT_EQ(block().pHeadList, nullptr);
    // libcurl's own codes are returned with 100 added, which keeps them apart from the manager's
    // codes: a malformed URL is 3 in libcurl and 103 here.
    EXPECT_EQ(HTTP_SessionCBReqSynSend(handle, &rsp), CURLE_URL_MALFORMAT + 100U) << "the URL must be set again";
    // rsp still pointed to the freed record before this send. The failed call resets it to null,
    // so the caller is not left with a stale pointer.
    EXPECT_EQ(rsp, nullptr);
    // The full URL's query never reaches the log.
    EXPECT_EQ(log().find("q=1"), std::string::npos);
}

TEST_F(HttpSend, InterimAnswerThenFinalStatus) {
    ScriptedHttpServer server([](const HttpRequest&) {
        return std::string("HTTP/1.1 100 Continue\r\nX-First: 1\r\n\r\n") + httpAnswer(200, "OK", "", "X-Second: 2\r\n");
    });
    tagST_HTTP_RSP* rsp = nullptr;
    ASSERT_EQ(send(server.base() + "/", "GET", &rsp), 0U);
    // The status is overwritten by each status line, so the final 200 replaces the 100. Headers
    // are collected across both answers instead: X-First, X-Second and Content-Length make three.
    EXPECT_EQ(rsp->uiStatusCode, 200U);
    const auto headers = headersOf(rsp);
    ASSERT_EQ(headers.size(), 3U);
    EXPECT_EQ(headers[0].first, "X-First");
    EXPECT_EQ(headers[1].first, "X-Second");
    HTTP_FreeSynSendRespData(rsp);
}

TEST_F(HttpSend, RedirectLocationOnlyFor302) {
    const struct {
        int status;
        // Null means that the record's pcLocation must stay unset for this status.
        const char* location;
    } cases[] = {{302, "/next"}, {301, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedHttpServer server([&](const HttpRequest&) {
            return httpAnswer(c.status, "Moved", "", "Location: /next\r\n");
        });
        tagST_HTTP_RSP* rsp = nullptr;
        ASSERT_EQ(send(server.base() + "/old", "GET", &rsp), 0U);
        EXPECT_EQ(rsp->uiStatusCode, static_cast<uint32_t>(c.status));
        if (c.location != nullptr) {
            ASSERT_NE(rsp->pcLocation, nullptr);
            EXPECT_STREQ(rsp->pcLocation, c.location);
        } else {
            EXPECT_EQ(rsp->pcLocation, nullptr);
        }
        // The header list holds Location for both statuses; only the separate field depends on the
        // 302.
        EXPECT_EQ(headersOf(rsp)[0], std::make_pair(std::string("Location"), std::string("/next")));
        HTTP_FreeSynSendRespData(rsp);
    }
}

TEST_F(HttpSend, MalformedAnswersEndTheTransfer) {
    // This libcurl refuses a header line without a colon itself (weird server reply) before the header callback
    // could skip it; the callback's own rule is checked line by line below.
    const struct {
        const char* answer;
        // A header callback that accepts fewer bytes than it was given makes libcurl stop with
        // CURLE_WRITE_ERROR. The cases with that code are thus refused by the callback, the others
        // by libcurl.
        uint32_t rc;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nNoColonHere\r\nContent-Length: 0\r\n\r\n", CURLE_WEIRD_SERVER_REPLY + 100},
        {"HTTP/1.1 200 OK\r\n:starts-with-colon\r\nContent-Length: 0\r\n\r\n", CURLE_WRITE_ERROR + 100},
        {"HTTP/1.1 099 Low\r\nContent-Length: 0\r\n\r\n", CURLE_UNSUPPORTED_PROTOCOL + 100},  // libcurl's own refusal
        {"HTTP/1.1 600 High\r\nContent-Length: 0\r\n\r\n", CURLE_WRITE_ERROR + 100},
        {"HTTP/1.1 200 OK\r\nX:  y\r\nContent-Length: 0\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedHttpServer server([&](const HttpRequest&) { return std::string(c.answer); });
        tagST_HTTP_RSP* rsp = nullptr;
        EXPECT_EQ(send(server.base() + "/", "GET", &rsp), c.rc);
        // A record is handed out exactly when the send succeeds; no partial record comes back with
        // an error.
        EXPECT_EQ(rsp == nullptr, c.rc != 0);
        HTTP_FreeSynSendRespData(rsp);
        // The block is restored after a failed transfer too, so the same handle serves the next
        // case.
        EXPECT_EQ(block().enState, EN_HTTP_SESSION_PROCEEDING);
    }
}

// The header callback on lines a server could send, with the exact number of bytes it accepts.
TEST_F(HttpSend, HeaderCallbackLineRules) {
    const struct {
        const char* line;
        // The callback's return value: the full length of the line to go on, even if the line is
        // skipped, or 0 to make libcurl end the transfer.
        size_t accepted;
        uint32_t status;
        size_t headers;
    } cases[] = {
        {"HTTP/1.1 204 No Content\r\n", 25, 204, 0},
        {"HTTP/1.1 2\r\n", 0, 0, 0},  // 12 bytes: a status line whose code is out of range
        {"HTTP/1.1 \r\n", 11, 0, 0},   // shorter: a header line without a colon, skipped
        {"HTTP/1.1 99 \r\n", 0, 0, 0},
        {"HTTP/1.1 1000000000000000000000 X\r\n", 0, 0, 0},
        {"\r\n", 2, 0, 0},
        {"Name   :  value  \r\n", 19, 0, 1},
        {"X\r\n", 3, 0, 0},
        {": v\r\n", 0, 0, 0},
        {"A:\r\n", 4, 0, 1},
        {"A:", 2, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Clears what the previous line stored, so that the status and header count come from this
        // line alone.
        http_FreeSessionCBRespData(&block().stRsp);
        // The callback takes a pointer to writable characters, so it gets a copy and not the
        // literal.
        std::string line = c.line;
        // libcurl passes a size and a count; with size 1 the count is the number of bytes. The
        // line is not promised to be terminated, so the length is what counts.
        EXPECT_EQ(http_RspCallBackWriteHead(line.data(), 1, line.size(), &block()), c.accepted);
        EXPECT_EQ(block().stRsp.uiStatusCode, c.status);
        EXPECT_EQ(headersOf(&block().stRsp).size(), c.headers);
    }
    http_FreeSessionCBRespData(&block().stRsp);
    std::string named = "Name   :  value  \r\n";
    http_RspCallBackWriteHead(named.data(), 1, named.size(), &block());
    // Blanks around the colon are dropped, but those at the end of the value stay; only the CRLF
    // is cut off there.
    EXPECT_EQ(headersOf(&block().stRsp)[0], std::make_pair(std::string("Name"), std::string("value  ")));
    http_FreeSessionCBRespData(&block().stRsp);
    // Without a block there is nowhere to store the data. Returning 0 for a non-empty line makes
    // libcurl end the transfer.
    EXPECT_EQ(http_RspCallBackWriteHead(named.data(), 1, named.size(), nullptr), 0U);
    EXPECT_EQ(http_RspCallBackWriteBody(named.data(), 1, named.size(), nullptr), 0U);
}

TEST_F(HttpSend, SendWithoutRecordStillRuns) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    // No record is asked for, so the answer is dropped, but the request must still reach the
    // server.
    EXPECT_EQ(send(server.base() + "/quiet"), 0U);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(HttpSend, ReleasedOrBusyBlocks) {
    HTTP_FreeSessionCB(handle);
    tagST_HTTP_RSP* rsp = nullptr;
    // The handle is in range but its block is idle, which gives RELEASED; 99 lies outside the
    // table and gives HANDLE. Neither call touches rsp in a way that leaves it set.
    EXPECT_EQ(HTTP_SessionCBReqSynSend(handle, &rsp), HTTP_MGR_ERR_RELEASED);
    EXPECT_EQ(HTTP_SessionCBReqSynSend(99, &rsp), HTTP_MGR_ERR_HANDLE);
    EXPECT_EQ(HTTP_SessionCBRestoreToReuse(handle), HTTP_MGR_ERR_RELEASED);
    EXPECT_EQ(rsp, nullptr);
}

TEST_F(HttpSend, ServerAuthenticationModes) {
    const std::string realm = "r";
    const std::string nonce = "n0nce";
    ScriptedHttpServer server([&](const HttpRequest& request) {
        const std::string auth = request.header("authorization");
        if (request.target == "/basic") {
            return auth == "Basic " + base64("bob:pw") ? httpAnswer(200, "OK", "") : httpAnswer(401, "No", "");
        }
        if (request.target == "/none") {
            // Any Authorization header gets a 400, so the 200 expected for mode 0 proves that the
            // stored user and password are not sent.
            return auth.empty() ? httpAnswer(200, "OK", "") : httpAnswer(400, "Unexpected", "");
        }
        // The first request carries no answer yet and gets the challenge. libcurl then repeats the
        // request with the computed answer within the same transfer, so the caller sees only the
        // final 200.
        if (digestValid(request, "pw", realm, nonce)) {
            return httpAnswer(200, "OK", "");
        }
        return httpAnswer(401, "Auth", "",
                          "WWW-Authenticate: Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\"\r\n");
    });
    const struct {
        uint32_t mode;
        const char* path;
        uint32_t status;
    } cases[] = {{1, "/basic", 200}, {2, "/digest", 200}, {3, "/digest", 200}, {0, "/none", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HTTP_AUTH_S auth{"bob", "pw", nullptr};
        // The same handle is used for all modes, so each call has to replace the credentials of
        // the one before.
        ASSERT_EQ(HTTP_SessionCBDupAuth(handle, c.mode, &auth), 0U);
        tagST_HTTP_RSP* rsp = nullptr;
        ASSERT_EQ(send(server.base() + c.path, "GET", &rsp), 0U);
        EXPECT_EQ(rsp->uiStatusCode, c.status);
        HTTP_FreeSynSendRespData(rsp);
    }
    EXPECT_EQ(HTTP_SessionCBDupAuth(handle, 1, nullptr), HTTP_MGR_ERR_PARAM);
}

TEST_F(HttpSend, ClientNonceIsKeptAsHexAndOnlyLogged) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    const HTTP_AUTH_S auth{"bob", "pw", "abc"};
    ASSERT_EQ(HTTP_SessionCBDupAuth(handle, 2, &auth), 0U);
    ASSERT_NE(block().pcCnonce, nullptr);
    // Each byte becomes two hex digits: a, b and c are 0x61, 0x62 and 0x63.
    EXPECT_STREQ(block().pcCnonce, "616263");
    EXPECT_EQ(send(server.base() + "/"), 0U);
    EXPECT_NE(log().find("CURLOPT_CNONCE  fail!"), std::string::npos);
}

// What a 401 challenge naming another user does with this libcurl: the header callback switches the libcurl
// user name and replaces the request's "Authorization:" line, but libcurl does not send the request again within
// the same transfer for a Basic challenge; the caller sees the 401 with the auth-name and scheme and sends again.
TEST_F(HttpSend, BasicChallengeNamingAnotherUser) {
    ScriptedHttpServer server([](const HttpRequest& request) {
        if (request.header("authorization") == "Basic " + base64("alice:pw")) {
            return httpAnswer(200, "OK", "");
        }
        return httpAnswer(401, "Auth", "", "WWW-Authenticate: Basic realm=\"r\", auth-name=\"alice\"\r\n");
    });
    const HTTP_AUTH_S auth{"bob", "pw", nullptr};
    ASSERT_EQ(HTTP_SessionCBDupAuth(handle, 1, &auth), 0U);
    // A header set by the caller takes the place of the one libcurl would build. That is why the
    // server sees "Basic old" and not bob's credentials, and answers with the challenge.
    ASSERT_EQ(HTTP_SessionCBAddHead(handle, "Authorization", "Basic old"), 0U);
    tagST_HTTP_RSP* rsp = nullptr;
    ASSERT_EQ(send(server.base() + "/x", "GET", &rsp), 0U);
    EXPECT_EQ(rsp->uiStatusCode, 401U);
    ASSERT_NE(rsp->pcAuthName, nullptr);
    EXPECT_STREQ(rsp->pcAuthName, "alice");
    // The scheme found in the challenge uses the same numbers as the modes given to
    // HTTP_SessionCBDupAuth: 1 for Basic here, 2 for Digest in the next test.
    EXPECT_EQ(rsp->enServerAuthMode, 1U);
    EXPECT_EQ(rsp->bIsUsg, 0U);
    HTTP_FreeSynSendRespData(rsp);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U) << "libcurl gives up on a failed Basic challenge";
    EXPECT_EQ(requests[0].header("authorization"), "Basic old");
    // The auth-name stays in the block: the next send on the handle (after the caller sets the request again)
    // keeps it and a new challenge without auth-name still reports alice.
    EXPECT_STREQ(block().acServerAuthName, "alice");
}

// With Digest libcurl answers the challenge itself in the same transfer: the isUsg URL switch moves that answer to
// /login/auth, but the user name switched by the header callback is not taken for it (libcurl fixed the
// credentials when the transfer began).
TEST_F(HttpSend, DigestChallengeNamingAnotherUserAndIsUsg) {
    const std::string nonce = "abc123";
    ScriptedHttpServer server([&](const HttpRequest& request) {
        // digestValid takes the user name from the answer, so bob's correct answer is accepted
        // although the challenge names alice.
        if (digestValid(request, "pw", "r", nonce)) {
            return httpAnswer(200, "OK", "");
        }
        return httpAnswer(401, "Auth", "",
                          "WWW-Authenticate: Digest realm=\"r\", nonce=\"" + nonce +
                              "\", auth-name=\"alice\", isUsg=\"true\"\r\n");
    });
    const HTTP_AUTH_S auth{"bob", "pw", nullptr};
    ASSERT_EQ(HTTP_SessionCBDupAuth(handle, 2, &auth), 0U);
    tagST_HTTP_RSP* rsp = nullptr;
    ASSERT_EQ(send(server.base() + "/start", "GET", &rsp), 0U);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // A Digest answer needs the server's nonce, so the first request goes out without credentials
    // and only the second one carries them.
    EXPECT_EQ(requests[0].header("authorization"), "");
    EXPECT_EQ(requests[1].target, "/login/auth") << requests[1].head;
    EXPECT_EQ(digestParam(requests[1].header("authorization"), "username"), "bob") << requests[1].head;
    EXPECT_EQ(rsp->uiStatusCode, 200U);
    // The name comes from the challenge in the first answer and is still in the record after the
    // final 200.
    EXPECT_STREQ(rsp->pcAuthName, "alice");
    EXPECT_EQ(rsp->enServerAuthMode, 2U);
    EXPECT_EQ(rsp->bIsUsg, 1U);
    HTTP_FreeSynSendRespData(rsp);
}

TEST_F(HttpSend, PlainProxyWithAndWithoutCredentials) {
    const std::string password = "Pr0xyS3cret!";
    // The proxy answers by itself and forwards nothing, so the target address in the URL need not
    // exist.
    ScriptedHttpServer proxy([](const HttpRequest&) { return httpAnswer(200, "Via proxy", "proxied"); });
    const struct {
        uint32_t mode;
        const char* user;
        const char* password;
        std::string expected;
    } cases[] = {{1, "pu", password.c_str(), "Basic " + base64("pu:" + password)}, {0, nullptr, nullptr, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HTTP_PROXY_S record{"127.0.0.1", static_cast<uint32_t>(proxy.port()), c.mode, c.user, c.password};
        ASSERT_EQ(HTTP_SessionCBDupProxy(handle, &record), 0U);
        tagST_HTTP_RSP* rsp = nullptr;
        ASSERT_EQ(send("10.255.255.1:81/target?x=1", "GET", &rsp), 0U);
        EXPECT_STREQ(rsp->pcBody, "proxied");
        HTTP_FreeSynSendRespData(rsp);
        // The server keeps the requests of both rounds, so the last one belongs to this case.
        const HttpRequest last = proxy.requests().back();
        EXPECT_EQ(last.target, "http://10.255.255.1:81/target?x=1");
        // An empty string stands for a missing header: mode 0 must also have dropped the
        // credentials stored in the first round.
        EXPECT_EQ(last.header("proxy-authorization"), c.expected);
    }
    // The password is neither in the block nor in the log.
    EXPECT_EQ(memmem(&block(), sizeof(block()), password.data(), password.size()), nullptr);
    if (block().stProxy.proxyPassword != nullptr) {
        // Reads 512 bytes, so the buffer has to be at least that large; a smaller allocation would
        // need a smaller number here.
        EXPECT_EQ(memmem(block().stProxy.proxyPassword, 512, password.data(), password.size()), nullptr);
    }
    EXPECT_EQ(log().find(password), std::string::npos);
}

TEST_F(HttpSend, ProxyRecordsThatStoreNothingOrReplace) {
    const HTTP_PROXY_S noPassword{"127.0.0.1", 1, 1, "user", ""};
    // A mode with credentials but an empty password is accepted and yet stores no proxy, as is an
    // empty host below. A result of 0 does not prove that a proxy is set.
    EXPECT_EQ(HTTP_SessionCBDupProxy(handle, &noPassword), 0U);
    EXPECT_EQ(block().stProxy.proxyIP, nullptr);
    const HTTP_PROXY_S noHost{"", 1, 0, nullptr, nullptr};
    EXPECT_EQ(HTTP_SessionCBDupProxy(handle, &noHost), 0U);
    EXPECT_EQ(block().stProxy.proxyIP, nullptr);
    EXPECT_EQ(HTTP_SessionCBDupProxy(handle, nullptr), HTTP_MGR_ERR_PARAM);

    const HTTP_PROXY_S first{"127.0.0.1", 3128, 2, "user", "one"};
    ASSERT_EQ(HTTP_SessionCBDupProxy(handle, &first), 0U);
    uint8_t key[32];
    // The key is copied out, because the second call writes the new one into the same place.
    std::memcpy(key, block().stProxy.proxyPwdKey, sizeof(key));
    const HTTP_PROXY_S second{"127.0.0.2", 3129, 2, "user2", "two"};
    ASSERT_EQ(HTTP_SessionCBDupProxy(handle, &second), 0U);
    // Replacing the record draws a new key instead of encrypting the new password with the old
    // one.
    EXPECT_NE(std::memcmp(key, block().stProxy.proxyPwdKey, sizeof(key)), 0);
    EXPECT_STREQ(block().stProxy.proxyIP, "127.0.0.2");
    // The three characters of "two" are padded to one block of 16 bytes.
    EXPECT_EQ(block().stProxy.proxyPwdLen, 16U);
    const std::string longPassword(512, 'x');
    const HTTP_PROXY_S tooLong{"127.0.0.1", 1, 1, "u", longPassword.c_str()};
    EXPECT_EQ(HTTP_SessionCBDupProxy(handle, &tooLong), HTTP_MGR_ERR_PARAM);

    // A stored mode above 3 means no proxy: the request goes straight to the server.
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    // The mode is written straight into the block so that the test reaches the send with it.
    block().stProxy.proxyAuthMode = 4;
    EXPECT_EQ(send(server.base() + "/direct"), 0U);
    // The bare path shows the request went to the server directly; through a proxy it would be the
    // full URL. at(0) throws if no request arrived.
    EXPECT_EQ(server.requests().at(0).target, "/direct");
}

TEST_F(HttpSend, ConnectProxyToATlsServer) {
    TempDir dir;
    ASSERT_TRUE(makeCertificate(dir.file("s.pem"), dir.file("s.key"), "s", true));
    TlsServer tls(dir.file("s.pem"), dir.file("s.key"), dir.file("out"));
    ASSERT_NE(tls.port(), 0) << "openssl s_server did not start";
    ScriptedHttpServer proxy([](const HttpRequest& request) {
        // Anything but CONNECT gets a 400, so a request sent to the proxy outside the tunnel would
        // fail the status check below.
        return request.method == "CONNECT" ? std::string(kTunnel) : httpAnswer(400, "No", "");
    });
    const struct {
        uint32_t mode;
        const char* user;
        const char* password;
        std::string expected;
    } cases[] = {{1, "pu", "ppw", "Basic " + base64("pu:ppw")}, {0, nullptr, nullptr, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HTTP_PROXY_S record{"127.0.0.1", static_cast<uint32_t>(proxy.port()), c.mode, c.user, c.password};
        ASSERT_EQ(HTTP_SessionCBDupProxy(handle, &record), 0U);
        const HTTP_TLS_S settings{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
        ASSERT_EQ(HTTP_SessionCBDupTLS(handle, 1, &settings), 0U);
        tagST_HTTP_RSP* rsp = nullptr;
        ASSERT_EQ(send("127.0.0.1:" + std::to_string(tls.port()) + "/", "GET", &rsp), 0U);
        // This status comes from the TLS server through the tunnel, not from the proxy's answer to
        // CONNECT.
        EXPECT_EQ(rsp->uiStatusCode, 200U);
        HTTP_FreeSynSendRespData(rsp);
        const HttpRequest last = proxy.requests().back();
        EXPECT_EQ(last.method, "CONNECT");
        EXPECT_EQ(last.target, "127.0.0.1:" + std::to_string(tls.port()));
        // The credentials belong on the CONNECT request, the only one the proxy can read; what
        // follows in the tunnel is encrypted.
        EXPECT_EQ(last.header("proxy-authorization"), c.expected);
    }
    // One CONNECT for each of the two cases and nothing else.
    EXPECT_EQ(proxy.requests().size(), 2U);
}

TEST_F(HttpSend, ReverseProxyKeepsTheUrlsHost) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    EXPECT_EQ(HTTP_SessionCBDupReverseProxy(handle, "", 1), HTTP_MGR_ERR_PARAM);
    ASSERT_EQ(HTTP_SessionCBDupReverseProxy(handle, "127.0.0.1", static_cast<uint32_t>(server.port())), 0U);
    // Nothing connects to 10.1.2.3. Only the connection is redirected to the loopback server,
    // while the path and Host header are built from the URL as usual.
    ASSERT_EQ(send("10.1.2.3:8443/api"), 0U);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    // A reverse proxy gets the bare path, as an ordinary server would, where a forward proxy gets
    // the full URL.
    EXPECT_EQ(requests[0].target, "/api");
    EXPECT_EQ(requests[0].header("host"), "10.1.2.3:8443");
    // The entry as built for a URL without a port has three parts.
    ASSERT_EQ(HTTP_SessionCBDupUrl(handle, "10.1.2.3/x"), 0U);
    ASSERT_EQ(http_SetConnectInfo(&block()), 0U);
    EXPECT_STREQ(block().pConnectToList->data, ("10.1.2.3:127.0.0.1:" + std::to_string(server.port())).c_str());
}

TEST_F(HttpSend, ReleaseDuringTheTransferFreesTheBlock) {
    ScriptedHttpServer server([](const HttpRequest&) { return std::string(kHang); });
    std::thread releaser([&] {
        // The release must hit a running transfer, so it waits until the server has the request.
        ASSERT_TRUE(server.waitForRequests(1));
        // The lock is held over the release and the check, so the sending thread cannot free the
        // block and change its state in between.
        HTTP_MutexLock(g_mutex);
        HTTP_FreeSessionCB(handle);
        EXPECT_EQ(block().enState, EN_HTTP_SESSION_RELEASEREQ);
        HTTP_MutexUnlock(g_mutex);
        // Ends the hanging answer, without which the transfer would go on waiting. It comes after
        // the unlock because the sending thread needs the lock to free its block.
        server.release();
    });
    tagST_HTTP_RSP* rsp = nullptr;
    const uint32_t rc = send(server.base() + "/hang", "GET", &rsp);
    releaser.join();
    // The connection closes without a single byte of answer, which libcurl reports as 52, so the
    // send returns 152.
    EXPECT_EQ(rc, CURLE_GOT_NOTHING + 100U);
    EXPECT_EQ(rsp, nullptr);
    // The release only marked the block. The sending thread freed it when its transfer ended,
    // including the libcurl handle.
    EXPECT_EQ(block().enState, EN_HTTP_SESSION_IDLE);
    EXPECT_EQ(block().pCurl, nullptr);
}

TEST_F(HttpSend, ShutdownDuringTheTransferAbortsItAndCompletesTheRelease) {
    for (const auto& c : kShutdownKinds) {
        SCOPED_TRACE(c.name);
        // Each round ends with the manager shut down, so the next one needs a new start and a new
        // handle.
        startManager();
        ScriptedHttpServer server([](const HttpRequest&) { return std::string(kHang); });
        // The stop has to come from a second thread, since the send blocks this one until the
        // transfer is over.
        std::thread stopper([&] {
            ASSERT_TRUE(server.waitForRequests(1));
            EXPECT_EQ(c.stop(), 0U);
            // The expected state depends on the kind: an ordinary shutdown returns while the
            // transfer is still ending, a forced one only once all is released.
            EXPECT_EQ(HTTP_GetSDKState(), c.stateAfterStop);
        });
        const auto started = std::chrono::steady_clock::now();
        const uint32_t rc = send(server.base() + "/hang");
        stopper.join();
        // The caller gets the manager's code for a released block and not libcurl's code for the
        // aborted transfer.
        EXPECT_EQ(rc, HTTP_MGR_ERR_RELEASED);
        // The server is never told to let go in this test, so only the shutdown can end the
        // transfer this early.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << "aborted, not timed out";
        // Whichever thread finishes last completes the release; after the send and the join both
        // are done, so the mutex must be gone.
        EXPECT_EQ(g_mutex, nullptr);
        EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
    }
}

}  // namespace
