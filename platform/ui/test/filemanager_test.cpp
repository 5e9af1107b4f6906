// Showing a file: the session bus's file manager gets the file's address; without a bus, or without that
// service on it, xdg-open gets the folder as one argument (no shell sees it); with neither nothing is shown.
#include "velkaro_ui/filemanager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "private_bus.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "velkaro_ui_testing/ui_testing.h"

using ui::ShownBy;
using velkaro::testkit::eventually;

namespace {

// The desktop's file manager: ShowItems records what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::mutex mutex;
    std::vector<std::string> calls;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(uris.join(QStringLiteral(" ")).toStdString() + " [" + startupId.toStdString() + "]");
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PATH and the bus address as the test found them, given back at its end; PATH holds only a folder with a
// recording xdg-open (one argument a line), or nothing at all.
class Environment {
public:
    explicit Environment(bool withOpener) {
        for (const char* name : {"PATH", "DBUS_SESSION_BUS_ADDRESS"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
        if (withOpener) {
            const std::string opener = bin.file("xdg-open");
            std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                                  << bin.file("opened") << "'\n";
            ::chmod(opener.c_str(), 0755);
        }
        setenv("PATH", bin.path().c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~Environment() {
        for (const Saved& s : saved_) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }
    std::string Opened() const { return ReadFile(bin.file("opened")); }

    velkaro::testkit::TempDir bin;

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
};

TEST(VelkaroUiFileManagerTest, WithoutABusTheFolderGoesToXdgOpenAsOneArgument) {
    ui::testing::App();
    velkaro::testkit::TempDir files;
    struct Case {
        const char* name;
        bool opener;
        std::string path;
        ShownBy shown;
        std::string opened;
    };
    const std::string odd = files.path() + "/a b; $(touch x) 'c'\xE4\xB8\xAD";
    const Case cases[] = {
        {"a folder with blanks, quotes and shell words", true, odd + "/Velkaro_Log_1.zip", ShownBy::FolderOpen,
         odd + "\n"},
        {"no xdg-open on PATH", false, odd + "/Velkaro_Log_1.zip", ShownBy::None, ""},
        {"an empty path", true, "", ShownBy::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env(c.opener);
        EXPECT_EQ(ui::ShowInFileManager(c.path), c.shown);
        if (!c.opened.empty())
            EXPECT_TRUE(eventually([&] { return env.Opened() == c.opened; })) << env.Opened();
        else
            EXPECT_EQ(env.Opened(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(files.file("x"))) << "no shell ran the name";
}

TEST(VelkaroUiFileManagerTest, TheSessionFileManagerIsAskedOnceItIsOnTheBus) {
    ui::testing::App();
    velkaro::testkit::TempDir folder;
    velkaro_ui_test::PrivateBus bus(folder.path());
    if (!bus.ok()) GTEST_SKIP() << "dbus-daemon could not be started";
    Environment env(true);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "this process opened another session bus earlier";
    const std::string file = folder.path() + "/crash reports \xE4\xB8\xAD/Velkaro_Log_2026.zip";

    // A bus without the service: the folder is opened instead.
    EXPECT_EQ(ui::ShowInFileManager(file), ShownBy::FolderOpen);
    EXPECT_TRUE(eventually([&] { return env.Opened() == folder.path() + "/crash reports \xE4\xB8\xAD\n"; }));

    // Made before its thread starts, so that the thread's start orders it.
    QThread serviceThread;
    FakeFileManager manager;
    manager.moveToThread(&serviceThread);
    // Qt's own end of a thread is invisible to the race check: the thread's last act takes a lock of ours, which
    // the test takes again after the wait, so that the thread's reads of the manager come before its end.
    QObject::connect(
        &serviceThread, &QThread::finished, &serviceThread,
        [&manager] { std::lock_guard<std::mutex> lock(manager.mutex); }, Qt::DirectConnection);
    serviceThread.start();
    {
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake-fm");
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    }
    EXPECT_EQ(ui::ShowInFileManager(file), ShownBy::FileManager);
    {
        std::lock_guard<std::mutex> lock(manager.mutex);
        EXPECT_EQ(manager.calls, (std::vector<std::string>{"file://" + folder.path() +
                                                           "/crash%20reports%20%E4%B8%AD/Velkaro_Log_2026.zip []"}));
    }
    QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake-fm")
        .unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake-fm");
    serviceThread.quit();
    serviceThread.wait();
    std::lock_guard<std::mutex> ended(manager.mutex);
}

}  // namespace

#include "filemanager_test.moc"
