// The report worker against a controller of this process: what a report gathers, what the dialog's answers do,
// where the archives and documents land.
#include "Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CrashdeskClient.h"
#include "UIApp.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FString.h"
#include "report_folders.h"
#include "testkit/tempdir.h"
#include "velkaro_ui/window.h"
#include "velkaro_ui_testing/ui_testing.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::writeFile;

std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }

class ReportTest : public ::testing::Test {
protected:
    velkaro::testkit::TempDir dir;
    ui::CWnd plugin;
    CCrashdeskClient* client = nullptr;

    void SetUp() override {
        ui::testing::App();
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        std::filesystem::create_directories(dir.file("log"));
        writeFile(dir.file("log/app.log"), "application log\n");
        writeFile(dir.file("lang.ini"),
                  "[en]\r\nIDS_UI_MANUAL=manual prompt\r\nIDS_UI_DESCRIBE1=d1\r\n"
                  "IDS_UI_DESCRIBE2=d2\r\nIDS_UI_DESCRIBE3=d3\r\nIDS_UI_DESCRIBE4=d4\r\n"
                  "IDS_UI_DESCRIBE5=d5\r\n[zh_CN]\r\nIDS_UI_DESCRIBE1=z1\r\n"
                  "IDS_UI_DESCRIBE2=z2\r\nIDS_UI_DESCRIBE3=z3\r\n[es]\r\nIDS_UI_DESCRIBE1=e1\r\n");
        SetLangFilePath(wide(dir.file("lang.ini")));
        SetLanguage(L"en");
        SetZipName(L"");
        ASSERT_TRUE(plugin.Create(nullptr));
    }
    void TearDown() override {
        SetReportDialog(nullptr);
        delete client;
        SetLangFilePath(L"");
        ui::PumpMessages();
    }
    void start(const std::string& other = "") {
        writeFile(dir.file("crashdesk_config.ini"),
                  "[SERVER]\r\n[LOGPATH]\r\nl=log/app.log\r\n[LOGSWITCH]\r\ngetlog=1\r\n[OTHER]\r\nmanualcount=5\r\n" +
                      other + "[CRASHDESKREPORTPATH]\r\ncrashdeskreportpath=" + dir.path() + "\r\n");
        theApp.SetConfigPath(wide(dir.file("crashdesk_config.ini")));
        theApp.GetCrashdeskClientConfigs()->Load(theApp.GetConfigPath());
        client = new CCrashdeskClient();
        ASSERT_TRUE(client->Init(plugin.GetSafeHwnd()));
        ASSERT_TRUE(client->CreateModeless());
        ASSERT_TRUE(client->Start());
    }
    bool waitWorkers() { return waitForWorkers(*client); }
    std::vector<std::string> files(const std::string& folder) { return reportFolderFiles(dir.path(), folder); }
    ReportRecord document(const std::string& path) {
        ReportRecord r;
        r.ReadXmlFile(dir.file("crashdesk_exception/" + path));
        return r;
    }
};

TEST_F(ReportTest, DeclinedManualReportStaysLocal) {
    start("EMailStyle=$\xe5\x9f\x9f\xe8\xb4\xa6\xe5\x8f\xb7$@example.invalid\r\n");
    std::wstring prompt;
    SetReportDialog([&](CReport& report) {
        prompt = report.m_strPrompt;
        EXPECT_EQ(report.m_files.Files().size(), 2u);  // log/app.log and system.txt
        report.m_bAnswered = true;
        report.m_bSend = false;
        report.m_strUserDescrip = L"it broke \u4e2d";
        report.m_strUserName = L"Ann";
    });
    SetZipName(L"rep");
    ASSERT_TRUE(client->CreateCrashdesk(Manual, L"", L"", true, L"app description"));
    ASSERT_TRUE(waitWorkers());
    EXPECT_EQ(prompt, L"manual prompt");
    const std::vector<std::string> local = files("Local");
    ASSERT_EQ(local.size(), 2u);
    EXPECT_TRUE(files("Send").empty());
    const ReportRecord r = document("Local/" + local[0]);
    EXPECT_EQ(r.Guid + ".xml", local[0]);
    EXPECT_EQ(r.CrashdeskType, "\xe4\xb8\xbb\xe5\x8a\xa8\xe4\xb8\x8a\xe6\x8a\xa5");
    EXPECT_EQ(r.AppDescrip, "app description");
    EXPECT_EQ(r.UserDescrip, "it broke \xe4\xb8\xad");
    EXPECT_EQ(r.UserInfoName, "Ann");
    EXPECT_EQ(r.UserInfoEmail, Vexalo::FString::WideToUtf8(client->GetUserName()) + "@example.invalid");
    EXPECT_EQ(r.OSDomainAccount, Vexalo::FString::WideToUtf8(client->GetUserName()));
    // The archive holds what was gathered and the document.
    const std::string zip = readFile(dir.file("crashdesk_exception/Local/" + local[1]));
    for (const std::string& name : {std::string("log/app.log"), std::string("system.txt"), local[0]})
        EXPECT_NE(zip.find(name), std::string::npos) << name;
    // The collection folder is gone; the contact details stay for the next report.
    EXPECT_FALSE(std::filesystem::exists(dir.file("crashdesk_exception/" + r.Guid)));
    std::wstring name, phone, email;
    client->GetContact(name, phone, email);
    EXPECT_EQ(name, L"Ann");
}

TEST_F(ReportTest, AgreedReportGoesToSendToo) {
    start();
    SetReportDialog([](CReport& report) {
        report.m_bAnswered = true;
        report.m_bSend = true;
        report.m_strUserEmail = L"given@example.invalid";
    });
    ASSERT_TRUE(client->CreateCrashdesk(NotResponding, L"", L"", true, L""));
    ASSERT_TRUE(waitWorkers());
    EXPECT_EQ(files("Local").size(), 2u);
    EXPECT_EQ(files("Send"), files("Local"));
    const ReportRecord r = document("Send/" + files("Send")[0]);
    EXPECT_EQ(r.UserInfoEmail, "given@example.invalid");
    EXPECT_EQ(r.CrashdeskType, "\xe8\xbd\xaf\xe4\xbb\xb6\xe6\x97\xa0\xe5\x93\x8d\xe5\xba\x94");
}

TEST_F(ReportTest, OptionalReportsAreNeverShownAndAlwaysGoToSend) {
    start();
    bool shown = false;
    SetReportDialog([&](CReport&) { shown = true; });
    ASSERT_TRUE(client->CreateCrashdesk(FatalCall, L"", L"", false, L"FATALCALLLOGPATH"));
    ASSERT_TRUE(waitWorkers());
    EXPECT_FALSE(shown);
    const std::vector<std::string> send = files("Send");
    ASSERT_EQ(send.size(), 2u);
    const std::vector<std::string> local = files("Local");
    ASSERT_EQ(local.size(), 2u);
    EXPECT_NE(local[0].find("_local.xml"), std::string::npos);
    const ReportRecord r = document("Send/" + send[0]);
    EXPECT_EQ(r.CrashdeskType, "");
    EXPECT_EQ(r.AppDescrip, "FATALCALLLOGPATH");
}

TEST_F(ReportTest, CrashReportEmptiesSendAndCopiesTheCrashFiles) {
    start("[DUMPLOGPATH]\r\nd=log/app.log\r\n");
    std::filesystem::create_directories(dir.file("crashdesk_exception/Send"));
    writeFile(dir.file("crashdesk_exception/Send/{OLD}.xml"), "old");
    const std::string guid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    std::filesystem::create_directories(dir.file("crashdesk_exception/" + guid));
    for (const char* name : {"dump1.dmp", "crashstack1.exc", "process.txt"})
        writeFile(dir.file("crashdesk_exception/" + guid + "/" + name), name);
    ASSERT_TRUE(client->CreateCrashdesk(Crash, wide(guid), L"", true, L""));
    ASSERT_TRUE(waitWorkers());
    EXPECT_EQ(files("Send"), (std::vector<std::string>{guid + ".xml", guid + ".zip"}));
    EXPECT_EQ(files("Local"), (std::vector<std::string>{guid + "_local.xml", guid + "_local.zip"}));
    const std::string local = readFile(dir.file("crashdesk_exception/Local/" + guid + "_local.zip"));
    for (const char* name : {"dump1.dmp", "crashstack1.exc", "process.txt", "system.txt"})
        EXPECT_NE(local.find(name), std::string::npos) << name;
    EXPECT_EQ(document("Send/" + guid + ".xml").CrashdeskType, "\xe8\xbd\xaf\xe4\xbb\xb6\xe5\xbc\x82\xe5\xb8\xb8");
}

TEST_F(ReportTest, NobodyToAskCountsAsDeclined) {
    start();
    ASSERT_TRUE(client->CreateCrashdesk(Manual, L"", L"", true, L""));
    ASSERT_TRUE(waitWorkers());
    EXPECT_EQ(files("Local").size(), 2u);
    EXPECT_TRUE(files("Send").empty());
}

TEST(ReportTexts, PromptAndType) {
    velkaro::testkit::TempDir dir;
    writeFile(dir.file("lang.ini"),
              "[en]\r\nIDS_UI_MANUAL=m\r\nIDS_UI_DESCRIBE1=1\r\nIDS_UI_DESCRIBE2=2\r\n"
              "IDS_UI_DESCRIBE3=3\r\nIDS_UI_DESCRIBE4=4\r\nIDS_UI_DESCRIBE5=5\r\n"
              "[zh_CN]\r\nIDS_UI_MANUAL=zm\r\nIDS_UI_DESCRIBE1=a\r\nIDS_UI_DESCRIBE2=b\r\n"
              "IDS_UI_DESCRIBE3=c\r\n[es]\r\nIDS_UI_MANUAL=em\r\nIDS_UI_DESCRIBE1=e\r\n");
    SetLangFilePath(wide(dir.file("lang.ini")));
    const struct {
        const wchar_t* language;
        int32_t kind;
        const wchar_t* prompt;
    } cases[] = {
        {L"en", Manual, L"m"},     {L"en", Crash, L"1\n2\n3\n4\n5"},
        {L"zh_CN", Manual, L"zm"}, {L"zh_CN", Crash, L"a\n\nbc"},
        {L"es", Manual, L"em"},    {L"es", NotResponding, L"e"},
        {L"fr", Manual, L""},      {L"fr", Crash, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Vexalo::FString::WideToUtf8(c.language) + " " + std::to_string(c.kind));
        SetLanguage(c.language);
        CReport report(c.kind, L"n", L"/nowhere", false, L"");
        EXPECT_EQ(report.SetPrompt(c.language), c.prompt);
    }
    SetLanguage(L"en");
    SetLangFilePath(L"");
    EXPECT_EQ(CReport::GetCrashdeskType(FatalOther), L"");
    EXPECT_EQ(CReport::GetCrashdeskType(99), L"");
}

}  // namespace
