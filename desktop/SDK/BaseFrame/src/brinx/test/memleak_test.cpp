// The register of tracked allocations: off as delivered, checking, and its report.
#include "brinx/base/base_memleak.h"
#include "memleak_access.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "brinx/log/log_console.h"
#include "brinx/util/util_dumper.h"

namespace brinx {

namespace {

std::string report() { return testing_support::leakReport(); }

// Console text printed while f runs, written out by a flush.
template <class F>
std::string consoleOutput(F f) {
    console::flush();
    testing::internal::CaptureStdout();
    f();
    console::flush();
    return testing::internal::GetCapturedStdout();
}

class MemLeak : public ::testing::Test {
protected:
    void SetUp() override { MemLeakChecker::destroy(); }
    void TearDown() override { MemLeakChecker::destroy(); }
};

TEST_F(MemLeak, OffAsDelivered) {
    int x = 0;
    MemLeakChecker& c = *MemLeakChecker::instance();
    EXPECT_FALSE(c.pop(nullptr, __FILE__, __LINE__, "t"));
    EXPECT_TRUE(c.pop(&x, __FILE__, __LINE__, "t"));
    c.push(&x, __FILE__, __LINE__, "t");
    EXPECT_NE(std::string::npos, report().find("Congratulations! No memory leaked."));
}

TEST_F(MemLeak, CheckingRegistersAndReleases) {
    MemLeakCheckerAccess::start();
    int x = 0;
    MemLeakChecker& c = *MemLeakChecker::instance();
    c.push(&x, "a.cpp", 1, "f");
    EXPECT_EQ(std::string::npos, report().find("Congratulations"));
    EXPECT_TRUE(c.pop(&x, "b.cpp", 2, "g"));
    EXPECT_NE(std::string::npos, report().find("Congratulations"));

    bool again = true;
    std::string out = consoleOutput([&] { again = c.pop(&x, "b.cpp", 3, "g"); });
    EXPECT_FALSE(again);
    EXPECT_EQ("[NOTICE] not found pointer g(b.cpp:3)\n", out);
    EXPECT_FALSE(c.pop(nullptr, "b.cpp", 4, "g"));
}

TEST_F(MemLeak, TracingWritesPlusAndMinusLines) {
    MemLeakCheckerAccess::start();
    MemLeakCheckerAccess::dumpOn();
    int x = 0;
    std::ostringstream addr;
    addr << static_cast<void*>(&x);
    std::string out = consoleOutput([&] {
        MemLeakChecker::instance()->push(&x, "a.cpp", 1, "f");
        MemLeakChecker::instance()->pop(&x, "b.cpp", 2, "g");
    });
    EXPECT_EQ("+++ " + addr.str() + " f(a.cpp:1)\n--- " + addr.str() + " f(a.cpp:1) (g(b.cpp:2))\n", out);
}

TEST_F(MemLeak, ReportGroupsByCallSite) {
    MemLeakCheckerAccess::start();
    int a = 0, b = 0, c = 0;
    MemLeakChecker& m = *MemLeakChecker::instance();
    m.push(&a, "a.cpp", 10, "pair");
    m.push(&b, "a.cpp", 10, "pair");
    m.push(&c, "z.cpp", 5, "single");
    m.push(&c, "z.cpp", 5, "single");  // the same address once more keeps one entry
    EXPECT_EQ(
        "@brinx::MemLeakChecker {\n"
        "    sorted = @brinx::multimap {\n"
        "        1 : @brinx::Current {\n"
        "            _v.file() = \"z.cpp\"\n"
        "            _v.line() = 5\n"
        "            _v.func() = \"single\"\n"
        "            _v.prefix() = \n"
        "        }\n"
        "        2 : @brinx::Current {\n"
        "            _v.file() = \"a.cpp\"\n"
        "            _v.line() = 10\n"
        "            _v.func() = \"pair\"\n"
        "            _v.prefix() = \n"
        "        }\n"
        "    }\n"
        "    sorting = @brinx::map {\n"
        "        pair(a.cpp:10) : 2\n"
        "        single(z.cpp:5) : 1\n"
        "    }\n"
        "}",
        report());
    m.pop(&a, "t", 1, "t");
    m.pop(&b, "t", 1, "t");
    m.pop(&c, "t", 1, "t");
}

TEST_F(MemLeak, StopEndsTheInstanceAndDestroyGivesAFreshOne) {
    MemLeakCheckerAccess::start();
    int x = 0;
    MemLeakChecker::instance()->push(&x, "a.cpp", 1, "f");
    MemLeakCheckerAccess::stop();
    // A fresh instance is off: nothing registered, every pop of an address succeeds.
    EXPECT_TRUE(MemLeakChecker::instance()->pop(&x, "a.cpp", 2, "f"));
    EXPECT_NE(std::string::npos, report().find("Congratulations"));
}

struct Throws {
    explicit Throws(int v) {
        if (v) throw std::runtime_error("no");
    }
};

TEST_F(MemLeak, AllocationFunctions) {
    // The constructor's exception passes on and the memory is freed (the sanitizer would see a leak).
    EXPECT_THROW(allocate_no_mlc<Throws>(__FILE__, __LINE__, "t", 1), std::runtime_error);

    MemLeakCheckerAccess::start();
    Throws* p = allocate_push_maybe(allocate_no_mlc<Throws>(__FILE__, __LINE__, "t", 0), __FILE__, __LINE__, "t");
    EXPECT_EQ(std::string::npos, report().find("Congratulations"));
    destroy_pop_maybe(p, __FILE__, __LINE__, "t");
    destroy_no_mlc(p, __FILE__, __LINE__, "t");
    EXPECT_EQ(nullptr, p);
    destroy_no_mlc(p, __FILE__, __LINE__, "t");  // null: nothing
    EXPECT_NE(std::string::npos, report().find("Congratulations"));

    char* a = new char[4];
    MemLeakChecker::instance()->push(a, __FILE__, __LINE__, "t");
    destroy_a(a, __FILE__, __LINE__, "t");
    EXPECT_EQ(nullptr, a);
    EXPECT_NE(std::string::npos, report().find("Congratulations"));
}

TEST_F(MemLeak, SharedObjectsUnregisterThemselves) {
    struct Obj : Shared {
        int v = 0;
    };
    MemLeakCheckerAccess::start();
    {
        Handle<Obj> h(allocate<Obj>(__FILE__, __LINE__, "t"));
        EXPECT_EQ(std::string::npos, report().find("Congratulations"));
    }
    EXPECT_NE(std::string::npos, report().find("Congratulations"));
}

}  // namespace
}  // namespace brinx
