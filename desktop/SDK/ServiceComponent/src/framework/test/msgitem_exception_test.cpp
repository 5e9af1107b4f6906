#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/FrameworkException.h"
#include "framework/MsgItem.h"

namespace {

using namespace davo::framework;

TEST(MsgItem, NewItemsTakeIncreasingNumbersAndPrint) {
    MsgItem a;
    MsgItem b;
    EXPECT_GE(static_cast<int64_t>(a.sno), 1);
    EXPECT_EQ(static_cast<int64_t>(b.sno), static_cast<int64_t>(a.sno) + 1);
    EXPECT_EQ(newMsgSno(), static_cast<int64_t>(b.sno) + 1);
    EXPECT_EQ(a.type, MSGTYPE_NONE);
    EXPECT_EQ(static_cast<int>(MSGTYPE_NONE), 26);
    EXPECT_TRUE(a.content.empty());
    std::ostringstream os;
    os << a;
    EXPECT_EQ(os.str(), "type = 26 sno = " + std::to_string(static_cast<int64_t>(a.sno)) + "\n");
    a.type = MSGTYPE_CALL_RESPONSE;
    a.content = "<a>1</a>";
    std::ostringstream os2;
    os2 << a;
    EXPECT_EQ(os2.str(), "type = 21 sno = " + std::to_string(static_cast<int64_t>(a.sno)) + "\n<a>1</a>");
}

TEST(MsgItem, CopiesKeepTheNumber) {
    MsgItem a;
    a.type = MSGTYPE_SEARCH_RESULT;
    a.content = "x";
    const MsgItem copy(a);
    EXPECT_EQ(copy.sno, a.sno);
    EXPECT_EQ(copy.type, a.type);
    EXPECT_EQ(copy.content, a.content);
    MsgItem b;
    b = a;
    EXPECT_EQ(b.sno, a.sno);
    EXPECT_EQ(b.type, MSGTYPE_SEARCH_RESULT);
    EXPECT_EQ(b.content, "x");
}

TEST(MsgItem, ConcurrentCallersNeverShareANumber) {
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    std::vector<std::vector<int64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kEach; ++i) {
                const int64_t n = i % 2 ? static_cast<int64_t>(MsgItem().sno) : static_cast<int64_t>(newMsgSno());
                got[t].push_back(n);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<int64_t> all;
    for (const auto& v : got) {
        for (size_t i = 1; i < v.size(); ++i) EXPECT_LT(v[i - 1], v[i]);  // increasing within a thread
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(FrameworkException, TextNamesKindMessageAndPlace) {
    struct Case {
        FrameworkRuntimeException e;
        const char* name;
    } cases[] = {
        {TimeOutException("src/a.cpp", 12, "F", "M"), "uc.TimeOutException"},
        {NullPointerException("src/a.cpp", 12, "F", "M"), "uc.NullPointerException"},
        {InValidDataException("src/a.cpp", 12, "F", "M"), "uc.InValidDataException"},
        {FwMemoryException("src/a.cpp", 12, "F", "M"), "uc.FwMemoryException"},
        {FrameworkRuntimeException("src/a.cpp", 12, "F", "", "M"), "uc.RuntimeException"},
        {FrameworkRuntimeException("src/a.cpp", 12, "F", "my.Kind", "M"), "my.Kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string want = std::string("{\n EXCEPTION: ") + c.name + " MF\n(src/a.cpp: 12)\n}";
        EXPECT_EQ(std::string(c.e.what()), want);
        std::ostringstream os;
        os << c.e;
        EXPECT_EQ(os.str(), want);
        std::ostringstream dumped;
        c.e.dump(dumped);
        EXPECT_EQ(dumped.str(), want);
    }
}

TEST(FrameworkException, CaughtAsTheBaseAndAsStdException) {
    try {
        throw TimeOutException("f.cpp", 3, "wait", "too slow");
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("uc.TimeOutException too slowwait"), std::string::npos);
        EXPECT_NE(dynamic_cast<const FrameworkRuntimeException*>(&e), nullptr);
    }
    TimeOutException a("a", 1, "f", "x");
    TimeOutException b("b", 2, "g", "y");
    b = a;
    EXPECT_STREQ(b.what(), a.what());
}

}  // namespace
