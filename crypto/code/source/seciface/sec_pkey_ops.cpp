// The algorithm-independent public-key front ends: encryption and decryption, signatures, the DER (r, s) codec,
// the identifier maps and the checked forms.
#include <cstring>
#include <memory>

#include "sec_error.h"
#include "sec_dsa.h"
#include "sec_rand.h"
#include "seciface/pkey_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;

namespace {

#define LOG_ERR(...) TAMSEC_PK_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// The same 512-byte figure bounds the modulus in TAMSEC_CRYPT_checkBits: 512 bytes are 4096 bits,
// and no RSA block is longer than its modulus. Raise both together if larger keys are ever
// supported.
constexpr uint32_t kMaxAsymInput = 512;

// Depends on the numeric order of the CID constants: the key kinds have to lie between CID_RSA and
// CID_ECDH. An id inside the range can still lack a table row, and then the creator lookup rejects
// it.
bool kindInRange(uint32_t id) {
    return id >= CID_RSA && id <= CID_ECDH;
}

// There is no guard here. Each entry point that calls this runs CRYPT_libraryInit again, so that
// call has to tolerate repetition. Its result is not looked at.
void initOnce() {
    CRYPT_libraryInit();
}

// Frees the encoded key when the scope ends, on error returns too. The free function is also
// called when h is still null, after a failed key conversion. Do not copy a guard: both copies
// would free the same handle.
struct BlobGuard {
    tamsecAsymKey* h = nullptr;
    ~BlobGuard() { tamsec_free_asym_key(h); }
};

// Lengths counted without leading zero bytes.
uint32_t significant(const SEC_BIGINT_S& n) {
    // Leading zeros are skipped from index 0, so the most significant byte is taken to come first.
    // With uiLength 4 and bytes 00 00 01 02, skip stops at 2 and the result is 2. An all-zero or
    // zero-length number gives 0.
    uint32_t skip = 0;
    while (skip < n.uiLength && n.aVal[skip] == 0) {
        ++skip;
    }
    return n.uiLength - skip;
}

// The values index names[] in asymCrypt and logs[] in checkedCrypt, so the order here must match
// both arrays.
enum class Dir { PubEnc, PrivDec, PrivEnc, PubDec };

// Common path of the four encrypt and decrypt entry points. It validates the arguments, picks a
// creator by direction and key kind, converts the key to the form the context's codec wants, sets
// the half the direction needs and runs the crypter. *outLength is only written, never read, so
// the caller must give out enough room for the whole result.
uint32_t asymCrypt(Dir dir, const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                   uint8_t* out, uint32_t* outLength) {
    static const char* const names[] = {"CRYPT_pubKeyEncrypt", "CRYPT_privKeyDecrypt", "CRYPT_privKeyEncrypt",
                                        "CRYPT_pubKeyDecrypt"};
    const char* fn = names[static_cast<int>(dir)];
    initOnce();
    if (outLength == nullptr || in == nullptr || key == nullptr || out == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (!kindInRange(key->ulAlgId)) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // The public-key limits are tested here before the creator lookup, but for PubEnc after it.
    // The order decides which error wins: an RSA key over the limits whose kind has no creator
    // yields kErrInvalidKey here and kErrUndefinedOp for PubEnc.
    if (dir == Dir::PubDec) {
        uint32_t rc = TAMSEC_CRYPT_checkBits(key);
        if (rc != 0) {
            return rc;
        }
    }
    // Public encryption and private decryption go through tamsecSelect, which picks the table to
    // use. The two reverse directions have one fixed table each.
    const tamsecAsymRow<tamsecEncDecCreator>* table = dir == Dir::PubEnc    ? tamsecSelect(g_asym_enc_table)
                                                      : dir == Dir::PrivDec ? tamsecSelect(g_asym_dec_table)
                                                      : dir == Dir::PrivEnc ? g_asym_priv_enc_table
                                                                            : g_asym_pub_dec_table;
    tamsecEncDecCreator creator = tamsecFindCreator(table, key->ulAlgId);
    if (creator == nullptr) {
        return kErrUndefinedOp;
    }
    if (dir == Dir::PubEnc) {
        uint32_t rc = TAMSEC_CRYPT_checkBits(key);
        if (rc != 0) {
            return rc;
        }
    }
    tamsecAsymEncDecCtx* raw = nullptr;
    uint32_t rc = creator(&raw, padding, 0, 0);
    if (rc != 0) {
        return rc;
    }
    // Takes ownership as soon as the creator has succeeded, so each later return destroys the
    // context.
    std::unique_ptr<tamsecAsymEncDecCtx> ctx(raw);
    // Lives until the function returns, so the key part fetched from it below is not released
    // while the crypter is still working. Being declared after ctx, it is destroyed before it.
    BlobGuard blob;
    // A null handle is the failure signal, and the reason arrives through rc.
    blob.h = tamsec_get_asym_key(key, ctx->codec, &rc);
    if (blob.h == nullptr) {
        LOG_ERR("%s : Asymetric key generation failed", fn);
        return rc;
    }
    // Two independent choices: which half of the key is used, and which way the data goes.
    // PrivEnc, for example, encrypts with the private half, so usePublic is false and encrypting
    // is true.
    const bool usePublic = dir == Dir::PubEnc || dir == Dir::PubDec;
    const bool encrypting = dir == Dir::PubEnc || dir == Dir::PrivEnc;
    uint32_t partLen = 0, err = 0;
    const uint8_t* part = usePublic ? tamsecAsymKey_getPubKeyIdx(blob.h, &partLen, &err)
                                    : tamsecAsymKey_getPrvKeyIdx(blob.h, &partLen, &err);
    const char* wrapper = encrypting ? "tamsecAsymEncWr" : "tamsecAsymDecWr";
    if (err != 0) {
        LOG_ERR(usePublic ? "%s_setKey : Obtaining Public Key failed" : "%s_setKey : Obtaining Private Key failed",
                wrapper);
        return err;
    }
    // setKey reports success as 1, unlike the functions around it, which return 0 for success.
    // Testing for non-zero would let other result codes pass as success.
    if (ctx->crypter->setKey(part, partLen) != 1) {
        LOG_ERR("%s_setKey : Setkey failed", wrapper);
        return kErrInvalidKey;
    }
    *outLength = 0;
    // The output length has just been set to 0, so a failure from here on leaves it 0, while
    // earlier failures leave the caller's value alone. An input of 512 bytes passes and 513 is
    // refused, with a different code for each direction.
    if (inLength > kMaxAsymInput) {
        LOG_ERR("%s_%s : Large size of cipher text", wrapper, encrypting ? "enc" : "dec");
        return encrypting ? kErrDataLength : kErrLargeData;
    }
    // The result is collected in a separate buffer, so out stays untouched unless the whole
    // operation succeeds.
    SecretBytes result;
    rc = ctx->crypter->run(in, inLength, &result);
    if (rc != 0) {
        LOG_ERR(encrypting ? "%s_enc : Encryption failed" : "%s_dec : Decryption failed", wrapper);
        return rc;
    }
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!result.b.empty()) {
        std::memcpy(out, result.b.data(), result.b.size());
    }
    *outLength = static_cast<uint32_t>(result.b.size());
    return 0;
}

// Adds a capacity check in front of asymCrypt. Here *outLength is read as the size of out and must
// be at least the size CRYPT_PKEY_size gives for the key, even when a decryption would yield fewer
// bytes. If that size is 256, a capacity of 255 is refused and 256 goes on.
uint32_t checkedCrypt(Dir dir, const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                      uint8_t* out, uint32_t* outLength) {
    static const char* const logs[] = {"CRYPT_pubKeyEncrypt_sf: pulCLen or pKey is invalid",
                                       "CRYPT_privKeyDecrypt_sf: pulPLen or pKey is invalid",
                                       "CRYPT_privKeyEncrypt_sf: pulCLen or pKey is invalid",
                                       "CRYPT_pubKeyDecrypt_sf: pulPLen or pKey is invalid"};
    // A null key or one without key data counts as size 0, so these cases and a short buffer all
    // end in the same log line and SEC_ERR_INVALID_ARGUMENT. A null in or out is left for
    // asymCrypt to reject.
    const uint32_t size = key != nullptr && key->pKey != nullptr ? CRYPT_PKEY_size(key) : 0;
    if (size == 0 || outLength == nullptr || *outLength < size) {
        LOG_ERR("%s", logs[static_cast<int>(dir)]);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return asymCrypt(dir, key, in, inLength, padding, out, outLength);
}

}  // namespace

// Applies size limits to the public part of an RSA key. A null key, a key without data and any
// other kind return 0, so 0 means "no limit broken" and not "usable key"; callers do their own
// null and kind checks.
uint32_t TAMSEC_CRYPT_checkBits(const SEC_PKEY_S* key) {
    if (key == nullptr || key->ulAlgId != CID_RSA || key->pKey == nullptr) {
        return 0;
    }
    const auto* rec = static_cast<const SEC_RSA_KEY_S*>(key->pKey);
    if (rec->pNumbers == nullptr) {
        LOG_ERR("TAMSEC_CRYPT_checkBits : invalid RSA key");
        return kErrInvalidKey;
    }
    const SEC_BIGINT_S& n = rec->pNumbers[SEC_RSA_N];
    const SEC_BIGINT_S& e = rec->pNumbers[SEC_RSA_E];
    const uint32_t nLen = significant(n), eLen = significant(e);
    // Two different lengths are tested: uiLength is the stored length including leading zeros,
    // nLen the real size. 512 significant bytes, a 4096-bit modulus, is the largest accepted.
    if (n.uiLength > SEC_BIGINT_MAX_LEN || nLen > 512) {
        LOG_ERR("TAMSEC_CRYPT_checkBits : Key modulus length is greater than maximum supported modulus length");
        return kErrInvalidKey;
    }
    // The exponent has to compare below the modulus; an equal one is refused too.
    if (e.uiLength > SEC_BIGINT_MAX_LEN || SEC_cmpBigInt(&e, &n) >= 0) {
        LOG_ERR("TAMSEC_CRYPT_checkBits : Key exponent length is gretaer than or equal to modulus length");
        return kErrInvalidKey;
    }
    // Limits the cost of public operations on large keys. Up to 384 modulus bytes (3072 bits) the
    // exponent may have any size below the modulus; from 385 bytes on it may have at most 8
    // significant bytes (64 bits).
    if (eLen >= 9 && nLen >= 385) {
        LOG_ERR("TAMSEC_CRYPT_checkBits : Key exponent length is too large");
        return kErrInvalidKey;
    }
    return 0;
}

// As in the other three forms without the _sf suffix, the capacity of out is not checked.
// *outLength receives the number of bytes written.
uint32_t CRYPT_pubKeyEncrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                             uint8_t* out, uint32_t* outLength) {
    return asymCrypt(Dir::PubEnc, key, in, inLength, padding, out, outLength);
}
uint32_t CRYPT_privKeyDecrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                              uint8_t* out, uint32_t* outLength) {
    return asymCrypt(Dir::PrivDec, key, in, inLength, padding, out, outLength);
}
// Runs the encrypting direction with the private half of the key. TAMSEC_CRYPT_checkBits is not
// applied to the private-key directions.
uint32_t CRYPT_privKeyEncrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                              uint8_t* out, uint32_t* outLength) {
    return asymCrypt(Dir::PrivEnc, key, in, inLength, padding, out, outLength);
}
uint32_t CRYPT_pubKeyDecrypt(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                             uint8_t* out, uint32_t* outLength) {
    return asymCrypt(Dir::PubDec, key, in, inLength, padding, out, outLength);
}
// In the _sf forms *outLength works both ways: the capacity of out on entry, the number of bytes
// written on success. Callers must set it before each call, since the previous result overwrites
// it.
uint32_t CRYPT_pubKeyEncrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                                uint8_t* out, uint32_t* outLength) {
    return checkedCrypt(Dir::PubEnc, key, in, inLength, padding, out, outLength);
}
uint32_t CRYPT_privKeyDecrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                                 uint8_t* out, uint32_t* outLength) {
    return checkedCrypt(Dir::PrivDec, key, in, inLength, padding, out, outLength);
}
uint32_t CRYPT_privKeyEncrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                                 uint8_t* out, uint32_t* outLength) {
    return checkedCrypt(Dir::PrivEnc, key, in, inLength, padding, out, outLength);
}
uint32_t CRYPT_pubKeyDecrypt_sf(const SEC_PKEY_S* key, const uint8_t* in, uint32_t inLength, uint32_t padding,
                                uint8_t* out, uint32_t* outLength) {
    return checkedCrypt(Dir::PubDec, key, in, inLength, padding, out, outLength);
}

// ---- Signatures --------------------------------------------------------------------------------------------

namespace {

// Builds the context of a signature or verification with the key's part set: 0 or an error (context destroyed).
uint32_t sigStart(tamsecAsymSigVriCtx** out, const SEC_PKEY_S* key, uint32_t sigType, uint32_t hashId, bool sign,
                  int32_t saltLength, const char* fn) {
    // sigType packs two values: the low 16 bits are the key kind that selects the creator, the
    // high 16 bits the signature scheme handed to it. As an illustration, 0x00020001 splits into
    // kind 1 and scheme 2.
    tamsecSigCreator creator =
        tamsecFindCreator(sign ? tamsecSelect(g_asym_sig_table) : tamsecSelect(g_asym_vri_table), sigType & 0xFFFFU);
    if (creator == nullptr) {
        return kErrUndefinedOp;
    }
    tamsecAsymSigVriCtx* raw = nullptr;
    uint32_t rc = creator(&raw, sigType >> 16, 0, hashId, saltLength);
    if (rc != 0) {
        return rc;
    }
    // Owns the context until release() at the end. Any failure before that destroys it, and *out
    // is written only on success.
    std::unique_ptr<tamsecAsymSigVriCtx> ctx(raw);
    BlobGuard blob;
    blob.h = tamsec_get_asym_key(key, ctx->codec, &rc);
    if (blob.h == nullptr) {
        // Only the log text depends on the cause here; the caller gets the code from the key
        // conversion unchanged.
        if (rc == SEC_ERR_MEMORY_ALLOCATION_FAILED) {
            LOG_ERR("%s : Memory Allocation failed", fn);
        } else {
            LOG_ERR(sign ? "%s : Key Encoding failed" : "%s : Key Decode failed", fn);
        }
        return rc;
    }
    uint32_t partLen = 0, err = 0;
    const uint8_t* part = sign ? tamsecAsymKey_getPrvKeyIdx(blob.h, &partLen, &err)
                               : tamsecAsymKey_getPubKeyIdx(blob.h, &partLen, &err);
    const char* wrapper = sign ? "tamsecAsymSigWr" : "tamsecAsymVerWr";
    // Stays 0 when the key part could not be obtained, so that case and a refused setKey meet in
    // the single test below. Both return kErrInvalidKey, and the specific value in err is dropped.
    int accepted = 0;
    if (err != 0) {
        LOG_ERR(sign ? "%s_setKey : Obtaining Private Key failed" : "%s_setKey : Obtaining Public Key failed", wrapper);
    } else {
        accepted = sign ? ctx->generator->setKey(part, partLen) : ctx->verifier->setKey(part, partLen);
        if (accepted != 1) {
            LOG_ERR("%s_setKey : SetKey failed", wrapper);
        }
    }
    if (accepted != 1) {
        LOG_ERR("%s : Setkey failed", fn);
        return kErrInvalidKey;
    }
    *out = ctx.release();
    return 0;
}

// Starts a streaming signature or verification. The key's own id serves as signature type and -1
// is passed as salt length, so callers of this path can choose neither. If the argument, key data
// or kind checks fail, *ctx keeps its old value; after them it is null until sigStart succeeds.
uint32_t sigInit(tamsecAsymSigVriCtx** ctx, const SEC_PKEY_S* key, uint32_t hashId, bool sign) {
    initOnce();
    if (ctx == nullptr || key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (!kindInRange(key->ulAlgId)) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    *ctx = nullptr;
    // Only verification uses the public half, so only it is held to the public-key size limits.
    if (!sign) {
        uint32_t rc = TAMSEC_CRYPT_checkBits(key);
        if (rc != 0) {
            return rc;
        }
    }
    return sigStart(ctx, key, key->ulAlgId, hashId, sign, -1, sign ? "CRYPT_signInit_int" : "CRYPT_verifyInit");
}

// Feeds message bytes to the digest in the context; the key is not involved until the final call.
// May be called repeatedly, with the pieces hashed in call order.
uint32_t sigUpdate(tamsecAsymSigVriCtx* ctx, const uint8_t* data, uint32_t length, bool sign) {
    // This comes before the context check, so an empty update while signing succeeds even with a
    // null context. For verification the same call goes on and returns kErrContext.
    if (sign && length == 0) {
        return 0;
    }
    if (data == nullptr && length != 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (ctx == nullptr) {
        return kErrContext;
    }
    if (ctx->hash == nullptr) {
        LOG_ERR(sign ? "tamsecAsymSigWr_update : Parameters not set" : "tamsecAsymVerWr_update : Parameters not set");
        LOG_ERR("Hashing algorithm failed");
        return 1;
    }
    // An empty verification update gets this far, having had its context checked, and adds nothing
    // to the digest.
    if (length != 0 && CRYPT_digestUpdate(ctx->hash, data, length) != 0) {
        LOG_ERR("Hashing algorithm failed");
        return 1;
    }
    return 0;
}

// Finishes the digest and signs it. With checked set, *sigLength is the capacity on entry and a
// longer signature is refused; without it the value is only written, and the caller must provide
// enough room.
uint32_t signFinalInt(tamsecAsymSigVriCtx** ctxp, uint8_t* sig, uint32_t* sigLength, bool checked) {
    if (ctxp == nullptr || *ctxp == nullptr) {
        return kErrContext;
    }
    std::unique_ptr<tamsecAsymSigVriCtx> ctx(*ctxp);
    if (sig == nullptr || sigLength == nullptr || (checked && *sigLength == 0)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const char* failed = checked ? "CRYPT_signFinal_sf: Signing failed" : "CRYPT_signFinal: Signing failed";
    if (ctx->hash == nullptr || ctx->generator == nullptr) {
        LOG_ERR("tamsecAsymSigWr_final : Parameters not set");
        LOG_ERR("%s", failed);
        return 1;
    }
    // 64 bytes hold the longest digest in the identifier maps below, SHA-512. CRYPT_digestFinal is
    // given no capacity, so a longer hash would need a larger array here and in CRYPT_verifyFinal.
    uint8_t digest[64];
    uint32_t dLen = 0;
    if (CRYPT_digestFinal(&ctx->hash, digest, &dLen) != 0) {
        LOG_ERR("%s", failed);
        return 1;
    }
    SecretBytes out;
    // The signer's own error code is not passed on: any failure becomes 1. signDigest, by
    // contrast, returns the signer's code.
    if (ctx->generator->sign(digest, dLen, &out) != 0) {
        LOG_ERR("tamsecAsymSigWr_final : Signing failed");
        LOG_ERR("%s", failed);
        return 1;
    }
    // The signature is complete in its own buffer before its size is compared, so a refused call
    // writes nothing to sig and leaves *sigLength as it was.
    if (checked && out.b.size() > *sigLength) {
        LOG_ERR("tamsecAsymSigWr_final : Sign buffer is small");
        LOG_ERR("%s", failed);
        return 1;
    }
    std::memcpy(sig, out.b.data(), out.b.size());
    *sigLength = static_cast<uint32_t>(out.b.size());
    return 0;
}

// Runs init, update and final over one buffer. The arguments are tested first, so a bad pointer is
// reported before any context or key copy is created.
uint32_t signOneShot(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* data, uint32_t length, uint8_t* sig,
                     uint32_t* sigLength, bool checked) {
    if (key == nullptr || sig == nullptr || sigLength == nullptr || (checked && *sigLength == 0)) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    tamsecAsymSigVriCtx* ctx = nullptr;
    uint32_t rc = CRYPT_signInit(&ctx, key, hashId);
    if (rc != 0) {
        return rc;
    }
    if (data != nullptr && length != 0) {
        rc = CRYPT_signUpdate(ctx, data, length);
        if (rc != 0) {
            // Used only for cleanup. With null buffers the final call fails its argument check,
            // but by then it already owns the context and destroys it. Its result is ignored so
            // that the update error reaches the caller.
            CRYPT_signFinal(&ctx, nullptr, nullptr);
            return rc;
        }
    }
    return checked ? CRYPT_signFinal_sf(&ctx, sig, sigLength) : CRYPT_signFinal(&ctx, sig, sigLength);
}

}  // namespace

uint32_t CRYPT_signInit(tamsecAsymSigVriCtx** ctx, const SEC_PKEY_S* key, uint32_t hashId) {
    return sigInit(ctx, key, hashId, true);
}
uint32_t CRYPT_verifyInit(tamsecAsymSigVriCtx** ctx, const SEC_PKEY_S* key, uint32_t hashId) {
    return sigInit(ctx, key, hashId, false);
}
uint32_t CRYPT_signUpdate(tamsecAsymSigVriCtx* ctx, const uint8_t* data, uint32_t length) {
    return sigUpdate(ctx, data, length, true);
}
uint32_t CRYPT_verifyUpdate(tamsecAsymSigVriCtx* ctx, const uint8_t* data, uint32_t length) {
    return sigUpdate(ctx, data, length, false);
}
uint32_t CRYPT_signFinal(tamsecAsymSigVriCtx** ctx, uint8_t* sig, uint32_t* sigLength) {
    return signFinalInt(ctx, sig, sigLength, false);
}
uint32_t CRYPT_signFinal_sf(tamsecAsymSigVriCtx** ctx, uint8_t* sig, uint32_t* sigLength) {
    return signFinalInt(ctx, sig, sigLength, true);
}
uint32_t CRYPT_sign(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* data, uint32_t length, uint8_t* sig,
                    uint32_t* sigLength) {
    return signOneShot(hashId, key, data, length, sig, sigLength, false);
}
uint32_t CRYPT_sign_sf(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* data, uint32_t length, uint8_t* sig,
                       uint32_t* sigLength) {
    return signOneShot(hashId, key, data, length, sig, sigLength, true);
}

// Ends the verification whatever the outcome: once the context pointer is found non-null, the
// context is destroyed and the caller's pointer cleared, even if the signature arguments are then
// rejected. A retry has to begin again with CRYPT_verifyInit.
uint32_t CRYPT_verifyFinal(tamsecAsymSigVriCtx** ctxp, const uint8_t* sig, uint32_t sigLength) {
    if (ctxp == nullptr || *ctxp == nullptr) {
        return kErrContext;
    }
    std::unique_ptr<tamsecAsymSigVriCtx> ctx(*ctxp);
    *ctxp = nullptr;
    if (sig == nullptr || sigLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Starts as a failure and only the verifier can change it. A missing digest, a failed
    // digestFinal and any verifier result other than 1, negative ones included, therefore all end
    // in the same return value of 1.
    int valid = 0;
    if (ctx->hash == nullptr || ctx->verifier == nullptr) {
        LOG_ERR("tamsecAsymVerWr_final : Parameters not set");
    } else {
        uint8_t digest[64];
        uint32_t dLen = 0;
        if (CRYPT_digestFinal(&ctx->hash, digest, &dLen) == 0) {
            valid = ctx->verifier->verify(sig, sigLength, digest, dLen);
        }
    }
    if (valid != 1) {
        LOG_ERR("CRYPT_verifyFinal: Verification failed");
        return 1;
    }
    return 0;
}

// Returns 0 only for a signature that verifies. A zero sigLength is not tested here but in
// CRYPT_verifyFinal, after the data has been hashed.
uint32_t CRYPT_verify(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* data, uint32_t length,
                      const uint8_t* sig, uint32_t sigLength) {
    if (key == nullptr || sig == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    tamsecAsymSigVriCtx* ctx = nullptr;
    uint32_t rc = CRYPT_verifyInit(&ctx, key, hashId);
    if (rc != 0) {
        return rc;
    }
    if (data != nullptr && length != 0) {
        rc = CRYPT_verifyUpdate(ctx, data, length);
        if (rc != 0) {
            // The context has not been handed to CRYPT_verifyFinal yet, so this function still
            // owns it and must free it.
            delete ctx;
            return rc;
        }
    }
    return CRYPT_verifyFinal(&ctx, sig, sigLength);
}

// Decides whether a key may be used with a signature type, comparing the low 16 bits of the type
// with the key's kind. CID_ECDH is absent from the accepted kinds, so an ECDH key cannot sign
// under its own id.
uint32_t CRYPT_validateSigAlgType(const SEC_PKEY_S* key, uint32_t sigType) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t k = sigType & 0xFFFFU;
    if (k != CID_RSA && k != CID_DSA && k != CID_ECKEY && k != CID_SM2DSA) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // The kinds have to be equal, with one exception: an SM2 signature may use a key labelled as a
    // general EC or ECDH key. Type CID_SM2DSA with a CID_ECKEY key gives 0, while CID_ECKEY with a
    // CID_SM2DSA key is an error.
    if (k != key->ulAlgId) {
        return k == CID_SM2DSA && (key->ulAlgId == CID_ECKEY || key->ulAlgId == CID_ECDH)
                   ? 0
                   : SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if ((sigType >> 16) != 0 && k == CID_SM2DSA) {
        LOG_ERR("CRYPT_validateSigAlgType : ulSigAlgType is padded with wrong algorithm");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return 0;
}

namespace {

// The choices in which the digest-signing entry points differ. sigType has the kind in its low
// half and the scheme in its high half; checked turns on the capacity test; salt is borrowed, may
// be null and must stay valid during the call.
struct DigestSign {
    uint32_t sigType;
    uint32_t hashId;
    bool checked;
    const SEC_BIGINT_S* salt;
};

// Signs a digest the caller has already computed, so nothing is hashed here and hashId only tells
// the creator which hash produced it. All digest-signing entry points end here.
uint32_t signDigest(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, uint8_t* sig,
                    uint32_t* sigLength, const DigestSign& how) {
    initOnce();
    if (key == nullptr || digest == nullptr || digestLength == 0 || sig == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (!kindInRange(key->ulAlgId)) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // Tested after the key, so a key without data or of an unknown kind is reported ahead of a
    // null sigLength.
    if (sigLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecAsymSigVriCtx* raw = nullptr;
    uint32_t rc = sigStart(&raw, key, how.sigType, how.hashId, true, -1, "CRYPT_signInit_int");
    if (rc != 0) {
        return rc;
    }
    std::unique_ptr<tamsecAsymSigVriCtx> ctx(raw);
    // Must come before sign(), which uses the value. A number longer than SEC_BIGINT_MAX_LEN is
    // not handed over, and signing goes on as if none had been given.
    if (how.salt != nullptr && how.salt->uiLength <= SEC_BIGINT_MAX_LEN) {
        ctx->generator->setSalt(how.salt->aVal, how.salt->uiLength);
    }
    SecretBytes out;
    rc = ctx->generator->sign(digest, digestLength, &out);
    if (rc != 0) {
        return rc;
    }
    // A short buffer returns SEC_ERR_INVALID_ARGUMENT here, whereas signFinalInt returns 1 for the
    // same condition.
    if (how.checked && out.b.size() > *sigLength) {
        LOG_ERR("CRYPT_signData_ex_int : Sign buffer is small");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    std::memcpy(sig, out.b.data(), out.b.size());
    *sigLength = static_cast<uint32_t>(out.b.size());
    return 0;
}

// The hash id passed for a checked signature type: RSA keeps the caller's, other kinds sign the digest as it is.
uint32_t typedHash(uint32_t sigType, uint32_t hashId) {
    // The mask drops the scheme, so RSA with PSS in the high half still counts as RSA and keeps
    // its hash id.
    return (sigType & 0xFFFFU) == CID_RSA ? hashId : static_cast<uint32_t>(CID_MD5_SHA1);
}

// Counterpart of signDigest for verification. saltLength goes to the context's creator, with -1
// from the callers that have no salt length to give.
uint32_t verifyDigest(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, const uint8_t* sig,
                      uint32_t sigLength, uint32_t sigType, uint32_t hashId, int32_t saltLength) {
    initOnce();
    if (key == nullptr || digest == nullptr || digestLength == 0 || sig == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (key->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (!kindInRange(key->ulAlgId)) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (sigLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    tamsecAsymSigVriCtx* raw = nullptr;
    uint32_t rc = sigStart(&raw, key, sigType, hashId, false, saltLength, "CRYPT_verifyData");
    if (rc != 0) {
        return rc;
    }
    std::unique_ptr<tamsecAsymSigVriCtx> ctx(raw);
    // Only 1 counts as a match. A wrong signature and an error inside the verifier both return 1
    // to the caller.
    if (ctx->verifier->verify(sig, sigLength, digest, digestLength) != 1) {
        LOG_ERR("CRYPT_verifyData: Verification failed");
        return 1;
    }
    return 0;
}

// Goes beyond CRYPT_validateSigAlgType by limiting the scheme half as well: 0 or
// CRYPT_SIG_SCHEME_PSS. The signing entry points do not call this and leave other schemes to the
// creator.
uint32_t checkVerifyType(const SEC_PKEY_S* key, uint32_t sigType, const char* fn) {
    uint32_t rc = CRYPT_validateSigAlgType(key, sigType);
    if (rc != 0) {
        return rc;
    }
    const uint32_t scheme = sigType >> 16;
    if (scheme != 0 && scheme != CRYPT_SIG_SCHEME_PSS) {
        LOG_ERR("%s : ulSigAlgType is invalid", fn);
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return 0;
}

}  // namespace

uint32_t CRYPT_signData(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, uint8_t* sig,
                        uint32_t* sigLength, uint32_t hashId) {
    // Needed although signDigest tests the key too, because key->ulAlgId is read to build the
    // argument before that call is made.
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return signDigest(key, digest, digestLength, sig, sigLength, {key->ulAlgId, hashId, false, nullptr});
}

uint32_t CRYPT_signData_ex(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, uint8_t* sig,
                           uint32_t* sigLength, uint32_t sigType, uint32_t hashId) {
    uint32_t rc = CRYPT_validateSigAlgType(key, sigType);
    return rc != 0 ? rc
                   : signDigest(key, digest, digestLength, sig, sigLength,
                                {sigType, typedHash(sigType, hashId), false, nullptr});
}

// Same steps as CRYPT_signData_ex, but *sigLength must hold the capacity of sig on entry.
uint32_t CRYPT_signData_sf(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, uint8_t* sig,
                           uint32_t* sigLength, uint32_t sigType, uint32_t hashId) {
    uint32_t rc = CRYPT_validateSigAlgType(key, sigType);
    return rc != 0 ? rc
                   : signDigest(key, digest, digestLength, sig, sigLength,
                                {sigType, typedHash(sigType, hashId), true, nullptr});
}

// Lets the caller fix the salt, so that a result can be compared with a known one. A null salt
// makes it behave like CRYPT_signData_ex.
uint32_t CRYPT_signData_ex_pss_test(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                    uint8_t* sig, uint32_t* sigLength, uint32_t sigType, uint32_t hashId,
                                    const SEC_BIGINT_S* salt) {
    uint32_t rc = CRYPT_validateSigAlgType(key, sigType);
    return rc != 0 ? rc
                   : signDigest(key, digest, digestLength, sig, sigLength,
                                {sigType, typedHash(sigType, hashId), false, salt});
}

// The hash id is fixed to CID_MD5_SHA1, the id typedHash also uses for digests signed as they are.
// Older SSL and TLS versions sign such a joined MD5 and SHA-1 value, 16 + 20 = 36 bytes.
uint32_t CRYPT_sign_ssl(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, uint8_t* sig,
                        uint32_t* sigLength) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return signDigest(key, digest, digestLength, sig, sigLength, {key->ulAlgId, CID_MD5_SHA1, false, nullptr});
}

// The type and hash id go through as given, without CRYPT_validateSigAlgType or typedHash. A null
// key is still caught, since signDigest tests it before anything reads it.
uint32_t CRYPT_sm2SignData_test(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, uint8_t* sig,
                                uint32_t* sigLength, uint32_t sigType, uint32_t hashId, const SEC_BIGINT_S* random) {
    // The SM2 signer takes the fixed random value where the RSA signer takes its salt.
    return signDigest(key, digest, digestLength, sig, sigLength, {sigType, hashId, false, random});
}

uint32_t CRYPT_verifyData(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, const uint8_t* sig,
                          uint32_t sigLength, uint32_t hashId) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return verifyDigest(key, digest, digestLength, sig, sigLength, key->ulAlgId, hashId, -1);
}

uint32_t CRYPT_verifyData_ex(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, const uint8_t* sig,
                             uint32_t sigLength, uint32_t sigType, uint32_t hashId) {
    uint32_t rc = checkVerifyType(key, sigType, "CRYPT_verifyData_ex");
    return rc != 0 ? rc
                   : verifyDigest(key, digest, digestLength, sig, sigLength, sigType, typedHash(sigType, hashId), -1);
}

uint32_t CRYPT_verifyData_ex_withSalt(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength,
                                      const uint8_t* sig, uint32_t sigLength, uint32_t sigType, uint32_t hashId,
                                      int32_t saltLength) {
    uint32_t rc = checkVerifyType(key, sigType, "CRYPT_verifyData_ex_withSalt");
    // The caller's salt length matters only for RSA; the other kinds get the same -1 as
    // CRYPT_verifyData_ex.
    const int32_t salt = (sigType & 0xFFFFU) == CID_RSA ? saltLength : -1;
    return rc != 0 ? rc
                   : verifyDigest(key, digest, digestLength, sig, sigLength, sigType, typedHash(sigType, hashId),
                                  salt);
}

uint32_t CRYPT_verify_ssl(const SEC_PKEY_S* key, const uint8_t* digest, uint32_t digestLength, const uint8_t* sig,
                          uint32_t sigLength) {
    if (key == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return verifyDigest(key, digest, digestLength, sig, sigLength, key->ulAlgId, CID_MD5_SHA1, -1);
}

// ---- DER (r, s) codec --------------------------------------------------------------------------------------

namespace {

// Bit 0 of flags writes r and s as given, and bit 1 turns on the room check. Without bit 0 a sign
// byte is added where DER needs one: an INTEGER is signed, so a value starting with 0x9A has to be
// written as 00 9A to stay positive.
uint32_t derEncode(uint8_t* out, uint32_t* outLength, const uint8_t* r, uint32_t rLength, const uint8_t* s,
                   uint32_t sLength, uint32_t flags) {
    if (out == nullptr || outLength == nullptr || r == nullptr || s == nullptr || rLength == 0 || sLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return tamsecDsaSig_encodetoSign(r, rLength, s, sLength, out, outLength, flags);
}

// The flags mirror those of derEncode. Fewer than 2 bytes cannot hold even a tag and a length, so
// such input is refused before parsing.
uint32_t derDecode(const uint8_t* sig, uint32_t sigLength, uint8_t* r, uint32_t* rLength, uint8_t* s,
                   uint32_t* sLength, uint32_t flags) {
    if (sig == nullptr || r == nullptr || rLength == nullptr || s == nullptr || sLength == nullptr || sigLength < 2) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The decoder reports success as 1, which is turned into this interface's 0; any other result
    // becomes 1.
    return tamsecDsaSig_decodetoRandS(r, rLength, s, sLength, sig, sigLength, flags) == 1 ? 0 : 1;
}

}  // namespace

uint32_t CRYPT_signEnc(uint8_t* out, uint32_t* outLength, const uint8_t* r, uint32_t rLength, const uint8_t* s,
                       uint32_t sLength) {
    return derEncode(out, outLength, r, rLength, s, sLength, 1);
}
uint32_t CRYPT_signEnc_ex(uint8_t* out, uint32_t* outLength, const uint8_t* r, uint32_t rLength, const uint8_t* s,
                          uint32_t sLength) {
    return derEncode(out, outLength, r, rLength, s, sLength, 0);
}
uint32_t CRYPT_signEnc_sf(uint8_t* out, uint32_t* outLength, const uint8_t* r, uint32_t rLength, const uint8_t* s,
                          uint32_t sLength, uint32_t mode) {
    // Only modes 0 and 1 exist. Without this test any other value would silently be handled as
    // mode 0.
    if (mode > 1) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Mode 1 writes the values as given, mode 0 adds the sign byte; both check the room.
    return derEncode(out, outLength, r, rLength, s, sLength, mode == 1 ? 3 : 2);
}
uint32_t CRYPT_signDec(const uint8_t* sig, uint32_t sigLength, uint8_t* r, uint32_t* rLength, uint8_t* s,
                       uint32_t* sLength) {
    return derDecode(sig, sigLength, r, rLength, s, sLength, 1);
}
uint32_t CRYPT_signDec_ex(const uint8_t* sig, uint32_t sigLength, uint8_t* r, uint32_t* rLength, uint8_t* s,
                          uint32_t* sLength) {
    return derDecode(sig, sigLength, r, rLength, s, sLength, 0);
}
uint32_t CRYPT_signDec_sf(const uint8_t* sig, uint32_t sigLength, uint8_t* r, uint32_t* rLength, uint8_t* s,
                          uint32_t* sLength, uint32_t mode) {
    if (mode > 1) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Mode 1 becomes 1 + 2 = 3 and mode 0 becomes 2, so both carry the checking bit that
    // CRYPT_signDec and CRYPT_signDec_ex leave out.
    return derDecode(sig, sigLength, r, rLength, s, sLength, mode == 1 ? 3 : 2);
}

// ---- Identifier maps ---------------------------------------------------------------------------------------

uint32_t CRYPT_getHashFromSignId(uint32_t signId) {
    // Several signature ids share a hash, so the mapping cannot be reversed from the hash alone. 0
    // means the id is not known and must be tested for before the result is used as a hash id.
    switch (signId) {
        case CID_MD5WITHRSA:
            return CID_MD5;
        case CID_SHA1WITHRSA:
        case CID_SHA1WITHRSAOLD:
        case CID_DSAWITHSHA1:
        case CID_DSAWITHSHA1_2:
        case CID_ECDSAWITHSHA1:
        case CID_SM2DSAWITHSHA1:
            return CID_SHA1;
        case CID_ECDSAWITHSHA224:
        case CID_DSAWITHSHA224:
            return CID_SHA224;
        case CID_ECDSAWITHSHA256:
        case CID_DSAWITHSHA256:
        case CID_ECDSA192WITHSHA256:
        case CID_SHA256WITHRSAENCRYPTION:
        case CID_SM2DSAWITHSHA256:
            return CID_SHA256;
        case CID_ECDSAWITHSHA384:
        case CID_SHA384WITHRSAENCRYPTION:
            return CID_SHA384;
        case CID_ECDSAWITHSHA512:
        case CID_SHA512WITHRSAENCRYPTION:
            return CID_SHA512;
        case CID_SM2DSAWITHSM3:
            return CID_SM3;
        default:
            return 0;
    }
}

// Gives the key kind of a signature id, or 0 for an id not listed. ECDSA ids give CID_ECKEY and
// SM2 ids CID_SM2DSA, the values CRYPT_getSignFromHashAndAsymId expects as asymId.
uint32_t CRYPT_getAsymFromSignId(uint32_t signId) {
    switch (signId) {
        case CID_MD5WITHRSA:
        case CID_SHA1WITHRSA:
        case CID_SHA1WITHRSAOLD:
        case CID_SHA256WITHRSAENCRYPTION:
        case CID_SHA384WITHRSAENCRYPTION:
        case CID_SHA512WITHRSAENCRYPTION:
            return CID_RSA;
        case CID_DSAWITHSHA1:
        case CID_DSAWITHSHA1_2:
        case CID_DSAWITHSHA224:
        case CID_DSAWITHSHA256:
            return CID_DSA;
        case CID_ECDSAWITHSHA1:
        case CID_ECDSAWITHSHA224:
        case CID_ECDSAWITHSHA256:
        case CID_ECDSAWITHSHA384:
        case CID_ECDSAWITHSHA512:
            return CID_ECKEY;
        case CID_SM2DSAWITHSM3:
        case CID_SM2DSAWITHSHA1:
        case CID_SM2DSAWITHSHA256:
            return CID_SM2DSA;
        default:
            return 0;
    }
}

// Joins a key kind and a hash into a signature id. Where several ids mean the same pair, the table
// holds one: CID_SHA1WITHRSAOLD splits into RSA and SHA-1, but joining these gives
// CID_SHA1WITHRSA.
uint32_t CRYPT_getSignFromHashAndAsymId(uint32_t asymId, uint32_t hashId) {
    struct Row {
        uint32_t asym, hash, sign;
    };
    static const Row rows[] = {
        {CID_RSA, CID_MD5, CID_MD5WITHRSA},
        {CID_RSA, CID_SHA1, CID_SHA1WITHRSA},
        {CID_RSA, CID_SHA256, CID_SHA256WITHRSAENCRYPTION},
        {CID_RSA, CID_SHA384, CID_SHA384WITHRSAENCRYPTION},
        {CID_RSA, CID_SHA512, CID_SHA512WITHRSAENCRYPTION},
        {CID_DSA, CID_SHA1, CID_DSAWITHSHA1},
        {CID_DSA, CID_SHA224, CID_DSAWITHSHA224},
        {CID_DSA, CID_SHA256, CID_DSAWITHSHA256},
        {CID_ECKEY, CID_SHA1, CID_ECDSAWITHSHA1},
        {CID_ECKEY, CID_SHA224, CID_ECDSAWITHSHA224},
        {CID_ECKEY, CID_SHA256, CID_ECDSAWITHSHA256},
        {CID_ECKEY, CID_SHA384, CID_ECDSAWITHSHA384},
        {CID_ECKEY, CID_SHA512, CID_ECDSAWITHSHA512},
        {CID_SM2DSA, CID_SHA1, CID_SM2DSAWITHSHA1},
        {CID_SM2DSA, CID_SHA256, CID_SM2DSAWITHSHA256},
        {CID_SM2DSA, CID_SM3, CID_SM2DSAWITHSM3},
    };
    // Both columns must match. CID_DSA with CID_SHA384 has no row and gives 0, as does CID_ECKEY
    // with CID_SM3, because SM3 is listed only under CID_SM2DSA. Keep each pair unique, since the
    // first match wins.
    for (const Row& row : rows) {
        if (row.asym == asymId && row.hash == hashId) {
            return row.sign;
        }
    }
    return 0;
}
