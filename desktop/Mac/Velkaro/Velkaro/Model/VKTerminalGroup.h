/*
 * Holds one group by value; the getters return references into the object, so these are valid no
 * longer than the group itself.
 */
#pragma once
// A group of the search result list: its name, id, place and icon.
#include <cstdint>
#include <string>

#include <QImage>

class VKTerminalGroup {
public:
    // Leaves a null image and index 0, which is the same index an explicitly numbered first group
    // could have.
    VKTerminalGroup() = default;
    VKTerminalGroup(const std::string& name, const std::string& groupId, int32_t index, const QImage& image)
        : terminalGroupName_(name), groupId_(groupId), groupIndex_(index), iconImage_(image) {}

    const std::string& terminalGroupName() const { return terminalGroupName_; }
    void setTerminalGroupName(const std::string& v) { terminalGroupName_ = v; }
    const std::string& groupId() const { return groupId_; }
    void setGroupId(const std::string& v) { groupId_ = v; }
    int32_t groupIndex() const { return groupIndex_; }
    void setGroupIndex(int32_t v) { groupIndex_ = v; }
    const QImage& iconImage() const { return iconImage_; }
    void setIconImage(const QImage& v) { iconImage_ = v; }

private:
    std::string terminalGroupName_;
    std::string groupId_;
    int32_t groupIndex_ = 0;
    // QImage shares its pixels until one copy changes, so copying a group stays cheap.
    QImage iconImage_;
};
