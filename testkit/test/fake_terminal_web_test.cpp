// The fake terminal's web interface keeps one record of what it received: a test that waited for a request by its
// count finds it among the actions at once.
#include "testkit/fake_terminal_web.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testkit/tempdir.h"
#include "testkit/tls_server.h"

namespace velkaro::testkit {
namespace {

// A TLS connection to a loopback port that writes requests and never reads the answers.
class Writer {
public:
    explicit Writer(int port) : ctx_(SSL_CTX_new(TLS_client_method())) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (ctx_ == nullptr || fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        ok_ = SSL_connect(ssl_) == 1;
    }
    ~Writer() {
        if (ssl_ != nullptr) SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    bool ok() const { return ok_; }
    bool post(const std::string& action) {
        const std::string body = "{}";
        const std::string request = "POST /action.cgi?ActionID=" + action + " HTTP/1.1\r\nHost: terminal\r\n" +
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return SSL_write(ssl_, request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size());
    }

private:
    SSL_CTX* ctx_;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool ok_ = false;
};

TEST(FakeTerminalWebRecord, ARequestCountedIsAmongTheActionsAtOnce) {
    TempDir pkiDir;
    TlsTestPki pki(pkiDir.path());
    const TlsIdentity identity = pki.issue("terminal", {"localhost"}, {"127.0.0.1"});
    FakeTerminalWeb terminal(identity, FakeTerminalWebConfig{});
    Writer writer(terminal.port());
    ASSERT_TRUE(writer.ok());
    // A reader of the actions beside the test keeps the terminal's lock busy, as a loaded machine holds up its
    // serving thread: a second record written after the count would be caught behind it.
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        while (reading) terminal.actions();
    });
    const char* names[] = {"WEB_OpenMicAPI", "WEB_CloseMicAPI", "WEB_GetMailboxDataAPI"};
    constexpr int kRequests = 300;
    int behind = 0;
    for (int i = 0; i < kRequests; ++i) {
        const std::string action = names[i % 3];
        const int n = i / 3 + 1;
        ASSERT_TRUE(writer.post(action));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (terminal.count(action) < n) ASSERT_LT(std::chrono::steady_clock::now(), end) << action;
        const auto actions = terminal.actions();
        behind += actions.size() != static_cast<size_t>(i + 1) || actions.back() != action ? 1 : 0;
    }
    reading = false;
    reader.join();
    EXPECT_EQ(0, behind) << "of " << kRequests << " requests, found behind their count";
    EXPECT_EQ(static_cast<size_t>(kRequests), terminal.actions().size());
}

}  // namespace
}  // namespace velkaro::testkit
