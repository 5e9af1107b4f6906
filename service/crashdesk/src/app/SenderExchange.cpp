// The exchange with the report server: "run.action" (server test), "apply.action" (serial request) and
// "upload.action" (the report), and the key material of one report attempt.
#include <cstdio>

#include "Sender.h"
#include "SenderLog.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
constexpr const char* kRoot = "VEXALO_CrashdeskReport";
// The request addresses of the serial request and the upload are formed in 512 characters.
constexpr size_t kMaxActionUrl = 511;

std::wstring wide(const std::string& text) { return Vexalo::FString::Utf8ToWide(text); }

std::string narrow(const std::wstring& text) { return Vexalo::FString::WideToUtf8(text); }

}  // namespace

ReportHttpOptions CSender::HttpOptions() const {
    ReportHttpOptions options;
    options.timeoutMs = m_timeoutMs;
    CCrashdeskConfigs configs;
    configs.Load(m_configPath);
    options.caFile = narrow(configs.GetCaFile());
    return options;
}

ServerAnswer CSender::ReadServerAnswer(const std::string& body, const char* further, bool oemRoundTrip) {
    ServerAnswer answer;
    std::string text = Vexalo::FSecurity::Base64Decode(body);
    if (oemRoundTrip) text = Vexalo::FString::WideToOem(Vexalo::FString::MultiToWide(text));
    Vexalo::CXmlDoc doc;
    doc.SetDoc(text);
    answer.root = doc.FindElem(kRoot);
    if (!answer.root) return answer;
    answer.response = doc.FindChildElem("Response");
    if (!answer.response) return answer;
    answer.responseText = doc.GetChildData();
    if (further) {
        answer.further = doc.FindChildElem(further);
        if (answer.further) answer.furtherText = doc.GetChildData();
    }
    return answer;
}

std::string CSender::BuildXML(const char* request) {
    SENDER_SCOPE("CSender::BuildXML");
    const char* op = "CSender::BuildXML";
    Vexalo::CXmlDoc doc;
    doc.SetDoc(kDeclaration);
    if (!doc.AddElem(kRoot)) {
        SENDER_LOG(op, L"creat VEXALO_CrashdeskReport node failed!");
        return std::string();
    }
    if (!doc.AddChildElem("Request", request)) {
        SENDER_LOG(op, L"creat Request node failed!");
        return std::string();
    }
    SENDER_LOG(op, L"Creating an XML URL detection success!");
    return doc.GetDoc();
}

bool CSender::IsValidUrl(const std::wstring& baseUrl) {
    SENDER_SCOPE("CSender::IsValidUrl");
    const char* op = "CSender::IsValidUrl";
    SENDER_LOGF(op, L"Detect URL is:%ls", baseUrl.c_str());
    const std::string url = narrow(baseUrl) + "run.action";
    if (!CReportHttpClient::ParseUrl(url)) {
        SENDER_LOGF(op, L"URL:%ls format error!", wide(url).c_str());
        return false;
    }
    if (Vexalo::FString::ToLower(url.substr(0, 7)) == "http://")
        SENDER_LOGF(op, L"Warning: %ls is plain HTTP, reports to it travel unencrypted", baseUrl.c_str());
    const std::string document = BuildXML("TEST_CRASHDESK_SERVER");
    if (document.empty()) return false;
    SENDER_LOG(op, L"ready to try agentless sent!");
    const ReportHttpAnswer answer = CReportHttpClient::Post(url, document, HttpOptions());
    if (!answer.completed) {
        SENDER_LOG(op, L"***************************run Navigate failed ***************************");
        SENDER_LOGF(op, L"Return status code value is:%d", static_cast<int>(answer.status));
        return false;
    }
    SENDER_LOG(op, L"get respone from server success");
    bool passed = false;
    if (answer.status == 200) {
        SENDER_LOG(op, L"Get server returns 200, ready to judge xml node content!");
        // The answer check (EstimateUrlResponse).
        if (answer.body.empty()) {
            SENDER_LOG(op, L"client.GetBodyLength() \u4e3a 0 !");
        } else {
            const ServerAnswer checked = ReadServerAnswer(answer.body, nullptr, true);
            if (!checked.root) {
                SENDER_LOG(op, L"Server returns xml not have VEXALO_CrashdeskReport Node");
            } else if (!checked.response) {
                SENDER_LOG(op, L"Server returns xml not have Response Node");
            } else {
                passed = checked.responseText == "CRASHDESK_SERVER_TEST_OK";
            }
        }
    }
    if (passed) {
        SENDER_LOGF(op, L"Effective URL is :%ls", baseUrl.c_str());
        return true;
    }
    SENDER_LOGF(op, L"URL:%ls\uFF0CUnavailable!", baseUrl.c_str());
    return false;
}

bool CSender::GetGuidFromLocal(const std::string& xmlPath, std::string& guid) {
    const char* op = "CSender::GetGuidFromLocal";
    Vexalo::CXmlDoc doc;
    if (!doc.Load(xmlPath)) {
        SENDER_LOG(op, L"load XML failed!");
        return false;
    }
    if (!doc.FindElem(kRoot)) {
        SENDER_LOG(op, L"curXML.FindElem failed");
        return false;
    }
    if (!doc.FindChildElem("Guid")) {
        SENDER_LOG(op, L"curXML.FindChildElem failed");
        return false;
    }
    guid = doc.GetChildData();
    return true;
}

bool CSender::BuildXMLByGuid(const std::string& guid, std::string& document) {
    const char* op = "CSender::BuildXMLByGuid";
    Vexalo::CXmlDoc doc;
    doc.SetDoc(kDeclaration);
    if (!doc.AddElem(kRoot)) {
        SENDER_LOG(op, L"xml.AddElem failed");
        return false;
    }
    if (!doc.AddChildElem("Request", "GET_CRASHDESK_SERIAL_KEY") || !doc.AddChildElem("Guid", guid.c_str())) {
        SENDER_LOG(op, L"xml.AddChildElem failed");
        return false;
    }
    document = doc.GetDoc();
    return true;
}

bool CSender::RequestSerialFromServer(const std::string& document, std::string& answerBody) {
    SENDER_SCOPE("CSender::RequestSerialFromServer");
    const char* op = "CSender::RequestSerialFromServer";
    const std::string url = narrow(m_strUrl) + "apply.action";
    if (!CReportHttpClient::ParseUrl(url, kMaxActionUrl)) {
        SENDER_LOG(op, L"URL format is error");
        SENDER_LOG(op, wide(url).c_str());
        return false;
    }
    const ReportHttpAnswer answer = CReportHttpClient::Post(url, document, HttpOptions());
    if (!answer.completed) {
        SENDER_LOG(op, L"clientApply.Navigate failed!");
        return false;
    }
    if (answer.status != 200) {
        SENDER_LOG(op, L"clientApply.GetStatus() failed!");
        return false;
    }
    if (answer.body.empty()) {
        SENDER_LOG(op, L"clientApply.GetBodyLength() is null");
        return false;
    }
    answerBody = answer.body;
    return true;
}

bool CSender::GetSerialFromServer(const std::string& xmlPath, std::string& serial, std::string& response) {
    SENDER_SCOPE("CSender::GetSerialFromServer");
    const char* op = "CSender::GetSerialFromServer";
    std::string guid, document, body;
    if (!GetGuidFromLocal(xmlPath, guid) || !BuildXMLByGuid(guid, document) || !RequestSerialFromServer(document, body))
        return false;
    const ServerAnswer answer = ReadServerAnswer(body, "Data", false);
    if (!answer.root) {
        SENDER_LOG(op, L"xmlResponse.FindElem(VEXALO_CrashdeskReport) failed");
        return false;
    }
    if (!answer.response) {
        SENDER_LOG(op, L"xmlResponse.FindChildElem(Response) failed!");
        return false;
    }
    response = answer.responseText;
    if (response != "CRASHDESK_SERIAL_KEY") {
        SENDER_LOG(op, L"Response node is not CRASHDESK_SERIAL_KEY");
        return false;
    }
    if (!answer.further) {
        SENDER_LOG(op, L"xmlResponse.FindChildElem(Data) failed!");
        return false;
    }
    serial = answer.furtherText;
    return true;
}

bool CSender::GetKeyIV(const std::string& xmlPath, std::string& serial, std::string& iv, std::string& key,
                       std::string& response) {
    response.clear();
    if (!GetSerialFromServer(xmlPath, serial, response)) return false;
    iv = Vexalo::FSecurity::GetRandomString(8);
    key = Vexalo::FSecurity::GetRandomString(24);
    return true;
}

std::string CSender::MakeSerialKey(const std::string& serial, const std::string& iv, const std::string& key) {
    // The digest is cut at its first zero byte and zero-filled: the server derives its key the same way.
    std::string digestKey = Vexalo::FSecurity::GetSHA256(serial);
    digestKey.resize(24, '\0');
    const std::string sealed = Vexalo::FSecurity::TripleDesCbc(key, digestKey, 1, iv);
    std::fill(digestKey.begin(), digestKey.end(), '\0');
    return Vexalo::FString::ToHex(iv + sealed, 0);
}

bool CSender::EncryptXML(Vexalo::CXmlDoc& doc, const std::string& archivePath) {
    std::FILE* archive = std::fopen(archivePath.c_str(), "rb");
    if (!archive) return false;
    std::fclose(archive);
    doc.ResetPos();
    if (!doc.FindElem(kRoot)) {
        SENDER_LOG("CSender::EncryptXML", L"XML not have VEXALO_crashdeskReport node!");
        return false;
    }
    return true;
}

bool CSender::SendToServer(const std::string& document, const std::string& archivePath) {
    SENDER_SCOPE("CSender::SendToServer");
    const char* op = "CSender::SendToServer";
    const std::string body = document + Vexalo::FSecurity::GetBase64FileContent(archivePath);
    const std::string url = narrow(m_strUrl) + "upload.action";
    if (!CReportHttpClient::ParseUrl(url, kMaxActionUrl)) {
        SENDER_LOG(op, L"URL Incorrect format:");
        SENDER_LOG(op, wide(url).c_str());
        return false;
    }
    SENDER_LOG(op, L"***************************upload ready sent to server***************************");
    const ReportHttpAnswer answer = CReportHttpClient::Post(url, body, HttpOptions());
    if (!answer.completed) {
        SENDER_LOG(op, L"*************************** Navigate failed ***************************");
        SENDER_LOGF(op, L"Return status code value is:%d", static_cast<int>(answer.status));
        return false;
    }
    if (answer.status != 200) {
        SENDER_LOGF(op, L"report failed!HTTPClient Status code value is:%d", static_cast<int>(answer.status));
        return false;
    }
    if (answer.body.empty()) {
        SENDER_LOG(op, L"After reported fault, receives the servert Response XML is null!");
        return false;
    }
    const ServerAnswer checked = ReadServerAnswer(answer.body, "ReturnCode", false);
    if (!checked.root) {
        SENDER_LOG(op, L"server return XML not have VEXALO_CrashdeskReport node");
        return false;
    }
    if (!checked.response) {
        SENDER_LOG(op, L"server return XML not have Response node");
        return false;
    }
    if (checked.responseText != "CRASHDESK_REPORT_RETURN") {
        SENDER_LOG(op, L"server return Response node  is  not CRASHDESK_REPORT_RETURN!");
        return false;
    }
    if (!checked.further) {
        SENDER_LOG(op, L"server return XML not have  ReturnCode node");
        return false;
    }
    if (checked.furtherText != "200") {
        SENDER_LOG(op, L" report information failed  from server not 200");
        return false;
    }
    SENDER_LOG(op, L" report information success!");
    return true;
}
