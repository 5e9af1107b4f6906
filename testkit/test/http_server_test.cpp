// The scripted HTTP server's start: a port or address it cannot have is an exception that leaves nothing behind.
#include "testkit/http_server.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "testkit/tempdir.h"
#include "testkit/tls_server.h"

namespace velkaro::testkit {
namespace {

size_t OpenDescriptors() {
    size_t n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

// The TLS context a refused server made is freed as well (the leak check sees it at exit).
TEST(HttpServerStart, RefusedListenKeepsNoDescriptorOrContext) {
    TempDir pkiDir;
    TlsTestPki pki(pkiDir.path());
    const TlsIdentity identity = pki.issue("terminal", {"localhost"}, {"127.0.0.1"});
    const HttpServer taken([](HttpConnection&) {}, &identity);
    const struct {
        const char* name;
        const char* address;
        int port;
    } cases[] = {
        {"port in use", "127.0.0.1", taken.port()},
        {"not an address", "127.0.0.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = OpenDescriptors();
        for (const TlsIdentity* tls : {static_cast<const TlsIdentity*>(nullptr), &identity}) {
            EXPECT_THROW(HttpServer([](HttpConnection&) {}, tls, nullptr, c.address, c.port), std::runtime_error);
        }
        EXPECT_EQ(before, OpenDescriptors());
    }
}

}  // namespace
}  // namespace velkaro::testkit
