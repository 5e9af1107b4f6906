#pragma once
// Conversions between the program's terminal and the service component's terminal and record.
#include <memory>

#include "Model/VKTerminal.h"
#include "plumet/ServiceModel.h"

class DataTransformHelper {
public:
    // A terminal with the record's address and device name.
    static std::shared_ptr<VKTerminal> terminalFromSDKRecord(const uc::model::Record& record);
    // A terminal with the address, name, status and address type of the service component's.
    static std::shared_ptr<VKTerminal> terminalFromSDKTermial(const uc::model::Terminal& terminal);
    // Writes address type, status, address and name into out; a null terminal writes empty texts and zeros.
    static void sdkTerminal(uc::model::Terminal& out, const VKTerminal* terminal);
};
