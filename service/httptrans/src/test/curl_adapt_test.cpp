// The libcurl wrappers against a one-shot HTTP server on loopback, the switch that keeps libcurl out, and the
// Authorization header replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "httptrans/curl_adapt.h"
#include "one_shot_server.h"

namespace {

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

TEST(CurlAdapt, RequestReachesTheServer) {
    ASSERT_EQ(Adapt_GlobalInit(), 0);
    ASSERT_NE(Adapt_Version(), nullptr);
    OneShotHttpServer server;
    CURL* curl = Adapt_InitHandle();
    ASSERT_NE(curl, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/x?y=1";
    curl_slist* headers = Adapt_SlistAppend(nullptr, "X-Test: 1");
    ASSERT_NE(headers, nullptr);
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    EXPECT_EQ(Adapt_Perform(curl), 0);
    EXPECT_EQ(body, "ok");
    const std::string request = server.request();
    EXPECT_EQ(request.rfind("GET /api/x?y=1 HTTP/1.1\r\n", 0), 0U) << request;
    EXPECT_NE(request.find("X-Test: 1\r\n"), std::string::npos);
    Adapt_RestHandle(curl);
    Adapt_SlistFree(headers);
    Adapt_CleanupHandle(curl);
    Adapt_FormFree(nullptr);
    Adapt_GlobalCleanup();
}

TEST(CurlAdapt, FlagOneKeepsLibcurlOut) {
    EXPECT_EQ(SipLoadKAVUNLib(1), 0U);
    EXPECT_EQ(Adapt_InitHandle(), nullptr);
    EXPECT_EQ(Adapt_SlistAppend(nullptr, "A: b"), nullptr);
    EXPECT_EQ(Adapt_Perform(nullptr), 0);
    EXPECT_EQ(Adapt_Version(), nullptr);
    EXPECT_EQ(Adapt_GlobalInit(), 0);
    Adapt_CleanupHandle(nullptr);
    SipUnLoadKAVUNLib();
    CURL* curl = Adapt_InitHandle();
    EXPECT_NE(curl, nullptr);
    Adapt_CleanupHandle(curl);
}

TEST(CurlAdapt, AuthorizationLineReplaced) {
    curl_slist* list = curl_slist_append(nullptr, "Accept: */*");
    list = curl_slist_append(list, "Authorization: Basic old");
    ASSERT_NE(list, nullptr);
    curl_slist* entry = Adapt_SlistUpdateAuthrization(list, "Authorization: Digest new");
    ASSERT_EQ(entry, list->next);
    EXPECT_STREQ(list->data, "Accept: */*");
    EXPECT_STREQ(list->next->data, "Authorization: Digest new");
    EXPECT_EQ(Adapt_SlistUpdateAuthrization(list, nullptr), nullptr);
    curl_slist* plain = curl_slist_append(nullptr, "authorization: lower case");
    EXPECT_EQ(Adapt_SlistUpdateAuthrization(plain, "Authorization: x"), nullptr);
    EXPECT_STREQ(plain->data, "authorization: lower case");
    curl_slist_free_all(plain);
    curl_slist_free_all(list);
}

}  // namespace
