// Arbitrary codec information from the terminal, with any screen and flags: the policy never divides by zero or
// overflows, and what it hands the capturer stays within the frame rates it can produce.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plumet/ConfigManager.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/ServiceModel.h"

namespace {

struct Input {
    tagSARVO_S_S2CCODEC_INFO codec;
    tagSARVO_S_SCREEN_INFO screen;
    uint32_t isNew;
    uint32_t insertSkip;
    uint8_t flags;  // bit 0 accelerate, bit 1 CIF forced, bit 2 out of conference, bit 3 "2.0" terminal
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{};
    std::memcpy(&input, data, size < sizeof(input) ? size : sizeof(input));
    CConfigManager::needAccelerate.store((input.flags & 1) != 0);
    g_isForceCIFflag.store((input.flags & 2) != 0);
    CConfigManager::_inConf.store((input.flags & 4) != 0 ? 0 : 1);
    CConfigManager::_solutionVersion.store((input.flags & 8) != 0 ? "2.0" : "3.0");

    tagSARVO_S_POLICYCODEC_INFO out{};
    CConfigManager::SetPolicyCapsForScreen(input.screen, &input.codec, input.isNew, input.insertSkip, &out);
    if (out.width != out.data_width || out.height != out.data_height || out.frame_rate != out.data_frame_rate)
        std::abort();
    if (input.isNew != 0 && out.frame_rate > 30) std::abort();
    if (input.isNew == 0 && out.frame_rate > 25) std::abort();

    uint32_t width = 0, height = 0;
    CConfigManager::inConvertFormat2WidthHight(static_cast<int32_t>(input.codec.format), &width, &height);
    uint32_t rate = input.codec.fps;
    CConfigManager::inMaxFrameRateLimit(input.screen.width, input.screen.height, input.insertSkip, &rate);
    if (rate == 0 || rate > 30) std::abort();
    return 0;
}
