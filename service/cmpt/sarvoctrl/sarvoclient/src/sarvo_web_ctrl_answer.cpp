// Readers of the web control channel's answers. The session and log-in answers are read by their fixed forms; the
// mailbox and speaker-volume answers with jsoncpp, including the JSON texts the terminal nests inside strings.
// Nothing here throws: the reader gives up on nesting deeper than its limit and every member is checked for its
// kind before use.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "kelto_os_mem.h"
#include "sarvo_internal.h"
#include "sarvo_session.h"
#include "sarvo_web_ctrl_internal.h"

namespace {

constexpr size_t kTokenOffset = 40;
constexpr char kSessionCookie[] = "SessionID=";
constexpr size_t kBodySessionLen = 32;
constexpr int kJsonDepth = 64;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool HasControl(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 0x20 || *p == 0x7F) return true;
    }
    return false;
}

bool ParseJson(const char* begin, const char* end, Json::Value* out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kJsonDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(begin, end, out, nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseJsonText(const Json::Value& text, Json::Value* out) {
    if (!text.isString()) return false;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!text.getString(&begin, &end) || begin == end) return false;
    return ParseJson(begin, end, out);
}

// A member of an object; null for a missing member or a value that is no object.
const Json::Value& Member(const Json::Value& value, const char* key) {
    static const Json::Value null;
    if (!value.isObject()) return null;
    const Json::Value* found = value.find(key, key + std::strlen(key));
    return found != nullptr ? *found : null;
}

// A number as the terminal means it: whole numbers in 32 bits (negative ones as their two's complement), false and
// true as 0 and 1, anything else 0.
uint32_t U32(const Json::Value& value) {
    if (value.isUInt()) return value.asUInt();
    if (value.isInt()) return static_cast<uint32_t>(value.asInt());
    if (value.isUInt64()) return static_cast<uint32_t>(value.asUInt64());
    if (value.isInt64()) return static_cast<uint32_t>(value.asInt64());
    if (value.isBool()) return value.asBool() ? 1 : 0;
    if (value.isDouble()) {
        double d = value.asDouble();
        if (d >= 0 && d < 4294967296.0) return static_cast<uint32_t>(d);
        if (d < 0 && d > -2147483649.0) return static_cast<uint32_t>(static_cast<int32_t>(d));
    }
    return 0;
}

bool Empty(const Json::Value& value) { return value.isNull() || (value.isString() && value.asString().empty()); }

// The error id of a failed answer: "id" of "error", else of "exception"; false when neither is an object.
bool ErrorId(const Json::Value& root, uint32_t* id) {
    const Json::Value& error = Member(root, "error");
    const Json::Value& exception = Member(root, "exception");
    if (error.isObject()) {
        *id = U32(Member(error, "id"));
    } else if (exception.isObject()) {
        *id = U32(Member(exception, "id"));
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "error content is null");
        return false;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "errorId:%d", static_cast<int>(*id));
    return true;
}

void ReadCallResponse(const Json::Value& msgStruct, tagSARVO_S_WEB_CTRL_MAIL_CONTENT* record) {
    Json::Value parsed;
    if (!ParseJsonText(msgStruct, &parsed)) return;
    const Json::Value& list = Member(parsed, "msg");
    if (!list.isArray()) return;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        Json::Value element;
        if (!ParseJsonText(list[i], &element)) continue;
        const Json::Value& name = Member(element, "msgName");
        if (!name.isString() || name.asString() != "MSG_CALL_RSP") continue;
        record->call_rsp_flag = 1;
        Json::Value data;
        if (ParseJsonText(Member(element, "msgData"), &data)) {
            record->call_response.call_result = U32(Member(data, "result"));
            record->call_response.site_num = U32(Member(data, "siteNum"));
            record->call_response.resource_id = U32(Member(data, "resID"));
        }
        return;
    }
}

}  // namespace

void WebParseSessionAnswer(const char* setCookie, const char* body, SarvoWebSession* out) {
    std::memset(out, 0, sizeof(*out));
    if (setCookie != nullptr && StartsWith(setCookie, kSessionCookie)) {
        const char* begin = setCookie + std::strlen(kSessionCookie);
        const char* end = std::strchr(begin, ';');
        if (end == nullptr) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "response ssid can not find ssid end");
        } else {
            size_t len = static_cast<size_t>(end - begin);
            // The cookie value "SessionID=<id>" must fit its field as well.
            if (len + std::strlen(kSessionCookie) >= SARVO_WEB_TEXT_LEN) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "session id too long: %zu", len);
                out->errorCode = SARVO_WEB_ERR_TOO_LONG;
                return;
            }
            std::memcpy(out->sessionId, begin, len);
            out->sessionId[len] = '\0';
            if (len == 0 || HasControl(out->sessionId)) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "session id unusable, length %zu", len);
                kelto_memset_s(out->sessionId, sizeof out->sessionId, 0, sizeof out->sessionId);
                out->errorCode = SARVO_WEB_ERR_TOO_LONG;
                return;
            }
            out->cookieMode = 1;
            out->status = 1;
            return;
        }
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "response ssid can not find success");
    }
    out->errorCode = SARVO_WEB_ERR_NOT_COOKIE;
    out->cookieMode = 0;
    uint32_t readerError = 0;
    char id[kBodySessionLen + 1] = {};
    if (body != nullptr && GetResponseSessionID(body, id, &readerError, kBodySessionLen) == 1) {
        if (HasControl(id)) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "session id of the body unusable");
            out->errorCode = SARVO_WEB_ERR_TOO_LONG;
        } else {
            std::memcpy(out->sessionId, id, sizeof id);
            out->status = 1;
        }
    } else if (readerError != 0) {
        out->errorCode = readerError;
    }
    kelto_memset_s(id, sizeof id, 0, sizeof id);
}

uint32_t ResponseWebAuth(const char* answer, char* token, size_t tokenSize, uint32_t* errorCode) {
    if (answer == nullptr || token == nullptr || tokenSize == 0 || errorCode == nullptr) return 0;
    token[0] = '\0';
    *errorCode = SARVO_ERR;
    if (!StartsWith(answer, SARVO_RSP_SUCCESS_PREFIX)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "response auth can not find success");
        return 0;
    }
    int success = 0;
    if (std::sscanf(answer, "{\"success\":%d", &success) != 1) return 0;
    if (success == 1) {
        size_t length = std::strlen(answer);
        if (length <= kTokenOffset) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "auth answer too short: %zu", length);
            *errorCode = SARVO_WEB_ERR_TOO_LONG;
            return 0;
        }
        const char* begin = answer + kTokenOffset;
        const char* end = std::strchr(begin, '\\');
        if (end == nullptr) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "get tk failed, begin: %p, end: %p", static_cast<const void*>(begin),
                           static_cast<const void*>(end));
            return 0;
        }
        size_t len = static_cast<size_t>(end - begin);
        if (len >= tokenSize) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "web token too long: %zu", len);
            *errorCode = SARVO_WEB_ERR_TOO_LONG;
            return 0;
        }
        std::memcpy(token, begin, len);
        token[len] = '\0';
        SARVO_LOG_CTRL(SARVO_LOG_INF, "The packet receive of web token *****");
        *errorCode = 0;
        return 1;
    }
    int ignored = 0;
    unsigned id = 0;
    if (std::strstr(answer, "\"error\"") != nullptr &&
        std::sscanf(answer, "{\"success\":%d,\"error\":{\"id\":%u,", &ignored, &id) == 2) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "response error id is: %u", id);
    } else if (std::strstr(answer, "\"exception\"") != nullptr &&
               std::sscanf(answer, "{\"success\":%d,\"exception\":{\"id\":%u,", &ignored, &id) == 2) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "response exception id is: %u", id);
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "response fail, but not error or exception");
    }
    // A failure is never reported as success, whatever id the terminal gave.
    *errorCode = id != 0 ? id : SARVO_ERR;
    return 0;
}

uint32_t ResponseWebMailContent(const char* answer, tagSARVO_S_WEB_CTRL_MAIL_CONTENT* record, uint32_t* errorId) {
    if (answer == nullptr || record == nullptr || errorId == nullptr) return SARVO_ERR_INVALID_PARAM;
    *errorId = 0;
    SARVO_LOG_CTRL(SARVO_LOG_DBG, "content:%s", answer);
    if (!StartsWith(answer, SARVO_RSP_SUCCESS_PREFIX)) return 0;
    Json::Value root;
    if (ParseJson(answer, answer + std::strlen(answer), &root)) {
        const Json::Value& success = Member(root, "success");
        if (Empty(success)) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "success content is null");
            return 0;
        }
        record->success = U32(success);
        if (record->success == 1) {
            const Json::Value& data = Member(root, "data");
            if (!data.isString() || data.asString().empty()) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "data string content is null");
                return 0;
            }
            Json::Value inner;
            if (ParseJsonText(data, &inner)) {
                const Json::Value& state = Member(inner, "state");
                if (state.isObject()) {
                    record->mic = U32(Member(state, "mic"));
                    record->chair = U32(Member(state, "chair"));
                    record->call_state = U32(Member(state, "callstate"));
                    record->share_flag = (U32(Member(state, "statebit2")) & 0x80u) != 0 ? 1 : 0;
                }
                ReadCallResponse(Member(inner, "msgStruct"), record);
            }
        } else {
            uint32_t id = 0;
            if (!ErrorId(root, &id)) return 0;
            record->error_id = id;
            *errorId = id;
        }
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF,
                   "success:%d, mic:%d, chair:%d, sendaux:%d, callstate:%d, statebit2:%d, iscallresp:%d, callresult:%d",
                   static_cast<int>(record->success), static_cast<int>(record->mic), static_cast<int>(record->chair),
                   static_cast<int>(record->share_flag), static_cast<int>(record->call_state),
                   static_cast<int>(record->share_flag), static_cast<int>(record->call_rsp_flag),
                   static_cast<int>(record->call_response.call_result));
    return 1;
}

uint32_t ResponseWebSpeakerVolume(const char* answer, tagSARVO_S_WEB_CTRL_SPEAKERVOLUME* record,
                                  uint32_t* errorId) {
    if (answer == nullptr || record == nullptr || errorId == nullptr) return 0;
    *errorId = 0;
    SARVO_LOG_CTRL(SARVO_LOG_DBG, "content:%s", answer);
    if (!StartsWith(answer, SARVO_RSP_SUCCESS_PREFIX)) return 0;
    Json::Value root;
    if (!ParseJson(answer, answer + std::strlen(answer), &root)) return 0;
    const Json::Value& success = Member(root, "success");
    if (success.isNull()) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "success content is null");
        return 0;
    }
    record->result = U32(success);
    if (record->result == 1) {
        Json::Value data;
        if (ParseJsonText(Member(root, "data"), &data)) {
            const Json::Value& value = Member(data, "speakerValue");
            if (!value.isNull()) {
                // The terminal's volume is a signed 16-bit value.
                auto volume = static_cast<int16_t>(U32(value));
                record->speaker_volume = static_cast<uint32_t>(static_cast<int32_t>(volume));
            }
        }
    } else {
        uint32_t id = 0;
        if (!ErrorId(root, &id)) return 0;
        record->error_id = id;
        *errorId = id;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "result:%d, volume:%d", static_cast<int>(record->result),
                   static_cast<int>(record->speaker_volume));
    return 1;
}

void WebCtrlTransferString(const char* in, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    out[0] = '\0';
    if (in == nullptr) return;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "input string: %s", in);
    size_t limit = outSize - 1 < SARVO_WEB_OPR_TEXT_MAX ? outSize - 1 : SARVO_WEB_OPR_TEXT_MAX;
    size_t at = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in); *p != 0; ++p) {
        char piece[8];
        size_t len = SarvoJsonEscapeChar(*p, piece);
        // An escape is never cut in two: what does not fit whole ends the text.
        if (at + len > limit) break;
        std::memcpy(out + at, piece, len);
        at += len;
    }
    out[at] = '\0';
    SARVO_LOG_CTRL(SARVO_LOG_INF, "output string: %s", out);
}
