// Records the session tests share.
#pragma once

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "MediaServiceImpl.h"
#include "kelto_call_mediaservice.h"
#include "testkit/fake_media_engine.h"

namespace mediatest {

// The projection client's second-video send record: send, source kind 3, no remote address, H.264 high 4.0,
// 1280 x 720 at 15, 1920 kbit/s.
inline tagMEDIA_CHAN_PARAMS ShareRecord() {
    tagMEDIA_CHAN_PARAMS chan;
    memset(&chan, 0, sizeof(chan));
    chan.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
    chan.enMediaDir = MEDIA_DIR_TX;
    chan.uiBandwidth = 1920;
    tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    v.enStreamSrcType = 3;
    v.ulPayloadType = 105;
    v.ucProfile = 100;
    v.usLevel = 40;
    v.uiFrameWidth = 1280;
    v.uiFrameHeight = 720;
    v.uiFrameRate = 15;
    v.uiMinFrameRate = 5;
    v.uiMaxDataRate = 1920;
    v.enPacketMode = 1;
    v.aulEncoderCtrl[0] = 1;
    return chan;
}

// A service ready for the share road against the fake call-video engine: the data stream switched on with its
// port range, the engine answering handle 0xB0 to the open and 0x77 to the pre-open.
inline void PrepareShare(CMediaService& service, testkit::FakeMediaEngine& engine) {
    CMediaServiceConfig& config = *service.GetConfigPtr();
    config.uiDataSwitch = 1;
    config.auxPorts = {30000, 30100};
    engine.SetOutWord("MMVOpenChannel", 0, 0xB0);
    engine.SetOutWord("MMVPreOpen", 0, 0x77);
}

// The (first, second) values of every call of a two-value engine entry, in order.
using Binding = std::vector<std::pair<uint64_t, int64_t>>;
inline Binding PairsOf(const testkit::FakeMediaEngine& engine, const std::string& name) {
    Binding out;
    for (const FakeEngineCall& c : engine.CallsOf(name)) out.emplace_back(c.args[0], static_cast<int32_t>(c.args[1]));
    return out;
}

} // namespace mediatest
