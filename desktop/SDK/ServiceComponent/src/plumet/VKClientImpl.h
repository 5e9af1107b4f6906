#pragma once
// The client object: makes and owns the message pump, the managers and the configuration manager, opens the
// settings and the record store and starts the projection client.
#include <map>
#include <string>

#include "framework/MsgItem.h"
#include "plumet/ConfigManager.h"
#include "plumet/ServiceModel.h"

namespace uc::model {

class VKClientImpl : public VKClient, public davo::framework::BusinessMsgCallback {
public:
    // The version the client reports (the terminal's upgrade offers are compared with it).
    static constexpr const char* kClientVersion = "v1.0.0.1";

    VKClientImpl();
    // Runs UnInit while initialised, then deletes what Init made.
    ~VKClientImpl() override;
    VKClientImpl(const VKClientImpl&) = delete;
    VKClientImpl& operator=(const VKClientImpl&) = delete;

    // True once the service component runs (at once when it already does). False when the dongle edition has no
    // dongle controller, the pump cannot start or the connection manager's Init fails; the other steps' failures
    // are logged and tolerated. A later Init after a failure replaces what the failed one made.
    bool Init(tagPRODUCT_TYPE type) override;
    // Closes the record store, stops the pump, which ends the projection client it started (its threads joined,
    // whatever the connection is doing), and uninitialises the connection manager; always true. A later Init
    // starts the projection client again. A host calls it before it exits, so that nothing of the client runs
    // during the process's teardown.
    bool UnInit() override;
    // 0 when this is not Windows.
    int32_t getCurrentSystemVersion() override;
    std::string GetClientVersion() override;

    // The settings go through the configuration manager: before Init the setters do nothing (false) and the
    // getters give the settings' defaults.
    void SetCloseButtonAction(tagCLOSE_BUTTON_ACTION action) override;
    tagCLOSE_BUTTON_ACTION GetCloseButtonAction() override;
    void SetIsWindowHiddenOnShare(bool hidden) override;
    bool GetIsWindowHiddenOnShare() override;
    bool SetYeltAddress(std::string address) override;
    std::string GetYeltAddress() override;
    bool SetYeltPort(std::string port) override;
    std::string GetYeltPort() override;
    bool SetYeltUnicode(std::string unicode) override;
    std::string GetYeltUnicode() override;
    bool GetAccelerateStatus() override;
    void SetNeedAccelerateStatus(bool need) override;

    // The client handles no message type: always false.
    bool handle(davo::framework::MsgItem& item) override;

    bool Initialised() const { return m_bInit; }
    CConfigManager* ConfigManager() const { return m_pConfigManager; }

private:
    using Handler = bool (VKClientImpl::*)(const davo::framework::MsgItem&);

    // Deletes the pump, the managers and the configuration manager, in that order.
    void DeleteObjects();

    CConfigManager* m_pConfigManager = nullptr;
    std::map<davo::framework::msgtype, Handler> m_handlers;
    bool m_bInit = false;
};

}  // namespace uc::model
