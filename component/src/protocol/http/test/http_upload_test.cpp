// Uploads through the whole client against the scripted loopback server: the multipart body byte for byte, the
// probe and credential road, buffers, progress, redirects, failures, and one upload's stop beside another.
#include <atomic>
#include <thread>

#include "http_transfer_fixture.h"
#include "testkit/loopback.h"

namespace {

using namespace transfer_test;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
const std::string kBoundary = QEN_HTTP_UPLOAD_BOUNDARY;

std::string PartHead(const std::string& name, const std::string& mime)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"Norvanta\"; filename=\"" + name +
           "\"\r\nContent-Type: " + mime + "\r\n\r\n";
}

std::string Closing()
{
    return "\r\n--" + kBoundary + "--\r\n";
}

class Upload : public TransferTest {
protected:
    uint32_t Post(const std::string& url, const std::string& path, Events* events, uint32_t* handle,
                  const char* user = nullptr, const char* password = nullptr)
    {
        QEN_HTTP_TRANS_PARA parameters{};
        return QEN_HTTP_ClientStartUpload2(handle, path.c_str(), nullptr, 0, url.c_str(), 1, user, password,
                                           &Events::Callback, events->User(), &parameters);
    }
};

TEST_F(Upload, MultipartBodyByteForByte)
{
    const std::string content = Pattern(1000);
    ASSERT_TRUE(writeFile(Path("data.bin"), content));
    auto server = Serve([](const HttpRequest&) { return kOk; });
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Post(Url(*server, "/up"), Path("data.bin"), &events, &handle), QEN_HTTP_OK);
    ASSERT_EQ(server->requests().size(), 1u);
    const HttpRequest request = server->requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/up");
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=" + kBoundary);
    const std::string head = PartHead("data.bin", "application/octet-stream");
    EXPECT_EQ(head.size(), 156u);
    EXPECT_EQ(request.header("Content-Length"), "1204");
    EXPECT_EQ(request.body, head + content + Closing());
    EXPECT_EQ(Closing().size(), 48u);
    EXPECT_EQ(events.All(), (std::vector<uint32_t>{QEN_HTTP_E_UPLOAD_DOING, QEN_HTTP_E_UPLOAD_SUCCESS}));
    uint32_t sent = 0;
    uint32_t total = 0;
    EXPECT_EQ(QEN_HTTP_ClientGetUploadedFileSize(handle, &sent), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientGetTotalFileSizeOfUpload(handle, &total), QEN_HTTP_OK);
    EXPECT_EQ(sent, 1000u);
    EXPECT_EQ(total, 1000u);
    char value[32];
    EXPECT_EQ(QEN_HTTP_UploadGetHeader(handle, "Content-Length", 0, value, sizeof value), QEN_HTTP_OK);
    EXPECT_STREQ(value, "0");
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(QEN_HTTP_ClientGetUploadedFileSize(handle, &sent), QEN_HTTP_ERR_HANDLE);
}

TEST_F(Upload, LargerFileGoesInPiecesWithOneProgressEventEach)
{
    const std::string content = Pattern(10000);
    ASSERT_TRUE(writeFile(Path("big.txt"), content));
    auto server = Serve([](const HttpRequest&) { return kOk; });
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Post(Url(*server), Path("big.txt"), &events, &handle), QEN_HTTP_OK);
    EXPECT_EQ(server->requests()[0].body, PartHead("big.txt", "text/plain") + content + Closing());
    EXPECT_GE(events.Count(QEN_HTTP_E_UPLOAD_DOING), 3);
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_OK);
}

TEST_F(Upload, FileNameQuotesAndLineEndsAreEncoded)
{
    const std::string content = "x";
    const std::string name = "a\"b\r\nc.bin";
    ASSERT_TRUE(writeFile(Path(name), content));
    auto server = Serve([](const HttpRequest&) { return kOk; });
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Post(Url(*server), Path(name), &events, &handle), QEN_HTTP_OK);
    EXPECT_EQ(server->requests()[0].body,
              PartHead("a%22b%0D%0Ac.bin", "application/octet-stream") + content + Closing());
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_OK);
}

TEST_F(Upload, ProbeThenCredentialsThenBody)
{
    const std::string content = Pattern(3000);
    ASSERT_TRUE(writeFile(Path("secret.bin"), content));
    auto server = Serve([](const HttpRequest& r) {
        if (r.header("Authorization") != "Basic dXNlcjpwYXNz") {
            return std::string("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
        }
        return kOk;
    });
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Post(Url(*server), Path("secret.bin"), &events, &handle, "user", "pass"), QEN_HTTP_OK);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Content-Length"), "0");
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(requests[1].header("Expect"), "100-continue");
    EXPECT_EQ(requests[1].header("Content-Type"), "multipart/form-data; boundary=" + kBoundary);
    const std::string body = PartHead("secret.bin", "application/octet-stream") + content + Closing();
    EXPECT_EQ(requests[1].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(requests[1].body, body);
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_OK);
}

TEST_F(Upload, ProbeAcceptedAtOnceSendsTheBodyOnTheSameSession)
{
    const std::string content = Pattern(500);
    ASSERT_TRUE(writeFile(Path("p.bin"), content));
    auto server = Serve([](const HttpRequest&) { return kOk; });
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Post(Url(*server), Path("p.bin"), &events, &handle, "user", "pass"), QEN_HTTP_OK);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(server->connections(), 1);
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(requests[1].body, PartHead("p.bin", "application/octet-stream") + content + Closing());
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_OK);
}

TEST_F(Upload, RedirectSendsTheBodyAgainFromItsStart)
{
    const std::string content = Pattern(5000);
    ASSERT_TRUE(writeFile(Path("r.bin"), content));
    std::unique_ptr<HttpServer> server;
    server = Serve([&](const HttpRequest& r) {
        if (r.target == "/old") {
            return "HTTP/1.1 307 Moved\r\nLocation: " + Url(*server, "/new") + "\r\nContent-Length: 0\r\n\r\n";
        }
        return kOk;
    });
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Post(Url(*server, "/old"), Path("r.bin"), &events, &handle), QEN_HTTP_OK);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string body = PartHead("r.bin", "application/octet-stream") + content + Closing();
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[1].target, "/new");
    EXPECT_EQ(requests[1].body, body);
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_OK);
}

TEST_F(Upload, BuffersDeclareExactlyWhatTheySend)
{
    const std::string content = Pattern(6000);
    auto server = Serve([](const HttpRequest&) { return kOk; });
    QEN_HTTP_TRANS_PARA parameters{};
    uint32_t handle = 0;
    ASSERT_EQ(QEN_HTTP_ClientStartUpload2(&handle, nullptr, reinterpret_cast<const uint8_t*>(content.data()),
                                          static_cast<uint32_t>(content.size()), Url(*server).c_str(), 1, nullptr,
                                          nullptr, nullptr, 0, &parameters),
              QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(handle), QEN_HTTP_OK);
    QEN_HTTP_AUTH_S none{};
    ASSERT_EQ(QEN_HTTP_ClientUploadFileBuf("pic.jpg", reinterpret_cast<const uint8_t*>(content.data()),
                                           static_cast<uint32_t>(content.size()), Url(*server).c_str(), nullptr, 0,
                                           &none, nullptr, nullptr, nullptr, 0),
              QEN_HTTP_OK);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("Content-Length"), "6000");
    EXPECT_EQ(requests[0].body, content);
    const std::string wrapped = PartHead("pic.jpg", FileExtensionToMimeType("jpg")) + content + Closing();
    EXPECT_EQ(requests[1].header("Content-Length"), std::to_string(wrapped.size()));
    EXPECT_EQ(requests[1].body, wrapped);
}

TEST_F(Upload, ServerRefusalAndBadFiles)
{
    ASSERT_TRUE(writeFile(Path("x.bin"), "abc"));
    ASSERT_TRUE(writeFile(Path("empty.bin"), ""));
    auto server = Serve([](const HttpRequest&) {
        return std::string("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n");
    });
    Events events;
    uint32_t handle = 5;
    EXPECT_EQ(Post(Url(*server), Path("x.bin"), &events, &handle), QEN_HTTP_ERR_FAILED);
    EXPECT_EQ(handle, QEN_HTTP_INVALID_HANDLE);
    EXPECT_EQ(events.Count(QEN_HTTP_E_UPLOAD_SERVERFAIL), 1);
    Events missing;
    EXPECT_EQ(Post(Url(*server), Path("none.bin"), &missing, &handle), QEN_HTTP_ERR_FILE);
    EXPECT_EQ(missing.All(), std::vector<uint32_t>{QEN_HTTP_E_UPLOAD_OPENFAIL});
    Events empty;
    EXPECT_EQ(Post(Url(*server), Path("empty.bin"), &empty, &handle), QEN_HTTP_ERR_FILE);
    EXPECT_TRUE(empty.All().empty());
    EXPECT_EQ(server->requests().size(), 1u); // neither bad file made a request
}

TEST_F(Upload, RefusedCredentialsAndClosedPort)
{
    ASSERT_TRUE(writeFile(Path("c.bin"), "abc"));
    auto server = Serve([](const HttpRequest&) {
        return std::string("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
    });
    Events events;
    uint32_t handle = 0;
    EXPECT_EQ(Post(Url(*server), Path("c.bin"), &events, &handle, "user", "bad"), QEN_HTTP_ERR_UNAUTHORIZED);
    EXPECT_EQ(events.Count(QEN_HTTP_E_UPLOAD_UNAUTHOR), 1);
    Events noAccount;
    EXPECT_EQ(Post(Url(*server), Path("c.bin"), &noAccount, &handle), QEN_HTTP_ERR_UNAUTHORIZED);
    const velkaro::testkit::RefusedPort refused;
    Events closed;
    EXPECT_EQ(Post("http://127.0.0.1:" + std::to_string(refused.port()) + "/", Path("c.bin"), &closed, &handle),
              QEN_HTTP_ERR_CONNECT);
    EXPECT_EQ(closed.Count(QEN_HTTP_E_UPLOAD_CONNECTFAIL), 1);
}

TEST_F(Upload, RefusedArguments)
{
    QEN_HTTP_TRANS_PARA parameters{};
    uint32_t handle = 0;
    const uint8_t byte = 1;
    EXPECT_EQ(QEN_HTTP_ClientStartUpload2(&handle, "f", nullptr, 0, nullptr, 1, nullptr, nullptr, nullptr, 0,
                                          &parameters),
              QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientStartUpload2(&handle, "f", nullptr, 0, "http://h/", 2, nullptr, nullptr, nullptr, 0,
                                          &parameters),
              QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientStartUpload2(&handle, "f", nullptr, 0, "http://h/", 1, nullptr, nullptr, nullptr, 0,
                                          nullptr),
              QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientStartUpload2(&handle, nullptr, &byte, 0, "http://h/", 1, nullptr, nullptr, nullptr, 0,
                                          &parameters),
              QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientStartUpload2(&handle, nullptr, nullptr, 1, "http://h/", 1, nullptr, nullptr, nullptr, 0,
                                          &parameters),
              QEN_HTTP_ERR_PARA);
    uint32_t size = 0;
    EXPECT_EQ(QEN_HTTP_ClientGetTotalFileSizeOfUpload(handle, nullptr), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(QEN_HTTP_ClientGetTotalFileSizeOfUpload(999, &size), QEN_HTTP_ERR_HANDLE);
}

TEST_F(Upload, StoppingOneUploadLeavesAnotherRunning)
{
    ASSERT_TRUE(writeFile(Path("one.bin"), "first"));
    ASSERT_TRUE(writeFile(Path("two.bin"), "second"));
    std::atomic<bool> release{false};
    auto server = Serve([&](const HttpRequest& r) {
        if (r.body.find("second") != std::string::npos) {
            (void)eventually([&] { return release.load(); }, 15000);
        }
        return kOk;
    });
    QEN_HTTP_TRANS_PARA parameters{};
    Events first;
    Events second;
    uint32_t one = 0;
    uint32_t two = 0;
    ASSERT_EQ(QEN_HTTP_ClientStartUpload2(&two, Path("two.bin").c_str(), nullptr, 0, Url(*server).c_str(), 0, nullptr,
                                          nullptr, &Events::Callback, second.User(), &parameters),
              QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientStartUpload2(&one, Path("one.bin").c_str(), nullptr, 0, Url(*server).c_str(), 0, nullptr,
                                          nullptr, &Events::Callback, first.User(), &parameters),
              QEN_HTTP_OK);
    ASSERT_TRUE(eventually([&] { return first.Count(QEN_HTTP_E_UPLOAD_SUCCESS) == 1; }, 15000));
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(one), QEN_HTTP_OK);
    release = true;
    EXPECT_TRUE(eventually([&] { return second.Count(QEN_HTTP_E_UPLOAD_SUCCESS) == 1; }, 15000));
    EXPECT_EQ(QEN_HTTP_ClientStopUpload(two), QEN_HTTP_OK);
}

} // namespace
