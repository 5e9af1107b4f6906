// The whole client (interface, session engine, TCP client thread and TLS sockets) against the scripted loopback
// HTTP server of testkit, plain and over TLS.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_internal.h"
#include "qen_https.h"
#include "testkit/http_server.h"
#include "testkit/loopback.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using velkaro::testkit::eventually;
using velkaro::testkit::HttpConnection;
using velkaro::testkit::HttpRequest;
using velkaro::testkit::HttpServer;
using velkaro::testkit::msSince;
using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsTestPki;

// An upper limit for waits in milliseconds, not a pause. The tests, the server scripts and the
// resolver hook share it, so a side waiting for the other gives up after the same time instead of
// blocking the run.
constexpr int kWaitMs = 15000;

// The length is taken from body, so the client can tell the end of the response while the
// connection stays open. extra must consist of whole header lines that each end in CRLF, because
// the blank line follows it directly: Ok("hi", "X-Kind: test\r\n") gives Content-Length: 2, then
// X-Kind, the blank line and "hi".
std::string Ok(const std::string& body, const std::string& extra = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// One client session that records its events. The callback runs on the TCP thread: by default it sends the rest
// of the body on SEND_SUCCESS and takes status and body on RCV_DOING / RCV_COMPLETE; hook adds a test's reactions.
class Session {
public:
    using Hook = std::function<void(Session&, uint32_t state)>;

    // The object's address goes to the client as user data, so a Session must stay where it was
    // built until it has stopped; lists of sessions therefore hold unique_ptr. A failed creation
    // is only recorded with EXPECT, since gtest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit Session(Hook hook = {}) : hook_(std::move(hook))
    {
        EXPECT_EQ(QEN_HTTP_ClientCreat(&handle, &Session::Callback, this), QEN_HTTP_OK);
    }
    // Stopping here keeps the callback from reaching members that are gone. Anything a hook
    // captures by reference must be declared before the Session, so that it is destroyed later.
    // Servers are declared first as well: the session's end closes the connection, and that lets a
    // script leave waitPeerClosed.
    ~Session() { Stop(); }

    // Stops the session and waits for STOP_SESSION when one follows.
    uint32_t Stop()
    {
        // Tests may stop a session themselves and the destructor then calls this again. The second
        // call answers with the first result and does not use the handle, which may have been
        // released by then.
        if (stopped_) {
            return stopResult_;
        }
        stopped_ = true;
        stopResult_ = QEN_HTTP_ClientStop(handle);
        // Only QEN_HTTP_OK announces a STOP_SESSION event. QEN_HTTP_STOPPED_AT_ONCE is the answer
        // for a session without a connection and brings no event, so waiting for one would run
        // into the time limit.
        if (stopResult_ == QEN_HTTP_OK) {
            EXPECT_TRUE(WaitFor(QEN_HTTP_STOP_SESSION));
        }
        return stopResult_;
    }

    // Sets the line without connecting. Tests use it alone when the connect is meant to fail, when
    // connects must overlap, or when a further request goes out on an open connection.
    uint32_t Request(const std::string& method, const std::string& url)
    {
        return QEN_HTTP_ClientSetRequestLine(handle, method.c_str(), url.c_str(), "HTTP/1.1");
    }

    // Sets the request line and connects; true once CONNECT_SUCCESS came.
    bool Connect(const std::string& method, const std::string& url)
    {
        EXPECT_EQ(Request(method, url), QEN_HTTP_OK);
        uint32_t result = QEN_HTTP_ClientConnectTo(handle);
        EXPECT_EQ(result, QEN_HTTP_OK);
        // WaitFor counts from the session's creation, so this proves a connect only for the
        // session's first one. After a disconnect, call QEN_HTTP_ClientConnectTo and wait for a
        // count of 2 instead.
        return result == QEN_HTTP_OK && WaitFor(QEN_HTTP_CONNECT_SUCCESS);
    }

    // Sends the head, and the body on SEND_SUCCESS.
    uint32_t Send(const std::string& body = "")
    {
        {
            // The body has to be in place before the head is written: SEND_SUCCESS is raised on
            // the TCP thread and may arrive before QEN_HTTP_ClientSendHead has returned here.
            std::lock_guard<std::mutex> lock(mutex_);
            toSend_ = body;
            offset_ = 0;
        }
        // With a body, the headers set earlier are dropped and Content-Length is the one set in
        // their place. Without a body the header list is left alone, which the redirect test
        // needs: it sets X-Location and then calls Send().
        if (!body.empty()) {
            QEN_HTTP_ClientDelAllHeader(handle);
            EXPECT_EQ(QEN_HTTP_ClientSetHeader(handle, "Content-Length", std::to_string(body.size()).c_str()),
                      QEN_HTTP_OK);
        }
        return QEN_HTTP_ClientSendHead(handle);
    }

    // count is the total since the session was created, not the number of new events. The second
    // response on one session is therefore awaited with a count of 2; a count of 1 would be met at
    // once by the first response.
    bool WaitFor(uint32_t state, int count = 1, int ms = kWaitMs)
    {
        return eventually([&] { return Count(state) >= count; }, ms);
    }
    // Called from a hook, this does not yet include the event being handled, because OnEvent
    // records an event after the hook. A hook that sees CONNECT_SUCCESS with a count of 1 is thus
    // handling the second connect.
    int Count(uint32_t state)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (uint32_t s : states_) {
            n += s == state ? 1 : 0;
        }
        return n;
    }
    // Returns a copy, so the caller can search or print it while the TCP thread goes on adding
    // events.
    std::vector<uint32_t> States()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    // The pieces of all responses of this session are joined without a separator and are not reset
    // between requests: after a redirect the result is "moved" plus the second answer, for example
    // "movedsame".
    std::string Body()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return body_;
    }
    // Holds the status read at the latest RCV_DOING or RCV_COMPLETE, and 0 before the first of
    // them.
    uint32_t Status()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }

    // Public because many tests call the client's functions directly. The value stays here after a
    // stop, when the client no longer accepts it.
    uint32_t handle = QEN_HTTP_INVALID_HANDLE;

private:
    // The client takes a plain function with a user pointer, so this static function turns the
    // pointer given at creation back into the Session. The handle check shows that the event came
    // to the session it belongs to.
    static void Callback(uint32_t handle, void* userData, uint32_t state)
    {
        auto* self = static_cast<Session*>(userData);
        EXPECT_EQ(handle, self->handle);
        self->OnEvent(state);
    }
    void OnEvent(uint32_t state)
    {
        if (state == QEN_HTTP_SEND_SUCCESS) {
            // A head the engine sent again (after a challenge) needs its body again.
            uint32_t heads = 0;
            // The engine's own head counter tells a repeated head from a further piece of the same
            // body. After the first head it is 1 and heads_ is 0, so sending starts at offset 0;
            // once a 401 was answered it is 2, and the whole body goes out again.
            uint32_t responses = 0;
            (void)QEN_HTTP_ClientGetPacketInfo(handle, &heads, &responses);
            std::lock_guard<std::mutex> lock(mutex_);
            if (heads != heads_) {
                heads_ = heads;
                offset_ = 0;
            }
            // The call may take fewer bytes than offered, so offset_ moves by sent and the next
            // SEND_SUCCESS goes on from there. When the offset reaches the size nothing is written
            // any more, and the chain of confirmations ends.
            if (offset_ < toSend_.size()) {
                uint32_t sent = 0;
                EXPECT_EQ(QEN_HTTP_ClientSendBody(handle, reinterpret_cast<const uint8_t*>(toSend_.data()) + offset_,
                                                  static_cast<uint32_t>(toSend_.size() - offset_), &sent),
                          QEN_HTTP_OK);
                offset_ += sent;
            }
        }
        // The body has to be fetched during the event: each RCV_DOING hands over the part that has
        // arrived, and RCV_COMPLETE the rest. Adding both up gives the whole body.
        if (state == QEN_HTTP_RCV_DOING || state == QEN_HTTP_RCV_COMPLETE) {
            std::vector<uint8_t> buffer(HTTP_CHUNK_BUF_LEN);
            uint32_t length = 0;
            uint32_t status = 0;
            uint32_t result = QEN_HTTP_ClientGetBody(handle, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                                     &length);
            (void)QEN_HTTP_ClientGetStatusLine(handle, nullptr, 0, &status, nullptr, 0);
            std::lock_guard<std::mutex> lock(mutex_);
            // A refused body adds nothing, so Body() stays empty. The test of bodies longer than
            // the receive buffer relies on this to tell a refusal from a body that was cut.
            if (result == QEN_HTTP_OK) {
                body_.append(reinterpret_cast<const char*>(buffer.data()), length);
            }
            status_ = status;
        }
        // mutex_ is not held here, as the locks above end with their blocks. A hook may therefore
        // call Count, States or Body; with the lock held the same thread would lock a
        // non-recursive mutex twice.
        if (hook_) {
            hook_(*this, state);
        }
        // Recording comes last on purpose. Once WaitFor has seen an event, its body, its status
        // and the hook's effects are in place for the test thread, and inside the hook Count still
        // gives the number of earlier events.
        std::lock_guard<std::mutex> lock(mutex_);
        states_.push_back(state);
    }

    Hook hook_;
    // Guards states_, toSend_, offset_, heads_, body_ and status_, which the test thread and the
    // TCP thread share. stopped_ and stopResult_ are outside it and belong to the thread that
    // calls Stop.
    std::mutex mutex_;
    std::vector<uint32_t> states_;
    std::string toSend_;
    // The first byte of toSend_ not yet taken by the client, from 0 up to toSend_.size().
    size_t offset_ = 0;
    // The engine's count of sent heads when offset_ was last set back. A different count means
    // that a new head is out and wants the body from its start.
    uint32_t heads_ = 0;
    std::string body_;
    uint32_t status_ = 0;
    bool stopped_ = false;
    uint32_t stopResult_ = 0;
};

// Whether the session's connection has been handed back (its TCP session freed).
bool Released(const Session& session)
{
    // The check is repeated because the event that reports the connection's end can reach the test
    // before the session has given its TCP session back. A test that stopped the session too early
    // would get another result than QEN_HTTP_STOPPED_AT_ONCE.
    return eventually([&] {
        auto* record = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(session.handle));
        return record != nullptr && HTTP_GetSes(record) == HTTP_NO_TCP_SESSION;
    });
}

// A listening TCP socket on a system-chosen loopback port (*port), or -1.
int LoopbackListener(int backlog, int* port)
{
    // The port stays 0 from the zero initialisation, which makes the system pick a free one;
    // getsockname then reads the choice back. On success the caller owns the descriptor and closes
    // it.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, backlog) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // All failures of the condition above end here, including that of socket() itself, when
        // there is no descriptor to close.
        if (listener >= 0) {
            close(listener);
        }
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

std::string Url(int port, const std::string& path = "/", bool tls = false, const std::string& host = "127.0.0.1")
{
    return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
}

// Shares one client start, one test CA and one TLS parameter set among the tests of a suite. The
// parameterised fixtures derived from it are suites of their own to gtest, so set-up and tear-down
// run again for each, one suite after the other, on the same static members.
class HttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The TLS layer has to come first: without it QEN_HTTP_ClientInit answers
        // QEN_HTTP_ERR_TLS_NOT_INIT, as the InitCountsAndNeedsTheTlsLayer test checks.
        ASSERT_EQ(QEN_HTTPS_Init(), 0u);
        ASSERT_EQ(QEN_HTTP_ClientInit(nullptr), QEN_HTTP_OK);
        dir_ = new TempDir;
        pki_ = new TlsTestPki(dir_->path());
        identity_ = new TlsIdentity(pki_->issue("web", {"tls.test", "localhost"}, {"127.0.0.1"}));
        QEN_HTTPS_CTL_PARA_S* set = nullptr;
        ASSERT_EQ(QEN_HTTPS_CreateCtlPara(&set), 0u);
        ASSERT_EQ(QEN_HTTPS_SetTrustCaFile(set, pki_->caPem().c_str(), QEN_HTTPS_FILE_PEM), 0u);
        ASSERT_EQ(QEN_HTTPS_SetVerifyMode(set, 1), 0u);
        ASSERT_EQ(QEN_HTTPS_FinalCtlPara(set), 0u);
        // Stored only after every step succeeded. An ASSERT that fails above returns from this
        // function and leaves set_ null.
        set_ = set;
    }
    static void TearDownTestSuite()
    {
        // The sessions that used the set are gone by now, as they are locals of the tests. The
        // directory is deleted last because the CA was created inside it.
        QEN_HTTPS_DestroyCtlPara(set_);
        set_ = nullptr;
        QEN_HTTP_ClientUnInit();
        delete identity_;
        delete pki_;
        delete dir_;
    }
    // Marks the session as HTTPS with the test CA's parameter set.
    static void UseTls(Session& session)
    {
        // An ASSERT in a helper returns from the helper only, so the test goes on after a failure
        // here. The call must come before the connect, since the handshake uses the set.
        ASSERT_EQ(QEN_HTTP_ClientSetSslCtrlHandle(session.handle, reinterpret_cast<uintptr_t>(set_)), QEN_HTTP_OK);
    }
    static TempDir* dir_;
    static TlsTestPki* pki_;
    static TlsIdentity* identity_;
    static QEN_HTTPS_CTL_PARA_S* set_;
};
TempDir* HttpClient::dir_ = nullptr;
TlsTestPki* HttpClient::pki_ = nullptr;
TlsIdentity* HttpClient::identity_ = nullptr;
QEN_HTTPS_CTL_PARA_S* HttpClient::set_ = nullptr;

// The same exchanges over HTTP and HTTPS.
class HttpClientBoth : public HttpClient, public ::testing::WithParamInterface<bool> {
protected:
    // A null identity makes the server speak plain HTTP. Prepare, UrlFor and this method read the
    // same parameter, so server, session and URL agree on the transport only when a test uses all
    // three.
    std::unique_ptr<HttpServer> Serve(velkaro::testkit::HttpScript script)
    {
        return std::make_unique<HttpServer>(std::move(script), GetParam() ? identity_ : nullptr);
    }
    void Prepare(Session& session)
    {
        if (GetParam()) {
            UseTls(session);
        }
    }
    std::string UrlFor(const HttpServer& server, const std::string& path = "/")
    {
        return Url(server.port(), path, GetParam());
    }
};

TEST_P(HttpClientBoth, PostWithBodyPiecesThenCompleteResponse)
{
    // Large enough that sending goes beyond the head's write: the body leaves from the
    // SEND_SUCCESS callback, which repeats until all 200000 bytes are taken.
    const std::string upload(200000, 'u');
    auto server = Serve([](HttpConnection& c) {
        HttpRequest request;
        if (c.readRequest(&request)) {
            c.send(Ok("stored " + std::to_string(request.body.size()), "X-Kind: test\r\n"));
        }
        // Keeps the server from closing first. The connection then ends with the session, and no
        // close can mix with the events counted below.
        c.waitPeerClosed();
    });
    Session session;
    Prepare(session);
    ASSERT_TRUE(session.Connect("POST", UrlFor(*server, "/upload?x=1")));
    ASSERT_EQ(session.Send(upload), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Status(), 200u);
    EXPECT_EQ(session.Body(), "stored 200000");
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/upload?x=1");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1");
    EXPECT_EQ(requests[0].body, upload);
    // One confirmation for the head and at least one for the body. How many more come depends on
    // how much the socket takes at a time, so only the lower bound is fixed.
    EXPECT_GE(session.Count(QEN_HTTP_SEND_SUCCESS), 2);
    // Nothing was lost or raised twice on the way.
    EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 1);
    EXPECT_EQ(session.Count(QEN_HTTP_RCV_COMPLETE), 1);
    EXPECT_EQ(session.Count(QEN_HTTP_PROCESS_FAIL), 0);
    char value[64];
    // Asked for in lower case although the server sent "X-Kind": header names are compared without
    // regard to case. The index 0 picks the first header of that name.
    EXPECT_EQ(QEN_HTTP_ClientGetHeader(session.handle, "x-kind", 0, value, sizeof value), QEN_HTTP_OK);
    EXPECT_STREQ(value, "test");
    uint32_t sent = 0;
    uint32_t received = 0;
    EXPECT_EQ(QEN_HTTP_ClientGetPacketInfo(session.handle, &sent, &received), QEN_HTTP_OK);
    // The head counts once however many writes the body needed. Session relies on this when it
    // uses the counter to notice a repeated head.
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(received, 1u);
}

// How a response's bytes arrive: pieces written with a pause between them.
struct Delivery {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // has to be unique within the table.
    const char* name;
    // Each string is sent on its own with a pause after it, so the cuts between them are the
    // places where the client's reading can break off.
    std::vector<std::string> pieces;
    const char* body;
    uint32_t status;
    int doing; // RCV_DOING events at least
};

class HttpClientDelivery : public HttpClient, public ::testing::WithParamInterface<Delivery> {};

TEST_P(HttpClientDelivery, ResponseIsCompleteAfterItsLastPiece)
{
    const Delivery& d = GetParam();
    HttpServer server([&](HttpConnection& c) {
        HttpRequest request;
        if (!c.readRequest(&request)) {
            return;
        }
        for (const std::string& piece : d.pieces) {
            c.send(piece);
            // TCP keeps no message borders. The pause makes it likely that the client reads one
            // piece before the next is sent, so that parsing stops and resumes at the cut.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        c.waitPeerClosed();
    });
    Session session;
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Count(QEN_HTTP_RCV_COMPLETE), 1);
    EXPECT_EQ(session.Status(), d.status);
    EXPECT_EQ(session.Body(), d.body);
    // A lower bound, because two pieces may still arrive in one read or one piece in several. Rows
    // with 0 make no demand on it.
    EXPECT_GE(session.Count(QEN_HTTP_RCV_DOING), d.doing);
    EXPECT_EQ(session.Count(QEN_HTTP_PROCESS_FAIL), 0);
}

// Chunk sizes are hexadecimal. In ChunkedSizeLineSplit the first read ends with "1" and the next
// starts with "0\r\n", which together mean 16 bytes; acting on the "1" alone would take one byte
// as the chunk. In LengthBesideChunksIsIgnored, applying Content-Length: 5 to the raw bytes would
// give "5\r\nhe" instead of "hello".
INSTANTIATE_TEST_SUITE_P(
    Pieces, HttpClientDelivery,
    ::testing::Values(
        Delivery{"LengthInTwoReads", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123", "456789"}, "0123456789",
                 200, 0},
        Delivery{"HeadInTwoReads", {"HTTP/1.1 201 Created\r\nContent-", "Length: 3\r\n\r\nabc"}, "abc", 201, 0},
        Delivery{"LengthZero", {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"}, "", 204, 0},
        Delivery{"ChunkedHelloInOneRead",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}, "hello", 200, 0},
        Delivery{"ChunkedSplitInsideChunk",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n01234", "56789\r\n3\r\nxyz\r\n",
                  "0\r\n\r\n"},
                 "0123456789xyz", 200, 1},
        Delivery{"ChunkedSizeLineSplit",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n1", "0\r\n0123456789abcdef\r\n",
                  "0\r\n\r\n"},
                 "abcd0123456789abcdef", 200, 1},
        Delivery{"ChunkedCrLfSplit",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r", "\n2\r\ncd\r\n0\r\n\r\n"},
                 "abcd", 200, 1},
        Delivery{"LengthBesideChunksIsIgnored",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
                 "hello", 200, 0}),
    [](const ::testing::TestParamInfo<Delivery>& info) { return std::string(info.param.name); });

// Chunk data that looks like the last chunk, and the rest of that chunk only after the client has taken the
// first read: the message ends at its real last chunk.
TEST_F(HttpClient, LastChunkLookalikeInsideChunkDataDoesNotEndTheBody)
{
    // Set on the TCP thread by the hook and read on the server's thread, hence atomic.
    std::atomic<bool> firstTaken{false};
    HttpServer server([&](HttpConnection& c) {
        HttpRequest request;
        if (!c.readRequest(&request)) {
            return;
        }
        // The size "10" means 16 bytes. Eleven of them go out now, "ab\r\n0\r\n\r\ncd", with the
        // look of a last chunk in the middle; the other five, "efghi", follow later. A parser that
        // searched for the end mark instead of counting would stop after "ab".
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nab\r\n0\r\n\r\ncd");
        // Holding the rest back until RCV_DOING makes the client judge the first part alone. If
        // both parts came in one read, the test would not show what happens at the cut.
        if (eventually([&] { return firstTaken.load(); }, kWaitMs)) {
            c.send("efghi\r\n0\r\n\r\n");
        }
        c.waitPeerClosed();
    });
    Session session([&](Session&, uint32_t state) {
        if (state == QEN_HTTP_RCV_DOING) {
            firstTaken = true;
        }
    });
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE)) << ::testing::PrintToString(session.States());
    EXPECT_EQ(session.Body(), std::string("ab\r\n0\r\n\r\ncdefghi"));
    EXPECT_EQ(session.Count(QEN_HTTP_DISCONNECT), 0);
    EXPECT_EQ(session.Count(QEN_HTTP_PROCESS_FAIL), 0);
}

// Responses the engine must refuse: the event comes, and nothing hangs or crashes.
struct BadResponse {
    const char* name;
    std::string bytes;
    // Decides where the event can come from. With false the server keeps the connection open, so
    // the client must end the exchange from the bytes alone; with true the close itself is what it
    // has to report.
    bool closeAfter;
    uint32_t event;
};

class HttpClientBadInput : public HttpClient, public ::testing::WithParamInterface<BadResponse> {};

// A server that answers the one request with bytes, then closes (closeAfter) or waits for the client to.
std::unique_ptr<HttpServer> AnsweringOnce(const std::string& bytes, bool closeAfter)
{
    // The script runs on the server's thread after this function has returned, so it holds its own
    // copies of bytes and closeAfter.
    return std::make_unique<HttpServer>([bytes, closeAfter](HttpConnection& c) {
        HttpRequest request;
        if (!c.readRequest(&request)) {
            return;
        }
        c.send(bytes);
        if (closeAfter) {
            c.close();
            return;
        }
        c.waitPeerClosed();
    });
}

TEST_P(HttpClientBadInput, EndsWithItsEvent)
{
    const BadResponse& bad = GetParam();
    const auto server = AnsweringOnce(bad.bytes, bad.closeAfter);
    Session session;
    ASSERT_TRUE(session.Connect("GET", Url(server->port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(bad.event)) << "states: " << ::testing::PrintToString(session.States());
    // Looked at after the event has come: a response that was refused or cut off must not have
    // been reported as complete before it.
    EXPECT_EQ(session.Count(QEN_HTTP_RCV_COMPLETE), 0);
}

// "000000005" has the value 5 but nine digits, so its length is what is refused. 80000000 is
// 2147483648, one more than a signed 32-bit number holds. ClosedMidBody announces 100 bytes and
// sends 10. The rows that the server closes expect INTERRUPT, the malformed ones PROCESS_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Refused, HttpClientBadInput,
    ::testing::Values(
        BadResponse{"HeadBeyondLimit", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(5000, 'a'), false,
                    QEN_HTTP_PROCESS_FAIL},
        BadResponse{"NineDigitChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000005\r\nhello\r\n",
                    false, QEN_HTTP_PROCESS_FAIL},
        BadResponse{"ChunkSizeNotHex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n",
                    false, QEN_HTTP_PROCESS_FAIL},
        BadResponse{"ChunkSizeTooLarge", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nab",
                    false, QEN_HTTP_PROCESS_FAIL},
        BadResponse{"StatusNotNumber", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", false,
                    QEN_HTTP_PROCESS_FAIL},
        BadResponse{"ClosedMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..", true,
                    QEN_HTTP_INTERRUPT},
        BadResponse{"ClosedMidHead", "HTTP/1.1 200 OK\r\nContent-Le", true, QEN_HTTP_INTERRUPT}),
    [](const ::testing::TestParamInfo<BadResponse>& info) { return std::string(info.param.name); });

// How a server ends a body that has no length, after the client has read its first part.
enum class BodyEnd { CloseAlert, NoCloseAlert, BrokenRecord, Reset };

// One way of ending the body, the transport it is tried on and the outcome. The same end can mean
// different things: NoCloseAlert is a failure over TLS and the regular end over plain TCP.
struct EndCase {
    const char* name;
    bool tls;
    BodyEnd end;
    bool complete; // RCV_COMPLETE with the whole body, else RCV_FAIL and no RCV_COMPLETE
};

class HttpClientBodyEnd : public HttpClient, public ::testing::WithParamInterface<EndCase> {};

// Whether the client has read everything the server wrote: nothing in flight, nothing waiting at the client.
bool ClientTookAll(int serverFd, int clientFd)
{
    int unsent = -1;
    int unread = -1;
    // SIOCOUTQ counts the bytes of the server's socket that the peer has not acknowledged,
    // FIONREAD those that wait unread at the client. Both at 0 means sent and read. This works
    // because both sockets belong to this process. While clientFd is still -1 the answer is false,
    // and the caller asks again.
    return clientFd >= 0 && ioctl(serverFd, SIOCOUTQ, &unsent) == 0 && ioctl(clientFd, FIONREAD, &unread) == 0 &&
           unsent == 0 && unread == 0;
}

// The socket of the session's connection, or -1.
int ClientSocket(const Session& session)
{
    auto* record = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(session.handle));
    int socket = -1;
    // Without a record the result stays -1. The descriptor belongs to the client; tests may
    // inspect it or set options on it but must not close it.
    if (record != nullptr) {
        HTTP_TCPGetSocket(HTTP_GetSes(record), &socket);
    }
    return socket;
}

TEST_P(HttpClientBodyEnd, OnlyARealCloseEndsABodyWithoutLength)
{
    const EndCase& row = GetParam();
    // Filled by the test thread after the connect and read by the server's script, which runs on
    // another thread.
    std::atomic<int> clientFd{-1};
    HttpServer server(
        [&](HttpConnection& c) {
            HttpRequest request;
            if (!c.readRequest(&request)) {
                return;
            }
            // Neither a Content-Length nor chunks, so the end of the connection is the only thing
            // that can end this body.
            c.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nfirst part");
            // The end must not overtake the data: a reset can discard bytes the client has not
            // read yet, and the row would then test a lost first part instead of the end itself.
            if (!eventually([&] { return ClientTookAll(c.fd(), clientFd.load()); }, kWaitMs)) {
                return;
            }
            switch (row.end) {
            case BodyEnd::CloseAlert:
                c.close();
                break;
            // Closes the sending side beneath the TLS layer, so the client sees the TCP end
            // without a TLS close alert. On a plain connection there is no such alert and this is
            // the normal end of a body.
            case BodyEnd::NoCloseAlert:
                ::shutdown(c.fd(), SHUT_WR);
                break;
            // The length bytes 0x00 0x20 announce 32 bytes, and 32 characters follow. The literal
            // is split in two because a hex escape takes in all hex digits after it, so "\x20"
            // must end before the "0". The size is reduced by one to leave out the terminating
            // zero.
            case BodyEnd::BrokenRecord: {
                // An application-data record whose protection cannot be right.
                const char record[] = "\x17\x03\x03\x00\x20" "0123456789abcdef0123456789abcdef";
                (void)!::send(c.fd(), record, sizeof record - 1, MSG_NOSIGNAL);
                break;
            }
            case BodyEnd::Reset: {
                // A reset: the last descriptor of the connection closes with a zero linger; the number stays
                // taken (by a fresh socket) for the server's own close.
                linger abort{1, 0};
                ::setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                const int spare = ::socket(AF_INET, SOCK_STREAM, 0);
                ::dup2(spare, c.fd());
                ::close(spare);
                break;
            }
            }
            c.waitPeerClosed();
        },
        row.tls ? identity_ : nullptr);
    Session session;
    if (row.tls) {
        UseTls(session);
    }
    ASSERT_TRUE(session.Connect("GET", Url(server.port(), "/", row.tls)));
    // Stored before the request goes out. The script looks at it only after it has read the
    // request, and it waits while the value is -1.
    clientFd = ClientSocket(session);
    ASSERT_GE(clientFd.load(), 0);
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    if (row.complete) {
        ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE)) << ::testing::PrintToString(session.States());
        EXPECT_EQ(session.Body(), "first part");
        EXPECT_EQ(session.Count(QEN_HTTP_RCV_FAIL), 0);
        // The remaining checks belong to the rows in which the body must not count as complete.
        return;
    }
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_FAIL)) << ::testing::PrintToString(session.States());
    // The connection's close comes last and ends nothing.
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_INTERRUPT)) << ::testing::PrintToString(session.States());
    EXPECT_EQ(session.Count(QEN_HTTP_RCV_COMPLETE), 0);
}

// Over TLS only the close alert proves that nothing was cut off, so a bare TCP end, a broken
// record and a reset all give RCV_FAIL. Plain HTTP has no such proof: there the TCP end completes
// the body, and a reset is the sign of a loss.
INSTANTIATE_TEST_SUITE_P(
    Ends, HttpClientBodyEnd,
    ::testing::Values(EndCase{"TlsCloseAlert", true, BodyEnd::CloseAlert, true},
                      EndCase{"TlsWithoutCloseAlert", true, BodyEnd::NoCloseAlert, false},
                      EndCase{"TlsBrokenRecord", true, BodyEnd::BrokenRecord, false},
                      EndCase{"TlsReset", true, BodyEnd::Reset, false},
                      EndCase{"PlainClose", false, BodyEnd::NoCloseAlert, true},
                      EndCase{"PlainReset", false, BodyEnd::Reset, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A body taken without a registered buffer lives in the receive buffer: one longer than that buffer holds is
// refused whole when it is taken, never handed out as its last piece.
struct LongBody {
    const char* name;
    std::string response;
    bool closeAfter;
    std::string body; // what GetBody hands out at RCV_COMPLETE
};

// gtest finds this through the argument's type, so it has to stay in the namespace of LongBody.
// With it a failing row is printed by its name.
void PrintTo(const LongBody& row, std::ostream* os)
{
    *os << row.name;
}

class HttpClientLongBody : public HttpClient, public ::testing::WithParamInterface<LongBody> {};

TEST_P(HttpClientLongBody, IsRefusedWholeNotCut)
{
    const LongBody& row = GetParam();
    const auto server = AnsweringOnce(row.response, row.closeAfter);
    Session session;
    ASSERT_TRUE(session.Connect("GET", Url(server->port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    // Even a refused body ends in RCV_COMPLETE, since the response itself was received. The
    // refusal shows in the result of QEN_HTTP_ClientGetBody, on which Session adds nothing to its
    // body.
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE)) << ::testing::PrintToString(session.States());
    EXPECT_EQ(session.Status(), 200u);
    // Comparing sizes first, and contents through EXPECT_TRUE, keeps thousands of characters out
    // of the output when a row fails.
    EXPECT_EQ(session.Body().size(), row.body.size());
    EXPECT_TRUE(session.Body() == row.body);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpClientLongBody,
    ::testing::Values(LongBody{"LengthThatFits", Ok(std::string(3000, 'f')), false, std::string(3000, 'f')},
                      LongBody{"LengthBeyondTheBuffer", Ok("IPAddress=" + std::string(6000, '1')), false, ""},
                      LongBody{"UntilCloseBeyondTheBuffer",
                               "HTTP/1.1 200 OK\r\n\r\n" + std::string(6000, 'u') + "&IPAddress=192.0.2.9", true, ""}),
    [](const ::testing::TestParamInfo<LongBody>& info) { return std::string(info.param.name); });

TEST_F(HttpClient, SessionStaysUsableAfterABadResponse)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        if (c.readRequest(&request)) {
            // "qq" is no hexadecimal size, so the client raises PROCESS_FAIL while the connection
            // stays open.
            c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nqq\r\n");
        }
        // The second request is read on the same connection. A client that had reconnected would
        // run this script from its start and get the malformed answer again, so "fine" also proves
        // that the connection was kept.
        if (c.readRequest(&request)) {
            c.send(Ok("fine"));
        }
        c.waitPeerClosed();
    });
    Session session;
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_PROCESS_FAIL));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    // Nothing of the refused response may show here: neither bytes left in the receive buffer nor
    // its chunk state may reach the next one.
    EXPECT_EQ(session.Body(), "fine");
}

TEST_P(HttpClientBoth, BasicChallengeAnsweredOnTheKeptConnection)
{
    auto server = Serve([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            if (request.header("Authorization") == "Basic dXNlcjpwYXNz") {
                c.send(Ok("welcome"));
            } else {
                // The 401 has a body of its own, four bytes long. On a kept connection the client
                // must read past it, or "nope" would stand in front of the next status line.
                c.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 4\r\n\r\n"
                       "nope");
            }
        }
    });
    // The credentials are given only when the client asks. Setting them inside the callback is
    // enough: the client repeats the head itself, so neither the hook nor the test sends again.
    Session session([](Session& s, uint32_t state) {
        if (state == QEN_HTTP_AUTHEN_NEEDACCOUNT) {
            EXPECT_EQ(QEN_HTTP_ClientSetCredential(s.handle, "user", "pass", 0), QEN_HTTP_OK);
        }
    });
    Prepare(session);
    ASSERT_TRUE(session.Connect("POST", UrlFor(*server, "/login")));
    ASSERT_EQ(session.Send("a=1"), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Status(), 200u);
    EXPECT_EQ(session.Body(), "welcome");
    // One connection for two requests shows that the answer went out where the challenge came in.
    EXPECT_EQ(server->connections(), 1);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[1].header("Authorization"), "Basic dXNlcjpwYXNz");
    // The body went again with the second head.
    EXPECT_EQ(requests[1].body, "a=1");
    // Asked for once: the second request already carries the credentials and is accepted.
    EXPECT_EQ(session.Count(QEN_HTTP_AUTHEN_NEEDACCOUNT), 1);
}

TEST_F(HttpClient, SecondChallengeGivesUp)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            // Refuses each request, with or without credentials, so only the client's own rule can
            // end the exchange.
            c.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
        }
    });
    Session session([](Session& s, uint32_t state) {
        if (state == QEN_HTTP_AUTHEN_NEEDACCOUNT) {
            EXPECT_EQ(QEN_HTTP_ClientSetCredential(s.handle, "user", "wrong", 0), QEN_HTTP_OK);
        }
    });
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_AUTHEN_UNAUTHOR));
    // One request without credentials and one with them. The second 401 ends in AUTHEN_UNAUTHOR;
    // asking again with the same credentials would go on for ever with a server like this one.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(session.Count(QEN_HTTP_RCV_COMPLETE), 0);
}

TEST_F(HttpClient, DigestChallengeAnswered)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            // The server checks only the scheme of the answer, not the hash. What the header must
            // and must not contain is checked by the test itself at the end.
            if (request.header("Authorization").rfind("Digest ", 0) == 0) {
                c.send(Ok("digest ok"));
            } else {
                c.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"area\", nonce=\"abc123\", "
                       "qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
            }
        }
    });
    Session session;
    // Set before the connect, so the client can answer the challenge without asking through
    // AUTHEN_NEEDACCOUNT; this session has no hook that would reply.
    ASSERT_EQ(QEN_HTTP_ClientSetCredential(session.handle, "user", "secret", 0), QEN_HTTP_OK);
    ASSERT_TRUE(session.Connect("GET", Url(server.port(), "/area/page")));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Body(), "digest ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string author = requests[1].header("Authorization");
    EXPECT_NE(author.find("username=\"user\""), std::string::npos) << author;
    // Digest covers the request's path, so the uri field must match the target in the request line
    // and not the whole URL. The password enters the hash only and must not appear in the header.
    EXPECT_NE(author.find("uri=\"/area/page\""), std::string::npos) << author;
    EXPECT_EQ(author.find("secret"), std::string::npos);
}

// A server that answers a request without authorization with a Basic challenge and "Connection: close", and one
// with it with body.
velkaro::testkit::HttpScript ChallengeThenClose(const std::string& body)
{
    // The script runs once per connection. The first connection brings a request without
    // Authorization and is closed after the 401; the one that follows carries the header in its
    // first request and gets body. The capture is a copy because the script outlives this call.
    return [body](HttpConnection& c) {
        HttpRequest request;
        if (!c.readRequest(&request)) {
            return;
        }
        if (!request.hasHeader("Authorization")) {
            c.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nConnection: close\r\n"
                   "Content-Length: 0\r\n\r\n");
            c.close();
            return;
        }
        c.send(Ok(body));
        c.waitPeerClosed();
    };
}

// Answers the challenge, and sends the request once more on the reconnection, as a caller does.
void AnswerAndSendAgain(Session& s, uint32_t state)
{
    if (state == QEN_HTTP_AUTHEN_NEEDACCOUNT) {
        EXPECT_EQ(QEN_HTTP_ClientSetCredential(s.handle, "user", "pass", 0), QEN_HTTP_OK);
    }
    // The event being handled is not counted yet: at the first connect the count is 0 and the test
    // sends the head itself, at the reconnection it is 1 and the hook sends. Without this
    // condition the first connection would get two heads.
    if (state == QEN_HTTP_CONNECT_SUCCESS && s.Count(QEN_HTTP_CONNECT_SUCCESS) == 1) {
        EXPECT_EQ(QEN_HTTP_ClientSendHead(s.handle), QEN_HTTP_OK);
    }
}

TEST_F(HttpClient, ChallengeWithCloseReconnectsAndTheNextHeadCarriesTheAnswer)
{
    HttpServer server(ChallengeThenClose("second connection"));
    Session session(AnswerAndSendAgain);
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Body(), "second connection");
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 2);
    // The close was announced by the server and is followed by a reconnection, so the caller sees
    // a second CONNECT_SUCCESS and no INTERRUPT.
    EXPECT_EQ(session.Count(QEN_HTTP_INTERRUPT), 0);
}

// The session engine's event counters, each counted where its event meets the engine: a response whose header and
// body come in reads of their own, a reconnection after a challenge with "Connection: close", a writability held
// back while a 401 is the recorded answer, a stop and a disconnect. Each row counts from zero; the engine's other
// counters of the same events go on as before.
TEST_F(HttpClient, EventCountersCountWhereTheirEventsMeetTheEngine)
{
    // One scenario: run drives the client, script plays the server, and counts lists what the
    // counters must show afterwards. A row whose counters need a comparison inside the scenario
    // leaves counts empty and checks them in run.
    struct Row {
        const char* name;
        std::function<void(Session&, HttpServer&, std::atomic<bool>& go)> run;
        velkaro::testkit::HttpScript script;
        std::vector<std::pair<uint32_t, uint32_t>> counts;  // counter, times
        Session::Hook hook;
    };
    // A challenge answered with credentials the server takes, or with those it refuses.
    const Session::Hook wrong = [](Session& s, uint32_t state) {
        if (state == QEN_HTTP_AUTHEN_NEEDACCOUNT) {
            EXPECT_EQ(QEN_HTTP_ClientSetCredential(s.handle, "user", "wrong", 0), QEN_HTTP_OK);
        }
    };
    // The release signal between run and script. It is shared by the rows, so the loop sets it
    // back before each one.
    std::atomic<bool> go{false};
    const Row rows[] = {
        {"header and body in reads of their own",
         [](Session& s, HttpServer& server, std::atomic<bool>& release) {
             ASSERT_TRUE(s.Connect("GET", Url(server.port())));
             ASSERT_EQ(s.Send(), QEN_HTTP_OK);
             // The body goes once the header was read alone.
             ASSERT_TRUE(eventually([] { return HTTP_GetStat(HTTP_EVE_HEADERNOTCOMPLETE) == 1; }));
             release = true;
             ASSERT_TRUE(s.WaitFor(QEN_HTTP_RCV_COMPLETE));
             EXPECT_EQ(s.Body(), "late body");
         },
         [&go](HttpConnection& c) {
             HttpRequest request;
             if (!c.readRequest(&request)) return;
             // Announces 9 bytes, the length of "late body", and sends none of them. The client
             // must stop after the header, which is what the first counter records.
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n");
             // Waits until the test has seen the counter change; only then can the body be sure to
             // come in a read of its own.
             eventually([&] { return go.load(); });
             c.send("late body");
             c.waitPeerClosed();
         },
         {{HTTP_EVE_HEADERNOTCOMPLETE, 1}, {HTTP_EVE_PACKETNOTCOMPLETE, 1}}, {}},
        {"a reconnection after a challenge with close",
         [](Session& s, HttpServer& server, std::atomic<bool>&) {
             ASSERT_TRUE(s.Connect("GET", Url(server.port())));
             ASSERT_EQ(s.Send(), QEN_HTTP_OK);
             ASSERT_TRUE(s.WaitFor(QEN_HTTP_RCV_COMPLETE));
         },
         ChallengeThenClose("again"), {{HTTP_EVE_UNAUTHORED_NUM, 1}}, AnswerAndSendAgain},
        {"a write while a 401 is the answer",
         [](Session& s, HttpServer& server, std::atomic<bool>&) {
             ASSERT_TRUE(s.Connect("POST", Url(server.port())));
             ASSERT_EQ(s.Send(), QEN_HTTP_OK);
             ASSERT_TRUE(s.WaitFor(QEN_HTTP_AUTHEN_UNAUTHOR));
             // The second head's writability may meet the 401 already: what this write's adds is one.
             const uint32_t before = HTTP_GetStat(HTTP_EVE_NO_SEND);
             const int confirmed = s.Count(QEN_HTTP_SEND_SUCCESS);
             uint32_t sent = 0;
             const uint8_t byte = 'x';
             // Written straight through the client, past Session's own sending. The connection
             // stays open after the refused answer, so the byte goes out, but the writability that
             // follows finds the 401 as the recorded answer and is counted, not confirmed.
             ASSERT_EQ(QEN_HTTP_ClientSendBody(s.handle, &byte, 1, &sent), QEN_HTTP_OK);
             ASSERT_TRUE(eventually([&] { return HTTP_GetStat(HTTP_EVE_NO_SEND) > before; }));
             EXPECT_EQ(HTTP_GetStat(HTTP_EVE_NO_SEND), before + 1);
             EXPECT_EQ(s.Count(QEN_HTTP_SEND_SUCCESS), confirmed) << "no confirmation while the 401 stands";
         },
         [](HttpConnection& c) {
             HttpRequest request;
             while (c.readRequest(&request)) {
                 c.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
             }
         },
         {}, wrong},
        {"a stop",
         [](Session& s, HttpServer& server, std::atomic<bool>&) {
             ASSERT_TRUE(s.Connect("GET", Url(server.port())));
             // A stop also ends the connection, yet it counts as a stop only. The row lists the
             // disconnect counter with 0 to keep the two apart, and the next row does the same the
             // other way round.
             EXPECT_EQ(s.Stop(), QEN_HTTP_OK);
         },
         [](HttpConnection& c) { c.waitPeerClosed(); }, {{HTTP_EVE_STOP_CLIENT, 1}, {HTTP_EVE_DISCONNECT, 0}}, {}},
        {"a disconnect",
         [](Session& s, HttpServer& server, std::atomic<bool>&) {
             ASSERT_TRUE(s.Connect("GET", Url(server.port())));
             EXPECT_EQ(QEN_HTTP_ClientDisconnect(s.handle), QEN_HTTP_OK);
             ASSERT_TRUE(s.WaitFor(QEN_HTTP_DISCONNECT));
         },
         [](HttpConnection& c) { c.waitPeerClosed(); }, {{HTTP_EVE_DISCONNECT, 1}, {HTTP_EVE_STOP_CLIENT, 0}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        go = false;
        HttpServer server(row.script);
        Session session(row.hook);
        // Cleared after the session is built and directly before the run, so earlier tests and
        // rows leave nothing in the counts.
        QEN_HTTP_StatInit();
        row.run(session, server, go);
        // An ASSERT inside run returns from that lambda only. Without this check the loop would go
        // on to compare the counters of a scenario that broke off.
        if (HasFatalFailure()) return;
        for (const auto& [counter, times] : row.counts) {
            EXPECT_EQ(HTTP_GetStat(counter), times) << "counter " << counter;
        }
    }
}

// The reconnection after a challenge with "Connection: close" runs on a thread of its own. While it resolves the
// server's name, the caller sets its next request line (which replaces the record's host text): the reconnection
// must work on the record only under the record lock, and never on a text the caller may free.
std::mutex g_resolveMutex;
// The resolver is a plain function without a user pointer, so its state has to be global.
// g_resolveMutex guards g_resolveCalls and g_lineChanged, and this condition variable signals
// changes of both, in both directions.
std::condition_variable g_resolveCv;
int g_resolveCalls = 0;
bool g_lineChanged = false;

uint32_t ResolveWhileTheLineChanges(const char* host, QEN_HTTP_ADDR_S* address)
{
    std::unique_lock<std::mutex> lock(g_resolveMutex);
    // The first call belongs to the test's own connect and must pass at once. The second comes
    // from the reconnection: it reports its arrival and then waits, and the wait releases the
    // mutex so that the test can set g_lineChanged.
    if (++g_resolveCalls == 2) {
        g_resolveCv.notify_all();
        g_resolveCv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [] { return g_lineChanged; });
    }
    // Compared after the wait on purpose: by then the caller has replaced the record's host text.
    // If host pointed into that text, it could have been freed, so the name must still read
    // "localhost" here. A nonzero result tells the client that resolving failed.
    if (strcmp(host, "localhost") != 0) {
        return 1;
    }
    address->ulFamily = 0;
    // The address is handed over in network byte order, as the four bytes 127, 0, 0, 1.
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    memcpy(address->aucAddr, &loopback, 4);
    return 0;
}

TEST_F(HttpClient, ReconnectionWorksOnTheRecordUnderItsLock)
{
    HttpServer server(ChallengeThenClose("again"));
    const std::string url = Url(server.port(), "/", false, "localhost");
    Session session(AnswerAndSendAgain);
    {
        // Globals survive the test, so a repeated run has to begin at zero; otherwise its first
        // connect would already count as the reconnection and wait.
        std::lock_guard<std::mutex> lock(g_resolveMutex);
        g_resolveCalls = 0;
        g_lineChanged = false;
    }
    ASSERT_EQ(QEN_HTTP_ClientSetDnsFunc(session.handle, ResolveWhileTheLineChanges), QEN_HTTP_OK);
    ASSERT_TRUE(session.Connect("GET", url));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    {
        std::unique_lock<std::mutex> lock(g_resolveMutex);
        // From here on the reconnection is inside the resolver and stays there until g_lineChanged
        // is set, which makes the overlap certain rather than a matter of timing.
        ASSERT_TRUE(g_resolveCv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [] { return g_resolveCalls >= 2; }));
    }
    // The reconnection is resolving now; the caller's next request line goes in meanwhile.
    EXPECT_EQ(session.Request("GET", url), QEN_HTTP_OK);
    {
        // The flag changes under the mutex that the waiting thread uses for its check, so the
        // change cannot fall between that check and the start of the wait.
        std::lock_guard<std::mutex> lock(g_resolveMutex);
        g_lineChanged = true;
    }
    g_resolveCv.notify_all();
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE)) << ::testing::PrintToString(session.States());
    EXPECT_EQ(session.Body(), "again");
    EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 2);
    EXPECT_EQ(server.connections(), 2);
}

struct RedirectCase {
    const char* name;
    bool sameOrigin;
};

class HttpClientRedirect : public HttpClient, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(HttpClientRedirect, AuthorizationFollowsOnlyToTheSameOrigin)
{
    const bool same = GetParam().sameOrigin;
    // The script needs the port of its own server, which is known only once the server exists. The
    // value is stored before the session connects, so no request can find it at 0.
    std::atomic<int> firstPort{0};
    HttpServer other([](HttpConnection& c) {
        HttpRequest request;
        if (c.readRequest(&request)) {
            c.send(Ok("other"));
        }
        c.waitPeerClosed();
    });
    const int otherPort = other.port();
    HttpServer first([&, same](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            // Tested before the header check, so that a redirected request without Authorization
            // would be answered as well. Whether the header was there is then read from the
            // recorded requests.
            if (request.target == "/next") {
                c.send(Ok("same"));
            } else if (!request.hasHeader("Authorization")) {
                c.send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
            } else {
                c.send("HTTP/1.1 302 Found\r\nLocation: " + Url(same ? firstPort.load() : otherPort, "/next") +
                       "\r\nContent-Length: 5\r\n\r\nmoved");
            }
        }
    });
    firstPort = first.port();
    // Following the redirect raises a second CONNECT_SUCCESS, and sending the head on it is left
    // to the caller. The first one, with a count of 0, belongs to the test's own Send.
    Session session([](Session& s, uint32_t state) {
        if (state == QEN_HTTP_CONNECT_SUCCESS && s.Count(QEN_HTTP_CONNECT_SUCCESS) == 1) {
            EXPECT_EQ(QEN_HTTP_ClientSendHead(s.handle), QEN_HTTP_OK);
        }
    });
    ASSERT_EQ(QEN_HTTP_ClientSetCredential(session.handle, "user", "pass", 0), QEN_HTTP_OK);
    ASSERT_TRUE(session.Connect("GET", Url(first.port(), "/start")));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    // The redirect's own response is delivered, then the session reconnects to the new target.
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE, 2)) << ::testing::PrintToString(session.States());
    // Session joins the bodies of both responses: "moved" from the 302 and then the target's
    // answer.
    EXPECT_EQ(session.Body(), same ? "movedsame" : "movedother");
    EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 2);
    const auto firstRequests = first.requests();
    ASSERT_GE(firstRequests.size(), 2u);
    EXPECT_EQ(firstRequests[1].header("Authorization"), "Basic dXNlcjpwYXNz");
    if (same) {
        // In order: /start without the header, /start with it after the 401, and /next with it.
        // For another origin the third request is missing here and appears at the other server
        // without the header.
        ASSERT_EQ(firstRequests.size(), 3u);
        EXPECT_EQ(firstRequests[2].target, "/next");
        EXPECT_EQ(firstRequests[2].header("Authorization"), "Basic dXNlcjpwYXNz");
    } else {
        const auto otherRequests = other.requests();
        ASSERT_EQ(otherRequests.size(), 1u);
        EXPECT_EQ(otherRequests[0].target, "/next");
        EXPECT_FALSE(otherRequests[0].hasHeader("Authorization"));
        EXPECT_EQ(otherRequests[0].header("Host"), "127.0.0.1");
    }
}

INSTANTIATE_TEST_SUITE_P(Origins, HttpClientRedirect,
                         ::testing::Values(RedirectCase{"SameOrigin", true}, RedirectCase{"OtherOrigin", false}),
                         [](const ::testing::TestParamInfo<RedirectCase>& info) {
                             return std::string(info.param.name);
                         });

// Relative Locations are resolved against the request's URL and followed like absolute ones; a Location that is
// no http(s) URL, or that holds a line end, is refused.
TEST_F(HttpClient, RelativeRedirectsAreResolvedAgainstTheRequest)
{
    std::atomic<int> port{0};
    HttpServer server([&](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            if (request.target == "/b/c/d;p?q") {
                // The client names the Location it wants in a request header, so one server can
                // serve all rows.
                std::string location = request.header("X-Location");
                // A line end cannot travel inside a request header, so a keyword stands for that
                // case and the server builds the value. If the bare line feed were taken as part
                // of the URL, X-Injected would become a header line of the next request.
                if (location == "bare-lf") {
                    location = "http://127.0.0.1:PORT/g\nX-Injected: 1";
                }
                // The table is written without knowing the port; PORT marks where the server puts
                // its own.
                const size_t mark = location.find("PORT");
                if (mark != std::string::npos) {
                    location.replace(mark, 4, std::to_string(port.load()));
                }
                c.send("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
            } else {
                c.send(Ok("at " + request.target));
            }
        }
    });
    port = server.port();
    struct Case {
        const char* location;
        const char* reached; // null: refused
    };
    // The base path is /b/c/d;p with the query q. "g" replaces the last segment and gives /b/c/g;
    // "../g" goes up one level more, to /b/g; "?y" keeps the path and changes the query. Four
    // "../" would climb above the root and stop there, giving /g. "g#s" reaches the server without
    // its fragment. "g:h" reads as a scheme and is refused.
    const Case cases[] = {
        {"g", "/b/c/g"},
        {"../g", "/b/g"},
        {"/g?y", "/g?y"},
        {"?y", "/b/c/d;p?y"},
        {"g;x=1/../y", "/b/c/y"},
        {"../../../../g", "/g"},
        {"g#s", "/b/c/g"},
        {"//127.0.0.1:PORT/other", "/other"},
        {"g:h", nullptr},
        {"ftp://127.0.0.1/g", nullptr},
        {"bare-lf", nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.location);
        Session session([](Session& s, uint32_t state) {
            if (state == QEN_HTTP_CONNECT_SUCCESS && s.Count(QEN_HTTP_CONNECT_SUCCESS) == 1) {
                EXPECT_EQ(QEN_HTTP_ClientSendHead(s.handle), QEN_HTTP_OK);
            }
        });
        ASSERT_TRUE(session.Connect("GET", Url(server.port(), "/b/c/d;p?q")));
        // Set after the connect and before Send(), which without a body leaves the headers alone.
        ASSERT_EQ(QEN_HTTP_ClientSetHeader(session.handle, "X-Location", row.location), QEN_HTTP_OK);
        ASSERT_EQ(session.Send(), QEN_HTTP_OK);
        if (row.reached == nullptr) {
            ASSERT_TRUE(session.WaitFor(QEN_HTTP_PROCESS_FAIL)) << ::testing::PrintToString(session.States());
            // A refused Location must not lead to a new connection; the only connect is the test's
            // own.
            EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 1);
            continue;
        }
        // The 302 with its empty body completes first and the target's answer second, so a count
        // of 1 would look at the session too early.
        ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE, 2)) << ::testing::PrintToString(session.States());
        EXPECT_EQ(session.Body(), std::string("at ") + row.reached);
        EXPECT_EQ(session.Count(QEN_HTTP_PROCESS_FAIL), 0);
    }
    for (const HttpRequest& request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("X-Injected"));
    }
}

TEST_F(HttpClient, RedirectLimitZeroRefusesEveryRedirect)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        if (c.readRequest(&request)) {
            c.send("HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 0\r\n\r\n");
        }
        c.waitPeerClosed();
    });
    Session session;
    // With a limit of 0 the first redirect is already one too many: it ends in PROCESS_FAIL, and
    // the 301 is not delivered as a complete response either.
    ASSERT_EQ(QEN_HTTP_ClientSetRedirectTimes(session.handle, 0), QEN_HTTP_OK);
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_PROCESS_FAIL));
    EXPECT_EQ(session.Count(QEN_HTTP_RCV_COMPLETE), 0);
}

TEST_F(HttpClient, TlsThroughProxyTunnelWithProxyChallenge)
{
    HttpServer proxy(
        [](HttpConnection& c) {
            HttpRequest request;
            // The 407 keeps the connection open, so both CONNECT requests are read in this loop.
            // After the accepted one the same connection carries TLS and the script takes the part
            // of the target server.
            while (c.readRequest(&request)) {
                if (request.method != "CONNECT") {
                    return;
                }
                if (request.header("Proxy-Authorization") != "Basic cHU6cHA=") {
                    c.send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                           "Proxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
                    continue;
                }
                c.send("HTTP/1.1 200 Connection established\r\n\r\n");
                if (!c.startTls()) {
                    return;
                }
                // The tunnel ends here: this is the server now.
                while (c.readRequest(&request)) {
                    c.send(Ok("through " + request.target));
                }
                return;
            }
        },
        nullptr, identity_);
    Session session([](Session& s, uint32_t state) {
        if (state == QEN_HTTP_AUTHEN_PROXYNEEDACCOUNT) {
            // The last argument selects whose credentials these are: 1 stands for the proxy here,
            // 0 for the server in the other tests.
            EXPECT_EQ(QEN_HTTP_ClientSetCredential(s.handle, "pu", "pp", 1), QEN_HTTP_OK);
        }
    });
    UseTls(session);
    QEN_HTTP_PROXY_S proxyRecord{2, const_cast<char*>("127.0.0.1")};
    ASSERT_EQ(QEN_HTTP_ClientSetProxy(session.handle, &proxyRecord, static_cast<uint16_t>(proxy.port())),
              QEN_HTTP_OK);
    // The host is one of the names in the test certificate, so verification inside the tunnel can
    // succeed. The client hands name and port to the proxy, which the first recorded request shows
    // as "tls.test:8443".
    ASSERT_TRUE(session.Connect("GET", "https://tls.test:8443/inside"));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Body(), "through https://tls.test:8443/inside");
    const auto requests = proxy.requests();
    // CONNECT without credentials, CONNECT with them, and the GET inside the tunnel.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "tls.test:8443");
    EXPECT_EQ(requests[1].header("Proxy-Authorization"), "Basic cHU6cHA=");
    EXPECT_EQ(requests[2].header("Host"), "tls.test");
    EXPECT_EQ(session.Count(QEN_HTTP_AUTHEN_PROXYNEEDACCOUNT), 1);
    // The tunnel and the proxy's challenge stay hidden from the caller: it sees a single connect,
    // raised when the session can send its own request.
    EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 1);
    EXPECT_EQ(session.Count(QEN_HTTP_DISCONNECT), 0);
    // The peer certificate of the tunnel's handshake is there for pinning.
    uint32_t length = 0;
    uint8_t fingerprint[QEN_HTTP_SHA256_LEN] = {};
    ASSERT_EQ(QEN_HTTP_ClientGetPeerCert(session.handle, nullptr, 0, &length, fingerprint), QEN_HTTP_OK);
    EXPECT_GT(length, 100u);
}

TEST_F(HttpClient, PeerCertificateForPinningAlsoWithoutVerification)
{
    TlsIdentity untrusted = pki_->issue("untrusted", {"else.test"}, {}, true);
    HttpServer server(
        [](HttpConnection& c) {
            HttpRequest request;
            while (c.readRequest(&request)) {
                c.send(Ok("x"));
            }
        },
        &untrusted);
    QEN_HTTPS_CTL_PARA_S* open = nullptr;
    ASSERT_EQ(QEN_HTTPS_CreateCtlPara(&open), 0u);
    ASSERT_EQ(QEN_HTTPS_SetVerifyMode(open, 0), 0u);
    ASSERT_EQ(QEN_HTTPS_FinalCtlPara(open), 0u);
    {
        // The session lives in a block of its own so that it has stopped before the parameter set
        // it uses is destroyed.
        Session session;
        ASSERT_EQ(QEN_HTTP_ClientSetSslCtrlHandle(session.handle, reinterpret_cast<uintptr_t>(open)), QEN_HTTP_OK);
        uint32_t length = 0;
        EXPECT_EQ(QEN_HTTP_ClientGetPeerCert(session.handle, nullptr, 0, &length, nullptr), QEN_HTTP_ERR_NOT_THERE);
        ASSERT_TRUE(session.Connect("GET", Url(server.port(), "/", true)));
        // With no buffer and size 0 the call only reports the length, so the caller can allocate
        // exactly that much and ask again.
        ASSERT_EQ(QEN_HTTP_ClientGetPeerCert(session.handle, nullptr, 0, &length, nullptr), QEN_HTTP_OK);
        std::vector<uint8_t> der(length);
        uint8_t fingerprint[QEN_HTTP_SHA256_LEN] = {};
        // One byte too few must be refused as a whole. length still has to hold the certificate's
        // full size afterwards, because the next call passes it on as the buffer's size.
        EXPECT_EQ(QEN_HTTP_ClientGetPeerCert(session.handle, der.data(), length - 1, &length, fingerprint),
                  QEN_HTTP_ERR_BUFFER_SMALL);
        ASSERT_EQ(QEN_HTTP_ClientGetPeerCert(session.handle, der.data(), length, &length, fingerprint), QEN_HTTP_OK);
        // The DER is the server's own certificate file's first certificate.
        std::string pem = velkaro::testkit::readFile(untrusted.certFile);
        EXPECT_NE(pem.find("BEGIN CERTIFICATE"), std::string::npos);
        // A DER certificate is a SEQUENCE, whose tag byte is 0x30.
        EXPECT_EQ(der[0], 0x30);
        uint8_t zero[QEN_HTTP_SHA256_LEN] = {};
        EXPECT_NE(memcmp(fingerprint, zero, sizeof zero), 0);
        // The length pointer is the one output that must be given; the buffer and the fingerprint
        // may be null.
        EXPECT_EQ(QEN_HTTP_ClientGetPeerCert(session.handle, nullptr, 0, nullptr, nullptr), QEN_HTTP_ERR_PARA);
    }
    QEN_HTTPS_DestroyCtlPara(open);
}

TEST_F(HttpClient, UntrustedServerGivesConnectFail)
{
    // Issued for the very address used below, so a mismatch of names cannot be the reason for the
    // failure: only the missing chain to the test CA is left.
    TlsIdentity untrusted = pki_->issue("stranger", {"tls.test"}, {"127.0.0.1"}, true);
    HttpServer server([](HttpConnection&) {}, &untrusted);
    Session session;
    UseTls(session);
    ASSERT_EQ(session.Request("GET", Url(server.port(), "/", true)), QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientConnectTo(session.handle), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_CONNECT_FAIL));
    EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 0);
}

TEST_F(HttpClient, ClosedPortGivesConnectFail)
{
    const velkaro::testkit::RefusedPort refused;
    Session session;
    ASSERT_EQ(session.Request("GET", Url(refused.port())), QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientConnectTo(session.handle), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_CONNECT_FAIL));
    // The TCP session went back: the session has none and stops at once.
    ASSERT_TRUE(Released(session));
    // A failed connect leaves nothing to close, so the stop ends within the call and no
    // STOP_SESSION follows.
    EXPECT_EQ(session.Stop(), QEN_HTTP_STOPPED_AT_ONCE);
}

TEST_F(HttpClient, SilentServerEndsWithInterruptAfterTheResponseTimeout)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        (void)c.readRequest(&request);
        c.waitPeerClosed();
    });
    Session session;
    // One second, to keep the test short. The clock starts just before the request, and the lower
    // bound below leaves 100 ms for the coarse timing of the rounds.
    ASSERT_EQ(QEN_HTTP_ClientSetTimeout(session.handle, 1), QEN_HTTP_OK);
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_INTERRUPT));
    // One idle round of about a second at least.
    EXPECT_GE(msSince(t0), 900);
    EXPECT_EQ(session.Count(QEN_HTTP_RCV_COMPLETE), 0);
}

// A terminal that takes the TCP connection and never answers TLS: its handshake waits beside a good server's
// whole exchange, and ends at the session's own connect time-out, above the library's handshake limit.
TEST_F(HttpClient, SilentTlsPeerDelaysNobodyAndKeepsItsConnectTimeout)
{
    int port = 0;
    // The system completes TCP connections from the listen queue by itself, but nothing here
    // speaks TLS. The client therefore gets its connection and then waits in the handshake.
    const int listener = LoopbackListener(4, &port);
    ASSERT_GE(listener, 0);
    HttpServer good([](HttpConnection& c) {
        HttpRequest request;
        if (c.readRequest(&request)) {
            c.send(Ok("fine"));
        }
        c.waitPeerClosed();
    }, identity_);
    ASSERT_EQ(QEN_HTTPS_SetSslShakeHandTimeOut(3), 0u);
    // The two limits differ so that the test can tell which one applied: an end after 3 seconds
    // would come from the library, one after 6 from the session.
    constexpr uint32_t kConnectTimeout = 6; // above the library's 3 s
    Session stalled;
    UseTls(stalled);
    ASSERT_EQ(QEN_HTTP_ClientSetConnectTimeout(stalled.handle, kConnectTimeout), QEN_HTTP_OK);
    ASSERT_EQ(stalled.Request("GET", Url(port, "/", true)), QEN_HTTP_OK);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(QEN_HTTP_ClientConnectTo(stalled.handle), QEN_HTTP_OK);
    // The handshake is under way once its first message has arrived (and is never answered).
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    pollfd hello{peer, POLLIN, 0};
    // Bytes to read at this end mean the client has started its handshake, so the second session
    // is sure to run beside it.
    ASSERT_EQ(poll(&hello, 1, kWaitMs), 1);

    Session other;
    UseTls(other);
    ASSERT_TRUE(other.Connect("GET", Url(good.port(), "/", true)));
    ASSERT_EQ(other.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(other.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(other.Body(), "fine");
    // Checked after the good exchange is over: if the stalled session had already failed, the good
    // one might have had to wait for it.
    EXPECT_EQ(stalled.Count(QEN_HTTP_CONNECT_FAIL), 0) << "the good exchange waited for the silent handshake";

    ASSERT_TRUE(stalled.WaitFor(QEN_HTTP_CONNECT_FAIL, 1, 30000)) << ::testing::PrintToString(stalled.States());
    // At least 5500 ms, well above the library's 3 seconds, with half a second of tolerance.
    EXPECT_GE(msSince(t0), kConnectTimeout * 1000 - 500);
    EXPECT_EQ(stalled.Count(QEN_HTTP_CONNECT_SUCCESS), 0);
    // A connect that times out during the TLS handshake is reported as CONNECT_FAIL. The next test
    // shows the other case: one that times out before TCP is established ends in INTERRUPT.
    EXPECT_EQ(stalled.Count(QEN_HTTP_INTERRUPT), 0);
    close(peer);
    close(listener);
}

TEST_F(HttpClient, ConnectThatNeverCompletesEndsWithInterrupt)
{
    // A listener that never accepts, its queue filled: further connects hang unanswered.
    int port = 0;
    const int listener = LoopbackListener(0, &port);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    // Non-blocking, since some of these connects hang just as the session's own will and would
    // otherwise stop the test here. The fillers stay open until the check is done, so that the
    // queue remains full.
    for (int i = 0; i < 4; ++i) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Session session;
    ASSERT_EQ(QEN_HTTP_ClientSetConnectTimeout(session.handle, 1), QEN_HTTP_OK);
    ASSERT_EQ(session.Request("GET", Url(ntohs(address.sin_port))), QEN_HTTP_OK);
    ASSERT_EQ(QEN_HTTP_ClientConnectTo(session.handle), QEN_HTTP_OK);
    // Whether a connect to a full queue hangs depends on the system, so the wait accepts both
    // outcomes and the event that came decides what is checked.
    EXPECT_TRUE(eventually(
        [&] { return session.Count(QEN_HTTP_INTERRUPT) + session.Count(QEN_HTTP_CONNECT_SUCCESS) > 0; }, kWaitMs));
    if (session.Count(QEN_HTTP_CONNECT_SUCCESS) == 0) {
        EXPECT_EQ(session.Count(QEN_HTTP_INTERRUPT), 1);
        EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_FAIL), 0);
    }
    for (int s : fillers) {
        close(s);
    }
    close(listener);
    // Skipping returns from the test, so it comes after the descriptors are closed.
    if (session.Count(QEN_HTTP_CONNECT_SUCCESS) != 0) {
        GTEST_SKIP() << "this system completed the connect to a full listener";
    }
}

TEST_F(HttpClient, StopOfAConnectedSessionRaisesStopSession)
{
    HttpServer server([](HttpConnection& c) { c.waitPeerClosed(); });
    auto session = std::make_unique<Session>();
    ASSERT_TRUE(session->Connect("GET", Url(server.port())));
    EXPECT_EQ(session->Stop(), QEN_HTTP_OK);
    EXPECT_EQ(session->Count(QEN_HTTP_STOP_SESSION), 1);
    // The release follows right after the callback.
    EXPECT_TRUE(eventually([&] { return HTTPINST_CheckHandle(session->handle) == 0; }));
    // A released handle is refused with its own error, so a caller that holds on to it gets an
    // answer instead of reaching another session.
    EXPECT_EQ(QEN_HTTP_ClientSendHead(session->handle), QEN_HTTP_ERR_HANDLE);
    EXPECT_TRUE(eventually([&] { return server.finished() == 1; }));
}

TEST_F(HttpClient, DisconnectThenConnectAgain)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            // The answer names the connection it came over. Counting starts at 0, so "1" is the
            // second connection, the one after the disconnect.
            c.send(Ok(std::to_string(c.index())));
        }
    });
    Session session;
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    EXPECT_EQ(QEN_HTTP_ClientDisconnect(session.handle), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_DISCONNECT));
    // The request line set by Connect is still in force, so connecting again needs no new one.
    ASSERT_EQ(QEN_HTTP_ClientConnectTo(session.handle), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_CONNECT_SUCCESS, 2));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Body(), "1");
    // A close the caller asked for is reported as DISCONNECT; INTERRUPT is kept for ends it did
    // not ask for.
    EXPECT_EQ(session.Count(QEN_HTTP_INTERRUPT), 0);
}

TEST_F(HttpClient, ConnectAgainFromTheCallback)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            c.send(Ok("again " + std::to_string(c.index())));
        }
    });
    Session session([](Session& s, uint32_t state) {
        // The connection is given up by the time this event is raised, so a new connect is
        // accepted from inside the callback. The client must not hold anything there that the
        // connect needs.
        if (state == QEN_HTTP_DISCONNECT) {
            EXPECT_EQ(QEN_HTTP_ClientConnectTo(s.handle), QEN_HTTP_OK);
        }
        if (state == QEN_HTTP_CONNECT_SUCCESS && s.Count(QEN_HTTP_CONNECT_SUCCESS) == 1) {
            EXPECT_EQ(QEN_HTTP_ClientSendHead(s.handle), QEN_HTTP_OK);
        }
    });
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    EXPECT_EQ(QEN_HTTP_ClientDisconnect(session.handle), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Body(), "again 1");
}

// A head written from the callback while the thread is busy: when the thread next looks, the answer is already
// there. The write's SEND_SUCCESS still comes first: a caller that sends a body on SEND_SUCCESS must never take a
// late one for the head of its next request (the body would go out before that head).
TEST_P(HttpClientBoth, SendSuccessOfARequestComesBeforeItsAnswer)
{
    std::atomic<bool> answered{false};
    auto server = Serve([&](HttpConnection& c) {
        HttpRequest request;
        if (c.readRequest(&request)) {
            c.send(Ok("first"));
            answered = true;
        }
        c.waitPeerClosed();
    });
    Session session([&](Session& s, uint32_t state) {
        // As long as the hook stays here, the TCP thread cannot look at the socket. The head is
        // written and its answer arrives meanwhile, so writability and data are waiting together
        // when the hook returns.
        if (state == QEN_HTTP_CONNECT_SUCCESS) {
            EXPECT_EQ(QEN_HTTP_ClientSendHead(s.handle), QEN_HTTP_OK);
            EXPECT_TRUE(eventually([&] { return answered.load(); }));
            // The answer's bytes reach this end of the loopback connection.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    Prepare(session);
    ASSERT_TRUE(session.Connect("GET", UrlFor(*server)));
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Body(), "first");
    const std::vector<uint32_t> states = session.States();
    // If the event is missing, the position equals the number of events and the comparison below
    // fails, so an absent SEND_SUCCESS is caught as well as a late one.
    const auto sent = std::find(states.begin(), states.end(), QEN_HTTP_SEND_SUCCESS) - states.begin();
    const auto complete = std::find(states.begin(), states.end(), QEN_HTTP_RCV_COMPLETE) - states.begin();
    EXPECT_LT(sent, complete) << "SEND_SUCCESS after the answer";
    EXPECT_EQ(session.Count(QEN_HTTP_SEND_SUCCESS), 1);
}

// The next request's line on an open connection leaves the connection as it is: over TLS it is not taken for one
// in its handshake again (which raised a second CONNECT_SUCCESS and held its answers back meanwhile).
TEST_P(HttpClientBoth, ARequestLineOnAnOpenConnectionRaisesNoSecondConnect)
{
    auto server = Serve([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            c.send(Ok("for " + request.target));
        }
    });
    Session session;
    Prepare(session);
    ASSERT_TRUE(session.Connect("GET", UrlFor(*server, "/one")));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    ASSERT_EQ(session.Request("POST", UrlFor(*server, "/two")), QEN_HTTP_OK);
    // The TCP thread's passes run once a second when idle: two of them see the new line.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // The new head raises the engine's counter to 2, which makes Session send the new body from
    // offset 0.
    ASSERT_EQ(session.Send("body"), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE, 2));
    EXPECT_EQ(session.Body(), "for /onefor /two");
    // Still one after two requests with different methods and paths: the connect belongs to the
    // connection, not to the request line.
    EXPECT_EQ(session.Count(QEN_HTTP_CONNECT_SUCCESS), 1);
}

// A writability the session did not ask for (a stale send event of the connection's number, say) is nobody's
// SEND_SUCCESS: a caller would take it for its head's and send the body first.
TEST_P(HttpClientBoth, WritabilityWithNothingWrittenRaisesNoSendSuccess)
{
    auto server = Serve([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            c.send(Ok("answer " + request.body));
        }
    });
    Session session;
    Prepare(session);
    ASSERT_TRUE(session.Connect("POST", UrlFor(*server)));
    // Hands the engine a send event as the TCP client would, but from the test thread. The record
    // lock is held because the record is looked up and used here while the TCP thread may be
    // working on it.
    auto writable = [&] {
        std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
        auto* record = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(session.handle));
        CLIENT_TpfnTCPEvent(HTTP_GetSes(record), HTTP_E_TCP_EVT_Send, record);
    };
    // Before the first request, and after an answered one.
    writable();
    EXPECT_EQ(session.Count(QEN_HTTP_SEND_SUCCESS), 0);
    ASSERT_EQ(session.Send("x"), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(session.Body(), "answer x");
    // Taken after the answer has arrived. The confirmations of a request come before its answer,
    // so the count no longer changes by itself and any increase comes from the extra event.
    const int sends = session.Count(QEN_HTTP_SEND_SUCCESS);
    EXPECT_GE(sends, 1);
    writable();
    EXPECT_EQ(session.Count(QEN_HTTP_SEND_SUCCESS), sends);
}

// Writes that one writability sees all out are confirmed one each: a caller that counts a confirmation per write
// (the head's, then the body's) would otherwise wait for one that never comes.
TEST_P(HttpClientBoth, EachWriteSeenByOneWritabilityIsConfirmed)
{
    // With one piece the head and body make two writes, with three pieces four. The second round
    // shows that the confirmations are counted, not merely raised once for the head and once for
    // the body.
    for (const int pieces : {1, 3}) {
        SCOPED_TRACE(pieces);
        auto server = Serve([](HttpConnection& c) {
            HttpRequest request;
            while (c.readRequest(&request)) {
                c.send(Ok("got " + request.body));
            }
        });
        Session session;
        Prepare(session);
        ASSERT_TRUE(session.Connect("POST", UrlFor(*server)));
        const std::string piece = "ab";
        // The test sends by itself and leaves Session's toSend_ empty, so the callback adds no
        // writes. The length has to be set by hand: 2 bytes for one piece, 6 for three.
        ASSERT_EQ(QEN_HTTP_ClientSetHeader(session.handle, "Content-Length",
                                           std::to_string(piece.size() * pieces).c_str()),
                  QEN_HTTP_OK);
        {
            // The TCP thread's pass waits for this lock: it sees the head and every piece written at once.
            std::lock_guard<std::recursive_mutex> hold(HTTP_RecordLock());
            ASSERT_EQ(QEN_HTTP_ClientSendHead(session.handle), QEN_HTTP_OK);
            for (int i = 0; i < pieces; ++i) {
                uint32_t sent = 0;
                ASSERT_EQ(QEN_HTTP_ClientSendBody(session.handle, reinterpret_cast<const uint8_t*>(piece.data()),
                                                  static_cast<uint32_t>(piece.size()), &sent),
                          QEN_HTTP_OK);
                // Each piece is taken whole. A partial write would need another call, and the
                // number of writes would no longer match the number of confirmations expected.
                ASSERT_EQ(sent, piece.size());
            }
        }
        ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
        EXPECT_TRUE(session.WaitFor(QEN_HTTP_SEND_SUCCESS, 1 + pieces))
            << "confirmations: " << session.Count(QEN_HTTP_SEND_SUCCESS);
        std::string body;
        for (int i = 0; i < pieces; ++i) {
            body += piece;
        }
        EXPECT_EQ(session.Body(), "got " + body);
        // The wait above accepts more than the expected number; this check excludes extra ones.
        EXPECT_EQ(session.Count(QEN_HTTP_SEND_SUCCESS), 1 + pieces);
    }
}

TEST_F(HttpClient, PeerCloseWhileIdleIsAnInterrupt)
{
    // Closes without reading a request, so the end reaches a session that has sent nothing and
    // waits for nothing.
    HttpServer server([](HttpConnection& c) { c.close(); });
    Session session;
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_INTERRUPT));
    ASSERT_TRUE(Released(session));
    EXPECT_EQ(session.Stop(), QEN_HTTP_STOPPED_AT_ONCE);
}

TEST_F(HttpClient, StaleNumberNeverClosesAnotherSessionsConnection)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            c.send(Ok("alive"));
        }
    });
    HttpServer closer([](HttpConnection& c) { c.close(); });
    Session first;
    ASSERT_TRUE(first.Connect("GET", Url(closer.port())));
    ASSERT_TRUE(first.WaitFor(QEN_HTTP_INTERRUPT));
    ASSERT_TRUE(Released(first));
    // The freed number goes to the next connection; the first session must have let go of it.
    Session second;
    ASSERT_TRUE(second.Connect("GET", Url(server.port())));
    // The first session has no connection any more, so the call is refused. If it still held the
    // old number, it would close the connection of the second session, which may have been given
    // the same one.
    EXPECT_EQ(QEN_HTTP_ClientDisconnect(first.handle), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(first.Stop(), QEN_HTTP_STOPPED_AT_ONCE);
    ASSERT_EQ(second.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(second.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_EQ(second.Count(QEN_HTTP_INTERRUPT) + second.Count(QEN_HTTP_DISCONNECT), 0);
}

TEST_F(HttpClient, ThirtyThirdConnectionFailsAtOnce)
{
    // Waits longer than usual, because the early connections must stay open until the last of the
    // sessions has been tried.
    HttpServer server([](HttpConnection& c) { c.waitPeerClosed(30000); });
    std::vector<std::unique_ptr<Session>> sessions;
    for (uint32_t i = 0; i < HTTP_TCP_MAX_SESSIONS; ++i) {
        sessions.push_back(std::make_unique<Session>());
        ASSERT_TRUE(sessions.back()->Connect("GET", Url(server.port()))) << i;
    }
    Session extra;
    ASSERT_EQ(extra.Request("GET", Url(server.port())), QEN_HTTP_OK);
    const auto t0 = std::chrono::steady_clock::now();
    // The refusal comes as the call's result and not as an event. Nothing was connected, so the
    // stop below ends at once.
    EXPECT_EQ(QEN_HTTP_ClientConnectTo(extra.handle), QEN_HTTP_ERR_TCP_SESSION);
    EXPECT_LT(msSince(t0), 5000);
    EXPECT_EQ(extra.Stop(), QEN_HTTP_STOPPED_AT_ONCE);
    // A freed TCP session serves the next connect.
    EXPECT_EQ(sessions.back()->Stop(), QEN_HTTP_OK);
    Session next;
    EXPECT_TRUE(next.Connect("GET", Url(server.port())));
}

TEST_F(HttpClient, ManySessionsAtOnce)
{
    HttpServer server([](HttpConnection& c) {
        HttpRequest request;
        while (c.readRequest(&request)) {
            c.send(Ok("for " + request.target));
        }
    });
    // Below HTTP_TCP_MAX_SESSIONS, so no connect is refused for want of a TCP session.
    constexpr int kSessions = 24;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        // Each session sends its head from its own callback, so the connects and exchanges overlap
        // instead of running one after the other. The differing paths reveal an answer delivered
        // to the wrong session.
        sessions.push_back(std::make_unique<Session>([](Session& s, uint32_t state) {
            if (state == QEN_HTTP_CONNECT_SUCCESS) {
                EXPECT_EQ(QEN_HTTP_ClientSendHead(s.handle), QEN_HTTP_OK);
            }
        }));
        ASSERT_EQ(sessions.back()->Request("GET", Url(server.port(), "/n" + std::to_string(i))), QEN_HTTP_OK);
        ASSERT_EQ(QEN_HTTP_ClientConnectTo(sessions.back()->handle), QEN_HTTP_OK);
    }
    for (int i = 0; i < kSessions; ++i) {
        ASSERT_TRUE(sessions[i]->WaitFor(QEN_HTTP_RCV_COMPLETE)) << i;
        EXPECT_EQ(sessions[i]->Body(), "for /n" + std::to_string(i));
    }
}

// A request is written as head and body apart; with Nagle's algorithm on, the body's last partial segment would
// wait for the server's delayed acknowledgement before leaving. Every connection has it off, plain and over TLS.
TEST_F(HttpClient, ConnectionsSendSmallSegmentsAtOnce)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        HttpServer server([](HttpConnection& c) { c.waitPeerClosed(); }, tls ? identity_ : nullptr);
        Session session;
        if (tls) {
            UseTls(session);
        }
        ASSERT_TRUE(session.Connect("POST", Url(server.port(), "/", tls)));
        const int socket = ClientSocket(session);
        ASSERT_GE(socket, 0);
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        ASSERT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
        // The option is a switch: any nonzero value means that Nagle's algorithm is off.
        EXPECT_NE(noDelay, 0);
    }
}

TEST_F(HttpClient, HeadTheSocketTakesInPartsIsFinished)
{
    HttpServer server([](HttpConnection& c) {
        // A small receive buffer and a late start of reading make the client's socket fill up. Its
        // own send buffer is reduced below for the same purpose.
        int small = 4096;
        setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        HttpRequest request;
        if (c.readRequest(&request)) {
            c.send(Ok(std::to_string(request.headers.size())));
        }
        c.waitPeerClosed();
    });
    Session session;
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    int socket = -1;
    HTTP_TCPGetSocket(static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(session.handle))->ulSes, &socket);
    ASSERT_GE(socket, 0);
    int small = 4096;
    ASSERT_EQ(setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    // Each line is 102 to 104 bytes long, a name of 8 to 10 characters, ": ", 90 characters and
    // CRLF, so the head comes to more than 62000 bytes. Sockets asked for 4096-byte buffers cannot
    // take that in one write, and the client has to go on whenever the socket is writable again.
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(QEN_HTTP_ClientSetHeader(session.handle, ("X-Fill-" + std::to_string(i)).c_str(),
                                           std::string(90, 'f').c_str()),
                  QEN_HTTP_OK);
    }
    ASSERT_EQ(QEN_HTTP_ClientSendHead(session.handle), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    // Host and the 600 headers arrived whole.
    EXPECT_EQ(session.Body(), "601");
    // The head is confirmed once, when all of it is out. A confirmation per part would make a
    // caller send its body into the middle of the head.
    EXPECT_EQ(session.Count(QEN_HTTP_SEND_SUCCESS), 1);
}

TEST_F(HttpClient, RegisteredBufferTakesALargeBodyAndRaisesBufFull)
{
    const std::string big(30000, 'b');
    HttpServer server([&](HttpConnection& c) {
        HttpRequest request;
        if (c.readRequest(&request)) {
            c.send(Ok(big));
        }
        c.waitPeerClosed();
    });
    // The body of 30000 bytes fills these 8000 three times, which makes 24000, and the last 6000
    // are taken at RCV_COMPLETE. Hence at least three BUF_FULL events.
    std::vector<uint8_t> storage(8000);
    std::string collected;
    QEN_HTTP_BUF_S buffer{storage.data(), static_cast<uint32_t>(storage.size()), 0, 0};
    Session session([&](Session& s, uint32_t state) {
        // The count is still 0 while the first NEED_BUF is being handled, so the buffer is
        // registered once. It is passed by address and belongs to the test, which must keep it
        // until the session has stopped; it is declared before the session for that reason.
        if (state == QEN_HTTP_NEED_BUF && s.Count(QEN_HTTP_NEED_BUF) == 0) {
            EXPECT_EQ(QEN_HTTP_ClientRegBuf(s.handle, &buffer), QEN_HTTP_OK);
        }
        if (state == QEN_HTTP_BUF_FULL || state == QEN_HTTP_RCV_COMPLETE) {
            collected.append(reinterpret_cast<const char*>(storage.data()), buffer.ulWritePos);
            // Setting the position back hands the space to the client again. Without it the next
            // data would find no room, and the same bytes would be collected twice.
            buffer.ulWritePos = 0;
        }
    });
    ASSERT_TRUE(session.Connect("GET", Url(server.port())));
    ASSERT_EQ(session.Send(), QEN_HTTP_OK);
    ASSERT_TRUE(session.WaitFor(QEN_HTTP_RCV_COMPLETE));
    EXPECT_GE(session.Count(QEN_HTTP_BUF_FULL), 3);
    EXPECT_EQ(collected, big);
}

// The TCP client takes commands only from inside the process: no datagram socket is open for it.
TEST_F(HttpClient, NoControlSocketOtherProcessesCouldWriteTo)
{
    DIR* fds = opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    int datagramSockets = 0;
    while (dirent* entry = readdir(fds)) {
        // The entries "." and ".." give 0 and drop out with the standard descriptors through the
        // check for numbers above 2.
        int fd = atoi(entry->d_name);
        int type = 0;
        socklen_t length = sizeof type;
        sockaddr_storage address{};
        socklen_t addressLength = sizeof address;
        // Only IPv4 and IPv6 datagram sockets count. Other descriptors fail the SO_TYPE query, and
        // local ones of another family, which other libraries may hold, are left out.
        if (fd > 2 && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 &&
            (address.ss_family == AF_INET || address.ss_family == AF_INET6)) {
            ++datagramSockets;
        }
    }
    closedir(fds);
    EXPECT_EQ(datagramSockets, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, HttpClientBoth, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Https" : "Http");
                         });

TEST(HttpClientStart, InitCountsAndNeedsTheTlsLayer)
{
    // Tests run earlier may have started the TLS layer already, so the refusal without it can only
    // be checked when the count is still 0. Either way the layer is up afterwards.
    if (QEN_HTTPS_GetInitTimes() == 0) {
        EXPECT_EQ(QEN_HTTP_ClientInit(nullptr), QEN_HTTP_ERR_TLS_NOT_INIT);
        ASSERT_EQ(QEN_HTTPS_Init(), 0u);
    }
    const uint32_t before = HTTP_ClientUnInit();
    ASSERT_EQ(QEN_HTTP_ClientInit(nullptr), QEN_HTTP_OK);
    EXPECT_EQ(HTTP_ClientUnInit(), 0u);
    ASSERT_EQ(QEN_HTTP_ClientInit(nullptr), QEN_HTTP_OK);
    QEN_HTTP_ClientUnInit();
    EXPECT_EQ(HTTP_ClientUnInit(), 0u);
    QEN_HTTP_ClientUnInit();
    EXPECT_EQ(HTTP_ClientUnInit(), before);
    // The remaining steps need a client that is stopped: only then does a connect answer
    // QEN_HTTP_ERR_NOT_INIT. Creating a session and setting its request line work without a start.
    if (before == 1u) {
        uint32_t handle = 0;
        ASSERT_EQ(QEN_HTTP_ClientCreat(&handle, [](uint32_t, void*, uint32_t) {}, nullptr), QEN_HTTP_OK);
        ASSERT_EQ(QEN_HTTP_ClientSetRequestLine(handle, "GET", "http://127.0.0.1:1/", "HTTP/1.1"), QEN_HTTP_OK);
        EXPECT_EQ(QEN_HTTP_ClientConnectTo(handle), QEN_HTTP_ERR_NOT_INIT);
        EXPECT_EQ(QEN_HTTP_ClientDisconnect(handle), QEN_HTTP_ERR_NOT_INIT);
        EXPECT_EQ(QEN_HTTP_ClientStop(handle), QEN_HTTP_STOPPED_AT_ONCE);
        // A fresh start after the last stop serves connections again.
        ASSERT_EQ(QEN_HTTP_ClientInit(nullptr), QEN_HTTP_OK);
        HttpServer server([](HttpConnection& c) { c.waitPeerClosed(); });
        Session session;
        EXPECT_TRUE(session.Connect("GET", Url(server.port())));
        // The stop closes every connection without events; a session that lived through it still stops with
        // its event after the next start, and its old number (now another session's) stays open.
        QEN_HTTP_ClientUnInit();
        EXPECT_TRUE(eventually([&] { return server.finished() == 1; }));
        ASSERT_EQ(QEN_HTTP_ClientInit(nullptr), QEN_HTTP_OK);
        Session other;
        EXPECT_TRUE(other.Connect("GET", Url(server.port())));
        EXPECT_EQ(session.Stop(), QEN_HTTP_OK);
        ASSERT_EQ(other.Send(), QEN_HTTP_OK);
        // Still one: stopping the older session did not close the connection of the newer one,
        // although that may use the same number.
        EXPECT_EQ(server.finished(), 1);
        EXPECT_EQ(other.Count(QEN_HTTP_INTERRUPT) + other.Count(QEN_HTTP_STOP_SESSION), 0);
        // Stopped before the last uninit, while its event can still be delivered. Both sessions
        // remember their result, so their destructors do not call the client again.
        other.Stop();
        QEN_HTTP_ClientUnInit();
    }
}

TEST(HttpClientStart, SendBodyKeepsTheDigestCopy)
{
    uint32_t handle = 0;
    ASSERT_EQ(QEN_HTTP_ClientCreat(&handle, [](uint32_t, void*, uint32_t) {}, nullptr), QEN_HTTP_OK);
    // Longer than the copy can hold, so that its limit shows.
    std::vector<uint8_t> body(5000, 'z');
    uint32_t sent = 7;
    // Without a connection nothing is written, but the copy for Digest auth-int is kept.
    EXPECT_EQ(QEN_HTTP_ClientSendBody(handle, body.data(), 5000, nullptr), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientSendBody(handle, body.data(), 5000, &sent), QEN_HTTP_ERR_PARA);
    auto* session = static_cast<HTTP_CLIENT_MODULE_S*>(HTTPINST_GetArg(handle));
    // The recorded length is the 5000 bytes of the body, while the copy ends earlier: index 4094
    // is the last body byte and index 4095 holds a zero. ulBodyCopyLen is therefore no count of
    // the bytes stored.
    EXPECT_EQ(session->ulBodyCopyLen, 5000u);
    EXPECT_EQ(session->pucBodyCopy[4094], 'z');
    EXPECT_EQ(session->pucBodyCopy[4095], 0);
    // An empty body is accepted even with null pointers and no connection, whereas the calls with
    // data above, and the head below, are refused.
    EXPECT_EQ(QEN_HTTP_ClientSendBody(handle, nullptr, 0, nullptr), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientSendHead(handle), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientStop(handle), QEN_HTTP_STOPPED_AT_ONCE);
}

} // namespace
