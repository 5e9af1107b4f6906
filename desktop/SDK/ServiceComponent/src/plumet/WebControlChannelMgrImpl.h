#pragma once
// TEMPORARY STUB
#include "framework/MsgItem.h"
#include "plumet/ServiceModel.h"
namespace uc::model::webchannel {
class WebControlChannelMgrImpl : public davo::framework::BusinessMsgCallback, public virtual WebControlChannelMgr {
public:
    explicit WebControlChannelMgrImpl(VKClient* c) { client = c; }
    bool handle(davo::framework::MsgItem&) override { return true; }
    bool HandleWebControlChannelNotify(void* item) override { delete static_cast<davo::framework::MsgItem*>(item); return false; }
    bool Init() override { return true; }
    void DisconObserver() override {}
    bool CreateVirtualRemoteControlChannel(std::string) override { return false; }
    bool CloseVirtualRemoteControlChannel(std::string) override { return false; }
    bool MicControl(bool) override { return false; }
    bool SendEditContent(std::string) override { return false; }
    bool SetSpeakerVolume(uint32_t) override { return false; }
    bool GetSpeakerInitVolume() override { return false; }
    bool CameraControl(tagVK_WEB_CTRL_CAMCTRL_COMMAND, tagVK_WEB_CTRL_CAMCTRL_STATE) override { return false; }
    bool VirtualRemoteControlWithKeyValue(tagVK_WEB_CTRL_KEYVALUE, tagVK_WEB_CTRL_KEYSTATE) override { return false; }
};
}
