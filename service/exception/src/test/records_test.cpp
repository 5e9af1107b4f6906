// Records, their JSON form, the store and the log, through the library as the host links it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kelto_exception.h"
#include "support.h"
#include "testkit/tempdir.h"

namespace {

using exception_test::blankTime;
using exception_test::loggedRecords;
using velkaro::testkit::TempDir;

// Drives the library through its public C functions and checks what comes out: raised records are
// read back from the log file, caught ones through the fill call. Two tables pair inputs with the
// exact JSON expected, and the other tests cover threads, limits, restart and the choice of log
// folder. The store and the log belong to the process, not to a test, so the fixture points the
// log at its own folder before the first call and shuts the library down after the last.
class ExceptionRecords : public ::testing::Test {
protected:
    // Has to precede any raise, catch or fill, since the folder is taken when the log starts. The
    // slash is added because the file name is appended directly.
    void SetUp() override { kelto_exception_set_log_path((dir_.path() + "/").c_str()); }
    // Runs before dir_ is destroyed, so the log is closed first, and it empties the store for the
    // next test.
    void TearDown() override { kelto_exception_uninit(); }

    std::string logFile() const { return dir_.file("kelto_exception.log"); }
    // Starts from an empty list because the library appends. The call is not passive: after an
    // uninit it starts a new store and log.
    static std::list<std::string> fill() {
        std::list<std::string> texts;
        kelto_exception_fill_exceptions(&texts);
        return texts;
    }
    static std::vector<std::string> fillVector() {
        const std::list<std::string> texts = fill();
        return {texts.begin(), texts.end()};
    }

    // GoogleTest makes a new fixture object for each test, so no log is shared between tests.
    TempDir dir_;
};

struct RaiseCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and carry their
    // arguments as literals.
    void (*raise)();
    const char* expected;  // time blanked
};

const RaiseCase kRaiseCases[] = {
    {"null", [] { kelto_exception_raise_param_null_ptr("p", "f", "m"); },
     "{\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"time\":\"@\",\"type\":0}\n"},
    {"range", [] { kelto_exception_raise_param_out_range("p", -3, "f", "m"); },
     "{\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"range\":-3,\"time\":\"@\",\"type\":1}\n"},
    {"server", [] { kelto_exception_raise_server_reason_code("login", 7); },
     "{\"reason\":7,\"stage\":\"login\",\"time\":\"@\",\"type\":2}\n"},
    {"component", [] { kelto_exception_raise_component_err("codec", 9); },
     "{\"code\":9,\"module\":\"codec\",\"time\":\"@\",\"type\":3}\n"},
    {"interface", [] { kelto_exception_raise_interface_err("p", 4, "f", "m"); },
     "{\"code\":4,\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"time\":\"@\",\"type\":4}\n"},
    {"return", [] { kelto_exception_raise_return_err(-2147483647 - 1, "f", "m"); },
     "{\"code\":-2147483648,\"function\":\"f\",\"module\":\"m\",\"time\":\"@\",\"type\":5}\n"},
    {"null arguments", [] { kelto_exception_raise_interface_err(nullptr, 0, nullptr, nullptr); },
     "{\"code\":0,\"function\":\"\",\"module\":\"\",\"param\":\"\",\"time\":\"@\",\"type\":4}\n"},
    {"per-cent signs", [] { kelto_exception_raise_param_null_ptr("100% %s %n %d", "f%%", "m"); },
     "{\"function\":\"f%%\",\"module\":\"m\",\"param\":\"100% %s %n %d\",\"time\":\"@\",\"type\":0}\n"},
    {"control characters", [] { kelto_exception_raise_server_reason_code("a\"b\\c\b\f\n\r\t\x01\x1f\x7f", 0); },
     // The JSON text keeps DEL as it is; the log line shows it escaped, as every control character.
     "{\"reason\":0,\"stage\":\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f\\x7f\",\"time\":\"@\",\"type\":2}\n"},
    {"non-ASCII", [] { kelto_exception_raise_component_err("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", 1); },
     "{\"code\":1,\"module\":\"\\u00e9\\u4e2d\\ud83d\\ude00\",\"time\":\"@\",\"type\":3}\n"},
    {"bytes that are not UTF-8", [] { kelto_exception_raise_component_err("a\xff" "b", 1); },
     "{\"code\":1,\"module\":\"a\\ufffdb\",\"time\":\"@\",\"type\":3}\n"},
};

TEST_F(ExceptionRecords, RaisedRecordsAreLoggedAsCompactJson) {
    for (const RaiseCase& c : kRaiseCases) c.raise();
    const std::vector<std::string> logged = loggedRecords(logFile());
    // Fatal on a mismatch, since the loop below uses the same index for both sequences.
    ASSERT_EQ(logged.size(), std::size(kRaiseCases));
    // The table comparison blanks the time, so its form is checked only here. The day may start
    // with a blank, as in "Jan  5".
    const std::regex time("\"time\":\"[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}\"");
    for (size_t i = 0; i < logged.size(); ++i) {
        SCOPED_TRACE(kRaiseCases[i].name);
        EXPECT_EQ(blankTime(logged[i]), kRaiseCases[i].expected);
        EXPECT_TRUE(std::regex_search(logged[i], time)) << logged[i];
        // The unsigned type matters: where char is signed, a byte such as 0xC3 would be negative
        // and pass the comparison.
        for (unsigned char ch : logged[i]) EXPECT_LT(ch, 0x80u) << "record texts are pure ASCII";
    }
    // Raised records are not kept.
    EXPECT_TRUE(fill().empty());
}

// 8 threads with 50 raises each must leave exactly 400 records; their order is not checked.
TEST_F(ExceptionRecords, RaisesFromManyThreadsAreAllLogged) {
    constexpr int kThreads = 8;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                kelto_exception_raise_param_out_range(("t" + std::to_string(t)).c_str(), i, "f", "m");
            }
        });
    }
    // All raises must have returned before the log is read, or the count could fall short.
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> logged = loggedRecords(logFile());
    ASSERT_EQ(logged.size(), static_cast<size_t>(kThreads * kEach));
    // regex_match has to cover the whole record, so two records mixed together would fail. One
    // digit after the t is enough for threads 0 to 7.
    const std::regex whole("\\{\"function\":\"f\",\"module\":\"m\",\"param\":\"t\\d\",\"range\":\\d+,\"time\":\"[^\"]+\","
                           "\"type\":1\\}\n");
    for (const std::string& line : logged) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

struct CatchCase {
    const char* name;
    std::string json;
    std::string stored;  // as fetched
};

std::vector<CatchCase> goodTexts() {
    return {
        {"interface", R"({"type":4,"time":"T","module":"m","function":"f","param":"p","code":12})",
         "{\"code\":12,\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"time\":\"T\",\"type\":4}\n"},
        {"no type is kind 0", R"({"time":"T","module":"m","function":"f","param":"p"})",
         "{\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"time\":\"T\",\"type\":0}\n"},
        {"range, other members ignored",
         R"({"type":1,"range":-5,"param":"p","time":"T","module":"m","function":"f","extra":[1,{"a":null}]})",
         "{\"function\":\"f\",\"module\":\"m\",\"param\":\"p\",\"range\":-5,\"time\":\"T\",\"type\":1}\n"},
        {"server has no module", R"({"type":2,"stage":"s","reason":7,"time":"T","module":"x","function":"y"})",
         "{\"reason\":7,\"stage\":\"s\",\"time\":\"T\",\"type\":2}\n"},
        {"component keeps its module", R"({"type":3,"module":"c","code":-1,"time":"T","function":"y"})",
         "{\"code\":-1,\"module\":\"c\",\"time\":\"T\",\"type\":3}\n"},
        {"return, largest code", R"({"type":5,"code":2147483647,"time":"T","module":"m","function":"f"})",
         "{\"code\":2147483647,\"function\":\"f\",\"module\":\"m\",\"time\":\"T\",\"type\":5}\n"},
        {"missing members are empty", R"({"type":5})",
         "{\"code\":0,\"function\":\"\",\"module\":\"\",\"time\":\"\",\"type\":5}\n"},
        {"escapes and NUL", R"({"param":"a\u0000b\u00e9\"\/","time":"T"})",
         "{\"function\":\"\",\"module\":\"\",\"param\":\"a\\u0000b\\u00e9\\\"/\",\"time\":\"T\",\"type\":0}\n"},
        {"bytes that are not UTF-8", "{\"type\":3,\"module\":\"a\xff\xfe\",\"time\":\"T\"}",
         "{\"code\":0,\"module\":\"a\\ufffd\\ufffd\",\"time\":\"T\",\"type\":3}\n"},
        {"blanks around the value", " \n{\"type\":2,\"stage\":\"s\",\"time\":\"T\"}\n\t ",
         "{\"reason\":0,\"stage\":\"s\",\"time\":\"T\",\"type\":2}\n"},
        {"deep member below the limit",
         "{\"type\":2,\"time\":\"T\",\"x\":" + std::string(500, '[') + std::string(500, ']') + "}",
         "{\"reason\":0,\"stage\":\"\",\"time\":\"T\",\"type\":2}\n"},
    };
}

TEST_F(ExceptionRecords, CaughtTextsAreStoredAndFetched) {
    const std::vector<CatchCase> cases = goodTexts();
    for (const CatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is not emptied between cases, so each one is judged by growth of exactly one
        // and by the last text.
        const size_t before = fill().size();
        kelto_exception_catch_exception(c.json.c_str());
        const std::vector<std::string> texts = fillVector();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), c.stored);
    }
}

TEST_F(ExceptionRecords, RefusedTextsStoreNothing) {
    // 1,001 arrays inside the object exceed the nesting limit although the text is otherwise well
    // formed. The string must outlive the array below, which holds a pointer into it.
    const std::string deep = "{\"type\":0,\"x\":" + std::string(1001, '[') + std::string(1001, ']') + "}";
    const char* texts[] = {
        "",
        "{",
        "not json",
        R"({"type":0,})",
        R"({"type":0,"x":[1,2,]})",
        R"({"type":0,"type":1})",
        R"({"type":0 /* note */})",
        "// note\n{\"type\":0}",
        R"({"type":0} x)",
        R"({"type":0}{"type":0})",
        R"([{"type":0}])",
        "[]",
        "5",
        "\"text\"",
        "null",
        R"({'type':0})",
        R"({1:2})",
        R"({"type":0,"x":[1,,2]})",
        R"({"type":0,"code":NaN})",
        R"({"type":"1"})",
        R"({"type":{}})",
        R"({"type":[0]})",
        R"({"type":true})",
        R"({"type":6})",
        R"({"type":-1})",
        R"({"type":1.5})",
        R"({"type":99999999999})",
        R"({"type":1e300})",
        R"({"type":0,"param":5})",
        R"({"type":0,"time":{}})",
        R"({"type":4,"module":["m"]})",
        R"({"type":1,"range":"5"})",
        R"({"type":5,"code":4294967296})",
        R"({"type":5,"code":-2147483649})",
        R"({"type":2,"reason":0.5})",
        R"({"type":2,"reason":false})",
        deep.c_str(),
    };
    // The texts go from broken syntax through bad types to members of the wrong kind. Two sit
    // outside the 32-bit range: -2147483649 is one below the minimum, and 4294967296 would turn
    // into 0 if it were merely cut to 32 bits.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        kelto_exception_catch_exception(text);
        EXPECT_TRUE(fill().empty());
        // Starting afresh each round keeps a wrongly stored text from failing the rounds after it.
        kelto_exception_uninit();
    }
    kelto_exception_catch_exception(nullptr);
    EXPECT_TRUE(fill().empty());
}

TEST_F(ExceptionRecords, NulEndsTheCaughtText) {
    // The length is given because the one-argument constructor would stop at the NUL. 30 is 21
    // characters of JSON, the NUL, 7 of "garbage" and the literal's own terminator. The library
    // gets only a pointer, so it sees the first 21.
    const std::string text("{\"type\":2,\"time\":\"T\"}\0garbage", 30);
    kelto_exception_catch_exception(text.c_str());
    EXPECT_EQ(fillVector(), std::vector<std::string>{"{\"reason\":0,\"stage\":\"\",\"time\":\"T\",\"type\":2}\n"});
}

// Codes 0 to 501 are 502 records, one more than fits, so code 0 drops out and the store runs from
// 1 to 501.
TEST_F(ExceptionRecords, StoreKeepsTheNewest501) {
    for (int i = 0; i < 502; ++i) {
        kelto_exception_catch_exception(
            ("{\"type\":5,\"code\":" + std::to_string(i) + ",\"time\":\"T\"}").c_str());
    }
    const std::vector<std::string> texts = fillVector();
    ASSERT_EQ(texts.size(), 501u);
    EXPECT_EQ(texts.front(), "{\"code\":1,\"function\":\"\",\"module\":\"\",\"time\":\"T\",\"type\":5}\n");
    EXPECT_EQ(texts.back(), "{\"code\":501,\"function\":\"\",\"module\":\"\",\"time\":\"T\",\"type\":5}\n");
}

TEST_F(ExceptionRecords, FillAppendsEveryStoredTextOnEveryCall) {
    kelto_exception_catch_exception(R"({"type":3,"module":"a","time":"T"})");
    kelto_exception_catch_exception(R"({"type":3,"module":"b","time":"T"})");
    // An entry already in the list shows that filling appends and does not clear.
    std::list<std::string> texts{"host's own"};
    kelto_exception_fill_exceptions(&texts);
    // The second call repeats a and b, since fetching does not remove them from the store.
    kelto_exception_fill_exceptions(&texts);
    const std::string a = "{\"code\":0,\"module\":\"a\",\"time\":\"T\",\"type\":3}\n";
    const std::string b = "{\"code\":0,\"module\":\"b\",\"time\":\"T\",\"type\":3}\n";
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()),
              (std::vector<std::string>{"host's own", a, b, a, b}));
    kelto_exception_fill_exceptions(nullptr);
}

TEST_F(ExceptionRecords, MegabyteTextsRoundTrip) {
    // 1 << 20 is 1,048,576 characters. The caught text has no type, so it is read as kind 0, which
    // has a param member.
    const std::string param(1 << 20, 'x');
    kelto_exception_catch_exception(("{\"param\":\"" + param + "\",\"time\":\"T\"}").c_str());
    const std::vector<std::string> texts = fillVector();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "{\"function\":\"\",\"module\":\"\",\"param\":\"" + param + "\",\"time\":\"T\",\"type\":0}\n");
    // Raising one neither fails nor blocks; the logger decides what a line of that size becomes.
    kelto_exception_raise_param_null_ptr(param.c_str(), "f", "m");
}

TEST_F(ExceptionRecords, UninitEmptiesTheStoreAndClosesTheLog) {
    kelto_exception_catch_exception(R"({"type":5,"time":"T"})");
    // Opens a log entry but adds nothing to the store, so the count below stays at 1.
    kelto_exception_raise_return_err(1, "f", "m");
    ASSERT_EQ(fill().size(), 1u);
    kelto_exception_uninit();
    kelto_exception_uninit();  // nothing left to end
    // Success proves that the first run wrote a file, and removing it means that the count of 1
    // further down can only come from the new log.
    ASSERT_EQ(std::remove(logFile().c_str()), 0);

    // A later call starts a new store and log.
    EXPECT_TRUE(fill().empty());
    kelto_exception_raise_return_err(2, "f", "m");
    const std::vector<std::string> logged = loggedRecords(logFile());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(blankTime(logged[0]), "{\"code\":2,\"function\":\"f\",\"module\":\"m\",\"time\":\"@\",\"type\":5}\n");
}

TEST_F(ExceptionRecords, LogFolderIsJoinedWithoutSeparator) {
    // With no slash at the end, "logs" becomes the start of the file name: logskelto_exception.log
    // beside the usual one, not inside a folder.
    kelto_exception_set_log_path(dir_.file("logs").c_str());
    kelto_exception_raise_component_err("c", 1);
    EXPECT_EQ(loggedRecords(dir_.file("logskelto_exception.log")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(logFile()));

    // Once the log is open a new folder waits for the next start.
    kelto_exception_set_log_path((dir_.path() + "/").c_str());
    // Still lands in the first file, which therefore holds 2 records.
    kelto_exception_raise_component_err("c", 2);
    EXPECT_EQ(loggedRecords(dir_.file("logskelto_exception.log")).size(), 2u);
    // Closing the log lets the waiting folder take effect, so the third record is the only one in
    // the usual file.
    kelto_exception_uninit();
    kelto_exception_raise_component_err("c", 3);
    EXPECT_EQ(loggedRecords(logFile()).size(), 1u);
}

TEST_F(ExceptionRecords, RelativeFolderIsTakenFromTheWorkingDirectory) {
    char old[4096];
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the result is checked.
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // Replaces the absolute folder from SetUp; finding the record in logFile() then shows that
    // "./" was resolved against the directory just entered.
    kelto_exception_set_log_path("./");
    kelto_exception_raise_component_err("c", 1);
    kelto_exception_uninit();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(loggedRecords(logFile()).size(), 1u);
}

}  // namespace
