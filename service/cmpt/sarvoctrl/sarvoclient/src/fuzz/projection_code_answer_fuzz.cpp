// Arbitrary access-server answers into the projection-code answer reader: nothing read past the answer, and every
// field of an accepted answer within its size and terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sarvo_yelt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> answer(data, data + size);
    answer.push_back('\0');
    tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT result;
    uint32_t ret = SarvoParseProjectionCodeAnswer(answer.data(), &result);
    if (ret == 0) {
        if (strnlen(result.acTermIpAddress, sizeof(result.acTermIpAddress)) == sizeof(result.acTermIpAddress)) {
            std::abort();
        }
        if (strnlen(result.acTempKey, sizeof(result.acTempKey)) == sizeof(result.acTempKey)) std::abort();
    } else if (result.acTermIpAddress[0] != '\0' || result.acTempKey[0] != '\0') {
        std::abort();
    }
    return 0;
}
