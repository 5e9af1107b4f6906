// The stand-alone slice header parser on arbitrary units; the first input byte gives log2_max_frame_num_minus4.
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
    std::vector<uint8_t> nal(data + 1, data + size);
    IQOR264D_SLICE_INFO_S info{};
    IQor264D_DecodeSliceHeader(nal.empty() ? nullptr : nal.data(), static_cast<int32_t>(nal.size()),
                               static_cast<int8_t>(data[0]) % 16, &info, fz_log);
    return 0;
}
