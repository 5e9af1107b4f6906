// The record store over a real SQLite file in a temporary folder: persistence, order, upsert, bound values, and
// the files it must refuse clearly.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "davodata/davodata.h"
#include "testkit/tempdir.h"

using namespace davo::davodata;
using velkaro::testkit::TempDir;

namespace {

class RecordStore : public ::testing::Test {
protected:
    void SetUp() override { path_ = dir_.file("velkaro.db"); }
    void TearDown() override { DAVOData::Instance().Finalize(); }
    bool Open() { return DAVOData::Instance().InitializeSysData(path_); }
    static bool Add(const std::string& address, const std::string& name) {
        ConnectRecordItem item;
        item.ipAddress = address;
        item.deviceName = name;
        return AddConnectRecordCommand().SingleAdd(item);
    }
    static std::vector<std::string> Addresses() {
        std::vector<ConnectRecordItem> items;
        ConnectRecordQuery().QueryAll(items);
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.ipAddress);
        return out;
    }
    void WriteFile(const std::string& bytes) {
        std::ofstream f(path_, std::ios::binary);
        f << bytes;
    }

    TempDir dir_;
    std::string path_;
};

}  // namespace

TEST_F(RecordStore, RecordsSurviveAReopenNewestFirst) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Add("10.0.0.1", "Room A"));
    EXPECT_TRUE(Add("10.0.0.2", "Room B"));
    EXPECT_TRUE(Add("fe80::1", "Room C"));
    DAVOData::Instance().Finalize();
    EXPECT_FALSE(DAVOData::Instance().IsOpen(kSysDb));
    ASSERT_TRUE(Open());
    EXPECT_EQ((std::vector<std::string>{"fe80::1", "10.0.0.2", "10.0.0.1"}), Addresses());
    ConnectRecordItem item;
    ASSERT_TRUE(ConnectRecordQuery().QueryByIPAddress("10.0.0.2", item));
    EXPECT_EQ("Room B", item.deviceName);
    EXPECT_EQ(0, item.llReserved);
}

TEST_F(RecordStore, AddingAStoredAddressRenamesItAndMakesItNewest) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Add("10.0.0.1", "Old"));
    ASSERT_TRUE(Add("10.0.0.2", "Other"));
    ASSERT_TRUE(Add("10.0.0.1", "New"));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2"}), Addresses());
    ConnectRecordItem item;
    ASSERT_TRUE(ConnectRecordQuery().QueryByIPAddress("10.0.0.1", item));
    EXPECT_EQ("New", item.deviceName);
    EXPECT_FALSE(Add("", "no address"));
}

TEST_F(RecordStore, RemoveAndRename) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Add("10.0.0.1", "A"));
    EXPECT_TRUE(UpdateConnectRecordCommand().UpdateNameByIPAddress("10.0.0.1", ""));
    EXPECT_FALSE(UpdateConnectRecordCommand().UpdateNameByIPAddress("10.0.0.9", "x"));
    ConnectRecordItem item;
    item.deviceName = "untouched";
    EXPECT_FALSE(ConnectRecordQuery().QueryByIPAddress("10.0.0.9", item));
    EXPECT_EQ("untouched", item.deviceName);
    ASSERT_TRUE(ConnectRecordQuery().QueryByIPAddress("10.0.0.1", item));
    EXPECT_EQ("", item.deviceName);
    EXPECT_TRUE(RemoveConnectRecordCommand().RemoveByIPAddress("10.0.0.1"));
    EXPECT_FALSE(RemoveConnectRecordCommand().RemoveByIPAddress("10.0.0.1"));
    std::vector<ConnectRecordItem> items;
    EXPECT_EQ(0, ConnectRecordQuery().QueryAll(items));
}

// Names come from the terminals' discovery answers: they are values, never SQL.
TEST_F(RecordStore, ValuesAreBoundNeverSql) {
    ASSERT_TRUE(Open());
    const std::string hostile[] = {"x'); DROP TABLE connect_record; --", "<b>&amp;\"'</b>", std::string("a\0b", 3),
                                   std::string(4000, 'n')};
    int i = 0;
    for (const auto& name : hostile) {
        SCOPED_TRACE(i);
        std::string address = "10.1.1." + std::to_string(++i);
        ASSERT_TRUE(Add(address, name));
        ConnectRecordItem item;
        ASSERT_TRUE(ConnectRecordQuery().QueryByIPAddress(address, item));
        EXPECT_EQ(name, item.deviceName);
    }
    EXPECT_TRUE(Add("' OR 1=1 --", "addr"));
    EXPECT_TRUE(RemoveConnectRecordCommand().RemoveByIPAddress("' OR 1=1 --"));
    EXPECT_EQ(4u, Addresses().size());
}

TEST_F(RecordStore, CommandsFailWhenNotOpen) {
    EXPECT_FALSE(Add("10.0.0.1", "A"));
    std::vector<ConnectRecordItem> items;
    EXPECT_EQ(-1, ConnectRecordQuery().QueryAll(items));
    ConnectRecordItem item;
    EXPECT_FALSE(ConnectRecordQuery().QueryByIPAddress("10.0.0.1", item));
    EXPECT_FALSE(RemoveConnectRecordCommand().RemoveByIPAddress("10.0.0.1"));
    EXPECT_FALSE(DAVOData::Instance().InitializeSysData(""));
}

TEST_F(RecordStore, BadFilesAreRefusedClearly) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", std::string(5000, '\x7f')},
        {"text", "this is no database\n"},
        {"truncated header", std::string("SQLite format 3\0", 16) + std::string(50, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.bytes);
        EXPECT_FALSE(Open());
        EXPECT_FALSE(DAVOData::Instance().IsOpen(kSysDb));
        EXPECT_FALSE(Add("10.0.0.1", "A"));
    }
}

TEST_F(RecordStore, ATruncatedDatabaseFailsWithoutACrash) {
    ASSERT_TRUE(Open());
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(Add("10.2.0." + std::to_string(i), std::string(300, 'x')));
    DAVOData::Instance().Finalize();
    ASSERT_EQ(0, truncate(path_.c_str(), 5000));
    // It may open (the first pages are intact) but reading the rest must fail cleanly.
    if (Open()) {
        std::vector<ConnectRecordItem> items;
        EXPECT_EQ(-1, ConnectRecordQuery().QueryAll(items));
    }
}

TEST_F(RecordStore, ALockHeldByAnotherConnectionIsAClearFailure) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Add("10.0.0.1", "A"));
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
    EXPECT_FALSE(Add("10.0.0.2", "B"));  // after the busy time-out
    DAVOData::Instance().Finalize();
    EXPECT_FALSE(Open());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(Open());
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1"}), Addresses());
}

// The history holds the addresses and room names the user connected to: it and its journal are the user's alone,
// whatever the process's mask lets through.
TEST_F(RecordStore, TheHistoryIsTheUsersAlone) {
    const mode_t mask = umask(0);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Add("10.0.0.1", "Room A"));
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM connect_record;", nullptr, nullptr, nullptr));
    umask(mask);
    for (const std::string& file : {path_, path_ + "-journal"}) {
        SCOPED_TRACE(file);
        struct stat st;
        ASSERT_EQ(0, stat(file.c_str(), &st));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(RecordStore, AReadOnlyFolderIsAClearFailure) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    std::string folder = dir_.file("ro");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0500));
    EXPECT_FALSE(DAVOData::Instance().InitializeSysData(folder + "/velkaro.db"));
    chmod(folder.c_str(), 0700);
}

TEST_F(RecordStore, ANewerSchemaIsRefused) {
    ASSERT_TRUE(Open());
    DAVOData::Instance().Finalize();
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    EXPECT_FALSE(Open());
}
