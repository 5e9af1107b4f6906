// Hash_DRBG (SP 800-90A 10.1.1) over the library's digests.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "drbg_internal.h"
#include "sec_cid.h"
#include "sec_hash.h"

namespace tamsec_drbg {
namespace {

// One digest over up to four parts; false when the digest interface fails.
bool digest(uint32_t md, uint8_t* out, Bytes a, Bytes b = {}, Bytes c = {}, Bytes d = {}) {
    tamsecHashCtx* h = nullptr;
    if (CRYPT_digestInit(&h, md) != 0) {
        return false;
    }
    bool ok = true;
    // Empty parts are skipped, so unused arguments may keep a null pointer. After a failed part
    // the loop still runs on to the final call, and the failure is remembered in ok.
    for (const Bytes& part : {a, b, c, d}) {
        if (part.length != 0 && CRYPT_digestUpdate(h, part.data, static_cast<uint32_t>(part.length)) != 0) {
            ok = false;
        }
    }
    uint32_t length = 0;
    if (CRYPT_digestFinal(&h, out, &length) != 0) {
        ok = false;
    }
    if (h != nullptr) {
        CRYPT_digestFree(&h);
    }
    return ok;
}

// Hash_df (10.3.1) of the parts into seedLen bytes at out.
bool hashDf(const TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* out, Bytes a, Bytes b, Bytes c, Bytes d) {
    uint32_t md = ctx->d.hash.uiMd;
    size_t outLen = ctx->blockLength;
    uint8_t head[5];
    // The requested size goes into the hash in bits: 55 bytes is 440, written 00 00 01 B8 after
    // the counter byte.
    auto bits = static_cast<uint32_t>(ctx->seedLen * 8);
    head[1] = static_cast<uint8_t>(bits >> 24), head[2] = static_cast<uint8_t>(bits >> 16);
    head[3] = static_cast<uint8_t>(bits >> 8), head[4] = static_cast<uint8_t>(bits);
    uint8_t block[64];
    bool ok = true;
    // Each pass hashes a one-byte counter, the size and then all the parts. For SHA-256, 55 bytes
    // take two passes, 32 bytes and then 23; for SHA-1 they take three, of 20, 20 and 15.
    for (size_t done = 0, counter = 1; done < ctx->seedLen; done += outLen, ++counter) {
        head[0] = static_cast<uint8_t>(counter);
        tamsecHashCtx* h = nullptr;
        if (CRYPT_digestInit(&h, md) != 0) {
            ok = false;
            break;
        }
        CRYPT_digestUpdate(h, head, sizeof(head));
        for (const Bytes& part : {a, b, c, d}) {
            if (part.length != 0) {
                CRYPT_digestUpdate(h, part.data, static_cast<uint32_t>(part.length));
            }
        }
        uint32_t length = 0;
        if (CRYPT_digestFinal(&h, block, &length) != 0) {
            ok = false;
            break;
        }
        std::memcpy(out + done, block, std::min(outLen, ctx->seedLen - done));
    }
    tamsec_cleanseData(block, sizeof(block));
    return ok;
}

// dst = dst + src mod 2^(8 x dstLen), both big-endian, src no longer than dst.
void addBe(uint8_t* dst, size_t dstLen, const uint8_t* src, size_t srcLen) {
    unsigned carry = 0;
    for (size_t i = 0; i < dstLen; ++i) {
        size_t di = dstLen - 1 - i;
        // Once src runs out only the carry moves on, and a carry out of the top byte is dropped.
        // Adding 01 to 00 FF gives FF + 01 = 100 hex, so the last byte is 00 and the carry makes
        // the first 01.
        unsigned s = dst[di] + carry + (i < srcLen ? src[srcLen - 1 - i] : 0);
        dst[di] = static_cast<uint8_t>(s);
        carry = s >> 8;
    }
}

int instantiate(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* nonce, size_t nonceLen,
                const uint8_t* pers, size_t persLen) {
    TAMSEC_DRBG_HASH_S* h = &ctx->d.hash;
    const uint8_t zero = 0;
    // V comes from the entropy, nonce and personalization string in that order. Where one part
    // ends and the next begins is not marked in the hash.
    if (!hashDf(ctx, h->aucV, {ent, entLen}, {nonce, nonceLen}, {pers, persLen}, {})) {
        return 0;
    }
    // C depends on V alone, so V must be complete first. The leading zero byte sets this hash
    // apart from the others that start with V.
    return hashDf(ctx, h->aucC, {&zero, 1}, {h->aucV, ctx->seedLen}, {}, {}) ? 1 : 0;
}

int reseed(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* adin, size_t adinLen) {
    TAMSEC_DRBG_HASH_S* h = &ctx->d.hash;
    const uint8_t one = 1, zero = 0;
    // The old V is an input to every pass of hashDf, while the first pass already writes the new
    // V. Without the copy, the second pass would hash a mixture of the two.
    std::memcpy(h->aucVtmp, h->aucV, ctx->seedLen);
    bool ok = hashDf(ctx, h->aucV, {&one, 1}, {h->aucVtmp, ctx->seedLen}, {ent, entLen}, {adin, adinLen}) &&
              hashDf(ctx, h->aucC, {&zero, 1}, {h->aucV, ctx->seedLen}, {}, {});
    tamsec_cleanseData(h->aucVtmp, sizeof(h->aucVtmp));
    return ok ? 1 : 0;
}

int generate(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* out, size_t outLen, const uint8_t* adin, size_t adinLen) {
    TAMSEC_DRBG_HASH_S* h = &ctx->d.hash;
    uint32_t md = h->uiMd;
    size_t seedLen = ctx->seedLen;
    uint8_t w[64];
    if (adin != nullptr && adinLen != 0) {
        const uint8_t two = 2;
        // Additional input is hashed with V behind a 2 byte, and the digest is added to V before
        // any output is made.
        if (!digest(md, w, {&two, 1}, {h->aucV, seedLen}, {adin, adinLen})) {
            return 0;
        }
        addBe(h->aucV, seedLen, w, ctx->blockLength);
    }
    // Hashgen over data = V, V + 1, ...
    std::memcpy(h->aucVtmp, h->aucV, seedLen);
    const uint8_t one = 1;
    int ok = 1;
    // The first digest after init becomes the comparison block of the continuous test instead of
    // output. The counter then moves on, so the caller's bytes begin at V + 1; in test mode they
    // begin at V.
    if (!ctx->iLastBlockValid && (ctx->uiFlags & TAMSEC_DRBG_FLAG_TEST) == 0) {
        if (!digest(md, ctx->aucLastBlock, {h->aucVtmp, seedLen})) {
            return 0;
        }
        addBe(h->aucVtmp, seedLen, &one, 1);
        ctx->iLastBlockValid = 1;
    }
    for (size_t done = 0; done < outLen; done += ctx->blockLength) {
        // Only the copy of V is counted up. V itself has to stay as it was, because the closing
        // step hashes it.
        if (!digest(md, w, {h->aucVtmp, seedLen}) || !checkBlock(ctx, w)) {
            ok = 0;
            break;
        }
        std::memcpy(out + done, w, std::min(ctx->blockLength, outLen - done));
        addBe(h->aucVtmp, seedLen, &one, 1);
    }
    if (ok) {
        const uint8_t three = 3;
        uint8_t counter[4];
        uint32_t rc = ctx->uiReseedCounter;
        // The counter joins the sum in big-endian form. Its value is that of the current request,
        // as the generic layer raises it only after this function returns.
        counter[0] = static_cast<uint8_t>(rc >> 24), counter[1] = static_cast<uint8_t>(rc >> 16);
        counter[2] = static_cast<uint8_t>(rc >> 8), counter[3] = static_cast<uint8_t>(rc);
        // V becomes V + Hash(3 || V) + C + counter. The hash is taken before the additions, since
        // they overwrite the V it reads.
        if (digest(md, w, {&three, 1}, {h->aucV, seedLen})) {
            addBe(h->aucV, seedLen, w, ctx->blockLength);
            addBe(h->aucV, seedLen, h->aucC, seedLen);
            addBe(h->aucV, seedLen, counter, sizeof(counter));
        } else {
            ok = 0;
        }
    }
    tamsec_cleanseData(w, sizeof(w));
    tamsec_cleanseData(h->aucVtmp, sizeof(h->aucVtmp));
    return ok;
}

int uninstantiate(TAMSEC_CRYPT_DRBG_S* ctx) {
    // The digest identifier goes too, so a new init has to come before the next instantiate.
    tamsec_cleanseData(&ctx->d.hash, sizeof(ctx->d.hash));
    std::memset(&ctx->d.hash, 0, sizeof(ctx->d.hash));
    return 1;
}

}  // namespace

int hashInit(TAMSEC_CRYPT_DRBG_S* ctx) {
    switch (ctx->iType) {
        case CID_SHA1:
        case CID_SHA224:
        case CID_SHA256:
            // 440 bits, which leaves room for any of these digests to be added to V; the SHA-384
            // and SHA-512 branch uses 888 bits for the same reason.
            ctx->seedLen = 55;
            break;
        case CID_SHA384:
        case CID_SHA512:
            ctx->seedLen = 111;
            break;
        default:
            return -2;
    }
    // The type number doubles as the digest identifier passed to the digest interface.
    auto md = static_cast<uint32_t>(ctx->iType);
    ctx->d.hash.uiMd = md;
    if (!setDigestLimits(ctx, CRYPT_MD_size(md))) {
        return 0;
    }
    ctx->instantiate = instantiate;
    ctx->reseed = reseed;
    ctx->generate = generate;
    ctx->uninstantiate = uninstantiate;
    return 1;
}

}  // namespace tamsec_drbg
