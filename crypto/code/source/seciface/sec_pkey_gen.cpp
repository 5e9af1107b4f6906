// Key-pair generation, the key-agreement entry points, the digital envelope and the checked symmetric forms.
#include <cstring>
#include <memory>

#include "sec_algtable.h"
#include "sec_cipher.h"
#include "sec_error.h"
#include "sec_rand.h"
#include "sec_symmode.h"
#include "compo/asym/dsa/dsa_internal.h"
#include "compo/asym/ec/ec_internal.h"
#include "seciface/pkey_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_rsa;

namespace {

#define LOG_ERR(...) TAMSEC_PK_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// Ties a key blob to a scope, so that leaving the function on whichever path wipes and frees it. h
// starts as null, which tamsec_free_asym_key accepts, so a guard can stand before its blob exists.
struct HolderGuard {
    tamsecAsymKey* h = nullptr;
    ~HolderGuard() { tamsec_free_asym_key(h); }
};

// Takes ownership of raw at once; the caller must not touch the context afterwards. The new key
// passes from the generator as two encoded halves into a pair blob, and the codec decodes that
// blob into key.
uint32_t genCommon(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key, tamsecAsymKeyGenCtx* raw) {
    std::unique_ptr<tamsecAsymKeyGenCtx> ctx(raw);
    HolderGuard holder;
    void* mem = nullptr;
    if (tamsec_malloc(&mem, sizeof(tamsecAsymKey)) != 0 || mem == nullptr) {
        LOG_ERR("CRYPT_genKeyPair : Memory Allocation failed");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    holder.h = static_cast<tamsecAsymKey*>(mem);
    // Has to run before the next return, because the guard's release reads pBuf and the block came
    // from tamsec_malloc without being cleared here.
    tamsecAsymKey_ctor(holder.h);
    uint32_t rc = ctx->generator->newKeyPair();
    if (rc != 0) {
        LOG_ERR("tamsecAsymKeyGenWr_genKeyPair : Key Generation failed");
        return rc;
    }
    const std::vector<uint8_t>& pub = ctx->generator->pubKey();
    const std::vector<uint8_t>& prv = ctx->generator->prvKey();
    // Besides a lack of memory, this fails when the two halves together exceed the 65531 bytes a
    // pair blob can hold.
    if (tamsecAsymKey_makePair(holder.h, pub.data(), static_cast<uint32_t>(pub.size()), prv.data(),
                               static_cast<uint32_t>(prv.size())) != 1) {
        LOG_ERR("tamsecAsymKeyGenWr_genKeyPair : Make Pair failed");
        return SEC_ERR_KEY_GENERATON_FAILED;
    }
    rc = ctx->codec->keyDecode(key, holder.h);
    if (rc != 0) {
        return rc;
    }
    // The EC parameters travel in the context beside the blob. Ownership moves to the key, whose
    // release frees them, so the context's pointer is cleared and the block has one owner.
    if (ctx->ecPara != nullptr) {
        static_cast<SEC_EC_KEY_S*>(key->pKey)->pPara = ctx->ecPara;
        ctx->ecPara = nullptr;
    }
    // Written after decoding, so the key ends up with the id that was requested and with a single
    // reference, whatever the codec left in these fields.
    key->ulRefCount = 1;
    key->ulAlgId = request->ulAlgId;
    return 0;
}

uint32_t genWith(const tamsecAsymRow<tamsecKeyGenCreator>* table, const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key,
                 const tamsecKeyGenArgs& args) {
    // The table decides which kinds can be generated: an id without a creator gives
    // kErrUndefinedOp. The creator builds the context from args, and key is not touched before
    // genCommon.
    tamsecKeyGenCreator creator = tamsecFindCreator(table, request->ulAlgId);
    if (creator == nullptr) {
        return kErrUndefinedOp;
    }
    tamsecAsymKeyGenCtx* ctx = nullptr;
    uint32_t rc = creator(&ctx, &args);
    // genCommon receives the context just when the creator reported success; otherwise the
    // creator's error goes back as it is.
    return rc != 0 ? rc : genCommon(request, key, ctx);
}

}  // namespace

uint32_t CRYPT_genKeyPair_Pre(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key) {
    CRYPT_libraryInit();
    // pPara must be present for RSA as well as for the other kinds.
    if (request == nullptr || key == nullptr || request->pPara == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // This is a range test, not a list. An id inside the range that has no creator passes here and
    // is refused later by genWith.
    if (request->ulAlgId < CID_RSA || request->ulAlgId > CID_ECDH) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return 0;
}

uint32_t CRYPT_genKeyPair(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key) {
    uint32_t rc = CRYPT_genKeyPair_Pre(request, key);
    // The fourth value in the braces tells the entry points apart: 0 here, 1 in
    // CRYPT_genKeyPair_ex and 2 in CRYPT_genKeyPair_ex2. This form passes no callback and a time
    // limit of 0.
    return rc != 0 ? rc : genWith(tamsecSelect(g_asym_Key_table), request, key, {request, nullptr, nullptr, 0, 0});
}

uint32_t CRYPT_genKeyPair_ex(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key, CRYPT_GENKEY_CB callback,
                             uint32_t timeOutSec, void* appData) {
    // The limit is given in seconds: 3600 is accepted, 3601 returns 1. The test comes before the
    // library is initialised and before the pointers are looked at.
    if (timeOutSec > 3600) {
        return 1;
    }
    uint32_t rc = CRYPT_genKeyPair_Pre(request, key);
    if (rc != 0) {
        return rc;
    }
    // A tick of -1 is taken as a clock that cannot be read, and generation with a time limit does
    // not start without one.
    if (tamsec_tick() == -1) {
        return 1;
    }
    return genWith(g_asymCB_Key_table, request, key, {request, callback, appData, 1, timeOutSec});
}

uint32_t CRYPT_genKeyPair_ex2(const SEC_KEYGEN_REQ_S* request, SEC_PKEY_S* key, CRYPT_GENKEY_CB callback,
                              uint64_t timeOutTicks, void* appData) {
    // Here the limit is given in ticks and is passed on unchanged, without an upper bound like the
    // 3600 seconds of CRYPT_genKeyPair_ex.
    uint32_t rc = CRYPT_genKeyPair_Pre(request, key);
    if (rc != 0) {
        return rc;
    }
    if (tamsec_tick() == -1) {
        return 1;
    }
    return genWith(g_asymCB_Key_table2, request, key, {request, callback, appData, 2, timeOutTicks});
}

uint32_t CRYPT_genDHPara(void) {
    return kErrUndefinedOp;
}

// ---- Key agreement -----------------------------------------------------------------------------------------

namespace {

uint32_t agreementCheck(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, const uint8_t* secret,
                        const uint32_t* secretLength) {
    // First checks for both DH and ECDH. They look at the id of own in a wide range; the exact
    // kind of both keys is tested by computeDh and computeEcdh.
    if (own == nullptr || peer == nullptr || secret == nullptr || secretLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (own->pKey == nullptr || peer->pKey == nullptr) {
        return kErrInvalidKey;
    }
    if (own->ulAlgId < CID_RSA || own->ulAlgId > CID_ECDH) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    return 0;
}

// Keys of both EC kinds may take part in an agreement, also one of each.
bool isEcKind(uint32_t id) {
    return id == CID_ECKEY || id == CID_ECDH;
}

}  // namespace

namespace {

// The own private part and the peer's public part of two key blobs: 0, or 0x73010021 for a wrong key type.
uint32_t agreementParts(const tamsecAsymKey* own, const tamsecAsymKey* peer, const uint8_t** ownPart,
                        uint32_t* ownLength, const uint8_t** peerPart, uint32_t* peerLength) {
    uint32_t err = 0;
    // The caller must pass *ownPart as null. A blob type without the private half assigns nothing,
    // and the null test below then reports the wrong type.
    if (own->ulType == SEC_PKEY_PAIR || own->ulType == SEC_PKEY_PRIVATE) {
        *ownPart = tamsecAsymKey_getPrvKeyIdx(own, ownLength, &err);
    }
    if (*ownPart == nullptr || err != 0) {
        LOG_ERR("The Key type is wrong");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The same pattern for the peer, whose public half is wanted. err is 0 again here, since
    // another value has already returned.
    if (peer->ulType == SEC_PKEY_PAIR || peer->ulType == SEC_PKEY_PUBLIC) {
        *peerPart = tamsecAsymKey_getPubKeyIdx(peer, peerLength, &err);
    }
    if (*peerPart == nullptr || err != 0) {
        LOG_ERR("The Key type is wrong");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return 0;
}

// The secret to the caller; the checked forms want room for all of it and write nothing otherwise.
uint32_t deliver(const SecretBytes& z, uint8_t* secret, uint32_t* secretLength, bool checked) {
    if (checked && *secretLength < z.b.size()) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // For the unchecked forms *secretLength is an output alone, so their callers must provide room
    // for the whole secret beforehand.
    std::memcpy(secret, z.b.data(), z.b.size());
    *secretLength = static_cast<uint32_t>(z.b.size());
    return 0;
}

uint32_t computeDh(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret, uint32_t* secretLength,
                   bool checked) {
    uint32_t rc = agreementCheck(own, peer, secret, secretLength);
    if (rc != 0) {
        return rc;
    }
    // Both ids have to be CID_DH exactly; a DSA key is refused although it uses the same record
    // and codec.
    if (own->ulAlgId != CID_DH || peer->ulAlgId != CID_DH) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    // Both guards are in place before the first blob is made, so a failure at the second one still
    // wipes the first.
    HolderGuard ownBlob, peerBlob;
    // On failure the function returns null and leaves the reason in rc, which is what goes back to
    // the caller.
    ownBlob.h = tamsec_get_asym_key(own, &g_dsaCodec, &rc);
    if (ownBlob.h == nullptr) {
        return rc;
    }
    peerBlob.h = tamsec_get_asym_key(peer, &g_dsaCodec, &rc);
    if (peerBlob.h == nullptr) {
        return rc;
    }
    const uint8_t* ownPart = nullptr;
    const uint8_t* peerPart = nullptr;
    uint32_t ownLength = 0, peerLength = 0;
    rc = agreementParts(ownBlob.h, peerBlob.h, &ownPart, &ownLength, &peerPart, &peerLength);
    if (rc != 0) {
        return rc;
    }
    SecretBytes z;
    // ownPart and peerPart point into the two blobs, which the guards keep alive until this
    // function returns.
    rc = tamsec_dh::exchange(ownPart, ownLength, peerPart, peerLength, &z);
    if (rc != 0) {
        return rc;
    }
    return deliver(z, secret, secretLength, checked);
}

}  // namespace

uint32_t CRYPT_computeDHKey(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret, uint32_t* secretLength) {
    return computeDh(own, peer, secret, secretLength, false);
}

uint32_t CRYPT_computeDHKey_sf(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                               uint32_t* secretLength) {
    return computeDh(own, peer, secret, secretLength, true);
}

namespace {

uint32_t computeEcdh(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret, uint32_t* secretLength,
                     uint32_t mode, bool checked) {
    // The values 0 and 1 are accepted; mode is handed through to tamsec_ec::exchange.
    if (mode > 1) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t rc = agreementCheck(own, peer, secret, secretLength);
    if (rc != 0) {
        return rc;
    }
    if (!isEcKind(own->ulAlgId) || !isEcKind(peer->ulAlgId)) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    const auto* ownRec = static_cast<const SEC_EC_KEY_S*>(own->pKey);
    const auto* peerRec = static_cast<const SEC_EC_KEY_S*>(peer->pKey);
    // Bit tests, not equality, so a pair can serve on either side. The own key needs its private
    // bit, the peer its public bit and a point to go with it.
    if ((ownRec->ulKeyType & SEC_PKEY_PRIVATE) == 0 || (peerRec->ulKeyType & SEC_PKEY_PUBLIC) == 0 ||
        peerRec->pPubKey == nullptr) {
        LOG_ERR("The Key type is wrong");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    HolderGuard ownBlob;
    // The own private number goes through a blob as in computeDh, while the peer's point is taken
    // directly from its record.
    ownBlob.h = tamsec_get_asym_key(own, &g_ecCodec, &rc);
    if (ownBlob.h == nullptr) {
        return rc;
    }
    uint32_t ownLength = 0, err = 0;
    const uint8_t* ownPart = tamsecAsymKey_getPrvKeyIdx(ownBlob.h, &ownLength, &err);
    if (err != 0) {
        LOG_ERR("The Key type is wrong");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The peer's point on the own curve, checked before any multiplication.
    if (ownRec->pPara == nullptr || tamsec_ec::checkPublic(*ownRec->pPara, *peerRec->pPubKey) != 0) {
        return tamsec_rsa::kErrInvalidKey;
    }
    tamsec_ec::Curve curve;
    tamsec_ec::Point q;
    // The curve must be built first, as the point is converted against it. Both come from the own
    // key's parameters; those attached to the peer's record are not consulted.
    if (!tamsec_ec::curveOf(*ownRec->pPara, &curve) || !tamsec_ec::pointOf(curve, *peerRec->pPubKey, &q)) {
        return tamsec_rsa::kErrInvalidKey;
    }
    SecretBytes z;
    rc = tamsec_ec::exchange(ownPart, ownLength, q, mode, &z);
    if (rc != 0) {
        return rc;
    }
    return deliver(z, secret, secretLength, checked);
}

}  // namespace

uint32_t CRYPT_computeECDHKey_ex(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                                 uint32_t* secretLength, uint32_t mode) {
    return computeEcdh(own, peer, secret, secretLength, mode, false);
}

uint32_t CRYPT_computeECDHKey(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                              uint32_t* secretLength) {
    // Mode 0 is the default of the short form.
    return CRYPT_computeECDHKey_ex(own, peer, secret, secretLength, 0);
}

uint32_t CRYPT_computeECDHKey_sf(const SEC_PKEY_S* own, const SEC_PKEY_S* peer, uint8_t* secret,
                                 uint32_t* secretLength, uint32_t mode) {
    return computeEcdh(own, peer, secret, secretLength, mode, true);
}

// ---- Checked symmetric forms -------------------------------------------------------------------------------

namespace {

// The most one update can write: min(max(1024, in), in + block - 1), in for a stream cipher.
uint64_t updateRoom(void* ctx, uint32_t inLength) {
    // With a block size of 16, an input of 16 bytes asks for min(1024, 31) = 31, one of 1020 bytes
    // for min(1024, 1035) = 1024, and one of 5000 bytes for min(5000, 5015) = 5000. A null context
    // is answered with the input length and left to the update call.
    if (ctx != nullptr && Object_isKindOf__(ctx, &CP_tamsecBlkCiphCtxVTABLE) == 1) {
        tamsecOpMode* mode = tamsecBlkCiphCtx_opMode(static_cast<tamsecBlkCiphCtx*>(ctx));
        // Without a mode object, a block of 16 bytes is assumed.
        const uint32_t block = mode != nullptr ? mode->vtbl->blkSize(mode) : 16;
        const uint64_t a = inLength > 1024 ? inLength : 1024;
        // The sum is made in 64 bits, so an inLength near the 32-bit limit does not wrap to a
        // small number. A block size of 0 adds nothing, where 0 - 1 would give a huge value.
        const uint64_t b = static_cast<uint64_t>(inLength) + (block > 0 ? block - 1 : 0);
        return a < b ? a : b;
    }
    return inLength;
}

}  // namespace

uint32_t CRYPT_encryptUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    // *outLength carries the room available on the way in and is then handed to the update call
    // for its result, so callers have to set it again before the next call.
    if (outLength == nullptr || *outLength < updateRoom(ctx, inLength)) {
        LOG_ERR("CRYPT_encryptUpdate_sf: pulCLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_encryptUpdate(ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_decryptUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    if (outLength == nullptr || *outLength < updateRoom(ctx, inLength)) {
        LOG_ERR("CRYPT_decryptUpdate_sf: pulPLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_decryptUpdate(ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_encryptFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength) {
    // A fixed minimum of 128 bytes is asked for, whatever the cipher and however much data is
    // still pending.
    if (outLength == nullptr || *outLength < 128) {
        LOG_ERR("CRYPT_encryptFinal_sf: pulCLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_encryptFinal(ctx, out, outLength);
}

uint32_t CRYPT_decryptFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength) {
    if (outLength == nullptr || *outLength < 128) {
        LOG_ERR("CRYPT_decryptFinal_sf: pulPLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_decryptFinal(ctx, out, outLength);
}

uint32_t CRYPT_encrypt_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                          uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    // An input of 100 bytes needs room for 228. The cast keeps the sum in 64 bits: in 32 bits,
    // 0xFFFFFFC0 + 128 would wrap to 64 and let a tiny buffer through.
    if (outLength == nullptr || *outLength < static_cast<uint64_t>(inLength) + 128) {
        LOG_ERR("CRYPT_encrypt_sf: pulCLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_encrypt(algId, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

uint32_t CRYPT_decrypt_sf(uint32_t algId, const uint8_t* key, uint32_t keyLength, const uint8_t* iv,
                          uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    // Decryption asks for no margin beyond the input length: 100 bytes of input need room for 100.
    if (outLength == nullptr || *outLength < inLength) {
        LOG_ERR("CRYPT_decrypt_sf: pulPLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_decrypt(algId, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

// ---- Digital envelope --------------------------------------------------------------------------------------

namespace {

// Equals 1048575. Larger counts are refused before the caller's arrays are read or written.
constexpr uint32_t kMaxRecipients = 0xFFFFF;

// Decides which algorithms an envelope may use. The validity calls see the full id, while the
// exclusions look at its low 16 bits, so RC4 and the ids 307 to 310 are refused whatever the upper
// bits say.
bool sealable(uint32_t algId) {
    const uint32_t cid = algId & 0xFFFFU;
    return CRYPT_isValidAlgId(algId, 1) == 1 && cid != CID_RC4 && !(cid >= 307 && cid <= 310) &&
           CRYPT_checkValidalgo(algId) == 1;
}

// Leaves null pointers and zero lengths behind, so a caller that cleans up after an error does not
// free a key twice.
void freeKeys(uint8_t** keys, uint32_t* lengths, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        tamsec_free(keys[i]);
        keys[i] = nullptr;
        lengths[i] = 0;
    }
}

}  // namespace

uint32_t CRYPT_sealInit(void** ctx, uint32_t algId, uint32_t count, SEC_PKEY_S* const* keys, const uint8_t* iv,
                        uint32_t ivLength, uint8_t** encKeys, uint32_t* encKeyLengths) {
    // Makes one random content key, encrypts it to each recipient's public key and starts the data
    // cipher with it. On success the caller owns the buffers in encKeys, which come from
    // tamsec_malloc, and goes on with the update and final calls.
    CRYPT_libraryInit();
    if (!sealable(algId)) {
        LOG_ERR("CRYPT_sealInit: Invalid algorithm id");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (count == 0 || count > kMaxRecipients || ctx == nullptr || keys == nullptr || encKeys == nullptr ||
        encKeyLengths == nullptr) {
        LOG_ERR("CRYPT_sealInit: Invalid argument");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t keyLen = CRYPT_SYM_keyLen(algId);
    void* mem = nullptr;
    // A key length of 0 still requests 1 byte, so a zero-size allocation is not mistaken for a
    // lack of memory.
    if (tamsec_malloc(&mem, keyLen == 0 ? 1 : keyLen) != 0 || mem == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_FATAL, "CRYPT_sealInit:Memory allocation fail");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* content = static_cast<uint8_t*>(mem);
    uint32_t rc = CRYPT_genKey(algId, content);
    // When the key generation fails, encKeys and encKeyLengths have not been written yet and keep
    // what the caller had in them.
    if (rc != 0) {
        LOG_ERR("CRYPT_sealInit: error in CRYPT_genKey");
    } else {
        // The whole array is cleared before the first encryption, because freeKeys later walks all
        // count entries. If the second of three recipients fails, entry 0 is freed and entries 1
        // and 2 are null.
        for (uint32_t i = 0; i < count; ++i) {
            encKeys[i] = nullptr;
            encKeyLengths[i] = 0;
        }
        for (uint32_t i = 0; i < count && rc == 0; ++i) {
            if (keys[i] == nullptr) {
                LOG_ERR("CRYPT_sealInit: NULL entry in Public Key Array passed");
                rc = SEC_ERR_INVALID_ARGUMENT;
                break;
            }
            // The buffer gets the full size of the recipient's key, for example 256 bytes for 2048
            // bits. len starts at 0 and so tells the encryption nothing about the room.
            const uint32_t size = CRYPT_PKEY_size(keys[i]);
            void* buf = nullptr;
            if (tamsec_malloc(&buf, size == 0 ? 1 : size) != 0 || buf == nullptr) {
                LOG_ERR("CRYPT_sealInit: Memory allocation fail");
                rc = SEC_ERR_MEMORY_ALLOCATION_FAILED;
                break;
            }
            uint32_t len = 0;
            rc = CRYPT_pubKeyEncrypt(keys[i], content, keyLen, CRYPT_PAD_SSL, static_cast<uint8_t*>(buf), &len);
            if (rc != 0) {
                LOG_ERR("CRYPT_sealInit: error in CRYPT_pubKeyEncrypt");
                // buf is not in encKeys yet, so freeKeys would miss it.
                tamsec_free(buf);
                break;
            }
            encKeys[i] = static_cast<uint8_t*>(buf);
            encKeyLengths[i] = len;
        }
        if (rc == 0) {
            // The cipher is started last, so a failure for one of the recipients leaves no context
            // to release.
            rc = CRYPT_encryptInit(ctx, algId, content, keyLen, iv, ivLength);
            if (rc != 0) {
                LOG_ERR("CRYPT_sealInit: error in CRYPT_encryptInit");
            }
        }
        if (rc != 0) {
            freeKeys(encKeys, encKeyLengths, count);
        }
    }
    // Success and failure both pass here, so the plain content key does not outlive the call.
    tamsec_cleanseData(content, keyLen);
    tamsec_free(content);
    return rc;
}

uint32_t CRYPT_sealUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    return CRYPT_encryptUpdate(ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_sealFinal(void** ctx, uint8_t* out, uint32_t* outLength) {
    return CRYPT_encryptFinal(ctx, out, outLength);
}

uint32_t CRYPT_seal(uint32_t algId, uint32_t count, SEC_PKEY_S* const* keys, const uint8_t* iv, uint32_t ivLength,
                    const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength, uint8_t** encKeys,
                    uint32_t* encKeyLengths) {
    // Seals in one call by chaining init, update and final. out has to take the output of both
    // update and final, and *outLength is written on success alone.
    if (outLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    void* ctx = nullptr;
    uint32_t rc = CRYPT_sealInit(&ctx, algId, count, keys, iv, ivLength, encKeys, encKeyLengths);
    if (rc != 0) {
        return rc;
    }
    uint32_t first = 0, second = 0;
    rc = CRYPT_encryptUpdate(ctx, in, inLength, out, &first);
    if (rc != 0) {
        // The wrapped keys are of no use without a finished ciphertext. They are freed here, and
        // the caller finds null entries.
        freeKeys(encKeys, encKeyLengths, count);
        crypt_freeCtx(&ctx);
        return rc;
    }
    // The last part goes directly behind the first: with first = 32 and second = 16 the total is
    // 48.
    rc = CRYPT_encryptFinal(&ctx, out + first, &second);
    if (rc != 0) {
        freeKeys(encKeys, encKeyLengths, count);
        crypt_freeCtx(&ctx);
        return rc;
    }
    *outLength = first + second;
    return 0;
}

uint32_t CRYPT_openInit(void** ctx, uint32_t algId, const SEC_PKEY_S* key, const uint8_t* encKey,
                        uint32_t encKeyLength, const uint8_t* iv, uint32_t ivLength) {
    CRYPT_libraryInit();
    const uint32_t cid = algId & 0xFFFFU;
    // Opening is narrower than sealing: the two KASUMI ids are refused here in addition to what
    // sealable excludes.
    if (!sealable(algId) || cid == CID_KASUMI_ECB || cid == CID_KASUMI_CBC) {
        LOG_ERR("CRYPT_openInit: Invalid algorithm id");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (ctx == nullptr || key == nullptr || encKey == nullptr || encKeyLength == 0) {
        LOG_ERR("CRYPT_openInit: Invalid argument");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    void* mem = nullptr;
    // A decrypted RSA block is not longer than the encrypted one, so encKeyLength bytes are enough
    // for the content key.
    if (tamsec_malloc(&mem, encKeyLength) != 0 || mem == nullptr) {
        TAMSEC_PK_LOG(SEC_LOG_FATAL, "CRYPT_openInit:Memory allocation fail");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* content = static_cast<uint8_t*>(mem);
    uint32_t len = 0;
    uint32_t rc = CRYPT_privKeyDecrypt(key, encKey, encKeyLength, CRYPT_PAD_SSL, content, &len);
    if (rc != 0) {
        LOG_ERR("CRYPT_openInit: error in CRYPT_privKeyDecrypt");
    } else {
        // The length recovered from the envelope is used as the key length, where sealing takes it
        // from CRYPT_SYM_keyLen.
        rc = CRYPT_decryptInit(ctx, algId, content, len, iv, ivLength);
        if (rc != 0) {
            LOG_ERR("CRYPT_openInit: error in CRYPT_decryptInit");
        }
    }
    // Wipes the whole allocation and not just len bytes, so whatever a failed decryption left in
    // the buffer goes too.
    tamsec_cleanseData(content, encKeyLength);
    tamsec_free(content);
    return rc;
}

uint32_t CRYPT_openUpdate(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    return CRYPT_decryptUpdate(ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_openFinal(void** ctx, uint8_t* out, uint32_t* outLength) {
    return CRYPT_decryptFinal(ctx, out, outLength);
}

uint32_t CRYPT_open(uint32_t algId, const SEC_PKEY_S* key, const uint8_t* encKey, uint32_t encKeyLength,
                    const uint8_t* iv, uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                    uint32_t* outLength) {
    // Tested first because *outLength is written at the very end; on failure the caller's value
    // stays unchanged.
    if (outLength == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    void* ctx = nullptr;
    uint32_t rc = CRYPT_openInit(&ctx, algId, key, encKey, encKeyLength, iv, ivLength);
    if (rc != 0) {
        return rc;
    }
    uint32_t first = 0, second = 0;
    rc = CRYPT_decryptUpdate(ctx, in, inLength, out, &first);
    if (rc != 0) {
        crypt_freeCtx(&ctx);
        return rc;
    }
    rc = CRYPT_decryptFinal(&ctx, out + first, &second);
    if (rc != 0) {
        // Nothing of a refused plaintext is left for the caller.
        tamsec_cleanseData(out, first);
        return rc;
    }
    *outLength = first + second;
    return 0;
}

uint32_t CRYPT_seal_sf(uint32_t algId, uint32_t count, SEC_PKEY_S* const* keys, const uint8_t* iv, uint32_t ivLength,
                       const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength, uint8_t** encKeys,
                       uint32_t* encKeyLengths) {
    // The margin of 128 bytes over the input is meant for what the final step adds. The same
    // variable later receives the real length.
    if (outLength == nullptr || *outLength < static_cast<uint64_t>(inLength) + 128) {
        LOG_ERR("CRYPT_seal_sf: pulCLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_seal(algId, count, keys, iv, ivLength, in, inLength, out, outLength, encKeys, encKeyLengths);
}

uint32_t CRYPT_sealUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    // The room check is that of the encrypt form, so a refusal is logged under
    // CRYPT_encryptUpdate_sf.
    return CRYPT_encryptUpdate_sf(ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_sealFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength) {
    return CRYPT_encryptFinal_sf(ctx, out, outLength);
}

uint32_t CRYPT_open_sf(uint32_t algId, const SEC_PKEY_S* key, const uint8_t* encKey, uint32_t encKeyLength,
                       const uint8_t* iv, uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                       uint32_t* outLength) {
    // Room for the input length is enough to pass, without the margin that CRYPT_seal_sf wants.
    if (outLength == nullptr || *outLength < inLength) {
        LOG_ERR("CRYPT_open_sf: pulPLen is invalid");
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return CRYPT_open(algId, key, encKey, encKeyLength, iv, ivLength, in, inLength, out, outLength);
}

uint32_t CRYPT_openUpdate_sf(void* ctx, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outLength) {
    return CRYPT_decryptUpdate_sf(ctx, in, inLength, out, outLength);
}

uint32_t CRYPT_openFinal_sf(void** ctx, uint8_t* out, uint32_t* outLength) {
    // The 128-byte minimum of CRYPT_decryptFinal_sf holds here too, even if just a few bytes of
    // plaintext are left.
    return CRYPT_decryptFinal_sf(ctx, out, outLength);
}
