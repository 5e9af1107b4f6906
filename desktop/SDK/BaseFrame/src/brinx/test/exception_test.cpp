// The exception family, call sites and call stacks.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "brinx/base/base_exception.h"
#include "brinx/log/tracer.h"

using namespace brinx;

namespace {

// Renders a site through its operator<<, so the comparisons below cover prefix, function, file and
// line just as they are streamed.
std::string text(const Current& c) {
    std::ostringstream os;
    os << c;
    return os.str();
}

// Leaves the calling thread's stack as it found it.
struct Frames {
    // Frames are pushed in list order, so the last one listed ends up on top and is the newest.
    // Their number is kept in n for the destructor.
    explicit Frames(std::initializer_list<Current> frames) {
        for (const auto& f : frames) tracer::instance().push(f.file(), f.line(), f.func());
        n = frames.size();
    }
    // Pops as many frames as were pushed, whatever they are by then. The tracer keeps one stack
    // per thread, so an object must be destroyed on the thread that made it, after later pushes
    // have been popped.
    ~Frames() {
        for (size_t i = 0; i < n; ++i) tracer::instance().pop();
    }
    size_t n;
};

TEST(Current, TextForm) {
    // The file and line appear together or not at all: without a file name the 42 in the next case
    // is dropped too, while a missing function still leaves the bracketed part.
    EXPECT_EQ(text(Current("a.cpp", 42, "open")), "open(a.cpp:42)");
    EXPECT_EQ(text(Current(nullptr, 42, "open")), "open");
    EXPECT_EQ(text(Current("a.cpp", 1, nullptr)), "(a.cpp:1)");
    EXPECT_EQ(text(Current()), "");
    EXPECT_EQ(text(Current("a.cpp", 7, "f").prefix("> ")), "> f(a.cpp:7)");
}

TEST(Current, LongSiteWrapsOntoARightAlignedLine) {
    // A site text of exactly 150 characters: the function name makes up the rest.
    const std::string file = "file.cpp";
    // The four characters besides the file name are "(", ":1" and ")", so the name gets 150 - 8 -
    // 4 = 138 characters.
    const std::string func(150 - file.size() - 4, 'f');  // "(", ":1", ")"
    const Current c(file.c_str(), 1, func.c_str());
    const std::string site = func + "(" + file + ":1)";
    ASSERT_EQ(site.size(), 150u);
    const std::string out = text(c.prefix("\n        AT: "));
    // The prefix is 13 characters long with its line feed and the first line takes 106 of the
    // site. The other 44 are pushed right with 118 - 44 = 74 blanks, so that they end at column
    // 118.
    const std::string expected = "\n        AT: " + site.substr(0, 106) + "\n" + std::string(118 - 44, ' ') + site.substr(106);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.size(), 13u + 106u + 1u + 118u);

    // Exactly at the limit: one line.
    const std::string fits = std::string(106 - file.size() - 4, 'g');
    // Here the name has 94 characters and the site 94 + 8 + 4 = 106, which is the most that fits
    // behind this prefix; one more would wrap.
    EXPECT_EQ(text(Current(file.c_str(), 1, fits.c_str()).prefix("\n        AT: ")),
              "\n        AT: " + fits + "(file.cpp:1)");

    // A rest longer than 117 characters shows only its last 117, after one blank.
    const std::string huge(400, 'h');
    // The shorter prefix leaves more room: prefix and first piece again come to 119 characters, 1
    // + 118 as against 13 + 106 above. Of the remaining 282 characters the last 117 are shown, so
    // 165 in the middle are lost.
    const std::string wrapped = text(Current(nullptr, 0, huge.c_str()).prefix("P"));
    EXPECT_EQ(wrapped, "P" + std::string(118, 'h') + "\n " + std::string(117, 'h'));
}

TEST(Current, Ordering) {
    // Files are compared first, then lines, then functions. In this case the line and the function
    // would both give the opposite answer, so only the file can decide.
    EXPECT_TRUE(Current("a", 9, "z") < Current("b", 1, "a"));
    EXPECT_TRUE(Current("a", 1, "z") < Current("a", 2, "a"));
    EXPECT_TRUE(Current("a", 1, "a") < Current("a", 1, "b"));
    // Equal sites are not less than each other, which ordered containers need from a comparison.
    EXPECT_FALSE(Current("a", 1, "a") < Current("a", 1, "a"));
}

TEST(Exception, DumpLayoutWithEmptyStack) {
    const Exception e("a.cpp", 7, "f", "brinx::X", "m");
    // The expected text holds only while this thread's call stack is empty. The CALL STACK label
    // is printed even so, with the closing brace on the next line.
    EXPECT_EQ(std::string(e.what()), "{\n EXCEPTION: brinx::X m\n        AT: f(a.cpp:7)\nCALL STACK: \n}");
    EXPECT_STREQ(e.name(), "brinx::X");
    EXPECT_STREQ(e.msg(), "m");
    EXPECT_STREQ(e.file(), "a.cpp");
    EXPECT_EQ(e.line(), 7u);
    EXPECT_STREQ(e.func(), "f");
}

TEST(Exception, DefaultName) {
    // A null name falls back to the name of the base class, so name() can be printed without a
    // null check.
    EXPECT_STREQ(Exception("a", 1, "f", nullptr, "m").name(), "brinx::Exception");
    EXPECT_STREQ(Exception("a", 1, "f", "", nullptr).name(), "brinx::Exception");
    EXPECT_STREQ(Exception("a", 1, "f", "", nullptr).msg(), "");
}

TEST(Exception, CarriesTheCallStackNewestFirst) {
    Frames frames{Current("main.cpp", 10, "main"), Current("run.cpp", 20, "run")};
    const Exception e("a.cpp", 7, "f", "N", "m");
    // Older frames are indented by 12 blanks, the width of "CALL STACK: ", so they line up under
    // the newest. The throwing site stands on the AT line and is not part of the stack.
    EXPECT_EQ(std::string(e.what()),
              "{\n EXCEPTION: N m\n        AT: f(a.cpp:7)\nCALL STACK: run(run.cpp:20)\n            main(main.cpp:10)\n}");
    EXPECT_EQ(e.stack().container().size(), 2u);
}

TEST(Exception, WhatIsFixedByTheFirstCall) {
    std::string first;
    Exception* e;
    {
        Frames frames{Current("x.cpp", 1, "x")};
        // Made on the heap so that it outlives the frames, which are popped at the end of this
        // block.
        e = new OutOfRangeException("a.cpp", 1, "f", "m");
        first = e->what();
    }
    // The frame x is gone by now, so a text built anew from the live stack would differ from the
    // first one.
    EXPECT_EQ(std::string(e->what()), first);
    // Compares pointers and not characters: repeated calls hand out the same buffer.
    EXPECT_EQ(e->what(), e->what());
    EXPECT_NE(first.find("x(x.cpp:1)"), std::string::npos);
    delete e;
}

TEST(Exception, FamilyNames) {
    struct Case {
        std::string expected;
        // Copied into a string because name() is called on a temporary, which is destroyed before
        // the loop reads the table.
        std::string actual;
    } cases[] = {
        {"brinx::OutOfRangeException", OutOfRangeException("a", 1, "f", "").name()},
        {"brinx::EmptyDataException", EmptyDataException("a", 1, "f", "").name()},
        {"brinx::InvalidDataException", InvalidDataException("a", 1, "f", "").name()},
        {"brinx::UnsupportedFunctionException", UnsupportedFunctionException("a", 1, "f", "").name()},
        {"brinx::ToBeDoneException", ToBeDoneException("a", 1, "f", "").name()},
        {"brinx::NullPointerException", NullPointerException("a", 1, "f", "").name()},
        {"brinx::DuplicatedUnitException", DuplicatedUnitException("a", 1, "f", "").name()},
        {"brinx::NullHandleException", NullHandleException("a", 1, "f").name()},
        {"brinx::ThreadSyscallException", ThreadSyscallException("a", 1, "f", 0).name()},
        {"brinx::ThreadLockedException", ThreadLockedException("a", 1, "f").name()},
        {"brinx::ThreadStartedException", ThreadStartedException("a", 1, "f").name()},
        {"brinx::ThreadNotStartedException", ThreadNotStartedException("a", 1, "f").name()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
    // Catching by the base type shows that one handler serves the whole derived class and that the
    // message survives the throw.
    try {
        throw OutOfRangeException("a", 1, "f", "m");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.msg(), "m");
    }
}

TEST(Exception, ThreadSyscallAddsTheSystemText) {
    // Serves as the common part of both checks: error 0 adds nothing to this dump, while any real
    // error text is appended after its closing brace.
    const Exception base("a.cpp", 7, "f", "brinx::ThreadSyscallException", "");
    EXPECT_EQ(std::string(ThreadSyscallException("a.cpp", 7, "f", 0).what()), std::string(base.what()));
    const ThreadSyscallException e("a.cpp", 7, "f", EAGAIN);
    EXPECT_EQ(std::string(e.what()), std::string(base.what()) + ":\nthread syscall exception: " + std::strerror(EAGAIN));
    EXPECT_EQ(e.error(), EAGAIN);
}

TEST(Exception, NullHandleAbortEndsTheProcess) {
    // The statement runs in a child process, so neither the abort nor the changed flag reaches
    // this one.
    EXPECT_DEATH(
        {
            nullHandleAbort = true;
            NullHandleException e("a", 1, "f");
        },
        "");
    // Still false here, since only the child set it. Were it true, the next null handle in this
    // process would end the test run.
    EXPECT_FALSE(nullHandleAbort);
}

TEST(SEException, Text) {
    EXPECT_STREQ(SE_Exception(0, 1, 2).what(), "");
    // The three numbers are the code, ebp and eip in that order, each padded to eight hex digits:
    // 0x10 becomes 0x00000010.
    EXPECT_STREQ(SE_Exception(0xC0000005u, 0x10, 0xabc).what(),
                 "SE_Exception  0xc0000005, ebp = 0x00000010, eip = 0x00000abc");
    SE_Exception::set_se_translator();
}

TEST(Exception, StreamOperatorOnStandardExceptions) {
    std::ostringstream os;
    // The standard library has no such operator; the one found through the using directive writes
    // the what() text.
    os << std::runtime_error("boom");
    EXPECT_EQ(os.str(), "boom");
}

TEST(CallStack, TextForm) {
    CallStack s;
    std::ostringstream empty;
    empty << s;
    EXPECT_EQ(empty.str(), "");
    s.container().push(Current("a", 1, "a"));
    s.container().push(Current("b", 2, "b"));
    std::ostringstream os;
    // The setter returns something that can be streamed, and the separator stays set on the stack,
    // as the last check reads it back. The frame pushed last, b, comes out first.
    os << s.separator(" | ");
    EXPECT_EQ(os.str(), "b(b:2) | a(a:1)");
    EXPECT_EQ(std::string(s.separator()), " | ");
}

}  // namespace
