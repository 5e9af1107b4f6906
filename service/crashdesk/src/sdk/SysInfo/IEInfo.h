#pragma once
// The browser section of "system.txt": user agent and proxy settings, helper objects, extensions and toolbars.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SysInfo.h"

// One named value of a settings key.
struct BrowserValue {
    std::wstring name;
    bool isNumber = false;
    std::wstring text;
    uint32_t number = 0;
};

// The browser's settings tree. Each operation returns false when its key cannot be opened.
class IBrowserSettings {
public:
    virtual ~IBrowserSettings() = default;
    // The user's internet settings, in stored order.
    virtual bool InternetSettings(std::vector<BrowserValue>& values) = 0;
    // Class identifiers of the helper objects.
    virtual bool HelperObjects(std::vector<std::wstring>& classIds) = 0;
    // The extension keys' names.
    virtual bool Extensions(std::vector<std::wstring>& keys) = 0;
    // One extension key's values, in stored order.
    virtual bool ExtensionValues(const std::wstring& key, std::vector<BrowserValue>& values) = 0;
    // Class identifiers of the toolbars.
    virtual bool Toolbars(std::vector<std::wstring>& classIds) = 0;
    // The name of a class: false when its key cannot be opened; name empty-and-unset (hasName false) when it has
    // no default value.
    virtual bool ClassName(const std::wstring& classId, bool& hasName, std::wstring& name) = 0;
};

// Installs the browser settings source (null: no key can be opened).
void SetBrowserSettings(std::function<std::shared_ptr<IBrowserSettings>()> provider);

class CIEInfo : public CSysInfo {
public:
    // Writes the section's four parts and sets Browser to the user agent (empty when none); false for a null
    // stream or when all four parts fail.
    bool GetInformation(SysInfoStream* stream, ReportRecord* record) override;
    bool GetIEVersionAndProxyInfo(IBrowserSettings* settings, SysInfoStream* stream, std::wstring& version);
    bool GetBHOPluginFromRegtable(IBrowserSettings* settings, SysInfoStream* stream);
    bool GetIEExtentPluginInfo(IBrowserSettings* settings, SysInfoStream* stream);
    bool GetToolbarPluginInfo(IBrowserSettings* settings, SysInfoStream* stream);
    // The trace line "<site> row return value:<code>.".
    static void OutPutRetValue(long code, int site);
};
