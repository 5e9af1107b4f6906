// Arbitrary terminal answers into every answer reader: reads stay inside the zero-terminated answer, copies inside
// their fields, and a value is given only when it fits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sarvo_session.h"

namespace {

// A field with a guard byte after it: a copy that passes its size shows as a changed guard.
template <size_t N>
struct Guarded {
    char field[N];
    char guard = 0x5A;
};

template <size_t N>
void ReadText(const char* answer, const char* pattern, bool old) {
    Guarded<N> out;
    uint32_t ret = old ? GetOldHeaderStrValue(answer, pattern, out.field, N)
                       : GetHeaderStrValue(answer, pattern, out.field, N);
    if (out.guard != 0x5A) std::abort();
    if (ret == SARVO_OK && (out.field[0] == '\0' || std::strlen(out.field) >= N)) std::abort();
    if (ret != SARVO_OK && out.field[0] != '\0') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The answer as the receive callback holds it: the bytes and a terminating zero, nothing beyond.
    std::string answer(reinterpret_cast<const char*>(data), size);
    const char* text = answer.c_str();
    ReadText<SARVO_SESSION_ID_LEN>(text, "\"sessionID\":\"", false);
    ReadText<SARVO_KEY_LEN>(text, "\"key\":\"", false);
    ReadText<SARVO_IV_LEN>(text, "\"IV\":\"", false);
    ReadText<512>(text, "\\\"sitename\\\":\\\"", true);
    uint32_t number = 0;
    GetHeaderIntValue(text, "\"auth\"", &number);
    int32_t serial = 0;
    GetSerialValue(text, "\"serial\"", &serial);
    SarvoGeneralResponse general{};
    GetGeneralResponse(text, &general);
    GetParamsResponse(text, &number);
    GetExceptionResponse(text, &number);
    Guarded<31> session;
    uint32_t errorId = 0;
    GetResponseSessionID(text, session.field, &errorId, sizeof session.field);
    if (session.guard != 0x5A) std::abort();
    return 0;
}
