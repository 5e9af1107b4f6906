#include "View/Search/SearchResultModel.h"

#include <QPixmap>

#include "Common/StringService/StringService.h"
#include "Manager/LumoraLogger.h"
#include "Service/ServiceAPI.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/appkit/view.h"

namespace {
struct GroupInfo {
    const char* id;
    int index;
    const char* nameKey;
    const char* icon;
};
constexpr GroupInfo kGroups[] = {
    {SearchResultModel::kRecordGroupId, 0, "VELKARO_DEVICE_CONNECTED", "icon_Already-connected"},
    {SearchResultModel::kFoundGroupId, 1, "VELKARO_DEVICE_SEARCHED", "icon_New-Equipment"},
};
}  // namespace

SearchResultModel::SearchResultModel()
    : terminalGroupArray_(std::make_shared<RowList>()), dataSource_(std::make_shared<DataSource>()) {}

SearchResultModel* SearchResultModel::instance() {
    // A function-local static is made exactly once, even when first used from two threads.
    static SearchResultModel* model = new SearchResultModel();
    return model;
}

void SearchResultModel::resetForTesting() {
    searchTerminalArray_.clear();
    terminalGroupArray_->clear();
    dataSource_->clear();
}

SearchResultModel::Row SearchResultModel::terminalRow(const std::shared_ptr<VKTerminal>& terminal) {
    auto row = std::make_shared<OutlineViewItem>();
    row->setLevel(0);
    row->setIsLeafNode(true);
    row->setItemStruct(terminal);
    return row;
}

std::vector<std::shared_ptr<VKTerminalGroup>> SearchResultModel::grouplistContainRecentGroup(bool containRecent) const {
    std::vector<std::shared_ptr<VKTerminalGroup>> out;
    for (const GroupInfo& g : kGroups) {
        if (!containRecent && std::string(g.id) == kRecordGroupId) continue;
        out.push_back(std::make_shared<VKTerminalGroup>(appkit::LocalizedString(g.nameKey), g.id, g.index,
                                                        appkit::Image::Named(g.icon).pixmap().toImage()));
    }
    return out;
}

std::shared_ptr<SearchResultModel::DataSource> SearchResultModel::loadTerminalData() {
    const auto groups = grouplistContainRecentGroup(true);
    if (groups.empty()) {
        LumoraLog(VKLogFlagWarn, __FILE__, __LINE__, __func__, "get group list failed or no Data");
        return nullptr;
    }
    // A second list loading the model finds the groups once, not twice.
    terminalGroupArray_->clear();
    for (const auto& group : groups) {
        for (const GroupInfo& g : kGroups) {
            if (group->groupId() == g.id) group->setTerminalGroupName(appkit::LocalizedString(g.nameKey));
        }
        auto row = std::make_shared<OutlineViewItem>();
        row->setLevel(1);
        row->setIsLeafNode(false);
        row->setItemStruct(group);
        terminalGroupArray_->push_back(row);
        (*dataSource_)[group->groupId()];
        addTerminalsToDictionary(group);
    }
    return dataSource_;
}

void SearchResultModel::addTerminalsToDictionary(const std::shared_ptr<VKTerminalGroup>& group) {
    if (!group) return;
    std::optional<std::vector<std::shared_ptr<VKTerminal>>> terminals;
    if (group->groupId() == kRecordGroupId) {
        terminals = ServiceAPI::fetchAllRecords();
    } else {
        terminals.emplace();
    }
    if (!terminals || (terminals->empty() && group->groupId() == kRecordGroupId)) {
        LumoraLog(VKLogFlagDebug, __FILE__, __LINE__, __func__, "get terminals from group:%s failed or count is 0",
                  group->groupId().c_str());
        if (!terminals) return;
    }
    RowList& rows = (*dataSource_)[group->groupId()];
    rows.clear();
    for (const auto& t : *terminals) rows.push_back(terminalRow(t));
}

void SearchResultModel::insertOneItemToOutLineView(const std::shared_ptr<VKTerminal>& terminal) {
    if (!terminal) return;
    Row row = terminalRow(terminal);
    (*dataSource_)[kFoundGroupId].push_back(row);
    searchTerminalArray_.push_back(row);
}

bool SearchResultModel::matches(const VKTerminal& terminal, const std::string& key) {
    if (StringService::isEmpty(key)) return true;
    return terminal.ipAddress().find(key) != std::string::npos || terminal.terminalName().find(key) != std::string::npos;
}

void SearchResultModel::searchTerminalWithKey(const std::string& key) {
    RowList& found = (*dataSource_)[kFoundGroupId];
    found.clear();
    for (const Row& row : searchTerminalArray_) {
        if (auto t = row->terminal(); t && matches(*t, key)) found.push_back(row);
    }
    RowList& records = (*dataSource_)[kRecordGroupId];
    records.clear();
    if (auto all = ServiceAPI::fetchAllRecords()) {
        for (const auto& t : *all) {
            if (t && matches(*t, key)) records.push_back(terminalRow(t));
        }
    }
}

void SearchResultModel::clearItemInOutLineView() {
    searchTerminalArray_.clear();
    (*dataSource_)[kFoundGroupId].clear();
}

std::shared_ptr<SearchResultModel::DataSource> SearchResultModel::reloadRecordData() {
    RowList& records = (*dataSource_)[kRecordGroupId];
    records.clear();
    if (auto all = ServiceAPI::fetchAllRecords()) {
        for (const auto& t : *all) records.push_back(terminalRow(t));
    }
    return dataSource_;
}
