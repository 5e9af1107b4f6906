// The display and network collectors against fake management objects and commands, and their Linux sources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AudioInfo.h"
#include "IEInfo.h"
#include "NetworkInfo.h"
#include "OSInfo.h"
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
        SetOsSummaryProvider(nullptr);
        SetCpuNameProvider(nullptr);
        SetAudioVolumes(nullptr);
        SetAudioDriverVersionProvider(nullptr);
        SetBrowserSettings(nullptr);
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

const wchar_t kEnglishSummary[] =
    L"\r\nHost Name:                 ROOM-PC\r\nOS Name:                   Example OS 11 Pro\r\n"
    L"OS Version:                10.0.22631 N/A Build 22631\r\nOS Manufacturer:           Example Corp\r\n"
    L"System Manufacturer:       Maker\r\nSystem Model:              Model 7\r\nSystem Type:               x64-based PC\r\n"
    L"Processor(s):              1 Processor(s) Installed.\r\n                           [01]: Family 6\r\n"
    L"BIOS Version:              Maker 1.2.3, 1/2/2024\r\nBoot Device:               \\Device\\HarddiskVolume1\r\n"
    L"Domain:                    WORKGROUP\r\nHotfix(s):                 3 Hotfix(s) Installed.\r\n"
    L"                           [01]: KB1\r\nNetwork Card(s):           1 NIC(s) Installed.\r\n";

TEST(OsSummary, ValueByLabel) {
    const std::wstring chinese =
        L"主机名:           PC-1\n"
        L"OS 名称:          Example OS 11 专业版\n"
        L"OS 版本:          10.0.22631 暂缺 Build 22631\n"
        L"BIOS 版本:        Maker 1.2.3\n"
        L"OS Version:       English words\n"
        L"处理器:           安装了 1 个处理器。\n                  [01]: Family 6\n"
        L"域:\tWORKGROUP\n";
    const struct {
        const wchar_t* text;
        const wchar_t* chinese;
        const wchar_t* english;
        const wchar_t* value;
    } cases[] = {
        {kEnglishSummary, L"主机名:", L"Host Name:", L"ROOM-PC"},
        // The first occurrence, even inside another label.
        {kEnglishSummary, L"OS 版本:", L"OS Version:", L"10.0.22631 N/A Build 22631"},
        {L"BIOS Version: B1\nOS Version: V1\n", L"OS 版本:", L"OS Version:", L"B1"},
        {kEnglishSummary, L"处理器:", L"Processor(s):", L"1 Processor(s) Installed."},
        {kEnglishSummary, L"域:", L"Domain:", L"WORKGROUP"},
        // The Chinese label first, though English words appear.
        {chinese.c_str(), L"OS 版本:", L"OS Version:", L"10.0.22631 暂缺 Build 22631"},
        {chinese.c_str(), L"处理器:", L"Processor(s):", L"安装了 1 个处理器。"},
        // Only spaces are skipped.
        {chinese.c_str(), L"域:", L"Domain:", L"\tWORKGROUP"},
        {chinese.c_str(), L"系统型号:", L"System Model:", L""},
        // No line end after the value, or nothing after the colon.
        {L"Domain: X", L"域:", L"Domain:", L""},
        {L"Domain:", L"域:", L"Domain:", L""},
        {L"Domain:   \nHost Name: H\n", L"域:", L"Domain:", L""},
        {L"", L"域:", L"Domain:", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(c.english) + " in " + Vexalo::FString::WideToUtf8(c.text).substr(0, 40));
        EXPECT_EQ(COsInfo::GetValueByLabel(c.text, c.chinese, c.english), c.value);
    }
    const struct {
        const wchar_t* text;
        const wchar_t* kept;
    } cuts[] = {
        {L"A\nHotfix(s): 1\nB\n", L"A\n"},
        {L"A\n修补程序: 1\nHotfix(s):\n", L"A\n"},
        {L"A\nHotfix(s): x 修补程序: 1\n", L"A\nHotfix(s): x "},
        {L"A\nB\n", L"A\nB\n"},
    };
    for (const auto& c : cuts) {
        std::wstring text = c.text;
        COsInfo::CutHotfixSection(text, L"修补程序:", L"Hotfix(s):");
        EXPECT_EQ(text, c.kept);
    }
}

using OsInfo = CollectorTest;

TEST_F(OsInfo, SummaryOn) {
    services->classes[L"Win32_OperatingSystem"] = {{{L"Caption", text(L"Example OS")},
                                                    {L"Manufacturer", text(L"Example Corp")},
                                                    {L"OSLanguage", {WmiValue::Int32, L"", 2052}},
                                                    {L"SizeStoredInPagingFiles", text(L"4194304")},
                                                    {L"FreeSpaceInPagingFiles", text(L"3072001")}}};
    std::vector<Properties> eight;
    for (int i = 0; i < 8; ++i) eight.push_back({{L"LoadPercentage", {WmiValue::Int32, L"", i * 10}}});
    services->classes[L"Win32_Processor"] = eight;
    SetOsSummaryProvider([] { return std::wstring(kEnglishSummary); });
    SetCpuNameProvider([](std::vector<std::wstring>& names) {
        names = {L"never"};
        return true;
    });
    COsInfo collector;
    collector.m_bSysInfoCmd = true;
    std::u16string loads;
    for (int i = 0; i < 8; ++i) loads += u"Processor load: " + std::u16string(1, u'0' + i) + (i ? u"0" : u"") + u"%\r\n";
    EXPECT_EQ(run(collector, true),
              utf16(u"Operating system\r\n\r\nHost Name:                 ROOM-PC\r\nOS Name:                   Example OS 11 Pro\r\n"
                    u"OS Version:                10.0.22631 N/A Build 22631\r\nOS Manufacturer:           Example Corp\r\n"
                    u"System Manufacturer:       Maker\r\nSystem Model:              Model 7\r\n"
                    u"System Type:               x64-based PC\r\n"
                    u"Processor(s):              1 Processor(s) Installed.\r\n                           [01]: Family 6\r\n"
                    u"BIOS Version:              Maker 1.2.3, 1/2/2024\r\nBoot Device:               \\Device\\HarddiskVolume1\r\n"
                    u"Domain:                    WORKGROUP\r\n"
                    u"Language: 2052\r\nMemory: 1095M / 4096M\r\n") +
                  utf16(loads));
    const std::pair<std::string ReportRecord::*, const char*> fields[] = {
        {&ReportRecord::TerminalInfoName, "ROOM-PC"},
        {&ReportRecord::OSName, "Example OS 11 Pro"},
        {&ReportRecord::OSVersion, "10.0.22631 N/A Build 22631"},
        {&ReportRecord::OSPublisher, "Example Corp"},
        {&ReportRecord::OSStartupDevice, "\\Device\\HarddiskVolume1"},
        {&ReportRecord::SystemType, "x64-based PC"},
        {&ReportRecord::SystemMaker, "Maker"},
        {&ReportRecord::SystemModule, "Model 7"},
        {&ReportRecord::SystemProcessor, "1 Processor(s) Installed."},
        {&ReportRecord::SystemBIOS, "Maker 1.2.3, 1/2/2024"},
        {&ReportRecord::OSDomain, "WORKGROUP"},
    };
    for (const auto& f : fields) EXPECT_EQ(record.*f.first, f.second);
    EXPECT_EQ(record.Browser, "");
}

TEST_F(OsInfo, SummaryOffAndPagingFile) {
    SetOsSummaryProvider([] { return std::wstring(kEnglishSummary); });
    services->classes[L"Win32_Processor"] = {};
    const struct {
        Properties system;
        const char16_t* memory;
    } cases[] = {
        {{{L"SizeStoredInPagingFiles", text(L"0")}, {L"FreeSpaceInPagingFiles", text(L"0")}}, u"0M / 0M"},
        {{{L"SizeStoredInPagingFiles", text(L"1")}, {L"FreeSpaceInPagingFiles", text(L"0")}}, u"1M / 1M"},
        {{{L"SizeStoredInPagingFiles", text(L"1024")}, {L"FreeSpaceInPagingFiles", text(L"1")}}, u"0M / 1M"},
        {{{L"SizeStoredInPagingFiles", text(L"1025")}, {L"FreeSpaceInPagingFiles", text(L"1024")}}, u"1M / 2M"},
        // Beyond 32 bits (3 TB).
        {{{L"SizeStoredInPagingFiles", text(L"3221225472")}, {L"FreeSpaceInPagingFiles", text(L"1048576")}},
         u"3144704M / 3145728M"},
        // Missing, null, numbers not given as text, and text that is no number.
        {{}, u"M / M"},
        {{{L"SizeStoredInPagingFiles", text(L"2048")}}, u"M / 2M"},
        {{{L"FreeSpaceInPagingFiles", text(L"2048")}, {L"SizeStoredInPagingFiles", null()}}, u"-2M / M"},
        {{{L"SizeStoredInPagingFiles", {WmiValue::Int32, L"", 2048}}, {L"FreeSpaceInPagingFiles", text(L"x")}},
         u"0M / M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(std::wstring(c.memory, c.memory + std::char_traits<char16_t>::length(c.memory))));
        Properties system = c.system;
        system[L"Caption"] = text(L"Example® OS");
        system[L"CSDVersion"] = null();
        system[L"Manufacturer"] = text(std::wstring(10240, L'm'));
        services->classes[L"Win32_OperatingSystem"] = {system};
        SetCpuNameProvider([](std::vector<std::wstring>& names) {
            names.assign(8, L"CPU™ @ 2 GHz");
            return true;
        });
        COsInfo collector;
        collector.m_bSysInfoCmd = false;
        std::u16string cpus;
        for (int i = 0; i < 8; ++i) cpus += u"CPU™ @ 2 GHz\r\n";
        std::u16string maker(10240, u'm');
        EXPECT_EQ(run(collector, true), utf16(u"Operating system\r\nName: Example(R) OS\r\n \r\nPublisher: " + maker +
                                              u"\r\nProcessor:\r\n" + cpus + u"Memory: " + c.memory + u"\r\n"));
    }
    EXPECT_EQ(record.OSName, "");
}

TEST_F(OsInfo, Failures) {
    COsInfo collector;
    // No summary, no processor names, no processor query: the rest stays.
    services->classes[L"Win32_OperatingSystem"] = {{{L"OSLanguage", text(L"en_US.UTF-8")}}};
    services->failing = {L"Win32_Processor"};
    collector.m_bSysInfoCmd = true;
    EXPECT_EQ(run(collector, true), utf16(u"Operating system\r\nLanguage: en_US.UTF-8\r\nMemory: M / M\r\n"));
    collector.m_bSysInfoCmd = false;
    EXPECT_EQ(run(collector, true),
              utf16(u"Operating system\r\nProcessor:\r\nLanguage: en_US.UTF-8\r\nMemory: M / M\r\n"));
    // No operating-system query: the heading and the summary only.
    SetOsSummaryProvider([] { return std::wstring(L"Host Name: H\nHotfix(s): 1\n"); });
    services->failing = {L"Win32_OperatingSystem"};
    collector.m_bSysInfoCmd = true;
    EXPECT_EQ(run(collector, false), utf16(u"Operating system\r\nHost Name: H\r\n"));
    EXPECT_EQ(record.TerminalInfoName, "H");
    services->fail = true;
    EXPECT_EQ(run(collector, false), utf16(u"Operating system\r\nHost Name: H\r\n"));
}

// Volumes the audio tests set.
class FakeVolumes : public IAudioVolumes {
public:
    bool versionOk = true;
    uint32_t major = 10, minor = 0;
    bool endpointsOk = true;
    std::vector<AudioEndpoint> endpoints;
    std::vector<MixerDevice> mixers;
    bool GetVersion(uint32_t& ma, uint32_t& mi) override {
        ma = major;
        mi = minor;
        return versionOk;
    }
    bool GetEndpoints(std::vector<AudioEndpoint>& out) override {
        out = endpoints;
        return endpointsOk;
    }
    std::vector<MixerDevice> GetMixers() override { return mixers; }
};

MixerLine mixerLine(int32_t minimum, int32_t maximum, uint32_t value, uint32_t mute) {
    MixerLine line;
    line.found = true;
    line.volume = {true, minimum, maximum, value};
    line.mute = {true, 0, 1, mute};
    return line;
}

AudioEndpoint endpoint(uint32_t formFactor, uint32_t step, uint32_t count, bool mute) {
    AudioEndpoint e;
    e.formFactorKnown = true;
    e.formFactor = formFactor;
    e.volumeOk = e.muteOk = true;
    e.step = step;
    e.stepCount = count;
    e.mute = mute;
    return e;
}

class AudioInfo : public CollectorTest {
protected:
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    std::map<std::wstring, std::pair<AudioDriverLookup, std::wstring>> drivers;
    const std::u16string heading = u"\r\n\r\n\r\nAudio devices\r\n\r\n";
    void SetUp() override {
        CollectorTest::SetUp();
        SetAudioVolumes([this] { return volumes; });
        SetAudioDriverVersionProvider([this](const std::wstring& name, std::wstring& version) {
            auto it = drivers.find(name);
            if (it == drivers.end()) return AudioDriverLookup::NotFound;
            version = it->second.second;
            return it->second.first;
        });
    }
};

TEST_F(AudioInfo, DevicesThenMixerVolumes) {
    services->objects = {
        {{L"Name", text(L"Speakers\u00AE")}, {L"Manufacturer", text(L"Maker")}, {L"StatusInfo", {WmiValue::Int32, L"", 3}}},
        {{L"Name", text(L"USB")}, {L"StatusInfo", {WmiValue::Int32, L"", 2}}},
    };
    drivers[L"Speakers\u00AE"] = {AudioDriverLookup::Found, L"6.1.0"};
    MixerDevice first;
    first.opened = true;
    first.speaker = mixerLine(0, 65535, 32768, 0);
    first.microphone = mixerLine(0, 100, 30, 1);
    MixerDevice closed;
    MixerDevice third;
    third.opened = true;
    third.microphone = mixerLine(-100, 100, 100, 0);
    MixerDevice unreadable;
    unreadable.opened = true;
    unreadable.speaker = mixerLine(0, 10, 5, 0);
    unreadable.speaker.mute.ok = false;
    volumes->mixers = {first, closed, third, unreadable};
    const std::u16string devices =
        u"Name: Speakers(R)\r\nManufacturer: Maker\r\nState: enabled\r\nDriver version: 6.1.0\r\n\r\n"
        u"Name: USB\r\nState: disabled\r\n";
    // Any version but 6.0 and 6.1 takes the mixers: every speaker block first, then every microphone block.
    for (const auto& version : {std::pair<uint32_t, uint32_t>{5, 1}, {6, 2}, {10, 0}}) {
        SCOPED_TRACE(version.first * 10 + version.second);
        volumes->major = version.first;
        volumes->minor = version.second;
        CAuioInfo collector;
        EXPECT_EQ(run(collector, true), utf16(heading + devices +
                                              u"Speaker volume: 50\r\nSpeaker muted: No\r\n\r\n"
                                              u"Microphone volume: 30\r\nMicrophone muted: Yes\r\n\r\n"
                                              u"Microphone volume: 100\r\nMicrophone muted: No\r\n\r\n"));
        // The second device's driver is not found: the record keeps the first one's version.
        EXPECT_EQ(record.AudioType, "Audio");
        EXPECT_EQ(record.AudioName, "USB");
        EXPECT_EQ(record.AudioDriverVer, "6.1.0");
    }
    // A driver without a version empties it.
    drivers[L"USB"] = {AudioDriverLookup::NoVersion, L""};
    volumes->mixers.clear();
    CAuioInfo collector;
    EXPECT_EQ(run(collector, true), utf16(heading + devices + u"\r\n"));
    EXPECT_EQ(record.AudioDriverVer, "");
    // No version: no volumes.
    volumes->versionOk = false;
    volumes->mixers = {first};
    EXPECT_EQ(run(collector, true), utf16(heading + devices + u"\r\n"));
}

TEST_F(AudioInfo, EndPointVolumes) {
    volumes->major = 6;
    volumes->minor = 1;
    AudioEndpoint unknown = endpoint(1, 1, 2, false);
    unknown.formFactorKnown = false;
    AudioEndpoint noVolume = endpoint(1, 1, 2, false);
    noVolume.volumeOk = false;
    volumes->endpoints = {endpoint(1, 25, 51, false), endpoint(3, 1, 2, false), endpoint(4, 50, 51, true), unknown,
                          noVolume, endpoint(1, 1, 1, true), endpoint(4, 0, 0, false)};
    volumes->mixers = {MixerDevice{true, mixerLine(0, 1, 1, 0), {}}};
    CAuioInfo collector;
    EXPECT_EQ(run(collector, true), utf16(heading + u"Speaker volume: 50\r\nSpeaker muted: No\r\n\r\n"
                                                    u"Microphone volume: 100\r\nMicrophone muted: Yes\r\n\r\n"
                                                    u"Speaker volume: 100\r\nSpeaker muted: Yes\r\n\r\n"
                                                    u"Microphone volume: 0\r\nMicrophone muted: No\r\n\r\n"));
    EXPECT_EQ(record.AudioType, "");
    // The end points cannot be listed, or there are none: the collector fails, what was written stays.
    volumes->major = 6;
    volumes->minor = 0;
    volumes->endpoints.clear();
    EXPECT_EQ(run(collector, false), utf16(heading));
    volumes->endpointsOk = false;
    EXPECT_EQ(run(collector, false), utf16(heading));
}

TEST_F(AudioInfo, StateAndFailures) {
    const struct {
        WmiValue status;
        const char16_t* line;
    } cases[] = {
        {{WmiValue::Int32, L"", 3}, u"State: enabled\r\n"},
        {{WmiValue::Int32, L"", 65539}, u"State: enabled\r\n"},  // as a 16-bit number
        {{WmiValue::Int32, L"", 0}, u"State: disabled\r\n"},
        {text(L"3"), u"State: enabled\r\n"},
        {text(L"x"), u"State: disabled\r\n"},
        {null(), u"State: disabled\r\n"},
    };
    for (const auto& c : cases) {
        services->objects = {{{L"StatusInfo", c.status}}};
        CAuioInfo collector;
        EXPECT_EQ(run(collector, true), utf16(heading + c.line));
        EXPECT_EQ(record.AudioName, "");
    }
    services->objects = {{}};
    CAuioInfo collector;
    EXPECT_EQ(run(collector, true), utf16(heading));
    // No sound card at all.
    services->objects.clear();
    EXPECT_EQ(run(collector, true), utf16(heading));
    services->fail = true;
    EXPECT_EQ(run(collector, false), "");
}

// A browser settings tree the tests fill; a part whose flag is false cannot be opened.
class FakeBrowser : public IBrowserSettings {
public:
    bool settingsOk = true, helpersOk = true, extensionsOk = true, toolbarsOk = true;
    std::vector<BrowserValue> settings;
    std::vector<std::wstring> helpers, toolbars;
    std::vector<std::pair<std::wstring, std::vector<BrowserValue>>> extensions;
    std::map<std::wstring, std::wstring> classes;  // without an entry: no class key; "-": no default value
    bool InternetSettings(std::vector<BrowserValue>& out) override {
        out = settings;
        return settingsOk;
    }
    bool HelperObjects(std::vector<std::wstring>& out) override {
        out = helpers;
        return helpersOk;
    }
    bool Extensions(std::vector<std::wstring>& out) override {
        out.clear();
        for (const auto& e : extensions) out.push_back(e.first);
        return extensionsOk;
    }
    bool ExtensionValues(const std::wstring& key, std::vector<BrowserValue>& out) override {
        for (const auto& e : extensions)
            if (e.first == key) out = e.second;
        return key != L"unopenable";
    }
    bool Toolbars(std::vector<std::wstring>& out) override {
        out = toolbars;
        return toolbarsOk;
    }
    bool ClassName(const std::wstring& classId, bool& hasName, std::wstring& name) override {
        auto it = classes.find(classId);
        if (it == classes.end()) return false;
        hasName = it->second != L"-";
        name = hasName ? it->second : L"";
        return true;
    }
};

BrowserValue textValue(const wchar_t* name, const std::wstring& value) { return {name, false, value, 0}; }
BrowserValue numberValue(const wchar_t* name, uint32_t value) { return {name, true, L"", value}; }

class BrowserInfo : public CollectorTest {
protected:
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    const std::u16string heading = u"\r\n\r\nBrowser settings\r\n\r\n";
    void SetUp() override {
        CollectorTest::SetUp();
        SetBrowserSettings([this] { return browser; });
    }
};

TEST_F(BrowserInfo, AllFourParts) {
    browser->settings = {numberValue(L"EnableHttp1_1", 1), textValue(L"User Agent", L"Mozilla/4.0 (compatible)"),
                         textValue(L"ProxyOverride", L"a;b\r\n<local>"), numberValue(L"ProxyEnable", 0),
                         textValue(L"ProxyServer", L"p:8080"), textValue(L"user agent", L"ignored"),
                         numberValue(L"Other", 7)};
    browser->helpers = {L"{A}", L"{B}", L"{C}"};
    browser->classes = {{L"{A}", L"Helper A"}, {L"{B}", L"-"}, {L"{C}", L"Helper C"},
                        {L"{T1}", L"&Links"}, {L"{T2}", L"A&&B"}, {L"{T3}", L"-"}, {L"{T4}", L"Plain"}};
    browser->extensions = {{L"e1", {textValue(L"MenuText", L"Menu1"), textValue(L"ButtonText", L"B1")}},
                           {L"e2", {textValue(L"Icon", L"x"), textValue(L"ButtonText", L"B2"), textValue(L"MenuText", L"M2")}},
                           {L"e3", {}}};
    browser->toolbars = {L"{T1}", L"{T2}", L"{T3}", L"{T4}"};
    CIEInfo collector;
    EXPECT_EQ(run(collector, true),
              utf16(heading +
                    u"HTTP 1.1: on\r\nUser agent: Mozilla/4.0 (compatible)\r\nProxy exceptions: a;b\r\n<local>\r\n"
                    u"Proxy: off\r\nProxy server: p:8080\r\n\r\n"
                    u"Browser helper objects:\r\nHelper A\r\nHelper C\r\n\r\n"
                    u"Browser extensions:\r\nMenu1\r\nB2\r\n\r\n"
                    u"Toolbars:\r\nLinks\r\nA&B\r\nPlain\r\n"));
    EXPECT_EQ(record.Browser, "Mozilla/4.0 (compatible)");
}

TEST_F(BrowserInfo, PartsFailSeparately) {
    browser->settings = {numberValue(L"ProxyEnable", 1)};
    // A missing class key ends its list; an extension key that cannot be opened ends the extensions.
    browser->helpers = {L"{A}", L"{missing}", L"{C}"};
    browser->classes = {{L"{A}", L"Helper A"}, {L"{C}", L"Helper C"}};
    browser->extensions = {{L"e1", {textValue(L"ButtonText", L"B1")}}, {L"unopenable", {}}, {L"e3", {}}};
    browser->toolbars = {L"{missing}"};
    record.Browser = "old";
    CIEInfo collector;
    EXPECT_EQ(run(collector, true), utf16(heading + u"Proxy: on\r\n\r\nBrowser helper objects:\r\nHelper A\r\n"
                                                    u"Browser extensions:\r\nB1\r\nToolbars:\r\n"));
    EXPECT_EQ(record.Browser, "");
    // The local-machine keys cannot be opened: headings only, the first part still counts.
    browser->helpersOk = browser->extensionsOk = browser->toolbarsOk = false;
    EXPECT_EQ(run(collector, true), utf16(heading + u"Proxy: on\r\n\r\nBrowser helper objects:\r\n"
                                                    u"Browser extensions:\r\nToolbars:\r\n"));
    browser->settingsOk = false;
    EXPECT_EQ(run(collector, false),
              utf16(heading + u"Browser helper objects:\r\nBrowser extensions:\r\nToolbars:\r\n"));
    EXPECT_FALSE(collector.GetInformation(nullptr, &record));
}

TEST_F(BrowserInfo, ProxyFromTheEnvironment) {
    SetBrowserSettings([] { return std::make_shared<LinuxBrowserSettings>(); });
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"};
    std::map<std::string, std::string> saved;
    for (const char* name : names) {
        if (const char* value = std::getenv(name)) saved[name] = value;
        unsetenv(name);
    }
    const std::u16string lists = u"Browser helper objects:\r\n\r\nBrowser extensions:\r\n\r\nToolbars:\r\n";
    CIEInfo collector;
    EXPECT_EQ(run(collector, true), utf16(heading + u"Proxy: off\r\n\r\n" + lists));
    // Credentials in the address are not written.
    setenv("http_proxy", "http://user:secret@proxy.lan:3128/", 1);
    setenv("no_proxy", "localhost,.lan", 1);
    EXPECT_EQ(run(collector, true), utf16(heading + u"Proxy: on\r\nProxy server: http://proxy.lan:3128/\r\n"
                                                    u"Proxy exceptions: localhost,.lan\r\n\r\n" + lists));
    setenv("HTTPS_PROXY", "proxy2:8080", 1);
    EXPECT_EQ(run(collector, true), utf16(heading + u"Proxy: on\r\nProxy server: proxy2:8080\r\n"
                                                    u"Proxy exceptions: localhost,.lan\r\n\r\n" + lists));
    EXPECT_EQ(record.Browser, "");
    for (const char* name : names) unsetenv(name);
    for (const auto& s : saved) setenv(s.first.c_str(), s.second.c_str(), 1);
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

TEST_F(LinuxSources, SystemAndProcessors) {
    add("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION='12'\n");
    add("proc/meminfo", "MemTotal:       16318480 kB\nSwapTotal:       4194304 kB\nSwapFree:        3072001 kB\n");
    std::string cpuinfo;
    for (int i = 0; i < 8; ++i)
        cpuinfo += "processor\t: " + std::to_string(i) + "\nmodel name\t: Example\xC2\xAE CPU " + std::to_string(i) + "\n\n";
    add("proc/cpuinfo", cpuinfo);
    add("proc/stat", "cpu  10 0 10 80 0 0 0 0 0 0\ncpu0 5 0 5 40 0\ncpu1 5 0 5 40 0\nintr 1\n");
    add("sys/class/dmi/id/sys_vendor", "Maker\n");
    add("sys/class/dmi/id/bios_version", "1.2.3\n");
    LinuxWmiServices services(dir.path());
    std::vector<std::unique_ptr<IWmiObject>> objects;
    ASSERT_TRUE(services.Execute(L"SELECT * FROM Win32_OperatingSystem", objects));
    ASSERT_EQ(objects.size(), 1u);
    WmiValue value;
    const std::pair<const wchar_t*, const wchar_t*> properties[] = {
        {L"Caption", L"Debian GNU/Linux 12 (bookworm)"},
        {L"Manufacturer", L"Debian GNU/Linux"},
        {L"SizeStoredInPagingFiles", L"4194304"},
        {L"FreeSpaceInPagingFiles", L"3072001"},
    };
    for (const auto& p : properties) {
        ASSERT_TRUE(objects[0]->Get(p.first, value));
        EXPECT_EQ(value.text, p.second);
    }
    ASSERT_TRUE(services.Execute(L"SELECT * FROM Win32_Processor", objects));
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_TRUE(objects[1]->Get(L"LoadPercentage", value));
    EXPECT_EQ(value.type, WmiValue::Int32);
    std::vector<std::wstring> cpus;
    ASSERT_TRUE(LinuxCpuNames(cpus, dir.path()));
    ASSERT_EQ(cpus.size(), 8u);
    EXPECT_EQ(cpus[7], L"Example\u00AE CPU 7");
    EXPECT_FALSE(LinuxCpuNames(cpus, dir.file("nothing")));
    // The summary reads back through the collector's own label rules.
    const std::wstring summary = LinuxSystemSummary(dir.path());
    EXPECT_EQ(COsInfo::GetValueByLabel(summary, L"OS 名称:", L"OS Name:"), L"Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(COsInfo::GetValueByLabel(summary, L"OS 制造商:", L"OS Manufacturer:"), L"Debian GNU/Linux");
    EXPECT_EQ(COsInfo::GetValueByLabel(summary, L"系统制造商:", L"System Manufacturer:"), L"Maker");
    EXPECT_EQ(COsInfo::GetValueByLabel(summary, L"处理器:", L"Processor(s):"), L"8 Processor(s) Installed.");
    EXPECT_EQ(COsInfo::GetValueByLabel(summary, L"BIOS 版本:", L"BIOS Version:"), L"1.2.3");
    EXPECT_NE(summary.find(L"[08]: Example\u00AE CPU 7\r\n"), std::wstring::npos);
    EXPECT_EQ(summary.find(L"Hotfix(s):"), std::wstring::npos);
}

TEST_F(LinuxSources, SoundCardsAndVolumes) {
    add("proc/asound/cards",
        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf, irq 1\n"
        " 1 [Webcam         ]: USB-Audio - USB Webcam\n                      Maker USB Webcam at usb-1\n");
    add("proc/asound/version", "Advanced Linux Sound Architecture Driver Version k6.1.0-18-amd64.\n");
    add("sys/class/sound/card0/device/vendor", "0x8086\n");
    add("sys/class/sound/card0/device/device", "0x51c8\n");
    LinuxWmiServices services(dir.path());
    std::vector<std::unique_ptr<IWmiObject>> cards;
    ASSERT_TRUE(services.Execute(L"SELECT * FROM Win32_SoundDevice", cards));
    ASSERT_EQ(cards.size(), 2u);
    WmiValue value;
    ASSERT_TRUE(cards[0]->Get(L"Name", value));
    EXPECT_EQ(value.text, L"HDA Intel PCH");
    ASSERT_TRUE(cards[0]->Get(L"Manufacturer", value));
    EXPECT_EQ(value.text, L"Intel Corporation");
    ASSERT_TRUE(cards[1]->Get(L"Name", value));
    EXPECT_EQ(value.text, L"USB Webcam");
    EXPECT_FALSE(cards[1]->Get(L"Manufacturer", value));
    ASSERT_TRUE(cards[1]->Get(L"StatusInfo", value));
    EXPECT_EQ(value.number, 3);
    std::wstring version;
    EXPECT_EQ(LinuxAudioDriverVersion(L"USB Webcam", version, dir.path()), AudioDriverLookup::Found);
    EXPECT_EQ(version, L"k6.1.0-18-amd64");
    EXPECT_EQ(LinuxAudioDriverVersion(L"Other", version, dir.path()), AudioDriverLookup::NotFound);
    EXPECT_TRUE(LinuxWmiServices(dir.file("none")).Execute(L"SELECT * FROM Win32_SoundDevice", cards));
    EXPECT_TRUE(cards.empty());

    // The sound server's answers, and none.
    std::map<std::wstring, std::wstring> answers = {
        {L"pactl get-sink-volume @DEFAULT_SINK@",
         L"Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: 32768 /  50% / -18.06 dB\n"
         L"        balance 0.00\n"},
        {L"pactl get-sink-mute @DEFAULT_SINK@", L"Mute: no\n"},
        {L"pactl get-source-volume @DEFAULT_SOURCE@", L"Volume: mono: 65536 / 100% / 0.00 dB\n"},
        {L"pactl get-source-mute @DEFAULT_SOURCE@", L"Mute: yes\n"},
    };
    SetSysInfoCommandRunner([&answers](const std::wstring& line) { return answers[line]; });
    LinuxAudioVolumes volumes;
    uint32_t major = 9, minor = 9;
    EXPECT_TRUE(volumes.GetVersion(major, minor));
    EXPECT_EQ(major, 0u);
    std::vector<AudioEndpoint> endpoints;
    EXPECT_FALSE(volumes.GetEndpoints(endpoints));
    std::vector<MixerDevice> mixers = volumes.GetMixers();
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_TRUE(mixers[0].speaker.volume.ok);
    EXPECT_EQ(mixers[0].speaker.volume.value, 32768u);
    EXPECT_EQ(mixers[0].speaker.volume.maximum, 65536);
    EXPECT_EQ(mixers[0].speaker.mute.value, 0u);
    EXPECT_EQ(mixers[0].microphone.volume.value, 65536u);
    EXPECT_EQ(mixers[0].microphone.mute.value, 1u);
    answers[L"pactl get-source-volume @DEFAULT_SOURCE@"] = L"Volume: mono: x\n";
    EXPECT_FALSE(volumes.GetMixers()[0].microphone.volume.ok);
    SetSysInfoCommandRunner([](const std::wstring&) { return std::wstring(); });
    EXPECT_TRUE(volumes.GetMixers().empty());
    SetSysInfoCommandRunner(nullptr);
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
    SetOsSummaryProvider(nullptr);
    SetCpuNameProvider(nullptr);
    SetAudioVolumes(nullptr);
    SetAudioDriverVersionProvider(nullptr);
    SetBrowserSettings(nullptr);
    SetLangFilePath(L"");
    const std::string bytes = readFile(dir.file("system.txt"));
    ASSERT_GE(bytes.size(), 2u);
    const std::string text = bytes.substr(2);
    const size_t os = text.find(utf16(u"Operating system\r\n\r\nHost Name:"));
    ASSERT_EQ(os, 0u);
    EXPECT_NE(text.find(utf16(u"\r\nMemory: ")), std::string::npos);
    EXPECT_NE(text.find(utf16(u"%\r\n")), std::string::npos);
    EXPECT_FALSE(record.OSName.empty());
    EXPECT_FALSE(record.TerminalInfoName.empty());
    EXPECT_NE(text.find(utf16(u"\r\n\r\n\r\nAudio devices\r\n\r\n")), std::string::npos);
    EXPECT_NE(text.find(utf16(u"\r\n\r\nBrowser settings\r\n\r\n")), std::string::npos);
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
