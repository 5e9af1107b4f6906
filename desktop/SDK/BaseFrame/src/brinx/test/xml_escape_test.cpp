// Text and attribute values survive parse, write and parse again; libxml2 judges what is written.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>

#include "brinx/xml/XML.h"

using namespace brinx;
using namespace brinx::xml;

namespace {

bool wellFormed(const std::string& text) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "written.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
}

TEST(XMLEscape, ParsedTextIsWrittenWithItsEntities) {
    struct Case {
        const char* name;
        const char* document;
        const char* text;  // the decoded text of <b>
    } cases[] = {
        {"ampersand", "<a><b>x &amp; y</b></a>", "x & y"},
        {"less than", "<a><b>x &lt; y</b></a>", "x < y"},
        {"greater than", "<a><b>x &gt; y</b></a>", "x > y"},
        {"all three", "<a><b>&lt;tag&gt; &amp;amp;</b></a>", "<tag> &amp;"},
        {"cdata section", "<a><b><![CDATA[<raw> & text]]></b></a>", "<raw> & text"},
        {"attribute too", "<a><b k=\"&quot;&amp;&lt;\">t&amp;</b></a>", "t&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLParser first{istr(c.document)};
        ASSERT_NE(first.rootNode(), nullptr);
        EXPECT_EQ(first.rootNode()->child(istr("b")).cdata().str(), c.text);
        for (bool layout : {false, true}) {
            const std::string written = first.rootNode()->str(layout, 0).str();
            SCOPED_TRACE(written);
            EXPECT_TRUE(wellFormed(written));
            XMLParser second{istr(written)};
            ASSERT_NE(second.rootNode(), nullptr);
            const XMLNode& b = second.rootNode()->child(istr("b"));
            EXPECT_EQ(b.cdata().str(), c.text);
            EXPECT_EQ(b.attr(istr("k")).value().str(), first.rootNode()->child(istr("b")).attr(istr("k")).value().str());
        }
    }
}

// A text set through the escaping setter is stored escaped and written once, not twice.
TEST(XMLEscape, EscapedSetterIsWrittenOnce) {
    XMLNode root(istr("a"), nullptr);
    root.child(istr("b")).cdata(istr("1 < 2 & 3"), true);
    const std::string written = root.str(false, 0).str();
    EXPECT_EQ(written, "<a><b>1 &lt; 2 &amp; 3</b></a>");
    EXPECT_TRUE(wellFormed(written));
    XMLParser back{istr(written)};
    ASSERT_NE(back.rootNode(), nullptr);
    EXPECT_EQ(back.rootNode()->child(istr("b")).cdata().str(), "1 < 2 & 3");
}

}  // namespace
