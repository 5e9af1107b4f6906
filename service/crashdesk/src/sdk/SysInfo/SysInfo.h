#pragma once
// The base of the system-information collectors: the management-query connection they read from, the text
// stream of "system.txt" they write to, and the labelled line writer they share.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReportRecord.h"

// The text of "system.txt": UTF-16 little-endian with a byte-order mark, every "\n" stored as CR LF.
class SysInfoStream {
public:
    SysInfoStream() = default;
    ~SysInfoStream();
    SysInfoStream(const SysInfoStream&) = delete;
    SysInfoStream& operator=(const SysInfoStream&) = delete;

    // Creates or empties the file and writes the byte-order mark; false (errno kept) when it cannot be opened.
    bool Open(const std::wstring& path);
    // Opens an existing file for appending (no mark is written); false when it cannot be opened.
    bool OpenAppend(const std::wstring& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // Writes the text; characters beyond U+FFFF as surrogate pairs.
    void Write(const std::wstring& text);

private:
    std::FILE* file_ = nullptr;
};

// One property value of a management object.
struct WmiValue {
    enum Type { Null, String, Int32, Other };
    Type type = Null;
    std::wstring text;
    int32_t number = 0;
};

// One object of a management query: its properties by name.
class IWmiObject {
public:
    virtual ~IWmiObject() = default;
    // False when the object has no such property.
    virtual bool Get(const wchar_t* property, WmiValue& value) const = 0;
};

// A connection to the management namespace.
class IWmiServices {
public:
    virtual ~IWmiServices() = default;
    // The objects a query names (a class name), in order; empty when there are none or the query fails.
    virtual std::vector<std::unique_ptr<IWmiObject>> Query(const std::wstring& wql) = 0;
    // The same, telling a failed query (false) from one that found nothing.
    virtual bool Execute(const std::wstring& wql, std::vector<std::unique_ptr<IWmiObject>>& objects) {
        objects = Query(wql);
        return true;
    }
};

// Installs the function that connects to the management namespace (null removes it).
void SetWmiProvider(std::function<std::shared_ptr<IWmiServices>()> provider);

// Installs what runs the collectors' console commands (null restores the real one, bounded by
// kSysInfoCommandTimeoutMs).
void SetSysInfoCommandRunner(std::function<std::wstring(const std::wstring& commandLine)> runner);
constexpr int kSysInfoCommandTimeoutMs = 30000;

class CSysInfo {
public:
    CSysInfo() = default;
    virtual ~CSysInfo() = default;
    CSysInfo(const CSysInfo&) = delete;
    CSysInfo& operator=(const CSysInfo&) = delete;

    // Writes the collector's section and fills its record values.
    virtual bool GetInformation(SysInfoStream* stream, ReportRecord* record) = 0;

    // Connects services to the management namespace; false (with its trace line) when no provider is installed
    // or it cannot connect.
    bool InitWMI(std::shared_ptr<IWmiServices>& services);
    // One line: label, the property's value (text with (R)/(TM) marks, or a number followed by suffix), "\n".
    // Nothing for a null property, label or stream (a trace line says so) or a property that cannot be read.
    void OutputInfo(const wchar_t* property, const wchar_t* label, const IWmiObject* object, WmiValue& value,
                    SysInfoStream* stream, const wchar_t* suffix);
    // Empty when text holds neither U+00AE nor U+2122; else the first U+00AE as "(R)" and the first U+2122 after
    // it (or the first at all) as "(TM)".
    static std::wstring ReplaceRegisteredMarks(const std::wstring& text);
    // What the command line wrote to its standard output (no shell); empty when it cannot be started.
    static std::wstring RunCommand(const std::wstring& commandLine);
    // Every occurrence of what replaced by with, the search going on after the inserted text.
    static void ReplaceString(std::wstring& text, const std::wstring& what, const std::wstring& with);
};

// The collectors that CollectInfo runs, by switch; an unset one is skipped (with a trace line).
struct SysInfoCollectors {
    std::function<std::unique_ptr<CSysInfo>(bool summary)> os;
    std::function<std::unique_ptr<CSysInfo>()> audio;
    std::function<std::unique_ptr<CSysInfo>()> video;
    std::function<std::unique_ptr<CSysInfo>()> browser;
    std::function<std::unique_ptr<CSysInfo>()> network;
};
void SetSysInfoCollectors(SysInfoCollectors collectors);
SysInfoCollectors GetSysInfoCollectors();
