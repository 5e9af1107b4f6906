// Lines typed together are read one per readline, none held back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include "brinx/log/log_console.h"

namespace brinx {
namespace {

// Standard input from a pipe the test writes to; standard output into a string.
class TypedInput : public ::testing::Test {
protected:
    void SetUp() override {
        console::destroy();
        ASSERT_EQ(0, ::pipe(fds_));
        saved_ = ::dup(0);
        ::dup2(fds_[0], 0);
        std::cin.clear();
        old_ = std::cout.rdbuf(out_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(old_);
        ::dup2(saved_, 0);
        ::close(saved_);
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
        std::cin.clear();
        console::destroy();
    }
    void type(const std::string& s) {
        ASSERT_EQ(static_cast<ssize_t>(s.size()), ::write(fds_[1], s.data(), s.size()));
    }
    void endInput() {
        ::close(fds_[1]);
        fds_[1] = -1;
    }

    int fds_[2] = {-1, -1};
    int saved_ = -1;
    std::ostringstream out_;
    std::streambuf* old_ = nullptr;
};

TEST_F(TypedInput, LinesTypedTogetherAreReadOneByOne) {
    type("first\nsecond\n\nfourth\n");
    struct Case {
        const char* expected;
    } cases[] = {{"first"}, {"second"}, {""}, {"fourth"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        String line("unset");
        console::readline(line, "> ");
        EXPECT_EQ(c.expected, line.str());
    }
    // Nothing left: no line, and the caller's wide text stays.
    std::wstring wide = L"kept";
    console::readline(wide, L"> ");
    EXPECT_EQ(L"kept", wide);
}

TEST_F(TypedInput, ALastLineWithoutLineEndIsReadAtTheEndOfInput) {
    type("tail");
    endInput();
    std::wstring wide;
    console::readline(wide, L"");
    EXPECT_EQ(L"tail", wide);
    wide = L"kept";
    console::readline(wide, L"");
    EXPECT_EQ(L"kept", wide);
}

}  // namespace
}  // namespace brinx
