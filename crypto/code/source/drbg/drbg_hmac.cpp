// HMAC_DRBG (SP 800-90A 10.1.2) over the library's HMAC.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "drbg_internal.h"
#include "sec_cid.h"
#include "sec_hmac.h"

namespace tamsec_drbg {
namespace {

// Computes every value of HMAC_DRBG, whose whole state is a key K and a value V, each one digest
// long. update mixes input into both; instantiate and reseed are little more than a call to it,
// while generate repeats V = HMAC(K, V), hands out each V and closes with another update. hmacInit
// sets the digest and the limits and installs these operations in the context. Parts are fed in
// order and empty ones skipped, so the result is that of their concatenation.
bool hmac(uint32_t md, const uint8_t* key, size_t keyLen, uint8_t* out, Bytes a, Bytes b = {}, Bytes c = {},
          Bytes d = {}, Bytes e = {}) {
    tamsecHmacCtx* h = nullptr;
    if (CRYPT_hmacInit(&h, md, key, static_cast<uint32_t>(keyLen)) != 0) {
        return false;
    }
    bool ok = true;
    for (const Bytes& part : {a, b, c, d, e}) {
        if (part.length != 0 && CRYPT_hmacUpdate(h, part.data, static_cast<uint32_t>(part.length)) != 0) {
            ok = false;
        }
    }
    uint32_t length = 0;
    if (CRYPT_hmacFinal(&h, out, &length) != 0) {
        ok = false;
    }
    return ok;
}

// HMAC_DRBG_Update (10.1.2.2) with the provided data given in parts.
bool update(TAMSEC_CRYPT_DRBG_S* ctx, Bytes a, Bytes b = {}, Bytes c = {}) {
    TAMSEC_DRBG_HMAC_S* h = &ctx->d.hmac;
    size_t n = ctx->blockLength;
    const uint8_t zero = 0, one = 1;
    // K is replaced first, from the old K and V, a zero byte and the data; V is then recomputed
    // under the new K. Swapping the two calls would give a different generator.
    if (!hmac(h->uiMd, h->aucK, n, h->aucK, {h->aucV, n}, {&zero, 1}, a, b, c) ||
        !hmac(h->uiMd, h->aucK, n, h->aucV, {h->aucV, n})) {
        return false;
    }
    // With no data one round is enough. Otherwise a second round follows with 1 as the separator
    // byte, so the data goes into K twice.
    if (a.length + b.length + c.length == 0) {
        return true;
    }
    return hmac(h->uiMd, h->aucK, n, h->aucK, {h->aucV, n}, {&one, 1}, a, b, c) &&
           hmac(h->uiMd, h->aucK, n, h->aucV, {h->aucV, n});
}

int instantiate(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* nonce, size_t nonceLen,
                const uint8_t* pers, size_t persLen) {
    TAMSEC_DRBG_HMAC_S* h = &ctx->d.hmac;
    // The starting K and V are fixed and public; the state becomes secret only through the entropy
    // mixed in by update.
    std::memset(h->aucK, 0x00, ctx->blockLength);
    std::memset(h->aucV, 0x01, ctx->blockLength);
    return update(ctx, {ent, entLen}, {nonce, nonceLen}, {pers, persLen}) ? 1 : 0;
}

int reseed(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* adin, size_t adinLen) {
    return update(ctx, {ent, entLen}, {adin, adinLen}) ? 1 : 0;
}

int generate(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* out, size_t outLen, const uint8_t* adin, size_t adinLen) {
    TAMSEC_DRBG_HMAC_S* h = &ctx->d.hmac;
    size_t n = ctx->blockLength;
    // A null pointer overrides whatever length came with it, so both updates below see empty
    // input.
    if (adin == nullptr) {
        adinLen = 0;
    }
    if (adinLen != 0 && !update(ctx, {adin, adinLen})) {
        return 0;
    }
    if (!ctx->iLastBlockValid && (ctx->uiFlags & TAMSEC_DRBG_FLAG_TEST) == 0) {
        // This V serves only as the comparison block for the continuous test. The caller's output
        // starts with the one after it.
        if (!hmac(h->uiMd, h->aucK, n, h->aucV, {h->aucV, n})) {
            return 0;
        }
        std::memcpy(ctx->aucLastBlock, h->aucV, n);
        ctx->iLastBlockValid = 1;
    }
    for (size_t done = 0; done < outLen; done += n) {
        // The output block is the new V, so the next block follows from the one just handed out.
        // An error leaves at once, and the generic layer then puts the context in its error state.
        if (!hmac(h->uiMd, h->aucK, n, h->aucV, {h->aucV, n}) || !checkBlock(ctx, h->aucV)) {
            return 0;
        }
        std::memcpy(out + done, h->aucV, std::min(n, outLen - done));
    }
    // Replaces K after the output. It runs without additional input too, and then makes the single
    // round.
    return update(ctx, {adin, adinLen}) ? 1 : 0;
}

int uninstantiate(TAMSEC_CRYPT_DRBG_S* ctx) {
    // uiMd is cleared with the keys, so another instantiate needs hmacInit first.
    tamsec_cleanseData(&ctx->d.hmac, sizeof(ctx->d.hmac));
    std::memset(&ctx->d.hmac, 0, sizeof(ctx->d.hmac));
    return 1;
}

}  // namespace

int hmacInit(TAMSEC_CRYPT_DRBG_S* ctx) {
    switch (ctx->iType) {
        case CID_HMAC_SHA1:
        case CID_HMAC_SHA224:
        case CID_HMAC_SHA256:
        case CID_HMAC_SHA384:
        case CID_HMAC_SHA512:
            break;
        default:
            return -2;
    }
    auto md = static_cast<uint32_t>(ctx->iType);
    ctx->d.hmac.uiMd = md;
    if (!setDigestLimits(ctx, CRYPT_HMAC_size(md))) {
        return 0;
    }
    // K and V are one digest long, so there is no separate seed size here: 32 bytes for
    // HMAC-SHA256.
    ctx->seedLen = ctx->blockLength;
    ctx->instantiate = instantiate;
    ctx->reseed = reseed;
    ctx->generate = generate;
    ctx->uninstantiate = uninstantiate;
    return 1;
}

}  // namespace tamsec_drbg
