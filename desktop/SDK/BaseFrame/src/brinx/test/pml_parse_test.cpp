// Reading pml text: the lexical rules, the grammar, every source kind and the errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "brinx/pml/pml.h"
#include "testkit/tempdir.h"

using namespace brinx;
using brinx::pml::ntv::Unit;

namespace {

// Writes the tree as one line of text without layout blanks, so that two trees can be compared as
// plain strings.
std::string compact(const Unit& u) { return u.str(pml::ShowMode::COMPACT, pml::ShowPattern()).str(); }

// The message of the DecodeException that reading text raises, or "" when it reads.
std::string decodeError(const std::string& text, Unit& u) {
    // The caller hands in u so that it can still look at the partly read tree after the exception;
    // the message alone is returned.
    try {
        pml::ntvFromPml(u, istr(text));
    } catch (const pml::DecodeException& e) {
        EXPECT_STREQ(e.name(), "brinx::pml::DecodeException");
        return e.msg();
    }
    return "";
}

// A row is read into a fresh Unit and written back, so the second column shows what the reader
// normalises. Outer blanks, comments and needless quotes vanish, and a repeated name keeps the
// first child: a(x(1)x(2)y(3)) gives a(x(1)y(3)). In "(*)a(1)" the "(*" opens a comment that
// swallows the rest, which leaves "()". Of "a(1)b(2)" just the first unit is read.
TEST(PmlParse, Table) {
    struct Case {
        const char* text;
        const char* tree;  // the tree written back in COMPACT with pattern 7
    } cases[] = {
        {"a()", "a()"},
        {"a( hello   world )", "a(hello   world)"},
        {"my name(1)", "my name(1)"},
        {"cfg(\n    log(\n        infoOn(1)\n        filename(app.log)\n    )\n    enable(true)\n)",
         "cfg(log(infoOn(1)filename(app.log))enable(true))"},
        {"cfg(log(infoOn(1)filename(app.log))enable(true))", "cfg(log(infoOn(1)filename(app.log))enable(true))"},
        {"server(port(8080)name:text(main))", "server(port(8080)name:text(main))"},
        {"a(x(1)x(2)y(3))", "a(x(1)y(3))"},
        {"list(:int(1):int(2))", "list(:int(1):int(2))"},
        {"a:(1)", "a(1)"},
        {"pair(12^:30)", "pair(\"12:30\")"},
        {"pair(\"12:30\")", "pair(\"12:30\")"},
        {"a('x(y):z(*')", "a(\"x(y):z(*\")"},
        {"a(\"q^\"uote\")", "a(\"q^\"uote\")"},
        {"a(\"ab\"  \"cd\")", "a(abcd)"},
        {"a('ab' \"c'd\")", "a(\"abc'd\")"},
        {"a('un' 'fi' 'nished')", "a(unfinished)"},
        {"a(b^)c)", "a(\"b)c\")"},
        {"a(^^)", "a(\"^^\")"},
        {"root(a(1) (* a (* b *) c *) b(2))", "root(a(1)b(2))"},
        {"(**)a(1)", "a(1)"},
        {"ab(* c *)  d(1)", "abd(1)"},
        {"ab (* c *) d(1)", "ab d(1)"},
        {"a(te(* c *) xt)", "a(text)"},
        {"root(a(1)(* never closed", "root(a(1))"},
        {"(*)a(1)", "()"},
        {"a(b(1)", "a(b(1))"},
        {"a(unfinished text  ", "a(unfinished text)"},
        {"list(a(1)x)", "list(a(1)x())"},
        {"'quoted name'(1)", "'quoted name'(1)"},
        {"a(1)b(2)", "a(1)"},
        {"", "()"},
        {"   \n\t ", "()"},
        {"a(1 (2))", "a(1(2))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Unit u;
        // Empty text, an unclosed unit and an unclosed comment all count as a successful read; the
        // end of input closes whatever is open.
        EXPECT_TRUE(pml::ntvFromPml(u, istr(c.text)));
        EXPECT_EQ(compact(u), c.tree);
    }
}

TEST(PmlParse, ValuesAndNamesKeepTheirExactText) {
    Unit u;
    ASSERT_TRUE(pml::ntvFromPml(u, istr("r('x(y)' a(\"q^\"\" 'z') \"nm\"( s ) e() l(a(1)x))")));
    // The const reference selects the look-up that only reads. The writable at() would add a
    // missing child and so hide a failed read.
    const Unit& c = u;
    // The first token ends at "(" of a, so the quoted text becomes the first child's name.
    EXPECT_EQ(c.childAt(0)->name().str(), "'x(y)'a");
    // The escape ^" gives a plain quote, and the neighbouring 'z' is joined on without the blank
    // between them, hence q"z.
    EXPECT_EQ(c.childAt(0)->getStringValue(), istr("q\"z"));
    // A name keeps its quotes as typed, while a value loses them.
    EXPECT_EQ(c.childAt(1)->name().str(), "\"nm\"");
    EXPECT_EQ(c.childAt(1)->getStringValue(), istr("s"));
    // e() was opened and closed, so it holds a text of length zero; the bare name x below has no
    // value at all.
    EXPECT_NE(c.at(istr("e"))->stringValue(), nullptr);
    EXPECT_TRUE(c.at(istr("e"))->valueEmpty());
    EXPECT_EQ(c.at(istr("l"))->childAt(1)->name().str(), "x");
    EXPECT_EQ(c.at(istr("l"))->childAt(1)->value(), nullptr);  // a name ended by ")"
}

// A type must be followed by "(". In pair(12:30) the colon makes 12 a name and 30 a type, and the
// ")" after it is the error; the Table row with 12^:30 escapes the colon instead. Input that ends
// inside the type, as in a:int, has a message of its own.
TEST(PmlParse, Errors) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"a:int)", "DecodeException: not found value begin tag, token"},
        {"a:int:x(", "DecodeException: not found value begin tag, token"},
        {"a:int", "DecodeException: get type token"},
        {"pair(12:30)", "DecodeException: not found value begin tag, token"},
        {"r(a(1)b:int)", "DecodeException: not found value begin tag, token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Unit u;
        EXPECT_EQ(decodeError(c.text, u), c.message);
    }
    // What was read before the error stays; the child being read is dropped.
    Unit partial;
    // a(1) is complete and attached to r before b:int meets ")", so a survives and b does not.
    decodeError("r(a(1)b:int)", partial);
    EXPECT_EQ(compact(partial), "r(a(1))");
}

TEST(PmlParse, StreamErrorWhileReadingAName) {
    std::istringstream in("a(1)");
    // The bit is set before the first read, so the failure strikes while the name is being read.
    // It must raise an error and not pass for empty text, which reads without one.
    in.setstate(std::ios::badbit);
    Unit u;
    try {
        pml::ntvFromPml(u, in);
        FAIL() << "no exception";
    } catch (const pml::DecodeException& e) {
        EXPECT_STREQ(e.msg(), "DecodeException: get pml name token");
    }
}

TEST(PmlParse, DeepNestingIsRefused) {
    // nested(2) gives "a(a(x))", so the text sits inside exactly as many open units as levels
    // says.
    auto nested = [](unsigned levels) {
        std::string text;
        for (unsigned i = 0; i < levels; ++i) text += "a(";
        text += "x";
        for (unsigned i = 0; i < levels; ++i) text += ")";
        return text;
    };
    Unit ok;
    // The limit itself is still accepted; refusal starts at kMaxNesting + 1.
    EXPECT_TRUE(pml::ntvFromPml(ok, istr(nested(pml::kMaxNesting))));
    EXPECT_EQ(compact(ok), nested(pml::kMaxNesting));

    Unit deep;
    EXPECT_EQ(decodeError(nested(pml::kMaxNesting + 1), deep), "DecodeException: nesting too deep");
    // Far beyond the limit the reader stops at the limit instead of exhausting the stack.
    Unit deeper;
    EXPECT_EQ(decodeError(std::string(1000000, '('), deeper), "DecodeException: nesting too deep");
}

TEST(PmlParse, PointerSourceStopsAfterTheUnit) {
    const char* text = "a(1)b(2)";
    const char* p = text;
    Unit u;
    // p is moved to just behind the closing ")", which lets a caller read several units from one
    // text by calling again.
    ASSERT_TRUE(pml::ntvFromPml(u, p));
    EXPECT_EQ(p, text + 4);
    // Reading into a used Unit replaces its content, so nothing of a remains beside b.
    ASSERT_TRUE(pml::ntvFromPml(u, p));
    EXPECT_EQ(compact(u), "b(2)");
    EXPECT_EQ(*p, '\0');

    const wchar_t* wide = L"w(\u00E9)rest";
    const wchar_t* wp = wide;
    ASSERT_TRUE(pml::ntvFromPml(u, wp));
    // The distance counts wchar_t elements: w, "(", the accented letter and ")" make 4, although
    // the value is stored as the two bytes C3 A9.
    EXPECT_EQ(wp, wide + 4);
    EXPECT_EQ(u.getStringValue(), istr("\xC3\xA9"));
}

TEST(PmlParse, ValueStrings) {
    Unit u;
    u.name(istr("kept?"));
    // Value text is what would stand between a unit's parentheses, so a and b both become
    // children, and the name set before is wiped.
    ASSERT_TRUE(pml::ntvFromValueString(u, istr("a(1)b(2)")));
    EXPECT_EQ(compact(u), "(a(1)b(2))");
    ASSERT_TRUE(pml::ntvFromValueString(u, istr("hello")));
    EXPECT_EQ(u.getStringValue(), istr("hello"));
    EXPECT_TRUE(u.name().empty());
    ASSERT_TRUE(pml::ntvFromValueString(u, istr("")));
    ASSERT_NE(u.stringValue(), nullptr);
    EXPECT_TRUE(u.valueEmpty());
    ASSERT_TRUE(pml::ntvFromValueString(u, istr("'quoted'")));
    EXPECT_EQ(u.getStringValue(), istr("quoted"));
}

TEST(PmlParse, EverySourceKind) {
    const std::string expected = "cfg(log(on(1))v(\"\xC3\xA9\"))";
    const char* narrow = "cfg(log(on(1)) v(\xC3\xA9))";
    const wchar_t* wide = L"cfg(log(on(1)) v(\u00E9))";
    velkaro::testkit::TempDir dir;
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("c.pml"), narrow));

    Unit u;
    {
        std::istringstream in(narrow);
        ASSERT_TRUE(pml::ntvFromPml(u, in));
        EXPECT_EQ(compact(u), expected);
    }
    {
        std::wistringstream in(wide);
        ASSERT_TRUE(pml::ntvFromPml(u, in));
        EXPECT_EQ(compact(u), expected);
    }
    ASSERT_TRUE(pml::ntvFromPml(u, iwstr(wide)));
    EXPECT_EQ(compact(u), expected);
    ASSERT_TRUE(pml::ntvFromPml(u, pml::File(istr(dir.file("c.pml")))));
    EXPECT_EQ(compact(u), expected);
    // A missing file is reported by false, not by an exception, and the tree that u held from the
    // previous read is emptied.
    EXPECT_FALSE(pml::ntvFromPml(u, pml::File(istr(dir.file("missing.pml")))));
    EXPECT_TRUE(u.empty());

    // A zero inside a view ends the input.
    ASSERT_TRUE(pml::ntvFromPml(u, istr("a(1\0)b", 6)));
    // The explicit length 6 puts the zero and the ")b" behind it inside the view. Reading stops at
    // the zero, and the open unit is closed as at the end of input.
    EXPECT_EQ(compact(u), "a(1)");

    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("v.pml"), "x(1) y(2)"));
    ASSERT_TRUE(pml::ntvFromValueString(u, pml::File(istr(dir.file("v.pml")))));
    EXPECT_EQ(compact(u), "(x(1)y(2))");
    std::wistringstream win(L"x(1)");
    ASSERT_TRUE(pml::ntvFromValueString(u, win));
    EXPECT_EQ(compact(u), "(x(1))");
}

TEST(PmlEscape, Texts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a(b)", "\"a(b)\""},
        {"x\"y\"", "\"x^\"y^\"\""},
        {"^", "\"^^\""},
        {"caf\xE9", "\"caf\xE9\""},
        {"  blanks  ", "  blanks  "},
        {"12:30", "\"12:30\""},
        {"it's", "\"it's\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        String s(c.in);
        // Works in place. One special character is enough to put the whole text in quotes, and
        // inner " and ^ get a caret in front.
        pml::escapeString(s);
        EXPECT_EQ(s.str(), c.out);
    }
    std::wstring w = L"caf\u00E9";
    pml::escapeString(w);
    EXPECT_EQ(w, L"\"caf\u00E9\"");
    w = L"\u4E2D";
    pml::escapeString(w);
    EXPECT_EQ(w, L"\u4E2D");
    w = L"a^b";
    pml::escapeString(w);
    EXPECT_EQ(w, L"\"a^^b\"");

    // One outer pair is removed, and only if both ends carry the same quote: "x' and a lone " stay
    // as they are. Carets inside are kept, so '^''' becomes ^'' and this does not undo
    // escapeString.
    struct Unq {
        const char* in;
        const char* out;
    } unq[] = {{"'x'", "x"}, {"\"x\"", "x"}, {"\"x'", "\"x'"}, {"\"", "\""}, {"''", ""}, {"x", "x"}, {"'^'''", "^''"}};
    for (const auto& c : unq) {
        SCOPED_TRACE(c.in);
        String s(c.in);
        pml::unescapeString(s);
        EXPECT_EQ(s.str(), c.out);
    }
    std::wstring wq = L"'\u4E2D'";
    pml::unescapeString(wq);
    EXPECT_EQ(wq, L"\u4E2D");
}

}  // namespace
