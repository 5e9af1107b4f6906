#ifndef SARVOCLIENT_SARVO_INTERNAL_H
#define SARVOCLIENT_SARVO_INTERNAL_H
// Internals shared by the projection client's sources.
#include <cstdint>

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
#define SARVO_LOG_API(level, ...) SARVO_LOG("API", level, __VA_ARGS__)

// ---- Logs ----
void SarvoClient_Trace(const char* module, uint32_t level, const char* function, const char* file, int32_t line,
                       const char* format, va_list args);
bool SarvoCM_IsLogStart();
int SarvoCM_GetLogHandle(uint32_t index);
uint32_t SarvoCM_SetLogHandle(uint32_t index, int handle);
uint32_t SarvoCM_LogStart(uint32_t level, uint32_t maxSizeKB, uint32_t fileCount, const char* path);
void SarvoCM_UpdateLogParams(uint32_t level, uint32_t maxSizeKB);
void SarvoCM_LogStop();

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
uint32_t SarvoConfigSetCfgParams(uint32_t cfgId, const void* pValue);
// Copies the stored value of a whole id into pBuf: 0, 18 for a null buffer or unknown id, 1 for a buffer too small
// or an item that stores nothing.
uint32_t SarvoConfigGetCfgParams(uint32_t cfgId, void* pBuf, uint32_t ulBufSize);
const SarvoGlobalCfg* SarvoConfigGetGlobelParams();
uint32_t SarvoConfigGetUserAgent(char* pcBuf, uint32_t ulSize);
const tagSARVO_S_AUXFRAME_ADJ_TABLE* SarvoConfigGetFrameAdjustTable();
const tagSARVO_S_AUXFRAME_ADJ_TABLE* SarvoConfigGetSkipFrameAdjustTable();

#endif
