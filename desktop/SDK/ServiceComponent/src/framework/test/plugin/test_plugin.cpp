// A small plug-in for the tests. Its model answers requests of type MSGTYPE_CALL_RESPONSE by their
// content: "echo" replies once, "twice" replies twice with the same number, "throw" and "throwstd" raise.
// It reports its own life cycle as notifications of type MSGTYPE_MAILBOX_DATA.
#include <stdexcept>

#include "framework/BusinessModel.h"
#include "framework/DispatcherService.h"
#include "framework/FrameworkException.h"

namespace {

using namespace davo::framework;

void notify(const char* text) {
    MsgItem item;
    item.type = MSGTYPE_MAILBOX_DATA;
    item.content = text;
    DispatcherService::instance().processnotify(item);
}

class EchoModel : public BusinessModel {
public:
    EchoModel() : BusinessModel("echo") {}
    bool start() override {
        DispatcherService::instance().regModelMsg2Framework(MSGTYPE_CALL_RESPONSE, this);
        notify("started");
        return true;
    }
    bool close() override {
        DispatcherService::instance().unregModelMsg2Framework(MSGTYPE_CALL_RESPONSE);
        notify("closed");
        return true;
    }
    bool handle(MsgItem& item) override {
        if (item.content == "throw") throw InValidDataException(__FILE__, __LINE__, "handle", "bad request");
        if (item.content == "throwstd") throw std::runtime_error("plain failure");
        MsgItem reply(item);
        reply.content = "echo:" + item.content;
        DispatcherService::instance().processnotify(reply);
        if (item.content == "twice") {
            reply.content = "second";
            DispatcherService::instance().processnotify(reply);
        }
        return true;
    }
};

EchoModel* g_model = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) BusinessModel* createModel() {
    g_model = new EchoModel;
    return g_model;
}

extern "C" __attribute__((visibility("default"))) void destroyModel() {
    delete g_model;
    g_model = nullptr;
    notify("destroyed");
}
