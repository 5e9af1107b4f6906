// Any bytes as the XML content of an item of every type, run through the notification handler of the web control
// channel manager, the call control manager and the connection manager as the observer hands items back (heap item,
// ownership passes): reading must never go wrong, and the web control and call handlers always answer true for
// their own types and false for the others.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CallControlMgrImpl.h"
#include "ConnectionMgrImpl.h"
#include "WebControlChannelMgrImpl.h"

using davo::framework::MsgItem;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Managers {
    Managers() {
        web.Init();
        call.Init();
        connection.Init();
    }
    uc::model::webchannel::WebControlChannelMgrImpl web{nullptr};
    uc::model::webchannel::CallControlMgrImpl call{nullptr};
    uc::model::connection::ConnectionMgrImpl connection{nullptr};
};

MsgItem* Item(int type, const std::string& content) {
    auto* item = new MsgItem;
    item->type = static_cast<davo::framework::msgtype>(type);
    item->content = content;
    return item;
}

bool WebType(int type) {
    using namespace davo::framework;
    return (type >= MSGTYPE_WEB_CHANNEL_CREATE && type <= MSGTYPE_WEB_CHANNEL_CONTROL_SESSION) ||
           type == MSGTYPE_SPEAKER_INIT_VOLUME_RESULT || type == MSGTYPE_MAILBOX_DATA ||
           type == MSGTYPE_WEB_API_OPERATE_RESPONSE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Managers* managers = new Managers;
    const std::string content(reinterpret_cast<const char*>(data), size);
    for (int type = 0; type <= davo::framework::MSGTYPE_NONE; ++type) {
        Check(managers->web.HandleWebControlChannelNotify(Item(type, content)) == WebType(type));
        Check(managers->call.HandleCallControlNotify(Item(type, content)) ==
              (type == davo::framework::MSGTYPE_CALL_RESPONSE));
        managers->connection.HandleConnectionNotify(Item(type, content));
    }
    return 0;
}
