// Navigation, attributes, data and in-place edits of the XML document. After every edit the records must equal
// those a fresh parse of the new text gives.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "Vexalo/XmlDoc.h"

namespace {

using Vexalo::CXmlDoc;

// The live records of doc and of a fresh parse of its text agree, walked side by side.
// A document that was not well-formed keeps the document record's mark until its next full parse: with
// markedBefore that one bit is not compared.
void expectSameAsReparse(const CXmlDoc& doc, bool markedBefore = false) {
    // The text is the reference: edits adjust the records of `doc` in place, and parsing its text
    // from scratch shows what they should have become.
    CXmlDoc fresh(doc.GetDoc());
    if (!markedBefore) {
        ASSERT_EQ(fresh.IsWellFormed(), doc.IsWellFormed()) << doc.GetDoc();
    }
    // Record numbers may differ between the two documents after edits, so the walk pairs records
    // by their links and not by number. It is a std::function because the lambda calls itself.
    std::function<void(uint32_t, uint32_t)> walk = [&](uint32_t a, uint32_t b) {
        const auto& ra = doc.Record(a);
        const auto& rb = fresh.Record(b);
        // A failed ASSERT leaves just this lambda call; the walk of the siblings goes on. Callers
        // that must stop check HasFatalFailure() afterwards.
        ASSERT_EQ(ra.start, rb.start) << doc.GetElemName(a) << " in\n" << doc.GetDoc();
        ASSERT_EQ(ra.length, rb.length) << doc.GetElemName(a) << " in\n" << doc.GetDoc();
        ASSERT_EQ(ra.tagLengths, rb.tagLengths) << doc.GetElemName(a) << " in\n" << doc.GetDoc();
        // Record 0 is the document itself, and the mark is left out of the comparison there alone.
        // As no element has number 0, it also means "none" in the links.
        const uint32_t ignored = (a == 0 && markedBefore) ? CXmlDoc::kNotWellFormed : 0;
        ASSERT_EQ(ra.flags & ~ignored, rb.flags & ~ignored) << doc.GetElemName(a) << " in\n" << doc.GetDoc();
        uint32_t ca = ra.firstChild;
        uint32_t cb = rb.firstChild;
        while (ca != 0 && cb != 0) {
            ASSERT_EQ(doc.Record(ca).parent, a);
            walk(ca, cb);
            ca = doc.Record(ca).nextSibling;
            cb = fresh.Record(cb).nextSibling;
        }
        ASSERT_EQ(ca == 0, cb == 0) << "child counts differ under " << doc.GetElemName(a) << " in\n" << doc.GetDoc();
        if (ra.firstChild != 0) {
            uint32_t last = ra.firstChild;
            while (doc.Record(last).nextSibling != 0) last = doc.Record(last).nextSibling;
            // The prevSibling of a first child points to the last child, so the end of the list is
            // one step away. Edits at either end have to keep this link up to date.
            ASSERT_EQ(doc.Record(ra.firstChild).prevSibling, last);
        }
    };
    walk(0, 0);
}

TEST(VexaloXmlEdit, BuildsADocumentFromTheDeclaration) {
    // The root is first written as an empty tag. Adding the first child must open it into a start
    // and an end tag, which shifts offsets and tag lengths; hence a reparse check after both
    // steps.
    CXmlDoc doc("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
    ASSERT_TRUE(doc.AddElem("Report"));
    EXPECT_EQ(doc.GetDoc(), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Report/>\r\n");
    expectSameAsReparse(doc);
    ASSERT_TRUE(doc.AddChildElem("Ver", "1.0"));
    EXPECT_EQ(doc.GetDoc(),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Report>\r\n<Ver>1.0</Ver>\r\n</Report>\r\n");
    EXPECT_EQ(doc.GetElemName(doc.GetChild()), "Ver");
    expectSameAsReparse(doc);
    // In element text < and & are escaped while quotes stay as they are. In the attribute value
    // further down the quotes have to become &quot;.
    ASSERT_TRUE(doc.AddChildElem("Name", "a<b & \"c\""));
    EXPECT_EQ(doc.GetDoc(), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Report>\r\n<Ver>1.0</Ver>\r\n"
                            "<Name>a&lt;b &amp; \"c\"</Name>\r\n</Report>\r\n");
    EXPECT_EQ(doc.GetChildData(), "a<b & \"c\"");
    ASSERT_TRUE(doc.SetChildAttrib("q", "say \"hi\""));
    EXPECT_NE(doc.GetDoc().find("<Name q=\"say &quot;hi&quot;\">"), std::string::npos);
    EXPECT_EQ(doc.GetChildAttrib("q"), "say \"hi\"");
    ASSERT_TRUE(doc.AddChildElem("Count", 42));
    // The value contains the sequence that ends a CDATA section, and it must still read back
    // unchanged.
    ASSERT_TRUE(doc.AddChildElem("Desc", "x]]>y", 1));
    EXPECT_EQ(doc.GetChildData(), "x]]>y");
    ASSERT_TRUE(doc.AddChildElem("Empty", nullptr, 4));
    EXPECT_NE(doc.GetDoc().find("<Empty />"), std::string::npos);
    expectSameAsReparse(doc);
    EXPECT_TRUE(doc.IsWellFormed());
    EXPECT_EQ(doc.BuildElemPath(doc.GetChild()), "/Report/Empty");
}

TEST(VexaloXmlEdit, ElementWithoutEndTag) {
    // With 0x10 a start tag is written alone. Text is refused, as no end tag would close it, and
    // the length 4 is just "<br>". There is no reparse check, since a fresh parse reads an
    // unclosed element differently.
    CXmlDoc doc("<r/>");
    doc.FindElem();
    EXPECT_FALSE(doc.AddChildElem("br", "text", 0x10));
    ASSERT_TRUE(doc.AddChildElem("br", "", 0x10));
    EXPECT_EQ(doc.GetDoc(), "<r>\r\n<br>\r\n</r>");
    EXPECT_TRUE(doc.Record(doc.GetChild()).flags & CXmlDoc::kNotEnded);
    EXPECT_EQ(doc.Record(doc.GetChild()).length, 4);
}

TEST(VexaloXmlEdit, Navigation) {
    CXmlDoc doc("<r><a id='1'><x/></a><b/><a id='2'/></r>");
    EXPECT_FALSE(doc.OutOfElem());
    EXPECT_TRUE(doc.FindChildElem("a")) << "with no current element it moves to the root first";
    EXPECT_EQ(doc.GetElemName(doc.GetCurrent()), "r");
    EXPECT_EQ(doc.GetChildAttrib("id"), "1");
    // The search goes on behind the current child, so the same call now finds the second "a". The
    // third call fails but leaves a child in place for IntoElem() to enter.
    EXPECT_TRUE(doc.FindChildElem("a"));
    EXPECT_EQ(doc.GetChildAttrib("id"), "2");
    EXPECT_EQ(doc.BuildElemPath(doc.GetChild()), "/r/a[2]");
    EXPECT_FALSE(doc.FindChildElem("a"));
    EXPECT_TRUE(doc.IntoElem());
    EXPECT_EQ(doc.GetElemName(doc.GetCurrent()), "a");
    EXPECT_TRUE(doc.OutOfElem());
    doc.ResetPos();
    EXPECT_TRUE(doc.FindElem("r"));
    EXPECT_TRUE(doc.IntoElem());
    // The search continues among the siblings behind the current element, so after "b" the next
    // "a" is the one with id 2.
    EXPECT_TRUE(doc.FindElem("b"));
    EXPECT_TRUE(doc.IntoElem());
    EXPECT_FALSE(doc.FindElem()) << "an element without children";
    EXPECT_TRUE(doc.OutOfElem());
    EXPECT_FALSE(doc.FindElem("zz"));
    EXPECT_EQ(doc.GetElemName(doc.GetCurrent()), "b") << "a failed search keeps the position";
    EXPECT_TRUE(doc.FindElem("a id"));  // the name rule: the part before the blank
    EXPECT_EQ(doc.GetAttrib("id"), "2");
    EXPECT_EQ(doc.GetAttribNameAt(0), "id");
    EXPECT_EQ(doc.GetAttribNameAt(1), "");
    EXPECT_EQ(doc.GetOuterMarkup(doc.GetCurrent()), "<a id='2'/>");
    CXmlDoc never;
    EXPECT_FALSE(never.FindElem());
}

TEST(VexaloXmlEdit, DataAndMarkup) {
    CXmlDoc doc("<r><t>one &amp; <!-- note --><![CDATA[<two>]]> three</t><v flag x = \"1\" y=2 /><e></e></r>");
    doc.FindChildElem("t");
    // Pieces are joined in order: the text decoded to "one & ", nothing for the comment, the CDATA
    // content taken literally as "<two>", then " three".
    EXPECT_EQ(doc.GetChildData(), "one & <two> three");
    EXPECT_EQ(doc.GetInnerMarkup(doc.GetChild()), "one &amp; <!-- note --><![CDATA[<two>]]> three");
    doc.FindChildElem("v");
    // An attribute without a value reads as its own name, and an unquoted value is read as well. A
    // missing attribute gives an empty string, so the two cases differ.
    EXPECT_EQ(doc.GetChildAttrib("flag"), "flag");
    EXPECT_EQ(doc.GetChildAttrib("x"), "1");
    EXPECT_EQ(doc.GetChildAttrib("y"), "2");
    EXPECT_EQ(doc.GetChildAttrib("z"), "");
    ASSERT_TRUE(doc.SetChildAttrib("y", 7));
    ASSERT_TRUE(doc.SetChildAttrib("flag", "on"));
    ASSERT_TRUE(doc.SetChildAttrib("z", "new"));
    // Changed values are rewritten in double quotes, a new attribute goes behind the last one, and
    // the odd spacing around the untouched x stays.
    EXPECT_NE(doc.GetDoc().find("<v flag=\"on\" x = \"1\" y=\"7\" z=\"new\" />"), std::string::npos) << doc.GetDoc();
    expectSameAsReparse(doc);
    doc.FindChildElem("e");
    ASSERT_TRUE(doc.SetDataImpl(doc.GetChild(), "filled"));
    EXPECT_EQ(doc.GetChildData(), "filled");
    ASSERT_TRUE(doc.SetDataImpl(doc.GetChild(), ""));
    expectSameAsReparse(doc);
    EXPECT_FALSE(doc.SetDataImpl(doc.GetCurrent(), "x")) << "an element with child elements";

    // Quotes the attribute finder and the tokenizer read differently: refused rather than broken.
    CXmlDoc odd("<r><v x=b\"c y=\"d></v></r>");
    ASSERT_TRUE(odd.IsWellFormed());
    odd.FindChildElem("v");
    // Kept to show that a refused change leaves the text byte for byte as it was.
    const std::string before = odd.GetDoc();
    EXPECT_FALSE(odd.SetChildAttrib("y", "1"));
    EXPECT_EQ(odd.GetDoc(), before);
    EXPECT_FALSE(odd.SetChildAttrib("w", "2"));
    EXPECT_EQ(odd.GetDoc(), before);
    // Record 0 is the document and not an element, so it takes no data.
    EXPECT_FALSE(doc.SetDataImpl(0, "x"));
}

TEST(VexaloXmlEdit, RemovingAndSavedPositions) {
    CXmlDoc doc("<r>\r\n<a/>\r\n<b><c/></b>\r\n<d/>\r\n</r>");
    doc.FindChildElem("b");
    doc.IntoElem();
    ASSERT_TRUE(doc.FindChildElem("c"));
    // This position lies inside "b". Removing "b" must drop it together with the one saved on "b"
    // itself, or it would lead to a record that is no longer part of the tree.
    ASSERT_TRUE(doc.SavePosition("c"));
    doc.OutOfElem();  // current r, child b
    ASSERT_TRUE(doc.SavePosition("b"));
    ASSERT_TRUE(doc.RemoveChildElem());
    // The line break behind the removed element goes with it, so no blank line is left.
    EXPECT_EQ(doc.GetDoc(), "<r>\r\n<a/>\r\n<d/>\r\n</r>");
    EXPECT_EQ(doc.GetElemName(doc.GetChild()), "a") << "the previous sibling becomes the child";
    expectSameAsReparse(doc);
    EXPECT_FALSE(doc.RestorePosition("b")) << "a removed element's saved position is dropped";
    EXPECT_FALSE(doc.RestorePosition("c"));
    EXPECT_FALSE(doc.RestorePosition(nullptr));
    doc.ResetPos();
    doc.FindChildElem("d");
    ASSERT_TRUE(doc.SavePosition("d"));
    doc.ResetPos();
    ASSERT_TRUE(doc.RestorePosition("d"));
    EXPECT_EQ(doc.GetElemName(doc.GetChild()), "d");
    ASSERT_TRUE(doc.IntoElem());  // d is current
    ASSERT_TRUE(doc.RemoveElem());
    EXPECT_EQ(doc.GetElemName(doc.GetCurrent()), "a") << "the previous sibling becomes current";
    ASSERT_TRUE(doc.RemoveElem());
    // With no sibling left the current element becomes 0 while the parent stays "r". OutOfElem()
    // below then makes "r" current again, so that a child can be added to the emptied element.
    EXPECT_EQ(doc.GetCurrent(), 0u);
    EXPECT_EQ(doc.GetDoc(), "<r>\r\n</r>");
    expectSameAsReparse(doc);
    doc.OutOfElem();
    ASSERT_TRUE(doc.AddChildElem("n", "1"));
    expectSameAsReparse(doc);
}

TEST(VexaloXmlEdit, WalkingNodes) {
    CXmlDoc doc("<r>a &amp; b<!--c--><x/><?p q?><![CDATA[d]]></z>  <y>t</y></r>");
    doc.FindElem();
    doc.IntoElem();
    // The node kinds in the order of the text: text, comment, element, instruction, CDATA, lone
    // end tag, white space, element. The walk stays at one level, so "y" is one node and its text
    // appears as its data.
    const int32_t expected[] = {2, 32, 1, 16, 8, 128, 4, 1};
    const char* data[] = {"a & b", "c", "", "p q", "d", "z", "  ", "t"};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.NextNode(), expected[i]);
        EXPECT_EQ(doc.GetData(), data[i]);
    }
    EXPECT_EQ(doc.NextNode(), 0) << "the parent's end tag ends the walk";
    doc.ResetPos();
    doc.FindElem();
    doc.IntoElem();
    EXPECT_EQ(doc.NextNode(32), 32);
    // With a filter, nodes of other kinds are passed over until the parent ends.
    EXPECT_EQ(doc.NextNode(32), 0) << "elements are jumped over, no second comment";
    doc.ResetPos();
    doc.FindElem();
    doc.IntoElem();
    EXPECT_EQ(doc.NextNode(8), 8);
    ASSERT_TRUE(doc.SetDataImpl(doc.GetCurrent(), "new data"));
    EXPECT_NE(doc.GetDoc().find("<![CDATA[new data]]>"), std::string::npos);
    EXPECT_FALSE(doc.SetDataImpl(doc.GetCurrent(), "a]]>b")) << "a CDATA node cannot hold its terminator";
    // The lone </z> made the first parse not well-formed, so the document's mark is left out of
    // this and the following comparisons.
    expectSameAsReparse(doc, true);
    ASSERT_TRUE(doc.RemoveNode());
    EXPECT_EQ(doc.GetNodeType(), 16) << "the node before it becomes current";
    expectSameAsReparse(doc, true);
    EXPECT_EQ(doc.NextNode(), 128);
    const uint32_t root = doc.GetParent();
    EXPECT_TRUE(doc.Record(root).flags & CXmlDoc::kLoneEndInContent);
    ASSERT_TRUE(doc.RemoveNode());
    EXPECT_EQ(doc.GetDoc(), "<r>a &amp; b<!--c--><x/><?p q?>  <y>t</y></r>");
    // The parent's flag is cleared as soon as its last lone end tag is gone. The document's own
    // mark stays, which the checks below show, until ParseDoc() runs again.
    EXPECT_FALSE(doc.Record(root).flags & CXmlDoc::kLoneEndInContent);
    expectSameAsReparse(doc, true);
    EXPECT_FALSE(doc.IsWellFormed()) << "until the next full parse";
    EXPECT_TRUE(doc.ParseDoc());
}

// A processing instruction's attributes, its first word being its target: read, named by place, changed and added
// in place, with the elements behind it moved along and the instruction still current.
TEST(VexaloXmlEdit, AttributesOfAProcessingInstruction) {
    // A row holds the start text, the attribute to set, the value read before the change and the
    // instruction expected after it. Case names appear in the trace when a row fails.
    struct Case {
        const char* name;
        const char* doc;
        const char* attrib;
        const char* value;
        const char* read;      // before the change
        const char* written;   // the instruction afterwards
    } cases[] = {
        {"the declaration's encoding", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<r a=\"1\"><c/></r>", "encoding",
         "UTF-8", "GB2312", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"a new attribute goes behind the last", "<?xml version=\"1.0\"?><r><c/></r>", "standalone", "yes", "",
         "<?xml version=\"1.0\" standalone=\"yes\"?>"},
        {"a target alone", "<?page?><r/>", "n", "2", "", "<?page n=\"2\"?>"},
        {"single quotes, entities", "<?style href='a.css' t='x &amp; y'?><r/>", "t", "\"q\"", "x & y",
         "<?style href='a.css' t=\"&quot;q&quot;\"?>"},
        {"a name without value", "<?pi flag other=\"o\"?><r/>", "flag", "on", "flag",
         "<?pi flag=\"on\" other=\"o\"?>"},
        {"an unquoted value", "<?pi w=10 h=\"5\"?><r/>", "w", "12", "10", "<?pi w=\"12\" h=\"5\"?>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CXmlDoc doc(c.doc);
        ASSERT_EQ(doc.NextNode(), CXmlDoc::kProcessingInstruction);
        EXPECT_EQ(doc.GetAttrib(c.attrib), c.read);
        ASSERT_TRUE(doc.SetAttrib(doc.GetCurrent(), c.attrib, c.value));
        // Compares just the length of the expected instruction; the rest of the text is covered by
        // the reparse check.
        EXPECT_EQ(doc.GetDoc().substr(0, std::string(c.written).size()), c.written);
        EXPECT_EQ(doc.GetAttrib(c.attrib), c.value) << "the instruction is still the position";
        expectSameAsReparse(doc);
        // The element behind it is where the text says.
        doc.ResetPos();
        ASSERT_TRUE(doc.FindElem("r"));
        // Checks that the offset behind the instruction moved along. In the first case GB2312
        // becomes UTF-8, one character shorter, so the start of "r" goes from 41 to 40.
        EXPECT_EQ(doc.GetDoc().compare(doc.Record(doc.GetCurrent()).start, 2, "<r"), 0);
    }

    CXmlDoc doc("<r><?job id=\"7\" at=\"now\"?><!--c--></r>");
    doc.FindElem();
    doc.IntoElem();
    ASSERT_EQ(doc.NextNode(), CXmlDoc::kProcessingInstruction);
    EXPECT_EQ(doc.GetAttribNameAt(0), "id");
    EXPECT_EQ(doc.GetAttribNameAt(1), "at");
    EXPECT_EQ(doc.GetAttribNameAt(2), "");
    EXPECT_EQ(doc.GetAttrib("job"), "") << "the target is no attribute";
    // Going from 7 to 1234 lengthens the instruction by three characters. The next NextNode() must
    // start behind its new end to meet the comment.
    ASSERT_TRUE(doc.SetAttrib(doc.GetCurrent(), "id", 1234));
    EXPECT_EQ(doc.GetDoc(), "<r><?job id=\"1234\" at=\"now\"?><!--c--></r>");
    EXPECT_EQ(doc.GetData(), "job id=\"1234\" at=\"now\"");
    expectSameAsReparse(doc);
    // Another kind of node has no attributes to read or set.
    ASSERT_EQ(doc.NextNode(), CXmlDoc::kComment);
    EXPECT_EQ(doc.GetAttrib("id"), "");
    EXPECT_EQ(doc.GetAttribNameAt(0), "");
    EXPECT_FALSE(doc.SetAttrib(doc.GetCurrent(), "id", "1"));
    EXPECT_EQ(doc.GetDoc(), "<r><?job id=\"1234\" at=\"now\"?><!--c--></r>");
}

TEST(VexaloXmlEdit, InsertingNodesAndMarkup) {
    CXmlDoc doc("<r><a/></r>");
    doc.FindElem();
    doc.IntoElem();
    doc.FindElem("a");
    // The node goes behind the current element "a" and becomes the position itself, so the
    // following inserts line up one after the other.
    ASSERT_TRUE(doc.InsertNode(CXmlDoc::kComment, " note "));
    EXPECT_EQ(doc.GetDoc(), "<r><a/><!-- note -->\r\n</r>");
    ASSERT_TRUE(doc.InsertNode(CXmlDoc::kText, "x<y"));
    // For an element the text is the inside of its tag, so the name is "e" and the rest becomes
    // its attribute.
    ASSERT_TRUE(doc.InsertNode(CXmlDoc::kElement, "e k='1'"));
    EXPECT_EQ(doc.GetElemName(doc.GetCurrent()), "e");
    EXPECT_FALSE(doc.InsertNode(CXmlDoc::kLoneEndTag, "z"));
    expectSameAsReparse(doc);
    // Blanks around the markup are accepted, but it must hold exactly one element. After the
    // refusal below, the records still have to match the text.
    EXPECT_TRUE(doc.AddMarkup("  <m><n>1</n></m>  "));
    EXPECT_EQ(doc.GetElemName(doc.GetCurrent()), "m");
    expectSameAsReparse(doc);
    EXPECT_FALSE(doc.AddMarkup("<p/><q/>")) << "two elements";
    expectSameAsReparse(doc);
    EXPECT_TRUE(doc.AddChildMarkup("<inner/>"));
    EXPECT_EQ(doc.GetElemName(doc.GetChild()), "inner");
    expectSameAsReparse(doc);
    // Unlike AddMarkup, this replaces the whole content and accepts several elements at once, or
    // plain text as in the next call.
    EXPECT_TRUE(doc.SetInnerMarkup("<s>1</s><t/>"));
    EXPECT_EQ(doc.GetInnerMarkup(doc.GetCurrent()), "<s>1</s><t/>");
    expectSameAsReparse(doc);
    EXPECT_TRUE(doc.SetInnerMarkup("text only"));
    EXPECT_EQ(doc.GetData(), "text only");
    expectSameAsReparse(doc);
    EXPECT_TRUE(doc.IsWellFormed());
}

TEST(VexaloXmlEdit, RandomEditsKeepRecordsInLineWithTheText) {
    const char* names[] = {"a", "b", "item", "x"};
    const char* texts[] = {nullptr, "", "text", "a<b>&c", "]]>", "\xe4\xb8\xad"};
    // Fixed seeds make a failure repeatable, and the trace names the seed. 200 seeds with 80 steps
    // make up to 16,000 edits, each checked on its own.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // A plain remainder instead of a library distribution, whose results may differ between
        // standard libraries, whereas the output of mt19937 is fixed by the standard.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        CXmlDoc doc("<?xml version=\"1.0\"?>\r\n<r>\r\n<a k=\"v\">t</a>\r\n<b/>\r\n<c><d>x</d></c>\r\n</r>\r\n");
        for (int step = 0; step < 80; ++step) {
            // Somewhere below the root.
            doc.ResetPos();
            doc.FindElem();
            doc.IntoElem();
            // Goes down 0 to 2 levels, moving 1 to 3 siblings along on each, and stops early when
            // there is no element to enter.
            for (int depth = pick(3); depth > 0; --depth) {
                for (int k = pick(3); k >= 0; --k) doc.FindElem();
                if (doc.GetCurrent() == 0 || !doc.IntoElem()) break;
            }
            // The descent may end inside an element with no current child selected; this picks the
            // first one if there is any. Where there is none, the checks for 0 in the cases below
            // skip edits that need a current element.
            if (doc.GetCurrent() == 0) doc.FindElem();
            const char* name = names[pick(4)];
            const char* text = texts[pick(6)];
            // (0x10 writes an element without its end tag on purpose: no fresh parse agrees with that.)
            const int flags = (int[]){0, 1, 4, 8}[pick(4)];
            switch (pick(12)) {
                case 0: doc.AddElem(name, text, flags); break;
                case 1:
                    if (doc.GetCurrent() != 0) doc.AddChildElem(name, text, flags);
                    break;
                case 2:
                    if (doc.GetCurrent() != 0) doc.SetAttrib(doc.GetCurrent(), name, text ? text : "v");
                    break;
                case 3:
                    // The mask lets 1 and 8 through and turns 4 into 0, so this call gets one of
                    // 0, 1 and 8.
                    if (doc.GetCurrent() != 0) doc.SetDataImpl(doc.GetCurrent(), text, flags & 9);
                    break;
                case 4:
                    // The parent check keeps the root from being removed, since its parent is
                    // record 0.
                    if (doc.GetCurrent() != 0 && doc.GetParent() != 0) doc.RemoveElem();
                    break;
                case 5:
                    if (doc.FindChildElem()) doc.RemoveChildElem();
                    break;
                case 6:
                    if (doc.GetCurrent() != 0) doc.AddChildMarkup("<m k='1'><n>1</n>t<!--c--></m>");
                    break;
                case 7:
                    // Both forms are valid replacements: elements with white space between them,
                    // or text whose & has to be dealt with on the way in.
                    if (doc.GetCurrent() != 0) doc.SetInnerMarkup(pick(2) ? "<s>1</s> <t/>" : "plain & text");
                    break;
                case 8: {
                    const int32_t types[] = {CXmlDoc::kText, CXmlDoc::kComment, CXmlDoc::kProcessingInstruction,
                                             CXmlDoc::kCData, CXmlDoc::kElement};
                    if (doc.GetParent() != 0) doc.InsertNode(types[pick(5)], pick(2) ? "v" : "w x='1'");
                    break;
                }
                case 9:
                    // NextNode() may stop on something other than an element, so this also removes
                    // texts, comments, instructions and CDATA nodes.
                    if (doc.GetParent() != 0 && doc.NextNode() != 0 && (doc.GetParent() != 0)) doc.RemoveNode();
                    break;
                case 10:
                    if (doc.GetParent() != 0) doc.AddMarkup("<am/>");
                    break;
                default:
                    // Values from 0 to 99 are one or two digits long, so setting the attribute
                    // again can lengthen or shorten the tag and shift what follows.
                    if (doc.FindChildElem()) doc.SetChildAttrib("n", pick(100));
                    break;
            }
            // The results of the edits are ignored on purpose: one that was refused must leave
            // records and text in line just like one that succeeded.
            expectSameAsReparse(doc);
            // A fatal failure in the helper returns from the helper alone. Without this stop,
            // later steps would go on editing a document already out of line and bury the first
            // report.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
