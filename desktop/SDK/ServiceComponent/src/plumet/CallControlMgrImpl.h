#pragma once
// TEMPORARY STUB
#include "framework/MsgItem.h"
#include "plumet/ServiceModel.h"
namespace uc::model::webchannel {
class CallControlMgrImpl : public davo::framework::BusinessMsgCallback, public virtual CallControlMgr {
public:
    explicit CallControlMgrImpl(VKClient* c) { client = c; }
    bool handle(davo::framework::MsgItem&) override { return true; }
    bool HandleCallControlNotify(void* item) override { delete static_cast<davo::framework::MsgItem*>(item); return false; }
    bool Init() override { return true; }
    void DisconObserver() override {}
    bool Call(std::string) override { return false; }
    bool CancelCall(uint32_t) override { return false; }
    bool SecondDial(std::string) override { return false; }
    bool HangUpCall(uint32_t) override { return false; }
    bool EndConf() override { return false; }
};
}
