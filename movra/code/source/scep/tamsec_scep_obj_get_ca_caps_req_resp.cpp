// GetCACaps: the request and the capability keywords of the answer.
#include <cstring>

#include "scep_internal.h"

namespace movra_scep {

namespace {

constexpr uint32_t kFnCapsReq = 45;
constexpr uint32_t kFnCapsResp = 58;
constexpr uint32_t kCapsBuffer = 1024;

const char* const acHttpCaps[] = {"GetNextCACert", "POSTPKIOperation", "SHA-1", "Renewal",
                                  "SHA-256",       "SHA-512",          "DES3"};
const uint32_t g_auiTamsecScepCapval[] = {1, 2, 4, 8, 16, 32, 64};

// A keyword counts on a line of its own: at the start or after a LF, and ending the body or followed by LF (some
// servers end lines with CR LF, so a CR before the LF or at the end of the body ends the line too).
bool endsLine(const char* buffer, size_t end, uint32_t length) {
    if (end == length || buffer[end] == '\n') {
        return true;
    }
    return buffer[end] == '\r' && (end + 1 == length || buffer[end + 1] == '\n');
}

}  // namespace

int32_t handleGetCACapsResp(TAMSEC_SCEP_OBJ_S* /*object*/, const uint8_t* body, uint32_t length,
                            TAMSEC_SCEP_RESP_S* response) {
    uint32_t caps = 0;
    if (length != 0) {
        if (body == nullptr || length >= kCapsBuffer) {
            push(kFnCapsResp, 56001);
            return -1;
        }
        char buffer[kCapsBuffer] = {};
        std::memcpy(buffer, body, length);
        for (uint32_t i = 0; i < 7; ++i) {
            const size_t keywordLength = std::strlen(acHttpCaps[i]);
            for (const char* at = tamsec_stristr(buffer, acHttpCaps[i]); at != nullptr;
                 at = tamsec_stristr(at + keywordLength, acHttpCaps[i])) {
                const size_t start = static_cast<size_t>(at - buffer);
                if ((start == 0 || buffer[start - 1] == '\n') && endsLine(buffer, start + keywordLength, length)) {
                    caps |= g_auiTamsecScepCapval[i];
                    break;
                }
            }
        }
    }
    response->respKind = TAMSEC_SCEP_RESP_CA_CAPS;
    response->reqType = TAMSEC_SCEP_REQ_GETCACAPS;
    response->data = reinterpret_cast<void*>(static_cast<uintptr_t>(caps));
    return 0;
}

}  // namespace movra_scep

using namespace movra_scep;

extern "C" int32_t TAMSEC_SCEP_ObjClientDoGetCACapsReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId,
                                                       const uint8_t* caIdent, uint32_t caIdentLength) {
    if (!opening("TAMSEC_SCEP_ObjClientDoGetCACapsReq")) {
        return -1;
    }
    return sendCaInfoRequest(object, requestId, caIdent, caIdentLength, TAMSEC_SCEP_REQ_GETCACAPS, kPrefixGetCACaps,
                             kFnCapsReq, 56070);
}
