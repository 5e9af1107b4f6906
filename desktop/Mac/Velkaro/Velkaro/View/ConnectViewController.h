/*
 * Keeps the last state, terminal and errors it was told about and shows them as lines of text on
 * one page view. The state and error updates each store their values and then rebuild the whole
 * text from the stored fields, so they may come in any order. The terminal and the conference
 * state are only stored, and a new terminal shows at the next redraw.
 */
#pragma once
// STAND-IN for the connect page until its own controller lands: only what the root window controller
// calls, with a plain view that names the state, terminal and error. The page's owner replaces this file.
#include <cstdint>
#include <memory>
#include <string>

#include "Model/VKTerminal.h"
#include "velkaro_ui/appkit/view.h"

using ConnectView = appkit::View;

class ConnectViewControllerDelegate {
public:
    virtual ~ConnectViewControllerDelegate() = default;
    virtual void cancelButtonShouldClickedInConnectView(ConnectView* view) = 0;
    virtual void disconnectButtonShouldClickedInConnectView(ConnectView* view) = 0;
    virtual void returnButtonShouldClickedInConnectView(ConnectView* view) = 0;
    virtual void reconnectButtonShouldClickedInConnectView(ConnectView* view) = 0;
    virtual void sharingButtonShouldClickedInConnectView(ConnectView* view) = 0;
};

class ConnectViewController : public appkit::ViewController {
public:
    ConnectViewController() : appkit::ViewController("ConnectViewController") {}

    void setDelegate(ConnectViewControllerDelegate* delegate) { delegate_ = delegate; }
    ConnectViewControllerDelegate* delegate() const { return delegate_; }
    // Stored as a copy; null clears it.
    void setConnectTerminal(const std::shared_ptr<VKTerminal>& terminal) {
        // Later changes to the caller's terminal do not reach the page; it has to be set again,
        // and an update call then shows it.
        connectTerminal_ = terminal ? std::make_shared<VKTerminal>(*terminal) : nullptr;
    }
    const std::shared_ptr<VKTerminal>& connectTerminal() const { return connectTerminal_; }
    void updateViewWithState(int32_t state);
    void updateErrorWitnCodeInController(int32_t code);
    void updateErrorCodeInProjectionCode(int32_t type, uint32_t count);
    void updateConnectViewWithServerConfState(int32_t confState) { confState_ = confState; }
    ConnectView* connectView() { return view(); }

    // What the stand-in shows.
    int32_t shownState() const { return shownState_; }
    int32_t errorCode() const { return errorCode_; }
    int32_t projectionErrorType() const { return projectionErrorType_; }
    uint32_t projectionErrorCount() const { return projectionErrorCount_; }
    int projectionErrorUpdates() const { return projectionErrorUpdates_; }
    int32_t confState() const { return confState_; }

protected:
    void loadView() override;

private:
    void redraw();
    // A plain pointer that is not owned, so the delegate has to outlive its use here or be reset
    // to null.
    ConnectViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<VKTerminal> connectTerminal_;
    int32_t shownState_ = 0;
    // -1 stands for no error, here and in the projection type below.
    int32_t errorCode_ = -1;
    int32_t projectionErrorType_ = -1;
    uint32_t projectionErrorCount_ = 0;
    // Rises with each projection error call, even when the type and count repeat.
    int projectionErrorUpdates_ = 0;
    int32_t confState_ = 0;
};
