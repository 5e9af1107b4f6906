#include "framework/MsgItem.h"

#include <ostream>

#include "brinx/mt/mt_safe.h"

namespace davo::framework {

brinx::Longlong newMsgSno() {
    // Made on first use, so that items built while other libraries initialise still count from 1.
    static brinx::mt::Safe<brinx::Longlong> counter(brinx::Longlong(1));
    // One locked step: the value before the increment.
    return counter++;
}

MsgItem::MsgItem() : type(MSGTYPE_NONE), sno(newMsgSno()) {}
MsgItem::MsgItem(const MsgItem& other) = default;
MsgItem& MsgItem::operator=(const MsgItem& other) = default;
MsgItem::~MsgItem() = default;

std::ostream& operator<<(std::ostream& os, const MsgItem& item) {
    os << "type = " << static_cast<int32_t>(item.type) << " sno = " << static_cast<int64_t>(item.sno) << "\n"
       << item.content;
    return os;
}

}  // namespace davo::framework
