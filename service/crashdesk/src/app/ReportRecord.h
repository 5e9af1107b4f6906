#pragma once
// One report's values and the two XML documents made from them: the flat document stored beside each report
// archive, and the upload document whose values are enciphered under the report's key.
#include <string>

#include "Vexalo/XmlDoc.h"

class ReportRecord {
public:
    // 36 empty values.
    ReportRecord() = default;

    // Puts the flat document (declaration, root, "Request" and all 35 value elements, empty ones included) into an
    // empty document. Always true.
    bool WriteXml(Vexalo::CXmlDoc& doc) const;
    // Fills the record from a stored flat document, each element searched after the previous one; SerialKey and
    // Size are kept. False (nothing read) for an empty path; otherwise true, a missing or foreign file emptying
    // every value read.
    bool ReadXmlFile(const std::string& path);
    // The upload document with every value but SerialKey and Guid enciphered, as Base64 text.
    std::string BuildUploadXml(const std::string& key, const std::string& iv) const;
    // The value (system code page) as UTF-8, enciphered with 3DES-CBC (zero fill), in upper-case hex followed by
    // "00": an empty value gives "00".
    static std::string EncryptValue(const std::string& value, const std::string& key, const std::string& iv);

    std::string CrashdeskType;
    std::string Size;
    std::string Time;
    std::string AppDescrip;
    std::string UserDescrip;
    std::string SerialKey;
    std::string Guid;
    std::string Module;
    std::string Account;
    std::string FileVersion;
    std::string ProductName;
    std::string ProductVersion;
    std::string CompanyName;
    std::string ModifyTime;
    std::string TerminalInfoName;
    std::string Browser;
    std::string OSName;
    std::string OSVersion;
    std::string OSPublisher;
    std::string OSStartupDevice;
    std::string OSDomain;
    std::string OSDomainAccount;
    std::string SystemType;
    std::string SystemMaker;
    std::string SystemModule;
    std::string SystemProcessor;
    std::string SystemBIOS;
    std::string UserInfoName;
    std::string UserInfoPhone;
    std::string UserInfoEmail;
    std::string AudioType;
    std::string AudioName;
    std::string AudioDriverVer;
    std::string VedioType;
    std::string VedioName;
    std::string VedioDriverVer;
};
