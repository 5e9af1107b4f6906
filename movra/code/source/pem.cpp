// PEM text of PKI objects. One table row per object kind: label, DER encoder, DER decoder and free function.
// Kinds whose DER coder is not in this library yet have no functions and are refused by name.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "hexdigit/hex_digit.h"
#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_common.h"
#include "sec_crl.h"
#include "sec_error.h"
#include "sec_hash.h"
#include "sec_key_enc.h"
#include "sec_log.h"
#include "sec_pem.h"
#include "sec_ocsp.h"
#include "sec_pkcs10.h"
#include "sec_pkcs7.h"
#include "sec_pkcs8.h"
#include "sec_pkey.h"
#include "sec_pki_error.h"
#include "sec_pubkey_info.h"
#include "sec_rand.h"
#include "sec_sys.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace {

// Turns PKI objects into PEM text and back. For encoding, PEM_encode picks a table row by object
// type, lets its encoder make DER, and encodeDer wraps that as Base64 between armour lines,
// encrypting it first under a password-derived key when asked. For decoding, PEM_decode locates
// the block, reads its headers, recovers the DER through openBody or plain Base64 and hands it to
// the row's decoder. The certificate-list and length-taking entry points build on these two. The
// buffer size limit is the state shared between calls. Failures to encode or decode end in null,
// and buffers that held DER, keys or decrypted data are wiped before being freed.
constexpr uint32_t kInvalidObjectType = SEC_PEM_ERR_INVALID_OBJECT_TYPE;
constexpr uint32_t kInvalidProcType = SEC_PEM_ERR_INVALID_PROCESS_TYPE;
constexpr uint32_t kInvalidFormat = SEC_PEM_ERR_INVALID_PEM_FORMAT;
constexpr uint32_t kDecodeFailed = 0x73010011U;
constexpr uint32_t kEncodeFailed = 0x73010017U;
constexpr uint32_t kInvalidAlgorithm = 0x73010020U;
constexpr uint32_t kInvalidArgument = 0x73010021U;
constexpr uint32_t kInvalidBase64 = 0x73010023U;
constexpr uint32_t kNoMemory = 0x73010048U;

// Upper bound both for a text given to the decoders and for the Base64 of one block. Exactly
// 524288000 characters still pass; one more is refused.
constexpr size_t kMaxText = 524288000U;
constexpr uint32_t kMaxPassword = 65535U;
// Bounds three skipping loops: blanks before the END label, leading CR/LF bytes and trailing CR LF
// pairs. 8193 of them pass and the next one fails the block.
constexpr uint32_t kMaxSkipped = 8193U;
constexpr uint32_t kPaddingMode = 0x10000U;  // PKCS#5 block padding in the upper 16 bits of the cipher id
// Size of the key arrays in seal and openBody. pem_BytesToKey refuses a cipher whose key is
// longer, so a derived key always fits.
constexpr uint32_t kKeyBufferSize = 32U;
constexpr uint32_t kMd5Size = 16U;
constexpr uint32_t kSaltSize = 8U;
// Sizes the IV arrays and also the room encodeDer reserves for the IV's hex digits, two for each
// byte.
constexpr uint32_t kMaxIv = 64U;
constexpr uint32_t kStreamKeyLength = 16U;

// The trailing blank belongs to the marker, so the object label starts directly after it. The
// lengths below drop the terminating NUL that sizeof counts.
const char kBegin[] = "-----BEGIN ";
const char kBeginUser[] = "-----BEGIN USER ";
const char kEnd[] = "-----END ";
const char kDashes[] = "-----";
const char kUser[] = "USER ";
constexpr size_t kBeginLength = sizeof(kBegin) - 1;
constexpr size_t kBeginUserLength = sizeof(kBeginUser) - 1;
constexpr size_t kEndLength = sizeof(kEnd) - 1;
constexpr size_t kDashesLength = sizeof(kDashes) - 1;
constexpr size_t kUserLength = sizeof(kUser) - 1;

// Read by lengthAllowed and changed by TAMSEC_setPemMaxSize. It is atomic so that concurrent calls
// see a whole value; relaxed order is enough because no other data is published through it.
std::atomic<uint32_t> g_tamsecPemSize{PEM_DEFAULT_MAX_SIZE};

// The caller passes its own __LINE__, so the recorded position is that of the failure and not of
// this helper.
void report(uint32_t line, uint32_t code) { SEC_reportError(__FILE__, line, code, 0, 0); }

// length has to cover all bytes that may have held data, since they are wiped before the release.
// Null is accepted, which lets failure paths call this without a test of their own.
void wipeFree(void* buffer, size_t length) {
    if (buffer != nullptr) {
        tamsec_cleanseData(buffer, length);
        tamsec_free(buffer);
    }
}

// ---- The six key adapters -----------------------------------------------------------------------------------

uint8_t* encodeKeyOfKind(void* obj, uint32_t* length, uint32_t cid) {
    const auto* key = static_cast<const SEC_PKEY_S*>(obj);
    // RSA, DSA and EC keys share one struct, so the type system cannot catch a key passed under
    // the wrong object type. Without this test the DER of one kind would go out under the label of
    // another.
    if (key->ulAlgId != cid) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "PEM_encode : key of kind %u where kind %u is expected",
                key->ulAlgId, cid);
        // Nothing is reported here beyond the log entry; PEM_encode sees the null and reports its
        // own code.
        return nullptr;
    }
    return SEC_encodePrivKey(key, length);
}

// These wrappers fix the algorithm id, so that the three key kinds fit the common function
// signatures of the table while sharing one implementation.
uint8_t* RSA_encodePrivKey(void* obj, uint32_t* length) { return encodeKeyOfKind(obj, length, CID_RSA); }
uint8_t* DSA_encodePrivKey(void* obj, uint32_t* length) { return encodeKeyOfKind(obj, length, CID_DSA); }
uint8_t* ECDSA_encodePrivKey(void* obj, uint32_t* length) { return encodeKeyOfKind(obj, length, CID_ECKEY); }
void* RSA_decodePrivKey(const uint8_t* der, uint32_t length, uint32_t* used) {
    return SEC_decodePrivKey(CID_RSA, der, length, used);
}
void* DSA_decodePrivKey(const uint8_t* der, uint32_t length, uint32_t* used) {
    return SEC_decodePrivKey(CID_DSA, der, length, used);
}
void* ECDSA_decodePrivKey(const uint8_t* der, uint32_t length, uint32_t* used) {
    return SEC_decodePrivKey(CID_ECKEY, der, length, used);
}
void freeKey(void* obj) { CRYPT_PKEY_free(static_cast<SEC_PKEY_S*>(obj)); }

uint8_t* encodeCert(void* obj, uint32_t* length) { return X509_encodeCert(static_cast<X509_CERT_S*>(obj), length); }
void* decodeCert(const uint8_t* der, uint32_t length, uint32_t* used) { return X509_decodeCert(der, length, used); }
void freeCert(void* obj) { X509_freeCert(static_cast<X509_CERT_S*>(obj)); }

uint8_t* encodeCrl(void* obj, uint32_t* length) { return X509CRL_encode(static_cast<X509_CRL_S*>(obj), length); }
void* decodeCrl(const uint8_t* der, uint32_t length, uint32_t* used) {
    // The CRL decoder takes a signed 32-bit length. Anything above 0x7FFFFFFF would turn negative
    // in the cast, so it is refused beforehand; decodePkcs10 does the same.
    return length > 0x7FFFFFFFU ? nullptr : X509CRL_decode(der, static_cast<int32_t>(length), used);
}
void freeCrl(void* obj) { X509CRL_free(static_cast<X509_CRL_S*>(obj)); }

uint8_t* encodePkcs8(void* obj, uint32_t* length) {
    return PKCS8_encodePrivKey(static_cast<PKCS8_PRIVKEY_S*>(obj), length);
}
void* decodePkcs8(const uint8_t* der, uint32_t length, uint32_t* used) {
    return PKCS8_decodePrivKey(der, length, used);
}
void freePkcs8(void* obj) { PKCS8_freePrivKey(static_cast<PKCS8_PRIVKEY_S*>(obj)); }
uint8_t* encodeEncryptedPkcs8(void* obj, uint32_t* length) {
    return PKCS8_encodeEncryptedPrivKey(static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(obj), length);
}
void* decodeEncryptedPkcs8(const uint8_t* der, uint32_t length, uint32_t* used) {
    return PKCS8_decodeEncryptedPrivKey(der, length, used);
}
void freeEncryptedPkcs8(void* obj) { PKCS8_freeEncryptedPrivKey(static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(obj)); }

uint8_t* encodePubKeyInfo(void* obj, uint32_t* length) {
    return X509_encodePubKeyInfo(static_cast<SEC_PUBKEY_INFO_S*>(obj), length);
}
void* decodePubKeyInfo(const uint8_t* der, uint32_t length, uint32_t* used) {
    return X509_decodePubKeyInfo(der, length, used);
}
void freePubKeyInfo(void* obj) { X509_freePubKeyInfo(static_cast<SEC_PUBKEY_INFO_S*>(obj)); }

uint8_t* encodePkcs7(void* obj, uint32_t* length) {
    return PKCS7_encodePKCS7Msg(static_cast<PKCS7_MSG_S*>(obj), length);
}
void* decodePkcs7(const uint8_t* der, uint32_t length, uint32_t* used) {
    return PKCS7_decodePKCS7Msg(der, length, used);
}
void freePkcs7(void* obj) { PKCS7_freePKCS7Msg(static_cast<PKCS7_MSG_S*>(obj)); }

uint8_t* encodePkcs10(void* obj, uint32_t* length) {
    return PKCS10_encodeCertReq(static_cast<PKCS10_REQ_S*>(obj), length);
}
void* decodePkcs10(const uint8_t* der, uint32_t length, uint32_t* used) {
    return length > 0x7FFFFFFFU ? nullptr : PKCS10_decodeCertReq(der, static_cast<int32_t>(length), used);
}
void freePkcs10(void* obj) { PKCS10_freeCertReq(static_cast<PKCS10_REQ_S*>(obj)); }

uint8_t* encodeOcspRequest(void* obj, uint32_t* length) {
    return OCSP_encodeOCSPReq(static_cast<OCSP_REQUEST_S*>(obj), length);
}
void* decodeOcspRequest(const uint8_t* der, uint32_t length, uint32_t* used) {
    return OCSP_decodeOCSPReq(der, length, used);
}
void freeOcspRequest(void* obj) { OCSP_freeOCSPReq(static_cast<OCSP_REQUEST_S*>(obj)); }

uint8_t* encodeOcspResponse(void* obj, uint32_t* length) {
    return OCSP_encodeOCSPResp(static_cast<OCSP_RESP_S*>(obj), length);
}
void* decodeOcspResponse(const uint8_t* der, uint32_t length, uint32_t* used) {
    return OCSP_decodeOCSPResp(der, length, used);
}
void freeOcspResponse(void* obj) { OCSP_freeOCSPResp(static_cast<OCSP_RESP_S*>(obj)); }

// ---- The object table ---------------------------------------------------------------------------------------

using Encoder = uint8_t* (*)(void* obj, uint32_t* length);
using Decoder = void* (*)(const uint8_t* der, uint32_t length, uint32_t* used);
using Freer = void (*)(void* obj);

// Binds a PEM label to its codec. The functions take void pointers, so encode and release must get
// an object of the kind that this row's decode returns.
struct ObjTypeRow {
    const char* label;
    Encoder encode;
    Decoder decode;
    Freer release;
};

// The first value past the valid object types, used both as the table size and as the bound in
// range checks.
constexpr uint32_t kTypeCount = PEM_OBJTYPE_UNKNOWN;

// Indexed directly by object type, so the order of the rows has to follow the PEM_OBJTYPE values.
// A row left out would be zero-filled, and its null label would reach strlen in Check_PEMobjtype,
// which walks the whole table. Labels are matched and written exactly as spelled here.
const ObjTypeRow g_stObjTypeTable[kTypeCount] = {
    {"CERTIFICATE", encodeCert, decodeCert, freeCert},
    {"X509 CRL", encodeCrl, decodeCrl, freeCrl},
    {"PKCS10 REQUEST", encodePkcs10, decodePkcs10, freePkcs10},
    {"OCSP REQUEST", encodeOcspRequest, decodeOcspRequest, freeOcspRequest},
    {"OCSP RESEPONSE", encodeOcspResponse, decodeOcspResponse, freeOcspResponse},
    {"PRIVATE KEY", encodePkcs8, decodePkcs8, freePkcs8},
    {"ENCRYPTED PRIVATE KEY", encodeEncryptedPkcs8, decodeEncryptedPkcs8, freeEncryptedPkcs8},
    {"X509-SUBJECT-PUBLICKEY", encodePubKeyInfo, decodePubKeyInfo, freePubKeyInfo},
    {"PKCS7", encodePkcs7, decodePkcs7, freePkcs7},
    {"RSA PRIVATE KEY", RSA_encodePrivKey, RSA_decodePrivKey, freeKey},
    {"DSA PRIVATE KEY", DSA_encodePrivKey, DSA_decodePrivKey, freeKey},
    {"EC PRIVATE KEY", ECDSA_encodePrivKey, ECDSA_decodePrivKey, freeKey},
};

// The row of objType, or null after reporting a kind above 11 or one without codec here.
const ObjTypeRow* rowOf(uint32_t objType, const char* function) {
    // The range test has to come before the table access below, since objType arrives unchecked
    // from PEM_decode.
    if (objType >= kTypeCount) {
        report(__LINE__, kInvalidObjectType);
        return nullptr;
    }
    const ObjTypeRow* row = &g_stObjTypeTable[objType];
    if (row->decode == nullptr) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s : object type %u (%s) is not supported by this library",
                function, objType, row->label);
        report(__LINE__, kInvalidObjectType);
        return nullptr;
    }
    return row;
}

// ---- Output text with a fixed capacity ----------------------------------------------------------------------

class Text {
public:
    // A failed allocation leaves the object empty instead of throwing. Callers test ok(), and
    // put() refuses to write in that state.
    explicit Text(size_t capacity) {
        if (tamsec_malloc(reinterpret_cast<void**>(&text_), capacity) == 0 && text_ != nullptr) {
            capacity_ = capacity;
            text_[0] = '\0';
        } else {
            text_ = nullptr;
        }
    }
    // Wipes the whole capacity, so a text given up halfway leaves no key data behind. After
    // release() the pointer is null and nothing happens here.
    ~Text() { wipeFree(text_, capacity_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    bool ok() const { return text_ != nullptr; }
    // Appends; false (the text unchanged) when it does not fit with its terminator.
    bool put(const char* part, size_t length) {
        // The comparison is >= to keep one byte for the terminator: with capacity 10 and 4
        // characters stored, 5 more fit and 6 do not. length_ stays below capacity_, so the
        // subtraction cannot wrap.
        if (text_ == nullptr || length >= capacity_ - length_) {
            return false;
        }
        std::memcpy(text_ + length_, part, length);
        length_ += length;
        text_[length_] = '\0';
        return true;
    }
    bool put(const char* part) { return put(part, std::strlen(part)); }
    // Hands the buffer to the caller, who then has to free it. Clearing text_ keeps the destructor
    // from freeing it as well.
    char* release() {
        char* out = text_;
        text_ = nullptr;
        return out;
    }

private:
    char* text_ = nullptr;
    size_t capacity_ = 0;
    // Characters stored so far, without the terminator.
    size_t length_ = 0;
};

bool putLine(Text& out, const char* first, const char* label, const char* last) {
    // Stops at the first part that does not fit, so a piece of the line may already be in the
    // text. The callers give up the whole text in that case.
    return out.put(first) && out.put(label) && out.put(last);
}

// ---- Base64 in 64-character lines ---------------------------------------------------------------------------

// The Base64 of data with an LF after every 64th character but the last; new text (wiped on release by the
// caller), or null.
char* pem_encodeBase64(const uint8_t* data, uint32_t length) {
    char* flat = SEC_encodeBase64(data, length);
    if (flat == nullptr) {
        return nullptr;
    }
    size_t flatLength = std::strlen(flat);
    char* lines = nullptr;
    // Room for 65 bytes per full line, plus 65 for a last partial line and the terminator. For 100
    // characters this gives 130, while 100 + 1 LF + 1 NUL = 102 are used.
    size_t size = (flatLength / 64) * 65 + 65;
    if (flatLength > kMaxText || tamsec_malloc(reinterpret_cast<void**>(&lines), size) != 0 || lines == nullptr) {
        wipeFree(flat, flatLength);
        return nullptr;
    }
    size_t at = 0;
    for (size_t i = 0; i < flatLength; ++i) {
        lines[at++] = flat[i];
        // The second condition leaves out the LF after a full last line: 128 characters get one
        // LF, after the 64th. Callers add the final line break themselves.
        if ((i + 1) % 64 == 0 && i + 1 != flatLength) {
            lines[at++] = '\n';
        }
    }
    lines[at] = '\0';
    // The flat text may be the Base64 of an unencrypted private key, so it is wiped like the DER
    // it came from.
    wipeFree(flat, flatLength);
    return lines;
}

// ---- Password to key ----------------------------------------------------------------------------------------

uint32_t keyLengthOf(uint32_t cipher, uint32_t blockSize) {
    // A stream cipher, seen by its block size of 1, may report no fixed key length; it then gets
    // 16 bytes. The result must agree with the length pem_BytesToKey fills, because seal and
    // openBody pass it to the cipher together with that key.
    uint32_t keyLength = CRYPT_SYM_keyLen(cipher);
    if (keyLength == 0 && blockSize == 1) {
        keyLength = kStreamKeyLength;
    }
    return keyLength;
}

// The traditional derivation: D1 = MD5(password | salt), Di = MD5(D(i-1) | password | salt), the key the first
// key-length bytes of D1 | D2 | ... The salt is the first 8 bytes of the IV (none without IV).
uint32_t pem_BytesToKey(uint32_t cipher, const uint8_t* iv, uint32_t ivLength, const char* password,
                        uint32_t passwordLength, uint8_t key[kKeyBufferSize]) {
    uint32_t keyLength = CRYPT_SYM_keyLen(cipher);
    if (keyLength == 0 && cipher == CID_RC4) {
        keyLength = kStreamKeyLength;
    }
    // Guards the copy into key, which has room for 32 bytes.
    if (keyLength == 0 || keyLength > kKeyBufferSize) {
        report(__LINE__, kInvalidAlgorithm);
        return kInvalidAlgorithm;
    }
    // An IV shorter than 8 bytes contributes no salt at all, not a partial one. Encoder and
    // decoder must pass the same IV, or they derive different keys.
    uint32_t saltLength = iv != nullptr && ivLength >= kSaltSize ? kSaltSize : 0;
    uint8_t digest[kMd5Size];
    uint32_t made = 0;
    uint32_t result = 0;
    // One MD5 digest per round until the key is full. A 24-byte key takes two rounds: the first
    // gives 16 bytes, the second the remaining 8. A failure in any step ends the loop through
    // result.
    for (uint32_t round = 0; made < keyLength && result == 0; ++round) {
        tamsecHashCtx* ctx = nullptr;
        uint32_t digestLength = 0;
        result = CRYPT_digestInit(&ctx, CID_MD5);
        // From the second round on, the previous digest goes in first. The order digest, password,
        // salt is part of the format; changing it would make existing encrypted blocks unreadable.
        if (result == 0 && round != 0) {
            result = CRYPT_digestUpdate(ctx, digest, kMd5Size);
        }
        if (result == 0) {
            result = CRYPT_digestUpdate(ctx, reinterpret_cast<const uint8_t*>(password), passwordLength);
        }
        if (result == 0 && saltLength != 0) {
            result = CRYPT_digestUpdate(ctx, iv, saltLength);
        }
        if (result == 0) {
            result = CRYPT_digestFinal(&ctx, digest, &digestLength);
        }
        // A context that is still set after a failed step, or after the final call, is released
        // here, so no round leaks one.
        if (ctx != nullptr) {
            CRYPT_digestFree(&ctx);
        }
        if (result == 0) {
            // Limits the last copy to what the key still needs; the rest of the digest is dropped.
            uint32_t take = keyLength - made < kMd5Size ? keyLength - made : kMd5Size;
            std::memcpy(key + made, digest, take);
            made += take;
        }
    }
    tamsec_cleanseData(digest, sizeof(digest));
    if (result != 0) {
        // A failure in a later round could leave the first 16 key bytes in place. Wiping them here
        // means callers need not clean the key after an error.
        tamsec_cleanseData(key, kKeyBufferSize);
    }
    return result;
}

// ---- Encoding -----------------------------------------------------------------------------------------------

// Everything an encrypted block needs; buffers are wiped when it goes.
struct Sealed {
    uint8_t iv[kMaxIv] = {};
    uint32_t ivLength = 0;
    char* body = nullptr;
    size_t bodyLength = 0;
    const char* cipherName = nullptr;
    ~Sealed() {
        tamsec_cleanseData(iv, sizeof(iv));
        wipeFree(body, bodyLength);
    }
};

// Encrypts der under the password; true and the Base64 body and header fields in *sealed, false after
// reporting (or logging) the failure.
bool seal(const uint8_t* der, uint32_t derLength, uint32_t cipher, const char* password, uint32_t passwordLength,
          Sealed* sealed) {
    // A block size of 0 marks an id that is no usable symmetric cipher. The test also protects the
    // division by blockSize further down.
    uint32_t blockSize = CRYPT_SYM_blockSize(cipher);
    if (blockSize == 0) {
        report(__LINE__, kInvalidAlgorithm);
        return false;
    }
    uint32_t keyLength = keyLengthOf(cipher, blockSize);
    if (keyLength == 0) {
        return false;
    }
    uint32_t cipherIvLength = CRYPT_SYM_ivLen(cipher);
    // A block cipher without an IV of its own still gets a random value of one block, which goes
    // into the header and serves as salt. With block size 16 that is 16 bytes, although the cipher
    // itself is then called with IV length 0. A stream cipher keeps its own IV length, even 0.
    uint32_t ivLength = blockSize == 1 || cipherIvLength != 0 ? cipherIvLength : blockSize;
    if (ivLength > kMaxIv) {
        report(__LINE__, kInvalidAlgorithm);
        return false;
    }
    if (ivLength != 0) {
        // A fresh value per block gives a different key each time for the same password, since its
        // first 8 bytes are the salt. It has to be drawn before the key derivation below.
        uint32_t result = CRYPT_random(sealed->iv, ivLength);
        if (result != 0) {
            SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                    "PEM_encode:CRYPT_random failed and its corresponding return value is %d",
                    static_cast<int>(result));
            return false;
        }
    }
    sealed->ivLength = ivLength;
    if (password == nullptr || passwordLength == 0 || passwordLength > kMaxPassword) {
        report(__LINE__, kInvalidArgument);
        return false;
    }
    uint8_t key[kKeyBufferSize] = {};
    if (pem_BytesToKey(cipher, sealed->iv, ivLength, password, passwordLength, key) != 0) {
        report(__LINE__, kEncodeFailed);
        return false;
    }
    // Padding adds between one byte and a full block, so the capacity is the next multiple above
    // derLength: with blocks of 16, 100 bytes need 112 and 96 bytes also need 112.
    size_t cipherCapacity = (static_cast<size_t>(derLength) / blockSize + 1) * blockSize;
    uint8_t* ciphertext = nullptr;
    if (tamsec_malloc(reinterpret_cast<void**>(&ciphertext), cipherCapacity) != 0 || ciphertext == nullptr) {
        tamsec_cleanseData(key, sizeof(key));
        sec_pki_movra_error_push();
        return false;
    }
    uint32_t cipherLength = 0;
    // Passes cipherIvLength and not ivLength, so a value made merely as salt is not presented to
    // the cipher as an IV.
    uint32_t result = CRYPT_encrypt(kPaddingMode | cipher, key, keyLength, sealed->iv, cipherIvLength, der, derLength,
                                    ciphertext, &cipherLength);
    // The key has done its work at this point, so it is wiped before the result is looked at; this
    // covers success and failure alike.
    tamsec_cleanseData(key, sizeof(key));
    if (result != 0 || cipherLength > cipherCapacity) {
        wipeFree(ciphertext, cipherCapacity);
        report(__LINE__, kEncodeFailed);
        return false;
    }
    sealed->body = pem_encodeBase64(ciphertext, cipherLength);
    wipeFree(ciphertext, cipherCapacity);
    if (sealed->body == nullptr) {
        report(__LINE__, kEncodeFailed);
        return false;
    }
    sealed->bodyLength = std::strlen(sealed->body);
    // The name goes into the DEK-Info header, where readDekInfo looks it up again to find the
    // cipher.
    sealed->cipherName = SEC_getShortOIDName(static_cast<SEC_CID>(cipher));
    if (sealed->cipherName == nullptr) {
        report(__LINE__, kInvalidAlgorithm);
        return false;
    }
    return true;
}

bool putHex(Text& out, const uint8_t* bytes, uint32_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < length; ++i) {
        // High nibble first, matching the way readDekInfo joins the digits: the byte 0x3A is
        // written as "3A".
        char pair[2] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF]};
        if (!out.put(pair, 2)) {
            return false;
        }
    }
    return true;
}

// The text of der (already made by the row's encoder) under the row's label.
char* encodeDer(const ObjTypeRow& row, const uint8_t* der, uint32_t derLength, uint32_t procType, uint32_t cipher,
                const char* password, uint32_t passwordLength) {
    // Room for the lines of the Base64 body (ciphertext adds up to one block), both armour lines and the headers.
    size_t labelLength = std::strlen(row.label);
    // 48 bytes of DER become 64 Base64 characters, counted as 66 to cover the line break. For 1000
    // bytes this reserves 21 * 66 = 1386 for the body, which needs 1336 characters and 20 inner
    // breaks. The remaining terms cover the armour lines, the IV digits and the header words.
    size_t capacity = ((static_cast<size_t>(derLength) + 48) / 48) * 66 + 150 + 2 * labelLength + 2 * kMaxIv + 64;
    Text out(capacity);
    if (!out.ok()) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    if (!putLine(out, kBegin, row.label, "-----\n")) {
        report(__LINE__, kInvalidAlgorithm);
        return nullptr;
    }
    // Cipher and password are ignored for plain output.
    if (procType == PEM_PROCTYPE_PLAIN) {
        char* body = pem_encodeBase64(der, derLength);
        if (body == nullptr) {
            report(__LINE__, kEncodeFailed);
            return nullptr;
        }
        size_t bodyLength = std::strlen(body);
        bool written = out.put(body, bodyLength) && out.put("\n");
        // Wiped even though the text was copied, since the Base64 of a plain key is as sensitive
        // as the key.
        wipeFree(body, bodyLength);
        if (!written) {
            report(__LINE__, kInvalidAlgorithm);
            return nullptr;
        }
    } else {
        if (!out.put("Proc-Type: 4,ENCRYPTED\n")) {
            report(__LINE__, kInvalidAlgorithm);
            return nullptr;
        }
        Sealed sealed;
        // On failure the text already holds the BEGIN and Proc-Type lines; returning null lets the
        // destructor of out discard them, so no half-built block gets out.
        if (!seal(der, derLength, cipher, password, passwordLength, &sealed)) {
            return nullptr;
        }
        // The double line break leaves the empty line that separates the headers from the body.
        // With an empty IV the line simply ends after the comma.
        if (!(out.put("DEK-Info: ") && out.put(sealed.cipherName) && out.put(",") &&
              putHex(out, sealed.iv, sealed.ivLength) && out.put("\n\n") && out.put(sealed.body, sealed.bodyLength) &&
              out.put("\n"))) {
            report(__LINE__, kInvalidAlgorithm);
            return nullptr;
        }
    }
    if (!putLine(out, kEnd, row.label, "-----\n")) {
        report(__LINE__, kInvalidAlgorithm);
        return nullptr;
    }
    return out.release();
}

// ---- Decoding -----------------------------------------------------------------------------------------------

// Where a block's parts are: the label, the start of its headers (just after the BEGIN line's dashes) and the end
// of the header region (the block's first END marker, or the end of the text).
struct Block {
    const char* label = nullptr;
    const char* headers = nullptr;
    const char* limit = nullptr;
    bool user = false;
};

// strstr bounded to [from, limit).
const char* findBefore(const char* from, const char* limit, const char* what) {
    const char* at = std::strstr(from, what);
    // The search itself runs on to the end of the text; a match at or after limit is discarded, so
    // headers of a following block are not taken for this one.
    return at != nullptr && at < limit ? at : nullptr;
}

// Reads the Proc-Type header: 0 plain, 1 encrypted (position after the word in *pos), -1 after reporting.
int readProcType(const char** pos, const char* limit) {
    // No such header means a plain block. *pos is left alone then, and the Base64 is read from
    // just after the BEGIN line.
    const char* at = findBefore(*pos, limit, "Proc-Type:");
    if (at == nullptr) {
        return 0;
    }
    at += std::strlen("Proc-Type:");
    char* numberEnd = nullptr;
    long number = std::strtol(at, &numberEnd, 10);
    // The first test catches a header without any number, where strtol consumes nothing; the only
    // version accepted is 4.
    if (numberEnd == at || number != 4) {
        report(__LINE__, kInvalidFormat);
        return -1;
    }
    // strtol did not move at, so the number is stepped over by hand. For " 4,ENCRYPTED" this skips
    // one blank and the loop skips "4,". A second blank would shift the word and the header would
    // be refused.
    if (*at == ' ') {
        ++at;
    }
    // The digit and the comma.
    for (int i = 0; i < 2; ++i) {
        // Keeps the pointer from passing the terminator in a text that breaks off right after the
        // number.
        if (*at == '\0') {
            report(__LINE__, kInvalidFormat);
            return -1;
        }
        ++at;
    }
    int encrypted = 0;
    if (std::strncmp(at, "MIC-ONLY", 8) == 0) {
        // MIC-ONLY leaves the result at 0: the body is not encrypted and is decoded as plain
        // Base64.
        at += 8;
    } else if (std::strncmp(at, "ENCRYPTED", 9) == 0) {
        at += 9;
        encrypted = 1;
    } else {
        report(__LINE__, kInvalidFormat);
        return -1;
    }
    const char* domain = findBefore(at, limit, "Content-Domain:RFC822");
    if (domain != nullptr) {
        // Moves past the optional content-domain header, so that it is not read as part of the
        // body.
        at = domain + std::strlen("Content-Domain:RFC822");
    }
    *pos = at;
    return encrypted;
}

// The decryption set-up of an encrypted block.
struct Dek {
    uint32_t cipher = 0;
    uint32_t blockSize = 0;
    uint8_t iv[kMaxIv] = {};
    uint32_t ivLength = 0;
    ~Dek() { tamsec_cleanseData(iv, sizeof(iv)); }
};

// Reads "DEK-Info: <name>,<IV>": 1 and the body position in *pos; 0 for an IV text that is refused without a
// code; -1 after reporting.
int readDekInfo(const char** pos, const char* limit, Dek* dek) {
    const char* at = findBefore(*pos, limit, "DEK-Info:");
    if (at == nullptr) {
        report(__LINE__, kInvalidFormat);
        return -1;
    }
    at += std::strlen("DEK-Info:");
    if (*at == ' ') {
        ++at;
    }
    const char* comma = std::strchr(at, ',');
    constexpr size_t kMaxName = 64;
    // Names of up to 63 characters fit with their terminator. The bound also stops a far-off comma
    // from overrunning the array below.
    if (comma == nullptr || static_cast<size_t>(comma - at) >= kMaxName) {
        report(__LINE__, kInvalidFormat);
        return -1;
    }
    char name[kMaxName];
    std::memcpy(name, at, static_cast<size_t>(comma - at));
    name[comma - at] = '\0';
    dek->cipher = static_cast<uint32_t>(SEC_getCIDFromShortOIDName(name));
    // 0 stands for a name the lookup does not know.
    if (dek->cipher == 0) {
        report(__LINE__, kInvalidFormat);
        return -1;
    }
    dek->blockSize = CRYPT_SYM_blockSize(dek->cipher);
    if (dek->blockSize == 0) {
        report(__LINE__, kInvalidAlgorithm);
        return -1;
    }
    at = comma + 1;
    // RC4 has no IV to parse. The position stays directly after the comma, and the body is read
    // from there.
    if (dek->cipher == CID_RC4) {
        *pos = at;
        return 1;
    }
    const char* lineEnd = std::strchr(at, '\n');
    // Falls back to a lone CR for texts whose lines end without LF.
    if (lineEnd == nullptr) {
        lineEnd = std::strchr(at, '\r');
    }
    if (lineEnd == nullptr) {
        return 0;
    }
    size_t textLength = static_cast<size_t>(lineEnd - at);
    // Drops the CR of a CR LF ending, which would otherwise count as an IV character and break the
    // length test.
    if (textLength != 0 && at[textLength - 1] == '\r') {
        --textLength;
    }
    uint32_t cipherIvLength = CRYPT_SYM_ivLen(dek->cipher);
    // Two hex digits per byte: an IV of 16 bytes needs exactly 32 characters. A cipher without an
    // IV expects a block-sized value, the counterpart of the salt that seal writes.
    size_t expected = 2 * static_cast<size_t>(cipherIvLength != 0 ? cipherIvLength : dek->blockSize);
    // A cipher that uses no IV may also leave the field empty; one that needs an IV may not.
    bool emptyAllowed = cipherIvLength == 0 && textLength == 0;
    if (!emptyAllowed) {
        // The length has to match exactly, must fit the array and must give at least the 8 bytes
        // that the salt takes.
        if (textLength != expected || expected / 2 > kMaxIv || expected / 2 < kSaltSize) {
            return 0;
        }
        for (size_t i = 0; i < textLength; i += 2) {
            int high = hexdigit::Value(at[i]);
            int low = hexdigit::Value(at[i + 1]);
            // A negative value marks a character that is no hex digit. The caller gives up the
            // block, so a partly filled IV is not used.
            if (high < 0 || low < 0) {
                return 0;
            }
            dek->iv[i / 2] = static_cast<uint8_t>((high << 4) | low);
        }
        dek->ivLength = static_cast<uint32_t>(expected / 2);
    }
    *pos = lineEnd + 1;
    return 1;
}

// The plaintext of an encrypted body at pos (new buffer, wiped on release by the caller; *length), or null.
uint8_t* openBody(const char* pos, const Dek& dek, const char* password, uint32_t passwordLength, uint32_t* length,
                  size_t* capacity) {
    uint32_t cipherLength = 0;
    // The body's Base64 ends where the END line begins: the family's decoder stops at it (sec_common.h).
    uint8_t* ciphertext = SEC_decodeBase64(pos, &cipherLength);
    if (ciphertext == nullptr) {
        return nullptr;
    }
    // Rounds the ciphertext length up to whole blocks: 30 bytes with blocks of 16 give 32. The
    // plaintext is not longer than that, since decryption removes padding.
    size_t plainCapacity = (static_cast<size_t>(cipherLength) + dek.blockSize - 1) / dek.blockSize * dek.blockSize;
    if (plainCapacity == 0) {
        // An empty ciphertext would otherwise ask for a buffer of 0 bytes.
        plainCapacity = dek.blockSize;
    }
    uint32_t keyLength = keyLengthOf(dek.cipher, dek.blockSize);
    uint8_t key[kKeyBufferSize] = {};
    uint8_t* plaintext = nullptr;
    // The tests run left to right, so the key is derived last and only for a usable password.
    // pem_BytesToKey clears the key itself when it fails, which is why this path frees just the
    // ciphertext.
    if (keyLength == 0 || password == nullptr || passwordLength == 0 || passwordLength > kMaxPassword ||
        pem_BytesToKey(dek.cipher, dek.ivLength != 0 ? dek.iv : nullptr, dek.ivLength, password, passwordLength, key) !=
            0) {
        tamsec_free(ciphertext);
        return nullptr;
    }
    if (tamsec_malloc(reinterpret_cast<void**>(&plaintext), plainCapacity) != 0 || plaintext == nullptr) {
        tamsec_cleanseData(key, sizeof(key));
        tamsec_free(ciphertext);
        sec_pki_movra_error_push();
        return nullptr;
    }
    uint32_t plainLength = 0;
    // Uses the cipher's own IV length, as in seal; a header value that is merely salt is not
    // passed on as an IV.
    uint32_t result = CRYPT_decrypt(kPaddingMode | dek.cipher, key, keyLength, dek.iv, CRYPT_SYM_ivLen(dek.cipher),
                                    ciphertext, cipherLength, plaintext, &plainLength);
    tamsec_cleanseData(key, sizeof(key));
    tamsec_free(ciphertext);
    if (result != 0 || plainLength > plainCapacity) {
        // Wipes the full buffer, because a failed decryption may already have written part of the
        // plaintext.
        wipeFree(plaintext, plainCapacity);
        if (result != 0) {
            report(__LINE__, result);
        }
        return nullptr;
    }
    *length = plainLength;
    *capacity = plainCapacity;
    return plaintext;
}

// Checks the END line from pos: "-----END ", blanks, ("USER " for a USER block), the label and "-----".
bool checkEnd(const char* pos, const char* label, bool user) {
    const char* at = std::strstr(pos, kEnd);
    if (at == nullptr) {
        report(__LINE__, kInvalidFormat);
        return false;
    }
    at += kEndLength;
    uint32_t blanks = 0;
    while (*at == ' ') {
        if (++blanks > kMaxSkipped) {
            report(__LINE__, kInvalidFormat);
            return false;
        }
        ++at;
    }
    // The word is optional even in a USER block: "-----END USER X-----" and "-----END X-----" both
    // close it.
    if (user && std::strncmp(at, kUser, kUserLength) == 0) {
        at += kUserLength;
    }
    size_t labelLength = std::strlen(label);
    // Comparing the dashes right after the label rejects an END line whose label merely starts
    // with the expected one.
    if (std::strncmp(at, label, labelLength) != 0 || std::strncmp(at + labelLength, kDashes, kDashesLength) != 0) {
        report(__LINE__, kInvalidFormat);
        return false;
    }
    return true;
}

// The row's decoder over the decoded bytes less leading CR/LF bytes and trailing CR LF pairs; once more with only
// the leading ones dropped when trailing pairs went and the first try failed. Null after reporting.
void* decodeTrimmed(const ObjTypeRow& row, const uint8_t* der, uint32_t length) {
    uint32_t start = 0;
    // Line-break bytes can precede the encoding in the decoded data. They are dropped so that the
    // decoder starts at the first DER byte.
    while (start < length && (der[start] == '\r' || der[start] == '\n')) {
        if (++start > kMaxSkipped) {
            report(__LINE__, kInvalidFormat);
            return nullptr;
        }
    }
    uint32_t end = length;
    uint32_t pairs = 0;
    // The bound start + 2 keeps the trimming from eating into the leading part. With 0D 0A 30 03
    // 02 01 05 0D 0A, start is 2 and end becomes 7, leaving the five bytes 30 03 02 01 05.
    while (end >= start + 2 && der[end - 2] == '\r' && der[end - 1] == '\n') {
        if (++pairs > kMaxSkipped) {
            report(__LINE__, kInvalidFormat);
            return nullptr;
        }
        end -= 2;
    }
    uint32_t used = 0;
    void* obj = end > start ? row.decode(der + start, end - start, &used) : nullptr;
    // The last bytes of a valid encoding may happen to be 0D 0A, and trimming them would cut the
    // object short. The second try therefore gives them back.
    if (obj == nullptr && pairs != 0) {
        used = 0;
        obj = row.decode(der + start, length - start, &used);
    }
    if (obj == nullptr) {
        report(__LINE__, kDecodeFailed);
    }
    return obj;
}

// Finds the first BEGIN line ("-----BEGIN USER " first) and checks its label against the row: true and the block,
// false after reporting (or silently when there is no BEGIN line).
bool findBlock(const char* text, const ObjTypeRow& row, Block* block) {
    // A USER block is looked for in the whole text first, so it wins even over an ordinary block
    // that stands before it.
    const char* begin = std::strstr(text, kBeginUser);
    if (begin != nullptr) {
        block->label = begin + kBeginUserLength;
        block->user = true;
    } else {
        begin = std::strstr(text, kBegin);
        if (begin == nullptr) {
            return false;
        }
        block->label = begin + kBeginLength;
    }
    size_t labelLength = std::strlen(row.label);
    // The label has to be that of the requested type; another kind of object is refused here,
    // before any Base64 is decoded.
    if (std::strncmp(block->label, row.label, labelLength) != 0) {
        report(__LINE__, kInvalidObjectType);
        return false;
    }
    // Separates labels that share a beginning: "CERTIFICATE" followed by anything but the dashes
    // does not pass.
    if (std::strncmp(block->label + labelLength, kDashes, kDashesLength) != 0) {
        report(__LINE__, kInvalidFormat);
        return false;
    }
    block->headers = block->label + labelLength + kDashesLength;
    // Headers are read inside this block only, never from a later one.
    const char* end = std::strstr(block->headers, kEnd);
    // Without an END marker the headers may run to the end of the text; checkEnd refuses such a
    // block later.
    block->limit = end != nullptr ? end : block->headers + std::strlen(block->headers);
    return true;
}

void* decodeText(const char* text, const ObjTypeRow& row, const char* password, uint32_t passwordLength) {
    Block block;
    if (!findBlock(text, row, &block)) {
        return nullptr;
    }
    const char* pos = block.headers;
    // Advances pos past the header when one is found. The order matters: readDekInfo searches from
    // there, and the body starts where it stops.
    int encrypted = readProcType(&pos, block.limit);
    if (encrypted < 0) {
        return nullptr;
    }
    uint8_t* der = nullptr;
    uint32_t derLength = 0;
    size_t capacity = 0;
    if (encrypted == 0) {
        // As for an encrypted body: the Base64 ends at the END line.
        der = SEC_decodeBase64(pos, &derLength);
        capacity = derLength;
    } else {
        Dek dek;
        // Covers both the refused IV (0) and the reported failures (-1). Leaving the scope wipes
        // the IV.
        if (readDekInfo(&pos, block.limit, &dek) <= 0) {
            return nullptr;
        }
        der = openBody(pos, dek, password, passwordLength, &derLength, &capacity);
    }
    if (der == nullptr) {
        return nullptr;
    }
    void* obj = nullptr;
    // The END line is checked after decoding or decryption but before any DER is parsed, so a
    // block with a wrong ending yields no object.
    if (checkEnd(pos, row.label, block.user)) {
        obj = decodeTrimmed(row, der, derLength);
    }
    // Runs on both outcomes: the parsed object is returned, while the DER, possibly a private key,
    // is wiped to its full capacity.
    wipeFree(der, capacity);
    return obj;
}

// Looks at no more than one character past the limit, which is enough to tell a text of the
// permitted size from a longer one.
size_t boundedLength(const char* text) { return strnlen(text, kMaxText + 1); }

}  // namespace

extern "C" {

// The encoder of the row makes the DER, then encodeDer builds the text, which belongs to the
// caller. obj must be of the type that objType names: the cast in the encoder is unchecked, apart
// from the algorithm test for the three key kinds. A null obj gives null with nothing reported.
char* PEM_encode(void* obj, uint32_t objType, uint32_t procType, uint32_t cipherCid, const char* password,
                 uint32_t passwordLength) {
    if (obj == nullptr) {
        return nullptr;
    }
    if (objType >= kTypeCount) {
        report(__LINE__, kInvalidObjectType);
        return nullptr;
    }
    if (procType != PEM_PROCTYPE_PLAIN && procType != PEM_PROCTYPE_ENCRYPTED) {
        report(__LINE__, kInvalidProcType);
        return nullptr;
    }
    const ObjTypeRow* row = rowOf(objType, "PEM_encode");
    if (row == nullptr) {
        return nullptr;
    }
    uint32_t derLength = 0;
    uint8_t* der = row->encode(obj, &derLength);
    // An encoding of zero bytes counts as a failure too, so no block with an empty body is
    // written.
    if (der == nullptr || derLength == 0) {
        wipeFree(der, derLength);
        report(__LINE__, kInvalidBase64);
        return nullptr;
    }
    char* text = encodeDer(*row, der, derLength, procType, cipherCid, password, passwordLength);
    wipeFree(der, derLength);
    return text;
}

// Returns a new object of the struct that belongs to objType, to be released through
// PEM_freeObject with the same type. The password matters only when the block says it is
// encrypted.
void* PEM_decode(const char* text, uint32_t objType, const char* password, uint32_t passwordLength) {
    if (text == nullptr || boundedLength(text) > kMaxText) {
        return nullptr;
    }
    const ObjTypeRow* row = rowOf(objType, "PEM_decode");
    if (row == nullptr) {
        return nullptr;
    }
    return decodeText(text, *row, password, passwordLength);
}

void PEM_freeObject(void* obj, uint32_t objType) {
    // A null object or a type out of range is ignored. The type selects the free function, so it
    // has to be the one the object was decoded with.
    if (obj != nullptr && objType < kTypeCount && g_stObjTypeTable[objType].release != nullptr) {
        g_stObjTypeTable[objType].release(obj);
    }
}

// Encodes the certificates in list order and joins the blocks. Each block already ends with a line
// break, so nothing is put between them. One certificate that fails drops the whole text, and an
// empty list gives null.
char* pem_encodeCertList(SEC_List_S* certificates) {
    if (certificates == nullptr || certificates->count <= 0) {
        return nullptr;
    }
    char* all = nullptr;
    size_t allLength = 0;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(certificates); node != nullptr;
         node = SEC_LIST_getNextNode(certificates, node)) {
        char* block = PEM_encode(SEC_LIST_getData(node), PEM_OBJTYPE_CERTIFICATE, PEM_PROCTYPE_PLAIN, 0, nullptr, 0);
        char* grown = nullptr;
        size_t blockLength = block != nullptr ? std::strlen(block) : 0;
        // A new buffer is made for each certificate, with one byte for the terminator. Texts of
        // 900 and 1000 characters end in a buffer of 1901 bytes.
        if (block == nullptr || tamsec_malloc(reinterpret_cast<void**>(&grown), allLength + blockLength + 1) != 0 ||
            grown == nullptr) {
            tamsec_free(block);
            tamsec_free(all);
            return nullptr;
        }
        if (all != nullptr) {
            std::memcpy(grown, all, allLength);
            tamsec_free(all);
        }
        // blockLength + 1 copies the terminator along, so the joined text is complete after each
        // step.
        std::memcpy(grown + allLength, block, blockLength + 1);
        tamsec_free(block);
        all = grown;
        allLength += blockLength;
    }
    return all;
}

// Counts the END markers, then cuts out and decodes one block for each. It is all or nothing for a
// block that fails: the certificates read so far are released and null is returned.
SEC_List_S* pem_decodeCertList(const char* text) {
    static const char kEndCert[] = "-----END CERTIFICATE-----";
    constexpr size_t kEndCertLength = sizeof(kEndCert) - 1;
    if (text == nullptr || boundedLength(text) > kMaxText) {
        return nullptr;
    }
    const ObjTypeRow* row = rowOf(PEM_OBJTYPE_CERTIFICATE, "pem_decodeCertList");
    if (row == nullptr) {
        return nullptr;
    }
    uint32_t count = 0;
    // The count sets the number of passes below, so text after the last END marker does not start
    // another one.
    for (const char* at = std::strstr(text, kEndCert); at != nullptr; at = std::strstr(at + kEndCertLength, kEndCert)) {
        ++count;
    }
    SEC_List_S* list = SEC_LIST_new(static_cast<int32_t>(sizeof(void*)));
    if (list == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    // Common exit for failures: releases the certificates already in the list and then the list
    // itself.
    auto fail = [list, row]() -> SEC_List_S* {
        SEC_LIST_deleteAll(list, row->release);
        tamsec_free(list);
        return nullptr;
    };
    const char* scan = text;
    for (uint32_t i = 0; i < count; ++i) {
        const char* begin = nullptr;
        // Needs a BEGIN marker for each END marker counted. An END marker too many therefore makes
        // the whole call fail, not just its own pass.
        if (PEM_findObjectPos(scan, &begin, PEM_OBJTYPE_CERTIFICATE) == 0) {
            return fail();
        }
        const char* end = std::strstr(begin, kEndCert);
        if (end == nullptr) {
            // A block that opens after the last END marker is left out, and the certificates
            // before it are kept.
            break;
        }
        end += kEndCertLength;
        // Takes along the one character after the END line, normally its line break, unless the
        // text ends there.
        size_t blockLength = static_cast<size_t>(end - begin) + (*end != '\0' ? 1 : 0);
        char* copy = nullptr;
        if (tamsec_malloc(reinterpret_cast<void**>(&copy), blockLength + 1) != 0 || copy == nullptr) {
            report(__LINE__, kNoMemory);
            return fail();
        }
        std::memcpy(copy, begin, blockLength);
        copy[blockLength] = '\0';
        // Decoding a separate copy confines PEM_decode to this block. On the full text it would
        // search from the beginning and could settle on a different one.
        void* certificate = PEM_decode(copy, PEM_OBJTYPE_CERTIFICATE, nullptr, 0);
        tamsec_free(copy);
        if (certificate == nullptr) {
            return fail();
        }
        if (SEC_LIST_addElement(list, certificate, SEC_LIST_POS_END) != 0) {
            // The certificate did not get into the list, so fail() would miss it and it has to be
            // released on its own.
            row->release(certificate);
            return fail();
        }
        // The next search starts after this END marker; otherwise the same block would be found
        // again.
        scan = end;
    }
    // A text without any certificate gives null, so callers never receive an empty list.
    if (list->count == 0) {
        return fail();
    }
    return list;
}

}  // extern "C"

namespace {

// The length check of the buffer decoders: true when length is 1 to the limit; a longer one is logged.
bool lengthAllowed(const char* function, uint32_t length) {
    // Read once, so the comparison and the logged limit agree even if another thread changes the
    // setting in between.
    uint32_t limit = g_tamsecPemSize.load(std::memory_order_relaxed);
    if (length > limit) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "%s : Input PEM buffer size (0x%02x) is more than 256K or value set by TAMSEC_setPemMaxSize "
                "function : 0x%02x",
                function, length, limit);
        return false;
    }
    // An empty buffer is refused without a log entry.
    return length != 0;
}

// Releases what PEM_bufStrCheckAndAlloc made (PEM text may hold a key: wiped).
void releaseCopy(const char* copy, const char* buffer, uint32_t length) {
    // PEM_bufStrCheckAndAlloc may hand back the caller's own buffer, which must not be freed here.
    // Comparing the pointers tells the two cases apart; a copy is one byte longer than the buffer.
    if (copy != nullptr && copy != buffer) {
        wipeFree(const_cast<char*>(copy), static_cast<size_t>(length) + 1);
    }
}

}  // namespace

extern "C" {

// For a buffer that need not be terminated: checks the length, gets a terminated text and decodes
// it. The text is released before returning, so the list must not depend on it.
SEC_List_S* pem_decodeCertList_withLen(const char* buffer, uint32_t length) {
    if (buffer == nullptr || !lengthAllowed("pem_decodeCertList_withLen", length)) {
        return nullptr;
    }
    const char* text = PEM_bufStrCheckAndAlloc(buffer, length);
    if (text == nullptr) {
        return nullptr;
    }
    SEC_List_S* list = pem_decodeCertList(text);
    releaseCopy(text, buffer, length);
    return list;
}

X509_CRL_S* pem_decodeCRL_withLen(const char* buffer, uint32_t length, const char* password, uint32_t passwordLength) {
    if (buffer == nullptr || !lengthAllowed("pem_decodeCRL_withLen", length)) {
        return nullptr;
    }
    const char* text = PEM_bufStrCheckAndAlloc(buffer, length);
    if (text == nullptr) {
        return nullptr;
    }
    // The cast relies on the object type passed here, since that row's decoder returns an
    // X509_CRL_S.
    auto* crl = static_cast<X509_CRL_S*>(PEM_decode(text, PEM_OBJTYPE_X509_CRL, password, passwordLength));
    releaseCopy(text, buffer, length);
    return crl;
}

void* pem_decodeWithLen(const char* buffer, uint32_t length, uint32_t objType, const char* password,
                        uint32_t passwordLength) {
    if (buffer == nullptr || !lengthAllowed("pem_decodeWithLen", length)) {
        return nullptr;
    }
    const char* text = PEM_bufStrCheckAndAlloc(buffer, length);
    if (text == nullptr) {
        return nullptr;
    }
    // objType is not checked before this point; PEM_decode reports an invalid one, and the copy is
    // still released below.
    void* obj = PEM_decode(text, objType, password, passwordLength);
    releaseCopy(text, buffer, length);
    return obj;
}

// Returns 1 and the start of the BEGIN marker, or 0 with *position untouched. The marker ends with
// the label, so the closing dashes are not compared here; pem_decodeCertList leaves that to
// PEM_decode.
int PEM_findObjectPos(const char* text, const char** position, uint32_t objType) {
    if (text == nullptr || position == nullptr || objType >= kTypeCount) {
        return 0;
    }
    // Room for the 11 characters of the marker, up to 100 of the label and the terminator. The
    // last byte is set by hand because strncpy writes no NUL when a label fills its 100
    // characters.
    char marker[kBeginLength + 101];
    std::memcpy(marker, kBegin, kBeginLength);
    std::strncpy(marker + kBeginLength, g_stObjTypeTable[objType].label, 100);
    marker[sizeof(marker) - 1] = '\0';
    const char* at = std::strstr(text, marker);
    if (at == nullptr) {
        return 0;
    }
    *position = at;
    return 1;
}

// Looks at the first BEGIN line and returns the index of the row whose label follows it. Text
// without such a line gives PEM_OBJTYPE_UNKNOWN silently, while a null text or an unfamiliar label
// is reported.
uint32_t Check_PEMobjtype(const char* text) {
    if (text == nullptr) {
        report(__LINE__, kInvalidObjectType);
        return PEM_OBJTYPE_UNKNOWN;
    }
    const char* at = std::strstr(text, kBegin);
    if (at == nullptr) {
        return PEM_OBJTYPE_UNKNOWN;
    }
    at += kBeginLength;
    if (std::strncmp(at, kUser, kUserLength) == 0) {
        at += kUserLength;
    }
    for (uint32_t type = 0; type < kTypeCount; ++type) {
        const char* label = g_stObjTypeTable[type].label;
        // Compares beginnings only, and the first matching row wins. No label in the table is the
        // start of another, so the row order does not affect the result; a new label should keep
        // that property.
        if (std::strncmp(at, label, std::strlen(label)) == 0) {
            return type;
        }
    }
    report(__LINE__, kInvalidObjectType);
    return PEM_OBJTYPE_UNKNOWN;
}

// Gives a terminated text for a buffer with a length. The result is either the buffer itself or a
// new copy, so the caller must compare pointers before freeing, as releaseCopy does.
const char* PEM_bufStrCheckAndAlloc(const char* buffer, uint32_t length) {
    if (buffer == nullptr || length == 0) {
        return nullptr;
    }
    // Tests the last byte alone: five bytes "abcd" plus NUL are used in place, while four bytes
    // "abcd" are copied into five. A NUL further in ends the text earlier for the string
    // functions.
    if (buffer[length - 1] == '\0') {
        return buffer;
    }
    char* copy = nullptr;
    if (tamsec_malloc(reinterpret_cast<void**>(&copy), static_cast<size_t>(length) + 1) != 0 || copy == nullptr) {
        sec_pki_movra_error_push();
        return nullptr;
    }
    std::memcpy(copy, buffer, length);
    copy[length] = '\0';
    return copy;
}

uint32_t TAMSEC_setPemMaxSize(uint32_t size) {
    // A size above the maximum is refused and the current limit stays in force.
    if (size > PEM_LARGEST_MAX_SIZE) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                "TAMSEC_setPemMaxSize : Maximum size input for PEM buffer is 0x%02x, limit is 0x%02x",
                g_tamsecPemSize.load(std::memory_order_relaxed), PEM_LARGEST_MAX_SIZE);
        return 0xFFFFFFFFU;
    }
    // The default is also the lower bound: 0 or any smaller size sets the default, so the limit
    // can be raised but not pushed below it.
    uint32_t value = size <= PEM_DEFAULT_MAX_SIZE ? PEM_DEFAULT_MAX_SIZE : size;
    g_tamsecPemSize.store(value, std::memory_order_relaxed);
    SEC_log(SEC_LOG_INFO, __FILE__, __LINE__, "TAMSEC_setPemMaxSize : Maximum size set for PEM buffer is 0x%02x",
            value);
    return 0;
}

uint32_t TAMSEC_getPemMaxSize(void) { return g_tamsecPemSize.load(std::memory_order_relaxed); }

}  // extern "C"
