#pragma once
// A temporary report root with its settings file, and reports put into its Send folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ReportRecord.h"
#include "Sender.h"
#include "Vexalo/FString.h"
#include "Vexalo/XmlDoc.h"
#include "testkit/tempdir.h"

// True for a child of this process (the fourth field of /proc/<pid>/stat, after the command's closing bracket).
inline bool ownChild(pid_t pid) {
    // A plain read: a process that ends meanwhile makes the read fail (ESRCH), which a stream would throw.
    const std::string stat = velkaro::testkit::readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return false;
    char state = 0;
    long parent = 0;
    return std::sscanf(stat.c_str() + end + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid();
}

// Other copies of this test program may run at the same time: the last-reporter test then sees only the test's
// own children as the other reporters.
struct OwnChildrenOnly {
    OwnChildrenOnly() { CSender::SetProcessFilter(&ownChild); }
    ~OwnChildrenOnly() { CSender::SetProcessFilter(nullptr); }
    OwnChildrenOnly(const OwnChildrenOnly&) = delete;
    OwnChildrenOnly& operator=(const OwnChildrenOnly&) = delete;
};

class SenderFixture : public ::testing::Test {
protected:
    OwnChildrenOnly peers;
    velkaro::testkit::TempDir dir;

    static std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }
    static bool exists(const std::wstring& path) {
        struct stat info;
        return ::stat(Vexalo::FString::WideToUtf8(path).c_str(), &info) == 0;
    }

    std::string sendDir() const { return dir.path() + "/crashdesk_exception/Send/"; }
    std::string localDir() const { return dir.path() + "/crashdesk_exception/Local/"; }

    // The settings file: servers in order, extra lines of section OTHER, the send cut-off.
    std::wstring writeConfig(const std::vector<std::wstring>& servers, const std::string& other = "",
                             const std::string& cutOff = "") {
        std::string text = "[SERVER]\r\n";
        for (const std::wstring& s : servers) text += "server=" + Vexalo::FString::WideToUtf8(s) + "\r\n";
        text += "[OTHER]\r\n" + other + "[TIMESWITCH]\r\ngettime=" + cutOff + "\r\n";
        text += "[CRASHDESKREPORTPATH]\r\ncrashdeskreportpath=" + dir.path() + "\r\n";
        velkaro::testkit::writeFile(dir.file("crashdesk_config.ini"), text);
        return wide(dir.file("crashdesk_config.ini"));
    }

    static ReportRecord sampleRecord(const std::string& guid) {
        ReportRecord r;
        r.Guid = guid;
        r.Time = "2026-12-18 03:04:05";
        r.CrashdeskType = "48";
        r.AppDescrip = "The program stopped <&>";
        r.UserDescrip = "I pressed share";
        r.Module = "velkaro";
        r.Account = "user";
        r.FileVersion = "1.2.3.4";
        r.ProductName = "Velkaro";
        r.ProductVersion = "1.2";
        r.CompanyName = "Velkaro";
        r.ModifyTime = "2026-12-01";
        r.TerminalInfoName = "desk-7";
        r.OSName = "Debian";
        r.OSVersion = "12";
        r.SystemType = "x86_64";
        r.AudioName = "null sink";
        r.VedioName = "screen";
        r.Browser = "none";
        r.UserInfoName = "Ann";
        r.UserInfoPhone = "+1 555 0100";
        r.UserInfoEmail = "ann@example.invalid";
        return r;
    }

    // Writes {Guid}.xml and {Guid}.zip into the Send folder; returns the base path.
    std::wstring putReport(const ReportRecord& record, const std::string& archive, const std::string& folder = "") {
        const std::string d = folder.empty() ? sendDir() : folder;
        ::mkdir((dir.path() + "/crashdesk_exception").c_str(), 0755);
        ::mkdir(d.c_str(), 0755);
        Vexalo::CXmlDoc doc;
        record.WriteXml(doc);
        EXPECT_TRUE(doc.Save(d + record.Guid + ".xml"));
        EXPECT_TRUE(velkaro::testkit::writeFile(d + record.Guid + ".zip", archive));
        return wide(d + record.Guid);
    }

    // The enciphered values of the upload document in document order.
    static std::vector<std::pair<std::string, std::string>> uploadOrder(const ReportRecord& r) {
        return {{"Time", r.Time},
                {"CrashdeskType", r.CrashdeskType},
                {"AppDescrip", r.AppDescrip},
                {"UserDescrip", r.UserDescrip},
                {"Size", r.Size},
                {"Module", r.Module},
                {"Account", r.Account},
                {"FileVersion", r.FileVersion},
                {"ProductName", r.ProductName},
                {"ProductVersion", r.ProductVersion},
                {"CompanyName", r.CompanyName},
                {"ModifyTime", r.ModifyTime},
                {"Name", r.TerminalInfoName},
                {"Name", r.OSName},
                {"Version", r.OSVersion},
                {"Publisher", r.OSPublisher},
                {"StartupDevice", r.OSStartupDevice},
                {"Domain", r.OSDomain},
                {"DomainAccount", r.OSDomainAccount},
                {"Type", r.SystemType},
                {"Maker", r.SystemMaker},
                {"Module", r.SystemModule},
                {"Processor", r.SystemProcessor},
                {"BIOS", r.SystemBIOS},
                {"Type", r.AudioType},
                {"Name", r.AudioName},
                {"DriverVer", r.AudioDriverVer},
                {"Type", r.VedioType},
                {"Name", r.VedioName},
                {"DriverVer", r.VedioDriverVer},
                {"Browser", r.Browser},
                {"Name", r.UserInfoName},
                {"Phone", r.UserInfoPhone},
                {"Email", r.UserInfoEmail}};
    }
};
