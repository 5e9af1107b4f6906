// Log collection into the test's own support folder: the crash reports of the program copied into
// log/systemLog (only files directly in the report folder whose names begin with the program's name), the log
// folder packed by the zip tool into Velkarolog_<yyyyMMddHHmmss>.zip beside it, the archive handed to the
// desktop (a recording xdg-open on PATH, no session bus), and the user told where the archive went once the work
// is done. A file in place of the log folder gives no archive and no reveal.
#include <sys/stat.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <vector>

#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Common/TimeUtil/TimeUtil.h"
#include "MainMenu/SystemMainMenu.h"
#include "View/Alert/AWarningAlert.h"
#include "mac_fixture.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/menu.h"
#include "velkaro_ui/appkit/worker.h"

namespace {

namespace fs = std::filesystem;
using velkaro::testkit::eventually;
using velkaro::testkit::TempDir;

// Writes the file, its folders made first.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return velkaro::testkit::writeFile(path, bytes);
}

// The output of a command run through the shell (the arguments are the test's own paths).
std::string Output(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = ::pclose(p);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The collecting warnings shown now.
std::vector<AWarningAlert*> ShownWarnings() {
    std::vector<AWarningAlert*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        appkit::Window* window = appkit::Window::FromWidget(w);
        if (!window || !window->isVisible()) continue;
        if (auto* alert = dynamic_cast<AWarningAlert*>(window->delegate())) out.push_back(alert);
    }
    return out;
}

class LogCollectionTest : public mactest::MacTest {
protected:
    void SetUp() override {
        MacTest::SetUp();
        // The warning's button class, as the program's start registers it.
        RegisterCommonUIKIT();
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", bin.path().c_str(), 1);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        const std::string opener = bin.file("xdg-open");
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << bin.file("opened")
                              << "'\n";
        ::chmod(opener.c_str(), 0755);
        setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
        support = mactest::ProcessHome().file(".local/share/" + std::string(program_invocation_short_name));
        // The support folder is the process's: each case starts without logs or archives.
        std::error_code ec;
        fs::create_directories(support, ec);
        for (const auto& e : fs::directory_iterator(support, ec)) {
            const std::string name = e.path().filename().string();
            if (name == "log" || name.rfind("Velkarolog_", 0) == 0) fs::remove_all(e.path(), ec);
        }
    }
    void TearDown() override {
        appkit::WaitForBackgroundWork();
        ui::PumpMessages();
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        MacTest::TearDown();
    }
    std::vector<std::string> Archives() {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(support, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("Velkarolog_", 0) == 0) out.push_back(name);
        }
        return out;
    }
    std::vector<std::string> Opened() { return Lines(mactest::ReadAll(bin.file("opened"))); }
    void WriteLogs() {
        ASSERT_TRUE(writeFile(support + "/log/Velkaro-0A1B2C.log", "first\n"));
        ASSERT_TRUE(writeFile(support + "/log/older/Velkaro-0A1B2C 1.log", "older\n"));
        const std::string reports = state.file("DiagnosticReports");
        const std::string own = program_invocation_short_name;
        ASSERT_TRUE(writeFile(reports + "/" + own + "_2026-12-19.crash", "crash\n"));
        ASSERT_TRUE(writeFile(reports + "/Other_2026-12-19.crash", "not ours\n"));
        ASSERT_TRUE(writeFile(reports + "/" + own + "_folder/" + own + "_inside.crash", "in a folder\n"));
    }

    TempDir state, bin;
    std::string savedPath, support;
};

// The archive holds exactly the log files and the program's own crash report, passes unzip -t, and is shown.
TEST_F(LogCollectionTest, PacksTheLogFolderWithTheCrashReportsAndShowsTheArchive) {
    WriteLogs();
    const std::string archive = SystemMainMenu::packLogs();
    ASSERT_FALSE(archive.empty()) << Log();
    EXPECT_EQ(fs::path(archive).parent_path().string(), support);
    EXPECT_TRUE(std::regex_match(fs::path(archive).filename().string(), std::regex("Velkarolog_[0-9]{14}\\.zip")))
        << archive;
    int status = -1;
    Output("unzip -tq '" + archive + "'", &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> entries;
    for (const std::string& e : Lines(Output("unzip -Z1 '" + archive + "'", &status)))
        if (e.back() != '/') entries.push_back(e);
    std::sort(entries.begin(), entries.end());
    const std::string own = program_invocation_short_name;
    const std::vector<std::string> expected = {"log/Velkaro-0A1B2C.log", "log/older/Velkaro-0A1B2C 1.log",
                                               "log/systemLog/" + own + "_2026-12-19.crash"};
    EXPECT_EQ(entries, expected);
    // No session bus: the folder goes to xdg-open as one argument. The opener runs detached: its record comes
    // when it has run, which on a loaded machine may be after the collection returned.
    EXPECT_TRUE(eventually([&] { return !Opened().empty(); }));
    EXPECT_EQ(Opened(), std::vector<std::string>{support});
}

// A file where the log folder should be: nothing is packed or shown, and the failure is logged. (A missing
// log folder is made by the crash-report copy, which makes log/systemLog.)
TEST_F(LogCollectionTest, ALogFileInPlaceOfTheFolderGivesNoArchive) {
    ASSERT_TRUE(writeFile(support + "/log", "a file\n"));
    EXPECT_EQ(SystemMainMenu::packLogs(), "");
    EXPECT_TRUE(Archives().empty());
    EXPECT_TRUE(Opened().empty());
    EXPECT_NE(Log().find("packing"), std::string::npos) << Log();
}

// The zip tool fails (a folder already holds the archive's name, for each second the collection may take):
// nothing is shown and the failure is logged.
TEST_F(LogCollectionTest, AFailingArchiveToolShowsNothing) {
    WriteLogs();
    const auto now = std::chrono::system_clock::now();
    for (int s = 0; s < 10; ++s) {
        const std::string name =
            "Velkarolog_" + TimeUtil::formatTime(now + std::chrono::seconds(s), "yyyyMMddHHmmss") + ".zip";
        fs::create_directories(support + "/" + name + "/blocked");
    }
    EXPECT_EQ(SystemMainMenu::packLogs(), "");
    EXPECT_TRUE(Opened().empty());
    EXPECT_NE(Log().find("packing"), std::string::npos) << Log();
}

// The menu item shows the warning without a modal run and returns; once the archive is made the user is
// told where it is: in the collecting warning while it is up, else in a new one (the user closed it first);
// of two collections back to back the last answer stays. Without a log folder the warning says there is
// no archive.
TEST_F(LogCollectionTest, TheWarningSaysWhereTheArchiveWent) {
    appkit::Window main(appkit::MakeRect(100, 100, 600, 400));
    SystemMainMenu* menus = SystemMainMenu::shareInstance();
    appkit::SetMainMenu(&main, menus->systemMenu());
    main.makeKeyAndOrderFront();
    appkit::MenuItem* collect = menus->VelkaroMenu()->itemAtIndex(4);
    ASSERT_NE(collect, nullptr);
    ASSERT_EQ(collect->title(), appkit::LocalizedString("VELKARO_ST_MENU_LOG_COLLECTION"));

    struct Case {
        const char* name;
        int collections;
        bool userClosesFirst;
        bool logFolder;
    } cases[] = {{"one", 1, false, true},
                 {"closed by the user first", 1, true, true},
                 {"two back to back", 2, false, true},
                 {"no log folder", 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const std::string& a : Archives()) fs::remove(support + "/" + a, ec);
        fs::remove_all(support + "/log", ec);
        fs::remove(bin.file("opened"), ec);
        if (c.logFolder) {
            WriteLogs();
        } else {
            ASSERT_TRUE(writeFile(support + "/log", "a file\n"));
        }
        for (int i = 0; i < c.collections; ++i) collect->performAction();
        EXPECT_EQ(appkit::ModalWindow(), nullptr);
        std::vector<AWarningAlert*> shown = ShownWarnings();
        ASSERT_EQ(shown.size(), static_cast<size_t>(c.collections));
        for (AWarningAlert* alert : shown) {
            EXPECT_EQ(alert->warningMessage(), appkit::LocalizedString("VELKARO_ST_WARN_LOG_COLLECTING"));
            EXPECT_EQ(alert->okButtonMessage(), appkit::LocalizedString("VELKARO_BTN_ENSURE"));
        }
        if (c.collections == 1 && !c.userClosesFirst && c.logFolder) {
            const appkit::Rect f = shown.front()->window()->frame();
            const appkit::Rect m = main.frame();
            EXPECT_NEAR(f.minX() + f.width() / 2, m.minX() + m.width() / 2, 1);
            EXPECT_NEAR(f.minY() + f.height() / 2, m.minY() + m.height() / 2, 1);
            ui::testing::ScreenshotWidget(shown.front()->window()->widget(), "SystemMainMenu-log-collecting");
        }
        if (c.userClosesFirst) shown.front()->onOkButtonAction();
        const std::string collecting = appkit::LocalizedString("VELKARO_ST_WARN_LOG_COLLECTING");
        ASSERT_TRUE(eventually(
            [&] {
                ui::PumpMessages();
                const auto now = ShownWarnings();
                // The archive goes to the desktop by a program of its own: it may come after the answer.
                const size_t reveals = c.logFolder ? static_cast<size_t>(c.collections) : 0;
                return now.size() == 1 && now.front()->warningMessage() != collecting && Opened().size() == reveals;
            },
            20000));
        AWarningAlert* told = ShownWarnings().front();
        if (c.logFolder) {
            // Archives are named by the second: two collections in one second share a name, two that straddle a
            // second make two. The answer that stays names the last one.
            std::vector<std::string> archives = Archives();
            ASSERT_GE(archives.size(), 1u);
            ASSERT_LE(archives.size(), static_cast<size_t>(c.collections));
            std::sort(archives.begin(), archives.end());
            const std::string archive = support + "/" + archives.back();
            EXPECT_EQ(told->warningMessage(),
                      appkit::StringWithFormatArgs(appkit::LocalizedString("VELKARO_ST_WARN_LOG_COLLECTED"), archive));
            EXPECT_NE(told->messageLabel()->stringValue().find(archive), std::string::npos);
            if (c.collections == 1 && !c.userClosesFirst)
                ui::testing::ScreenshotWidget(told->window()->widget(), "SystemMainMenu-log-collected");
        } else {
            EXPECT_TRUE(Archives().empty());
            EXPECT_EQ(told->warningMessage(), appkit::LocalizedString("VELKARO_ST_WARN_LOG_COLLECT_FAILED"));
        }
        told->onOkButtonAction();
        EXPECT_TRUE(ShownWarnings().empty());
    }
    appkit::SetMainMenu(&main, nullptr);
}

}  // namespace
