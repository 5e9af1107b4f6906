#pragma once
// The connect page's view and its parts: the share button and the connecting and sharing animations.
// It shows what the root window controller tells it; it keeps no connection state. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "velkaro_ui/appkit/alert.h"
#include "velkaro_ui/appkit/choice.h"
#include "velkaro_ui/appkit/application.h"

// The share button: draws its icon and title over the hover button's picture.
class SharingButton : public CKHoverButton {
public:
    explicit SharingButton(const appkit::Rect& frame = {}) : CKHoverButton(frame) {}
    explicit SharingButton(appkit::Coder& coder) : CKHoverButton(coder) {}
    bool isSharing() const { return isSharing_; }
    void setIsSharing(bool sharing);
    void drawRect(const appkit::Rect& dirtyRect) override;
    // The colour of the title it draws over its filled picture.
    static appkit::Color titleColor() { return appkit::Color::White(); }

private:
    bool isSharing_ = false;
};

// The 25 frames "Loading_0" to "Loading_24" on a 0.1 s timer.
class ConnectAnimationView : public appkit::View {
public:
    static constexpr int kFrames = 25;
    explicit ConnectAnimationView(const appkit::Rect& frame = {}) : appkit::View(frame) {}
    explicit ConnectAnimationView(appkit::Coder& coder) : appkit::View(coder) {}
    ~ConnectAnimationView() override;
    void startSearchAnimation();
    void stopSearchAnimation();
    bool isAnimating() const { return timer_ && timer_->isValid(); }
    // The frame shown now (shared by every view of the class).
    static int frameCounter();
    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    std::shared_ptr<appkit::Timer> timer_;
};

// The five frames "icon_shared_1" to "icon_shared_5" while sharing, "icon_success" otherwise.
class SharingAnimationView : public appkit::View {
public:
    static constexpr int kFrames = 5;
    explicit SharingAnimationView(const appkit::Rect& frame = {}) : appkit::View(frame) {}
    explicit SharingAnimationView(appkit::Coder& coder) : appkit::View(coder) {}
    ~SharingAnimationView() override;
    void startSharingAnimation();
    void stopSharingAnimation();
    bool onSharing() const { return onSharing_; }
    bool isAnimating() const { return timer_ && timer_->isValid(); }
    static int frameCounter();
    // The picture drawn now.
    appkit::Image currentImage() const;
    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    bool onSharing_ = false;
    std::shared_ptr<appkit::Timer> timer_;
};

class ConnectView : public appkit::View {
public:
    explicit ConnectView(const appkit::Rect& frame = {}) : appkit::View(frame) {}
    explicit ConnectView(appkit::Coder& coder) : appkit::View(coder) {}

    // Finds the parts and gives them their looks and texts.
    void awakeFromNib() override;
    void updateWindow();
    void updateViewWithState(int32_t state);
    void updateConnectDevInfoViewWithStepDown(bool stepDown);
    void updateViewWithConfState(int32_t confState);
    void updateTerminalInfo(const std::string& name, const std::string& ip);
    void updateErrorWitnCodeInView(int32_t error);
    void updateErrorCodeInProjectionCode(int32_t error, uint32_t retryCount);
    // White behind everything.
    void drawRect(const appkit::Rect& dirtyRect) override;

    // The text of a projection-code refusal (code, count), as the error label shows it.
    static std::string projectionCodeErrorText(int32_t error, uint32_t retryCount);

    appkit::View* onConnectView() const { return onConnectView_; }
    appkit::View* connectFailureView() const { return connectFailureView_; }
    appkit::View* connectSuccessView() const { return connectSuccessView_; }
    CKHoverButton* reConnectButton() const { return reConnectButton_; }
    CKHoverButton* returnButton() const { return returnButton_; }
    CKHoverButton* cancelOrDisconnectButton() const { return cancelOrDisconnectButton_; }
    SharingButton* shareButton() const { return shareButton_; }
    appkit::TextField* connectTitleLabel() const { return connectTitleLabel_; }
    appkit::TextField* connectSharingTitleLabel() const { return connectSharingTitleLabel_; }
    appkit::TextField* connectTerminalNameLabel() const { return connectTerminalNameLabel_; }
    appkit::TextField* connectDeviceNameLabel() const { return connectDeviceNameLabel_; }
    appkit::TextField* connectTerminalIPLabel() const { return connectTerminalIPLabel_; }
    appkit::Label* shareEndDiscInfoLabel() const { return shareEndDiscInfoLabel_; }
    appkit::Label* errorcodeLabel() const { return errorcodeLabel_; }
    SharingAnimationView* sharingAnimationView() const { return sharingAnimationView_; }
    appkit::View* connectStatusBgView() const { return connectStatusBgView_; }
    ConnectAnimationView* connectAnimationView() const { return connectAnimationView_; }
    appkit::TextField* connectFailureLabel() const { return connectFailureLabel_; }
    appkit::TextField* connectDeviceIPLabel() const { return connectDeviceIPLabel_; }
    appkit::TextField* connectDeviceStateLabel() const { return connectDeviceStateLabel_; }
    appkit::ImageView* confStateImageView() const { return confStateImageView_; }
    appkit::TextField* connectMeetingLabel() const { return connectMeetingLabel_; }
    appkit::TextField* connectingLabel() const { return connectingLabel_; }
    appkit::View* connectDevInfoView() const { return connectDevInfoView_; }
    // The share-end message's red part (the disconnect button's title), empty when the message lacks it.
    const std::string& shareEndRedPart() const { return shareEndRedPart_; }

private:
    appkit::View* onConnectView_ = nullptr;
    appkit::View* connectFailureView_ = nullptr;
    appkit::View* connectSuccessView_ = nullptr;
    CKHoverButton* reConnectButton_ = nullptr;
    CKHoverButton* returnButton_ = nullptr;
    CKHoverButton* cancelOrDisconnectButton_ = nullptr;
    SharingButton* shareButton_ = nullptr;
    appkit::TextField* connectTitleLabel_ = nullptr;
    appkit::TextField* connectSharingTitleLabel_ = nullptr;
    appkit::TextField* connectTerminalNameLabel_ = nullptr;
    appkit::TextField* connectDeviceNameLabel_ = nullptr;
    appkit::TextField* connectTerminalIPLabel_ = nullptr;
    appkit::Label* shareEndDiscInfoLabel_ = nullptr;
    appkit::Label* errorcodeLabel_ = nullptr;
    SharingAnimationView* sharingAnimationView_ = nullptr;
    appkit::View* connectStatusBgView_ = nullptr;
    ConnectAnimationView* connectAnimationView_ = nullptr;
    appkit::TextField* connectFailureLabel_ = nullptr;
    appkit::TextField* connectDeviceIPLabel_ = nullptr;
    appkit::TextField* connectDeviceStateLabel_ = nullptr;
    appkit::ImageView* confStateImageView_ = nullptr;
    appkit::TextField* connectMeetingLabel_ = nullptr;
    appkit::TextField* connectingLabel_ = nullptr;
    appkit::View* connectDevInfoView_ = nullptr;
    std::string shareEndRedPart_;
    // The state shown last, and whether this connection's share has ended (the share-end message shows).
    int32_t lastShownState_ = 0;
    bool shareEnded_ = false;
    // The text key of the terminal's last conference state, shown again once a share ends.
    const char* confStateKey_ = "VELKARO_ST_CONNECT_FREE";
};
