// Request building: the URL rebuilt from the TLS mode and host (checked on the server side), methods, headers,
// body and the released test.
#include <gtest/gtest.h>

#include <string>

#include "http_manager_internal.h"
#include "httptrans/curl_adapt.h"
#include "httptrans/http_manager.h"
#include "one_shot_server.h"
#include "scripted_server.h"

namespace {

// Each test starts with a newly initialised manager and one allocated session, and reads the block
// behind the handle directly to see what the setters stored. TearDown takes the whole manager
// down, so a test may release its own session first, as ErrorsAndReleasedBlocks does.
class HttpBuild : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HTTP_ManagerInit(4, 0), 0U);
        ASSERT_EQ(HTTP_AllocSessionCB(nullptr, 20, 0, &handle), 0U);
    }
    void TearDown() override { HTTP_ManagerForcedUnInit(); }
    // Indexes the manager's table with no range check, so handle must be one that SetUp obtained.
    // The lookup is done anew on each call and stays right after a test runs SetUp again.
    tagHTTP_SESSION_CB& block() { return g_pstHttpSessionCBHead[handle]; }
    uint32_t handle = 0;
};

TEST_F(HttpBuild, UrlTakesTheTlsSchemeAndItsOwnHost) {
    block().enTlsMode = 2;
    ASSERT_EQ(HTTP_SessionCBDupUrl(handle, "http://10.1.2.3:8080/a?b=1"), 0U);
    EXPECT_STREQ(block().pcHostStr, "10.1.2.3:8080");
    block().enTlsMode = 0;
    // With no scheme and no path the whole text is the host.
    ASSERT_EQ(HTTP_SessionCBDupUrl(handle, "10.1.2.3"), 0U);
    EXPECT_STREQ(block().pcHostStr, "10.1.2.3");
}

TEST_F(HttpBuild, RequestReachesTheKeptHostAndPort) {
    OneShotHttpServer server;
    // The host must be kept before the URL is set: the URL below is a bare path, and without a
    // kept host that gives HTTP_MGR_ERR_NO_HOST.
    ASSERT_EQ(HTTP_SessionCBDupHost(handle, "127.0.0.1", server.port()), 0U);
    ASSERT_EQ(HTTP_SessionCBSetMethod(handle, "POST"), 0U);
    ASSERT_EQ(HTTP_SessionCBDupUrl(handle, "/api/x?code=1"), 0U);
    // A bare path has no host text of its own, so this field is empty although the request goes to
    // the kept host.
    EXPECT_STREQ(block().pcHostStr, "");
    ASSERT_EQ(HTTP_SessionCBAddHead(handle, "X-A", nullptr), 0U);
    ASSERT_EQ(HTTP_SessionCBAddHead(handle, "X-B", "2"), 0U);
    // There is no terminating zero: the length of 2 alone bounds the body.
    const uint8_t bytes[] = {'h', 'i'};
    HTTP_BODY_S body{bytes, 2};
    ASSERT_EQ(HTTP_SessionCBDupBody(handle, &body), 0U);
    // libcurl keeps this pointer and does not copy the list, so it is installed after the last
    // header is added and must live until the transfer ends.
    curl_easy_setopt(block().pCurl, CURLOPT_HTTPHEADER, block().pHeadList);
    curl_easy_setopt(block().pCurl, CURLOPT_TIMEOUT, 20L);
    EXPECT_EQ(Adapt_Perform(block().pCurl), 0);
    const std::string request = server.request();
    // rfind with position 0 can match only at the start, so this is a "begins with" test on the
    // request line.
    EXPECT_EQ(request.rfind("POST /api/x?code=1 HTTP/1.1\r\n", 0), 0U) << request;
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(server.port())), std::string::npos);
    // libcurl sends no header whose value is empty; the line is kept as built.
    ASSERT_NE(block().pHeadList, nullptr);
    EXPECT_STREQ(block().pHeadList->data, "X-A: ");
    EXPECT_NE(request.find("X-B: 2\r\n"), std::string::npos);
}

// A HEAD request asks for no body: the server's answer names the length of what a GET would get and sends none,
// then closes. Read as a body, those bytes would never come (here the close cuts them short at once; a server
// that keeps the connection would leave the request to its time-out). A method set afterwards reads bodies again.
TEST_F(HttpBuild, HeadAsksForTheHeadAlone) {
    // The handler chooses by method: a HEAD gets a head that promises 1234 bytes, anything else
    // gets the four bytes "body".
    ScriptedHttpServer server([](const HttpRequest& r) {
        if (r.method == "HEAD") return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nConnection: close\r\n\r\n");
        return httpAnswer(200, "OK", "body", "Connection: close\r\n");
    });
    const struct {
        std::vector<const char*> methods;  // set in this order; the last one is sent
        const char* sent;
        const char* body;
    } cases[] = {
        {{"HEAD"}, "HEAD", ""},
        {{"HEAD", "GET"}, "GET", "body"},
        {{"GET"}, "GET", "body"},
    };
    for (const auto& c : cases) {
        // Method and count together name the case: "GET2" is the GET set after a HEAD, "GET1" the
        // plain one.
        SCOPED_TRACE(c.sent + std::to_string(c.methods.size()));
        // A new manager and session for each case keep the HEAD of one case from reaching the
        // next. The fixture's own TearDown then closes the last one.
        TearDown();
        SetUp();
        for (const char* method : c.methods) ASSERT_EQ(HTTP_SessionCBSetMethod(handle, method), 0U);
        // The joined URL string dies at the end of this statement, before the transfer runs, so
        // the session has to hold its own copy.
        ASSERT_EQ(HTTP_SessionCBDupUrl(handle, ("http://" + server.base() + "/file").c_str()), 0U);
        std::string body;
        curl_easy_setopt(block().pCurl, CURLOPT_WRITEDATA, &body);
        // The plus sign turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs. Returning less than size * count would make libcurl abort the
        // transfer.
        curl_easy_setopt(block().pCurl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
        curl_easy_setopt(block().pCurl, CURLOPT_TIMEOUT, 60L);
        EXPECT_EQ(Adapt_Perform(block().pCurl), 0);
        EXPECT_EQ(body, c.body);
        // Stops here on an empty list, since back() on it would be undefined.
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().method, c.sent);
    }
}

TEST_F(HttpBuild, ErrorsAndReleasedBlocks) {
    EXPECT_EQ(HTTP_SessionCBDupUrl(handle, "/api/x"), HTTP_MGR_ERR_NO_HOST);
    // An empty host is accepted but nothing is stored: pcHost stays null.
    EXPECT_EQ(HTTP_SessionCBDupHost(handle, "", 80), 0U);
    EXPECT_EQ(block().pcHost, nullptr);
    // A missing header name is an error, while a missing value is allowed and gives "X-A: " in the
    // test above.
    EXPECT_EQ(HTTP_SessionCBAddHead(handle, nullptr, "v"), HTTP_MGR_ERR_NO_MEMORY);
    ASSERT_EQ(HTTP_SessionCBSetMethod(handle, "HEAD"), 0U);
    EXPECT_STREQ(block().pcMethod, "HEAD");
    ASSERT_EQ(HTTP_SessionCBSetQos(handle, 46), 0U);
    EXPECT_EQ(block().uiQos, 46U);
    // From here the handle still has its place in the table but its block is released, which the
    // setters below must notice.
    HTTP_FreeSessionCB(handle);
    const uint8_t bytes[] = {1};
    HTTP_BODY_S body{bytes, 1};
    // The calls run while this table is built, in the order written; the loop only compares the
    // results they left.
    const struct {
        const char* what;
        uint32_t rc;
    } cases[] = {
        {"host", HTTP_SessionCBDupHost(handle, "h", 1)},
        {"method", HTTP_SessionCBSetMethod(handle, "GET")},
        {"url", HTTP_SessionCBDupUrl(handle, "http://h/")},
        {"head", HTTP_SessionCBAddHead(handle, "A", "b")},
        {"body", HTTP_SessionCBDupBody(handle, &body)},
        {"qos", HTTP_SessionCBSetQos(handle, 1)},
        {"kavun file", HTTP_SessionCBSetBeUseKavunFile(handle, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rc, HTTP_MGR_ERR_RELEASED);
    }
    // The next three setters accept a released block and still write to it, as the values read
    // back show.
    EXPECT_EQ(HTTP_SessionCBStartCurlLog(handle, 0), 0U) << "no released test";
    EXPECT_EQ(block().bCurlLog, 0U);
    EXPECT_EQ(HTTP_SessionCBSetCurlNotRepoint(handle, 1), 0U);
    HTTP_CONNECT_TO_S to{1, "host", "1.2.3.4"};
    EXPECT_EQ(HTTP_SessionCBSetConnectTo(handle, &to), 0U);
    EXPECT_STREQ(block().stConnectTo.acIp, "1.2.3.4");
    // An unknown handle is told apart from a released one by its own error code.
    EXPECT_EQ(HTTP_SessionCBSetQos(99, 1), HTTP_MGR_ERR_HANDLE);
}

}  // namespace

namespace {

TEST_F(HttpBuild, OverLongHostOrPathRefused) {
    // Both limits are tested at the edge. A host of 255 characters passes and 256 fails, with the
    // port not counted; a path of 8192 characters, slash included, passes and 8193 fails.
    const std::string host255(255, 'h');
    const std::string path8192 = "/" + std::string(8191, 'p');
    const struct {
        std::string url;
        uint32_t rc;
    } cases[] = {
        {"http://" + host255 + ":65535/x", 0},
        {"http://" + host255 + "h:65535/x", HTTP_MGR_ERR_PARAM},
        {"http://h" + path8192, 0},
        {"http://h" + path8192 + "q", HTTP_MGR_ERR_PARAM},
    };
    for (const auto& c : cases) {
        // The length stands in for the very long URL in a failure message and differs in each
        // case: 270, 271, 8200 and 8201.
        SCOPED_TRACE(c.url.size());
        EXPECT_EQ(HTTP_SessionCBDupUrl(handle, c.url.c_str()), c.rc);
    }
}

}  // namespace
