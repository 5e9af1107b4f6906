// The fake access server: look-up answers and probe answers by script, over the testkit's TLS HTTP server.
#include "testkit/fake_access_server.h"

#include <chrono>
#include <thread>

namespace velkaro::testkit {

const char FakeAccessServer::kLookupPath[] = "/yelt/wireless-projection-code/getterminalinfo";

FakeAccessServer::FakeAccessServer(const TlsIdentity& identity, const std::string& address, int port)
    : server_([this](HttpConnection& c) { serve(c); }, &identity, nullptr, address, port) {}

void FakeAccessServer::setLookupAnswer(int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    lookupStatus_ = status;
    lookupBody_ = body;
}

void FakeAccessServer::setProbeDelays(const std::vector<int>& delays) {
    std::lock_guard<std::mutex> lock(mutex_);
    delays_ = delays;
}

void FakeAccessServer::serve(HttpConnection& c) {
    HttpRequest request;
    while (c.readRequest(&request)) {
        int status = 200;
        std::string body;
        if (request.method == "GET" && request.target.rfind(kLookupPath, 0) == 0) {
            ++lookups_;
            const int delay = lookupDelay_.load();
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            std::lock_guard<std::mutex> lock(mutex_);
            status = lookupStatus_;
            body = lookupBody_;
        } else {
            int n = probes_++;
            int delay = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (static_cast<size_t>(n) < delays_.size()) delay = delays_[static_cast<size_t>(n)];
            }
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            status = probeStatus_.load();
        }
        std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: text/plain\r\n" +
                            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (!c.send(reply)) return;
    }
}

}  // namespace velkaro::testkit
