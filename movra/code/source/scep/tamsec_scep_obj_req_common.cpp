// The request path: registering a request under its id and handing its text to the send callback, the
// PKIOperation text with its growing URL buffer, and the debug texts of requests and responses.
#include <cstdio>
#include <cstring>
#include <string>

#include "scep_internal.h"
#include "sec_common.h"

namespace movra_scep {

namespace {

constexpr uint32_t kFnSend = 40;
constexpr uint32_t kFnUrl = 44;

const char* typeName(uint32_t type) {
    switch (type) {
        case TAMSEC_SCEP_REQ_GETCRL:
            return "Get Crl Request";
        case TAMSEC_SCEP_REQ_GETCERT:
            return "Get Cert Request";
        case TAMSEC_SCEP_REQ_ENROLL:
            return "Enroll Cert Request";
        case TAMSEC_SCEP_REQ_GETCACERT:
            return "Get CA Cert Request";
        case TAMSEC_SCEP_REQ_GETCACAPS:
            return "Get CA Capabilities Request";
        case TAMSEC_SCEP_REQ_GETNEXTCA:
            return "Get next CA Request";
        default:
            return "";
    }
}

void append(char* buffer, const char* text) {
    tamsec_strncat_s(buffer, TAMSEC_SCEP_DEBUG_BUF_SIZE, text, std::strlen(text));
}

// Writes the Base64 text escaped after the prefix; false when it does not fit in room bytes.
bool encodeBufForHttp(char* out, size_t room, const char* text) {
    size_t position = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (position + 3 >= room) {
            return false;
        }
        switch (*p) {
            case '\n':
                std::memcpy(out + position, "%0A", 3);
                position += 3;
                break;
            case '+':
                std::memcpy(out + position, "%2B", 3);
                position += 3;
                break;
            case '/':
                std::memcpy(out + position, "%2F", 3);
                position += 3;
                break;
            case '=':
                std::memcpy(out + position, "%3D", 3);
                position += 3;
                break;
            default:
                out[position++] = *p;
                break;
        }
    }
    if (position >= room) {
        return false;
    }
    out[position] = 0;
    return true;
}

}  // namespace

X509_CERT_S* clientCert(TAMSEC_SCEP_OBJ_S* object) {
    return object->stCertKey.pstCert == nullptr ? nullptr
                                                : object->stCertKey.pstCert->pstCert;
}

X509_CERT_S* recipientCert(TAMSEC_SCEP_OBJ_S* object) {
    return object->raEncCert != nullptr ? object->raEncCert : object->caCert;
}

void createBuffer(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, uint32_t requestType, uint32_t which) {
    char* buffer = which == 0 ? object->reqDebugBuf : object->respDebugBuf;
    std::memset(buffer, 0, TAMSEC_SCEP_DEBUG_BUF_SIZE);
    char id[32];
    std::snprintf(id, sizeof(id), "%02x %02x %02x %02x ", (requestId >> 24) & 0xFF, (requestId >> 16) & 0xFF,
                  (requestId >> 8) & 0xFF, requestId & 0xFF);
    append(buffer, "\nRequest ID :");
    append(buffer, id);
    append(buffer, "\n");
    append(buffer, "Request Type : ");
    append(buffer, typeName(requestType));
    append(buffer, "\n");
    append(buffer, object->acDigestDesc);
    append(buffer, "\n");
    append(buffer, object->acCipherDesc);
    for (int slot = 0; slot < 4; ++slot) {
        append(buffer, "\n");
        append(buffer, object->acCertDesc[slot] + 128);
        append(buffer, "\n");
        append(buffer, object->acCertDesc[slot]);
    }
    append(buffer, "\n");
}

void createRespReqBuffer(TAMSEC_SCEP_OBJ_S* object, const uint8_t* bytes, uint32_t length, uint32_t which) {
    char* buffer = which == 0 ? object->reqDebugBuf : object->respDebugBuf;
    append(buffer, which == 0 ? "Request Message : \n" : "Response Message : \n");
    size_t position = std::strlen(buffer);
    static const char kHex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < length && TAMSEC_SCEP_DEBUG_BUF_SIZE - position >= 4; ++i) {
        buffer[position++] = kHex[bytes[i] >> 4];
        buffer[position++] = kHex[bytes[i] & 0xF];
        buffer[position++] = ' ';
    }
    buffer[position] = 0;
}

int32_t storeSendReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, const TAMSEC_SCEP_REQ_DATA_S* record) {
    if (lockHandler(object->locks, 2, kWrite, 0) != 0) {
        return -1;
    }
    if (TAMSEC_SCEP_insertReqData(requestId, record, nullptr) != 0) {
        lockHandler(object->locks, 2, kRelease, 0);
        push(kFnSend, 56044);
        return -1;
    }
    if (TAMSEC_SCEP_ObjInsertReqId(object, requestId) != 0) {
        TAMSEC_SCEP_removeReqData(requestId);
        lockHandler(object->locks, 2, kRelease, 0);
        push(kFnSend, 56067);
        return -1;
    }
    lockHandler(object->locks, 2, kRelease, 0);
    const uint32_t textLength = static_cast<uint32_t>(std::strlen(object->urlBuf));
    if (object->debugCb != nullptr) {
        createBuffer(object, requestId, record->reqType, 0);
        createRespReqBuffer(object, reinterpret_cast<const uint8_t*>(object->urlBuf), textLength, 0);
        object->reqDebugBuf[TAMSEC_SCEP_DEBUG_BUF_SIZE - 1] = 0;
        object->debugCb(object, object->reqDebugBuf, static_cast<uint32_t>(std::strlen(object->reqDebugBuf)) + 1, 0,
                        object->debugUserData);
    }
    TAMSEC_SCEP_TRANSPORT_S* transport = object->transport;
    if (transport != nullptr && transport->sendCb != nullptr &&
        transport->sendCb(transport->userData, requestId, object->urlBuf, textLength, 1, transport) == 0) {
        return 0;
    }
    if (lockHandler(object->locks, 2, kWrite, 0) == 0) {
        TAMSEC_SCEP_removeReqData(requestId);
        TAMSEC_SCEP_ObjDeleteReqId(object, requestId);
        lockHandler(object->locks, 2, kRelease, 0);
    }
    push(kFnSend, 56066);
    return -1;
}

int32_t createHttpUrlBuff(TAMSEC_SCEP_OBJ_S* object, PKCS7_MSG_S* message, const char* prefix,
                          uint32_t prefixLength) {
    uint32_t derLength = 0;
    uint8_t* der = SCEP_encodeSCEPMsg(message, &derLength);
    if (der == nullptr) {
        push(kFnUrl, 56054);
        return -1;
    }
    char* base64 = SEC_encodeBase64(der, derLength);
    tamsec_free(der);
    if (base64 == nullptr) {
        push(kFnUrl, 56055);
        return -1;
    }
    const size_t base64Length = std::strlen(base64);
    if (base64Length > SEC_getMaxMovraBuffSize()) {
        tamsec_free(base64);
        push(kFnUrl, 55001);
        return -1;
    }
    std::memset(object->urlBuf, 0, object->urlBufSize);
    for (;;) {
        std::memcpy(object->urlBuf, prefix, prefixLength + 1);
        if (encodeBufForHttp(object->urlBuf + prefixLength, object->urlBufSize - prefixLength, base64)) {
            const size_t textLength = std::strlen(object->urlBuf);
            if (object->urlBufSize < textLength + 256) {
                void* larger = nullptr;
                if (tamsec_malloc(&larger, size_t{object->urlBufSize} + 256) != 0) {
                    tamsec_free(base64);
                    push(kFnUrl, 55001);
                    return -1;
                }
                std::memcpy(larger, object->urlBuf, textLength + 1);
                tamsec_free(object->urlBuf);
                object->urlBuf = static_cast<char*>(larger);
                object->urlBufSize += 256;
            }
            tamsec_free(base64);
            return 0;
        }
        void* doubled = nullptr;
        if (object->urlBufSize > 0x7FFFFFFFU || tamsec_malloc(&doubled, size_t{object->urlBufSize} * 2) != 0) {
            tamsec_free(base64);
            push(kFnUrl, 55001);
            return -1;
        }
        tamsec_free(object->urlBuf);
        object->urlBuf = static_cast<char*>(doubled);
        object->urlBufSize *= 2;
    }
}

int32_t sendCaInfoRequest(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, const uint8_t* ident, uint32_t identLength,
                          uint32_t type, const char* prefix, uint32_t function, uint32_t sendFailCode) {
    if (object == nullptr || requestId == 0 || (ident == nullptr && identLength != 0) || identLength >= 256 ||
        (ident != nullptr && identLength == 0)) {
        push(function, 56001);
        return -1;
    }
    TAMSEC_SCEP_REQ_DATA_S record{};
    record.reqType = type;
    const size_t prefixLength = std::strlen(prefix);
    std::memset(object->urlBuf, 0, object->urlBufSize);
    std::memcpy(object->urlBuf, prefix, prefixLength + 1);
    // The identifier is percent-encoded in every CA request: a blank, '&', CR or LF would alter the request.
    size_t position = prefixLength;
    static const char kHex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < identLength; ++i) {
        const uint8_t c = ident[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            object->urlBuf[position++] = static_cast<char>(c);
        } else {
            object->urlBuf[position++] = '%';
            object->urlBuf[position++] = kHex[c >> 4];
            object->urlBuf[position++] = kHex[c & 0xF];
        }
    }
    object->urlBuf[position] = 0;
    if (storeSendReq(object, requestId, &record) != 0) {
        push(function, sendFailCode);
        return -1;
    }
    return 0;
}

int32_t sendPkiOperation(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, PKCS7_MSG_S* message,
                         const TAMSEC_SCEP_REQ_DATA_S* record, uint32_t function, uint32_t sendFailCode) {
    const int32_t built = createHttpUrlBuff(object, message, kPrefixPkiOperation,
                                            static_cast<uint32_t>(sizeof(kPrefixPkiOperation) - 1));
    SCEP_freeSCEPMsg(message);
    if (built != 0) {
        return -1;
    }
    if (storeSendReq(object, requestId, record) != 0) {
        push(function, sendFailCode);
        return -1;
    }
    return 0;
}

}  // namespace movra_scep
