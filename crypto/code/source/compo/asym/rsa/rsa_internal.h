#pragma once
// RSA inside the library: the word-array key records the operations compute on, their byte encodings, the
// padding schemes and the operation objects the public-key front ends build per call.
#include <cstdint>
#include <vector>

#include "sec_bigint.h"
#include "sec_cid.h"
#include "sec_log.h"
#include "sec_pkey.h"
#include "sec_rsa.h"

#define TAMSEC_PK_LOG(level, ...) SEC_log((level), __FILE__, __LINE__, __VA_ARGS__)

namespace tamsec_rsa {

constexpr uint32_t kDigits = TAMSEC_BN_MAX_DIGITS;
constexpr uint32_t kMaxModulusBits = 4096;

// Result codes used across the RSA code.
constexpr uint32_t kErrInvalidArg = 0x73010021U;
constexpr uint32_t kErrInvalidAlg = 0x73010020U;
constexpr uint32_t kErrKeyLength = 0x7301002CU;
constexpr uint32_t kErrKeyGen = 0x7301003AU;
constexpr uint32_t kErrMemory = 0x73010048U;
constexpr uint32_t kErrDataLength = 0x73010025U;
constexpr uint32_t kErrMode = 0x73010032U;
constexpr uint32_t kErrPssHash = 0x73010059U;
constexpr uint32_t kErrPssSalt = 0x7301005AU;
constexpr uint32_t kErrInvalidKey = 0x73020001U;
constexpr uint32_t kErrUndefinedOp = 0x73020002U;
constexpr uint32_t kErrPadding = 0x73020003U;
constexpr uint32_t kErrContext = 0x73020004U;
constexpr uint32_t kErrLargeData = 0x73020006U;
constexpr uint32_t kErrModulusInput = 0x7302000EU;

using Num = uint32_t[kDigits];

// Wiped on destruction: the records hold secrets.
struct PubKey {
    uint64_t bits = 0;
    Num n = {};
    Num e = {};
};

struct PrvKey {
    uint64_t bits = 0;
    Num n = {}, e = {}, d = {}, p = {}, q = {}, dP = {}, dQ = {}, qInv = {};
    ~PrvKey();
};

// Byte buffer that wipes itself.
struct SecretBytes {
    std::vector<uint8_t> b;
    SecretBytes() = default;
    explicit SecretBytes(size_t n) : b(n, 0) {}
    ~SecretBytes();
    void wipe();
};

// Reads an encoding's numbers with bounds checks: false when the encoding is short or malformed.
bool decodePub(PubKey* key, const uint8_t* enc, uint32_t length);
bool decodePrv(PrvKey* key, const uint8_t* enc, uint32_t length);
// Blob pieces: a 16-bit big-endian value; a number as a 16-bit length and 4 x (significant words) bytes; a
// SEC_BIGINT_S as its length and bytes (false when longer than maxLength).
void putU16(std::vector<uint8_t>* out, uint32_t v);
void putNum(std::vector<uint8_t>* out, const uint32_t* words);
bool putBigInt(std::vector<uint8_t>* out, const SEC_BIGINT_S& n, uint32_t maxLength);

// Encodings with every number 4 x (significant words) bytes long.
void encodePub(const PubKey& key, std::vector<uint8_t>* out);
void encodePrv(const PrvKey& key, SecretBytes* out);

// Modulus bytes k = (bits + 7) / 8.
inline uint32_t modBytes(uint64_t bits) {
    return static_cast<uint32_t>((bits + 7) / 8);
}

// The raw operations: false on failure.
bool pubCrypt(const uint32_t* in, uint32_t* out, const PubKey& key);
bool prvCrypt(const uint32_t* in, uint32_t* out, const PrvKey& key);

// Padding schemes of encryption and raw signing.
enum class Pad { Type1, Type2, Type2Ssl, None };
// Builds the k-byte block of data in block: 0 or an error code.
uint32_t padEncode(Pad pad, uint8_t* block, uint32_t k, const uint8_t* data, uint32_t m, const uint32_t* modulus);
// Recovers the message from the k-byte block: true and [*start, *start + *length), else false.
bool padDecode(Pad pad, const uint8_t* block, uint32_t k, uint32_t* start, uint32_t* length);

// MGF1 of seed XORed into out with the hash CID: 0, or an error code.
uint32_t mgf1Xor(uint32_t hashCid, uint8_t* out, uint32_t outLength, const uint8_t* seed, uint32_t seedLength);

// The internal hash ids of the signature objects (1 SHA-1 ... 8 SM3) and their CIDs.
uint32_t hashIdOf(uint32_t hashCid);
uint32_t hashCidOf(uint32_t hashId);

// An encryption or decryption of one call: key set from an encoding, then one run into out (room k bytes).
class Crypter {
public:
    virtual ~Crypter() = default;
    // 1 accepted, 0 refused.
    virtual int setKey(const uint8_t* enc, uint32_t length) = 0;
    // 0 and the result in out/outLength, or the status.
    virtual uint32_t run(const uint8_t* in, uint32_t length, SecretBytes* out) = 0;
};

// Encryption direction: public (pubEnc) or private (privEnc) key; decryption: private (privDec) or public.
Crypter* newPubEnc(Pad pad);
Crypter* newPrivEnc(Pad pad);
Crypter* newPrivDec(Pad pad);
Crypter* newPubDec(Pad pad);
Crypter* newOaepEnc(uint32_t hashCid);
Crypter* newOaepDec(uint32_t hashCid);

// Signature generator and verifier over a digest (or the data itself for CID_MD5_SHA1).
class Signer {
public:
    virtual ~Signer() = default;
    virtual int setKey(const uint8_t* enc, uint32_t length) = 0;
    virtual void setSalt(const uint8_t* salt, uint32_t length) = 0;
    virtual uint32_t sign(const uint8_t* digest, uint32_t length, SecretBytes* sig) = 0;
};
class Verifier {
public:
    virtual ~Verifier() = default;
    virtual int setKey(const uint8_t* enc, uint32_t length) = 0;
    virtual void setSaltLen(int32_t saltLength) = 0;
    // 1 valid, 0 invalid.
    virtual int verify(const uint8_t* sig, uint32_t sigLength, const uint8_t* digest, uint32_t length) = 0;
};
Signer* newSigner(bool pss, uint32_t hashCid);
Verifier* newVerifier(bool pss, uint32_t hashCid);

// Random bytes for the RSA code: 0, or the generator's code.
uint32_t randomBytes(uint8_t* out, uint32_t length);

// The prime search of key generation; with a timer it calls the callback whenever the interval has run out.
class PrimeSearch {
public:
    PrimeSearch() = default;
    PrimeSearch(CRYPT_GENKEY_CB callback, void* appData, tamsecTimer* timer)
        : callback_(callback), appData_(appData), timer_(timer) {}
    // A probable prime a with b <= a <= c and a = 1 (mod d), k digits: 1 found, 0 failed.
    int generatePrime(uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d, uint32_t k,
                      uint32_t bits);

private:
    CRYPT_GENKEY_CB callback_ = nullptr;
    void* appData_ = nullptr;
    tamsecTimer* timer_ = nullptr;
};

// A new key pair as the public and private encodings: 0, 0x7301003A bits 0, 0x7301002C size or equal primes,
// 1 generation failed.
uint32_t generateKeyPair(uint32_t bits, const uint8_t* exponent, uint32_t exponentLength, PrimeSearch* search,
                         std::vector<uint8_t>* pubEnc, SecretBytes* prvEnc);

// Fills an empty holder with a blob of the key type from the part encodings (public for type 1, private for 2, both
// as a pair for 3): 0, 0x73020001 for another type or a pair above 65,535 bytes, 0x73010048 (logged as who).
uint32_t fillHolder(tamsecAsymKey* holder, uint32_t type, const std::vector<uint8_t>& pub,
                    const std::vector<uint8_t>& prv, const char* who);

// The key codec: the SEC_PKEY_S into a blob of its key type, and a generated pair blob into a key record.
uint32_t codecEncode(tamsecAsymKey* holder, const SEC_PKEY_S* key);
uint32_t codecDecode(SEC_PKEY_S* key, const tamsecAsymKey* holder);

}  // namespace tamsec_rsa
