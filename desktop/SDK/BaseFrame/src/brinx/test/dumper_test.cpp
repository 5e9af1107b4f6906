// The dumper's full, compact and quoted forms.
#include "brinx/util/util_dumper.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brinx {
namespace {

// A dumper that owns its text, which str() returns. The arguments are, in order, compact, line
// separator, indent, level, end of line, begin and end tag, type tag, name-value separator and
// value separator.
dumper fullDumper() { return dumper(false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", "); }

// The framework's own shape: two fields, a nested entry, then a field after it.
struct Inner {
    // The entry object opens the braces when made and closes them when it goes out of scope, so
    // the fields must be written while it lives.
    int a = 1;
    String s = "x";
    void dump(dumper& d) const {
        dumper::_Entry e(d, "brinx::Inner", "@");
        d.field("a", a);
        d.field("s", s);
    }
};

// Dumping the inner field runs Inner::dump in the place of a value, so its entry opens on the same
// line and its fields go one level deeper.
struct Outer {
    bool on = true;
    Inner inner;
    String empty;
    void dump(dumper& d) const {
        dumper::_Entry e(d, "brinx::Outer", "@");
        d.field("on", on);
        d.field("inner", inner);
        d.field("empty", empty);
    }
};

TEST(Dumper, FullFormIndentsNestedEntries) {
    std::ostringstream os;
    dumper d(os, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    Outer().dump(d);
    EXPECT_EQ(
        "@brinx::Outer {\n"
        "    on = true\n"
        "    inner = @brinx::Inner {\n"
        "        a = 1\n"
        "        s = \"x\"\n"
        "    }\n"
        "    empty = \n"
        "}",
        os.str());
}

// Names, type names and line breaks fall away. The empty string still takes its place, which is
// why a separator stands right before the last brace.
TEST(Dumper, CompactFormJoinsValues) {
    std::ostringstream os;
    dumper d(os, true, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    Outer().dump(d);
    // The first value of each entry has no separator; the one after a closed entry has.
    EXPECT_EQ("{true, {1, \"x\"}, }", os.str());
}

TEST(Dumper, QuotedForm) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The lengths lie around the limit: 256 characters are shown whole, while 257 are cut to 256
    // with the full length stated after them.
    const std::string s256(256, 'a');
    const std::string s257(257, 'b');
    const std::string s300(300, 'c');
    const Case cases[] = {
        {"", ""},
        {"abc", "\"abc\""},
        {std::string("A\x01\x02" "B", 4), "\"A\\x{0102}B\""},
        {std::string("\xff", 1), "\"\\x{FF}\""},
        {"tab\there", "\"tab\\x{09}here\""},
        {s256, "\"" + s256 + "\""},
        {s257, "\"" + s257.substr(0, 256) + "<omit data up to 257>\""},
        {s300, "\"" + s300.substr(0, 256) + "<omit data up to 300>\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        std::ostringstream os;
        dumper d(os, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
        d << c.text;
        EXPECT_EQ(c.expected, os.str());
        // The stream is left in decimal with a blank fill.
        os.str("");
        // Escapes are written in hex, so a stream left in that state would not print 255 here.
        os << 255;
        EXPECT_EQ("255", os.str());
    }
}

// The line feed is kept as it is and the rest is indented to the level: two levels of four blanks
// make 8.
TEST(Dumper, LineFeedsContinueOnIndentedLines) {
    dumper d = fullDumper();
    d.level(2);
    d << "one\ntwo";
    EXPECT_EQ("\"one\n        two\"", d.str().str());
}

// The << operator gives the display form, with quotes and escapes; write gives the bare value, and
// even the byte 01 passes through it unchanged. An empty wide string adds nothing, and a default
// Time shows as a quoted null mark.
TEST(Dumper, DisplayAndPlainForms) {
    dumper d = fullDumper();
    d << true << ' ' << false;
    d.raw("|");
    d.write(true);
    d.raw("|");
    d << 'a' << static_cast<unsigned char>('b');
    d.raw("|");
    d.write('c');
    d.raw("|");
    d << -5 << 7u << 123456789012LL;
    d.raw("|");
    d << L"wide";
    d << std::wstring();
    d.raw("|");
    d.write(L"w");
    d.raw("|");
    d.write("raw\x01");
    d.raw("|");
    d << Time();
    d.raw("|");
    d << Bytes(istr("\x01z", 2));
    EXPECT_EQ("true' 'false|1|'a''b'|c|-57123456789012|\"wide\"|w|raw\x01|\"<null>\"|\"\\x{01}z\"", d.str().str());
}

// The expected text is taken from toDateTime() itself, so what is checked is its length of 23 and
// that << adds quotes while write doesn't.
TEST(Dumper, TimeShowsItsDateTimeText) {
    Time t = Time::seconds(1700000000) + Time::milliSeconds(6);
    dumper d = fullDumper();
    d << t;
    d.raw("|");
    d.write(t);
    std::string text = t.toDateTime().str();
    EXPECT_EQ(23u, text.size());
    EXPECT_EQ("\"" + text + "\"|" + text, d.str().str());
}

TEST(Dumper, ManipulatorsAndNames) {
    dumper d = fullDumper();
    // At level 0 indent gives just a line feed, and endline writes the end-of-line separator,
    // which is empty here. A name can bring its own separator, as m does, and an empty name writes
    // nothing.
    d << indent << namestring("n") << 1 << endline;
    d << indent << namestring("m", ": ") << rawstring("r") << nl;
    d << namestring("") << 2;
    EXPECT_EQ("\nn = 1\nm: r\n2", d.str().str());

    dumper c(true, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    // In compact form the names and indents vanish, and the separator appears before the second
    // value only.
    c << indent << namestring("n") << 1 << endline << indent << 2;
    EXPECT_EQ("1, 2", c.str().str());
}

TEST(Dumper, ContainerForms) {
    dumper d = fullDumper();
    // The map is given out of order and comes out sorted by key, as std::map keeps it.
    std::map<std::string, int> m{{"b", 2}, {"a", 1}};
    d << m;
    EXPECT_EQ("@brinx::map {\n    a : 1\n    b : 2\n}", d.str().str());

    dumper l = fullDumper();
    l << std::list<std::string>{"x", "y"};
    EXPECT_EQ("@brinx::list {\n    \"x\"\n    \"y\"\n}", l.str().str());

    dumper s = fullDumper();
    // The stack is shown from the bottom up, in the order of the pushes.
    stack<int> st;
    st.push(1);
    st.push(2);
    s << st;
    EXPECT_EQ("@brinx::stack {\n    1\n    2\n}", s.str().str());
}

// The text can be asked for only when the dumper owns its stream. Dumping the dumper itself
// includes that text, so it throws too.
TEST(Dumper, CallerStreamHasNoStr) {
    std::ostringstream os;
    dumper d(os, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    try {
        d.str();
        FAIL() << "str() on a caller's stream";
    } catch (const UnsupportedFunctionException& e) {
        EXPECT_STREQ("brinx::UnsupportedFunctionException: brinx::UnsupportedFunctionException", e.msg());
    }
    dumper outer = fullDumper();
    EXPECT_THROW(d.dump(outer), UnsupportedFunctionException);
}

// Inserting a null character pointer sets the bad bit of a standard stream, and the value written
// afterwards is lost with it.
TEST(Dumper, NullPrefixFailsTheStream) {
    std::ostringstream os;
    dumper d(os, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    d.enter("name", nullptr);
    d << 1;
    EXPECT_TRUE(os.fail());
    EXPECT_EQ("", os.str());
}

// The separators are shown raw and unquoted, so the line separator appears as an additional line
// break in the expected text.
TEST(Dumper, OwnState) {
    dumper d = fullDumper();
    d << 1;
    dumper out = fullDumper();
    d.dump(out);
    EXPECT_EQ(
        "@brinx::dumper {\n"
        "    str() = \"1\"\n"
        "    owned_ = true\n"
        "    first_ = true\n"
        "    savedFirst_ = true\n"
        "    cfg_ = @brinx::dumper::Config {\n"
        "        compact_ = false\n"
        "        lineSeparator_ = \n\n"
        "        indentSeparator_ =     \n"
        "        level_ = 0\n"
        "        eolSeparator_ = \n"
        "        beginTag_ = {\n"
        "        endTag_ = }\n"
        "        typeTag_ = :\n"
        "        nvSeparator_ =  = \n"
        "        valueSeparator_ = , \n"
        "    }\n"
        "}",
        out.str().str());
}

// The field names are the accessor expressions themselves, and the empty prefix shows nothing
// after its equals sign.
TEST(Dumper, CallSite) {
    dumper d = fullDumper();
    d << Current("a.cpp", 7, "f");
    EXPECT_EQ(
        "@brinx::Current {\n"
        "    _v.file() = \"a.cpp\"\n"
        "    _v.line() = 7\n"
        "    _v.func() = \"f\"\n"
        "    _v.prefix() = \n"
        "}",
        d.str().str());
}

}  // namespace
}  // namespace brinx
