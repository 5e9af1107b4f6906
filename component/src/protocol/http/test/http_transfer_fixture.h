#pragma once
// Shared by the download and upload tests: the TLS layer started once, a server that answers every request of a
// connection through a handler, a file helper and an event recorder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_internal.h"
#include "qen_http_transfer.h"
#include "qen_https.h"
#include "testkit/http_server.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace transfer_test {

using velkaro::testkit::eventually;
using velkaro::testkit::HttpConnection;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::HttpServer;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Answers each request of a connection (keep-alive) with handler's bytes; an empty answer closes the connection.
inline std::unique_ptr<HttpServer> Serve(std::function<std::string(const HttpRequest&)> handler,
                                         const velkaro::testkit::TlsIdentity* tls = nullptr)
{
    return std::make_unique<HttpServer>(
        [handler](HttpConnection& connection) {
            HttpRequest request;
            while (connection.readRequest(&request)) {
                std::string answer = handler(request);
                if (answer.empty() || !connection.send(answer)) {
                    connection.close();
                    return;
                }
            }
        },
        tls);
}

inline std::string Url(const HttpServer& server, const std::string& path = "/file", bool tls = false)
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(server.port()) + path;
}

// A resource of n bytes that shows misplaced bytes.
inline std::string Pattern(size_t n)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        text[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    }
    return text;
}

// Records the events of a transfer; answer decides the callback's result.
struct Events {
    std::mutex mutex;
    std::vector<uint32_t> events;
    std::function<uint32_t(uint32_t handle, uint32_t event)> answer;

    static uint32_t Callback(uint32_t handle, uintptr_t userData, uint32_t event)
    {
        auto* self = reinterpret_cast<Events*>(userData);
        uint32_t result = self->answer ? self->answer(handle, event) : 1u;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events.push_back(event);
        return result;
    }
    uintptr_t User() { return reinterpret_cast<uintptr_t>(this); }
    int Count(uint32_t event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (uint32_t e : events) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
    std::vector<uint32_t> All()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

class TransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(QEN_HTTPS_Init(), 0u); }
    void TearDown() override
    {
        (void)QEN_HTTP_DownloadSetSliceNum(1);
        (void)QEN_HTTP_DownloadSetSliceSize(1024);
        // Every transfer gave its client reference back.
        EXPECT_EQ(HTTP_ClientUnInit(), 1u);
    }
    std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
    TempDir dir_;
};

} // namespace transfer_test
