#include "View/Search/SearchViewController.h"

#include "Common/CommonUIKIT/AutoLayout.h"
#include "Common/CommonUIKIT/CKHoverButton.h"
#include "View/ComView.h"
#include "View/Search/RegisterSearchViews.h"

SearchViewController::SearchViewController() : appkit::ViewController("SearchViewController") { RegisterSearchViews(); }

SearchViewController::~SearchViewController() {
    if (searchResultController_) searchResultController_->setDelegate(nullptr);
    if (globalSearchViewController_) globalSearchViewController_->setDelegate(nullptr);
}

void SearchViewController::viewDidLoad() {
    onSearching_ = false;
    isHadSearch_ = false;
    searchView_ = dynamic_cast<SearchView*>(view());
    if (!searchView_) return;

    searchResultController_ = std::make_unique<SearchResultController>();
    searchResultController_->setDelegate(this);
    if (appkit::View* list = searchResultController_->view()) {
        // At the bottom of the page (the origin is the top-left corner here).
        const double height = searchView_->bounds().height();
        list->setFrame(appkit::MakeRect(0, height - kListHeight, kListWidth, kListHeight));
        searchView_->addSubview(list);
    }

    globalSearchViewController_ = std::make_unique<GlobalSearchViewController>();
    globalSearchViewController_->setDelegate(this);
    if (appkit::View* field = globalSearchViewController_->view(); field && searchView_->searchView()) {
        searchView_->searchView()->addSubview(field);
        alignToSuperView(field);
    }
    if (CKHoverButton* b = searchView_->researchButton()) b->setAction([this](appkit::Button&) { onResearchButtonClicked(); });
}

void SearchViewController::updateViewState() {
    if (!searchView()) return;
    const int count = searchResultController_ ? searchResultController_->searchResultCount() : 0;
    searchView_->updateResearchAnimationStatus(onSearching_, count, isHadSearch_);
}

void SearchViewController::insertDataToSearchResult(const std::shared_ptr<VKTerminal>& terminal) {
    if (!searchResultController()) return;
    searchResultController_->insertDataToSearchResult(terminal);
    reloadRecordDataInSearchViewController();
}

void SearchViewController::clearDataInSearchViewController() {
    if (searchResultController()) searchResultController_->clearDataInSearchResultViewController();
}

void SearchViewController::reloadRecordDataInSearchViewController() {
    if (searchResultController()) searchResultController_->reloadRecordDataInSearchResultViewController();
}

void SearchViewController::clearSearchingString() {
    if (globalSearchViewController()) globalSearchViewController_->clearSearchingStringInSearchViewController();
}

void SearchViewController::onResearchButtonClicked() {
    if (searchResultController()) searchResultController_->cancelSelectedItem();
    clearSearchingString();
    isHadSearch_ = true;
    if (delegate_) delegate_->searchButtonClickedWithSearchView(searchView_);
}

void SearchViewController::GlobalSearchViewConnectWithIP(GSearchView*, const std::string&) {
    // The field's text as typed, blanks included: the root window decides what to make of it.
    if (delegate_ && globalSearchViewController_)
        delegate_->searchViewConnectWithIPAddress(searchView_, globalSearchViewController_->searchKeyWords());
}

void SearchViewController::GlobalSearchViewConnectWithYelt(GSearchView*, const std::string&) {
    if (delegate_ && globalSearchViewController_)
        delegate_->searchViewConnectWithYeltAddress(searchView_, globalSearchViewController_->searchKeyWords());
}

void SearchViewController::GlobalSearchViewSearchWithKey(GSearchView*, const std::string& text) {
    if (searchResultController_) searchResultController_->searchTerminalWithKey(text);
}

void SearchViewController::searchResultConnectWithTerminal(SearchResult*, const std::shared_ptr<VKTerminal>& terminal) {
    if (delegate_) delegate_->searchViewConnectWithTerminal(searchView_, terminal);
}
