// Feeds arbitrary bytes to one decoder in both feeding modes and in chunks whose sizes come from the input, with
// the kernels the processor bindings chose or (bit 2 of the mode byte) the portable kernels alone.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Qor264Dec_Api.h"
#include "qor264d_common.h"

namespace {

void* fz_malloc(uintptr_t, uintptr_t, uint32_t size) { return std::malloc(size); }
void fz_free(uintptr_t, uintptr_t, void* p) { std::free(p); }
void fz_log(uintptr_t, uintptr_t, int32_t, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uint8_t chunk_seed = data[1];
    data += 2;
    size -= 2;
    IQOR264D_INIT_PARAM_S init{};
    init.iRsolutionInterval = 15;
    init.MallocFxn = fz_malloc;
    init.FreeFxn = fz_free;
    init.LogFxn = fz_log;
    IQOR264D_HANDLE h = nullptr;
    if (IQor264D_Create(&h, &init) != 0) {
        return 0;
    }
    if (mode & 2) {
        // The instance's table refilled with the portable kernels (the kernel objects are linked in for this).
        Qor264D_arch_state* arch = &static_cast<qor264d::Decoder*>(h)->arch;
        std::memset(arch, 0, sizeof *arch);
        init_arch(arch, 0);
    }
    std::vector<uint8_t> pending;
    size_t next = 0;
    uint32_t seed = chunk_seed;
    int calls = 0;
    while (next < size || !pending.empty()) {
        if (next < size) {
            seed = seed * 1103515245u + 12345u;
            const size_t n = std::min<size_t>(size - next, 1 + (seed >> 16) % 64);
            pending.insert(pending.end(), data + next, data + next + n);
            next += n;
        }
        // Every call gets an exact-size copy so that a read past the caller's bytes is caught.
        while (pending.size() > 3 && calls < 4096) {
            std::vector<uint8_t> call(pending);
            IQOR264D_INARGS_S in{call.data(), static_cast<int32_t>(call.size()), (mode & 1) ? 1 : 0};
            IQOR264D_OUTARGS_S out{};
            out.iNalType = -2;
            const uint32_t rc = IQor264D_Decode(h, &in, &out);
            ++calls;
            if (out.iBytesUsed < 0 || static_cast<size_t>(out.iBytesUsed) > call.size()) {
                std::abort();
            }
            if (in.iSingleNal == 1) {
                pending.clear();  // one unit per buffer in this mode
                break;
            }
            pending.erase(pending.begin(), pending.begin() + out.iBytesUsed);
            if (rc == QOR264D_ERR_NAL && out.iNalType == -2) {
                break;
            }
        }
        if (next >= size) {
            break;
        }
    }
    int32_t poc[32];
    int32_t sei = 0;
    IQor264D_GetLongIndex(h, poc, &sei);
    IQor264D_Delete(h);
    return 0;
}
