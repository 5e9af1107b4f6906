// The digest table and the indexed digest calls.
#include "../encrypt/crypt_internal.h"
#include "commonlib/kelto_crypt.h"
#include "sec_cid.h"

namespace {

// Turns a caller's small index into the security family's digest id and forwards the call to the
// matching CRYPT function. Only the size, one-shot and init calls take an index; update, final,
// free and reset work on the context that init made. A position in this table is the public index,
// so its order must match the KELTO_DIGEST constants.
constexpr uint32_t kDigestTable[] = {CID_SHA1, CID_SHA256, CID_MD5};

}  // namespace

namespace commonlib {

uint32_t digestId(uint32_t index) {
    // An index of 3 or above gives 0, which the callers here take as no such digest.
    return index < sizeof(kDigestTable) / sizeof(kDigestTable[0]) ? kDigestTable[index] : 0;
}

}  // namespace commonlib

extern "C" uint32_t KELTO_CRYPT_MD_size(uint32_t index) {
    const uint32_t id = commonlib::digestId(index);
    return id != 0 ? CRYPT_MD_size(id) : 0;
}

extern "C" uint32_t KELTO_CRYPT_digest(uint32_t index, const uint8_t* data, uint32_t length, uint8_t* digest,
                                       uint32_t* digestLength) {
    const uint32_t id = commonlib::digestId(index);
    return id != 0 ? CRYPT_digest(id, data, length, digest, digestLength) : KELTO_CRYPT_ERR_PARAM;
}

extern "C" uint32_t KELTO_CRYPT_digestInit(tamsecHashCtx** ctx, uint32_t index) {
    const uint32_t id = commonlib::digestId(index);
    return id != 0 ? CRYPT_digestInit(ctx, id) : KELTO_CRYPT_ERR_PARAM;
}

extern "C" uint32_t KELTO_CRYPT_digestUpdate(tamsecHashCtx* ctx, const uint8_t* data, uint32_t length) {
    return CRYPT_digestUpdate(ctx, data, length);
}

extern "C" uint32_t KELTO_CRYPT_digestFinal(tamsecHashCtx** ctx, uint8_t* digest, uint32_t* digestLength) {
    return CRYPT_digestFinal(ctx, digest, digestLength);
}

extern "C" void KELTO_CRYPT_digestFree(tamsecHashCtx** ctx) {
    if (ctx != nullptr && *ctx != nullptr) {
        CRYPT_digestFree(ctx);
    }
}

extern "C" uint32_t KELTO_CRYPT_digestReset(tamsecHashCtx* ctx) {
    return CRYPT_digestReset(ctx);
}
