// Base64 decoding takes any text (refusing what is not Base64); encoding what it gives decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "brinx/util/util_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    brinx::Bytes bytes;
    brinx::Base64::decode(brinx::istr(reinterpret_cast<const char*>(data), size), bytes);
    brinx::String text;
    brinx::Base64::encode(brinx::istr(bytes), text);
    brinx::Bytes again;
    brinx::Base64::decode(brinx::istr(text), again);
    if (!(again == brinx::istr(bytes))) std::abort();
    return 0;
}
