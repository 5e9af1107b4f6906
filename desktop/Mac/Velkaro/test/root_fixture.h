#pragma once
// What the root window controller's tests share: a controller of the case's own over the real client and
// message slots, the connection state back at idle, the start-up server test's defaults cleared, and ways to
// post the service's notifications and read what the pages and alerts show.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Controller/RootWindowController.h"
#include "Model/StateManager.h"
#include "Service/ServiceAPI.h"
#include "Service/ServiceSlotsContainer.h"
#include "Service/VKNotifyDefine.h"
#include "mac_fixture.h"
#include "velkaro_ui/appkit/defaults.h"
#include "velkaro_ui/appkit/notification.h"

namespace roottest {

using appkit::Dictionary;

inline Dictionary Result(bool success, uint32_t error) {
    Dictionary d;
    d.set(VKNotifyKeySuccess, success);
    d.set(VKNotifyKeyErrorcode, error);
    return d;
}

inline Dictionary Verify(bool success, uint32_t error, uint32_t retries) {
    Dictionary d = Result(success, error);
    d.set(VKNotifyKeyRetryCount, retries);
    return d;
}

inline Dictionary TerminalInfo(const std::string& version, const std::string& name, uint32_t verifyMode) {
    Dictionary d;
    d.set(VKNotifyKeyVersion, version);
    d.set(VKNotifyKeyTerminalName, name);
    d.set(VKNotifyKeyVerifyMode, verifyMode);
    return d;
}

inline Dictionary CodeResult(uint32_t result, const std::string& address, uint32_t remainTimes, uint32_t lockSeconds) {
    Dictionary d;
    d.set(VKNotifyKeyYeltSuccess, result);
    d.set(VKNotifyKeyYeltAdress, address);
    d.set(VKNotifyKeyResultCode, uint32_t(0));
    d.set(VKNotifyKeyRemainTimes, remainTimes);
    d.set(VKNotifyKeyRemainLockTime, lockSeconds);
    return d;
}

inline Dictionary DetectResult(uint32_t code, const std::string& address) {
    Dictionary d;
    d.set(VKNotifyKeyYeltHttpDetectAdress, address);
    d.set(VKNotifyKeyHttpDetectResultCode, code);
    return d;
}

inline void Post(const char* name, const Dictionary& d) {
    appkit::NotificationCenter::defaultCenter()->postNotification(name, d);
}
inline void PostBare(const char* name) { appkit::NotificationCenter::defaultCenter()->postNotification(name); }

inline int32_t State() { return StateManager::instance()->connectState(); }
inline void SetState(int32_t s) { StateManager::instance()->setConnectState(s); }

class RootTest : public mactest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        api = ServiceAPI::sharedInstance();
        if (ServiceSlotsContainer::slotCount() == 0) api->registerSlots();
        StateManager* state = StateManager::instance();
        state->setConnectState(VKConnectStateIdle);
        state->setConnectCodeStyle(false);
        state->setSolutionVersion("");
        state->setVKMailBoxData(std::make_shared<VKMailBoxData>());
        AWarningAlert::shown().clear();
        appkit::UserDefaults::standardUserDefaults()->removeObjectForKey(RootWindowController::kAppFBYeltDetectKey);
        appkit::UserDefaults::standardUserDefaults()->removeObjectForKey(RootWindowController::kHttpDetectYeltIPKey);
        // No server configured: the start-up test stops before any request unless a case sets one.
        ServiceAPI::SetYeltAddress("");
        ServiceAPI::setCloseButtonAction(1);
        ServiceAPI::setIsWindowHiddenOnShare(false);
        RootWindowController::detectCheckDelay() = 10.0;
        if (makeController) root = std::make_unique<RootWindowController>();
    }
    void TearDown() override {
        root.reset();
        ServiceAPI::requestDisconnect();
        api->unregisterSlots();
        ClientTest::TearDown();
    }
    ConnectViewController& connectPage() { return *root->connectViewController(); }
    SearchViewController& searchPage() { return *root->searchViewController(); }
    std::vector<std::string>& Warnings() { return AWarningAlert::shown(); }
    std::string LogSince(size_t mark) {
        const std::string all = Log();
        return mark < all.size() ? all.substr(mark) : std::string();
    }
    // Puts a terminal on the connect page as a connect by address would, without a request.
    void OnConnectPage(const std::string& address, const std::string& name, int32_t state) {
        auto t = std::make_shared<VKTerminal>();
        t->setIpAddress(address);
        t->setTerminalName(name);
        connectPage().setConnectTerminal(t);
        SetState(state);
        root->updateConnectViewState();
    }

    bool makeController = true;
    ServiceAPI* api = nullptr;
    std::unique_ptr<RootWindowController> root;
};

}  // namespace roottest
