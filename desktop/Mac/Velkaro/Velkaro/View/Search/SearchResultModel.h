#pragma once
// The rows of the search list: the two groups (connection records "100", found terminals "200"), the
// rows each group shows now and every terminal the current search found. One model for the program;
// main thread only (it is not locked).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "View/Search/OutlineViewItem.h"

class SearchResultModel {
public:
    using Row = std::shared_ptr<OutlineViewItem>;
    using RowList = std::vector<Row>;
    using DataSource = std::map<std::string, RowList>;

    static constexpr const char* kRecordGroupId = "100";
    static constexpr const char* kFoundGroupId = "200";

    // The one model, made on first use.
    static SearchResultModel* instance();

    // Builds the group rows and fills every group; the map (shared with the list).
    std::shared_ptr<DataSource> loadTerminalData();
    // Lists a found terminal in group "200" (a null terminal is ignored).
    void insertOneItemToOutLineView(const std::shared_ptr<VKTerminal>& terminal);
    // Both groups show only the rows whose address or name contains key (all for the empty key).
    void searchTerminalWithKey(const std::string& key);
    std::shared_ptr<RowList> terminalGroupArrayDataSource() const { return terminalGroupArray_; }
    // Every terminal found by the current search, whatever the filter shows.
    int searchTerminalCount() const { return static_cast<int>(searchTerminalArray_.size()); }
    void clearItemInOutLineView();
    // Refills group "100" from the records; the map.
    std::shared_ptr<DataSource> reloadRecordData();
    std::vector<std::shared_ptr<VKTerminalGroup>> grouplistContainRecentGroup(bool containRecent) const;
    void addTerminalsToDictionary(const std::shared_ptr<VKTerminalGroup>& group);

    const RowList& searchTerminalArray() const { return searchTerminalArray_; }
    std::shared_ptr<DataSource> dataSource() const { return dataSource_; }

    // Back to the state of a new model (the shared map and group list stay the same objects).
    void resetForTesting();

private:
    SearchResultModel();
    static Row terminalRow(const std::shared_ptr<VKTerminal>& terminal);
    static bool matches(const VKTerminal& terminal, const std::string& key);

    RowList searchTerminalArray_;
    std::shared_ptr<RowList> terminalGroupArray_;
    std::shared_ptr<DataSource> dataSource_;
};
