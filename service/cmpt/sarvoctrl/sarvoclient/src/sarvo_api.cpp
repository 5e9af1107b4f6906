// The exported requests: checked on the caller's thread, copied whole into a message for the main thread. The
// configuration calls are synchronous round trips; the hooks act on the caller's thread.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelto_os_adapter.h"
#include "qen_https.h"
#include "sarvo_ctrl.h"
#include "sarvo_internal.h"
#include "sarvo_session.h"
#include "sarvo_share.h"
#include "sarvo_usb.h"
#include "sarvoclient/sarvo_usb_tunnel.h"
#include "wirebytes/wire_bytes.h"

namespace {

constexpr uint32_t kMaxPort = 65535;
constexpr uint32_t kDevTypeCount = 9;
constexpr uint32_t kCipherFloor = 0x03000000u;
constexpr uint32_t kNoMemory = 17;

// The TLS cipher list a host set for the HTTPS requests; none: the HTTPS library's default order. Read and changed
// on the main thread only (a host's change is posted there), so that a connect reads one list whole.
uint32_t* g_cipherList = nullptr;
uint32_t g_cipherCount = 0;

std::atomic<SARVO_HID_RECV_FUNC> g_hidRecv{nullptr};
std::atomic<SARVO_HID_END_FUNC> g_hidEnd{nullptr};

template <class T>
uint32_t PostRecord(uint32_t msgId, const T* record) {
    return SarvoPostRequest(msgId, 0, 0, record, sizeof(T));
}

bool Contains(uint32_t id) {
    for (uint32_t i = 0; i < g_cipherCount; ++i) {
        if (g_cipherList[i] == id) return true;
    }
    return false;
}

uint32_t CipherSet(const uint32_t* ids, uint32_t count) {
    auto* list = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * count));
    if (list == nullptr) return kNoMemory;
    std::memcpy(list, ids, sizeof(uint32_t) * count);
    std::free(g_cipherList);
    g_cipherList = list;
    g_cipherCount = count;
    return SARVO_OK;
}

uint32_t CipherAddOne(uint32_t id) {
    if (g_cipherCount == 0) {
        std::vector<uint32_t> defaults(QEN_HTTPS_GetDefaultCipherList(nullptr, 0));
        QEN_HTTPS_GetDefaultCipherList(defaults.data(), static_cast<uint32_t>(defaults.size()));
        uint32_t ret = CipherSet(defaults.data(), static_cast<uint32_t>(defaults.size()));
        if (ret != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "add sarvoC cipher list maloc failed!");
            return ret;
        }
    }
    if (Contains(id)) {
        SARVO_LOG_DATA(SARVO_LOG_WAR, "cipher 0x%x already exists!", id);
        return SARVO_OK;
    }
    auto* list = static_cast<uint32_t*>(std::realloc(g_cipherList, sizeof(uint32_t) * (g_cipherCount + 1)));
    if (list == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "add sarvoC cipher list kelto_memcpy_s error!");
        return kNoMemory;
    }
    list[g_cipherCount] = id;
    g_cipherList = list;
    ++g_cipherCount;
    return SARVO_OK;
}

}  // namespace

SARVO_HID_RECV_FUNC SarvoGetHidRecv() { return g_hidRecv.load(); }
SARVO_HID_END_FUNC SarvoGetHidEnd() { return g_hidEnd.load(); }

uint32_t SarvoCipherListGet(uint32_t* out, uint32_t max) {
    if (g_cipherCount == 0) return std::min(QEN_HTTPS_GetDefaultCipherList(out, max), max);
    uint32_t count = std::min(g_cipherCount, max);
    if (out != nullptr && count != 0) std::memcpy(out, g_cipherList, sizeof(uint32_t) * count);
    return count;
}

void SarvoCipherListChange(const tagSARVO_S_CIPHER_LIST& list) {
    uint32_t ret = SARVO_OK;
    if (list.isAdd == 0) {
        ret = CipherSet(list.aCipherList, list.uiSize);
    } else {
        for (uint32_t i = 0; i < list.uiSize && ret == SARVO_OK; ++i) ret = CipherAddOne(list.aCipherList[i]);
    }
    if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "cipher list not changed whole: %u", ret);
}

void SarvoCipherListFree() {
    std::free(g_cipherList);
    g_cipherList = nullptr;
    g_cipherCount = 0;
}

extern "C" {

// ---- Configuration ----

SARVO_API uint32_t kelto_sarvo_client_set_cfg(uint32_t cfgId, const void* pValue) {
    if (pValue == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input value is null, id 0x%x", cfgId);
        return SARVO_ERR_INVALID_PARAM;
    }
    uint32_t dataLen = 0;
    uint32_t ret = SarvoConfigCheck(cfgId, pValue, &dataLen);
    if (ret != SARVO_OK) return ret;
    // Stored here, like a read: the main thread may be waiting on a terminal, and the caller must not wait with
    // it. What the media and audio parts are told goes to the main thread behind the caller's earlier requests.
    if (!SarvoConfigPresent()) return ZORP_MSG_ERR_NOMODULE;
    bool handOn = false;
    ret = SarvoConfigStore(cfgId, pValue, &handOn);
    if (ret == SARVO_OK && handOn) ret = SarvoPostRequest(SARVO_E_MSG_SET_CFG, cfgId, 0, pValue, dataLen);
    if (ret != SARVO_OK) SARVO_LOG_API(SARVO_LOG_ERR, "set cfg id 0x%x error:%u", cfgId, ret);
    return ret;
}

SARVO_API uint32_t kelto_sarvo_client_get_cfg(uint32_t cfgId, void* pBuf, uint32_t ulBufSize) {
    if (pBuf == nullptr || ulBufSize == 0) {
        SARVO_LOG_API(SARVO_LOG_ERR, "invalid param id 0x%x buf %p size %u", cfgId, pBuf, ulBufSize);
        return SARVO_ERR_INVALID_PARAM;
    }
    uint32_t size = ulBufSize > SARVO_MSG_MAX_DATA ? SARVO_MSG_MAX_DATA : ulBufSize;
    // Read here, under the record's lock: the main thread may be waiting on a terminal, and a caller (a window's
    // thread) must not wait with it.
    // As the main thread's answer had it: the value in a zeroed buffer of the caller's size (its first word selects
    // the audio device slot), the caller's buffer untouched on failure.
    // No record: the client is not running, as the message layer would have told.
    if (!SarvoConfigPresent()) return ZORP_MSG_ERR_NOMODULE;
    std::vector<uint8_t> value(size, 0);
    std::memcpy(value.data(), pBuf, size < sizeof(uint32_t) ? size : sizeof(uint32_t));
    uint32_t ret = SarvoConfigGetCfgParams(cfgId, value.data(), size);
    if (ret == SARVO_OK) std::memcpy(pBuf, value.data(), size);
    if (ret != SARVO_OK) SARVO_LOG_API(SARVO_LOG_ERR, "get cfg id 0x%x error:%u", cfgId, ret);
    return ret;
}

// ---- Requests ----

SARVO_API uint32_t kelto_sarvo_start_search_dev(const tagSARVO_S_SEARCHDEV_INFO* info) {
    if (info == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input searchdevinfo is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "start search id:%u max:%u overtime:%u port:%u", info->seach_id, info->max_dev_num,
                  info->over_time, info->group_port);
    return PostRecord(SARVO_E_MSG_START_SEARCH_DEV, info);
}

SARVO_API uint32_t kelto_sarvo_stop_search_dev(void) {
    SARVO_LOG_API(SARVO_LOG_INF, "stop search");
    return SarvoPostRequest(SARVO_E_MSG_STOP_SEARCH_DEV, SARVO_SEARCH_STOP_REQUESTED, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_connect_dev(const tagSARVO_S_CONNECTDEV_INFO* info) {
    if (info == nullptr || info->dev_addr[0] == '\0') {
        SARVO_LOG_API(SARVO_LOG_ERR, "input dev_addr is null: %p, or addr is empty", static_cast<const void*>(info));
        return SARVO_ERR_INVALID_PARAM;
    }
    if (info->ctrl_port > kMaxPort || info->data_port > kMaxPort) {
        SARVO_LOG_API(SARVO_LOG_ERR, "data_port:%u or ctrl_port:%u is larger than 65535", info->data_port,
                      info->ctrl_port);
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "connect dev ctrl_port:%u data_port:%u", info->ctrl_port, info->data_port);
    return PostRecord(SARVO_E_MSG_CONNECT_DEV, info);
}

SARVO_API uint32_t kelto_sarvo_disconnect_dev(const tagSARVO_S_CONNECTDEV_INFO* info) {
    if (info == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input dev_addr is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "disconnect dev");
    return PostRecord(SARVO_E_MSG_DISCONNECT_DEV, info);
}

SARVO_API uint32_t kelto_sarvo_auth(const tagSARVO_S_AUTH_INFO* info) {
    if (info == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input auth_info is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    // A password filling its field has no end: it would go out as something the user never typed.
    if (strnlen(info->user_pwd, sizeof(info->user_pwd)) >= sizeof(info->user_pwd)) {
        SARVO_LOG_API(SARVO_LOG_ERR, "password of %zu characters or more refused", sizeof(info->user_pwd));
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "auth user:%.*s", static_cast<int>(sizeof(info->user_name)), info->user_name);
    return PostRecord(SARVO_E_MSG_AUTH, info);
}

SARVO_API uint32_t kelto_sarvo_set_local_media_caps(const tagSARVO_S_LOCAL_VIDEO_CAP* caps) {
    if (caps == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input pstCaps is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "set local media caps bw:%u", caps->band_width);
    return PostRecord(SARVO_E_MSG_SET_LOCAL_MEDIA_CAPS, caps);
}

SARVO_API uint32_t kelto_sarvo_notify_dev_send(void) {
    SARVO_LOG_API(SARVO_LOG_INF, "notify dev send");
    return SarvoPostRequest(SARVO_E_MSG_SHARE_DATA, 0, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_notify_dev_stop_send(void) {
    SARVO_LOG_API(SARVO_LOG_INF, "notify dev stop send");
    return SarvoPostRequest(SARVO_E_MSG_STOP_SHARE_DATA, 0, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_get_upgrade_info(uint32_t devType) {
    if (devType >= kDevTypeCount) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input eDevType error : %u", devType);
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "get upgrade info dev type:%u", devType);
    return SarvoPostRequest(SARVO_E_MSG_REQ_VERSION_INFO, devType, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_no_password_connect(void) {
    SARVO_LOG_API(SARVO_LOG_INF, "no password connect");
    return SarvoPostRequest(SARVO_E_MSG_REQ_NO_PARAM_IN, 0, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_req_aux_token(void) {
    SARVO_LOG_API(SARVO_LOG_INF, "request aux token");
    return SarvoPostRequest(SARVO_E_MSG_REQ_AUX_TOKEN, 0, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_web_ctrl_create_channel(const tagSARVO_S_WEB_CTRL_CHN* chn) {
    if (chn == nullptr || chn->ctrl_addr[0] == '\0') {
        SARVO_LOG_API(SARVO_LOG_ERR, "input remoteChn is null: %p, or ctrladdr is empty", static_cast<const void*>(chn));
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "web ctrl create channel user:%.*s port:%u",
                  static_cast<int>(sizeof(chn->user_name)), chn->user_name, chn->ctrl_port);
    return PostRecord(SARVO_E_MSG_WEB_CTRL_CREATE_CHN, chn);
}

SARVO_API uint32_t kelto_sarvo_web_ctrl_close_channel(const tagSARVO_S_WEB_CTRL_CHN* chn) {
    if (chn == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input remoteChn is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "web ctrl close channel");
    return SarvoPostRequest(SARVO_E_MSG_WEB_CTRL_CLOSE_CHN, 0, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_web_ctrl_api(uint32_t opr, const void* data, uint32_t size) {
    SARVO_LOG_API(SARVO_LOG_INF, "web ctrl opr:%u size:%u", opr, size);
    return SarvoPostRequest(SARVO_E_MSG_WEB_CTRL_OPR, opr, 0, data, size);
}

SARVO_API uint32_t kelto_sarvo_register_callback_event_proc(const tagSARVO_S_CALLBACK_EVENT_PROC* proc) {
    if (proc == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "Invalid param, callback_process_notify NULL !");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "register callback event proc");
    return PostRecord(SARVO_E_MSG_SET_CALLBACK_EVENTS, proc);
}

SARVO_API uint32_t kelto_sarvo_connect_main_process(const tagSARVO_S_CONNECT_INFO* info) {
    if (info == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "invalid params");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "connect main process port:%u", info->primary_ctrl_port);
    return PostRecord(SARVO_E_MSG_CONNECT_MAIN_PRECESS, info);
}

SARVO_API uint32_t kelto_sarvo_set_media_videocontrol(const tagSARVO_S_VIDEO_CONTROL* ctrl) {
    if (ctrl == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input pVideoControl is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "video control op:%u module:%u sync:%u", ctrl->ulOperation, ctrl->ulModule,
                  ctrl->bIsSync);
    return PostRecord(SARVO_E_MSG_SET_VIDEO_CONTROL, ctrl);
}

SARVO_API uint32_t kelto_sarvo_search_projection_code(const tagSEARCH_PROJECTION_CODE_PARAM* param) {
    if (param == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input projection code param is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    // The projection code opens the terminal: only the server's port is logged.
    SARVO_LOG_API(SARVO_LOG_INF, "search projection code port:%u", param->uiServerPort);
    return PostRecord(SARVO_E_MSG_SERARCH_PROJECTION_CODE, param);
}

SARVO_API uint32_t kelto_sarvo_force_refresh_video_cap(void) {
    SARVO_LOG_API(SARVO_LOG_INF, "force refresh video cap");
    return SarvoPostRequest(SARVO_E_MSG_FORCE_REFRESH_CAP, 0, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_sharing_ppt(uint32_t isSharing) {
    SARVO_LOG_API(SARVO_LOG_INF, "sharing ppt:%u", isSharing);
    return SarvoPostRequest(SARVO_E_MSG_SHARING_PPT, isSharing, 0, nullptr, 0);
}

SARVO_API uint32_t kelto_sarvo_yelt_detect(const tagSARVO_S_YELT_DETECT_PARAM* param) {
    if (param == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input yelt detect param is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "yelt detect domain:%.*s ipv6:%u url:%.*s port:%u",
                  static_cast<int>(sizeof(param->acServerDomain)), param->acServerDomain, param->bIsIpv6,
                  static_cast<int>(sizeof(param->acYeltUrl)), param->acYeltUrl, param->uiServerPort);
    return PostRecord(SARVO_E_MSG_YELT_DETECT, param);
}

SARVO_API uint32_t kelto_sarvo_set_proxy(const tagSARVO_S_PROXY_INFO* proxy) {
    if (proxy == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input proxy info is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    SARVO_LOG_API(SARVO_LOG_INF, "set proxy uri:%.*s port:%u user:%.*s", static_cast<int>(sizeof(proxy->proxy_uri)),
                  proxy->proxy_uri, proxy->proxy_port, static_cast<int>(sizeof(proxy->user_name)), proxy->user_name);
    return PostRecord(SARVO_E_MSG_SET_PROXY, proxy);
}

// ---- Hooks ----

SARVO_API uint32_t kelto_sarvo_client_set_cipher(const tagSARVO_S_CIPHER_LIST* list) {
    if (list == nullptr || list->uiSize == 0) {
        SARVO_LOG_API(SARVO_LOG_ERR, "cipherlist param error!");
        return SARVO_ERR_INVALID_PARAM;
    }
    if (list->uiSize > SARVO_CIPHER_LIST_MAX) {
        SARVO_LOG_API(SARVO_LOG_ERR, "uisize exceeds %u!", SARVO_CIPHER_LIST_MAX);
        return SARVO_ERR_INVALID_PARAM;
    }
    for (uint32_t i = 0; i < list->uiSize; ++i) {
        if (list->aCipherList[i] <= kCipherFloor) {
            SARVO_LOG_API(SARVO_LOG_ERR, "Cipher[%u]%u error! should large than 0x03000000", i, list->aCipherList[i]);
            return SARVO_ERR_INVALID_PARAM;
        }
    }
    // Changed on the main thread, which reads the list for every connect, behind the host's earlier requests.
    return PostRecord(SARVO_E_MSG_SET_CIPHER, list);
}

SARVO_API uint32_t kelto_sarvo_client_register_usb_callback(const tagSARVO_S_USB_WRITE_CALLBACK* cb) {
    if (cb == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "input usb callback is null.");
        return SARVO_ERR_INVALID_PARAM;
    }
    RegWriteAuxCallBack(cb->pfnHttpWrite);
    UsbRegisterWriteToAuxCB(cb->pfnSocketWrite);
    return SARVO_OK;
}

SARVO_API uint32_t kelto_register_hid_recv_func(SARVO_HID_RECV_FUNC func) {
    if (func == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "kelto_register_hid_recv_func, pfn:%p", reinterpret_cast<void*>(func));
        return SARVO_ERR;
    }
    g_hidRecv = func;
    return SARVO_OK;
}

SARVO_API uint32_t kelto_register_hid_end_func(SARVO_HID_END_FUNC func) {
    g_hidEnd = func;
    return SARVO_OK;
}

SARVO_API uint32_t kelto_sarvo_usb_send_to_kelto(const tagSARVO_USB_MSG* msg, uint32_t len) {
    if (msg == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "kelto_sarvo_usb_send_to_kelto data is NULL!");
        return SARVO_ERR;
    }
    // Socket answers to the socket tunnel, everything else to the data HTTPS client.
    const auto* bytes = reinterpret_cast<const uint8_t*>(msg);
    if (wirebytes::Reader(bytes, len).le16() == SARVO_USB_TYPE_TCP) return SarvoUsbDeliver(bytes, len, usbTcpRecv);
    return SarvoUsbDeliver(bytes, len, SarvoSessionUsbRecv);
}

SARVO_API uint32_t kelto_sarvo_audio_send_kelto(const uint8_t* data, uint32_t len) {
    return kelto_sarvo_audio_send_kelto_played(data, len, 0);
}

SARVO_API uint32_t kelto_sarvo_audio_send_kelto_played(const uint8_t* data, uint32_t len, uint64_t played_ms) {
    static std::atomic<uint32_t> calls{0};
    if (data == nullptr) return SARVO_ERR_INVALID_PARAM;
    uint32_t ret = AudioDataSendToServerByHttp(data, len, played_ms);
    if (calls.fetch_add(1) % 100 == 0) SARVO_LOG_API(SARVO_LOG_INF, "audio data len %u: %u", len, ret);
    return ret;
}

}  // extern "C"
