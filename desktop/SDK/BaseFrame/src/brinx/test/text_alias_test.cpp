// Text functions given views of their own target, and a cursor rewound past its capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_stringref.h"

using namespace brinx;

namespace {

TEST(TextAlias, Utf8ToAnsiOfItsOwnText) {
    String s("r\xc3\xa9sum\xc3\xa9");
    s.fromUtf8(s);
    EXPECT_EQ(s.str(), "r\xc3\xa9sum\xc3\xa9");
    utf8ToAnsi(istr(s).leftstr(1), s);
    EXPECT_EQ(s.str(), "r");
    s.ansiFromUtf8(istr());
    EXPECT_TRUE(s.empty());
}

TEST(TextAlias, CursorPastTheCapacityWritesNothing) {
    unsigned char buf[8];
    std::memset(buf, '.', sizeof buf);
    // The cursor covers the first half of buf: the rest must stay untouched.
    StringRef r(buf, 4, 0);
    r.rewind(6);
    r.append("abc");
    r.fill('x', 3);
    r += istr("de");
    EXPECT_EQ(r.size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), sizeof buf), "........");
    EXPECT_THROW(++r, OutOfRangeException);
    EXPECT_EQ(r.size(), 6u);
}

}  // namespace
