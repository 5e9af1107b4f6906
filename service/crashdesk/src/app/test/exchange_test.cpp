// The exchange with the report server, against the loopback fake server: the three actions, their answers, the
// key material, the field cipher as the server deciphers it, HTTPS and redirects.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ReportRecord.h"
#include "Sender.h"
#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "Vexalo/XmlDoc.h"
#include "ReportHttp.h"
#include "sender_fixture.h"
#include "testkit/fake_report_server.h"
#include "testkit/tempdir.h"
#include "testkit/tls_server.h"
#include "testkit/tls_terms_offer.h"
#include "tlsterms/tls_terms.h"

namespace {

using velkaro::testkit::FakeReply;
using velkaro::testkit::FakeReportServer;
using velkaro::testkit::FakeRequest;
using velkaro::testkit::FakeUpload;
using velkaro::testkit::readFile;
using velkaro::testkit::writeFile;

const std::string kUpload = "/crashdesk/upload/upload.action";
const std::string kApply = "/crashdesk/upload/apply.action";
const std::string kRun = "/crashdesk/upload/run.action";

TEST(ServerUrl, SchemeKeptOrHttpAdded) {
    const struct {
        const wchar_t* entry;
        const wchar_t* url;
    } cases[] = {
        {L"10.1.2.3:8080", L"http://10.1.2.3:8080/crashdesk/upload/"},
        {L"reports.example/", L"http://reports.example/crashdesk/upload/"},
        {L"http://reports.example", L"http://reports.example/crashdesk/upload/"},
        {L"https://reports.example:8443", L"https://reports.example:8443/crashdesk/upload/"},
        {L"HTTPS://reports.example/base/", L"HTTPS://reports.example/base/crashdesk/upload/"},
        {L"host/a://b", L"http://host/a://b/crashdesk/upload/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(c.entry));
        EXPECT_EQ(CSender::BuildServerUrl(c.entry), c.url);
    }
}

TEST(ServerUrl, ParseRefusesMalformedAndOverlong) {
    EXPECT_TRUE(CReportHttpClient::ParseUrl("http://127.0.0.1:1/crashdesk/upload/run.action"));
    EXPECT_TRUE(CReportHttpClient::ParseUrl("https://h/x"));
    for (const char* bad : {"", "127.0.0.1/x", "ftp://h/x", "http://", "http://[::1/x", "http://h:99999/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CReportHttpClient::ParseUrl(bad));
    }
    const std::string url = "http://h/" + std::string(511 - 9, 'a');
    EXPECT_TRUE(CReportHttpClient::ParseUrl(url, 511));
    EXPECT_FALSE(CReportHttpClient::ParseUrl(url + "a", 511));
}

TEST_F(SenderFixture, ServerTestSendsTheDocumentAsText) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    EXPECT_TRUE(sender.IsValidUrl(CSender::BuildServerUrl(wide(server.address()))));
    const std::vector<FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kRun);
    EXPECT_EQ(requests[0].contentType, "*/*");
    EXPECT_FALSE(requests[0].hasExpect);
    // The document itself, not Base64.
    Vexalo::CXmlDoc doc(requests[0].body);
    ASSERT_TRUE(doc.FindElem("VEXALO_CrashdeskReport"));
    ASSERT_TRUE(doc.FindChildElem("Request"));
    EXPECT_EQ(doc.GetChildData(), "TEST_CRASHDESK_SERVER");
    EXPECT_NE(requests[0].body.find("encoding=\"gb2312\""), std::string::npos);
}

TEST_F(SenderFixture, ServerTestRefusesBadAnswers) {
    const std::string plain =
        "<?xml version=\"1.0\"?><VEXALO_CrashdeskReport><Response>CRASHDESK_SERVER_TEST_OK"
        "</Response></VEXALO_CrashdeskReport>";
    const struct {
        const char* name;
        FakeReply reply;
    } cases[] = {
        {"plain XML", FakeReportServer::reply(200, plain)},
        {"broken Base64",
         FakeReportServer::reply(
             200, "!!!" + FakeReportServer::answer({{"Response", "CRASHDESK_SERVER_TEST_OK"}}).substr(7))},
        {"empty body", FakeReportServer::reply(200, "")},
        {"404", FakeReportServer::reply(404, FakeReportServer::answer({{"Response", "CRASHDESK_SERVER_TEST_OK"}}))},
        {"other Response",
         FakeReportServer::reply(200, FakeReportServer::answer({{"Response", "CRASHDESK_SERVER_TEST_OK "}}))},
        {"no Response", FakeReportServer::reply(200, FakeReportServer::answer({{"Data", "CRASHDESK_SERVER_TEST_OK"}}))},
        {"50 MB body", FakeReportServer::reply(200, std::string(50 * 1024 * 1024, 'A'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReportServer server;
        server.override(kRun, [&](const FakeRequest&) { return c.reply; });
        CSender sender;
        sender.SetConfigPath(writeConfig({}));
        EXPECT_FALSE(sender.IsValidUrl(CSender::BuildServerUrl(wide(server.address()))));
        EXPECT_EQ(server.count(kRun), 1);
    }
}

TEST_F(SenderFixture, StalledServerTimesOut) {
    FakeReportServer server;
    server.override(kRun, [](const FakeRequest&) {
        FakeReply r;
        r.stall = true;
        return r;
    });
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    sender.SetSocketTimeout(1000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sender.IsValidUrl(CSender::BuildServerUrl(wide(server.address()))));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(SenderFixture, NobodyListening) {
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    EXPECT_FALSE(sender.IsValidUrl(L"http://127.0.0.1:1/crashdesk/upload/"));
    EXPECT_FALSE(sender.IsValidUrl(L"http://bad host/crashdesk/upload/"));
}

TEST_F(SenderFixture, ReportTravelsEncipheredAndEveryValueDeciphers) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({wide(server.address())}));
    ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
    ASSERT_TRUE(sender.FindServer({wide(server.address())}));
    ReportRecord record = sampleRecord("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    record.UserDescrip = "\xe4\xb8\xad\xe6\x96\x87 description";  // UTF-8 is the system code page here
    const std::string archive = "PK\x03\x04 archive bytes " + std::string(5000, 'z');
    const std::wstring base = putReport(record, archive);
    EXPECT_TRUE(sender.FileProc(base, record));
    CloseTraceLog();

    EXPECT_FALSE(exists(base + L".xml"));
    EXPECT_FALSE(exists(base + L".zip"));
    // The serial request carries the document itself with the Guid after Request.
    const std::vector<FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, kApply);
    Vexalo::CXmlDoc apply(requests[1].body);
    ASSERT_TRUE(apply.FindElem("VEXALO_CrashdeskReport"));
    ASSERT_TRUE(apply.FindChildElem("Request"));
    EXPECT_EQ(apply.GetChildData(), "GET_CRASHDESK_SERIAL_KEY");
    ASSERT_TRUE(apply.FindChildElem("Guid"));
    EXPECT_EQ(apply.GetChildData(), record.Guid);

    const std::vector<FakeUpload> uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const FakeUpload& u = uploads[0];
    EXPECT_TRUE(u.wellFormed);
    EXPECT_EQ(u.guid, record.Guid);
    EXPECT_EQ(u.serialKey.size(), 66u);
    EXPECT_EQ(u.archive, archive);
    ASSERT_EQ(u.key.size(), 24u);
    ASSERT_EQ(u.iv.size(), 8u);
    record.Size = std::to_string(archive.size());
    const std::vector<std::pair<std::string, std::string>> expected = uploadOrder(record);
    ASSERT_EQ(u.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(u.values[i].first, expected[i].first);
        EXPECT_EQ(u.values[i].second, expected[i].second);
    }

    // The trace log tells the story and never holds the key material.
    const std::string log = readFile(dir.file("crashdesk_exception/crashdesk_trace.log"));
    EXPECT_NE(log.find(" report information success!"), std::string::npos);
    EXPECT_NE(log.find("sending fault message to the server success,main file name is:"), std::string::npos);
    for (const std::string& secret : {u.key, u.iv, u.serialKey, u.serial}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(SenderFixture, EachAttemptGetsFreshKeyMaterial) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    ASSERT_TRUE(sender.FindServer({wide(server.address())}));
    const ReportRecord record = sampleRecord("{11111111-2222-3333-4444-555555555555}");
    std::string serial[2], iv[2], key[2], response[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(sender.GetKeyIV(Vexalo::FString::WideToOem(putReport(record, "zip") + L".xml"), serial[i], iv[i],
                                    key[i], response[i]));
        EXPECT_EQ(response[i], "CRASHDESK_SERIAL_KEY");
        EXPECT_EQ(iv[i].size(), 8u);
        EXPECT_EQ(key[i].size(), 24u);
        EXPECT_EQ(key[i].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_"),
                  std::string::npos);
    }
    EXPECT_NE(serial[0], serial[1]);
    EXPECT_NE(iv[0], iv[1]);
    EXPECT_NE(key[0], key[1]);
}

TEST(SerialKey, FormAndDigestCutAtItsFirstZeroByte) {
    // A serial whose digest has a zero byte among its first 24 bytes (not the first).
    std::string serial;
    size_t zeroAt = 0;
    for (int n = 0; serial.empty(); ++n) {
        const std::string s = "serial-" + std::to_string(n);
        unsigned char d[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
        for (size_t i = 1; i < 24; ++i) {
            if (d[i] == 0) {
                serial = s;
                zeroAt = i;
                break;
            }
        }
    }
    const std::string iv = "Ab3+_xYz";
    const std::string key = "0123456789abcdefABCDEF+_";
    for (const std::string& s : {std::string("SERIAL-1"), serial, std::string(), std::string(300, 'q')}) {
        SCOPED_TRACE(s);
        const std::string sk = CSender::MakeSerialKey(s, iv, key);
        ASSERT_EQ(sk.size(), 66u);
        EXPECT_EQ(sk.substr(64), "00");
        EXPECT_EQ(sk.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        const std::string bytes = Vexalo::FString::FromHex(sk.substr(0, 64));
        EXPECT_EQ(bytes.substr(0, 8), iv);
        unsigned char d[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
        std::string k(reinterpret_cast<const char*>(d), 24);
        const size_t zero = k.find('\0');
        if (zero != std::string::npos) std::fill(k.begin() + static_cast<long>(zero), k.end(), '\0');
        if (s == serial) {
            EXPECT_EQ(zero, zeroAt);
        }
        EXPECT_EQ(FakeReportServer::decipher(bytes.substr(8), k, iv), key);
    }
}

TEST_F(SenderFixture, SerialAnswersThatFail) {
    const struct {
        const char* name;
        FakeReply reply;
        const char* response;
        const char* line;
    } cases[] = {
        {"Data before Response",
         FakeReportServer::reply(200, FakeReportServer::answer({{"Data", "S1"}, {"Response", "CRASHDESK_SERIAL_KEY"}})),
         "CRASHDESK_SERIAL_KEY", "xmlResponse.FindChildElem(Data) failed!"},
        {"exists",
         FakeReportServer::reply(200, FakeReportServer::answer({{"Response", "CRASHDESK_SERIAL_KEY_EXIST_GUID"}})),
         "CRASHDESK_SERIAL_KEY_EXIST_GUID", "Response node is not CRASHDESK_SERIAL_KEY"},
        {"no Response", FakeReportServer::reply(200, FakeReportServer::answer({{"Data", "S1"}})), "",
         "xmlResponse.FindChildElem(Response) failed!"},
        {"plain XML",
         FakeReportServer::reply(200,
                                 "<VEXALO_CrashdeskReport><Response>CRASHDESK_SERIAL_KEY</Response><Data>S</Data>"
                                 "</VEXALO_CrashdeskReport>"),
         "", "xmlResponse.FindElem(VEXALO_CrashdeskReport) failed"},
        {"empty body", FakeReportServer::reply(200, ""), "", "clientApply.GetBodyLength() is null"},
        {"404",
         FakeReportServer::reply(404, FakeReportServer::answer({{"Response", "CRASHDESK_SERIAL_KEY"}, {"Data", "S"}})),
         "", "clientApply.GetStatus() failed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReportServer server;
        server.override(kApply, [&](const FakeRequest&) { return c.reply; });
        CSender sender;
        sender.SetConfigPath(writeConfig({}));
        ASSERT_TRUE(sender.FindServer({wide(server.address())}));
        const std::wstring base = putReport(sampleRecord("{A}"), "zip");
        ASSERT_TRUE(OpenTraceLog(wide(dir.path()).c_str()));
        std::string serial, iv, key, response = "stale";
        EXPECT_FALSE(sender.GetKeyIV(Vexalo::FString::WideToOem(base + L".xml"), serial, iv, key, response));
        CloseTraceLog();
        EXPECT_EQ(response, c.response);
        EXPECT_TRUE(iv.empty());
        EXPECT_TRUE(key.empty());
        EXPECT_NE(readFile(dir.file("crashdesk_exception/crashdesk_trace.log")).find(c.line), std::string::npos);
        ::unlink(dir.file("crashdesk_exception/crashdesk_trace.log").c_str());
    }
}

TEST_F(SenderFixture, SerialRequestOfAnUnreadableReport) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    ASSERT_TRUE(sender.FindServer({wide(server.address())}));
    std::string serial, iv, key, response;
    EXPECT_FALSE(sender.GetKeyIV(dir.file("missing.xml"), serial, iv, key, response));
    ASSERT_TRUE(writeFile(dir.file("rootless.xml"), "<Other><Guid>x</Guid></Other>"));
    EXPECT_FALSE(sender.GetKeyIV(dir.file("rootless.xml"), serial, iv, key, response));
    EXPECT_EQ(server.count(kApply), 0);
}

TEST_F(SenderFixture, UploadAnswers) {
    const struct {
        const char* name;
        FakeReply reply;
        bool accepted;
    } cases[] = {
        {"200",
         FakeReportServer::reply(
             200, FakeReportServer::answer({{"Response", "CRASHDESK_REPORT_RETURN"}, {"ReturnCode", "200"}})),
         true},
        {"blank before",
         FakeReportServer::reply(
             200, FakeReportServer::answer({{"Response", "CRASHDESK_REPORT_RETURN"}, {"ReturnCode", " 200"}})),
         false},
        {"blank after",
         FakeReportServer::reply(
             200, FakeReportServer::answer({{"Response", "CRASHDESK_REPORT_RETURN"}, {"ReturnCode", "200 "}})),
         false},
        {"500 code",
         FakeReportServer::reply(
             200, FakeReportServer::answer({{"Response", "CRASHDESK_REPORT_RETURN"}, {"ReturnCode", "500"}})),
         false},
        {"ReturnCode first",
         FakeReportServer::reply(
             200, FakeReportServer::answer({{"ReturnCode", "200"}, {"Response", "CRASHDESK_REPORT_RETURN"}})),
         false},
        {"other Response",
         FakeReportServer::reply(200,
                                 FakeReportServer::answer({{"Response", "CRASHDESK_REPORT"}, {"ReturnCode", "200"}})),
         false},
        {"empty body", FakeReportServer::reply(200, ""), false},
        {"status 500",
         FakeReportServer::reply(
             500, FakeReportServer::answer({{"Response", "CRASHDESK_REPORT_RETURN"}, {"ReturnCode", "200"}})),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReportServer server;
        server.override(kUpload, [&](const FakeRequest&) { return c.reply; });
        CSender sender;
        sender.SetConfigPath(writeConfig({}));
        ASSERT_TRUE(sender.FindServer({wide(server.address())}));
        EXPECT_EQ(sender.SendToServer(FakeReportServer::base64("<doc/>"), "/nonexistent.zip"), c.accepted);
    }
}

TEST_F(SenderFixture, ArchiveLeftOutWhenUnreadableEmptyOrTooLarge) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    ASSERT_TRUE(sender.FindServer({wide(server.address())}));
    const std::string document = FakeReportServer::base64("<VEXALO_CrashdeskReport/>");
    ASSERT_TRUE(writeFile(dir.file("empty.zip"), ""));
    ASSERT_TRUE(writeFile(dir.file("big.zip"), ""));
    ASSERT_EQ(::truncate(dir.file("big.zip").c_str(), 209715201), 0);  // sparse: no disk space used
    ASSERT_TRUE(writeFile(dir.file("small.zip"), "abc"));
    const struct {
        std::string path;
        std::string tail;
    } cases[] = {
        {dir.file("missing.zip"), ""},
        {dir.file("empty.zip"), ""},
        {dir.file("big.zip"), ""},
        {dir.file("small.zip"), "YWJj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(sender.SendToServer(document, c.path));
        EXPECT_EQ(server.requests().back().body, document + c.tail);
    }
}

TEST_F(SenderFixture, OverlongActionUrlIsMalformed) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    // A base URL that passes the server test but leaves no room for "upload.action" in 511 characters.
    const std::wstring entry = wide(server.address()) + L"/" + std::wstring(480, L'p');
    server.override("/" + std::string(480, 'p') + "/crashdesk/upload/run.action", [](const FakeRequest&) {
        return FakeReportServer::reply(200, FakeReportServer::answer({{"Response", "CRASHDESK_SERVER_TEST_OK"}}));
    });
    ASSERT_TRUE(sender.FindServer({entry}));
    ASSERT_GT(sender.GetUrl().size() + 13, 511u);
    EXPECT_FALSE(sender.SendToServer(FakeReportServer::base64("<d/>"), "/nonexistent.zip"));
    std::string serial, iv, key, response;
    EXPECT_FALSE(sender.GetKeyIV(Vexalo::FString::WideToOem(putReport(sampleRecord("{G}"), "z") + L".xml"), serial, iv,
                                 key, response));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SenderFixture, UploadFollowsARedirectWithItsBody) {
    FakeReportServer server;
    server.override(kUpload, [](const FakeRequest&) {
        FakeReply r;
        r.status = 302;
        r.location = "/moved/upload.action";
        return r;
    });
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    ASSERT_TRUE(sender.FindServer({wide(server.address())}));
    const ReportRecord record = sampleRecord("{B}");
    const std::wstring base = putReport(record, "archive");
    EXPECT_TRUE(sender.FileProc(base, record));
    const std::vector<FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].path, "/moved/upload.action");
    EXPECT_EQ(requests[3].body, requests[2].body);
    EXPECT_FALSE(requests[3].body.empty());
    EXPECT_FALSE(exists(base + L".xml"));
}

class HttpsExchange : public SenderFixture {
protected:
    velkaro::testkit::TlsTestPki pki{dir.path()};
};

TEST_F(HttpsExchange, TrustedCertificatePasses) {
    const velkaro::testkit::TlsIdentity id = pki.issue("server", {"localhost"}, {"127.0.0.1"});
    FakeReportServer server(&id);
    CSender sender;
    sender.SetConfigPath(writeConfig({}, "cafile=" + pki.caPem() + "\n"));
    ASSERT_TRUE(sender.FindServer({L"", L"https://" + wide(server.address())}));
    EXPECT_EQ(sender.GetUrl(), L"https://" + wide(server.address()) + L"/crashdesk/upload/");
    const ReportRecord record = sampleRecord("{C}");
    const std::wstring base = putReport(record, "archive");
    EXPECT_TRUE(sender.FileProc(base, record));
    ASSERT_EQ(server.uploads().size(), 1u);
    EXPECT_TRUE(server.uploads()[0].wellFormed);
}

TEST_F(HttpsExchange, UntrustedCertificateIsRefused) {
    const velkaro::testkit::TlsIdentity other = pki.issue("other", {"localhost"}, {"127.0.0.1"}, true);
    FakeReportServer server(&other);
    CSender sender;
    sender.SetConfigPath(writeConfig({}, "cafile=" + pki.caPem() + "\n"));
    EXPECT_FALSE(sender.IsValidUrl(L"https://" + wide(server.address()) + L"/crashdesk/upload/"));
    EXPECT_EQ(server.count(kRun), 0);
}

TEST_F(HttpsExchange, WrongNameIsRefused) {
    const velkaro::testkit::TlsIdentity id = pki.issue("elsewhere", {"elsewhere.example"}, {"127.0.0.2"});
    FakeReportServer server(&id);
    CSender sender;
    sender.SetConfigPath(writeConfig({}, "cafile=" + pki.caPem() + "\n"));
    EXPECT_FALSE(sender.IsValidUrl(L"https://" + wide(server.address()) + L"/crashdesk/upload/"));
    EXPECT_EQ(server.count(kRun), 0);
}

// The report upload offers the TLS terms every client of the system offers: TLS 1.2 and later, and below TLS 1.3
// the suites of tlsterms in their order (TLS 1.3's are the TLS library's own).
TEST_F(HttpsExchange, TheClientHelloOffersTheSystemsTlsTerms) {
    const velkaro::testkit::TlsIdentity id = pki.issue("server", {"localhost"}, {"127.0.0.1"});
    velkaro::testkit::TlsServer server(id);
    ReportHttpOptions options;
    options.caFile = pki.caPem();
    CReportHttpClient::Post("https://127.0.0.1:" + std::to_string(server.port()) + "/crashdesk/upload/run.action",
                            "<report/>", options);
    ASSERT_TRUE(server.waitHandshakes(1));
    const velkaro::testkit::ClientHelloOffer offer = server.lastClientHello();
    EXPECT_TRUE(velkaro::testkit::OffersTheTlsTerms(offer));
    EXPECT_NE(std::find(offer.versions.begin(), offer.versions.end(), tlsterms::kLowestVersion), offer.versions.end());
}

TEST_F(HttpsExchange, RedirectFromHttpsToPlainHttpIsRefused) {
    const velkaro::testkit::TlsIdentity id = pki.issue("server", {"localhost"}, {"127.0.0.1"});
    FakeReportServer secure(&id);
    FakeReportServer plain;
    secure.override(kRun, [&](const FakeRequest&) {
        FakeReply r;
        r.status = 302;
        r.location = "http://" + plain.address() + "/crashdesk/upload/run.action";
        return r;
    });
    CSender sender;
    sender.SetConfigPath(writeConfig({}, "cafile=" + pki.caPem() + "\n"));
    EXPECT_FALSE(sender.IsValidUrl(L"https://" + wide(secure.address()) + L"/crashdesk/upload/"));
    EXPECT_EQ(plain.count(kRun), 0);
}

}  // namespace
