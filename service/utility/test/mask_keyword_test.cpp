// Address masking: the edge list as one table, then the stored-address replacement.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "kelto_mask_keyword.h"
#include "kelto_os_mem.h"

namespace {

// Checks address masking in two steps: first the filter that masks a single address, run over one
// table and then over buffer sizes and null pointers, then the replacement that masks a stored
// address wherever it occurs in a text. The replacement reads an address kept for the whole
// process by kelto_filter_setIP_str, so the fixture tests share that state and each one stores the
// address it needs before it calls Replace.
struct MaskCase {
    const char* input;
    uint32_t result;
    const char* output; // empty after a refusal
};

// The rows fix which fields survive. Dotted input keeps the first and fourth non-empty fields:
// "1..2.3.4" gives "1.**.**.4", and the fifth field of "1.2.3.4.5" is dropped. Colon input masks
// groups three to six and keeps the rest; eight or ten groups pass, while nine or eleven are
// refused, as is a "::" form.
const MaskCase kMaskCases[] = {
    {"192.168.1.23", 0, "192.**.**.23"},
    {"10.0.0.1", 0, "10.**.**.1"},
    {"1.2.3.4.5", 0, "1.**.**.4"},
    {"1.2.3", 1, ""},
    {"1234.5.6.7", 1, ""},
    {"ab.cd.ef.gh", 0, "ab.**.**.gh"},
    {"1..2.3.4", 0, "1.**.**.4"},
    {"255.255.255.255", 0, "255.**.**.255"},
    {"1.2.3.4", 0, "1.**.**.4"},
    {"1.2.3.", 1, ""},
    {"1.2.3.4567", 1, ""},
    {"123456", 1, ""},
    {"abcdefgh", 1, ""},
    {"1234567890.12345", 1, ""}, // 16 characters with dots and no colon
    {"2001:0db8:85a3:0000:0000:8a2e:0370:7334", 0, "2001:0db8:****:****:****:****:0370:7334"},
    {"1:2:3:4:5:6:7:8", 0, "1:2:****:****:****:****:7:8"},
    {"1:2:3:4:5:6:7:8:9:10", 0, "1:2:****:****:****:****:7:8:9:10"},
    {"fe80::1234:5678:9abc", 1, ""},
    {"fe80::1", 1, ""},
    {"2001:db8::8a2e:370:7334", 1, ""},
    {"1:2:3:4:5:6:7:8:9", 1, ""},
    {"1:2:3:4:5:6:7:8:9:10:11", 1, ""},
    {"12345:2:3:4:5:6:7:8", 1, ""},
    {"::ffff:192.168.1.1", 1, ""},
    {"1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:1:2:3:4:5:6:7", 1, ""}, // 45 characters, too many groups
    {"1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:1:2:3:4:5:6:77", 1, ""}, // 46 characters
    {"", 1, ""},
};

TEST(MediaAddressMask, FilterTable) {
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.input);
        char out[KELTO_MASK_IPADDR_LEN];
        // The fill shows that the zeros after a refusal were written by the filter and were not
        // there before.
        memset(out, 'x', sizeof(out));
        EXPECT_EQ(c.result, kelto_filter_ipaddr_str(c.input, out, sizeof(out)));
        EXPECT_STREQ(c.output, out);
        if (c.result != 0) {
            // A refusal leaves the whole buffer zero-filled.
            for (char ch : out) EXPECT_EQ('\0', ch);
        }
    }
}

TEST(MediaAddressMask, OutputSizeAndNullArguments) {
    char out[64];
    memset(out, 'x', sizeof(out));
    // 45 and 46 are the two sides of the size limit; the same address is refused at one and masked
    // at the other.
    EXPECT_EQ(1u, kelto_filter_ipaddr_str("10.0.0.1", out, 45));
    EXPECT_EQ('x', out[0]) << "a buffer below 46 is not touched";
    EXPECT_EQ(0u, kelto_filter_ipaddr_str("10.0.0.1", out, 46));
    EXPECT_STREQ("10.**.**.1", out);
    EXPECT_EQ(1u, kelto_filter_ipaddr_str(nullptr, out, sizeof(out)));
    EXPECT_EQ(1u, kelto_filter_ipaddr_str("10.0.0.1", nullptr, sizeof(out)));
    // A larger buffer is zero-filled over its whole size on refusal.
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(1u, kelto_filter_ipaddr_str("1.2.3", out, sizeof(out)));
    for (char ch : out) EXPECT_EQ('\0', ch);
}

class MediaAddressMaskReplace : public ::testing::Test {
protected:
    // Runs the replacement; "<fail>" when it refuses.
    static std::string Replace(const char* text) {
        char* out = nullptr;
        // Starts at -1 so that a length the call never set cannot match the size of the result.
        int32_t length = -1;
        if (kelto_replace_ipaddr_str(text, &out, &length) != 0) return "<fail>";
        std::string result(out);
        EXPECT_EQ(static_cast<int32_t>(result.size()), length);
        // On success the text belongs to the caller, who gives it back through ZORP_MemFreeD.
        ZORP_MemFreeD(out, __LINE__, __FILE__);
        return result;
    }
};

TEST_F(MediaAddressMaskReplace, NoStoredAddressRefuses) {
    // The stored address starts empty in this process; an empty one cannot be masked.
    EXPECT_EQ(0u, kelto_filter_setIP_str(""));
    EXPECT_EQ("<fail>", Replace("from 10.1.2.3"));
}

TEST_F(MediaAddressMaskReplace, EveryOccurrenceIsMasked) {
    ASSERT_EQ(0u, kelto_filter_setIP_str("10.1.2.3"));
    EXPECT_EQ("from 10.**.**.3 to 10.**.**.3", Replace("from 10.1.2.3 to 10.1.2.3"));
    EXPECT_EQ("10.**.**.3", Replace("10.1.2.3"));
    EXPECT_EQ("no address here", Replace("no address here"));
    EXPECT_EQ("<fail>", Replace(""));
    char* out = nullptr;
    int32_t length = 0;
    EXPECT_EQ(1u, kelto_replace_ipaddr_str(nullptr, &out, &length));
    EXPECT_EQ(1u, kelto_replace_ipaddr_str("x", nullptr, &length));
    EXPECT_EQ(1u, kelto_replace_ipaddr_str("x", &out, nullptr));
}

TEST_F(MediaAddressMaskReplace, GrowthIsBoundedByTheBuffer) {
    // Each occurrence of 1.2.3.4 grows by two characters; a text of many stays within its buffer and ends early.
    ASSERT_EQ(0u, kelto_filter_setIP_str("1.2.3.4"));
    std::string text;
    for (int i = 0; i < 100; ++i) text += "1.2.3.4";
    std::string out = Replace(text.c_str());
    // The input is 700 characters and full masking would need 900. The bound is 798, and since
    // only whole pieces of nine characters are allowed, at most 88 of the 100 addresses (792
    // characters) can appear.
    EXPECT_LE(out.size(), text.size() + 98);
    EXPECT_EQ(0u, out.size() % 9) << "copying stops between whole pieces";
    EXPECT_EQ(0u, out.rfind("1.**.**.4", 0));
}

TEST_F(MediaAddressMaskReplace, StoredAddressLimits) {
    EXPECT_EQ(1u, kelto_filter_setIP_str(nullptr));
    // 44 characters is the longest address that can be stored; 45 is refused.
    std::string longest(44, '1');
    std::string tooLong(45, '1');
    ASSERT_EQ(0u, kelto_filter_setIP_str("10.1.2.3"));
    EXPECT_EQ(1u, kelto_filter_setIP_str(tooLong.c_str()));
    EXPECT_EQ("a 10.**.**.3", Replace("a 10.1.2.3")) << "a refused address leaves the stored one";
    EXPECT_EQ(0u, kelto_filter_setIP_str(longest.c_str()));
}

} // namespace
