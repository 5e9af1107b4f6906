#pragma once
// The connect page's controller: shows the state, terminal and errors the root window controller gives it
// and passes the page's buttons back to its delegate. Main thread only.
#include <cstdint>
#include <memory>

#include "Model/VKTerminal.h"
#include "velkaro_ui/appkit/view.h"

class ConnectView;

// Every operation is optional (the defaults do nothing).
class ConnectViewControllerDelegate {
public:
    virtual ~ConnectViewControllerDelegate() = default;
    virtual void cancelButtonShouldClickedInConnectView(ConnectView&) {}
    virtual void disconnectButtonShouldClickedInConnectView(ConnectView&) {}
    virtual void returnButtonShouldClickedInConnectView(ConnectView&) {}
    virtual void reconnectButtonShouldClickedInConnectView(ConnectView&) {}
    virtual void sharingButtonShouldClickedInConnectView(ConnectView&) {}
};

class ConnectViewController : public appkit::ViewController {
public:
    ConnectViewController();

    // Not owned; null for none.
    void setDelegate(ConnectViewControllerDelegate* delegate) { delegate_ = delegate; }
    ConnectViewControllerDelegate* delegate() const { return delegate_; }
    // Stores a copy (null clears it); the getter gives that stored object.
    void setConnectTerminal(const std::shared_ptr<VKTerminal>& terminal);
    const std::shared_ptr<VKTerminal>& connectTerminal() const { return connectTerminal_; }

    void updateViewWithState(int32_t state);
    void updateErrorWitnCodeInController(int32_t code);
    void updateErrorCodeInProjectionCode(int32_t type, uint32_t retryCount);
    void updateConnectViewWithServerConfState(int32_t confState);
    // The page's view (loaded on first use), null when its interface file cannot be loaded.
    ConnectView* connectView();

    void onCancelOrDisconnectButtonClicked();
    void onReturnButtonClicked();
    void onReconnectButtonClicked();
    void onSharingButtonClicked();

protected:
    void viewDidLoad() override;

private:
    ConnectViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<VKTerminal> connectTerminal_;
};

// Registers the page's view classes for its interface file (done by the controller; idempotent).
void RegisterConnectViewClasses();
