/*
 * Shows a connection's progress on one page: updateViewWithState looks the numeric state up in a
 * table, shows or hides panels and buttons by its row, then starts or stops the two animations.
 * awakeFromNib has to come first, since it finds the controls by name and has updateWindow fill in
 * their texts; the helpers skip a null control. updateViewWithConfState keeps the conference
 * text's key in confStateKey_ and runs the state update again, because both write to one label.
 * The animations advance file-level frame counters from repeating timers, and both error updates
 * write to the same label.
 */
#include "View/ConnectView.h"

#include "Common/CommonUIKIT/Palette.h"
#include "Manager/LumoraLogger.h"
#include "Model/ErrorcodeTransform.h"
#include "Model/StateManager.h"
#include "Model/VKTerminal.h"
#include "plumet/ServiceModel.h"
#include "velkaro_ui/appkit/strings.h"

using appkit::LocalizedString;

namespace {

constexpr appkit::Color kGrey = palette::kNeutral;
constexpr appkit::Color kRed = palette::kDisconnect;
constexpr appkit::Color kBlue = palette::kPositive;
constexpr double kAnimationInterval = 0.1;

// One counter per kind of animation, shared by its views and kept when a view goes. The connect
// frames count from 0 to kFrames - 1, the sharing frames from 1 to kFrames.
int g_connectFrame = 0;
int g_sharingFrame = 1;

void setText(appkit::TextField* label, const char* key) {
    if (label) label->setStringValue(LocalizedString(key));
}

// A template because errorcodeLabel_ is an appkit::Label while the other labels passed here are
// TextFields.
template <class Field>
void setTextAndTip(Field* label, const std::string& text) {
    if (!label) return;
    label->setStringValue(text);
    label->setToolTip(text);
}

void hide(appkit::View* v, bool hidden) {
    if (v) v->setHidden(hidden);
}

void setButton(CKHoverButton* b, const char* images, const char* titleKey, const appkit::Color& color) {
    if (!b) return;
    b->setStateImagesWithPrefixName(images);
    b->updateButtonTitleWithString(LocalizedString(titleKey), color);
}

// A repeating 0.1 s timer that replaces a still valid one, so a second start never runs two timers.
void restartTimer(std::shared_ptr<appkit::Timer>& timer, appkit::View* view, std::function<void()> tick) {
    if (timer && timer->isValid()) timer->invalidate();
    timer.reset();
    // The ticks capture a raw this, so the callback holds its own copy of the view's liveness flag
    // and reads it first: a firing after the view is gone ends the timer instead of reaching a
    // destroyed object.
    auto alive = view->liveness();
    timer = appkit::Timer::scheduledTimer(kAnimationInterval, true, [alive, tick](appkit::Timer& t) {
        if (!*alive) {
            t.invalidate();
            return;
        }
        tick();
    });
}

// Takes an empty or already invalid timer as well, so the destructors may call it after an
// explicit stop.
void stopTimer(std::shared_ptr<appkit::Timer>& timer) {
    if (timer && timer->isValid()) timer->invalidate();
    timer.reset();
}

}  // namespace

// ---- SharingButton

void SharingButton::setIsSharing(bool sharing) {
    // drawRect picks the picture and the title from this flag, so a change shows only through the
    // redraw asked for here.
    isSharing_ = sharing;
    setNeedsDisplay();
}

void SharingButton::drawRect(const appkit::Rect& dirtyRect) {
    CKHoverButton::drawRect(dirtyRect);
    appkit::Graphics* g = graphics();
    if (!g) return;
    // Drawn after the base button, so both lie over its state picture. The icon spans x 31 to 55
    // and the title starts at 63, a gap of 8 points.
    g->drawImage(appkit::Image::Named(isSharing_ ? "icon_Stop-Sharing" : "icon_Share-your-desktop"), appkit::MakeRect(31, 6, 24, 24));
    g->drawString(LocalizedString(isSharing_ ? "VELKARO_BTN_STOP_SHARE" : "VELKARO_BTN_START_SHARE"), appkit::Point{63, 8},
                  appkit::Font::SystemFont(16), titleColor());
}

// ---- ConnectAnimationView

ConnectAnimationView::~ConnectAnimationView() { stopTimer(timer_); }

int ConnectAnimationView::frameCounter() { return g_connectFrame; }

void ConnectAnimationView::startSearchAnimation() {
    // Every start goes back to frame 0, also when the animation already runs, as when state 103
    // directly follows 101.
    g_connectFrame = 0;
    restartTimer(timer_, this, [this] {
        g_connectFrame = (g_connectFrame + 1) % kFrames;
        setNeedsDisplay();
    });
    // Shows frame 0 without waiting for the first tick 0.1 s later.
    setNeedsDisplay();
}

// No redraw is asked for and the counter keeps its value, so the last frame stays as a still
// picture.
void ConnectAnimationView::stopSearchAnimation() { stopTimer(timer_); }

void ConnectAnimationView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (appkit::Graphics* g = graphics())
        g->drawImage(appkit::Image::Named(appkit::StringWithFormatArgs("Loading_%i", g_connectFrame)), bounds());
}

// ---- SharingAnimationView

SharingAnimationView::~SharingAnimationView() { stopTimer(timer_); }

int SharingAnimationView::frameCounter() { return g_sharingFrame; }

void SharingAnimationView::startSharingAnimation() {
    onSharing_ = true;
    g_sharingFrame = 1;
    restartTimer(timer_, this, [this] {
        // The 1 is added after the remainder to stay within 1 to kFrames: with 3 frames, 1 gives
        // 2, 2 gives 3 and 3 gives 1.
        g_sharingFrame = g_sharingFrame % kFrames + 1;
        setNeedsDisplay();
    });
    setNeedsDisplay();
}

void SharingAnimationView::stopSharingAnimation() {
    // Cleared before the redraw, which then makes currentImage choose icon_success instead of a
    // numbered frame.
    onSharing_ = false;
    stopTimer(timer_);
    setNeedsDisplay();
}

appkit::Image SharingAnimationView::currentImage() const {
    return appkit::Image::Named(onSharing_ ? appkit::StringWithFormatArgs("icon_shared_%d", g_sharingFrame) : "icon_success");
}

void SharingAnimationView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (appkit::Graphics* g = graphics()) g->drawImage(currentImage(), bounds());
}

// ---- ConnectView

void ConnectView::awakeFromNib() {
    onConnectView_ = viewWithName("onConnectView");
    connectFailureView_ = viewWithName("connectFailureView");
    connectSuccessView_ = viewWithName("connectSuccessView");
    reConnectButton_ = subviewNamed<CKHoverButton>("reConnectButton");
    returnButton_ = subviewNamed<CKHoverButton>("returnButton");
    cancelOrDisconnectButton_ = subviewNamed<CKHoverButton>("cancelOrDisconnectButton");
    shareButton_ = subviewNamed<SharingButton>("shareButton");
    connectTitleLabel_ = subviewNamed<appkit::TextField>("connectTitleLabel");
    connectSharingTitleLabel_ = subviewNamed<appkit::TextField>("connectSharingTitleLabel");
    connectTerminalNameLabel_ = subviewNamed<appkit::TextField>("connectTerminalNameLabel");
    connectDeviceNameLabel_ = subviewNamed<appkit::TextField>("connectDeviceNameLabel");
    connectTerminalIPLabel_ = subviewNamed<appkit::TextField>("connectTerminalIPLabel");
    shareEndDiscInfoLabel_ = subviewNamed<appkit::Label>("shareEndDiscInfoLabel");
    errorcodeLabel_ = subviewNamed<appkit::Label>("errorcodeLabel");
    sharingAnimationView_ = subviewNamed<SharingAnimationView>("sharingAnimationView");
    connectStatusBgView_ = viewWithName("connectStatusBgView");
    connectAnimationView_ = subviewNamed<ConnectAnimationView>("connectAnimationView");
    connectFailureLabel_ = subviewNamed<appkit::TextField>("connectFailureLabel");
    connectDeviceIPLabel_ = subviewNamed<appkit::TextField>("connectDeviceIPLabel");
    connectDeviceStateLabel_ = subviewNamed<appkit::TextField>("connectDeviceStateLabel");
    confStateImageView_ = subviewNamed<appkit::ImageView>("confStateImageView");
    connectMeetingLabel_ = subviewNamed<appkit::TextField>("connectMeetingLabel");
    connectingLabel_ = subviewNamed<appkit::TextField>("connectingLabel");
    connectDevInfoView_ = viewWithName("connectDevInfoView");
    // Comes last because it writes to the controls found above.
    updateWindow();
}

// Sets the texts and looks the page starts with, whatever the connection state. After a later call
// the title, the cancel button and the conference text fit the state again only once
// updateViewWithState has run.
void ConnectView::updateWindow() {
    setButton(reConnectButton_, "btn_positive", "VELKARO_BTN_RECONNECT", kBlue);
    setButton(returnButton_, "btn_Secondary", "VELKARO_BTN_RETURN", kGrey);
    setButton(cancelOrDisconnectButton_, "btn_Secondary", "VELKARO_BTN_CANCEL", kGrey);
    if (shareButton_) shareButton_->setStateImagesWithPrefixName("btn_share");
    setText(connectTitleLabel_, "VELKARO_ST_DEVICE_STATE");
    setText(connectSharingTitleLabel_, "VELKARO_LB_CONNECT_SHARING");
    setText(connectFailureLabel_, "VELKARO_ST_CONNECT_FAILURE");
    setText(connectDeviceStateLabel_, "VELKARO_ST_DEVICE_STATE");
    setText(connectDeviceIPLabel_, "VELKARO_ST_DEVICE_IP");
    setText(connectingLabel_, "VELKARO_BTN_CONNECTING");
    setText(connectMeetingLabel_, "VELKARO_ST_CONNECT_FREE");
    hide(confStateImageView_, true);
    if (confStateImageView_) confStateImageView_->setImage(appkit::Image::Named("icon_meeting"));
    // The share-end message names the disconnect button: that part is the red one.
    const std::string message = LocalizedString("VELKARO_ST_SHAREEND_DISCONNECT_MES");
    const std::string button = LocalizedString("VELKARO_BTN_CANCEL_CONNECT");
    // Empty when the message does not contain the button's title word for word, as a translation
    // may not; the message then has no red part. The test for an empty title is needed because
    // find matches an empty string at position 0.
    shareEndRedPart_ = !button.empty() && message.find(button) != std::string::npos ? button : std::string();
    if (shareEndDiscInfoLabel_) {
        appkit::AttributedText styled;
        styled.text = message;
        styled.alignment = appkit::TextAlignment::Center;
        if (!shareEndRedPart_.empty()) styled.addAttributesToFirst(shareEndRedPart_, kRed, styled.font);
        shareEndDiscInfoLabel_->setAttributedStringValue(styled);
    }
    hide(shareEndDiscInfoLabel_, true);
}

void ConnectView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (appkit::Graphics* g = graphics()) g->fillRect(bounds(), appkit::Color::White());
}

void ConnectView::updateConnectDevInfoViewWithStepDown(bool stepDown) {
    if (!connectDevInfoView_) return;
    // Only the origin changes: x goes to 0 and the size is kept.
    appkit::Rect f = connectDevInfoView_->frame();
    f.origin = appkit::Point{0, stepDown ? 65.0 : 80.0};
    connectDevInfoView_->setFrame(f);
}

void ConnectView::updateViewWithState(int32_t state) {
    // Undoes the disabling by state 109, and does so before the lookup, so it holds even for a
    // state without a row. A row that hides the button leaves it enabled.
    if (reConnectButton_) reConnectButton_->setEnabled(true);
    // Both titles must be non-null: sharingTitle is dereferenced to test for the empty string.
    struct Row {
        int32_t state;
        int infoStep;  // -1 unchanged, 0 at y 80, 1 at y 65
        bool onConnect, failure, success, reconnect, cd, ret, statusBg;
        bool cdEnabled, reconnectEnabled;
        int cdLook;  // 0 unchanged, 1 cancel, 2 disconnect
        const char* title;
        const char* sharingTitle;  // empty: the line is hidden
    };
    // Until the terminal has let the user in, nothing says "connected": a failure page is headed as one, and
    // Cancel works while the entry waits (the entry alert's own close is not the only way out).
    static const Row kRows[] = {
        {101, 0, true, false, false, false, true, false, false, true, true, 1, "VELKARO_LB_CONNECTTING", ""},
        {102, -1, true, false, false, false, true, false, false, true, true, 1, "VELKARO_LB_CONNECTTING", "VELKARO_LB_CONNECT_WAIT_VERIFY"},
        {103, -1, true, false, false, false, true, false, false, true, true, 1, "VELKARO_LB_CONNECTTING", "VELKARO_LB_CONNECT_VERIFYING"},
        {104, 1, false, false, true, false, true, false, true, true, true, 2, "VELKARO_LB_CONNECT", "VELKARO_LB_CONNECT_SUCCESS"},
        {106, -1, false, false, true, false, true, false, true, true, true, 2, "VELKARO_LB_CONNECT", "VELKARO_LB_CONNECT_SHARING"},
        {107, 1, false, true, false, true, false, true, false, true, true, 0, "VELKARO_LB_CONNECT_FAILED", ""},
        {109, 1, false, true, false, true, false, true, false, true, false, 0, "VELKARO_LB_CONNECT_FAILED", ""},
    };
    const Row* row = nullptr;
    for (const Row& r : kRows) {
        if (r.state == state) row = &r;
    }
    // A state without a row, such as 105, changes nothing else on the page and is not remembered
    // in lastShownState_. The sequence 106, 105, 104 therefore still counts as a share that ended.
    if (!row) return;
    // With -1 the panel stays where an earlier state put it: 101 moves it to y 80 and 102 and 103
    // keep that, 104 moves it to 65 and 106 keeps that.
    if (row->infoStep >= 0) updateConnectDevInfoViewWithStepDown(row->infoStep == 1);
    hide(onConnectView_, !row->onConnect);
    hide(connectFailureView_, !row->failure);
    hide(connectSuccessView_, !row->success);
    hide(reConnectButton_, !row->reconnect);
    // This is the one difference between the two failure rows: 107 lets the user reconnect, 109
    // shows the button disabled.
    if (reConnectButton_ && row->reconnect) reConnectButton_->setEnabled(row->reconnectEnabled);
    hide(cancelOrDisconnectButton_, !row->cd);
    if (cancelOrDisconnectButton_ && row->cd) cancelOrDisconnectButton_->setEnabled(row->cdEnabled);
    hide(returnButton_, !row->ret);
    hide(connectStatusBgView_, !row->statusBg);
    // The rows with 0 hide this button, so its old look does not matter; each row that shows it
    // sets the look again.
    if (row->cdLook == 1) setButton(cancelOrDisconnectButton_, "btn_Secondary", "VELKARO_BTN_CANCEL", kGrey);
    if (row->cdLook == 2) setButton(cancelOrDisconnectButton_, "btn_disconnect", "VELKARO_BTN_CANCEL_CONNECT", kRed);
    setText(connectTitleLabel_, row->title);
    hide(connectSharingTitleLabel_, !*row->sharingTitle);
    if (*row->sharingTitle) setText(connectSharingTitleLabel_, row->sharingTitle);
    // The share-end message belongs to a connection whose share has ended, not to one that never shared.
    if (state == 104) {
        // From 103 to 104 the flag stays false and the message hidden; from 106 to 104 it becomes
        // true. A repeated 104 finds lastShownState_ at 104, so the flag's old value is included
        // to keep the message on the page.
        shareEnded_ = shareEnded_ || lastShownState_ == 106;
    } else if (state != 106) {
        shareEnded_ = false;
    }
    hide(shareEndDiscInfoLabel_, !(state == 104 && shareEnded_));
    // Stored only after the test above, which needs the state shown before this one.
    lastShownState_ = state;

    switch (state) {
    case 101:
        if (connectAnimationView_) connectAnimationView_->startSearchAnimation();
        // A new connection starts as free, so the previous terminal's conference text does not
        // carry over.
        confStateKey_ = "VELKARO_ST_CONNECT_FREE";
        setText(connectMeetingLabel_, confStateKey_);
        hide(confStateImageView_, true);
        break;
    case 103:
        if (connectAnimationView_) connectAnimationView_->startSearchAnimation();
        break;
    case 104:
        if (shareButton_) shareButton_->setIsSharing(false);
        if (sharingAnimationView_) sharingAnimationView_->stopSharingAnimation();
        if (connectAnimationView_) connectAnimationView_->stopSearchAnimation();
        // State 106 replaced the label's text but not confStateKey_, so the conference text comes
        // back here when the share ends.
        setText(connectMeetingLabel_, confStateKey_);
        break;
    case 106:
        if (shareButton_) shareButton_->setIsSharing(true);
        if (sharingAnimationView_) sharingAnimationView_->startSharingAnimation();
        if (connectAnimationView_) connectAnimationView_->stopSearchAnimation();
        // The terminal shows this screen now, whatever its conference state says.
        setText(connectMeetingLabel_, "VELKARO_ST_CONNECT_PRESENTING");
        break;
    default:  // 102, 107, 109
        if (connectAnimationView_) connectAnimationView_->stopSearchAnimation();
        break;
    }
}

void ConnectView::updateViewWithConfState(int32_t confState) {
    switch (confState) {
    case 0:
        confStateKey_ = "VELKARO_ST_CONNECT_FREE";
        setText(connectMeetingLabel_, confStateKey_);
        hide(confStateImageView_, true);
        break;
    case 1:
        confStateKey_ = "VELKARO_ST_CONNECT_MEETING";
        setText(connectMeetingLabel_, confStateKey_);
        hide(confStateImageView_, false);
        break;
    case 2:
        confStateKey_ = "VELKARO_ST_CONNECT_BUTT";
        setText(connectMeetingLabel_, confStateKey_);
        break;
    default:
        break;
    }
    // Runs even for an unknown conference state, and lets the connection state decide the label
    // last. With confState 1 during 106 the key becomes the meeting one, the label returns to the
    // presenting text, and the meeting text appears at the next 104. During 101 the key goes back
    // to free.
    updateViewWithState(StateManager::instance()->connectState());
}

void ConnectView::updateTerminalInfo(const std::string& name, const std::string& ip) {
    // An unknown name hides both the caption and the name, while the address label's visibility is
    // left alone. Both are set on every call, so a later known name brings them back.
    const bool unusable = VKTerminal::isUnknownName(name);
    hide(connectTerminalNameLabel_, unusable);
    hide(connectDeviceNameLabel_, unusable);
    setText(connectTerminalNameLabel_, "VELKARO_ST_DEVICE_NAME");
    setTextAndTip(connectDeviceNameLabel_, name);
    setTextAndTip(connectTerminalIPLabel_, ip);
}

// For errors without a retry count; updateErrorCodeInProjectionCode writes to the same label, so
// the later call wins.
void ConnectView::updateErrorWitnCodeInView(int32_t error) {
    const std::string text = ErrorcodeTransform::stringFromErrorcode(error);
    LumoraLog(VKLogFlagDebug, __FILE__, __LINE__, __func__, "codestr = %s", text.c_str());
    setTextAndTip(errorcodeLabel_, text);
}

std::string ConnectView::projectionCodeErrorText(int32_t error, uint32_t retryCount) {
    // Both values mean there is no number to show, so the texts without a placeholder are used.
    // What a real count stands for depends on the error.
    const bool noCount = retryCount == 0 || retryCount == SARVO_RETRY_UNKNOWN;
    switch (error) {
    case VK_E_ERROR_CONNECT_14:
        // The count is the lock's minutes left.
        if (retryCount >= 1 && retryCount <= 9)
            return appkit::StringWithFormatArgs(LocalizedString("VELKARO_CODESTR_VK_E_ERROR_CONNECT_14"), retryCount);
        // Reached with 0 or with 10 and more, where the text with minutes is not used.
        return LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE");
    case VK_E_ERROR_PASSWORD_EXPIRE:
        if (noCount) return LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE");
        // A count of 3 is formatted into this text; 0 took the plain one above.
        return appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_EXPIRE_EX"), retryCount);
    case VK_E_ERROR_CONNECT_WRONG_PWD:
        if (noCount) return LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR");
        return appkit::StringWithFormatArgs(LocalizedString("VELKARO_ST_CONNECT_INFO_PROJECTIONCODE_ERROR_EX"), retryCount);
    default:
        // Other errors ignore the count and read the same as in updateErrorWitnCodeInView.
        return ErrorcodeTransform::stringFromErrorcode(error);
    }
}

void ConnectView::updateErrorCodeInProjectionCode(int32_t error, uint32_t retryCount) {
    if (error == VK_E_ERROR_CONNECT_14)
        LumoraLog(VKLogFlagDebug, __FILE__, __LINE__, __func__, "retryCount = %d", static_cast<int>(retryCount));
    // Built once, so the log and the label carry the same text.
    const std::string text = projectionCodeErrorText(error, retryCount);
    LumoraLog(VKLogFlagDebug, __FILE__, __LINE__, __func__, "errorid = %d, codestr = %s", error, text.c_str());
    setTextAndTip(errorcodeLabel_, text);
}
