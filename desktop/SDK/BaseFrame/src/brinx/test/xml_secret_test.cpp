// A document that carries a key, written and read back as the service component's events are: no buffer of the
// writer, the tree or the parser goes back to the allocator still holding the key.
#include <gtest/gtest.h>

#include <string>

#include "brinx/xml/XML.h"
#include "qorsecure/qorsecure.h"
#include "testkit/freed_memory.h"

using namespace brinx;
using namespace brinx::xml;
using velkaro::testkit::FreedMarkerWatch;

namespace {

constexpr char kKey[] = "K3yS3cr3t-7f2a-Q";

void Wipe(std::string& text) {
    text.resize(text.capacity());
    qor::memset_s(text.data(), text.size(), 0, text.size());
}

TEST(XmlSecrets, NoBufferIsFreedStillHoldingTheKey) {
    if (!FreedMarkerWatch::available()) GTEST_SKIP() << "the free hook needs a sanitizer build";
    FreedMarkerWatch watch(kKey);
    {
        XMLOutStream out(istr("SearchProjectionCodeResult"));
        out[istr("Result")] << 0u;
        out[istr("TempKey")] << istr(kKey);
        // Elements after the key, so that the text grows once the key is in it.
        for (int i = 0; i < 40; ++i) out[istr("Field" + std::to_string(i))] << istr("value & <more> text");
        String written = out.str(true, 0);
        {
            const XMLInStream in{istr(written)};
            String key;
            in[istr("TempKey")] >> key;
            EXPECT_EQ(key.str(), kKey);
            Wipe(key.str());
        }
        // The caller's own copy is the caller's to wipe, as the pump does with the item's content.
        Wipe(written.str());
    }
    EXPECT_EQ(0, watch.hits()) << "blocks freed with the key still in them";
}

}  // namespace
