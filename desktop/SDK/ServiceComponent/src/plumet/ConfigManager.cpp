// The configuration manager's basic configuration, the terminal's version and conference state, and the user
// settings.
#include "plumet/ConfigManager.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "davocommon/LogFactory.h"
#include "plumet/Profile.h"
#include "plumet_log.h"

namespace {

// Passed to the entry trace in SetVelkaroBasicConfig as its log category.
constexpr const char* kCategory = "QorQX";

// The frame-adjust table: rows of (picture macroblocks, bandwidth, frame rate), from large pictures to small.
tagSARVO_S_AUXFRAME_ADJ_ROW g_astAuxSkipFrameDefaultTable[] = {
    {5000, 54400, 1},     {5000, 108800, 2},   {5000, 163200, 3},   {5000, 217600, 4},   {5000, 400000, 5},
    {5000, 700000, 8},    {5000, 1000000, 10}, {5000, 2000000, 15}, {5000, 2800000, 20}, {5000, 8000000, 25},
    {3000, 54400, 2},     {3000, 108800, 3},   {3000, 163200, 4},   {3000, 217600, 5},   {3000, 326400, 8},
    {3000, 450000, 10},   {3000, 700000, 15},  {3000, 900000, 20},  {3000, 1400000, 25}, {3000, 8000000, 30},
    {1500, 54400, 3},     {1500, 108800, 5},   {1500, 217600, 10},  {1500, 326400, 15},  {1500, 8000000, 30},
    {1, 54400, 5},        {1, 108800, 8},      {1, 217600, 15},     {1, 8000000, 30},
};
// The row count comes from the array itself and goes to the media library together with the
// table's address, so the two can't drift apart. The assert below pins it at 29 (10 + 10 + 5 + 4
// rows): whoever adds or drops a row must change that number on purpose. Within each picture size
// the bandwidth and the frame rate rise together, and each size ends with a row for 8000000; new
// rows have to keep that order.
constexpr uint32_t kAuxSkipFrameRows = sizeof(g_astAuxSkipFrameDefaultTable) / sizeof(g_astAuxSkipFrameDefaultTable[0]);
static_assert(kAuxSkipFrameRows == 29);

// Builds the one log line that each setting call in SetVelkaroBasicConfig leaves behind. As that
// method doesn't act on the single results, this line is where a refused setting shows.
void LogItem(const char* operation, const char* item, uint32_t ret, const std::string& extra = std::string()) {
    plumet::LogInfo(operation, std::string("[ConfigManager]kelto_sarvo_client_set_cfg[") + item +
                                   "], ret = " + std::to_string(ret) + extra);
}

// The library takes a setting as an untyped address, so the number is passed by the address of
// this parameter, which lives only until the call returns. Text and table settings go to
// kelto_sarvo_client_set_cfg directly.
uint32_t SetNumber(uint32_t id, uint32_t value) { return kelto_sarvo_client_set_cfg(id, &value); }

// One H.264 entry of the local capabilities.
void FillH264(tagSARVO_S_H264_CAP& cap, uint8_t profile, uint16_t level) {
    // Marks the slot as filled. The caller zeroes the whole capability structure first, so slots
    // that never pass through here keep 0 in this field.
    cap.is_exist = 1;
    cap.H264_profile = profile;
    cap.H264_level = level;
    cap.H264_payload = 127;
    cap.H264_frame_rate = 25;
}

// The capturing flag of the settings, set by the connection manager on the main thread.
bool Capturing() { return gProfile.capturing != 0; }

}  // namespace

// Keeps the client as a plain pointer, and the defaulted destructor leaves the client alone: it
// belongs to someone else.
CConfigManager::CConfigManager(uc::model::VKClient* client) : m_pClient(client) {}

CConfigManager::~CConfigManager() = default;

// Finds the name this computer's user is shown by: the full name of the account, else its login
// name, else an empty text when the account can't be read. SetVelkaroBasicConfig sends it as the
// client name.
std::string CConfigManager::ClientName() {
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 where the system sets no limit; 16384 bytes are the starting size then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry didn't fit, so the buffer doubles and the look-up runs again. From
    // 16384 bytes it takes six doublings to reach 1048576, where the loop gives up even if the
    // entry still doesn't fit. Any other error ends it at once. In each of these cases found stays
    // null, which the next line turns into an empty name.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found) return std::string();
    std::string full = found->pw_gecos ? found->pw_gecos : "";
    // The field may hold comma-separated parts, with the full name first: "Full Name,Room 12"
    // becomes "Full Name". Without a comma, find gives npos and substr keeps the whole text.
    full = full.substr(0, full.find(','));
    if (!full.empty()) return full;
    return found->pw_name ? found->pw_name : "";
}

// Hands the media library the terminal-independent settings one after another: local video
// capabilities, solution version, device type, frame tables, client name, timers. A call that
// fails is logged and the next one still runs, so the returned true says that the sequence was
// gone through, not that each setting was accepted.
bool CConfigManager::SetVelkaroBasicConfig() {
    const char* op = "CConfigManager::SetVelkaroBasicConfig";
    davo::util::FunctionEntryTrace trace(op, kCategory);

    // Zeroed as a whole, so that what isn't set below reaches the library as 0.
    tagSARVO_S_LOCAL_VIDEO_CAP caps{};
    caps.band_width = static_cast<uint32_t>(gProfile.bandwidth);
    caps.bH264_SVC = 0;
    caps.ucH264Num = 2;
    // H.264 levels times ten: 40 is level 4.0, enough for 1920x1080 at 30 frames a second, and 31
    // is level 3.1, which ends at 1280x720 at that rate. Claiming 4.0 on a machine that can't
    // encode 1080p would invite a picture it can't deliver.
    const uint16_t level = IsSupport1080PEncode() ? 40 : 31;
    // 100 is the High profile and 66 below is Baseline, both at the same level. They go into slots
    // 0 and 3; the slots between stay marked as absent.
    FillH264(caps.H264_cap[0], 100, level);
    FillH264(caps.H264_cap[3], 66, level);
    // strncpy writes no terminator when the text fills the field, so it gets one byte less than
    // the field has and the zeroed last byte ends the text.
    std::strncpy(caps.data_cap.version, "3.0", sizeof(caps.data_cap.version) - 1);
    caps.data_cap.width = 1680;
    caps.data_cap.height = 1050;
    caps.data_cap.frame_rate = 30;
    // The library keeps to plain function pointers here, so both callbacks have to be usable
    // without an object.
    caps.pCaptureCallBack = &CConfigManager::CaptureScreenForDataStreamCallback;
    caps.pScreenInfoCallBack = &CConfigManager::CaptureScreenInfoCallback;
    uint32_t ret = kelto_sarvo_set_local_media_caps(&caps);
    plumet::LogInfo(op, "[ConfigManager]kelto_sarvo_set_local_media_caps,[band_width = " +
                            std::to_string(caps.band_width) + "], ret = " + std::to_string(ret));

    ret = kelto_sarvo_client_set_cfg(SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, "3.0");
    LogItem(op, "SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER", ret);

    const uint32_t deviceType = g_ProductType == VK_E_PRODUCT_USB_DONGLE ? 8 : 3;
    ret = SetNumber(SARVO_D_CFG_DEVICE_TYPE, deviceType);
    LogItem(op, "SARVO_D_CFG_DEVICE_TYPE", ret, ", deviceType =" + std::to_string(deviceType));

    // One table serves both settings below. The structure is a local, but the rows it points to
    // have static storage and outlive this call.
    tagSARVO_S_AUXFRAME_ADJ_TABLE table{kAuxSkipFrameRows, g_astAuxSkipFrameDefaultTable};
    ret = kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE, &table);
    LogItem(op, "SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE", ret);
    ret = kelto_sarvo_client_set_cfg(SARVO_D_CFG_MEDIA_AUXFRAME_TABLE, &table);
    LogItem(op, "SARVO_D_CFG_MEDIA_AUXFRAME_TABLE", ret);

    ret = SetNumber(SARVO_D_CFG_MEDIA_DATA_RATIO_MODE, 0);
    LogItem(op, "SARVO_D_CFG_MIDIA_DATA_RATIO_MODE", ret);
    ret = SetNumber(SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY, 1);
    LogItem(op, "SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY", ret);

    const std::string name = ClientName();
    ret = kelto_sarvo_client_set_cfg(SARVO_D_CFG_CLIENT_NAME, name.c_str());
    LogItem(op, "SARVO_D_CFG_CLIENT_NAME", ret, ", client name : " + name);

    ret = SetNumber(SARVO_D_CFG_CONNECTION_TIMEOUT, 3000);
    LogItem(op, "SARVO_D_CFG_CONNECTION_TIMEOUT", ret);
    ret = SetNumber(SARVO_D_CFG_WEBCONTINUE_TIMER, 1000);
    LogItem(op, "SARVO_D_CFG_WEBCONTINUE_TIMER", ret);

    const uint32_t accelerate[2] = {0, 0};
    ret = kelto_sarvo_client_set_cfg(SARVO_D_CFG_DATA_HDACCELERATE, accelerate);
    LogItem(op, "SARVO_D_CFG_DATA_HDACCELERATE", ret);
    ret = SetNumber(SARVO_D_CFG_MEDIA_NETATE_MODE, 0);
    LogItem(op, "SARVO_D_CFG_MEDIA_NETATE_MODE", ret);
    return true;
}

// Called when the terminal's information arrives. The text is stored as reported, then the
// library's consent type is derived from it: an empty version gives 0, while "2.0", "3.0" or
// another non-empty text gives 1. A refused setting is only logged, and the stored version stays.
void CConfigManager::SetSolutionVersion(const std::string& version) {
    _solutionVersion.store(version);
    const uint32_t consendType = version.empty() ? 0 : 1;
    const uint32_t ret = SetNumber(SARVO_D_CFG_CONSEND_TYPE, consendType);
    plumet::LogInfo("CConfigManager::SetSolutionVersion",
                    "[ConfigManager]kelto_sarvo_client_set_cfg[SARVO_D_CFG_CONSEND_TYPE], ret = " +
                        std::to_string(ret) + ", solutionVersion =" + version +
                        ",consendType = " + std::to_string(consendType));
}

// Takes the number the terminal reported without a range check. The connection manager calls it
// before it fires its conference signal, so handlers already find the new state here.
void CConfigManager::SetConfStatue(uint32_t state) { _inConf = state; }

// The running program's copy changes first, then the value is written to the settings as its
// decimal number. The getter reads the copy and never the stored text, so both have to be changed
// together.
void CConfigManager::SetCloseButtonAction(tagCLOSE_BUTTON_ACTION action) {
    gProfile.closeButtonAction = action;
    gProfile.SaveConfgData("SYSTEM", "close-button-action", std::to_string(static_cast<int32_t>(action)));
}

tagCLOSE_BUTTON_ACTION CConfigManager::GetCloseButtonAction() {
    return static_cast<tagCLOSE_BUTTON_ACTION>(gProfile.closeButtonAction);
}

// Stored as "1" or "0"; as with the close button, the getter answers from memory.
void CConfigManager::SetIsWindowHiddenOnShare(bool hidden) {
    gProfile.hideWindowAfterShare = hidden;
    gProfile.SaveConfgData("SYSTEM", "hide-window-after-share", hidden ? "1" : "0");
}

bool CConfigManager::GetIsWindowHiddenOnShare() { return gProfile.hideWindowAfterShare; }

// The new address counts for this run even when saving fails; the result tells only whether it was
// saved. The port and unicode setters below work in the same way.
bool CConfigManager::SetYeltAddress(std::string address) {
    gProfile.yeltAddress = address;
    return gProfile.SaveConfgData("YELT", "yelt-address", address);
}

bool CConfigManager::SetYeltPort(std::string port) {
    gProfile.yeltPort = port;
    return gProfile.SaveConfgData("YELT", "yelt-port", port);
}

bool CConfigManager::SetYeltUnicode(std::string unicode) {
    gProfile.yeltUnicode = unicode;
    return gProfile.SaveConfgData("YELT", "yelt-unicode", unicode);
}

std::string CConfigManager::GetYeltAddress() { return gProfile.yeltAddress; }

std::string CConfigManager::GetYeltPort() { return gProfile.yeltPort; }

std::string CConfigManager::GetYeltUnicode() { return gProfile.yeltUnicode; }

bool CConfigManager::GetAccelerateStatus() { return needAccelerate; }

// Stores the wish in any case. Only while a share is capturing is the library also asked to
// refresh its video capabilities, after the flag has changed; otherwise there is no running
// capture to refresh and nothing is sent.
void CConfigManager::SetNeedAccelerateStatus(bool need) {
    needAccelerate = need;
    if (Capturing()) {
        const uint32_t ret = kelto_sarvo_force_refresh_video_cap();
        plumet::LogInfo("CConfigManager::SetNeedAccelerateStatus",
                        "kelto_sarvo_force_refresh_video_cap, ret = " + std::to_string(ret));
    }
}
