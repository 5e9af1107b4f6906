#include "View/Search/SearchViewController.h"

#include <algorithm>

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
        const appkit::Rect page = searchView_->bounds();
        list->setFrame(appkit::MakeRect(0, kListTop, page.width(), std::max(0.0, page.height() - kListTop)));
        searchView_->addSubview(list);
        list->setTranslatesAutoresizingMaskIntoConstraints(false);
        using A = appkit::LayoutAttribute;
        searchView_->addConstraints({{list, A::Top, searchView_, A::Top, 1, kListTop},
                                     {list, A::Bottom, searchView_, A::Bottom, 1, 0},
                                     {list, A::Leading, searchView_, A::Leading, 1, 0},
                                     {list, A::Trailing, searchView_, A::Trailing, 1, 0}});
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
