// CTR_DRBG over AES (SP 800-90A 10.2), with and without the block-cipher derivation function.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "drbg_internal.h"
#include "sec_cid.h"

namespace tamsec_drbg {
namespace {

// Keeps a key and a counter block V in the context and makes output by encrypting successive
// values of V. ctrInit picks the key length from the type, sets the limits and installs the four
// operations that the generic layer calls through the context. Instantiate and reseed turn their
// inputs into seed material of seedLen bytes and pass it to update, which replaces both K and V;
// generate ends with the same step, so earlier output cannot be recomputed from the state left
// behind. The key schedule stKs must match aucK at all times, and update renews the two together.
constexpr size_t kBlock = 16;

// Lets OpenSSL work directly on the key schedule stored in the context.
AES_KEY* ks(tamsec_AES_KEY* k) { return reinterpret_cast<AES_KEY*>(k); }

// Adds one to V as a 128-bit big-endian number: a byte that wraps to 0 carries into the one before
// it. So ...00 FF becomes ...01 00, and sixteen FF bytes become all zeros.
void incV(uint8_t* v) {
    for (int i = 15; i >= 0; --i) {
        if (++v[i] != 0) {
            break;
        }
    }
}

// Update(provided): temp = E(K, V+1) || E(K, V+2) ...; (K, V) = temp XOR provided. provided may be null (zeros).
void update(TAMSEC_DRBG_CTR_S* c, const uint8_t* provided, size_t seedLen) {
    // 48 bytes is the largest seed, a 32-byte key and a 16-byte V. With a 24-byte key seedLen is
    // 40, yet the loop still writes three whole blocks; the last 8 bytes go unused.
    uint8_t temp[48];
    for (size_t off = 0; off < seedLen; off += kBlock) {
        incV(c->aucV);
        AES_encrypt(c->aucV, temp + off, ks(&c->stKs));
    }
    if (provided != nullptr) {
        for (size_t i = 0; i < seedLen; ++i) {
            temp[i] ^= provided[i];
        }
    }
    // The first uiKeyLen bytes become the key and the next 16 become V. temp was made under the
    // old key, so the schedule may only be renewed after the loop.
    std::memcpy(c->aucK, temp, c->uiKeyLen);
    std::memcpy(c->aucV, temp + c->uiKeyLen, kBlock);
    AES_set_encrypt_key(c->aucK, static_cast<int>(c->uiKeyLen * 8), ks(&c->stKs));
    tamsec_cleanseData(temp, sizeof(temp));
}

// BCC over the blocks fed to it, chained in x.
class Bcc {
public:
    // x is the caller's buffer and holds the chaining value throughout; zeroing it starts the
    // chain. The result is in place there once finish() returns.
    Bcc(TAMSEC_DRBG_CTR_S* c, uint8_t* x) : c_(c), x_(x) { std::memset(x_, 0, kBlock); }
    void feed(const uint8_t* data, size_t length) {
        while (length > 0) {
            // Input may arrive in pieces of any size, because a partial block waits in buf_. With
            // 8 bytes waiting, a 20-byte piece gives 8 to complete the block, and the other 12
            // wait for the next.
            size_t n = std::min(length, kBlock - fill_);
            std::memcpy(buf_ + fill_, data, n);
            fill_ += n, data += n, length -= n;
            if (fill_ == kBlock) {
                flush();
            }
        }
    }
    // The 0x80 pad, zeros to the block boundary.
    void finish() {
        uint8_t pad = 0x80;
        feed(&pad, 1);
        // If the pad byte completed the block, feed() has already flushed it and fill_ is 0, so no
        // block of zeros is added. With 15 bytes waiting the pad is the 16th; with 16 or 0 it
        // opens a new block.
        if (fill_ != 0) {
            std::memset(buf_ + fill_, 0, kBlock - fill_);
            flush();
        }
        tamsec_cleanseData(buf_, sizeof(buf_));
    }

private:
    void flush() {
        for (size_t i = 0; i < kBlock; ++i) {
            x_[i] ^= buf_[i];
        }
        // The chain runs under the fixed derivation key that ctrInit schedules, not under the
        // generator's working key.
        AES_encrypt(x_, x_, ks(&c_->stDfKs));
        fill_ = 0;
    }
    TAMSEC_DRBG_CTR_S* c_;
    uint8_t* x_;
    uint8_t buf_[kBlock];
    size_t fill_ = 0;
};

// Writes v with its most significant byte first, as the derivation function's length and counter
// fields require.
void be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v);
}

// Block_Cipher_df (10.3.2) of in1 || in2 || in3 into seedLen bytes at out.
void df(TAMSEC_DRBG_CTR_S* c, size_t seedLen, const uint8_t* in1, size_t len1, const uint8_t* in2, size_t len2,
        const uint8_t* in3, size_t len3, uint8_t* out) {
    uint8_t lengths[8];
    // The input length and the requested length come ahead of the data, so the same bytes asked
    // for at another output size give unrelated results.
    be32(lengths, static_cast<uint32_t>(len1 + len2 + len3));
    be32(lengths + 4, static_cast<uint32_t>(seedLen));
    uint8_t temp[48];
    // Each pass chains the whole input again and differs only in the counter at the head of its
    // first block. A 16-byte key needs 32 bytes and takes two passes; 24-byte and 32-byte keys
    // take three.
    for (size_t done = 0, i = 0; done < c->uiKeyLen + kBlock; done += kBlock, ++i) {
        uint8_t iv[kBlock] = {};
        be32(iv, static_cast<uint32_t>(i));
        Bcc bcc(c, temp + done);
        bcc.feed(iv, kBlock);
        bcc.feed(lengths, sizeof(lengths));
        if (len1 != 0) {
            bcc.feed(in1, len1);
        }
        if (len2 != 0) {
            bcc.feed(in2, len2);
        }
        if (len3 != 0) {
            bcc.feed(in3, len3);
        }
        bcc.finish();
    }
    AES_KEY k;
    AES_set_encrypt_key(temp, static_cast<int>(c->uiKeyLen * 8), &k);
    // The chained bytes are split into a temporary key and a starting block. That block is
    // encrypted over and over, and each result is 16 bytes of the output.
    uint8_t* x = temp + c->uiKeyLen;
    for (size_t done = 0; done < seedLen; done += kBlock) {
        AES_encrypt(x, x, &k);
        std::memcpy(c->aucKX + done, x, kBlock);
    }
    std::memcpy(out, c->aucKX, seedLen);
    tamsec_cleanseData(temp, sizeof(temp));
    tamsec_cleanseData(&k, sizeof(k));
    tamsec_cleanseData(c->aucKX, sizeof(c->aucKX));
}

bool useDf(const TAMSEC_CRYPT_DRBG_S* ctx) { return (ctx->uiFlags & TAMSEC_DRBG_FLAG_CTR_USE_DF) != 0; }

// Seed material of up to three inputs: through the derivation function, or XORed into a zero block of seed length.
void seedMaterial(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* a, size_t la, const uint8_t* b, size_t lb, const uint8_t* c3,
                  size_t lc, uint8_t* out) {
    if (useDf(ctx)) {
        df(&ctx->d.ctr, ctx->seedLen, a, la, b, lb, c3, lc, out);
        return;
    }
    // Without the derivation function, inputs overlay each other from byte 0. A short one changes
    // only the leading bytes, and one of length 0 is never read, so its pointer may be null.
    std::memset(out, 0, ctx->seedLen);
    for (const auto& part : {Bytes{a, la}, Bytes{b, lb}, Bytes{c3, lc}}) {
        for (size_t i = 0; i < part.length && i < ctx->seedLen; ++i) {
            out[i] ^= part.data[i];
        }
    }
}

int instantiate(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* nonce, size_t nonceLen,
                const uint8_t* pers, size_t persLen) {
    TAMSEC_DRBG_CTR_S* c = &ctx->d.ctr;
    std::memset(c->aucK, 0, sizeof(c->aucK));
    std::memset(c->aucV, 0, sizeof(c->aucV));
    // Instantiation starts from an all-zero key and V. The zero key must be scheduled here,
    // because update encrypts before it sets a key of its own.
    AES_set_encrypt_key(c->aucK, static_cast<int>(c->uiKeyLen * 8), ks(&c->stKs));
    uint8_t seed[48];
    if (useDf(ctx)) {
        seedMaterial(ctx, ent, entLen, nonce, nonceLen, pers, persLen, seed);
    } else {
        // The nonce is left out: without the derivation function ctrInit sets maxNonce to 0, and
        // the entropy must fill the whole seed.
        seedMaterial(ctx, ent, entLen, pers, persLen, nullptr, 0, seed);
    }
    update(c, seed, ctx->seedLen);
    tamsec_cleanseData(seed, sizeof(seed));
    return 1;
}

int reseed(TAMSEC_CRYPT_DRBG_S* ctx, const uint8_t* ent, size_t entLen, const uint8_t* adin, size_t adinLen) {
    uint8_t seed[48];
    seedMaterial(ctx, ent, entLen, adin, adinLen, nullptr, 0, seed);
    update(&ctx->d.ctr, seed, ctx->seedLen);
    tamsec_cleanseData(seed, sizeof(seed));
    return 1;
}

int generate(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t* out, size_t outLen, const uint8_t* adin, size_t adinLen) {
    TAMSEC_DRBG_CTR_S* c = &ctx->d.ctr;
    uint8_t add[48];
    bool haveAdd = adin != nullptr && adinLen != 0;
    if (haveAdd) {
        // The additional input is conditioned once and used twice, here before the output and
        // again in the closing update.
        seedMaterial(ctx, adin, adinLen, nullptr, 0, nullptr, 0, add);
        update(c, add, ctx->seedLen);
    }
    // The first block after init is never handed out. It only gives the continuous test something
    // to compare the first real block with. Test mode skips this, so that known answers start at
    // the first block.
    if (!ctx->iLastBlockValid && (ctx->uiFlags & TAMSEC_DRBG_FLAG_TEST) == 0) {
        incV(c->aucV);
        AES_encrypt(c->aucV, ctx->aucLastBlock, ks(&c->stKs));
        ctx->iLastBlockValid = 1;
    }
    uint8_t block[kBlock];
    int ok = 1;
    for (size_t done = 0; done < outLen; done += kBlock) {
        incV(c->aucV);
        AES_encrypt(c->aucV, block, ks(&c->stKs));
        if (!checkBlock(ctx, block)) {
            ok = 0;
            break;
        }
        // The last block may be cut short: a 20-byte request copies 16 bytes and then 4.
        std::memcpy(out + done, block, std::min(kBlock, outLen - done));
    }
    // Runs even for a request of 0 bytes or after a failed block, so the key that made the output
    // does not stay in the context.
    update(c, haveAdd ? add : nullptr, ctx->seedLen);
    tamsec_cleanseData(block, sizeof(block));
    tamsec_cleanseData(add, sizeof(add));
    return ok;
}

int uninstantiate(TAMSEC_CRYPT_DRBG_S* ctx) {
    // This also clears the key length and the derivation key schedule, which only ctrInit sets.
    // The context therefore needs a new init before it can be instantiated again.
    tamsec_cleanseData(&ctx->d.ctr, sizeof(ctx->d.ctr));
    std::memset(&ctx->d.ctr, 0, sizeof(ctx->d.ctr));
    return 1;
}

}  // namespace

int ctrInit(TAMSEC_CRYPT_DRBG_S* ctx) {
    size_t keyLen;
    switch (ctx->iType) {
        case CID_AES128_CTR:
            keyLen = 16;
            break;
        case CID_AES192_CTR:
            keyLen = 24;
            break;
        case CID_AES256_CTR:
            keyLen = 32;
            break;
        default:
            // The context is untouched at this point, so the caller can offer the type to the next
            // mechanism.
            return -2;
    }
    TAMSEC_DRBG_CTR_S* c = &ctx->d.ctr;
    c->uiKeyLen = static_cast<uint32_t>(keyLen);
    ctx->instantiate = instantiate;
    ctx->reseed = reseed;
    ctx->generate = generate;
    ctx->uninstantiate = uninstantiate;
    ctx->iStrength = static_cast<int32_t>(keyLen * 8);
    ctx->blockLength = kBlock;
    // 32, 40 or 48 bytes for AES-128, AES-192 and AES-256.
    ctx->seedLen = keyLen + kBlock;
    if (useDf(ctx)) {
        // The derivation key is the fixed byte sequence 0, 1, 2 and so on. It is not secret, and
        // it can be scheduled once for the life of the context.
        for (size_t i = 0; i < sizeof(c->aucDfKey); ++i) {
            c->aucDfKey[i] = static_cast<uint8_t>(i);
        }
        AES_set_encrypt_key(c->aucDfKey, static_cast<int>(keyLen * 8), ks(&c->stDfKs));
        // The derivation function condenses input of any length, so entropy need only match the
        // strength: 16 bytes, with a nonce of at least 8, for AES-128.
        ctx->minEntropy = keyLen;
        ctx->maxEntropy = TAMSEC_DRBG_MAX_LENGTH;
        ctx->minNonce = keyLen / 2;
        ctx->maxNonce = TAMSEC_DRBG_MAX_LENGTH;
        ctx->maxPers = TAMSEC_DRBG_MAX_LENGTH;
        ctx->maxAdin = TAMSEC_DRBG_MAX_LENGTH;
    } else {
        // With no function to condense it, the entropy is the seed itself, so its length must be
        // exactly seedLen.
        ctx->minEntropy = ctx->seedLen;
        ctx->maxEntropy = ctx->seedLen;
        ctx->minNonce = 0;
        ctx->maxNonce = 0;
        ctx->maxPers = ctx->seedLen;
        ctx->maxAdin = ctx->seedLen;
    }
    ctx->maxRequest = TAMSEC_DRBG_MAX_REQUEST;
    ctx->uiReseedInterval = TAMSEC_DRBG_DEFAULT_RESEED_INTERVAL;
    return 1;
}

}  // namespace tamsec_drbg
