// Parser corners: a NUL byte where a tag ends, and the empty run that trailing white space leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brinx/xml/XML.h"

using namespace brinx;
using namespace brinx::xml;

namespace {

TEST(XMLParserEdge, NulByteEndsATag) {
    struct Case {
        const char* name;
        std::string text;
        std::string root;  // str(false, 0) of the root
    } cases[] = {
        // The NUL ends "<a/": an empty element; the cursor stays on the NUL, which then starts a text run
        // (its ">" written as an entity, as every parsed text is).
        {"empty-element tag", std::string("<r><a/\0>y</r>", 13), std::string("<r><a/>\0&gt;y</r>", 17)},
        // The NUL ends "</a": the end tag closes a, and the rest becomes the text of r.
        {"end tag", std::string("<r><a>x</a\0>y</r>", 17), std::string("<r><a>x</a>\0&gt;y</r>", 21)},
        // Without a NUL the same texts parse as usual.
        {"plain", "<r><a/>y</r>", "<r><a/>y</r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLParser p{istr(c.text)};
        ASSERT_NE(p.rootNode(), nullptr);
        EXPECT_EQ(p.rootNode()->str(false, 0).str(), c.root);
    }
}

struct TextRecorder : XMLParserCallback {
    std::vector<std::string> events;
    void onNodeBegin(XMLParser*, XMLNode* n) override { events.push_back("begin " + n->name().str()); }
    void onNodeEnd(XMLParser*, XMLNode* n) override { events.push_back("end " + (n ? n->name().str() : "-")); }
    void onCDATAFound(XMLParser*, XMLNode* n) override { events.push_back("text " + n->cdata().str()); }
};

TEST(XMLParserEdge, TrailingWhiteSpaceOfAnOpenRootIsAnEmptyRun) {
    struct Case {
        const char* text;
        std::vector<std::string> events;
    } cases[] = {
        // The root is still open at the end: the white space leaves an empty run, reported like any other.
        {"<a><b/>  \n", {"begin a", "begin b", "end b", "text "}},
        {"<a>x<b/>\t", {"begin a", "text x", "begin b", "end b", "text x"}},
        // After the root closed parsing has ended; outside any element a run is dropped unreported.
        {"<a/>  ", {"begin a", "end a"}},
        {"<a></a>  ", {"begin a", "end a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextRecorder r;
        XMLParser p;
        p.setCallback(&r);
        p.parse(istr(c.text));
        EXPECT_EQ(r.events, c.events);
    }
}

}  // namespace
