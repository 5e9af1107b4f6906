#pragma once
// One fault report in progress and its worker thread: it gathers files and system information into the
// collection folder, asks the user (when a dialog is wanted and one can be shown), fills the report record, packs
// the archive and document into Local or Send, queues the report for upload when the user agreed, and restarts
// the main program when asked.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ReportFiles.h"
#include "ReportRecord.h"

class CCrashdeskClient;
class CReport;

// Shows the fault report dialog for a report, modally, on the calling worker thread; it sets the report's
// answer, send and restart flags and the user's description. Null (the default): no dialog can be shown.
void SetReportDialog(std::function<void(CReport&)> dialog);

class CReport {
public:
    // Stores the values and the creation time ("%4d-%02d-%02d %02d:%02d:%02d", local). client is the controller
    // that owns the report (its folders, contact details, sender and list).
    CReport(int32_t kind, const std::wstring& name, const std::wstring& path, bool show, const std::wstring& appDescrip,
            CCrashdeskClient* client = nullptr);
    virtual ~CReport();
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;

    // Starts the worker thread (detached). False, with a trace line, when no thread can be made.
    bool Start();
    // The worker: 1 when the report was processed, 0 without a report or controller.
    static int WorkThreadProc(CReport* report);
    // Gathers logs, configuration, the screen picture, system.txt and the version block into folder.
    bool CollectInformation(const std::wstring& folder, ReportRecord* record);
    // Writes the document, packs the archive(s) into Send or Local and deletes the collection folders.
    bool CreateZipAndXml(const std::wstring& root);
    // Ends the main program and starts it again from the reporter's folder.
    void RestartMainProgram();
    std::wstring SetPrompt(const std::wstring& language) const;
    static std::wstring GetCrashdeskType(int32_t kind);

    int32_t GetType() const { return m_nType; }
    std::wstring GetName() const { return m_strName; }
    std::wstring GetPath() const { return m_strPath; }
    std::wstring GetTime() const { return m_strTime; }
    bool GetShow() const { return m_bShow; }
    std::wstring GetAppDescrip() const { return m_strAppDescrip; }

    // ---- Read and written by the dialogs ----
    std::wstring m_strPrompt;
    std::wstring m_strUserName, m_strUserPhone, m_strUserEmail;
    bool m_bAnswered = false;
    bool m_bSend = true;
    bool m_bRestart = false;
    std::wstring m_strUserDescrip;
    CReportFiles m_files;
    ReportRecord m_record;

private:
    int32_t m_nType;
    std::wstring m_strName;
    std::wstring m_strPath;
    std::wstring m_strTime;
    bool m_bShow;
    std::wstring m_strAppDescrip;
    CCrashdeskClient* m_client;
};
