#pragma once
// One row of the search list: a group header (level 1) or a terminal (level 0), holding a counted
// reference to what it stands for.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include <QImage>

#include "Model/VKTerminal.h"
#include "Model/VKTerminalGroup.h"
#include "View/Search/CustomOutlineView.h"

class OutlineViewItem : public CustomOutlineItem {
public:
    using ItemStruct = std::variant<std::monostate, std::shared_ptr<VKTerminalGroup>, std::shared_ptr<VKTerminal>>;

    int32_t level() const { return level_; }
    void setLevel(int32_t v) { level_ = v; }
    bool isLeafNode() const override { return isLeafNode_; }
    void setIsLeafNode(bool v) { isLeafNode_ = v; }
    const std::string& nodeDescription() const { return nodeDescription_; }
    void setNodeDescription(const std::string& v) { nodeDescription_ = v; }
    const QImage& nodeImage() const { return nodeImage_; }
    void setNodeImage(const QImage& v) { nodeImage_ = v; }
    const std::string& parentDescription() const { return parentDescription_; }
    void setParentDescription(const std::string& v) { parentDescription_ = v; }
    const ItemStruct& itemStruct() const { return itemStruct_; }
    void setItemStruct(ItemStruct v) { itemStruct_ = std::move(v); }

    // What itemStruct holds, or null.
    std::shared_ptr<VKTerminalGroup> group() const {
        auto* g = std::get_if<std::shared_ptr<VKTerminalGroup>>(&itemStruct_);
        return g ? *g : nullptr;
    }
    std::shared_ptr<VKTerminal> terminal() const {
        auto* t = std::get_if<std::shared_ptr<VKTerminal>>(&itemStruct_);
        return t ? *t : nullptr;
    }

private:
    int32_t level_ = 0;
    bool isLeafNode_ = false;
    std::string nodeDescription_;
    QImage nodeImage_;
    std::string parentDescription_;
    ItemStruct itemStruct_;
};
