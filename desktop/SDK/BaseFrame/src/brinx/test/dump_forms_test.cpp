// Dumper forms of the small types and of the XML streams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "brinx/base/base_type_stringref.h"
#include "brinx/base/base_type_value.h"
#include "brinx/util/util_dumper.h"
#include "brinx/xml/XML.h"

using namespace brinx;

namespace {


TEST(DumpForms, StringRefCompact) {
    char buf[8];
    // The compact form shows the text, its current length 2 and the buffer size 8, in that order.
    StringRef r(buf, sizeof buf, 0);
    r.append("ab");
    std::ostringstream os;
    r.dump(os);
    // The compact form leaves names out.
    EXPECT_EQ(os.str(), "{\"ab\", 2, 8}");
    std::ostringstream full;
    dumper d(full, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    r.dump(d);
    EXPECT_NE(full.str().find("brinx::StringRef"), std::string::npos) << full.str();
    EXPECT_NE(full.str().find("curSize_ = 2"), std::string::npos) << full.str();
}

TEST(DumpForms, ValueWrappers) {
    std::ostringstream os;
    {
        // The inner block ends the entry, and so writes its closing part, before the text is read.
        dumper d(os, true, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
        dumper::_Entry e(d, "w", "@");
        Bit(true).dump(d);
        Long(-5).dump(d);
        // The character U+00C4 becomes the two UTF-8 bytes C3 84, which are escaped together. Bit,
        // by contrast, comes out as a bare word without quotes.
        Wchar(L'\u00c4').dump(d);
    }
    const std::string text = os.str();
    EXPECT_NE(text.find("true"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"true\""), std::string::npos) << text;
    EXPECT_NE(text.find("-5"), std::string::npos) << text;
    EXPECT_NE(text.find("\"\\x{C384}\""), std::string::npos) << text;  // a quoted String
}

// The stream's own layout is shifted by one level of four blanks: the child stands 8 in instead of
// 4, and the closing root tag 4 instead of 0.
TEST(DumpForms, XmlStreamIsLaidOutOneLevelDeeper) {
    xml::XMLOutStream out(istr("r"));
    out[istr("a")] << 1;
    std::ostringstream os;
    dumper d(os, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    out.dump(d);
    EXPECT_NE(os.str().find("<r>\n        <a>1</a>\n    </r>"), std::string::npos) << os.str();
}

}  // namespace
