#include "NetworkInfo.h"

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/TraceLog.h"

bool CNetWorkInfo::GetInformation(SysInfoStream* stream, ReportRecord* /*record*/) {
    TraceScope scope("CNetWorkInfo::GetInformation", __FILE__, __LINE__);
    if (!stream) {
        WriteTraceLog(L"GatherNetworkInfo input parameter 'pStream' is NULL.", "CNetWorkInfo::GetInformation",
                      __FILE__, __LINE__);
        return false;
    }
    std::shared_ptr<IWmiServices> services;
    if (!InitWMI(services)) {
        WriteTraceLog(L"InitWMI failed.", "CNetWorkInfo::GetInformation", __FILE__, __LINE__);
        return false;
    }
    // The query only decides whether the section is written; its objects are not read.
    std::vector<std::unique_ptr<IWmiObject>> adapters;
    if (!services->Execute(L"SELECT * FROM Win32_NetworkAdapterConfiguration WHERE IPEnabled = 'TRUE'", adapters)) {
        WriteTraceLog(L"Query Win32_NetworkAdapterConfiguration information failed.", "CNetWorkInfo::GetInformation",
                      __FILE__, __LINE__);
        return false;
    }
    stream->Write(L"\n\n\n" + LoadLangText(L"IDS_NETWORK_INFORMATION") + L"\n");
    // Redirected output may end its lines with CR CR LF; the stream adds its own CR.
    std::wstring config = RunCommand(L"ip addr");
    ReplaceString(config, L"\r\r", L"");
    stream->Write(config);
    return OutputRouteInfo(stream);
}

bool CNetWorkInfo::OutputRouteInfo(SysInfoStream* stream) {
    stream->Write(L"\n" + LoadLangText(L"IDS_NETWORK_DHCP_ROUTING_INFO") + L"\n");
    std::wstring routes = RunCommand(L"ip route");
    ReplaceString(routes, L"\r\n", L"\n");
    stream->Write(routes + L"\n\n\n");
    stream->Write(LoadLangText(L"IDS_NETWORK_PORT_INFORMATION") + L"\n");
    GetSystemPortTable(stream);
    return true;
}

void CNetWorkInfo::GetSystemPortTable(SysInfoStream* stream) {
    TraceScope scope("CNetWorkInfo::GetSystemPortTable", __FILE__, __LINE__);
    stream->Write(LoadLangText(L"IDS_NETWORK_PROTOCAL_TYPE") + L"\t\t\t" +
                  LoadLangText(L"IDS_NETWORK_LOCAL_ADDR") + L"\t\t\t" +
                  LoadLangText(L"IDS_NETWORK_REMOT_ADDR") + L"\t\t\t" +
                  LoadLangText(L"IDS_NETWORK_PORT_STATUS") + L"\n\n");
}
