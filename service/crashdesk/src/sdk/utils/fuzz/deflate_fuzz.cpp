// Any input at every level compresses to a stream that zlib's raw inflate turns back into the input.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "deflate.h"

namespace {

// Each input goes through the compressor at levels 1 to 8, and zlib's inflate must give back
// exactly the same bytes. The state is static and so carries over between levels and inputs, while
// the Io with its read position and output starts fresh for each level. A run binds the callbacks
// first, then prepares the trees and the matcher, compresses, and only then asks for the error.
struct Io {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    std::string out;
};

int readInput(void* context, unsigned char* buffer, unsigned size) {
    Io& io = *static_cast<Io*>(context);
    // Small reads exercise the refills.
    size_t n = io.size - io.at;
    if (n > size) n = size;
    // With this cap, 2000 bytes of input arrive as 977, 977 and 46, and the next read returns 0 to
    // end the input.
    if (n > 977) n = 977;
    std::memcpy(buffer, io.data + io.at, n);
    io.at += n;
    return static_cast<int>(n);
}

unsigned writeOutput(void* context, const unsigned char* buffer, unsigned* count) {
    static_cast<Io*>(context)->out.append(reinterpret_cast<const char*>(buffer), *count);
    return *count;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DeflateState* state = DeflateCreate();
    for (int level = 1; level <= 8; ++level) {
        Io io{data, size, 0, std::string()};
        unsigned char buffer[16384];
        DeflateBind(state, readInput, writeOutput, &io, buffer, sizeof buffer);
        kelto_ct_init(state);
        kelto_lm_init(state, level, nullptr);
        const uint32_t compressed = deflate_lazy(state);
        check(DeflateError(state) == nullptr);
        check(compressed == io.out.size());
        // The spare byte gives inflate room even for an empty input, and a stream that yields one
        // byte too many shows as got == size + 1.
        std::string back(size + 1, '\0');
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(io.out.data());
        z.avail_in = static_cast<uInt>(io.out.size());
        z.next_out = reinterpret_cast<Bytef*>(back.data());
        z.avail_out = static_cast<uInt>(back.size());
        const int rc = inflate(&z, Z_FINISH);
        const size_t got = back.size() - z.avail_out;
        inflateEnd(&z);
        check(rc == Z_STREAM_END);
        check(got == size && std::memcmp(back.data(), data, size) == 0);
    }
    return 0;
}
