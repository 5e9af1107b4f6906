// The readers of the terminal's answers and the masking of the HTTPS library's log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sarvo_session.h"
#include "sarvo_https_client.h"

namespace {

// One answer text with the pattern to look for and what the reader must return (0 found, 1
// refused) and leave in the field.
struct TextCase {
    const char* name;
    const char* answer;
    const char* pattern;
    // Counts the terminating NUL, so the longest value accepted is one shorter: size 17 takes the
    // 16 characters of "0123456789abcdef" and refuses 17, with nothing cut to fit.
    size_t fieldSize;
    uint32_t ret;
    const char* value;
};

TEST(SarvoHttpsAnswer, TextValues) {
    const TextCase cases[] = {
        {"found", R"({"success":1,"sessionID":"abc123","x":1})", "\"sessionID\":\"", 32, 0, "abc123"},
        {"first occurrence", R"({"key":"one","key":"two"})", "\"key\":\"", 33, 0, "one"},
        {"missing pattern", R"({"success":1})", "\"sessionID\":\"", 32, 1, ""},
        {"no closing quote", R"({"sessionID":"abc)", "\"sessionID\":\"", 32, 1, ""},
        {"empty value", R"({"sessionID":"","a":1})", "\"sessionID\":\"", 32, 1, ""},
        {"exactly fits", R"({"IV":"0123456789abcdef"})", "\"IV\":\"", 17, 0, "0123456789abcdef"},
        {"one too long is refused", R"({"IV":"0123456789abcdefX"})", "\"IV\":\"", 17, 1, ""},
        {"key of 32", R"({"key":"0123456789abcdef0123456789abcdef"})", "\"key\":\"", 33, 0,
         "0123456789abcdef0123456789abcdef"},
        {"key of 33 is refused", R"({"key":"0123456789abcdef0123456789abcdefZ"})", "\"key\":\"", 33, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[64];
        // The fill makes both a missing terminator and a stray write visible. The buffer must stay
        // larger than the largest fieldSize (33), as the check below reads out[fieldSize].
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(c.ret, GetHeaderStrValue(c.answer, c.pattern, out, c.fieldSize));
        // Holds for refused rows too: the reader has to leave an empty string, not the old
        // content.
        EXPECT_STREQ(c.value, out);
        EXPECT_EQ('x', out[c.fieldSize]) << "wrote past the field";
    }
}

// Here the data is JSON inside a JSON string, so the value's closing quote is escaped and the
// value ends at the backslash before it.
TEST(SarvoHttpsAnswer, OldSiteNameRunsToTheBackslash) {
    const char* answer = R"({"success":1,"data":"{\"sitename\":\"Room 4\",\"x\":1}"})";
    char out[512];
    EXPECT_EQ(0u, GetOldHeaderStrValue(answer, R"(\"sitename\":\")", out, sizeof out));
    EXPECT_STREQ("Room 4", out);
    // Plain quotes do not match the escaped pattern.
    EXPECT_EQ(1u, GetOldHeaderStrValue(R"({"sitename":"Room"})", R"(\"sitename\":\")", out, sizeof out));
}

TEST(SarvoHttpsAnswer, Numbers) {
    // Starts at a value no row expects, so the 1 below must come from the reader.
    uint32_t value = 7;
    EXPECT_EQ(0u, GetHeaderIntValue(R"({"auth":1,"reason":0})", "\"auth\"", &value));
    EXPECT_EQ(1u, value);
    // A blank between colon and number is allowed.
    EXPECT_EQ(0u, GetHeaderIntValue(R"({"reason": 12})", "\"reason\"", &value));
    EXPECT_EQ(12u, value);
    EXPECT_EQ(1u, GetHeaderIntValue(R"({"success":1})", "\"auth\"", &value));
    EXPECT_EQ(1u, GetHeaderIntValue(R"({"auth")", "\"auth\"", &value)) << "no colon";
    EXPECT_EQ(1u, GetHeaderIntValue(R"({"auth":"x"})", "\"auth\"", &value)) << "not a number";
    int32_t serial = 0;
    EXPECT_EQ(0u, GetSerialValue(R"({"serial":-5})", "\"serial\"", &serial));
    EXPECT_EQ(-5, serial);
    EXPECT_EQ(0u, GetSerialValue(R"({"serial":99})", "\"serial\"", &serial));
    EXPECT_EQ(99, serial);
}

struct GeneralCase {
    const char* name;
    const char* answer;
    // 0 stands both for an answer that reports failure and for text that is no answer; only the
    // output tells them apart.
    int32_t ret;
    SarvoGeneralResponse out;
};

TEST(SarvoHttpsAnswer, GeneralResponse) {
    const GeneralCase cases[] = {
        {"success with data", R"({"success":1,"data":5,"x":0})", 1, {1, 5, 0}},
        {"error with code", R"({"success":0,"error":{"id":3,"code":7},"params":["2"]})", 0, {0, 3, 7}},
        {"error without code", R"({"success":0,"error":{"id":14,"msg":"locked"}})", 0, {0, 14, 0}},
        {"exception with code", R"({"success":0,"exception":{"id":1,"code":9}})", 0, {0, 1, 9}},
        {"neither", R"({"success":0,"other":1})", 0, {0, 0, 0}},
        {"not an answer", R"(<html>)", 0, {-1, 99, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values no parsed answer gives: the "<html>" row expects them back untouched, while
        // "neither" expects id and code set to 0. On success the number of "data" arrives in id.
        SarvoGeneralResponse out{-1, 99, 99};
        EXPECT_EQ(c.ret, GetGeneralResponse(c.answer, &out));
        EXPECT_EQ(c.out.success, out.success);
        EXPECT_EQ(c.out.id, out.id);
        EXPECT_EQ(c.out.code, out.code);
    }
    SarvoGeneralResponse out{};
    // A null argument gives 18, apart from the 0 and 1 of a parsed answer.
    EXPECT_EQ(18, GetGeneralResponse(nullptr, &out));
    EXPECT_EQ(18, GetGeneralResponse("{}", nullptr));
}

TEST(SarvoHttpsAnswer, ParamsAndException) {
    uint32_t value = 0;
    EXPECT_EQ(1u, GetParamsResponse(R"({"success":0,"error":{"id":3},"params":["4"]})", &value));
    EXPECT_EQ(4u, value);
    EXPECT_EQ(0u, GetParamsResponse(R"({"success":0,"error":{"id":3}})", &value));
    EXPECT_EQ(0u, GetParamsResponse(R"({"params":[4]})", &value)) << "the number comes in quotes";
    // Clears the 4 read above, so that the 13 below is known to come from the exception.
    value = 0;
    EXPECT_EQ(0u, GetExceptionResponse(R"({"success":0,"exception":{"id":0,"code":1}})", &value));
    EXPECT_EQ(13u, value);
    // Same code as before but id 1: the id decides the result, not the code. An answer without an
    // exception also gives 1.
    EXPECT_EQ(1u, GetExceptionResponse(R"({"success":0,"exception":{"id":1,"code":1}})", &value));
    EXPECT_EQ(1u, GetExceptionResponse(R"({"success":1})", &value));
}

// The id is taken by position, not by a key, so the text before it must be exactly 40 bytes.
TEST(SarvoHttpsAnswer, SessionIdAtItsOffset) {
    // 40 bytes of head, then the id.
    std::string answer = R"({"success":1,"error":{"id":0,"code":0},)";
    // The head has 39 characters; one blank fills it up to 40.
    answer.resize(40, ' ');
    answer += "S0123456789012345678901234567890";
    char id[32] = {};
    uint32_t errorId = 0;
    // 31 of the 32 characters after the head are copied, so the final 0 stays out.
    EXPECT_EQ(1u, GetResponseSessionID(answer.c_str(), id, &errorId, 31));
    EXPECT_EQ(std::string("S012345678901234567890123456789"), std::string(id, 31));
    // Leaves 10 characters after the head where 31 are asked for.
    EXPECT_EQ(0u, GetResponseSessionID(answer.substr(0, 50).c_str(), id, &errorId, 31)) << "cut short";
    // Without a session id the exception's id is turned into an error: 0 gives 13, 1 gives 6.
    EXPECT_EQ(0u, GetResponseSessionID(R"({"success":0,"exception":{"id":0}})", id, &errorId, 31));
    EXPECT_EQ(13u, errorId);
    EXPECT_EQ(0u, GetResponseSessionID(R"({"success":0,"exception":{"id":1}})", id, &errorId, 31));
    EXPECT_EQ(6u, errorId);
    EXPECT_EQ(0u, GetResponseSessionID("nothing", id, &errorId, 31));
}

struct MaskCase {
    const char* name;
    const char* line;
    // The expected return value; false means the line must not be logged at all, and the output is
    // then empty.
    bool logged;
    // Each hidden character becomes one star, a header's leading blank included, so the length
    // stays: " abc" gives 4 stars. An escaped quote does not end a value: pa\"ss gives 6.
    const char* masked;
};

TEST(SarvoHttpsAnswer, LogLinesAreMasked) {
    const MaskCase cases[] = {
        {"session id", "head SessionID: abc\r\nHost: x", true, "head SessionID:****\r\nHost: x"},
        {"session id without line end", "SessionID: abc", false, ""},
        {"cookie", "Cookie: a=b; c=d\r\n", true, "Cookie:*********\r\n"},
        {"set-cookie to the end", "Set-Cookie: sid=1", true, "Set-Cookie:******"},
        {"authorization", "Authorization: Basic QUJD\r\nProxy-Authorization: Basic eA==\r\n", true,
         "Authorization:***********\r\nProxy-Authorization:***********\r\n"},
        {"certificate body", R"({"user":"admin","password":"pa\"ss"})", true, R"({"user":"admin","password":"******"})"},
        {"answer keys", R"({"key":"K","IV":"I","newSessionID":"N","tmpKey":"T"})", true,
         R"({"key":"*","IV":"*","newSessionID":"*","tmpKey":"*"})"},
        {"plain line", "connect to 10.0.0.1", true, "connect to 10.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy to hand in, compared with the case's text afterwards to show that masking writes
        // only to out.
        std::string line = c.line;
        std::string out;
        EXPECT_EQ(c.logged, SarvoMaskHttpLogLine(line.c_str(), &out));
        EXPECT_EQ(c.masked, out);
        EXPECT_EQ(c.line, line) << "the library's line is left alone";
    }
}

}  // namespace
