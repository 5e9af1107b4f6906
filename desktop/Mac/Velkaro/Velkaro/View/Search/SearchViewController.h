#pragma once
// The search page: the status area with the search button, the search field and the list of terminals.
// It turns the user's actions into requests to its delegate, the root window controller.
#include <memory>
#include <string>

#include "Model/VKTerminal.h"
#include "View/Search/GlobalSearchViewController.h"
#include "View/Search/SearchResultController.h"
#include "View/Search/SearchView.h"

class SearchViewControllerDelegate {
public:
    virtual ~SearchViewControllerDelegate() = default;
    virtual void searchButtonClickedWithSearchView(SearchView* searchView) = 0;
    virtual void searchViewConnectWithIPAddress(SearchView* searchView, const std::string& text) = 0;
    virtual void searchViewConnectWithYeltAddress(SearchView* searchView, const std::string& text) = 0;
    virtual void searchViewConnectWithTerminal(SearchView* searchView, const std::shared_ptr<VKTerminal>& terminal) = 0;
};

class SearchViewController : public appkit::ViewController,
                             public GlobalSearchViewControllerDelegate,
                             public SearchResultControllerDelegate {
public:
    // Where the list begins: below the search field, the status and the search button. It fills the rest
    // of the page, edge to edge, whatever the page's size.
    static constexpr double kListTop = 142;

    SearchViewController();
    ~SearchViewController() override;

    // Not owned; null for none.
    void setDelegate(SearchViewControllerDelegate* d) { delegate_ = d; }
    SearchViewControllerDelegate* delegate() const { return delegate_; }
    bool onSearching() const { return onSearching_; }
    void setOnSearching(bool v) { onSearching_ = v; }
    bool isHadSearch() const { return isHadSearch_; }
    void setIsHadSearch(bool v) { isHadSearch_ = v; }

    void updateViewState();
    void insertDataToSearchResult(const std::shared_ptr<VKTerminal>& terminal);
    void clearDataInSearchViewController();
    void reloadRecordDataInSearchViewController();
    void clearSearchingString();
    // The search button's action.
    void onResearchButtonClicked();

    SearchView* searchView() { view(); return searchView_; }
    SearchResultController* searchResultController() { view(); return searchResultController_.get(); }
    GlobalSearchViewController* globalSearchViewController() { view(); return globalSearchViewController_.get(); }

    void GlobalSearchViewConnectWithIP(GSearchView* view, const std::string& text) override;
    void GlobalSearchViewConnectWithYelt(GSearchView* view, const std::string& text) override;
    void GlobalSearchViewSearchWithKey(GSearchView* view, const std::string& text) override;
    void searchResultConnectWithTerminal(SearchResult* searchResult, const std::shared_ptr<VKTerminal>& terminal) override;

protected:
    void viewDidLoad() override;

private:
    SearchView* searchView_ = nullptr;
    std::unique_ptr<SearchResultController> searchResultController_;
    std::unique_ptr<GlobalSearchViewController> globalSearchViewController_;
    SearchViewControllerDelegate* delegate_ = nullptr;
    bool onSearching_ = false;
    bool isHadSearch_ = false;
};
