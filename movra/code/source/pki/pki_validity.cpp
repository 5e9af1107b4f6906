// Validity-period reports of the certificates of a file or buffer at a time plus an offset.
#include <cstring>

#include "sec_common.h"
#include "sec_log.h"
#include "sec_pem.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_validity.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace {

// Checks whether the certificates of a file or buffer, or a single CRL, are valid at a given
// moment plus an offset in seconds, and reports how far that moment lies from both ends of the
// period. The file forms read the bytes and share one body with the buffer forms, which decodes,
// builds the result list and frees the decoded objects. Certificates and CRLs go through the same
// date arithmetic. A period that does not hold makes the call return -1 but still leaves the
// filled list to the caller, who must release it; on other failures after the argument checks
// *results is null.
enum : uint32_t {
    kFuncCert = 81,
    kReasonInvalidArgs = 3001,
    kReasonReadCertFile = 4015,
    kReasonNoSystemTime = 3033,
    kReasonAddResult = 3019,
    kReasonMakeResult = 3030,
    kReasonCertOutside = 3031,
};

int32_t fail(uint32_t reason) {
    SEC_PKI_push_error(kFuncCert, reason);
    return -1;
}

// Frees the records and the list, then nulls the caller's pointer, so a failed call can't hand out
// a dangling list. The records hold plain values, which is why tamsec_free is enough for them.
void freeResults(SEC_List_S** results) {
    if (*results != nullptr) {
        SEC_LIST_deleteAll(*results, tamsec_free);
        tamsec_free(*results);
        *results = nullptr;
    }
}

// SEC_LIST_deleteAll takes a destructor on void*, so the lambda casts back and releases a whole
// certificate; the list record itself is a separate allocation and goes last.
void freeCerts(SEC_List_S* certs) {
    SEC_LIST_deleteAll(certs, [](void* cert) { X509_freeCert(static_cast<X509_CERT_S*>(cert)); });
    tamsec_free(certs);
}

// The reports of a certificate list into a new *results; 0, 1 when one is outside its period, -1 after pushing.
int32_t reportList(SEC_List_S* certs, const SEC_DATETIME_S* time, int64_t offset, SEC_List_S** results) {
    *results = SEC_LIST_new(sizeof(SEC_PKI_VALIDITY_RESULT_S));
    if (*results == nullptr) {
        return fail(SEC_PKI_ERR_MALLOC_FAILS);
    }
    // Collects the verdict over the whole list: one bad certificate doesn't end the loop, so the
    // caller gets a record per certificate in list order. An empty list gives an empty result list
    // and 0.
    bool outside = false;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(certs); node != nullptr; node = SEC_LIST_getNextNode(certs, node)) {
        const auto* cert = static_cast<const X509_CERT_S*>(SEC_LIST_getData(node));
        SEC_PKI_VALIDITY_RESULT_S* record = nullptr;
        if (tamsec_initialized_malloc(reinterpret_cast<void**>(&record), sizeof(*record)) != 0 || record == nullptr) {
            freeResults(results);
            return fail(kReasonMakeResult);
        }
        // Both dates are allocated for this round and freed right after the check. A null one
        // needs no test here, because the checker turns it into a "bad not before" or "bad not
        // after" code.
        SEC_DATETIME_S* start = X509_extractNotBefore(cert);
        SEC_DATETIME_S* end = X509_extractNotAfter(cert);
        SEC_PKI_VerifyTime_validity_checker(time, start, end, offset, 0, record);
        tamsec_free(start);
        tamsec_free(end);
        // A date that can't be read or compared counts as outside too, since the test is for any
        // code other than SEC_PKI_VALIDITY_OK.
        outside = outside || record->iResult != SEC_PKI_VALIDITY_OK;
        // From here the list owns the record. When adding fails it still belongs to this function
        // and must be freed by itself, as freeResults can't reach it.
        if (SEC_LIST_addElement(*results, record, SEC_LIST_POS_END) != 0) {
            tamsec_free(record);
            freeResults(results);
            return fail(kReasonAddResult);
        }
    }
    return outside ? 1 : 0;
}

// The shared body of the file and buffer forms over the bytes read.
int32_t verifyBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType, const uint8_t* password,
                     uint32_t passwordLength, const SEC_DATETIME_S* time, int64_t offset, SEC_List_S** results) {
    // Holds the system time only when the caller gave none. Keeping it apart from time lets the
    // exits free what was allocated here and leave the caller's date alone.
    SEC_DATETIME_S* now = nullptr;
    if (time == nullptr) {
        now = SEC_sysTime();
        if (now == nullptr) {
            return fail(kReasonNoSystemTime);
        }
        time = now;
    }
    SEC_List_S* certs = SEC_PKI_getCertListFromBuff(buffer, length, fileType, password, passwordLength);
    if (certs == nullptr) {
        tamsec_free(now);
        return -1;
    }
    int32_t outcome = reportList(certs, time, offset, results);
    freeCerts(certs);
    tamsec_free(now);
    if (outcome < 0) {
        return -1;
    }
    // Here *results stays filled although -1 is returned: a caller tells "outside the period" from
    // a real failure by the non-null list.
    return outcome == 0 ? 0 : fail(kReasonCertOutside);
}

enum : uint32_t {
    kFuncCrl = 82,
    kFuncCrlInfo = 300,
    kReasonReadCrlFile = 5001,
    kReasonLoadCrl = 5002,
    kReasonPemCrlTooLarge = 5017,
    kReasonCrlOutside = 3032,
};

X509_CRL_S* decodeCrl(const uint8_t* buffer, uint32_t length, uint32_t fileType) {
    // The DER decoder takes a signed length, so a length such as 0x80000000 is refused instead of
    // turning negative in the cast. Whatever isn't ASN1 is read as PEM, so callers must have
    // settled the type before.
    if (fileType == SEC_PKI_FILETYPE_ASN1) {
        uint32_t used = 0;
        return length > 0x7FFFFFFFU ? nullptr : X509CRL_decode(buffer, static_cast<int32_t>(length), &used);
    }
    return pem_decodeCRL_withLen(reinterpret_cast<const char*>(buffer), length, nullptr, 0);
}

// The report of one CRL at time (null: now) plus offset into a new *results; 0, 1 outside, -1 after pushing.
int32_t reportCrl(const X509_CRL_S* crl, const SEC_DATETIME_S* time, int64_t offset, SEC_List_S** results) {
    SEC_DATETIME_S* now = nullptr;
    if (time == nullptr) {
        now = SEC_sysTime();
        if (now == nullptr) {
            SEC_PKI_push_error(kFuncCrl, kReasonNoSystemTime);
            return -1;
        }
        time = now;
    }
    *results = SEC_LIST_new(sizeof(SEC_PKI_VALIDITY_RESULT_S));
    SEC_PKI_VALIDITY_RESULT_S* record = nullptr;
    if (*results == nullptr) {
        tamsec_free(now);
        SEC_PKI_push_error(kFuncCrl, SEC_PKI_ERR_MALLOC_FAILS);
        return -1;
    }
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&record), sizeof(*record)) != 0 || record == nullptr) {
        tamsec_free(now);
        freeResults(results);
        SEC_PKI_push_error(kFuncCrl, kReasonMakeResult);
        return -1;
    }
    // A CRL has no validity fields of its own: its this-update and next-update dates play the
    // start and the end. The 1 passed to the checker selects the CRL result codes.
    SEC_DATETIME_S* start = X509CRL_extractThisUpdate(crl);
    SEC_DATETIME_S* end = X509CRL_extractNextUpdate(crl);
    SEC_PKI_VerifyTime_validity_checker(time, start, end, offset, 1, record);
    tamsec_free(start);
    tamsec_free(end);
    tamsec_free(now);
    // The verdict is read before the record is handed over, because the failure path below frees
    // it.
    bool outside = record->iResult != SEC_PKI_VALIDITY_OK;
    if (SEC_LIST_addElement(*results, record, SEC_LIST_POS_END) != 0) {
        tamsec_free(record);
        freeResults(results);
        SEC_PKI_push_error(kFuncCrl, kReasonAddResult);
        return -1;
    }
    return outside ? 1 : 0;
}

int32_t verifyCrlBuffer(const uint8_t* buffer, uint32_t length, uint32_t fileType, const SEC_DATETIME_S* time,
                        int64_t offset, SEC_List_S** results) {
    X509_CRL_S* crl = decodeCrl(buffer, length, fileType);
    if (crl == nullptr) {
        SEC_PKI_push_error(kFuncCrl, kReasonLoadCrl);
        return -1;
    }
    // The report copies its values into the record, so the CRL can be freed at once, before the
    // outcome is looked at.
    int32_t outcome = reportCrl(crl, time, offset, results);
    X509CRL_free(crl);
    if (outcome < 0) {
        return -1;
    }
    if (outcome > 0) {
        SEC_PKI_push_error(kFuncCrl, kReasonCrlOutside);
        return -1;
    }
    return 0;
}

// Keeps PFX and unknown types away from decodeCrl, which would otherwise take them for PEM.
bool crlTypeAllowed(uint32_t fileType) { return fileType == SEC_PKI_FILETYPE_PEM || fileType == SEC_PKI_FILETYPE_ASN1; }

}  // namespace

extern "C" {

int32_t SEC_PKI_VerifyCRLFileTime(const char* fileName, uint32_t fileType, const SEC_DATETIME_S* time, int64_t offset,
                                  SEC_List_S** results) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    // Runs before *results is written, since results itself may be null. After a refusal here the
    // caller's variable keeps its old value.
    if (fileName == nullptr || results == nullptr || !crlTypeAllowed(fileType)) {
        SEC_PKI_push_error(kFuncCrl, kReasonInvalidArgs);
        return -1;
    }
    *results = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t length = SEC_PKI_readDERCodeFromFile_withFileType(&buffer, fileName, fileType);
    if (length == 0) {
        SEC_PKI_push_error(kFuncCrl, kReasonReadCrlFile);
        return -1;
    }
    int32_t result = verifyCrlBuffer(buffer, length, fileType, time, offset, results);
    tamsec_free(buffer);
    return result;
}

int32_t SEC_PKI_VerifyCRLBufTime(const uint8_t* buffer, uint32_t length, uint32_t fileType, const SEC_DATETIME_S* time,
                                 int64_t offset, SEC_List_S** results) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (buffer == nullptr || length == 0 || results == nullptr || !crlTypeAllowed(fileType)) {
        SEC_PKI_push_error(kFuncCrl, kReasonInvalidArgs);
        return -1;
    }
    *results = nullptr;
    return verifyCrlBuffer(buffer, length, fileType, time, offset, results);
}

// Finds out the encoding of a CRL file by itself and hands the decoded CRL to the caller, who owns
// it. Mode 0 only loads, and result may be null; mode 1 also fills result for the current time.
// Until decoding succeeds, *crl and *fileType aren't touched.
int32_t SEC_PKI_getCRLInfo(const char* fileName, uint32_t mode, uint32_t* fileType, X509_CRL_S** crl,
                           SEC_PKI_VALIDITY_RESULT_S* result) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (fileType == nullptr || fileName == nullptr || crl == nullptr || mode > 1 || (mode == 1 && result == nullptr)) {
        SEC_PKI_push_error(kFuncCrlInfo, kReasonInvalidArgs);
        return -1;
    }
    uint8_t* buffer = nullptr;
    uint32_t length = SEC_readDERCodeFromFile(&buffer, fileName);
    if (buffer == nullptr || length == 0) {
        tamsec_free(buffer);
        SEC_PKI_push_error(kFuncCrlInfo, kReasonReadCrlFile);
        return -1;
    }
    // The reader ends the bytes with two zeros: the content is a text for the search.
    bool pem = std::strstr(reinterpret_cast<const char*>(buffer), "-----BEGIN") != nullptr;
    X509_CRL_S* loaded = nullptr;
    if (pem) {
        uint32_t limit = TAMSEC_getPemMaxSize();
        if (length > limit) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "SEC_PKI_getCRLInfo : Input PEM buffer size (0x%02x) is more than 256K or value set by "
                    "TAMSEC_setPemMaxSize function : 0x%02x",
                    length, limit);
            tamsec_free(buffer);
            SEC_PKI_push_error(kFuncCrlInfo, kReasonPemCrlTooLarge);
            return -1;
        }
        // The extra byte takes in one of the closing zeros, so the PEM decoder gets terminated
        // text: 1000 bytes read are passed as 1001. The size limit above is tested against the
        // 1000.
        loaded = decodeCrl(buffer, length + 1, SEC_PKI_FILETYPE_PEM);
    } else {
        loaded = decodeCrl(buffer, length, SEC_PKI_FILETYPE_ASN1);
    }
    tamsec_free(buffer);
    if (loaded == nullptr) {
        SEC_PKI_push_error(kFuncCrlInfo, kReasonLoadCrl);
        return -1;
    }
    *crl = loaded;
    *fileType = pem ? SEC_PKI_FILETYPE_PEM : SEC_PKI_FILETYPE_ASN1;
    // The CRL is already handed over at this point, so a missing system time doesn't fail the
    // call: it returns 0 with iResult -1, and the caller has to look at result as well.
    if (mode == 1) {
        result->iResult = 0;
        SEC_DATETIME_S* now = SEC_sysTime();
        if (now == nullptr) {
            SEC_PKI_push_error(kFuncCrl, kReasonNoSystemTime);
            result->iResult = -1;
        } else {
            SEC_DATETIME_S* start = X509CRL_extractThisUpdate(loaded);
            SEC_DATETIME_S* end = X509CRL_extractNextUpdate(loaded);
            SEC_PKI_VerifyTime_validity_checker(now, start, end, 0, 1, result);
            tamsec_free(start);
            tamsec_free(end);
            tamsec_free(now);
        }
    }
    return 0;
}

}  // extern "C"

extern "C" {

// Checks the arguments the certificate file and buffer forms have in common and pushes no error,
// leaving that to the caller. A PFX needs a password of 1 to SEC_PKI_MAX_PASSWD_LEN bytes; for
// other types it is optional and just its length is bounded.
int32_t SEC_PKI_CertFile_VerPar(uint32_t fileType, const uint8_t* password, uint32_t passwordLength,
                                SEC_List_S** results) {
    if (results == nullptr || SEC_PKI_validate_file_type(fileType) != 0) {
        return -1;
    }
    if (fileType == SEC_PKI_FILETYPE_PFX) {
        return password != nullptr && passwordLength >= 1 && passwordLength <= SEC_PKI_MAX_PASSWD_LEN ? 0 : -1;
    }
    return passwordLength <= SEC_PKI_MAX_PASSWD_LEN ? 0 : -1;
}

// Writes the distances to both ends and one code into result. The end is checked even after "not
// yet valid", so a later code replaces an earlier one: a period that fails at both ends is
// reported as expired.
void SEC_PKI_VerifyTime_validity_checker(const SEC_DATETIME_S* time, const SEC_DATETIME_S* start,
                                         const SEC_DATETIME_S* end, int64_t offset, int32_t crl,
                                         SEC_PKI_VALIDITY_RESULT_S* result) {
    if (result == nullptr) {
        return;
    }
    // The CRL codes lie two above their certificate counterparts, so one shift serves the four
    // failures; SEC_PKI_VALIDITY_OK is not shifted.
    const int32_t shift = crl != 0 ? 2 : 0;
    result->iResult = SEC_PKI_VALIDITY_OK;
    result->lSecsSinceStart = 0;
    result->lSecsToEnd = 0;
    int64_t difference = 0;
    if (time == nullptr || start == nullptr || SEC_compareDates_ex(start, time, &difference) == 0) {
        result->iResult = SEC_PKI_VALIDITY_CERT_BAD_NOT_BEFORE + shift;
        return;
    }
    // The difference counts as start minus time. With a start 100 seconds before time it is -100,
    // and an offset of 30 gives 130 seconds since the start. Zero counts as valid.
    result->lSecsSinceStart = offset - difference;
    if (result->lSecsSinceStart < 0) {
        result->iResult = SEC_PKI_VALIDITY_CERT_NOT_YET_VALID + shift;
    }
    if (end == nullptr || SEC_compareDates_ex(time, end, &difference) == 0) {
        result->iResult = SEC_PKI_VALIDITY_CERT_BAD_NOT_AFTER + shift;
        return;
    }
    // Now the difference is time minus end. With the end 50 seconds ahead it is -50: an offset of
    // 30 leaves 20 seconds, an offset of 60 gives -10 and so expired.
    result->lSecsToEnd = -offset - difference;
    if (result->lSecsToEnd < 0) {
        result->iResult = SEC_PKI_VALIDITY_CERT_EXPIRED + shift;
    }
}

int32_t SEC_PKI_VerifyCertFileTime(const char* fileName, uint32_t fileType, const uint8_t* password,
                                   uint32_t passwordLength, const SEC_DATETIME_S* time, int64_t offset,
                                   SEC_List_S** results) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (fileName == nullptr || SEC_PKI_CertFile_VerPar(fileType, password, passwordLength, results) != 0) {
        return fail(kReasonInvalidArgs);
    }
    *results = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t length = SEC_PKI_readDERCodeFromFile_withFileType(&buffer, fileName, fileType);
    if (length == 0) {
        return fail(kReasonReadCertFile);
    }
    int32_t result = verifyBuffer(buffer, length, fileType, password, passwordLength, time, offset, results);
    tamsec_free(buffer);
    return result;
}

int32_t SEC_PKI_VerifyCertBufTime(const uint8_t* buffer, uint32_t length, uint32_t fileType, const uint8_t* password,
                                  uint32_t passwordLength, const SEC_DATETIME_S* time, int64_t offset,
                                  SEC_List_S** results) {
    if (SEC_PKI_clear_error() != 0) {
        return -1;
    }
    if (buffer == nullptr || length == 0 || SEC_PKI_CertFile_VerPar(fileType, password, passwordLength, results) != 0) {
        return fail(kReasonInvalidArgs);
    }
    *results = nullptr;
    // The buffer stays the caller's; unlike the file form, nothing is freed here after the check.
    return verifyBuffer(buffer, length, fileType, password, passwordLength, time, offset, results);
}

}  // extern "C"
