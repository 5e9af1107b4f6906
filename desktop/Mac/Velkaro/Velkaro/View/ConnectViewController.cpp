// STAND-IN for the connect page (see the header).
#include "View/ConnectViewController.h"

#include "Model/ErrorcodeTransform.h"
#include "View/StandInPageView.h"

void ConnectViewController::loadView() { setView(new StandInPageView(appkit::Color{199, 229, 249})); }

// The state is stored before the redraw, which reads the stored fields and takes no arguments.
// Errors stored earlier are kept across a state change.
void ConnectViewController::updateViewWithState(int32_t state) {
    shownState_ = state;
    redraw();
}

void ConnectViewController::updateErrorWitnCodeInController(int32_t code) {
    errorCode_ = code;
    redraw();
}

void ConnectViewController::updateErrorCodeInProjectionCode(int32_t type, uint32_t count) {
    projectionErrorType_ = type;
    projectionErrorCount_ = count;
    ++projectionErrorUpdates_;
    redraw();
}

void ConnectViewController::redraw() {
    auto* page = dynamic_cast<StandInPageView*>(view());
    if (!page) return;
    std::vector<std::string> lines = {"State " + std::to_string(shownState_)};
    if (connectTerminal_) {
        lines.push_back(connectTerminal_->terminalName());
        lines.push_back(connectTerminal_->ipAddress());
    }
    // Error lines appear only in states 107 and 109. In state 107 with no error code, type 2 and
    // count 3, the page ends with "code 2: 3".
    if (shownState_ == 107 || shownState_ == 109) {
        // A negative value means nothing was reported, so code 0 still gets a line.
        if (errorCode_ >= 0) lines.push_back(ErrorcodeTransform::stringFromErrorcode(errorCode_));
        if (projectionErrorType_ >= 0)
            lines.push_back("code " + std::to_string(projectionErrorType_) + ": " + std::to_string(projectionErrorCount_));
    }
    page->setLines(lines);
}
