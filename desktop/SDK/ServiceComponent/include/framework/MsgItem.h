#pragma once
// The unit of work of the service framework: a typed message with a process-unique sequence number and
// a text body (an XML document in this system), and the interface of those who handle items.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "brinx/base/base_type_value.h"
#include "framework/framework_export.h"

namespace davo::framework {

// What an item carries; 0 to 25 name the projection client's events.
enum msgtype : int32_t {
    MSGTYPE_SEARCH_RESULT = 0,
    MSGTYPE_SEARCH_STOP = 1,
    MSGTYPE_CLIENT_CONNECT = 2,
    MSGTYPE_CLIENT_VERIFY_RESULT = 3,
    MSGTYPE_CLIENT_DISCONNECT_RESULT = 4,
    MSGTYPE_CLIENT_SEND_AUX_RESULT = 5,
    MSGTYPE_CLIENT_STOP_AUX_RESULT = 6,
    MSGTYPE_CLIENT_SEND_DATA_RESULT = 7,
    MSGTYPE_SERVER_DISCONNECT = 8,
    MSGTYPE_SERVER_SEND_AUX = 9,
    MSGTYPE_SERVER_STOP_AUX = 10,
    MSGTYPE_SERVER_CONF_STATE = 11,
    MSGTYPE_UPGRADE_INFO = 12,
    MSGTYPE_TERMINAL_INFO_RESULT = 13,
    MSGTYPE_WEB_CHANNEL_CREATE = 14,
    MSGTYPE_WEB_CHANNEL_CLOSE = 15,
    MSGTYPE_WEB_CHANNEL_CONTINUE = 16,
    MSGTYPE_WEB_CHANNEL_OPERATE_RESULT = 17,
    MSGTYPE_WEB_CHANNEL_CONTROL_SESSION = 18,
    MSGTYPE_AUX_TOKEN_REQUEST_RESULT = 19,
    MSGTYPE_SPEAKER_INIT_VOLUME_RESULT = 20,
    MSGTYPE_CALL_RESPONSE = 21,
    MSGTYPE_MAILBOX_DATA = 22,
    MSGTYPE_WEB_API_OPERATE_RESPONSE = 23,
    MSGTYPE_SEARCH_PROJECTION_CODE_RESULT = 24,
    MSGTYPE_YELT_HTTP_DETECT_RESULT = 25,
    MSGTYPE_NONE = 26,
};

// The next number of the process-wide counter, which starts at 1. Safe from any thread; no two calls
// return the same number.
DAVOFRAMEWORK_API brinx::Longlong newMsgSno();

// Copied member by member: a copy keeps the sequence number, so it is the same message for reply
// matching. Every construction takes a new number.
struct DAVOFRAMEWORK_API MsgItem {
    MsgItem();
    MsgItem(const MsgItem& other);
    MsgItem& operator=(const MsgItem& other);
    ~MsgItem();

    msgtype type;
    brinx::Longlong sno;
    std::string content;
};

// "type = <type> sno = <sno>\n<content>".
DAVOFRAMEWORK_API std::ostream& operator<<(std::ostream& os, const MsgItem& item);

// Handles the items of the types it is registered for; true when it handled the item (the dispatcher
// ignores the result). The framework keeps only non-owning pointers and never deletes a callback.
// Exported, so that its type is one type in every library that implements or casts it.
class DAVOFRAMEWORK_API BusinessMsgCallback {
public:
    virtual bool handle(MsgItem& item) = 0;

protected:
    BusinessMsgCallback() = default;
    BusinessMsgCallback(const BusinessMsgCallback&) = default;
    BusinessMsgCallback& operator=(const BusinessMsgCallback&) = default;
    ~BusinessMsgCallback() = default;
};

}  // namespace davo::framework
