#pragma once
// The operating-system section of "system.txt": the "systeminfo"-shaped summary, the system, processor,
// language and paging-file lines and one load line per processor.
#include <functional>
#include <string>
#include <vector>

#include "SysInfo.h"

// Installs what prints the system summary in the "systeminfo" shape (null: no summary).
void SetOsSummaryProvider(std::function<std::wstring()> provider);
// Installs what lists the processors' names; it returns false when they cannot be listed (null: cannot).
void SetCpuNameProvider(std::function<bool(std::vector<std::wstring>& names)> provider);

class COsInfo : public CSysInfo {
public:
    // Writes the section; false when the management connection or the operating-system query fails (the heading,
    // and the summary when on, stay). With the summary on, its eleven values fill the record.
    bool GetInformation(SysInfoStream* stream, ReportRecord* record) override;
    // The summary up to its hotfix part, and the record's values from it; false when there is no summary.
    bool GetOsInfoFormCommandLine(SysInfoStream* stream, ReportRecord* record);
    // One line per processor name; false when the names cannot be listed.
    bool GetCpuInfoFromReg(SysInfoStream* stream);
    // One load line per processor; false when the processor query fails.
    bool GetCpuAndMemState(const std::shared_ptr<IWmiServices>& services, SysInfoStream* stream);
    // Keeps the text before the first Chinese label, else before the first English one, else all of it.
    static void CutHotfixSection(std::wstring& text, const std::wstring& chinese, const std::wstring& english);
    // The rest of the line after the first Chinese label (else the first English one) and its colon, leading
    // spaces skipped; empty when neither label or no line end follows.
    static std::wstring GetValueByLabel(const std::wstring& text, const std::wstring& chinese,
                                        const std::wstring& english);

    // On: the summary is written and fills the record, and the name, service-pack, publisher and processor-name
    // lines are left out.
    bool m_bSysInfoCmd = true;
};
