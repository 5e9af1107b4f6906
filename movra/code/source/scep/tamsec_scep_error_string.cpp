// The SCEP client's error texts: index 0 "Unknown", 1-4 the codes 55001-55004, 5-107 the codes 56001-56103.
#include "scep_internal.h"

namespace {

const char* const g_acErrStringScep[] = {
    "Unknown",
    "Malloc fails",
    "memcpy_s fails",
    "strncpy_s fails",
    "snprintf_s fails",
    "Invalid arguments",
    "Invalid digest algorithm",
    "Invalid encryption algorithm",
    "Reading the client certificate from file failed",
    "Reading the client key from file failed",
    "Reading the client certificate from buffer failed",
    "Extended certificate creation failed",
    "No certificate is loaded",
    "Duping of certificate failed",
    "RA list contain more than two certificates",
    "Loading RA/CA certificates failed",
    "Public key extraction from certificate failed",
    "Get certificate from RA certificate list failed",
    "RA certificate validation failed",
    "Get Key usage extensions from RA certificate failed",
    "Found more than one RA certificate with data encipherment digital signature capabilities",
    "No RA certificate is available with required capabilities",
    "Certificates other than RSA are not supported",
    "Key size more than 4096 is not supported",
    "Issuer name of RA and subject name of CA mismatch",
    "Verification of CA signature on RA failed",
    "error in decoding key usage extensions",
    "Loading of private key from buffer failed",
    "Matching of certificate and private key failed",
    "Creating new key failed",
    "Copying key failed",
    "Insertion of duplicate request id failed",
    "No matching requestId found in the scep map",
    "SCEP map not created",
    "Found two RA certificates one with necessary capabilities and other with no capabilities",
    "Scep store is full",
    "Invalid content type from HTTP response",
    "Validation of GetCACert response message failed",
    "Decoding SCEP message failed",
    "Invalid signature algorithm ID",
    "Finger print generation on CA certificated failed",
    "Finger print length not matching with configured length",
    "Finger print validation failed",
    "Basic constraints extension check failed on CA certificate",
    "Extract certificate list from GetCACert response message failed",
    "CA/RA certificates list has more than three certificates",
    "CA certificate not found in GetCACert response message",
    "CA finger print is not set to SCEP Object",
    "Request ID insertion into SCEP store failed",
    "Sending GetCACert request message failed",
    "Getting request ID from SCEP store failed",
    "Remove request ID from SCEP store failed",
    "Request ID not found in SCEP object store",
    "Content type pointer for GetCACert response is NULL",
    "Client certificate is not loaded into the object",
    "CA/RA certificate is not loaded into the object",
    "Creating sender nonce failed",
    "Creating cert query failed",
    "Encoding scep message failed",
    "Encoding scep message to base64 failed",
    "Sending get cert request failed",
    "Creating enveloped and signed data failed",
    "Decoding scep message failed",
    "Invalid get cert response status",
    "Extracting content from scep message failed",
    "Invalid response message type",
    "Getting recipient nonce failed",
    "Matching of sender and recipient nonce failed",
    "Extracting certificate from response packet is failed",
    "Signature verification failed",
    "Sending the request message failed",
    "Insertion of request id in SCEP Object failed",
    "Scep get cert response from server failed",
    "Client or CA certificate is not loaded in SCEP object",
    "Sending GetCACaps request message failed",
    "Sending certificate enrollment request failed",
    "Creation of PKCS10 request failed",
    "Creation of public key info digest failed",
    "Encoding of public key info failed",
    "Creation of key usage extension failed",
    "Creation of extended key usage failed",
    "Subject name duplication failed",
    "Scep get crl response from server failed",
    "Creation of crl query failed",
    "Sending the crl request failed",
    "Retrieving the crl failed",
    "Input public and private key is not a pair",
    "Invalid extended key usage critical flag",
    "Only RSA Key type is supported",
    "Scep certificate enrollment response from server failed",
    "Decoding of encoded message containing degenerate sign data failed",
    "Input Certificate request parameter is invalid",
    "Input challenge password buffer or its length is invalid",
    "Get CA certificate failed from GetNextCA single CA response",
    "Sending GetNextCA request message failed",
    "Get content from PKCS7 message failed",
    "Validation of GetNextCA response message failed",
    "Extracting encoded PKCS7 message of degen signed data failed",
    "Adding challenge password in PKCS10 request failed",
    "Adding key usage extension in PKCS10 request failed",
    "Adding extended key usage extension in PKCS10 request failed",
    "Adding extension from the input list in PKCS10 request is failed",
    "Signing the PKCS10 request is failed",
    "SHA512 with client key size of 512 bits is not supported",
    "Generation of random number failed",
    "More than 2 RA certificare in RA list",
    "Issuer name of two RA is not same",
    "No Ra certificate in RA/CA response",
};
static_assert(sizeof(g_acErrStringScep) / sizeof(g_acErrStringScep[0]) == 108, "108 texts");

const uint32_t g_aiStrPosScep[TAMSEC_SCEP_STRING_POS_SIZE] = {0, 4};

}  // namespace

extern "C" const char* TAMSEC_SCEP_get_error_string(uint32_t code, uint32_t /*argument*/) {
    const uint32_t low = code & 0xFFFFU;
    if (low < 55001U || low > 56103U) {
        return g_acErrStringScep[0];
    }
    const uint32_t value = low - 55000U;
    uint32_t index = 0;
    if (value <= 1000U) {
        index = g_aiStrPosScep[0] + value;
        if (index > 4) {
            return g_acErrStringScep[0];
        }
    } else {
        index = g_aiStrPosScep[1] + (value - 1000U);
    }
    return g_acErrStringScep[index];
}
