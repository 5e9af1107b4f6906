#pragma once
// The display section of "system.txt": every display adapter and every camera.
#include <functional>
#include <string>
#include <vector>

#include "SysInfo.h"

// Installs what lists the cameras' names; it returns false when the device list cannot be made (null removes it,
// which counts as such a failure).
void SetCameraProvider(std::function<bool(std::vector<std::wstring>& names)> provider);

class CVideoInfo : public CSysInfo {
public:
    // Writes the adapter blocks and the camera lines and fills VedioType, VedioName and VedioDriverVer (the last
    // adapter's); false, with nothing written, when the management connection or the adapter query fails.
    bool GetInformation(SysInfoStream* stream, ReportRecord* record) override;
    // One line per camera; false only when the device list cannot be made.
    bool GetCameraInfoByDirectShow(SysInfoStream* stream);
};
