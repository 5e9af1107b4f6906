#pragma once
// Shared routines of the SCEP client units; nothing here is exported.
#include <cstdint>

#include "sec_error.h"
#include "sec_log.h"
#include "sec_scep.h"
#include "tamsec_osal.h"
#include "tamsec_scep.h"

namespace movra_scep {

enum LockOp : uint32_t { kRead = 1, kWrite = 2, kRelease = 3 };

// Global locks: 0 request store, 1 transaction counter, 2 global debug record.
extern void* g_pvSCEPLocks[3];
extern int32_t g_iSCEPMultiThread;
extern uint32_t g_uiVar;

// 0 when done; -1 (logged) when the lock cannot be taken or released: the caller fails its operation.
int32_t lockHandler(void** locks, uint32_t count, uint32_t operation, uint32_t index);
int32_t lockCreate(void** locks, uint32_t count);
void lockFree(void** locks, uint32_t count);
int32_t enableMultithread();

// The global debug record.
void globalDebug(TAMSEC_SCEP_DEBUG_MSG_CB* callback, void** userData);

inline void push(uint32_t function, uint32_t code) {
    TAMSEC_push_error(function, code);
}

// The opening steps of a public operation: clear the ring, require an initialised library.
bool opening(const char* name);

#define SCEP_TRACE(level, ...) SEC_log((level), __FILE__, __LINE__, __VA_ARGS__)

// Description texts.
void copyCertBuffer(char* slot, X509_CERT_S* cert, const char* label);
void copyAlgsBuffer(TAMSEC_SCEP_OBJ_S* object, uint32_t digest, uint32_t cipher);

// Request path.
int32_t storeSendReq(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, const TAMSEC_SCEP_REQ_DATA_S* record);
int32_t createHttpUrlBuff(TAMSEC_SCEP_OBJ_S* object, PKCS7_MSG_S* message, const char* prefix,
                          uint32_t prefixLength);
void createBuffer(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, uint32_t requestType, uint32_t which);
void createRespReqBuffer(TAMSEC_SCEP_OBJ_S* object, const uint8_t* bytes, uint32_t length, uint32_t which);

constexpr char kPrefixGetCACert[] = "/pkiclient.exe?operation=GetCACert&message=";
constexpr char kPrefixGetCACaps[] = "/pkiclient.exe?operation=GetCACaps&message=";
constexpr char kPrefixGetNextCA[] = "/pkiclient.exe?operation=GetNextCACert&message=";
constexpr char kPrefixPkiOperation[] = "/pkiclient.exe?operation=PKIOperation&message=";

// CA checks.
int32_t checkAlgIdAndKeySize(X509_CERT_S* cert);
int32_t validateRa(X509_CERT_S* caCert, X509_CERT_S* raCert, SEC_PKEY_S* caPublicKey);
int32_t getCARespValidateRa(X509_CERT_S* caCert, SEC_List_S* raList);
int32_t validateFingerPrintBasicConstr(TAMSEC_SCEP_OBJ_S* object, X509_CERT_S* caCert, uint32_t requestId);
int32_t findCARAShort(SEC_List_S* list, X509_CERT_S** ca);
bool isCaVersion3WithoutCaFlag(X509_CERT_S* cert);
void freeCertList(SEC_List_S* list);
// A new CA answer record holding ra and ca (null when memory is short).
TAMSEC_SCEP_CA_RESP_S* newCaResp(SEC_List_S* ra, X509_CERT_S* ca);

// Response handlers.
int32_t handleGetCACapsResp(TAMSEC_SCEP_OBJ_S* object, const uint8_t* body, uint32_t length,
                            TAMSEC_SCEP_RESP_S* response);
int32_t handleGetCACertResp(TAMSEC_SCEP_OBJ_S* object, const uint8_t* body, uint32_t length, const char* contentType,
                            uint32_t requestId, TAMSEC_SCEP_RESP_S* response);
int32_t handleGetNextCAResp(TAMSEC_SCEP_OBJ_S* object, const uint8_t* body, uint32_t length,
                            TAMSEC_SCEP_RESP_S* response);
int32_t handleCertResponse(TAMSEC_SCEP_OBJ_S* object, const uint8_t* body, uint32_t length,
                           TAMSEC_SCEP_RESP_S* response, const TAMSEC_SCEP_REQ_DATA_S* record);
int32_t verifyScepMsgSignature(TAMSEC_SCEP_OBJ_S* object, PKCS7_MSG_S* message);
int32_t createReqData(TAMSEC_SCEP_REQ_DATA_S* record, uint32_t requestType);
int32_t sendCaInfoRequest(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, const uint8_t* ident, uint32_t identLength,
                          uint32_t type, const char* prefix, uint32_t function, uint32_t sendFailCode);

// Builds and sends GetCert or GetCRL (requestType 2 or 1) for issuer and serial.
int32_t sendIssuerSerialQuery(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, SEC_NAME_S* issuer,
                              SEC_BIGINT_S* serial, uint32_t requestType, uint32_t function, uint32_t queryFail,
                              uint32_t sendFail);
// The client certificate of the object (null when none is loaded).
X509_CERT_S* clientCert(TAMSEC_SCEP_OBJ_S* object);
// The recipient of requests: the RA encryption certificate, else the CA certificate.
X509_CERT_S* recipientCert(TAMSEC_SCEP_OBJ_S* object);
// Builds the PKIOperation text of a pkiMessage and sends it; frees the message.
int32_t sendPkiOperation(TAMSEC_SCEP_OBJ_S* object, uint32_t requestId, PKCS7_MSG_S* message,
                         const TAMSEC_SCEP_REQ_DATA_S* record, uint32_t function, uint32_t sendFailCode);

}  // namespace movra_scep
