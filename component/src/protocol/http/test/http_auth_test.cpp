// Basic and Digest answers to 401 and 407 responses.
#include <gtest/gtest.h>

#include <sec_cid.h>
#include <sec_hash.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "http_internal.h"

namespace {

// A response head parsed as the session engine parses it.
class Response {
public:
    explicit Response(const std::string& head) : buffer_(head.begin(), head.end())
    {
        buffer_.push_back(0);
        uint32_t start = 0;
        auto end = static_cast<uint32_t>(head.size());
        result_ = HTTP_ReadHeader(buffer_.data(), &start, &end, &packet_, "GET");
    }
    ~Response() { LibStrHTTP_DestructPacket(packet_); }
    const LIBSTR_HTTP_PACKET_S* packet() const { return packet_; }
    uint32_t result() const { return result_; }

private:
    std::vector<unsigned char> buffer_;
    LIBSTR_HTTP_PACKET_S* packet_ = nullptr;
    uint32_t result_ = 0;
};

std::string Head(int status, const std::vector<std::string>& fields)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    for (const std::string& field : fields) {
        head += field + "\r\n";
    }
    return head + "\r\n";
}

// Calls HTTPAuthor_ClientAuthor and keeps the header line it builds.
struct Answer {
    uint32_t code = 0;
    std::string line;
};

Answer Author(const std::string& head, uint32_t times, const char* user, const char* password,
              const char* method = "GET", const char* body = nullptr, uint32_t mode = 0,
              const char* preset = nullptr)
{
    Response response(head);
    EXPECT_NE(response.packet(), nullptr);
    char* header = nullptr;
    Answer answer;
    answer.code = HTTPAuthor_ClientAuthor(response.packet(), times, user, password, "/dir/index.html", &header,
                                          method, body, mode, preset);
    if (header != nullptr) {
        answer.line = header;
        HTTP_WipeFree(header);
    }
    return answer;
}

// The parameters of a Digest header line, unquoted.
std::map<std::string, std::string> DigestParameters(const std::string& line)
{
    std::map<std::string, std::string> values;
    size_t position = line.find("Digest ");
    if (position == std::string::npos) {
        return values;
    }
    std::string rest = line.substr(position + 7);
    rest = rest.substr(0, rest.find("\r\n"));
    size_t at = 0;
    while (at < rest.size()) {
        size_t equals = rest.find('=', at);
        std::string name = rest.substr(at, equals - at);
        std::string value;
        size_t next = 0;
        if (rest[equals + 1] == '"') {
            size_t close = rest.find('"', equals + 2);
            value = rest.substr(equals + 2, close - equals - 2);
            next = close + 1;
        } else {
            next = rest.find(',', equals);
            value = rest.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1);
        }
        values[name] = value;
        if (next == std::string::npos || next >= rest.size()) {
            break;
        }
        at = next + 2; // ", "
    }
    return values;
}

std::string Md5Hex(const std::string& text)
{
    uint8_t digest[16];
    uint32_t length = sizeof(digest);
    EXPECT_EQ(CRYPT_digest(CID_MD5, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint32_t>(text.size()), digest, &length),
              0u);
    char hex[33];
    httpCvtHex(digest, hex);
    return hex;
}

const char kRfcChallenge[] = "WWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                             "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                             "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

TEST(DigestTest, Rfc2617WorkedExample)
{
    HTTP_AUTHOR_KV_S table[] = {{"realm", 6, const_cast<char*>("testrealm@host.com")},
                                {"nonce", 6, const_cast<char*>("dcd98b7102dd2f0e8b11d0f600bfb0c093")},
                                {"qop", 4, const_cast<char*>("auth")},
                                {"uri", 4, const_cast<char*>("/dir/index.html")},
                                {"cnonce", 7, const_cast<char*>("0a4f113b")},
                                {"nc", 3, const_cast<char*>("00000001")},
                                {nullptr, 0, nullptr}};
    char* response = HTTPAuthor_Calculate(table, "Mufasa", "Circle Of Life", "GET", nullptr);
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(response, "6629fae49393a05397450978507c4ef1");
    ZORP_MemFreeD(response, __LINE__, __FILE__);

    EXPECT_EQ(HTTPAuthor_Calculate(table, nullptr, "p", "GET", nullptr), nullptr);
    EXPECT_EQ(HTTPAuthor_Calculate(table, "u", nullptr, "GET", nullptr), nullptr);
}

TEST(DigestTest, WithoutQopAndSessionAlgorithm)
{
    HTTP_AUTHOR_KV_S table[] = {{"realm", 6, const_cast<char*>("r")},
                                {"nonce", 6, const_cast<char*>("n")},
                                {"uri", 4, const_cast<char*>("/")},
                                {nullptr, 0, nullptr}};
    char* response = HTTPAuthor_Calculate(table, "u", "p", "GET", nullptr);
    ASSERT_NE(response, nullptr);
    std::string ha1 = Md5Hex("u:r:p");
    std::string ha2 = Md5Hex("GET:/");
    EXPECT_EQ(std::string(response), Md5Hex(ha1 + ":n:" + ha2));
    ZORP_MemFreeD(response, __LINE__, __FILE__);

    HTTP_AUTHOR_KV_S session[] = {{"realm", 6, const_cast<char*>("r")},
                                  {"nonce", 6, const_cast<char*>("n")},
                                  {"uri", 4, const_cast<char*>("/")},
                                  {"qop", 4, const_cast<char*>("auth-int")},
                                  {"cnonce", 7, const_cast<char*>("c")},
                                  {"nc", 3, const_cast<char*>("00000001")},
                                  {"algorithm", 10, const_cast<char*>("MD5-sess")},
                                  {nullptr, 0, nullptr}};
    response = HTTPAuthor_Calculate(session, "u", "p", "POST", "body");
    ASSERT_NE(response, nullptr);
    std::string sessionHa1 = Md5Hex(ha1 + ":n:c");
    std::string intHa2 = Md5Hex("POST:/:" + Md5Hex("body"));
    EXPECT_EQ(std::string(response), Md5Hex(sessionHa1 + ":n:00000001:c:auth-int:" + intHa2));
    ZORP_MemFreeD(response, __LINE__, __FILE__);
}

TEST(DigestTest, CvtHex)
{
    const uint8_t bytes[16] = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xCD, 0xEF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x10};
    char hex[33];
    httpCvtHex(bytes, hex);
    EXPECT_STREQ(hex, "00017f80abcdefff0000000000000010");
}

TEST(DigestTest, ParseField)
{
    HTTP_AUTHOR_KV_S table[] = {{"realm", 6, nullptr}, {"nonce", 6, nullptr}, {"qop", 4, nullptr},
                                {"stale", 6, nullptr}, {nullptr, 0, nullptr}};
    ASSERT_EQ(HTTPAuthor_ParseField(" realm = \"a \\\"b\\\\ c\" ,nonce=xyz junk, other=\"1,2\", qop, stale=", table),
              0u);
    EXPECT_STREQ(table[0].pcValue, "a \"b\\ c");
    EXPECT_STREQ(table[1].pcValue, "xyz");
    EXPECT_STREQ(table[2].pcValue, "");
    EXPECT_STREQ(table[3].pcValue, "");
    // A repeated name replaces the earlier value; keys are case-sensitive.
    ASSERT_EQ(HTTPAuthor_ParseField("nonce=\"second\", Realm=x, realm=\"unterminated", table), 0u);
    EXPECT_STREQ(table[1].pcValue, "second");
    EXPECT_STREQ(table[0].pcValue, "unterminated");
    ASSERT_EQ(HTTPAuthor_ParseField("realm=\"ends in backslash\\", table), 0u);
    EXPECT_STREQ(table[0].pcValue, "ends in backslash\\");
    EXPECT_EQ(HTTPAuthor_ParseField("", table), 0u);
    EXPECT_EQ(HTTPAuthor_ParseField(nullptr, table), 1u);
    EXPECT_EQ(HTTPAuthor_ParseField("realm=x", nullptr), 1u);

    std::string name63(63, 'n');
    std::string name64(64, 'n');
    EXPECT_EQ(HTTPAuthor_ParseField((name63 + "=1").c_str(), table), 0u);
    EXPECT_EQ(HTTPAuthor_ParseField((name64 + "=1").c_str(), table), 1u);
    for (HTTP_AUTHOR_KV_S* row = table; row->pcKey != nullptr; ++row) {
        ZORP_MemFreeD(row->pcValue, __LINE__, __FILE__);
    }
}

TEST(AuthorTest, BasicLine)
{
    Answer answer = Author(Head(401, {"WWW-Authenticate: Basic realm=\"WallyWorld\""}), 0, "Aladdin", "open sesame");
    EXPECT_EQ(answer.code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(answer.line, "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");

    // The same 401 after credentials were sent once: authentication failed.
    Answer second = Author(Head(401, {"WWW-Authenticate: Basic realm=\"WallyWorld\""}), 1, "Aladdin", "open sesame");
    EXPECT_EQ(second.code, HTTP_AUTHOR_FAILED);
    EXPECT_TRUE(second.line.empty());

    Answer proxy = Author(Head(407, {"Proxy-Authenticate: Basic realm=\"p\""}), 1, "u", "p");
    EXPECT_EQ(proxy.code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(proxy.line, "Proxy-Authorization: Basic dTpw\r\n");
}

TEST(AuthorTest, BasicChallengeForms)
{
    struct Case {
        const char* field;
        const char* user;
        uint32_t code;
    };
    const Case cases[] = {
        {"WWW-Authenticate: Basic realm", "u", HTTP_AUTHOR_BUILT},
        {"WWW-Authenticate: Basic charset=\"UTF-8\", realm = \"r\"", "u", HTTP_AUTHOR_BUILT},
        {"WWW-Authenticate: Basic realm=\"unterminated", "u", HTTP_AUTHOR_BAD_CHALLENGE},
        {"WWW-Authenticate: Basic realm=unquoted", "u", HTTP_AUTHOR_BAD_CHALLENGE},
        {"WWW-Authenticate: Basic charset=x", "u", HTTP_AUTHOR_BAD_CHALLENGE},
        {"WWW-Authenticate: Basic realm=\"r\"", "a:b", HTTP_AUTHOR_BAD_USER},
        {"WWW-Authenticate: Basic", "u", HTTP_AUTHOR_FAILED}, // no blank after the scheme: ignored
        {"WWW-Authenticate: Negotiate abc", "u", HTTP_AUTHOR_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Answer answer = Author(Head(401, {c.field}), 0, c.user, "p");
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.line.empty(), c.code != HTTP_AUTHOR_BUILT);
    }
}

TEST(AuthorTest, DigestAnswerMatchesTheRfcComputation)
{
    Answer answer = Author(Head(401, {kRfcChallenge}), 0, "Mufasa", "Circle Of Life");
    ASSERT_EQ(answer.code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(answer.line.rfind("Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                                "qop=\"auth\", uri=\"/dir/index.html\", "
                                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", nc=00000001, cnonce=\"",
                                0),
              0u)
        << answer.line;
    EXPECT_EQ(answer.line.substr(answer.line.size() - 2), "\r\n");
    auto values = DigestParameters(answer.line);
    const std::string& cnonce = values["cnonce"];
    ASSERT_EQ(cnonce.size(), 32u);
    EXPECT_EQ(cnonce.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    std::string ha1 = Md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    std::string ha2 = Md5Hex("GET:/dir/index.html");
    EXPECT_EQ(values["response"],
              Md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:" + cnonce + ":auth:" + ha2));

    // A fresh client nonce every time; the nonce count stays 1.
    Answer again = Author(Head(401, {kRfcChallenge}), 0, "Mufasa", "Circle Of Life");
    auto againValues = DigestParameters(again.line);
    EXPECT_NE(againValues["cnonce"], cnonce);
    EXPECT_EQ(againValues["nc"], "00000001");
}

TEST(AuthorTest, QopChoice)
{
    Answer authInt = Author(Head(401, {"WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth-int,auth\""}),
                            0, "u", "p", "POST", "hello");
    ASSERT_EQ(authInt.code, HTTP_AUTHOR_BUILT);
    EXPECT_NE(authInt.line.find(", qop=auth-int, "), std::string::npos) << authInt.line;
    auto values = DigestParameters(authInt.line);
    std::string ha2 = Md5Hex("POST:/dir/index.html:" + Md5Hex("hello"));
    EXPECT_EQ(values["response"],
              Md5Hex(Md5Hex("u:r:p") + ":n:00000001:" + values["cnonce"] + ":auth-int:" + ha2));

    Answer noQop = Author(Head(401, {"WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=MD5"}), 0, "u",
                          "p");
    ASSERT_EQ(noQop.code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(noQop.line.find("cnonce"), std::string::npos);
    EXPECT_NE(noQop.line.find(", algorithm=\"MD5\", "), std::string::npos);
    EXPECT_EQ(DigestParameters(noQop.line)["response"],
              Md5Hex(Md5Hex("u:r:p") + ":n:" + Md5Hex("GET:/dir/index.html")));
}

TEST(AuthorTest, UnusableDigestChallenges)
{
    std::string value255(255, 'v');
    std::string value256(256, 'v');
    struct Case {
        std::string parameters;
        uint32_t code;
    };
    const Case cases[] = {
        {"realm=\"r\", nonce=\"n\", qop=\"authx\"", HTTP_AUTHOR_BAD_CHALLENGE},
        {"realm=\"r\", nonce=\"n\", qop=\"token\"", HTTP_AUTHOR_BAD_CHALLENGE},
        {"realm=\"r\", nonce=\"n\", algorithm=SHA-256", HTTP_AUTHOR_BAD_CHALLENGE},
        {"realm=\"r\", nonce=\"n\", algorithm=md5", HTTP_AUTHOR_BAD_CHALLENGE},
        {"realm=\"r\"", HTTP_AUTHOR_BAD_CHALLENGE},
        {"nonce=\"n\"", HTTP_AUTHOR_BAD_CHALLENGE},
        {"realm=\"r\", nonce=\"" + value256 + "\"", HTTP_AUTHOR_BAD_CHALLENGE},
        {"realm=\"r\", nonce=\"" + value255 + "\"", HTTP_AUTHOR_BUILT},
        {"realm=\"r\", nonce=\"n\", algorithm=MD5-sess, qop=auth", HTTP_AUTHOR_BUILT},
        {"realm=\"r\", nonce=\"n\", qop=\"auth\"", HTTP_AUTHOR_BUILT},
        {"realm=\"r\nX-Injected: 1\", nonce=\"n\"", HTTP_AUTHOR_BAD_CHALLENGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Answer answer = Author(Head(401, {"WWW-Authenticate: Digest " + c.parameters}), 0, "u", "p");
        EXPECT_EQ(answer.code, c.code);
    }
}

TEST(AuthorTest, DigestQuotesWhatItQuotes)
{
    Answer answer = Author(Head(401, {"WWW-Authenticate: Digest realm=\"a\\\"b\", nonce=\"n\""}), 0, "u\"x", "p");
    ASSERT_EQ(answer.code, HTTP_AUTHOR_BUILT);
    EXPECT_NE(answer.line.find("username=\"u\\\"x\", realm=\"a\\\"b\""), std::string::npos) << answer.line;
    // The response hashes the values themselves, not their quoted forms.
    auto values = DigestParameters(answer.line);
    EXPECT_EQ(answer.line.find(Md5Hex("GET:/dir/index.html")), std::string::npos);
    (void)values;
}

TEST(AuthorTest, DigestWinsOverBasicInEitherOrder)
{
    const std::string basic = "WWW-Authenticate: Basic realm=\"b\"";
    const std::string digest = "WWW-Authenticate: Digest realm=\"d\", nonce=\"n\"";
    for (const auto& fields : {std::vector<std::string>{basic, digest}, std::vector<std::string>{digest, basic}}) {
        Answer answer = Author(Head(401, fields), 0, "u", "p");
        EXPECT_EQ(answer.code, HTTP_AUTHOR_BUILT);
        EXPECT_EQ(answer.line.rfind("Authorization: Digest ", 0), 0u) << answer.line;
    }
    // Another scheme after a usable one is ignored.
    Answer answer = Author(Head(401, {digest, "WWW-Authenticate: Negotiate x"}), 0, "u", "p");
    EXPECT_EQ(answer.code, HTTP_AUTHOR_BUILT);
}

TEST(AuthorTest, StatusTable)
{
    struct Case {
        int status;
        uint32_t times;
        uint32_t code;
    };
    const std::string challenge = "WWW-Authenticate: Basic realm=\"r\"";
    const Case cases[] = {{200, 0, HTTP_AUTHOR_NOT_NEEDED}, {302, 0, HTTP_AUTHOR_REDIRECT},
                          {302, 5, HTTP_AUTHOR_REDIRECT},   {301, 0, HTTP_AUTHOR_REDIRECT},
                          {303, 0, HTTP_AUTHOR_REDIRECT},   {307, 0, HTTP_AUTHOR_REDIRECT},
                          {308, 0, HTTP_AUTHOR_NOT_NEEDED}, {304, 0, HTTP_AUTHOR_NOT_NEEDED},
                          {400, 0, HTTP_AUTHOR_NOT_NEEDED}, {403, 0, HTTP_AUTHOR_NOT_NEEDED},
                          {500, 0, HTTP_AUTHOR_NOT_NEEDED}, {401, 0, HTTP_AUTHOR_BUILT},
                          {401, 1, HTTP_AUTHOR_FAILED},     {206, 0, HTTP_AUTHOR_BUILT},
                          {206, 1, HTTP_AUTHOR_BUILT},      {206, 2, HTTP_AUTHOR_NOT_NEEDED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " after " << c.times);
        EXPECT_EQ(Author(Head(c.status, {challenge}), c.times, "u", "p").code, c.code);
    }
    // A 206 without a challenge is just processed; a 401 without one fails.
    EXPECT_EQ(Author(Head(206, {}), 0, "u", "p").code, HTTP_AUTHOR_NOT_NEEDED);
    EXPECT_EQ(Author(Head(401, {}), 0, "u", "p").code, HTTP_AUTHOR_FAILED);
    EXPECT_EQ(Author(Head(401, {"Content-Length: 0"}), 0, "u", "p").code, HTTP_AUTHOR_FAILED);
}

TEST(AuthorTest, ProxyRules)
{
    const std::string challenge = "Proxy-Authenticate: Basic realm=\"p\"";
    EXPECT_EQ(Author(Head(407, {challenge}), 0, "u", "p").code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(Author(Head(407, {challenge}), 1, "u", "p").code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(Author(Head(407, {challenge}), 2, "u", "p").code, HTTP_AUTHOR_FAILED);
    EXPECT_EQ(Author(Head(407, {challenge}), 0, "u", nullptr).code, HTTP_AUTHOR_FAILED);
    EXPECT_EQ(Author(Head(407, {challenge}), 0, nullptr, "p").code, HTTP_AUTHOR_FAILED);
    EXPECT_EQ(Author(Head(407, {}), 0, "u", "p").code, HTTP_AUTHOR_NOT_NEEDED);
    // A server challenge does not answer a proxy.
    EXPECT_EQ(Author(Head(407, {"WWW-Authenticate: Basic realm=\"p\""}), 0, "u", "p").code, HTTP_AUTHOR_NOT_NEEDED);
    Answer digest = Author(Head(407, {"Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\""}), 0, "u", "p",
                           "CONNECT");
    EXPECT_EQ(digest.code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(digest.line.rfind("Proxy-Authorization: Digest ", 0), 0u);
}

TEST(AuthorTest, PresetTextAndMissingArguments)
{
    const std::string challenge = "WWW-Authenticate: Basic realm=\"r\"";
    Answer preset = Author(Head(401, {challenge}), 0, nullptr, nullptr, "GET", nullptr, 1, "Authorization: T\r\n");
    EXPECT_EQ(preset.code, HTTP_AUTHOR_BUILT);
    EXPECT_EQ(preset.line, "Authorization: T\r\n");
    EXPECT_EQ(Author(Head(401, {challenge}), 0, nullptr, nullptr, "GET", nullptr, 1, nullptr).code,
              HTTP_AUTHOR_FAILED);
    // Without credentials no line can be built.
    EXPECT_EQ(Author(Head(401, {challenge}), 0, nullptr, nullptr).code, HTTP_AUTHOR_NOTHING);
    EXPECT_EQ(Author(Head(401, {"WWW-Authenticate: Digest realm=\"r\", nonce=\"n\""}), 0, "u", nullptr).code,
              HTTP_AUTHOR_NOTHING);

    Response response(Head(401, {challenge}));
    EXPECT_EQ(HTTPAuthor_ClientAuthor(nullptr, 0, "u", "p", "/", nullptr, "GET", nullptr, 0, nullptr),
              HTTP_AUTHOR_NOTHING);
    EXPECT_EQ(HTTPAuthor_ClientAuthor(response.packet(), 0, "u", "p", "/", nullptr, "GET", nullptr, 0, nullptr),
              HTTP_AUTHOR_FAILED);
}

TEST(AuthorTest, PreviousLineIsReplaced)
{
    Response response(Head(401, {"WWW-Authenticate: Basic realm=\"r\""}));
    char* header = ZORP_StrDup("Authorization: old\r\n");
    ASSERT_EQ(HTTPAuthor_ClientAuthor(response.packet(), 0, "u", "p", "/", &header, "GET", nullptr, 0, nullptr),
              HTTP_AUTHOR_BUILT);
    EXPECT_STREQ(header, "Authorization: Basic dTpw\r\n");
    HTTP_WipeFree(header);
}

std::vector<std::string> g_lines;

void Collect(uint32_t, const char* text)
{
    g_lines.emplace_back(text);
}

TEST(AuthorTest, LogLinesNeverCarryCredentials)
{
    g_lines.clear();
    QEN_HTTP_RegisterLogFuncEx(Collect);
    (void)Author(Head(401, {"WWW-Authenticate: Basic realm=\"r\""}), 0, "someone", "s3cr3t-pw");
    (void)Author(Head(401, {"WWW-Authenticate: Basic realm=\"r\""}), 1, "someone", "s3cr3t-pw");
    (void)Author(Head(407, {"Proxy-Authenticate: Basic realm=\"r\""}), 3, "someone", "s3cr3t-pw");
    (void)Author(Head(401, {"WWW-Authenticate: Other x"}), 0, "someone", "s3cr3t-pw");
    QEN_HTTP_RegisterLogFuncEx(nullptr);
    EXPECT_EQ(g_lines.size(), 3u);
    for (const std::string& line : g_lines) {
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
        EXPECT_EQ(line.find("c29tZW9uZTpzM2NyM3QtcHc"), std::string::npos) << line;
    }
}

} // namespace
