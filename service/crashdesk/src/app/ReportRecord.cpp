#include "ReportRecord.h"

#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
constexpr const char* kRoot = "VEXALO_CrashdeskReport";

struct Field {
    const char* name;
    std::string ReportRecord::*value;
};

// The flat document's value elements, in order; SerialKey (first) is written but not read back.
const Field kFlatFields[] = {
    {"SerialKey", &ReportRecord::SerialKey},
    {"Guid", &ReportRecord::Guid},
    {"Time", &ReportRecord::Time},
    {"CrashdeskType", &ReportRecord::CrashdeskType},
    {"AppDescrip", &ReportRecord::AppDescrip},
    {"UserDescrip", &ReportRecord::UserDescrip},
    {"Module", &ReportRecord::Module},
    {"Account", &ReportRecord::Account},
    {"FileVersion", &ReportRecord::FileVersion},
    {"ProductName", &ReportRecord::ProductName},
    {"ProductVersion", &ReportRecord::ProductVersion},
    {"CompanyName", &ReportRecord::CompanyName},
    {"ModifyTime", &ReportRecord::ModifyTime},
    {"TerminalInfoName", &ReportRecord::TerminalInfoName},
    {"OSName", &ReportRecord::OSName},
    {"OSVersion", &ReportRecord::OSVersion},
    {"OSPublisher", &ReportRecord::OSPublisher},
    {"OSStartupDevice", &ReportRecord::OSStartupDevice},
    {"OSDomain", &ReportRecord::OSDomain},
    {"OSDomainAccount", &ReportRecord::OSDomainAccount},
    {"SystemType", &ReportRecord::SystemType},
    {"SystemMaker", &ReportRecord::SystemMaker},
    {"SystemModule", &ReportRecord::SystemModule},
    {"SystemProcessor", &ReportRecord::SystemProcessor},
    {"SystemBIOS", &ReportRecord::SystemBIOS},
    {"AudioType", &ReportRecord::AudioType},
    {"AudioName", &ReportRecord::AudioName},
    {"AudioDriverVer", &ReportRecord::AudioDriverVer},
    {"VedioType", &ReportRecord::VedioType},
    {"VedioName", &ReportRecord::VedioName},
    {"VedioDriverVer", &ReportRecord::VedioDriverVer},
    {"Browser", &ReportRecord::Browser},
    {"UserInfoName", &ReportRecord::UserInfoName},
    {"UserInfoPhone", &ReportRecord::UserInfoPhone},
    {"UserInfoEmail", &ReportRecord::UserInfoEmail},
};

void startDocument(Vexalo::CXmlDoc& doc) {
    doc.SetDoc(kDeclaration);
    doc.AddElem(kRoot);
    doc.AddChildElem("Request", "CRASHDESK_REPORT");
    doc.SetChildAttrib("CRASHDESK_QUARVVersion", "V3");
}

}  // namespace

bool ReportRecord::WriteXml(Vexalo::CXmlDoc& doc) const {
    startDocument(doc);
    for (const Field& f : kFlatFields) doc.AddChildElem(f.name, (this->*f.value).c_str());
    return true;
}

bool ReportRecord::ReadXmlFile(const std::string& path) {
    if (path.empty()) return false;
    Vexalo::CXmlDoc doc;
    doc.Load(path);
    const bool root = doc.FindElem(kRoot);
    for (const Field& f : kFlatFields) {
        if (f.value == &ReportRecord::SerialKey) continue;
        // Each search goes on after the previous element found; a missing one leaves the current child's text.
        if (root) doc.FindChildElem(f.name);
        this->*f.value = root ? doc.GetChildData() : std::string();
    }
    return true;
}

std::string ReportRecord::EncryptValue(const std::string& value, const std::string& key, const std::string& iv) {
    const std::string utf8 = Vexalo::FString::AnsiToUtf8(value);
    return Vexalo::FString::ToHex(Vexalo::FSecurity::TripleDesCbc(utf8, key, 1, iv), 0);
}

std::string ReportRecord::BuildUploadXml(const std::string& key, const std::string& iv) const {
    Vexalo::CXmlDoc doc;
    startDocument(doc);
    auto secret = [&](const char* name, const std::string& value) {
        doc.AddChildElem(name, EncryptValue(value, key, iv).c_str());
    };
    // A group element added below the current one, entered, filled and left.
    auto group = [&](const char* name, auto fill) {
        doc.AddChildElem(name);
        doc.IntoElem();
        fill();
        doc.OutOfElem();
    };
    group("Key", [&] {
        doc.AddChildElem("SerialKey", SerialKey.c_str());
        doc.AddChildElem("Guid", Guid.c_str());
    });
    group("Data", [&] {
        group("FaultInfo", [&] {
            secret("Time", Time);
            secret("CrashdeskType", CrashdeskType);
            secret("AppDescrip", AppDescrip);
            secret("UserDescrip", UserDescrip);
            secret("Size", Size);
        });
        group("UserApp", [&] {
            secret("Module", Module);
            secret("Account", Account);
            secret("FileVersion", FileVersion);
            secret("ProductName", ProductName);
            secret("ProductVersion", ProductVersion);
            secret("CompanyName", CompanyName);
            secret("ModifyTime", ModifyTime);
        });
        group("TerminalInfo", [&] {
            secret("Name", TerminalInfoName);
            group("OS", [&] {
                secret("Name", OSName);
                secret("Version", OSVersion);
                secret("Publisher", OSPublisher);
                secret("StartupDevice", OSStartupDevice);
                secret("Domain", OSDomain);
                secret("DomainAccount", OSDomainAccount);
            });
            group("System", [&] {
                secret("Type", SystemType);
                secret("Maker", SystemMaker);
                secret("Module", SystemModule);
                secret("Processor", SystemProcessor);
                secret("BIOS", SystemBIOS);
            });
            group("Device", [&] {
                secret("Type", AudioType);
                secret("Name", AudioName);
                secret("DriverVer", AudioDriverVer);
            });
            group("Device", [&] {
                secret("Type", VedioType);
                secret("Name", VedioName);
                secret("DriverVer", VedioDriverVer);
            });
            secret("Browser", Browser);
        });
        group("UserInfo", [&] {
            secret("Name", UserInfoName);
            secret("Phone", UserInfoPhone);
            secret("Email", UserInfoEmail);
        });
    });
    return Vexalo::FSecurity::Base64Encode(doc.GetDoc());
}
