// Module start and stop with the video engine, and the control of the video logs.
#include <string.h>

#include "cv_srtp.h"
#include "media_sock.h"
#include "mmv_internal.h"

// Starts and stops the video module and holds the state it shares: the inited flag, three mutexes,
// the engine log settings, the camera count and the H.264 hardware limits. MMVInit makes the
// mutexes, then brings up the sockets, the engine, the camera message, the codec and camera lists
// and SRTP, and sets the flag last. MMVExit ends recordings and takes the message off before it
// stops the engine and frees the rest. MMVSetLog only stores its values for the record MMVInit
// builds, while the update calls send the engine a new record at once.
std::atomic<uint8_t> g_bMMVInited{0};
ZORP_MUTEX_S* g_hSvcHanderLock = nullptr;
ZORP_MUTEX_S* g_hSvcSendLock = nullptr;
ZORP_MUTEX_S* g_hSvcModifyMmv = nullptr;
// An index into the table of MmvEngineLogLevel, not the engine's own level: 0 stands for engine
// level 2.
uint32_t g_uiVIMOLogMode = 0;
uint32_t g_uiVIMOLogSize = 0;
// The folder given to the engine at init, ended with '/', kept so that later log updates can send
// it again.
char g_acCurrLogPath[236] = {0};
uint32_t g_CameraCount = 0;
uint8_t g_bSupportH264HdEncoder = 0;
uint8_t g_bSupportH264HdDecoder = 0;
uint32_t g_uiH264HdEncoderMaxCount = 0;
uint32_t g_uiMaxScalePNum = 0;
MmvModule g_MMV;
std::atomic<void*> g_hMMVCurr{nullptr};
char g_acCurrCaptureName[256] = {0};
char g_acCurrCaptureID[1024] = {0};

namespace {

constexpr uint32_t kEngineLastWord = 95;
constexpr size_t kFolderBuffer = 260;

// Creates one module mutex unless it exists; false when memory is short.
bool MakeLock(ZORP_MUTEX_S** lock) {
    // An existing mutex is kept, so a repeated MMVInit does not replace a lock that another thread
    // may hold.
    if (*lock != nullptr) return true;
    auto* mutex = static_cast<ZORP_MUTEX_S*>(ZORP_MemMallocS(sizeof(ZORP_MUTEX_S), 0, __LINE__, __FILE__));
    if (mutex == nullptr) return false;
    // Recursive, so a thread that holds the lock can take it again. The global pointer is set only
    // after this and so does not show a mutex that is not ready.
    ZORP_MutexInitRecursive(mutex);
    *lock = mutex;
    return true;
}

// Null is accepted and the pointer is cleared, so a second call does nothing and a later MMVInit
// makes a new mutex.
void FreeLock(ZORP_MUTEX_S** lock) {
    if (*lock == nullptr) return;
    ZORP_MutexDestroy(*lock);
    ZORP_MemFreeD(*lock, __LINE__, __FILE__);
    *lock = nullptr;
}

// Reads the codec list: hardware H.264 encoders and decoders, and the encoder's counts.
void EnumerateCodecs() {
    uint32_t count = 0;
    const int32_t ret = VIMO_V_Engine_GetCodecCount(&count);
    // An empty list is handled like a failed call: the hardware flags and counts keep the values
    // they had.
    if (ret != 0 || count == 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_GetCodecCount ret:%d, num:%u", ret, count);
        return;
    }
    tagMMVENGINECODEC codec;
    memset(&codec, 0, sizeof codec);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t r = VIMO_V_Engine_EnumCodec(i, &codec);
        if (r != 0) {
            MMV_LOG_ERR("err>VIMO_V_Engine_EnumCodec(%u):%d", i, r);
            continue;
        }
        MMV_TRACE_INFO("codec[%u] type:%u, max:%ux%u@%u, hd-encoders:%u, layers:%u", i, codec.uiCodecType,
                       codec.uiMaxWidth, codec.uiMaxHeight, codec.uiMaxFrameRate, codec.uiHdEncoderCount,
                       codec.uiScaleLayers);
        if (codec.uiCodecType == VIMO_V_CODEC_H264_HD_DEC || codec.uiCodecType == VIMO_V_CODEC_H264_HD_DEC2) {
            MMV_LOG_INFO("This is H264 Hard-Decoder");
            g_bSupportH264HdDecoder = 1;
        } else if (codec.uiCodecType == VIMO_V_CODEC_H264_HD_ENC) {
            MMV_LOG_INFO("This is H264 Hard-Encoder");
            g_bSupportH264HdEncoder = 1;
            // The counts come only from a hardware encoder's entry; with several such entries the
            // last one read wins.
            g_uiH264HdEncoderMaxCount = codec.uiHdEncoderCount;
            g_uiMaxScalePNum = codec.uiScaleLayers;
        }
    }
}

// True in callback mode of the video log (then the engine's log settings are the host's business).
bool VideoLogIsCallback() {
    if (MediaLogGetMode(MEDIA_LOG_VIDEO) != 1) return false;
    MMV_LOG_INFO("video log mode is callback, so return!");
    return true;
}

// Repeats the folder stored by MMVInit, so an update changes the level and the size but not the
// path.
void SendEngineLogRecord(uint32_t level_index, uint32_t size_mb) {
    const tagMMVENGINELOGPARAMS record = MmvEngineLogRecord(level_index, size_mb, g_acCurrLogPath);
    const int32_t ret = VIMO_V_Engine_SetParams(&record);
    if (ret != 0) MMV_LOG_ERR("err>VIMO_V_Engine_SetParams:%d", ret);
}

}  // namespace

// Indexes 0 and 1 give 2, index 2 gives 3, index 3 gives 4, and anything from 4 up gives 1. A
// negative level cast to unsigned becomes a huge index and so gives 1 too.
uint32_t MmvEngineLogLevel(uint32_t index) {
    static const uint32_t kLevels[] = {2, 2, 3, 4};
    return index < 4 ? kLevels[index] : 1;
}

tagMMVENGINELOGPARAMS MmvEngineLogRecord(uint32_t level_index, uint32_t size_mb, const char* folder) {
    tagMMVENGINELOGPARAMS record;
    memset(&record, 0, sizeof record);
    record.uiLogLevel = MmvEngineLogLevel(level_index);
    // Megabytes to bytes plus one: 10 gives 10485761 and 0 gives 1. The shift is done in 32 bits,
    // so the size has to stay below 4096.
    record.uiLogSize = (size_mb << 20) + 1;
    if (folder != nullptr) kelto_strncpy_s(record.acLogPath, sizeof record.acLogPath, folder, strnlen(folder, sizeof record.acLogPath - 1));
    record.uiLastWord = kEngineLastWord;
    return record;
}

extern "C" {

// Up to the engine start a failure ends the call, and locks already made stay for the next call to
// reuse. After it, failures are only logged and the module still counts as inited.
int32_t MMVInit(tagMMVINITPARAMS* pstInitParams) {
    if (!MakeLock(&g_hSvcHanderLock)) {
        MMV_LOG_ERR("g_hSvcHanderLock is null!");
        return MMV_RESULT_FAIL;
    }
    if (!MakeLock(&g_hSvcSendLock)) {
        MMV_LOG_ERR("g_hSvcSendLock is null!");
        return MMV_RESULT_FAIL;
    }
    if (!MakeLock(&g_hSvcModifyMmv)) {
        MMV_LOG_ERR("g_hSvcModifyMmv is null!");
        return MMV_RESULT_FAIL;
    }
    // A second call succeeds without looking at its parameters, so even a null pointer gives
    // MMV_RESULT_OK here.
    if (g_bMMVInited.load() == 1) {
        MMV_LOG_ERR("err>mmv is inited already!");
        return MMV_RESULT_OK;
    }
    if (pstInitParams == nullptr) {
        MMV_LOG_ERR("pstInitParams is null!");
        return MMV_RESULT_BAD_ARGUMENT;
    }
    if (MediaIsInited(MEDIA_SOCK_VIDEO) != 1 && MediaSockInit(MEDIA_SOCK_VIDEO, MEDIA_SOCK_SYSTEM, nullptr) != 0) {
        MMV_LOG_ERR("MediaSock Init fail!");
        return MMV_RESULT_FAIL;
    }
    MMV_LOG_INFO("Kelto Video,built at %s,%s", __DATE__, __TIME__);

    char version[100];
    memset(version, 0, sizeof version);
    int32_t ret = VIMO_V_Engine_GetVersion(version, sizeof version);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_GetVersion:%d", ret);
    } else {
        // The engine may fill the buffer to its last byte, so the end is set by force before the
        // text is logged.
        version[sizeof version - 1] = '\0';
        MMV_LOG_INFO("VIMO version:%s", version);
    }

    tagMMVENGINELOGPARAMS record = MmvEngineLogRecord(g_uiVIMOLogMode, g_uiVIMOLogSize, nullptr);
    const char* folder = pstInitParams->pcLogPath;
    // strnlen stops at 260, so a result of 260 means that no end was found and the folder is
    // refused; lengths 1 to 259 go on.
    const size_t length = folder != nullptr ? strnlen(folder, kFolderBuffer) : 0;
    if (length > 0 && length < kFolderBuffer) {
        char buffer[kFolderBuffer];
        bool fits = kelto_strcpy_s(buffer, sizeof buffer, folder) == 0;
        // A folder of 259 characters without a final '/' would need 261 bytes with the '/' and the
        // zero, so fits turns false for it.
        if (fits && buffer[length - 1] != '/') fits = kelto_strcat_s(buffer, sizeof buffer, "/") == 0;
        // A folder that does not fit the engine's field (with its '/') leaves the field empty.
        if (!fits || kelto_sprintf_s(record.acLogPath, sizeof record.acLogPath, "%s", buffer) < 0) {
            record.acLogPath[0] = '\0';
            MMV_LOG_ERR("err>VIMO log path too long");
        }
    } else {
        MMV_LOG_ERR("err>VIMO log path err");
    }
    kelto_strcpy_s(g_acCurrLogPath, sizeof g_acCurrLogPath, record.acLogPath);

    ret = VIMO_V_Engine_Init(&record);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_Init:%d", ret);
        MMV_LOG_ERR("err>VideoEngineInit:ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    // Registered with user value 0, so NotifyFromVIMO sees no channel and takes the callback from
    // g_MMV instead.
    ret = VIMO_V_Engine_SetMsgCallback(0, VIMO_V_MSG_CAMERA_CHANGED, 0, NotifyFromVIMO);
    MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_CAMERA_CHANGED):%d", ret);

    EnumerateCodecs();

    uint32_t cameras = 0;
    ret = VIMO_V_Engine_GetCameraCount(&cameras);
    g_CameraCount = cameras;
    MMV_LOG_INFO("VIMO_V_Engine_GetCameraCount ret:%d, count:%u", ret, g_CameraCount);

    // SRTP of the SVC streams: the library, then the block locks.
    ret = static_cast<int32_t>(VIMO_SvcSrtpInit());
    if (ret != 0) MMV_LOG_ERR("err>VIMO_SvcSrtpInit:%d", ret);
    if (VIMO_SvcSrtpLockInit() != 0) MMV_LOG_ERR("err>VIMO_SvcSrtpLockInit fail");

    // Set last, so calls that test the flag are refused until every step above has run.
    g_bMMVInited.store(1);
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVExit(void) {
    MMV_LOG_INFO("MMVExit()");
    if (g_bMMVInited.load() == 0) {
        MMV_LOG_INFO("mmv is uninit!");
        return MMV_RESULT_OK;
    }
    // Recordings write files and hold engine objects: they end with the module, before the engine.
    MmvStopRecordings();
    int32_t ret = VIMO_V_Engine_SetMsgCallback(0, VIMO_V_MSG_CAMERA_CHANGED, 0, nullptr);
    MMV_LOG_INFO("VIMO_V_Engine_SetMsgCallback(VIMO_V_MSG_CAMERA_CHANGED, null):%d", ret);
    ret = VIMO_V_Engine_Exit();
    // The flag stays 1 and the sockets, SRTP and locks are kept, so MMVExit can be called again.
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_Exit:ret(%d)", ret);
        return MMV_RESULT_FAIL;
    }
    MediaSockUnInit(MEDIA_SOCK_VIDEO);
    // Sessions of a direction still enabled (or re-created for a removed stream) go with the module.
    VIMO_DisableSvcSrtp(1);
    VIMO_DisableSvcSrtp(0);
    // Locks first, then the library: the reverse of the order in MMVInit.
    VIMO_SvcSrtpLockUninit();
    VIMO_SvcSrtpUninit();
    g_bMMVInited.store(0);
    MMV_LOG_INFO("MMVExit() exit");
    // Nothing here waits for a holder, so work that uses these locks must have ended before the
    // exit.
    FreeLock(&g_hSvcHanderLock);
    FreeLock(&g_hSvcSendLock);
    FreeLock(&g_hSvcModifyMmv);
    MMV_RETURN(MMV_RESULT_OK);
}

int32_t MMVSetLog(uint32_t uiLevel, uint32_t uiSizeMB) {
    g_uiVIMOLogMode = uiLevel;
    g_uiVIMOLogSize = uiSizeMB;
    return MMV_RESULT_OK;
}

int32_t MMVTraceSample(void) { return MMV_RESULT_OK; }

int32_t MMVLogSwitch(uint32_t uiEnable, const char* pcFolder, uint32_t uiMaxSizeKB, uint32_t uiFileCount,
                     int32_t iLevel, int32_t iPause, PFN_MMV_LOG_FUNC pfnLog, uint32_t uiMode) {
    int32_t result = 0;
    // Both logs are switched even when the first one fails; -1 means that at least one failed.
    for (uint32_t index : {MEDIA_LOG_VIDEO, MEDIA_LOG_VIDEO_TRACE}) {
        if (MediaLogSwitch(index, uiEnable != 0, pcFolder, uiMaxSizeKB, static_cast<int32_t>(uiFileCount), iLevel,
                           iPause, pfnLog, static_cast<int32_t>(uiMode)) != 0) {
            result = -1;
        }
    }
    return result;
}

void MMVUpdateLogParams(int32_t iLevel, uint32_t uiSizeKB) {
    if (VideoLogIsCallback()) return;
    int32_t ret = MediaLogUpdateParams(MEDIA_LOG_VIDEO, iLevel, uiSizeKB);
    if (ret != 0) MMV_LOG_ERR("update video log level fail:%d", ret);
    ret = MediaLogUpdateParams(MEDIA_LOG_VIDEO_TRACE, iLevel, uiSizeKB);
    if (ret != 0) MMV_LOG_ERR("update video trace log level fail:%d", ret);
    // uiSizeKB applies to the two media logs only; the engine gets the size in megabytes last
    // stored by MMVSetLog.
    SendEngineLogRecord(static_cast<uint32_t>(iLevel), g_uiVIMOLogSize);
}

// The values are sent but not stored, so a later MMVUpdateLogParams returns to the size from
// MMVSetLog.
void MMVUpdateVIMOLogParams(uint32_t uiLevel, uint32_t uiSizeMB) {
    if (VideoLogIsCallback()) return;
    SendEngineLogRecord(uiLevel, uiSizeMB);
}

void MMVFlushLog(void) {
    MediaLogFlushLogToFile(MEDIA_LOG_VIDEO);
    MediaLogFlushLogToFile(MEDIA_LOG_VIDEO_TRACE);
}

int32_t MMVEnableAutoTest(uint32_t uiValue) {
    MMV_LOG_INFO("MMVEnableAutoTest(%d)", static_cast<int32_t>(uiValue));
    return MMV_RESULT_OK;
}

}  // extern "C"
