// The exported SVC operations: render windows per SSRC (recorded in the video settings first), the session's SSRC
// range, the upstream layer table and the layers' bit rates.
#include <string.h>

#include <algorithm>

#include "MediaFrame.h"
#include "kelto_call_mediaservice.h"

using namespace mediaframe;

namespace {

constexpr uint32_t kSvcSlots = 7;
constexpr uint32_t kLayerMax = sizeof(tagMEDIA_S_SVC_RESOLUTION_TABLE::astStream) /
                               sizeof(tagMEDIA_S_SVC_RESOLUTION_STREAM);
constexpr uint32_t kTmmbrMax = sizeof(tagMEDIA_S_SVC_TMMBR_TABLE::astEntry) /
                               sizeof(tagMEDIA_S_SVC_TMMBR_TABLE::astEntry[0]);

// Records the window's pair in slot of the session's video settings (render 0 when removing), then hands the
// window to the service. A slot above 6 records nothing; the settings' own frame decides the rest.
int32_t RenderRow(uint32_t id, uint32_t slot, const tagMEDIA_S_SVC_WIN_INFO* win, bool remove,
                  int32_t (CMediaService::*call)(uint32_t, const tagMEDIA_S_SVC_WIN_INFO*)) {
    if (win == nullptr) {
        MEDIA_FRAME_LOG(MEDIA_SITE, MEDIA_LOG_ERR, "pstWinInfo is null!");
        return MEDIA_BAD_ARG;
    }
    tagMEDIA_VIDEO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    if (slot < kSvcSlots) {
        tagMEDIA_SVC_RENDER_ITEM& item = caps.astRender[slot];
        item.uiRender = remove ? 0 : win->uiWindow;
        item.uiSsrc = win->uiSsrc;
        if (!remove) {
            item.auiReserved[0] = win->uiWidth;
            item.auiReserved[1] = win->uiHeight;
            item.auiReserved[2] = win->uiFrameRate;
        }
    }
    caps.iSsd = id;
    // The device part, and within it only the render table.
    caps.uiParamMask = 0x1;
    caps.stVideoDevice.uiParamMask = 0x100;
    MEDIA_SetVideoCaps(&caps);
    return (Service().*call)(id, win);
}

} // namespace

extern "C" int32_t MEDIA_AddSvcRender(uint32_t ulSsd, uint32_t uiIndex, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo) {
    return RenderRow(ulSsd, uiIndex, pstWinInfo, false, &CMediaService::AddSvcRender);
}

extern "C" int32_t MEDIA_UpdateSvcRender(uint32_t ulSsd, uint32_t uiIndex, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo) {
    return RenderRow(ulSsd, uiIndex, pstWinInfo, false, &CMediaService::UpdateSvcRender);
}

extern "C" int32_t MEDIA_RemoveSvcRender(uint32_t ulSsd, uint32_t uiIndex, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo) {
    return RenderRow(ulSsd, uiIndex, pstWinInfo, true, &CMediaService::RemoveSvcRender);
}

extern "C" int32_t MEDIA_SetAllSvcRenders(uint32_t ulSsd, tagMEDIA_S_SVC_WIN_INFO* pstWinInfo, uint32_t uiCount) {
    return Forward([&](CMediaService& s) { return s.SetAllSvcRenders(ulSsd, pstWinInfo, uiCount); });
}

extern "C" int32_t MEDIA_SetSvcSsrcRange(uint32_t ulSsd, tagMEDIA_S_SVC_SSRC_INFO* pstSsrcInfo) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (const int32_t r = RecordRefused(site, true, pstSsrcInfo, "pstSsrcInfo is null!"); r >= 0) return r;
    return Answer(site, Service().SetSvcRange(ulSsd, pstSsrcInfo), "SetSvcRange fail");
}

extern "C" int32_t MEDIA_UpdateSvcResolutionTable(uint32_t ulSsd,
                                                 tagMEDIA_S_SVC_RESOLUTION_TABLE* pstSvcResolutionTable) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    const tagMEDIA_S_SVC_RESOLUTION_TABLE* table = pstSvcResolutionTable;
    if (table == nullptr) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "pstSvcResolutionTable is null!");
        return MEDIA_FAIL;
    }
    MEDIA_FRAME_LOG(site, MEDIA_LOG_DEBUG, "ssrc range[%u, %u], index(%u)", table->uiMinSsrc, table->uiMaxSsrc,
                    table->uiStreamNum);
    // The layer array has a fixed size: a larger count would read past it.
    if (table->uiStreamNum > kLayerMax) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_ERR, "stream num %u > %u", table->uiStreamNum, kLayerMax);
        return MEDIA_FAIL;
    }
    for (uint32_t i = 0; i < table->uiStreamNum; ++i) {
        const tagMEDIA_S_SVC_RESOLUTION_STREAM& e = table->astStream[i];
        MEDIA_FRAME_LOG(site, MEDIA_LOG_DEBUG, "(%d) %u %u*%u %ukbps %ufps", static_cast<int32_t>(e.uiWord1),
                        e.uiWord2, e.usHeight, e.usWidth, e.usBitRate, e.usFrameRate);
    }
    return Answer(site, Service().UpdateSvcUpStream(ulSsd, table), "UpdateSvcUpStream fail");
}

extern "C" int32_t MEDIA_UpdateSvcBitRate(uint32_t ulSsd, tagMEDIA_S_SVC_TMMBR_TABLE* pstTmmbrTable, uint32_t uiValue) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!ArgTest(site, {{pstTmmbrTable, "pstTmmbrTable is null!"}})) return MEDIA_BAD_ARG;
    MEDIA_FRAME_LOG(site, MEDIA_LOG_DEBUG, "index(%u)", pstTmmbrTable->uiNum);
    // Only the pairs the table holds are read.
    const uint32_t count = std::min(pstTmmbrTable->uiNum, kTmmbrMax);
    for (uint32_t i = 0; i < count; ++i) {
        MEDIA_FRAME_LOG(site, MEDIA_LOG_DEBUG, "ssrc(%u) %uBR", pstTmmbrTable->astEntry[i].uiSsrc,
                        pstTmmbrTable->astEntry[i].uiBitRate);
    }
    return Answer(site, Service().UpdateSvcBitRate(ulSsd, pstTmmbrTable, uiValue), "MEDIA_UpdateSvcBitRate fail");
}

extern "C" int32_t MEDIA_SvcDownStreamTmmbrSendReq(uint32_t ulSsd, tagMEDIA_S_SVC_TMMBR_TABLE* pstTmmbrTable) {
    const Site site = MEDIA_SITE;
    Trace trace(site);
    if (!ArgTest(site, {{pstTmmbrTable, "pstTmmbrTable is null!"}})) return MEDIA_BAD_ARG;
    return Answer(site, Service().SvcDownStreamTmmbrSendReq(ulSsd, pstTmmbrTable), "SvcDownStreamTmmbrSendReq fail");
}
