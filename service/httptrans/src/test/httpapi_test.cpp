// The handle layer and the C interface end to end against the scripted loopback server: counted start and stop,
// argument and handle checks, the request records, downloads in parts, remote information, cipher texts, and the
// tunnel switches when no complete tunnel library is beside the transport (this program's folder holds none; the
// media tests may leave a partial fake there).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_manager_adapt.h"
#include "http_manager_internal.h"
#include "httptrans/http_log.h"
#include "httptrans/kelto_http.h"
#include "kelto_os_mem.h"
#include "scripted_server.h"
#include "session_probe.h"
#include "testkit/tempdir.h"

namespace {

template <class Cond>
bool soon(Cond cond, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Callbacks' records, shared with the callbacks through their user data.
struct Seen {
    std::mutex lock;
    std::condition_variable wake;
    int calls = 0;
    uint32_t result = 0;
    uint32_t status = 0;
    std::string body;
    bool release = true;
    std::vector<uint32_t> multiStatus;
    bool wait(int n) {
        std::unique_lock<std::mutex> guard(lock);
        return wake.wait_for(guard, std::chrono::seconds(20), [&] { return calls >= n; });
    }
};

int onResponse(uint32_t handle, uint32_t result, tagST_HTTP_RSP* rsp, void* user) {
    auto* seen = static_cast<Seen*>(user);
    // A handle made without a recorder: its answer is not what the case checks.
    if (seen == nullptr) return 0;
    std::lock_guard<std::mutex> guard(seen->lock);
    seen->result = result;
    seen->status = rsp != nullptr ? rsp->uiStatusCode : 0;
    seen->body = rsp != nullptr && rsp->pcBody != nullptr ? std::string(rsp->pcBody, rsp->ulBodyLen) : "";
    if (seen->release) kelto_http_release_handle(handle);
    ++seen->calls;
    seen->wake.notify_all();
    return 0;
}

void onMulti(uint32_t, void* user, uint32_t status) {
    auto* seen = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> guard(seen->lock);
    seen->multiStatus.push_back(status);
    if (status != 2) ++seen->calls;
    seen->wake.notify_all();
}

// Answers a Range request with the asked slice of the content (206), or the whole content (200).
std::string rangeAnswer(const HttpRequest& r, const std::string& content) {
    const std::string range = r.header("range");
    unsigned long long first = 0;
    unsigned long long last = 0;
    if (sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last) == 2 && last < content.size()) {
        return "HTTP/1.1 206 Partial\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
               "/" + std::to_string(content.size()) + "\r\nContent-Length: " + std::to_string(last - first + 1) +
               "\r\n\r\n" + content.substr(first, last - first + 1);
    }
    return httpAnswer(200, "OK", content);
}

class KeltoHttp : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kelto_http_setlog(4, 5, logDir.path().c_str()), 0U);
        ASSERT_EQ(kelto_http_init(), 0U);
    }
    void TearDown() override {
        kelto_http_forced_uninit();
        HTTP_LogExit();
    }
    std::string log() {
        HTTP_Flushlog();
        return velkaro::testkit::readFile(logDir.file("kelto_http.log"));
    }
    kelto_http_syn_param syn(const std::string& url, uint32_t type = KELTO_HTTP_GET) {
        url_ = url;
        kelto_http_syn_param p{};
        p.url = url_.c_str();
        p.type = type;
        return p;
    }
    static void freeResults(kelto_http_syn_param* p) {
        ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&p->recv_body), __LINE__, __FILE__);
        ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&p->out_header), __LINE__, __FILE__);
    }

    velkaro::testkit::TempDir logDir;
    velkaro::testkit::TempDir files;
    std::string url_;
};

// ---- Handle layer ----

TEST_F(KeltoHttp, StartCountsAndTheHandleCountRange) {
    kelto_http_forced_uninit();
    tagHTTP_INIT_PARA para{};
    for (uint32_t bad : {0U, 501U}) {
        SCOPED_TRACE(bad);
        para.uiHandleNum = bad;
        EXPECT_EQ(HTTPAPI_Init(&para), 3U);
        EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
    }
    EXPECT_EQ(HTTPAPI_Init(nullptr), 3U);
    para.uiHandleNum = 500;
    ASSERT_EQ(HTTPAPI_Init(&para), 0U);
    EXPECT_EQ(g_max_session_cb, 500U);
    ASSERT_EQ(HTTPAPI_Init(&para), 0U);
    EXPECT_EQ(HTTPAPI_UnInit(), 0U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_RUNNING) << "one start still counted";
    EXPECT_EQ(HTTPAPI_UnInit(), 0U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
    EXPECT_EQ(HTTPAPI_UnInit(), 0U) << "nothing to stop";
    EXPECT_EQ(kelto_http_init(), 0U);
    EXPECT_EQ(g_max_session_cb, 50U);
}

TEST_F(KeltoHttp, HandleCallsRefusedWhenStoppedOrOutOfRange) {
    tagHTTP_HANDLE_CONFIG config{};
    uint32_t handle = 0;
    ASSERT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &handle), 0U);
    EXPECT_EQ(HTTPAPI_AddHead(handle, nullptr, "v"), 11U);
    EXPECT_EQ(HTTPAPI_AddHead(handle, "X-A", nullptr), 3U);
    EXPECT_EQ(HTTPAPI_SetRequestLine(handle, nullptr), 3U);
    const tagHTTP_REQUEST_LINE noUrl = {"GET", nullptr};
    EXPECT_EQ(HTTPAPI_SetRequestLine(handle, &noUrl), 3U);
    kelto_http_connect_to to{};
    EXPECT_EQ(HTTPAPI_SetConnectTo(handle, &to), 20U);
    EXPECT_EQ(HTTPAPI_ReqSynSend(handle, nullptr), 3U);
    EXPECT_EQ(HTTPAPI_ReqAsynSend(handle, nullptr), 3U);
    EXPECT_EQ(HTTPAPI_ReleaseSynRsp(nullptr), 3U);
    EXPECT_EQ(HTTPAPI_DownloadFile(handle, "bare.bin", nullptr, &onResponse), 14U);
    EXPECT_EQ(HTTPAPI_UploadFile(handle, files.file("missing").c_str(), nullptr, &onResponse), 14U);
    EXPECT_EQ(HTTPAPI_UploadFile(handle, files.file("missing").c_str(), nullptr, nullptr), 3U);
    EXPECT_EQ(HTTPAPI_AddHead(50, "X-A", "1"), 4U);
    EXPECT_EQ(HTTPAPI_ReleaseHandle(50), 4U);
    EXPECT_EQ(HTTPAPI_ReleaseMultiHandle(50), 4U);
    EXPECT_EQ(HTTPAPI_ReleaseHandle(handle), 0U);
    EXPECT_EQ(HTTPAPI_AddHead(handle, "X-A", "1"), 5U) << "a released handle is not ready";
    kelto_http_forced_uninit();
    EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &handle), 2U);
    EXPECT_EQ(HTTPAPI_ReleaseHandle(0), 2U);
    EXPECT_EQ(HTTPAPI_SetConnectTo(0, &to), 2U);
    uint32_t multi = 0;
    EXPECT_EQ(HTTPAPI_CreateMultiHandle(1, &handle, nullptr, nullptr, &multi), 2U);
}

TEST_F(KeltoHttp, CreateHandleChecksAndFreesOnAFailedStep) {
    struct Case {
        const char* name;
        void (*change)(tagHTTP_HANDLE_CONFIG&);
        uint32_t code;
    };
    const Case cases[] = {
        {"TLS mode 5", [](tagHTTP_HANDLE_CONFIG& c) { c.enTlsMode = 5; }, 9},
        {"auth mode 4", [](tagHTTP_HANDLE_CONFIG& c) { c.enServerAuthMode = 4; }, 29},
        {"auth without user", [](tagHTTP_HANDLE_CONFIG& c) { c.enServerAuthMode = 1; }, 3},
        {"DSCP 64", [](tagHTTP_HANDLE_CONFIG& c) { c.uiQos = 64; }, 3},
        {"mode 2 without CA", [](tagHTTP_HANDLE_CONFIG& c) { c.enTlsMode = 2; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tagHTTP_HANDLE_CONFIG config{};
        c.change(config);
        uint32_t handle = 99;
        EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &handle), c.code);
        EXPECT_EQ(handle, 99U);
        EXPECT_EQ(handlesInUse(), 0U) << "no session left taken";
    }
    EXPECT_EQ(HTTPAPI_CreateHandle(nullptr, nullptr, nullptr), 3U);
}

TEST_F(KeltoHttp, ZeroLengthBodyIsNoBodyAndBusyHandleIsNotReady) {
    ScriptedHttpServer server([](const HttpRequest& r) {
        return r.target == "/slow" ? std::string(kHang) : httpAnswer(200, "OK", "len=" + std::to_string(r.body.size()));
    });
    tagHTTP_HANDLE_CONFIG config{};
    config.uiTimeOut = 20;
    uint32_t handle = 0;
    ASSERT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &handle), 0U);
    const std::string url = "http://" + server.base() + "/a";
    const tagHTTP_REQUEST_LINE line = {"POST", url.c_str()};
    ASSERT_EQ(HTTPAPI_SetRequestLine(handle, &line), 0U);
    const uint8_t bytes[] = "ignored";
    const tagHTTP_BODY empty = {bytes, 0};
    EXPECT_EQ(HTTPAPI_SetBody(handle, &empty), 0U);
    tagST_HTTP_RSP* rsp = nullptr;
    ASSERT_EQ(HTTPAPI_ReqSynSend(handle, &rsp), 0U);
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(std::string(rsp->pcBody, rsp->ulBodyLen), "len=0");
    EXPECT_EQ(HTTPAPI_ReleaseSynRsp(rsp), 0U);

    Seen seen;
    const std::string slow = "http://" + server.base() + "/slow";
    const tagHTTP_REQUEST_LINE slowLine = {"GET", slow.c_str()};
    ASSERT_EQ(HTTPAPI_SetRequestLine(handle, &slowLine), 0U);
    seen.release = false;
    HTTP_SessionCBSetMultiPart(handle, "k", "v");
    ASSERT_EQ(HTTPAPI_ReqAsynSend(handle, &onResponse), 0U);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(HTTPAPI_ReqAsynSend(handle, &onResponse), 5U);
    server.release();
    EXPECT_EQ(HTTPAPI_ReleaseHandle(handle), 0U);
}

TEST_F(KeltoHttp, TunnelSwitchWithoutTheLibraryLeavesTheLibcurlPathWorking) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", "curl"); });
    EXPECT_EQ(HTTPAPI_SetKavun(1, 0), 1U) << "no complete tunnel library beside this program";
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
    EXPECT_NE(log().find("http_KavunInitSocket fail !"), std::string::npos);
    tagHTTP_HANDLE_CONFIG config{};
    uint32_t handle = 0;
    EXPECT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &handle), 2U) << "no manager runs";
    EXPECT_EQ(HTTPAPI_SetKavun(0, 0), 0U) << "not running: stored";
    ASSERT_EQ(kelto_http_init(), 0U) << "the next start builds the libcurl manager";
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_RUNNING);
    auto p = syn("http://" + server.base() + "/");
    ASSERT_EQ(kelto_http_syn_send(&p), 0U);
    EXPECT_STREQ(p.recv_body, "curl");
    freeResults(&p);
}

TEST_F(KeltoHttp, TunnelFileSwitchWithoutTheLibrary) {
    EXPECT_EQ(HTTPAPI_CheckBeUseKavunFile(), 0U);
    EXPECT_EQ(HTTPAPI_FileFopen("/tmp", "rb"), nullptr);
    int dummy = 0;
    EXPECT_EQ(HTTPAPI_FileFseek(&dummy, 0, 0), 1);
    EXPECT_EQ(HTTPAPI_SetKavun(0, 1), 0U) << "the libcurl manager starts whatever the file functions";
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_RUNNING);
    EXPECT_EQ(HTTPAPI_CheckBeUseKavunFile(), 1U);
    EXPECT_EQ(HTTPAPI_FileFopen("/tmp", "rb"), nullptr) << "never bound";
    EXPECT_EQ(HTTPAPI_FileFclose(nullptr), 3);
    EXPECT_EQ(HTTPAPI_FileFseek(nullptr, 0, 0), 3);
    EXPECT_NE(log().find(" pstFileHandle is null"), std::string::npos);
    EXPECT_EQ(HTTPAPI_FileFseek(&dummy, 0, 0), 1);
    EXPECT_EQ(HTTPAPI_FileFgeterrno(), 1);
    EXPECT_EQ(HTTPAPI_SetKavun(0, 1), 0U) << "the current values change nothing";
    EXPECT_EQ(HTTPAPI_UnInit(), 0U);
    EXPECT_EQ(HTTP_GetKavunSwitch(), 0U);
    EXPECT_EQ(HTTP_GetKavunFileSwitch(), 0U) << "a stop clears both switches";
}

// ---- C interface ----

TEST_F(KeltoHttp, SynchronousSendFillsTheRecord) {
    const std::string longValue(512, 'v');
    ScriptedHttpServer server([&](const HttpRequest& r) {
        if (r.target == "/empty") return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        return httpAnswer(201, "Created", r.method + " " + r.header("x-one") + " " + r.header("authorization") + " " + r.body,
                          "X-Long: " + longValue + "\r\nX-Short: s\r\n");
    });
    auto p = syn("http://" + server.base() + "/a", KELTO_HTTP_PUT);
    kelto_http_header headers[1] = {};
    strcpy(headers[0].name, "X-One");
    strcpy(headers[0].value, "1");
    p.header = headers;
    p.header_num = 1;
    p.authorization = "Token abc";
    p.body = "data";
    p.body_len = 4;
    ASSERT_EQ(kelto_http_syn_send(&p), 0U);
    EXPECT_EQ(p.resp_code, 201U);
    EXPECT_STREQ(p.recv_body, "PUT 1 Token abc data");
    ASSERT_EQ(p.out_header_num, 3U);
    EXPECT_STREQ(p.out_header[0].name, "X-Long");
    EXPECT_STREQ(p.out_header[0].value, "") << "a value of 512 characters arrives empty";
    EXPECT_STREQ(p.out_header[1].value, "s");
    EXPECT_STREQ(p.out_header[2].name, "Content-Length");
    EXPECT_STREQ(p.out_location, "");
    EXPECT_EQ(p.out_server_auth_mode, 0U);
    freeResults(&p);

    auto empty = syn("http://" + server.base() + "/empty");
    ASSERT_EQ(kelto_http_syn_send(&empty), 0U);
    ASSERT_NE(empty.recv_body, nullptr);
    EXPECT_STREQ(empty.recv_body, "") << "no body still gives an empty text";
    freeResults(&empty);
    EXPECT_EQ(handlesInUse(), 0U);
    EXPECT_NE(log().find("interface call"), std::string::npos);
    EXPECT_EQ(log().find("Token abc"), std::string::npos) << "the Authorization value is never logged";
}

TEST_F(KeltoHttp, RefusedRecordsLeaveNoHandleBehind) {
    EXPECT_EQ(kelto_http_syn_send(nullptr), 1U);
    EXPECT_EQ(kelto_http_syn_send_ex(nullptr), 1U);
    for (uint32_t type : {5U, 99U}) {
        auto p = syn("http://127.0.0.1:9/", type);
        EXPECT_EQ(kelto_http_syn_send(&p), 3U);
    }
    kelto_http_syn_param_ex ex{};
    ex.param = syn("http://127.0.0.1:9/");
    ex.connect_to.enable = 1;
    strcpy(ex.connect_to.host, "example.test");
    strcpy(ex.connect_to.ip, "127.0.0.1");
    EXPECT_EQ(kelto_http_syn_send_ex(&ex), 20U);
    EXPECT_NE(log().find("HTTPAPI_SetConnectTo failed"), std::string::npos);
    kelto_http_upload_param_ex up{};
    up.param.url = "http://127.0.0.1:9/";
    up.param.file_path = logDir.file("kelto_http.log").c_str();
    up.param.rsp_callback = &onResponse;
    uint32_t handle = 0;
    EXPECT_EQ(kelto_http_upload_file_ex(&up, &handle), 20U);
    EXPECT_EQ(kelto_http_asyn_send(nullptr, &handle), 3U);
    EXPECT_EQ(handlesInUse(), 0U);
}

TEST_F(KeltoHttp, TimeOutsOutsideTheRangeTakeTheDefaults) {
    ScriptedHttpServer server([](const HttpRequest&) { return std::string(kHang); });
    const std::string url = "http://" + server.base() + "/";
    struct Case {
        int32_t tcp, req;
        uint32_t connect, whole;
    };
    const Case cases[] = {{0, 0, 5, 30}, {3600, 3600, 3600, 3600}, {3601, 3601, 5, 30}, {-1, 7, 5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tcp);
        Seen seen;
        kelto_http_req_param p{};
        p.url = url.c_str();
        p.type = KELTO_HTTP_GET;
        p.config_param.tcp_timeout = c.tcp;
        p.config_param.req_timeout = c.req;
        p.rsp_callback = &onResponse;
        p.user_data = &seen;
        uint32_t handle = 99;
        ASSERT_EQ(kelto_http_asyn_send(&p, &handle), 0U);
        EXPECT_EQ(g_pstHttpSessionCBHead[handle].uiTimeOut, c.whole);
        EXPECT_EQ(g_pstHttpSessionCBHead[handle].uiTryConnectTimeout, std::min(c.connect, c.whole));
        EXPECT_EQ(kelto_http_release_handle(handle), 0U);
    }
}

TEST_F(KeltoHttp, AsynchronousSendCallsBackOnceAndTheCallbackReleases) {
    ScriptedHttpServer server([](const HttpRequest& r) { return httpAnswer(200, "OK", r.header("x-k")); });
    Seen seen;
    const std::string url = "http://" + server.base() + "/";
    const kelto_http_header header = {"X-K", "v"};
    kelto_http_req_param p{};
    p.url = url.c_str();
    p.type = KELTO_HTTP_GET;
    p.header = &header;
    p.header_num = 1;
    p.rsp_callback = &onResponse;
    p.user_data = &seen;
    uint32_t handle = 99;
    ASSERT_EQ(kelto_http_asyn_send(&p, &handle), 0U);
    EXPECT_LT(handle, 50U);
    ASSERT_TRUE(seen.wait(1));
    EXPECT_EQ(seen.result, 0U);
    EXPECT_EQ(seen.status, 200U);
    EXPECT_EQ(seen.body, "v");
    EXPECT_TRUE(soon([] { return handlesInUse() == 0; }));
    EXPECT_EQ(seen.calls, 1);
}

TEST_F(KeltoHttp, MultiDownloadSplitsTheRangeIntoParts) {
    std::string content(101, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    ScriptedHttpServer server([&](const HttpRequest& r) { return rangeAnswer(r, content); });
    const std::string url = "http://" + server.base() + "/file";
    const std::string path = files.file("parts.bin");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Seen seen;
        kelto_http_part_download_param p{};
        p.url = url.c_str();
        p.file_path = path.c_str();
        p.part_num = 2;
        p.part_size = 50;
        p.begin_offset = 0;
        p.end_offset = 100;
        p.notify = &onMulti;
        p.user_data = &seen;
        uint32_t multi = 99;
        ASSERT_EQ(kelto_http_multi_download(&p, &multi), 0U);
        ASSERT_TRUE(seen.wait(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            std::lock_guard<std::mutex> guard(seen.lock);
            EXPECT_EQ(seen.multiStatus, (std::vector<uint32_t>{2, 0}));
        }
        uint64_t bytes = 0;
        EXPECT_EQ(kelto_http_multi_transinfo(multi, &bytes), 0U);
        EXPECT_EQ(kelto_http_release_multi_handle(multi), 0U);
        EXPECT_EQ(velkaro::testkit::readFile(path), content);
    }
    std::vector<std::string> ranges;
    for (const HttpRequest& r : server.requests()) ranges.push_back(r.header("range"));
    std::sort(ranges.begin(), ranges.end());  // the parts run at once
    ASSERT_EQ(ranges.size(), 4U);
    EXPECT_EQ(ranges[0], "bytes=0-49");
    EXPECT_EQ(ranges[2], "bytes=50-100");
    EXPECT_TRUE(soon([] { return handlesInUse() == 0; }));
}

TEST_F(KeltoHttp, MultiDownloadRefusesTooFewOrTooManyParts) {
    kelto_http_part_download_param p{};
    const std::string path = files.file("x.bin");
    p.url = "http://127.0.0.1:9/";
    p.file_path = path.c_str();
    p.part_size = 50;
    p.end_offset = 100;
    uint32_t multi = 99;
    p.part_num = 1;
    EXPECT_EQ(kelto_http_multi_download(&p, &multi), 3U) << "0 + 50 < 100";
    p.part_num = 3;
    EXPECT_EQ(kelto_http_multi_download(&p, &multi), 3U) << "the third part starts past the end";
    EXPECT_EQ(multi, 99U);
    EXPECT_EQ(handlesInUse(), 0U) << "both parts made are released";
    p.part_num = 0xFFFFFFFFU;
    p.part_size = 0xFFFFFFFFFFFFFFFFULL;
    EXPECT_EQ(kelto_http_multi_download(&p, &multi), 3U) << "no wrap-around, no table-sized allocation";
    p.part_num = 600;
    p.part_size = 1;
    p.end_offset = 599;
    EXPECT_EQ(kelto_http_multi_download(&p, &multi), 8U) << "more parts than handles";
    EXPECT_EQ(handlesInUse(), 0U);
    EXPECT_EQ(kelto_http_multi_download(nullptr, &multi), 3U);
}

TEST_F(KeltoHttp, RemoteInformation) {
    ScriptedHttpServer server([](const HttpRequest& r) {
        if (r.target == "/missing") return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\n");
        if (r.target == "/gone") return std::string("HTTP/1.1 410 Gone\r\nContent-Length: 3\r\n\r\n");
        if (r.target == "/bare") return std::string("HTTP/1.1 200 OK\r\nLast-Modified: Mon\r\n\r\n");
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nLast-Modified: Tue, 01 Dec 2026\r\n\r\n");
    });
    struct Case {
        const char* target;
        uint32_t code;
        uint32_t size;
        const char* text;
    };
    const Case cases[] = {{"/missing", 178, 7, "untouched"},
                          {"/gone", 122, 7, "untouched"},
                          {"/bare", 0, 7, "Mon"},
                          {"/file", 0, 1234, "Tue, 01 Dec 2026"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string url = "http://" + server.base() + c.target;
        kelto_http_remote_info_param p{};
        p.url = url.c_str();
        uint32_t size = 7;
        char text[64] = "untouched";
        EXPECT_EQ(kelto_http_get_remote_info(&p, &size, text, sizeof(text)), c.code);
        EXPECT_EQ(size, c.size);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    EXPECT_EQ(handlesInUse(), 0U);
}

TEST_F(KeltoHttp, DownloadAndUploadThroughTheRecords) {
    ScriptedHttpServer server([](const HttpRequest& r) {
        return httpAnswer(200, "OK", r.method == "POST" ? "got " + std::to_string(r.body.find("upload me") != std::string::npos) : "file body");
    });
    const std::string url = "http://" + server.base() + "/f";
    const std::string path = files.file("down.bin");
    Seen seen;
    kelto_http_download_param d{};
    d.url = url.c_str();
    d.file_path = path.c_str();
    d.rsp_callback = &onResponse;
    d.user_data = &seen;
    uint32_t handle = 0;
    ASSERT_EQ(kelto_http_download_file(&d, &handle), 0U);
    ASSERT_TRUE(seen.wait(1));
    EXPECT_EQ(seen.status, 200U);
    EXPECT_EQ(velkaro::testkit::readFile(path), "file body");
    d.file_path = "bare.bin";
    EXPECT_EQ(kelto_http_download_file(&d, &handle), 14U);

    const std::string source = files.file("up.txt");
    std::ofstream(source) << "upload me";
    kelto_http_upload_param u{};
    u.url = url.c_str();
    u.file_path = source.c_str();
    u.rsp_callback = &onResponse;
    u.user_data = &seen;
    ASSERT_EQ(kelto_http_upload_file(&u, &handle), 0U);
    ASSERT_TRUE(seen.wait(2));
    EXPECT_EQ(seen.body, "got 1");
    const std::string missing = files.file("none");
    u.file_path = missing.c_str();
    EXPECT_EQ(kelto_http_upload_file(&u, &handle), 14U);
    EXPECT_TRUE(soon([] { return handlesInUse() == 0; }));
}

TEST(KeltoHttpCipher, CipherStringTable) {
    struct Case {
        std::vector<uint32_t> ids;
        const char* text;
    };
    const Case cases[] = {{{0x0300002F, 0x03000035}, "AES128-SHA:AES256-SHA"},
                          {{0x0300002F, 0x03000003}, "AES128-SHA:"},
                          {{0x03000003, 0x0300009C}, ":AES128-GCM-SHA256"},
                          {{0x03000016}, "EDH-RSA-DES-CBC3-SHA "},
                          {{0x0300C02F, 0x0300CCA8, 0x03000035},
                           "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305:AES256-SHA"},
                          {{}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kelto_http_cipher_list list{};
        list.count = static_cast<uint32_t>(c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) list.ciphers[i] = c.ids[i];
        char text[128] = "";
        EXPECT_EQ(kelto_http_get_cipher_string(&list, text, sizeof(text)), 0U);
        EXPECT_STREQ(text, c.text);
    }
    kelto_http_cipher_list list{};
    list.count = 1000;  // read as 64
    for (auto& id : list.ciphers) id = 0x0300002F;
    char big[2048] = "";
    EXPECT_EQ(kelto_http_get_cipher_string(&list, big, sizeof(big)), 0U);
    EXPECT_EQ(strlen(big), 64 * strlen("AES128-SHA") + 63);
    char small[12] = "";
    list.count = 2;
    EXPECT_EQ(kelto_http_get_cipher_string(&list, small, sizeof(small)), 0U);
    EXPECT_STREQ(small, "AES128-SHA:") << "a name that does not fit is left out";
    EXPECT_EQ(kelto_http_get_cipher_string(nullptr, small, sizeof(small)), 1U);
    EXPECT_EQ(kelto_http_get_cipher_string(&list, nullptr, 4), 1U);
    EXPECT_EQ(kelto_http_get_cipher_string(&list, small, 0), 1U);
}

}  // namespace

namespace {

TEST_F(KeltoHttp, HandleByNumberGroupsAndCounters) {
    tagHTTP_HANDLE_CONFIG config{};
    int user = 0;
    EXPECT_EQ(HTTPAPI_CreateHandleByHandle(&config, &user, 3), 0U);
    EXPECT_EQ(HTTP_GetSessionCBUserInfo(3), &user);
    config.enTlsMode = 7;
    EXPECT_EQ(HTTPAPI_CreateHandleByHandle(&config, &user, 4), 9U);
    config.enTlsMode = 0;
    EXPECT_EQ(HTTPAPI_CreateHandleByHandle(&config, &user, 50), 3U) << "beyond the table";
    uint64_t total = 1;
    uint64_t now = 1;
    EXPECT_EQ(HTTPAPI_GetFiletransInfo(3, &total, &now), 0U);
    EXPECT_EQ(HTTPAPI_GetFiletransInfo(3, nullptr, &now), 3U);
    uint32_t members[1] = {3};
    uint32_t multi = 99;
    EXPECT_EQ(HTTPAPI_CreateMultiHandle(1, nullptr, nullptr, nullptr, &multi), 3U);
    ASSERT_EQ(HTTPAPI_CreateMultiHandle(1, members, nullptr, &user, &multi), 0U);
    uint32_t count = 0;
    uint32_t* list = nullptr;
    void* data = nullptr;
    EXPECT_EQ(HTTPAPI_MultiGetHandle(multi, &count, &list, nullptr, &data), 0U);
    EXPECT_EQ(count, 1U);
    EXPECT_EQ(list[0], 3U);
    EXPECT_EQ(data, &user);
    uint64_t bytes = 5;
    EXPECT_EQ(kelto_http_multi_transinfo(multi, &bytes), 0U);
    EXPECT_EQ(bytes, 5U) << "nothing moved yet";
    EXPECT_EQ(kelto_http_release_multi_handle(multi), 0U);
    EXPECT_EQ(HTTPAPI_MultiGetHandle(multi, nullptr, nullptr, nullptr, nullptr), 15U);
    EXPECT_EQ(kelto_http_multi_transinfo(multi, &bytes), 15U);
    EXPECT_EQ(HTTPAPI_GetFiletransInfo(3, &total, &now), 15U) << "members go with the group";
    EXPECT_EQ(handlesInUse(), 0U);
}

}  // namespace
