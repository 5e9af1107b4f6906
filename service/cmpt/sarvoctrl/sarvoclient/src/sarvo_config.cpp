// The configuration table: caller-side checks of each item, and the record the main thread keeps.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "sarvo_audio.h"
#include "sarvo_internal.h"
#include "sarvo_media.h"

namespace {

// The type codes are part of each configuration id, in bits 16 to 23, where TypeOf reads them. The
// type decides how a value is checked and whether it may be read as a 32-bit word.
constexpr uint32_t kTypeInt = 1;
constexpr uint32_t kTypeText = 2;
constexpr uint32_t kTypeRecord = 4;
constexpr uint32_t kTypeBool = 8;

// What the columns mean depends on the id's type. For an integer, min and max are the allowed
// values, both included; for a text they limit the length with its terminator; for a record only
// size counts.
struct CfgEntry {
    uint32_t id;
    uint32_t min;
    uint32_t max;
    uint32_t size;
    const char* name;
};

// The # operator takes the argument before macro expansion, so the name column holds the item's
// name for the logs and not its number.
#define CFG_ROW(id, min, max, size) {id, min, max, size, #id}
// Ids are listed with a low byte of 0, as SarvoConfigCheck clears that byte before the search. The
// size of a record is what the check reports to the caller, while SarvoConfigStore copies sizes of
// its own, so the two have to agree when a record changes.
constexpr CfgEntry g_astCfgIDTable[] = {
    CFG_ROW(SARVO_D_CFG_CLIENT_NAME, 0, 256, 0),
    CFG_ROW(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, 0, 128, 0),
    CFG_ROW(SARVO_D_CFG_DEVICE_TYPE, 0, 8, 0),
    CFG_ROW(SARVO_D_CFG_CONSEND_TYPE, 0, 1, 0),
    CFG_ROW(SARVO_D_CFG_SRV_PARAM, 0, 0, 64),
    CFG_ROW(SARVO_D_CFG_HTTP_TIME_OUT_PARAM, 0, 0, 8),
    CFG_ROW(SARVO_D_CFG_CONNECTION_TIMEOUT, 0, 0xFFFFFFFFu, 0),
    CFG_ROW(SARVO_D_CFG_WEBCONTINUE_TIMER, 0, 60000, 0),
    CFG_ROW(SARVO_D_CFG_DATA_HDACCELERATE, 0, 0, 8),
    CFG_ROW(SARVO_D_CFG_MEDIA_DATA_RATIO_MODE, 0, 65535, 0),
    CFG_ROW(SARVO_D_CFG_MEDIA_AUDIO_DEVICE, 0, 0, SARVO_AUDIO_DEVICE_SIZE),
    CFG_ROW(SARVO_D_CFG_MEDIA_NETATE_MODE, 0, 1, 0),
    CFG_ROW(SARVO_D_CFG_MEDIA_AUXFRAME_TABLE, 0, 0, sizeof(tagSARVO_S_AUXFRAME_ADJ_TABLE)),
    CFG_ROW(SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, 0, 2, 0),
    CFG_ROW(SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE, 0, 0, sizeof(tagSARVO_S_AUXFRAME_ADJ_TABLE)),
};
#undef CFG_ROW


// Indexed by the device type, 0 to 8. The upper limit of SARVO_D_CFG_DEVICE_TYPE in the table
// above and the test in SarvoConfigStore must follow when a name is added. The chosen name becomes
// the first part of the user agent.
constexpr const char* kDeviceNames[9] = {"Windows", "Android Phone", "Android Pad",    "Mac",          "iPhone",
                                         "iPad",    "Linux",         "Win_VelkaroKey", "Ma_VelkaroKey"};

// Grouped by a falling first column (5000, 3000, 1500, 1), with the second column rising inside
// each group. SarvoConfigInit changes the row at index 4 for the skip table and has the count of
// 20 written out, so adding or moving rows means changing it too.
constexpr tagSARVO_S_AUXFRAME_ADJ_ROW g_astAuxFrameDefaultSet[20] = {
    {5000, 54400, 1},  {5000, 108800, 2}, {5000, 163200, 3}, {5000, 217600, 4}, {5000, 6800000, 5},
    {3000, 54400, 2},  {3000, 108800, 3}, {3000, 163200, 4}, {3000, 217600, 5}, {3000, 326400, 8},
    {3000, 6800000, 15}, {1500, 54400, 3}, {1500, 108800, 5}, {1500, 217600, 10}, {1500, 326400, 15},
    {1500, 6800000, 30}, {1, 54400, 5},    {1, 108800, 8},    {1, 217600, 15},    {1, 6800000, 30},
};

// Null before SarvoConfigInit and after SarvoConfigUnInit; functions that need the record return
// an error or an empty result then.
SarvoGlobalCfg* g_pstSarvoGlobleCfg = nullptr;
// The record is read and written on the callers' threads (they must not wait for a main thread busy with a
// peer) and read on the client's own threads: every access is made under this lock, and readers take a copy.
std::mutex g_cfgMutex;
// The tables are replaced on a caller's thread while flow control reads them on the control channel's receive
// thread: each change publishes a new set of rows, and a reader keeps the set it took until it is done.
std::mutex g_tableMutex;
// A null pointer means that no table is set. Published rows are const: a change replaces the whole
// set and does not edit it.
std::shared_ptr<const SarvoFrameRows> g_stSarvoAuxFrameAdjParamsTable;
std::shared_ptr<const SarvoFrameRows> g_stSarvoAuxSkipFrameRateTable;

// The parameter is a reference on purpose: passed by value, the shared pointer would be copied
// before the lock is taken, while another thread may be replacing it. The returned copy keeps its
// rows alive after a later change.
std::shared_ptr<const SarvoFrameRows> Current(const std::shared_ptr<const SarvoFrameRows>& table) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return table;
}

// For an id such as 0x00020100 this gives 2, a text.
uint32_t TypeOf(uint32_t id) { return (id >> 16) & 0xFFu; }

// Compares whole ids, so the caller clears the low byte first. Null when no row matches.
const CfgEntry* FindEntry(uint32_t id) {
    for (const auto& entry : g_astCfgIDTable) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// Replaces a table with a copy of the caller's rows; a refused table leaves the previous one in place.
uint32_t sarvoConfigSetFrameAdjustParamTable(std::shared_ptr<const SarvoFrameRows>* pstDst,
                                             const tagSARVO_S_AUXFRAME_ADJ_TABLE* pstSrc, bool logRows) {
    if (pstSrc == nullptr || pstSrc->pstTableParamsSet == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Invalid param, pstSrc->pstTableParamsSet NULL !");
        return SARVO_ERR_INVALID_PARAM;
    }
    // An empty table is refused as well, so a table that has been set holds at least one row.
    if (pstSrc->uiTableRowNum == 0 || pstSrc->uiTableRowNum > SARVO_FRAME_TABLE_MAX_ROWS) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Invalid param, pstSrc->uiTableRowNum is %u, can not large than %u",
                       pstSrc->uiTableRowNum, SARVO_FRAME_TABLE_MAX_ROWS);
        return SARVO_ERR_INVALID_PARAM;
    }
    std::shared_ptr<const SarvoFrameRows> fresh;
    try {
        // Copying and allocating are done before the lock, so readers wait only for the swap, and
        // running out of memory leaves the current table untouched.
        fresh = std::make_shared<const SarvoFrameRows>(pstSrc->pstTableParamsSet,
                                                       pstSrc->pstTableParamsSet + pstSrc->uiTableRowNum);
    } catch (const std::bad_alloc&) {
        return SARVO_ERR_NO_MEMORY;
    }
    const SarvoFrameRows& rows = *fresh;
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        // After the swap fresh holds the previous rows. They are released when the function
        // returns, outside the lock, or later when the last reader lets go of them.
        pstDst->swap(fresh);
    }
    if (logRows) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "frame table size:%u", static_cast<uint32_t>(rows.size()));
        for (uint32_t i = 0; i < rows.size(); ++i) {
            SARVO_LOG_DATA(SARVO_LOG_INF, "row:%u, uiPicMBs:%u, uiBandWidth:%u, uiFrameRate:%u", i, rows[i].uiPicMBs,
                           rows[i].uiBandWidth, rows[i].uiFrameRate);
        }
    }
    return SARVO_OK;
}

void FreeTable(std::shared_ptr<const SarvoFrameRows>* table) {
    // Declared before the lock, so it is destroyed after it: the rows are released once the mutex
    // is free again. A reader that still holds them keeps them.
    std::shared_ptr<const SarvoFrameRows> gone;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    table->swap(gone);
}

// Always terminates and cuts what does not fit: with size 8, a text of 10 characters keeps its
// first 7. The source must be terminated.
void CopyText(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src); }

}  // namespace

// Checks a value without changing any state, and reports in pulDataLen how many bytes belong to
// it, so that a caller can copy exactly that much. On a refusal pulDataLen is left as it was.
uint32_t SarvoConfigCheck(uint32_t cfgId, const void* pValue, uint32_t* pulDataLen) {
    if (pValue == nullptr || pulDataLen == nullptr) return SARVO_ERR_INVALID_PARAM;
    // The low byte is ignored here, so an id that differs from a table row only in that byte
    // passes with the row's limits.
    const CfgEntry* entry = FindEntry(cfgId & 0xFFFFFF00u);
    if (entry == nullptr) {
        SARVO_LOG_API(SARVO_LOG_ERR, "CFG ID TABLE Not Found id 0x%x.", cfgId);
        return SARVO_ERR_INVALID_PARAM;
    }
    switch (TypeOf(entry->id)) {
        case kTypeInt: {
            uint32_t value;
            // Copied bytewise, so the caller's pointer need not be aligned, but it must give
            // access to 4 bytes.
            std::memcpy(&value, pValue, sizeof(value));
            if (value < entry->min || value > entry->max) {
                SARVO_LOG_API(SARVO_LOG_ERR, "config %s(0x%08x) int value invalid (%u)[%u,%u].", entry->name, cfgId,
                              value, entry->min, entry->max);
                return SARVO_ERR_INVALID_PARAM;
            }
            SARVO_LOG_API(SARVO_LOG_INF, "SetConfig %s(0x%08x) value is %u.", entry->name, cfgId, value);
            *pulDataLen = sizeof(value);
            return SARVO_OK;
        }
        case kTypeText: {
            // Never read past the largest text the item accepts.
            const char* text = static_cast<const char*>(pValue);
            size_t len = strnlen(text, entry->max);
            // The terminator counts. With a maximum of 256, a text of 255 characters passes as
            // 256, while a longer one stops strnlen at 256 and is refused as 257.
            if (len + 1 < entry->min || len + 1 > entry->max) {
                SARVO_LOG_API(SARVO_LOG_ERR, "config %s(0x%08x) string value invalid length(%zu)[%u,%u].",
                              entry->name, cfgId, len + 1, entry->min, entry->max);
                return SARVO_ERR_INVALID_PARAM;
            }
            // Printing with %s relies on the test above: a length within the maximum means the
            // terminator was found.
            SARVO_LOG_API(SARVO_LOG_INF, "SetConfig %s(0x%08x) value is %s.", entry->name, cfgId, text);
            *pulDataLen = static_cast<uint32_t>(len + 1);
            return SARVO_OK;
        }
        case kTypeBool: {
            uint32_t value;
            std::memcpy(&value, pValue, sizeof(value));
            if (value > 1) {
                SARVO_LOG_API(SARVO_LOG_ERR, "config %s(0x%08x) bool value invalid (%u)[true,false].", entry->name,
                              cfgId, value);
                return SARVO_ERR_INVALID_PARAM;
            }
            SARVO_LOG_API(SARVO_LOG_INF, "SetConfig %s(0x%08x) value is %s.", entry->name, cfgId,
                          value != 0 ? "true" : "false");
            *pulDataLen = sizeof(value);
            return SARVO_OK;
        }
        // A record's content is not looked at; the caller must supply as many bytes as the row's
        // size. For the two frame tables that is the small structure with the count and the
        // pointer, not the rows themselves.
        default:
            SARVO_LOG_API(SARVO_LOG_INF, "SetConfig %s(0x%08x) record of %u bytes.", entry->name, cfgId,
                          entry->size);
            *pulDataLen = entry->size;
            return SARVO_OK;
    }
}

uint32_t SarvoConfigInit() {
    // A second call starts afresh: settings made since the first are dropped and the defaults
    // return.
    if (g_pstSarvoGlobleCfg != nullptr) SarvoConfigUnInit();
    // Zeroed memory stands for the defaults not written below: device type 0, and an empty version
    // and device name. The record is allocated with calloc, copied by assignment and released with
    // free, so its members must stay plain data.
    auto* cfg = static_cast<SarvoGlobalCfg*>(std::calloc(1, sizeof(SarvoGlobalCfg)));
    if (cfg == nullptr) return SARVO_ERR_NO_MEMORY;
    CopyText(cfg->acSarvoCltName, SARVO_CLIENT_NAME_LEN, "appclient default");
    cfg->uiConnectionTimeOut = 9000;
    cfg->uiWebContinueTimer = 1000;
    CopyText(cfg->stSrv.acService, SARVO_SRV_NAME_LEN, "https");
    CopyText(cfg->stSrv.acProtocol, SARVO_SRV_NAME_LEN, "tcp");
    cfg->stHttpTimeOut = {3, 5};
    {
        // Published only when filled, so a reader sees either no record or one with all its
        // defaults.
        std::lock_guard<std::mutex> lock(g_cfgMutex);
        g_pstSarvoGlobleCfg = cfg;
    }

    // A local copy, because the defaults are const, the table structure takes a writable pointer
    // and one row is changed below. Each call that sets a table copies the rows, so the array may
    // go when the function ends.
    tagSARVO_S_AUXFRAME_ADJ_ROW rows[20];
    std::memcpy(rows, g_astAuxFrameDefaultSet, sizeof(rows));
    tagSARVO_S_AUXFRAME_ADJ_TABLE table{20, rows};
    // A failure here is only logged. The record is still usable, and the getter for this table
    // returns whatever was set before, or null.
    if (sarvoConfigSetFrameAdjustParamTable(&g_stSarvoAuxFrameAdjParamsTable, &table, false) != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "set sarvoConfigSetFrameAdjustParamTable fail");
    }
    // Only the skip table gets this change: the row {5000, 6800000, 5} has its frame rate raised
    // from 5 to 15. The first table already owns its copy and keeps 5.
    rows[4].uiFrameRate = 15;
    if (sarvoConfigSetFrameAdjustParamTable(&g_stSarvoAuxSkipFrameRateTable, &table, false) != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "set sarvoConfigSetFrameAdjustParamTable fail");
    }
    return SARVO_OK;
}

// Takes the record out of use under the lock and frees it afterwards. Readers use the record only
// while holding g_cfgMutex or work on a copy, so none still points to it once the pointer is null.
void SarvoConfigUnInit() {
    SarvoGlobalCfg* cfg = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_cfgMutex);
        cfg = g_pstSarvoGlobleCfg;
        g_pstSarvoGlobleCfg = nullptr;
    }
    std::free(cfg);
    FreeTable(&g_stSarvoAuxFrameAdjParamsTable);
    FreeTable(&g_stSarvoAuxSkipFrameRateTable);
}

// Writes one item into the record and reports through handOn whether the value must also go to
// SarvoConfigHandOn. It does not repeat the range and length checks, so the value should have
// passed SarvoConfigCheck first: a text must be terminated and a record complete.
uint32_t SarvoConfigStore(uint32_t cfgId, const void* pValue, bool* handOn) {
    if (handOn != nullptr) *handOn = false;
    if (pValue == nullptr) return SARVO_ERR_INVALID_PARAM;
    uint32_t value = 0;
    // Only integers and booleans are read as a word. A text can be shorter than 4 bytes, and this
    // read would then go past its end.
    if (TypeOf(cfgId) == kTypeInt || TypeOf(cfgId) == kTypeBool) std::memcpy(&value, pValue, sizeof(value));
    bool handed = false;
    {
        std::lock_guard<std::mutex> lock(g_cfgMutex);
        SarvoGlobalCfg* cfg = g_pstSarvoGlobleCfg;
        if (cfg == nullptr) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "config 0x%08x not set: no configuration record", cfgId);
            return SARVO_ERR;
        }
        // Whole ids are matched here: an id with a low byte set passed the caller's check but stores nothing.
        switch (cfgId) {
            case SARVO_D_CFG_CLIENT_NAME:
                CopyText(cfg->acSarvoCltName, SARVO_CLIENT_NAME_LEN, static_cast<const char*>(pValue));
                break;
            case SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER:
                CopyText(cfg->acSarvoCltVersion, SARVO_CLIENT_VERSION_LEN, static_cast<const char*>(pValue));
                break;
            case SARVO_D_CFG_DEVICE_TYPE:
                // Keeps the index within the nine names. The number and its name are changed
                // together under the lock, so a reader never gets one without the other.
                if (value < 9) {
                    cfg->uiDeviceType = value;
                    CopyText(cfg->acDeviceTypeName, SARVO_DEVICE_NAME_LEN, kDeviceNames[value]);
                    handed = true;
                }
                break;
            case SARVO_D_CFG_CONSEND_TYPE: cfg->uiConSendType = value; break;
            case SARVO_D_CFG_SRV_PARAM: {
                const auto* srv = static_cast<const SarvoSrvParam*>(pValue);
                // Each name is kept terminated whatever the caller sent.
                std::memcpy(&cfg->stSrv, srv, sizeof(SarvoSrvParam));
                cfg->stSrv.acService[SARVO_SRV_NAME_LEN - 1] = '\0';
                cfg->stSrv.acProtocol[SARVO_SRV_NAME_LEN - 1] = '\0';
                break;
            }
            case SARVO_D_CFG_HTTP_TIME_OUT_PARAM: std::memcpy(&cfg->stHttpTimeOut, pValue, 8); break;
            case SARVO_D_CFG_CONNECTION_TIMEOUT: cfg->uiConnectionTimeOut = value; break;
            case SARVO_D_CFG_WEBCONTINUE_TIMER: cfg->uiWebContinueTimer = value; break;
            case SARVO_D_CFG_DATA_HDACCELERATE:
                std::memcpy(cfg->aucHdAccelerate, pValue, 8);
                handed = true;
                break;
            // Accepted, but there is no field for it, so SarvoConfigGetCfgParams answers
            // SARVO_ERR.
            case SARVO_D_CFG_MEDIA_DATA_RATIO_MODE: break;
            case SARVO_D_CFG_MEDIA_AUDIO_DEVICE: {
                // The device type is the record's first word.
                uint32_t deviceType;
                std::memcpy(&deviceType, pValue, sizeof(deviceType));
                // The record has two slots, for types 0 and 1, and the type is the index. Another
                // type is logged and neither stored nor handed on, though the call still returns
                // SARVO_OK.
                if (deviceType > 1) {
                    SARVO_LOG_DATA(SARVO_LOG_WAR, "unsupport device type:%u", deviceType);
                    break;
                }
                std::memcpy(cfg->aucAudioDevice[deviceType], pValue, SARVO_AUDIO_DEVICE_SIZE);
                handed = true;
                break;
            }
            // Not kept in the record; the value only reaches the media service through
            // SarvoConfigHandOn.
            case SARVO_D_CFG_MEDIA_NETATE_MODE: handed = true; break;
            case SARVO_D_CFG_MEDIA_AUXFRAME_TABLE:
            case SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE: break;  // published below, outside this lock
            case SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY:
                cfg->uiEncQuality = value;
                handed = true;
                break;
            default: SARVO_LOG_DATA(SARVO_LOG_WAR, "config 0x%08x matches no item; nothing stored", cfgId); break;
        }
    }
    // The caller's rows are copied now: the table it points to need not outlive the call.
    if (cfgId == SARVO_D_CFG_MEDIA_AUXFRAME_TABLE || cfgId == SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE) {
        sarvoConfigSetFrameAdjustParamTable(cfgId == SARVO_D_CFG_MEDIA_AUXFRAME_TABLE ? &g_stSarvoAuxFrameAdjParamsTable
                                                                                    : &g_stSarvoAuxSkipFrameRateTable,
                                            static_cast<const tagSARVO_S_AUXFRAME_ADJ_TABLE*>(pValue), true);
    }
    if (handOn != nullptr) *handOn = handed;
    return SARVO_OK;
}

// Passes a stored value to the media and audio code. It runs without g_cfgMutex, so a slow call
// there does not hold up threads that read the configuration. The ids handled here have to match
// those for which SarvoConfigStore sets handed: one missing here falls to the default and goes
// nowhere.
void SarvoConfigHandOn(uint32_t cfgId, const void* pValue) {
    if (pValue == nullptr) return;
    uint32_t value = 0;
    if (TypeOf(cfgId) == kTypeInt || TypeOf(cfgId) == kTypeBool) std::memcpy(&value, pValue, sizeof(value));
    switch (cfgId) {
        case SARVO_D_CFG_DEVICE_TYPE: SarvoCM_SetDeviceType(value); break;
        case SARVO_D_CFG_DATA_HDACCELERATE: SarvoCM_SetAuxHDAccelerate(static_cast<const uint8_t*>(pValue)); break;
        case SARVO_D_CFG_MEDIA_AUDIO_DEVICE: {
            // The copy gives the callee a properly aligned structure even when the caller's bytes
            // are not.
            tagSARVO_S_AUDIO_DEVICE device;
            std::memcpy(&device, pValue, sizeof device);
            SarvoAudioDeviceSetting(&device);
            break;
        }
        case SARVO_D_CFG_MEDIA_NETATE_MODE: SarvoCM_EnableNetAte(value); break;
        case SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY: SarvoCM_SetDataEncQuality(value); break;
        default: break;
    }
}

// Stores first and hands on second, so a value that could not be stored is not applied either. The
// caller's value is read in both steps and must stay unchanged until the return.
uint32_t SarvoConfigSetCfgParams(uint32_t cfgId, const void* pValue) {
    bool handOn = false;
    const uint32_t ret = SarvoConfigStore(cfgId, pValue, &handOn);
    if (ret == SARVO_OK && handOn) SarvoConfigHandOn(cfgId, pValue);
    return ret;
}

// Copies one item into the caller's buffer. The length is not reported, so the caller must know
// the item's size; a buffer that is too small gets SARVO_ERR and is left unchanged.
uint32_t SarvoConfigGetCfgParams(uint32_t cfgId, void* pBuf, uint32_t ulBufSize) {
    if (pBuf == nullptr || ulBufSize == 0) return SARVO_ERR_INVALID_PARAM;
    // Held to the end, because src points into the record until the final copy. The frame table
    // cases take g_tableMutex inside it, so no code may take the two in the opposite order, or two
    // threads could block each other.
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    const SarvoGlobalCfg* cfg = g_pstSarvoGlobleCfg;
    if (cfg == nullptr) return SARVO_ERR;
    const void* src = nullptr;
    size_t len = 0;
    // Declared outside the switch because src may point to it at the final copy. Left zeroed, it
    // tells the caller that no table is set: no rows and a null pointer.
    tagSARVO_S_AUXFRAME_ADJ_TABLE table{};
    switch (cfgId) {
        // The terminator is part of the length: the default name has 17 characters and needs a
        // buffer of 18.
        case SARVO_D_CFG_CLIENT_NAME: src = cfg->acSarvoCltName; len = std::strlen(cfg->acSarvoCltName) + 1; break;
        case SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER:
            src = cfg->acSarvoCltVersion;
            len = std::strlen(cfg->acSarvoCltVersion) + 1;
            break;
        case SARVO_D_CFG_DEVICE_TYPE: src = &cfg->uiDeviceType; len = 4; break;
        case SARVO_D_CFG_CONSEND_TYPE: src = &cfg->uiConSendType; len = 4; break;
        case SARVO_D_CFG_SRV_PARAM: src = &cfg->stSrv; len = sizeof(cfg->stSrv); break;
        case SARVO_D_CFG_HTTP_TIME_OUT_PARAM: src = &cfg->stHttpTimeOut; len = sizeof(cfg->stHttpTimeOut); break;
        case SARVO_D_CFG_CONNECTION_TIMEOUT: src = &cfg->uiConnectionTimeOut; len = 4; break;
        case SARVO_D_CFG_WEBCONTINUE_TIMER: src = &cfg->uiWebContinueTimer; len = 4; break;
        case SARVO_D_CFG_DATA_HDACCELERATE: src = cfg->aucHdAccelerate; len = 8; break;
        case SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY: src = &cfg->uiEncQuality; len = 4; break;
        case SARVO_D_CFG_MEDIA_AUXFRAME_TABLE:
        case SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE:
            // The rows stay the client's; the caller gets the count and a pointer valid until the next change.
            if (auto rows = Current(cfgId == SARVO_D_CFG_MEDIA_AUXFRAME_TABLE ? g_stSarvoAuxFrameAdjParamsTable
                                                                              : g_stSarvoAuxSkipFrameRateTable)) {
                table.uiTableRowNum = static_cast<uint32_t>(rows->size());
                table.pstTableParamsSet = const_cast<tagSARVO_S_AUXFRAME_ADJ_ROW*>(rows->data());
            }
            src = &table;
            len = sizeof(table);
            break;
        case SARVO_D_CFG_MEDIA_AUDIO_DEVICE:
            // Slot by the device type the caller puts in the buffer's first word.
            if (ulBufSize >= SARVO_AUDIO_DEVICE_SIZE) {
                uint32_t slot;
                std::memcpy(&slot, pBuf, sizeof(slot));
                if (slot > 1) return SARVO_ERR_INVALID_PARAM;
                src = cfg->aucAudioDevice[slot];
            }
            // When the buffer was too small for a record, src is still null here and the test
            // below answers SARVO_ERR without reading a slot number.
            len = SARVO_AUDIO_DEVICE_SIZE;
            break;
        case SARVO_D_CFG_MEDIA_DATA_RATIO_MODE:
        case SARVO_D_CFG_MEDIA_NETATE_MODE: return SARVO_ERR;  // handed on, never stored
        default: return SARVO_ERR_INVALID_PARAM;
    }
    if (src == nullptr || len > ulBufSize) return SARVO_ERR;
    std::memcpy(pBuf, src, len);
    return SARVO_OK;
}

// Copies the whole record under the lock, so the fields belong together and the copy stays valid
// after a change or SarvoConfigUnInit. The optional is empty when there is no record.
std::optional<SarvoGlobalCfg> SarvoConfigCopy() {
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    if (g_pstSarvoGlobleCfg == nullptr) return std::nullopt;
    return *g_pstSarvoGlobleCfg;
}

// Tells the state at the moment of the call only. Code that goes on to use the values should take
// SarvoConfigCopy, which makes the test and the copy under one lock.
bool SarvoConfigPresent() {
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    return g_pstSarvoGlobleCfg != nullptr;
}

uint32_t SarvoConfigGetUserAgent(char* pcBuf, uint32_t ulSize) {
    if (pcBuf == nullptr || ulSize == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "invalid param %p", static_cast<void*>(pcBuf));
        return SARVO_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    const SarvoGlobalCfg* cfg = g_pstSarvoGlobleCfg;
    if (cfg == nullptr) {
        // Leaves an empty text, so a caller that ignores the result still has a terminated string.
        pcBuf[0] = '\0';
        return SARVO_ERR;
    }
    // Device type 6 with version "1.0" gives "Linux/1.0". Until both items are set their parts are
    // empty and the result is "/". A text too long for the buffer is cut, and the call still
    // returns SARVO_OK.
    std::snprintf(pcBuf, ulSize, "%s/%s", cfg->acDeviceTypeName, cfg->acSarvoCltVersion);
    return SARVO_OK;
}

// The caller should keep the returned pointer for as long as it reads the rows, as that is what
// holds them when a new table is set meanwhile. It is null when no table is set.
std::shared_ptr<const SarvoFrameRows> SarvoConfigGetFrameAdjustTable() {
    return Current(g_stSarvoAuxFrameAdjParamsTable);
}

// Follows the same rules as the getter above. The two tables are replaced separately, so sets
// fetched one after the other need not stem from the same change.
std::shared_ptr<const SarvoFrameRows> SarvoConfigGetSkipFrameAdjustTable() {
    return Current(g_stSarvoAuxSkipFrameRateTable);
}
