// The XML element tree and its parser.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "brinx/xml/XML.h"

using namespace brinx;
using namespace brinx::xml;

namespace {

// The second argument of cdata chooses escaping: true turns "<1> &" into entities when the text is
// set, false stores it as given. Children keep insertion order, and the same tree is checked in
// both the laid-out and the one-line form.
TEST(XMLNode, GoldenNestedBody) {
    XMLNode root(istr("Event"));
    root.addAttr(istr("id"), istr("7"));
    root.child(istr("type")).cdata(istr("start"), false);
    // This reference is used again after root has gained another child, so adding siblings must
    // not move existing nodes.
    XMLNode& peer = root.child(istr("peer"));
    peer.addAttr(istr("kind"), istr("tv"));
    peer.child(istr("name")).cdata(istr("Room <1> & co"), true);
    peer.child(istr("port")).cdata(istr("8080"), false);
    // The non-const child() creates the element when it is absent, so this bare call is what puts
    // <empty/> into the output.
    root.child(istr("empty"));
    EXPECT_EQ(root.str(true, 0).str(),
              "<Event id=\"7\">\n"
              "    <type>start</type>\n"
              "    <peer kind=\"tv\">\n"
              "        <name>Room &lt;1&gt; &amp; co</name>\n"
              "        <port>8080</port>\n"
              "    </peer>\n"
              "    <empty/>\n"
              "</Event>");
    EXPECT_EQ(root.str(false, 0).str(),
              "<Event id=\"7\"><type>start</type><peer kind=\"tv\"><name>Room &lt;1&gt; &amp; co</name>"
              "<port>8080</port></peer><empty/></Event>");
    std::ostringstream os;
    os << root;
    EXPECT_EQ(os.str(), root.str(true, 0).str());
    // At depth 1 the children and the closing tag stand one level further in.
    EXPECT_EQ(peer.str(true, 1).str(),
              "<peer kind=\"tv\">\n"
              "        <name>Room &lt;1&gt; &amp; co</name>\n"
              "        <port>8080</port>\n"
              "    </peer>");
}

// An attribute with an empty value is held but not written, and an element's text comes after its
// children in the output, on its own line when laid out.
TEST(XMLNode, TextAfterChildrenAndEmptyElements) {
    XMLNode n(istr("a"));
    EXPECT_EQ(n.str(true, 0).str(), "<a/>");
    n.addAttr(istr("x"), istr(""));
    EXPECT_EQ(n.str(true, 0).str(), "<a/>");
    n.child(istr("b")).cdata(istr("1"), false);
    n.cdata(istr("tail"), false);
    EXPECT_EQ(n.str(true, 0).str(), "<a>\n    <b>1</b>\n    tail\n</a>");
    EXPECT_EQ(n.str(false, 0).str(), "<a><b>1</b>tail</a>");
    XMLNode raw(istr("r"));
    raw.cdata(istr("<&>"), false);
    EXPECT_EQ(raw.str(false, 0).str(), "<r><&></r>");
    // The view is six characters long with a NUL at index 3; the text ends at the NUL, so only
    // "a<b" is kept and escaped.
    raw.cdata(istr("a<b\0>c", 6), true);
    EXPECT_EQ(raw.cdata().str(), "a&lt;b");
    // The cdata_t tag makes the string the text of a nameless node; without it the same argument
    // would be the element name.
    EXPECT_TRUE(XMLNode(istr("text"), cdata_t{}).name().empty());
    EXPECT_EQ(XMLNode(istr("<t>"), cdata_t{}).cdata().str(), "<t>");
}

// Unlike element text, which is escaped when it is set, an attribute keeps its raw value and is
// escaped on output. Escaping before the call would therefore double the entities.
TEST(XMLAttr, ValuesAreEscapedWhenWritten) {
    XMLNode n(istr("a"));
    n.addAttr(istr("q"), istr("say \"hi\" & <bye>"));
    EXPECT_EQ(n.str(false, 0).str(), "<a q=\"say &quot;hi&quot; &amp; &lt;bye&gt;\"/>");
    // The parser gives the value back unchanged.
    XMLParser p(istr(n.str(false, 0)));
    // ASSERT rather than EXPECT, since the next line dereferences the root.
    ASSERT_NE(p.rootNode(), nullptr);
    EXPECT_EQ(p.rootNode()->attr(istr("q")).value().str(), "say \"hi\" & <bye>");
    // An attribute without a value writes nothing at all, and one without a name counts as empty.
    EXPECT_EQ(XMLAttr(istr("n"), istr(""), nullptr).str().str(), "");
    EXPECT_TRUE(XMLAttr(istr(""), istr("v"), nullptr).isEmpty());
    std::ostringstream os;
    // The written form starts with its own separating blank, so a tag can append attributes one
    // after another.
    os << XMLAttr(istr("k"), istr("v"), nullptr);
    EXPECT_EQ(os.str(), " k=\"v\"");
}

// Names may repeat among children: a lookup by name finds the last one added, a lookup by index
// follows insertion order. Attributes are unique by name.
TEST(XMLNode, LookUps) {
    XMLNode root(istr("r"));
    XMLNode* first = root.addChildNode(istr("c"));
    XMLNode* second = root.addChildNode(istr("c"));
    EXPECT_EQ(&root.child(istr("c")), second);
    EXPECT_EQ(&root[istr("c")], second);
    const XMLNode& croot = root;
    EXPECT_EQ(&croot[istr("c")], second);
    EXPECT_EQ(&croot.child(size_t{0}), first);
    EXPECT_EQ(root.numofChildren(), 2u);
    // An index past the end gives the null node instead of failing, just as an unknown name does
    // through a const node.
    EXPECT_TRUE(croot.child(size_t{2}).isNull());

    // Only the const lookup is free of side effects: the count stays 2 here and rises to 3 once
    // the non-const child() is asked for the same name below.
    const XMLNode& missing = croot.child(istr("nope"));
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(missing.str(true, 0).str(), "");
    EXPECT_EQ(root.numofChildren(), 2u);
    root.child(istr("nope"));
    EXPECT_EQ(root.numofChildren(), 3u);
    EXPECT_EQ(root.str(false, 0).str(), "<r><c/><c/><nope/></r>");

    root.addAttr(istr("a"), istr("1"));
    root.addAttr(istr("b"), istr("2"));
    // Adding an existing attribute name replaces the value where it stands: a stays first, now
    // with 3, and the count stays 2.
    root.addAttr(istr("a"), istr("3"));
    EXPECT_EQ(root.numofAttrs(), 2u);
    EXPECT_EQ(croot.attr(size_t{0}).value().str(), "3");
    EXPECT_TRUE(croot.attr(size_t{5}).isNull());
    EXPECT_TRUE(croot.attr(istr("zz")).isNull());
    EXPECT_EQ(root.numofAttrs(), 2u);
    // The non-const call operator creates a missing attribute, whereas the const attr() above left
    // the count alone.
    root(istr("zz")).value(istr("9"));
    EXPECT_EQ(root.numofAttrs(), 3u);
    EXPECT_EQ(root.str(false, 0).str(), "<r a=\"3\" b=\"2\" zz=\"9\"><c/><c/><nope/></r>");

    EXPECT_EQ(root.getDepth(), 0);
    // Depth counts the steps up to the root: g lies under c, which lies under r, so 2.
    EXPECT_EQ(first->child(istr("g")).getDepth(), 2);
    EXPECT_FALSE(root.isSimple());
    EXPECT_TRUE(XMLNode::null().isEmpty());
}

TEST(XMLNode, CopyAndRename) {
    XMLNode root(istr("r"));
    root.child(istr("a")).child(istr("b")).cdata(istr("x"), false);
    // The copy is deep, and the copied children must point to the new parent; a pointer left at
    // root would break getDepth and the lookups that go upwards.
    XMLNode copy(root);
    EXPECT_EQ(copy.str(false, 0).str(), root.str(false, 0).str());
    EXPECT_EQ(copy.child(istr("a")).parent(), &copy);
    XMLNode other(istr("o"));
    other.child(istr("z"));
    // Assignment replaces name, children and text together, so nothing of <o><z/></o> remains.
    other = root;
    EXPECT_EQ(other.str(false, 0).str(), "<r><a><b>x</b></a></r>");
    other = other;
    EXPECT_EQ(other.numofChildren(), 1u);
    // Appends a copy of root, including its own element, as a further child; root stays intact and
    // is used again below.
    other += root;
    EXPECT_EQ(other.str(false, 0).str(), "<r><a><b>x</b></a><r><a><b>x</b></a></r></r>");
    XMLNode& a = root.child(istr("a"));
    // Renaming a child has to be visible to its parent's lookup by name, which must find the same
    // node under the new name.
    a.name(istr("renamed"));
    const XMLNode& croot = root;
    EXPECT_EQ(&croot.child(istr("renamed")), &a);
    // The children and the lookup by name must be emptied together, or the search below would
    // reach a removed node.
    root.clearNodes();
    EXPECT_EQ(root.numofChildren(), 0u);
    EXPECT_TRUE(croot.child(istr("renamed")).isNull());
}

// what() returns just the fixed class name. Message, file and line come from the accessors or from
// streaming the exception, so a log that prints only what() loses them.
TEST(XMLRuntimeException, TextForms) {
    const XMLRuntimeException e(String("m"), String("f"), 12);
    EXPECT_STREQ(e.what(), "XMLRuntimeException");
    std::ostringstream os;
    os << e;
    EXPECT_EQ(os.str(), "m @ f:12");
    EXPECT_STREQ(XMLRuntimeException(String("other")).what(), "XMLRuntimeException");
}

// The parsed root written on one line, or "<none>".
std::string parsed(const std::string& text) {
    // The braces matter: with parentheses this line would declare a function named p that takes an
    // istr.
    XMLParser p{istr(text)};
    // Text without any element leaves no root, which is a normal result and not an exception.
    return p.rootNode() ? p.rootNode()->str(false, 0).str() : std::string("<none>");
}

// Fixes what the parser accepts and how it repairs it. For instance, character references up to
// 255 become that character while &#8364; leaves its digits, unknown entities become four question
// marks, and end tags close the innermost open element whatever their name. The backslashes
// between question marks in the expected texts prevent trigraphs.
TEST(XMLParser, Leniency) {
    // The text is a std::string so that the case with a NUL can give its length of 18; a char
    // pointer would end at the NUL.
    struct Case {
        const char* name;
        std::string text;
        std::string root;
    } cases[] = {
        {"empty", "", "<none>"},
        {"no markup", "just text", "<none>"},
        {"declaration, comment, doctype",
         "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE r>\n<r a=\"1\">x</r>", "<r a=\"1\">x</r>"},
        {"doctype subset", "<!DOCTYPE r [ <!ENTITY e \"v\"> ]><r>&e;</r>", "<r>?\?\?\?</r>"},
        {"leading white space lost, trailing kept", "<r>\n   text\n  </r>", "<r>text\n  </r>"},
        {"white space only", "<r>  \n  </r>", "<r/>"},
        {"runs joined around children", "<r>a<c/>b</r>", "<r><c/>ab</r>"},
        {"character references", "<r>&#65;&#x41;&#0101;&#X41;</r>", "<r>AAAA</r>"},
        {"reference above 255", "<r>&#8364;</r>", "<r>8364</r>"},
        {"named entities", "<r>&amp;&quot;&apos;&lt;&gt;&bogus;</r>", "<r>&amp;\"'&lt;&gt;?\?\?\?</r>"},
        {"ampersand without semicolon", "<r>a & b</r>", "<r>a &amp; b</r>"},
        {"ampersand then semicolon", "<r>&;x</r>", "<r>&amp;;x</r>"},
        // Taken as it stands, undecoded; written, like every parsed text, with its markup characters escaped.
        {"bracket run", "<r>]]&amp;</r>", "<r>]]&amp;amp;</r>"},
        {"cdata joins", "<r>a<![CDATA[<&amp;>]]>b</r>", "<r>a&lt;&amp;amp;&gt;b</r>"},
        {"root end stops", "<a>1</a><b>2</b>", "<a>1</a>"},
        {"empty root does not stop", "<a/><b>2</b>", "<b>2</b>"},
        {"end tags by position", "<a><b>x</a></b>", "<a><b>x</b></a>"},
        {"unclosed root keeps children", "<a><b>1</b><c>2", "<a><b>1</b><c>2</c></a>"},
        {"unclosed comment", "<a>x<!-- never closed </a>", "<a>x</a>"},
        {"comment with NUL", std::string("<a><!-- \0 -->y</a>", 18), "<a>y</a>"},
        {"slash inside value", "<a href=\"x/y\">t</a>", "<a href=\"x/y\">t</a>"},
        {"single-quoted first attribute takes the next value", "<a x='1' y=\"2\"/>", "<a x=\"2\"/>"},
        {"entities in values", "<a v=\"&lt;&#65;\"/>", "<a v=\"&lt;A\"/>"},
        {"unknown declaration", "<a><!FOO bar>z</a>", "<a>FOO bar&gt;z</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.text), c.root);
    }
}

// These inputs are beyond repair: an unfinished processing instruction, an attribute without "=",
// and a value without a pair of double quotes. The message is compared word for word, so a change
// of wording in the parser must be made here too.
TEST(XMLParser, Errors) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"<?xml version=\"1.0\"", "Malformed XML processing node - end '?' expected, but none found."},
        {"<?xml ? x>", "Malformed XML processing node - end '>' expected, but none found."},
        {"<a b/>", "Malformed XML Attribute - no = found"},
        {"<a b='1'/>", "Malformed XML Attribute - string literal expected, but no beginning quote (\") found."},
        {"<a b=\"1/>", "Malformed XML Attribute - string literal expected, but no beginning quote (\") found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XMLParser p;
        try {
            p.parse(istr(c.text));
            // Reached only when parse() returns normally, so accepted input counts as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const XMLRuntimeException& e) {
            EXPECT_EQ(e.msg().str(), c.message);
            // The path prefix and the line number change with build and edits, so only the file
            // name part and a non-zero line are checked.
            EXPECT_NE(e.file().str().find("XMLParser"), std::string::npos);
            EXPECT_GT(e.line(), 0u);
        }
    }
}

// Notes each parser callback as one string, so that a whole run can be compared with a single
// list.
struct Recorder : XMLParserCallback {
    std::vector<std::string> events;
    void onNodeBegin(XMLParser*, XMLNode* n) override { events.push_back("begin " + n->name().str()); }
    // The end callback allows for a null node; the other three dereference their argument
    // directly.
    void onNodeEnd(XMLParser*, XMLNode* n) override { events.push_back("end " + (n ? n->name().str() : "")); }
    void onCDATAFound(XMLParser*, XMLNode* n) override { events.push_back("text " + n->cdata().str()); }
    void onAttrFound(XMLParser*, XMLAttr* a) override { events.push_back("attr " + a->name().str()); }
};

// An element begins before its attributes are reported, text that stands before a child is
// delivered before that child begins, and <b/> yields both a begin and an end.
TEST(XMLParser, CallbackOrderAndOwnership) {
    Recorder r;
    XMLParser p;
    // The parser is given a plain pointer, so the recorder is declared first and outlives it.
    p.setCallback(&r);
    p.parse(istr("<a x=\"1\" y=\"2\">t<b/></a>"));
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin a", "attr x", "attr y", "text t", "begin b", "end b",
                                                  "end a"}));
    // After release() the caller owns the tree and must delete it; the parser forgets the root and
    // can parse again, as it does below.
    XMLNode* root = p.release();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(p.rootNode(), nullptr);
    EXPECT_EQ(root->name().str(), "a");
    delete root;
    std::istringstream in("<r>\n<c>1</c>\n</r>");
    p.parse(in);
    std::ostringstream os;
    os << p;
    EXPECT_EQ(os.str(), "<r>\n    <c>1</c>\n</r>");
}

}  // namespace
