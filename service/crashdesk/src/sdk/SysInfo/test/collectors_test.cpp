// The display and network collectors against fake management objects and commands, and their Linux sources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "NetworkInfo.h"
#include "SysInfoLinux.h"
#include "SysInfoSelector.h"
#include "VideoInfo.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "fake_wmi.h"
#include "testkit/tempdir.h"

namespace {

using namespace sysinfo_test;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }

// A collector run into a fresh "system.txt" of a temp folder, with the shipped English texts.
class CollectorTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
    ReportRecord record;

    void SetUp() override {
        SetLangFilePath(wide(CRASHDESK_LANG_FILE));
        SetLanguage(L"en");
    }
    void TearDown() override {
        SetLangFilePath(L"");
        SetSysInfoCommandRunner(nullptr);
        SetCameraProvider(nullptr);
        SetWmiProvider(nullptr);
    }
    // Runs the collector; the file's text after the byte-order mark, as UTF-16LE bytes.
    std::string run(CSysInfo& collector, bool expected) {
        const std::string path = dir.file("system.txt");
        {
            SysInfoStream stream;
            EXPECT_TRUE(stream.Open(wide(path)));
            ProviderScope provider(services);
            EXPECT_EQ(collector.GetInformation(&stream, &record), expected);
        }
        const std::string bytes = readFile(path);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        return bytes.substr(2);
    }
};

using NetworkInfo = CollectorTest;

TEST_F(NetworkInfo, SectionFromTheCommands) {
    std::vector<std::wstring> commands;
    const struct {
        const char* name;
        std::wstring addr, route;
        std::u16string text;
    } cases[] = {
        {"lines ended CR CR LF and CR LF", L"1: eth0\r\r\n    inet 10.0.0.2/24\r\r\n", L"default via 10.0.0.1\r\n",
         u"1: eth0\r\n    inet 10.0.0.2/24\r\n\r\nRoutes\r\ndefault via 10.0.0.1\r\n"},
        {"plain LF", L"1: eth0\n", L"default via 10.0.0.1\n", u"1: eth0\r\n\r\nRoutes\r\ndefault via 10.0.0.1\r\n"},
        // A command that cannot be started gives nothing; its heading stays.
        {"ip missing", L"", L"", u"\r\nRoutes\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        SetSysInfoCommandRunner([&](const std::wstring& line) {
            commands.push_back(line);
            return line == L"ip addr" ? c.addr : line == L"ip route" ? c.route : L"?";
        });
        CNetWorkInfo collector;
        EXPECT_EQ(run(collector, true),
                  utf16(u"\r\n\r\n\r\nNetwork\r\n" + c.text +
                        u"\r\n\r\n\r\nPorts\r\nProtocol\t\t\tLocal address\t\t\tRemote address\t\t\tState\r\n\r\n"));
        EXPECT_EQ(commands, (std::vector<std::wstring>{L"ip addr", L"ip route"}));
    }
    // The query asks for IP-enabled adapters; finding none still writes the section.
    ASSERT_FALSE(services->queries.empty());
    EXPECT_EQ(services->queries.back(), L"SELECT * FROM Win32_NetworkAdapterConfiguration WHERE IPEnabled = 'TRUE'");
    EXPECT_EQ(record.VedioName, "");
}

TEST_F(NetworkInfo, NoSectionWithoutTheQuery) {
    SetSysInfoCommandRunner([](const std::wstring&) { return L"x\n"; });
    services->fail = true;
    CNetWorkInfo collector;
    EXPECT_EQ(run(collector, false), "");
    // No connection at all.
    SysInfoStream stream;
    ASSERT_TRUE(stream.Open(wide(dir.file("other.txt"))));
    EXPECT_FALSE(collector.GetInformation(&stream, &record));
    EXPECT_FALSE(collector.GetInformation(nullptr, &record));
    stream.Close();
    EXPECT_EQ(readFile(dir.file("other.txt")), "\xFF\xFE");
}

using VideoInfo = CollectorTest;

TEST_F(VideoInfo, AdapterBlocksAndCameras) {
    services->objects = {
        {{L"Name", text(L"Intel\u00AE UHD Graphics")},
         {L"AdapterCompatibility", text(L"Intel Corporation")},
         {L"Status", text(L"OK")},
         {L"DriverVersion", text(L"31.0.101")}},
        // Only "OK" exactly is open.
        {{L"Name", text(L"B")}, {L"Status", text(L"ok")}, {L"DriverVersion", text(L"2.0")}},
        // A null state gives no state line; a null driver version keeps the record's.
        {{L"Name", text(L"C\u2122")}, {L"Status", null()}, {L"DriverVersion", null()}},
    };
    SetCameraProvider([](std::vector<std::wstring>& names) {
        names = {L"Cam A", L"Cam \u4e2d"};
        return true;
    });
    CVideoInfo collector;
    EXPECT_EQ(run(collector, true),
              utf16(u"\r\n\r\n\r\nDisplay adapters and cameras\r\n\r\n"
                    u"Display adapter: Intel(R) UHD Graphics\r\nManufacturer: Intel Corporation\r\nState: enabled\r\n"
                    u"Driver version: 31.0.101\r\n\r\n"
                    u"Display adapter: B\r\nState: disabled\r\nDriver version: 2.0\r\n\r\n"
                    u"Display adapter: C(TM)\r\nDriver version: \r\n\r\n"
                    u"Camera: Cam A\r\nCamera: Cam \u4e2d\r\n"));
    EXPECT_EQ(services->queries, (std::vector<std::wstring>{L"SELECT * FROM Win32_VideoController"}));
    EXPECT_EQ(record.VedioType, "Vedio");
    EXPECT_EQ(record.VedioName, "C\u2122");
    EXPECT_EQ(record.VedioDriverVer, "2.0");
}

TEST_F(VideoInfo, CamerasMissingOrUnlisted) {
    services->objects = {{{L"Name", text(L"A")}}};
    const std::u16string adapter = u"\r\n\r\n\r\nDisplay adapters and cameras\r\n\r\nDisplay adapter: A\r\n\r\n";
    // No cameras: no lines. No device list: no lines either, the adapters stay.
    SetCameraProvider([](std::vector<std::wstring>& names) {
        names.clear();
        return true;
    });
    CVideoInfo collector;
    EXPECT_EQ(run(collector, true), utf16(adapter));
    SetCameraProvider([](std::vector<std::wstring>&) { return false; });
    EXPECT_EQ(run(collector, true), utf16(adapter));
    SetCameraProvider(nullptr);
    EXPECT_EQ(run(collector, true), utf16(adapter));
    // A 10 KB name is taken whole.
    services->objects = {{{L"Name", text(std::wstring(10240, L'x'))}}};
    EXPECT_EQ(run(collector, true).size(), utf16(adapter).size() - 2 + 10240 * 2);
    EXPECT_EQ(record.VedioName, std::string(10240, 'x'));
}

TEST_F(VideoInfo, NothingWithoutTheQuery) {
    services->fail = true;
    CVideoInfo collector;
    EXPECT_EQ(run(collector, false), "");
    EXPECT_EQ(record.VedioType, "");
}

// A /sys tree and PCI id list of our own.
class LinuxSources : public ::testing::Test {
protected:
    TempDir dir;
    void add(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        ASSERT_TRUE(writeFile(dir.file(name), content));
    }
    void SetUp() override {
        add("sys/bus/pci/drivers/i915/bind", "");
        add("sys/class/drm/card1/device/vendor", "0x8086\n");
        add("sys/class/drm/card1/device/device", "0x46a6\n");
        std::filesystem::create_directory_symlink(dir.file("sys/bus/pci/drivers/i915"),
                                                  dir.file("sys/class/drm/card1/device/driver"));
        add("sys/module/i915/version", "1.6.0\n");
        add("sys/class/drm/card1-HDMI-A-1/status", "connected\n");
        add("sys/class/drm/card0/device/vendor", "0x1af4\n");
        add("sys/class/drm/card0/device/device", "0x1050\n");
        add("sys/class/drm/version", "drm 1.1.0\n");
        add("usr/share/misc/pci.ids",
            "# ids\n1af4  Red Hat, Inc.\n\t1000  Virtio network device\n8086  Intel Corporation\n"
            "\t46a5  Other\n\t46a6  Alder Lake-P GT2 [Iris Xe Graphics]\n\t\t1028 0b19  Sub\n");
        add("sys/class/video4linux/video0/name", "Integrated Camera: Integrated C\n");
        add("sys/class/video4linux/video0/index", "0\n");
        add("sys/class/video4linux/video1/name", "Integrated Camera: Integrated C\n");
        add("sys/class/video4linux/video1/index", "1\n");
        add("sys/class/video4linux/video10/name", "USB \xe4\xb8\xad\n");
    }
};

TEST_F(LinuxSources, CardsFromDrm) {
    LinuxWmiServices services(dir.path());
    std::vector<std::unique_ptr<IWmiObject>> cards;
    ASSERT_TRUE(services.Execute(L"SELECT * FROM Win32_VideoController", cards));
    ASSERT_EQ(cards.size(), 2u);
    const struct {
        size_t card;
        const wchar_t* property;
        WmiValue::Type type;
        const wchar_t* value;
    } cases[] = {
        // card0: ids the list knows only the vendor of, no driver bound.
        {0, L"Name", WmiValue::String, L"PCI 1af4:1050"},
        {0, L"AdapterCompatibility", WmiValue::String, L"Red Hat, Inc."},
        {0, L"Status", WmiValue::String, L"No driver"},
        {0, L"DriverVersion", WmiValue::Null, L""},
        {1, L"Name", WmiValue::String, L"Alder Lake-P GT2 [Iris Xe Graphics]"},
        {1, L"AdapterCompatibility", WmiValue::String, L"Intel Corporation"},
        {1, L"Status", WmiValue::String, L"OK"},
        {1, L"DriverVersion", WmiValue::String, L"i915 1.6.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(c.property));
        WmiValue value;
        EXPECT_EQ(cards[c.card]->Get(c.property, value), c.type != WmiValue::Null);
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.text, c.value);
    }
    // Another class is a failed query.
    EXPECT_FALSE(services.Execute(L"SELECT * FROM Win32_Nothing", cards));
    EXPECT_TRUE(cards.empty());
}

TEST_F(LinuxSources, CamerasFromVideo4Linux) {
    std::vector<std::wstring> names = {L"old"};
    EXPECT_TRUE(LinuxCameraNames(names, dir.path()));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Integrated Camera: Integrated C", L"USB \u4e2d"}));
    EXPECT_TRUE(LinuxCameraNames(names, dir.file("nothing")));
    EXPECT_TRUE(names.empty());
}

// The real sources of this machine: every switched-on section that has a collector is there, and nothing hangs.
TEST(SysInfoOnLinux, ReportWithAllSwitchesOn) {
    TempDir dir;
    SetLangFilePath(wide(CRASHDESK_LANG_FILE));
    SetLanguage(L"en");
    InstallLinuxSysInfo();
    ASSERT_TRUE(writeFile(dir.file("c.ini"),
                          "[SYSINFOSWITCH]\r\nos=1\r\naudio=1\r\nvideo=1\r\nieinfo=1\r\nnetwork=1\r\n"));
    CCrashdeskConfigs settings;
    settings.Load(wide(dir.file("c.ini")));
    ReportRecord record;
    EXPECT_TRUE(CollectInfo(wide(dir.file("system.txt")), &settings, &record));
    SetSysInfoCollectors({});
    SetWmiProvider(nullptr);
    SetCameraProvider(nullptr);
    SetLangFilePath(L"");
    const std::string bytes = readFile(dir.file("system.txt"));
    ASSERT_GE(bytes.size(), 2u);
    const std::string text = bytes.substr(2);
    const size_t video = text.find(utf16(u"\r\n\r\n\r\nDisplay adapters and cameras\r\n\r\n"));
    const size_t network = text.find(utf16(u"\r\n\r\n\r\nNetwork\r\n"));
    ASSERT_NE(video, std::string::npos);
    ASSERT_NE(network, std::string::npos);
    EXPECT_LT(video, network);
    EXPECT_NE(text.find(utf16(u"\r\nRoutes\r\n")), std::string::npos);
    const std::string ports = utf16(u"Ports\r\nProtocol\t\t\tLocal address\t\t\tRemote address\t\t\tState\r\n\r\n");
    ASSERT_GE(text.size(), ports.size());
    EXPECT_EQ(text.substr(text.size() - ports.size()), ports);
    // Where the drm class exists, its cards fill the record.
    if (std::filesystem::exists("/sys/class/drm/card0")) {
        EXPECT_EQ(record.VedioType, "Vedio");
    }
}

}  // namespace
