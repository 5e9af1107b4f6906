// The digest calls fixed to SHA-1, the digest table's entry 0.
#include "commonlib/kelto_crypt.h"

// Each call forwards to the general digest call of the same name. Only the size, one-shot and init
// calls name SHA-1; update, final, reset and free carry no algorithm and work on the context that
// init set up.
extern "C" uint32_t KELTO_CRYPT_MD_size_Sha1(void) {
    return KELTO_CRYPT_MD_size(KELTO_DIGEST_SHA1);
}

extern "C" uint32_t KELTO_CRYPT_digest_Sha1(const uint8_t* data, uint32_t length, uint8_t* digest,
                                            uint32_t* digestLength) {
    return KELTO_CRYPT_digest(KELTO_DIGEST_SHA1, data, length, digest, digestLength);
}

extern "C" uint32_t KELTO_CRYPT_digestInit_Sha1(tamsecHashCtx** ctx) {
    return KELTO_CRYPT_digestInit(ctx, KELTO_DIGEST_SHA1);
}

extern "C" uint32_t KELTO_CRYPT_digestUpdate_Sha1(tamsecHashCtx* ctx, const uint8_t* data, uint32_t length) {
    return KELTO_CRYPT_digestUpdate(ctx, data, length);
}

// Takes the address of the caller's context pointer, as init and free do; update and reset take
// the pointer itself.
extern "C" uint32_t KELTO_CRYPT_digestFinal_Sha1(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength) {
    return KELTO_CRYPT_digestFinal(ctx, digest, digestLength);
}

extern "C" void KELTO_CRYPT_digestFree_Sha1(tamsecHashCtx** ctx) {
    KELTO_CRYPT_digestFree(ctx);
}

extern "C" uint32_t KELTO_CRYPT_digestReset_Sha1(tamsecHashCtx* ctx) {
    return KELTO_CRYPT_digestReset(ctx);
}
