#pragma once
// The search list: the two groups of terminals in the custom outline list, with a card per terminal and
// a header per group, and the selection shown by the cards' colours.
#include <memory>
#include <set>
#include <vector>

#include "View/Search/CustomOutlineView.h"
#include "View/Search/SearchResultModel.h"
#include "View/Search/TerminalCardView.h"
#include "View/Search/TerminalSectionView.h"

// The list's plain white background.
class SearchResult : public appkit::View {
public:
    explicit SearchResult(appkit::Coder& coder) : appkit::View(coder) {}
    void drawRect(const appkit::Rect& dirtyRect) override;
};

class SearchResultControllerDelegate {
public:
    virtual ~SearchResultControllerDelegate() = default;
    virtual void searchResultConnectWithTerminal(SearchResult* searchResult, const std::shared_ptr<VKTerminal>& terminal) = 0;
};

class SearchResultController : public appkit::ViewController,
                               public CustomOutlineViewControllerDataSource,
                               public CustomOutlineViewControllerDelegate,
                               public TerminalCardViewDelegate,
                               public GroupCardViewDelegate {
public:
    static constexpr const char* kGroupCardIdentifier = "GroupCardView";
    static constexpr const char* kTerminalCardIdentifier = "TerminalCardView";

    SearchResultController();
    ~SearchResultController() override;

    // Not owned; null for none.
    void setDelegate(SearchResultControllerDelegate* d) { delegate_ = d; }
    SearchResult* searchResult() { view(); return searchResult_; }
    CustomOutlineViewController* customOutlineViewController() { view(); return customOutlineViewController_.get(); }
    CustomOutlineView* outlineView();
    std::shared_ptr<OutlineViewItem> selectedItem() const { return selectedItem_; }

    void insertDataToSearchResult(const std::shared_ptr<VKTerminal>& terminal);
    void searchTerminalWithKey(const std::string& key);
    int searchResultCount() const;
    void clearDataInSearchResultViewController();
    void reloadRecordDataInSearchResultViewController();
    void cancelSelectedItem();
    // Opens the group of that id when it is closed.
    void expandGroup(const std::string& groupId);
    void outlineViewDoubleClicked();
    // Return, keypad Enter or Space on a chosen terminal's row connects, as its row's connect button does.
    void enterKeyDownCustomOutlineViewController(const appkit::KeyEvent& event) override;

    // The list's data source and delegate.
    std::size_t getChildItemsNumber(appkit::Object* item) override;
    std::shared_ptr<appkit::Object> getChildrenItem(appkit::Object* item, std::size_t index) override;
    appkit::View* CustomOutlineViewControllerViewForTableColumnItem(CustomOutlineView& outlineView, appkit::TableColumn* column,
                                                                  appkit::Object* item) override;
    double outlineViewHeightOfRowByItem(CustomOutlineView& outlineView, appkit::Object* item) override;
    void CustomOutlineViewSelectionDidChange(CustomOutlineView& outlineView) override;
    void CustomOutlineViewItemDidExpand(CustomOutlineView& outlineView, appkit::Object* item) override;
    void CustomOutlineViewItemDidCollapse(CustomOutlineView& outlineView, appkit::Object* item) override;

    void TerminalCardViewTerminal(TerminalCardView& card, const std::shared_ptr<VKTerminal>& terminal) override;
    void disclosureBtnAction(TerminalSectionView& header) override;

    void cancelCurrentSelectedState(CustomOutlineView& outlineView);
    void selectOutlineView(CustomOutlineView& outlineView, const std::set<int>& rows);

protected:
    void viewDidLoad() override;

private:
    void reload();
    std::shared_ptr<OutlineViewItem> rowItem(appkit::Object* item) const;

    SearchResult* searchResult_ = nullptr;
    std::unique_ptr<CustomOutlineViewController> customOutlineViewController_;
    SearchResultControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<SearchResultModel::DataSource> outlineViewDataSource_;
    std::shared_ptr<SearchResultModel::RowList> outlineViewGroupSource_;
    std::shared_ptr<OutlineViewItem> selectedItem_;
    SearchResultModel::DataSource dataSource_;
    // The controllers that loaded the row views (the views belong to the list once placed).
    std::vector<std::unique_ptr<appkit::ViewController>> rowControllers_;
};
