// Readers of the terminal's JSON-like answers. The terminal's answers are read by substring search and fixed
// formats, as the terminals write them; every read stays inside the zero-terminated answer and every copy inside
// its field (an over-long value refuses the answer rather than cutting an identifier or a key).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "sarvo_https_client.h"
#include "sarvo_session.h"

const char SARVO_RSP_SUCCESS_PREFIX[] = "{\"success\":";
const char SARVO_RSP_EXCEPTION0_PREFIX[] = "{\"success\":0,\"exception\":{\"id\":0";
const char SARVO_RSP_EXCEPTION1_PREFIX[] = "{\"success\":0,\"exception\":{\"id\":1";

namespace {

constexpr const char kSuccessFormat[] = "{\"success\":%d,";
constexpr const char kDataFormat[] = "{\"success\":%d,\"data\":%u,";
constexpr const char kErrorCodeFormat[] = "{\"success\":%d,\"error\":{\"id\":%u,\"code\":%u";
constexpr const char kExceptionCodeFormat[] = "{\"success\":%d,\"exception\":{\"id\":%u,\"code\":%u";
constexpr const char kParamsFormat[] = "\"params\":[\"%u\"";

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

uint32_t GetValueTo(const char* answer, const char* pattern, char end, char* out, size_t outSize) {
    if (answer == nullptr || pattern == nullptr || out == nullptr || outSize == 0) return SARVO_ERR;
    out[0] = '\0';
    const char* begin = std::strstr(answer, pattern);
    if (begin == nullptr) {
        // Many keys are optional (an older terminal's version, a poll before the outcome): the caller says
        // what a missing one means, at the level it deserves.
        SARVO_LOG_DATA(SARVO_LOG_INF, "find header[%s] failed", pattern);
        return SARVO_ERR;
    }
    begin += std::strlen(pattern);
    const char* stop = std::strchr(begin, end);
    if (stop == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "find ValueEnd failed!");
        return SARVO_ERR;
    }
    size_t len = static_cast<size_t>(stop - begin);
    if (len == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ValueLen is 0");
        return SARVO_ERR;
    }
    if (len >= outSize) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "value of [%s] too long: %zu, field %zu", pattern, len, outSize);
        return SARVO_ERR;
    }
    std::memcpy(out, begin, len);
    out[len] = '\0';
    return SARVO_OK;
}

// The text after the first colon from the pattern's start, or null.
const char* NumberText(const char* answer, const char* pattern) {
    if (answer == nullptr || pattern == nullptr) return nullptr;
    const char* begin = std::strstr(answer, pattern);
    if (begin == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "find pValueBegin failed!");
        return nullptr;
    }
    const char* colon = std::strchr(begin, ':');
    if (colon == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "find ValueEnd failed!");
        return nullptr;
    }
    return colon + 1;
}

}  // namespace

uint32_t GetHeaderStrValue(const char* answer, const char* pattern, char* out, size_t outSize) {
    return GetValueTo(answer, pattern, '"', out, outSize);
}

uint32_t GetOldHeaderStrValue(const char* answer, const char* pattern, char* out, size_t outSize) {
    return GetValueTo(answer, pattern, '\\', out, outSize);
}

uint32_t GetHeaderIntValue(const char* answer, const char* pattern, uint32_t* out) {
    const char* text = NumberText(answer, pattern);
    if (text == nullptr || out == nullptr) return SARVO_ERR;
    unsigned value = 0;
    if (std::sscanf(text, "%u", &value) != 1) return SARVO_ERR;
    *out = value;
    return SARVO_OK;
}

uint32_t GetSerialValue(const char* answer, const char* pattern, int32_t* out) {
    const char* text = NumberText(answer, pattern);
    if (text == nullptr || out == nullptr) return SARVO_ERR;
    int value = 0;
    if (std::sscanf(text, "%d", &value) != 1) return SARVO_ERR;
    *out = value;
    return SARVO_OK;
}

int32_t GetGeneralResponse(const char* answer, SarvoGeneralResponse* out) {
    if (answer == nullptr || out == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "null");
        return static_cast<int32_t>(SARVO_ERR_INVALID_PARAM);
    }
    std::string shown;
    SarvoMaskHttpLogLine(answer, &shown);
    SARVO_LOG_DATA(SARVO_LOG_INF, "geneContent:%s", shown.c_str());
    if (!StartsWith(answer, SARVO_RSP_SUCCESS_PREFIX)) return 0;
    int success = 0;
    unsigned id = 0;
    unsigned code = 0;
    std::sscanf(answer, kSuccessFormat, &success);
    if (success == 1) {
        int ignored = 0;
        std::sscanf(answer, kDataFormat, &ignored, &id);
    } else if (std::strstr(answer, "\"error\"") != nullptr) {
        int ignored = 0;
        std::sscanf(answer, kErrorCodeFormat, &ignored, &id, &code);
    } else if (std::strstr(answer, "\"exception\"") != nullptr) {
        int ignored = 0;
        std::sscanf(answer, kExceptionCodeFormat, &ignored, &id, &code);
    } else {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "response fail, but not error or exception");
    }
    out->success = success;
    out->id = id;
    out->code = code;
    SARVO_LOG_DATA(SARVO_LOG_INF, "result:%d error_id:%u, error_code:%u", success, id, code);
    return success;
}

uint32_t GetParamsResponse(const char* answer, uint32_t* out) {
    if (answer == nullptr || out == nullptr) return 0;
    const char* params = std::strstr(answer, "\"params\"");
    if (params == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "response fail, but not error params");
        return 0;
    }
    unsigned value = 0;
    if (std::sscanf(params, kParamsFormat, &value) != 1) return 0;
    *out = value;
    SARVO_LOG_DATA(SARVO_LOG_INF, "params:%u", value);
    return 1;
}

uint32_t GetExceptionResponse(const char* answer, uint32_t* out) {
    if (answer == nullptr || out == nullptr || !StartsWith(answer, SARVO_RSP_EXCEPTION0_PREFIX)) return SARVO_ERR;
    *out = SARVO_ERR_EXCEPTION_0;
    return SARVO_OK;
}

uint32_t GetResponseSessionID(const char* answer, char* sessionId, uint32_t* errorId, uint32_t len) {
    constexpr size_t kSessionOffset = 40;
    if (answer == nullptr || sessionId == nullptr || errorId == nullptr) return 0;
    if (!StartsWith(answer, SARVO_RSP_SUCCESS_PREFIX)) return 0;
    if (StartsWith(answer, SARVO_RSP_EXCEPTION0_PREFIX)) {
        *errorId = SARVO_ERR_EXCEPTION_0;
        return 0;
    }
    if (StartsWith(answer, SARVO_RSP_EXCEPTION1_PREFIX)) {
        *errorId = SARVO_ERR_EXCEPTION_1;
        return 0;
    }
    int success = 0;
    unsigned id = 0;
    if (std::sscanf(answer, "{\"success\":%d,\"error\":{\"id\":%u,", &success, &id) < 1 || success != 1) {
        *errorId = id;
        return 0;
    }
    // The id sits at a fixed place: it must have arrived whole.
    if (std::strlen(answer) < kSessionOffset + len) return 0;
    std::memcpy(sessionId, answer + kSessionOffset, len);
    return 1;
}
