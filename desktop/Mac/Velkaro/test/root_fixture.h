#pragma once
// What the root window controller's tests share: a controller of the case's own over the real client and
// message slots, the connection state back at idle, the start-up server test's defaults cleared, and ways to
// post the service's notifications and read what the pages and alerts show.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Controller/RootWindowController.h"
#include "Model/ErrorcodeTransform.h"
#include "View/ASecureTextFieldView.h"
#include "View/ConnectView.h"
#include "View/Search/SearchResultModel.h"
#include "Model/StateManager.h"
#include "Service/ServiceAPI.h"
#include "Service/ServiceSlotsContainer.h"
#include "Service/VKNotifyDefine.h"
#include "mac_fixture.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/defaults.h"
#include "velkaro_ui/appkit/notification.h"
#include "velkaro_ui/appkit/strings.h"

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

// The search reports a terminal, as the slot posts it.
inline void PostFound(const std::string& address, const std::string& name) {
    auto t = std::make_shared<VKTerminal>();
    t->setIpAddress(address);
    t->setTerminalName(name);
    Dictionary d;
    d.set(VKNotifyKeyStopped, false);
    d.set(VKNotifyKeyInfo, t);
    Post(VKSearchResultNotify, d);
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
        warnings.clear();
        confirmations = 0;
        confirmWithOK = true;
        whileConfirming.clear();
        // The modal alerts are answered as they start: a warning with OK (its message recorded), a
        // confirmation as the case says. Anything else, or an alert left running, fails the case.
        appkit::SetModalRunObserver([this](appkit::Window& w) {
            if (auto* warning = dynamic_cast<AWarningAlert*>(w.delegate())) {
                warnings.push_back(warning->warningMessage());
                warning->onOkButtonAction();
            } else if (auto* confirm = dynamic_cast<ConfirmAlertBase*>(w.delegate())) {
                ++confirmations;
                if (!whileConfirming.empty()) {
                    auto during = std::move(whileConfirming.front());
                    whileConfirming.pop_front();
                    during();
                }
                if (!w.isVisible()) {
                    // answered (or closed) while it ran
                } else if (confirmWithOK) {
                    confirm->onOkButtonAction();
                } else {
                    confirm->onCancelButtonAction();
                }
            } else {
                ADD_FAILURE() << "an unexpected modal run";
                appkit::AbortModal();
            }
        });
        guard_ = appkit::PerformAfterDelay(20, [] {
            if (appkit::ModalWindow()) {
                ADD_FAILURE() << "a modal run was left unanswered";
                appkit::AbortModal();
            }
        });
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
        appkit::SetModalRunObserver(nullptr);
        if (guard_) guard_->invalidate();
        ServiceAPI::requestDisconnect();
        api->unregisterSlots();
        ClientTest::TearDown();
    }
    ConnectViewController& connectPage() { return *root->connectViewController(); }
    SearchViewController& searchPage() { return *root->searchViewController(); }
    std::vector<std::string>& Warnings() { return warnings; }
    ConnectView& connectView() { return *connectPage().connectView(); }
    // The connect page's error line.
    std::string ErrorText() { return connectView().errorcodeLabel()->stringValue(); }
    std::string ErrorTextFor(int32_t code) { return ErrorcodeTransform::stringFromErrorcode(code); }
    std::string CodeErrorTextFor(int32_t type, uint32_t count) { return ConnectView::projectionCodeErrorText(type, count); }
    // The state the connect page pictures: the connection state when the page shows it (the states that
    // change nothing on the page included), else the first state whose picture the page shows.
    int32_t ShownState() {
        if (!root->isConnectPageShown()) return -1;
        ConnectView& v = connectView();
        struct Look {
            int32_t state;
            bool onConnect, failure, success;
            const char* title;
            const char* sharingTitle;  // null: the line is hidden
        };
        static const Look kLooks[] = {
            {VKConnectStateConnecting, true, false, false, "VELKARO_LB_CONNECTTING", nullptr},
            {VKConnectStateConnected, true, false, false, "VELKARO_LB_CONNECTTING", "VELKARO_LB_CONNECT_WAIT_VERIFY"},
            {VKConnectStateVerifying, true, false, false, "VELKARO_LB_CONNECTTING", "VELKARO_LB_CONNECT_VERIFYING"},
            {VKConnectStateVerified, false, false, true, "VELKARO_LB_CONNECT", "VELKARO_LB_CONNECT_SUCCESS"},
            {VKConnectStateSharing, false, false, true, "VELKARO_LB_CONNECT", "VELKARO_LB_CONNECT_SHARING"},
            {VKConnectStateFailed, false, true, false, "VELKARO_LB_CONNECT_FAILED", nullptr},
            {VKConnectStateCodeLocked, false, true, false, "VELKARO_LB_CONNECT_FAILED", nullptr},
        };
        // ShareRequested and Cancelling keep the picture they find.
        const bool keepsPicture = State() == VKConnectStateShareRequested || State() == VKConnectStateCancelling;
        auto matches = [&](const Look& l) {
            return !v.onConnectView()->isHidden() == l.onConnect && !v.connectFailureView()->isHidden() == l.failure &&
                   !v.connectSuccessView()->isHidden() == l.success &&
                   v.connectTitleLabel()->stringValue() == appkit::LocalizedString(l.title) &&
                   v.connectSharingTitleLabel()->isHidden() == !l.sharingTitle &&
                   (!l.sharingTitle || v.connectSharingTitleLabel()->stringValue() == appkit::LocalizedString(l.sharingTitle)) &&
                   (l.state != VKConnectStateSharing || v.shareButton()->isSharing()) &&
                   (l.state != VKConnectStateVerified || !v.shareButton()->isSharing()) &&
                   (l.state == VKConnectStateFailed || l.state == VKConnectStateCodeLocked ||
                    v.cancelOrDisconnectButton()->isEnabled()) &&
                   (l.state != VKConnectStateFailed || v.reConnectButton()->isEnabled()) &&
                   (l.state != VKConnectStateCodeLocked || !v.reConnectButton()->isEnabled());
        };
        bool pictured = false;
        for (const Look& l : kLooks) {
            if (l.state == State()) {
                pictured = true;
                if (matches(l)) return State();
            }
        }
        if (!pictured && keepsPicture) return State();
        for (const Look& l : kLooks) {
            if (matches(l)) return l.state;
        }
        return 0;
    }
    // Types the password as the user does, so the alert hears of it.
    static void TypePassword(AConnectAlert& alert, const std::string& text) {
        appkit::TextField* field = alert.secureTextFieldView()->messageLabel();
        field->setStringValue(text);
        alert.controlTextDidChange(*field);
    }
    // The terminals in the search list.
    size_t ResultCount() { return static_cast<size_t>(searchPage().searchResultController()->searchResultCount()); }
    // The first terminal the search found (null: none yet).
    static std::shared_ptr<VKTerminal> FirstFound() {
        const auto& found = SearchResultModel::instance()->searchTerminalArray();
        return found.empty() || !found.front() ? nullptr : found.front()->terminal();
    }
    std::string SearchText() { return searchPage().globalSearchViewController()->searchView()->searchField()->stringValue(); }
    // The mark's window as shown now.
    appkit::Window& MarkWindow() { return *root->sharingBoundWindowCtrl()->window(); }
    static bool AssertionHeld() { return SharingMarkWindowController::displaySleepAssertionID() != 0; }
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
    std::vector<std::string> warnings;
    // The confirmations asked, and whether the next ones are answered with OK (else cancel).
    int confirmations = 0;
    bool confirmWithOK = true;
    // Run in turn by the next confirmations while they show, before the answer (none when it closed).
    std::deque<std::function<void()>> whileConfirming;

private:
    std::shared_ptr<appkit::Timer> guard_;
};

}  // namespace roottest
