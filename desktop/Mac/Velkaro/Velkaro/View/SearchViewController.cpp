// STAND-IN for the search page (see the header).
#include "View/SearchViewController.h"

#include "View/StandInPageView.h"

void SearchViewController::loadView() { setView(new StandInPageView(appkit::Color{199, 229, 249})); }

void SearchViewController::updateViewState() {
    auto* page = dynamic_cast<StandInPageView*>(view());
    // Without such a page nothing is drawn, but the members keep the state for a later call.
    if (!page) return;
    std::vector<std::string> lines = {onSearching_ ? "Searching..." : "Search", std::to_string(results_.size()) + " found"};
    for (const auto& t : results_) lines.push_back(t->terminalName().empty() ? t->ipAddress() : t->terminalName() + "  " + t->ipAddress());
    page->setLines(lines);
}

void SearchViewController::insertDataToSearchResult(const std::shared_ptr<VKTerminal>& terminal) {
    // Keeps results_ free of nulls, which updateViewState relies on when it dereferences each
    // entry.
    if (!terminal) return;
    results_.push_back(terminal);
    updateViewState();
}

void SearchViewController::clearDataInSearchViewController() {
    results_.clear();
    updateViewState();
}

void SearchViewController::onResearchButtonClicked() {
    // Set before the delegate is told, so a delegate that asks isHadSearch during the call already
    // sees true.
    isHadSearch_ = true;
    if (delegate_) delegate_->searchButtonClickedWithSearchView(searchView());
}
