#include "View/ConnectViewController.h"

#include <mutex>

#include "Manager/LumoraLogger.h"
#include "Model/StateManager.h"
#include "View/ConnectView.h"

void RegisterConnectViewClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        appkit::RegisterClass<ConnectView>("ConnectView");
        appkit::RegisterClass<SharingButton>("SharingButton");
        appkit::RegisterClass<ConnectAnimationView>("ConnectAnimationView");
        appkit::RegisterClass<SharingAnimationView>("SharingAnimationView");
    });
}

ConnectViewController::ConnectViewController() : appkit::ViewController("ConnectViewController") {
    RegisterConnectViewClasses();
}

void ConnectViewController::setConnectTerminal(const std::shared_ptr<VKTerminal>& terminal) {
    connectTerminal_ = terminal ? std::make_shared<VKTerminal>(*terminal) : nullptr;
}

ConnectView* ConnectViewController::connectView() { return dynamic_cast<ConnectView*>(view()); }

void ConnectViewController::viewDidLoad() {
    ConnectView* v = connectView();
    if (!v) return;
    auto bind = [](CKHoverButton* b, std::function<void()> f) {
        if (b) b->setAction([f](appkit::Button&) { f(); });
    };
    bind(v->cancelOrDisconnectButton(), [this] { onCancelOrDisconnectButtonClicked(); });
    bind(v->returnButton(), [this] { onReturnButtonClicked(); });
    bind(v->reConnectButton(), [this] { onReconnectButtonClicked(); });
    bind(v->shareButton(), [this] { onSharingButtonClicked(); });
}

void ConnectViewController::updateViewWithState(int32_t state) {
    ConnectView* v = connectView();
    if (!v) return;
    v->updateViewWithState(state);
    v->updateTerminalInfo(connectTerminal_ ? connectTerminal_->terminalName() : std::string(),
                          connectTerminal_ ? connectTerminal_->ipAddress() : std::string());
}

void ConnectViewController::updateErrorWitnCodeInController(int32_t code) {
    if (ConnectView* v = connectView()) v->updateErrorWitnCodeInView(code);
}

void ConnectViewController::updateErrorCodeInProjectionCode(int32_t type, uint32_t retryCount) {
    if (ConnectView* v = connectView()) v->updateErrorCodeInProjectionCode(type, retryCount);
}

void ConnectViewController::updateConnectViewWithServerConfState(int32_t confState) {
    if (ConnectView* v = connectView()) v->updateViewWithConfState(confState);
}

void ConnectViewController::onCancelOrDisconnectButtonClicked() {
    const int32_t state = StateManager::instance()->connectState();
    LumoraLog(VKLogFlagDebug, __FILE__, __LINE__, __func__, "current state %d", state);
    ConnectView* v = connectView();
    if (!delegate_ || !v) return;
    switch (state) {
    case 100: case 101: case 102: case 103: case 108:
        delegate_->cancelButtonShouldClickedInConnectView(*v);
        break;
    case 104: case 106:
        delegate_->disconnectButtonShouldClickedInConnectView(*v);
        break;
    default:
        break;
    }
}

void ConnectViewController::onReturnButtonClicked() {
    ConnectView* v = connectView();
    if (delegate_ && v) delegate_->returnButtonShouldClickedInConnectView(*v);
}

void ConnectViewController::onReconnectButtonClicked() {
    ConnectView* v = connectView();
    if (delegate_ && v) delegate_->reconnectButtonShouldClickedInConnectView(*v);
}

void ConnectViewController::onSharingButtonClicked() {
    ConnectView* v = connectView();
    if (delegate_ && v) delegate_->sharingButtonShouldClickedInConnectView(*v);
}
