// Shared inside the PKI store layer: the multithread switch, the error-ring clear at entry, a scoped context lock,
// and the life of the stores a context and its objects own.
#pragma once

#include <cstdint>

#include "sec_name.h"
#include "sec_pki_cert_key.h"
#include "sec_pki_extnd.h"
#include "sec_pki_ctx.h"
#include "tamsec_osal.h"

namespace movra_pki {

// The input record of the certificate-and-key loaders (for the file forms the file names stand in the buffer
// fields with length 0).
SEC_PKI_CERT_KEY_INPUT_S certKeyInput(const uint8_t* cert, uint32_t certLength, uint32_t certType,
                                      const uint8_t* certPassword, uint32_t certPasswordLength, const uint8_t* key,
                                      uint32_t keyLength, uint32_t keyType, const uint8_t* keyPassword,
                                      uint32_t keyPasswordLength, const uint8_t* url, uint32_t urlLength);

// The certificates of a PFX (password integrity, MAC checked) in bag order; null after pushing (function code 24).
SEC_List_S* pfxCertificates(const uint8_t* buffer, uint32_t length, const uint8_t* password,
                            uint32_t passwordLength);

// Pops the calling thread's newest error when it is a memory failure (1001) and says so; anything else stays on
// the ring. Tells a comparison that failed for lack of memory from one that found a difference.
bool popMemoryFailure();

// X509_compareName as 0 equal, 1 different, -2 memory failure (popped off the ring).
int32_t compareNames(const SEC_NAME_S* a, const SEC_NAME_S* b);

// The first node of a CA map (SEC_PKI_TREE_MAP_S) whose subject name equals name, walked node by node; null when
// none, and *failed set on a memory failure.
SEC_ListNode_S* firstOfName(SEC_List_S* map, const SEC_NAME_S* name, bool* failed);

// Whether a bit of the library-wide key usage switches is on (0x1 mandatory, 0x2 purpose, 0x4 version 1).
bool keyUsageCheckOn(uint32_t bit);

// A zero-filled record, or null without memory.
template <typename T>
T* newZeroed() {
    T* record = nullptr;
    if (tamsec_initialized_malloc(reinterpret_cast<void**>(&record), sizeof(T)) != 0) {
        return nullptr;
    }
    return record;
}

// True once SEC_PKI_enable_multithread succeeded.
bool multithreaded();

// SEC_PKI_clear_error at the entry of a public function: false when the ring cannot be made ready.
bool clearRing();

// The element at a 0-based index of a list, walked node by node (the cursor is left alone); null past the end.
void* listAt(SEC_List_S* list, int32_t index);

// The public key of a chain certificate (issuerKey: at index position), a DSA key without parameters completed
// from the nearest DSA certificate above it; chainKey finds cert in the chain first (outside it: its own key).
// Free with CRYPT_PKEY_free; null when there is none.
SEC_PKEY_S* issuerKey(SEC_List_S* chain, int32_t position, SEC_PKI_X509_CERT_EXTND_S* issuer);
SEC_PKEY_S* chainKey(SEC_List_S* chain, SEC_PKI_X509_CERT_EXTND_S* cert);

// The entry of a list of CRLs by chain position that stands for "no CRL" (a list element cannot be null).
void* noCrl();

// Marks the calling thread as validating a chain on ctx for its scope: while it lives, CtxLock refuses the
// trust-CA, cross-CA and CRL locks of that context on this thread (a verify callback calling back into the context
// it runs under gets a failure, not a deadlock).
class ValidationMark {
public:
    explicit ValidationMark(SEC_PKI_CTX_S* ctx);
    ~ValidationMark();
    ValidationMark(const ValidationMark&) = delete;
    ValidationMark& operator=(const ValidationMark&) = delete;

private:
    SEC_PKI_CTX_S* previous_;
};

// Takes one of a context's locks for its scope; ok() is false when the lock call failed, and the operation must
// then give up. A null context, no multithreading or a context without locks holds nothing and is ok.
class CtxLock {
public:
    CtxLock(SEC_PKI_CTX_S* ctx, uint32_t index, uint32_t mode);
    ~CtxLock();
    CtxLock(const CtxLock&) = delete;
    CtxLock& operator=(const CtxLock&) = delete;
    bool ok() const { return ok_; }

private:
    SEC_PKI_CTX_S* ctx_;
    uint32_t index_;
    bool ok_ = false;
    bool held_ = false;
};

// The pre-shared store of a context (created zeroed), the sharing copy an object starts with (-1 without memory),
// and its release with what it holds. The local store has its own exported services (sec_pki_local.h).
SEC_PKI_PRESHARED_STORE_S* createPreSharedStore();
int32_t copyPreSharedStore(SEC_PKI_PRESHARED_STORE_S* destination, const SEC_PKI_PRESHARED_STORE_S* source);
void freePreSharedStore(SEC_PKI_PRESHARED_STORE_S* store);

SEC_PKI_STORE_S* createTrustStore();
void freeTrustStore(SEC_PKI_STORE_S* store);

// Frees a list of CRLs or cached peers and nulls the holder.
void freeCrlList(SEC_List_S** list);
void freePeerCache(SEC_List_S** cache);
// Frees a certificate copy an object keeps (local or peer certificate in use) and nulls the holder.
void freeCertInUse(X509_CERT_S** cert);

}  // namespace movra_pki
