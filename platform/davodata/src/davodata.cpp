// The record store over SQLite: one connection, a schema version in user_version, bound parameters only, a busy
// time-out, and every failure a logged result instead of an exception.
#include "davodata/davodata.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

#include "privatefiles/private_files.h"

namespace davo::davodata {
namespace {

// Compared with the file's user_version: a fresh file reads 0 and gets the schema, 1 is used as it
// is, and 2 is refused as newer. Raising this number alone only reruns kCreateSchema, whose IF NOT
// EXISTS leaves an existing table as it was, so a new column needs its own upgrade step.
constexpr int kSchemaVersion = 1;
// Milliseconds a statement waits for another connection's lock before SQLite gives up with a busy
// error, which the store then reports as a failure.
constexpr int kBusyTimeoutMs = 2000;

// The sequence number orders the records: the newest has the highest.
constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS connect_record ("
    " ip_address TEXT PRIMARY KEY NOT NULL,"
    " device_name TEXT NOT NULL DEFAULT '',"
    " reserved_num INTEGER NOT NULL DEFAULT 0,"
    " reserved_int INTEGER NOT NULL DEFAULT 0,"
    " reserved1 TEXT NOT NULL DEFAULT '',"
    " reserved2 TEXT NOT NULL DEFAULT '',"
    " reserved3 TEXT NOT NULL DEFAULT '',"
    " seq INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS connect_record_seq ON connect_record(seq);";

void Log(const char* where, const std::string& text) { std::fprintf(stderr, "davodata: %s: %s\n", where, text.c_str()); }

// Finalizes the statement on every way out, a throw included. sqlite3_close refuses a connection
// that still has statements, so each Stmt has to be gone before its connection is closed.
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Compiles the first statement of sql only; the null tail pointer means any text after it is
// ignored. The result owns the statement, and bad SQL or an unreadable file throws.
Stmt Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) throw SQLiteException(sqlite3_errmsg(db), rc);
    return Stmt(s);
}

// values[0] goes to ?1, values[1] to ?2 and so on. The reset has to come first, because SQLite
// refuses to bind to a statement that has been stepped and not reset. Clearing makes a parameter
// that a short row leaves out NULL instead of the previous row's value. SQLITE_TRANSIENT has
// SQLite copy the text, so the row need not outlive the call.
void Bind(sqlite3* db, sqlite3_stmt* s, const std::vector<SqlValue>& values) {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (size_t i = 0; i < values.size(); ++i) {
        int index = static_cast<int>(i + 1);
        int rc = values[i].isText ? sqlite3_bind_text(s, index, values[i].text.data(),
                                                      static_cast<int>(values[i].text.size()), SQLITE_TRANSIENT)
                                  : sqlite3_bind_int64(s, index, values[i].number);
        if (rc != SQLITE_OK) throw SQLiteException(sqlite3_errmsg(db), rc);
    }
}

// Runs every statement in sql in turn and stops at the first that fails. The message belongs to
// SQLite, so it is copied before it is freed and the copy travels in the exception.
void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string text = error != nullptr ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SQLiteException(text, rc);
    }
}

// The text is fetched before its length, so that the byte count is that of the UTF-8 form just
// returned. NULL becomes an empty string.
std::string Column(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t != nullptr ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(s, i)) : std::string();
}

// The indexes follow the column order of kSelectColumns, so the two must change together. Valid
// only while the statement stands on a row.
ConnectRecordItem ReadItem(sqlite3_stmt* s) {
    ConnectRecordItem item;
    item.ipAddress = Column(s, 0);
    item.deviceName = Column(s, 1);
    item.llReserved = sqlite3_column_int64(s, 2);
    item.iReserved = sqlite3_column_int(s, 3);
    item.strReserved1 = Column(s, 4);
    item.strReserved2 = Column(s, 5);
    item.strReserved3 = Column(s, 6);
    return item;
}

constexpr const char* kSelectColumns =
    "SELECT ip_address, device_name, reserved_num, reserved_int, reserved1, reserved2, reserved3 FROM connect_record";

}  // namespace

SQLiteException::SQLiteException(const std::string& what, int code) : std::runtime_error(what), code_(code) {}

void LogStdException(const std::exception& e, const char* where) { Log(where, std::string("exception: ") + e.what()); }

void LogUnknownException(const char* where) { Log(where, "unknown exception"); }

DAVOData& DAVOData::Instance() {
    static DAVOData* instance = new DAVOData;  // lives as long as the process, whatever unloads first
    return *instance;
}

DAVOData::~DAVOData() { Finalize(); }

// The old database is closed before the new path is looked at, so any failure leaves the store
// closed, even when it was open before. The lock is held throughout, and Finalize takes it again,
// which the recursive mutex allows.
bool DAVOData::InitializeSysData(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Finalize();
    if (path.empty()) {
        Log("InitializeSysData", "empty path");
        return false;
    }
    // The connection history (addresses, room names) is the user's alone: a new store is made 0600 before SQLite
    // opens it, and its journals take the store's mode. A name SQLite reads itself (":memory:") is left to it.
    if (path[0] != ':') privatefiles::Reserve(path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        Log("InitializeSysData", path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        // SQLite usually hands out a connection even when opening fails, and it must be closed
        // too; closing null does nothing. The message above is read first because it lives in that
        // connection.
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    try {
        int version = 0;
        {
            // The inner block finalizes this statement before the schema work starts on the same
            // connection.
            Stmt s = Prepare(db, "PRAGMA user_version");
            rc = sqlite3_step(s.get());
            if (rc != SQLITE_ROW) throw SQLiteException(sqlite3_errmsg(db), rc);
            version = sqlite3_column_int(s.get(), 0);
        }
        if (version > kSchemaVersion) {
            throw SQLiteException("schema version " + std::to_string(version) + " is newer than this store",
                                  SQLITE_MISMATCH);
        }
        if (version < kSchemaVersion) {
            Transanction t(db);
            Exec(db, kCreateSchema);
            Exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
            t.Commit();
        }
        // A file that only pretends to be a database, or is read-only, fails here rather than at the first record.
        Exec(db, "SELECT count(*) FROM connect_record");
    } catch (const SQLiteException& e) {
        // Unwinding has already finalized the statement and rolled back an uncommitted
        // transaction, so the connection can be closed here.
        Log("InitializeSysData", path + ": " + e.what());
        sqlite3_close(db);
        return false;
    }
    // Set only once every check has passed, so commands never see a half-prepared database.
    db_ = db;
    return true;
}

void DAVOData::Finalize() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
}

bool DAVOData::IsOpen(const std::string& dbName) const { return Connection(dbName) != nullptr; }

// The pointer stays good only while the caller holds Lock(): otherwise another thread could close
// the connection through Finalize. The commands therefore take the lock first and keep it until
// they are done.
sqlite3* DAVOData::Connection(const std::string& dbName) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return dbName == kSysDb ? db_ : nullptr;
}

DataModelBase::DataModelBase(const std::string& dbName) : dbName_(dbName) {}
DataModelBase::~DataModelBase() = default;

// IMMEDIATE takes the write lock at once, so a busy database fails here and not between two rows.
// If this throws, the destructor does not run and no rollback is tried.
Transanction::Transanction(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }

// Calls SQLite directly instead of Exec, because this may run while another exception is
// unwinding; a failed rollback is logged.
Transanction::~Transanction() {
    if (done_) return;
    char* error = nullptr;
    if (sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &error) != SQLITE_OK) {
        Log("Transanction", error != nullptr ? error : "rollback failed");
    }
    sqlite3_free(error);
}

void Transanction::Commit() {
    Exec(db_, "COMMIT");
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    done_ = true;
}

DMLBase::DMLBase(const std::string& dbName, DmlType type) : DataModelBase(dbName), type_(type) {}
DMLBase::~DMLBase() = default;

// Prepares once, then binds and steps for each row. Three rows changing 1, 0 and 1 records give 2;
// no rows give 0 without running anything. If a later row of several fails, the earlier ones are
// rolled back and the result is -1.
int64_t DMLBase::Execute(const std::string& sql, const std::vector<std::vector<SqlValue>>& rows) {
    DAVOData& store = DAVOData::Instance();
    std::lock_guard<std::recursive_mutex> lock(store.Lock());
    sqlite3* db = store.Connection(dbName());
    if (sql.empty() || db == nullptr) {
        Log("DMLBase", db == nullptr ? "database not open" : "empty statement");
        return -1;
    }
    try {
        Stmt s = Prepare(db, sql);
        std::unique_ptr<Transanction> t;
        // A single row needs no explicit transaction, since SQLite runs a lone statement in one of
        // its own.
        if (rows.size() > 1) t = std::make_unique<Transanction>(db);
        int64_t changed = 0;
        for (const auto& row : rows) {
            Bind(db, s.get(), row);
            int rc = sqlite3_step(s.get());
            // A statement that returns rows stops at SQLITE_ROW and counts as a failure here.
            if (rc != SQLITE_DONE) throw SQLiteException(sqlite3_errmsg(db), rc);
            changed += sqlite3_changes(db);
        }
        if (t != nullptr) t->Commit();
        return changed;
    } catch (const SQLiteException& e) {
        Log("DMLBase", std::string(e.what()) + " (" + std::to_string(e.code()) + ")");
    } catch (const std::exception& e) {
        LogStdException(e, "DMLBase");
    } catch (...) {
        LogUnknownException("DMLBase");
    }
    return -1;
}

AddConnectRecordCommand::AddConnectRecordCommand() : DMLBase(kSysDb, DmlType::Insert) {}

// The new seq is the highest plus one, or 1 in an empty table. With A at 1 and B at 2, adding A
// again moves it to 3, ahead of B. On such a conflict only the name and seq change; the stored
// reserved fields stay and those of item are dropped.
bool AddConnectRecordCommand::SingleAdd(const ConnectRecordItem& item) {
    if (item.ipAddress.empty()) return false;
    static const std::string sql =
        "INSERT INTO connect_record (ip_address, device_name, reserved_num, reserved_int, reserved1, reserved2,"
        " reserved3, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7,"
        " (SELECT IFNULL(MAX(seq), 0) + 1 FROM connect_record))"
        " ON CONFLICT(ip_address) DO UPDATE SET device_name = excluded.device_name, seq = excluded.seq";
    return Execute(sql, {{SqlValue::Text(item.ipAddress), SqlValue::Text(item.deviceName),
                          SqlValue::Int(item.llReserved), SqlValue::Int(item.iReserved),
                          SqlValue::Text(item.strReserved1), SqlValue::Text(item.strReserved2),
                          SqlValue::Text(item.strReserved3)}}) > 0;
}

RemoveConnectRecordCommand::RemoveConnectRecordCommand() : DMLBase(kSysDb, DmlType::Delete) {}

// False covers both no such record (0) and a failure (-1).
bool RemoveConnectRecordCommand::RemoveByIPAddress(const std::string& address) {
    return Execute("DELETE FROM connect_record WHERE ip_address = ?1", {{SqlValue::Text(address)}}) > 0;
}

UpdateConnectRecordCommand::UpdateConnectRecordCommand() : DMLBase(kSysDb, DmlType::Update) {}

// SQLite counts matched rows, so setting the name a record already has still gives true. seq is
// not touched, so a renamed record keeps its place in the order.
bool UpdateConnectRecordCommand::UpdateNameByIPAddress(const std::string& address, const std::string& name) {
    return Execute("UPDATE connect_record SET device_name = ?2 WHERE ip_address = ?1",
                   {{SqlValue::Text(address), SqlValue::Text(name)}}) > 0;
}

ConnectRecordQuery::ConnectRecordQuery() : DataModelBase(kSysDb) {}

// Rows are gathered in a list of their own and appended only after the last one was read, so a
// failure midway leaves items as it was. The result counts this call's records: 3 stored records
// added to a list of 2 return 3.
int ConnectRecordQuery::QueryAll(std::vector<ConnectRecordItem>& items) {
    DAVOData& store = DAVOData::Instance();
    std::lock_guard<std::recursive_mutex> lock(store.Lock());
    sqlite3* db = store.Connection(dbName());
    if (db == nullptr) {
        Log("QueryAll", "database not open");
        return -1;
    }
    try {
        Stmt s = Prepare(db, std::string(kSelectColumns) + " ORDER BY seq DESC");
        std::vector<ConnectRecordItem> found;
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) found.push_back(ReadItem(s.get()));
        if (rc != SQLITE_DONE) throw SQLiteException(sqlite3_errmsg(db), rc);
        items.insert(items.end(), found.begin(), found.end());
        return static_cast<int>(found.size());
    } catch (const SQLiteException& e) {
        Log("QueryAll", e.what());
    } catch (const std::exception& e) {
        LogStdException(e, "QueryAll");
    }
    return -1;
}

// The address is the primary key, so one step finds the only possible match. False means either no
// record, which is not logged, or a failure, which is.
bool ConnectRecordQuery::QueryByIPAddress(const std::string& address, ConnectRecordItem& item) {
    DAVOData& store = DAVOData::Instance();
    std::lock_guard<std::recursive_mutex> lock(store.Lock());
    sqlite3* db = store.Connection(dbName());
    if (db == nullptr) {
        Log("QueryByIPAddress", "database not open");
        return false;
    }
    try {
        Stmt s = Prepare(db, std::string(kSelectColumns) + " WHERE ip_address = ?1");
        Bind(db, s.get(), {SqlValue::Text(address)});
        int rc = sqlite3_step(s.get());
        if (rc == SQLITE_ROW) {
            item = ReadItem(s.get());
            return true;
        }
        if (rc != SQLITE_DONE) throw SQLiteException(sqlite3_errmsg(db), rc);
    } catch (const SQLiteException& e) {
        Log("QueryByIPAddress", e.what());
    } catch (const std::exception& e) {
        LogStdException(e, "QueryByIPAddress");
    }
    return false;
}

}  // namespace davo::davodata
