// Camera capability choice: the capability of one camera that best fits a wanted size and frame rate, by eight
// classes (larger/smaller size, enough/lower rate, same/other aspect) and area and rate tie-breaks.
#include "mmv_internal.h"

namespace {

// Reads the camera's list from the engine once, sorts each usable entry into one of eight classes
// and keeps only the best entry per class, so nothing is stored or sorted. The class order for
// clarity or fluency then decides which filled class wins. The caller's record serves as the
// scratch buffer for the scan, so the winner is read again by its index at the end.
constexpr uint32_t kMaxCaps = 60;
constexpr uint32_t kMinWidth = 96, kMaxWidth = 1920;
constexpr uint32_t kMinHeight = 96, kMaxHeight = 1200;
// Faster entries rank as 60, so 120 and 60 fps of one size tie and the first listed stays.
constexpr uint32_t kMaxRankedRate = 60;
// Applied after the choice only: a 60 fps entry can win and is then handed out as 30.
constexpr uint32_t kMaxHandedRate = 30;
constexpr uint32_t kMinWantedRate = 5;

// Class index: bit 2 smaller size, bit 1 lower rate, bit 0 other aspect.
enum : uint32_t { kSmaller = 4, kLower = 2, kOther = 1 };

// Class indices in the order they are tried: clarity keeps the size and gives up rate first, fluency the reverse.
constexpr uint32_t kClarityOrder[8] = {0, kOther, kLower, kLower | kOther,
                                       kSmaller, kSmaller | kOther, kSmaller | kLower, kSmaller | kLower | kOther};
// For a wanted 1280x720 at 30, a camera offering 1280x720 at 10 (class 2) and 640x360 at 30 (class
// 4) gives the first under clarity and the second under fluency.
constexpr uint32_t kFluencyOrder[8] = {0, kOther, kSmaller, kSmaller | kOther,
                                       kLower, kLower | kOther, kSmaller | kLower, kSmaller | kLower | kOther};

// The index is the engine's list position, needed to read the entry again; rate is the value after
// the ranking limit.
struct Best {
    bool set = false;
    uint32_t index = 0, area = 0, rate = 0;
};

// True when a capability of area and rate beats the class's best so far (ties keep the first listed).
bool Better(uint32_t klass, const Best& best, uint32_t area, uint32_t rate) {
    if (!best.set) return true;
    // Large enough sizes compete for the least excess, too small ones for the least shortfall: for
    // 1280x720, 1600x900 beats 1920x1080, and 640x360 beats 320x180.
    if (area != best.area) return (klass & kSmaller) ? area > best.area : area < best.area;
    // With equal areas, the rate nearest the wanted one wins: for 15 fps, 30 beats 60.
    return (klass & kLower) ? rate > best.rate : rate < best.rate;
}

}  // namespace

// Returns 1 with the record filled, or 0; after a 0 the record may hold any scanned entry.
uint32_t GetCaptureCapability(uint32_t uiCaptureId, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFrameRate,
                              uint32_t bClarity, VIMO_V_CAMERA_CAPABILITY* pstCapability) {
    MMV_LOG_INFO("[input]ID:%u,%u x %u @ %ufps", uiCaptureId, uiWidth, uiHeight, uiFrameRate);
    if (pstCapability == nullptr) {
        MMV_LOG_ERR("err>input is null");
        return 0;
    }
    uint32_t cameras = 0;
    int32_t ret = VIMO_V_Engine_GetCameraCount(&cameras);
    if (ret != 0 || cameras == 0) {
        MMV_LOG_ERR("VIMO_V_Engine_GetCameraCount fail! ret(%d)", ret);
        return 0;
    }
    if (uiCaptureId >= cameras) {
        MMV_LOG_ERR("err>input param error, capture ID:%d", static_cast<int>(uiCaptureId));
        return 0;
    }
    if (uiFrameRate < kMinWantedRate) uiFrameRate = kMinWantedRate;

    tagMMVENGINECAMERA camera{};
    ret = VIMO_V_Engine_EnumCamera(uiCaptureId, &camera);
    if (ret != 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_EnumCamera:ret(%d)", ret);
        return 0;
    }
    uint32_t count = 0;
    ret = VIMO_V_Engine_GetCapabilityCount(&camera, &count);
    if (ret != 0 || count == 0) {
        MMV_LOG_ERR("err>VIMO_V_Engine_GetCapabilityCount:ret(%d), count:%d", ret, static_cast<int>(count));
        return 0;
    }
    MMV_LOG_INFO("VIMO_V_Engine_GetCapabilityCount: ret(%d), count:%u", ret, count);
    if (count > kMaxCaps) {
        MMV_LOG_ERR("err>camera caps num change:%d to %d", static_cast<int>(count), static_cast<int>(kMaxCaps));
        count = kMaxCaps;
    }

    Best best[8];
    for (uint32_t i = 0; i < count; ++i) {
        ret = VIMO_V_Engine_EnumCapability(&camera, i, pstCapability);
        // A failed read is tested first, so the rate left over from the previous entry is not
        // judged.
        if (ret != 0 || pstCapability->uiFrameRate <= 4) {
            MMV_LOG_ERR("err>VIMO_V_Engine_EnumCapability:ret(%d)", ret);
            continue;
        }
        // A reference into the caller's record, so the rate limit applied below also shows through
        // c.
        const VIMO_V_CAMERA_CAPABILITY& c = *pstCapability;
        MMV_LOG_INFO("%dx%d @ %dfps,codec type:%d", static_cast<int>(c.uiWidth), static_cast<int>(c.uiHeight),
                     static_cast<int>(c.uiFrameRate), static_cast<int>(c.uiType));
        if (c.uiWidth < kMinWidth || c.uiWidth > kMaxWidth || c.uiHeight < kMinHeight || c.uiHeight > kMaxHeight) {
            MMV_LOG_ERR("err>wrong params");
            continue;
        }
        if (pstCapability->uiFrameRate > kMaxRankedRate) pstCapability->uiFrameRate = kMaxRankedRate;
        const uint32_t area = c.uiWidth * c.uiHeight;
        uint32_t klass = 0;
        // One short side is enough: 1920x600 counts as smaller than 1280x720 despite its larger
        // area.
        if (c.uiWidth < uiWidth || c.uiHeight < uiHeight) klass |= kSmaller;
        if (c.uiFrameRate < uiFrameRate) klass |= kLower;
        // Cross products compare the aspect exactly, without division: 1366x768 against 1280x720
        // gives 983040 and 983520, so it counts as another aspect.
        if (c.uiHeight * uiWidth != c.uiWidth * uiHeight) klass |= kOther;  // unsigned products, wrapping
        if (Better(klass, best[klass], area, c.uiFrameRate)) best[klass] = {true, i, area, c.uiFrameRate};
    }

    if (bClarity == 0) MMV_LOG_INFO("change quality to affluent");
    const uint32_t* order = bClarity != 0 ? kClarityOrder : kFluencyOrder;
    const Best* chosen = nullptr;
    for (uint32_t position = 0; position < 8; ++position) {
        if (best[order[position]].set) {
            chosen = &best[order[position]];
            MMV_LOG_INFO("found capability from VIMO, index class:%u", position + 1);
            break;
        }
    }
    if (chosen == nullptr) {
        MMV_LOG_ERR("err to find capability from capability list");
        return 0;
    }
    // The record still holds the last entry scanned, and Best lacks fields such as the codec type.
    ret = VIMO_V_Engine_EnumCapability(&camera, chosen->index, pstCapability);
    if (ret == 0) {
        MMV_LOG_INFO("VIMO_V_Engine_EnumCapability ok");
    } else {
        MMV_LOG_ERR("err>VIMO_V_Engine_EnumCapability:ret(%d)", ret);
    }
    if (pstCapability->uiFrameRate > kMaxHandedRate) pstCapability->uiFrameRate = kMaxHandedRate;
    MMV_LOG_INFO("[output]%u x %u @ %ufps, type:%u", pstCapability->uiWidth, pstCapability->uiHeight,
                 pstCapability->uiFrameRate, pstCapability->uiType);
    return 1;
}
