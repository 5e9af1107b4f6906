// The small XML parser: texts from its edge list, verbatim names and text, tree functions and files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commonlib/qxml.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// The tree as text: name[attr=value ...](value){children} siblings separated by blanks.
std::string dump(const qxmlNode* n) {
    // Recursion goes down through firstChild only, while siblings are handled by the loop, so
    // stack use follows nesting and not width. A null node gives an empty string. For a parsed <a
    // k="v"><b>t</b></a> the result is a[k=v]{b(t)}.
    std::string s;
    for (; n != nullptr; n = n->next) {
        s += n->name != nullptr ? n->name : "?";
        for (const qxmlAttribute* a = n->firstAttr; a != nullptr; a = a->next) {
            s += std::string("[") + a->name + "=" + a->value + "]";
        }
        // A null value prints nothing, while an empty string would print "()", so the "<a>   </a>"
        // row also proves that blanks alone leave the value null.
        if (n->value != nullptr) {
            s += std::string("(") + n->value + ")";
        }
        if (n->firstChild != nullptr) {
            s += "{" + dump(n->firstChild) + "}";
        }
        if (n->next != nullptr) {
            s += " ";
        }
    }
    return s;
}

TEST(Qxml, Texts) {
    struct Case {
        const char* text;
        int result;
        const char* tree;
    };
    // A null tree means that no document may come back. In the DOCTYPE row the quoted ">" is
    // jumped over, so "<" raises the depth to 1 and 2 and the two unquoted ">" bring it back to 0.
    // In "<!-- c --->" the first "-->" has another "-" before it, which is refused. Text must be
    // followed by "</" at once, so a comment or a child after it is a structure error.
    const Case cases[] = {
        {"<a/>", 0, "a"},
        {"<?xml version=\"1.0\"?>\n<!-- c --><a></a>", 0, "a"},
        {"<!DOCTYPE a [<!ENTITY x \">\">]><a/>", 0, "a"},
        {"<p:a p:k=\"v\" k2='w'><b>text </b><c/></p:a>", 0, "p:a[p:k=v][k2=w]{b(text ) c}"},
        {"<a>x &amp; y<!----></a>", QXML_ERR_STRUCTURE, nullptr},
        {"<a>x &amp; y</a>", 0, "a(x &amp; y)"},
        {"<a><![CDATA[z]]></a>", QXML_ERR_STRUCTURE, nullptr},
        {"<a>\n  spaced  \n</a>", 0, "a(spaced  \n)"},
        {"<a>   </a>", 0, "a"},
        {"<a/><b/>", 0, "a b"},
        {"<a k = \"v\"/>", 0, "a[k=v]"},
        {"<a\tb/>", 0, "a\tb"},  // tabs belong to the token
        {"<a>text<b/></a>", QXML_ERR_STRUCTURE, nullptr},
        {"<a><b></a></b>", QXML_ERR_STRUCTURE, nullptr},
        {"<a>", QXML_ERR_STRUCTURE, nullptr},
        {"<a/>text", QXML_ERR_STRUCTURE, nullptr},
        {"</a>", QXML_ERR_STRUCTURE, nullptr},
        {"<a k/>", QXML_ERR_MALFORMED, nullptr},
        {"<a k=v/>", QXML_ERR_MALFORMED, nullptr},
        {"<a k=\"v/>", QXML_ERR_MALFORMED, nullptr},
        {"<a><!-- c ---></a>", QXML_ERR_MALFORMED, nullptr},
        {"<a><!-- open </a>", QXML_ERR_MALFORMED, nullptr},
        {"<?xml version=\"1.0\"", QXML_ERR_MALFORMED, nullptr},
        {"<a/><?xml version=\"1.0\"?>", QXML_ERR_MALFORMED, nullptr},
        {"<!DOCTYPE a [", QXML_ERR_MALFORMED, nullptr},
        {"<a><?pi data?></a>", 0, "a"},
        {"", QXML_ERR_PARA, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The junk start value shows whether the parser writes the pointer itself: every failure
        // here except the argument error has to set it to null.
        qxmlNode* doc = reinterpret_cast<qxmlNode*>(1);
        EXPECT_EQ(qxmlParseBufferEx(c.text, &doc), c.result);
        if (c.tree != nullptr) {
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(dump(doc), c.tree);
            qxmlNode_free(doc);
        } else if (c.result != QXML_ERR_PARA) {
            // Empty text is left out because the argument check returns before the pointer is
            // written, so doc still holds the junk value.
            EXPECT_EQ(doc, nullptr);
        }
    }
    qxmlNode* doc = nullptr;
    // Reaching the end with no element open is the raw loader's success code, which the Ex
    // functions turn into QXML_OK. The tree is delivered all the same and has to be freed.
    EXPECT_EQ(Parser_LoadDocument(&doc, "<a/>", 0), QXML_END_OF_TEXT) << "the raw loader reports the end of text";
    qxmlNode_free(doc);
    EXPECT_EQ(Parser_LoadBuffer(nullptr, "<a/>"), QXML_ERR_PARA);
}

// Opens depth elements and then closes them, so nested(2) is <e><e></e></e>.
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

TEST(Qxml, NestingBeyondSixtyFourIsRefused) {
    qxmlNode* doc = nullptr;
    // The 64th start tag finds 63 elements open and takes the last slot; a 65th finds 64 open and
    // is refused.
    ASSERT_EQ(qxmlParseBufferEx(nested(64).c_str(), &doc), QXML_OK);
    qxmlNode_free(doc);
    // doc still holds the freed tree's address here, so the null check below also proves that the
    // loader resets the pointer before it parses.
    EXPECT_EQ(qxmlParseBufferEx(nested(65).c_str(), &doc), QXML_ERR_STRUCTURE);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(qxmlParseBuffer(nested(1000).c_str()), nullptr);
}

TEST(Qxml, WideDocumentsKeepTheirOrder) {
    // Many children below one element, and an element closed between them, link in order and without a walk
    // over the siblings already linked.
    std::string text = "<list>";
    for (int i = 0; i < 50000; ++i) {
        text += "<i>" + std::to_string(i) + "</i>";
    }
    text += "<last><x/><y/></last></list><after/>";
    qxmlNode* doc = nullptr;
    ASSERT_EQ(qxmlParseBufferEx(text.c_str(), &doc), QXML_OK);
    // Direct children only: 50000 "i" elements plus "last". Its children x and y and the top-level
    // "after" are not counted.
    EXPECT_EQ(qxmlNode_GetNumOfChildNode(doc), 50001);
    int expected = 0;
    const qxmlNode* c = doc->firstChild;
    // The walk stops at the first other name, which leaves c on "last" for the checks after the
    // loop.
    for (; c != nullptr && std::strcmp(c->name, "i") == 0; c = c->next, ++expected) {
        // Each value is its own index, so a lost or swapped sibling shows at once, and the
        // assertion ends the test at the first mismatch.
        ASSERT_EQ(c->value, std::to_string(expected));
    }
    EXPECT_EQ(expected, 50000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(dump(c), "last{x y}");
    // "after" starts when no element is open, so it becomes the next sibling of "list". Freeing
    // doc follows that link and releases both.
    ASSERT_NE(doc->next, nullptr);
    EXPECT_STREQ(doc->next->name, "after");
    qxmlNode_free(doc);
}

TEST(Qxml, NoCopyAndFiles) {
    char text[] = "  <cfg><port>80</port></cfg>";
    qxmlNode* doc = qxmlParseBufferWithNoCopy(text);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(text, "  <cfg><port>80</port></cfg>") << "the caller's text is left as it was";
    EXPECT_EQ(dump(doc), "cfg{port(80)}");
    qxmlNode_free(doc);
    // The first non-blank character must be "<" and a ">" must come after it; "x<a/>" fails the
    // first condition and "<a" the second.
    EXPECT_EQ(qxmlParseBufferWithNoCopy("x<a/>"), nullptr);
    EXPECT_EQ(qxmlParseBufferWithNoCopy("<a"), nullptr);
    EXPECT_EQ(qxmlParseBufferWithNoCopy(nullptr), nullptr);

    TempDir dir;
    writeFile(dir.file("a.xml"), "<?xml version=\"1.0\"?><cfg v='1'><name>x</name></cfg>\n");
    writeFile(dir.file("empty.xml"), "");
    qxmlNode* loaded = nullptr;
    ASSERT_EQ(qxmlLoadDocumentEx(dir.file("a.xml").c_str(), &loaded), QXML_OK);
    EXPECT_EQ(dump(loaded), "cfg[v=1]{name(x)}");
    qxmlNode_free(loaded);
    EXPECT_EQ(qxmlLoadDocumentEx(dir.file("missing.xml").c_str(), &loaded), QXML_ERR_OPEN);
    // A file of length 0 counts as malformed, whereas empty text passed directly is an argument
    // error.
    EXPECT_EQ(qxmlLoadDocumentEx(dir.file("empty.xml").c_str(), &loaded), QXML_ERR_MALFORMED);
    EXPECT_EQ(qxmlLoadDocumentEx(dir.path().c_str(), &loaded), QXML_ERR_MALFORMED) << "a folder";
    EXPECT_EQ(qxmlLoadDocument(dir.file("missing.xml").c_str()), nullptr);
    qxmlNode* viaPath = qxmlLoadDocument(dir.file("a.xml").c_str());
    ASSERT_NE(viaPath, nullptr);
    qxmlNode_free(viaPath);
}

TEST(Qxml, TreeFunctions) {
    qxmlNode* doc = qxmlParseBuffer("<r><p:a>one</p:a><b k='v' k2='w'/><c/></r>");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(qxmlNode_GetNumOfChildNode(doc), 3);
    EXPECT_EQ(qxmlNode_hasChild(doc), 1);
    qxmlNode* a = qxmlNode_getChild(doc);
    // Only the node's own name loses its prefix. "p:a" is compared as "a", so asking for "p:a"
    // does not match even the element written that way.
    EXPECT_EQ(qxmlNode_matchByName(&a->name, "a"), 1);
    EXPECT_EQ(qxmlNode_matchByName(&a->name, "p:a"), 0);
    EXPECT_EQ(qxmlNode_matchByName(&doc->name, "r"), 1);

    qxmlNode* found = reinterpret_cast<qxmlNode*>(1);
    EXPECT_EQ(qxmlNode_GetChildNodeByName(doc, "a", &found), QXML_ERR_NOT_FOUND) << "names compare exactly";
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(qxmlNode_GetChildNodeByName(doc, "b", &found), QXML_OK);
    qxmlAttribute* attr = nullptr;
    ASSERT_EQ(qxmlNode_GetAttributeByName(found, "k2", &attr), QXML_OK);
    EXPECT_STREQ(attr->value, "w");
    EXPECT_EQ(qxmlNode_GetAttributeByName(found, "none", &attr), QXML_ERR_NOT_FOUND);
    EXPECT_EQ(attr, nullptr);
    // The argument check returns before it writes the result, so found still points to b, which
    // the removal further down depends on.
    EXPECT_EQ(qxmlNode_GetChildNodeByName(nullptr, "b", &found), QXML_ERR_PARA);

    // Values: same length or shorter reuses the buffer, longer replaces it.
    char* old = a->value;
    // "two" is as long as "one", so it is written into the same buffer. "longer" has 6 characters
    // against 3, so the old buffer is released and the pointer in old must not be read after that.
    ASSERT_EQ(qxmlNode_changeValue(a, "two"), QXML_OK);
    EXPECT_EQ(a->value, old);
    EXPECT_STREQ(qxmlNode_getValue(a), "two");
    ASSERT_EQ(qxmlNode_changeValue(a, "longer"), QXML_OK);
    EXPECT_STREQ(a->value, "longer");
    ASSERT_EQ(qxmlNode_changeValue(a, nullptr), QXML_OK);
    EXPECT_EQ(a->value, nullptr);
    ASSERT_EQ(qxmlNode_initValue(a, "init"), QXML_OK);
    EXPECT_STREQ(a->value, "init");

    // Building and removing.
    qxmlNode* d = nullptr;
    ASSERT_EQ(qxmlNode_createNode(&d), QXML_OK);
    ASSERT_EQ(qxmlNode_SetName(&d->name, "d"), QXML_OK);
    qxmlNode* c = nullptr;
    ASSERT_EQ(qxmlNode_GetChildNodeByName(doc, "c", &c), QXML_OK);
    // The node to insert comes first and its new neighbour second. d takes its parent from c,
    // which makes it a child of r.
    ASSERT_EQ(qxmlNode_AppendNextSibling(d, c), QXML_OK);
    qxmlNode* e = nullptr;
    ASSERT_EQ(qxmlNode_createNode(&e), QXML_OK);
    ASSERT_EQ(qxmlNode_SetName(&e->name, "e"), QXML_OK);
    ASSERT_EQ(qxmlNode_AppendFirstChild(e, d), QXML_OK);
    qxmlAttribute* x = nullptr;
    ASSERT_EQ(qxmlAttribute_CreateAttr(&x), QXML_OK);
    ASSERT_EQ(qxmlAttribute_SetName(&x->name, "x"), QXML_OK);
    // The value is released together with the attribute, so it needs its own heap copy and not a
    // literal.
    x->value = qxmlCloneDOMString("1");
    ASSERT_EQ(qxmlNode_AppendAttr(x, e), QXML_OK);
    EXPECT_EQ(dump(doc), "r{p:a(init) b[k=v][k2=w] c d{e[x=1]}}");

    qxmlNode* removed = nullptr;
    EXPECT_EQ(qxmlNode_removeChild(doc, e, &removed), QXML_ERR_NOT_FOUND) << "e is a grandchild";
    ASSERT_EQ(qxmlNode_removeChild(doc, found, &removed), QXML_OK);
    EXPECT_EQ(removed, found);
    EXPECT_EQ(removed->parent, nullptr);
    // Removal cleared b's next link, so this call frees b alone and not the siblings c and d that
    // followed it.
    qxmlNode_free(removed);
    // From here x is freed, and after the next call so is a; neither pointer may be used again.
    ASSERT_EQ(qxmlNode_removeSingleAttr(x), QXML_OK);
    ASSERT_EQ(qxmlNode_removeSingleNode(a), QXML_OK);
    EXPECT_EQ(dump(doc), "r{c d{e}}");

    std::string order;
    // Parents come before their children: r, then c, which has no child, then its sibling d, then
    // e. Climbing from e finds no further sibling, which ends the loop.
    for (const qxmlNode* n = doc; n != nullptr; n = node_iterator(n)) {
        order += n->name;
    }
    EXPECT_EQ(order, "rcde");
    ASSERT_EQ(qxmlNode_SetName(&e->name, nullptr), QXML_OK);
    EXPECT_EQ(e->name, nullptr);
    EXPECT_EQ(qxmlCloneDOMString(nullptr), nullptr);
    // Nodes linked in by hand belong to the tree, so this also frees d and e.
    qxmlNode_free(doc);
}

}  // namespace
