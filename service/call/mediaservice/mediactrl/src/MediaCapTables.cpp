// Video format and level tables of the capability comparison, and the exported access to them. Stateless; the
// values are this system's own (several H.264 limits differ from the published ones on purpose).
#include "MediaCapCmp.h"

namespace {

struct Resolution {
    uint32_t id;
    uint32_t width;
    uint32_t height;
};

// Searched by id from the first row, in this stored order.
const Resolution kResolutions[] = {
    {0, 128, 96},     {4, 352, 288},     {20, 704, 576},    {31, 1280, 720},   {26, 1024, 576},   {28, 1024, 768},
    {44, 1280, 1024}, {57, 1920, 1080},  {79, 4096, 2160},  {1, 176, 144},     {2, 352, 240},     {3, 400, 240},
    {5, 512, 288},    {6, 480, 320},     {7, 352, 480},     {8, 352, 576},     {9, 640, 360},     {10, 672, 384},
    {11, 576, 448},   {12, 512, 512},    {13, 720, 400},    {14, 640, 480},    {15, 704, 480},    {16, 768, 448},
    {17, 720, 480},   {18, 704, 480},    {19, 800, 480},    {21, 848, 480},    {22, 720, 576},    {23, 704, 576},
    {24, 800, 600},   {25, 1024, 576},   {27, 1280, 600},   {29, 1152, 720},   {30, 1152, 768},   {32, 1120, 834},
    {33, 1280, 768},  {34, 1152, 864},   {35, 1280, 800},   {36, 1152, 900},   {37, 1360, 768},   {38, 1024, 1024},
    {39, 1366, 768},  {40, 1280, 854},   {41, 1280, 960},   {42, 1600, 768},   {43, 1440, 900},   {45, 1440, 960},
    {46, 1600, 900},  {47, 1392, 1050},  {48, 1400, 1050},  {49, 1400, 1080},  {50, 1408, 1152},  {51, 1600, 1024},
    {52, 2048, 858},  {53, 1680, 1050},  {54, 1920, 960},   {55, 1200, 1600},  {56, 1600, 1200},  {58, 1920, 1080},
    {59, 1998, 1080}, {60, 1920, 1200},  {61, 2048, 1152},  {62, 1792, 1344},  {63, 1828, 1332},  {64, 2048, 1236},
    {65, 1856, 1392}, {66, 1920, 1400},  {67, 1920, 1440},  {68, 2048, 1484},  {69, 2048, 1536},  {70, 2048, 1556},
    {71, 2560, 1600}, {72, 2560, 2048},  {73, 2800, 2100},  {74, 3200, 2048},  {75, 4096, 1714},  {76, 3200, 2400},
    {77, 3840, 2160}, {78, 3996, 2160},  {80, 3840, 2400},  {81, 3656, 2664},  {82, 4096, 3072},  {83, 4096, 3112},
    {84, 5120, 3200}, {85, 5120, 4096},  {86, 6400, 4096},  {87, 6400, 4800},  {88, 7680, 4320},  {89, 7680, 4800},
    {90, 1280, 544},  {91, 960, 720},    {92, 424, 240},    {93, 848, 480},
};
static_assert(sizeof(kResolutions) / sizeof(kResolutions[0]) == 94, "94 resolutions");

// H.263 pictures; rows 0 to 4 are the standard formats 16CIF, 4CIF, CIF, QCIF, SQCIF.
const Resolution kH263Pictures[] = {
    {10, 1408, 1152}, {11, 704, 576}, {13, 352, 288}, {16, 176, 144}, {18, 128, 96},
    {5, 352, 240},    {6, 704, 480},  {7, 640, 480},  {8, 800, 600},  {9, 1024, 768},
};

// H.265 pictures by level value.
const Resolution kH265Pictures[] = {
    {30, 128, 96},     {33, 176, 144},    {36, 320, 240},    {39, 352, 240},    {60, 352, 288},   {63, 360, 640},
    {66, 704, 576},    {90, 960, 540},    {93, 1280, 720},   {96, 1920, 1080},  {120, 2048, 1080}, {123, 2048, 1080},
    {126, 3840, 2160}, {129, 4096, 2048}, {150, 4096, 2160}, {153, 4096, 2160}, {156, 4096, 2160},
};

struct H264Limit {
    int32_t level;
    uint32_t maxMBPS;
    uint32_t maxFS;
};

const H264Limit kH264Limits[] = {
    {10, 1485, 99},    {11, 3000, 396},    {12, 6000, 396},    {13, 11880, 396},   {20, 11880, 396},
    {21, 19800, 792},  {211, 31000, 920},  {212, 38500, 1200}, {22, 54000, 1792},  {30, 54000, 1792},
    {301, 69000, 2304}, {31, 115000, 3840}, {32, 153500, 5120}, {40, 246000, 8192},
};

struct Step {
    uint32_t bound;
    uint32_t value;
};

// MaxFS above the bound gives the level; first match wins.
const Step kMaxFsLadder[] = {{36863, 51}, {21759, 50}, {8703, 42}, {7935, 40}, {5119, 32},
                             {3583, 31},  {2303, 301}, {1535, 22}, {1199, 212}, {919, 211}};

// MaxLumaPs up to the bound gives the level value; first match wins.
const Step kLumaLadder[] = {{36863, 30},   {81919, 33},   {98303, 36},    {122879, 39},  {245759, 60},
                            {405503, 63},  {552959, 66},  {983039, 90},   {2088959, 93}, {2228223, 96},
                            {8355839, 120}, {8388607, 126}, {8912895, 129}};

struct LumaLimit {
    int32_t level;
    uint32_t maxLumaPs;
};

const LumaLimit kLumaLimits[] = {{30, 16384},    {33, 36864},    {36, 81920},    {39, 98304},    {60, 122880},
                                 {63, 245760},   {66, 405504},   {90, 552960},   {96, 2088960},  {120, 2228224},
                                 {123, 2228224}, {126, 8355840}, {129, 8388608}, {150, 8912896}, {153, 8912896},
                                 {156, 8912896}};
constexpr uint32_t kDefaultLumaPs = 983040;

template <size_t N>
const Resolution* FindRow(const Resolution (&table)[N], uint32_t id) {
    for (const Resolution& row : table) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

const H264Limit* FindH264Limit(int32_t level) {
    for (const H264Limit& l : kH264Limits) {
        if (l.level == level) return &l;
    }
    return nullptr;
}

} // namespace

extern "C" uint32_t MEDIAGetH264FmtByLevel(uint16_t usLevel) {
    if (usLevel < 11) return 1;
    if (usLevel <= 20) return 4;
    if (usLevel == 21) return 8;
    if (usLevel >= 22 && usLevel <= 30) return 20;
    if (usLevel == 31) return 31;
    if (usLevel == 32) return 44;
    if (usLevel >= 33 && usLevel <= 42) return 57;
    if (usLevel == 211) return 9;
    if (usLevel == 212) return 14;
    if (usLevel == 301) return 26;
    MEDIA_LOG(MEDIA_LOG_WARN, "Invalid input param (Level=%d).", usLevel);
    return 4;
}

extern "C" uint32_t MEDIAGetH264MaxPixel(uint16_t usLevel, uint32_t* pulWidth, uint32_t* pulHeight) {
    if (pulWidth == nullptr || pulHeight == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pstPixel param is null!!");
        return 1;
    }
    uint32_t id = MEDIAGetH264FmtByLevel(usLevel);
    if (id > 94) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ucH264Level param is invalid!!");
        return 1;
    }
    const Resolution* row = FindRow(kResolutions, id);
    if (row == nullptr) return 1;
    *pulWidth = row->width;
    *pulHeight = row->height;
    return 0;
}

extern "C" void MediaGetH264ParamByLevel(int16_t sLevel, uint32_t* pulMaxMBPS, uint32_t* pulMaxFS) {
    if (pulMaxMBPS == nullptr || pulMaxFS == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pnCustomMaxFS or pnCustomMaxMBPS is null!");
        return;
    }
    const H264Limit* limit = FindH264Limit(sLevel);
    *pulMaxMBPS = limit != nullptr ? limit->maxMBPS : 0;
    *pulMaxFS = limit != nullptr ? limit->maxFS : 0;
}

extern "C" void MediaGetH264FpsByLevel(int16_t sLevel, uint32_t* pulValue) {
    if (pulValue == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pnCustomMaxFS or pnCustomMaxMBPS is null!");
        return;
    }
    const H264Limit* limit = FindH264Limit(sLevel);
    *pulValue = limit != nullptr ? limit->maxFS : 0;
}

// The level of the custom frame-size ladder, or 0 when the MaxFS reaches none.
uint16_t MediaLevelOfMaxFS(uint32_t ulMaxFS) {
    for (const Step& s : kMaxFsLadder) {
        if (ulMaxFS > s.bound) return static_cast<uint16_t>(s.value);
    }
    return 0;
}

extern "C" uint16_t MEDIADoGetH264LevelByParam(uint16_t usLevel, uint32_t ulCustom, uint32_t ulMaxFS) {
    if (ulCustom == 0) return usLevel;
    // Compared as numbers, not ranked: 301 replaces 31 although it ranks below it.
    uint16_t ladder = MediaLevelOfMaxFS(ulMaxFS);
    return ladder > usLevel ? ladder : usLevel;
}

extern "C" void MediaGetH264ParamByFrameRate(uint8_t ucFrameRate, uint32_t ulMaxFS, uint32_t* pulMaxMBPS) {
    if (ucFrameRate == 0 || ulMaxFS == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "usH264CustomMaxFS or ucH264FrameRate is invalid!");
        return;
    }
    if (ucFrameRate > 70 || pulMaxMBPS == nullptr) return;
    *pulMaxMBPS = ucFrameRate * ulMaxFS;
}

// Levels up to 210 are scaled by 10 so that the custom levels fall between the standard ones.
uint32_t MediaRankH264Level(uint16_t usLevel) { return usLevel <= 210 ? usLevel * 10u : usLevel; }

extern "C" uint32_t MEDIADoCompH264Level(uint16_t usLevelA, uint16_t usLevelB) {
    return MediaRankH264Level(usLevelA) < MediaRankH264Level(usLevelB) ? 1 : 0;
}

extern "C" uint32_t MEDIA_Divider(uint32_t ulDividend, uint32_t ulDivisor) {
    if (ulDivisor == 0) return 0;
    uint32_t q = ulDividend / ulDivisor;
    uint32_t r = ulDividend % ulDivisor;
    return q + static_cast<uint32_t>((2ull * r) / ulDivisor);
}

extern "C" uint8_t MEDIA_CalcH264FrameRate(uint32_t ulDividend, uint32_t ulDivisor) {
    return static_cast<uint8_t>(MEDIA_Divider(ulDividend, ulDivisor) & 0xFF);
}

uint8_t MediaCommonH264FrameRate(uint16_t usLevelA, uint32_t ulRateA, uint16_t usLevelB, uint32_t ulRateB) {
    uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (MEDIAGetH264MaxPixel(usLevelA, &wa, &ha) != 0) wa = ha = 0;
    if (MEDIAGetH264MaxPixel(usLevelB, &wb, &hb) != 0) wb = hb = 0;
    uint32_t pixelsA = ulRateA * wa * ha;
    uint32_t pixelsB = ulRateB * wb * hb;
    uint32_t smaller = pixelsA < pixelsB ? pixelsA : pixelsB;
    uint32_t w = wa < wb ? wa : wb;
    uint32_t h = ha < hb ? ha : hb;
    return MEDIA_CalcH264FrameRate(smaller, w * h);
}

extern "C" uint8_t MediaCmpH264FrameRate(uint16_t usLevelA, uint8_t ucRateA, uint16_t usLevelB, uint8_t ucRateB) {
    return MediaCommonH264FrameRate(usLevelA, ucRateA, usLevelB, ucRateB);
}

uint32_t MediaLumaPsOfLevel(int32_t level) {
    for (const LumaLimit& l : kLumaLimits) {
        if (l.level == level) return l.maxLumaPs;
    }
    return kDefaultLumaPs;
}

extern "C" void MediaGetH265ParamByLevel(int16_t sLevel, uint32_t* pulMaxLumaPs, uint32_t* pulMaxLumaSr,
                                         const uint32_t* pulFrameRate) {
    if (pulMaxLumaPs == nullptr || pulMaxLumaSr == nullptr || pulFrameRate == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pnLumaLps or pnLumaSr or pnLumaFps is null!");
        return;
    }
    *pulMaxLumaPs = MediaLumaPsOfLevel(sLevel);
    *pulMaxLumaSr = *pulFrameRate * *pulMaxLumaPs;
}

uint8_t MediaHevcLevelOfLumaPs(uint32_t ulMaxLumaPs) {
    for (const Step& s : kLumaLadder) {
        if (ulMaxLumaPs <= s.bound) return static_cast<uint8_t>(s.value);
    }
    MEDIA_LOG(MEDIA_LOG_INFO, "GetLevelValueByMaxLumaPs:Luma too large![%ul]", ulMaxLumaPs);
    return MEDIA_H265_LEVEL_3_1;
}

extern "C" uint32_t MEDIADoGetHevcLevelValueByMaxLumaPs(uint32_t ulMaxLumaPs, uint8_t* pucLevel) {
    uint8_t level = MediaHevcLevelOfLumaPs(ulMaxLumaPs);
    if (pucLevel != nullptr) *pucLevel = level;
    MEDIA_LOG(MEDIA_LOG_INFO, "GetMcHevcLevelValueByMaxLPs:[%ul] = [%u]", ulMaxLumaPs, level);
    return 0;
}

extern "C" uint32_t MediaGetH265Pixel(int16_t sLevel, uint32_t* pulWidth, uint32_t* pulHeight) {
    const Resolution* row = sLevel < 0 ? nullptr : FindRow(kH265Pictures, static_cast<uint32_t>(sLevel));
    if (row == nullptr || pulWidth == nullptr || pulHeight == nullptr) return 1;
    *pulWidth = row->width;
    *pulHeight = row->height;
    MEDIA_LOG(MEDIA_LOG_ERR, "find h265 level=%u,pix witdh=%u,hight=%u ", row->id, row->width, row->height);
    return 0;
}

extern "C" uint32_t MEDIADoResetGetHevcParam(uint32_t* pulMaxLumaPs, uint32_t* pulMaxLumaSr,
                                             const uint32_t* pulFrameRate) {
    if (pulMaxLumaPs == nullptr || pulMaxLumaSr == nullptr || pulFrameRate == nullptr) return 0;
    uint32_t fps = *pulFrameRate;
    if (*pulMaxLumaPs != 0 && *pulMaxLumaSr == 0 && fps != 0) {
        *pulMaxLumaSr = *pulMaxLumaPs * fps;
    } else if (*pulMaxLumaPs == 0 && *pulMaxLumaSr != 0 && fps != 0) {
        *pulMaxLumaPs = *pulMaxLumaSr / fps;
    }
    return *pulMaxLumaPs;
}

extern "C" void MediaGetH263Pixel(uint32_t ulPictureId, uint32_t* pulWidth, uint32_t* pulHeight) {
    const Resolution* row = FindRow(kH263Pictures, ulPictureId);
    if (row == nullptr || pulWidth == nullptr || pulHeight == nullptr) return;
    *pulWidth = row->width;
    *pulHeight = row->height;
}

extern "C" _MediaCustomPictureCap* MediaH263CustomDetailById(_MediaVideoCapSet* pstVideo, uint32_t ulPictureId) {
    const Resolution* row = FindRow(kH263Pictures, ulPictureId);
    if (row == nullptr || pstVideo == nullptr) return nullptr;
    for (_MediaCustomPictureCap& c : pstVideo->astCustom) {
        if (c.usMaxWidth == row->width && c.usMaxHeight == row->height) return &c;
    }
    return nullptr;
}

extern "C" uint32_t MEDIADoGetH263CustomID(uint16_t usMaxWidth, uint16_t usMaxHeight, uint16_t usMinWidth,
                                           uint16_t usMinHeight, const _MediaCustomPictureCap* pstEntries) {
    if (pstEntries == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "params err.pOrg[%p] ", static_cast<const void*>(pstEntries));
        return MEDIA_CAP_CUSTOM_PICTURES;
    }
    for (uint32_t i = 0; i < MEDIA_CAP_CUSTOM_PICTURES && pstEntries[i].usMaxWidth != 0; ++i) {
        const _MediaCustomPictureCap& e = pstEntries[i];
        if (e.usMaxWidth == usMaxWidth && e.usMaxHeight == usMaxHeight && e.usMinWidth == usMinWidth &&
            e.usMinHeight == usMinHeight) {
            return i;
        }
    }
    return MEDIA_CAP_CUSTOM_PICTURES;
}

extern "C" uint8_t MEDIADoGetH263CustomNum(const _MediaCustomPictureCap* pstEntry, uint8_t ucCount) {
    if (pstEntry == nullptr) return ucCount;
    if ((pstEntry->usMaxWidth == 352 && pstEntry->usMaxHeight == 240) ||
        (pstEntry->usMinWidth == 704 && pstEntry->usMinHeight == 480)) {
        return static_cast<uint8_t>(ucCount + 1);
    }
    return ucCount;
}

extern "C" _MediaH264Cap* MediaGetH264DetailByProfile(_MediaVideoCapSet* pstVideo, uint8_t ucProfile) {
    if (pstVideo == nullptr) return nullptr;
    for (_MediaH264Cap& e : pstVideo->astH264) {
        if (e.ucPresent != 0 && e.ucProfile == ucProfile) return &e;
    }
    return nullptr;
}

extern "C" _MediaH265Cap* MediaGetH265DetailByProfile(_MediaVideoCapSet* pstVideo, uint8_t ucProfile) {
    if (pstVideo == nullptr) return nullptr;
    for (_MediaH265Cap& e : pstVideo->astH265) {
        if (e.ucPresent != 0 && e.ucProfile == ucProfile) return &e;
    }
    return nullptr;
}

extern "C" void* MediaGetVideoDetail(_MediaVideoCapSet* pstVideo, uint32_t ulType) {
    if (pstVideo == nullptr) return nullptr;
    static const uint8_t kProfiles[] = {66, 77, 100, 80};
    if (ulType >= 1 && ulType <= 4) return MediaGetH264DetailByProfile(pstVideo, kProfiles[ulType - 1]);
    if (ulType >= 5 && ulType <= 9) return MediaH263CustomDetailById(pstVideo, ulType);
    // The standard H.263 formats are stored SQCIF, QCIF, CIF, 4CIF, 16CIF.
    struct Format {
        uint32_t type;
        size_t index;
    };
    static const Format kFormats[] = {{10, 4}, {11, 3}, {13, 2}, {16, 1}, {18, 0}};
    for (const Format& f : kFormats) {
        if (f.type == ulType) {
            _MediaH263Cap& cap = pstVideo->astH263[f.index];
            return (cap.usBits & 0x1) != 0 ? &cap : nullptr;
        }
    }
    if (ulType == 21) return pstVideo->stH264EC.ucPresent != 0 ? &pstVideo->stH264EC : nullptr;
    if (ulType == 22) return MediaGetH265DetailByProfile(pstVideo, 1);
    return nullptr;
}

// ---- Exported access: forwarders ----

extern "C" void MEDIA_GetH264ParamByLevel(int16_t sLevel, uint32_t* pulMaxMBPS, uint32_t* pulMaxFS) {
    MediaGetH264ParamByLevel(sLevel, pulMaxMBPS, pulMaxFS);
}
extern "C" void MEDIA_GetH265ParamByLevel(int16_t sLevel, uint32_t* pulMaxLumaPs, uint32_t* pulMaxLumaSr,
                                          const uint32_t* pulFrameRate) {
    MediaGetH265ParamByLevel(sLevel, pulMaxLumaPs, pulMaxLumaSr, pulFrameRate);
}
extern "C" uint32_t MEDIA_GetH265PixByLevel(int16_t sLevel, uint32_t* pulWidth, uint32_t* pulHeight) {
    return MediaGetH265Pixel(sLevel, pulWidth, pulHeight);
}
extern "C" uint32_t MEDIA_GetH264PixByLevel(uint16_t usLevel, uint32_t* pulWidth, uint32_t* pulHeight) {
    return MEDIAGetH264MaxPixel(usLevel, pulWidth, pulHeight);
}
extern "C" uint32_t MEDIA_DoGetHevcLevelValueByMaxLumaPs(uint32_t ulMaxLumaPs, uint8_t* pucLevel) {
    return MEDIADoGetHevcLevelValueByMaxLumaPs(ulMaxLumaPs, pucLevel);
}
extern "C" void MEDIA_GetH263Pixel(uint32_t ulPictureId, uint32_t* pulWidth, uint32_t* pulHeight) {
    MediaGetH263Pixel(ulPictureId, pulWidth, pulHeight);
}
extern "C" void* MEDIA_GetVideoDetail(_MediaVideoCapSet* pstVideo, uint32_t ulType) {
    return MediaGetVideoDetail(pstVideo, ulType);
}
extern "C" _MediaH264Cap* MEDIA_GetH264DetailByProfile(_MediaVideoCapSet* pstVideo, uint8_t ucProfile) {
    return MediaGetH264DetailByProfile(pstVideo, ucProfile);
}
extern "C" uint16_t MEDIA_GetH264LevelByParam(uint16_t usLevel, uint32_t ulCustom, uint32_t ulMaxFS) {
    return MEDIADoGetH264LevelByParam(usLevel, ulCustom, ulMaxFS);
}
extern "C" void MEDIA_GetH264ParamByFrameRate(uint8_t ucFrameRate, uint32_t ulMaxFS, uint32_t* pulMaxMBPS) {
    MediaGetH264ParamByFrameRate(ucFrameRate, ulMaxFS, pulMaxMBPS);
}
extern "C" uint32_t MEDIA_GetH263CustomID(uint16_t usMaxWidth, uint16_t usMaxHeight, uint16_t usMinWidth,
                                          uint16_t usMinHeight, const _MediaCustomPictureCap* pstEntries) {
    return MEDIADoGetH263CustomID(usMaxWidth, usMaxHeight, usMinWidth, usMinHeight, pstEntries);
}
extern "C" _MediaCustomPictureCap* MEDIA_H263CustomDetailById(_MediaVideoCapSet* pstVideo, uint32_t ulPictureId) {
    return MediaH263CustomDetailById(pstVideo, ulPictureId);
}
