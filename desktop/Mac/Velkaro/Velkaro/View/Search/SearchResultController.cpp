#include "View/Search/SearchResultController.h"

#include <QPixmap>

#include "View/Search/RegisterSearchViews.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/cstring.h"

void SearchResult::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (appkit::Graphics* g = graphics()) g->fillRect(dirtyRect, appkit::Color::White());
}

SearchResultController::SearchResultController() : appkit::ViewController("SearchResultController") { RegisterSearchViews(); }

SearchResultController::~SearchResultController() {
    if (customOutlineViewController_) {
        customOutlineViewController_->setDelegate(nullptr);
        customOutlineViewController_->setDataSource(nullptr);
    }
}

void SearchResultController::viewDidLoad() {
    searchResult_ = dynamic_cast<SearchResult*>(view());
    SearchResultModel* model = SearchResultModel::instance();
    outlineViewDataSource_ = model->loadTerminalData();
    if (!outlineViewDataSource_) outlineViewDataSource_ = model->dataSource();
    outlineViewGroupSource_ = model->terminalGroupArrayDataSource();

    customOutlineViewController_ = CustomOutlineViewController::createCustomOutlineViewController();
    customOutlineViewController_->setDelegate(this);
    customOutlineViewController_->setDataSource(this);
    appkit::View* list = customOutlineViewController_->view();
    if (!list || !view()) return;
    list->setFrame(view()->bounds());
    list->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (CustomOutlineView* o = customOutlineViewController_->outlineView()) {
        o->setIntercellSpacing(appkit::Size{0, 0});
        o->setHeaderHidden(true);
        o->setIndentationPerLevel(0);
        o->outlineTableColumn()->maxWidth = 1e9;
        o->outlineTableColumn()->width = view()->bounds().width();
    }
    customOutlineViewController_->setViewBackgroundColor(std::nullopt);
    customOutlineViewController_->setViewBorderType(appkit::BorderType::None);
    view()->addSubview(list);
    // The list follows the page's size in width and height.
    using A = appkit::LayoutAttribute;
    view()->addConstraints({{list, A::Top, view(), A::Top, 1, 0},
                            {list, A::Bottom, view(), A::Bottom, 1, 0},
                            {list, A::Leading, view(), A::Leading, 1, 0},
                            {list, A::Trailing, view(), A::Trailing, 1, 0}});
    reload();
}

CustomOutlineView* SearchResultController::outlineView() {
    view();
    return customOutlineViewController_ ? customOutlineViewController_->outlineView() : nullptr;
}

void SearchResultController::reload() {
    if (CustomOutlineView* o = outlineView()) o->reloadData();
}

void SearchResultController::insertDataToSearchResult(const std::shared_ptr<VKTerminal>& terminal) {
    SearchResultModel::instance()->insertOneItemToOutLineView(terminal);
    reload();
}

void SearchResultController::searchTerminalWithKey(const std::string& key) {
    SearchResultModel::instance()->searchTerminalWithKey(key);
    reload();
}

int SearchResultController::searchResultCount() const { return SearchResultModel::instance()->searchTerminalCount(); }

void SearchResultController::clearDataInSearchResultViewController() {
    SearchResultModel::instance()->clearItemInOutLineView();
    reload();
}

void SearchResultController::reloadRecordDataInSearchResultViewController() {
    outlineViewDataSource_ = SearchResultModel::instance()->reloadRecordData();
    reload();
}

void SearchResultController::cancelSelectedItem() {
    if (CustomOutlineView* o = outlineView()) cancelCurrentSelectedState(*o);
    reload();
}

void SearchResultController::expandGroup(const std::string& groupId) {
    CustomOutlineView* o = outlineView();
    if (!o || !outlineViewGroupSource_) return;
    for (const auto& g : *outlineViewGroupSource_) {
        if (g && g->group() && g->group()->groupId() == groupId && !o->isItemExpanded(g.get())) o->expandItem(g.get());
    }
}

std::shared_ptr<OutlineViewItem> SearchResultController::rowItem(appkit::Object* item) const {
    if (!item) return nullptr;
    // The rows are the model's: find the shared row the list was handed.
    if (outlineViewGroupSource_) {
        for (const auto& g : *outlineViewGroupSource_) {
            if (g.get() == item) return g;
        }
    }
    if (outlineViewDataSource_) {
        for (const auto& [id, rows] : *outlineViewDataSource_) {
            for (const auto& r : rows) {
                if (r.get() == item) return r;
            }
        }
    }
    return nullptr;
}

std::size_t SearchResultController::getChildItemsNumber(appkit::Object* item) {
    if (!outlineViewDataSource_) return 0;
    if (!item) return outlineViewDataSource_->size();
    auto* row = dynamic_cast<OutlineViewItem*>(item);
    if (!row || !row->group()) return 0;
    auto it = outlineViewDataSource_->find(row->group()->groupId());
    return it == outlineViewDataSource_->end() ? 0 : it->second.size();
}

std::shared_ptr<appkit::Object> SearchResultController::getChildrenItem(appkit::Object* item, std::size_t index) {
    if (!item) {
        if (!outlineViewGroupSource_ || index >= outlineViewGroupSource_->size()) return nullptr;
        return (*outlineViewGroupSource_)[index];
    }
    auto* row = dynamic_cast<OutlineViewItem*>(item);
    if (!row || !row->group() || !outlineViewDataSource_) return nullptr;
    auto it = outlineViewDataSource_->find(row->group()->groupId());
    if (it == outlineViewDataSource_->end() || index >= it->second.size()) return nullptr;
    return it->second[index];
}

appkit::View* SearchResultController::CustomOutlineViewControllerViewForTableColumnItem(CustomOutlineView& outlineView,
                                                                                      appkit::TableColumn*, appkit::Object* item) {
    auto* row = dynamic_cast<OutlineViewItem*>(item);
    if (!row) return nullptr;
    if (row->level() == 1) {
        auto* header = dynamic_cast<TerminalSectionView*>(outlineView.makeViewWithIdentifier(kGroupCardIdentifier, this));
        if (!header) {
            auto controller = std::make_unique<TerminalSectionViewController>();
            header = controller->sectionView();
            if (!header) return nullptr;
            appkit::SetViewIdentifier(header, kGroupCardIdentifier);
            rowControllers_.push_back(std::move(controller));
        }
        if (auto group = row->group()) {
            header->setTitle(group->terminalGroupName());
            header->setConnectIconImage(appkit::Image::FromPixmap(QPixmap::fromImage(group->iconImage())));
            const std::string& id = group->groupId();
            if (id == SearchResultModel::kRecordGroupId || id == SearchResultModel::kFoundGroupId) {
                dataSource_ = *SearchResultModel::instance()->dataSource();
                const char* key = id == SearchResultModel::kRecordGroupId ? "VELKARO_DEVICE_CONNECTED" : "VELKARO_DEVICE_SEARCHED";
                // The title's format is ours, its parts come from the string table: the safe formatter.
                const std::wstring title = ui::FormatText(L"%@ (%d)", {ui::detail::toFormatArg(appkit::LocalizedString(key)),
                                                                        ui::detail::toFormatArg(dataSource_[id].size())});
                header->setTitle(QString::fromStdWString(title).toStdString());
            }
        }
        header->setUpDownIconImage(appkit::Image::Named(outlineView.isItemExpanded(item) ? "icon_Unfold" : "icon_Collapse"));
        header->setGroupCardViewDelegate(this);
        return header;
    }
    auto* card = dynamic_cast<TerminalCardView*>(outlineView.makeViewWithIdentifier(kTerminalCardIdentifier, this));
    if (!card) {
        auto controller = std::make_unique<TerminalCardViewController>();
        card = controller->cardView();
        if (!card) return nullptr;
        appkit::SetViewIdentifier(card, kTerminalCardIdentifier);
        rowControllers_.push_back(std::move(controller));
    }
    card->setTerminal(row->terminal());
    card->setDelegate(this);
    card->setSelected(selectedItem_ && selectedItem_.get() == item);
    return card;
}

double SearchResultController::outlineViewHeightOfRowByItem(CustomOutlineView&, appkit::Object* item) {
    auto* row = dynamic_cast<OutlineViewItem*>(item);
    if (!row || row->level() == 1) return 30;
    return 60;
}

void SearchResultController::cancelCurrentSelectedState(CustomOutlineView& outlineView) {
    if (!selectedItem_) return;
    const int row = outlineView.rowForItem(selectedItem_.get());
    if (row < 0) return;
    appkit::View* view = outlineView.viewAtRow(row, false);
    if (!view) return;
    if (selectedItem_->isLeafNode()) {
        if (auto* card = dynamic_cast<TerminalCardView*>(view)) card->setSelected(false);
    }
    selectedItem_.reset();
}

void SearchResultController::selectOutlineView(CustomOutlineView& outlineView, const std::set<int>& rows) {
    for (int row : rows) {
        appkit::Object* item = outlineView.itemAtRow(row);
        std::shared_ptr<OutlineViewItem> shared = rowItem(item);
        if (!shared) continue;
        appkit::View* view = outlineView.viewAtRow(row, false);
        if (view && shared->isLeafNode()) {
            if (auto* card = dynamic_cast<TerminalCardView*>(view)) card->setSelected(true);
        }
        selectedItem_ = shared;
    }
}

void SearchResultController::CustomOutlineViewSelectionDidChange(CustomOutlineView& outlineView) {
    cancelCurrentSelectedState(outlineView);
    selectOutlineView(outlineView, outlineView.selectedRowIndexes());
}

void SearchResultController::CustomOutlineViewItemDidExpand(CustomOutlineView& outlineView, appkit::Object* item) {
    if (auto* header = dynamic_cast<TerminalSectionView*>(outlineView.viewAtRow(outlineView.rowForItem(item), false)))
        header->setUpDownIconImage(appkit::Image::Named("icon_Unfold"));
}

void SearchResultController::CustomOutlineViewItemDidCollapse(CustomOutlineView& outlineView, appkit::Object* item) {
    if (auto* header = dynamic_cast<TerminalSectionView*>(outlineView.viewAtRow(outlineView.rowForItem(item), false)))
        header->setUpDownIconImage(appkit::Image::Named("icon_Collapse"));
}

void SearchResultController::TerminalCardViewTerminal(TerminalCardView&, const std::shared_ptr<VKTerminal>& terminal) {
    if (delegate_) delegate_->searchResultConnectWithTerminal(searchResult_, terminal);
}

void SearchResultController::disclosureBtnAction(TerminalSectionView& header) {
    if (CustomOutlineView* o = outlineView()) o->disclosureBtnAction(&header);
}

void SearchResultController::enterKeyDownCustomOutlineViewController(const appkit::KeyEvent&) { outlineViewDoubleClicked(); }

void SearchResultController::outlineViewDoubleClicked() {
    CustomOutlineView* o = outlineView();
    if (!o || !selectedItem_) return;
    const int row = o->rowForItem(selectedItem_.get());
    if (row < 0) return;
    if (auto* card = dynamic_cast<TerminalCardView*>(o->viewAtRow(row, false))) {
        if (delegate_) delegate_->searchResultConnectWithTerminal(searchResult_, card->terminal());
    }
}
