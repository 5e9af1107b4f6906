// URL splitting, host resolution, head parsing with the splitter under it, and the MIME maps.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "http_internal.h"

namespace {

// Runs tables of texts through the URL, host, splitter, head and MIME functions and compares their
// results. Most head tests go through Reader, which owns a receive buffer, its two offsets and the
// packet: a test appends bytes, calls Read, then looks at the result code, the moved offsets and
// the packet. The codes tell an unfinished head, a parsed head whose body is still outstanding, a
// finished one and an error, after which there is no packet. Fields are offsets into the buffer,
// so it must outlive the packet. This helper makes a null text comparable and distinct from an
// empty one.
std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string("(null)");
}

// ---- HTTP_ParseUri ----

struct UriCase {
    // One URL and what it should split into. The members after the result count only when it is
    // QEN_HTTP_OK; a null path means that the URL has none, which differs from "/".
    const char* uri;
    uint32_t result;
    const char* host;
    uint16_t port;
    const char* path;
    uint32_t ipv6;
};

class ParseUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(ParseUriTest, Splits)
{
    const UriCase& c = GetParam();
    char* host = nullptr;
    char* path = nullptr;
    uint16_t port = 0;
    // Neither 0 nor 1, so the check also proves that the flag is written for hosts that are not
    // IPv6.
    uint32_t ipv6 = 7;
    EXPECT_EQ(HTTP_ParseUri(c.uri, &host, &port, &path, &ipv6), c.result);
    if (c.result == QEN_HTTP_OK) {
        EXPECT_EQ(Text(host), Text(c.host));
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(Text(path), Text(c.path));
        EXPECT_EQ(ipv6, c.ipv6);
    }
    // Host and path are separate blocks that the caller frees, and either may be null here.
    ZORP_MemFreeD(host, __LINE__, __FILE__);
    ZORP_MemFreeD(path, __LINE__, __FILE__);
}

INSTANTIATE_TEST_SUITE_P(
    Uris, ParseUriTest,
    ::testing::Values(UriCase{"https://10.1.2.3/a?b", 0, "10.1.2.3", 443, "/a?b", 0},
                      UriCase{"http://[fe80::1]:8080/x", 0, "fe80::1", 8080, "/x", 1},
                      UriCase{"example:81", 0, "example", 81, nullptr, 0},
                      UriCase{"ftp://h/", QEN_HTTP_ERR_PARA, nullptr, 0, nullptr, 0},
                      UriCase{"http://h:8080", 0, "h", 8080, nullptr, 0},
                      UriCase{"http://h/p?t=1:2", 0, "h", 80, "/p?t=1:2", 0},
                      UriCase{"HTTPS://Host.Example", 0, "Host.Example", 443, nullptr, 0},
                      UriCase{"http://h", 0, "h", 80, nullptr, 0},
                      UriCase{"h/x/y", 0, "h", 80, "/x/y", 0},
                      UriCase{"https://[::1]", 0, "::1", 443, nullptr, 1},
                      UriCase{"https://[::1]/p", 0, "::1", 443, "/p", 1},
                      UriCase{"http://[::1/p", QEN_HTTP_ERR_PARA, nullptr, 0, nullptr, 0},
                      UriCase{"http://h:/p", 0, "h", 80, "/p", 0},
                      UriCase{"http://h:65535/", 0, "h", 65535, "/", 0},
                      UriCase{"http://h:65536/", QEN_HTTP_ERR_PARA, nullptr, 0, nullptr, 0},
                      UriCase{"http://h:8a/", QEN_HTTP_ERR_PARA, nullptr, 0, nullptr, 0},
                      UriCase{"http://h:-1/", QEN_HTTP_ERR_PARA, nullptr, 0, nullptr, 0},
                      UriCase{"", 0, "", 80, nullptr, 0}));

// The examples of RFC 3986, section 5.4, normal and abnormal, against their base.
TEST(ResolveReferenceTest, RfcExamples)
{
    // Base path "/b/c/d;p" with query "q": a relative path replaces the last segment, so merging
    // starts from "/b/c/".
    const std::string base = "http://a/b/c/d;p?q";
    // "../g" merges to "/b/c/../g" and shrinks to "/b/g"; surplus ".." steps stop at the root. An
    // empty reference keeps path and query, "?y" replaces the query alone, and "//g" keeps just
    // the scheme. Dots after "?" or "#" are data and stay. "http:g" has a scheme of its own and is
    // returned as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, target] : cases) {
        EXPECT_EQ(HTTP_ResolveReference(base, reference), target) << reference;
    }
    // A base with an authority and no path, and an absolute reference's dot segments.
    EXPECT_EQ(HTTP_ResolveReference("https://h:8443", "x"), "https://h:8443/x");
    // A reference with its own scheme and host ignores the base, but "/p/../q" is still reduced to
    // "/q".
    EXPECT_EQ(HTTP_ResolveReference(base, "https://o/p/../q"), "https://o/q");
}

TEST(ParseUriArgs, NullArgumentsAndOptionalFlag)
{
    char* host = nullptr;
    char* path = nullptr;
    uint16_t port = 0;
    EXPECT_EQ(HTTP_ParseUri(nullptr, &host, &port, &path, nullptr), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(HTTP_ParseUri("http://h/", nullptr, &port, &path, nullptr), QEN_HTTP_ERR_PARA);
    // The IPv6 flag is the one output that may be null here; the missing host output above is
    // refused.
    EXPECT_EQ(HTTP_ParseUri("http://h/", &host, &port, &path, nullptr), QEN_HTTP_OK);
    EXPECT_STREQ(host, "h");
    EXPECT_STREQ(path, "/");
    // Freed now because the next call gets the same variables.
    ZORP_MemFreeD(host, __LINE__, __FILE__);
    ZORP_MemFreeD(path, __LINE__, __FILE__);
    // The scheme check sets the host output to null.
    host = reinterpret_cast<char*>(1);
    EXPECT_EQ(HTTP_ParseUri("ws://h/", &host, &port, &path, nullptr), QEN_HTTP_ERR_PARA);
    // The junk pointer set above was overwritten, so a caller that frees the host after a failure
    // does not free a stale value.
    EXPECT_EQ(host, nullptr);
}

// ---- Hosts ----

TEST(HostTest, IsHostName)
{
    struct Case {
        const char* text;
        uint32_t name;
    };
    // Short and hexadecimal IPv4 forms such as "127.1" and "0x7f000001" are addresses, as
    // inet_addr would read them. Five parts fit no address form, so that text is a name, and so
    // are an empty and a null text.
    const Case cases[] = {{"10.1.2.3", 0}, {"::1", 0},   {"fe80::1", 0},        {"127.1", 0},
                          {"example", 1},  {"a.b.c", 1}, {"255.255.255.255", 0}, {"", 1}, {"0x7f000001", 0}, {"1.2.3.4.5", 1},
                          {nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.text));
        EXPECT_EQ(HTTP_IsHostName(c.text), c.name);
    }
}

// Counts the calls, which is how the test below proves that address texts bypass the resolver.
uint32_t g_resolverCalls = 0;

// Knows a single name. A return of 0 means success, and the non-zero one surfaces as
// QEN_HTTP_ERR_RESOLVE. Family 0 is IPv4, with the address in the first four bytes in network
// order.
uint32_t FixedResolver(const char* host, QEN_HTTP_ADDR_S* address)
{
    ++g_resolverCalls;
    if (strcmp(host, "known.test") != 0) {
        return 1;
    }
    address->ulFamily = 0;
    const uint8_t bytes[4] = {192, 0, 2, 7};
    memcpy(address->aucAddr, bytes, 4);
    return 0;
}

TEST(HostTest, ResolverFunctionsAndLiterals)
{
    QEN_HTTP_ADDR_S address{};
    // Neither 0 nor 1, so the flag must really be written.
    uint32_t literal = 9;
    g_resolverCalls = 0;
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "known.test", 0, &address, &literal), QEN_HTTP_OK);
    EXPECT_EQ(literal, 0u);
    EXPECT_EQ(address.aucAddr[3], 7u);
    EXPECT_EQ(NetUtil_GetIPByChar(FixedResolver, "unknown.test", 0, &address, &literal), QEN_HTTP_ERR_RESOLVE);
    // The failed lookup counts as well: two calls so far.
    EXPECT_EQ(g_resolverCalls, 2u);

    // The process-wide resolver stands in when the session has none.
    g_pfnHTTPGetHostByName = FixedResolver;
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "known.test", 0, &address, &literal), QEN_HTTP_OK);
    // Must be reset: the system resolver test below passes no resolver and would otherwise end up
    // in FixedResolver, which does not know "localhost".
    g_pfnHTTPGetHostByName = nullptr;
    EXPECT_EQ(g_resolverCalls, 3u);

    // Address texts never reach a resolver.
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "10.1.2.3", 0, &address, &literal), QEN_HTTP_OK);
    EXPECT_EQ(literal, 1u);
    EXPECT_EQ(address.ulFamily, 0u);
    uint32_t v4 = 0;
    // Copied as raw bytes because inet_addr also returns network order, so the two compare without
    // swapping.
    memcpy(&v4, address.aucAddr, 4);
    EXPECT_EQ(v4, inet_addr("10.1.2.3"));
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "fe80::1", 1, &address, &literal), QEN_HTTP_OK);
    EXPECT_EQ(address.ulFamily, 1u);
    // fe80::1 expands to 16 bytes that begin with FE 80 and end in 01.
    EXPECT_EQ(address.aucAddr[0], 0xFEu);
    EXPECT_EQ(address.aucAddr[15], 0x01u);
    // The text decides the family whatever the hint says.
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "::1", 0, &address, &literal), QEN_HTTP_OK);
    EXPECT_EQ(address.ulFamily, 1u);
    ASSERT_EQ(NetUtil_GetIPByChar(FixedResolver, "10.1.2.3", 1, &address, &literal), QEN_HTTP_OK);
    EXPECT_EQ(address.ulFamily, 0u);
    // Still three after four address texts, so none of them was handed to the resolver.
    EXPECT_EQ(g_resolverCalls, 3u);

    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, nullptr, 0, &address, &literal), QEN_HTTP_ERR_PARA);
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "h", 0, nullptr, &literal), QEN_HTTP_ERR_PARA);
}

TEST(HostTest, SystemResolverAnswersLocalhost)
{
    QEN_HTTP_ADDR_S address{};
    uint32_t literal = 9;
    // Relies on no process-wide resolver being set.
    ASSERT_EQ(NetUtil_GetIPByChar(nullptr, "localhost", 0, &address, &literal), QEN_HTTP_OK);
    EXPECT_EQ(literal, 0u);
    // The system decides which family localhost yields, so both 127.x.x.x and ::1 are accepted.
    if (address.ulFamily == 0) {
        EXPECT_EQ(address.aucAddr[0], 127u);
    } else {
        EXPECT_EQ(address.aucAddr[15], 1u);
    }
    // The top-level domain "invalid" is reserved and never resolves.
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "no-such-host.invalid", 0, &address, &literal), QEN_HTTP_ERR_RESOLVE);
}

// ---- LibStr_Parse ----

std::vector<std::string> Pieces(const std::string& text, const std::string& separator)
{
    std::vector<unsigned char> bytes(text.begin(), text.end());
    // The extra zero keeps the data pointer non-null for an empty text, since a null text yields
    // no list. It lies outside the range passed on, so it never shows up in a piece.
    bytes.push_back(0);
    LIBSTR_LIST_S* list = LibStr_Parse(bytes.data(), 0, text.size(),
                                       reinterpret_cast<const unsigned char*>(separator.data()), separator.size());
    std::vector<std::string> pieces;
    if (list == nullptr) {
        return {"(null)"};
    }
    for (LIBSTR_NODE_S* node = list->pstHead; node != nullptr; node = node->pstNext) {
        // A node points into the parsed bytes and has no terminator of its own, so the piece is
        // copied by length before the vector goes away.
        pieces.emplace_back(reinterpret_cast<const char*>(node->pucData), node->ulLen);
    }
    // The stored count has to agree with the nodes actually linked.
    EXPECT_EQ(list->ulCount, pieces.size());
    LibStr_DestructParserResults(list);
    return pieces;
}

TEST(LibStrParseTest, Pieces)
{
    using V = std::vector<std::string>;
    // Two separators make three pieces, the middle one empty; in general n separators give n + 1
    // pieces, even for an empty text. The separator must match as a whole, so a lone carriage
    // return does not split, and an empty separator leaves the text in one piece.
    EXPECT_EQ(Pieces("a\r\n\r\nb", "\r\n"), (V{"a", "", "b"}));
    EXPECT_EQ(Pieces("abc", "\r\n"), (V{"abc"}));
    EXPECT_EQ(Pieces("", "\r\n"), (V{""}));
    EXPECT_EQ(Pieces("a\r\n", "\r\n"), (V{"a", ""}));
    EXPECT_EQ(Pieces("a\r", "\r\n"), (V{"a\r"}));
    EXPECT_EQ(Pieces("x  y", " "), (V{"x", "", "y"}));
    EXPECT_EQ(Pieces("abc", ""), (V{"abc"}));
}

TEST(LibStrParseTest, RangeInsideTheBuffer)
{
    unsigned char text[] = "xxa,bxx";
    const unsigned char comma = ',';
    // The numbers are a start and an end offset, not a length: 2 to 5 covers "a,b", whose last
    // piece is one byte long.
    LIBSTR_LIST_S* list = LibStr_Parse(text, 2, 5, &comma, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ulCount, 2u);
    // No copy is made; the first piece is the address inside the buffer.
    EXPECT_EQ(list->pstHead->pucData, text + 2);
    EXPECT_EQ(list->pstTail->ulLen, 1u);
    LibStr_DestructParserResults(list);
    // A start behind the end gives no list.
    EXPECT_EQ(LibStr_Parse(text, 5, 2, &comma, 1), nullptr);
    EXPECT_EQ(LibStr_Parse(nullptr, 0, 0, &comma, 1), nullptr);
    LibStr_DestructParserResults(nullptr);
}

// ---- HTTP_ReadHeader ----

// A receive buffer with its offsets and the packet parsed from it.
struct Reader {
    // The zero-filled buffer has one byte beyond its capacity. The default of 8192 leaves room for
    // heads above the 4,096-byte limit. Appending does not grow it, so the data must fit.
    explicit Reader(const std::string& data, size_t capacity = 8192) : buffer(capacity + 1, 0)
    {
        Append(data);
    }
    // The packet may be null here, before a first success or after an error.
    ~Reader() { LibStrHTTP_DestructPacket(packet); }
    // Adds bytes behind the received ones as a further network read would, leaving start alone so
    // that unread data stays in front.
    void Append(const std::string& data)
    {
        memcpy(buffer.data() + end, data.data(), data.size());
        end += static_cast<uint32_t>(data.size());
    }
    // Passes the addresses of the offsets and the packet because the parser moves and replaces
    // them. A method means that an answer to our own request is expected; null also admits a
    // request.
    uint32_t Read(const char* method = "GET") { return HTTP_ReadHeader(buffer.data(), &start, &end, &packet, method); }
    // Offsets count from the start of the head, not of the buffer, and a packet must exist.
    std::string At(uint64_t offset, uint64_t length) const
    {
        return std::string(reinterpret_cast<const char*>(packet->pucHeader + offset), length);
    }
    // Walks the linked fields in the order they arrived; an index past the end gives "(none)"
    // instead of a crash.
    std::string Field(size_t index, bool value) const
    {
        const LIBSTR_HTTP_FIELD_S* field = packet->pstFieldHead;
        for (size_t i = 0; i < index && field != nullptr; ++i) {
            field = field->pstNext;
        }
        if (field == nullptr) {
            return "(none)";
        }
        return value ? At(field->ulValueOff, field->ulValueLen) : At(field->ulNameOff, field->ulNameLen);
    }
    size_t FieldCount() const
    {
        size_t count = 0;
        for (const LIBSTR_HTTP_FIELD_S* field = packet->pstFieldHead; field != nullptr; field = field->pstNext) {
            ++count;
        }
        return count;
    }
    std::vector<unsigned char> buffer;
    uint32_t start = 0;
    uint32_t end = 0;
    LIBSTR_HTTP_PACKET_S* packet = nullptr;
};

TEST(ReadHeaderTest, ContentLengthBodyCompleteAndIncomplete)
{
    // 17 bytes of status line, 19 of field line and 2 for the empty line: the head is 38 bytes
    // long.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    Reader whole(head + "hello");
    ASSERT_EQ(whole.Read(), HTTP_READ_HEAD_DONE);
    // 38 + 5 = 43: with the whole body present, start moves past it.
    EXPECT_EQ(whole.start, head.size() + 5);
    EXPECT_EQ(whole.packet->ulBodyLen, 5u);
    EXPECT_EQ(whole.packet->ulContentLength, 5u);
    EXPECT_EQ(whole.packet->ulHeaderLen, head.size());
    // The body is not copied; the packet points into the receive buffer.
    EXPECT_EQ(whole.packet->pucBody, whole.buffer.data() + head.size());
    EXPECT_EQ(whole.packet->lStatusCode, 200);
    EXPECT_EQ(whole.At(whole.packet->ulReasonOff, whole.packet->ulReasonLen), "OK");
    EXPECT_EQ(whole.At(whole.packet->ulVersionOff, whole.packet->ulVersionLen), "1.1");
    EXPECT_EQ(whole.Field(0, false), "Content-Length");
    EXPECT_EQ(whole.Field(0, true), "5");

    Reader part(head + "hel");
    ASSERT_EQ(part.Read(), HTTP_READ_HEAD_BODY);
    // With three of five body bytes there, start stops right behind the head at 38 and the body
    // length stays 0, so the partial body is still unread data.
    EXPECT_EQ(part.start, head.size());
    EXPECT_EQ(part.packet->ulBodyLen, 0u);
    EXPECT_EQ(part.packet->ulContentLength, 5u);
}

TEST(ReadHeaderTest, StatusLines)
{
    struct Case {
        const char* line;
        uint32_t result;
        int64_t status;
        const char* reason;
    };
    // The status must be three digits from 100 up: "099" fails and "999" passes. The blank after
    // it is required even when the reason is empty, which is why "200 " is accepted and "200" is
    // not.
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found", HTTP_READ_HEAD_DONE, 404, "Not Found"},
        {"HTTP/1.1 200 ", HTTP_READ_HEAD_DONE, 200, ""},
        {"HTTP/1.1 200", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.0 500 Internal  Server Error", HTTP_READ_HEAD_DONE, 500, "Internal  Server Error"},
        {"HTTP/1.1  200 OK", HTTP_READ_HEAD_ERROR, 0, nullptr}, // two blanks make an empty status word
        {"HTTP/1.1 2x0 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.1 99999999999999999999 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.1", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"", HTTP_READ_HEAD_ERROR, 0, nullptr},
        // Only HTTP/1.x with a three-digit code is an answer.
        {"HTXP/9 abc", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTXP/9 200 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/9 200 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/2 200 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.10 200 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.x 200 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"http/1.1 200 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.1 20 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.1 2000 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.1 099 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"HTTP/1.1 +20 OK", HTTP_READ_HEAD_ERROR, 0, nullptr},
        {"GET / HTTP/1.1", HTTP_READ_HEAD_ERROR, 0, nullptr},  // a request line is no answer
        {"HTTP/1.0 100 Continue", HTTP_READ_HEAD_DONE, 100, "Continue"},
        {"HTTP/1.1 999 x", HTTP_READ_HEAD_DONE, 999, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string message = std::string(c.line) + "\r\n\r\n";
        Reader reader(message);
        ASSERT_EQ(reader.Read(), c.result);
        if (c.result == HTTP_READ_HEAD_ERROR) {
            EXPECT_EQ(reader.packet, nullptr);
            // Emptying the unread range keeps a bad head from being parsed again on the next read.
            EXPECT_EQ(reader.end, reader.start); // the data was dropped
            continue;
        }
        EXPECT_EQ(reader.packet->lStatusCode, c.status);
        EXPECT_EQ(reader.At(reader.packet->ulReasonOff, reader.packet->ulReasonLen), c.reason);
        // Without Content-Length or chunked coding the start stays where it was.
        EXPECT_EQ(reader.start, 0u);
        // The head length includes the closing empty line.
        EXPECT_EQ(reader.packet->ulHeaderLen, message.size());
    }
}

TEST(ReadHeaderTest, RequestLine)
{
    // Read without a request of ours, a head may be a request.
    Reader reader("GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_EQ(reader.Read(nullptr), HTTP_READ_HEAD_DONE);
    // A request has no status, so -1 marks it; the method and target offsets are used instead.
    EXPECT_EQ(reader.packet->lStatusCode, -1);
    EXPECT_EQ(reader.At(reader.packet->ulMethodOff, reader.packet->ulMethodLen), "GET");
    EXPECT_EQ(reader.At(reader.packet->ulUriOff, reader.packet->ulUriLen), "/x");
    EXPECT_EQ(reader.At(reader.packet->ulVersionOff, reader.packet->ulVersionLen), "1.1");

    // A request line needs a target after the method.
    Reader noTarget("GET\r\n\r\n");
    EXPECT_EQ(noTarget.Read(nullptr), HTTP_READ_HEAD_ERROR);

    // As the answer to a request of ours it is refused.
    Reader asAnswer("GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(asAnswer.Read("POST"), HTTP_READ_HEAD_ERROR);
    EXPECT_EQ(asAnswer.packet, nullptr);
}

TEST(ReadHeaderTest, FieldLines)
{
    // Blanks around a value are cut while those inside stay, and a value may be empty. The first
    // colon ends the name, so "x:y" survives as a value. A repeated name makes a second field and
    // is not merged.
    Reader reader("HTTP/1.1 200 OK\r\nA:1\r\nB:   two words  \r\nC:\r\nD:   \r\nA: again\r\nE: x:y\r\n\r\n");
    ASSERT_EQ(reader.Read(), HTTP_READ_HEAD_DONE);
    ASSERT_EQ(reader.FieldCount(), 6u);
    const char* names[] = {"A", "B", "C", "D", "A", "E"};
    const char* values[] = {"1", "two words", "", "", "again", "x:y"};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader.Field(i, false), names[i]);
        EXPECT_EQ(reader.Field(i, true), values[i]);
    }

    // The first head has a line without a colon, the second an empty name; both spoil the whole
    // head. The third merely has one empty line too many.
    const char* bad[] = {"HTTP/1.1 200 OK\r\nNoColon\r\n\r\n", "HTTP/1.1 200 OK\r\n: value\r\n\r\n",
                         "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n\r\n"};
    EXPECT_EQ(Reader(bad[0]).Read(), HTTP_READ_HEAD_ERROR);
    EXPECT_EQ(Reader(bad[1]).Read(), HTTP_READ_HEAD_ERROR);
    // What follows the first empty line is body, not head.
    EXPECT_EQ(Reader(bad[2]).Read(), HTTP_READ_HEAD_DONE);
}

TEST(ReadHeaderTest, ContentLengthNameMustBeExact)
{
    Reader blank("HTTP/1.1 200 OK\r\nContent-Length :5\r\n\r\nhello");
    // With the blank before the colon the name is a different one, so this answer has no length.
    // The head is done, start stays at 0 and "hello" is left unread.
    ASSERT_EQ(blank.Read(), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(blank.packet->ulContentLength, 0u);
    EXPECT_EQ(blank.start, 0u);
    // The blank is kept as part of the name instead of being trimmed like those around a value.
    EXPECT_EQ(blank.Field(0, false), "Content-Length ");

    // Exact refers to the characters, not to their case.
    Reader lower("HTTP/1.1 200 OK\r\ncontent-LENGTH: 2\r\n\r\nok");
    ASSERT_EQ(lower.Read(), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(lower.packet->ulContentLength, 2u);
}

TEST(ReadHeaderTest, BadContentLengthIsAnError)
{
    // The last value is ten times 2^64. Arithmetic that wraps at 64 bits would turn it into 0 and
    // accept an empty body, so it has to be caught as an overflow.
    const char* values[] = {"abc", "-1", "", "1 2", "184467440737095516160"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        Reader reader(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + value + "\r\n\r\nbody");
        EXPECT_EQ(reader.Read(), HTTP_READ_HEAD_ERROR);
        EXPECT_EQ(reader.packet, nullptr);
    }
    // A length beyond what can ever arrive waits for the body.
    Reader huge("HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nbody");
    // 2^64 - 1 still fits. Adding the head length to it would wrap to a small number and make the
    // body look complete; the result shows that the decision does not rest on such a sum.
    EXPECT_EQ(huge.Read(), HTTP_READ_HEAD_BODY);
}

TEST(ReadHeaderTest, NoFieldsAndHeadRequests)
{
    Reader bare("HTTP/1.1 200 OK\r\n\r\nrest");
    ASSERT_EQ(bare.Read("HEAD"), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(bare.packet->ulContentLength, 0u);
    // Without a length or chunked coding nothing says where the body ends, so start is not moved.
    EXPECT_EQ(bare.start, 0u);

    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    Reader headRequest(head);
    // The method is compared without regard to case. An answer to HEAD has no body, so its length
    // of 100 is ignored and start moves past the head at once.
    ASSERT_EQ(headRequest.Read("head"), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(headRequest.start, head.size());
    EXPECT_EQ(headRequest.packet->ulContentLength, 0u);

    Reader noMethod(head);
    // The same bytes without a known method wait for 100 body bytes.
    EXPECT_EQ(noMethod.Read(nullptr), HTTP_READ_HEAD_BODY);
}

TEST(ReadHeaderTest, ChunkedTails)
{
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* body;
        uint32_t result;
    };
    // The last chunk counts as received once its size line is complete: "0\r" without the line
    // feed is still outstanding, and so is an empty body.
    const Case cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", HTTP_READ_HEAD_DONE},
        {"5\r\nhello\r\n", HTTP_READ_HEAD_BODY},
        {"5\r\nhello\r\n0\r", HTTP_READ_HEAD_BODY},
        {"", HTTP_READ_HEAD_BODY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.body)));
        Reader reader(head + c.body);
        ASSERT_EQ(reader.Read(), c.result);
        EXPECT_EQ(reader.packet->bChunked, 1u);
        // Start moves past the head in both outcomes and the chunks stay undecoded in the buffer.
        // The result code only tells whether the last chunk has arrived.
        EXPECT_EQ(reader.start, head.size());
        EXPECT_EQ(reader.packet->ulBodyLen, 0u);
    }
    // The end mark is looked for only up to the received bytes.
    Reader cut(head + "5\r\nhello\r\n0\r\n");
    // Hides the final "0\r\n" although it is still in memory, so a scan that ran past end would
    // wrongly find it.
    cut.end -= 3;
    EXPECT_EQ(cut.Read(), HTTP_READ_HEAD_BODY);

    // Another coding alone is not an error, but it does not count as chunked either.
    Reader other("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n");
    ASSERT_EQ(other.Read(), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(other.packet->bChunked, 0u);
}

TEST(ReadHeaderTest, TransferEncodingDecidesWhateverTheOrder)
{
    struct Case {
        const char* name;
        const char* fields;
        uint32_t result;
    };
    // The body after each head is one chunk of "ok" and the last chunk: 12 bytes, none of them a length of 2.
    const Case cases[] = {
        {"LengthFirst", "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", HTTP_READ_HEAD_DONE},
        {"ChunkedFirst", "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n", HTTP_READ_HEAD_DONE},
        {"LengthCoversAll", "Content-Length: 12\r\nTransfer-Encoding: chunked\r\n", HTTP_READ_HEAD_DONE},
        {"OtherCodingBesideLength", "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n", HTTP_READ_HEAD_ERROR},
        {"LengthsDisagree", "Content-Length: 2\r\nContent-Length: 3\r\n", HTTP_READ_HEAD_ERROR},
        // Coding names are case-insensitive, and the last coding listed frames the message.
        {"CapitalChunked", "Transfer-Encoding: Chunked\r\n", HTTP_READ_HEAD_DONE},
        {"CapitalChunkedBesideLength", "Transfer-Encoding: Chunked\r\nContent-Length: 2\r\n", HTTP_READ_HEAD_DONE},
        {"GzipThenChunked", "Transfer-Encoding: gzip, chunked\r\n", HTTP_READ_HEAD_DONE},
        {"GzipThenChunkedBesideLength", "Content-Length: 2\r\nTransfer-Encoding: gzip, chunked\r\n", HTTP_READ_HEAD_DONE},
        {"ChunkedNotLastBesideLength", "Transfer-Encoding: chunked, gzip\r\nContent-Length: 2\r\n", HTTP_READ_HEAD_ERROR},
    };
    const std::string body = "2\r\nok\r\n0\r\n\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields vary and the body stays the same, so a different outcome can come only from
        // the head.
        const std::string head = std::string("HTTP/1.1 200 OK\r\n") + c.fields + "\r\n";
        Reader reader(head + body);
        ASSERT_EQ(reader.Read(), c.result);
        // A length beside a coding that does not end in chunked, or two different lengths, leaves
        // the end of the body ambiguous and is refused.
        if (c.result == HTTP_READ_HEAD_ERROR) {
            EXPECT_EQ(reader.packet, nullptr);
            continue;
        }
        EXPECT_EQ(reader.packet->bChunked, 1u);
        // Chunked coding overrides the length in either order. Even a length of 12, which would
        // cover the whole body, is reported as 0 and no body pointer is set.
        EXPECT_EQ(reader.packet->ulContentLength, 0u);
        EXPECT_EQ(reader.packet->pucBody, nullptr);
        EXPECT_EQ(reader.start, head.size());
    }
    // Repeating the same length is harmless and accepted; only differing values are an error.
    Reader same("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok");
    ASSERT_EQ(same.Read(), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(same.packet->ulContentLength, 2u);
    // Chunked not last: no framing the parser knows, so the body runs until the close.
    Reader notLast("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + body);
    ASSERT_EQ(notLast.Read(), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(notLast.packet->bChunked, 0u);
    // Start stays at the head, as for an answer without any length.
    EXPECT_EQ(notLast.start, 0u);
}

TEST(ReadHeaderTest, ChunkDataIsCountedByItsSizeLine)
{
    // The same head serves all cases, so only the way the chunks are walked can change the result.
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::string body;
        uint32_t result;
    };
    // Chunk data that holds what a last chunk looks like is still data.
    const std::string lookalike = "xx\r\n0\r\n\r\ny"; // 10 bytes
    // The size line "a" announces 10 bytes. The first case holds 8 of them, among them a "0\r\n"
    // that a plain text search would take for the end; skipping by size does not. Text after the
    // size is ignored, so "2 ;x=1" means 2. "0\r\n" is enough as an end, while "0" alone may still
    // be cut off. A size that is not hexadecimal means not finished, not an error.
    const Case cases[] = {
        {"LookalikeInsideAnOpenChunk", "a\r\n" + lookalike.substr(0, 8), HTTP_READ_HEAD_BODY},
        {"LookalikeChunkComplete", "a\r\n" + lookalike + "\r\n", HTTP_READ_HEAD_BODY},
        {"LookalikeThenLastChunk", "a\r\n" + lookalike + "\r\n0\r\n\r\n", HTTP_READ_HEAD_DONE},
        {"SizeLineWithExtensionText", "2 ;x=1\r\nok\r\n0\r\n\r\n", HTTP_READ_HEAD_DONE},
        {"TwoChunks", "2\r\nok\r\n3\r\nabc\r\n0\r\n", HTTP_READ_HEAD_DONE},
        {"LastChunkLineCut", "2\r\nok\r\n0", HTTP_READ_HEAD_BODY},
        {"NotHexIsNotTheEnd", "zz\r\n\r\n0\r\n\r\n", HTTP_READ_HEAD_BODY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(head + c.body);
        ASSERT_EQ(reader.Read(), c.result);
        EXPECT_EQ(reader.packet->bChunked, 1u);
        EXPECT_EQ(reader.start, head.size());
    }
}

TEST(ReadHeaderTest, HeadSplitAcrossReads)
{
    // The head takes 38 of the 41 bytes, so cuts 0 to 37 fall into the head and 38 to 40 into the
    // body.
    const std::string message = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    const size_t head = message.find("\r\n\r\n") + 4;
    // Tries every split short of the complete message, including an empty buffer and cuts inside a
    // line end.
    for (size_t cut = 0; cut < message.size(); ++cut) {
        SCOPED_TRACE(cut);
        Reader reader(message.substr(0, cut));
        uint32_t first = reader.Read();
        if (cut < head) {
            ASSERT_EQ(first, HTTP_READ_HEAD_MORE);
            // An unfinished head must leave both offsets alone, because the next read parses it
            // again from its first byte.
            EXPECT_EQ(reader.start, 0u);
            EXPECT_EQ(reader.end, cut);
            reader.Append(message.substr(cut));
            ASSERT_EQ(reader.Read(), HTTP_READ_HEAD_DONE);
        } else {
            // The head is complete but at most two of the three body bytes are there.
            ASSERT_EQ(first, HTTP_READ_HEAD_BODY);
            EXPECT_EQ(reader.start, head);
        }
    }
}

TEST(ReadHeaderTest, HeadLengthLimit)
{
    // 4,096 unread bytes without the end of the head: wait for more; 4,097: drop them.
    Reader atLimit(std::string(4096, 'a'));
    EXPECT_EQ(atLimit.Read(), HTTP_READ_HEAD_MORE);
    EXPECT_EQ(atLimit.end, 4096u);
    Reader overLimit(std::string(4097, 'a'));
    EXPECT_EQ(overLimit.Read(), HTTP_READ_HEAD_ERROR);
    // Dropping the bytes frees the buffer of a head that would only keep growing.
    EXPECT_EQ(overLimit.end, overLimit.start);

    // A complete head of exactly 4,096 bytes is accepted, one byte more is not.
    const std::string prefix = "HTTP/1.1 200 OK\r\nX: ";
    // 20 bytes of prefix, 4072 of value and 4 for the ending make 4096.
    std::string fits = prefix + std::string(4096 - prefix.size() - 4, 'v') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), 4096u);
    // The extra "tail" puts 4100 unread bytes in the buffer, which shows that the limit applies to
    // the head when its end is found and not to whatever follows it.
    Reader exact(fits + "tail");
    EXPECT_EQ(exact.Read(), HTTP_READ_HEAD_DONE);
    std::string longer = prefix + std::string(4097 - prefix.size() - 4, 'v') + "\r\n\r\n";
    Reader tooLong(longer);
    EXPECT_EQ(tooLong.Read(), HTTP_READ_HEAD_ERROR);
}

TEST(ReadHeaderTest, OffsetsAndArguments)
{
    Reader reader("xxxxHTTP/1.1 204 No Content\r\n\r\n");
    // The first four bytes stand for data already consumed, so parsing has to begin behind them.
    reader.start = 4;
    ASSERT_EQ(reader.Read(), HTTP_READ_HEAD_DONE);
    EXPECT_EQ(reader.packet->pucHeader, reader.buffer.data() + 4);
    EXPECT_EQ(reader.packet->lStatusCode, 204);

    // A later head replaces the earlier packet.
    LIBSTR_HTTP_PACKET_S* first = reader.packet;
    reader.start = 4;
    ASSERT_EQ(reader.Read(), HTTP_READ_HEAD_DONE);
    // The new packet could land at the old one's address if that was freed first, so comparing the
    // two pointers would prove nothing.
    EXPECT_NE(reader.packet, nullptr);
    (void)first;

    // Shorter than the four-byte end mark itself, so the search must cope with less data than it
    // looks for.
    Reader tiny("abc");
    EXPECT_EQ(tiny.Read(), HTTP_READ_HEAD_MORE);
    Reader backwards("HTTP/1.1 200 OK\r\n\r\n");
    // With start 10 and end 5 the unsigned difference would be 4294967291, so the order has to be
    // checked before a length is taken from it.
    backwards.start = 10;
    backwards.end = 5;
    EXPECT_EQ(backwards.Read(), HTTP_READ_HEAD_ERROR);
    uint32_t start = 0;
    uint32_t end = 0;
    LIBSTR_HTTP_PACKET_S* packet = nullptr;
    // A null buffer is refused even though the range is empty.
    EXPECT_EQ(HTTP_ReadHeader(nullptr, &start, &end, &packet, nullptr), HTTP_READ_HEAD_ERROR);
    LibStrHTTP_DestructPacket(nullptr);
}

// ---- MIME ----

TEST(MimeTest, ExtensionToType)
{
    struct Case {
        const char* extension;
        const char* type;
    };
    // Case and a leading dot do not matter. "jpeg" and "jpg" have types of their own, which lets
    // the reverse map give back the right spelling. Unknown, empty, null and overlong extensions
    // fall back to the general binary type.
    const Case cases[] = {{"JPEG", "image/jpeg"},
                          {".jpeg", "image/jpeg"},
                          {"jpg", "image/jpg"},
                          {".MP3", "audio/mpeg"},
                          {"txt", "text/plain"},
                          {".m3u", "audio/x-mpegurl"},
                          {"doc", "application/octet-stream"},
                          {"", "application/octet-stream"},
                          {".", "application/octet-stream"},
                          {nullptr, "application/octet-stream"},
                          {"abcdefghijklmnopqrstuvwxyzabc", "application/octet-stream"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.extension));
        EXPECT_STREQ(FileExtensionToMimeType(c.extension), c.type);
    }
}

TEST(MimeTest, TypeToExtension)
{
    // The reverse map returns the extension with its dot and ignores case; an unknown or null type
    // gives ".bin".
    EXPECT_STREQ(MimeTypeToFileExtension("image/JPEG"), ".jpeg");
    EXPECT_STREQ(MimeTypeToFileExtension("image/jpg"), ".jpg");
    EXPECT_STREQ(MimeTypeToFileExtension("video/quicktime"), ".mov");
    EXPECT_STREQ(MimeTypeToFileExtension("application/json"), ".bin");
    EXPECT_STREQ(MimeTypeToFileExtension(nullptr), ".bin");
}

TEST(MimeTest, FileNames)
{
    // A dot in first place starts a hidden file's name and not an extension.
    EXPECT_EQ(GetFileExtensionFromFileName(".profile"), nullptr);
    EXPECT_EQ(GetFileExtensionFromFileName("name"), nullptr);
    EXPECT_EQ(GetFileExtensionFromFileName(""), nullptr);
    EXPECT_EQ(GetFileExtensionFromFileName(nullptr), nullptr);
    // The last dot counts, and the result comes without it, a form that FileExtensionToMimeType
    // accepts as well.
    EXPECT_STREQ(GetFileExtensionFromFileName("a.tar.gz"), "gz");

    char full[] = "/a/b/c.txt";
    // With 0 the result points into the caller's text, here at index 5 behind the last slash, and
    // must not be freed.
    EXPECT_EQ(GetFileNameFromFullPath(full, 0), full + 5);
    char root[] = "/c.txt";
    // A slash at index 0 is not taken as a separator, so the text comes back unchanged.
    EXPECT_EQ(GetFileNameFromFullPath(root, 0), root);
    char empty[] = "";
    EXPECT_STREQ(GetFileNameFromFullPath(empty, 0), "");
    char plain[] = "c.txt";
    EXPECT_EQ(GetFileNameFromFullPath(plain, 0), plain);
    // With 1 the name is a new block, which the caller has to free.
    char* copy = GetFileNameFromFullPath(full, 1);
    EXPECT_STREQ(copy, "c.txt");
    EXPECT_NE(copy, full + 5);
    ZORP_MemFreeD(copy, __LINE__, __FILE__);
    EXPECT_EQ(GetFileNameFromFullPath(nullptr, 1), nullptr);
}

} // namespace
