#pragma once
// STAND-IN for the search page until its own controller lands: only what the root window controller
// calls, with a plain view that names its state. The page's owner replaces this file.
#include <memory>
#include <string>
#include <vector>

#include "Model/VKTerminal.h"
#include "velkaro_ui/appkit/view.h"

using SearchView = appkit::View;

class SearchViewControllerDelegate {
public:
    virtual ~SearchViewControllerDelegate() = default;
    virtual void searchButtonClickedWithSearchView(SearchView* view) = 0;
    virtual void searchViewConnectWithIPAddress(SearchView* view, const std::string& text) = 0;
    virtual void searchViewConnectWithYeltAddress(SearchView* view, const std::string& text) = 0;
    virtual void searchViewConnectWithTerminal(SearchView* view, const std::shared_ptr<VKTerminal>& terminal) = 0;
};

class SearchViewController : public appkit::ViewController {
public:
    SearchViewController() : appkit::ViewController("SearchViewController") {}

    void setDelegate(SearchViewControllerDelegate* delegate) { delegate_ = delegate; }
    SearchViewControllerDelegate* delegate() const { return delegate_; }
    bool onSearching() const { return onSearching_; }
    void setOnSearching(bool on) { onSearching_ = on; }
    bool isHadSearch() const { return isHadSearch_; }
    void setIsHadSearch(bool had) { isHadSearch_ = had; }
    void updateViewState();
    void insertDataToSearchResult(const std::shared_ptr<VKTerminal>& terminal);
    void clearDataInSearchViewController();
    void reloadRecordDataInSearchViewController() {}
    void clearSearchingString() { ++clearedSearchText_; }
    // The search button's action.
    void onResearchButtonClicked();
    SearchView* searchView() { return view(); }

    // What the stand-in shows.
    const std::vector<std::shared_ptr<VKTerminal>>& results() const { return results_; }
    int clearedSearchText() const { return clearedSearchText_; }

protected:
    void loadView() override;

private:
    SearchViewControllerDelegate* delegate_ = nullptr;
    bool onSearching_ = false;
    bool isHadSearch_ = false;
    std::vector<std::shared_ptr<VKTerminal>> results_;
    int clearedSearchText_ = 0;
};
