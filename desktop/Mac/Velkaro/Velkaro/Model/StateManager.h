#pragma once
// The state the windows share: the connection state of the main window, whether the connection goes by
// projection code, the terminal's last mailbox state and its solution version. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Model/VKTerminal.h"

// Values of connectState; the root window controller is their only writer.
enum : int32_t {
    VKConnectStateIdle = 100,
    VKConnectStateConnecting = 101,
    VKConnectStateConnected = 102,
    VKConnectStateVerifying = 103,
    VKConnectStateVerified = 104,
    VKConnectStateShareRequested = 105,
    VKConnectStateSharing = 106,
    VKConnectStateFailed = 107,
    VKConnectStateCancelling = 108,
    VKConnectStateCodeLocked = 109,
};

class StateManager {
public:
    // The one instance, made on first use.
    static StateManager* instance();

    int32_t connectState() const { return connectState_; }
    void setConnectState(int32_t v) { connectState_ = v; }
    bool connectCodeStyle() const { return connectCodeStyle_; }
    void setConnectCodeStyle(bool v) { connectCodeStyle_ = v; }

    // Copies the four fields into the manager's own object; the one given is not kept. Null does nothing.
    void setVKMailBoxData(const std::shared_ptr<VKMailBoxData>& data);
    const std::shared_ptr<VKMailBoxData>& vkMailBoxData() const { return mailBoxData_; }
    const std::shared_ptr<VKMailBoxData>& mailBoxData() const { return mailBoxData_; }
    // Replaces the object (kept as given).
    void setMailBoxData(const std::shared_ptr<VKMailBoxData>& data) { mailBoxData_ = data; }

    void setVersion(const std::string& v) { solutionVersion_ = v; }
    const std::string& version() const { return solutionVersion_; }
    void setSolutionVersion(const std::string& v) { solutionVersion_ = v; }
    const std::string& solutionVersion() const { return solutionVersion_; }

private:
    StateManager() = default;
    int32_t connectState_ = VKConnectStateIdle;
    bool connectCodeStyle_ = false;
    std::shared_ptr<VKMailBoxData> mailBoxData_ = std::make_shared<VKMailBoxData>();
    std::string solutionVersion_;
};
