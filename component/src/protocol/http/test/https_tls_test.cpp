// The TLS part of the HTTPS client: parameter sets, the tables and the socket wrappers, against the loopback TLS
// server of testkit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qen_http_client.h"
#include "qen_https.h"
#include "sec_list.h"
#include "sec_pki_file.h"
#include "tamsec_osal.h"
#include "testkit/tempdir.h"
#include "testkit/tls_server.h"
#include "testkit/tls_terms_offer.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::TlsIdentity;
using velkaro::testkit::TlsServer;
using velkaro::testkit::TlsServerOptions;
using velkaro::testkit::TlsTestPki;

// Guards g_log: collect, logged and SetUp take this lock, so lines may come in from a thread other
// than the test's.
std::mutex g_logMutex;
std::vector<std::string> g_log;

// Log callback registered in SetUp. The first argument is dropped, so logged() can match on the
// text alone. emplace_back makes a std::string of its own, so text need not outlive the call.
void collect(uint32_t, const char* text) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.emplace_back(text);
}

// Searches for part anywhere in the lines gathered since SetUp last cleared the log. A match tells
// that the text was logged, not when or how often.
bool logged(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const std::string& line : g_log) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Ends a set through the library's own destroy call. That call also takes the set out of the
// default and per-host bindings, so the lifetime of a Set decides how long its bindings last.
struct SetDeleter {
    void operator()(QEN_HTTPS_CTL_PARA_S* set) const { QEN_HTTPS_DestroyCtlPara(set); }
};
using Set = std::unique_ptr<QEN_HTTPS_CTL_PARA_S, SetDeleter>;

// Makes an editable set with the library's defaults. A failure is recorded with EXPECT, since
// ASSERT needs a function returning void; the result may then be null.
Set newSet() {
    QEN_HTTPS_CTL_PARA_S* set = nullptr;
    EXPECT_EQ(0u, QEN_HTTPS_CreateCtlPara(&set));
    return Set(set);
}

// Builds one entry of a CA list. snprintf cuts a path longer than acFileName and still ends it
// with a terminator. In the tests type 1 is used for PEM, 2 for DER and 4 for PFX files.
QEN_HTTPS_CA_FILE_S caFile(const std::string& path, uint32_t type) {
    QEN_HTTPS_CA_FILE_S file{};
    std::snprintf(file.acFileName, sizeof file.acFileName, "%s", path.c_str());
    file.ulFileType = type;
    return file;
}

// Base of the tests here. The certificates are made once per suite because every test can share
// them, while the log is emptied for each test. Sets and sockets are made by the tests themselves,
// so that no binding outlives the test that made it.
class HttpsTls : public ::testing::Test {
protected:
    // googletest runs this once for HttpsTls and once more for the suite derived from it, so it
    // has to build everything anew and raises the library's init count each time.
    static void SetUpTestSuite() {
        ASSERT_EQ(0u, QEN_HTTPS_Init());
        dir_ = new TempDir;
        pki_ = new TlsTestPki(dir_->path());
        server_ = new TlsIdentity(pki_->issue("server", {"tls.test"}, {"127.0.0.1"}));
    }
    static void TearDownTestSuite() {
        // Reverse order of creation, so the folder goes last, after the objects built on it.
        delete server_;
        delete pki_;
        delete dir_;
    }
    // Also called by hand at the top of each row in the table tests. Without that, a text logged
    // by an earlier row would satisfy the logged() check of a later one.
    void SetUp() override {
        QEN_HTTP_LogLevel(5);
        QEN_HTTP_RegisterLogFuncEx(collect);
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.clear();
    }
    // Takes the callback out again, so that nothing is gathered between tests.
    void TearDown() override { QEN_HTTP_RegisterLogFuncEx(nullptr); }

    // A finalised set trusting the test CA.
    static Set trustingSet(uint32_t mode, QEN_HTTPS_VERIFY_FUNC verify = nullptr) {
        // The trust file, mode, ciphers and callback have to be set before QEN_HTTPS_FinalCtlPara,
        // because a finalised set refuses its setters. In these tests mode 1 checks the server and
        // mode 0 accepts it unchecked.
        Set set = newSet();
        EXPECT_EQ(0u, QEN_HTTPS_SetTrustCaFile(set.get(), pki_->caPem().c_str(), QEN_HTTPS_FILE_PEM));
        EXPECT_EQ(0u, QEN_HTTPS_SetVerifyMode(set.get(), mode));
        const uint32_t ciphers[] = {0x0300C02F, 0x0300002F, 0x03001301};
        EXPECT_EQ(0u, QEN_HTTPS_SetCipherList(set.get(), ciphers, 3));
        // Without a callback the setter is not called at all, which leaves the check to the
        // library alone.
        if (verify != nullptr) {
            EXPECT_EQ(0u, QEN_HTTPS_SetVerify(set.get(), verify));
        }
        EXPECT_EQ(0u, QEN_HTTPS_FinalCtlPara(set.get()));
        return set;
    }

    // Whether the PKI library reads the test PFX file with its password.
    static bool pfxReadable() {
        // Decides which result the row pfx_with_password expects. It asks the PKI library
        // directly, with the same file, type 4 and password, so the test follows what the library
        // can do on this platform.
        SEC_List_S* list = nullptr;
        const char password[] = "secret";
        // The length 6 counts the letters of the password without the terminator, which the array
        // holds as a seventh byte.
        if (SEC_PKI_readCertFromFile(pki_->caPfx().c_str(), 4, reinterpret_cast<const uint8_t*>(password), 6,
                                     &list) != 0) {
            return false;
        }
        // Two steps: the certificates are freed through X509_freeCert while the list is emptied,
        // then the list head is freed by itself.
        SEC_LIST_deleteAll(list, reinterpret_cast<SEC_LIST_FREE_FUNC>(X509_freeCert));
        tamsec_free(list);
        return true;
    }

    static TempDir* dir_;
    static TlsTestPki* pki_;
    static TlsIdentity* server_;
};

TempDir* HttpsTls::dir_ = nullptr;
TlsTestPki* HttpsTls::pki_ = nullptr;
TlsIdentity* HttpsTls::server_ = nullptr;

// One client socket driven through the wrappers as the TCP client thread drives it.
struct TlsSocket {
    int fd = -1;
    // Set by a test that has closed fd itself. The destructor then leaves it alone; a second close
    // could hit another socket that has been given the same number since.
    bool closed = false;

    // Sets the socket up in the order the wrappers need: the descriptor enters the socket table
    // first, then gets its set, URL and user data, and connects last, since the connect already
    // depends on the set. SO_SSL is left to handshake(), after the TCP connect. The socket is
    // non-blocking, so the connect may still be under way when this returns.
    TlsSocket(QEN_HTTPS_CTL_PARA_S* set, const std::string& url, int port, void* userData = nullptr) {
        fd = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        EXPECT_EQ(0u, SSLSOC_AddSocket(static_cast<uint32_t>(fd)));
        // With a null set nothing is bound to the socket, so the connect has to find a set in the
        // URL or default bindings. TlsSocketWithoutUsableSetFailsItsConnect relies on this.
        if (set != nullptr) {
            EXPECT_EQ(0u, SSLSOC_SetHnd(static_cast<uint32_t>(fd), set));
        }
        EXPECT_EQ(0, HTTPS_SetSockOpt(static_cast<uint32_t>(fd), QEN_HTTPS_SOL, QEN_HTTPS_SO_URL, url.c_str(),
                                      static_cast<socklen_t>(url.size() + 1)));
        // The pointer itself is the option's value, not the address of a variable holding it. Null
        // is accepted, and 8 is the size of a pointer on a 64-bit platform.
        EXPECT_EQ(0, HTTPS_SetSockOpt(static_cast<uint32_t>(fd), QEN_HTTPS_SOL, QEN_HTTPS_SO_USERDATA, userData, 8));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int error = 0;
        // Kept rather than checked here, because the tests expect different results: 0 or -1 for a
        // connect that is done or under way, and an error code when no usable set is found.
        connectResult = HTTPS_ConnectWithErr(static_cast<uint32_t>(fd), reinterpret_cast<sockaddr*>(&address),
                                             sizeof address, &error);
    }
    ~TlsSocket() {
        if (!closed) {
            HTTPS_Close(static_cast<uint32_t>(fd));
        }
    }
    // Reads one integer option of the TLS level. The start value -1 differs from both 0 and 1, so
    // an option that was not written cannot pass for a flag.
    int option(uint32_t name) const {
        int32_t value = -1;
        socklen_t length = sizeof value;
        EXPECT_EQ(0, HTTPS_GetSockOpt(static_cast<uint32_t>(fd), QEN_HTTPS_SOL, name, &value, &length));
        return value;
    }
    // Waits for the TCP connect, marks it, and selects until the handshake ends: true for SSL_OK.
    bool handshake() {
        // A non-blocking connect is finished once the socket becomes writable. The wait is at most
        // 5 seconds, and its result is not looked at: a failed connect shows in the handshake that
        // follows.
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, 5000);
        // Switching SO_SSL on is what lets the selects below drive the handshake, so it must come
        // after the TCP connect has ended.
        const int32_t on = 1;
        EXPECT_EQ(0, HTTPS_SetSockOpt(static_cast<uint32_t>(fd), QEN_HTTPS_SOL, QEN_HTTPS_SO_SSL, &on, sizeof on));
        // The handshake goes one step per select, as far as the peer's answers allow.
        const auto start = std::chrono::steady_clock::now();
        // The limit only keeps a stuck handshake from hanging the run. It is far above the 3
        // seconds the tests set as the library's own timeout, so a timeout is normally reported by
        // the library through SSL_FAIL first.
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            // select overwrites the set with its result, so it is filled again in every round.
            ZORP_FD_SET_S readSet;
            ZORP_FD_ZERO(&readSet);
            ZORP_FD_SET(fd, &readSet);
            timeval timeout{0, 10000};
            // The return value tells nothing about the handshake; the two options read next do.
            // The 10 ms timeout makes the loop come round even when the peer sends nothing, which
            // the library's timeout check needs.
            HTTPS_Select(1024, &readSet, nullptr, nullptr, &timeout);
            if (option(QEN_HTTPS_SO_SSL_OK) == 1) {
                return true;
            }
            if (option(QEN_HTTPS_SO_SSL_FAIL) == 1) {
                return false;
            }
        }
        // Reached when neither flag came up in 60 seconds. It is recorded as a failure of its own,
        // so that a test expecting false does not take a hanging handshake for a refused one.
        ADD_FAILURE() << "handshake did not end";
        return false;
    }
    // Reads exactly length bytes through select and HTTPS_Read.
    std::string readAll(size_t length) {
        // Gives up after 500 rounds of at most 20 ms, about 10 seconds of waiting, and returns
        // what has arrived. The callers compare the whole text, so a short answer fails there.
        std::string out;
        char buffer[4096];
        for (int i = 0; i < 500 && out.size() < length; ++i) {
            ZORP_FD_SET_S readSet;
            ZORP_FD_ZERO(&readSet);
            ZORP_FD_SET(fd, &readSet);
            timeval timeout{0, 20000};
            if (HTTPS_Select(1024, &readSet, nullptr, nullptr, &timeout) <= 0 || !ZORP_FD_ISSET(fd, &readSet)) {
                continue;
            }
            // A count of 0 is not an error here: a socket can be readable without a whole TLS
            // record to hand out, and the loop then simply selects again.
            int sslError = -1;
            const int count = HTTPS_Read(static_cast<uint32_t>(fd), buffer, sizeof buffer, 0, &sslError);
            EXPECT_GE(count, 0);
            if (count > 0) {
                out.append(buffer, static_cast<size_t>(count));
            }
        }
        return out;
    }
    // What HTTPS_ConnectWithErr returned in the constructor.
    int connectResult = 0;
};

// ---- Parameter sets ----

TEST_F(HttpsTls, VersionMaskTable) {
    // stored is the value the set must hold after the call, whether the mask was taken or refused.
    struct Row {
        uint32_t mask;
        uint32_t result;
        uint16_t stored;
    };
    // A refused mask keeps the default, TLS 1.2 and later.
    const Row rows[] = {{24, 0, 0x18},          {0x1C, 0, 0x1C},     {0x10018, 0, 0x18},   {0x10, 0, 0x10},
                        {0, QEN_HTTPS_ERR_PARA, 0x10}, {0x01, QEN_HTTPS_ERR_PARA, 0x10}, {0x02, QEN_HTTPS_ERR_PARA, 0x10},
                        {0x20, QEN_HTTPS_ERR_PARA, 0x10}};
    // Only the low 16 bits are kept: 0x10018 is accepted and stored as 0x18. The masks 0, 0x01,
    // 0x02 and 0x20 are refused, and the set still holds 0x10. Each row starts from a new set, so
    // no row sees the mask of the one before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        Set set = newSet();
        EXPECT_EQ(QEN_HTTPS_TLSV12, set->usSslVersion);
        EXPECT_EQ(row.result, QEN_HTTPS_SetSslVersion(set.get(), row.mask));
        EXPECT_EQ(row.stored, set->usSslVersion);
    }
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_SetSslVersion(nullptr, 24));
}

TEST_F(HttpsTls, ProcessSettings) {
    // The accepted range is 3 to 60 seconds with both ends included, so 2 and 61 are the nearest
    // refused values.
    EXPECT_EQ(0u, QEN_HTTPS_SetSslShakeHandTimeOut(3));
    EXPECT_EQ(0u, QEN_HTTPS_SetSslShakeHandTimeOut(60));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_SetSslShakeHandTimeOut(2));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_SetSslShakeHandTimeOut(61));
    // The timeout belongs to the process and not to a set. It is put back to 3 so that later tests
    // do not wait a minute for a silent peer.
    EXPECT_EQ(0u, QEN_HTTPS_SetSslShakeHandTimeOut(3));

    char version[128];
    ASSERT_EQ(0u, QEN_HTTPS_GetVersion(version, sizeof version));
    // The buffer needs room for the terminator: a size equal to the text length is refused, and
    // one byte more is enough.
    const uint32_t length = static_cast<uint32_t>(std::strlen(version));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_GetVersion(version, length));
    EXPECT_EQ(0u, QEN_HTTPS_GetVersion(version, length + 1));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_GetVersion(nullptr, 100));

    // A second argument of 0 clears the switches, and 2 and 5 each set the bit of that number: (1
    // << 2) | (1 << 5) is 0x24. The 6 leaves no trace in the result, so it is out of range.
    QEN_HTTPS_DebugSwitchSet(0, 0);
    QEN_HTTPS_DebugSwitchSet(0, 2);
    QEN_HTTPS_DebugSwitchSet(0, 5);
    QEN_HTTPS_DebugSwitchSet(0, 6);
    EXPECT_EQ(0x24u, QEN_HTTPS_DebugSwitchGet());
    QEN_HTTPS_DebugSwitchSet(0, 0);
    EXPECT_EQ(0u, QEN_HTTPS_DebugSwitchGet());

    // The count tells how often the library was initialised and is not lowered by
    // QEN_HTTPS_Uninit, hence before + 1 after one pair of calls. The pair leaves the library
    // usable for the tests that follow.
    const uint32_t before = QEN_HTTPS_GetInitTimes();
    ASSERT_GE(before, 1u);
    EXPECT_EQ(0u, QEN_HTTPS_Init());
    EXPECT_EQ(0u, QEN_HTTPS_Uninit());
    EXPECT_EQ(before + 1, QEN_HTTPS_GetInitTimes());
    EXPECT_EQ(-1, QEN_HTTPS_setCAKeyUsageMandatoryCheck(7));
}

TEST_F(HttpsTls, FinalisedSetRefusesEverySetterAndGetsTheDefaultCiphers) {
    Set set = newSet();
    const uint32_t kept[] = {0x0300002F};
    ASSERT_EQ(0u, QEN_HTTPS_SetCipherList(set.get(), kept, 1));
    EXPECT_EQ(0u, QEN_HTTPS_SetCipherList(set.get(), kept, 0));  // count 0 keeps the list
    EXPECT_EQ(1u, set->ulCipherNum);
    // No cipher list is set here, so finalising has to fill in the default one.
    Set plain = newSet();
    ASSERT_EQ(0u, QEN_HTTPS_FinalCtlPara(plain.get()));
    // Forward secrecy and AEAD first, the static-RSA CBC suites behind them.
    const std::vector<uint32_t> defaults = {0x0300C02B, 0x0300C02F, 0x0300C02C, 0x0300C030, 0x0300CCA9,
                                            0x0300CCA8, 0x03000035, 0x0300002F, 0x0300003C, 0x0300003D};
    EXPECT_EQ(std::vector<uint32_t>(plain->pulCipherList, plain->pulCipherList + plain->ulCipherNum), defaults);
    // 16 places are more than the ten default suites, so the whole list fits and the returned
    // count gives the size to cut the vector to.
    std::vector<uint32_t> told(16, 0);
    ASSERT_EQ(defaults.size(), QEN_HTTPS_GetDefaultCipherList(told.data(), 16));
    told.resize(defaults.size());
    EXPECT_EQ(defaults, told);
    // A null buffer with size 0 asks for the count alone. The result is the full count in each
    // case, so a caller must not take it for the number of entries written.
    EXPECT_EQ(defaults.size(), QEN_HTTPS_GetDefaultCipherList(nullptr, 0));
    EXPECT_EQ(defaults.size(), QEN_HTTPS_GetDefaultCipherList(told.data(), 3)) << "the count, of which 3 copied";
    EXPECT_EQ(QEN_HTTPS_TLSV12, plain->usSslVersion);
    // From here on the setters are tried on the finalised set. The file name "x" need not exist:
    // the setters only note names, and files are read by QEN_HTTPS_FinalCtlPara.
    QEN_HTTPS_CTL_PARA_S* s = plain.get();
    const QEN_HTTPS_CA_FILE_S file = caFile(pki_->caPem(), 1);
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetSslVersion(s, 24));
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetCertificateChainFile(s, "x", 1));
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetPrivateKeyFile(s, "x", 1, nullptr));
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetTrustCaFile(s, "x", 1));
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetTrustCaFileList(s, &file, 1));
    // The folder setter answers a finalised set with its own code, the same one it gives for a
    // folder without a usable name.
    EXPECT_EQ(QEN_HTTPS_ERR_CA_LIST, QEN_HTTPS_SetTrustCaFileListInDir(s, dir_->path().c_str()));
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetVerifyMode(s, 1));
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetVerify(s, [](X509_CERT_S*, void*) { return 0u; }));
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_SetCipherList(s, kept, 1));
    // Finalising twice is refused as well.
    EXPECT_EQ(QEN_HTTPS_ERR_FINALISED, QEN_HTTPS_FinalCtlPara(s));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_FinalCtlPara(nullptr));
    // These two use the set that is still editable, so the error comes from the argument: 2 is no
    // verify mode, and type 4, accepted in a list, is refused for a single file.
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_SetVerifyMode(set.get(), 2));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_SetTrustCaFile(set.get(), "x", 4));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_CreateCtlPara(nullptr));
}

TEST_F(HttpsTls, CaSourcesDecideTheFinalisation) {
    // A row names its CA either in single or in list; the empty one is skipped. result is what
    // finalising returns, and logText, when not null, must appear in the log.
    struct Row {
        const char* label;
        std::vector<QEN_HTTPS_CA_FILE_S> list;
        std::string single;
        uint32_t singleType;
        const char* password;
        uint32_t result;
        const char* logText;
    };
    // A path that is not created, for the rows with an unreadable file.
    const std::string missing = dir_->file("missing.pem");
    const std::string other = pki_->otherCaPem();
    const Row rows[] = {
        {"pem", {}, pki_->caPem(), 1, nullptr, 0, nullptr},
        {"der", {}, pki_->caDer(), 2, nullptr, 0, nullptr},
        {"unreadable", {}, missing, 1, nullptr, QEN_HTTPS_ERR_CA, "Bad Rootcertificate format"},
        {"pem_as_der", {}, pki_->caPem(), 2, nullptr, QEN_HTTPS_ERR_CA, "Bad Rootcertificate format"},
        {"list", {caFile(pki_->caPem(), 1), caFile(other, 1)}, "", 0, nullptr, 0, nullptr},
        {"list_last_duplicate", {caFile(pki_->caPem(), 1), caFile(pki_->caDer(), 2)}, "", 0, nullptr, 0,
         "The certificate is being loaded again"},
        {"list_bad_then_good", {caFile(missing, 1), caFile(pki_->caPem(), 1)}, "", 0, nullptr, 0, nullptr},
        {"list_only_bad", {caFile(missing, 1), caFile(missing, 2)}, "", 0, nullptr, QEN_HTTPS_ERR_CA, nullptr},
        {"list_bad_type", {caFile(pki_->caPem(), 3)}, "", 0, nullptr, QEN_HTTPS_ERR_CA, "Bad Rootcertificate filetype"},
        {"pfx_without_password", {caFile(pki_->caPfx(), 4)}, "", 0, nullptr, QEN_HTTPS_ERR_CA,
         "Can't get password for the pfx file"},
        // Taken exactly when the PKI library can open PFX files; otherwise refused, never taken as success.
        {"pfx_with_password", {caFile(pki_->caPfx(), 4)}, "", 0, "secret", pfxReadable() ? 0 : QEN_HTTPS_ERR_CA,
         nullptr},
        {"pfx_wrong_password", {caFile(pki_->caPfx(), 4)}, "", 0, "wrong", QEN_HTTPS_ERR_CA, nullptr},
    };
    // One file that loads is enough for a list: list_bad_then_good succeeds while list_only_bad
    // fails. The same CA given as PEM and again as DER is logged as a repeat but does not fail the
    // set. File types and contents are judged here at finalising, not by the setters, which return
    // 0 for every row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Clears the log of the row before.
        SetUp();
        Set set = newSet();
        if (!row.single.empty()) {
            ASSERT_EQ(0u, QEN_HTTPS_SetTrustCaFile(set.get(), row.single.c_str(), row.singleType));
        }
        if (!row.list.empty()) {
            ASSERT_EQ(0u, QEN_HTTPS_SetTrustCaFileList(set.get(), row.list.data(),
                                                       static_cast<uint32_t>(row.list.size())));
        }
        // The password handed over with the private key is also the one used to open PFX files in
        // the CA list; this is how the rows with type 4 supply it.
        if (row.password != nullptr) {
            ASSERT_EQ(0u, QEN_HTTPS_SetPrivateKeyFile(set.get(), server_->keyFile.c_str(), 1, row.password));
        }
        EXPECT_EQ(row.result, QEN_HTTPS_FinalCtlPara(set.get()));
        // A failed finalisation leaves ulState at 0 and no TLS context behind, so the state and
        // the context always agree with the result.
        EXPECT_EQ(row.result == 0 ? 1u : 0u, set->ulState);
        EXPECT_EQ(row.result == 0, set->pstSslCtx != nullptr);
        if (row.logText != nullptr) {
            EXPECT_TRUE(logged(row.logText));
        }
    }
}

TEST_F(HttpsTls, CaFolderTakesPemNamesUpToTen) {
    TempDir folder;
    const std::string pem = velkaro::testkit::readFile(pki_->caPem());
    // A name is taken when it ends in "pem" in any mix of cases, and no dot is needed: a.PEM, bpem
    // and d.Pem count. c.pem.bak ends otherwise and pe is too short, which leaves three.
    for (const char* name : {"a.PEM", "bpem", "c.pem.bak", "pe", "d.Pem"}) {
        ASSERT_TRUE(velkaro::testkit::writeFile(folder.file(name), pem));
    }
    Set set = newSet();
    ASSERT_EQ(0u, QEN_HTTPS_SetTrustCaFileListInDir(set.get(), folder.path().c_str()));
    ASSERT_EQ(3u, set->ulCaFileNum);
    // The folder's order is not fixed, so the checks hold for any of the three names. Each is
    // stored as type 1 with the folder in front.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(1u, set->pstCaFileList[i].ulFileType);
        const std::string name = set->pstCaFileList[i].acFileName;
        EXPECT_EQ(0u, name.find(folder.path() + "/"));
        EXPECT_EQ(std::string::npos, name.find(".bak"));
    }
    // The three files hold the same certificate, so this also shows that repeats do not stop the
    // set from being finalised.
    EXPECT_EQ(0u, QEN_HTTPS_FinalCtlPara(set.get()));

    // Of twelve matching files ten are kept, and the call still returns 0: the surplus is dropped
    // without an error.
    TempDir many;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(velkaro::testkit::writeFile(many.file("ca" + std::to_string(i) + ".pem"), pem));
    }
    Set ten = newSet();
    ASSERT_EQ(0u, QEN_HTTPS_SetTrustCaFileListInDir(ten.get(), many.path().c_str()));
    EXPECT_EQ(10u, ten->ulCaFileNum);

    // The folder exists but has no matching name, which gives a different error from a folder that
    // cannot be opened, tested two lines further on.
    TempDir none;
    ASSERT_TRUE(velkaro::testkit::writeFile(none.file("c.pem.bak"), pem));
    Set empty = newSet();
    EXPECT_EQ(QEN_HTTPS_ERR_CA_LIST, QEN_HTTPS_SetTrustCaFileListInDir(empty.get(), none.path().c_str()));
    EXPECT_EQ(QEN_HTTPS_ERR_DIR, QEN_HTTPS_SetTrustCaFileListInDir(empty.get(), none.file("nowhere").c_str()));
    EXPECT_TRUE(logged("ZORP_OpenDir error"));
}

TEST_F(HttpsTls, DefaultAndPerHostBindings) {
    // A set that can still be changed must not be bound, neither as the default nor to a host.
    Set editable = newSet();
    EXPECT_EQ(QEN_HTTPS_ERR_NOT_FINAL, QEN_HTTPS_SetDefaultCtlPara(editable.get()));
    EXPECT_EQ(QEN_HTTPS_ERR_NOT_FINAL, QEN_HTTPS_SetCtlParaToUrl("https://a.test/", editable.get()));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, QEN_HTTPS_SetDefaultCtlPara(nullptr));

    Set first = trustingSet(0);
    Set second = trustingSet(0);
    Set host = trustingSet(1);
    // There is one default at a time. Binding another does not replace it; the first has to be
    // unbound before.
    ASSERT_EQ(0u, QEN_HTTPS_SetDefaultCtlPara(first.get()));
    EXPECT_EQ(QEN_HTTPS_ERR_EXISTS, QEN_HTTPS_SetDefaultCtlPara(second.get()));
    // The set keeps the URL as given in pcUrl, but the binding is found by the host alone. So the
    // same host without the port and with another path is already taken.
    ASSERT_EQ(0u, QEN_HTTPS_SetCtlParaToUrl("https://a.test:8443/x", host.get()));
    EXPECT_STREQ("https://a.test:8443/x", host->pcUrl);
    EXPECT_EQ(QEN_HTTPS_ERR_EXISTS, QEN_HTTPS_SetCtlParaToUrl("https://a.test/other", second.get()));
    // A URL whose scheme is not accepted yields no host, and the call reports that with this code.
    EXPECT_EQ(QEN_HTTPS_ERR_NO_MEMORY, QEN_HTTPS_SetCtlParaToUrl("ftp://a.test/", second.get()));

    QEN_HTTPS_CTL_PARA_S* found = nullptr;
    // The lookup ignores port and path, and a bare host without a scheme is accepted too.
    ASSERT_EQ(0u, URLCTL_GetHndByUrl("https://a.test/y", &found));
    EXPECT_EQ(host.get(), found);
    ASSERT_EQ(0u, URLCTL_GetHndByUrl("a.test", &found));
    EXPECT_EQ(host.get(), found);
    // A.test has no binding of its own, so the lookup falls back to the default set.
    ASSERT_EQ(0u, URLCTL_GetHndByUrl("https://A.test/", &found));  // hosts compare exactly
    EXPECT_EQ(first.get(), found);

    // Despite the name, the call also unbinds a set that was bound as the default. With the
    // default gone, a host without a binding finds nothing.
    QEN_HTTPS_DeleteCtlParaToUrl(first.get());
    EXPECT_EQ(QEN_HTTPS_ERR_NOT_FOUND, URLCTL_GetDefaultHnd(&found));
    EXPECT_EQ(QEN_HTTPS_ERR_NOT_FOUND, URLCTL_GetHndByUrl("https://b.test/", &found));
    ASSERT_EQ(0u, QEN_HTTPS_SetDefaultCtlPara(second.get()));
    second.reset();  // destroying a set unbinds it
    EXPECT_EQ(QEN_HTTPS_ERR_NOT_FOUND, URLCTL_GetDefaultHnd(&found));
    host.reset();
    EXPECT_EQ(QEN_HTTPS_ERR_NOT_FOUND, URLCTL_GetHndByUrl("https://a.test/", &found));
}

TEST_F(HttpsTls, UrlTableFillsUp) {
    // Holds every set until the end of the test: destroying one would free its place, and the
    // table would not fill up.
    std::vector<Set> sets;
    uint32_t result = 0;
    int bound = 0;
    // 40 attempts are more than the table takes, so the loop ends through the error.
    for (int i = 0; i < 40 && result == 0; ++i) {
        sets.push_back(trustingSet(0));
        result = QEN_HTTPS_SetCtlParaToUrl(("https://h" + std::to_string(i) + ".test/").c_str(), sets.back().get());
        bound += result == 0 ? 1 : 0;
    }
    EXPECT_EQ(QEN_HTTPS_ERR_URL_FULL, result);
    // An upper limit rather than an exact number, since a binding that already exists in the
    // process takes up a place as well.
    EXPECT_LE(bound, 31);
}

// ---- The socket table and options ----

TEST_F(HttpsTls, SocketTableEdges) {
    std::vector<uint32_t> added;
    uint32_t result = 0;
    // The table works on numbers, so no real sockets are needed behind 900 to 939. Sockets already
    // listed would take places too, hence at most 32 rather than exactly 32.
    for (uint32_t s = 900; s < 940 && result == 0; ++s) {
        result = SSLSOC_AddSocket(s);
        if (result == 0) {
            added.push_back(s);
        }
    }
    EXPECT_EQ(QEN_HTTPS_ERR_SOCK_FULL, result);
    EXPECT_LE(added.size(), 32u);
    // The places are given back, as the rest of this test and the later ones add sockets to the
    // same table.
    for (uint32_t s : added) {
        SSLSOC_DelSocket(s);
    }
    // 1023 is the highest descriptor the table accepts.
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, SSLSOC_AddSocket(1024));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, SSLSOC_AddSocket(5000));

    ASSERT_EQ(0u, SSLSOC_AddSocket(950));
    EXPECT_EQ(1u, SSLSOC_IsSslSocket(950));
    const int32_t zero = 0;
    const int32_t one = 1;
    // Value 0 is accepted but changes nothing: the socket carries just the mark that it is in use.
    EXPECT_EQ(0, HTTPS_SetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_SSL, &zero, sizeof zero));
    uint16_t flag = 0;
    ASSERT_EQ(0u, SSLSOC_GetFlag(950, &flag));
    EXPECT_EQ(QEN_HTTPS_E_SOCKET_USED, flag);
    // The length is checked for options too: 1 byte is too short for an integer, and 1025 is too
    // long.
    EXPECT_EQ(-1, HTTPS_SetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_SSL, &one, 1));
    EXPECT_EQ(-1, HTTPS_SetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_SSL, &one, 1025));
    EXPECT_EQ(0, HTTPS_SetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_PROXY, &one, sizeof one));
    const std::string url = "https://terminal.test:8443/path";
    ASSERT_EQ(0, HTTPS_SetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_URL, url.c_str(),
                                  static_cast<socklen_t>(url.size() + 1)));
    char host[64];
    // Filled with a known letter so that the byte after the host shows whether a terminator was
    // written.
    std::memset(host, 'x', sizeof host);
    socklen_t length = sizeof host;
    ASSERT_EQ(0, HTTPS_GetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_URL, host, &length));
    // Only the host comes back, without scheme, port and path. "terminal.test" has 13 characters,
    // and length is changed from the buffer size to that number.
    EXPECT_EQ(13u, length);
    EXPECT_EQ("terminal.test", std::string(host, length));
    EXPECT_EQ('x', host[13]);  // no terminator written
    int32_t value = -1;
    // The call before set length to 13, so it must be put back to the size of the new buffer.
    length = sizeof value;
    ASSERT_EQ(0, HTTPS_GetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_PROXY, &value, &length));
    EXPECT_EQ(1, value);
    // Asking for the proxy phase does not mark it as done; the two are separate options.
    ASSERT_EQ(0, HTTPS_GetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_PROXY_DONE, &value, &length));
    EXPECT_EQ(0, value);
    int marker = 7;
    // Setting passes the pointer itself, while reading passes the address of a pointer to fill.
    ASSERT_EQ(0, HTTPS_SetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_USERDATA, &marker, 8));
    void* userData = nullptr;
    length = sizeof userData;
    ASSERT_EQ(0, HTTPS_GetSockOpt(950, QEN_HTTPS_SOL, QEN_HTTPS_SO_USERDATA, &userData, &length));
    EXPECT_EQ(&marker, userData);

    QEN_HTTPS_CTL_PARA_S* set = nullptr;
    // The socket is listed but has no set yet, and that is reported as an error.
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, SSLSOC_GetHnd(950, &set));
    Set bound = trustingSet(0);
    ASSERT_EQ(0u, SSLSOC_SetHnd(950, bound.get()));
    // A set is bound to a socket once; even the same set is refused the second time.
    EXPECT_EQ(QEN_HTTPS_ERR_EXISTS, SSLSOC_SetHnd(950, bound.get()));
    // With the entry gone, the number is treated as one that was never added, so flags and sets
    // are refused.
    SSLSOC_DelSocket(950);
    EXPECT_EQ(0u, SSLSOC_IsSslSocket(950));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, SSLSOC_SetFlag(950, 2));
    EXPECT_EQ(QEN_HTTPS_ERR_PARA, SSLSOC_SetHnd(950, bound.get()));
}

TEST_F(HttpsTls, DescriptorAbove1023IsRefused) {
    rlimit limit{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
    // 1100 leaves some room above 1,024 for the socket under test. A hard limit below that cannot
    // be raised here, so the test is skipped.
    if (limit.rlim_max < 1100) {
        GTEST_SKIP() << "the hard descriptor limit (" << limit.rlim_max << ") keeps sockets below 1,024";
    }
    // Only the soft limit is raised, and not lowered where it is higher already. The old values
    // are put back further on.
    const rlimit raised{std::max<rlim_t>(limit.rlim_cur, 1100), limit.rlim_max};
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &raised));
    // Fill every descriptor below 1,024 so that the next socket lands above.
    std::vector<int> fillers;
    // dup returns the lowest free number, so repeating it closes every gap below 1,024.
    for (int fd = ::dup(0); fd >= 0 && fd < 1024; fd = ::dup(0)) {
        fillers.push_back(fd);
    }
    if (!fillers.empty() && fillers.back() >= 1024) {
        ::close(fillers.back());
        fillers.pop_back();
    }
    // Cleared first and copied right after the call, because the close calls below may change
    // errno.
    errno = 0;
    const int s = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
    const int error = errno;
    for (int fd : fillers) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // The refusal looks like the system's own answer when descriptors run out. The checks wait
    // until the fillers are closed, so that the test framework can open files again.
    EXPECT_EQ(-1, s);
    EXPECT_EQ(EMFILE, error);
    // With low numbers free again, the same call succeeds.
    const int low = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(low, 0);
    EXPECT_LT(low, 1024);
    EXPECT_EQ(0, HTTPS_Close(static_cast<uint32_t>(low)));
}

TEST_F(HttpsTls, PlainSocketsPassStraightThrough) {
    // The pair is not added to the socket table, so the wrappers must act on it like the plain
    // system calls.
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    EXPECT_EQ(5, HTTPS_Write(static_cast<uint32_t>(pair[0]), "plain", 5, 0));
    char buffer[16];
    int sslError = 99;
    EXPECT_EQ(5, HTTPS_Read(static_cast<uint32_t>(pair[1]), buffer, sizeof buffer, 0, &sslError));
    EXPECT_EQ("plain", std::string(buffer, 5));
    EXPECT_EQ(99, sslError);  // untouched for a plain socket
    ZORP_FD_SET_S readSet;
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(pair[1], &readSet);
    timeval timeout{0, 0};
    // The five bytes have been read and the timeout is zero, so select returns at once with
    // nothing ready.
    EXPECT_EQ(0, HTTPS_Select(1024, &readSet, nullptr, nullptr, &timeout));
    EXPECT_EQ(0, HTTPS_Close(static_cast<uint32_t>(pair[0])));
    EXPECT_EQ(0, HTTPS_Close(static_cast<uint32_t>(pair[1])));
}

TEST_F(HttpsTls, ProxyPhaseSpeaksInTheClearWithoutHandshake) {
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    const uint32_t s = static_cast<uint32_t>(pair[0]);
    ASSERT_EQ(0u, SSLSOC_AddSocket(s));
    const int32_t one = 1;
    // The proxy option is set before SO_SSL. While the proxy phase lasts, switching SO_SSL on must
    // not start a handshake, because the proxy has to read the CONNECT request in clear text.
    ASSERT_EQ(0, HTTPS_SetSockOpt(s, QEN_HTTPS_SOL, QEN_HTTPS_SO_PROXY, &one, sizeof one));
    ASSERT_EQ(0, HTTPS_SetSockOpt(s, QEN_HTTPS_SOL, QEN_HTTPS_SO_SSL, &one, sizeof one));
    EXPECT_EQ(7, HTTPS_Write(s, "CONNECT", 7, 0));
    char buffer[16];
    // Read with the plain system call on the other end, so the seven bytes prove that nothing was
    // encrypted.
    EXPECT_EQ(7, ::recv(pair[1], buffer, sizeof buffer, 0));
    EXPECT_EQ(2, ::send(pair[1], "OK", 2, 0));
    ZORP_FD_SET_S readSet;
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(pair[0], &readSet);
    timeval timeout{1, 0};
    EXPECT_EQ(1, HTTPS_Select(1024, &readSet, nullptr, nullptr, &timeout));
    EXPECT_EQ(2, HTTPS_Read(s, buffer, sizeof buffer, 0, nullptr));
    uint16_t flag = 0;
    ASSERT_EQ(0u, SSLSOC_GetFlag(s, &flag));
    // Neither flag is up: the handshake has not been tried, rather than tried and failed.
    EXPECT_EQ(0, flag & (QEN_HTTPS_E_SOCKET_SSL_OK | QEN_HTTPS_E_SOCKET_SSL_FAIL));
    EXPECT_EQ(0, HTTPS_Close(s));
    // HTTPS_Close takes the socket out of the table as well as closing it.
    EXPECT_EQ(0u, SSLSOC_IsSslSocket(s));
    ::close(pair[1]);
}

TEST_F(HttpsTls, TlsSocketWithoutUsableSetFailsItsConnect) {
    TlsServer server(*server_);
    QEN_HTTPS_CTL_PARA_S* none = nullptr;
    // A bound default would serve the URL, and the connect would then have a set to use.
    if (URLCTL_GetDefaultHnd(&none) == 0) {
        GTEST_SKIP() << "a default set is bound in this process";
    }
    TlsSocket socket(nullptr, "https://unbound.test/", server.port());
    // The missing set is reported by the connect itself, as an error code rather than the usual
    // -1, before any handshake.
    EXPECT_EQ(static_cast<int>(QEN_HTTPS_ERR_NOT_FINAL), socket.connectResult);
}

// ---- Handshakes through the wrappers ----

uint32_t g_verifyAnswer = 0;
// Does two jobs: it counts the calls, and its address is the user data given to the socket, by
// which the callback can tell that the right pointer arrived.
int g_verifyCalls = 0;
// Stands in for a client's own check. The answer 0 accepts the server, and any other value, such
// as the 5 in callback_refuses, makes the handshake fail.
uint32_t answeringVerify(X509_CERT_S* certificate, void* userData) {
    ++g_verifyCalls;
    EXPECT_NE(nullptr, certificate);
    EXPECT_EQ(&g_verifyCalls, userData);
    return g_verifyAnswer;
}

// One server and client pairing. sni is the name the server must have received; it is compared
// only when the handshake is accepted.
struct HandshakeCase {
    const char* label;
    bool otherCa;
    const char* urlHost;  // host of the URL given to the socket
    uint32_t mode;
    bool callback;
    uint32_t answer;
    bool accepted;
    const char* sni;
};

// Inherits the certificates and the log handling and adds the table of cases as a parameter.
class HttpsTlsHandshake : public HttpsTls, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(HttpsTlsHandshake, ServerIsCheckedAsItsSetSays) {
    const HandshakeCase& row = GetParam();
    // The stranger has the right name and address but comes from a CA the set does not trust, so
    // only the issuer is at fault.
    TlsIdentity identity = row.otherCa ? pki_->issue("stranger", {"tls.test"}, {"127.0.0.1"}, true) : *server_;
    TlsServerOptions options;
    options.greeting = "welcome";
    TlsServer server(identity, options);
    g_verifyAnswer = row.answer;
    g_verifyCalls = 0;
    Set set = trustingSet(row.mode, row.callback ? answeringVerify : nullptr);
    // The connection goes to the loopback address whatever urlHost says. The URL only supplies the
    // name that is checked and sent, which is how a wrong name can be tested without a second
    // server.
    TlsSocket socket(set.get(), std::string("https://") + row.urlHost + "/", server.port(), &g_verifyCalls);
    EXPECT_TRUE(socket.connectResult == 0 || socket.connectResult == -1);
    EXPECT_EQ(row.accepted, socket.handshake());
    // The callback runs once per handshake and only in mode 1. In mode 0 it is skipped even when
    // set, so an answer of 5 does no harm there.
    EXPECT_EQ(row.callback && row.mode == 1 ? 1 : 0, g_verifyCalls);
    if (row.mode == 0) {
        EXPECT_TRUE(logged("not verified"));
    }
    if (!row.accepted) {
        return;
    }
    // The client can finish before the server has recorded its side, so the server is waited for
    // before its values are read.
    ASSERT_TRUE(server.waitHandshakes(1));
    EXPECT_EQ(row.sni, server.lastServerName());
    EXPECT_EQ("welcome", socket.readAll(7));
    const std::string text = "request body";
    EXPECT_EQ(static_cast<int>(text.size()),
              HTTPS_Write(static_cast<uint32_t>(socket.fd), text.data(), static_cast<uint32_t>(text.size()), 0));
    // The server sends back what it receives, so the same text has to return.
    EXPECT_EQ(text, socket.readAll(text.size()));
    // Closed here to check the table afterwards; closed then keeps the destructor from closing the
    // number again.
    EXPECT_EQ(0, HTTPS_Close(static_cast<uint32_t>(socket.fd)));
    socket.closed = true;
    EXPECT_EQ(0u, SSLSOC_IsSslSocket(static_cast<uint32_t>(socket.fd)));
}

// In mode 1 a wrong issuer, name or address each refuses the server; in mode 0 all three pass. An
// address is never sent as a server name, hence the empty sni of the address cases. The label
// becomes part of the test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpsTlsHandshake,
    ::testing::Values(HandshakeCase{"trusted_name", false, "tls.test", 1, false, 0, true, "tls.test"},
                      HandshakeCase{"trusted_address", false, "127.0.0.1", 1, false, 0, true, ""},
                      HandshakeCase{"untrusted", true, "tls.test", 1, false, 0, false, ""},
                      HandshakeCase{"wrong_name", false, "other.test", 1, false, 0, false, ""},
                      HandshakeCase{"wrong_address", false, "127.0.0.2", 1, false, 0, false, ""},
                      HandshakeCase{"mode0_untrusted", true, "tls.test", 0, false, 0, true, "tls.test"},
                      HandshakeCase{"mode0_wrong_name", false, "other.test", 0, false, 0, true, "other.test"},
                      HandshakeCase{"mode0_wrong_address", false, "127.0.0.2", 0, false, 0, true, ""},
                      HandshakeCase{"callback_accepts", false, "tls.test", 1, true, 0, true, "tls.test"},
                      HandshakeCase{"callback_refuses", false, "tls.test", 1, true, 5, false, ""},
                      HandshakeCase{"mode0_skips_callback", false, "tls.test", 0, true, 5, true, "tls.test"}),
    [](const ::testing::TestParamInfo<HandshakeCase>& info) { return std::string(info.param.label); });

TEST_F(HttpsTls, SetDestroyedDuringTheHandshakeFailsTheSocket) {
    // The session is closed (its set destroyed) while the client thread still drives the handshake: the server
    // check finds no set and fails the socket instead of reading the freed one.
    TlsServer server(*server_, TlsServerOptions{});
    // Mode 1 with an accepting callback: were the set still in use, the handshake would succeed.
    Set set = trustingSet(1, answeringVerify);
    g_verifyAnswer = 0;
    g_verifyCalls = 0;
    TlsSocket socket(set.get(), "https://tls.test/", server.port(), &g_verifyCalls);
    ASSERT_TRUE(socket.connectResult == 0 || socket.connectResult == -1);
    // Destroyed after the connect and before SO_SSL is switched on, so the socket has been
    // prepared from a set that no longer exists when the server is checked.
    set.reset();
    EXPECT_FALSE(socket.handshake());
    // The callback belonged to the destroyed set and must not be called any more.
    EXPECT_EQ(0, g_verifyCalls);
}

TEST_F(HttpsTls, DataLeftInTheConnectionKeepsTheSocketReadable) {
    TlsServerOptions options;
    options.greeting = "welcome";
    TlsServer server(*server_, options);
    Set set = trustingSet(1);
    TlsSocket socket(set.get(), "https://tls.test/", server.port());
    ASSERT_TRUE(socket.handshake());
    const uint32_t s = static_cast<uint32_t>(socket.fd);
    // Smaller than the seven-byte greeting on purpose: the first read takes "welc" and leaves
    // three bytes already decrypted.
    char buffer[4];
    int count = 0;
    // Stops at the first read that gives data; rounds without any are repeated, for about 4
    // seconds at most.
    for (int i = 0; i < 200 && count == 0; ++i) {
        ZORP_FD_SET_S readSet;
        ZORP_FD_ZERO(&readSet);
        ZORP_FD_SET(socket.fd, &readSet);
        timeval timeout{0, 20000};
        if (HTTPS_Select(1024, &readSet, nullptr, nullptr, &timeout) > 0 && ZORP_FD_ISSET(socket.fd, &readSet)) {
            count = HTTPS_Read(s, buffer, sizeof buffer, 0, nullptr);
        }
    }
    ASSERT_EQ(4, count);
    uint16_t flag = 0;
    ASSERT_EQ(0u, SSLSOC_GetFlag(s, &flag));
    // The flag notes that decrypted bytes are left. The system's select cannot see them, so
    // HTTPS_Select has to rely on this mark.
    EXPECT_NE(0, flag & QEN_HTTPS_E_SOCKET_PENDING);
    // Nothing waits on the socket itself, yet the three bytes in the connection make it readable at once.
    ZORP_FD_SET_S readSet;
    ZORP_FD_ZERO(&readSet);
    ZORP_FD_SET(socket.fd, &readSet);
    // With a zero timeout the answer can only come from the pending mark. Without it, a client
    // would wait for data it already has.
    timeval now{0, 0};
    EXPECT_EQ(1, HTTPS_Select(1024, &readSet, nullptr, nullptr, &now));
    EXPECT_TRUE(ZORP_FD_ISSET(socket.fd, &readSet));
    EXPECT_EQ(3, HTTPS_Read(s, buffer, sizeof buffer, 0, nullptr));
    ASSERT_EQ(0u, SSLSOC_GetFlag(s, &flag));
    // Reading the last byte clears the mark; otherwise every later select would report the socket
    // as readable.
    EXPECT_EQ(0, flag & QEN_HTTPS_E_SOCKET_PENDING);
}

TEST_F(HttpsTls, WriteThatWantsTheSocketIsRepeated) {
    TlsServerOptions options;
    // The server does not read until told to, so the buffers between the two fill up and a write
    // must stall.
    options.pauseReading = true;
    TlsServer server(*server_, options);
    Set set = trustingSet(1);
    TlsSocket socket(set.get(), "https://tls.test/", server.port());
    // A small send buffer makes that happen sooner.
    int small = 4096;
    ::setsockopt(socket.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ASSERT_TRUE(socket.handshake());
    const uint32_t s = static_cast<uint32_t>(socket.fd);
    // 2 << 20 is 2,097,152 bytes, meant to be more than the buffers of both ends take while the
    // server is paused.
    const std::string data(2 << 20, 'w');
    size_t sent = 0;
    bool wanted = false;
    for (int i = 0; i < 20000 && sent < data.size(); ++i) {
        // A count of 0 leaves sent unchanged, so the next call repeats the write with the same
        // pointer and length. OpenSSL expects this of a write that could not be completed.
        const int count = HTTPS_Write(s, data.data() + sent, static_cast<uint32_t>(data.size() - sent), 0);
        ASSERT_GE(count, 0);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        // Done at the first stall only: the flag is checked, then the server is let go. Resuming
        // any earlier could let the data drain without a stall, and not resuming would leave the
        // loop turning to its end.
        if (!wanted) {
            wanted = true;
            uint16_t flag = 0;
            ASSERT_EQ(0u, SSLSOC_GetFlag(s, &flag));
            EXPECT_NE(0, flag & QEN_HTTPS_E_SOCKET_W_WANT_W);
            // Readability alone does not satisfy a write that wants writability.
            ZORP_FD_SET_S readSet;
            ZORP_FD_ZERO(&readSet);
            ZORP_FD_SET(socket.fd, &readSet);
            timeval now{0, 0};
            HTTPS_Select(1024, &readSet, nullptr, nullptr, &now);
            server.resumeReading();
        }
        ZORP_FD_SET_S writeSet;
        ZORP_FD_ZERO(&writeSet);
        ZORP_FD_SET(socket.fd, &writeSet);
        timeval timeout{0, 20000};
        // Waits until the socket is writable again before the write is repeated.
        HTTPS_Select(1024, nullptr, &writeSet, nullptr, &timeout);
    }
    EXPECT_TRUE(wanted);
    EXPECT_EQ(data.size(), sent);
    EXPECT_TRUE(server.waitReceived(data.size()));
}

TEST_F(HttpsTls, CertificateOurDecoderRefusesFailsTheCallbackCheck) {
    // The last argument asks for a certificate that OpenSSL takes but the PKI library's decoder
    // does not. Issuer and name are right, so nothing else can refuse it.
    TlsServer server(pki_->issue("odd", {"tls.test"}, {"127.0.0.1"}, false, true));
    g_verifyCalls = 0;
    Set set = trustingSet(1, answeringVerify);
    TlsSocket socket(set.get(), "https://tls.test/", server.port(), &g_verifyCalls);
    EXPECT_FALSE(socket.handshake());
    // The callback is given a decoded certificate. When there is none, the handshake fails without
    // calling it, rather than passing null.
    EXPECT_EQ(0, g_verifyCalls);
    EXPECT_TRUE(logged("certificate is absent"));
}

TEST_F(HttpsTls, Tls12And13AndTheSystemPolicy) {
    // serverMax caps the server's version: 0x0303 is TLS 1.2, and 0 sets no cap, as the first row
    // reaches TLS 1.3.
    struct Row {
        uint32_t mask;
        int serverMax;
        bool accepted;
        const char* version;
    };
    const Row rows[] = {{0x18, 0, true, "TLSv1.3"}, {0x18, 0x0303, true, "TLSv1.2"}, {0x10, 0x0303, true, "TLSv1.2"},
                        {0x04, 0, false, ""}, {0x0C, 0x0303, false, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        SetUp();
        TlsServerOptions options;
        options.maxVersion = row.serverMax;
        TlsServer server(*server_, options);
        // Built by hand instead of with trustingSet, since the version mask has to be set before
        // the set is finalised.
        Set set = newSet();
        // The masks 0x04 and 0x0C are accepted by the setter. They fail later, in the handshake,
        // even against a server capped at TLS 1.2.
        ASSERT_EQ(0u, QEN_HTTPS_SetSslVersion(set.get(), row.mask));
        ASSERT_EQ(0u, QEN_HTTPS_SetTrustCaFile(set.get(), pki_->caPem().c_str(), 1));
        ASSERT_EQ(0u, QEN_HTTPS_SetVerifyMode(set.get(), 1));
        ASSERT_EQ(0u, QEN_HTTPS_FinalCtlPara(set.get()));
        TlsSocket socket(set.get(), "https://tls.test/", server.port());
        EXPECT_EQ(row.accepted, socket.handshake());
        if (row.accepted) {
            ASSERT_TRUE(server.waitHandshakes(1));
            EXPECT_EQ(row.version, server.lastVersion());
        } else {
            EXPECT_TRUE(logged("The last of SSL_connect error is"));
            EXPECT_TRUE(logged("SSL routines"));  // OpenSSL's reason travels with the code
        }
    }
}

// The fixture plays servers whose TLS offers one thing only, against a set that leaves the terms to the library,
// as every client of it gets them: nothing below TLS 1.2, ECDHE with AES-GCM or ChaCha20-Poly1305 first, the
// static-RSA suites behind them.
TEST_F(HttpsTls, DefaultTermsAreTls12AndForwardSecrecyFirst) {
    // Each offer is a server with one choice. negotiated is the suite that must result, or null
    // where the handshake has to fail.
    for (const velkaro::testkit::TlsOffer& c : velkaro::testkit::TlsOffersOfOneThing()) {
        SCOPED_TRACE(c.name);
        SetUp();
        TlsServerOptions options;
        options.minVersion = c.minVersion;
        options.maxVersion = c.maxVersion;
        options.ciphers = c.ciphers;
        TlsServer server(*server_, options);
        // Neither a version nor a cipher list is set, so the handshake runs on the defaults put in
        // by finalising.
        Set set = newSet();
        ASSERT_EQ(0u, QEN_HTTPS_SetTrustCaFile(set.get(), pki_->caPem().c_str(), 1));
        ASSERT_EQ(0u, QEN_HTTPS_SetVerifyMode(set.get(), 1));
        ASSERT_EQ(0u, QEN_HTTPS_FinalCtlPara(set.get()));
        TlsSocket socket(set.get(), "https://tls.test/", server.port());
        EXPECT_EQ(c.negotiated != nullptr, socket.handshake());
        if (c.negotiated != nullptr) {
            ASSERT_TRUE(server.waitHandshakes(1));
            // The version is fixed because the offers that succeed are all expected to end in TLS
            // 1.2, where the suite order under test applies.
            EXPECT_EQ("TLSv1.2", server.lastVersion());
            EXPECT_EQ(c.negotiated, server.lastCipher());
        }
    }
}

// What the library offers in its ClientHello to a client that sets no terms, as every other client of the system
// offers it (the HTTP transport, the crash reporter's upload): TLS 1.2 and later and, below TLS 1.3, the system's
// suites in their order.
TEST_F(HttpsTls, TheClientHelloOffersTheSystemsTlsTerms) {
    TlsServer server(*server_);
    Set set = newSet();
    ASSERT_EQ(0u, QEN_HTTPS_SetTrustCaFile(set.get(), pki_->caPem().c_str(), 1));
    ASSERT_EQ(0u, QEN_HTTPS_SetVerifyMode(set.get(), 1));
    ASSERT_EQ(0u, QEN_HTTPS_FinalCtlPara(set.get()));
    TlsSocket socket(set.get(), "https://tls.test/", server.port());
    EXPECT_TRUE(socket.handshake());
    // The server's record of the ClientHello is read only after its handshake has been counted.
    ASSERT_TRUE(server.waitHandshakes(1));
    EXPECT_TRUE(velkaro::testkit::OffersTheTlsTerms(server.lastClientHello()));
}

TEST_F(HttpsTls, SessionIsResumedForTheSameHostAndSet) {
    TlsServerOptions options;
    // Capped at TLS 1.2, where the session is complete when the handshake ends. In TLS 1.3 the
    // ticket arrives afterwards and might not have been read when the socket closes.
    options.maxVersion = 0x0303;
    TlsServer server(*server_, options);
    Set set = trustingSet(1);
    // The first round makes the session and the second resumes it. Each socket is closed at the
    // end of its round, so what is resumed comes from the session table.
    for (int i = 0; i < 2; ++i) {
        TlsSocket socket(set.get(), "https://tls.test/", server.port());
        ASSERT_TRUE(socket.handshake());
    }
    TAMSEC_SSL_SESSION_S* session = nullptr;
    EXPECT_EQ(0u, SSLSES_GetSession("https://tls.test/", &session));
    EXPECT_NE(nullptr, session);
    ASSERT_TRUE(server.waitHandshakes(2));
    // One of two handshakes was resumed: the first had nothing to resume.
    EXPECT_EQ(1, server.resumed());
    // Another set never takes this set's session.
    Set other = trustingSet(1);
    // Host and port are the same and only the set differs. The count stays at 1, so a session
    // accepted under one set's checks does not spare another set its own.
    TlsSocket third(other.get(), "https://tls.test/", server.port());
    ASSERT_TRUE(third.handshake());
    ASSERT_TRUE(server.waitHandshakes(3));
    EXPECT_EQ(1, server.resumed());
}

TEST_F(HttpsTls, SessionTableReusesEntryZeroWhenFull) {
    Set set = trustingSet(0);
    TlsServerOptions options;
    options.maxVersion = 0x0303;
    TlsServer server(*server_, options);
    TlsSocket socket(set.get(), "https://tls.test/", server.port());
    // A real handshake is needed to get a session object that can be put into the table.
    ASSERT_TRUE(socket.handshake());
    TAMSEC_SSL_S* ssl = nullptr;
    ASSERT_EQ(0u, SSLSOC_GetSsl(static_cast<uint32_t>(socket.fd), &ssl));
    TAMSEC_SSL_SESSION_S* session = SSL_getSession(ssl);
    // Together with the entry for tls.test these 33 hosts are more than the table holds. The last
    // one, s32.test, must still be found, which shows that a full table gives up an old entry
    // instead of refusing the new one.
    for (int i = 0; i < 33; ++i) {
        SSLSES_SetSession(("https://s" + std::to_string(i) + ".test/").c_str(), session);
    }
    TAMSEC_SSL_SESSION_S* found = nullptr;
    EXPECT_EQ(0u, SSLSES_GetSession("s32.test", &found));
    // A URL with a foreign scheme gives no host and so a different error from a host that is
    // simply not in the table.
    EXPECT_EQ(QEN_HTTPS_ERR_NO_MEMORY, SSLSES_GetSession("ftp://x/", &found));
    EXPECT_EQ(QEN_HTTPS_ERR_NOT_FOUND, SSLSES_GetSession("https://never.test/", &found));
}

TEST_F(HttpsTls, HandshakeThatNeverAnswersTimesOut) {
    // A TCP listener that accepts and stays silent.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname reads it back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // The system completes the TCP connect for a listening socket without accept being called. The
    // client thus connects but gets no answer to its first TLS message.
    ASSERT_EQ(0, ::listen(listener, 4));
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The shortest timeout the library accepts, to keep the test brief.
    ASSERT_EQ(0u, QEN_HTTPS_SetSslShakeHandTimeOut(3));
    Set set = trustingSet(0);
    TlsSocket socket(set.get(), "https://tls.test/", ntohs(address.sin_port));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket.handshake());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Half a second of slack below the 3 seconds allows for the time spent before the clock
    // starts. The upper limit is well under the 60 seconds of handshake(), so it must be the
    // library that ended the wait.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2500));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
    EXPECT_TRUE(logged("SSL connect want read or write"));
    ::close(listener);
}

}  // namespace
