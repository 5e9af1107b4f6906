#pragma once
// libdavodata: the record store of the service component, over SQLite. One database, "sysdb", kept in the file
// given to DAVOData::InitializeSysData; it holds the connection records (one per terminal address) and a schema
// version. Every value reaches SQL as a bound parameter. The store serialises its own calls: any thread may use it.
// Failures (a file that is no database, locked past the busy time-out, read-only, a newer schema) are reported as
// false or -1 with a line on the standard error stream; nothing throws out of the store.
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#define DAVODATA_API __attribute__((visibility("default")))

struct sqlite3;

namespace davo::davodata {

// The name of the one database.
inline constexpr const char* kSysDb = "sysdb";

// A failure of SQLite: the text and SQLite's result code.
class DAVODATA_API SQLiteException : public std::runtime_error {
public:
    SQLiteException(const std::string& what, int code);
    int code() const { return code_; }

private:
    int code_;
};

// Write a standard exception, or an unknown thrown object, that reached a store command to the error stream.
DAVODATA_API void LogStdException(const std::exception& e, const char* where);
DAVODATA_API void LogUnknownException(const char* where);

// One connection record: the terminal's address (the key) and name, and fields the service component leaves at
// their defaults.
struct DAVODATA_API ConnectRecordItem {
    std::string ipAddress;
    std::string deviceName;
    int64_t llReserved = 0;
    int32_t iReserved = 0;
    std::string strReserved1;
    std::string strReserved2;
    std::string strReserved3;
};

// The process's store. Opening replaces an open file; a store that is not open answers every command with
// failure.
class DAVODATA_API DAVOData {
public:
    static DAVOData& Instance();
    // Opens (or creates) the database file and brings its schema to the current version. False, with a log
    // line, for an empty path, a file that cannot be opened or written, a file that is no database, a lock held
    // past the busy time-out or a schema newer than this library.
    bool InitializeSysData(const std::string& path);
    // Closes the database; a later command fails until it is opened again.
    void Finalize();
    bool IsOpen(const std::string& dbName) const;

    // For the commands: the connection of the named database (null when not open) and the store's lock.
    sqlite3* Connection(const std::string& dbName) const;
    std::recursive_mutex& Lock() { return mutex_; }

    DAVOData(const DAVOData&) = delete;
    DAVOData& operator=(const DAVOData&) = delete;

private:
    DAVOData() = default;
    ~DAVOData();
    sqlite3* db_ = nullptr;
    mutable std::recursive_mutex mutex_;
};

// Names the database a model works on.
class DAVODATA_API DataModelBase {
public:
    explicit DataModelBase(const std::string& dbName);
    virtual ~DataModelBase();
    const std::string& dbName() const { return dbName_; }

private:
    std::string dbName_;
};

// Begins a transaction on the connection; commits on Commit, rolls back when it goes without a commit.
class DAVODATA_API Transanction {
public:
    explicit Transanction(sqlite3* db);
    ~Transanction();
    // Throws SQLiteException when the commit fails.
    void Commit();
    Transanction(const Transanction&) = delete;
    Transanction& operator=(const Transanction&) = delete;

private:
    sqlite3* db_;
    bool done_ = false;
};

// A bound value: text or integer.
struct DAVODATA_API SqlValue {
    bool isText;
    std::string text;
    int64_t number;
    static SqlValue Text(const std::string& t) { return {true, t, 0}; }
    static SqlValue Int(int64_t n) { return {false, {}, n}; }
};

enum class DmlType { Insert, Delete, Update };

// A data-changing command: runs one statement once per row of bound values (two or more rows inside one
// transaction) and adds up the rows each run changed.
class DAVODATA_API DMLBase : public DataModelBase {
public:
    DMLBase(const std::string& dbName, DmlType type);
    ~DMLBase() override;
    DmlType type() const { return type_; }

protected:
    // The number of rows changed, or -1 when the store is not open or SQLite failed (logged; never throws).
    int64_t Execute(const std::string& sql, const std::vector<std::vector<SqlValue>>& rows);

private:
    DmlType type_;
};

// Stores a record; an address already stored gets the new name and becomes the newest.
class DAVODATA_API AddConnectRecordCommand : public DMLBase {
public:
    AddConnectRecordCommand();
    // True when the record was stored. An empty address is refused.
    bool SingleAdd(const ConnectRecordItem& item);
};

// Deletes a record.
class DAVODATA_API RemoveConnectRecordCommand : public DMLBase {
public:
    RemoveConnectRecordCommand();
    // True when a record of that address was deleted.
    bool RemoveByIPAddress(const std::string& address);
};

// Renames a record.
class DAVODATA_API UpdateConnectRecordCommand : public DMLBase {
public:
    UpdateConnectRecordCommand();
    // True when the record of that address got the name (which may be empty).
    bool UpdateNameByIPAddress(const std::string& address, const std::string& name);
};

// Reads records.
class DAVODATA_API ConnectRecordQuery : public DataModelBase {
public:
    ConnectRecordQuery();
    // Appends every record, newest first, and returns their number; -1 when the store is not open or fails.
    int QueryAll(std::vector<ConnectRecordItem>& items);
    // Fills item with the record of that address and returns true; false when there is none (item untouched).
    bool QueryByIPAddress(const std::string& address, ConnectRecordItem& item);
};

}  // namespace davo::davodata
