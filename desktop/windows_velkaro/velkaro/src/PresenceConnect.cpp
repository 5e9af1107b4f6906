// The bridge's connect and verify requests.
#include <string>

#include "Presence.h"
#include "commonutil/CommonFunc.h"
#include "commonutil/commonlog/CommonLog.h"

using uc::model::VKClient;

namespace {

template <class Text>
Text Loggable(const Text& input) {
    using Char = typename Text::value_type;
    const bool address = input.find(Char('.')) != Text::npos || input.find(Char(':')) != Text::npos;
    return address ? input : Text(input.size(), Char('*'));
}

}  // namespace

std::wstring CPresence::LoggableInput(const std::wstring& input) { return Loggable(input); }

std::string CPresence::LoggableInput(const std::string& input) { return Loggable(input); }

void CPresence::SetConnectInfo(const std::wstring& input) {
    m_strIP = input;
    VK_LOG_INFO("CPresence::SetConnectInfo", "IP :" << brinx::iwstr(LoggableInput(input)));
}

std::string CPresence::ParseInputForCode(const std::string& input) {
    VKClient* client = VKClient::GetClient();
    if (client == nullptr || client->connectionMgr == nullptr) return std::string();
    return client->connectionMgr->ParserInputInfo(input);
}

std::wstring CPresence::ConnectReq() {
    VK_TRACE("CPresence::ConnectReq");
    std::string input = WStringToUtf8(m_strIP);
    const std::string address = ParseInputForCode(input);
    WipeSecret(input);
    // A code that did not decode comes back as it was: it is masked like the input.
    VK_LOG_INFO("CPresence::ConnectReq", "m_strIP : " << brinx::iwstr(LoggableInput(m_strIP))
                                                      << "realIp :" << LoggableInput(address));
    if (!ConnectTerm(address)) {
        VK_LOG_ERROR("CPresence::ConnectReq", "ConnectTerminal failed!");
    }
    return Utf8ToWString(address);
}

bool CPresence::ConnectTerm(const std::string& address) {
    uc::model::Terminal terminal;
    terminal.ipAddress = address;
    terminal.terminalName = "Velkaro";
    VKClient* client = VKClient::GetClient();
    if (client == nullptr || client->connectionMgr == nullptr) {
        VK_LOG_ERROR("CPresence::ConnectTerm", "pClient is null");
        return false;
    }
    return client->connectionMgr->ConnectTerminal(terminal);
}

void CPresence::OnVerifyReq() {
    VK_TRACE("CPresence::OnVerifyReq");
    std::wstring key = m_strTempKey.str();
    std::string ansi = WStringToAnsi(key);
    VKClient* client = VKClient::GetClient();
    if (client == nullptr || client->connectionMgr == nullptr || !client->connectionMgr->VerifyConnection(ansi.c_str())) {
        VK_LOG_ERROR("CPresence::OnVerifyReq", "VerifyConnection failed");
    }
    WipeSecret(m_strTempKey);
    WipeSecret(key);
    WipeSecret(ansi);
}
