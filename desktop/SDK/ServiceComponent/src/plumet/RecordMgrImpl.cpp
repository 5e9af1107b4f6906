// The record manager: maps records to the store's items and keeps the history at 100 entries.
#include "RecordMgrImpl.h"

#include "davocommon/LogFactory.h"
#include "davodata/davodata.h"
#include "plumet/InertText.h"

namespace uc::model {
namespace {

constexpr const char* kCategory = "QorQX";

}  // namespace

bool RecordMgrImpl::Init() {
    davo::util::FunctionEntryTrace trace("RecordMgrImpl::Init", kCategory);
    return true;
}

bool RecordMgrImpl::Uninit() { return true; }

bool RecordMgrImpl::AddRecord(Record& record) {
    davo::util::FunctionEntryTrace trace("RecordMgrImpl::AddRecord", kCategory);
    // The address is checked before anything is evicted, and an address already stored is renamed in place, so
    // a full history loses its oldest record only for a new address.
    if (record.ipAddress.empty()) return false;
    davo::davodata::ConnectRecordItem known;
    if (!davo::davodata::ConnectRecordQuery().QueryByIPAddress(record.ipAddress, known)) {
        std::vector<Record> all;
        if (GetAllRecordList(all) >= static_cast<int32_t>(kMaxRecords)) RemoveRecord(all.back());
    }
    davo::davodata::ConnectRecordItem item;
    item.ipAddress = record.ipAddress;
    item.deviceName = record.deviceName;
    return davo::davodata::AddConnectRecordCommand().SingleAdd(item);
}

bool RecordMgrImpl::RemoveRecord(const Record& record) {
    davo::util::FunctionEntryTrace trace("RecordMgrImpl::RemoveRecord", kCategory);
    if (record.ipAddress.empty()) return false;
    return davo::davodata::RemoveConnectRecordCommand().RemoveByIPAddress(record.ipAddress);
}

bool RecordMgrImpl::UpdateRecordDeviceNameByAddress(const std::string& deviceName, const std::string& address) {
    davo::util::FunctionEntryTrace trace("RecordMgrImpl::UpdateRecordDeviceNameByAddress", kCategory);
    if (address.empty()) return false;
    return davo::davodata::UpdateConnectRecordCommand().UpdateNameByIPAddress(address, deviceName);
}

bool RecordMgrImpl::GetRecordByAddress(const std::string& address, Record& record) {
    davo::util::FunctionEntryTrace trace("RecordMgrImpl::GetRecordByAddress", kCategory);
    davo::davodata::ConnectRecordItem item;
    if (!davo::davodata::ConnectRecordQuery().QueryByIPAddress(address, item)) return false;
    record.ipAddress = item.ipAddress;
    record.deviceName = plumet::InertDirectionControls(item.deviceName);
    return true;
}

int32_t RecordMgrImpl::GetAllRecordList(std::vector<Record>& records) {
    std::vector<davo::davodata::ConnectRecordItem> items;
    int32_t count = davo::davodata::ConnectRecordQuery().QueryAll(items);
    if (count > 0) {
        records.reserve(records.size() + items.size());
        for (const auto& item : items) {
            Record r;
            r.ipAddress = item.ipAddress;
            // A name stored by an earlier version, or written into the history by hand, is shown inert too.
            r.deviceName = plumet::InertDirectionControls(item.deviceName);
            records.push_back(std::move(r));
        }
    }
    return count;
}

bool RecordMgrImpl::handle(davo::framework::MsgItem& item) {
    auto it = handlers_.find(item.type);
    if (it == handlers_.end() || it->second == nullptr) return false;
    return (this->*(it->second))(item);
}

}  // namespace uc::model
