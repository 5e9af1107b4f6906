/*
 * Copies fields one by one between VKTerminal and the service component's types; the password is
 * never among them.
 */
#include "Service/DataTransformHelper.h"

std::shared_ptr<VKTerminal> DataTransformHelper::terminalFromSDKRecord(const uc::model::Record& record) {
    auto t = std::make_shared<VKTerminal>();
    t->setIpAddress(record.ipAddress);
    // A record supplies no status or address type, so both keep VKTerminal's default of 0.
    t->setTerminalName(record.deviceName);
    return t;
}

std::shared_ptr<VKTerminal> DataTransformHelper::terminalFromSDKTermial(const uc::model::Terminal& terminal) {
    auto t = std::make_shared<VKTerminal>();
    t->setIpAddress(terminal.ipAddress);
    t->setTerminalName(terminal.terminalName);
    t->setStatus(terminal.status);
    t->setIpType(static_cast<int32_t>(terminal.ipType));
    return t;
}

void DataTransformHelper::sdkTerminal(uc::model::Terminal& out, const VKTerminal* terminal) {
    // Each field is assigned even for a null terminal, so nothing from an earlier use of out
    // remains.
    out.ipType = static_cast<tagSARVO_E_IP_PROTOCOL_TYPE>(terminal ? terminal->ipType() : 0);
    out.status = terminal ? terminal->status() : 0;
    out.ipAddress = terminal ? terminal->ipAddress() : std::string();
    out.terminalName = terminal ? terminal->terminalName() : std::string();
}
