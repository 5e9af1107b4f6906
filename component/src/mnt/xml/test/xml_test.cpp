// The XML DOM library: parsing rules, building, attributes, typed values, paths and writing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qen_xml.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;
using velkaro::testkit::readFile;

// Holds one tree for a test and frees it at the end of the scope, also when an ASSERT macro
// returns early. A test that frees the tree itself must set node back to null, or the tree would
// be freed twice.
struct Doc {
    QEN_XML_NODE_S* node = nullptr;
    ~Doc() {
        if (node != nullptr) {
            QEN_XML_FreeNode(node);
        }
    }
};

// Returns the written text as a string. It uses EXPECT because ASSERT needs a function that
// returns void. If writing fails, text stays null and the result is empty, so the caller's
// comparison fails as well.
std::string transform(const QEN_XML_NODE_S* n) {
    char* text = nullptr;
    EXPECT_EQ(QEN_XML_Transform(n, &text), QEN_XML_OK);
    std::string s = text != nullptr ? text : "";
    // The characters were copied into s above, so the library's buffer can go now.
    QEN_XML_FreeMem(text);
    return s;
}

// Gives null a text of its own, so a missing value and an empty string compare as different. It
// also keeps a null pointer out of the std::string constructor, which does not allow one.
std::string str(const char* s) { return s != nullptr ? s : "(null)"; }

// Two trees hold the same names, values and attributes in the same order.
void expectSameTree(const QEN_XML_NODE_S* a, const QEN_XML_NODE_S* b) {
    // These two checks guard every dereference below. A failed ASSERT leaves this call only: a
    // caller higher up in the recursion carries on with its next child.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(str(a->prefix), str(b->prefix));
    EXPECT_EQ(str(a->localName), str(b->localName));
    EXPECT_EQ(str(a->value), str(b->value)) << "in " << str(a->localName);
    const QEN_XML_NODE_S* x = a->firstAttr;
    const QEN_XML_NODE_S* y = b->firstAttr;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        EXPECT_EQ(str(x->prefix), str(y->prefix));
        EXPECT_EQ(str(x->localName), str(y->localName));
        EXPECT_EQ(str(x->value), str(y->value)) << "attribute " << str(x->localName);
    }
    // The loop stops at the end of the shorter list, so at least one pointer is null here. Both
    // are null just when the lists have the same length.
    EXPECT_EQ(x == nullptr, y == nullptr) << "attribute counts differ";
    x = a->firstChild;
    y = b->firstChild;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        // The recursion goes as deep as the tree is nested, which is at most 32 levels for a
        // parsed tree.
        expectSameTree(x, y);
    }
    EXPECT_EQ(x == nullptr, y == nullptr) << "child counts differ in " << str(a->localName);
}

// Runs each text through the heap parser and the session parser, which must agree. An accepted
// text is also written back, which shows what the parser kept: comments, the XML declaration and
// the DOCTYPE are gone, and references and CDATA have become plain characters that are escaped
// again.
TEST(XmlParse, AcceptedAndRefusedTexts) {
    struct Case {
        const char* text;
        uint32_t result;
        const char* written;  // the tree written back, for accepted texts
    };
    // The white space rows fix a fine rule: in "\n\t  hello \n" the leading line break and tab go,
    // but the two spaces and everything after the word stay, and a value of three spaces is kept
    // whole. White space around child elements is no value. An element holds either text or
    // children, so "text<b/>" and "<b/>text" are both refused.
    const Case cases[] = {
        {"<a/>", 0, "<a/>\n"},
        {"<?xml version=\"1.0\"?>\n<!-- c --><a/><!-- after -->\n", 0, "<a/>\n"},
        {"<!DOCTYPE a [<!ELEMENT a (#PCDATA)> \">\"]><a/>", 0, "<a/>\n"},
        {"<a><!----><b x='1' y=\"2\"/></a>", 0, "<a>\n<b x=\"1\" y=\"2\"/>\n</a>\n"},
        {"<p:a p:x=\"v\"><p:b>t</p:b></p:a>", 0, "<p:a p:x=\"v\">\n<p:b>t</p:b>\n</p:a>\n"},
        {"<a>&#x41;&#233;</a>", 0, "<a>A\xC3\xA9</a>\n"},
        {"<a>x &lt; y &amp;&amp; z</a>", 0, "<a>x &lt; y &amp;&amp; z</a>\n"},
        {"<a><![CDATA[<raw> & ]]></a>", 0, "<a>&lt;raw&gt; &amp; </a>\n"},
        {"<a>\n\t  hello \n</a>", 0, "<a>  hello \n</a>\n"},
        {"<a>   </a>", 0, "<a>   </a>\n"},
        {"<a>\n  <b/>\n</a>", 0, "<a>\n<b/>\n</a>\n"},
        {"<a x = \"1\" ></a >", 0, "<a x=\"1\"/>\n"},
        {"<a>&#1;</a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a>&#xD800;</a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a>&nbsp;</a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a>& b</a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a>text<b/></a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a><b/>text</a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a><b></a></b>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a x=\"1\" x=\"2\"/>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a x=\"1\"y=\"2\"/>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a x=1/>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<:a/>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a:/>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a><!-- bad ---></a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a><!-- open </a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a>", QEN_XML_ERR_MALFORMED, nullptr},
        {"<a/><b/>", QEN_XML_ERR_MALFORMED, nullptr},
        {"text", QEN_XML_ERR_MALFORMED, nullptr},
        {"<?xml version=\"1.0\"", QEN_XML_ERR_MALFORMED, nullptr},
        {"", QEN_XML_ERR_PARA, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int session = 0; session < 2; ++session) {
            Doc d;
            const uint32_t rc = session ? QEN_XML_ParseEx(c.text, &d.node) : QEN_XML_Parse(c.text, &d.node);
            EXPECT_EQ(rc, c.result) << "session " << session;
            // An accepted text that fails to parse also lands in the else branch. The result check
            // above has recorded that failure already, and the null test keeps the dereference
            // from crashing the run.
            if (c.written != nullptr && d.node != nullptr) {
                // The root element itself carries the document kind; there is no separate node
                // above it.
                EXPECT_EQ(d.node->kind, QEN_XML_NODE_DOCUMENT);
                EXPECT_EQ(transform(d.node), c.written);
            } else {
                EXPECT_EQ(d.node, nullptr);
            }
        }
    }
}

// Builds depth elements inside each other: nested(2) gives "<e><e></e></e>". The text is well
// formed at any depth, so a refusal can come from the depth alone.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) {
        s += "<e>";
    }
    for (int i = 0; i < depth; ++i) {
        s += "</e>";
    }
    return s;
}

// Pins the limit from both sides: 32 levels parse, 33 do not. The 200 levels in a session check
// that a text far past the limit ends in the same error, with no tree handed out.
TEST(XmlParse, NestingBeyondThirtyTwoIsRefused) {
    Doc ok;
    EXPECT_EQ(QEN_XML_Parse(nested(32).c_str(), &ok.node), QEN_XML_OK);
    Doc deep;
    EXPECT_EQ(QEN_XML_Parse(nested(33).c_str(), &deep.node), QEN_XML_ERR_MALFORMED);
    EXPECT_EQ(deep.node, nullptr);
    Doc deepSession;
    EXPECT_EQ(QEN_XML_ParseEx(nested(200).c_str(), &deepSession.node), QEN_XML_ERR_MALFORMED);
}

// Equality of localName is tested on the pointers, not on the characters, so it holds only when
// both nodes point at the same table entry. A table entry is 12 bytes with its terminator, so
// names of up to 11 characters fit; the long name here has 21.
TEST(XmlParse, SessionTreesShareNames) {
    Doc d;
    ASSERT_EQ(QEN_XML_ParseEx("<root><item a='1'/><item a='2'/><averyveryverylongname/></root>", &d.node), QEN_XML_OK);
    EXPECT_EQ(d.node->ownsSession, 1);
    EXPECT_NE(d.node->session, 0u);
    QEN_XML_NODE_S* first = QEN_XML_GetNodeFirstChild(d.node);
    QEN_XML_NODE_S* second = QEN_XML_GetNodeNextSibling(first);
    EXPECT_EQ(first->localName, second->localName) << "one name table entry";
    EXPECT_EQ(first->nameOwned, 0);
    // Attribute names are shared through the same mechanism as element names.
    EXPECT_EQ(first->firstAttr->localName, second->firstAttr->localName);
    QEN_XML_NODE_S* longName = QEN_XML_GetNodeLastChild(d.node);
    EXPECT_EQ(longName->nameOwned, 1) << "names of 12 characters or more keep their copy";

    // A heap node linked into the session tree, then removed, takes its name back before the tree goes.
    QEN_XML_NODE_S* heap = nullptr;
    ASSERT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_ELEMENT, nullptr, "item", nullptr, &heap), QEN_XML_OK);
    ASSERT_EQ(QEN_XML_AppendChildNode(d.node, heap), QEN_XML_OK);
    // Linking replaced the node's own copy of the name with the pointer into the document's table.
    // That makes the node depend on the document's memory for as long as it is linked.
    EXPECT_EQ(heap->localName, first->localName);
    ASSERT_EQ(QEN_XML_AddAttr(heap, nullptr, "a", "kept"), QEN_XML_OK);
    // The removal has to come before the document is freed: it gives the node a name of its own
    // again. Without that step localName would point into released memory in the check below.
    ASSERT_EQ(QEN_XML_RemoveNode(heap), QEN_XML_OK);
    QEN_XML_FreeNode(d.node);
    // The tree was freed by hand, so the destructor of d must find null.
    d.node = nullptr;
    EXPECT_STREQ(heap->localName, "item");
    char* kept = nullptr;
    ASSERT_EQ(QEN_XML_GetAttr(heap, nullptr, "a", &kept), QEN_XML_OK);
    EXPECT_STREQ(kept, "kept") << "the attribute of a heap node outlives the session";
    // No Doc holds this node, and after its removal no tree does either, so the test has to free
    // it.
    QEN_XML_FreeNode(heap);
}

TEST(XmlParse, Files) {
    TempDir dir;
    const std::string path = dir.file("doc.xml");
    writeFile(path, "<?xml version=\"1.0\"?><cfg><port>443</port></cfg>");
    for (int session = 0; session < 2; ++session) {
        Doc d;
        ASSERT_EQ(session ? QEN_XML_ParseFileEx(path.c_str(), &d.node) : QEN_XML_ParseFile(path.c_str(), &d.node),
                  QEN_XML_OK);
        uint16_t port = 0;
        // The value 443 does not fit in 8 bits, so a read of the wrong width would show up here.
        EXPECT_EQ(QEN_XML_GetNodeValueEx(d.node->firstChild, QEN_XML_TYPE_UINT16, &port), QEN_XML_OK);
        EXPECT_EQ(port, 443);
    }
    // An empty file counts as malformed text, while an empty string given to QEN_XML_Parse is a
    // wrong argument.
    writeFile(dir.file("empty.xml"), "");
    // One Doc serves several parses in a row. That works because each failed parse leaves node
    // null, so the successful parse further down overwrites no live tree.
    Doc d;
    EXPECT_EQ(QEN_XML_ParseFile(dir.file("empty.xml").c_str(), &d.node), QEN_XML_ERR_MALFORMED);
    EXPECT_EQ(QEN_XML_ParseFile(dir.file("missing.xml").c_str(), &d.node), QEN_XML_ERR_FILE_OPEN);
    // On Linux a folder can be opened for reading and the error shows up only afterwards, hence
    // the read error and not the open error.
    EXPECT_EQ(QEN_XML_ParseFile(dir.path().c_str(), &d.node), QEN_XML_ERR_FILE_READ) << "a folder cannot be read";

    // Written out and read back.
    ASSERT_EQ(QEN_XML_Parse("<a><b>1</b></a>", &d.node), QEN_XML_OK);
    ASSERT_EQ(QEN_XML_TransformFile(d.node, dir.file("out.xml").c_str()), QEN_XML_OK);
    EXPECT_EQ(readFile(dir.file("out.xml")), "<a>\n<b>1</b>\n</a>\n");
    // Opening a file for writing creates the file but not the folders above it.
    EXPECT_EQ(QEN_XML_TransformFile(d.node, dir.file("no/such/out.xml").c_str()), QEN_XML_ERR_FILE_OPEN);
}

TEST(XmlBuild, CreateLinkAndWrite) {
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        Doc d;
        // Kind 12 starts a session of its own, so the session argument is 0 here even in the
        // session run.
        ASSERT_EQ(session ? QEN_XML_CreateNodeEx(0, QEN_XML_NODE_DOCUMENT, nullptr, "root", nullptr, &d.node)
                          : QEN_XML_CreateNode(QEN_XML_NODE_DOCUMENT, nullptr, "root", nullptr, &d.node),
                  QEN_XML_OK);
        // In the heap run s is 0, which QEN_XML_CreateNodeEx takes as the heap. The same calls
        // below therefore build both kinds of tree.
        const QEN_XML_SESSION s = d.node->session;
        EXPECT_EQ(s != 0, session == 1);
        QEN_XML_NODE_S *a = nullptr, *b = nullptr, *c = nullptr, *x = nullptr;
        ASSERT_EQ(QEN_XML_CreateNodeEx(s, QEN_XML_NODE_ELEMENT, nullptr, "a", "1", &a), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_CreateNodeEx(s, QEN_XML_NODE_ELEMENT, "p", "b", nullptr, &b), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_CreateNodeEx(s, QEN_XML_NODE_ELEMENT, nullptr, "c", "x<y", &c), QEN_XML_OK);
        // The nodes are linked out of order on purpose: b alone, then a before it, then c after a.
        // This covers an empty parent, a new first child and an insertion between two siblings.
        ASSERT_EQ(QEN_XML_AppendChildNode(d.node, b), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_AddFirstChildNode(d.node, a), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_AddNextSiblingNode(a, c), QEN_XML_OK);  // a c b
        // The quote inside the value must come out as &quot;, since the writer puts attribute
        // values in double quotes.
        ASSERT_EQ(QEN_XML_AddAttr(b, nullptr, "k", "v\"q"), QEN_XML_OK);
        EXPECT_EQ(QEN_XML_AddAttr(b, nullptr, "k", "again"), QEN_XML_ERR_ATTR_EXIST);
        ASSERT_EQ(QEN_XML_AddAttr(b, "p", "k", "other"), QEN_XML_OK) << "a prefix makes another attribute";
        EXPECT_EQ(transform(d.node),
                  "<root>\n<a>1</a>\n<c>x&lt;y</c>\n<p:b k=\"v&quot;q\" p:k=\"other\"/>\n</root>\n");

        // Refused links change nothing.
        EXPECT_EQ(QEN_XML_AppendChildNode(a, d.node), QEN_XML_ERR_PARA) << "the root below its child";
        EXPECT_EQ(QEN_XML_AppendChildNode(a, a), QEN_XML_ERR_PARA);
        EXPECT_EQ(QEN_XML_AppendChildNode(a, c), QEN_XML_ERR_PARA) << "c is still linked";
        ASSERT_EQ(QEN_XML_CreateNodeEx(s, QEN_XML_NODE_ELEMENT, nullptr, "x", nullptr, &x), QEN_XML_OK);
        EXPECT_EQ(QEN_XML_AddNextSiblingNode(d.node, x), QEN_XML_ERR_PARA) << "the root takes no siblings";
        EXPECT_EQ(x->prev, nullptr) << "a refused link changes nothing";
        // Inserting before the first child must also move the parent's firstChild. The order is
        // now x a c b, which gives the count of 4 below.
        ASSERT_EQ(QEN_XML_AddPrevSiblingNode(a, x), QEN_XML_OK);

        uint32_t n = 0;
        ASSERT_EQ(QEN_XML_GetNodeChildNum(d.node, &n), QEN_XML_OK);
        EXPECT_EQ(n, 4u);
        // Removal only unlinks: c stays valid and belongs to the test, which is why a second
        // removal can be tried on it before it is freed.
        ASSERT_EQ(QEN_XML_RemoveNode(c), QEN_XML_OK);
        EXPECT_EQ(QEN_XML_RemoveNode(c), QEN_XML_ERR_PARA) << "not linked any more";
        ASSERT_EQ(QEN_XML_FreeNode(c), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_FreeNode(x), QEN_XML_OK) << "freeing a linked node unlinks it";
        EXPECT_EQ(transform(d.node), "<root>\n<a>1</a>\n<p:b k=\"v&quot;q\" p:k=\"other\"/>\n</root>\n");
        // With x gone from the front and c from the middle, the parent's end pointers must again
        // name the two nodes that are left.
        EXPECT_EQ(d.node->firstChild, a);
        EXPECT_EQ(d.node->lastChild, b);

        // Shows both ways to pass "no text": the empty prefix and value clear their fields to
        // null, while the null local name leaves "a" as it is.
        ASSERT_EQ(QEN_XML_SetNode(a, "", nullptr, ""), QEN_XML_OK);
        EXPECT_EQ(a->value, nullptr);
        EXPECT_STREQ(a->localName, "a");
        // Clearing a value keeps the attribute, so it is written as k=\"\" below. Only
        // QEN_XML_RemoveAttr takes it out of the list.
        ASSERT_EQ(QEN_XML_SetAttr(b, nullptr, "k", nullptr), QEN_XML_OK);
        EXPECT_EQ(QEN_XML_SetAttr(b, nullptr, "none", "v"), QEN_XML_ERR_NOT_FOUND);
        ASSERT_EQ(QEN_XML_RemoveAttr(b, "p", "k"), QEN_XML_OK);
        EXPECT_EQ(QEN_XML_RemoveAttr(b, "p", "k"), QEN_XML_ERR_NOT_FOUND);
        EXPECT_EQ(transform(d.node), "<root>\n<a/>\n<p:b k=\"\"/>\n</root>\n");

        QEN_XML_NODE_S* nameless = nullptr;
        // An element without a name can be created and linked; the lack shows only on writing,
        // which then fails as a whole and hands out no text.
        ASSERT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_ELEMENT, nullptr, nullptr, "v", &nameless), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_AppendChildNode(a, nameless), QEN_XML_OK);
        char* text = nullptr;
        EXPECT_EQ(QEN_XML_Transform(d.node, &text), QEN_XML_ERR_PARA);
        EXPECT_EQ(text, nullptr);
    }
}

TEST(XmlBuild, ClonesAndRoundTrip) {
    const char* source =
        "<root v='1'><list><item id='a'>one</item><item id='b'>two &amp; more</item></list><empty/></root>";
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        Doc d;
        ASSERT_EQ(session ? QEN_XML_ParseEx(source, &d.node) : QEN_XML_Parse(source, &d.node), QEN_XML_OK);
        const std::string written = transform(d.node);
        // The second parse always uses the heap, so the session run also compares a session tree
        // with a heap tree.
        Doc again;
        ASSERT_EQ(QEN_XML_Parse(written.c_str(), &again.node), QEN_XML_OK);
        expectSameTree(d.node, again.node);

        QEN_XML_NODE_S* list = d.node->firstChild;
        QEN_XML_NODE_S* deep = nullptr;
        ASSERT_EQ(QEN_XML_CloneNode(list, &deep), QEN_XML_OK);
        EXPECT_EQ(transform(deep), transform(list));
        EXPECT_EQ(deep->parent, nullptr);
        QEN_XML_NODE_S* self = nullptr;
        ASSERT_EQ(QEN_XML_CloneNodeSelf(d.node, &self), QEN_XML_OK);
        // The clone of the root takes its attributes but not its children, so it is written as an
        // empty element.
        EXPECT_EQ(transform(self), "<root v=\"1\"/>\n");
        EXPECT_EQ(self->session, d.node->session) << "the clone lives where the source's tree lives";
        // This clone shares the session with d.node in the session run, but does not own it: deep
        // and d.node are still in use after it is freed. Both clones must go before d leaves the
        // scope, because d ends the session they live in.
        QEN_XML_FreeNode(self);
        QEN_XML_FreeNode(deep);
    }
}

// Printing then parsing gives the same tree, also for values that hold what looks like a reference.
TEST(XmlBuild, PrintThenParseGivesTheSameValues) {
    // The text "x&amp;lt;y" parses to the value "x&lt;y". The writer must escape that ampersand
    // again. If it took "&lt;" for a finished reference and left it alone, the second parse would
    // give "x<y", a different value.
    struct Case {
        const char* name;
        const char* source;  // parsed first; null: built through the interface
        const char* value;
    } cases[] = {
        {"parsed entity in text", "<a>x&amp;lt;y</a>", nullptr},
        {"parsed entity in attribute", "<a k=\"x&amp;lt;y\">t</a>", nullptr},
        {"parsed reference text", "<a k=\"&amp;#65;\">&amp;amp;</a>", nullptr},
        {"set reference to a refused character", nullptr, "&#1;"},
        {"set named entity", nullptr, "x&lt;y"},
        {"set bare ampersand", nullptr, "a & b"},
        {"set numeric reference", nullptr, "&#x41;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        if (c.source != nullptr) {
            ASSERT_EQ(QEN_XML_Parse(c.source, &d.node), QEN_XML_OK);
        } else {
            ASSERT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_DOCUMENT, nullptr, "a", c.value, &d.node), QEN_XML_OK);
            // The same value goes into the text and into an attribute, as the two are written in
            // different places.
            ASSERT_EQ(QEN_XML_AddAttr(d.node, nullptr, "k", c.value), QEN_XML_OK);
        }
        const std::string written = transform(d.node);
        SCOPED_TRACE(written);
        Doc again;
        ASSERT_EQ(QEN_XML_Parse(written.c_str(), &again.node), QEN_XML_OK);
        expectSameTree(d.node, again.node);
        if (c.value != nullptr) {
            // The tree comparison above would miss a value that was altered when it was first
            // stored, so the result is also compared with the original input.
            EXPECT_EQ(str(again.node->value), c.value);
        }
    }
}

// Names given through the interface must be XML names, or the written text would not be XML.
TEST(XmlBuild, NamesMustBeXmlNames) {
    // Covers markup characters, white space, characters that may not start a name, and the colon,
    // since the prefix is an argument of its own. The last entries are broken UTF-8: a lead byte
    // with nothing after it, bytes that UTF-8 does not use, and a three-byte sequence cut after
    // two.
    const char* refused[] = {"a b><c", "a b", "1a", "-a", ".a", "a>", "a/", "a=b", "a\"", "a'", "a&b", "p:a", ":a",
                             "a\t", "\xC3", "\xFF\xFE", "a\xE2\x80"};
    // The last name ends in the middle dot, U+00B7, which XML allows inside a name but not at its
    // start.
    const char* accepted[] = {"a", "_a", "a-b.c_9", "\xC3\xA9t\xC3\xA9", "A\xC2\xB7"};
    Doc d;
    ASSERT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_DOCUMENT, nullptr, "root", nullptr, &d.node), QEN_XML_OK);
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        QEN_XML_NODE_S* n = nullptr;
        EXPECT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_ELEMENT, nullptr, name, nullptr, &n), QEN_XML_ERR_PARA);
        EXPECT_EQ(n, nullptr);
        EXPECT_EQ(QEN_XML_CreateNodeEx(0, QEN_XML_NODE_ELEMENT, name, "a", nullptr, &n), QEN_XML_ERR_PARA);
        EXPECT_EQ(QEN_XML_SetNode(d.node, nullptr, name, nullptr), QEN_XML_ERR_PARA);
        EXPECT_EQ(QEN_XML_SetNode(d.node, name, nullptr, nullptr), QEN_XML_ERR_PARA);
        // A refused call must leave the node untouched, so the root still has its first name and
        // no prefix after each round.
        EXPECT_STREQ(d.node->localName, "root");
        EXPECT_EQ(d.node->prefix, nullptr);
        EXPECT_EQ(QEN_XML_AddAttr(d.node, nullptr, name, "v"), QEN_XML_ERR_PARA);
        EXPECT_EQ(QEN_XML_AddAttr(d.node, name, "k", "v"), QEN_XML_ERR_PARA);
        const uint32_t one = 1;
        // This call adds the attribute when it is missing, so it needs the same check of the name
        // as QEN_XML_AddAttr.
        EXPECT_EQ(QEN_XML_SetAttrValueEx(d.node, nullptr, name, QEN_XML_TYPE_UINT32, &one), QEN_XML_ERR_PARA);
    }
    // Catches an attribute that was added in spite of an error result in any of the rounds above.
    EXPECT_EQ(d.node->firstAttr, nullptr);
    for (const char* name : accepted) {
        SCOPED_TRACE(name);
        QEN_XML_NODE_S* n = nullptr;
        ASSERT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_ELEMENT, "p", name, "v", &n), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_AddAttr(n, nullptr, name, "v"), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_AppendChildNode(d.node, n), QEN_XML_OK);
    }
    const std::string written = transform(d.node);
    Doc again;
    ASSERT_EQ(QEN_XML_Parse(written.c_str(), &again.node), QEN_XML_OK) << written;
    expectSameTree(d.node, again.node);
}

TEST(XmlBuild, HeadAndTailMakeTheWhole) {
    const char* sources[] = {
        "<r/>",
        "<r>v</r>",
        "<r><a><x/></a><b/></r>",
        "<r><a/><b><c>text</c></b></r>",
        "<r k='1'><a><b><c/></b></a></r>",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        Doc d;
        ASSERT_EQ(QEN_XML_Parse(source, &d.node), QEN_XML_OK);
        char *head = nullptr, *tail = nullptr;
        ASSERT_EQ(QEN_XML_TransformHead(d.node, &head), QEN_XML_OK);
        ASSERT_EQ(QEN_XML_TransformTail(d.node, &tail), QEN_XML_OK);
        // The parts are joined with nothing between them, so the head has to stop exactly where
        // the tail starts.
        const std::string joined = std::string(head) + tail;
        QEN_XML_FreeMem(head);
        QEN_XML_FreeMem(tail);
        Doc back;
        ASSERT_EQ(QEN_XML_Parse(joined.c_str(), &back.node), QEN_XML_OK) << joined;
        // Equal in structure: the same elements in the same places.
        for (const QEN_XML_NODE_S *x = d.node, *y = back.node; x != nullptr || y != nullptr;
             x = QEN_XML_Iterator(x), y = QEN_XML_Iterator(y)) {
            // The loop runs on while either tree has nodes. If one ends early, this check stops
            // the test before the null pointer is used.
            ASSERT_TRUE(x != nullptr && y != nullptr);
            EXPECT_STREQ(x->localName, y->localName);
        }
    }
    Doc d;
    ASSERT_EQ(QEN_XML_Parse("<r><a><x/></a><b/></r>", &d.node), QEN_XML_OK);
    char* head = nullptr;
    ASSERT_EQ(QEN_XML_TransformHead(d.node, &head), QEN_XML_OK);
    // The chain of last descendants is r, then b. The element a is not on it, so it is closed in
    // the head, while b is written with an open start tag although it has no children.
    EXPECT_STREQ(head, "<r>\n<a>\n<x/>\n</a>\n<b>\n");
    QEN_XML_FreeMem(head);
    char* tail = nullptr;
    ASSERT_EQ(QEN_XML_TransformTail(d.node, &tail), QEN_XML_OK);
    EXPECT_STREQ(tail, "</b>\n</r>\n");
    QEN_XML_FreeMem(tail);
}

TEST(XmlRead, AttributesPathsAndIterator) {
    Doc d;
    ASSERT_EQ(QEN_XML_Parse("<root><item n='1'/><other/><item n='2' m='x'/><p:item n='3'/>"
                            "<a.b>dotted</a.b></root>",
                            &d.node),
              QEN_XML_OK);
    struct Case {
        const char* path;
        uint32_t result;
        const char* n;  // attribute n of the node found
    };
    // Indexes count matches of the local name, so p:item is the third item. Empty components are
    // skipped, as in "root..item.2.". An index of 0 or an index after an index is a bad index, but
    // a huge one is just not found. The first component must name the start node, so "other.item"
    // fails at once.
    const Case cases[] = {
        {"root.item", 0, "1"},
        {"root.item.1", 0, "1"},
        {"root.item.2", 0, "2"},
        {"root.item.3", 0, "3"},  // names compare with the local name
        {"root.item.4", QEN_XML_ERR_NOT_FOUND, nullptr},
        {"root.p:item", 0, "3"},
        {"root..item.2.", 0, "2"},
        {"root.item.0", QEN_XML_ERR_BAD_INDEX, nullptr},
        {"root.item.2.1", QEN_XML_ERR_BAD_INDEX, nullptr},
        {"root.item.1234567890", QEN_XML_ERR_NOT_FOUND, nullptr},
        {"root.none", QEN_XML_ERR_NOT_FOUND, nullptr},
        {"other.item", QEN_XML_ERR_NOT_FOUND, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts from a pointer that is not null and is never followed, so the null check below
        // proves that a failed search clears the result.
        QEN_XML_NODE_S* found = reinterpret_cast<QEN_XML_NODE_S*>(1);
        EXPECT_EQ(QEN_XML_GetNodeByUrl(d.node, c.path, &found), c.result);
        if (c.n != nullptr) {
            ASSERT_NE(found, nullptr);
            char* v = nullptr;
            EXPECT_EQ(QEN_XML_GetAttr(found, nullptr, "n", &v), QEN_XML_OK);
            EXPECT_STREQ(v, c.n);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
    QEN_XML_NODE_S* dotted = nullptr;
    // The C++ literal holds one backslash before the full stop, which makes "a.b" a single name
    // instead of two components.
    ASSERT_EQ(QEN_XML_GetNodeByUrl(d.node, "root.a\\.b", &dotted), QEN_XML_OK);
    EXPECT_STREQ(dotted->value, "dotted");
    // A path of 600 characters is refused as a wrong argument, not reported as a node that was not
    // found.
    EXPECT_EQ(QEN_XML_GetNodeByUrl(d.node, std::string(600, 'x').c_str(), &dotted), QEN_XML_ERR_PARA);

    // Attribute walks.
    QEN_XML_NODE_S* item2 = nullptr;
    ASSERT_EQ(QEN_XML_GetNodeByUrl(d.node, "root.item.2", &item2), QEN_XML_OK);
    char *prefix = nullptr, *name = nullptr, *value = nullptr;
    ASSERT_EQ(QEN_XML_GetFirstAttr(item2, &prefix, &name, &value), QEN_XML_OK);
    EXPECT_EQ(str(name) + "=" + str(value), "n=2");
    ASSERT_EQ(QEN_XML_GetNextSiblingAttr(item2, nullptr, "n", &prefix, &name, &value), QEN_XML_OK);
    EXPECT_EQ(str(name) + "=" + str(value), "m=x");
    EXPECT_EQ(QEN_XML_GetNextSiblingAttr(item2, nullptr, "m", &prefix, &name, &value), QEN_XML_ERR_NOT_FOUND);
    // A null cursor asks for the first attribute. Each call moves it on, and the error after the
    // last attribute ends the loop.
    QEN_XML_NODE_S* cursor = nullptr;
    std::string seen;
    while (QEN_XML_GetNextSiblingAttrEx(item2, &prefix, &name, &value, &cursor) == QEN_XML_OK) {
        seen += str(name) + ";";
    }
    EXPECT_EQ(seen, "n;m;");
    EXPECT_EQ(QEN_XML_GetFirstAttr(d.node, &prefix, &name, &value), QEN_XML_ERR_NOT_FOUND);
    EXPECT_EQ(QEN_XML_GetAttr(item2, "p", "n", &value), QEN_XML_ERR_NOT_FOUND) << "prefixes compare exactly";

    std::string order;
    for (const QEN_XML_NODE_S* n = d.node; n != nullptr; n = QEN_XML_Iterator(n)) {
        order += std::string(n->localName) + " ";
    }
    // Only local names are collected, so p:item appears as the second plain "item" before a.b.
    EXPECT_EQ(order, "root item other item item a.b ");
    EXPECT_EQ(QEN_XML_RegDebugFunc(), QEN_XML_ERR_NOT_FOUND);
    // The version text has 13 characters and needs one more byte for its terminator, so 14 is the
    // smallest size that works and 13 must fail.
    char version[14];
    EXPECT_EQ(QEN_XML_GetVersion(version, sizeof version), QEN_XML_OK);
    EXPECT_STREQ(version, "QEN XML 2.1.9");
    EXPECT_EQ(QEN_XML_GetVersion(version, 13), QEN_XML_ERR_BUFFER);
}

TEST(XmlRead, TypedValues) {
    struct Case {
        const char* text;
        uint32_t type;
        uint32_t result;
        int64_t value;
    };
    // Most rows sit on the edge of a range, such as 127 and 128 for 8 bits with a sign. The length
    // of the text is not the limit: 42 with many leading zeros fits in 8 bits, while a number of
    // 25 digits fits no type. Type 7 does not exist and is refused.
    const Case cases[] = {
        {"true", QEN_XML_TYPE_BOOL, 0, 1},         {"0", QEN_XML_TYPE_BOOL, 0, 0},
        {"yes", QEN_XML_TYPE_BOOL, 0x1F000701, 0}, {"-2147483648", QEN_XML_TYPE_INT32, 0, INT32_MIN},
        {"2147483648", QEN_XML_TYPE_INT32, 0x1F000701, 0},
        {"4294967295", QEN_XML_TYPE_UINT32, 0, 4294967295LL},
        {"-1", QEN_XML_TYPE_UINT32, 0x1F000701, 0},
        {"0000000000000000000000000042", QEN_XML_TYPE_UINT8, 0, 42},
        {"-128", QEN_XML_TYPE_INT8, 0, -128},      {"128", QEN_XML_TYPE_INT8, 0x1F000701, 0},
        {"+127", QEN_XML_TYPE_INT8, 0, 127},       {"256", QEN_XML_TYPE_UINT8, 0x1F000701, 0},
        {"-32768", QEN_XML_TYPE_INT16, 0, -32768}, {"65535", QEN_XML_TYPE_UINT16, 0, 65535},
        {"12x", QEN_XML_TYPE_INT32, 0x1F000701, 0}, {"", QEN_XML_TYPE_INT32, 0x1F000701, 0},
        {"1", 7, 0x1F000701, 0},
        {"1234567890123456789012345", QEN_XML_TYPE_UINT32, 0x1F000701, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as type " + std::to_string(c.type));
        Doc d;
        ASSERT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_ELEMENT, nullptr, "v", c.text, &d.node), QEN_XML_OK);
        int64_t got = 0;
        // The call writes a number of the width that the type asks for. All members start at the
        // same address, so one pointer serves every type, and the switch below reads the member
        // that was written.
        union {
            int32_t i32;
            uint32_t u32;
            int16_t i16;
            uint16_t u16;
            int8_t i8;
            uint8_t u8;
        } u{};
        EXPECT_EQ(QEN_XML_GetNodeValueEx(d.node, c.type, &u), c.result);
        switch (c.type) {
            case QEN_XML_TYPE_BOOL:
            case QEN_XML_TYPE_INT32: got = u.i32; break;
            case QEN_XML_TYPE_UINT32: got = u.u32; break;
            case QEN_XML_TYPE_INT16: got = u.i16; break;
            case QEN_XML_TYPE_UINT16: got = u.u16; break;
            case QEN_XML_TYPE_INT8: got = u.i8; break;
            case QEN_XML_TYPE_UINT8: got = u.u8; break;
            default: break;
        }
        // After a refusal the content of u is not checked; only the result code counts.
        if (c.result == 0) {
            EXPECT_EQ(got, c.value);
        }
    }

    Doc d;
    ASSERT_EQ(QEN_XML_CreateNode(QEN_XML_NODE_DOCUMENT, nullptr, "cfg", nullptr, &d.node), QEN_XML_OK);
    const int32_t on = 1;
    const int16_t temp = -40;
    ASSERT_EQ(QEN_XML_SetNodeValueEx(d.node, QEN_XML_TYPE_BOOL, &on), QEN_XML_OK);
    ASSERT_EQ(QEN_XML_SetAttrValueEx(d.node, nullptr, "t", QEN_XML_TYPE_INT16, &temp), QEN_XML_OK);
    const uint8_t level = 200;
    // Writes the same attribute again with another type. The value must be replaced without a
    // duplicate error: only t="200" is left in the text below, and nothing of the -40.
    ASSERT_EQ(QEN_XML_SetAttrValueEx(d.node, nullptr, "t", QEN_XML_TYPE_UINT8, &level), QEN_XML_OK);
    EXPECT_EQ(transform(d.node), "<cfg t=\"200\">true</cfg>\n");
    uint8_t back = 0;
    EXPECT_EQ(QEN_XML_GetAttrValueEx(d.node, nullptr, "t", QEN_XML_TYPE_UINT8, &back), QEN_XML_OK);
    EXPECT_EQ(back, 200);
    EXPECT_EQ(QEN_XML_SetNodeValueEx(d.node, 9, &on), QEN_XML_ERR_PARA);
}

// Counts the calls of both allocation functions, so the test does not depend on which one the
// library uses.
int g_mallocs = 0;
void* countingMalloc(size_t n) {
    ++g_mallocs;
    return malloc(n);
}
void* countingCalloc(size_t n, size_t m) {
    ++g_mallocs;
    return calloc(n, m);
}

TEST(XmlSetup, RegisteredMemoryFunctions) {
    // A set with one function missing is refused.
    EXPECT_EQ(QEN_XML_RegMemFunc(countingMalloc, nullptr, free), QEN_XML_ERR_PARA);
    ASSERT_EQ(QEN_XML_RegMemFunc(countingMalloc, countingCalloc, free), QEN_XML_OK);
    g_mallocs = 0;
    {
        // The inner block frees this tree before the standard functions are put back, as the
        // functions must not change while a tree exists.
        Doc d;
        ASSERT_EQ(QEN_XML_Parse("<a><b/></a>", &d.node), QEN_XML_OK);
    }
    EXPECT_GT(g_mallocs, 0);
    ASSERT_EQ(QEN_XML_RegMemFunc(malloc, calloc, free), QEN_XML_OK);
    EXPECT_EQ(QEN_XML_RegFileFunc(fopen, fseek, fclose, nullptr, ftell), QEN_XML_ERR_PARA);

    // Without ftell files are read in pieces.
    TempDir dir;
    // The text is long so that reading it takes more than a trivial amount of data; a lost or
    // doubled piece would change the length checked at the end.
    writeFile(dir.file("a.xml"), "<a>" + std::string(10000, 'x') + "</a>");
    ASSERT_EQ(QEN_XML_RegFileFunc(fopen, fseek, fclose, fread, nullptr), QEN_XML_OK);
    Doc d;
    // EXPECT and not ASSERT: the test must go on to the next line and put ftell back even when
    // this parse fails, because the registration is process-wide and would reach later tests.
    EXPECT_EQ(QEN_XML_ParseFile(dir.file("a.xml").c_str(), &d.node), QEN_XML_OK);
    ASSERT_EQ(QEN_XML_RegFileFunc(fopen, fseek, fclose, fread, ftell), QEN_XML_OK);
    ASSERT_NE(d.node, nullptr);
    EXPECT_EQ(std::strlen(d.node->value), 10000u);
}

}  // namespace
