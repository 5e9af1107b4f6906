// Password-based encryption over every supported algorithm (PBES1 with DES, the PKCS#12 PBE family, PBES2 with
// its older variant) and the password-based MAC. Derived keys and IVs live in wiped buffers only.
#include <cstring>

#include "pkcs_internal.h"
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_hmac.h"
#include "sec_pkcs5.h"
#include "sec_pki_error.h"

namespace {

using namespace movra_pkcs;

// Turns a password and a parameter record into a key and runs a cipher or an HMAC with it. Public
// calls pass through checkedCall to pkcs5_EncryptDecrypt, which looks in kPbeTable and runs
// runPbes1Family, or sends PBES2 to runPbes2Variant; both finish in runCipher. PBES2 has a
// standard and an older form, which differ in PRF lookup, derivation and padding.
// PKCS5_generateMAC and PKCS5_verifyMAC share computeMac. Inner functions here return bare codes
// and the outer call reports them, except allocation failures, which are pushed where they occur.
constexpr uint32_t kEncrypt = 1;
constexpr uint32_t kDecrypt = 2;
constexpr uint32_t kPadIso = 0;   // 0x80 then zero bytes (the older PBES2 variant)
constexpr uint32_t kPadPkcs = 1;  // PKCS#5/#7

// Pbkdf1 derives key and IV in one run and splits the result; Pkcs12 makes a separate run for
// each.
enum class Kdf { Pbkdf1, Pkcs12 };

// One algorithm of the PBES1 or PKCS#12 family. Everything runPbes1Family needs to know about it
// is in the row, so a new algorithm of these kinds is a new row.
struct PbeRow {
    uint32_t pbe;
    Kdf kdf;
    uint32_t hash;
    uint32_t cipher;
    uint32_t fixedKeyLength;  // 0: the cipher's own key length
    bool hasIv;
};

// RC4 and RC2 take keys of several sizes, so their rows fix the length in bytes: 128 bits is 16
// and 40 bits is 5. RC4 is a stream cipher and has no IV. PBES2 is absent because its cipher and
// PRF come from the parameters.
const PbeRow kPbeTable[] = {
    {CID_PBE_MD5WITHDESCBC, Kdf::Pbkdf1, CID_MD5, CID_DES_CBC, 0, true},
    {CID_PBE_SHA1WITHDESCBC, Kdf::Pbkdf1, CID_SHA1, CID_DES_CBC, 0, true},
    {CID_PBE_SHAWITH128BITRC4, Kdf::Pkcs12, CID_SHA1, CID_RC4, 16, false},
    {CID_PBE_SHAWITH40BITRC4, Kdf::Pkcs12, CID_SHA1, CID_RC4, 5, false},
    {CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, Kdf::Pkcs12, CID_SHA1, CID_DES_EDE3_CBC, 0, true},
    {CID_PBE_SHAWITH2KEY_TRIPLE_DESCBC, Kdf::Pkcs12, CID_SHA1, CID_DES_EDE_CBC, 0, true},
    {CID_PBE_SHAWITH128BIT_RC2CBC, Kdf::Pkcs12, CID_SHA1, CID_RC2_CBC, 16, true},
    {CID_PBE_SHAWITH40BIT_RC2CBC, Kdf::Pkcs12, CID_SHA1, CID_RC2_CBC, 5, true},
};

const PbeRow* findPbe(uint32_t pbe) {
    for (const PbeRow& row : kPbeTable) {
        if (row.pbe == pbe) {
            return &row;
        }
    }
    return nullptr;
}

uint32_t keyLengthOf(const PbeRow& row) {
    return row.fixedKeyLength != 0 ? row.fixedKeyLength : CRYPT_SYM_keyLen(row.cipher);
}

// A result of 0 makes runPbes1Family skip the IV derivation and pass a null IV.
uint32_t ivLengthOf(const PbeRow& row) {
    return row.hasIv ? CRYPT_SYM_ivLen(row.cipher) : 0;
}

// Must match isCipherScheme in pkcs5_param.cpp, which decides the ciphers that records are built
// for.
bool isPbes2Cipher(uint32_t cid) {
    return cid == CID_DES_CBC || cid == CID_DES_EDE3_CBC || cid == CID_AES128_CBC || cid == CID_AES192_CBC ||
           cid == CID_AES256_CBC;
}

// A missing identifier gives 0, which the callers treat like an unknown algorithm, so they need no
// null test of their own.
uint32_t cidOf(const SEC_ALG_IDENTIFIER_S* id) {
    return id == nullptr ? 0 : SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&id->algorithm));
}

// The arguments of one call, bundled for the two families. The pointers are borrowed and must
// outlive the call.
struct Job {
    uint32_t direction;
    const uint8_t* password;
    uint32_t passwordLength;
    const uint8_t* input;
    uint32_t inputLength;
    uint8_t* output;
    uint32_t* outputLength;
};

// Handles the table's algorithms. The parameters must be a PBES1 record; the caller has already
// cast the untyped pointer on the strength of the algorithm.
uint32_t runPbes1Family(const Job& job, const PbeRow& row, const PKCS5_PBES1PARAM_S* param) {
    // A stored count of zero or less is replaced by the default, not refused.
    const uint32_t iterations =
        param->iterationCount <= 0 ? kDefaultIterations : static_cast<uint32_t>(param->iterationCount);
    if (param->salt.pucData == nullptr || param->salt.uiLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const uint32_t keyLength = keyLengthOf(row);
    const uint32_t ivLength = ivLengthOf(row);
    // Sized for the largest row, not the current one: triple DES needs 24 key bytes, and the IVs
    // here are 8 bytes long.
    SecretBuf key(32);
    SecretBuf iv(16);
    if (!key.ok() || !iv.ok()) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t r = 0;
    if (row.kdf == Kdf::Pbkdf1) {
        // PBKDF1 cannot give more than its hash produces. The 16 bytes needed are all of MD5's
        // output and part of SHA-1's 20.
        SecretBuf both(16);
        if (!both.ok()) {
            sec_pki_movra_error_push();
            return SEC_ERR_MEMORY_ALLOCATION_FAILED;
        }
        r = PKCS5_deriveKey(row.hash, 0, job.password, job.passwordLength, param->salt.pucData,
                            param->salt.uiLength, static_cast<int32_t>(iterations), 16, both.get());
        if (r == 0) {
            // The first 8 bytes are the DES key and the next 8 the IV. Both sides of an exchange
            // must split in this order.
            std::memcpy(key.get(), both.get(), 8);
            std::memcpy(iv.get(), both.get() + 8, 8);
        }
    } else {
        // The number before the count selects the purpose in the PKCS#12 derivation: 1 for the key
        // here, 2 for the IV below. Same password, salt and count, yet the two results differ.
        r = PKCS5_p12KeyIVGen(row.hash, job.password, job.passwordLength, param->salt.pucData, param->salt.uiLength,
                              1, iterations, keyLength, key.get());
        if (r == 0 && ivLength != 0) {
            r = PKCS5_p12KeyIVGen(row.hash, job.password, job.passwordLength, param->salt.pucData,
                                  param->salt.uiLength, 2, iterations, ivLength, iv.get());
        }
    }
    if (r != 0) {
        return r;
    }
    // Null with length 0 tells the cipher layer that there is no IV, as for RC4, instead of
    // handing it an unused buffer.
    return runCipher(job.direction, row.cipher, kPadPkcs, key.get(), keyLength, ivLength != 0 ? iv.get() : nullptr,
                     ivLength, job.input, job.inputLength, job.output, job.outputLength);
}

// What both PBES2 variants read from the parameters.
struct Pbes2View {
    // Must be set and non-null before readPbes2 is called, which fills the other fields from it.
    // The pointers lead into the parameter record and own nothing.
    const PKCS5_PBKDF2PARAM_S* kdf = nullptr;
    uint32_t cipher = 0;
    const SEC_AsnOcts_S* salt = nullptr;
    const SEC_AsnOcts_S* iv = nullptr;
    uint32_t iterations = 0;
    uint32_t keyLength = 0;
};

// The checks shared by the variants after the PRF: 0 or the failing code.
uint32_t readPbes2(const PKCS5_PBES2PARAM_S* param, Pbes2View* view) {
    // An absent scheme gives 0 and fails the test below, so its parameters can be read further
    // down without a null check.
    view->cipher = cidOf(param->encryptionScheme);
    if (!isPbes2Cipher(view->cipher)) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (view->kdf->salt == nullptr || view->kdf->salt->choiceId != PKCS5_PBKDF2SALT_SPECIFIED ||
        view->kdf->salt->a.specified == nullptr || view->kdf->salt->a.specified->pucData == nullptr) {
        return kGetSaltFailed;
    }
    view->salt = view->kdf->salt->a.specified;
    // Read as octets only now that the scheme is known to be a CBC cipher, whose parameters are
    // the IV.
    view->iv = static_cast<const SEC_AsnOcts_S*>(param->encryptionScheme->parameters);
    // The length must fit exactly: 16 for AES, 8 for DES and triple DES.
    if (view->iv == nullptr || view->iv->pucData == nullptr || view->iv->uiLength != CRYPT_SYM_ivLen(view->cipher)) {
        return SEC_ERR_INVALID_IV;
    }
    view->keyLength = CRYPT_SYM_keyLen(view->cipher);
    // The recorded key length is optional, but if present it must agree with the cipher.
    // AES-256-CBC with 16 recorded is refused, not shortened.
    if (view->kdf->keyLength != nullptr && *view->kdf->keyLength != static_cast<SEC_AsnInt>(view->keyLength)) {
        return SEC_ERR_INVALID_KEY_LENGTH;
    }
    view->iterations =
        view->kdf->iterationCount <= 0 ? kDefaultIterations : static_cast<uint32_t>(view->kdf->iterationCount);
    // The count may come from decoded input and sets how long the derivation runs, so it is capped
    // before any work starts.
    if (view->iterations > kMaxIterations || view->salt->uiLength == 0 || view->salt->uiLength > kMaxPasswordOrSalt) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    return 0;
}

// Runs PBES2 in one of its two forms. All parameter checks come before the key buffer is
// allocated, so a bad record costs no derivation.
uint32_t runPbes2Variant(const Job& job, const PKCS5_PBES2PARAM_S* param, bool legacy) {
    if (job.passwordLength == 0 || job.passwordLength > kMaxPasswordOrSalt) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    Pbes2View view;
    view.kdf = param->keyDerivationFunc == nullptr
                   ? nullptr
                   : static_cast<const PKCS5_PBKDF2PARAM_S*>(param->keyDerivationFunc->parameters);
    // The identifier must really name PBKDF2, since the cast above took its parameters for that
    // type on trust.
    if (view.kdf == nullptr || view.kdf->prf == nullptr || cidOf(param->keyDerivationFunc) != CID_PBKDF2) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    const auto* prfOid = reinterpret_cast<const SEC_AsnOid_S*>(&view.kdf->prf->algorithm);
    // The older form maps PRF OIDs through its own table, so the same bytes may name another PRF.
    const uint32_t prf = legacy ? SEC_getKDFAlgID_byOldOID(prfOid) : SEC_getCID(prfOid);
    if (prfLength(prf) == 0) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    uint32_t r = readPbes2(param, &view);
    if (r != 0) {
        return r;
    }
    // AES-256 needs the longest key here, 32 bytes, so 64 leaves room to spare.
    SecretBuf key(64);
    if (!key.ok()) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    // The legacy flag goes into the derivation too, so the two forms can yield different keys even
    // for the same PRF.
    r = pbkdf2(prf, job.password, job.passwordLength, view.salt->pucData, view.salt->uiLength, view.iterations,
               view.keyLength, key.get(), legacy);
    if (r != 0) {
        return r;
    }
    return runCipher(job.direction, view.cipher, legacy ? kPadIso : kPadPkcs, key.get(), view.keyLength,
                     view.iv->pucData, view.iv->uiLength, job.input, job.inputLength, job.output,
                     job.outputLength);
}

// The entry for the public calls: checks the arguments, runs the work and reports a failure once.
uint32_t checkedCall(uint32_t direction, uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength,
                     const uint8_t* input, uint32_t inputLength, void* params, uint8_t* output,
                     uint32_t* outputLength, uint32_t legacy) {
    if (password == nullptr || input == nullptr || params == nullptr || output == nullptr ||
        outputLength == nullptr || inputLength == 0) {
        MOVRA_REPORT(SEC_ERR_INVALID_ARGUMENT);
        return SEC_ERR_INVALID_ARGUMENT;
    }
    uint32_t r = pkcs5_EncryptDecrypt(direction, pbeAlg, password, passwordLength, input, inputLength, params,
                                      output, outputLength, legacy);
    // An allocation failure was already pushed where it happened; reporting it again would record
    // it twice.
    if (r != 0 && r != SEC_ERR_MEMORY_ALLOCATION_FAILED) {
        MOVRA_REPORT(r);
    }
    return r;
}

// The MAC of data under the PBMAC1 parameters into mac (64 bytes); 0 or the code, unreported.
uint32_t computeMac(const uint8_t* password, uint32_t passwordLength, const uint8_t* data, uint32_t dataLength,
                    const PKCS5_PBES2PARAM_S* param, uint8_t* mac, uint32_t* macLength) {
    if (password == nullptr || data == nullptr || param == nullptr || mac == nullptr || macLength == nullptr ||
        passwordLength == 0 || dataLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // The MAC parameters have the shape of a PBES2 record, with an HMAC in place of the cipher in
    // encryptionScheme.
    const auto* kdf = param->keyDerivationFunc == nullptr
                          ? nullptr
                          : static_cast<const PKCS5_PBKDF2PARAM_S*>(param->keyDerivationFunc->parameters);
    if (kdf == nullptr || kdf->prf == nullptr || param->encryptionScheme == nullptr) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    const uint32_t iterations =
        kdf->iterationCount <= 0 ? kDefaultIterations : static_cast<uint32_t>(kdf->iterationCount);
    // Two algorithms with separate jobs: prf derives the key, scheme authenticates the data. They
    // may differ.
    const uint32_t scheme = cidOf(param->encryptionScheme);
    const uint32_t prf = cidOf(kdf->prf);
    // An OID that maps to no CID gets its own code; a known algorithm that is not an HMAC fails
    // the next test with another.
    if (scheme == 0 || prf == 0) {
        return SEC_ERR_INVALID_OID;
    }
    if (prfLength(prf) == 0 || prfLength(scheme) == 0) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    if (kdf->salt == nullptr || kdf->salt->choiceId != PKCS5_PBKDF2SALT_SPECIFIED ||
        kdf->salt->a.specified == nullptr || kdf->salt->a.specified->pucData == nullptr) {
        return kGetSaltFailed;
    }
    const SEC_AsnOcts_S* salt = kdf->salt->a.specified;
    // Without a recorded length the key is as long as the PRF's output, for example 20 bytes for
    // HMAC-SHA1.
    int32_t keyLength = static_cast<int32_t>(prfLength(prf));
    if (kdf->keyLength != nullptr) {
        // Unlike a cipher, an HMAC has no fixed key length to compare with, so a range is checked
        // instead. It also bounds the buffer allocated below.
        if (*kdf->keyLength < 1 || *kdf->keyLength > 65535) {
            return SEC_ERR_INVALID_KEY_LENGTH;
        }
        keyLength = *kdf->keyLength;
    }
    if (iterations > kMaxIterations || passwordLength > kMaxPasswordOrSalt || salt->uiLength == 0 ||
        salt->uiLength > kMaxPasswordOrSalt) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    SecretBuf key(static_cast<size_t>(keyLength));
    if (!key.ok()) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    uint32_t r = pbkdf2(prf, password, passwordLength, salt->pucData, salt->uiLength, iterations,
                        static_cast<uint32_t>(keyLength), key.get(), false);
    if (r != 0) {
        return r;
    }
    *macLength = 64;
    // macLength goes in as the 64 bytes of room, enough for HMAC-SHA512, and comes back as the
    // length of the MAC, which PKCS5_verifyMAC relies on.
    return CRYPT_hmac_sf(scheme, key.get(), static_cast<uint32_t>(keyLength), data, dataLength, mac, macLength);
}

}  // namespace

namespace movra_pkcs {

uint32_t runCipher(uint32_t direction, uint32_t cipher, uint32_t padding, const uint8_t* key, uint32_t keyLength,
                   const uint8_t* iv, uint32_t ivLength, const uint8_t* in, uint32_t inLength, uint8_t* out,
                   uint32_t* outLength) {
    // The padding travels above bit 15 of the algorithm number, so the CID must fit in 16 bits.
    // kPadPkcs adds 0x10000, while kPadIso adds nothing and leaves the bare CID.
    const uint32_t algId = cipher | (padding << 16);
    if (direction == kEncrypt) {
        return CRYPT_encrypt(algId, key, keyLength, iv, ivLength, in, inLength, out, outLength);
    }
    return CRYPT_decrypt(algId, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

}  // namespace movra_pkcs

extern "C" {

// Returns its code without reporting it, so callers other than checkedCall must report failures
// themselves. The type of params follows from pbeAlg: a PBES2 record for CID_PBES2, otherwise a
// PBES1 record.
uint32_t pkcs5_EncryptDecrypt(uint32_t direction, uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength,
                              const uint8_t* input, uint32_t inputLength, void* params, uint8_t* output,
                              uint32_t* outputLength, uint32_t legacy) {
    if ((direction != kEncrypt && direction != kDecrypt) || password == nullptr || input == nullptr ||
        params == nullptr || output == nullptr || outputLength == nullptr || inputLength == 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    const Job job{direction, password, passwordLength, input, inputLength, output, outputLength};
    if (const PbeRow* row = findPbe(pbeAlg)) {
        return runPbes1Family(job, *row, static_cast<const PKCS5_PBES1PARAM_S*>(params));
    }
    if (pbeAlg != CID_PBES2) {
        return SEC_ERR_INVALID_ALGORITHM_IDENTIFIER;
    }
    const auto* param = static_cast<const PKCS5_PBES2PARAM_S*>(params);
    // Exactly 1 selects the older form alone; any other value starts with the standard form.
    if (legacy == 1) {
        return runPbes2Variant(job, param, true);
    }
    uint32_t r = runPbes2Variant(job, param, false);
    // An allocation failure says nothing about which form the data has, so it ends the call
    // instead of starting the second attempt.
    if (r == 0 || r == SEC_ERR_MEMORY_ALLOCATION_FAILED) {
        return r;
    }
    // Data written by the older variant fails the standard attempt (another PRF reading, other padding).
    tamsec_cleanseData(output, inputLength);
    // The caller gets the result of this attempt, so when both forms fail the code of the first
    // one is not seen.
    return runPbes2Variant(job, param, true);
}

uint32_t PKCS5_pbeEncrypt(uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength, const uint8_t* input,
                          uint32_t inputLength, void* params, uint8_t* output, uint32_t* outputLength) {
    return checkedCall(kEncrypt, pbeAlg, password, passwordLength, input, inputLength, params, output,
                       outputLength, 0);
}

// Passing 1 as legacy writes the older form; 0 behaves like PKCS5_pbeEncrypt.
uint32_t PKCS5_pbeEncrypt_Ex(uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength,
                             const uint8_t* input, uint32_t inputLength, void* params, uint8_t* output,
                             uint32_t* outputLength, uint32_t legacy) {
    return checkedCall(kEncrypt, pbeAlg, password, passwordLength, input, inputLength, params, output,
                       outputLength, legacy);
}

uint32_t PKCS5_pbeDecrypt(uint32_t pbeAlg, const uint8_t* password, uint32_t passwordLength, const uint8_t* input,
                          uint32_t inputLength, void* params, uint8_t* output, uint32_t* outputLength) {
    return checkedCall(kDecrypt, pbeAlg, password, passwordLength, input, inputLength, params, output,
                       outputLength, 0);
}

// Covers the table only, so CID_PBES2 gives 0 although pkcs5_EncryptDecrypt accepts it.
uint32_t PKCS5_isValidPBEAlg(uint32_t pbeAlg) {
    return findPbe(pbeAlg) != nullptr ? 1 : 0;
}

// An algorithm outside the table, PBES2 included, gives 0 and a reported error.
uint32_t PKCS5_getSymAlgFromPBEAlg(uint32_t pbeAlg) {
    const PbeRow* row = findPbe(pbeAlg);
    if (row == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
        return 0;
    }
    return row->cipher;
}

uint32_t PKCS5_getDigestAlgFromPBEAlg(uint32_t pbeAlg) {
    const PbeRow* row = findPbe(pbeAlg);
    if (row == nullptr) {
        MOVRA_REPORT(SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
        return 0;
    }
    return row->hash;
}

// The length and block size queries give 0 for an algorithm outside the table and, unlike the two
// above, report nothing.
uint32_t PKCS5_pbeAlgKeyLen(uint32_t pbeAlg) {
    const PbeRow* row = findPbe(pbeAlg);
    return row == nullptr ? 0 : keyLengthOf(*row);
}

// Here 0 has two meanings: an unknown algorithm, or one without an IV such as the RC4 rows.
// PKCS5_isValidPBEAlg tells them apart.
uint32_t PKCS5_pbeAlgIVLen(uint32_t pbeAlg) {
    const PbeRow* row = findPbe(pbeAlg);
    return row == nullptr ? 0 : ivLengthOf(*row);
}

uint32_t PKCS5_pbeAlgBlockSize(uint32_t pbeAlg) {
    const PbeRow* row = findPbe(pbeAlg);
    return row == nullptr ? 0 : CRYPT_SYM_blockSize(row->cipher);
}

// The value of *macLength on entry is not read, so mac must have room for 64 bytes whatever HMAC
// the parameters name.
uint32_t PKCS5_generateMAC(const uint8_t* password, uint32_t passwordLength, const uint8_t* data,
                           uint32_t dataLength, const PKCS5_PBES2PARAM_S* param, uint8_t* mac,
                           uint32_t* macLength) {
    uint32_t r = computeMac(password, passwordLength, data, dataLength, param, mac, macLength);
    if (r != 0 && r != SEC_ERR_MEMORY_ALLOCATION_FAILED) {
        MOVRA_REPORT(r);
    }
    return r;
}

uint32_t PKCS5_verifyMAC(const uint8_t* password, uint32_t passwordLength, const PKCS5_PBES2PARAM_S* param,
                         const uint8_t* data, uint32_t dataLength, const uint8_t* expected,
                         uint32_t expectedLength) {
    uint8_t mac[64] = {};
    uint32_t macLength = 0;
    // computeMac does not know about expected, so its null test stands here and skips the
    // derivation.
    uint32_t r = expected == nullptr ? SEC_ERR_INVALID_ARGUMENT
                                     : computeMac(password, passwordLength, data, dataLength, param, mac, &macLength);
    // The lengths must be equal, so a shortened MAC is refused even if its bytes agree with the
    // start of the computed one.
    if (r == 0 && (macLength != expectedLength || std::memcmp(mac, expected, macLength) != 0)) {
        r = SEC_ERR_VERIFY_FAILED;
    }
    // Every outcome passes through here, so the computed MAC, which is the right answer for this
    // data, does not stay on the stack after a mismatch.
    tamsec_cleanseData(mac, sizeof(mac));
    if (r != 0 && r != SEC_ERR_MEMORY_ALLOCATION_FAILED) {
        MOVRA_REPORT(r);
    }
    return r;
}

}  // extern "C"
