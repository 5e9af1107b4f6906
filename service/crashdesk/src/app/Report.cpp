#include "Report.h"

#include <ctime>
#include <cwchar>

#include "Vexalo/TraceLog.h"

CReport::CReport(int32_t kind, const std::wstring& name, const std::wstring& path, bool show,
                 const std::wstring& appDescrip)
    : m_nType(kind), m_strName(name), m_strPath(path), m_bShow(show), m_strAppDescrip(appDescrip) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    wchar_t text[48] = L"";
    if (localtime_r(&now, &local))
        std::swprintf(text, 48, L"%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
    m_strTime = text;
}

CReport::~CReport() = default;

bool CReport::Start() {
    TraceScope scope("CReport::Start", __FILE__, __LINE__);
    WriteTraceLog(L"CReport::Start: the report worker is not available in this build", "CReport::Start", __FILE__,
                  __LINE__);
    return false;
}
