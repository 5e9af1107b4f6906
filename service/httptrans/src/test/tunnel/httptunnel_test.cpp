// The transport with the tunnel switch on, through its public interface only: this program links the shipped
// libkelto_httptrans, which loads the shipped libkavunapi from its own folder. A raw loopback peer answers with
// scripted pieces, so the tunnel manager's own request writer and response reader run against real sockets.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httptrans/http_log.h"
#include "httptrans/kelto_http.h"
#include "kelto_os_mem.h"
#include "one_shot_server.h"
#include "scripted_server.h"
#include "testkit/tempdir.h"

namespace {

using namespace std::chrono_literals;

// One piece of an answer, sent after a pause.
struct Piece {
    std::string bytes;
    std::chrono::milliseconds pause{0};
};

// A loopback peer for one connection: reads the request head (and its Content-Length body), sends the pieces,
// then closes or keeps the connection open until the test ends.
class RawPeer {
public:
    RawPeer(std::vector<Piece> pieces, bool closeAfter) {
        fd_ = listenOnLoopback(4, &port_);
        worker_ = std::thread([this, pieces = std::move(pieces), closeAfter] { serve(pieces, closeAfter); });
    }
    ~RawPeer() {
        stop_ = true;
        worker_.join();
        close(fd_);
    }
    std::string base() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    std::string request() {
        std::lock_guard<std::mutex> guard(lock_);
        return request_;
    }

private:
    void serve(const std::vector<Piece>& pieces, bool closeAfter) {
        int client = -1;
        while (!stop_ && client < 0) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) client = accept(fd_, nullptr, nullptr);
        }
        if (client < 0) return;
        std::string got;
        char buffer[4096];
        while (!stop_) {
            const size_t head = got.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t at = got.find("Content-Length: ");
                const size_t body = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
                if (got.size() >= head + 4 + body) break;
            }
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            request_ = got;
        }
        for (const Piece& piece : pieces) {
            std::this_thread::sleep_for(piece.pause);
            (void)send(client, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
        }
        while (!closeAfter && !stop_) std::this_thread::sleep_for(5ms);
        close(client);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string request_;
    std::thread worker_;
};

class Tunnel : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kelto_http_setlog(4, 5, logDir.path().c_str()), 0U);
        ASSERT_EQ(HTTPAPI_SetKavun(1, 0), 0U);
        ASSERT_EQ(kelto_http_init(), 0U);
    }
    void TearDown() override {
        kelto_http_uninit();
        HTTP_LogExit();
    }
    std::string log() {
        HTTP_Flushlog();
        return velkaro::testkit::readFile(logDir.file("kelto_http.log"));
    }
    // A synchronous GET; the results stay in last until the next call.
    uint32_t get(const std::string& url, int32_t timeout = 5) {
        free();
        url_ = url;
        last = kelto_http_syn_param{};
        last.url = url_.c_str();
        last.type = KELTO_HTTP_GET;
        last.config_param.req_timeout = timeout;
        last.config_param.tcp_timeout = timeout;
        return kelto_http_syn_send(&last);
    }
    void free() {
        ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&last.recv_body), __LINE__, __FILE__);
        ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&last.out_header), __LINE__, __FILE__);
    }
    ~Tunnel() override { free(); }

    velkaro::testkit::TempDir logDir;
    kelto_http_syn_param last{};
    std::string url_;
};

TEST_F(Tunnel, RequestTextAndAnAnswerInTwoPieces) {
    RawPeer peer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhe"}, {"llo", 100ms}}, false);
    const std::string url = "http://" + peer.base() + "/api";
    ASSERT_EQ(get(url), 0U);
    EXPECT_EQ(peer.request(), "GET " + url + " HTTP/1.1\r\nHost: " + peer.base() + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(last.resp_code, 200U);
    EXPECT_STREQ(last.recv_body, "hello");
    ASSERT_EQ(last.out_header_num, 1U);
    EXPECT_STREQ(last.out_header[0].name, "Content-Length");
    EXPECT_STREQ(last.out_header[0].value, "5");
    EXPECT_NE(log().find("g_use_kavun:1"), std::string::npos);
}

TEST_F(Tunnel, HeadersBodyAndTlsAndProxySkipped) {
    ScriptedHttpServer server([](const HttpRequest& r) {
        return httpAnswer(200, "OK", r.method + "|" + r.header("x-a") + "|" + r.body + "|" + r.header("host"));
    });
    const std::string url = "https://" + server.base() + "/p";
    kelto_http_tls_param tls{};
    tls.tls_mode = 1;  // verified TLS: skipped by the tunnel
    kelto_http_proxy_param proxy{};
    strcpy(proxy.ip, "10.9.9.9");
    proxy.port = 3128;
    const kelto_http_header header = {"X-A", "1"};
    kelto_http_syn_param p{};
    p.url = url.c_str();
    p.type = KELTO_HTTP_POST;
    p.body = "xyz";
    p.body_len = 3;
    p.header = &header;
    p.header_num = 1;
    p.config_param.tls_param = &tls;
    p.config_param.proxy_param = &proxy;
    ASSERT_EQ(kelto_http_syn_send(&p), 0U);
    EXPECT_STREQ(p.recv_body, ("POST|1|xyz|" + server.base()).c_str());
    ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&p.recv_body), __LINE__, __FILE__);
    ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&p.out_header), __LINE__, __FILE__);
    EXPECT_NE(log().find("kavun not to handle other TLS !"), std::string::npos);
    EXPECT_NE(log().find("kavun not to handle Proxy !"), std::string::npos);
}

TEST_F(Tunnel, AnswerTable) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool closeAfter;
        uint32_t code;
        uint32_t status;
        const char* body;
    };
    const Case cases[] = {
        {"head then close, no length", {{"HTTP/1.1 204 No Content\r\nX-A: 1\r\n\r\n"}}, true, 0, 204, ""},
        {"closes before the announced body", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhe"}}, true, 28, 0, nullptr},
        {"longer body than announced", {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello"}}, true, 28, 0, nullptr},
        {"length does not parse", {{"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello"}}, true, 28, 0, nullptr},
        {"HTTP/1.0", {{"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}}, true, 28, 0, nullptr},
        {"status not digits", {{"HTTP/1.1 2x0 OK\r\n\r\n"}}, true, 28, 0, nullptr},
        {"leading colon", {{"HTTP/1.1 200 OK\r\n: v\r\n\r\n"}}, true, 28, 0, nullptr},
        {"head never ends", {{"HTTP/1.1 200 OK\r\nX-A: 1\r\n"}}, true, 28, 0, nullptr},
        {"nothing at all", {}, true, 25, 0, nullptr},
        {"line without colon skipped", {{"HTTP/1.1 200 OK\r\nnocolon\r\nName  : value\r\n\r\nab"}}, true, 0, 200, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(c.pieces, c.closeAfter);
        EXPECT_EQ(get("http://" + peer.base() + "/"), c.code);
        if (c.code != 0) continue;
        EXPECT_EQ(last.resp_code, c.status);
        EXPECT_STREQ(last.recv_body, c.body);
    }
    RawPeer named({{"HTTP/1.1 200 OK\r\nnocolon\r\nName  : value\r\n\r\n"}}, true);
    ASSERT_EQ(get("http://" + named.base() + "/"), 0U);
    ASSERT_EQ(last.out_header_num, 1U);
    EXPECT_STREQ(last.out_header[0].name, "Name");
    EXPECT_STREQ(last.out_header[0].value, "value");
}

// The framings the HTTPS client's head parser is tested with: the tunnel ends its reading and judges the body by
// the same rule. The peer keeps the connection open unless closeAfter, so an answer is complete only by its framing.
TEST_F(Tunnel, FramingTable) {
    const std::string chunks = "2\r\nok\r\n0\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool closeAfter;
        uint32_t code;
        std::string body;
    };
    const Case cases[] = {
        {"length in two pieces", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhe"}, {"llo", 100ms}}, false, 0, "hello"},
        {"length in any case", {{"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhe"}, {"llo", 100ms}}, false, 0, "hello"},
        {"chunks in two pieces",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n"}, {"0\r\n\r\n", 100ms}},
         false, 0, chunks},
        {"chunks beside a length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks}}, false, 0, chunks},
        {"length after chunks",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n" + chunks}}, false, 0, chunks},
        {"Chunked",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n"}, {"0\r\n\r\n", 100ms}},
         false, 0, chunks},
        {"gzip, chunked",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n"}, {"0\r\n\r\n", 100ms}},
         false, 0, chunks},
        {"two lengths", {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok"}}, false, 28, ""},
        {"the same length twice", {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok"}}, false, 0, "ok"},
        {"gzip beside a length", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nok"}}, false, 28, ""},
        {"chunks cut by the close", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n"}}, true, 28, ""},
        {"chunked not last, until the close", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + chunks}}, true, 0, chunks},
        {"blank before the colon is no length", {{"HTTP/1.1 200 OK\r\nContent-Length :9\r\n\r\nab"}}, true, 0, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(c.pieces, c.closeAfter);
        ASSERT_EQ(get("http://" + peer.base() + "/"), c.code);
        if (c.code != 0) continue;
        EXPECT_EQ(last.resp_code, 200U);
        EXPECT_STREQ(last.recv_body, c.body.c_str());
    }
}

TEST_F(Tunnel, IncompleteAnswerFromAnOpenPeerTimesOut) {
    RawPeer peer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}}, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get("http://" + peer.base() + "/", 1), 25U);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(Tunnel, PortTextsAndRefusedOperations) {
    for (const char* port : {"0", "65536", "100000", "12x"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(get(std::string("http://127.0.0.1:") + port + "/"), 10U);
    }
    EXPECT_EQ(get("http:///nohost"), 10U);
    kelto_http_req_param a{};
    a.url = "http://127.0.0.1:9/";
    a.type = KELTO_HTTP_GET;
    a.rsp_callback = [](uint32_t, uint32_t, tagST_HTTP_RSP*, void*) { return 0; };
    uint32_t handle = 0;
    EXPECT_EQ(kelto_http_asyn_send(&a, &handle), 20U);
    velkaro::testkit::TempDir files;
    const std::string path = files.file("d.bin");
    kelto_http_download_param d{};
    d.url = a.url;
    d.file_path = path.c_str();
    d.rsp_callback = a.rsp_callback;
    EXPECT_EQ(kelto_http_download_file(&d, &handle), 20U);
    kelto_http_upload_param u{};
    u.url = a.url;
    const std::string logFile = logDir.file("kelto_http.log");
    u.file_path = logFile.c_str();
    u.rsp_callback = a.rsp_callback;
    EXPECT_EQ(kelto_http_upload_file(&u, &handle), 20U);
    kelto_http_part_download_param m{};
    m.url = a.url;
    m.file_path = path.c_str();
    m.part_num = 1;
    m.part_size = 10;
    m.end_offset = 5;
    uint32_t multi = 77;
    EXPECT_EQ(kelto_http_multi_download(&m, &multi), 20U);
    EXPECT_EQ(multi, 77U);
    EXPECT_NE(log().find("kavun not support asyn send file !"), std::string::npos);
    uint32_t group = 55;
    EXPECT_EQ(HTTPAPI_CreateMultiHandle(1, &handle, nullptr, nullptr, &group), 0U);
    EXPECT_EQ(group, 55U) << "no group is taken";
}

TEST_F(Tunnel, ReleaseDuringASendAndStopWhileOneRuns) {
    RawPeer peer({{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", 1500ms}}, true);
    tagHTTP_HANDLE_CONFIG config{};
    config.uiTimeOut = 10;
    uint32_t handle = 0;
    ASSERT_EQ(HTTPAPI_CreateHandle(&config, nullptr, &handle), 0U);
    const std::string url = "http://" + peer.base() + "/";
    const tagHTTP_REQUEST_LINE line = {"GET", url.c_str()};
    ASSERT_EQ(HTTPAPI_SetRequestLine(handle, &line), 0U);
    std::atomic<uint32_t> result{99};
    std::thread sender([&] {
        tagST_HTTP_RSP* rsp = nullptr;
        result = HTTPAPI_ReqSynSend(handle, &rsp);
        if (rsp != nullptr) HTTPAPI_ReleaseSynRsp(rsp);
    });
    while (peer.request().empty()) std::this_thread::sleep_for(5ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HTTPAPI_ReleaseHandle(handle), 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "the lock is not held during the exchange";
    EXPECT_EQ(HTTPAPI_UnInit(), 0U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_STOPPING);
    sender.join();
    EXPECT_EQ(result.load(), 15U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE) << "the last send finished the stop";
    EXPECT_EQ(HTTPAPI_SetKavun(1, 0), 0U);
    ASSERT_EQ(kelto_http_init(), 0U);
}

TEST_F(Tunnel, SwitchBackToLibcurlWhileRunning) {
    ScriptedHttpServer server([](const HttpRequest& r) { return httpAnswer(200, "OK", r.header("accept").empty() ? "tunnel" : "curl"); });
    ASSERT_EQ(get("http://" + server.base() + "/"), 0U);
    EXPECT_STREQ(last.recv_body, "tunnel");
    EXPECT_EQ(HTTPAPI_SetKavun(0, 0), 0U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_RUNNING);
    ASSERT_EQ(get("http://" + server.base() + "/"), 0U);
    EXPECT_STREQ(last.recv_body, "curl");
}

}  // namespace

namespace {

// A copy of the transport beside a tunnel library lacking one name: the copy's tunnel manager (found through
// its own file with dladdr) refuses to start and binds nothing. The copy's exported calls into itself resolve to
// the program's transport, so only the copy's entry points are called here, with that transport stopped.
TEST(TunnelLibrary, LackingOneNameLeavesTheTunnelOff) {
    velkaro::testkit::TempDir logDir;
    velkaro::testkit::TempDir folder;
    ASSERT_EQ(kelto_http_setlog(4, 5, logDir.path().c_str()), 0U);
    const std::string copy = folder.file("libkelto_httptrans.so");
    ASSERT_EQ(system(("cp " VELKARO_OUT_DIR "/libkelto_httptrans.so '" + copy + "' && cp " VELKARO_TEST_DIR
                      "/kavun_lacking/libkavunapi.so '" + folder.path() + "/'")
                         .c_str()),
              0);
    void* lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto setKavun = reinterpret_cast<uint32_t (*)(uint32_t, uint32_t)>(dlsym(lib, "HTTPAPI_SetKavun"));
    auto init = reinterpret_cast<uint32_t (*)(const tagHTTP_INIT_PARA*)>(dlsym(lib, "HTTPAPI_Init"));
    ASSERT_NE(setKavun, nullptr);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(setKavun(1, 0), 0U);
    tagHTTP_INIT_PARA para{};
    para.uiHandleNum = 4;
    EXPECT_EQ(init(&para), 1U);
    EXPECT_EQ(HTTP_GetSDKState(), HTTP_SDK_STATE_IDLE);
    HTTP_Flushlog();
    const std::string text = velkaro::testkit::readFile(logDir.file("kelto_http.log"));
    EXPECT_NE(text.find(folder.path() + "/libkavunapi.so"), std::string::npos) << "looked for beside the copy";
    EXPECT_NE(text.find("kavun function NULL !"), std::string::npos);
    EXPECT_NE(text.find("http_KavunInitSocket fail !"), std::string::npos);
    EXPECT_EQ(setKavun(0, 0), 0U);
    dlclose(lib);
    HTTP_LogExit();
}

}  // namespace

namespace {

struct Done {
    std::mutex lock;
    std::condition_variable wake;
    int calls = 0;
    uint32_t result = 99;
    uint32_t status = 0;
};

int onDone(uint32_t handle, uint32_t result, tagST_HTTP_RSP* rsp, void* user) {
    auto* done = static_cast<Done*>(user);
    std::lock_guard<std::mutex> guard(done->lock);
    done->result = result;
    done->status = rsp != nullptr ? rsp->uiStatusCode : 0;
    HTTPAPI_ReleaseHandle(handle);
    ++done->calls;
    done->wake.notify_all();
    return 0;
}

// Requests over libcurl with the transfer files read and written through the tunnel library's file calls.
class TunnelFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kelto_http_setlog(4, 5, logDir.path().c_str()), 0U);
        ASSERT_EQ(HTTPAPI_SetKavun(0, 1), 0U);
        ASSERT_EQ(kelto_http_init(), 0U);
        ASSERT_EQ(HTTPAPI_CheckBeUseKavunFile(), 1U);
    }
    void TearDown() override {
        kelto_http_uninit();
        HTTP_LogExit();
    }
    // A handle with the method and URL set and its file a tunnel file.
    uint32_t handleFor(const char* method, const std::string& url, void* user) {
        tagHTTP_HANDLE_CONFIG config{};
        config.uiTimeOut = 20;
        uint32_t handle = 0;
        EXPECT_EQ(HTTPAPI_CreateHandle(&config, user, &handle), 0U);
        const tagHTTP_REQUEST_LINE line = {method, url.c_str()};
        EXPECT_EQ(HTTPAPI_SetRequestLine(handle, &line), 0U);
        EXPECT_EQ(HTTPAPI_SetBeUseKavunFile(handle, 1), 0U);
        return handle;
    }
    bool wait(Done& done) {
        std::unique_lock<std::mutex> guard(done.lock);
        return done.wake.wait_for(guard, 20s, [&] { return done.calls > 0; });
    }
    velkaro::testkit::TempDir logDir;
    velkaro::testkit::TempDir files;
};

TEST_F(TunnelFiles, UploadAndDownloadThroughTheTunnelFileCalls) {
    ScriptedHttpServer server([](const HttpRequest& r) {
        return httpAnswer(200, "OK", r.method == "PUT" ? "stored " + r.body : "tunnel file body");
    });
    const std::string url = "http://" + server.base() + "/f";
    const std::string source = files.file("up.bin");
    {
        void* f = HTTPAPI_FileFopen(source.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(HTTPAPI_FileFwrite("0123456789", 1, 10, f), 10);
        EXPECT_EQ(HTTPAPI_FileFtell(f), 10);
        EXPECT_EQ(HTTPAPI_FileFclose(f), 0);
    }
    Done up;
    uint32_t handle = handleFor("PUT", url, &up);
    ASSERT_EQ(HTTPAPI_UploadFile(handle, source.c_str(), nullptr, &onDone), 0U);
    ASSERT_TRUE(wait(up));
    EXPECT_EQ(up.status, 200U);
    EXPECT_EQ(server.requests().at(0).body, "0123456789");

    Done down;
    const std::string target = files.file("down.bin");
    handle = handleFor("GET", url, &down);
    ASSERT_EQ(HTTPAPI_DownloadFile(handle, target.c_str(), nullptr, &onDone), 0U);
    ASSERT_TRUE(wait(down));
    EXPECT_EQ(down.status, 200U);
    EXPECT_EQ(velkaro::testkit::readFile(target), "tunnel file body");
    EXPECT_EQ(HTTPAPI_FileFaccess(target.c_str()), 0);
    EXPECT_EQ(HTTPAPI_FileFaccess(files.file("none").c_str()), -1);
    EXPECT_EQ(HTTPAPI_FileFgeterrno(), ENOENT);

    handle = handleFor("POST", url, nullptr);
    EXPECT_EQ(HTTPAPI_UploadFile(handle, source.c_str(), nullptr, &onDone), 14U) << "a form takes no tunnel file";
    EXPECT_EQ(HTTPAPI_ReleaseHandle(handle), 0U);
}

}  // namespace
