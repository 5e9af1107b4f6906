// The bridge's projection-code look-ups and the access-server settings in use: the look-up request, the
// client's identity towards the server, and the reachability probe with its answer.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "MainWindowMessage.h"
#include "Presence.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"
#include "qorsecure/qorsecure.h"

using uc::model::VKClient;

namespace {

constexpr const char kDetectPath[] = "yelt/wireless-projection-code/detect";

// Copies text into a zeroed record field with room for its terminator: a text that does not fit leaves
// the field empty rather than cut.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    qor::memcpy_s(field, N - 1, text.data(), text.size());
}

uc::model::connection::ConnectionMgr* ConnectionManager() {
    VKClient* client = VKClient::GetClient();
    return client != nullptr ? client->connectionMgr : nullptr;
}

}  // namespace

std::string StripBlanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

std::string GetLocalHostIp() {
    // A host name that does not fit the buffer with its terminator gives no address.
    char name[20] = {};
    if (gethostname(name, sizeof name) != 0 || std::memchr(name, '\0', sizeof name) == nullptr) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    return ok ? std::string(text) : std::string();
}

int32_t CPresence::GenRadomNumber() {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        // No random bytes: the millisecond counter stands in, kept non-negative like the random value.
        value = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    }
    return static_cast<int32_t>(value & 0x7FFFFFFFu);
}

bool CPresence::SearchProjectionCode() {
    if (m_strIP.empty()) {
        VK_LOG_INFO("CPresence::SearchProjectionCode", "m_strIP is empty");
        return false;
    }
    std::string code = WStringToUtf8(m_strIP);
    VK_LOG_INFO("CPresence::SearchProjectionCode",
                "m_strIP : " << brinx::iwstr(LoggableInput(m_strIP)) << ", strProjectionCode : " << LoggableInput(code));
    std::string stripped = StripBlanks(code);
    WipeSecret(code);
    if (IsAddressInput(stripped)) {
        VK_LOG_INFO("CPresence::SearchProjectionCode", "Input contants . or :, is not projection code");
        return false;
    }
    VKClient* client = VKClient::GetClient();
    if (client == nullptr || client->connectionMgr == nullptr) {
        VK_LOG_ERROR("CPresence::SearchProjectionCode", "pClient is null");
        WipeSecret(stripped);
        return false;
    }
    tagSEARCH_PROJECTION_CODE_PARAM param{};
    CopyField(param.acProjectionCode, stripped);
    WipeSecret(stripped);
    std::string unicode = client->GetYeltUnicode();
    if (unicode.empty()) {
        unicode = std::to_string(GenRadomNumber());
        client->SetYeltUnicode(unicode);
    }
    CopyField(param.acUniCode, unicode);
    const std::string localIp = GetLocalHostIp();
    if (!localIp.empty()) CopyField(param.acLocalIp, localIp);
    std::string server = WStringToUtf8(m_strYeltAddress);
    if (server.empty()) {
        VK_LOG_INFO("CPresence::SearchProjectionCode", "detect ip is NULL, use defualt yeltAddress for pclient");
        server = client->GetYeltAddress();
    }
    CopyField(param.acServerIp, server);
    param.uiServerPort = static_cast<uint32_t>(atoi(client->GetYeltPort().c_str()));
    VK_LOG_INFO("CPresence::SearchProjectionCode", "click connect from UI ,YeltIP is:" << server);
    const bool sent = client->connectionMgr->SearchProjectCode(&param);
    explicit_bzero(param.acProjectionCode, sizeof param.acProjectionCode);
    return sent;
}

void CPresence::SetYeltAddress(const std::wstring& address) {
    m_strYeltAddress = address;
    VK_LOG_INFO("CPresence::SetYeltAddress", "m_strYeltAddress : " << brinx::iwstr(address));
}

void CPresence::SetAppFBYeltDetectFlag(int32_t flag) {
    VK_LOG_INFO("CPresence::SetAppFBYeltDetectFlag", "Set bIsAppFBYeltDetect = " << flag);
    bIsAppFBYeltDetect = flag;
}

bool CPresence::YeltAddressisDomain() {
    if (m_strYeltAddress.empty()) {
        if (VKClient* client = VKClient::GetClient()) {
            SetYeltAddress(Utf8ToWString(client->GetYeltAddress()));
            SetYeltPort(Utf8ToWString(client->GetYeltPort()));
        } else {
            VK_LOG_INFO("CPresence::YeltAddressisDomain", "pClient is NULL");
        }
        if (m_strYeltAddress.empty()) {
            VK_LOG_INFO("CPresence::YeltAddressisDomain", "m_strYeltAddress is empty");
            return false;
        }
    }
    VK_LOG_INFO("CPresence::YeltAddressisDomain",
                "YeltAddressisDomain check  m_strYeltAddress = " << brinx::iwstr(m_strYeltAddress));
    // inet_addr's reading: the broadcast address cannot be told from its failure and counts as a name.
    if (inet_addr(WStringToUtf8(m_strYeltAddress).c_str()) == INADDR_NONE) {
        VK_LOG_INFO("CPresence::YeltAddressisDomain", "YeltAddressisDomain is Domain");
        return true;
    }
    VK_LOG_INFO("CPresence::YeltAddressisDomain", "YeltAddressisDomain is IP");
    return false;
}

bool CPresence::TestClinetYeltHttpDetectReq() {
    if (m_strYeltAddress.empty() || m_strYeltPort.empty()) {
        VK_LOG_INFO("CPresence::TestClinetYeltHttpDetectReq",
                    "m_strYeltAddress = " << brinx::iwstr(m_strYeltAddress) << ", "
                                          << "m_strYeltPort = " << brinx::iwstr(m_strYeltPort));
        return false;
    }
    auto* manager = ConnectionManager();
    if (manager == nullptr) {
        VK_LOG_ERROR("CPresence::TestClinetYeltHttpDetectReq", "pClient is null");
        return false;
    }
    tagSARVO_HTTP_DETECT_PARAM param{};
    CopyField(param.acUrlPath, kDetectPath);
    CopyField(param.acServerAddress, WStringToUtf8(m_strYeltAddress));
    param.uiServerPort = static_cast<uint32_t>(atoi(WStringToUtf8(m_strYeltPort).c_str()));
    VK_LOG_INFO("CPresence::TestClinetYeltHttpDetectReq",
                "Before Client Yelt Http DetectReq  m_strYeltAddress = "
                    << brinx::iwstr(m_strYeltAddress) << ", " << "m_strYeltPort = " << brinx::iwstr(m_strYeltPort)
                    << "  acurlpath : " << param.acUrlPath);
    const bool sent = manager->ClinetTestYeltHttpDetect(&param);
    // Without the start-up flag the probe is a dialog test's, which its answer carries on.
    if (sent && bIsAppFBYeltDetect == 0) m_bTestProbePending = true;
    return sent;
}

bool CPresence::TestSearchProjectionCode() {
    if (m_strYeltAddress.empty() || m_strYeltPort.empty()) {
        VK_LOG_INFO("CPresence::TestSearchProjectionCode",
                    "m_strYeltAddress = " << brinx::iwstr(m_strYeltAddress) << ", "
                                          << "m_strYeltPort = " << brinx::iwstr(m_strYeltPort));
        return false;
    }
    auto* manager = ConnectionManager();
    if (manager == nullptr) {
        VK_LOG_ERROR("CPresence::TestSearchProjectionCode", "pClient is null");
        return false;
    }
    tagSEARCH_PROJECTION_CODE_PARAM param{};
    CopyField(param.acProjectionCode, std::string(kYeltProbeCode));
    // A fresh identity for each test: the stored one stays the user's.
    CopyField(param.acUniCode, std::to_string(GenRadomNumber()));
    const std::string localIp = GetLocalHostIp();
    if (!localIp.empty()) CopyField(param.acLocalIp, localIp);
    CopyField(param.acServerIp, WStringToUtf8(m_strYeltAddress));
    param.uiServerPort = static_cast<uint32_t>(atoi(WStringToUtf8(m_strYeltPort).c_str()));
    VK_LOG_INFO("CPresence::TestSearchProjectionCode",
                "Before test ProjectCode  m_strYeltAddress = " << brinx::iwstr(m_strYeltAddress) << ", "
                                                               << "m_strYeltPort = " << brinx::iwstr(m_strYeltPort));
    return manager->SearchProjectCode(&param);
}

void CPresence::OnYeltHttpDetectResultSignal(uc::model::YeltHttpDetectResult result) {
    if (result.Result != 0 || result.ServerIp.empty()) {
        VK_LOG_INFO("CPresence::OnYeltHttpDetectResultSignal", " result.iResult or ServerIp is NULL");
    } else {
        VK_LOG_INFO("CPresence::OnYeltHttpDetectResultSignal",
                    "result :" << result.Result << "ServerIp : " << result.ServerIp);
        // Only the address in use: the stored setting keeps the host name.
        SetYeltAddress(Utf8ToWString(result.ServerIp));
    }
    VK_LOG_INFO("CPresence::OnYeltHttpDetectResultSignal", "bIsAppFBYeltDetect : " << bIsAppFBYeltDetect);
    if (bIsAppFBYeltDetect == 0) {
        // An answer of the start-up probe after its time-out has no test to carry on: a look-up sent for it
        // would be taken for a connect's answer.
        if (!m_bTestProbePending) {
            VK_LOG_INFO("CPresence::OnYeltHttpDetectResultSignal", "no server test awaits the answer");
            return;
        }
        m_bTestProbePending = false;
        // A test from the dialog goes on with the look-up, also after a failed probe. A look-up refused at
        // once would leave the dialog waiting for an answer that never comes: the window ends the test.
        if (!TestSearchProjectionCode()) {
            VK_LOG_ERROR("CPresence::OnYeltHttpDetectResultSignal", "TestSearchProjectionCode failed!");
            SendMessageToMainUI(WM_MAIN_DETECT_SERVER_RESULT, kDetectTestLookupRefused, 0);
        }
        return;
    }
    SetAppFBYeltDetectFlag(0);
    SendMessageToMainUI(WM_MAIN_DETECT_SERVER_RESULT, 0, 0);
}
