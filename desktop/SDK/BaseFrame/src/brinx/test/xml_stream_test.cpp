// The typed XML streams: text forms, round trips and reads of missing or malformed values.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "brinx/xml/XML.h"

using namespace brinx;
using namespace brinx::xml;

namespace {

// Runs the body under a fixed time zone.
struct FixedZone {
    // Hold one of these as the first local of a test, before a Time is turned into text or read
    // back, so both directions use the same zone.
    FixedZone() {
        setenv("TZ", "CST-8", 1);  // UTC+8 without daylight saving, no zone files needed
        // The C library caches the zone, so tzset is needed for the changed variable to take
        // effect.
        tzset();
    }
    // TZ is removed rather than set back to an earlier value, and tzset runs again so that later
    // tests don't keep the cached UTC+8.
    ~FixedZone() {
        unsetenv("TZ");
        tzset();
    }
};

// A writer built without a name gets the root element "root". The laid-out form indents by four
// spaces and has no line break at the end, and streaming to an ostream gives the same text as
// str(true, 0).
TEST(XMLOutStream, DefaultWriterLayout) {
    XMLOutStream out;
    out[istr("port")] << 8080;
    EXPECT_EQ(out.str(true, 0).str(), "<root>\n    <port>8080</port>\n</root>");
    std::ostringstream os;
    os << out;
    EXPECT_EQ(os.str(), out.str(true, 0).str());
}

// Pins the exact text of one body that mixes plain, typed and nested values. Children appear in
// the order they were first written, so moving a line here changes the expected string.
TEST(XMLOutStream, GoldenEventBody) {
    FixedZone zone;
    XMLOutStream out(istr("DeviceFound"));
    out[istr("name")] << "Room <A> & B";
    out[istr("id")] << 42u;
    out[istr("online")] << true;
    out[istr("ratio")] << 0.1;
    // Wide text goes out as UTF-8 wrapped in base64 and marked with __type__: U+00C4 is the two
    // bytes C3 84, which encode to "w4Q=".
    out[istr("title")] << std::wstring(L"\u00c4");
    out[istr("blob")] << Bytes(istr("\x01\x02"));
    out[istr("mark")] << Wchar(L'\u20ac');
    // Microseconds since 1970: 1714525687 s is 01:08:07 UTC on 2024-05-01, which the fixed zone
    // shows as 09:08:07, and the remaining 6005 us become .006005.
    out[istr("when")] << Time(1714525687006005LL);
    // Built over out, this stream adds its element to out's tree, so what is written through peer
    // shows up in out.str() without a further step.
    XMLOutStream peer(istr("peer"), out);
    peer[istr("ip")] << "10.0.0.2";
    // The call operator reaches an attribute by name, where the index operator reaches a child
    // element.
    peer(istr("kind")).value(istr("tv"));
    EXPECT_EQ(out.str(true, 0).str(),
              "<DeviceFound>\n"
              "    <name>Room &lt;A&gt; &amp; B</name>\n"
              "    <id>42</id>\n"
              "    <online>1</online>\n"
              "    <ratio>0.1</ratio>\n"
              "    <title __type__=\"utf8\">w4Q=</title>\n"
              "    <blob __type__=\"base64\">AQI=</blob>\n"
              "    <mark>\\u20AC</mark>\n"
              "    <when>2024-05-01 09:08:07.006005</when>\n"
              "    <peer kind=\"tv\">\n"
              "        <ip>10.0.0.2</ip>\n"
              "    </peer>\n"
              "</DeviceFound>");
}

// Each value is written to a child named after its type, the laid-out text is parsed again, and
// each child is read into a variable of the matching type. A new streamable type needs a line in
// all three blocks: write, read and compare.
TEST(XMLStreams, RoundTripOfEveryValueType) {
    FixedZone zone;
    XMLOutStream out(istr("body"));
    out[istr("b")] << true;
    out[istr("bit")] << Bit(true);
    out[istr("c")] << 'x';
    out[istr("uc")] << static_cast<unsigned char>('y');
    out[istr("s")] << static_cast<short>(-12);
    out[istr("us")] << static_cast<unsigned short>(65535);
    out[istr("i")] << -2147483647;
    out[istr("ui")] << 4000000000u;
    out[istr("l")] << -5L;
    out[istr("ul")] << 6UL;
    // One above the lowest value, here as for int, because in C++ the minus sign is applied to a
    // literal that must itself fit the type.
    out[istr("ll")] << -9223372036854775807LL;
    out[istr("ull")] << 18446744073709551615ULL;
    out[istr("S")] << Short(-3);
    out[istr("US")] << Ushort(3);
    out[istr("L")] << Long(-70000);
    out[istr("UL")] << Ulong(70000);
    out[istr("LL")] << Longlong(-1);
    out[istr("B")] << Byte(200);
    out[istr("f")] << 1.5f;
    out[istr("d")] << 3.14159265358979;
    out[istr("istr")] << istr("a<b");
    out[istr("cstr")] << "c&d";
    out[istr("ustr")] << reinterpret_cast<const unsigned char*>("u>v");
    out[istr("String")] << String("S \"q\"");
    out[istr("std")] << std::string("std");
    out[istr("iwstr")] << iwstr(L"\u4e2d");
    out[istr("wcs")] << L"w\u00e9";
    // A character above U+FFFF takes four UTF-8 bytes, and two units where wchar_t is 16 bits
    // wide, so it exercises more than the single character of iwstr.
    out[istr("wstd")] << std::wstring(L"\U0001F600");
    // The explicit length 3 keeps the leading NUL; without it the literal would end there and the
    // bytes would be empty.
    out[istr("bytes")] << Bytes(istr(std::string("\0\xff\x80", 3)));
    out[istr("wc")] << Wchar(L'\u20ac');
    out[istr("t")] << Time(1714525687006005LL);

    // Parsing the indented form also shows that line breaks and indentation between elements don't
    // leak into the values.
    const XMLInStream in(out.str(true, 0));
    bool b = false;
    Bit bit;
    char c = 0;
    unsigned char uc = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned ui = 0;
    long l = 0;
    unsigned long ul = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    Short S;
    Ushort US;
    Long L;
    Ulong UL;
    Longlong LL;
    Byte B;
    float f = 0;
    double d = 0;
    String istrV, cstr, ustr, Str;
    std::string stdV;
    std::wstring iw, wcs, wstd;
    Bytes bytes;
    Wchar wc;
    Time t;
    // Extraction yields something testable: true for a child that is there, false for a missing
    // one, as MissingAndMalformedValues checks.
    EXPECT_TRUE(in[istr("b")] >> b);
    in[istr("bit")] >> bit;
    in[istr("c")] >> c;
    in[istr("uc")] >> uc;
    in[istr("s")] >> s;
    in[istr("us")] >> us;
    in[istr("i")] >> i;
    in[istr("ui")] >> ui;
    in[istr("l")] >> l;
    in[istr("ul")] >> ul;
    in[istr("ll")] >> ll;
    in[istr("ull")] >> ull;
    in[istr("S")] >> S;
    in[istr("US")] >> US;
    in[istr("L")] >> L;
    in[istr("UL")] >> UL;
    in[istr("LL")] >> LL;
    in[istr("B")] >> B;
    in[istr("f")] >> f;
    in[istr("d")] >> d;
    in[istr("istr")] >> istrV;
    in[istr("cstr")] >> cstr;
    in[istr("ustr")] >> ustr;
    in[istr("String")] >> Str;
    in[istr("std")] >> stdV;
    in[istr("iwstr")] >> iw;
    in[istr("wcs")] >> wcs;
    in[istr("wstd")] >> wstd;
    in[istr("bytes")] >> bytes;
    in[istr("wc")] >> wc;
    in[istr("t")] >> t;
    EXPECT_TRUE(b);
    EXPECT_TRUE(bit.value());
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(uc, 'y');
    EXPECT_EQ(s, -12);
    EXPECT_EQ(us, 65535);
    EXPECT_EQ(i, -2147483647);
    EXPECT_EQ(ui, 4000000000u);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(ul, 6u);
    EXPECT_EQ(ll, -9223372036854775807LL);
    EXPECT_EQ(ull, 18446744073709551615ULL);
    EXPECT_EQ(S.value(), -3);
    EXPECT_EQ(US.value(), 3);
    EXPECT_EQ(L.value(), -70000);
    EXPECT_EQ(UL.value(), 70000u);
    EXPECT_EQ(LL.value(), -1);
    EXPECT_EQ(B.value(), 200);
    EXPECT_EQ(f, 1.5f);
    // Doubles are written with six significant digits, so 3.14159265358979 comes back as 3.14159.
    // Exact equality for the float above works because 1.5 needs only two digits.
    EXPECT_DOUBLE_EQ(d, 3.14159);
    EXPECT_EQ(istrV.str(), "a<b");
    EXPECT_EQ(cstr.str(), "c&d");
    EXPECT_EQ(ustr.str(), "u>v");
    EXPECT_EQ(Str.str(), "S \"q\"");
    EXPECT_EQ(stdV, "std");
    EXPECT_EQ(iw, L"\u4e2d");
    EXPECT_EQ(wcs, L"w\u00e9");
    EXPECT_EQ(wstd, L"\U0001F600");
    EXPECT_EQ(std::string(istr(bytes)), std::string("\0\xff\x80", 3));
    EXPECT_EQ(wc.value(), L'\u20ac');
    EXPECT_EQ(t, Time(1714525687006005LL));
    // The mark is an ordinary attribute named __type__; type() reads the same one and gives an
    // empty text for values written plainly.
    EXPECT_EQ(in[istr("iwstr")].attr(istr("__type__")).value().str(), "utf8");
    EXPECT_EQ(XMLInStream(istr("bytes"), in).type().str(), "base64");
    EXPECT_EQ(XMLInStream(istr("b"), in).type().str(), "");
}

// The forms match the %g style with six significant digits: exponent notation starts at a decimal
// exponent of 6 (2500000 gives 2.5e+06) or below -4 (0.00001 gives 1e-05), and trailing zeros are
// dropped.
TEST(XMLOutStream, FloatingForms) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0.1, "0.1"}, {2500000.0, "2.5e+06"}, {3.14159265358979, "3.14159"}, {0.00001, "1e-05"},
                 {100.0, "100"}, {-0.5, "-0.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XMLNode n(istr("v"));
        n << c.v;
        EXPECT_EQ(n.cdata().str(), c.text);
    }
}

// What a target holds after a failed read depends on its type. Plain numbers and char keep their
// value, volatile int, Long and Wchar drop to zero, and strings and Bytes become empty. Callers
// that preset defaults rely on the first group.
TEST(XMLInStream, MissingAndMalformedValues) {
    const XMLInStream in(istr("<r><n>12abc</n><w>abc</w><e></e><t>true</t><u>\\u20A</u><neg>-1</neg></r>"));
    // Leading digits are enough: "12abc" reads as 12, while "abc" and the empty text leave the 7
    // in place.
    int v = 7;
    in[istr("n")] >> v;
    EXPECT_EQ(v, 12);
    v = 7;
    in[istr("w")] >> v;
    EXPECT_EQ(v, 7);
    in[istr("e")] >> v;
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(in[istr("missing")] >> v);
    EXPECT_EQ(v, 7);
    XMLInStream(istr("missing"), in) >> v;
    EXPECT_EQ(v, 7);
    // The volatile overload differs from the plain one: the same text "abc" that left v alone sets
    // this to 0.
    volatile int vol = 5;
    XMLInStream(istr("w"), in) >> vol;
    EXPECT_EQ(vol, 0);
    // Bools travel as numbers (true is written as 1), so the word "true" doesn't read as true.
    bool flag = false;
    in[istr("t")] >> flag;
    EXPECT_FALSE(flag);
    // The escape in <u> has three hex digits instead of four, so it is rejected and the preset 'x'
    // is replaced by 0.
    Wchar wc(L'x');
    in[istr("u")] >> wc;
    EXPECT_EQ(wc.value(), 0);
    Long wrapped(9);
    in[istr("w")] >> wrapped;
    EXPECT_EQ(wrapped.value(), 0);
    // 70000 is above the short maximum of 32767; the value is refused as a whole rather than
    // truncated to its low 16 bits.
    short sh = 3;
    XMLNode big(istr("b"));
    big << 70000;
    big >> sh;
    EXPECT_EQ(sh, 3);  // does not fit: unchanged
    String str("x");
    XMLInStream(istr("missing"), in) >> str;
    EXPECT_TRUE(str.empty());
    Bytes bytes(istr("x"));
    XMLInStream(istr("e"), in) >> bytes;
    EXPECT_TRUE(bytes.empty());
    std::wstring w = L"x";
    XMLInStream(istr("e"), in) >> w;
    EXPECT_TRUE(w.empty());
    Time t(5);
    XMLInStream(istr("missing"), in) >> t;
    EXPECT_NE(t, Time(5));  // the empty text parses to all-zero fields
    char ch = 'q';
    XMLInStream(istr("e"), in) >> ch;
    EXPECT_EQ(ch, 'q');
}

// Escaping happens once on writing and is undone once by the parser; a second pass on either side
// would break the final comparison.
TEST(XMLInStream, TextEscapingRoundTrip) {
    XMLOutStream out(istr("r"));
    out[istr("t")] << "1 < 2";
    EXPECT_NE(out.str(false, 0).str().find("1 &lt; 2"), std::string::npos);
    const XMLInStream in(out.str(false, 0));
    std::string s;
    in[istr("t")] >> s;
    EXPECT_EQ(s, "1 < 2");
}

TEST(XMLInStream, ParseFailureAndOwnership) {
    // The quote of v is never closed. The parser throws on such input, but the stream ends up with
    // a null node instead, so callers test isNull() and need no try block.
    const XMLInStream bad(istr("<r><a v=\"oops></a></r>"));
    EXPECT_TRUE(bad.node().isNull());
    EXPECT_TRUE(bad[istr("a")].isNull());
    // A missing end tag is tolerated, unlike the open quote above: the children read so far stay,
    // so 1 + 2 gives 3.
    const XMLInStream unclosed(istr("<r><a>1</a><b>2</b>"));
    int a = 0, b = 0;
    unclosed[istr("a")] >> a;
    unclosed[istr("b")] >> b;
    EXPECT_EQ(a + b, 3);

    XMLInStream owner(istr("<r><a>1</a></r>"));
    // Copying hands the tree over and leaves the source empty, so there is a single owner at a
    // time. Don't read from a stream after copying it.
    XMLInStream copy(owner);
    // as_const picks the const node(), which reports null; the non-const one makes an empty root
    // on demand and would hide the transfer.
    EXPECT_TRUE(std::as_const(owner).node().isNull());
    EXPECT_EQ(std::as_const(copy).node().name().str(), "r");
    XMLInStream assigned;
    assigned = copy;
    EXPECT_TRUE(std::as_const(copy).node().isNull());
    EXPECT_EQ(assigned.numofChildren(), 1u);
    // Because assignment empties its source, assigning a stream to itself must be a special case
    // or the tree would be lost.
    assigned = assigned;
    EXPECT_EQ(assigned.numofChildren(), 1u);

    std::istringstream file("<r>\n  <a>5</a>\n</r>\n");
    const XMLInStream fromStream(file);
    int five = 0;
    fromStream[istr("a")] >> five;
    EXPECT_EQ(five, 5);
}

TEST(XMLInStream, Iterate) {
    const XMLInStream in(istr("<list><item>1</item><item>2</item><other>3</other></list>"));
    std::vector<int> values;
    // The callback runs once per child, whatever the child's name, and fills the matching new
    // element of the vector; <other> therefore contributes the 3.
    in.iterate(values, [](const XMLInStream& r, int& v) { r >> v; });
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
    std::vector<int> none;
    XMLInStream(istr("<e/>")).iterate(none, [](const XMLInStream&, int&) { ADD_FAILURE(); });
    EXPECT_TRUE(none.empty());
}

// Setters write only while the stream isn't in input mode. Once setInputting(true) is called,
// cdata and name are silently ignored and the text stays "<n>&lt;</n>".
TEST(XMLStreamBase, NodeSettersAndModes) {
    XMLStreamBase s;
    EXPECT_TRUE(s.name().empty());
    s.name(istr("n"));
    EXPECT_EQ(s.str(false, 0).str(), "<n/>");
    s.cdata(istr("<"));
    EXPECT_EQ(s.cdata().str(), "&lt;");
    s.setInputting(true);
    s.cdata(istr("ignored"));
    s.name(istr("ignored"));
    EXPECT_EQ(s.str(false, 0).str(), "<n>&lt;</n>");
    // release() gives the tree to the caller, who must delete it, and leaves the stream without a
    // node.
    XMLNode* n = s.release();
    EXPECT_TRUE(std::as_const(s).node().isNull());
    delete n;
    // A default stream starts without a node. The non-const node() creates a nameless root, which
    // is why the text is "</>" and not empty.
    XMLStreamBase w;
    EXPECT_EQ(w.node().name().str(), "");
    EXPECT_EQ(w.str(false, 0).str(), "</>");  // the empty root made on demand
    XMLOutStream a(istr("a"));
    XMLOutStream b(istr("b"));
    b[istr("x")] << 1;
    // The whole element b goes in as a child, not just its children.
    a += b;
    EXPECT_EQ(a.str(false, 0).str(), "<a><b><x>1</x></b></a>");
    a.type(istr("t"));
    EXPECT_EQ(a.str(false, 0).str(), "<a __type__=\"t\"><b><x>1</x></b></a>");
}

TEST(XMLStream, CombinedStream) {
    XMLStream named(istr("Msg"));
    EXPECT_EQ(named.str(true, 0).str(), "<Msg/>");
    named[istr("v")] << 5;
    // Reading goes through a const reference so that a lookup of an absent name gives the null
    // node instead of adding a child.
    const XMLStream& cnamed = named;
    int v = 0;
    EXPECT_TRUE(cnamed[istr("v")] >> v);
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(cnamed[istr("none")].isNull());

    // The in_t tag parses the text and switches to input mode, so the later << 9 has no effect on
    // the tree.
    XMLStream reader(in_t{}, istr("<r><a>1</a></r>"));
    EXPECT_TRUE(reader.isInputting());
    reader << 9;
    EXPECT_EQ(reader.str(false, 0).str(), "<r><a>1</a></r>");

    // The unquoted attribute value makes the parse fail; the stream then falls back to a writable
    // one with the default root, so isInputting() tells whether the parse worked.
    XMLStream failed(in_t{}, istr("<r a=1/>"));
    EXPECT_FALSE(failed.isInputting());
    EXPECT_EQ(failed.str(false, 0).str(), "<root/>");

    XMLStream copy(named);
    EXPECT_TRUE(named.XMLStreamBase::str(false, 0).empty());
    EXPECT_EQ(copy.str(false, 0).str(), "<Msg><v>5</v></Msg>");
    XMLStream target;
    target = copy;
    EXPECT_EQ(target.str(false, 0).str(), "<Msg><v>5</v></Msg>");
    EXPECT_TRUE(copy.str(false, 0).empty());

    // out_t adds a child named "sub" to target, while in_t below looks up the one that exists.
    XMLStream child(out_t{}, istr("sub"), target);
    child << 3;
    EXPECT_EQ(target.str(false, 0).str(), "<Msg><v>5</v><sub>3</sub></Msg>");
    const XMLStream sub(in_t{}, istr("sub"), target);
    int three = 0;
    sub >> three;
    EXPECT_EQ(three, 3);
    // Writing accessors on a reader over a missing child never touch the shared null node.
    XMLStream missing(in_t{}, istr("none"), target);
    missing[istr("x")] << 1;
    missing(istr("y")).value(istr("2"));
    // All failed lookups share one null node, so a single stray write would show up in every later
    // miss.
    EXPECT_TRUE(XMLNode::null().isEmpty());
    EXPECT_EQ(XMLNode::null().numofChildren(), 0u);
    EXPECT_EQ(XMLNode::null().numofAttrs(), 0u);
    XMLNode node(istr("n"));
    // Built over a node, the stream works on it in place. The node is a local variable here, so
    // the stream must not take ownership of it.
    XMLStream over(out_t{}, node);
    over << "t";
    EXPECT_EQ(node.cdata().str(), "t");
    const XMLStream overIn(in_t{}, node);
    std::string t;
    overIn >> t;
    EXPECT_EQ(t, "t");
}

}  // namespace
