#pragma once
// The record manager over the record store.
#include <map>

#include "framework/MsgItem.h"
#include "plumet/RecordMgr.h"

namespace uc::model {

class RecordMgrImpl : public RecordMgr, public davo::framework::BusinessMsgCallback {
public:
    // The most records the history keeps.
    static constexpr size_t kMaxRecords = 100;

    RecordMgrImpl() = default;
    ~RecordMgrImpl() override = default;

    bool Init() override;
    bool Uninit() override;
    bool AddRecord(Record& record) override;
    bool RemoveRecord(const Record& record) override;
    bool UpdateRecordDeviceNameByAddress(const std::string& deviceName, const std::string& address) override;
    bool GetRecordByAddress(const std::string& address, Record& record) override;
    int32_t GetAllRecordList(std::vector<Record>& records) override;

    // The record manager handles no message type: always false.
    bool handle(davo::framework::MsgItem& item) override;

private:
    using Handler = bool (RecordMgrImpl::*)(const davo::framework::MsgItem&);
    std::map<davo::framework::msgtype, Handler> handlers_;
};

}  // namespace uc::model
