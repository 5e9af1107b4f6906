#pragma once
// Shared set-up of the resolver tests: a loopback DNS server, a resolver configuration and cache folder in a
// temporary folder, a settable clock and a captured log.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "qen_netb_dns.h"
#include "testkit/fakedns.h"
#include "testkit/tempdir.h"

namespace dnstest {

using velkaro::testkit::DnsRecord;
using velkaro::testkit::DnsReply;
using velkaro::testkit::FakeDnsServer;

inline std::atomic<uint32_t> g_now{1700000000};
inline uint32_t fakeNow() { return g_now.load(); }

inline std::mutex g_logMutex;
inline std::vector<std::string> g_log;
inline void captureLog(const char* text) {
    std::lock_guard<std::mutex> hold(g_logMutex);
    g_log.emplace_back(text);
}

inline DnsRecord rec(const std::string& name, uint16_t type, std::vector<uint8_t> data, uint32_t ttl = 300) {
    DnsRecord r;
    r.name = name;
    r.type = type;
    r.ttl = ttl;
    r.data = std::move(data);
    return r;
}

inline DnsReply answer(std::vector<DnsRecord> answers, std::vector<DnsRecord> additional = {}) {
    DnsReply reply;
    reply.answers = std::move(answers);
    reply.additional = std::move(additional);
    return reply;
}

inline std::string text(const QEN_NETB_IP_ADDR& addr) {
    char buffer[64] = {};
    if (addr.ulType == 0) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr.uHost.ulIPv4);
        snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    } else {
        static const char* hex = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 16; ++i) {
            s += hex[addr.uHost.aucIPv6[i] >> 4];
            s += hex[addr.uHost.aucIPv6[i] & 15];
        }
        return "v6:" + s;
    }
    return buffer;
}

// One asynchronous A/AAAA result, waited for.
struct AddrResult {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    uint32_t rc = 0xFFFFFFFF;
    std::vector<std::string> addrs;
    std::vector<uint32_t> types;
    std::string name;

    static void callback(uint32_t rc, const char* name, QEN_NETB_IP_ADDR* ip, uint32_t count, void* user) {
        auto* self = static_cast<AddrResult*>(user);
        std::lock_guard<std::mutex> hold(self->mutex);
        ++self->calls;
        self->rc = rc;
        self->name = name;
        for (uint32_t i = 0; i < count; ++i) {
            self->addrs.push_back(text(ip[i]));
            self->types.push_back(ip[i].ulType);
        }
        self->cv.notify_all();
    }
    bool wait(int ms = 10000) {
        std::unique_lock<std::mutex> hold(mutex);
        return cv.wait_for(hold, std::chrono::milliseconds(ms), [&] { return calls > 0; });
    }
};

class DnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kelto_dns_set_clock(fakeNow);
        QEN_NETB_DnsRegisterLogFunc(captureLog);
        QEN_NETB_DnsSetLogLevel(4);
        {
            std::lock_guard<std::mutex> hold(g_logMutex);
            g_log.clear();
        }
        ASSERT_EQ(kelto_dns_set_file_paths(resolv().c_str(), dir.path().c_str()), 0u);
        kelto_dns_set_server_port(server.port());
        writeResolv("nameserver 127.0.0.1\n");
        QEN_NETB_DnsCleanBuffer();
    }
    void TearDown() override {
        QEN_NETB_DnsCleanBuffer();
        kelto_dns_set_clock(nullptr);
        kelto_dns_set_server_port(0);
        QEN_NETB_DnsRegisterLogFunc(nullptr);
    }
    std::string resolv() const { return dir.file("resolv.conf"); }
    void writeResolv(const std::string& content) { ASSERT_TRUE(velkaro::testkit::writeFile(resolv(), content)); }

    // A blocking look-up through the asynchronous call with a time-out of its own.
    uint32_t lookUp(const char* name, uint32_t type, AddrResult* result, int32_t timeout = 2) {
        const uint32_t rc = QEN_NETB_DnsGetIpByAsynResolve(name, type, timeout, AddrResult::callback, result);
        if (rc != 0) return rc;
        EXPECT_TRUE(result->wait());
        return result->rc;
    }

    velkaro::testkit::TempDir dir;
    FakeDnsServer server;
};

}  // namespace dnstest
