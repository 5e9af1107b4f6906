// Text views, String, StringRef and the character-set conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_stringref.h"

using namespace brinx;

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Istr, Construction) {
    EXPECT_EQ(istr(static_cast<const char*>(nullptr)).size(), 0u);
    EXPECT_TRUE(istr(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(istr(static_cast<const char*>(nullptr)).is_null());
    EXPECT_EQ(istr("abc").size(), 3u);
    EXPECT_EQ(std::string(istr(istr("abcdef"), 2)), "ab");
    EXPECT_EQ(std::string(istr(istr("ab"), 5)), "ab");
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(istr(withZero).size(), 3u);
}

TEST(Istr, Ordering) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"ab", "abc", -1}, {"abd", "abc", 1}, {"b", "ab", 1}, {"", "", 0}, {"abc", "abc", 0}, {"\xff", "a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(istr(c.a).compare(istr(c.b))), c.expected);
    }
    EXPECT_TRUE(istr() == istr(""));
    EXPECT_TRUE(istr("ab") < istr("abc"));
    EXPECT_TRUE(istr("abd") >= istr("abc"));
    EXPECT_TRUE(istr("x") != istr("y"));
}

TEST(Istr, SubViews) {
    const istr abc("abc");
    const istr far = abc.substr(10, 2);
    EXPECT_EQ(far.size(), 0u);
    EXPECT_EQ(far.data(), abc.data() + 3);
    EXPECT_EQ(std::string(abc.rightstr(2)), "bc");
    EXPECT_EQ(std::string(abc.rightstr(5)), "abc");
    EXPECT_EQ(std::string(abc.rightstr(npos)), "abc");
    EXPECT_EQ(std::string(abc.leftstr(2)), "ab");
    EXPECT_EQ(std::string(abc.substr(1, npos)), "bc");
    EXPECT_EQ(std::string(abc.removeLeft(1)), "bc");
    EXPECT_EQ(std::string(abc.removeRight(istr("x"))), "ab");
    EXPECT_TRUE(abc.beginWith(istr("")));
    EXPECT_TRUE(abc.endWith(istr("")));
    EXPECT_TRUE(istr().beginWith(istr()));
    EXPECT_TRUE(abc.beginWith(istr("ab")));
    EXPECT_TRUE(abc.endWith(istr("bc")));
    EXPECT_FALSE(abc.endWith(istr("abcd")));
    EXPECT_FALSE(abc.beginWith(istr("b")));
}

TEST(Istr, Streams) {
    std::ostringstream os;
    os << istr("abc") << istr() << istr("", 0);
    EXPECT_EQ(os.str(), "abc");
    std::ostringstream d;
    istr("xy").dump(d);
    EXPECT_EQ(d.str(), "2, xy");
}

TEST(Iwstr, ViewsAndTrim) {
    const iwstr w(L"  \tab");
    EXPECT_EQ(w.size(), 5u);
    EXPECT_EQ(std::wstring(w.trimLeft()), L"ab");
    EXPECT_EQ(std::wstring(iwstr(L"abc").rightstr(2)), L"bc");
    EXPECT_TRUE(iwstr(L"abc").beginWith(iwstr(L"ab")));
    EXPECT_TRUE(iwstr(static_cast<const wchar_t*>(nullptr)).empty());
    EXPECT_LT(iwstr(L"ab").compare(iwstr(L"abc")), 0);
    EXPECT_TRUE(iwstr() == iwstr(L""));
    std::ostringstream os;
    os << iwstr(L"\u00c4x");
    EXPECT_EQ(os.str(), "\xc3\x84x");
    std::ostringstream d;
    iwstr(L"\u00c4").dump(d);
    EXPECT_EQ(d.str(), "1, \xc3\x84");
}

TEST(Ostr, Assign) {
    char buf[8];
    ostr o(buf, sizeof buf);
    o = "<null>";
    EXPECT_STREQ(buf, "<null>");
    o = "abcdefghij";
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(o.size(), 7u);
    o = "";
    EXPECT_STREQ(buf, "");
    o.assign("xyz", 2);
    EXPECT_STREQ(buf, "xy");
    o.assign(istr("a\0b", 3));
    EXPECT_STREQ(buf, "a");
    o = static_cast<const char*>(nullptr);
    EXPECT_STREQ(buf, "");
    ostr none;
    none = "abc";  // a null buffer takes nothing and does not crash
    EXPECT_TRUE(none.empty());
}

TEST(Ostr, SizesAndDump) {
    char buf[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    ostr o(buf, sizeof buf);
    EXPECT_EQ(o.sizeN(), 6u);
    EXPECT_EQ(o.sizeN(3), 3u);
    o.reset();
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[5], 0);
    o = "hi";
    std::ostringstream d;
    o.dump(d);
    EXPECT_EQ(d.str(), "2/6, hi");
    EXPECT_EQ(istr(o).size(), 6u);
    EXPECT_EQ(o.rightstr(2).buffer(), buf + 4);
    EXPECT_EQ(o.substr(9, 2).max_size(), 0u);
}

TEST(String, ConstructionAndOperators) {
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(String(istr()).empty());
    EXPECT_EQ(String(istr("a\0b", 3)).size(), 3u);
    String s("ab");
    s += "c";
    s += static_cast<const char*>(nullptr);
    s += 'd';
    s += 42;
    s += std::wstring(L"\u20ac");
    s += static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(s.str(), "abcd42\xe2\x82\xac");
    EXPECT_TRUE(String("a") < String("b"));
    EXPECT_TRUE(String("abc") == istr("abc"));
    EXPECT_FALSE(!String("x"));
    EXPECT_TRUE(!String());
    EXPECT_EQ(static_cast<void*>(String()), nullptr);
    EXPECT_NE(static_cast<void*>(String("x")), nullptr);
    String n("x");
    n = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(n.empty());
    EXPECT_EQ(std::wstring(String("\xc3\x84")), L"\u00c4");
    EXPECT_TRUE(String::null().empty());
    EXPECT_EQ(&String::null(), &String::null());
}

TEST(String, TrimLeftRight) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"'x'", "x"}, {"'", "'"}, {"''", ""}, {"'x", "'x"}, {"''x''", "'x'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        String s(c.in);
        s.trimLeftRight('\'');
        EXPECT_EQ(s.str(), c.out);
    }
}

TEST(Conversions, WideToUtf8AndBack) {
    Bytes b;
    wstringToUtf8(iwstr(L"\u00c4\u20ac"), b);
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(std::memcmp(b.data(), "\xC3\x84\xE2\x82\xAC", 5), 0);
    EXPECT_EQ(b.data()[5], 0);
    std::wstring w;
    utf8ToWstring(istr(b), w);
    EXPECT_EQ(w, L"\u00c4\u20ac");
    // Characters outside the basic plane stay one wide character.
    utf8ToWstring(istr("\xF0\x9F\x98\x80"), w);
    EXPECT_EQ(w, std::wstring(1, static_cast<wchar_t>(0x1F600)));
    EXPECT_EQ(toAnsi(wstr(iwstr(L"a\u00e9"))).str(), "a\xc3\xa9");
    EXPECT_EQ(toWstring(utf8(istr("a\xc3\xa9"))), L"a\u00e9");
    EXPECT_EQ(toWstring(ansi(istr("z"))), L"z");
    EXPECT_EQ(std::string(istr(toUtf8(ansi(istr("q"))))), "q");
    EXPECT_EQ(std::string(istr(toUtf8(wstr(iwstr(L"q"))))), "q");
    String a;
    a.fromUtf8(istr("\xc3\xa9"));
    EXPECT_EQ(a.str(), "\xc3\xa9");
    Bytes u;
    a.toUtf8(u);
    EXPECT_EQ(std::string(istr(u)), "\xc3\xa9");
}

TEST(Conversions, InvalidInputGivesEmptyAndOneErrorLine) {
    std::wstring w = L"old";
    testing::internal::CaptureStderr();
    utf8ToWstring(istr("\xFF\xFE"), w);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(err.rfind("[ERROR] BRINX_UTF8_TO_WSTRING iconv(), ", 0), 0u) << err;
    EXPECT_NE(err.find("(" + std::to_string(EILSEQ) + ")\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    // A lone surrogate is no character.
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
    Bytes b("keep");
    testing::internal::CaptureStderr();
    wstringToUtf8(iwstr(bad), b);
    const std::string err2 = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(err2.rfind("[ERROR] BRINX_WSTRING_TO_UTF8 iconv, ", 0), 0u) << err2;

    testing::internal::CaptureStderr();
    AutoPtr<wchar_t> p = to_wstr("\xC3");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(p);
    EXPECT_EQ(p[0], 0);
}

TEST(Conversions, AutoPtrForms) {
    EXPECT_FALSE(to_str(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(to_str(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(to_wstr(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(to_wstr(static_cast<const wchar_t*>(nullptr)));
    EXPECT_STREQ(to_str("abc").get(), "abc");
    EXPECT_STREQ(to_str(L"\u00c4").get(), "\xc3\x84");
    EXPECT_STREQ(to_utf8str(L"x").get(), "x");
    EXPECT_STREQ(to_wstr("\xc3\x84").get(), L"\u00c4");
    EXPECT_STREQ(to_wstr(L"wide").get(), L"wide");
    EXPECT_STREQ(to_str("").get(), "");
    AutoPtr<char> moved = to_str("m");
    AutoPtr<char> other(std::move(moved));
    EXPECT_FALSE(moved);
    EXPECT_STREQ(other.get(), "m");
}

TEST(Conversions, EmptySourcesEmptyTheTarget) {
    String s("x");
    utf8ToAnsi(istr(), s);
    EXPECT_TRUE(s.empty());
    s = "x";
    wstringToAnsi(iwstr(), s);
    EXPECT_TRUE(s.empty());
    std::wstring w = L"x";
    ansiToWstring(istr(""), w);
    EXPECT_TRUE(w.empty());
    Bytes b("x");
    ansiToUtf8(istr(), b);
    EXPECT_TRUE(b.empty());
}

TEST(StringRef, AppendAndPlacement) {
    unsigned char buf[10];
    StringRef r(buf, sizeof buf, 0);
    r.fill(' ', 100);
    EXPECT_EQ(r.size(), 10u);
    r.right(istr("abc"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "       abc");
    EXPECT_EQ(r.size(), 10u);
    EXPECT_THROW(++r, OutOfRangeException);
    EXPECT_EQ(r.size(), 10u);
    EXPECT_THROW(r << 'x', OutOfRangeException);
    EXPECT_THROW(r.advance(1), OutOfRangeException);

    r.rewind(0).fill('.', 10);
    r.left(istr("abcdefghijklmn"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "abcdefghi ");
    r.rewind(0).fill('.', 10);
    r.right(istr("abcdefghijklmn"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), " fghijklmn");
    r.rewind(0).fill('.', 10);
    r.center(istr("ab"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "... ab ...");
    r.rewind(0).fill('.', 10);
    r.center(istr("0123456789AB"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), " 23456789 ");
    r.rewind(0).fill('.', 10);
    r.right('=', 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "...... ===");
}

TEST(StringRef, AppendCutsAndTerminates) {
    char buf[6];
    StringRef r(buf, sizeof buf, 0);
    r.append("abc");
    EXPECT_EQ(r.size(), 3u);
    EXPECT_STREQ(buf, "abc");
    r += istr("defgh");
    EXPECT_EQ(r.size(), 6u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    r = istr("xy");
    EXPECT_EQ(r.size(), 2u);
    EXPECT_STREQ(buf, "xy");
    StringRef before = r++;
    EXPECT_EQ(before.size(), 2u);
    EXPECT_EQ(r.size(), 3u);
    EXPECT_EQ(std::string(istr(r + istr("z"))), std::string("xy\0z", 4));
    EXPECT_EQ(r.at(5), 'f');
    EXPECT_THROW(r.at(6), OutOfRangeException);
    r.shift(2);
    EXPECT_EQ(r.max_size(), 4u);
    EXPECT_EQ(r.size(), 0u);
    StringRef none;
    none.append("abc");
    EXPECT_EQ(none.size(), 0u);
}

}  // namespace
