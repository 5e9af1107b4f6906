#pragma once
// STAND-IN for the Yelt server settings window until it lands: the shared state the root window
// controller sets and reads, recorded. The window's owner replaces this file.
class yelt {
public:
    // STAND-IN: the window's opening, counted.
    static void openYeltWindow() { ++openedCount(); }
    static int& openedCount() {
        static int count = 0;
        return count;
    }
    void setDelegate(const void* delegate) { delegate_ = delegate; }
    void setYeltDetectState(bool running) { yeltDetectState_ = running; }
    bool yeltDetectState() const { return yeltDetectState_; }
    void showFailDlg() { ++failDlgShown_; }
    void showNormalDlg() { ++normalDlgShown_; }
    bool getIsYeltSaveFlag() const { return isYeltSaveFlag_; }
    void setIsYeltSaveFlag(bool on) { isYeltSaveFlag_ = on; }
    // true: the success tip; false: the failure tip.
    void setYeltTipLable(bool success) {
        ++tipsShown_;
        lastTipSuccess_ = success;
    }

    int failDlgShown() const { return failDlgShown_; }
    int normalDlgShown() const { return normalDlgShown_; }
    int tipsShown() const { return tipsShown_; }
    bool lastTipSuccess() const { return lastTipSuccess_; }

private:
    const void* delegate_ = nullptr;
    bool yeltDetectState_ = false;
    bool isYeltSaveFlag_ = false;
    int failDlgShown_ = 0;
    int normalDlgShown_ = 0;
    int tipsShown_ = 0;
    bool lastTipSuccess_ = false;
};
