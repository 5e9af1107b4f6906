// SM2 decryption of outside bytes with a fixed private key: any input decrypts or is refused, and a refused input
// leaves the output untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sec_cid.h"
#include "sec_ec.h"
#include "sec_sm2.h"
#include "tamsec_osal.h"

namespace {

SEC_PKEY_S* fixedKey() {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    void* mem = nullptr;
    tamsec_initialized_malloc(&mem, sizeof(SEC_EC_KEY_S));
    auto* rec = static_cast<SEC_EC_KEY_S*>(mem);
    rec->pPara = CRYPT_createECParamsById_ex(20);
    tamsec_initialized_malloc(&mem, sizeof(SEC_BIGINT_S));
    rec->pPrivKey = static_cast<SEC_BIGINT_S*>(mem);
    rec->pPrivKey->uiLength = 32;
    std::memset(rec->pPrivKey->aVal, 0x5A, 32);
    rec->ulKeyType = SEC_PKEY_PRIVATE;
    key->ulAlgId = CID_ECKEY;
    key->pKey = rec;
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SEC_PKEY_S* key = fixedKey();
    std::vector<uint8_t> in(data, data + size);  // exact size, so a read past the end is caught
    std::vector<uint8_t> out(size + 1, 0xA5);
    auto outLength = static_cast<uint32_t>(out.size());
    if (CRYPT_sm2PkeaDecrypt(key, CID_SM3, CID_SM3, in.data(), static_cast<uint32_t>(size), out.data(), &outLength) !=
        0) {
        for (uint8_t b : out) {
            if (b != 0xA5) {
                __builtin_trap();
            }
        }
    } else if (outLength >= size) {
        __builtin_trap();
    }
    return 0;
}
