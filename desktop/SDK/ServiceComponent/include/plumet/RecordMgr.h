#pragma once
// The connection history of the service component: the terminals the user connected to before, kept in the
// record store's database "velkaro.db" (at most 100, the oldest dropped first).
#include <cstdint>
#include <string>
#include <vector>

namespace uc::model {

// One connection record: the terminal's address (the key) and name; the other fields stay at their defaults.
struct Record {
    std::string ipAddress;
    std::string deviceName;
    int64_t llReserved = 0;
    int32_t iReserved = 0;
    std::string strReserved1;
    std::string strReserved2;
    std::string strReserved3;
};

// Called on the program's main thread; the store serialises its own calls.
class RecordMgr {
public:
    virtual ~RecordMgr() = default;
    virtual bool Init() = 0;
    virtual bool Uninit() = 0;
    // Stores the record as the newest; an address already stored gets the new name. When the history already
    // holds 100 other addresses the oldest goes first. False for an empty address (nothing changes) or when the
    // store failed.
    virtual bool AddRecord(Record& record) = 0;
    // False for an empty address or an address not stored.
    virtual bool RemoveRecord(const Record& record) = 0;
    // Renames the record of the address (an empty name is a name). False for an empty address or one not stored.
    virtual bool UpdateRecordDeviceNameByAddress(const std::string& deviceName, const std::string& address) = 0;
    // Copies address and name of the stored record into record (other fields untouched); false when not stored.
    virtual bool GetRecordByAddress(const std::string& address, Record& record) = 0;
    // Appends every record, newest first, after what the vector holds; the number stored (-1 when the store is
    // not open).
    virtual int32_t GetAllRecordList(std::vector<Record>& records) = 0;
};

}  // namespace uc::model
