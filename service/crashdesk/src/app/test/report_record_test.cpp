// The report record's flat and upload documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReportRecord.h"
#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"
#include "Vexalo/XmlDoc.h"
#include "testkit/fake_report_server.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::FakeReportServer;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

const char* const kNames[] = {"SerialKey", "Guid", "Time", "CrashdeskType", "AppDescrip", "UserDescrip", "Module",
                              "Account", "FileVersion", "ProductName", "ProductVersion", "CompanyName", "ModifyTime",
                              "TerminalInfoName", "OSName", "OSVersion", "OSPublisher", "OSStartupDevice", "OSDomain",
                              "OSDomainAccount", "SystemType", "SystemMaker", "SystemModule", "SystemProcessor",
                              "SystemBIOS", "AudioType", "AudioName", "AudioDriverVer", "VedioType", "VedioName",
                              "VedioDriverVer", "Browser", "UserInfoName", "UserInfoPhone", "UserInfoEmail"};

std::vector<std::string ReportRecord::*> members() {
    return {&ReportRecord::SerialKey, &ReportRecord::Guid, &ReportRecord::Time, &ReportRecord::CrashdeskType,
            &ReportRecord::AppDescrip, &ReportRecord::UserDescrip, &ReportRecord::Module, &ReportRecord::Account,
            &ReportRecord::FileVersion, &ReportRecord::ProductName, &ReportRecord::ProductVersion,
            &ReportRecord::CompanyName, &ReportRecord::ModifyTime, &ReportRecord::TerminalInfoName,
            &ReportRecord::OSName, &ReportRecord::OSVersion, &ReportRecord::OSPublisher,
            &ReportRecord::OSStartupDevice, &ReportRecord::OSDomain, &ReportRecord::OSDomainAccount,
            &ReportRecord::SystemType, &ReportRecord::SystemMaker, &ReportRecord::SystemModule,
            &ReportRecord::SystemProcessor, &ReportRecord::SystemBIOS, &ReportRecord::AudioType,
            &ReportRecord::AudioName, &ReportRecord::AudioDriverVer, &ReportRecord::VedioType,
            &ReportRecord::VedioName, &ReportRecord::VedioDriverVer, &ReportRecord::Browser,
            &ReportRecord::UserInfoName, &ReportRecord::UserInfoPhone, &ReportRecord::UserInfoEmail};
}

ReportRecord filled() {
    ReportRecord r;
    int i = 0;
    for (auto m : members()) r.*m = std::string("value ") + kNames[i++] + " <&>\"";
    r.Size = "1234";
    return r;
}

// Deciphers an upload value as the report server does: hex, 3DES-CBC without padding, zero fill dropped.
std::string decipher(const std::string& hex, const std::string& key, const std::string& iv) {
    EXPECT_GE(hex.size(), 2u);
    EXPECT_EQ(hex.substr(hex.size() - 2), "00");
    const std::string bytes = Vexalo::FString::FromHex(hex.substr(0, hex.size() - 2));
    std::string out = FakeReportServer::decipher(bytes, key, iv);
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

TEST(ReportRecord, EmptyRecordWritesEveryElement) {
    ReportRecord r;
    Vexalo::CXmlDoc doc;
    EXPECT_TRUE(r.WriteXml(doc));
    const std::string text = doc.GetDoc();
    doc.ResetPos();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>", 0), 0u) << text;
    ASSERT_TRUE(doc.FindElem("VEXALO_CrashdeskReport"));
    ASSERT_TRUE(doc.FindChildElem("Request"));
    EXPECT_EQ(doc.GetChildData(), "CRASHDESK_REPORT");
    EXPECT_NE(text.find("CRASHDESK_QUARVVersion=\"V3\""), std::string::npos);
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(doc.FindChildElem(name));
        EXPECT_EQ(doc.GetChildData(), "");
    }
    EXPECT_FALSE(doc.FindChildElem());
    EXPECT_EQ(text.find("<Size"), std::string::npos);
}

TEST(ReportRecord, WrittenFileReadsBack) {
    TempDir dir;
    const ReportRecord r = filled();
    Vexalo::CXmlDoc doc;
    r.WriteXml(doc);
    ASSERT_TRUE(doc.Save(dir.file("a.xml")));
    ReportRecord back;
    back.SerialKey = "kept";
    back.Size = "9";
    EXPECT_TRUE(back.ReadXmlFile(dir.file("a.xml")));
    int i = 0;
    for (auto m : members()) {
        SCOPED_TRACE(kNames[i++]);
        if (m == &ReportRecord::SerialKey) continue;
        EXPECT_EQ(back.*m, r.*m);
    }
    EXPECT_EQ(back.SerialKey, "kept");
    EXPECT_EQ(back.Size, "9");
}

TEST(ReportRecord, BadFilesEmptyTheValues) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("rootless.xml"), "<Other><Guid>g</Guid></Other>"));
    ASSERT_TRUE(writeFile(dir.file("cut.xml"), "<?xml version=\"1.0\"?>\r\n<VEXALO_CrashdeskReport><Guid>g</Gu"));
    for (const char* name : {"missing.xml", "rootless.xml", "cut.xml"}) {
        SCOPED_TRACE(name);
        ReportRecord r = filled();
        EXPECT_TRUE(r.ReadXmlFile(dir.file(name)));
        EXPECT_EQ(r.Guid, "");
        EXPECT_EQ(r.UserInfoEmail, "");
    }
    ReportRecord r = filled();
    EXPECT_FALSE(r.ReadXmlFile(""));
    EXPECT_EQ(r.Guid, filled().Guid);
}

TEST(ReportRecord, EncryptValueLengths) {
    const std::string key = "0123456789ABCDEFGHIJKLMN", iv = "abcdefgh";
    const struct {
        const char* value;
        size_t hexLength;
    } cases[] = {{"", 2}, {"a", 18}, {"12345678", 18}, {"123456789", 34}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.value);
        const std::string hex = ReportRecord::EncryptValue(t.value, key, iv);
        EXPECT_EQ(hex.size(), t.hexLength);
        EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(decipher(hex, key, iv), t.value);
    }
}

// Walks the upload document the server's way and deciphers every value.
TEST(ReportRecord, UploadDocumentDeciphers) {
    const std::string key = "0123456789ABCDEFGHIJKLMN", iv = "abcdefgh";
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty record" : "filled record");
        const ReportRecord r = empty ? ReportRecord() : filled();
        const std::string text = Vexalo::FSecurity::Base64Decode(r.BuildUploadXml(key, iv));
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>", 0), 0u);
        Vexalo::CXmlDoc doc;
        ASSERT_TRUE(doc.SetDoc(text));
        ASSERT_TRUE(doc.FindElem("VEXALO_CrashdeskReport"));
        ASSERT_TRUE(doc.FindChildElem("Request"));
        EXPECT_EQ(doc.GetChildData(), "CRASHDESK_REPORT");
        ASSERT_TRUE(doc.FindChildElem("Key"));
        doc.IntoElem();
        ASSERT_TRUE(doc.FindChildElem("SerialKey"));
        EXPECT_EQ(doc.GetChildData(), r.SerialKey);
        ASSERT_TRUE(doc.FindChildElem("Guid"));
        EXPECT_EQ(doc.GetChildData(), r.Guid);
        doc.OutOfElem();
        ASSERT_TRUE(doc.FindChildElem("Data"));
        doc.IntoElem();
        auto expectGroup = [&](const char* group, std::vector<std::pair<const char*, std::string>> values) {
            SCOPED_TRACE(group);
            ASSERT_TRUE(doc.FindChildElem(group));
            doc.IntoElem();
            for (const auto& [name, value] : values) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(doc.FindChildElem(name));
                if (empty) {
                    EXPECT_EQ(doc.GetChildData(), "00");
                }
                EXPECT_EQ(decipher(doc.GetChildData(), key, iv), value);
            }
            EXPECT_FALSE(doc.FindChildElem());
            doc.OutOfElem();
        };
        expectGroup("FaultInfo", {{"Time", r.Time}, {"CrashdeskType", r.CrashdeskType}, {"AppDescrip", r.AppDescrip},
                                  {"UserDescrip", r.UserDescrip}, {"Size", r.Size}});
        expectGroup("UserApp", {{"Module", r.Module}, {"Account", r.Account}, {"FileVersion", r.FileVersion},
                                {"ProductName", r.ProductName}, {"ProductVersion", r.ProductVersion},
                                {"CompanyName", r.CompanyName}, {"ModifyTime", r.ModifyTime}});
        ASSERT_TRUE(doc.FindChildElem("TerminalInfo"));
        doc.IntoElem();
        ASSERT_TRUE(doc.FindChildElem("Name"));
        EXPECT_EQ(decipher(doc.GetChildData(), key, iv), r.TerminalInfoName);
        expectGroup("OS", {{"Name", r.OSName}, {"Version", r.OSVersion}, {"Publisher", r.OSPublisher},
                           {"StartupDevice", r.OSStartupDevice}, {"Domain", r.OSDomain},
                           {"DomainAccount", r.OSDomainAccount}});
        expectGroup("System", {{"Type", r.SystemType}, {"Maker", r.SystemMaker}, {"Module", r.SystemModule},
                               {"Processor", r.SystemProcessor}, {"BIOS", r.SystemBIOS}});
        expectGroup("Device", {{"Type", r.AudioType}, {"Name", r.AudioName}, {"DriverVer", r.AudioDriverVer}});
        expectGroup("Device", {{"Type", r.VedioType}, {"Name", r.VedioName}, {"DriverVer", r.VedioDriverVer}});
        ASSERT_TRUE(doc.FindChildElem("Browser"));
        EXPECT_EQ(decipher(doc.GetChildData(), key, iv), r.Browser);
        EXPECT_FALSE(doc.FindChildElem());
        doc.OutOfElem();
        expectGroup("UserInfo", {{"Name", r.UserInfoName}, {"Phone", r.UserInfoPhone}, {"Email", r.UserInfoEmail}});
        EXPECT_FALSE(doc.FindChildElem());
    }
}

}  // namespace
