// The Windows build's address helpers over POSIX: the filter over a synthetic interface list, the conversions
// both ways, the user name and UTF-8 text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "plumet/VKUtil.h"

using uc::model::VKIPAddress;
using uc::model::VKUtil;

namespace {

// A list of interfaces as getifaddrs gives it.
class Interfaces {
public:
    void Add(const char* name, const char* address, bool loopback = false) {
        sockaddr_storage& storage = storage_.emplace_back();
        std::memset(&storage, 0, sizeof(storage));
        if (std::strchr(address, ':') != nullptr) {
            auto* s6 = reinterpret_cast<sockaddr_in6*>(&storage);
            s6->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &s6->sin6_addr);
        } else {
            auto* s4 = reinterpret_cast<sockaddr_in*>(&storage);
            s4->sin_family = AF_INET;
            inet_pton(AF_INET, address, &s4->sin_addr);
        }
        ifaddrs& entry = entries_.emplace_back();
        std::memset(&entry, 0, sizeof(entry));
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_flags = IFF_UP | (loopback ? IFF_LOOPBACK : 0);
        entry.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
    }
    void AddWithoutAddress(const char* name) {
        ifaddrs& entry = entries_.emplace_back();
        std::memset(&entry, 0, sizeof(entry));
        entry.ifa_name = const_cast<char*>(name);
    }
    const ifaddrs* List() {
        for (size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].ifa_next = &entries_[i + 1];
        return entries_.empty() ? nullptr : &entries_.front();
    }

private:
    std::deque<sockaddr_storage> storage_;
    std::deque<ifaddrs> entries_;
};

}  // namespace

TEST(LocalAddresses, LoopbackLinkLocalAndTeredoAreLeftOut) {
    Interfaces list;
    list.Add("lo", "127.0.0.1", true);
    list.Add("lo", "::1", true);
    list.Add("eth0", "192.168.1.10");
    list.Add("eth0", "fe80::1");
    list.Add("eth0", "2001:db8::5");
    list.AddWithoutAddress("tun0");
    list.Add("teredo", "2001:0:4136:e378::1");
    list.Add("eth1", "fec0::7");
    list.Add("eth1", "febf::1");
    list.Add("eth1", "fe7f::1");
    list.Add("eth2", "127.0.0.2");  // a loopback address on an interface that is not a loopback one stays
    std::vector<VKIPAddress> out{{0, "kept"}};
    VKUtil::getLocalIPsFromList(list.List(), out);
    const std::vector<std::pair<int32_t, std::string>> want = {
        {0, "kept"}, {0, "192.168.1.10"}, {1, "2001:db8::5"}, {1, "fec0::7"}, {1, "fe7f::1"}, {0, "127.0.0.2"}};
    ASSERT_EQ(want.size(), out.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].first, out[i].type) << i;
        EXPECT_EQ(want[i].second, out[i].address) << i;
    }
    VKUtil::getLocalIPsFromList(nullptr, out);
    EXPECT_EQ(want.size(), out.size());
}

TEST(LocalAddresses, TheComputersOwnListHasNoLoopback) {
    std::vector<VKIPAddress> out;
    VKUtil::getLocalIPsOnWindows(out);
    for (const VKIPAddress& a : out) {
        EXPECT_NE("127.0.0.1", a.address);
        EXPECT_NE("::1", a.address);
    }
}

TEST(LocalAddresses, ConversionsBothWays) {
    struct Case {
        int family;
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{AF_INET, "10.0.0.1", {10, 0, 0, 1}},
                          {AF_INET, "255.255.255.255", {255, 255, 255, 255}},
                          {AF_INET6, "2001:db8::5", {0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
                          {AF_INET6, "::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t bytes[16] = {};
        ASSERT_EQ(1, VKUtil::inet_pton_xp(c.family, c.text, bytes));
        EXPECT_EQ(0, std::memcmp(bytes, c.bytes.data(), c.bytes.size()));
        char text[65] = {};
        ASSERT_EQ(text, VKUtil::inet_ntop_xp(c.family, bytes, text, sizeof(text)));
        EXPECT_STREQ(c.text, text);
    }
    uint8_t bytes[16] = {};
    EXPECT_EQ(0, VKUtil::inet_pton_xp(AF_UNIX, "10.0.0.1", bytes));
    EXPECT_EQ(0, VKUtil::inet_pton_xp(AF_INET, "10.0.0", bytes));
    EXPECT_EQ(0, VKUtil::inet_pton_xp(AF_INET6, "not an address", bytes));
    EXPECT_EQ(0, VKUtil::inet_pton_xp(AF_INET, nullptr, bytes));
    // At most 65 characters are read: a valid address followed by more than that is cut, and fails.
    EXPECT_EQ(0, VKUtil::inet_pton_xp(AF_INET6, (std::string(70, '0') + "::1").c_str(), bytes));
    char small[8];
    std::memset(bytes, 0x21, sizeof(bytes));  // "2121:2121:...": longer than the buffer
    EXPECT_EQ(nullptr, VKUtil::inet_ntop_xp(AF_INET6, bytes, small, sizeof(small)));
    EXPECT_EQ(nullptr, VKUtil::inet_ntop_xp(AF_UNIX, bytes, small, sizeof(small)));

    tagSARVO_S_IP_ADDR record{};
    VKUtil::strIP2scmIP("10.0.0.1", SARVO_E_IPV4, record);
    EXPECT_EQ(0u, record.type);
    EXPECT_EQ(0, std::memcmp(record.addr, "\x0a\x00\x00\x01", 4));
    std::string text;
    tagSARVO_E_IP_PROTOCOL_TYPE type = SARVO_E_IPV6;
    VKUtil::scmIP2strIP(text, type, record);
    EXPECT_EQ("10.0.0.1", text);
    EXPECT_EQ(SARVO_E_IPV4, type);
}

TEST(LocalAddresses, UserNameAndUtf8) {
    passwd* pw = getpwuid(geteuid());
    ASSERT_NE(nullptr, pw);
    const std::wstring name = VKUtil::getUserNameOnWindows();
    EXPECT_EQ(std::string(pw->pw_name), VKUtil::wstringToUtf8(name));
    EXPECT_EQ("", VKUtil::wstringToUtf8(L""));
    EXPECT_EQ("Gr\xc3\xbc\xc3\x9f \xe4\xbc\x9a\xe8\xae\xae \xf0\x9f\x98\x80", VKUtil::wstringToUtf8(L"Gr\u00fc\u00df \u4f1a\u8bae \U0001F600"));
}
