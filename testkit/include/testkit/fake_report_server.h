#pragma once
// A loopback report server (plain HTTP, or HTTPS with a certificate of the test PKI). It answers "run.action",
// "apply.action" and "upload.action" as the real service does, records every request, and deciphers every value
// of an uploaded document with OpenSSL: the report key from the SerialKey under the SHA-256 of the serial it issued.
// Link velkaro_testkit_tls.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/tls_server.h"

namespace velkaro::testkit {

struct FakeRequest {
    std::string path;
    std::string contentType;
    bool hasExpect = false;
    std::string body;
};

struct FakeReply {
    int status = 200;
    std::string body;
    std::string location;
    // Holds the connection without answering until the server stops.
    bool stall = false;
};

// One upload as the server read it: the key items in clear and every enciphered value deciphered, in document
// order (element name, value).
struct FakeUpload {
    std::string serialKey;
    std::string guid;
    std::string serial;
    std::string iv;
    std::string key;
    std::vector<std::pair<std::string, std::string>> values;
    // Every enciphered text had the form the client must send (upper-case hex, "00" last, whole blocks).
    bool wellFormed = true;
    std::string archive;
};

class FakeReportServer {
public:
    // Plain HTTP when identity is null.
    explicit FakeReportServer(const velkaro::testkit::TlsIdentity* identity = nullptr);
    ~FakeReportServer();
    FakeReportServer(const FakeReportServer&) = delete;
    FakeReportServer& operator=(const FakeReportServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string address() const;

    // Replaces the answer to a path (e.g. "/crashdesk/upload/upload.action"); the request is still recorded and,
    // for an upload, still deciphered.
    void override(const std::string& path, std::function<FakeReply(const FakeRequest&)> reply);
    // Guids the server already holds: their serial request is answered "CRASHDESK_SERIAL_KEY_EXIST_GUID".
    void holdGuid(const std::string& guid);
    // The serial issued to the next serial request (else "SERIAL-<n>").
    void issueSerial(const std::string& serial);

    std::vector<FakeRequest> requests() const;
    std::vector<FakeUpload> uploads() const;
    int count(const std::string& path) const;

    // The answer text as the service sends it: Base64 of the document with these children of the root.
    static std::string answer(const std::vector<std::pair<std::string, std::string>>& children);
    static std::string base64(const std::string& bytes);
    // A plain answer with this status and body.
    static FakeReply reply(int status, const std::string& body = "");
    static std::string unbase64(const std::string& text);
    // 3DES-CBC decipher without padding (OpenSSL), as the service does.
    static std::string decipher(const std::string& bytes, const std::string& key, const std::string& iv);

private:
    void acceptLoop();
    void serve(int fd);
    FakeReply respond(const FakeRequest& request);
    FakeUpload readUpload(const std::string& body);

    void* ctx_ = nullptr;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::function<FakeReply(const FakeRequest&)>> overrides_;
    std::map<std::string, std::string> serials_;
    std::vector<std::string> held_;
    std::vector<FakeRequest> requests_;
    std::vector<FakeUpload> uploads_;
    int nextSerial_ = 0;
    std::string chosenSerial_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace velkaro::testkit
