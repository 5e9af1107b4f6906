// The SCEP client against Debian's scepserver on loopback: the send callback performs the HTTP GET with libcurl,
// the answer goes back through TAMSEC_SCEP_ObjClientHandleResp.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "scep_test_pki.h"
#include "tamsec_osal.h"
#include "tamsec_scep.h"
#include "testkit/http_server.h"
#include "testkit/scep_responder.h"

namespace {

using namespace movra_test;

// Binding with port 0 lets the kernel choose an unused loopback port, and getsockname reads back
// which one. The socket is closed before the return, so the port is not reserved: the caller must
// bind it soon and cope with losing it.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A completed TCP connect means that something is listening on the loopback port. No request is
// sent, and the connection is closed at once.
bool accepting(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// One scepserver with its own CA in a temporary folder.
class ScepServer {
public:
    ScepServer() {
        // counter_ gives each instance in this process its own folder name, and the folder is
        // wiped first because a depot left by an earlier run would already hold a CA.
        dir_ = ScepPki::get().path("scepserver_" + std::to_string(counter_++));
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
        if (std::system(("cd '" + dir_ + "' && scepserver ca -init -depot depot -keySize 2048 >/dev/null 2>&1")
                            .c_str()) != 0) {
            // ready_ stays false and pid_ stays -1, so the fixture reports the failed start and
            // the destructor has no process to end.
            return;
        }
        // The port is free when chosen, but another process (a second copy of the suite) may take it before the
        // server binds it: a server that ended is started again on another.
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            port_ = freePort();
            pid_ = fork();
            // The child sends its output to server.log and then becomes scepserver. The arguments
            // fix the challenge password to "secret", which the enrolment tests must send.
            if (pid_ == 0) {
                const std::string depot = dir_ + "/depot";
                const std::string port = std::to_string(port_);
                const std::string log = dir_ + "/server.log";
                FILE* out = std::freopen(log.c_str(), "w", stdout);
                (void)out;
                // freopen has moved only stdout; stderr is pointed at the same file so that the
                // server's messages do not mix with the test output.
                dup2(fileno(stdout), fileno(stderr));
                execlp("scepserver", "scepserver", "-depot", depot.c_str(), "-port", port.c_str(), "-challenge",
                       "secret", static_cast<char*>(nullptr));
                // Reached only if execlp fails. _exit ends the child without running the exit
                // handlers and stdio flushes inherited from the test process; the parent then sees
                // an ended child and goes on to the next attempt.
                _exit(127);
            }
            // Until it listens or ends; its start takes seconds on a loaded machine.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The port is probed before the clock is read, so ready_ holds the result of the
            // latest probe when the loop ends.
            while (!(ready_ = accepting(port_)) && std::chrono::steady_clock::now() < until) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    // waitpid has reaped the child, so its number may be given to another process.
                    // Setting -1 keeps the code below and the destructor from signalling it.
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // The child is alive but did not listen within 60 seconds. It is ended and reaped
            // here, since the next attempt overwrites pid_ and would leave it running.
            if (!ready_ && pid_ > 0) {
                kill(pid_, SIGTERM);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
    }
    ~ScepServer() {
        // The check matters: kill with -1 would signal every process the user may signal. Waiting
        // after SIGTERM leaves no zombie behind.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::string caPem() const { return dir_ + "/depot/ca.pem"; }

private:
    static inline int counter_ = 0;
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// State passed between the send callback and the test. The test sets port, curlSend fills in id,
// body and contentType, and the test then hands those three to the library. tamper is read only by
// answer() in the fixture.
struct Exchange {
    int port = 0;
    uint32_t id = 0;
    std::string body;
    std::string contentType;
    bool tamper = false;
};

// libcurl may deliver one body in several pieces, so each is appended. Returning anything other
// than the number of bytes offered would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The transport: GET http://127.0.0.1:<port>/scep?... for the library's "/pkiclient.exe?..." text.
int32_t curlSend(void* userData, uint32_t requestId, const char* text, uint32_t length, uint32_t,
                 TAMSEC_SCEP_TRANSPORT_S*) {
    auto* exchange = static_cast<Exchange*>(userData);
    std::string target(text, length);
    const std::string prefix = "/pkiclient.exe";
    // rfind with position 0 can match only at the start, so this is a prefix test.
    // "/pkiclient.exe?operation=GetCACert" becomes "/scep?operation=GetCACert"; a text without the
    // prefix is sent as it is.
    if (target.rfind(prefix, 0) == 0) {
        target = "/scep" + target.substr(prefix.size());
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return -1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(exchange->port) + target;
    // collect only appends and the same Exchange serves several requests, so the previous answer
    // has to go first.
    exchange->body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange->body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // The transfer is synchronous: when this callback returns, the complete answer is already in
    // the Exchange and the test can pass it on without waiting.
    const CURLcode r = curl_easy_perform(curl);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    // The string belongs to the curl handle and is null when the answer had no Content-Type, so it
    // is copied before curl_easy_cleanup.
    exchange->contentType = type == nullptr ? "" : type;
    // Parameters are cut off so that the library gets the bare media type: "text/plain;
    // charset=utf-8" becomes "text/plain".
    const size_t semicolon = exchange->contentType.find(';');
    if (semicolon != std::string::npos) {
        exchange->contentType.resize(semicolon);
    }
    curl_easy_cleanup(curl);
    exchange->id = requestId;
    // Only transport errors give -1. CURLOPT_FAILONERROR is not set, so an HTTP error status still
    // counts as sent and its body is left for the library to judge.
    return r == CURLE_OK ? 0 : -1;
}

// One server is started for the whole suite because creating its CA and starting it is slow, while
// each test gets its own library object, Exchange and request ids. A test makes a request through
// the library, which calls curlSend, and then passes the stored answer back with answer().
class ScepServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::system("command -v scepserver >/dev/null 2>&1") != 0) {
            // server_ stays null, which SetUp turns into a skip. A server that is installed but
            // does not start is a failure instead.
            return;
        }
        server_ = new ScepServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (server_ == nullptr) {
            GTEST_SKIP() << "scepserver is not installed (scripts/install-deps installs the scep package)";
        }
        ASSERT_TRUE(server_->ready()) << "scepserver did not start";
        ASSERT_EQ(TAMSEC_SCEP_Library_Init(), 0);
        exchange.port = server_->port();
        object = TAMSEC_SCEP_ObjNew(&transport);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when object may still be null.
        if (object != nullptr) {
            TAMSEC_SCEP_ObjFree(object);
        }
    }

    // Gives the last HTTP answer to the library under the id that curlSend recorded, and returns
    // the library's result. The change for tamper is made in a copy, so exchange.body stays as
    // received.
    int32_t answer(TAMSEC_SCEP_RESP_S* response) {
        std::string body = exchange.body;
        // The size check keeps the index in range. XOR with a nonzero value is certain to change
        // the byte, here the 30th from the end; in a 100-byte body that is index 70.
        if (exchange.tamper && body.size() > 40) {
            body[body.size() - 30] = static_cast<char>(body[body.size() - 30] ^ 0x5A);
        }
        return TAMSEC_SCEP_ObjClientHandleResp(object, exchange.id, reinterpret_cast<const uint8_t*>(body.data()),
                                               static_cast<uint32_t>(body.size()), exchange.contentType.c_str(),
                                               response);
    }

    // GetCACert accepted by the SHA-1 fingerprint of the server's CA; the CA is loaded into the object.
    void loadServerCa() {
        // The CA is taken from the server's own depot, not from the network, so the fingerprint is
        // an independent reference for the certificate that arrives over HTTP.
        ASSERT_TRUE(ScepPki::get().run("openssl x509 -in '" + server_->caPem() + "' -outform DER -out srvca.der"));
        Bytes der = readFile(ScepPki::get().path("srvca.der"));
        uint32_t used = 0;
        Cert ca(X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used));
        ASSERT_NE(ca, nullptr);
        uint32_t length = 0;
        uint8_t* sha1 = X509_genCertFingerPrint(ca.get(), CID_SHA1, &length);
        TAMSEC_SCEP_FINGERPRINT_S fp{};
        // length is 20 for SHA-1. The structure keeps its own copy, so the buffer from
        // X509_genCertFingerPrint can be released right after.
        std::memcpy(fp.aucFingerPrint, sha1, length);
        fp.uiLength = length;
        tamsec_free(sha1);
        // The fingerprint has to be in the object before the answer is handled: without it the
        // same answer is refused, as CaCertificateNeedsFingerprintOrApproval shows.
        ASSERT_EQ(TAMSEC_SCEP_ObjSetFingerPrint(object, &fp), 0);
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object, nextId, nullptr, 0), 0);
        TAMSEC_SCEP_RESP_S response{};
        ASSERT_EQ(answer(&response), 0) << ::testing::PrintToString(ringValues());
        ASSERT_EQ(response.respKind, TAMSEC_SCEP_RESP_CA_CERT);
        auto* record = static_cast<TAMSEC_SCEP_CA_RESP_S*>(response.data);
        // The certificate belongs to the response record, so it is loaded into the object before
        // TAMSEC_SCEP_FreeRespMsg releases that record.
        TAMSEC_SCEP_CA_RA_CERTS_S input{nullptr, record->caCert};
        ASSERT_EQ(TAMSEC_SCEP_ObjLoadCARACert(object, &input), 0) << ::testing::PrintToString(ringValues());
        TAMSEC_SCEP_FreeRespMsg(response.respKind, response.data);
        ++nextId;
    }

    // Subjects must differ between enrolments: the server refuses a second certificate of a name.
    int32_t enrol(const char* challenge, TAMSEC_SCEP_RESP_S* response, const char* subjectOf = "client") {
        ScepPki& pki = ScepPki::get();
        Cert client = pki.cert("client");
        Key clientKey = pki.key("client");
        EXPECT_EQ(TAMSEC_SCEP_ObjLoadClientCertKey(object, client.get(), clientKey.get()), 0);
        // The certificate is requested for the "req" key, which is separate from the "client" key
        // pair loaded into the object above. Tests must therefore compare the issued certificate
        // with "req".
        Key reqKey = pki.key("req");
        Cert subject = pki.cert(subjectOf);
        TAMSEC_SCEP_ENROLL_REQ_S input{};
        input.subject = X509_getSubjectName(subject.get());
        input.publicKey = reqKey.get();
        input.privateKey = reqKey.get();
        input.challengePassword = reinterpret_cast<const uint8_t*>(challenge);
        // The length leaves out the terminating zero: 6 for "secret".
        input.challengePasswordLength = static_cast<uint32_t>(std::strlen(challenge));
        TAMSEC_SCEP_ENROLL_CERT_OBJ_S* enrolment = nullptr;
        PKCS10_REQ_S* request = nullptr;
        // curlSend runs inside this call, so on success the server's answer is already in exchange
        // when it returns.
        const int32_t sent = TAMSEC_SCEP_ObjClientDoEnrollCertReq(object, nextId++, &input, &enrolment, &request);
        EXPECT_EQ(sent, 0) << ::testing::PrintToString(ringValues());
        if (sent != 0) {
            // A value of its own for a request that never went out. Tests expecting a refused
            // answer compare with -1, so they cannot pass because sending failed.
            return -2;
        }
        // Both objects are the caller's to free. The answer is matched by request id and needs
        // neither of them.
        TAMSEC_SCEP_freeEnrollCertObj(enrolment);
        PKCS10_freeCertReq(request);
        return answer(response);
    }

    static inline ScepServer* server_ = nullptr;
    Exchange exchange;
    // Holds the address of this fixture's exchange, which reaches curlSend as userData.
    TAMSEC_SCEP_TRANSPORT_S transport{0, &exchange, curlSend};
    TAMSEC_SCEP_OBJ_S* object = nullptr;
    // gtest builds a new fixture for each test, so the ids start again from here every time.
    uint32_t nextId = 700000;
};

TEST_F(ScepServerTest, CapabilitiesOfTheServer) {
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object, nextId, nullptr, 0), 0);
    TAMSEC_SCEP_RESP_S response{};
    ASSERT_EQ(answer(&response), 0);
    EXPECT_EQ(response.respKind, TAMSEC_SCEP_RESP_CA_CAPS);
    // Renewal, SHA-1, SHA-256, DES3 and POSTPKIOperation, one per line.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(response.data), 94U);
}

TEST_F(ScepServerTest, CaCertificateNeedsFingerprintOrApproval) {
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCAReq(object, nextId, nullptr, 0), 0);
    TAMSEC_SCEP_RESP_S response{};
    // No fingerprint has been set, so the certificate is not accepted. The complete error list is
    // compared below, in order.
    EXPECT_EQ(answer(&response), -1);
    EXPECT_EQ(ringValues(), (std::vector<uint32_t>{errValue(29, 56037), errValue(29, 56038), errValue(27, 56033)}));
    // nextId has not moved, so this repeats the request under the id that was just refused. It
    // must now succeed, which shows that the refusal leaves the object and the id usable.
    loadServerCa();
}

TEST_F(ScepServerTest, EnrolmentIssuesACertificateVerifiedByTheCa) {
    loadServerCa();
    // The same object enrols twice, changing the digest between the rounds. Each round takes
    // another certificate's subject because the server refuses a repeated name.
    for (uint32_t digest : {uint32_t{CID_SHA1}, uint32_t{CID_SHA256}}) {
        SCOPED_TRACE(digest);
        ASSERT_EQ(TAMSEC_SCEP_ObjSetAlgo(object, digest, CID_DES_EDE3_CBC), 0);
        TAMSEC_SCEP_RESP_S response{};
        ASSERT_EQ(enrol("secret", &response, digest == CID_SHA1 ? "leaf" : "nextca"), 0)
            << ::testing::PrintToString(ringValues());
        ASSERT_EQ(response.respKind, TAMSEC_SCEP_RESP_CERT);
        auto* issued = static_cast<X509_CERT_S*>(response.data);
        // object->caCert is the CA put there by loadServerCa, so the signature is checked against
        // the certificate accepted by fingerprint. Both checks return 0 on success.
        Key caPub(X509_extractPublicKey(object->caCert));
        EXPECT_EQ(X509_verifySignature(issued, caPub.get()), 0U);
        Key reqKey = ScepPki::get().key("req");
        EXPECT_EQ(X509_checkPrivateKey(issued, reqKey.get()), 0U);
        TAMSEC_SCEP_FreeRespMsg(response.respKind, response.data);
    }
}

TEST_F(ScepServerTest, WrongChallengeIsRefusedWithBadRequest) {
    loadServerCa();
    ASSERT_EQ(TAMSEC_SCEP_ObjSetAlgo(object, CID_SHA256, CID_DES_EDE3_CBC), 0);
    TAMSEC_SCEP_RESP_S response{};
    // -1 comes from handling the answer; a request that was not sent would give -2.
    EXPECT_EQ(enrol("wrong", &response), -1);
    EXPECT_EQ(ringValues().back(), errValue(66, 56085));
    // The reason is filled in although the call fails. respKind stays 0, so there is no response
    // data to free.
    EXPECT_EQ(response.failInfo, SCEP_FAIL_BADREQUEST);
    EXPECT_EQ(response.respKind, 0U);
}

TEST_F(ScepServerTest, TamperedAnswerIsRefused) {
    loadServerCa();
    ASSERT_EQ(TAMSEC_SCEP_ObjSetAlgo(object, CID_SHA256, CID_DES_EDE3_CBC), 0);
    // Set only after loadServerCa, so the CA certificate arrives unchanged and just the enrolment
    // answer is altered.
    exchange.tamper = true;
    TAMSEC_SCEP_RESP_S response{};
    EXPECT_EQ(enrol("secret", &response), -1);
    EXPECT_EQ(response.respKind, 0U);
    EXPECT_EQ(response.data, nullptr);
    // Which check fails depends on the byte that was hit, so the test asks only that some error
    // was recorded.
    EXPECT_FALSE(ringValues().empty());
}

// The responder fixture served over loopback HTTP by the testkit server: the same transport as with scepserver.
TEST(ScepResponderOverHttp, CapabilitiesAndEnrolmentOverLoopback) {
    ScepPki& pki = ScepPki::get();
    Cert ca = pki.cert("ca");
    Key caKey = pki.key("ca");
    Cert client = pki.cert("client");
    Key clientKey = pki.key("client");
    velkaro::testkit::ScepResponder responder(pki.dir(), "ca", ca.get(), caKey.get());
    // Taken around responder.answer only, so requests on different connections reach the responder
    // one at a time while sending happens outside the lock.
    std::mutex lock;
    velkaro::testkit::HttpServer server([&](velkaro::testkit::HttpConnection& connection) {
        velkaro::testkit::HttpRequest request;
        // One connection may carry several requests; the loop ends when readRequest finds no more.
        // Content-Length is therefore needed, as the end of the body is not marked by closing.
        while (connection.readRequest(&request)) {
            velkaro::testkit::ScepAnswer answer;
            {
                std::lock_guard<std::mutex> guard(lock);
                answer = responder.answer(request.target);
            }
            connection.send("HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType +
                            "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body);
        }
    });
    ASSERT_EQ(TAMSEC_SCEP_Library_Init(), 0);
    Exchange exchange;
    exchange.port = server.port();
    TAMSEC_SCEP_TRANSPORT_S transport{0, &exchange, curlSend};
    TAMSEC_SCEP_OBJ_S* object = TAMSEC_SCEP_ObjNew(&transport);
    ASSERT_NE(object, nullptr);
    auto handle = [&](TAMSEC_SCEP_RESP_S* response) {
        return TAMSEC_SCEP_ObjClientHandleResp(object, exchange.id,
                                               reinterpret_cast<const uint8_t*>(exchange.body.data()),
                                               static_cast<uint32_t>(exchange.body.size()),
                                               exchange.contentType.c_str(), response);
    };
    ASSERT_EQ(TAMSEC_SCEP_ObjClientDoGetCACapsReq(object, 810001, nullptr, 0), 0);
    TAMSEC_SCEP_RESP_S caps{};
    ASSERT_EQ(handle(&caps), 0);
    // Again a number in the pointer field: 81 is 64+16+1.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(caps.data), 81U);
    ASSERT_EQ(TAMSEC_SCEP_ObjSetAlgo(object, CID_SHA1, CID_DES_EDE3_CBC), 0);
    ASSERT_EQ(TAMSEC_SCEP_ObjLoadClientCertKey(object, client.get(), clientKey.get()), 0);
    TAMSEC_SCEP_CA_RA_CERTS_S cas{nullptr, ca.get()};
    ASSERT_EQ(TAMSEC_SCEP_ObjLoadCARACert(object, &cas), 0);
    Key reqKey = pki.key("req");
    // The subject asked for in PrintableString; the CA writes it back as it is, or in UTF8String: either way the
    // issued certificate names the subject that was asked for.
    X509_DN_ENTRY_S entries[] = {{CID_AT_COUNTRYNAME, "DE", X509_STRING_PRINTABLE},
                                 {CID_AT_ORGANIZATIONNAME, "Velkaro Test", X509_STRING_PRINTABLE},
                                 {CID_AT_COMMONNAME, "room7", X509_STRING_PRINTABLE}};
    SEC_NAME_S* asked = X509_createDN(3, entries);
    ASSERT_NE(asked, nullptr);
    uint32_t id = 810002;
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF8String names" : "names as requested");
        responder.setUtf8Names(utf8);
        // The challenge fields stay zero: this enrolment carries no password, unlike those sent to
        // scepserver.
        TAMSEC_SCEP_ENROLL_REQ_S input{};
        input.subject = asked;
        input.publicKey = reqKey.get();
        input.privateKey = reqKey.get();
        TAMSEC_SCEP_ENROLL_CERT_OBJ_S* enrolment = nullptr;
        PKCS10_REQ_S* request = nullptr;
        ASSERT_EQ(TAMSEC_SCEP_ObjClientDoEnrollCertReq(object, id++, &input, &enrolment, &request), 0);
        TAMSEC_SCEP_RESP_S issued{};
        EXPECT_EQ(handle(&issued), 0) << ::testing::PrintToString(ringValues());
        ASSERT_EQ(issued.respKind, TAMSEC_SCEP_RESP_CERT);
        SEC_NAME_S* subject = X509_getSubjectName(static_cast<X509_CERT_S*>(issued.data));
        uint32_t type = 0;
        ASSERT_NE(X509_getAttrFromName(CID_AT_COMMONNAME, subject, &type), nullptr);
        // Proves that the CA really changed the string type in the second round; otherwise the
        // name comparison below would only compare identical encodings.
        EXPECT_EQ(type, utf8 ? X509_STRING_UTF8 : X509_STRING_PRINTABLE);
        EXPECT_EQ(X509_compareName(subject, asked), 0U);
        TAMSEC_SCEP_FreeRespMsg(issued.respKind, issued.data);
        TAMSEC_SCEP_freeEnrollCertObj(enrolment);
        PKCS10_freeCertReq(request);
    }
    // Freed only after the loop, since both rounds use the name as the subject and for the
    // comparison.
    X509_freeName(asked);
    TAMSEC_SCEP_ObjFree(object);
    // A full run makes three requests, one for the capabilities and two enrolments, so two is a
    // lower bound.
    EXPECT_GE(server.requests().size(), 2U);
}

}  // namespace
