// The framework logger: switches, the line cache, the flush step with its size limit, and its settings.
#include "brinx/log/logger.h"

#include <cstdio>
#include <fstream>
#include <ostream>

#include "brinx/base/base_func.h"
#include "brinx/cfg/cfg_file.h"
#include "brinx/log/log_console.h"
#include "brinx/pml/pml_stream.h"
#include "brinx/util/util_dumper.h"
#include "logrotate/log_rotate.h"
#include "privatefiles/private_files.h"

namespace brinx {

// Read by the loggerImpl constructor as the first value of consoleOn_, so a change affects only
// loggers made afterwards.
bool g__debugDefined = false;

namespace {

// The size limit of the framework's log files.
constexpr unsigned long kLogFileMaxSize = logrotate::LimitsOf(logrotate::Log::kBaseFramework).maxBytes;

template <class T>
using Field = pml::Field__<T>;

// Opens a log file for appending; one that is not there yet is made the user's alone first (a stream takes no mode).
void openLog(std::ofstream& out, const String& filename) {
    // Must come before the open, which would otherwise create a missing file with the default
    // permissions.
    privatefiles::Reserve(filename.c_str());
    out.open(filename.c_str(), std::ios::out | std::ios::app | std::ios::binary);
}

// The entry for name, or false when there is none.
bool lookup(const std::map<String, Bit>& m, const String& name, bool& on) {
    // When there is no entry, on keeps the caller's value; callers must look at the result first.
    auto it = m.find(name);
    if (it == m.end()) return false;
    on = it->second;
    return true;
}

}  // namespace

loggerImpl::FlushLogThread::FlushLogThread(loggerImpl* owner) : SimpleThread(nullptr, "logger"), logger_(owner) {}

// Paces the thread: the flush step runs about once a second, or sooner when flush() or flush_i()
// notifies it.
bool loggerImpl::FlushLogThread::onWait() {
    wait(Time::seconds(1));
    return true;
}

void loggerImpl::FlushLogThread::onWork() { onTimer(logger_); }

// A new logger has no thread and no file name. Its lines gather in the cache until flush() or
// start(), and with no file name set by then they are dropped.
loggerImpl::loggerImpl()
    : infoOn_(true),
      debugOn_(true),
      traceOn_(false),
      dataLogOn_(false),
      debugLogOn_(false),
      traceLogOn_(false),
      diagLogOn_(false),
      cmdLogOn_(false),
      commLogOn_(false),
      hbLogOn_(false),
      appLogOn_(true),
      msgLogOn_(false),
      useLogfile_(true),
      useDebugLogfile_(true),
      maxNumofMsg_(100),
      maxCacheSize_(0x8000),
      consoleOn_(g__debugDefined),
      mlcOn_(false),
      currSize_(0),
      currSizeDebug_(0),
      inited_(false) {}

// Only settings and cached lines are copied. The copy has no flush thread and opens its own file
// when it first writes.
loggerImpl::loggerImpl(const loggerImpl& other) : logger() { copyFrom(other); }

loggerImpl& loggerImpl::operator=(const loggerImpl& other) {
    if (this != &other) copyFrom(other);
    return *this;
}

// Replaces the settings and the cache of this logger. The source keeps its cached lines, so both
// loggers hold them afterwards. A new setting has to be added here as well as in codec() and
// dump().
void loggerImpl::copyFrom(const loggerImpl& other) {
    // The source's data lock, then the target's; caches are copied under the source's cache lock.
    Guard_T<Mutex> source(other.dataMutex_);
    Guard_T<Mutex> target(dataMutex_);
    infoOn_ = other.infoOn_;
    debugOn_ = other.debugOn_;
    traceOn_ = other.traceOn_;
    dataLogOn_ = other.dataLogOn_;
    debugLogOn_ = other.debugLogOn_;
    traceLogOn_ = other.traceLogOn_;
    diagLogOn_ = other.diagLogOn_;
    cmdLogOn_ = other.cmdLogOn_;
    commLogOn_ = other.commLogOn_;
    hbLogOn_ = other.hbLogOn_;
    appLogOn_ = other.appLogOn_;
    appLogs_ = other.appLogs_;
    msgLogOn_ = other.msgLogOn_;
    msgLogs_ = other.msgLogs_;
    useLogfile_ = other.useLogfile_;
    filename_ = other.filename_;
    useDebugLogfile_ = other.useDebugLogfile_;
    filenameDebug_ = other.filenameDebug_;
    maxNumofMsg_ = other.maxNumofMsg_;
    maxCacheSize_ = other.maxCacheSize_;
    consoleOn_ = other.consoleOn_;
    mlcOn_ = other.mlcOn_;
    id_ = other.id_;
    inited_ = other.inited_;
    // The lines pass through locals so that the two cache locks are not held together; the swap
    // below leaves this logger's former lines to be freed with the locals.
    std::list<String> cache, cacheDebug;
    unsigned long size = 0, sizeDebug = 0;
    {
        Guard_T<Mutex> g(other.cacheMutex_);
        cache = other.cache_;
        cacheDebug = other.cacheDebug_;
        size = other.currSize_;
        sizeDebug = other.currSizeDebug_;
    }
    Guard_T<Mutex> g(cacheMutex_);
    cache_.swap(cache);
    cacheDebug_.swap(cacheDebug);
    currSize_ = size;
    currSizeDebug_ = sizeDebug;
}

loggerImpl::~loggerImpl() {
    // The order matters: while a thread is set, flush() only wakes it and returns. After stop() it
    // writes the remaining lines here, before the members go away.
    stop();
    flush();
}

// Only the first call counts; a later one returns at once and even its id is ignored.
loggerImpl& loggerImpl::init(const std::string& id) {
    if (inited_) return *this;
    // Set before reload(), so a nested init() on this logger during the load returns instead of
    // starting a second one.
    inited_ = true;
    // The id first, so that a report written while the configuration fails to load names this logger.
    this->id(id);
    reload();
    return *this;
}

// Like init() but without reading the configuration, so the constructor's settings stand. It sets
// the same flag, so a later init() does not load them either.
loggerImpl& loggerImpl::initDefaults(const std::string& id) {
    if (inited_) return *this;
    inited_ = true;
    this->id(id);
    return *this;
}

void loggerImpl::id(const std::string& id) {
    Guard_T<Mutex> g(dataMutex_);
    id_ = id;
}

std::string loggerImpl::id() const {
    Guard_T<Mutex> g(dataMutex_);
    return id_;
}

void loggerImpl::close() {
    // Stopped first for the same reason as in the destructor; start() can make a new thread
    // afterwards.
    stop();
    flush();
}

void loggerImpl::start() {
    // Before a thread exists this writes the lines gathered so far on the caller's thread.
    flush();
    Guard_T<Mutex> g(threadMutex_);
    if (thread_) return;
    thread_ = allocate_push_maybe(allocate_no_mlc<FlushLogThread>(__FILE__, __LINE__, "start", this), __FILE__,
                                  __LINE__, "start");
    Handle<FlushLogThread> t = thread_;
    // The lock is given up before waiting for the start: flush() and flush_i() need it, and a line
    // logged by the starting thread would otherwise block. The local handle is used because stop()
    // may clear thread_ meanwhile.
    g.release();
    t->startAndWait(0);
}

void loggerImpl::stop() {
    // The handle is taken out under the lock and the thread stopped outside it, so lines logged
    // while it ends can still pass through flush(). A second call finds no thread and does
    // nothing.
    Handle<FlushLogThread> t;
    {
        Guard_T<Mutex> g(threadMutex_);
        t = thread_;
        thread_ = nullptr;
    }
    if (t) t->stop();
}

void loggerImpl::reload() {
    // A report written while this thread reads the configuration file must not read it again.
    if (ConfigFile::loading()) return;
    const ConfigFile& cfg = ConfigFile::instance();
    // With nothing read from the file the present settings stay as they are.
    if (cfg.empty()) return;
    pml::stream s(cfg.mps().unit()[istr("log")]);
    // Decides the direction of codec(): as an input stream it fills the members from the "log"
    // entry.
    s.setAsInputStream();
    codec(s);
}

// The configuration object is shared by the process, so the new file replaces it for other users
// too; only this logger takes over its settings at once.
void loggerImpl::reload(const istr& file) {
    ConfigFile::instance().load(file);
    reload();
}

// Printing only queues the text at the console; the next flush step of this logger pushes it out.
void loggerImpl::writeAndPrint(const istr& text) {
    write(text);
    if (consoleOn()) console::print(String(text));
}

void loggerImpl::write(const istr& text) { write(text.data(), text.size()); }

void loggerImpl::write(const char* text, unsigned long length) {
    if (text == nullptr) return;
    writeCache(istr(text, length));
}

// Works in two ways. With a flush thread it wakes that thread and returns, possibly before
// anything is written; without one the lines are written on the caller's thread before it returns.
void loggerImpl::flush() {
    {
        Guard_T<Mutex> g(threadMutex_);
        if (thread_) {
            thread_->notify();
            return;
        }
    }
    // Called after threadMutex_ is released. The flush step takes cacheMutex_, and writers take
    // threadMutex_ while holding that one, so holding both here in the opposite order could
    // deadlock.
    onTimer(this);
}

// For callers that hold cacheMutex_: it must not run the flush step itself, which takes that lock.
// Without a thread it does nothing and the lines wait for flush().
void loggerImpl::flush_i() {
    Guard_T<Mutex> g(threadMutex_);
    if (thread_) thread_->notify();
}

// Switching off works at once; switching on takes effect only when the environment variable
// BRINX_TRACE_ON is exactly "on", and is otherwise ignored.
void loggerImpl::traceOn(bool on) {
    if (!on) {
        traceOn_ = false;
    } else if (brinx::getenv("BRINX_TRACE_ON") == "on") {
        traceOn_ = true;
    }
}

void loggerImpl::logOn(const String& name, bool on) {
    Guard_T<Mutex> g(dataMutex_);
    appLogs_[name] = on;
}

// Not the opposite of logOff(): for a name without an entry both return false, so a caller can
// tell "not set" from "off". With appLogOn_ off this is false and logOff() true for any name.
bool loggerImpl::logOn(const String& name) const {
    if (!appLogOn()) return false;
    Guard_T<Mutex> g(dataMutex_);
    bool on = false;
    return lookup(appLogs_, name, on) && on;
}

bool loggerImpl::logOff(const String& name) const {
    if (!appLogOn()) return true;
    Guard_T<Mutex> g(dataMutex_);
    bool on = true;
    return lookup(appLogs_, name, on) && !on;
}

void loggerImpl::msgOn(const String& name, bool on) {
    Guard_T<Mutex> g(dataMutex_);
    msgLogs_[name] = on;
}

// The name's own entry wins over "default": with default on and X off, X gives false and an
// unlisted Y gives true.
bool loggerImpl::msgOn(const String& name) const {
    if (!msgLogOn()) return false;
    Guard_T<Mutex> g(dataMutex_);
    bool on = false;
    if (lookup(msgLogs_, name, on) || lookup(msgLogs_, String("default"), on)) return on;
    return false;
}

// With msgLogOn_ on and neither an own entry nor a "default" one, this returns false just as
// msgOn() does, leaving the choice to the caller.
bool loggerImpl::msgOff(const String& name) const {
    if (!msgLogOn()) return true;
    Guard_T<Mutex> g(dataMutex_);
    bool on = true;
    if (lookup(msgLogs_, name, on) || lookup(msgLogs_, String("default"), on)) return !on;
    return false;
}

// Also derives the debug file's name, so a name of its own has to be set with debugFilename()
// after this call.
void loggerImpl::filename(const istr& name) {
    Guard_T<Mutex> g(dataMutex_);
    filename_ = name;
    updateDebugFilename();
}

String loggerImpl::filename() const {
    Guard_T<Mutex> g(dataMutex_);
    return filename_;
}

void loggerImpl::debugFilename(const istr& name) {
    Guard_T<Mutex> g(dataMutex_);
    filenameDebug_ = name;
}

String loggerImpl::debugFilename() const {
    Guard_T<Mutex> g(dataMutex_);
    return filenameDebug_;
}

// Keeps the ending where it is ".log": "app.log" gives "app.debug.log", while "app.txt" gives
// "app.txt.debug". The caller holds dataMutex_.
void loggerImpl::updateDebugFilename() {
    const istr name(filename_);
    if (name.endWith(istr(".log"))) {
        filenameDebug_ = name.removeRight(4);
        filenameDebug_ += ".debug.log";
    } else {
        filenameDebug_ = filename_;
        filenameDebug_ += ".debug";
    }
}

// The limits on count and size only wake the flush thread early; no line is refused. With the
// default 0x8000 (32768) bytes, lines of 10000 bytes reach 30000 after the third, and the fourth,
// at 40000, wakes it.
void loggerImpl::writeCache(const istr& text) {
    Guard_T<Mutex> g(cacheMutex_);
    cache_.emplace_back(text);
    if (cache_.size() < maxNumofMsg_) {
        currSize_ += text.size();
        if (currSize_ >= maxCacheSize_) flush_i();
    } else {
        // From maxNumofMsg_ lines on, each further line wakes the thread; its size need not be
        // added, as the flush step sets the sum back to 0.
        flush_i();
    }
}

// Same limits as writeCache(), counted separately for the debug lines.
void loggerImpl::writeCacheDebug(const istr& text) {
    Guard_T<Mutex> g(cacheMutex_);
    cacheDebug_.emplace_back(text);
    if (cacheDebug_.size() < maxNumofMsg_) {
        currSizeDebug_ += text.size();
        if (currSizeDebug_ >= maxCacheSize_) flush_i();
    } else {
        flush_i();
    }
}

// The flush step, run by the flush thread or by a caller of flush(). Static with an untyped
// pointer, so p must be a loggerImpl that is still alive.
void loggerImpl::onTimer(void* p) {
    loggerImpl* self = static_cast<loggerImpl*>(p);
    if (self->consoleOn()) console::flush();
    // Held to the end, so that two flushes cannot write their batches out of order. It also guards
    // file_, fileName_ and fileSize_, which have no lock of their own.
    Guard_T<Mutex> serial(self->flushMutex_);
    // Read before cacheMutex_ is taken: copyFrom() and dump() lock the data first and the cache
    // second, and the opposite order here could deadlock.
    const String name = self->filename();
    std::list<String> lines, debugLines;
    {
        Guard_T<Mutex> g(self->cacheMutex_);
        // Swapping keeps the lock short, so threads that log do not wait for the disk.
        lines.swap(self->cache_);
        debugLines.swap(self->cacheDebug_);
        self->currSize_ = 0;
        self->currSizeDebug_ = 0;
    }
    // Without a file the lines are dropped here, so that the cache stays bounded.
    self->appendLines(lines, name);
}

// Appends a batch through file_, which stays open between calls. The caller holds flushMutex_.
void loggerImpl::appendLines(std::list<String>& lines, const String& filename) {
    if (lines.empty() || filename.empty()) return;
    // Takes the real end of the file as its size. A failed tellp() counts as 0, and clear()
    // removes the error state that would stop later writes.
    auto measure = [this] {
        file_.seekp(0, std::ios::end);
        const std::streamoff position = file_.tellp();
        file_.clear();
        fileSize_ = position < 0 ? 0 : static_cast<unsigned long long>(position);
    };
    // Opens at the first batch, after a change of name, and again after an earlier open failed.
    if (!file_.is_open() || fileName_ != filename) {
        if (file_.is_open()) file_.close();
        file_.clear();
        openLog(file_, filename);
        fileName_ = filename;
        if (file_.is_open()) measure();
    }
    for (const String& line : lines) {
        const unsigned long length = static_cast<unsigned long>(line.size());
        // The largest size at which the line still fits. Limit 1000 and length 300 give 700: a
        // file of 700 grows to exactly 1000, one of 701 is moved aside. A line longer than the
        // limit gives 0 instead of wrapping below zero, so it goes to a fresh file.
        const unsigned long threshold = kLogFileMaxSize - (length < kLogFileMaxSize ? length : kLogFileMaxSize);
        // The running size spares a seek for each line; the file is measured only when this sum
        // says the line no longer fits.
        if (file_.is_open() && fileSize_ > threshold) {
            // Moves the file aside (judged on its real size) and reopens it.
            renameLargeFile(file_, filename, kLogFileMaxSize, length);
            // Measured again whatever happened: the file may be new, or still the old one if it
            // was not moved.
            if (file_.is_open()) measure();
        }
        // If the file cannot be opened the lines of this batch are lost; the next batch tries
        // again.
        if (!file_.is_open()) continue;
        file_.write(line.data(), static_cast<std::streamsize>(length));
        fileSize_ += length;
    }
    // Once for the batch, so that the lines reach the file without a flush for each of them.
    file_.flush();
}

void loggerImpl::flushCache(std::list<String>& lines, const String& filename) {
    if (lines.empty() || filename.empty()) return;
    std::ofstream out;
    openLog(out, filename);
    for (const String& line : lines) writeFile(out, filename, istr(line));
    out.close();
}

// Keeps no running size, unlike appendLines(): the file is measured before each text.
void loggerImpl::writeFile(std::ofstream& out, const String& filename, const istr& text) {
    renameLargeFile(out, filename, kLogFileMaxSize, text.size());
    if (out.is_open()) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Moves the file aside when length more bytes would pass maxSize, then opens the name again in the
// same stream. The caller must check is_open() afterwards, as the reopening can fail.
void loggerImpl::renameLargeFile(std::ofstream& out, const String& filename, unsigned long maxSize,
                                 unsigned long length) {
    if (!out.is_open()) return;
    out.seekp(0, std::ios::end);
    const std::streamoff position = out.tellp();
    // Without a known size the file is left in place, and the error state is cleared so that
    // writing can go on.
    if (position < 0) {
        out.clear();
        return;
    }
    const unsigned long threshold = maxSize - (length < maxSize ? length : maxSize);
    if (static_cast<unsigned long long>(position) <= threshold) return;
    // Closed before the move, since an open stream would go on writing to the moved file.
    out.close();
    // A failed move is reported on the console only. The old file is then opened again and grows
    // past the limit, so no line is lost for it.
    if (!logrotate::Rotate(filename.c_str(), 1, logrotate::Naming::Bak)) {
        String text("rename log file to ");
        text += logrotate::BackupPath(filename.c_str(), 1, logrotate::Naming::Bak).c_str();
        text += " failure: ";
        text += getLastErrorMsg();
        text += "\n";
        console::print(text);
    }
    out.clear();
    openLog(out, filename);
}

// For a file that is not open yet; the local stream closes it again on return.
void loggerImpl::renameLargeFile(const String& filename, unsigned long maxSize, unsigned long length) {
    std::ofstream out;
    openLog(out, filename);
    renameLargeFile(out, filename, maxSize, length);
}

// Reads or writes all settings, depending on the stream's direction. One list serves both, so the
// names written are the ones read back.
void loggerImpl::codec(pml::stream& s) {
    // Held for the whole pass, so readers that take this lock do not see names or switch tables
    // half loaded.
    Guard_T<Mutex> g(dataMutex_);
    const bool input = s.isInputStream();
    // Takes any field type; the helpers below only choose the type that fits the member.
    auto visit = [&](auto&& field) {
        if (input) {
            field.get(s);
        } else {
            field.set(s);
        }
    };
    auto flag = [&](const char* name, volatile bool& member) {
        visit(Field<volatile bool>(istr(name), istr(""), &member));
    };
    auto text = [&](const char* name, String& member) {
        // An empty file name in the configuration keeps the one already set.
        if (input && s.isEmptyChild(istr(name))) return;
        visit(Field<String>(istr(name), istr(""), &member));
    };
    auto number = [&](const char* name, volatile unsigned long& member) {
        visit(Field<volatile unsigned long>(istr(name), istr(""), &member));
    };
    auto switches = [&](const char* name, std::map<String, Bit>& member) {
        visit(Field<std::map<String, Bit>>(istr(name), istr(""), &member));
    };
    // These strings are the keys in the configuration file; changing one makes existing files lose
    // that setting.
    flag("infoOn", infoOn_);
    flag("debugOn", debugOn_);
    flag("traceOn", traceOn_);
    flag("dataLogOn", dataLogOn_);
    flag("debugLogOn", debugLogOn_);
    flag("traceLogOn", traceLogOn_);
    flag("diagLogOn", diagLogOn_);
    flag("cmdLogOn", cmdLogOn_);
    flag("commLogOn", commLogOn_);
    flag("hbLogOn", hbLogOn_);
    flag("appLogOn", appLogOn_);
    switches("appLogs", appLogs_);
    flag("msgLogOn", msgLogOn_);
    switches("msgLogs", msgLogs_);
    flag("useLogfile", useLogfile_);
    // Sets the member directly, without deriving a debug name as filename() does; that one comes
    // from its own key below.
    text("filename", filename_);
    flag("useDebugLogfile", useDebugLogfile_);
    text("filenameDebug", filenameDebug_);
    number("maxNumofMsg", maxNumofMsg_);
    number("maxCacheSize", maxCacheSize_);
    flag("consoleOn", consoleOn_);
    flag("mlcOn", mlcOn_);
}

void loggerImpl::dump(std::ostream& os) const {
    dumper d(os, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    dump(d);
}

void loggerImpl::dump(dumper& d) const {
    dumper::_Entry e(d, "brinx::loggerImpl", "@");
    // The data lock comes first and the cache lock inside it, the same order as in copyFrom().
    Guard_T<Mutex> g(dataMutex_);
    // The casts give the dumper a plain value in place of the volatile member.
    d.field("infoOn_", static_cast<bool>(infoOn_));
    d.field("debugOn_", static_cast<bool>(debugOn_));
    d.field("traceOn_", static_cast<bool>(traceOn_));
    d.field("dataLogOn_", static_cast<bool>(dataLogOn_));
    d.field("debugLogOn_", static_cast<bool>(debugLogOn_));
    d.field("traceLogOn_", static_cast<bool>(traceLogOn_));
    d.field("diagLogOn_", static_cast<bool>(diagLogOn_));
    d.field("cmdLogOn_", static_cast<bool>(cmdLogOn_));
    d.field("commLogOn_", static_cast<bool>(commLogOn_));
    d.field("hbLogOn_", static_cast<bool>(hbLogOn_));
    d.field("appLogOn_", static_cast<bool>(appLogOn_));
    d.field("appLogs_", appLogs_);
    d.field("msgLogOn_", static_cast<bool>(msgLogOn_));
    d.field("msgLogs_", msgLogs_);
    d.field("useLogfile_", static_cast<bool>(useLogfile_));
    d.field("filename_", filename_);
    d.field("useDebugLogfile_", static_cast<bool>(useDebugLogfile_));
    d.field("filenameDebug_", filenameDebug_);
    d.field("maxNumofMsg_", static_cast<unsigned long>(maxNumofMsg_));
    d.field("maxCacheSize_", static_cast<unsigned long>(maxCacheSize_));
    d.field("consoleOn_", static_cast<bool>(consoleOn_));
    d.field("mlcOn_", static_cast<bool>(mlcOn_));
    // The cache is copied so that its lock is free again before the output, which may be slow, and
    // writers are not held up.
    std::list<String> cache, cacheDebug;
    unsigned long size = 0, sizeDebug = 0;
    {
        Guard_T<Mutex> c(cacheMutex_);
        cache = cache_;
        cacheDebug = cacheDebug_;
        size = currSize_;
        sizeDebug = currSizeDebug_;
    }
    d.field("cache_", cache);
    d.field("currSize_", size);
    d.field("cacheDebug_", cacheDebug);
    d.field("currSizeDebug_", sizeDebug);
    d.field("id_", id_);
    d.field("inited_", inited_);
}

}  // namespace brinx
