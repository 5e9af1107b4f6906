#ifndef SARVOCLIENT_KELTO_SARVO_CLIENT_H
#define SARVOCLIENT_KELTO_SARVO_CLIENT_H
/*
 * The projection client's C interface. Results are unsigned: 0 success, 1 failure, 18 invalid parameter,
 * 19 no memory.
 *
 * This build carries the logs and the configuration items. The configuration calls are round trips to the
 * client's main thread; until the client's threads run they validate their arguments and then fail with 1.
 */
#include <stdarg.h>
#include <stdint.h>

#ifndef SARVO_API
#define SARVO_API __attribute__((visibility("default")))
#endif

#define SARVO_OK 0u
#define SARVO_ERR 1u
#define SARVO_ERR_INVALID_PARAM 18u
#define SARVO_ERR_NO_MEMORY 19u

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

#ifdef __cplusplus
extern "C" {
#endif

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
 * a boolean above 1: refused values change nothing. Otherwise the main thread's answer (0), or 1 when the client
 * is not running. Blocks until answered; never call it on the client's own threads. */
SARVO_API uint32_t kelto_sarvo_client_set_cfg(uint32_t cfgId, const void* pValue);
/* Reads one configuration item back into pBuf (ulBufSize bytes). 18 for a null buffer or size 0; 1 when the
 * client is not running. */
SARVO_API uint32_t kelto_sarvo_client_get_cfg(uint32_t cfgId, void* pBuf, uint32_t ulBufSize);

#ifdef __cplusplus
}
#endif

#endif
