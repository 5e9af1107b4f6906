#ifndef SARVOCLIENT_SARVO_INTERNAL_H
#define SARVOCLIENT_SARVO_INTERNAL_H
// Internals shared by the projection client's sources.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelto_msg.h"
#include "kelto_msg_head.h"
#include "sarvoclient/kelto_sarvo_client.h"

#define SARVO_LOG_ERR 0u
#define SARVO_LOG_WAR 1u
#define SARVO_LOG_INF 2u
#define SARVO_LOG_DBG 3u

// One log line through the current trace function.
void SarvoLogWrite(const char* module, uint32_t level, const char* function, const char* file, int32_t line,
                   const char* format, ...) __attribute__((format(printf, 6, 7)));

#define SARVO_LOG(module, level, ...) SarvoLogWrite(module, level, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define SARVO_LOG_DATA(level, ...) SARVO_LOG("DATA", level, __VA_ARGS__)
#define SARVO_LOG_CTRL(level, ...) SARVO_LOG("CONTROL", level, __VA_ARGS__)
#define SARVO_LOG_API(level, ...) SARVO_LOG("API", level, __VA_ARGS__)

// While set, the information and debug lines of the data connection and of the HTTPS library are not written (its
// errors and warnings are): the span of a poll of the authentication outcome whose answer is the one before.
void SarvoLogSetQuietPoll(bool quiet);

// ---- Logs ----
void SarvoClient_Trace(const char* module, uint32_t level, const char* function, const char* file, int32_t line,
                       const char* format, va_list args);
bool SarvoCM_IsLogStart();
int SarvoCM_GetLogHandle(uint32_t index);
uint32_t SarvoCM_SetLogHandle(uint32_t index, int handle);
uint32_t SarvoCM_LogStart(uint32_t level, uint32_t maxSizeKB, uint32_t fileCount, const char* path);
void SarvoCM_UpdateLogParams(uint32_t level, uint32_t maxSizeKB);
void SarvoCM_LogStop();
// The media service's logs in the folder (the client's size in KB, handed on as sizeKB / 1000 MB to the service,
// whose audio engine rotates its log at that many MB): 0, 18 for a null or too long path, or the media service's
// failure.
uint32_t SarvoCM_SetMediaLogParams(uint32_t logSwitch, uint32_t level, uint32_t sizeKB, uint32_t fileCount,
                                   const char* path);
// Gives the media service empty log records, which close its logs.
void SarvoCM_CloseMediaLogs();

// ---- Configuration (main thread) ----
#define SARVO_CLIENT_NAME_LEN 256
#define SARVO_CLIENT_VERSION_LEN 128
#define SARVO_DEVICE_NAME_LEN 256
#define SARVO_SRV_NAME_LEN 32
#define SARVO_AUDIO_DEVICE_SIZE 264
#define SARVO_FRAME_TABLE_MAX_ROWS 100u

struct SarvoSrvParam {
    char acService[SARVO_SRV_NAME_LEN];
    char acProtocol[SARVO_SRV_NAME_LEN];
};

struct SarvoHttpTimeOut {
    uint32_t uiConnectTimeOut;
    uint32_t uiTimeOut;
};

struct SarvoGlobalCfg {
    uint32_t uiConnectionTimeOut;
    uint32_t uiWebContinueTimer;
    char acSarvoCltName[SARVO_CLIENT_NAME_LEN];
    char acSarvoCltVersion[SARVO_CLIENT_VERSION_LEN];
    char acDeviceTypeName[SARVO_DEVICE_NAME_LEN];
    uint32_t uiEncQuality;
    uint32_t uiDeviceType;
    uint32_t uiConSendType;
    uint8_t aucHdAccelerate[8];
    uint8_t aucAudioDevice[2][SARVO_AUDIO_DEVICE_SIZE];
    SarvoSrvParam stSrv;
    SarvoHttpTimeOut stHttpTimeOut;
};

// Caller-side check of one item: 0, or 18 (logged) for an unknown id or a value outside its range. *pulDataLen
// gets the number of bytes the value carries to the main thread.
uint32_t SarvoConfigCheck(uint32_t cfgId, const void* pValue, uint32_t* pulDataLen);
uint32_t SarvoConfigInit();
void SarvoConfigUnInit();
// Stores an item in the record and publishes a frame table, on any thread; *handOn tells whether the item is also
// handed on to the media or audio parts (SarvoConfigHandOn, on the main thread). 0, or 1 without a record.
uint32_t SarvoConfigStore(uint32_t cfgId, const void* pValue, bool* handOn);
void SarvoConfigHandOn(uint32_t cfgId, const void* pValue);
// Both of the above, on the caller's thread.
uint32_t SarvoConfigSetCfgParams(uint32_t cfgId, const void* pValue);
// Copies the stored value of a whole id into pBuf: 0, 18 for a null buffer or unknown id, 1 for a buffer too small
// or an item that stores nothing.
uint32_t SarvoConfigGetCfgParams(uint32_t cfgId, void* pBuf, uint32_t ulBufSize);
// Whether the configuration record exists (the client runs); any thread.
bool SarvoConfigPresent();
// A copy of the record, taken under its lock (it may change on a caller's thread at any time); none without one.
std::optional<SarvoGlobalCfg> SarvoConfigCopy();
uint32_t SarvoConfigGetUserAgent(char* pcBuf, uint32_t ulSize);
// The current rows of a frame table (none before init or after uninit); the set stays valid while held.
using SarvoFrameRows = std::vector<tagSARVO_S_AUXFRAME_ADJ_ROW>;
std::shared_ptr<const SarvoFrameRows> SarvoConfigGetFrameAdjustTable();
std::shared_ptr<const SarvoFrameRows> SarvoConfigGetSkipFrameAdjustTable();

// ---- Messages of the main thread (queue "process") ----
enum SarvoMsgId : uint32_t {
    SARVO_E_MSG_SET_CFG = 23,
    SARVO_E_MSG_GET_CFG = 24,
    SARVO_E_MSG_START_SEARCH_DEV = 25,
    SARVO_E_MSG_STOP_SEARCH_DEV = 26,
    SARVO_E_MSG_CONNECT_DEV = 27,
    SARVO_E_MSG_DISCONNECT_DEV = 28,
    SARVO_E_MSG_AUTH = 29,
    SARVO_E_MSG_SET_LOCAL_MEDIA_CAPS = 30,
    SARVO_E_MSG_SHARE_DATA = 31,
    SARVO_E_MSG_STOP_SHARE_DATA = 32,
    SARVO_E_MSG_REQ_VERSION_INFO = 33,
    SARVO_E_MSG_REQ_NO_PARAM_IN = 34,
    SARVO_E_MSG_REQ_AUX_TOKEN = 35,
    SARVO_E_MSG_WEB_CTRL_CREATE_CHN = 36,
    SARVO_E_MSG_WEB_CTRL_CLOSE_CHN = 37,
    SARVO_E_MSG_WEB_CTRL_OPR = 38,
    SARVO_E_MSG_SET_CALLBACK_EVENTS = 39,
    SARVO_E_MSG_CONNECT_MAIN_PRECESS = 40,
    SARVO_E_MSG_SET_VIDEO_CONTROL = 41,
    SARVO_E_MSG_MEDIA_SERVICE_CALLBACK = 42,
    SARVO_E_MSG_SCREEN_SIZE_CHANGE = 43,
    SARVO_E_MSG_SEND_ENC_PARAMS = 44,
    SARVO_E_MSG_REQUEST_AUTH_RESULT = 45,
    SARVO_E_MSG_MAIN_THREAD_CLOSE_CONNECT = 46,
    SARVO_E_MSG_SERARCH_PROJECTION_CODE = 47,
    SARVO_E_MSG_CLIENT_END = 48,
    SARVO_E_MSG_REG_USB_CALLBACK = 49,
    SARVO_E_MSG_FORCE_REFRESH_CAP = 50,
    SARVO_E_MSG_SHARING_PPT = 51,
    SARVO_E_MSG_YELT_DETECT = 52,
    SARVO_E_MSG_HTTP_DETECT_NOTIFY = 53,
    SARVO_E_MSG_YELT_SRV_RESULT = 54,
    SARVO_E_MSG_YELT_IP_RESULT = 55,
    SARVO_E_MSG_SEND_HTTP_DETECT = 56,
    SARVO_E_MSG_YELT_DETECT_TIMEOUT = 57,
    SARVO_E_MSG_SET_PROXY = 58,
    // The bound of the user's stop ran out (param1: the stop's number); posted by the stop's timer.
    SARVO_E_MSG_STOP_SHARE_UNANSWERED = 59,
    // A host's change of the TLS cipher list (a tagSARVO_S_CIPHER_LIST, checked by the caller).
    SARVO_E_MSG_SET_CIPHER = 60,
    // Control frames wait to be acted on (posted by the control channel's receive thread, at most one at a time).
    SARVO_E_MSG_CTRL_RECEIVED = 61,
};

constexpr uint32_t SARVO_MSG_HEAD_LEN = KELTO_MSG_HEAD_LEN;
constexpr uint32_t SARVO_MSG_MAX_LEN = 5120;
constexpr uint32_t SARVO_MSG_MAX_DATA = SARVO_MSG_MAX_LEN - SARVO_MSG_HEAD_LEN;
constexpr uint32_t SARVO_MSG_PRIORITY = 3;
constexpr uint32_t SARVO_SYNSEND_WAIT_MS = 6000;
// How long a request waits for the terminal's HTTPS answer, polled: the session's requests (sarvo_session.cpp
// WaitAnswer) and the web control's (sarvo_web_ctrl.cpp WaitAnswer) alike. Their tests shorten it each.
constexpr uint32_t SARVO_ANSWER_WAIT_MS = 5000;
constexpr uint32_t SARVO_QUEUE_BYTES = 0x10000;
constexpr uint32_t SARVO_QUEUE_MSGS = 1024;
extern const char SARVO_QUEUE_PROCESS[];
extern const char SARVO_QUEUE_NOTIFY[];

// Every message of the two queues starts with the message layer's head (kelto_msg_head.h).

uint32_t sarvo_client_msg_asynsend(uint32_t msgId, uint32_t result, uint32_t param1, uint32_t param2,
                                   uint32_t param3, const void* data, uint32_t dataLen, const char* src,
                                   uint32_t srcMid, const char* dst, uint32_t dstMid, uint32_t priority);
uint32_t sarvo_client_msg_synsend(uint32_t msgId, uint32_t result, uint32_t param1, uint32_t param2,
                                  uint32_t param3, const void* data, uint32_t dataLen, const char* src,
                                  uint32_t srcMid, const char* dst, uint32_t dstMid, tagMSG_S_Block** resp);
// Synchronous request from "notify" to "process": the response's result; its data copied to out (at most
// *outLen bytes, the copied length stored back) when out is given.
uint32_t SarvoClientMsgSynSend(uint32_t msgId, uint32_t param1, uint32_t param2, uint32_t param3, const void* data,
                               uint32_t dataLen, void* out, uint32_t* outLen);
uint32_t SarvoClientMsgSendResp(tagMSG_S_Block* request, uint32_t msgId, uint32_t result, uint32_t param1,
                                uint32_t param2, uint32_t param3, const void* data, uint32_t dataLen,
                                uint32_t priority);
// A request to the main thread ("process" to "process", priority 3).
uint32_t SarvoPostRequest(uint32_t msgId, uint32_t param1, uint32_t param2, const void* data, uint32_t dataLen);
// True while a request waits behind the main thread that ends its current wait on a peer: a disconnect (while a
// connection exists), a new connect (while one is being made), or the end of the client.
bool SarvoMainWaitEnded();
// True on the thread sarvo_main (the one owner of the connection's state) while it runs.
bool SarvoOnMainThread();

// ---- Threads ----
uint32_t SarvoClientInit(uint32_t moduleType);
void SarvoClientUninit();
void SarvoClientSetTestMode();
uint32_t SarvoClientModuleType();
// True when the client runs the message layer's loop itself (no test mode): it then owns the media service too.
bool SarvoClientRunsMsgProc();

// ---- Events (queue "notify") ----
uint32_t SarvoClientRegisterNotifyProc(KELTO_SARVO_NOTIFY_CALLBACK callback);
void SarvoClientNotifyReset();
// Clears the notify flag, posts event 22 and joins the notify thread (when one runs).
void SarvoClientNotifyStop();
uint32_t SarvoClientNotifyEvent(uint32_t eventId, uint32_t param1, uint32_t param2, const void* data,
                                uint32_t dataLen);
uint32_t SarvoClientNotifySearchRlt(const tagSARVO_S_SEARCHDEV_NOTIFY* record);
uint32_t SarvoClientNotifySearchStop(uint32_t reason, uint32_t searchId);
uint32_t SarvoClientNotifyConnectStatus(uint32_t status);
uint32_t SarvoClientNotifyDisConnectStatus(uint32_t result);
uint32_t SarvoClientNotifyDevDisConnect(uint32_t reason);
uint32_t SarvoClientNotifyAuthRst(uint32_t result, uint32_t retryCount);
uint32_t SarvoClientNotifyDevSendData();
uint32_t SarvoClientNotifyDevStopSendData(uint32_t reason);
uint32_t SarvoClientNotifyRsqSendData(uint32_t result);
uint32_t SarvoClientNotifyShareData(uint32_t result);
uint32_t SarvoClientNotifyStopShareData(uint32_t result);
uint32_t SarvoClientNotifyRsqReqDataToken(uint32_t result);
uint32_t SarvoClientNotifyDevConfState(uint32_t state, uint32_t inUse);
uint32_t SarvoClientNotifyUpgradeInfo(uint32_t result, const tagSARVO_S_APP_VER_INFO* info);
uint32_t SarvoClientNotifySrvVersion(const tagSARVO_S_TERMINAL_INFO* info);
uint32_t SarvoClientNotifyCtrlSessInfo(const tagSARVO_S_CTRL_SESSINFO* info);
uint32_t SarvoClientNotifyAudioListenResult(uint32_t result, uint32_t id, const tagSARVO_S_CONNECTDEV_INFO* info);
uint32_t SarvoClientNotifyAudioDeviceSetResult(uint32_t result, const tagSARVO_S_AUDIO_DEVICE* device);
uint32_t SarvoClientNotifySearchProjectCodeRst(uint32_t result, const tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT* rst);
uint32_t SarvoClientNotifyDbgCmd(const tagSARVO_S_DEBUG_CMD* cmd, uint32_t frameLen);
uint32_t SarvoClientNotifyYeltDetectRst(uint32_t result, const tagSARVO_S_CTRL_DETECT_INFO* info);
uint32_t SarvoClientNotifyWebCreChnStatus(uint32_t result);
uint32_t SarvoClientNotifyWebCloChnStatus(uint32_t result);
uint32_t SarvoClientNotifyWebCtrlOprResult(uint32_t opr, uint32_t result);
uint32_t SarvoClientNotifyWebContinueStatus(uint32_t status);
uint32_t SarvoClientNotifyWebCtrlMailContent(const tagSARVO_S_WEB_CTRL_MAIL_CONTENT* content);
uint32_t SarvoClientNotifyWebCtrlSpeakerVolume(uint32_t result, uint32_t volume,
                                               const tagSARVO_S_WEB_CTRL_SPEAKERVOLUME* record);
uint32_t SarvoClientNotifyWebCtrlGeneralRespResult(uint32_t eventId, uint32_t result, uint32_t errorId,
                                                   const tagSARVO_S_GENE_RESPONSE* record);

// ---- Addresses ----
#include <netinet/in.h>

// An address with its texts and socket addresses (the port in network byte order).
struct tagSARVO_S_ADDR_INFO {
    uint32_t family;
    char acAddr[64];
    char acUrlAddr[64];  // IPv6 in brackets
    sockaddr_in stAddr4;
    sockaddr_in6 stAddr6;
};
// Fills info from an address record and a port: 0, or 1 for an unknown type or an address that has no text.
uint32_t GetSarvoAddrInfo(const tagSARVO_S_IP_ADDR* addr, uint16_t port, tagSARVO_S_ADDR_INFO* info);
// The terminal's URL at an address: "https://<acUrlAddr>:<port>", then "/action.cgi?ActionID=<action>" when action
// is not null. Built whole, so nothing of it is ever cut; the address text is read only up to its field's end.
std::string SarvoTerminalUrl(const tagSARVO_S_ADDR_INFO& addr, uint32_t port, const char* action = nullptr);

// ---- Terminal discovery ----
constexpr uint16_t SARVO_SEARCH_REQ_ID = 20002;
constexpr uint16_t SARVO_SEARCH_RSP_ID = 21002;
constexpr size_t SARVO_SEARCH_REQ_LEN = 16;
constexpr size_t SARVO_SEARCH_RSP_LEN = 525;
// Main thread, message 25: 0 when the search runs.
uint32_t SarvoClientStartSearchDev(const tagSARVO_S_SEARCHDEV_INFO* info);
// Main thread, message 26. generation 0 stops whatever search runs; another value only the search it names.
void MainThreadSarvoClientStopSearchDev(uint32_t reason, uint32_t generation);
// Posts message 26 for the running search.
uint32_t SarvoClientStopSearchDev(uint32_t reason);
// Fills the search datagram (16 bytes).
void SarvoBuildSearchPacket(uint8_t packet[SARVO_SEARCH_REQ_LEN]);
// Reads an answer of len bytes (as if padded with zeros to 525): true and the found-terminal record when it is a
// 21002 answer. Never reads past len.
bool SarvoParseSearchAnswer(const uint8_t* data, size_t len, const tagSARVO_S_IP_ADDR* sender, uint32_t searchId,
                            tagSARVO_S_SEARCHDEV_NOTIFY* out);

// ---- Cipher list of the HTTPS requests (main thread) ----
// Copies the current list (the HTTPS library's default order when none is set) into out (at most max entries);
// the count.
uint32_t SarvoCipherListGet(uint32_t* out, uint32_t max);
// Message 60: replaces the list (isAdd 0) or adds each entry not there yet (isAdd 1, starting from the default
// order when none is set); a failure is logged.
void SarvoCipherListChange(const tagSARVO_S_CIPHER_LIST& list);
// Once the main thread has ended.
void SarvoCipherListFree();

#endif
