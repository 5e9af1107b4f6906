#pragma once
// The operation contexts the asymmetric creators build and the creator tables the public-key front ends search.
// Algorithms add their rows here: a kind without a row (or with a null creator) is an undefined key operation.
#include <cstdint>
#include <vector>

#include "compo/asym/rsa/rsa_internal.h"
#include "sec_hash.h"
#include "sec_ec.h"
#include "sec_pkey.h"

// A key codec: the SEC_PKEY_S into a blob of its key type, and a generated pair blob back into a key record.
struct tamsecAsymKeyCodec {
    uint32_t (*keyEncode)(tamsecAsymKey* holder, const SEC_PKEY_S* key);
    uint32_t (*keyDecode)(SEC_PKEY_S* key, const tamsecAsymKey* holder);
};

// Encryption or decryption context: the operation object (OAEP wraps its own inner RSA object) and the codec.
struct tamsecAsymEncDecCtx {
    tamsec_rsa::Crypter* crypter = nullptr;
    const tamsecAsymKeyCodec* codec = nullptr;
    ~tamsecAsymEncDecCtx() { delete crypter; }
};

// Signature context: the hash object of the streaming calls (null for CID_MD5_SHA1), generator or verifier, codec.
struct tamsecAsymSigVriCtx {
    tamsecHashCtx* hash = nullptr;
    uint32_t hashCid = 0;
    tamsec_rsa::Signer* generator = nullptr;
    tamsec_rsa::Verifier* verifier = nullptr;
    const tamsecAsymKeyCodec* codec = nullptr;
    ~tamsecAsymSigVriCtx() {
        CRYPT_digestFree(&hash);
        delete generator;
        delete verifier;
    }
};

// A key-pair generator: newKeyPair, then the public and private encodings.
class tamsecKgsGen {
public:
    virtual ~tamsecKgsGen() = default;
    virtual uint32_t newKeyPair() = 0;
    virtual const std::vector<uint8_t>& pubKey() const = 0;
    virtual const std::vector<uint8_t>& prvKey() const = 0;
};

// ecPara: the curve an EC key is generated on, handed to the new key (owned until then).
struct tamsecAsymKeyGenCtx {
    const tamsecAsymKeyCodec* codec = nullptr;
    tamsecKgsGen* generator = nullptr;
    EC_PARA_S* ecPara = nullptr;
    ~tamsecAsymKeyGenCtx() {
        delete generator;
        CRYPT_freeECParams(&ecPara);
    }
};

// Creators: (context out, padding or scheme, unused, hash id); 0 or an error code.
using tamsecEncDecCreator = uint32_t (*)(tamsecAsymEncDecCtx** ctx, uint32_t mode, uint32_t unused, uint32_t hashId);
using tamsecSigCreator = uint32_t (*)(tamsecAsymSigVriCtx** ctx, uint32_t scheme, uint32_t unused, uint32_t hashId,
                                      int32_t saltLength);
// Key-generation creators: (context out, request, callback, application data, interval, interval in ticks).
struct tamsecKeyGenArgs {
    const SEC_KEYGEN_REQ_S* request;
    CRYPT_GENKEY_CB callback;
    void* appData;
    int timed;        // 0 plain, 1 seconds, 2 ticks
    uint64_t interval;
};
using tamsecKeyGenCreator = uint32_t (*)(tamsecAsymKeyGenCtx** ctx, const tamsecKeyGenArgs* args);

template <typename F>
struct tamsecAsymRow {
    uint32_t cid;
    F creator;
};

// The first row of cid, or null.
template <typename F>
F tamsecFindCreator(const tamsecAsymRow<F>* table, uint32_t cid) {
    for (; table->cid != 0; ++table) {
        if (table->cid == cid) {
            return table->creator;
        }
    }
    return nullptr;
}

extern const tamsecAsymRow<tamsecEncDecCreator> g_asym_enc_table[];
extern const tamsecAsymRow<tamsecEncDecCreator> g_asym_dec_table[];
extern const tamsecAsymRow<tamsecEncDecCreator> g_asym_priv_enc_table[];
extern const tamsecAsymRow<tamsecEncDecCreator> g_asym_pub_dec_table[];
extern const tamsecAsymRow<tamsecSigCreator> g_asym_sig_table[];
extern const tamsecAsymRow<tamsecSigCreator> g_asym_vri_table[];
extern const tamsecAsymRow<tamsecKeyGenCreator> g_asym_Key_table[];
extern const tamsecAsymRow<tamsecKeyGenCreator> g_asymCB_Key_table[];
extern const tamsecAsymRow<tamsecKeyGenCreator> g_asymCB_Key_table2[];

// The software tables through the crypto-type selector: entry 1 (hardware) is empty.
template <typename F>
const tamsecAsymRow<F>* tamsecSelect(const tamsecAsymRow<F>* software) {
    return software;
}

// Turns key into a blob with codec; null and *error set on failure (logged).
tamsecAsymKey* tamsec_get_asym_key(const SEC_PKEY_S* key, const tamsecAsymKeyCodec* codec, uint32_t* error);
// Wipes, destroys and frees a holder of tamsec_get_asym_key.
void tamsec_free_asym_key(tamsecAsymKey* holder);

// The RSA codec.
extern const tamsecAsymKeyCodec g_rsaCodec;
