#pragma once
// Delivers finished reports to the report server: one worker thread chooses the first configured server that
// answers the server test, then uploads queued reports one at a time (serial request, per-report key and IV,
// enciphered upload document followed by the archive). A report waits in the Send folder as {Guid}.xml and
// {Guid}.zip; it is deleted once the server accepted it and stays for a later rescan otherwise.
#include <sys/types.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "ReportHttp.h"
#include "ReportRecord.h"
#include "Vexalo/ReporterThread.h"
#include "Vexalo/XmlDoc.h"

// One entry of a folder listing for the folder trim: name without folder, last-write time in seconds.
struct ReportFileEntry {
    std::wstring name;
    long long writeTime = 0;
};

// What a server answer held: the root, its "Response" child and the element searched after it.
struct ServerAnswer {
    bool root = false;
    bool response = false;
    std::string responseText;
    bool further = false;
    std::string furtherText;
};

class CSender {
public:
    CSender();
    // Asks a started worker to stop and waits for it (no time limit).
    virtual ~CSender();
    CSender(const CSender&) = delete;
    CSender& operator=(const CSender&) = delete;

    // ---- Controller and report worker ----

    // Starts the worker thread (once per object). False when it cannot be created; the sender then stays able to
    // quit.
    bool Start();
    // Asks the worker to finish: it empties the queue first and, when this is the last reporter process, tries
    // every report left in the Send folder once more. A second call does nothing.
    void Stop();
    // True while no worker thread runs (not started, or finished).
    bool CanQuit();
    // Queues a copy of the record. False while no worker runs or when a record with the same Guid is queued.
    bool AddFile(const ReportRecord& record);
    // Asks the worker for a rescan of the Send folder once its queue is empty.
    void SetNeedTimeSend();
    // True once the worker has finished all its work.
    bool IsSendOK();
    // Trims the Send folder (true) or the Local folder (false) to the configured number of reports, deleting the
    // oldest ".xml" files and their ".zip" archives. Only regular files named exactly "*.xml" count.
    void EnumFile(bool sendFolder);
    // True when no other process of this user runs the same program file.
    static bool IsLastCrashdesk();
    // Limits the processes IsLastCrashdesk looks at to those the filter accepts (null, the default: all). A seam for
    // tests, whose program may run in several copies at once.
    using ProcessFilter = bool (*)(pid_t);
    static void SetProcessFilter(ProcessFilter filter);

    // ---- Settings ----

    // The settings file read for servers, folders, counts, the send cut-off and the CA file (default: the program
    // folder's crashdesk_config.ini). Set before Start.
    void SetConfigPath(const std::wstring& path);
    // Connect and stall time-out of every request (default 40,000 ms). Set before Start.
    void SetSocketTimeout(long milliseconds);
    // The Send and Local folders, with their trailing separator.
    std::wstring GetSendDir() const;
    std::wstring GetLocalDir() const;
    // The chosen server's base URL ("…/crashdesk/upload/"); empty until chosen.
    std::wstring GetUrl() const;

    // ---- The worker's steps, callable on their own (not while the worker runs) ----

    // Tests the servers in order (empty entries skipped) and keeps the first that passes; false when none does or a
    // stop was asked for.
    bool FindServer(const std::vector<std::wstring>& servers);
    // The entry as given when it names a scheme, else "http://" in front; then "/" unless it ends in one, then
    // "crashdesk/upload/".
    static std::wstring BuildServerUrl(const std::wstring& entry);
    // The "run.action" server test of a base URL.
    bool IsValidUrl(const std::wstring& baseUrl);
    // One report from the Send folder (base path without extension): sends it when its archive is not older than
    // the cut-off, deleting both files on acceptance or when the server already holds the report.
    bool FileProc(const std::wstring& basePath, ReportRecord record);
    // Offers every "*.xml" report of the Send folder to AddFile.
    bool ResendCrashdesk();
    // Asks the chosen server for the report's serial (its Guid read from the XML file) and makes a fresh IV (8
    // characters) and key (24). response receives the answer's Response text whenever there was one.
    bool GetKeyIV(const std::string& xmlPath, std::string& serial, std::string& iv, std::string& key,
                  std::string& response);
    // IV and the key enciphered under the serial's digest, in upper-case hex ending in "00": 66 characters.
    static std::string MakeSerialKey(const std::string& serial, const std::string& iv, const std::string& key);
    // The pre-upload check: the archive opens and the document has the report root.
    bool EncryptXML(Vexalo::CXmlDoc& doc, const std::string& archivePath);
    // "upload.action": the Base64 upload document followed by the archive's Base64 (left out when the archive is
    // unreadable, empty or over 200 MiB). True when the server accepted the report.
    bool SendToServer(const std::string& document, const std::string& archivePath);

    // Reads a server answer: Base64 text of a document whose root is "VEXALO_CrashdeskReport", with "Response" and,
    // after it, the element named further (null: none). oemRoundTrip passes the decoded text through the wide and
    // OEM conversions first, as the server test does.
    static ServerAnswer ReadServerAnswer(const std::string& body, const char* further, bool oemRoundTrip);

private:
    void SenderThreadProc();
    void SendProc();
    bool TrimReportFolder(const std::wstring& dir, int limit);
    std::wstring SettingsPath() const;
    std::wstring ReportRoot() const;
    std::string BuildXML(const char* request);
    bool GetSerialFromServer(const std::string& xmlPath, std::string& serial, std::string& response);
    bool GetGuidFromLocal(const std::string& xmlPath, std::string& guid);
    bool BuildXMLByGuid(const std::string& guid, std::string& document);
    bool RequestSerialFromServer(const std::string& document, std::string& answerBody);
    ReportHttpOptions HttpOptions() const;

    std::wstring m_strUrl;
    std::deque<ReportRecord> m_dequeFile;
    std::atomic<bool> m_bNeedToStop{false};
    std::atomic<bool> m_bCanQuit{true};
    Vexalo::ReporterMutex m_mutex;
    std::thread m_hThread;
    std::atomic<bool> m_bResendDone{false};
    std::atomic<bool> m_bSendOK{false};
    std::atomic<bool> m_bTimeSend{false};

    std::wstring m_configPath;
    long m_timeoutMs = 40000;
};
