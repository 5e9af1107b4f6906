// VKConfig.ini: the reader's exact rules, the defaults, the write-back of "default-bandwidth", and bad files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "brinx/base/base_func.h"
#include "plumet/Profile.h"
#include "testkit/tempdir.h"

namespace {

class VKConfig : public ::testing::Test {
protected:
    // Reading the settings writes "default-bandwidth" back into the support folder's file: under CTest each case
    // is a process of its own, and each gets a support folder of its own so parallel cases do not share that file.
    void SetUp() override {
        static velkaro::testkit::TempDir* home = [] {
            auto* dir = new velkaro::testkit::TempDir;
            setenv("HOME", dir->path().c_str(), 1);
            unsetenv("XDG_DATA_HOME");
            return dir;
        }();
        (void)home;
    }
    void Write(const std::string& bytes) {
        std::ofstream f(dir_.file("VKConfig.ini"), std::ios::binary);
        f << bytes;
    }
    int32_t Load() { return adapter_.LoadIniFileAt(dir_.file("VKConfig.ini")); }
    void Read(Profile& p) { p.ReadVKConfigIniFile(&adapter_); }

    velkaro::testkit::TempDir dir_;
    CIniFileAdapter adapter_;
};

}  // namespace

TEST_F(VKConfig, NoFileGivesTheDefaults) {
    EXPECT_EQ(-1, adapter_.LoadIniFileAt(dir_.file("missing.ini")));
    EXPECT_EQ(-1, adapter_.LoadIniFile(""));
    Profile p;
    Read(p);
    EXPECT_EQ("224.8.8.1", p.multicastIpv4Address);
    EXPECT_EQ("255.255.255.255", p.broadcastIpv4Address);
    EXPECT_EQ("ff16::1", p.multicastIpv6Address);
    EXPECT_EQ(13333, p.groupPort);
    EXPECT_EQ(100, p.searchMaxTerminalNum);
    EXPECT_EQ(3000, p.searchOverTime);
    EXPECT_EQ(0, p.multicastIpType);
    EXPECT_EQ(0, p.broadcastIpType);
    EXPECT_EQ(4999, p.tcpPort);
    EXPECT_EQ(443, p.httpsPort);
    EXPECT_EQ(4999, p.compatibleTcpPort);
    EXPECT_EQ(443, p.compatibleHttpsPort);
    EXPECT_EQ(4096, p.bandwidth);
    EXPECT_EQ("8544", p.yeltPort);
    EXPECT_EQ("", p.yeltUnicode);
    EXPECT_EQ(1, p.closeButtonAction);
    EXPECT_FALSE(p.hideWindowAfterShare);
    EXPECT_EQ(0, p.capturing.load());
}

TEST_F(VKConfig, ReaderRules) {
    Write("top=before any section\n"
          "# comment=1\n"
          "; comment=2\n"
          "[CONNECTION]\n"
          "group-port=1000\n"
          "group-port=2000\n"
          " tcp-port=7\n"
          "\t\thttps-port=8443\n"
          "compatible-tcp-port=14999\n"
          "compatible-https-port=10443\n"
          "search-over-time=soon\n"
          "multicast-ipv4-address =  239.1.1.1\n"
          "broadcast-ipv4-address=\t\t10.255.255.255\tcomment\n"
          "=novalue\n"
          "noequals\n"
          "[]\n"
          "default-bandwidth=-2048\r\n"
          "[YELT\n"
          "yelt-port=\n"
          "yelt-unicode=code with blanks \n"
          "[SYSTEM]\n"
          "hide-window-after-share=2\n"
          "close-button-action=+3x");
    ASSERT_EQ(0, Load());
    EXPECT_EQ("before any section", adapter_.getString("", "top", "x"));
    EXPECT_EQ(nullptr, adapter_.findItem("", "# comment"));
    Profile p;
    Read(p);
    EXPECT_EQ(1000, p.groupPort);                   // the first of duplicate keys
    EXPECT_EQ(4999, p.tcpPort);                     // a leading blank is part of the key
    EXPECT_EQ(8443, p.httpsPort);                   // leading tabs are skipped
    EXPECT_EQ(14999, p.compatibleTcpPort);
    EXPECT_EQ(10443, p.compatibleHttpsPort);
    EXPECT_EQ(0, p.searchOverTime);                 // not a number: 0, not the default
    EXPECT_EQ("224.8.8.1", p.multicastIpv4Address);  // the key ends in a blank
    EXPECT_EQ("  239.1.1.1", adapter_.getString("CONNECTION", "multicast-ipv4-address ", ""));
    EXPECT_EQ("10.255.255.255", p.broadcastIpv4Address);
    EXPECT_EQ(-2048, p.bandwidth);  // "[]" kept the section; CRLF ends the value
    EXPECT_EQ("8544", p.yeltPort);  // nothing after the equals sign
    EXPECT_EQ("code with blanks ", p.yeltUnicode);  // a section line without its bracket
    EXPECT_FALSE(p.hideWindowAfterShare);
    EXPECT_EQ(3, p.closeButtonAction);
    EXPECT_EQ("VKConfig.ini", p.fileName);
}

TEST_F(VKConfig, BadFilesNeverHangOrOverrun) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"binary", std::string("\x01\x02\xff\xfe[\x80]\x00=\x00\n", 11)},
        {"nul bytes", std::string("[CONNECTION]\ngroup-port=12\0" "99\ntcp-port=5\n", 42)},
        {"1 MB line", "[CONNECTION]\ngroup-port=" + std::string(1 << 20, '7') + "\ntcp-port=6\n"},
        {"long line then key", std::string(600, 'k') + "=v\n[CONNECTION]\nhttps-port=9\n"},
        {"no final newline", "[CONNECTION]\nhttps-port=10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        EXPECT_EQ(0, Load());
        Profile p;
        Read(p);
        if (std::string(c.name) == "nul bytes") {
            EXPECT_EQ(12, p.groupPort);
            EXPECT_EQ(5, p.tcpPort);
        }
        if (std::string(c.name) == "1 MB line") {
            EXPECT_EQ(6, p.tcpPort);  // the rest of the long line is dropped, the next line read
        }
        if (std::string(c.name) == "long line then key") {
            EXPECT_EQ(9, p.httpsPort);
        }
        if (std::string(c.name) == "no final newline") {
            EXPECT_EQ(10, p.httpsPort);
        }
    }
}

TEST_F(VKConfig, TheBandwidthIsWrittenBackToTheSupportFile) {
    // The support folder's file, as the client loads it.
    std::string support = brinx::getApplicationSupportPath().c_str();
    ASSERT_FALSE(support.empty());
    std::string mk = "mkdir -p '" + support + "'";
    ASSERT_EQ(0, std::system(mk.c_str()));
    std::string file = support + "/VKConfig.ini";
    {
        std::ofstream f(file);
        f << "[CONNECTION]\ndefault-bandwidth=2048\n";
    }
    CIniFileAdapter::LoadConfigFile();
    EXPECT_EQ(2048, gProfile.bandwidth);
    {
        std::ofstream f(file);
        f << "[CONNECTION]\ngroup-port=1\n";
    }
    CIniFileAdapter::LoadConfigFile();
    EXPECT_EQ(4096, gProfile.bandwidth);
    CIniFileAdapter reread;
    ASSERT_EQ(0, reread.LoadIniFile("VKConfig.ini"));
    EXPECT_EQ("4096", reread.getString("CONNECTION", "default-bandwidth", ""));
    // A section the file lacks is added; a file that is gone is made again.
    EXPECT_TRUE(gProfile.SaveConfgData("YELT", "yelt-port", "9000"));
    ASSERT_EQ(0, reread.LoadIniFile("VKConfig.ini"));
    EXPECT_EQ("9000", reread.getString("YELT", "yelt-port", ""));
    std::remove(file.c_str());
    EXPECT_TRUE(gProfile.SaveConfgData("YELT", "yelt-port", "9001"));
    ASSERT_EQ(0, reread.LoadIniFile("VKConfig.ini"));
    EXPECT_EQ("9001", reread.getString("YELT", "yelt-port", ""));
    EXPECT_NE(nullptr, g_mDataCaptureMutex);
}

TEST(VKConfigScan, Routines) {
    EXPECT_EQ(nullptr, CIniFileAdapter::skipWhite(nullptr));
    EXPECT_EQ(nullptr, CIniFileAdapter::findChar(nullptr, '='));
    EXPECT_EQ(nullptr, CIniFileAdapter::findWhite(nullptr));
    const char* text = "\t\r\n a=b\tc";
    EXPECT_EQ(text + 3, CIniFileAdapter::skipWhite(text));
    EXPECT_EQ(text + 5, CIniFileAdapter::findChar(text, '='));
    EXPECT_EQ(text + 7, CIniFileAdapter::findWhite(text + 3));
    EXPECT_EQ(text + 9, CIniFileAdapter::findChar(text, '#'));
}
