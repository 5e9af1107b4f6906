// Response dispatch: each outstanding request id is answered once, by a response or a transport error; its
// record is taken from the store and the answer handed to the handler of its request type.
#include <cstring>

#include "scep_internal.h"

namespace movra_scep {
namespace {

// Ends requests: by an answer, by a transport error or by dropping all that an object has
// outstanding. The object's id table and the record store are changed together under the object's
// lock 0. Handling an answer looks the request up under the read lock, lets go of it while the
// answer is decoded, and takes the write lock afterwards to remove the id. The caller later
// releases the response data with TAMSEC_SCEP_FreeRespMsg.
constexpr uint32_t kFnHandleResp = 32;
constexpr uint32_t kFnHandleError = 33;
constexpr uint32_t kFnFreeAll = 60;

}  // namespace
}  // namespace movra_scep

using namespace movra_scep;

extern "C" {

int32_t TAMSEC_SCEP_ObjClientHandleResp(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, const uint8_t* body,
                                        uint32_t length, const char* contentType, TAMSEC_SCEP_RESP_S* response) {
    if (!opening("TAMSEC_SCEP_ObjClientHandleResp")) {
        return -1;
    }
    if (object == nullptr || response == nullptr) {
        push(kFnHandleResp, 56001);
        return -1;
    }
    *response = TAMSEC_SCEP_RESP_S{0, 0, SCEP_FAIL_INVALID, nullptr};
    if (lockHandler(object->locks, 2, kRead, 0) != 0) {
        return -1;
    }
    // Checks that the id belongs to this object first, because the record store is asked by id
    // alone.
    if (TAMSEC_SCEP_ObjSearchReqId(object, requestId, nullptr) != 0) {
        lockHandler(object->locks, 2, kRelease, 0);
        return -1;
    }
    TAMSEC_SCEP_REQ_DATA_S record{};
    const uint32_t got = TAMSEC_SCEP_getReqData(requestId, &record, nullptr);
    lockHandler(object->locks, 2, kRelease, 0);
    if (got != 0) {
        push(kFnHandleResp, 56046);
        return -1;
    }
    // The response debug buffer is one per object: written under lock 1 for writing.
    if (body != nullptr && length != 0 && object->debugCb != nullptr &&
        lockHandler(object->locks, 2, kWrite, 1) == 0) {
        // Tested again because the callback could have been changed while this thread waited for
        // lock 1.
        if (object->debugCb != nullptr) {
            createBuffer(object, requestId, record.reqType, 1);
            createRespReqBuffer(object, body, length, 1);
            // Ends the text at the last byte of the buffer at the latest, so that strlen below
            // stays inside it. The length passed on counts the terminator: 10 characters give 11.
            object->respDebugBuf[TAMSEC_SCEP_DEBUG_BUF_SIZE - 1] = 0;
            object->debugCb(object, object->respDebugBuf,
                            static_cast<uint32_t>(std::strlen(object->respDebugBuf)) + 1, 0, object->debugUserData);
        }
        lockHandler(object->locks, 2, kRelease, 1);
    }
    int32_t r = 0;
    // Lock 0 is not held here, so the fingerprint and extra certificate callbacks do not run under
    // it.
    switch (record.reqType) {
        case TAMSEC_SCEP_REQ_GETCRL:
        case TAMSEC_SCEP_REQ_GETCERT:
        case TAMSEC_SCEP_REQ_ENROLL:
            r = handleCertResponse(object, body, length, response, &record);
            response->reqType = record.reqType;
            break;
        case TAMSEC_SCEP_REQ_GETCACERT:
            r = handleGetCACertResp(object, body, length, contentType, requestId, response);
            break;
        case TAMSEC_SCEP_REQ_GETCACAPS:
            r = handleGetCACapsResp(object, body, length, response);
            break;
        case TAMSEC_SCEP_REQ_GETNEXTCA:
            r = handleGetNextCAResp(object, body, length, response);
            break;
        default:
            break;
    }
    // Done whatever r is: a rejected answer uses up its id as well, and a later answer to the same
    // id fails at the search.
    if (lockHandler(object->locks, 2, kWrite, 0) == 0) {
        TAMSEC_SCEP_ObjDeleteReqId(object, requestId);
        TAMSEC_SCEP_removeReqData(requestId);
        lockHandler(object->locks, 2, kRelease, 0);
    } else {
        r = -1;
    }
    return r;
}

int32_t TAMSEC_SCEP_ObjClientHandleError(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, uint32_t error) {
    if (!opening("TAMSEC_SCEP_ObjClientHandleError")) {
        return -1;
    }
    if (object == nullptr || requestId == 0 || error == 0) {
        push(kFnHandleError, 56001);
        return -1;
    }
    if (lockHandler(object->locks, 2, kWrite, 0) != 0) {
        return -1;
    }
    // Both places are cleared before the result is looked at, and an id without a record gives
    // 56047. The value of error is only tested for zero above and not kept.
    TAMSEC_SCEP_ObjDeleteReqId(object, requestId);
    const uint32_t removed = TAMSEC_SCEP_removeReqData(requestId);
    lockHandler(object->locks, 2, kRelease, 0);
    if (removed != 0) {
        push(kFnHandleError, 56047);
        return -1;
    }
    return 0;
}

int32_t TAMSEC_SCEP_ObjFreeAllRequest(TAMSEC_SCEP_OBJ_S* object) {
    if (!opening("TAMSEC_SCEP_ObjFreeAllRequest")) {
        return -1;
    }
    if (object == nullptr) {
        push(kFnFreeAll, 56001);
        return -1;
    }
    if (lockHandler(object->locks, 2, kWrite, 0) != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < object->reqIdCount; ++i) {
        TAMSEC_SCEP_removeReqData(object->reqIds[i]);
        object->reqIds[i] = 0;
    }
    object->reqIdCount = 0;
    lockHandler(object->locks, 2, kRelease, 0);
    return 0;
}

void TAMSEC_SCEP_FreeRespMsg(uint32_t kind, void* data) {
    if (data == nullptr) {
        SCEP_TRACE(5, "TAMSEC_SCEP_FreeRespMsg : no data to free");
        return;
    }
    // kind must be the respKind that came with this data, since it alone decides the cast. For
    // TAMSEC_SCEP_RESP_CA_CAPS data is a bit mask, not a pointer: POSTPKIOperation and SHA-1 give
    // 2 + 4 = 6, and the default case rightly leaves it alone.
    switch (kind) {
        case TAMSEC_SCEP_RESP_CRL:
            X509CRL_free(static_cast<X509_CRL_S*>(data));
            break;
        case TAMSEC_SCEP_RESP_CERT:
            X509_freeCert(static_cast<X509_CERT_S*>(data));
            break;
        case TAMSEC_SCEP_RESP_CA_CERT:
        case TAMSEC_SCEP_RESP_CA_RA_CERTS:
            TAMSEC_SCEP_ObjFreeGetCARespMsg(static_cast<TAMSEC_SCEP_CA_RESP_S*>(data));
            break;
        case TAMSEC_SCEP_RESP_CERT_LIST:
            freeCertList(static_cast<SEC_List_S*>(data));
            break;
        default:
            break;
    }
}

}  // extern "C"
