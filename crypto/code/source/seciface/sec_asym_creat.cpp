// The asymmetric creators and their tables: which objects each operation builds for a key kind.
#include <new>

#include "sec_error.h"
#include "compo/asym/dsa/dsa_internal.h"
#include "compo/asym/ec/ec_internal.h"
#include "seciface/pkey_internal.h"
#include "sec_sys.h"

using namespace tamsec_rsa;

// Builds the context objects for RSA, DSA, elliptic-curve, SM2 and DH operations and publishes the
// creators through one table per operation. A table row pairs a key kind with a creator; the
// creator checks the caller's mode or parameters, makes the working object and hands it to a
// shared fill function. That function joins the object with the codec of the kind in a new context
// and writes *ctx only on success. Ownership moves with the call: a fill function that fails
// releases the object it was given, so the creator must not delete it again.
const tamsecAsymKeyCodec g_rsaCodec = {codecEncode, codecDecode};

namespace {

#define LOG_ERR(...) TAMSEC_PK_LOG(SEC_LOG_ERROR, __VA_ARGS__)

// Encryption creators share one shape: the padding mode selects the object.
uint32_t makeEncDec(tamsecAsymEncDecCtx** ctx, Crypter* crypter, const char* who) {
    // The creators pass the result of an allocating call straight in, so a null crypter is caught
    // here once for all of them. From the call on, crypter belongs to this function: it ends up in
    // the context or is deleted.
    if (crypter == nullptr) {
        LOG_ERR("%s : Memory Allocation failed", who);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    auto* c = new (std::nothrow) tamsecAsymEncDecCtx();
    if (c == nullptr) {
        delete crypter;
        LOG_ERR("%s : Memory Allocation failed", who);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    c->crypter = crypter;
    // The codec is fixed to the RSA one, so this helper suits RSA creators alone; another key kind
    // would need the codec as a parameter, as fillSig has it.
    c->codec = &g_rsaCodec;
    *ctx = c;
    return 0;
}

// Maps a mode to its block padding for public-key encryption and private-key decryption. An
// unknown mode returns false without a log line and leaves *pad alone, because the callers still
// try the mode as OAEP before they report an error.
bool pkcsPad(uint32_t mode, Pad* pad) {
    switch (mode) {
        case CRYPT_PAD_PKCS1:
        case CRYPT_PAD_PKCS1_2:
            *pad = Pad::Type2;
            return true;
        case CRYPT_PAD_NONE:
            *pad = Pad::None;
            return true;
        case CRYPT_PAD_SSL:
            *pad = Pad::Type2Ssl;
            return true;
        default:
            return false;
    }
}

// Gives the hash id of an OAEP mode, with 0 meaning that the mode is not OAEP:
// CRYPT_PAD_OAEP_SHA256 gives CID_SHA256, an unknown mode gives 0 and ends as kErrPadding in the
// callers.
uint32_t oaepHash(uint32_t mode) {
    return mode == CRYPT_PAD_OAEP_SHA1 ? CID_SHA1
           : mode == CRYPT_PAD_OAEP_SHA256 ? CID_SHA256
           : mode == CRYPT_PAD_OAEP_SHA512 ? CID_SHA512
                                           : 0;
}

// The unnamed parameters are unused here; they keep the signature equal to the function type that
// the encryption and decryption tables share.
uint32_t crRsaEncObject(tamsecAsymEncDecCtx** ctx, uint32_t mode, uint32_t, uint32_t) {
    Pad pad = Pad::None;
    if (pkcsPad(mode, &pad)) {
        return makeEncDec(ctx, newPubEnc(pad), "crRsaEncObject");
    }
    if (oaepHash(mode) != 0) {
        return makeEncDec(ctx, newOaepEnc(oaepHash(mode)), "crRsaEncObject");
    }
    LOG_ERR("tamsec_allocate_padding : Invalid Padding");
    return kErrPadding;
}

// Uses the same two mappings as crRsaEncObject, so both directions accept the same set of modes
// and a mode added to a helper reaches both.
uint32_t crRsaDecObject(tamsecAsymEncDecCtx** ctx, uint32_t mode, uint32_t, uint32_t) {
    Pad pad = Pad::None;
    if (pkcsPad(mode, &pad)) {
        return makeEncDec(ctx, newPrivDec(pad), "crRsaDecObject");
    }
    if (oaepHash(mode) != 0) {
        return makeEncDec(ctx, newOaepDec(oaepHash(mode)), "crRsaDecObject");
    }
    LOG_ERR("tamsec_allocate_padding : Invalid Padding");
    return kErrPadding;
}

// Raw signing directions: block type 1 or none.
bool type1Pad(uint32_t mode, Pad* pad) {
    // The same two PKCS1 constants that pkcsPad turns into Type2 give Type1 here, and the SSL and
    // OAEP modes are refused. The failure is logged here because the callers have no second
    // mapping to try.
    if (mode == CRYPT_PAD_PKCS1 || mode == CRYPT_PAD_PKCS1_2) {
        *pad = Pad::Type1;
        return true;
    }
    if (mode == CRYPT_PAD_NONE) {
        *pad = Pad::None;
        return true;
    }
    LOG_ERR("tamsec_allocate_padding_ex : Invalid Padding");
    return false;
}

uint32_t crRsaPrivEncObject(tamsecAsymEncDecCtx** ctx, uint32_t mode, uint32_t, uint32_t) {
    Pad pad = Pad::None;
    // The conditional evaluates only the chosen branch, so a refused padding allocates no crypter
    // and leaves nothing to release.
    return type1Pad(mode, &pad) ? makeEncDec(ctx, newPrivEnc(pad), "crRsaPrivEncObject") : kErrPadding;
}

uint32_t crRsaPubDecObject(tamsecAsymEncDecCtx** ctx, uint32_t mode, uint32_t, uint32_t) {
    Pad pad = Pad::None;
    return type1Pad(mode, &pad) ? makeEncDec(ctx, newPubDec(pad), "crRsaPubDecObject") : kErrPadding;
}

// The hash object of a signature context, or none for the concatenated SSL digest.
uint32_t sigHash(uint32_t hashCid, tamsecAsymSigVriCtx* c) {
    // The id is checked before it is stored, so c->hashCid holds only an id that hashIdOf knows.
    if (hashIdOf(hashCid) == 0) {
        LOG_ERR("tamsec_allocate_hash_int : Invalid Hash Algorithm");
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    c->hashCid = hashCid;
    // CID_MD5_SHA1 skips the digest and still succeeds, so code working on the context cannot
    // count on c->hash being set. For other hashes any nonzero result of CRYPT_digestInit is
    // reported as a memory error.
    if (hashCid != CID_MD5_SHA1 && CRYPT_digestInit(&c->hash, hashCid) != 0) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    return 0;
}

// A signature context over hashCid with the generator or verifier made by the creator (taken over, also on
// failure) and the kind's codec.
uint32_t fillSig(tamsecAsymSigVriCtx** ctx, uint32_t hashCid, Signer* generator, Verifier* verifier,
                 const tamsecAsymKeyCodec* codec, const char* who) {
    auto* c = new (std::nothrow) tamsecAsymSigVriCtx();
    // Signing creators pass a generator and verifying creators a verifier, with null for the
    // other, so two nulls mean that the creator's own allocation failed. Deleting a null pointer
    // does nothing in C++, so one branch covers every combination.
    if (c == nullptr || (generator == nullptr && verifier == nullptr)) {
        delete c;
        delete generator;
        delete verifier;
        LOG_ERR("%s : Memory Allocation failed", who);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // From here the context holds both objects, so the failure path below deletes c alone.
    c->generator = generator;
    c->verifier = verifier;
    c->codec = codec;
    uint32_t rc = sigHash(hashCid, c);
    if (rc != 0) {
        delete c;
        return rc;
    }
    *ctx = c;
    return 0;
}

uint32_t crRsaSigObject(tamsecAsymSigVriCtx** ctx, uint32_t scheme, uint32_t, uint32_t hashCid, int32_t) {
    // Scheme 0 selects the signer without PSS and CRYPT_SIG_SCHEME_PSS the one with it; other
    // values stop before anything is allocated. newSigner receives hashCid before sigHash has
    // checked it, because that check runs inside fillSig.
    if (scheme != 0 && scheme != CRYPT_SIG_SCHEME_PSS) {
        LOG_ERR("crRsaSigObject : Invalid truncation mode");
        return kErrMode;
    }
    return fillSig(ctx, hashCid, newSigner(scheme == CRYPT_SIG_SCHEME_PSS, hashCid), nullptr, &g_rsaCodec,
                   "crRsaSigObject");
}

uint32_t crRsaVriObject(tamsecAsymSigVriCtx** ctx, uint32_t scheme, uint32_t, uint32_t hashCid, int32_t salt) {
    if (scheme != 0 && scheme != CRYPT_SIG_SCHEME_PSS) {
        LOG_ERR("crRsaSigObject : Invalid truncation mode");
        return kErrMode;
    }
    Verifier* v = newVerifier(scheme == CRYPT_SIG_SCHEME_PSS, hashCid);
    // The salt length has to be set before fillSig takes the verifier over. The test guards just
    // this call: a null v still goes on to fillSig, which reports the memory error.
    if (v != nullptr) {
        v->setSaltLen(salt);
    }
    return fillSig(ctx, hashCid, nullptr, v, &g_rsaCodec, "crRsaVriObject");
}

// Mode 0 once signed the low words of a digest longer than q, which no other verifier accepts: both modes now cut
// the digest to the length of q.
uint32_t crDsaSigObject(tamsecAsymSigVriCtx** ctx, uint32_t mode, uint32_t, uint32_t hashCid, int32_t) {
    // Modes 0 and 2 build the same signer, since mode is not passed on; 1 and anything above 2 are
    // refused.
    if (mode != 0 && mode != 2) {
        LOG_ERR("crDsaSigObject : Invalid truncation mode");
        return kErrMode;
    }
    return fillSig(ctx, hashCid, tamsec_dsa::newSigner(), nullptr, &g_dsaCodec, "crDsaSigObject");
}

// The mode parameter is unnamed because the verifier does not depend on it, so no mode value is
// refused here.
uint32_t crDsaVriObject(tamsecAsymSigVriCtx** ctx, uint32_t, uint32_t, uint32_t hashCid, int32_t) {
    return fillSig(ctx, hashCid, nullptr, tamsec_dsa::newVerifier(), &g_dsaCodec, "crDsaVriObject");
}

// Key-generation context of a kind's generator (taken over) and codec.
uint32_t fillKeyGen(tamsecAsymKeyGenCtx** ctx, tamsecKgsGen* generator, const tamsecAsymKeyCodec* codec,
                    const char* who) {
    auto* c = new (std::nothrow) tamsecAsymKeyGenCtx();
    // Either allocation may have failed, and whichever object exists is deleted. For RSA, deleting
    // the generator also frees its timer, so the creator must not touch the timer after this call.
    if (c == nullptr || generator == nullptr) {
        delete c;
        delete generator;
        LOG_ERR("%s : Memory Allocation failed", who);
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    c->codec = codec;
    c->generator = generator;
    *ctx = c;
    return 0;
}

// pPara carries no type of its own: the table row that pairs CID_DSA with this creator is what
// makes the cast right. The request and its pPara must be non-null by now, as the reference is
// formed at once.
uint32_t crDsaKeyObject(tamsecAsymKeyGenCtx** ctx, const tamsecKeyGenArgs* args) {
    return fillKeyGen(ctx, tamsec_dsa::newKeyGen(*static_cast<const DSA_PARA_S*>(args->request->pPara)),
                      &g_dsaCodec, "crDsaKeyObject");
}

// DH differs from DSA in the parameter type and the generator; its keys go through the same
// g_dsaCodec.
uint32_t crDhKeyObject(tamsecAsymKeyGenCtx** ctx, const tamsecKeyGenArgs* args) {
    return fillKeyGen(ctx, tamsec_dh::newKeyGen(*static_cast<const DH_PARA_S*>(args->request->pPara)), &g_dsaCodec,
                      "crDhKeyObject");
}

// Mode 1 once reduced the whole hash modulo n, which no other verifier accepts: both modes now cut the hash to
// the length of n.
uint32_t crEcdsaSigObject(tamsecAsymSigVriCtx** ctx, uint32_t mode, uint32_t, uint32_t hashCid, int32_t) {
    if (mode > 1) {
        LOG_ERR("crEcdsaSigObject : Invalid truncation mode");
        return kErrMode;
    }
    return fillSig(ctx, hashCid, tamsec_ec::newSigner(), nullptr, &g_ecCodec, "crEcdsaSigObject");
}

uint32_t crEcdsaVriObject(tamsecAsymSigVriCtx** ctx, uint32_t, uint32_t, uint32_t hashCid, int32_t) {
    return fillSig(ctx, hashCid, nullptr, tamsec_ec::newVerifier(), &g_ecCodec, "crEcdsaVriObject");
}

// SM2 signs the caller's e = H(Z || M): mode 1 reduces it modulo n instead of cutting it.
uint32_t crSm2dsaSigObject(tamsecAsymSigVriCtx** ctx, uint32_t mode, uint32_t, uint32_t hashCid, int32_t) {
    // Unlike in the ECDSA creator, the mode changes the object: mode 1 passes true to newSigner
    // and mode 0 passes false.
    if (mode > 1) {
        LOG_ERR("crSm2dsaSigObject : Invalid truncation mode");
        return kErrMode;
    }
    return fillSig(ctx, hashCid, tamsec_sm2::newSigner(mode == 1), nullptr, &g_ecCodec, "crSm2dsaSigObject");
}

uint32_t crSm2dsaVriObject(tamsecAsymSigVriCtx** ctx, uint32_t, uint32_t, uint32_t hashCid, int32_t) {
    return fillSig(ctx, hashCid, nullptr, tamsec_sm2::newVerifier(), &g_ecCodec, "crSm2dsaVriObject");
}

// A copy of the curve with its own cofactor, or null.
EC_PARA_S* dupCurve(const EC_PARA_S& para) {
    void* mem = nullptr;
    if (tamsec_malloc(&mem, sizeof(EC_PARA_S)) != 0 || mem == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<EC_PARA_S*>(mem);
    *copy = para;
    // The assignment above also copied the pointer to the source's cofactor. It is cleared before
    // the next allocation, so the copy does not share that object and stays null when the curve
    // has no cofactor.
    copy->pCofactor = nullptr;
    if (para.pCofactor != nullptr) {
        // mem can be reused because copy already holds the first block. If this allocation fails,
        // that block is freed, so the caller gets a complete copy or nothing.
        if (tamsec_malloc(&mem, sizeof(SEC_BIGINT_S)) != 0 || mem == nullptr) {
            tamsec_free(copy);
            return nullptr;
        }
        copy->pCofactor = static_cast<SEC_BIGINT_S*>(mem);
        *copy->pCofactor = *para.pCofactor;
    }
    return copy;
}

uint32_t crEcKeyObject(tamsecAsymKeyGenCtx** ctx, const tamsecKeyGenArgs* args) {
    const auto& para = *static_cast<const EC_PARA_S*>(args->request->pPara);
    // The basis type is read only for field type 2, where the f2m member applies. Field type 2
    // with basis type 3 returns this code, while field type 3 falls through to kErrInvalidKey.
    if (para.ulFieldType == 2 && para.field.f2m.ulBasisType != 1 && para.field.f2m.ulBasisType != 2) {
        return 0x73020009U;
    }
    if (para.ulFieldType != 1 && para.ulFieldType != 2) {
        return kErrInvalidKey;
    }
    tamsec_ec::Curve curve;
    if (!tamsec_ec::curveOf(para, &curve)) {
        LOG_ERR("crEcKeyObject : SetPara failed");
        return 1;
    }
    // The copy is made before the context, so nothing can fail once fillKeyGen has written *ctx;
    // after that only the pointer is stored.
    EC_PARA_S* copy = dupCurve(para);
    if (copy == nullptr) {
        LOG_ERR("crEcKeyObject : Memory Allocation failed");
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t rc = fillKeyGen(ctx, tamsec_ec::newKeyGen(curve), &g_ecCodec, "crEcKeyObject");
    // fillKeyGen has already released the generator on failure, which leaves the curve copy to be
    // freed here.
    if (rc != 0) {
        CRYPT_freeECParams(&copy);
        return rc;
    }
    (*ctx)->ecPara = copy;
    return 0;
}

// ---- RSA key generation ------------------------------------------------------------------------------------

class RsaKeyGen : public tamsecKgsGen {
public:
    // Takes over timer, which is null for untimed generation, and keeps its own copy of the
    // exponent. search_ gets the same timer pointer, so the timer has to live as long as a search
    // can run.
    RsaKeyGen(uint32_t bits, const SEC_BIGINT_S& e, tamsecTimer* timer, CRYPT_GENKEY_CB cb, void* app)
        : bits_(bits), e_(e), timer_(timer), search_(cb, app, timer) {}
    // The timer came from tamsec_malloc, so it goes back through tamsec_free and not delete. The
    // exponent copy is wiped before its memory is released.
    ~RsaKeyGen() override {
        tamsec_free(timer_);
        tamsec_cleanseData(&e_, sizeof(e_));
    }
    // Fills pub_ and prv_, so the two accessors have a key to return only after this has
    // succeeded.
    uint32_t newKeyPair() override {
        return generateKeyPair(bits_, e_.aVal, e_.uiLength, &search_, &pub_, &prv_);
    }
    // Both accessors return references into the generator, which are valid only while it exists.
    const std::vector<uint8_t>& pubKey() const override { return pub_; }
    const std::vector<uint8_t>& prvKey() const override { return prv_.b; }

private:
    uint32_t bits_;
    SEC_BIGINT_S e_;
    tamsecTimer* timer_;
    PrimeSearch search_;
    std::vector<uint8_t> pub_;
    SecretBytes prv_;
};

// Serves the plain table and both callback tables; args->timed makes the difference. With 0 there
// is no timer, 1 sets the interval through tamsecTimer_setTimerTime, and any other value uses
// tamsecTimer_setTimerTime2.
uint32_t crRsaKeyAny(tamsecAsymKeyGenCtx** ctx, const tamsecKeyGenArgs* args) {
    const char* who = args->timed == 2 ? "crRsaKeyCB2Object" : "crRsaKeyObject";
    const auto* para = static_cast<const RSA_PARA_S*>(args->request->pPara);
    tamsecTimer* timer = nullptr;
    if (args->timed != 0) {
        void* mem = nullptr;
        if (tamsec_malloc(&mem, sizeof(tamsecTimer)) != 0 || mem == nullptr) {
            LOG_ERR("%s : Memory Allocation failed", who);
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        timer = static_cast<tamsecTimer*>(mem);
        // tamsec_malloc returns raw memory, so the constructor function has to run first; the
        // interval is then set before the timer starts.
        tamsecTimer_ctor(timer);
        if (args->timed == 1) {
            tamsecTimer_setTimerTime(timer, args->interval);
        } else {
            tamsecTimer_setTimerTime2(timer, args->interval);
        }
        if (tamsecTimer_startTimer(timer) != 1) {
            tamsec_free(timer);
            LOG_ERR("%s : Start Timer Failed", who);
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
    }
    // The size limits are checked after the timer has been set up, so this exit has to release it;
    // timer is null here when args->timed is 0.
    if (para->ulBits > kMaxModulusBits || para->exponent.uiLength > 512) {
        tamsec_free(timer);
        LOG_ERR("crRsaKeyObject : Invalid Key Length");
        return kErrKeyLength;
    }
    auto* gen = new (std::nothrow) RsaKeyGen(para->ulBits, para->exponent, timer, args->callback, args->appData);
    // With no generator to own it, the timer is freed here, and the null gen goes on to
    // fillKeyGen, which reports the error. When gen exists, its destructor is what frees the
    // timer.
    if (gen == nullptr) {
        tamsec_free(timer);
    }
    return fillKeyGen(ctx, gen, &g_rsaCodec, who);
}

}  // namespace

// Every table closes with a row of id 0 and a null creator, so a new kind belongs before that row.
// A const object at namespace scope is internal to its source file in C++ unless an earlier
// declaration makes it extern.
const tamsecAsymRow<tamsecEncDecCreator> g_asym_enc_table[] = {{CID_RSA, crRsaEncObject}, {0, nullptr}};
const tamsecAsymRow<tamsecEncDecCreator> g_asym_dec_table[] = {{CID_RSA, crRsaDecObject}, {0, nullptr}};
const tamsecAsymRow<tamsecEncDecCreator> g_asym_priv_enc_table[] = {{CID_RSA, crRsaPrivEncObject}, {0, nullptr}};
const tamsecAsymRow<tamsecEncDecCreator> g_asym_pub_dec_table[] = {{CID_RSA, crRsaPubDecObject}, {0, nullptr}};
// The signing and verifying tables list the same four kinds; a kind added to only one of them
// could be signed but not verified, or the reverse.
const tamsecAsymRow<tamsecSigCreator> g_asym_sig_table[] = {
    {CID_RSA, crRsaSigObject}, {CID_DSA, crDsaSigObject}, {CID_ECKEY, crEcdsaSigObject}, {CID_SM2DSA, crSm2dsaSigObject}, {0, nullptr}};
const tamsecAsymRow<tamsecSigCreator> g_asym_vri_table[] = {
    {CID_RSA, crRsaVriObject}, {CID_DSA, crDsaVriObject}, {CID_ECKEY, crEcdsaVriObject}, {CID_SM2DSA, crSm2dsaVriObject}, {0, nullptr}};
// CID_ECKEY and CID_ECDH share crEcKeyObject, so their keys come from the same generator and
// codec.
const tamsecAsymRow<tamsecKeyGenCreator> g_asym_Key_table[] = {{CID_RSA, crRsaKeyAny}, {CID_DSA, crDsaKeyObject},
                                                              {CID_ECKEY, crEcKeyObject}, {CID_DH, crDhKeyObject},
                                                              {CID_ECDH, crEcKeyObject},  {0, nullptr}};
// The callback tables offer RSA alone and name the same creator as the plain table, so the
// caller's args must carry the timed value, the interval and the callback.
const tamsecAsymRow<tamsecKeyGenCreator> g_asymCB_Key_table[] = {{CID_RSA, crRsaKeyAny}, {0, nullptr}};
const tamsecAsymRow<tamsecKeyGenCreator> g_asymCB_Key_table2[] = {{CID_RSA, crRsaKeyAny}, {0, nullptr}};
