// The record manager over a real store file in the test's support folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordMgrImpl.h"
#include "davodata/davodata.h"
#include "testkit/tempdir.h"

using uc::model::Record;
using uc::model::RecordMgrImpl;

namespace {

// Drives the record manager against a store file in a temporary directory held by the fixture,
// which gtest builds anew for each test. DAVOData is a shared singleton, so SetUp opens it before
// mgr_.Init and TearDown closes the two in reverse order. Add and Addresses write and read through
// the manager; Addresses keeps the order of GetAllRecordList, which the tests expect to be newest
// first.
class RecordManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(davo::davodata::DAVOData::Instance().InitializeSysData(dir_.file("velkaro.db")));
        ASSERT_TRUE(mgr_.Init());
    }
    void TearDown() override {
        // After AFailedStoreIsReportedAsFailure the store is already closed here, so Uninit must
        // still succeed then, and Finalize runs a second time.
        EXPECT_TRUE(mgr_.Uninit());
        davo::davodata::DAVOData::Instance().Finalize();
    }
    bool Add(const std::string& address, const std::string& name) {
        Record r;
        r.ipAddress = address;
        r.deviceName = name;
        return mgr_.AddRecord(r);
    }
    std::vector<std::string> Addresses() {
        std::vector<Record> all;
        mgr_.GetAllRecordList(all);
        std::vector<std::string> out;
        for (const auto& r : all) out.push_back(r.ipAddress);
        return out;
    }

    // Declared before mgr_, so it is destroyed after it and the directory outlives the manager.
    velkaro::testkit::TempDir dir_;
    RecordMgrImpl mgr_;
};

}  // namespace

TEST_F(RecordManager, AFullHistoryDropsItsOldestForANewAddress) {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(Add("10.0.0." + std::to_string(i), "T" + std::to_string(i)));
    ASSERT_EQ(100u, Addresses().size());
    ASSERT_TRUE(Add("10.0.1.1", "New"));
    auto addresses = Addresses();
    ASSERT_EQ(100u, addresses.size());
    EXPECT_EQ("10.0.1.1", addresses.front());
    EXPECT_EQ("10.0.0.1", addresses.back());  // 10.0.0.0, the oldest, is gone
    // An address already stored is renamed and becomes the newest; nothing is dropped.
    ASSERT_TRUE(Add("10.0.0.50", "Renamed"));
    addresses = Addresses();
    ASSERT_EQ(100u, addresses.size());
    EXPECT_EQ("10.0.0.50", addresses.front());
    EXPECT_EQ("10.0.0.1", addresses.back());
    // An empty address changes nothing, even in a full history.
    EXPECT_FALSE(Add("", "none"));
    EXPECT_EQ(100u, Addresses().size());
    EXPECT_EQ("10.0.0.1", Addresses().back());
}

// The history's names are shown with their direction controls inert, also those stored before.
TEST_F(RecordManager, NamesComeWithTheirDirectionControlsInert) {
    // The bytes E2 80 AE are U+202E in UTF-8. The literal is split because the e of elif would
    // otherwise be read as another hex digit of \xAE.
    ASSERT_TRUE(Add("192.0.2.7", "\xE2\x80\xAE" "elif-dengis"));
    std::vector<Record> all;
    ASSERT_EQ(1, mgr_.GetAllRecordList(all));
    EXPECT_EQ("<U+202E>elif-dengis", all[0].deviceName);
    Record one;
    ASSERT_TRUE(mgr_.GetRecordByAddress("192.0.2.7", one));
    EXPECT_EQ("<U+202E>elif-dengis", one.deviceName);
}

TEST_F(RecordManager, RecordsSurviveARestart) {
    ASSERT_TRUE(Add("192.0.2.1", "Board room"));
    ASSERT_TRUE(Add("2001:db8::1", "Lab"));
    // The store is closed and reopened on the same file while mgr_ stays initialised.
    davo::davodata::DAVOData::Instance().Finalize();
    ASSERT_TRUE(davo::davodata::DAVOData::Instance().InitializeSysData(dir_.file("velkaro.db")));
    Record r;
    // Set beforehand to show that a successful lookup leaves this field as the caller had it.
    r.strReserved1 = "kept";
    ASSERT_TRUE(mgr_.GetRecordByAddress("192.0.2.1", r));
    EXPECT_EQ("Board room", r.deviceName);
    EXPECT_EQ("kept", r.strReserved1);
    EXPECT_EQ((std::vector<std::string>{"2001:db8::1", "192.0.2.1"}), Addresses());
}

TEST_F(RecordManager, RemoveRenameAndLookUp) {
    // Starts with one element to show that an empty history returns 0 and leaves the caller's list
    // alone.
    std::vector<Record> list(1);
    list[0].ipAddress = "already there";
    EXPECT_EQ(0, mgr_.GetAllRecordList(list));
    EXPECT_EQ(1u, list.size());

    ASSERT_TRUE(Add("192.0.2.1", "A"));
    // The name comes first, then the address. An empty name is accepted, an empty or unknown
    // address is refused.
    EXPECT_TRUE(mgr_.UpdateRecordDeviceNameByAddress("", "192.0.2.1"));
    Record r;
    ASSERT_TRUE(mgr_.GetRecordByAddress("192.0.2.1", r));
    EXPECT_EQ("", r.deviceName);
    EXPECT_FALSE(mgr_.UpdateRecordDeviceNameByAddress("x", ""));
    EXPECT_FALSE(mgr_.UpdateRecordDeviceNameByAddress("x", "192.0.2.9"));

    Record missing;
    missing.deviceName = "untouched";
    EXPECT_FALSE(mgr_.GetRecordByAddress("192.0.2.9", missing));
    EXPECT_EQ("untouched", missing.deviceName);

    Record empty;
    EXPECT_FALSE(mgr_.RemoveRecord(empty));
    // The address alone is enough to remove a record; a second removal finds nothing and returns
    // false.
    Record known;
    known.ipAddress = "192.0.2.1";
    EXPECT_TRUE(mgr_.RemoveRecord(known));
    EXPECT_FALSE(mgr_.RemoveRecord(known));
    EXPECT_TRUE(Addresses().empty());

    davo::framework::MsgItem item;
    EXPECT_FALSE(mgr_.handle(item));
}

TEST_F(RecordManager, AFailedStoreIsReportedAsFailure) {
    davo::davodata::DAVOData::Instance().Finalize();
    EXPECT_FALSE(Add("192.0.2.1", "A"));
    std::vector<Record> all;
    // -1 tells a failed read from an empty history, which gives 0.
    EXPECT_EQ(-1, mgr_.GetAllRecordList(all));
    EXPECT_TRUE(all.empty());
}
