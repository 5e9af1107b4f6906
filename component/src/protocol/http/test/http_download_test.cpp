// Downloads through the whole client against the scripted loopback server: whole, ranged and sliced, file and
// memory, resumed, chunked and close-delimited bodies, the failures that end a slice, and the HEAD query.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "http_transfer_fixture.h"
#include "testkit/loopback.h"

namespace {

using namespace transfer_test;

// Passed as the synchronous argument: the start call then returns after the transfer has ended. 0
// starts it in the background, and other values are refused.
constexpr uint32_t kSync = 1;

class Download : public TransferTest {
protected:
    // Starts a synchronous download without an account and returns the result of the whole
    // transfer. A null path keeps the body in memory, and offset 0 with length 0 asks for the
    // whole resource. The local zeroed parameters can stand in for missing ones because the
    // transfer is over before this method returns. Callers that need to read values written back
    // pass their own.
    uint32_t Get(const std::string& url, const char* path, uint32_t offset, uint32_t length, Events* events,
                 uint32_t* handle, QEN_HTTP_TRANS_PARA* parameters = nullptr)
    {
        QEN_HTTP_TRANS_PARA zero{};
        return QEN_HTTP_ClientStartDownload2(handle, url.c_str(), path, offset, length, kSync, nullptr, nullptr,
                                             &Events::Callback, events->User(),
                                             parameters != nullptr ? parameters : &zero);
    }
};

TEST_F(Download, WholeFileOverSeveralBuffersWithProgress)
{
    const std::string resource = Pattern(10000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    Events events;
    uint32_t sizes[2] = {0, 0};
    // The sizes are queried from inside the callback, so both queries have to work while the
    // transfer is still running. Each event overwrites the last values. The answer 1 lets the
    // download go on; 0 on a progress event would end it.
    events.answer = [&](uint32_t handle, uint32_t) {
        (void)QEN_HTTP_ClientGetDownloadedFileSize(handle, &sizes[0]);
        (void)QEN_HTTP_ClientGetTotalFileSizeOfDownload(handle, &sizes[1]);
        return 1u;
    };
    uint32_t handle = 0;
    ASSERT_EQ(Get(Url(*server), Path("out.bin").c_str(), 0, 0, &events, &handle), QEN_HTTP_OK);
    EXPECT_EQ(readFile(Path("out.bin")), resource);
    EXPECT_GE(events.Count(QEN_HTTP_E_DOWNLOADINFO_DOING), 2);
    EXPECT_EQ(events.Count(QEN_HTTP_E_DOWNLOADINFO_SUCCESS), 1);
    EXPECT_EQ(sizes[1], 10000u); // the announced length during progress
    uint32_t downloaded = 0;
    uint32_t total = 0;
    // The handle outlives the finished transfer: sizes and headers can be read until the stop call
    // releases it. A second stop finds no such handle and is refused as a bad parameter.
    EXPECT_EQ(QEN_HTTP_ClientGetDownloadedFileSize(handle, &downloaded), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientGetTotalFileSizeOfDownload(handle, &total), QEN_HTTP_OK);
    EXPECT_EQ(downloaded, 10000u);
    EXPECT_EQ(total, 10000u);
    char value[64];
    EXPECT_EQ(QEN_HTTP_DownloadGetHeader(handle, "Content-Length", 0, value, sizeof value), QEN_HTTP_OK);
    EXPECT_STREQ(value, "10000");
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_ERR_PARA);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].method, "GET");
    // With offset 0 and length 0 the client asks for the plain resource and sends no Range header
    // at all.
    EXPECT_FALSE(server->requests()[0].hasHeader("Range"));
    EXPECT_EQ(server->requests()[0].header("Connection"), "Keep-Alive");
}

TEST_F(Download, OverTls)
{
    velkaro::testkit::TlsTestPki pki(dir_.path());
    // The certificate names both the host name and the loopback address, so verification can
    // succeed whichever of the two the URL uses.
    velkaro::testkit::TlsIdentity identity = pki.issue("web", {"localhost"}, {"127.0.0.1"});
    QEN_HTTPS_CTL_PARA_S* set = nullptr;
    // The control set is created, given its trust file and verify mode, and finalised last, all
    // before the download gets it. The CA of the test PKI has to be in it, because verification is
    // switched on and the server's certificate was issued by that CA.
    ASSERT_EQ(QEN_HTTPS_CreateCtlPara(&set), 0u);
    ASSERT_EQ(QEN_HTTPS_SetTrustCaFile(set, pki.caPem().c_str(), QEN_HTTPS_FILE_PEM), 0u);
    ASSERT_EQ(QEN_HTTPS_SetVerifyMode(set, 1), 0u);
    ASSERT_EQ(QEN_HTTPS_FinalCtlPara(set), 0u);
    const std::string resource = Pattern(6000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); }, &identity);
    QEN_HTTP_TRANS_PARA parameters{};
    // The parameter block carries the set as an integer, so the pointer is cast and ownership
    // stays with the test.
    parameters.hSslCtrl = reinterpret_cast<uintptr_t>(set);
    Events events;
    uint32_t handle = 0;
    EXPECT_EQ(Get(Url(*server, "/file", true), Path("tls.bin").c_str(), 0, 0, &events, &handle, &parameters),
              QEN_HTTP_OK);
    EXPECT_EQ(readFile(Path("tls.bin")), resource);
    EXPECT_EQ(parameters.ulTimeout, 300u); // 0 means 300 and is written back
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
    // Destroyed only after the download has been stopped, so no transfer still refers to the set.
    QEN_HTTPS_DestroyCtlPara(set);
}

// One slicing setup and its outcome. count and size go to the two global setters, offset and
// length to the start call. ranges lists the Range headers the server must have seen, in string
// order, because the test sorts what it collected before comparing.
struct SliceCase {
    const char* name;
    uint32_t count;
    uint32_t size;
    uint32_t offset;
    uint32_t length;
    std::vector<std::string> ranges;
};

class SlicedDownload : public Download, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(SlicedDownload, RangesAndBytesInPlace)
{
    const SliceCase& c = GetParam();
    const std::string resource = Pattern(12000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    (void)QEN_HTTP_DownloadSetSliceNum(c.count);
    (void)QEN_HTTP_DownloadSetSliceSize(c.size);
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Get(Url(*server), Path("sliced.bin").c_str(), c.offset, c.length, &events, &handle), QEN_HTTP_OK);
    // The file holds the requested range alone. For offset 100 and length 5000 it begins with byte
    // 100 of the resource and has no gap in front. Since each slice writes its own part, a slice
    // put at the wrong place would show here even if every request was right.
    EXPECT_EQ(readFile(Path("sliced.bin")), resource.substr(c.offset, c.length));
    std::vector<std::string> ranges;
    for (const HttpRequest& request : server->requests()) {
        ranges.push_back(request.header("Range"));
    }
    // Slices may reach the server in any order, so the order of arrival must not decide the
    // result.
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(events.Count(QEN_HTTP_E_DOWNLOADINFO_SUCCESS), 1);
    uint32_t value = 0;
    // Headers belong to one answer, so a download of several slices refuses the query. With a
    // single slice the query gets as far as the copy, and a Content-Range value such as "bytes
    // 0-4999/12000" cannot fit into the 4 bytes offered.
    EXPECT_EQ(QEN_HTTP_DownloadGetHeader(handle, "Content-Range", 0, reinterpret_cast<char*>(&value), 4),
              c.ranges.size() > 1 ? QEN_HTTP_ERR_SLICES : QEN_HTTP_ERR_BUFFER_SMALL);
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
}

// The slice number is an upper limit and the slice size a lower one. 10000 bytes in 4 slices give
// 2500 each, which is above 1024, so all four are used. 3000 in 4 would give 750, so the slices
// grow to 1024 and only three are needed, the last with 952 bytes. A range end is inclusive:
// offset 100 and length 5000 end at 5099.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlicedDownload,
    ::testing::Values(SliceCase{"FourOfTenThousand", 4, 1024, 0, 10000,
                                {"bytes=0-2499", "bytes=2500-4999", "bytes=5000-7499", "bytes=7500-9999"}},
                      SliceCase{"ThreeOfThreeThousand", 4, 1024, 0, 3000,
                                {"bytes=0-1023", "bytes=1024-2047", "bytes=2048-2999"}},
                      SliceCase{"DefaultsGiveOne", 1, 1024, 0, 5000, {"bytes=0-4999"}},
                      SliceCase{"SliceNumberZeroCountsAsOne", 0, 1024, 100, 5000, {"bytes=100-5099"}}),
    [](const ::testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

TEST_F(Download, ResumeAppendsTheRangeBehindTheKeptBytes)
{
    const std::string resource = Pattern(3000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    // The local file holds exactly as many bytes as the offset given below, so the range continues
    // where the file ends. 500 kept and 1000 fetched bytes make the 1500 that are compared.
    ASSERT_TRUE(writeFile(Path("resume.bin"), resource.substr(0, 500)));
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Get(Url(*server), Path("resume.bin").c_str(), 500, 1000, &events, &handle), QEN_HTTP_OK);
    EXPECT_EQ(readFile(Path("resume.bin")), resource.substr(0, 1500));
    EXPECT_EQ(server->requests()[0].header("Range"), "bytes=500-1499");
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
}

TEST_F(Download, OffsetZeroTruncatesAnExistingFile)
{
    const std::string resource = Pattern(100);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    // The old file is longer than the resource on purpose. Without truncation 4900 of its bytes
    // would remain behind the 100 new ones.
    ASSERT_TRUE(writeFile(Path("old.bin"), std::string(5000, 'x')));
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Get(Url(*server), Path("old.bin").c_str(), 0, 0, &events, &handle), QEN_HTTP_OK);
    EXPECT_EQ(readFile(Path("old.bin")), resource);
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
}

TEST_F(Download, MemoryModeKeepsTheWholeBody)
{
    const std::string resource = Pattern(20000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    (void)QEN_HTTP_DownloadSetSliceNum(3);
    Events events;
    uint32_t handle = 0;
    // A null path selects memory mode. With more than one slice allowed, the body still has to
    // come out in resource order, whichever slice ends first.
    ASSERT_EQ(Get(Url(*server), nullptr, 0, 20000, &events, &handle), QEN_HTTP_OK);
    std::vector<uint8_t> body(20000);
    uint32_t length = 0;
    // A buffer one byte too small is refused and costs nothing: the body is still there for the
    // next call with the full size.
    EXPECT_EQ(QEN_HTTP_ClientGetDownloadBody(handle, body.data(), 19999, &length), QEN_HTTP_ERR_PARA);
    ASSERT_EQ(QEN_HTTP_ClientGetDownloadBody(handle, body.data(), 20000, &length), QEN_HTTP_OK);
    EXPECT_EQ(length, 20000u);
    EXPECT_EQ(std::string(body.begin(), body.end()), resource);
    // Asking again is no error, so a caller has to look at the length and not only at the result.
    EXPECT_EQ(QEN_HTTP_ClientGetDownloadBody(handle, body.data(), 20000, &length), QEN_HTTP_OK);
    EXPECT_EQ(length, 0u); // taken once
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
}

// One raw answer and what the download must make of it. total is 0 in the rows because no body
// here has a known length above zero.
struct BodyCase {
    const char* name;
    std::string answer; // the whole answer, sent then the connection closed
    std::string body;
    uint32_t total;     // the total query after the end
};

class DownloadBody : public Download, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(DownloadBody, EveryByteWritten)
{
    const BodyCase& c = GetParam();
    // Bytes go out exactly as the row has them, and then the connection closes. That close is what
    // ends the body in the rows that have neither a length nor chunks.
    HttpServer server([&](HttpConnection& connection) {
        HttpRequest request;
        if (connection.readRequest(&request)) {
            (void)connection.send(c.answer);
        }
        connection.close();
    });
    Events events;
    uint32_t handle = 0;
    ASSERT_EQ(Get(Url(server), Path("body.bin").c_str(), 0, 0, &events, &handle), QEN_HTTP_OK);
    EXPECT_EQ(readFile(Path("body.bin")), c.body);
    uint32_t downloaded = 0;
    // Starts at 1 so that an expected total of 0 proves the query wrote it.
    uint32_t total = 1;
    EXPECT_EQ(QEN_HTTP_ClientGetDownloadedFileSize(handle, &downloaded), QEN_HTTP_OK);
    EXPECT_EQ(QEN_HTTP_ClientGetTotalFileSizeOfDownload(handle, &total), QEN_HTTP_OK);
    EXPECT_EQ(downloaded, c.body.size());
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
}

// The body in chunks of 3000 bytes behind a head of the given fields.
std::string Chunked(const std::string& body, const std::string& fields = "Transfer-Encoding: chunked\r\n")
{
    // The fields must each end in a line break, because only the blank line is added here. A body
    // of 9000 bytes becomes three chunks headed "bb8", and one of 10 bytes a single chunk headed
    // "a". An empty body skips the loop and leaves just the closing zero chunk.
    std::string out = "HTTP/1.1 200 OK\r\n" + fields + "\r\n";
    for (size_t at = 0; at < body.size(); at += 3000) {
        const std::string piece = body.substr(at, 3000);
        char size[16];
        snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Where chunks and a length of 2 stand together, the chunks win and all 9000 bytes are written.
// Where chunked is not the last coding, the chunk lines are no framing but content: the file then
// gets all 20 bytes sent after the head, which are "a" with its line break, the 10 bytes and the
// closing chunk text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadBody,
    ::testing::Values(BodyCase{"ChunkedOfUnknownLength", Chunked(Pattern(9000)), Pattern(9000), 0},
                      // The head parser's framing decides for the download too: chunks beside a length, a coding
                      // name in capitals and chunks as the last of two codings are all chunks.
                      BodyCase{"ChunkedBesideALength",
                               Chunked(Pattern(9000), "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n"),
                               Pattern(9000), 0},
                      BodyCase{"CapitalChunked", Chunked(Pattern(9000), "Transfer-Encoding: Chunked\r\n"),
                               Pattern(9000), 0},
                      BodyCase{"GzipThenChunked", Chunked(Pattern(9000), "Transfer-Encoding: gzip, chunked\r\n"),
                               Pattern(9000), 0},
                      BodyCase{"ChunkedNotLastRunsUntilTheClose",
                               Chunked(Pattern(10), "Transfer-Encoding: chunked, gzip\r\n"),
                               "a\r\n" + Pattern(10) + "\r\n0\r\n\r\n", 0},
                      BodyCase{"UntilTheServerCloses", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(9000),
                               Pattern(9000), 0},
                      BodyCase{"EmptyUntilClose", "HTTP/1.1 200 OK\r\n\r\n", "", 0},
                      BodyCase{"LengthZero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", 0}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

// An answer the client must reject, the range asked for, and the pair of result code and event
// that reports the failure. The answer is a function, so a row can build it when the request
// comes.
struct FailureCase {
    const char* name;
    std::function<std::string(const HttpRequest&)> answer;
    uint32_t offset;
    uint32_t length;
    uint32_t result;
    uint32_t event;
};

class DownloadFailure : public Download, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailure, EndsWithItsEventAndCode)
{
    const FailureCase& c = GetParam();
    auto server = Serve(c.answer);
    Events events;
    // Starts with a value other than the invalid handle, so the check below proves that a failed
    // start overwrites it. A caller therefore has nothing to stop after a failure.
    uint32_t handle = 7;
    EXPECT_EQ(Get(Url(*server), Path("fail.bin").c_str(), c.offset, c.length, &events, &handle), c.result);
    EXPECT_EQ(handle, QEN_HTTP_INVALID_HANDLE);
    EXPECT_EQ(events.Count(c.event), 1);
    EXPECT_EQ(events.Count(QEN_HTTP_E_DOWNLOADINFO_SUCCESS), 0);
}

// At namespace scope so that the rows' lambdas can use it without a capture.
const std::string kResource = Pattern(4000);

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailure,
    ::testing::Values(
        FailureCase{"NotFound", [](const HttpRequest&) { return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); },
                    0, 0, QEN_HTTP_ERR_NOT_FOUND, QEN_HTTP_E_DOWNLOADINFO_NOTFOUND},
        FailureCase{"ServerError", [](const HttpRequest&) { return std::string("HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno"); },
                    0, 0, QEN_HTTP_ERR_SERVER, QEN_HTTP_E_DOWNLOADINFO_SERVERERROR},
        FailureCase{"TwoLengths",
                    [](const HttpRequest&) {
                        // Two lengths that disagree leave the end of the body undecided, so the
                        // answer is refused although its bytes arrived.
                        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc");
                    },
                    0, 0, QEN_HTTP_ERR_SERVER, QEN_HTTP_E_DOWNLOADINFO_SERVERERROR},
        FailureCase{"CodingBesideALength",
                    [](const HttpRequest&) {
                        // A coding other than chunked beside a length is refused. Without the
                        // length, a last coding that is not chunked is accepted and read until the
                        // close, as the body cases above show.
                        return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nab");
                    },
                    0, 0, QEN_HTTP_ERR_SERVER, QEN_HTTP_E_DOWNLOADINFO_SERVERERROR},
        FailureCase{"RangedAnsweredWhole",
                    [](const HttpRequest&) {
                        // A 200 carries the resource from byte 0. Taking it for the range from
                        // 1000 would put the wrong bytes into the file, so a ranged request
                        // insists on a partial answer.
                        return "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + kResource;
                    },
                    1000, 500, QEN_HTTP_ERR_SERVER, QEN_HTTP_E_DOWNLOADINFO_SERVERERROR},
        FailureCase{"WrongContentRangeStart",
                    [](const HttpRequest&) {
                        // The length of 500 fits the request, but the range starts at 0 and not at
                        // 1000. Only comparing the start of Content-Range with the offset can
                        // tell.
                        return "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-499/4000\r\nContent-Length: 500\r\n\r\n" +
                               kResource.substr(0, 500);
                    },
                    1000, 500, QEN_HTTP_ERR_SERVER, QEN_HTTP_E_DOWNLOADINFO_SERVERERROR},
        FailureCase{"ShortRange",
                    [](const HttpRequest&) {
                        // The start is right, but the range ends at 1099 where the request went up
                        // to 1499. A range shorter than asked counts as a server error and not as
                        // a complete download.
                        return "HTTP/1.1 206 Partial\r\nContent-Range: bytes 1000-1099/4000\r\nContent-Length: "
                               "100\r\n\r\n" +
                               kResource.substr(1000, 100);
                    },
                    1000, 500, QEN_HTTP_ERR_SERVER, QEN_HTTP_E_DOWNLOADINFO_SERVERERROR}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(Download, EarlyCloseAfterAPartialBodyIsANetworkError)
{
    // The answer above is sent whole before the close; here the close comes with nothing but the head.
    HttpServer server([](HttpConnection& connection) {
        HttpRequest request;
        if (connection.readRequest(&request)) {
            (void)connection.send("HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\nabc");
        }
        connection.close();
    });
    Events events;
    uint32_t handle = 0;
    // Three of the 9000 announced bytes arrive before the close. With a length in the head the
    // close is a failure, whereas the same close ends a body without a length normally.
    EXPECT_EQ(Get(Url(server), Path("early.bin").c_str(), 0, 0, &events, &handle), QEN_HTTP_ERR_NETWORK);
}

TEST_F(Download, CallbackRefusingProgressEndsTheDownload)
{
    const std::string resource = Pattern(30000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    Events events;
    // Only progress events are refused, and every other event gets 1. The resource is large enough
    // to bring a progress event before the end. The refusal is then reported by an event of its
    // own, next to the error code of the start call.
    events.answer = [](uint32_t, uint32_t event) { return event == QEN_HTTP_E_DOWNLOADINFO_DOING ? 0u : 1u; };
    uint32_t handle = 0;
    EXPECT_EQ(Get(Url(*server), Path("refused.bin").c_str(), 0, 0, &events, &handle), QEN_HTTP_ERR_HANDLE);
    EXPECT_EQ(events.Count(QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR), 1);
}

TEST_F(Download, FailedFileWriteEndsTheDownload)
{
    // This Linux device can be opened, but writes to it fail as on a full disk. That separates a
    // failed write from a failed open, which the next test covers.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    const std::string resource = Pattern(10000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    Events events;
    uint32_t handle = 0;
    EXPECT_EQ(Get(Url(*server), "/dev/full", 0, 0, &events, &handle), QEN_HTTP_ERR_FILE);
    EXPECT_EQ(events.Count(QEN_HTTP_E_DOWNLOADINFO_FILEERROR), 1);
}

TEST_F(Download, UnopenableFileGivesEventFour)
{
    Events events;
    uint32_t handle = 0;
    EXPECT_EQ(Get("http://127.0.0.1:1/x", Path("no/such/dir/f.bin").c_str(), 0, 0, &events, &handle),
              QEN_HTTP_ERR_FILE);
    // The whole list is compared, not just a count: the file error must be the sole event, so no
    // network error or progress may be reported when the file cannot be opened.
    EXPECT_EQ(events.All(), std::vector<uint32_t>{QEN_HTTP_E_DOWNLOADINFO_FILEERROR});
}

TEST_F(Download, ClosedPortIsANetworkError)
{
    Events events;
    uint32_t handle = 0;
    const velkaro::testkit::RefusedPort refused;
    // No path is given, so no local file can be the cause of the failure.
    EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(refused.port()) + "/x", nullptr, 0, 0, &events, &handle),
              QEN_HTTP_ERR_NETWORK);
    EXPECT_EQ(events.Count(QEN_HTTP_E_DOWNLOADINFO_NETERROR), 1);
}

TEST_F(Download, RefusedArguments)
{
    QEN_HTTP_TRANS_PARA parameters{};
    uint32_t handle = 0;
    const char* url = "http://127.0.0.1:1/x";
    // Each row spoils one thing in an otherwise valid call. Offset and length must each stay below
    // 2 GiB, and so must their sum: 0x7FFFFFFF is allowed alone but 2 more bytes pass the limit.
    // The synchronous flag takes 0 or 1, and a DSCP value has six bits, so 63 is the highest.
    struct Row {
        const char* name;
        uint32_t offset;
        uint32_t length;
        uint32_t synchronous;
        uint32_t dscp;
        bool nullParameters;
    } rows[] = {{"OffsetTwoGiB", 0x80000000u, 0, 1, 0, false},   {"LengthTwoGiB", 0, 0x80000000u, 1, 0, false},
                {"RangePastTwoGiB", 0x7FFFFFFFu, 2, 1, 0, false}, {"SynchronousTwo", 0, 0, 2, 0, false},
                {"Dscp64", 0, 0, 1, 64, false},                    {"NoParameters", 0, 0, 1, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set anew for each row, so that the bad value of one row cannot cause the refusal of the
        // next.
        parameters.ulDscp = row.dscp;
        EXPECT_EQ(QEN_HTTP_ClientStartDownload2(&handle, url, nullptr, row.offset, row.length, row.synchronous,
                                                nullptr, nullptr, nullptr, 0,
                                                row.nullParameters ? nullptr : &parameters),
                  QEN_HTTP_ERR_PARA);
    }
    EXPECT_EQ(QEN_HTTP_ClientStartDownload2(nullptr, url, nullptr, 0, 0, 1, nullptr, nullptr, nullptr, 0,
                                            &parameters),
              QEN_HTTP_ERR_PARA);
    parameters.ulDscp = 0;
    // A whole resource from an offset past the end of the local file would start before its first byte.
    EXPECT_EQ(QEN_HTTP_ClientStartDownload2(&handle, url, Path("missing.bin").c_str(), 100, 0, 1, nullptr, nullptr,
                                            nullptr, 0, &parameters),
              QEN_HTTP_ERR_PARA);
    uint32_t size = 0;
    EXPECT_EQ(QEN_HTTP_ClientGetDownloadedFileSize(12345, &size), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(QEN_HTTP_ClientGetTotalFileSizeOfDownload(12345, nullptr), QEN_HTTP_ERR_PARA);
}

TEST_F(Download, AsynchronousEndsWithEventZeroAndKeepsItsCounts)
{
    const std::string resource = Pattern(5000);
    auto server = Serve([&](const HttpRequest& r) { return velkaro::testkit::rangeAnswer(resource, r); });
    Events events;
    uint32_t handle = 0;
    QEN_HTTP_TRANS_PARA parameters{};
    // The flag 0 makes the call return while the transfer goes on elsewhere. The Events object and
    // the server therefore have to stay alive until the end has been seen.
    ASSERT_EQ(QEN_HTTP_ClientStartDownload2(&handle, Url(*server).c_str(), Path("async.bin").c_str(), 0, 0, 0,
                                            nullptr, nullptr, &Events::Callback, events.User(), &parameters),
              QEN_HTTP_OK);
    // The success event is the sign that the counts are final. The handle stays valid after it, so
    // the size can still be read until the stop.
    ASSERT_TRUE(eventually([&] { return events.Count(QEN_HTTP_E_DOWNLOADINFO_SUCCESS) == 1; }, 15000));
    uint32_t downloaded = 0;
    EXPECT_EQ(QEN_HTTP_ClientGetDownloadedFileSize(handle, &downloaded), QEN_HTTP_OK);
    EXPECT_EQ(downloaded, 5000u);
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
    EXPECT_EQ(readFile(Path("async.bin")), resource);
}

TEST_F(Download, BasicChallengeAnsweredWithTheAccount)
{
    const std::string resource = Pattern(1000);
    auto server = Serve([&](const HttpRequest& r) {
        // A request without credentials, or with others than the account of the first start call,
        // gets the challenge. The client has to repeat the request with the account to reach the
        // resource.
        if (r.header("Authorization") != "Basic dXNlcjpzZWNyZXQ=") {
            return std::string("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
        }
        return velkaro::testkit::rangeAnswer(resource, r);
    });
    Events events;
    uint32_t handle = 0;
    QEN_HTTP_TRANS_PARA parameters{};
    ASSERT_EQ(QEN_HTTP_ClientStartDownload2(&handle, Url(*server).c_str(), Path("auth.bin").c_str(), 0, 0, 1, "user",
                                            "secret", &Events::Callback, events.User(), &parameters),
              QEN_HTTP_OK);
    EXPECT_EQ(readFile(Path("auth.bin")), resource);
    EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
    handle = 0;
    // Here the repeated request is refused too, and the client gives up instead of trying on. The
    // same Events object served the first download, so a count of 1 also shows that a challenge
    // answered successfully raises no such event.
    EXPECT_EQ(QEN_HTTP_ClientStartDownload2(&handle, Url(*server).c_str(), Path("auth2.bin").c_str(), 0, 0, 1,
                                            "user", "wrong", &Events::Callback, events.User(), &parameters),
              QEN_HTTP_ERR_UNAUTHORIZED);
    EXPECT_EQ(events.Count(QEN_HTTP_E_DOWNLOADINFO_UNAUTHOR), 1);
}

TEST_F(Download, EveryStartVariantReachesTheServer)
{
    const std::string resource = Pattern(2000);
    // Serves the resource to direct requests and, as a plain proxy, to absolute-form ones.
    auto server = Serve([&](const HttpRequest& r) {
        // An answer to HEAD announces the length but must not carry a body, so it cannot come from
        // the range helper.
        if (r.method == "HEAD") {
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n");
        }
        return velkaro::testkit::rangeAnswer(resource, r);
    });
    const std::string url = Url(*server);
    char proxyHost[] = "127.0.0.1";
    QEN_HTTP_PROXY_S proxy = {2, proxyHost};
    const uint16_t proxyPort = static_cast<uint16_t>(server->port());
    QEN_HTTP_ADDR_S local = {0, {127, 0, 0, 1}};
    QEN_HTTP_AUTH_S none = {nullptr, nullptr};
    // One start function with its other arguments bound. viaProxy tells which form of request
    // target the server should see.
    struct Row {
        const char* name;
        std::function<uint32_t(uint32_t*, const char*)> start;
        bool viaProxy;
    } rows[] = {
        {"Plain", [&](uint32_t* h, const char* p) {
             return QEN_HTTP_ClientStartDownload(h, url.c_str(), p, 0, 1000, 1, nullptr, nullptr, nullptr, 0);
         }, false},
        {"WithDscp", [&](uint32_t* h, const char* p) {
             return QEN_HTTP_ClientStartDownloadWithDSCP(h, url.c_str(), p, 0, 1000, 1, nullptr, nullptr, 10, nullptr,
                                                         0);
         }, false},
        {"ByProxy", [&](uint32_t* h, const char* p) {
             return QEN_HTTP_ClientStartDownloadByProxy(h, url.c_str(), p, 0, 1000, 1, &proxy, proxyPort, &none,
                                                        nullptr, nullptr, 0);
         }, true},
        {"WithLocalIp", [&](uint32_t* h, const char* p) {
             return QEN_HTTP_ClientStartDownloadWithLocalIp(h, url.c_str(), p, 0, 1000, 1, nullptr, 0, nullptr,
                                                            nullptr, &local, nullptr, 0);
         }, false},
        {"Ex", [&](uint32_t* h, const char* p) {
             return QEN_HTTP_ClientStartDownloadEx(h, url.c_str(), p, 0, 1000, &proxy, proxyPort, 1, nullptr, nullptr,
                                                   &local, nullptr, 0, 0, 5, nullptr);
         }, true},
    };
    // The server's request list grows over all rows. seen is the index of the first new entry, and
    // each variant must add exactly one.
    size_t seen = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t handle = 0;
        const std::string path = Path(std::string(row.name) + ".bin");
        ASSERT_EQ(row.start(&handle, path.c_str()), QEN_HTTP_OK);
        EXPECT_EQ(readFile(path), resource.substr(0, 1000));
        EXPECT_EQ(QEN_HTTP_ClientStopDownload(handle), QEN_HTTP_OK);
        const auto requests = server->requests();
        ASSERT_EQ(requests.size(), seen + 1);
        // rfind with position 0 matches only at the start of the string. A client talking to a
        // proxy sends the full URL as target, and one talking to the server itself sends just the
        // path, so the prefix shows which way the request went.
        EXPECT_EQ(requests[seen].target.rfind("http://", 0) == 0, row.viaProxy) << requests[seen].target;
        seen = requests.size();
    }
    uint32_t size = 0;
    char date[256];
    // An account structure with null members means no account and is accepted. A null pointer in
    // its place is refused, as the second call shows.
    EXPECT_EQ(QEN_HTTP_ClientGetInforByURLByProxy(url.c_str(), &proxy, proxyPort, &none, nullptr, &size, date),
              QEN_HTTP_OK);
    EXPECT_EQ(size, 2000u);
    EXPECT_EQ(QEN_HTTP_ClientGetInforByURLByProxy(url.c_str(), &proxy, proxyPort, nullptr, nullptr, &size, date),
              QEN_HTTP_ERR_PARA);
}

// One answer to a HEAD request with the expected return code, size and date text.
struct HeadCase {
    const char* name;
    std::string answer;
    uint32_t result;
    uint32_t size;
    std::string date;
};

class HeadQuery : public Download, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeadQuery, SizeAndDate)
{
    const HeadCase& c = GetParam();
    auto server = Serve([&](const HttpRequest& r) {
        // A non-fatal check, because a fatal one returns without a value and this lambda has to
        // return the answer.
        EXPECT_EQ(r.method, "HEAD");
        return c.answer;
    });
    // Both outputs start with leftovers, so the rows that fail prove that the query clears them to
    // 0 and an empty string.
    uint32_t size = 77;
    char date[256] = "old";
    EXPECT_EQ(QEN_HTTP_ClientGetInforByURL(Url(*server).c_str(), &size, date, nullptr, nullptr), c.result);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(std::string(date), c.date);
}

// The date is the text of Last-Modified, passed on unchanged. The query gives no account, so the
// 401 ends it at once with code 3, and a missing resource gives 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadQuery,
    ::testing::Values(HeadCase{"Found",
                               "HTTP/1.1 200 OK\r\nContent-Length: 123456\r\nLast-Modified: Tue, 15 Nov 1994 "
                               "12:45:26 GMT\r\n\r\n",
                               0, 123456, "Tue, 15 Nov 1994 12:45:26 GMT"},
                      HeadCase{"Unauthorized",
                               "HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n", 3,
                               0, ""},
                      HeadCase{"NotFound", "HTTP/1.1 404 No\r\nContent-Length: 0\r\n\r\n", 6, 0, ""}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

TEST_F(Download, HeadQueryOfAClosedPortFails)
{
    const velkaro::testkit::RefusedPort refused;
    uint32_t size = 0;
    char date[256];
    EXPECT_EQ(QEN_HTTP_ClientGetInforByURL(("http://127.0.0.1:" + std::to_string(refused.port()) + "/").c_str(), &size, date,
                                           nullptr, nullptr),
              QEN_HTTP_ERR_NETWORK);
    // A null URL is refused as a parameter error, distinct from the network error of an address
    // that cannot be reached.
    EXPECT_EQ(QEN_HTTP_ClientGetInforByURL(nullptr, &size, date, nullptr, nullptr), QEN_HTTP_ERR_PARA);
}

} // namespace
