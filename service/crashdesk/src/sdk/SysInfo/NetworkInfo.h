#pragma once
// The network section of "system.txt": the adapter configuration, the routing table and the port table's heading.
#include "SysInfo.h"

class CNetWorkInfo : public CSysInfo {
public:
    // Writes the section when the query for IP-enabled adapters works (even when it finds none); false, with
    // nothing written, for a null stream, no management connection or a failed query. The record is not touched.
    bool GetInformation(SysInfoStream* stream, ReportRecord* record) override;
    // The routing part and the port part; always true.
    bool OutputRouteInfo(SysInfoStream* stream);
    // The port table's column labels, no rows.
    void GetSystemPortTable(SysInfoStream* stream);
};
