#pragma once
// A fake access server on loopback over TLS: answers the projection-code look-up
// (GET /yelt/wireless-projection-code/getterminalinfo) with the status and body the test sets (by default those of
// a code it does not know), and every POST (a reachability probe) with the probe status, the first probes after
// the delays the test sets. Link velkaro_testkit_tls.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/http_server.h"

namespace velkaro::testkit {

class FakeAccessServer {
public:
    // Listens on the loopback address (IPv4 text) and the port given (0: a free one).
    explicit FakeAccessServer(const TlsIdentity& identity, const std::string& address = "127.0.0.1", int port = 0);
    FakeAccessServer(const FakeAccessServer&) = delete;
    FakeAccessServer& operator=(const FakeAccessServer&) = delete;

    int port() const { return server_.port(); }
    void setLookupAnswer(int status, const std::string& body);
    // A slow server: each look-up waits ms milliseconds before it is answered.
    void setLookupDelay(int ms) { lookupDelay_ = ms; }
    void setProbeStatus(int status) { probeStatus_ = status; }
    // The n-th probe (from 0) waits delays[n] milliseconds before it is answered.
    void setProbeDelays(const std::vector<int>& delays);
    // Every request read so far.
    std::vector<HttpRequest> requests() const { return server_.requests(); }
    int lookups() const { return lookups_.load(); }
    int probes() const { return probes_.load(); }

    static const char kLookupPath[];
    // The answer to a code the server does not know: it answered, and found nothing.
    static constexpr const char* kUnknownCodeAnswer = "resultCode=602070001&numRemainingAttempts=5";

private:
    void serve(HttpConnection& c);

    mutable std::mutex mutex_;
    int lookupStatus_ = 200;
    // Until a test sets another: what an access server answers for a code it does not know.
    std::string lookupBody_ = kUnknownCodeAnswer;
    std::vector<int> delays_;
    std::atomic<int> probeStatus_{200};
    std::atomic<int> lookupDelay_{0};
    std::atomic<int> lookups_{0};
    std::atomic<int> probes_{0};
    HttpServer server_;  // last: its threads use the fields above
};

}  // namespace velkaro::testkit
