#pragma once
// Helpers shared by the password-based and PKCS sources; nothing here is exported.
#include <cstddef>
#include <cstdint>

#include "sec_asn.h"
#include "sec_error.h"
#include "sec_sys.h"
#include "tamsec_osal.h"

namespace movra_pkcs {

constexpr uint32_t kGetSaltFailed = 0x73040002U;
constexpr uint32_t kMaxIterations = 0x8000000U;
constexpr uint32_t kMaxPasswordOrSalt = 1048576U;
constexpr int32_t kDefaultIterations = 2048;

inline void report(const char* file, uint32_t line, uint32_t code) {
    SEC_reportError(file, line, code, 0, 0);
}
#define MOVRA_REPORT(code) movra_pkcs::report(__FILE__, __LINE__, (code))

// A zero-filled block that is wiped before it is freed, whatever path leaves the scope.
class SecretBuf {
public:
    SecretBuf() = default;
    explicit SecretBuf(size_t size) { allocate(size); }
    SecretBuf(const SecretBuf&) = delete;
    SecretBuf& operator=(const SecretBuf&) = delete;
    ~SecretBuf() { reset(); }

    bool allocate(size_t size) {
        reset();
        void* p = nullptr;
        if (tamsec_malloc(&p, size == 0 ? 1 : size) != 0) {
            return false;
        }
        data_ = static_cast<uint8_t*>(p);
        size_ = size;
        return true;
    }
    void reset() {
        if (data_ != nullptr) {
            tamsec_cleanseData(data_, size_ == 0 ? 1 : size_);
            tamsec_free(data_);
        }
        data_ = nullptr;
        size_ = 0;
    }
    // Hands the block to the caller, who wipes and frees it.
    uint8_t* release() {
        uint8_t* p = data_;
        data_ = nullptr;
        size_ = 0;
        return p;
    }
    uint8_t* get() const { return data_; }
    size_t size() const { return size_; }
    bool ok() const { return data_ != nullptr; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// A zero-filled record of the codec (release with freeWith or the record's free function), or null.
template <typename T>
T* zeroed() {
    return static_cast<T*>(ASN_Malloc(sizeof(T)));
}

// Releases a record of the codec and everything it owns; null is ignored.
inline void freeWith(void* value, const ASN_ITEM_S* item) {
    if (value != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
}

// SET OF Attribute (SEC_ATTR_S elements): PKCS#8 attributes and PKCS#7 signer attributes.
extern const ASN_TEMPL_S g_attrElement;
extern const ASN_ITEM_S g_attrSetItem;

// PBKDF2 with an HMAC PRF. legacy: each block contributes up to 51 bytes whatever the HMAC length (the old
// variant's rule). The caller has checked the arguments; 0 or the crypto library's code.
uint32_t pbkdf2(uint32_t prf, const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                uint32_t saltLength, uint32_t iterations, uint32_t outLength, uint8_t* out, bool legacy);

// The HMAC output bytes of the six PBKDF2 PRFs, 0 for any other id.
uint32_t prfLength(uint32_t prf);

// Runs a symmetric cipher in one call (direction 1 encrypt, 2 decrypt) with the padding mode; out holds the input
// length plus one block. 0 or the cipher's code.
uint32_t runCipher(uint32_t direction, uint32_t cipher, uint32_t padding, const uint8_t* key, uint32_t keyLength,
                   const uint8_t* iv, uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                   uint32_t* outLength);

}  // namespace movra_pkcs
