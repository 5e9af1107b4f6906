#pragma once
// One fault report in progress: its kind, name, collection folder, dialog flag and description, as the
// controller creates it. The worker that turns it into a finished report (collection, dialog, archive, queueing
// for upload) is not part of this build yet: Start says so by failing, and the controller then drops the report.
#include <cstdint>
#include <string>

#include "ReportRecord.h"

class CReport {
public:
    // Stores the five values and the creation time ("%4d-%02d-%02d %02d:%02d:%02d", local).
    CReport(int32_t kind, const std::wstring& name, const std::wstring& path, bool show,
            const std::wstring& appDescrip);
    virtual ~CReport();
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;

    // Starts the report's worker thread. False (with a trace line) when no worker can run.
    bool Start();

    int32_t GetType() const { return m_nType; }
    std::wstring GetName() const { return m_strName; }
    std::wstring GetPath() const { return m_strPath; }
    std::wstring GetTime() const { return m_strTime; }
    bool GetShow() const { return m_bShow; }
    std::wstring GetAppDescrip() const { return m_strAppDescrip; }

private:
    int32_t m_nType;
    std::wstring m_strName;
    std::wstring m_strPath;
    std::wstring m_strTime;
    bool m_bShow;
    std::wstring m_strAppDescrip;
    ReportRecord m_record;
};
