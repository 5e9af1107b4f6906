// Address conversions, local addresses, version comparison, sequence numbers and the QX wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "plumet/InertText.h"
#include "plumet/VKUtil.h"

using uc::model::VKIPAddress;
using uc::model::VKUtil;

// Checks the address helpers, version comparison, sequence numbers, thread wrappers and the
// marking of direction controls. Addresses go both ways: strIP2scmIP fills a 20-byte record made
// of a 4-byte type and 16 address bytes, and scmIP2strIP turns such a record back into text. The
// sequence counter lives on between calls, so its test measures from the first number it draws and
// not from a fixed one. Tests of local addresses check rules only, because the result depends on
// the machine.
TEST(VKUtil, TextToAddressRecord) {
    tagSARVO_S_IP_ADDR a;
    // Filled with a pattern first, so that the comparison of all 20 bytes shows the unused ones
    // are really cleared.
    std::memset(&a, 0x55, sizeof(a));
    VKUtil::strIP2scmIP("192.168.1.10", SARVO_E_IPV4, a);
    const uint8_t v4[20] = {0, 0, 0, 0, 192, 168, 1, 10};
    EXPECT_EQ(0, std::memcmp(v4, &a, sizeof(a)));
    VKUtil::strIP2scmIP("not an address", SARVO_E_IPV4, a);
    EXPECT_EQ(0u, a.type);
    EXPECT_EQ(0xFF, a.addr[0]);
    EXPECT_EQ(0xFF, a.addr[3]);
    EXPECT_EQ(0, a.addr[4]);
    VKUtil::strIP2scmIP("ff16::1", SARVO_E_IPV6, a);
    EXPECT_EQ(1u, a.type);
    EXPECT_EQ(0xFF, a.addr[0]);
    EXPECT_EQ(1, a.addr[15]);
    // IPv4 text is not converted when IPv6 is asked for: the type is still set to 1 but the
    // address starts with zero.
    VKUtil::strIP2scmIP("1.2.3.4", SARVO_E_IPV6, a);
    EXPECT_EQ(1u, a.type);
    EXPECT_EQ(0, a.addr[0]);
    // A protocol that is neither of the two clears the whole record, type included.
    VKUtil::strIP2scmIP("1.2.3.4", static_cast<tagSARVO_E_IP_PROTOCOL_TYPE>(2), a);
    const uint8_t zero[20] = {};
    EXPECT_EQ(0, std::memcmp(zero, &a, sizeof(a)));
}

TEST(VKUtil, AddressRecordToText) {
    tagSARVO_S_IP_ADDR a{};
    VKUtil::strIP2scmIP("10.0.0.7", SARVO_E_IPV4, a);
    std::string text;
    // Starts with the other protocol, so the check below shows that the call really sets it.
    tagSARVO_E_IP_PROTOCOL_TYPE type = SARVO_E_IPV6;
    VKUtil::scmIP2strIP(text, type, a);
    EXPECT_EQ("10.0.0.7", text);
    EXPECT_EQ(SARVO_E_IPV4, type);
    VKUtil::strIP2scmIP("2001:db8::5", SARVO_E_IPV6, a);
    VKUtil::scmIP2strIP(text, type, a);
    EXPECT_EQ("2001:db8::5", text);
    a.type = 2;
    // An unknown type leaves the caller's text untouched, so a caller must not take old text for a
    // result.
    text = "kept";
    VKUtil::scmIP2strIP(text, type, a);
    EXPECT_EQ("kept", text);
    EXPECT_EQ(2, static_cast<int>(type));
    // A type word past the enumeration's range, as a fuzzed search result held it.
    a.type = 0xFFFF3E3Eu;
    VKUtil::scmIP2strIP(text, type, a);
    EXPECT_EQ("kept", text);
    EXPECT_EQ(SARVO_E_IP_TYPE_MAX, type);
}

TEST(VKUtil, CompareVersionsAsWritten) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"V1.2.10", "V1.2.9", 1},
        {"V1.2.3", "v1.2.3", 0},
        {"1.2.3", "1.2.4", 0},  // the first character is skipped, the first part is empty: nothing is read
        {"V1.2.3.4", "V1.2.3.5", -1},
        {"V2.0.0", "V10.0.0", -1},
        {"", "V1.2.3", -1},
        {"V1.2.3", "V1.2", 1},  // one dot: whole texts compared
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int r = VKUtil::compareVer(c.a, c.b);
        // Only the sign of the result is compared. For V1.2.10 against V1.2.9 it must be positive,
        // because 10 is greater than 9 as a number although it sorts first as text.
        EXPECT_EQ(c.sign, (r > 0) - (r < 0));
    }
    // Forty digits exceed the range of any built-in integer; the test asks only that the result is
    // not equal.
    std::string longer = "V1.2." + std::string(40, '1');
    EXPECT_NE(0, VKUtil::compareVer(longer.c_str(), "V1.2.3"));
    EXPECT_EQ(2, VKUtil::chkVerFormat("V1.2.3"));
    EXPECT_EQ(0, VKUtil::chkVerFormat(""));
}

TEST(VKUtil, SequenceNumbersAreUniqueAcrossThreads) {
    int64_t first = VKUtil::getNextSno();
    EXPECT_GE(first, 2);
    // Holds only while no other thread draws numbers, so it comes before the threads are started.
    EXPECT_EQ(std::to_string(first + 1), VKUtil::getNextSnoStr());
    std::vector<std::vector<int64_t>> got(4);
    std::vector<std::thread> threads;
    // Each thread appends to its own list, and the outer vector keeps its size, so the captured
    // references stay valid without a lock.
    for (auto& v : got) {
        threads.emplace_back([&v] {
            for (int i = 0; i < 500; ++i) v.push_back(VKUtil::getNextSno());
        });
    }
    for (auto& t : threads) t.join();
    std::set<int64_t> all;
    for (auto& v : got) all.insert(v.begin(), v.end());
    // Four threads draw 500 numbers each; a number given out twice would be stored once and leave
    // fewer than 2000.
    EXPECT_EQ(2000u, all.size());
}

TEST(VKUtil, LocalAddressesSkipLoopbackV4AndLinkLocal) {
    std::vector<VKIPAddress> list;
    VKUtil::getAllLocalIPs(list);
    for (const auto& a : list) {
        SCOPED_TRACE(a.address);
        EXPECT_NE("127.0.0.1", a.address);
        // Link-local IPv6 is fe80::/10: the first ten bits are fixed, so the third hex digit can
        // be 8, 9, a or b.
        EXPECT_FALSE(a.address.rfind("fe8", 0) == 0 || a.address.rfind("fe9", 0) == 0 ||
                     a.address.rfind("fea", 0) == 0 || a.address.rfind("feb", 0) == 0);
        EXPECT_TRUE(a.type == 0 || a.type == 1);
    }
    // Type 0 marks IPv4 and type 1 IPv6, so the IPv6 loopback alone does not count.
    EXPECT_FALSE(VKUtil::hasIPv4({{1, "::1"}}));
    EXPECT_TRUE(VKUtil::hasIPv4({{1, "::1"}, {0, "10.0.0.1"}}));
}

TEST(VKUtil, QxWrappers) {
    EXPECT_EQ(-1, QX_MutexLock(nullptr));
    EXPECT_EQ(-1, QX_MutexUnlock(nullptr));
    QX_MutexFree(nullptr);
    pthread_mutex_t* m = QX_MutexCreate();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, QX_MutexLock(m));
    EXPECT_EQ(0, QX_MutexUnlock(m));
    // Unlocked before it is freed, because destroying a locked mutex is undefined in POSIX.
    QX_MutexFree(m);
    EXPECT_EQ(-1, QX_PthreadCreate(nullptr, [](void*) -> void* { return nullptr; }, nullptr));
    pthread_t t;
    int value = 0;
    ASSERT_EQ(0, QX_PthreadCreate(&t, [](void* p) -> void* {
        *static_cast<int*>(p) = 5;
        return p;
    }, &value));
    void* result = nullptr;
    // The join also makes the thread's write to value visible, so value is read only after it.
    EXPECT_EQ(0, QX_PthreadJoin(t, &result));
    EXPECT_EQ(&value, result);
    EXPECT_EQ(5, value);
}

// Every Unicode direction control becomes its visible name; other text, cut sequences and invalid bytes stay.
TEST(InertText, DirectionControlsAreWrittenOut) {
    // The literals are split because a hex escape swallows every hex digit that follows, and the e
    // of elif is one. The bytes E2 80 AE decode to U+202E. The entry marked as not direction holds
    // U+200D, U+202F and U+206A, which lie right beside the converted ranges and catch a bound
    // that is off by one.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\xE2\x80\xAE" "elif-dengis", "<U+202E>elif-dengis"},
        {"a\xE2\x80\xAA" "b\xE2\x80\xAB" "c\xE2\x80\xAC" "d\xE2\x80\xAD" "e", "a<U+202A>b<U+202B>c<U+202C>d<U+202D>e"},
        {"\xE2\x80\x8E\xE2\x80\x8F", "<U+200E><U+200F>"},
        {"\xE2\x81\xA6" "x\xE2\x81\xA7" "y\xE2\x81\xA8" "z\xE2\x81\xA9", "<U+2066>x<U+2067>y<U+2068>z<U+2069>"},
        {"\xD8\x9C" "1", "<U+061C>1"},
        {"Board Room", "Board Room"},
        {"\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4"},  // Chinese
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // Hebrew letters
        {"\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA"},  // not direction
        {"cut \xE2\x80", "cut \xE2\x80"},
        {"\xFF\xE2", "\xFF\xE2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The expected text has its controls spelled out, so the trace does not reorder the test
        // output.
        SCOPED_TRACE(c.out);
        EXPECT_EQ(plumet::InertDirectionControls(c.in), c.out);
    }
}
