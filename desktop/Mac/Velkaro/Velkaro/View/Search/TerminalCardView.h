#pragma once
// The row view of a terminal in the search list: its name and address, a connect button, and colours
// for hover and selection.
#include <memory>

#include "Model/VKTerminal.h"
#include "velkaro_ui/appkit/controls.h"

class TerminalCardView;

class TerminalCardViewDelegate {
public:
    virtual ~TerminalCardViewDelegate() = default;
    // The card's connect button was clicked.
    virtual void TerminalCardViewTerminal(TerminalCardView& card, const std::shared_ptr<VKTerminal>& terminal) = 0;
};

class TerminalCardView : public appkit::View {
public:
    static constexpr appkit::Color kHoverColor{241, 250, 237};
    static constexpr appkit::Color kSelectedColor{227, 245, 219};

    explicit TerminalCardView(appkit::Coder& coder);

    // A colour equal to the current one changes nothing.
    void setBackgroundColor(const appkit::Color& color);
    appkit::Color backgroundColor() const { return backgroundColor_; }
    void setSelected(bool selected);
    bool beSelected() const { return beSelected_; }
    // Shows the terminal (a null one shows empty texts).
    void setTerminal(const std::shared_ptr<VKTerminal>& terminal);
    std::shared_ptr<VKTerminal> terminal() const { return terminal_; }
    // Not owned; null for none.
    void setDelegate(TerminalCardViewDelegate* d) { delegate_ = d; }
    TerminalCardViewDelegate* delegate() const { return delegate_; }
    appkit::TextField* terminalNameField() const { return terminalNameField_; }
    appkit::TextField* ipAddressField() const { return ipAddressField_; }
    appkit::Button* connectButton() const { return connectButton_; }

    // The connect button's action.
    void terminalConnect();

    void awakeFromNib() override;
    void drawRect(const appkit::Rect& dirtyRect) override;
    void updateTrackingAreas() override;
    void mouseEntered(const appkit::Event& event) override;
    void mouseExited(const appkit::Event& event) override;

private:
    appkit::Color backgroundColor_ = appkit::Color::White();
    std::shared_ptr<appkit::TrackingArea> trackingArea_;
    appkit::TextField* terminalNameField_ = nullptr;
    appkit::TextField* ipAddressField_ = nullptr;
    appkit::Button* connectButton_ = nullptr;
    std::shared_ptr<VKTerminal> terminal_;
    TerminalCardViewDelegate* delegate_ = nullptr;
    bool beSelected_ = false;
};

// Loads a card from the interface file "TerminalCardViewController".
class TerminalCardViewController : public appkit::ViewController {
public:
    TerminalCardViewController() : appkit::ViewController("TerminalCardViewController") {}
    TerminalCardView* cardView() { return dynamic_cast<TerminalCardView*>(view()); }
};

// Makes label fields of a row view: not editable, no border, and clicks go to the row.
void MakeRowLabel(appkit::TextField* field);
