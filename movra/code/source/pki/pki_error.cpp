// The PKI library's error rings and reason texts. The rings are this library's own (a tree of per-thread records
// apart from the crypto library's), so that a caller reads back exactly what the PKI functions pushed; the tree
// code itself is the crypto library's.
#include <cstring>
#include <mutex>

#include "pki_internal.h"
#include "sec_error.h"
#include "sec_pki_error.h"
#include "sec_sys.h"
#include "tamsec_osal.h"

namespace {

// Reason texts, 1001 to 6149 in code order; entry 0 answers every code without text.
const char* const g_errString[] = {
    "Unknown",
    "Malloc fails",  // 1001
    "crypt memory allocation fails",  // 1002
    "crypt copy fails",  // 1003
    "crypt copy param fails",  // 1004
    "Realloc fails",  // 1005
    "memcpy_s fails",  // 1006
    "memset_s fails",  // 1007
    "memmove_s fails",  // 1008
    "crypt random generation failed",  // 1009
    "create local store fail",  // 2001
    "ctx/obj name is not set",  // 2002
    "buf length is not sufficient",  // 2003
    "Creation of SEC_List_S Failed",  // 2004
    "Add to SEC_List_S Failed",  // 2005
    "cert chain validate fail",  // 2006
    "in use cert not set",  // 2007
    "Verify depth not set",  // 2008
    "copy local store failed",  // 2009
    "copy preshared cert list failed",  // 2010
    "Invalid arguments",  // 3001
    "Input time is invalid (or) not supported",  // 3002
    "No flag is set",  // 3003
    "Time is not set",  // 3004
    "create lock fail",  // 3005
    "Invalid flag value",  // 3006
    "certificate encoding failed",  // 3007
    "certificate decoding failed",  // 3008
    "Unable to get algorithm id from certificate",  // 3009
    "Unable to add certificate list to output chain",  // 3010
    "Failed to create list",  // 3011
    "Duplicate certificate creation failed",  // 3012
    "Adding certificate to the list failed",  // 3013
    "Adding certificate list to chain failed",  // 3014
    "No matching certificate chain found",  // 3015
    "Invalid input certificate chain list",  // 3016
    "Not an end entity certificate",  // 3017
    "No matching hash found in the store",  // 3018
    "Failed to add to list",  // 3019
    "Encoding of the subject name failed",  // 3020
    "CA request list is empty",  // 3021
    "No issuer found",  // 3022
    "No matching subject name found",  // 3023
    "Decoding of Name Failed",  // 3024
    "No End entity certificate found",  // 3025
    "Certificate chain could not be formed",  // 3026
    "End entity list could not be formed",  // 3027
    "No local certificates found in the store",  // 3028
    "Creation of extended certificate failed",  // 3029
    "Verification in terms of time failed",  // 3030
    "Time verification of one certificate failed",  // 3031
    "Time verification of crl failed",  // 3032
    "Getting the system time failed",  // 3033
    "Cross CA not found",  // 3034
    "No matching hash found in cache",  // 3035
    "Issuer and Subject name not matching",  // 3036
    "Peer cache is empty",  // 3037
    "No pre shared default cert found in the preshared peer store",  // 3038
    "No preshared certificates found in the preshared peer store",  // 3039
    "The Object Lock creation failed",  // 3040
    "decode failed",  // 4001
    "store certificate failed",  // 4002
    "extract public key failed",  // 4003
    "Unknown certificate type",  // 4004
    "no certificate",  // 4005
    "load from certificate buffer failed",  // 4006
    "load from certificate file failed",  // 4007
    "decode PFX failed",  // 4008
    "decrypt auth safe failed",  // 4009
    "Get bag from bag list failed",  // 4010
    "Extract cert from safe bag failed",  // 4011
    "Verify PFX failed",  // 4012
    "Extract auth safe from PFX failed",  // 4013
    "Certificate copy failed",  // 4014
    "Read from certificate file failed",  // 4015
    "Certificate already present",  // 4016
    "Digest Calculation Failed",  // 4017
    "Save to map failed",  // 4018
    "Insert to map failed",  // 4019
    "Same public key under issuer",  // 4020
    "Same subject name under issuer",  // 4021
    "Certificate Duplication Failed",  // 4022
    "Insert as child to tree node failed",  // 4023
    "Get extended certificate from list failed",  // 4024
    "Key size not supported",  // 4025
    "Loading key file failed",  // 4026
    "Reading key file failed",  // 4027
    "Loading key buffer failed",  // 4028
    "No private key loaded in the local store of context/object",  // 4029
    "certificate-key pair match failed",  // 4030
    "Storing certificate-key pair failed",  // 4031
    "Input certificate is not matched with any context/object certificates",  // 4032
    "CA certificate already exists",  // 4033
    "Loading End entity certificate not allowed in trust store",  // 4034
    "Hash of the extended certificate failed",  // 4035
    "Creation of the extended certificate failed",  // 4036
    "Certificate check failed",  // 4037
    "Adding privatekey in the list failed",  // 4038
    "Loading self sign certificate not allowed in cross CA store",  // 4039
    "CA not found",  // 4040
    "No CA certificate in trust store",  // 4041
    "No cross CA certificate in trust store",  // 4042
    "Extracting certificate extension content failed",  // 4043
    "Extract CDP failed",  // 4044
    "Extracting certificate extension failed",  // 4045
    "URI field is empty",  // 4046
    "Subject Name not in the certificate",  // 4047
    "Issuer Name not in the certificate",  // 4048
    "Attibute not printable in the screen",  // 4049
    "Attribute not found",  // 4050
    "Not a CA certificate",  // 4051
    "Certificate not found",  // 4052
    "No URL loaded in the local store of context/object",  // 4053
    "Certificate already loaded in the local store",  // 4054
    "Matching certificate not found in the local store",  // 4055
    "Certificate signature verification failed",  // 4056
    "Certificate already loaded in the preshared store",  // 4057
    "Encoding the certificate bundle failed",  // 4058
    "Decoding the certificate bundle failed",  // 4059
    "No Certs are found in the bundle",  // 4060
    "Extracting content from extenstion failed",  // 4061
    "Corresponding Private key is not loaded",  // 4062
    "IA5String content does not match with ASN.1 IA5String standard",  // 4063
    "UTF8String content does not match with ASN.1 UTF8String standard",  // 4064
    "NumericString content does not match with ASN.1 NumericString standard",  // 4065
    "PrintableString content does not match with ASN.1 PrintableString standard",  // 4066
    "VisibleString content does not match with ASN.1 VisibleString standard",  // 4067
    "Reading CRL file failed ",  // 5001
    "Loading CRL buffer failed",  // 5002
    "Decoding of CRL failed",  // 5003
    "Adding CRL to list failed",  // 5004
    "Same CRL already exist in CRL store",  // 5005
    "Newer CRL already exist in CRL store",  // 5006
    "CRL time compare failed",  // 5007
    "CRL not found",  // 5008
    "Failed to dup CRL",  // 5009
    "No CRL in store",  // 5010
    "Hash Calculation for CRL failed",  // 5011
    "No Crls are found in the bundle",  // 5012
    "Base CRL for the cert is not present in the context",  // 5013
    "Delta CRL for the cert is not present in the context",  // 5014
    "Getting Base CRL for the cert failed",  // 5015
    "Getting Delta CRL fot the cert failed",  // 5016
    "CRL buffer length is more than Maximum pem CRL length",  // 5017
    "Transport method not set",  // 6001
    "Responder certificate already exists",  // 6002
    "No responder certificate in trust store",  // 6003
    "Matching certificate not found in the responder store",  // 6004
    "The certificate list sent for status request is found to be empty",  // 6005
    "The OCSP request Id is already present in the object",  // 6006
    "Unable to create OCSP request for the given list of certificates",  // 6007
    "Unable to find the issuer certificate from the trust CA store",  // 6008
    "Unable to create OCSP single request",  // 6009
    "Unable to create OCSP request",  // 6010
    "Adding the single request to OCSP request failed",  // 6011
    "Adding the ocsp request in the request store of the object failed",  // 6012
    "Encoding OCSP request failed",  // 6013
    "The OCSP request Id is not present in the object",  // 6014
    "Decoding OCSP response failed",  // 6015
    "Malformed OCSP Request",  // 6016
    "Internal error occurred in issuer",  // 6017
    "Try again later",  // 6018
    "Signature is required in the OCSP Request",  // 6019
    "OCSP Request unauthorized",  // 6020
    "OCSP response status is found to be unsuccessful",  // 6021
    "Invalid OCSP response type",  // 6022
    "Extracting Basic response from OCSP response failed",  // 6023
    "Invalid OCSP Basic Response Version",  // 6024
    "Number of OCSP Single responses varies from number of single requests",  // 6025
    "Validation of OCSP Single Responses Failed",  // 6026
    "URL not present for the input certificate",  // 6027
    "No responder certificate for the input CA",  // 6028
    "The end entity certificates are found to be issued by different CAs",  // 6029
    "Unable to find the responder certificate",  // 6030
    "Signature Verification of OCSP Basic Response failed",  // 6031
    "Extracting Public key of Responder certificate's issuer failed",  // 6032
    "Hash operation of Responder certificate issuer PubKey failed",  // 6033
    "OCSP Signing flag is not set in the responder certificate",  // 6034
    "Checking whether the responder certificate is delegated failed",  // 6035
    "Extracting Public key of Responder certificate failed",  // 6036
    "Hash operation of Responder certificate PubKey failed",  // 6037
    "Checking whether the responder certificate is CA failed",  // 6038
    "The responder is not supposed to give the status of the requested certificates",  // 6039
    "Sending OCSP request through Configured transport method failed",  // 6040
    "The CertIDs in OCSP Single request and OCSP Single response mismatched",  // 6041
    "The Generalised time to Datetime conversion of ThisUpdate field of OCSP response is failed",  // 6042
    "The Generalised time to Datetime conversion of NextUpdate field of OCSP response is failed",  // 6043
    "ThisUpdate field of OCSP response is invalid",  // 6044
    "NextUpdate field of OCSP response is invalid",  // 6045
    "The Single Response Time Validation Failed",  // 6046
    "The responder certificate chain is invalid",  // 6047
    "Copying the Single response list from Basic Response failed",  // 6048
    "Unable to delete the given request ID from Object store",  // 6049
    "Invalid OCSP flags",  // 6050
    "Invalid OCSP request Id",  // 6051
    "Extracting Subject Name of Responder certificate's issuer failed",  // 6052
    "Hash operation of Responder certificate Issuer Subject Name failed",  // 6053
    "Extracting Subject Name of Responder certificate failed",  // 6054
    "Hash operation of Responder certificate Subject Name failed",  // 6055
    "Multithread should be enabled for using OCSP functionalities",  // 6056
    "No responder certificate part of request list in the store",  // 6057
    "Both CRL and OCSP flags cannot be set together",  // 6058
    "Authority Information Access extension is not present in certificate",  // 6059
    "OCSP access method is not present in Authority Information Access extension",  // 6060
    "No response is availbale in cache",  // 6061
    "Certificate response is not found in context cache",  // 6062
    "Responder certificate validation with time failed",  // 6063
    "Unable to get issuer certificate",  // 6064
    "Unable to get responder certificate CRL",  // 6065
    "Unable to decrypt certificate's signature",  // 6066
    "Unable to decrypt CRL's signature",  // 6067
    "Unable to decode issuer public key",  // 6068
    "certificate signature failure",  // 6069
    "CRL signature failure",  // 6070
    "Certificate is not yet valid",  // 6071
    "Certificate has expired",  // 6072
    "Responder Cert's CRL is not yet valid",  // 6073
    "Responder's CRL has expired",  // 6074
    "Format error in certificate's notBefore field",  // 6075
    "Format error in certificate's notAfter field",  // 6076
    "Format error in CRL's lastUpdate field",  // 6077
    "Format error in CRL's nextUpdate field",  // 6078
    "No self signed cert present in CA store",  // 6079
    "Self signed certificate in certificate chain",  // 6080
    "Unable to get local issuer certificate",  // 6081
    "Unable to verify the first certificate",  // 6082
    "Certificate chain too long",  // 6083
    "Responder certificate revoked",  // 6084
    "Invalid CA certificate",  // 6085
    "Path length constraint exceeded",  // 6086
    "Unsupported certificate purpose",  // 6087
    "Certificate not trusted",  // 6088
    "Certificate rejected",  // 6089
    "Subject issuer mismatch",  // 6090
    "Authority and subject key identifier mismatch",  // 6091
    "Authority and issuer serial number mismatch",  // 6092
    "Key usage does not include certificate signing",  // 6093
    "Unable to get CRL issuer certificate",  // 6094
    "Unhandled critical extension",  // 6095
    "Key usage does not include CRL signing",  // 6096
    "Unhandled critical CRL extension",  // 6097
    "Invalid non-CA certificate (has CA markings)",  // 6098
    "Proxy path length constraint exceeded",  // 6099
    "Key usage does not include digital signature",  // 6100
    "Proxy cerificates not allowed please set the appropriate flag",  // 6101
    "Invalid or inconsistent certificate extension",  // 6102
    "Invalid or inconsistent certificate policy extension",  // 6103
    "No explicit policy",  // 6104
    "Different CRL scope",  // 6105
    "CRL path validation error",  // 6106
    "Responder certificate validation with CRL failed",  // 6107
    "Unable to find the responder's issuer certificate from the trust CA store",  // 6108
    "Requestor name is not set",  // 6109
    "Duplicate general name is failed",  // 6110
    "Add ocsp extension failed",  // 6111
    "Add ocsp Nonce extension failed",  // 6112
    "Add ocsp response type extension failed",  // 6113
    "Random Nonce Generation failed",  // 6114
    "Basic response OID not found",  // 6115
    "Add extensions to OCSP request failed",  // 6116
    "Sign OCSP request failed",  // 6117
    "Requestor Cert not found in store",  // 6118
    "Requestor private key not found in store",  // 6119
    "Set requestor name in request failed",  // 6120
    "OCSP NONCE OID not found",  // 6121
    "OCSP response nonce does not match",  // 6122
    "OCSP response does not contain nonce extension",  // 6123
    "Both Sign with cert & sign with cert chain are mutually exclusive flag",  // 6124
    "Nonce extension generation failed",  // 6125
    "Create ocsp response type extension failed",  // 6126
    "Not even a single OCSP Single Response is stored",  // 6127
    "Empty OCSP Response List",  // 6128
    "Setting Unknown OCSP response is not allowed",  // 6129
    "Empty OCSP request store",  // 6130
    "Calculating OCSP Response Hash Failed",  // 6131
    "Same OCSP Response already exists in the Response Store",  // 6132
    "Unable to create OCSP Cert ID",  // 6133
    "Unable to get OCSP Response",  // 6134
    "Unable to Create the OCSP response",  // 6135
    "Unable to Encode the OCSP response",  // 6136
    "The OCSP error when unable to find the OCSP responder certificate",  // 6137
    "The OCSP error when the response is found to be unknown",  // 6138
    "The OCSP error when Responder validation failed",  // 6139
    "The OCSP error when Responder validation with CRL failed",  // 6140
    "The OCSP error when Responder validation with time failed",  // 6141
    "The OCSP error when the response is found to be not yet valid",  // 6142
    "The OCSP error when the response is found to be expired",  // 6143
    "The OCSP error when error happended in checking This Update field",  // 6144
    "The OCSP error when error happended in checking Next Update field",  // 6145
    "The OCSP error when Signature Verification Failed",  // 6146
    "The OCSP error when the certificate is found to be revoked using OCSP response",  // 6147
    "OCSP lock creation failed at PKI context.",  // 6148
    "OCSP crypt random generation failed",  // 6149
};

// Where each thousands range starts in g_errString: range k (codes 1000k + 1 on) follows entry g_iStrPos[k - 1]
// and ends at g_iStrPos[k] (the last range at the table's end).
constexpr int32_t g_iStrPos[] = {0, 9, 19, 59, 126, 143};
// Number of code ranges, 6. SEC_PKI_get_error_string_int compares against it to notice the last
// range, which has no following start to serve as its end.
constexpr int32_t kStrPosSize = sizeof(g_iStrPos) / sizeof(g_iStrPos[0]);
// Index of the last text, not the number of texts: 293 entries including "Unknown" give 292.
constexpr int32_t kLastEntry = static_cast<int32_t>(sizeof(g_errString) / sizeof(g_errString[0])) - 1;
// The ranges hold 9, 10, 40, 67, 17 and 149 texts, 292 in all. This catches a missing entry or a
// lost comma that joins two strings, but not texts in the wrong order. Adding a text for 4068
// would also mean moving the later starts from 126 to 127 and from 143 to 144, and raising the
// number here to 293.
static_assert(kLastEntry == 292, "every reason has its text");

// The tree of rings. Always locked: pushes come from every thread that calls the library.
std::mutex g_ringLock;
// Inserting or deleting a record can change the root, so the pointer those calls return has to be
// stored back here each time. Access it only with g_ringLock held.
TAMSEC_ERR_STACK_NODE_S* g_ringRoot = nullptr;
// Number of records in the tree, compared with the crypto library's limit in newRing. It has to
// change with every insertion and deletion, or the limit would be applied to a wrong figure.
uint32_t g_ringCount = 0;

// Inserts the calling thread's record (holding first when non-zero); null when the ring limit is reached or
// memory is short. Called with g_ringLock held.
TAMSEC_ERR_STACK_NODE_S* newRing(uintptr_t thread, uint32_t first, bool* atLimit) {
    *atLimit = g_ringCount > TAMSEC_getMaxErrorLimit();
    if (*atLimit) {
        return nullptr;
    }
    int failed = 0;
    // The returned root is stored before the failure flag is looked at, so g_ringRoot follows the
    // tree in both outcomes; the count rises only on success.
    g_ringRoot = TAMSEC_insert_thread_stack(g_ringRoot, thread, first, &failed);
    if (failed != 0) {
        return nullptr;
    }
    ++g_ringCount;
    // The insertion returns the root of the tree rather than the new record, so the record has to
    // be looked up by its thread key.
    return TAMSEC_search_thread_stack(g_ringRoot, thread);
}

// Called with g_ringLock held. It looks the record up first so that the count drops only for a
// record that exists: the count is unsigned, and lowering it from 0 would wrap to 4294967295,
// after which newRing would take the limit as reached.
void deleteRing(uintptr_t thread) {
    if (TAMSEC_search_thread_stack(g_ringRoot, thread) != nullptr) {
        g_ringRoot = TAMSEC_delete_thread_stack(g_ringRoot, thread);
        --g_ringCount;
    }
}

}  // namespace

namespace movra_pki {

// Takes back the calling thread's newest error, but only if its reason is a failed allocation;
// true means one was removed. With any other newest error, an empty ring or no ring at all,
// nothing changes.
bool popMemoryFailure() {
    uintptr_t thread = tamsec_get_thread_id();
    std::lock_guard<std::mutex> lock(g_ringLock);
    TAMSEC_ERR_STACK_NODE_S* ring = TAMSEC_search_thread_stack(g_ringRoot, thread);
    if (ring == nullptr) {
        return false;
    }
    // iTop is -1 after a clear or after slot 0 has been popped. Adding the size before the modulo
    // turns -1 into the last slot instead of a negative index, while 0 and above stay as they are.
    int32_t slot = (ring->iTop + TAMSEC_ERR_STACK_SIZE) % TAMSEC_ERR_STACK_SIZE;
    // The mask drops the function code, so the failure matches whichever function pushed it. An
    // empty slot holds 0 and does not match.
    if ((ring->auiErrCode[slot] & 0xFFFFU) != SEC_PKI_ERR_MALLOC_FAILS) {
        return false;
    }
    // A zero is what marks a slot as empty, so the popped value has to be wiped as well as
    // stepping iTop back.
    ring->auiErrCode[slot] = 0;
    ring->iTop = slot - 1;
    return true;
}

}  // namespace movra_pki

extern "C" {

// Adds an error to the calling thread's ring, creating the ring on first use. It returns nothing,
// so a caller cannot tell when an error could not be stored.
void SEC_PKI_push_error(uint32_t functionCode, uint32_t reason) {
    // Function code in the upper half, reason in the lower: function 293 with reason 3001 gives
    // 0x01250BB9. A reason above 65535 would spill into the function code.
    uint32_t value = (functionCode << 16) | reason;
    uintptr_t thread = tamsec_get_thread_id();
    std::lock_guard<std::mutex> lock(g_ringLock);
    TAMSEC_ERR_STACK_NODE_S* ring = TAMSEC_search_thread_stack(g_ringRoot, thread);
    if (ring == nullptr) {
        bool atLimit = false;
        // The new record is created with this error already in it, so no further store is needed.
        // At the ring limit or without memory the error is dropped.
        newRing(thread, value, &atLimit);
        return;
    }
    // After a clear iTop is -1, so the first error lands in slot 0. Once the ring is full the
    // index wraps and the oldest error is overwritten.
    ring->iTop = (ring->iTop + 1) % TAMSEC_ERR_STACK_SIZE;
    ring->auiErrCode[ring->iTop] = value;
}

// Returns and removes the newest error, so repeated calls walk backwards: after pushing A and then
// B the results are B, A and then 0. The value still contains the function code in its upper half;
// SEC_PKI_get_error_string_int masks that off itself.
uint32_t SEC_PKI_getlast_error(void) {
    uintptr_t thread = tamsec_get_thread_id();
    std::lock_guard<std::mutex> lock(g_ringLock);
    TAMSEC_ERR_STACK_NODE_S* ring = TAMSEC_search_thread_stack(g_ringRoot, thread);
    if (ring == nullptr) {
        return 0;
    }
    int32_t slot = (ring->iTop + TAMSEC_ERR_STACK_SIZE) % TAMSEC_ERR_STACK_SIZE;
    uint32_t value = ring->auiErrCode[slot];
    // Emptiness is judged by the slot's content, not by iTop. Returning here leaves iTop
    // unchanged, so the next push goes where it would have gone anyway.
    if (value == 0) {
        return 0;
    }
    // Without this wipe, reading on past the oldest error would come round the ring and return the
    // same errors again.
    ring->auiErrCode[slot] = 0;
    ring->iTop = slot - 1;
    return value;
}

// Empties the calling thread's ring, or creates an empty one. The public PKI functions that go
// through clearRing do this first, so an error has to be read before the next such call. The
// result is -1 only when the thread has no ring and none can be made.
int SEC_PKI_clear_error(void) {
    uintptr_t thread = tamsec_get_thread_id();
    std::lock_guard<std::mutex> lock(g_ringLock);
    TAMSEC_ERR_STACK_NODE_S* ring = TAMSEC_search_thread_stack(g_ringRoot, thread);
    if (ring == nullptr) {
        bool atLimit = false;
        return newRing(thread, 0, &atLimit) != nullptr ? 0 : -1;
    }
    // Makes the next push start at slot 0.
    ring->iTop = -1;
    // Resetting iTop alone would not be enough: readers take any non-zero slot as a stored error,
    // so old values would still be returned.
    std::memset(ring->auiErrCode, 0, sizeof(ring->auiErrCode));
    return 0;
}

// With flag 0 only the calling thread's ring goes; with any other value the rings of all threads
// go, including errors they have not read yet.
void SEC_PKI_delete_err_stack(int32_t flag) {
    uintptr_t thread = tamsec_get_thread_id();
    std::lock_guard<std::mutex> lock(g_ringLock);
    if (flag != 0) {
        TAMSEC_delete_tree(g_ringRoot);
        // Root and count are reset together, still under the lock. The functions here look their
        // ring up again on every call and keep no pointer to it, so another thread simply finds
        // none and gets a new one when it next pushes or clears.
        g_ringRoot = nullptr;
        g_ringCount = 0;
        return;
    }
    deleteRing(thread);
}

// Meant to run on the thread that is finishing, because the ring is found by the caller's own
// thread id. A ring left behind goes on counting toward the limit in newRing.
void SEC_PKI_thread_cleanup(void) {
    SEC_PKI_delete_err_stack(0);
}

// Takes no arguments, so code that knows nothing of PKI function codes can report a failed
// allocation. The reason it pushes is the one popMemoryFailure looks for and takes back.
void sec_pki_movra_error_push(void) {
    SEC_PKI_push_error(SEC_PKI_FUNC_OBJECT_LAYER, SEC_PKI_ERR_MALLOC_FAILS);
}

const char* SEC_PKI_get_error_string(uint32_t reason) {
    // Goes through the crypto library's lookup, where SEC_PKI_libraryInit_int has registered this
    // library's texts for codes 1000 to 9999, rather than reading the table directly.
    return TAMSEC_get_error_string(reason, 0);
}

// Turns a code into a table index in three steps: find its thousands range, add its position to
// the start of that range, then check that the range reaches that far. It returns a pointer to a
// constant string that must not be freed.
const char* SEC_PKI_get_error_string_int(uint32_t errorValue) {
    // Drops the function code, so a value from SEC_PKI_getlast_error can be passed in as it is.
    int32_t code = static_cast<int32_t>(errorValue & 0xFFFF);
    // These bounds protect the index arithmetic below: code 1000 would give range 0 and read
    // g_iStrPos[-1], and 7001 would give range 7 and read past the end of the table. A text added
    // after 6149 needs the upper bound raised too.
    if (code < 1001 || code > 6149) {
        return g_errString[0];
    }
    // Subtracting 1 first keeps a full thousand in the range below it: 2000 gives range 1 and 2001
    // gives range 2.
    int32_t range = (code - 1) / 1000;  // 1 to 6
    int32_t within = code - 1000 * range;
    // For 2001 this is 9 + 1 = 10, the first text after the nine of range 1; for 6149 it is 143 +
    // 149 = 292, the last entry.
    int32_t index = g_iStrPos[range - 1] + within;
    int32_t last = range < kStrPosSize ? g_iStrPos[range] : kLastEntry;
    // Catches codes in the gaps between ranges. Code 1010 gives index 10 while range 1 ends at 9,
    // so it is answered with "Unknown"; without this test it would get the text of 2001.
    if (index > last) {
        return g_errString[0];
    }
    return g_errString[index];
}

}  // extern "C"
