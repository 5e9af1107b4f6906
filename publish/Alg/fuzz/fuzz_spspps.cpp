// The stand-alone SPS/PPS parser on arbitrary units: the first input byte splits the rest into SPS and PPS.
#include <cstddef>
#include <vector>

#include "Qor264Dec_Api.h"

namespace {
void fz_log(uintptr_t, uintptr_t, int32_t, const char*, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t split = size > 1 ? data[0] % size : 0;
    std::vector<uint8_t> sps(data + 1, data + 1 + (split > 0 ? split - 1 : 0));
    std::vector<uint8_t> pps(data + 1 + sps.size(), data + size);
    IQOR264D_STREAM_PARAM_S param{};
    IQor264D_DecodeSpsPps(sps.empty() ? nullptr : sps.data(), static_cast<int32_t>(sps.size()),
                          pps.empty() ? nullptr : pps.data(), static_cast<int32_t>(pps.size()), &param, fz_log);
    return 0;
}
