// Asynchronous sends and file transfers against the scripted loopback server: one callback per request on its own
// thread, release and restore in the callback, release and shutdown during a transfer, uploads (PUT, form POST,
// part) and downloads (whole, resumed, ranged, 404, no length) into a TempDir with their progress reports.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_manager_internal.h"
#include "httptrans/http_log.h"
#include "httptrans/http_manager.h"
#include "manager_fixture.h"
#include "scripted_server.h"
#include "testkit/loopback.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// What the callbacks saw; shared with the request threads.
struct Seen {
    std::mutex lock;
    std::condition_variable wake;
    int calls = 0;
    uint32_t result = 9999;
    uint32_t status = 0;
    std::string body;
    size_t headers = 0;
    std::string location;
    std::thread::id thread;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    // Run inside the response callback (with the manager lock held), before it returns.
    std::function<void(uint32_t handle)> inCallback;

    bool waitCalls(int n, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock);
        return wake.wait_for(guard, limit, [&] { return calls >= n; });
    }
};
Seen* g_seen = nullptr;

int onResponse(uint32_t handle, uint32_t result, tagST_HTTP_RSP* rsp, void*) {
    {
        std::lock_guard<std::mutex> guard(g_seen->lock);
        g_seen->result = result;
        g_seen->status = rsp->uiStatusCode;
        g_seen->body = rsp->pcBody != nullptr ? std::string(rsp->pcBody, rsp->ulBodyLen) : "";
        g_seen->headers = 0;
        for (const HTTP_HEAD_LIST_S* at = rsp->pstHeadList; at != nullptr; at = at->pstNext) {
            ++g_seen->headers;
        }
        g_seen->location = rsp->pcLocation != nullptr ? rsp->pcLocation : "";
        g_seen->thread = std::this_thread::get_id();
    }
    if (g_seen->inCallback) {
        g_seen->inCallback(handle);
    }
    std::lock_guard<std::mutex> guard(g_seen->lock);
    ++g_seen->calls;
    g_seen->wake.notify_all();
    return 0;
}

void onProgress(uint32_t, uint64_t total, uint64_t now, void*) {
    std::lock_guard<std::mutex> guard(g_seen->lock);
    g_seen->progress.emplace_back(total, now);
}

// True once cond holds (checked under the manager lock while it exists).
template <class Cond>
bool eventually(Cond cond, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string pattern(size_t length, size_t from = 0) {
    std::string out;
    for (size_t i = from; i < from + length; ++i) {
        out += static_cast<char>('a' + (i * 7) % 26);
    }
    return out;
}

class HttpAsync : public ManagerFixture {
protected:
    HttpAsync() : ManagerFixture(3) { g_seen = &seen; }
    ~HttpAsync() override { g_seen = nullptr; }
    uint32_t state() {
        HTTP_MUTEX_HANDLE lock = g_mutex;
        if (lock == nullptr) {
            return 99;
        }
        HTTP_MutexLock(lock);
        const uint32_t s = g_pstHttpSessionCBHead[handle].enState;
        HTTP_MutexUnlock(lock);
        return s;
    }
    uint32_t sendAsync(const std::string& url) {
        const uint32_t rc = prepare(url);
        return rc != 0 ? rc : HTTP_SessionCBReqAsynSend(handle, &onResponse);
    }
    std::vector<std::pair<uint64_t, uint64_t>> progress() {
        std::lock_guard<std::mutex> guard(seen.lock);
        return seen.progress;
    }

    TempDir dir;
    Seen seen;
};

TEST_F(HttpAsync, OneCallbackOnTheRequestsOwnThreadThenRestored) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", "async body", "X-A: 1\r\n"); });
    ASSERT_EQ(sendAsync(server.base() + "/a"), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, 0U);
    EXPECT_EQ(seen.status, 200U);
    EXPECT_EQ(seen.body, "async body");
    EXPECT_EQ(seen.headers, 2U);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    EXPECT_TRUE(eventually([&] { return state() == EN_HTTP_SESSION_PROCEEDING; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(HTTP_SessionCBReqAsynSend(99, &onResponse), HTTP_MGR_ERR_HANDLE);
}

TEST_F(HttpAsync, SecondSendWhileRunningIsRefused) {
    ScriptedHttpServer server([](const HttpRequest&) { return std::string(kHang); });
    ASSERT_EQ(sendAsync(server.base() + "/slow"), 0U);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(HTTP_SessionCBReqAsynSend(handle, &onResponse), HTTP_MGR_ERR_STATE);
    server.release();
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, CURLE_GOT_NOTHING + 100U);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(HttpAsync, FailedTransferReportsTheLibcurlCode) {
    const velkaro::testkit::RefusedPort refused;
    ASSERT_EQ(sendAsync("127.0.0.1:" + std::to_string(refused.port()) + "/"), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, CURLE_COULDNT_CONNECT + 100U);
    EXPECT_EQ(seen.status, 0U);
    EXPECT_EQ(seen.headers, 0U);
    EXPECT_EQ(seen.body, "");
}

TEST_F(HttpAsync, CallbackReleasingItsHandleFreesTheBlock) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    seen.inCallback = [](uint32_t h) { HTTP_FreeSessionCB(h); };
    ASSERT_EQ(sendAsync(server.base() + "/"), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_TRUE(eventually([&] { return state() == EN_HTTP_SESSION_IDLE; }));
    EXPECT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 0, 0, handle), 0U) << "the handle can be taken again";
}

TEST_F(HttpAsync, CallbackRestoresAndSendsTheNextRequest) {
    ScriptedHttpServer server([](const HttpRequest& r) { return httpAnswer(200, "OK", r.target); });
    const std::string second = server.base() + "/second";
    seen.inCallback = [&](uint32_t h) {
        if (seen.calls == 0) {
            EXPECT_EQ(HTTP_SessionCBRestoreToReuse(h), 0U);
            EXPECT_EQ(HTTP_SessionCBSetMethod(h, "GET"), 0U);
            EXPECT_EQ(HTTP_SessionCBDupUrl(h, second.c_str()), 0U);
            EXPECT_EQ(HTTP_SessionCBReqAsynSend(h, &onResponse), 0U);
        }
    };
    ASSERT_EQ(sendAsync(server.base() + "/first"), 0U);
    ASSERT_TRUE(seen.waitCalls(2));
    EXPECT_EQ(seen.body, "/second");
    EXPECT_TRUE(eventually([&] { return state() == EN_HTTP_SESSION_PROCEEDING; }));
    EXPECT_EQ(g_pstHttpSessionCBHead[handle].bRestoredInCallback, 0U);
    // A restore outside a callback does not keep the next request's thread from restoring its block.
    EXPECT_EQ(HTTP_SessionCBRestoreToReuse(handle), 0U);
    EXPECT_EQ(g_pstHttpSessionCBHead[handle].bRestoredInCallback, 0U);
}

TEST_F(HttpAsync, ReleaseDuringTheTransferGivesNoCallback) {
    ScriptedHttpServer server([](const HttpRequest&) { return std::string(kHang); });
    ASSERT_EQ(sendAsync(server.base() + "/hang"), 0U);
    ASSERT_TRUE(server.waitForRequests(1));
    HTTP_FreeSessionCB(handle);
    EXPECT_EQ(state(), EN_HTTP_SESSION_RELEASEREQ);
    server.release();
    EXPECT_TRUE(eventually([&] { return state() == EN_HTTP_SESSION_IDLE; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(HttpAsync, ShutdownWhileRequestsRunCompletesLaterWithoutCallbacks) {
    for (const auto& c : kShutdownKinds) {
        SCOPED_TRACE(c.name);
        startManager();
        ScriptedHttpServer server([](const HttpRequest&) { return std::string(kHang); });
        ASSERT_EQ(sendAsync(server.base() + "/hang"), 0U);
        ASSERT_TRUE(server.waitForRequests(1));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(c.stop(), 0U);
        // The transfer aborts at libcurl's next progress call; its thread frees the block and the tables.
        EXPECT_TRUE(eventually([] { return HTTP_GetSDKState() == HTTP_SDK_STATE_IDLE; }));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        EXPECT_TRUE(eventually([] { return g_mutex == nullptr; }));
        EXPECT_EQ(seen.calls, 0);
    }
}

class HttpFileTransfer : public HttpAsync {};

TEST_F(HttpFileTransfer, PutUploadSendsTheWholeFileWithProgress) {
    const std::string content = pattern(300000);
    ASSERT_TRUE(writeFile(dir.file("up.bin"), content));
    ScriptedHttpServer server([](const HttpRequest& r) { return httpAnswer(201, "Created", r.method); });
    ASSERT_EQ(prepare(server.base() + "/up", "PUT"), 0U);
    ASSERT_EQ(HTTP_SessionCBUploadFile(handle, dir.file("up.bin").c_str(), &onProgress, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, 0U);
    EXPECT_EQ(seen.status, 201U);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, content);
    EXPECT_EQ(requests[0].header("expect"), "") << "no 100-continue round trip";
    EXPECT_FALSE(progress().empty());
}

TEST_F(HttpFileTransfer, UploadRefusals) {
    ASSERT_TRUE(writeFile(dir.file("f"), "x"));
    ASSERT_EQ(prepare("127.0.0.1:9/", "GET"), 0U);
    EXPECT_EQ(HTTP_SessionCBUploadFile(handle, dir.file("f").c_str(), nullptr, &onResponse), HTTP_MGR_ERR_PARAM);
    EXPECT_EQ(state(), EN_HTTP_SESSION_PROCEEDING);
    ASSERT_EQ(prepare("127.0.0.1:9/", "PUT"), 0U);
    EXPECT_EQ(HTTP_SessionCBUploadFile(handle, dir.file("missing").c_str(), nullptr, &onResponse), HTTP_MGR_ERR_FILE);
    EXPECT_EQ(state(), EN_HTTP_SESSION_PROCEEDING);
    const HTTP_PART_UPLOAD_S partZero{0, 10, 10};
    ASSERT_EQ(prepare("127.0.0.1:9/", "PUT"), 0U);
    EXPECT_EQ(HTTP_SessionCBUploadFilePart(handle, dir.file("f").c_str(), &partZero, nullptr, &onResponse),
              HTTP_MGR_ERR_PARAM);
    HTTP_FreeSessionCB(handle);
    EXPECT_EQ(HTTP_SessionCBUploadFile(handle, dir.file("f").c_str(), nullptr, &onResponse), HTTP_MGR_ERR_STATE);
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(HttpFileTransfer, PartUploadSendsOnlyItsSlice) {
    const std::string content = pattern(2600);
    ASSERT_TRUE(writeFile(dir.file("parts.bin"), content));
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    ASSERT_EQ(prepare(server.base() + "/part", "PUT"), 0U);
    const HTTP_PART_UPLOAD_S part{2, 1000, 500};
    ASSERT_EQ(HTTP_SessionCBUploadFilePart(handle, dir.file("parts.bin").c_str(), &part, nullptr, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, 0U);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].body, content.substr(1000, 500));
}

TEST_F(HttpFileTransfer, FormPostCarriesTheFileAndTheExtraPart) {
    ASSERT_TRUE(writeFile(dir.file("form.txt"), "file-contents-123"));
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    ASSERT_EQ(prepare(server.base() + "/form", "POST"), 0U);
    ASSERT_EQ(HTTP_SessionCBSetMultiPart(handle, "meta", "extra-value"), 0U);
    ASSERT_EQ(HTTP_SessionCBUploadFile(handle, dir.file("form.txt").c_str(), nullptr, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, 0U);
    const HttpRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_NE(request.header("content-type").find("multipart/form-data"), std::string::npos);
    EXPECT_NE(request.body.find("name=\"file\"; filename=\"form.txt\""), std::string::npos);
    EXPECT_NE(request.body.find("file-contents-123"), std::string::npos);
    EXPECT_NE(request.body.find("name=\"meta\""), std::string::npos);
    EXPECT_NE(request.body.find("extra-value"), std::string::npos);
}

TEST_F(HttpFileTransfer, WholeDownloadWithRisingProgress) {
    const std::string content = pattern(400000);
    ScriptedHttpServer server([&](const HttpRequest&) { return httpAnswer(200, "OK", content); });
    ASSERT_EQ(prepare(server.base() + "/file"), 0U);
    const std::string path = dir.file("down.bin");
    ASSERT_EQ(HTTP_SessionCBDownloadFile(handle, path.c_str(), &onProgress, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, 0U);
    EXPECT_EQ(readFile(path), content);
    const auto reports = progress();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(uint64_t{400000}, uint64_t{400000}));
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GT(reports[i].second * 100 / reports[i].first, reports[i - 1].second * 100 / reports[i - 1].first);
    }
    uint64_t total = 0;
    uint64_t now = 0;
    EXPECT_EQ(HTTP_SessionCBGetFiletransInfo(handle, &total, &now), 0U);
    EXPECT_EQ(total, 400000U);
    EXPECT_EQ(now, 400000U);
}

TEST_F(HttpFileTransfer, ResumedDownloadAppendsAndCountsThePartOnDisk) {
    const std::string content = pattern(3000);
    const std::string path = dir.file("resume.bin");
    ASSERT_TRUE(writeFile(path, content.substr(0, 1000)));
    ScriptedHttpServer server([&](const HttpRequest& r) {
        return r.header("range") == "bytes=1000-"
                   ? httpAnswer(206, "Partial", content.substr(1000), "Content-Range: bytes 1000-2999/3000\r\n")
                   : httpAnswer(400, "No range", "");
    });
    ASSERT_EQ(prepare(server.base() + "/file"), 0U);
    ASSERT_EQ(HTTP_SessionCBSetDownloadMode(handle, 1), 0U);
    ASSERT_EQ(HTTP_SessionCBSetPartFileLength(handle, 1000), 0U);
    ASSERT_EQ(HTTP_SessionCBSetFileMode(handle, "rb+"), 0U);
    ASSERT_EQ(HTTP_SessionCBSetPartDownloadInfo(handle, 1000, 0), 0U);
    ASSERT_EQ(HTTP_SessionCBDownloadFile(handle, path.c_str(), &onProgress, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, 0U);
    EXPECT_EQ(seen.status, 206U);
    EXPECT_EQ(readFile(path), content);
    const auto reports = progress();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(uint64_t{3000}, uint64_t{3000}));
}

TEST_F(HttpFileTransfer, ReadWriteModeOnAMissingFileCreatesIt) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", "new"); });
    ASSERT_EQ(prepare(server.base() + "/f"), 0U);
    ASSERT_EQ(HTTP_SessionCBSetFileMode(handle, "rb+"), 0U);
    ASSERT_EQ(HTTP_SessionCBDownloadFile(handle, dir.file("created").c_str(), nullptr, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(readFile(dir.file("created")), "new");
}

TEST_F(HttpFileTransfer, RangeIgnoredByTheServerIsCutAtItsEnd) {
    const std::string content = pattern(5000);
    ScriptedHttpServer server([&](const HttpRequest&) { return httpAnswer(200, "OK", content); });
    const struct {
        uint64_t begin;
        uint64_t end;
        const char* range;
        uint32_t result;
        size_t written;
    } cases[] = {{0, 1023, "bytes=0-1023", CURLE_WRITE_ERROR + 100, 1024},
                 {100, 50, "", CURLE_WRITE_ERROR + 100, 0}};
    int call = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const std::string path = dir.file("range" + std::to_string(call));
        ASSERT_EQ(prepare(server.base() + "/r"), 0U);
        ASSERT_EQ(HTTP_SessionCBSetPartDownloadInfo(handle, c.begin, c.end), 0U);
        ASSERT_EQ(HTTP_SessionCBDownloadFile(handle, path.c_str(), nullptr, &onResponse), 0U);
        ASSERT_TRUE(seen.waitCalls(++call));
        EXPECT_EQ(seen.result, c.result);
        EXPECT_EQ(server.requests().back().header("range"), c.range);
        EXPECT_EQ(readFile(path), content.substr(0, c.written));
        // A failed download reports where it ended up.
        EXPECT_EQ(seen.location, "http://" + server.base() + "/r");
        ASSERT_TRUE(eventually([&] { return state() == EN_HTTP_SESSION_PROCEEDING; }));
    }
}

TEST_F(HttpFileTransfer, ErrorAnswerAndLengthlessAnswerRaiseNoProgress) {
    ScriptedHttpServer server([](const HttpRequest& r) {
        if (r.target == "/missing") {
            return httpAnswer(404, "Not Found", "no such file");
        }
        return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nstreamed without length");
    });
    ASSERT_EQ(prepare(server.base() + "/missing"), 0U);
    ASSERT_EQ(HTTP_SessionCBDownloadFile(handle, dir.file("404").c_str(), &onProgress, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(1));
    EXPECT_EQ(seen.result, 0U);
    EXPECT_EQ(seen.status, 404U);
    EXPECT_EQ(seen.body, "no such file");
    EXPECT_FALSE(HTTP_FileExists(dir.file("404").c_str()) == 1) << "nothing written to the file";
    ASSERT_TRUE(eventually([&] { return state() == EN_HTTP_SESSION_PROCEEDING; }));

    ASSERT_EQ(prepare(server.base() + "/stream"), 0U);
    ASSERT_EQ(HTTP_SessionCBDownloadFile(handle, dir.file("stream").c_str(), &onProgress, &onResponse), 0U);
    ASSERT_TRUE(seen.waitCalls(2));
    EXPECT_EQ(seen.result, 0U);
    EXPECT_EQ(readFile(dir.file("stream")), "streamed without length");
    EXPECT_TRUE(progress().empty());
}

TEST_F(HttpFileTransfer, ReleasedDownloadAbortsAndKeepsOnlyAResumedFile) {
    for (uint32_t keep : {0U, 1U}) {
        SCOPED_TRACE(keep);
        if (state() == EN_HTTP_SESSION_IDLE) {
            ASSERT_EQ(HTTP_AllocSessionCBByHandle(nullptr, 20, 0, handle), 0U);
        }
        // The answer's head and a first piece of the body come, then nothing more.
        ScriptedHttpServer server([](const HttpRequest&) {
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") + pattern(5000) + kHang;
        });
        const std::string path = dir.file("partial" + std::to_string(keep));
        ASSERT_EQ(prepare(server.base() + "/big"), 0U);
        ASSERT_EQ(HTTP_SessionCBSetDownloadMode(handle, keep), 0U);
        ASSERT_EQ(HTTP_SessionCBDownloadFile(handle, path.c_str(), nullptr, &onResponse), 0U);
        ASSERT_TRUE(eventually([&] { return HTTP_FileExists(path.c_str()) == 1; }));
        HTTP_FreeSessionCB(handle);
        EXPECT_TRUE(eventually([&] { return state() == EN_HTTP_SESSION_IDLE; })) << "aborted by the progress call";
        EXPECT_EQ(HTTP_FileExists(path.c_str()) == 1, keep == 1);
        EXPECT_EQ(seen.calls, 0);
    }
}

}  // namespace
