#ifndef SARVOCLIENT_KELTO_SARVO_CLIENT_H
#define SARVOCLIENT_KELTO_SARVO_CLIENT_H
/*
 * The projection client's C interface. Results are unsigned: 0 success (for a request: posted), 1 failure,
 * 8 the main thread did not become ready, 18 invalid parameter, 19 no memory, 0xFFFFFFFF a message above 5,120
 * bytes or a second event callback, other values the message layer's code of a failed post.
 *
 * Requests are checked on the caller's thread, copied and posted to the client's main thread; their outcome
 * arrives as an event on the notify thread (kelto_sarvo_client_register_process_notifiy). Records are copied byte
 * for byte, so both sides use these declarations.
 *
 * The client carries terminal discovery, the terminal session (control channel and HTTPS data connection), the
 * screen share through the media service, the web control channel, the access server's look-ups, the audio process
 * (module type 1) and the dongle's tunnel (module type 2). A request that the module type does not serve is
 * answered with its failure event (see each function).
 */
#include <stdarg.h>
#include <stdint.h>

#ifndef SARVO_API
#define SARVO_API __attribute__((visibility("default")))
#endif

#define SARVO_OK 0u
#define SARVO_ERR 1u
#define SARVO_ERR_NOT_READY 8u
#define SARVO_ERR_INVALID_PARAM 18u
#define SARVO_ERR_NO_MEMORY 19u
#define SARVO_ERR_TOO_LARGE 0xFFFFFFFFu

/* Configuration ids: group << 24 | type << 16 | index << 8 (type 1 integer, 2 text, 4 record, 8 boolean). */
#define SARVO_D_CFG_CLIENT_NAME 0x02020100u
#define SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER 0x02020200u
#define SARVO_D_CFG_DEVICE_TYPE 0x02010300u
#define SARVO_D_CFG_CONSEND_TYPE 0x02010400u
#define SARVO_D_CFG_SRV_PARAM 0x02040500u
#define SARVO_D_CFG_HTTP_TIME_OUT_PARAM 0x02040600u
#define SARVO_D_CFG_CONNECTION_TIMEOUT 0x03010100u
#define SARVO_D_CFG_WEBCONTINUE_TIMER 0x03010200u
#define SARVO_D_CFG_DATA_HDACCELERATE 0x04040300u
#define SARVO_D_CFG_MEDIA_DATA_RATIO_MODE 0x04010100u
#define SARVO_D_CFG_MEDIA_AUDIO_DEVICE 0x04040200u
#define SARVO_D_CFG_MEDIA_NETATE_MODE 0x04080400u
#define SARVO_D_CFG_MEDIA_AUXFRAME_TABLE 0x04040500u
#define SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY 0x04010600u
#define SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE 0x04040700u

/* One row of a frame-rate table. */
typedef struct tagSARVO_S_AUXFRAME_ADJ_ROW {
    uint32_t uiPicMBs;
    uint32_t uiBandWidth;
    uint32_t uiFrameRate;
} tagSARVO_S_AUXFRAME_ADJ_ROW;

/* A frame-rate table: 1 to 100 rows; the client copies the rows and keeps no pointer to them. */
typedef struct tagSARVO_S_AUXFRAME_ADJ_TABLE {
    uint32_t uiTableRowNum;
    tagSARVO_S_AUXFRAME_ADJ_ROW* pstTableParamsSet;
} tagSARVO_S_AUXFRAME_ADJ_TABLE;

/* The function every log line goes through: module tag ("DATA", "CONTROL", "HTTP", "API"), level (0 error,
 * 1 warning, 2 information, 3 debug), function, source file, line, printf format and its arguments. */
typedef void (*SARVO_LOG_FUNC)(const char* module, uint32_t level, const char* function, const char* file,
                               int32_t line, const char* format, va_list args);

/* ---- Records of the requests ---- */

/* Address family of tagSARVO_S_IP_ADDR. */
/* (The last value keeps any type word a valid value, since types are passed through unchecked.) */
typedef enum tagSARVO_E_IP_PROTOCOL_TYPE {
    SARVO_E_IPV4 = 0,
    SARVO_E_IPV6 = 1,
    SARVO_E_IP_TYPE_MAX = 0x7FFFFFFF
} tagSARVO_E_IP_PROTOCOL_TYPE;

/* An address of either family: type 0 IPv4 (network byte order in the first four bytes), 1 IPv6. */
typedef struct tagSARVO_S_IP_ADDR {
    uint32_t type;
    uint8_t addr[16];
} tagSARVO_S_IP_ADDR;

/* One local interface to search from; used only when local_get is not 0. */
typedef struct tagSARVO_S_LOCAL_ADDR {
    tagSARVO_S_IP_ADDR local_addr;
    uint32_t local_get;
} tagSARVO_S_LOCAL_ADDR;

#define SARVO_SEARCH_LOCAL_ADDR_NUM 8

/* A terminal search: multicast group and broadcast address (an IPv6 broadcast address searches by multicast
 * only), the local addresses, the destination port, the number of terminals after which the search ends, the
 * duration in ms and the caller's search number, returned in events 1 and 2. */
typedef struct tagSARVO_S_SEARCHDEV_INFO {
    tagSARVO_S_IP_ADDR multicast_ip;
    tagSARVO_S_IP_ADDR broadcast_ip;
    tagSARVO_S_LOCAL_ADDR local_addrs[SARVO_SEARCH_LOCAL_ADDR_NUM];
    uint16_t group_port;
    uint16_t max_dev_num;
    uint16_t over_time;
    uint32_t seach_id;
} tagSARVO_S_SEARCHDEV_INFO;

/* A terminal's address (IPv4 or IPv6 text, or a name) and ports (0 to 65535). */
typedef struct tagSARVO_S_CONNECTDEV_INFO {
    char dev_addr[256];
    uint32_t ctrl_port;
    uint32_t data_port;
} tagSARVO_S_CONNECTDEV_INFO;

/* Name and password (or temporary key). The client wipes its copy after use; the caller wipes its own. */
typedef struct tagSARVO_S_AUTH_INFO {
    char user_name[32];
    char user_pwd[65];
} tagSARVO_S_AUTH_INFO;

/* A video control request for the media service. */
typedef struct tagSARVO_S_VIDEO_CONTROL {
    uint32_t ulOperation;
    uint32_t ulModule;
    uint32_t bIsSync;
} tagSARVO_S_VIDEO_CONTROL;

/* Access-server detection. */
typedef struct tagSARVO_S_YELT_DETECT_PARAM {
    uint32_t bIsIpv6;
    char acYeltUrl[256];
    char acServerDomain[256];
    uint32_t uiServerPort;
} tagSARVO_S_YELT_DETECT_PARAM;

/* Proxy towards the access server; the password is never logged and the client wipes its copy after use. */
typedef struct tagSARVO_S_PROXY_INFO {
    uint32_t proxy_port;
    char proxy_uri[256];
    char user_name[129];
    char password[129];
} tagSARVO_S_PROXY_INFO;

/* Web control channel: log-in, HTTPS port and the terminal's address (not empty). */
typedef struct tagSARVO_S_WEB_CTRL_CHN {
    char user_name[32];
    char user_pwd[65];
    uint32_t ctrl_port;
    char ctrl_addr[256];
} tagSARVO_S_WEB_CTRL_CHN;

/* Web control operations (the data each takes is the web control channel's). */
typedef enum tagSARVO_E_WEB_CTRL_OPR {
    SARVO_E_WEB_CTRL_MIC = 0,
    SARVO_E_WEB_CTRL_SPEAKER = 1,
    SARVO_E_WEB_CTRL_REMOTE_KEY = 2,
    SARVO_E_WEB_CTRL_EDIT_STRING = 3,
    SARVO_E_WEB_CTRL_ENTER_CAM_CONTROL = 4,
    SARVO_E_WEB_CTRL_CALL_NUMBER = 5,
    SARVO_E_WEB_CTRL_HANGUP_CALL = 6,
    SARVO_E_WEB_CTRL_SPEAKER_VOLUME = 7,
    SARVO_E_WEB_CTRL_CAM_CONTROL = 8,
    SARVO_E_WEB_CTRL_SECOND_DIAL = 9,
    SARVO_E_WEB_CTRL_CANCEL_CALL = 10,
    SARVO_E_WEB_CTRL_END_CONF = 11,
    SARVO_E_WEB_CTRL_BUTT = 12
} tagSARVO_E_WEB_CTRL_OPR;

/* Screen size. */
typedef struct tagSARVO_S_SCREEN_INFO {
    uint32_t width;
    uint32_t height;
} tagSARVO_S_SCREEN_INFO;

/* The share stream's data capability. */
typedef struct tagSARVO_S_DATA_CAP {
    char version[16];
    uint32_t width;
    uint32_t height;
    uint32_t frame_rate;
    char reserve[16];
} tagSARVO_S_DATA_CAP;

/* H.261 capability; flags bit 0 QCIF, bit 1 CIF, bit 2 reserved. */
typedef struct tagSARVO_S_H261_CAP {
    uint8_t is_exist;
    uint8_t frame_rate;
    uint8_t flags;
} tagSARVO_S_H261_CAP;

/* One custom H.263 picture format. */
typedef struct tagSARVO_S_H263_CUSTOM_FORMAT {
    uint32_t frame_rate;
    uint16_t max_custom_pic_width;
    uint16_t max_custom_pic_height;
    uint16_t min_custom_pic_width;
    uint16_t min_custom_pic_height;
} tagSARVO_S_H263_CUSTOM_FORMAT;

/* H.263 capability; flags bit 0 SQCIF, 1 QCIF, 2 CIF, 3 4CIF, 4 16CIF, 5 reserved, 6 non-standard multi-picture;
 * custom_pic_format is the number of custom formats (at most 32). */
typedef struct tagSARVO_S_H263_CAP {
    uint8_t is_exist;
    uint8_t frame_rate;
    uint8_t flags;
    uint8_t is_custom_pic_format;
    uint8_t custom_pic_format;
    tagSARVO_S_H263_CUSTOM_FORMAT custom_pic_format_arr[32];
} tagSARVO_S_H263_CAP;

/* One H.264 capability entry. */
typedef struct tagSARVO_S_H264_CAP {
    uint8_t is_exist;
    uint8_t H264_profile;
    uint16_t H264_level;
    uint8_t H264_payload;
    uint8_t H264_frame_rate;
    uint32_t width;
    uint32_t height;
    uint16_t is_max_MBPS_exist;
    uint16_t H264_custom_max_MBPS;
    uint16_t is_max_FS_exist;
    uint16_t H264_custom_max_FS;
} tagSARVO_S_H264_CAP;

/* The capabilities a user sets (548 bytes): the first part of tagSARVO_S_LOCAL_VIDEO_CAP. */
typedef struct tagSARVO_S_USER_SET_MEDIA_CAPS {
    uint32_t band_width;
    tagSARVO_S_H261_CAP H261_cap;
    tagSARVO_S_H263_CAP H263_cap;
    uint8_t bH264_SVC;
    uint8_t ucH264Num;
    tagSARVO_S_H264_CAP H264_cap[4];
    uint32_t reverse_ctrl;
    tagSARVO_S_DATA_CAP data_cap;
} tagSARVO_S_USER_SET_MEDIA_CAPS;

/* The encoder policy's input: the terminal's codec information. */
typedef struct tagSARVO_S_S2CCODEC_INFO {
    uint32_t proto;
    uint32_t level;
    uint32_t profile;
    uint32_t format;
    uint32_t fps;
    uint32_t bandwidth;
    uint32_t reverse_ctrl;
    tagSARVO_S_DATA_CAP data_cap;
} tagSARVO_S_S2CCODEC_INFO;

/* The encoder policy's output. */
typedef struct tagSARVO_S_POLICYCODEC_INFO {
    uint32_t width;
    uint32_t height;
    uint32_t frame_rate;
    uint32_t data_width;
    uint32_t data_height;
    uint32_t data_frame_rate;
} tagSARVO_S_POLICYCODEC_INFO;

/* Fills buf with the next screen frame when it fits in *width x *height, writes the real size; the byte count,
 * 0 when nothing was written. */
typedef int32_t (*SARVO_CAPTURE_FUNC)(uint8_t* buf, uint32_t* width, uint32_t* height);
/* Fills the screen size. */
typedef void (*SARVO_SCREEN_INFO_FUNC)(tagSARVO_S_SCREEN_INFO* info);
/* Fills the capabilities the user set; the second argument is 1 for a newer terminal. */
typedef void (*SARVO_USER_SET_CAPS_FUNC)(tagSARVO_S_USER_SET_MEDIA_CAPS* caps, uint32_t isNew);
/* Chooses the encoding from the terminal's codec information: (input, newer terminal, insert-skip flag, output). */
typedef void (*SARVO_ENC_POLICY_FUNC)(tagSARVO_S_S2CCODEC_INFO* in, uint32_t isNew, uint32_t insertSkip,
                                      tagSARVO_S_POLICYCODEC_INFO* out);

/* The local video capabilities of the share stream and the two capture callbacks. */
typedef struct tagSARVO_S_LOCAL_VIDEO_CAP {
    uint32_t band_width;
    tagSARVO_S_H261_CAP H261_cap;
    tagSARVO_S_H263_CAP H263_cap;
    uint8_t bH264_SVC;
    uint8_t ucH264Num;
    tagSARVO_S_H264_CAP H264_cap[4];
    uint32_t reverse_ctrl;
    tagSARVO_S_DATA_CAP data_cap;
    SARVO_CAPTURE_FUNC pCaptureCallBack;
    SARVO_SCREEN_INFO_FUNC pScreenInfoCallBack;
} tagSARVO_S_LOCAL_VIDEO_CAP;

/* The four capture and codec callbacks, in this order. */
typedef struct tagSARVO_S_CALLBACK_EVENT_PROC {
    SARVO_CAPTURE_FUNC pCaptureCallBack;
    SARVO_SCREEN_INFO_FUNC pScreenInfoCallBack;
    SARVO_USER_SET_CAPS_FUNC pUserSetCapsCallBack;
    SARVO_ENC_POLICY_FUNC pAuxEncPolicyCallBack;
} tagSARVO_S_CALLBACK_EVENT_PROC;

/* The audio process towards the main process: the main process's address and TCP port, and the audio process's
 * address with its TCP port (ctrl_port) and UDP port (data_port). */
typedef struct tagSARVO_S_CONNECT_INFO {
    char primary_dev_addr[256];
    uint32_t primary_ctrl_port;
    tagSARVO_S_CONNECTDEV_INFO secondary_addr;
} tagSARVO_S_CONNECT_INFO;

#define SARVO_CIPHER_LIST_MAX 128u

/* TLS cipher suites of the HTTPS requests: isAdd 1 adds to the current list, 0 replaces it; 1 to 128 entries,
 * each 0x03000000 plus the suite number. */
typedef struct tagSARVO_S_CIPHER_LIST {
    uint32_t isAdd;
    uint32_t uiSize;
    uint32_t aCipherList[SARVO_CIPHER_LIST_MAX];
} tagSARVO_S_CIPHER_LIST;

/* Projection-code look-up on the access server. */
typedef struct tagSEARCH_PROJECTION_CODE_PARAM {
    char acProjectionCode[32];
    char acUniCode[64];
    char acLocalIp[128];
    char acServerIp[128];
    uint32_t uiServerPort;
} tagSEARCH_PROJECTION_CODE_PARAM;

/* A writer towards the USB dongle: (1,024-byte message, length) → 0 on success. */
typedef int (*SARVO_USB_WRITE_FUNC)(const uint8_t* msg, int len);

/* The dongle's two writers: HTTPS requests, then control-channel socket calls. */
typedef struct tagSARVO_S_USB_WRITE_CALLBACK {
    SARVO_USB_WRITE_FUNC pfnHttpWrite;
    SARVO_USB_WRITE_FUNC pfnSocketWrite;
} tagSARVO_S_USB_WRITE_CALLBACK;

/* A 1,024-byte dongle message: the type (little-endian) in bytes 0 and 1; 2002 carries control-socket calls. */
typedef struct tagSARVO_USB_MSG {
    uint16_t usMsgType;
    uint8_t aucHead[22];
    uint8_t aucData[1000];
} tagSARVO_USB_MSG;

/* Receives the input the terminal sends through the dongle; non-zero reports a failure. */
typedef int (*SARVO_HID_RECV_FUNC)(const uint8_t* data, uint32_t len);
/* Told once the terminal's input no longer reaches this computer after some did (the share ended, remote support
 * went, the connection closed or was lost, the client stops): the receiver lets go of every key and button the
 * terminal still holds. Called on whichever thread closed the way, never while the receiver runs. */
typedef void (*SARVO_HID_END_FUNC)(void);

/* ---- Events ---- */

/* The wrong-password attempt count of event 6 (param2, "retryCount" all the way to the text on screen) when the
 * terminal gave none. */
#define SARVO_RETRY_UNKNOWN 255u

typedef enum tagSARVO_E_CLIENT_EVENT {
    SARVO_E_C_EVT_DEV_SEARCHED = 1,
    SARVO_E_C_EVT_DEV_SEARCHED_STOP = 2,
    SARVO_E_C_EVT_CONNECT_STATUS = 3,
    SARVO_E_C_EVT_DISCONNECT_STATUS = 4,
    SARVO_E_C_EVT_DEVDISCONNECT_STATUS = 5,
    SARVO_E_C_EVT_AUTH_RESULT = 6,
    SARVO_E_C_EVT_DEV_SHARE_DATA = 7,
    SARVO_E_C_EVT_DEV_STOPSHARE_DATA = 8,
    SARVO_E_C_EVT_SEND_DATA_RESULT = 9,
    SARVO_E_C_EVT_SHARE_DATA = 10,
    SARVO_E_C_EVT_STOPSHARE_DATA = 11,
    SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT = 12,
    SARVO_E_C_EVT_DEV_CONF_STATE = 13,
    SARVO_E_C_EVT_UPGRADE_INFO = 14,
    SARVO_E_C_EVT_TEMINAL_INFO = 15,
    SARVO_E_C_EVT_CTRL_SESSION_INFO = 16,
    SARVO_E_C_LISTEN_LOCAL_AUDIO = 17,
    SARVO_E_C_AUDIO_DEVICE = 18,
    SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT = 19,
    SARVO_E_C_EVT_DBG_CMD_INFO = 20,
    SARVO_E_C_EVT_YELT_DETECT_RESULT = 21,
    SARVO_E_C_EVT_CLIENT_END = 22,
    SARVO_E_C_EVT_WEB_CTRL_CRECHN_STATUS = 1000,
    SARVO_E_C_EVT_WEB_CTRL_CLOCHN_STATUS = 1001,
    SARVO_E_C_EVT_WEB_CTRL_OPRRESULT = 1002,
    SARVO_E_C_EVT_WEB_CTRL_CONTINUE_STATUS = 1003,
    SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT = 1004,
    SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME = 1005,
    SARVO_E_C_EVT_WEB_CTRL_GENERAL_FIRST = 1006,
    SARVO_E_C_EVT_WEB_CTRL_LOGOUT_RESP = 1010,
    SARVO_E_C_EVT_WEB_CTRL_CALL_NUMBER_RESP = 1013,
    SARVO_E_C_EVT_WEB_CTRL_GENERAL_LAST = 1017
} tagSARVO_E_CLIENT_EVENT;

/* Stop reasons of event 2 (param1). */
#define SARVO_SEARCH_STOP_REQUESTED 0u
#define SARVO_SEARCH_STOP_TIMEOUT 1u
#define SARVO_SEARCH_STOP_ENOUGH 2u
#define SARVO_SEARCH_STOP_FAILED 3u
#define SARVO_SEARCH_STOP_CLIENT_END 4u

/* Event 1: a terminal answered. WARNING: dev_name is the terminal's 512-byte record as it arrived; the name is
 * the text up to its first zero byte, and a terminal may fill all 512 bytes without one. dev_port is always 0;
 * dev_status is 0 or 1. (544 bytes.) */
typedef struct tagSARVO_S_SEARCHDEV_NOTIFY {
    char dev_name[512];
    tagSARVO_S_IP_ADDR dev_ip;
    uint16_t dev_port;
    uint32_t dev_status;
    uint32_t seach_id;
} tagSARVO_S_SEARCHDEV_NOTIFY;

/* Event 14: upgrade information. */
typedef struct tagSARVO_S_APP_VER_INFO {
    uint32_t sys_type;
    char app_version[64];
    char download_address[256];
} tagSARVO_S_APP_VER_INFO;

/* Event 15: the terminal's solution version and site name; verify_mode 0 by address, 1 by projection code,
 * 2 unknown; aux_send_status 0 nobody shares, 1 someone shares, 2 unknown; remote control 0 no, 1 yes. */
typedef struct tagSARVO_S_TERMINAL_INFO {
    char sarvo_sln_version[128];
    char dev_name[512];
    uint32_t verify_mode;
    uint32_t aux_send_status;
    uint32_t is_support_remote_ctrl;
} tagSARVO_S_TERMINAL_INFO;

/* Event 16: the control channel's session id (a secret: never log it). */
typedef struct tagSARVO_S_CTRL_SESSINFO {
    char acCtrlSessionID[32];
} tagSARVO_S_CTRL_SESSINFO;

/* Event 18 and configuration item 0x04040200: device_type 0 or 1 (the two slots), index and name. */
typedef struct tagSARVO_S_AUDIO_DEVICE {
    uint32_t device_type;
    uint32_t uiIndex;
    char strName[256];
} tagSARVO_S_AUDIO_DEVICE;

/* Event 19: projection-code look-up; acTempKey is a secret (never log it). */
typedef struct tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT {
    char acTermIpAddress[128];
    char acTempKey[32];
    uint32_t uiResultCode;
    uint32_t uiRemainTimes;
    uint32_t uiRemainLockTime;
} tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT;

/* Event 20: a debug command of the terminal. */
typedef struct tagSARVO_S_DEBUG_CMD {
    uint32_t ulCmdType;
    uint32_t ulCmdValue;
} tagSARVO_S_DEBUG_CMD;

/* Event 21: the address that answered the access-server probe, empty when none did. */
typedef struct tagSARVO_S_CTRL_DETECT_INFO {
    char detect_ip[257];
} tagSARVO_S_CTRL_DETECT_INFO;

/* Event 1005. */
typedef struct tagSARVO_S_WEB_CTRL_SPEAKERVOLUME {
    uint32_t result;
    uint32_t error_id;
    uint32_t speaker_volume;
} tagSARVO_S_WEB_CTRL_SPEAKERVOLUME;

/* Events 1006 to 1017. */
typedef struct tagSARVO_S_GENE_RESPONSE {
    uint32_t result;
    uint32_t error_id;
    uint32_t error_code;
} tagSARVO_S_GENE_RESPONSE;

/* The call response inside the mailbox record (208 bytes). */
typedef struct tagSARVO_S_CALL_RESPONSE {
    uint32_t call_result;
    uint32_t resource_id;
    uint32_t site_num;
    char remote_name[193];
} tagSARVO_S_CALL_RESPONSE;

/* Event 1004: the terminal's mailbox state (240 bytes). */
typedef struct tagSARVO_S_WEB_CTRL_MAIL_CONTENT {
    uint32_t success;
    uint32_t error_id;
    uint32_t error_code;
    uint32_t chair;
    uint32_t share_flag;
    uint32_t mic;
    uint32_t call_state;
    uint32_t call_rsp_flag;
    tagSARVO_S_CALL_RESPONSE call_response;
} tagSARVO_S_WEB_CTRL_MAIL_CONTENT;

/* The event callback: event id, two integers and the event's record (null when it carries none). Runs on the
 * notify thread, one event at a time in posting order; data is valid only until it returns. */
typedef void (*KELTO_SARVO_NOTIFY_CALLBACK)(uint32_t eventId, uint32_t param1, uint32_t param2, void* data);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Start and stop ---- */

/* Starts the client: the message layer's process loop (unless kelto_sarvo_client_test_mode was called, or
 * another library of the process runs it already), the main thread with its queue "process", then the codec
 * send thread. Module type 0 desktop, 1 audio process, 2 USB dongle, 3 and 4 configuration only. 0; 1 for a
 * type of 5 or more or a thread that cannot start; 8 when the main thread is not ready within 30 s (what started
 * keeps running). Call once, then again only after kelto_sarvo_client_uninit. The message layer's loop runs once
 * per process: the one this library started is kept across uninit for the next init, and stopped when the library
 * goes. */
SARVO_API uint32_t kelto_sarvo_client_init(uint32_t moduleType);
/* Stops a running search (event 2, reason 4), ends and joins the threads (the callback then sees event 22 once,
 * as the last event), then closes the logs (the HTTP transport's too, when the log start opened it). When the
 * loop stopped under the client, its main thread has ended its dispatch already: it is joined all the same, and no
 * event comes any more. Always 0. Never call it from the event callback. */
SARVO_API uint32_t kelto_sarvo_client_uninit(void);
/* Makes init neither start nor stop the message layer's process loop (another library of the process runs it).
 * Call before init. */
SARVO_API void kelto_sarvo_client_test_mode(void);
/* Registers the one event callback, creates the queue "notify" and starts the notify thread. Call right after
 * init (init forgets a callback). 0; 0xFFFFFFFF when one is registered already (the first one stays); the message
 * layer's code when the queue cannot be made. */
SARVO_API uint32_t kelto_sarvo_client_register_process_notifiy(KELTO_SARVO_NOTIFY_CALLBACK callback);

/* ---- Requests (0: posted; 18: refused argument, nothing posted; 0xFFFFFFFF: above 5,120 bytes; other: the
 * message layer's code). Call between init and uninit, from any thread. ---- */

/* Starts a terminal search (a running one ends first without event 2). Event 1 per terminal, event 2 at its
 * end (reasons 1 time over, 2 enough terminals, 3 a failed start, 4 client stopping). 18 for null. */
SARVO_API uint32_t kelto_sarvo_start_search_dev(const tagSARVO_S_SEARCHDEV_INFO* info);
/* Stops the search; no event 2. */
SARVO_API uint32_t kelto_sarvo_stop_search_dev(void);
/* Connects to a terminal: resolves its address, opens the HTTPS session (event 15 with the terminal's
 * information) and, with a newer terminal, reports event 3 with 0; an older terminal reports it once its control
 * channel answers. Failures report event 3 with their code (27/28 look-up failed/timed out, 30 the terminal's
 * certificate differs from the one pinned for its address, 40 the pin store cannot be written, so a terminal met
 * for the first time cannot be pinned, 41 the pin store cannot be read or does not parse). 18 for null, an empty
 * address or a port above 65535. */
SARVO_API uint32_t kelto_sarvo_connect_dev(const tagSARVO_S_CONNECTDEV_INFO* info);
/* Disconnects (ignored by module type 1): sends the terminal the quit message, closes the control channel and
 * reports event 4 carrying 0, also when nothing was connected. 18 for null. */
SARVO_API uint32_t kelto_sarvo_disconnect_dev(const tagSARVO_S_CONNECTDEV_INFO* info);
/* Authenticates with the terminal (event 6 reports the outcome); only the name is logged, the client's copy is
 * wiped after use. 18 for null and for a password of 65 characters (no terminator in its field): refused here,
 * nothing is sent. */
SARVO_API uint32_t kelto_sarvo_auth(const tagSARVO_S_AUTH_INFO* info);
/* Stores the share stream's local capabilities and its two capture callbacks, and hands the capture source to the
 * media service (also to the open media session). 18 for null. */
SARVO_API uint32_t kelto_sarvo_set_local_media_caps(const tagSARVO_S_LOCAL_VIDEO_CAP* caps);
/* Asks the terminal to take the share. Event 10 carrying 15 without a connection, 16 while sharing; otherwise the
 * share starts (a newer terminal first gets the host's fresh capabilities, an older one the share request and the
 * encoder) and the terminal's answers arrive as the share events; a share that cannot start ends the connection
 * with event 4 carrying 7, or is answered with event 10 carrying the failing step's code. */
SARVO_API uint32_t kelto_sarvo_notify_dev_send(void);
/* Stops sharing: the stop message goes to the terminal; event 11 carrying 1 when nothing is shared, or the send's
 * code when it fails. */
SARVO_API uint32_t kelto_sarvo_notify_dev_stop_send(void);
/* Asks the terminal for upgrade information for device type 0 to 8 (18 for 9 or more); the answer is event 14
 * with its record. Event 14 carrying 1 (or the send's code) and no record without a connection. */
SARVO_API uint32_t kelto_sarvo_get_upgrade_info(uint32_t devType);
/* Enters without a password; event 6 reports the outcome (with a newer terminal after polling it). */
SARVO_API uint32_t kelto_sarvo_no_password_connect(void);
/* Requests the share stream's sending token; the terminal's answer is event 12. Event 12 carrying 1 without a
 * connection or while sharing, or the send's code when it fails. */
SARVO_API uint32_t kelto_sarvo_req_aux_token(void);
/* Opens the web control channel (module type 0 only) to the terminal's HTTPS port: session id, log-in with the
 * name and password, CSRF token, then a mailbox request per keep-alive tick (event 1004 per answer; 30 ticks in a
 * row without one close the channel with event 1003). Event 1000 reports the open (0, or sarvo_web_ctrl.h's codes;
 * 8 outside module type 0). The connections follow the terminals' trust rule (kelto_sarvo_set_tls_trust). The
 * client's copy of the password is wiped after use. 18 for null or an empty address. */
SARVO_API uint32_t kelto_sarvo_web_ctrl_create_channel(const tagSARVO_S_WEB_CTRL_CHN* chn);
/* Closes the web control channel: logs out (event 1010 with the terminal's answer), event 1001 with the log-out's
 * result (1 when the channel was not open), then stops its connections. The record is only checked (18 for
 * null). */
SARVO_API uint32_t kelto_sarvo_web_ctrl_close_channel(const tagSARVO_S_WEB_CTRL_CHN* chn);
/* Runs a web control operation with its data (size bytes; null or 0 for none) on the open channel. Event 1002
 * carries the operation and its result (18 for an operation of 12 or more, 30 for one above 0x7FFFFFFF taken as
 * negative); operations 5 and 7 also report the terminal's answer as events 1013 and 1005. No event outside
 * module type 0. 0xFFFFFFFF above 5,060 bytes. */
SARVO_API uint32_t kelto_sarvo_web_ctrl_api(uint32_t opr, const void* data, uint32_t size);
/* Stores the four capture and codec callbacks the media adapter asks (screen, screen size, the host's capabilities,
 * the encoding policy). 18 for null. */
SARVO_API uint32_t kelto_sarvo_register_callback_event_proc(const tagSARVO_S_CALLBACK_EVENT_PROC* proc);
/* Connects the audio process (module type 1) to the main process at a numeric address and port over TCP: 35002
 * once connected, a heartbeat every 5 s, three unanswered heartbeats end the link with event 4 carrying 7. 18 for
 * null. A link that cannot be made (other module type, bad address, refused) gives event 17 with 1. The main
 * process's session request opens the audio channel on the media service and reports its local address (event 17
 * with 0 and the record, or the failing step's code). */
SARVO_API uint32_t kelto_sarvo_connect_main_process(const tagSARVO_S_CONNECT_INFO* info);
/* Passes a video control request of the share stream to the media service (the data connection made first).
 * 18 for null. */
SARVO_API uint32_t kelto_sarvo_set_media_videocontrol(const tagSARVO_S_VIDEO_CONTROL* ctrl);
/* Looks a projection code up on the access server (HTTPS GET, the code Base64 in the Authorization header, the
 * query values percent-encoded; the server's certificate checked as the terminals' are). Event 19: 0 with the
 * record (terminal address, temporary key, attempts and lock time); 3 unauthorised (401 or the server's code
 * 602070001), 14 locked (423 or 602070004), 2 an answer whose values do not fit the record, 26 no answer within
 * 5 s, 8 the request could not be set, another HTTP status as it is; 1 and no record when the server could not
 * be reached or its certificate differs from the pinned one. The code and the key never reach a log. 18 for
 * null. */
SARVO_API uint32_t kelto_sarvo_search_projection_code(const tagSEARCH_PROJECTION_CODE_PARAM* param);
/* Makes the encoder re-read the screen size: the host's policy runs again and the terminal gets the new encoding
 * parameters (no event). */
SARVO_API uint32_t kelto_sarvo_force_refresh_video_cap(void);
/* Tells the terminal whether a presentation is shown full-screen (only while connected; no event). */
SARVO_API uint32_t kelto_sarvo_sharing_ppt(uint32_t isSharing);
/* Starts the access-server detection: SRV and A look-ups of the server domain, at most eight HTTPS probes of the
 * path through the proxy; event 21 once per detection: 0 and the address that answered with status 200, or 1
 * (with the empty record after the 10 s wait, without one when the domain is an address or has no records). A
 * new detection replaces a running one. 18 for null. */
SARVO_API uint32_t kelto_sarvo_yelt_detect(const tagSARVO_S_YELT_DETECT_PARAM* param);
/* Sets the proxy of the access-server probes; the client keeps the password encrypted, never logs it and wipes
 * its copies after use. 18 for null. */
SARVO_API uint32_t kelto_sarvo_set_proxy(const tagSARVO_S_PROXY_INFO* proxy);
/* Replaces (isAdd 0) or adds to (isAdd 1, one by one, the default list first when none is set, entries already
 * present skipped) the TLS cipher list of the client's HTTPS requests. The list is changed on the client's main
 * thread, behind the requests posted before it, and holds for the connects after it; without a list the HTTPS
 * library's default order holds. 18 for null, a size of 0 or above 128, or an entry not above 0x03000000; the
 * message layer's code when the client does not run; else 0 (a failure to allocate the list is logged). */
SARVO_API uint32_t kelto_sarvo_client_set_cipher(const tagSARVO_S_CIPHER_LIST* list);

/* ---- Hooks acting on the caller's thread (call before init or before a connection) ---- */

/* Stores the dongle's two writers. 18 for null; else 0. */
SARVO_API uint32_t kelto_sarvo_client_register_usb_callback(const tagSARVO_S_USB_WRITE_CALLBACK* cb);
/* Stores the receiver of the terminal's input through the dongle. 1 for null; else 0. */
SARVO_API uint32_t kelto_register_hid_recv_func(SARVO_HID_RECV_FUNC func);
/* Stores the receiver's end of the terminal's input (SARVO_HID_END_FUNC); null takes the one stored away. 0. */
SARVO_API uint32_t kelto_register_hid_end_func(SARVO_HID_END_FUNC func);
/* Hands a message of the dongle to the client, on the host's dongle thread: type 2002 to the socket tunnel, any
 * other type to the data HTTPS client's tunnel. 1 for null, and 1 when the tunnel refused the message (wrong length
 * or type, not in USB mode, no data client, an answer nobody waits for, an unknown operation, bad chunks); else 0.
 * len is the message's length (1,024). */
SARVO_API uint32_t kelto_sarvo_usb_send_to_kelto(const tagSARVO_USB_MSG* msg, uint32_t len);
/* Queues captured system sound (one block, sent with a 4-byte marker in front) for upload on the share's data
 * connection; call from the capture's thread, which is held while the queue is full. 0 when queued, and 0 when the
 * block is dropped before the connection's first video frame (sound follows the picture) or by a full queue; 1 when
 * the data connection or the terminal connection is not up, or for a block over 1 MiB; 18 for null data. Every
 * 100th call is logged. */
SARVO_API uint32_t kelto_sarvo_audio_send_kelto(const uint8_t* data, uint32_t len);
/* As kelto_sarvo_audio_send_kelto, for a block whose first frame played at played_ms (the steady clock,
 * CLOCK_MONOTONIC, in milliseconds; 0: not known): it then goes out with the picture of that time however late the
 * capture hands it over. */
SARVO_API uint32_t kelto_sarvo_audio_send_kelto_played(const uint8_t* data, uint32_t len, uint64_t played_ms);

/* ---- Logs ---- */

/* Starts the four log files (kelto_sarvoclient.log, _control, _http, _api) in the folder, or, when they are
 * already open, updates their level and size (sizes above 10,240 KB become 10,240); then starts the HTTP
 * transport's log in the same folder. 0; 18 for a level above 3, a file count outside 1..128, a null or empty
 * path or one longer than 228 characters, or when the HTTP transport's log cannot be started. Any thread, but
 * not concurrently with the other log functions. */
SARVO_API uint32_t kelto_sarvo_client_set_log_params(uint32_t level, uint32_t maxSizeKB, uint32_t fileCount,
                                                     const char* path);
/* The same as kelto_sarvo_client_set_log_params. */
SARVO_API uint32_t kelto_sarvo_client_log_start(uint32_t level, uint32_t maxSizeKB, uint32_t fileCount,
                                                const char* path);
/* Routes every log line to the function in place of the log files; null is ignored. Starting the logs routes
 * them back to the files. */
SARVO_API void kelto_sarvo_client_register_logfun(SARVO_LOG_FUNC func);
/* Closes the four log files. Always 0. */
SARVO_API uint32_t kelto_sarvo_client_log_stop(void);

/* ---- Configuration ---- */

/* Sets one configuration item. pValue points to a uint32_t for integer and boolean items, a zero-terminated text
 * for text items, and the item's record for record items (the frame tables: a tagSARVO_S_AUXFRAME_ADJ_TABLE).
 * 18 for a null value, an unknown id (the low byte is ignored), an integer outside its range, a text too long or
 * a boolean above 1: refused values change nothing and nothing is posted. Otherwise the main thread's answer (0),
 * or the message layer's code (the client not running, or no event callback registered: the request travels
 * from the queue "notify"). Blocks until answered or 6 s have passed; never call it on the client's own threads
 * or from the event callback. */
SARVO_API uint32_t kelto_sarvo_client_set_cfg(uint32_t cfgId, const void* pValue);
/* Reads one configuration item back into pBuf (ulBufSize bytes, at most 5,060 are used): texts with their
 * terminator, integers as uint32_t, records whole; a frame table as its count and a pointer to the client's rows,
 * valid until the table changes; the audio device of the slot (0 or 1) the caller puts in the buffer's first
 * word. 0; 18 for a null buffer, size 0 or an unknown id; 1 for a buffer too small or an item that stores nothing
 * (ratio mode, NetATE mode); ZORP_MSG_ERR_NOMODULE when the client is not running. Read on the caller's thread
 * without waiting for the main thread (which may be waiting on a terminal); any thread. */
SARVO_API uint32_t kelto_sarvo_client_get_cfg(uint32_t cfgId, void* pBuf, uint32_t ulBufSize);

/* Trust in the TLS certificates of terminals and of the access server, for the connections made after the call.
 * caFile (PEM; null or "" = none): peers must present a certificate of that CA. Without a CA file each peer's
 * certificate is pinned on first use (its SHA-256 in pinFile; null or "" = "peer_pins" in the support folder,
 * $XDG_DATA_HOME/<program name>/): a terminal per address, whatever port it is reached on, the access server per
 * host and port. A later certificate that differs is refused, and so is every peer while the pin file cannot be
 * read or does not parse (the file is then left as it is): the connect fails with code 30 and a log line naming
 * the pin file and the line to remove. checkOff 1 turns every check off (compatibility with
 * installations that replace terminal certificates freely); 0 checks. 0, or 18 for checkOff above 1 or a path of
 * 4,096 characters or more. Any thread. */
SARVO_API uint32_t kelto_sarvo_set_tls_trust(const char* caFile, const char* pinFile, uint32_t checkOff);

#ifdef __cplusplus
}
#endif

#endif
