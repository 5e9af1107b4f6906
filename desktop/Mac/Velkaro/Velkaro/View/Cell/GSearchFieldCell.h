#pragma once
// The search field's cell: it places the text between the search mark and the connect button, and shows
// the connect button while the field holds text. The button (or Return) asks to connect to the last
// non-empty text, through the Yelt server when one is configured.
#include <string>

#include "velkaro_ui/appkit/controls.h"

class CKHoverButton;

// What the cell asks of its delegate (the field's controller).
class GSearchConnectProtocol {
public:
    virtual ~GSearchConnectProtocol() = default;
    virtual void GSearchConnect(const std::string& text) = 0;
    virtual void GSearchConnectYelt(const std::string& text) = 0;
};

// The connect button's layout by release.
struct GSearchConnectButtonMetrics {
    double distance = 0;
    double baselineOffset = 0;
    double height = 0;
    double width = 0;
};

class GSearchFieldCell : public appkit::TextFieldCell {
public:
    GSearchFieldCell() = default;
    explicit GSearchFieldCell(appkit::Coder& coder) : appkit::TextFieldCell(coder) {}
    ~GSearchFieldCell() override;

    // Nothing when the value is the same; true adds the button, false removes it.
    void setConnectButtonShow(bool show);
    bool connectButtonShow() const { return connectButtonShow_; }
    void setConnectIP(const std::string& text) { connectIP_ = text; }
    const std::string& connectIP() const { return connectIP_; }
    CKHoverButton* connectButton() const { return connectButton_; }
    // Not owned; null for none.
    void setDelegate(GSearchConnectProtocol* d) { delegate_ = d; }
    GSearchConnectProtocol* delegate() const { return delegate_; }

    void addConnectButton();
    void removeConnectButton();
    void updateViewConstraints();
    // The connect button's action: the last text without its blanks, as a code or an address.
    void connectToYelt();
    CKHoverButton* createButton(const std::string& image, const std::string& alternateImage, void (GSearchFieldCell::*action)());
    // The metrics for a systemVersion.
    static GSearchConnectButtonMetrics metricsForSystemVersion(int systemVersion);

    void editWithFrame(const appkit::Rect& frame) override;
    void selectWithFrame(const appkit::Rect& frame) override;
    void drawInteriorWithFrame(const appkit::Rect& frame) override;
    // The text area inside the cell's bounds.
    static appkit::Rect textArea(const appkit::Rect& bounds);

private:
    bool connectButtonShow_ = false;
    CKHoverButton* connectButton_ = nullptr;
    GSearchConnectProtocol* delegate_ = nullptr;
    std::string connectIP_;
};
