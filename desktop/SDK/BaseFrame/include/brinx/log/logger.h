#pragma once
// The framework's logger: finished lines from any thread are cached and appended in batches to the file
// named by "filename" (nothing is written while it is empty), the file moving to its name followed by
// ".bak" before a write would take it past 3,145,728 bytes. Without start() (the framework never calls
// it) every flush() writes on the calling thread. The switches are read from the unit "log" of the
// configuration file when the factory first hands a logger out.
#include <fstream>
#include <iosfwd>
#include <list>
#include <map>
#include <string>

#include "brinx/base/base_type_str.h"
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_value.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_shared.h"

namespace brinx {

class dumper;
namespace pml {
class stream;
}

// The default of every new logger's console echo; false unless a host sets it first.
BRINX_API extern bool g__debugDefined;

// Loggers are owned by the factory and never deleted through this interface.
class BRINX_API logger {
public:
    // stop(), then flush() on the calling thread.
    virtual void close() = 0;
    // Starts the flush thread "logger", which writes the cache at least once a second.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Reads the unit "log" of the configuration file into the settings.
    virtual void reload() = 0;
    // Loads that configuration file first.
    virtual void reload(const istr& file) = 0;
    // write(), and the console too when consoleOn().
    virtual void writeAndPrint(const istr& text) = 0;
    virtual void write(const istr& text) = 0;
    // Caches the text as it is: lines carry their own line ends.
    virtual void write(const char* text, unsigned long length) = 0;
    // Wakes the flush thread, or without one writes the cache on the calling thread.
    virtual void flush() = 0;
    virtual void setMaxCacheSize(unsigned long bytes) = 0;
    virtual void setMaxNumofMsg(unsigned long lines) = 0;
    virtual void infoOn(bool on) = 0;
    virtual bool infoOn() const = 0;
    // Master switch of the debug categories.
    virtual void debugOn(bool on) = 0;
    virtual bool debugOn() const = 0;
    // Switching on takes effect only when the environment variable BRINX_TRACE_ON is "on".
    virtual void traceOn(bool on) = 0;
    // The categories are on only while debugOn() is on too.
    virtual bool traceOn() const = 0;
    virtual bool dataLogOn() const = 0;
    virtual bool debugLogOn() const = 0;
    virtual bool traceLogOn() const = 0;
    virtual bool diagLogOn() const = 0;
    virtual bool cmdLogOn() const = 0;
    virtual bool commLogOn() const = 0;
    virtual bool hbLogOn() const = 0;
    virtual void appLogOn(bool on) = 0;
    virtual bool appLogOn() const = 0;
    virtual void logOn(const String& name, bool on) = 0;
    // False while appLogOn() is off; else the switch of that name (false when there is none).
    virtual bool logOn(const String& name) const = 0;
    // True while appLogOn() is off; else the negated switch of that name (false when there is none).
    virtual bool logOff(const String& name) const = 0;
    virtual void msgLogOn(bool on) = 0;
    virtual bool msgLogOn() const = 0;
    virtual void msgOn(const String& name, bool on) = 0;
    // False while msgLogOn() is off; else the switch of that name, else of "default", else false.
    virtual bool msgOn(const String& name) const = 0;
    virtual bool msgOff(const String& name) const = 0;
    virtual void useLogfile(bool on) = 0;
    virtual bool useLogfile() const = 0;
    // Also derives the debug file name: "a.log" gives "a.debug.log", "a" gives "a.debug".
    virtual void filename(const istr& name) = 0;
    virtual String filename() const = 0;
    virtual void useDebugLogfile(bool on) = 0;
    virtual bool useDebugLogfile() const = 0;
    virtual void debugFilename(const istr& name) = 0;
    virtual String debugFilename() const = 0;
    virtual void consoleOn(bool on) = 0;
    virtual bool consoleOn() const = 0;
    virtual void mlcOn(bool on) = 0;
    virtual bool mlcOn() const = 0;
    virtual std::string id() const = 0;
    // Reads the settings from an input stream or writes them to an output stream.
    virtual void codec(pml::stream& s) = 0;
    virtual void dump(std::ostream& os) const = 0;
    virtual void dump(dumper& d) const = 0;

protected:
    logger() = default;
    ~logger() = default;
};

// The logger the factory hands out; any thread may log through it. Copies are independent and start without a
// flush thread.
class BRINX_API loggerImpl : public logger {
public:
    loggerImpl();
    // Copies every setting, the caches and the id; the copy has no flush thread.
    loggerImpl(const loggerImpl& other);
    loggerImpl& operator=(const loggerImpl& other);
    // Stops the flush thread and writes the rest of the cache on the destroying thread.
    virtual ~loggerImpl();

    // The first call loads the settings and sets the id; later calls do nothing.
    loggerImpl& init(const std::string& id);
    // Like init, without reading the configuration file: the logger keeps its default settings.
    loggerImpl& initDefaults(const std::string& id);
    // Whether init or initDefaults has run.
    bool inited() const { return inited_; }
    void id(const std::string& id);
    void get(loggerImpl& to) const { to = *this; }
    void set(const loggerImpl& from) { *this = from; }

    void close() override;
    void start() override;
    void stop() override;
    void reload() override;
    void reload(const istr& file) override;
    void writeAndPrint(const istr& text) override;
    void write(const istr& text) override;
    void write(const char* text, unsigned long length) override;
    void flush() override;
    void setMaxCacheSize(unsigned long bytes) override { maxCacheSize_ = bytes; }
    void setMaxNumofMsg(unsigned long lines) override { maxNumofMsg_ = lines; }
    void infoOn(bool on) override { infoOn_ = on; }
    bool infoOn() const override { return infoOn_; }
    void debugOn(bool on) override { debugOn_ = on; }
    bool debugOn() const override { return debugOn_; }
    void traceOn(bool on) override;
    bool traceOn() const override { return debugOn_ && traceOn_; }
    bool dataLogOn() const override { return debugOn_ && dataLogOn_; }
    bool debugLogOn() const override { return debugOn_ && debugLogOn_; }
    bool traceLogOn() const override { return debugOn_ && traceLogOn_; }
    bool diagLogOn() const override { return debugOn_ && diagLogOn_; }
    bool cmdLogOn() const override { return debugOn_ && cmdLogOn_; }
    bool commLogOn() const override { return debugOn_ && commLogOn_; }
    bool hbLogOn() const override { return debugOn_ && hbLogOn_; }
    void appLogOn(bool on) override { appLogOn_ = on; }
    bool appLogOn() const override { return appLogOn_; }
    void logOn(const String& name, bool on) override;
    bool logOn(const String& name) const override;
    bool logOff(const String& name) const override;
    void msgLogOn(bool on) override { msgLogOn_ = on; }
    bool msgLogOn() const override { return debugOn_ && msgLogOn_; }
    void msgOn(const String& name, bool on) override;
    bool msgOn(const String& name) const override;
    bool msgOff(const String& name) const override;
    void useLogfile(bool on) override { useLogfile_ = on; }
    bool useLogfile() const override { return useLogfile_; }
    void filename(const istr& name) override;
    String filename() const override;
    void useDebugLogfile(bool on) override { useDebugLogfile_ = on; }
    bool useDebugLogfile() const override { return useDebugLogfile_; }
    void debugFilename(const istr& name) override;
    String debugFilename() const override;
    void consoleOn(bool on) override { consoleOn_ = on; }
    bool consoleOn() const override { return consoleOn_; }
    void mlcOn(bool on) override { mlcOn_ = on; }
    bool mlcOn() const override { return mlcOn_; }
    std::string id() const override;
    void codec(pml::stream& s) override;
    void dump(std::ostream& os) const override;
    void dump(dumper& d) const override;

    // Caches a line; wakes the flush thread when the cache reaches maxNumofMsg lines or maxCacheSize bytes.
    void writeCache(const istr& text);
    // The same for the debug cache, which no flush step writes anywhere.
    void writeCacheDebug(const istr& text);

    // The flush step: echoes the console (when on) and appends the cache to the file. Without a file name
    // the cached lines are dropped. Flush steps of one logger never overlap.
    static void onTimer(void* logger);
    // Appends the lines, oldest first, moving the file aside before it would pass the size limit.
    static void flushCache(std::list<String>& lines, const String& filename);
    static void writeFile(std::ofstream& out, const String& filename, const istr& text);
    // When the stream's file would pass maxSize with length more bytes: renames it to filename + ".bak"
    // (a failure is reported on the console) and reopens filename for appending.
    static void renameLargeFile(std::ofstream& out, const String& filename, unsigned long maxSize,
                                unsigned long length);
    static void renameLargeFile(const String& filename, unsigned long maxSize, unsigned long length);

private:
    class FlushLogThread : public SimpleThread {
    public:
        explicit FlushLogThread(loggerImpl* owner);

    protected:
        bool onWait() override;
        void onWork() override;

    private:
        loggerImpl* logger_;
    };

    void copyFrom(const loggerImpl& other);
    void flush_i();
    // The flush step's writing: appends the lines to the file kept open between steps (reopened when the name
    // changes), counting its size so that the limit costs no seek per line; the stream is flushed at the end.
    void appendLines(std::list<String>& lines, const String& filename);
    void updateDebugFilename();

    mutable Mutex cacheMutex_;
    mutable Mutex dataMutex_;
    volatile bool infoOn_;
    volatile bool debugOn_;
    volatile bool traceOn_;
    volatile bool dataLogOn_;
    volatile bool debugLogOn_;
    volatile bool traceLogOn_;
    volatile bool diagLogOn_;
    volatile bool cmdLogOn_;
    volatile bool commLogOn_;
    volatile bool hbLogOn_;
    volatile bool appLogOn_;
    std::map<String, Bit> appLogs_;
    volatile bool msgLogOn_;
    std::map<String, Bit> msgLogs_;
    volatile bool useLogfile_;
    String filename_;
    volatile bool useDebugLogfile_;
    String filenameDebug_;
    volatile unsigned long maxNumofMsg_;
    volatile unsigned long maxCacheSize_;
    volatile bool consoleOn_;
    volatile bool mlcOn_;
    std::list<String> cache_;
    unsigned long currSize_;
    std::list<String> cacheDebug_;
    unsigned long currSizeDebug_;
    // Guards the thread handle.
    mutable Mutex threadMutex_;
    Handle<FlushLogThread> thread_;
    // Serialises the flush steps, so that a rename never happens while another step writes.
    Mutex flushMutex_;
    // The file of the flush steps, guarded by flushMutex_; never copied with the settings.
    std::ofstream file_;
    String fileName_;
    unsigned long long fileSize_ = 0;
    std::string id_;
    bool inited_;
};

// Hands out one logger per id, made on the first request with the settings of the configuration file;
// loggers live as long as the process.
class BRINX_API logger_factory {
public:
    static logger& instance(const std::string& id);
};

}  // namespace brinx
