// The XML document: tokenizer, records, parse messages, files, copies and entities; libexpat as the oracle of
// well-formed documents.
#include <expat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Vexalo/XmlDoc.h"
#include "testkit/tempdir.h"

namespace {

using Vexalo::CXmlDoc;
using Rec = CXmlDoc::ElemRecord;

// The element name at a record: from after "<" to a blank, "/" or ">".
std::string nameOf(const CXmlDoc& doc, uint32_t n) {
    const std::string& text = doc.GetDoc();
    size_t i = static_cast<size_t>(doc.Record(n).start) + 1;
    size_t e = text.find_first_of(" \t\r\n/>", i);
    return text.substr(i, e - i);
}

// The tree as text: name(children...) in document order, from the document record.
std::string shape(const CXmlDoc& doc, uint32_t n = 0) {
    std::string out;
    for (uint32_t c = doc.Record(n).firstChild; c != 0; c = doc.Record(c).nextSibling) {
        if (!out.empty()) out += ",";
        out += nameOf(doc, c);
        const std::string inner = shape(doc, c);
        if (!inner.empty()) out += "(" + inner + ")";
    }
    return out;
}

// Links agree: parents, first-child bits, the first child's link to the last, offsets inside the text.
void checkLinks(const CXmlDoc& doc) {
    const int32_t size = static_cast<int32_t>(doc.GetDoc().size());
    std::function<void(uint32_t)> walk = [&](uint32_t n) {
        const Rec& r = doc.Record(n);
        uint32_t last = 0;
        for (uint32_t c = r.firstChild; c != 0; c = doc.Record(c).nextSibling) {
            const Rec& cr = doc.Record(c);
            ASSERT_EQ(cr.parent, n);
            ASSERT_EQ((cr.flags & CXmlDoc::kFirstChild) != 0, c == r.firstChild);
            if (last != 0) {
                ASSERT_EQ(cr.prevSibling, last);
                ASSERT_GE(cr.start, doc.Record(last).End());
            }
            ASSERT_GE(cr.start, 0);
            ASSERT_LE(cr.End(), size);
            ASSERT_GE(cr.ContentLength(), 0);
            last = c;
            walk(c);
        }
        if (r.firstChild != 0) {
            ASSERT_EQ(doc.Record(r.firstChild).prevSibling, last);
        }
    };
    walk(0);
}

TEST(VexaloXmlTokens, TypesAndLengths) {
    const struct {
        const char* text;
        int32_t type;
        int32_t length;
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"<a x='>'>", 1, 9, "a", 0},
        {"<a/>", 1, 4, "a", 0x10000},
        {"<a x=\"1\"/>", 1, 10, "a", 0x10000},
        {"<a x=1/>", 1, 8, "a", 0},
        {"<a />", 1, 5, "a", 0x10000},
        {"</abc >", 0, 7, "", 0},
        {"<?xml version='1.0'?>", 16, 21, "xml", 0},
        {"<!-- a > b -->", 32, 14, "", 0},
        {"<![CDATA[ <x> ]]>", 8, 17, "", 0},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]>", 64, 31, "", 0},
        {"<!ENTITY x '>'>", 64, 15, "", 0},
        {"  \r\n<", 4, 4, "", 0},
        {" x <", 2, 3, "", 0},
        {"\xe4\xb8\xad<", 2, 3, "", 0},
        {"<\xe4\xb8\xad/>", 1, 6, "\xe4\xb8\xad", 0x10000},
        {"<1>", -1, 3, "Incorrect tag name character at offset 0", 0},
        {"<!-x>", -1, 5, "Incorrect comment tag at offset 0", 0},
        {"<![x>", -1, 5, "Incorrect tag at offset 0", 0},
        {"<!x>", -1, 4, "Incorrect ! tag at offset 0", 0},
        {"<1 <a>", -1, 3, "Incorrect tag name character at offset 0", 0},
        {"<a x='>", -1, 7, "Element tag at offset 0 unterminated", 0},
        {"</a", -1, 3, "Element end tag at offset 0 unterminated", 0},
        {"<![CDATA[ x ]>", -1, 14, "CDATA Section at offset 0 unterminated", 0},
        {"<?pi ", -1, 5, "Processing instruction at offset 0 unterminated", 0},
        {"<!-- x ->", -1, 9, "Comment at offset 0 unterminated", 0},
        {"<!DOCTYPE x [<!ELEMENT>", -1, 23, "Doctype at offset 0 unterminated", 0},
        {"", -2, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        CXmlDoc::TextScanner scanner(text);
        CXmlDoc::NodeRecord token;
        EXPECT_EQ(CXmlDoc::ScanToken(scanner, token), c.type);
        EXPECT_EQ(token.length, c.length);
        EXPECT_EQ(token.name, c.name);
        EXPECT_EQ(token.flags, c.flags);
        EXPECT_EQ(scanner.next, c.length);
    }
}

TEST(VexaloXmlParse, MessagesOfThePart) {
    const struct {
        const char* text;
        bool wellFormed;
        const char* result;
        const char* shape;
    } cases[] = {
        {"", false, "Empty document", ""},
        {"<?xml version='1.0'?>", false, "No root element", ""},
        {"<a/><b/>", false, "Root element has sibling", "a,b"},
        {"<a><b></a>", false, "End tag 'a' at offset 7 does not match start tag 'b' at offset 3", "a(b)"},
        {"<a><b><c/><d/></a>", false, "End tag 'a' at offset 15 does not match start tag 'b' at offset 3",
         "a(b,c,d)"},
        {"<a></b></a>", false, "No start tag for end tag 'b' at offset 3", "a"},
        {"<a><b>", false, "Root element has sibling", "a,b"},
        {"<r><a><b></r>", false, "End tag 'r' at offset 10 does not match start tag 'b' at offset 6", "r(a,b)"},
        {"<r><a>", false, "Root element has sibling", "r,a"},
        {"<r>text", false, "Element 'r' at offset 0 not ended", "r"},
        {"<a><1></a>", false, "Incorrect tag name character at offset 3", "a"},
        {"<a><!-- x", false, "Comment at offset 3 unterminated", "a"},
        {"<a x='>'><b x=1/></b></a>", true, "", "a(b)"},
        {"<?xml version='1.0' encoding='GB2312'?>\r\n<r><x/>text<![CDATA[<y>]]><!--c--></r>\r\n", true, "", "r(x)"},
        {"<a><b></a></b>", false, "End tag 'a' at offset 7 does not match start tag 'b' at offset 3", "a(b)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CXmlDoc doc(c.text);
        EXPECT_EQ(doc.IsWellFormed(), c.wellFormed);
        EXPECT_EQ(doc.m_strResult, c.result);
        EXPECT_EQ(shape(doc), c.shape);
        checkLinks(doc);
    }
}

TEST(VexaloXmlParse, RecordFields) {
    CXmlDoc doc("<r>\n <a k='v'>t</a>\n <b/>\n</r>");
    ASSERT_TRUE(doc.IsWellFormed());
    const Rec& root = doc.Record(doc.Record(0).firstChild);
    EXPECT_EQ(root.start, 0);
    EXPECT_EQ(root.length, static_cast<int32_t>(doc.GetDoc().size()));
    EXPECT_EQ(root.StartTagLength(), 3u);
    EXPECT_EQ(root.EndTagLength(), 4u);
    EXPECT_EQ(root.Level(), 0u);
    const uint32_t a = root.firstChild;
    const Rec& ra = doc.Record(a);
    EXPECT_EQ(ra.start, 5);
    EXPECT_EQ(ra.StartTagLength(), 9u);
    EXPECT_EQ(ra.ContentLength(), 1);
    EXPECT_EQ(ra.Level(), 1u);
    EXPECT_EQ(doc.GetDoc().substr(static_cast<size_t>(ra.ContentStart()), 1), "t");
    const Rec& rb = doc.Record(ra.nextSibling);
    EXPECT_EQ(rb.length, static_cast<int32_t>(rb.StartTagLength())) << "an empty element";
    EXPECT_EQ(ra.prevSibling, ra.nextSibling) << "the first child links to the last";
    EXPECT_EQ(doc.Record(0).length, static_cast<int32_t>(doc.GetDoc().size()));

    CXmlDoc broken("<r><a><b/></r>");
    const uint32_t ba = broken.Record(broken.Record(0).firstChild).firstChild;
    EXPECT_TRUE(broken.Record(ba).flags & CXmlDoc::kNotEnded);
    EXPECT_TRUE(broken.Record(0).flags & CXmlDoc::kNotWellFormed);
    CXmlDoc lone("<r><a></x></a></r>");
    const uint32_t la = lone.Record(lone.Record(0).firstChild).firstChild;
    EXPECT_TRUE(lone.Record(la).flags & CXmlDoc::kLoneEndInContent);
}

TEST(VexaloXmlParse, IgnoreCaseFlagIsOffByDefault) {
    CXmlDoc doc("<A></a>");
    EXPECT_FALSE(doc.IsWellFormed());
}

struct Expat {
    std::vector<std::string> names;
    std::vector<int> depths;
    int depth = 0;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
    auto* e = static_cast<Expat*>(data);
    e->names.push_back(name);
    e->depths.push_back(e->depth++);
}

void XMLCALL onEnd(void* data, const XML_Char*) { --static_cast<Expat*>(data)->depth; }

TEST(VexaloXmlParse, AgreesWithExpatOnWellFormedDocuments) {
    const char* texts[] = {
        "<r/>",
        "<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY>]><r a='1'><x><y z=\"a>b\"/></x><x/>t&amp;</r>",
        "<report><ver>1</ver><files><file name='a.log' size='10'/><file name='b.log'/></files>"
        "<desc><![CDATA[<not an element>]]></desc><!-- <c/> --></report>",
        "<a:b xmlns:a='u'><a:c/><d>\xe4\xb8\xad</d></a:b>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Expat expat;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &expat);
        XML_SetElementHandler(parser, onStart, onEnd);
        ASSERT_EQ(XML_Parse(parser, text, static_cast<int>(std::strlen(text)), 1), XML_STATUS_OK);
        XML_ParserFree(parser);

        CXmlDoc doc(text);
        ASSERT_TRUE(doc.IsWellFormed()) << doc.m_strResult;
        std::vector<std::string> names;
        std::vector<int> depths;
        std::function<void(uint32_t, int)> walk = [&](uint32_t n, int depth) {
            for (uint32_t c = doc.Record(n).firstChild; c != 0; c = doc.Record(c).nextSibling) {
                names.push_back(nameOf(doc, c));
                depths.push_back(depth);
                EXPECT_EQ(doc.Record(c).Level(), static_cast<uint32_t>(depth));
                walk(c, depth + 1);
            }
        };
        walk(0, 0);
        EXPECT_EQ(names, expat.names);
        EXPECT_EQ(depths, expat.depths);
    }
}

TEST(VexaloXmlParse, LargeAndDeepDocuments) {
    // Over one segment of records.
    std::string many = "<r>";
    for (int i = 0; i < 70000; ++i) many += "<e/>";
    many += "</r>";
    CXmlDoc big(many.c_str());
    ASSERT_TRUE(big.IsWellFormed());
    EXPECT_EQ(big.NextRecord(), 70002u);
    EXPECT_GE(big.Tree().Segments(), 2u);
    uint32_t last = big.Record(big.Record(big.Record(0).firstChild).firstChild).prevSibling;
    EXPECT_EQ(big.Record(last).start, static_cast<int32_t>(many.size()) - 8);

    const auto t0 = std::chrono::steady_clock::now();
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<d>";
    for (int i = 0; i < 100000; ++i) deep += "</d>";
    CXmlDoc closed(deep.c_str());
    EXPECT_TRUE(closed.IsWellFormed());
    std::string unended;
    for (int i = 0; i < 100000; ++i) unended += "<d>";
    CXmlDoc open(unended);
    EXPECT_FALSE(open.IsWellFormed());
    EXPECT_EQ(open.m_strResult, "Root element has sibling") << "every unended element follows the first";
    checkLinks(open);
    std::string tenMb = "<r>";
    while (tenMb.size() < 10u << 20) tenMb += "<item id='1'>text &amp; more</item>\n";
    tenMb += "</r>";
    CXmlDoc huge(tenMb);
    EXPECT_TRUE(huge.IsWellFormed());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count(), 60);
}

TEST(VexaloXmlParse, NulEndsTheText) {
    CXmlDoc doc(std::string("<a>\0</a>", 8));
    EXPECT_FALSE(doc.IsWellFormed());
    EXPECT_EQ(doc.m_strResult, "Element 'a' at offset 0 not ended");
}

TEST(VexaloXmlDoc, CopiesAreIndependent) {
    CXmlDoc doc("<r><a/><b/></r>");
    CXmlDoc copy;
    copy = doc;
    EXPECT_EQ(copy.GetDoc(), doc.GetDoc());
    EXPECT_EQ(copy.NextRecord(), doc.NextRecord());
    for (uint32_t n = 0; n < doc.NextRecord(); ++n) {
        EXPECT_EQ(std::memcmp(&copy.Record(n), &doc.Record(n), sizeof(Rec)), 0) << n;
    }
    doc.SetDoc("<x/>");
    EXPECT_EQ(shape(copy), "r(a,b)");
    CXmlDoc constructed(copy);
    EXPECT_EQ(shape(constructed), "r(a,b)");
    CXmlDoc empty;
    EXPECT_EQ(empty.m_strResult, "Empty document");
    EXPECT_FALSE(empty.IsWellFormed());
}

TEST(VexaloXmlDoc, LoadAndSave) {
    velkaro::testkit::TempDir dir;
    const std::string path = dir.file("report.xml");
    CXmlDoc doc("<r><a/></r>");
    EXPECT_TRUE(doc.Save(path));
    EXPECT_EQ(doc.m_strResult, "11 bytes");
    CXmlDoc loaded;
    EXPECT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.m_strResult, "11 bytes");
    EXPECT_EQ(shape(loaded), "r(a)");
    ASSERT_TRUE(velkaro::testkit::writeFile(path, "<r><a></r>"));
    EXPECT_FALSE(loaded.Load(path));
    EXPECT_EQ(loaded.m_strResult, "10 bytes, End tag 'r' at offset 7 does not match start tag 'a' at offset 3");
    EXPECT_FALSE(loaded.Load(dir.file("missing.xml")));
    EXPECT_EQ(loaded.m_strResult, "No such file or directory");
    EXPECT_FALSE(doc.Save(dir.file("no/such/folder.xml")));
    EXPECT_EQ(doc.m_strResult, "No such file or directory");
}

TEST(VexaloXmlEntities, EncodeAndDecode) {
    EXPECT_EQ(CXmlDoc::EncodeEntities("a<b>&c'\"", 0), "a&lt;b&gt;&amp;c'\"");
    EXPECT_EQ(CXmlDoc::EncodeEntities("'\"", 0x100), "&apos;&quot;");
    EXPECT_EQ(CXmlDoc::EncodeEntities("x &amp; y", 8), "x &amp; y");
    EXPECT_EQ(CXmlDoc::EncodeEntities("x &amp; y", 0), "x &amp;amp; y");
    EXPECT_EQ(CXmlDoc::EncodeEntities("&#169; & &x", 8), "&#169; &amp; &amp;x");

    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"&#169;", "\xc2\xa9"},
        {"&#x4E2D;", "\xe4\xb8\xad"},
        {"&#x1F600;", "\xf0\x9f\x98\x80"},
        {"&#1114111;", "\xf4\x8f\xbf\xbf"},
        {"&#x110000;", "&#x110000;"},
        {"&#65;&#x42;", "AB"},
        {"&#0;", "&#0;"},
        {"&#12345678;", "&#12345678;"},
        {"&#65", "&#65"},
        {"&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
        {"&nbsp; & x", "&nbsp; & x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CXmlDoc::DecodeEntities(c.in.c_str()), c.out);
    }
    EXPECT_EQ(CXmlDoc::DecodeEntities("&amp;x", 3), "&am") << "a reference cut by the length stays";
    EXPECT_EQ(CXmlDoc::DecodeEntities(nullptr), "");
}

}  // namespace
