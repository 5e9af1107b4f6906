#pragma once
// GCM (NIST SP 800-38D) on the processor's carry-less multiply and AES instructions, for the GCM mode objects
// where the processor has them (OpenSSL's GCM128 core serves the others and is the reference this one must agree
// with). The calls and their results are those of the GCM128 core: 0, -1 for a message or AAD too long (or a tag
// that does not match), -2 for AAD after data.
#include <cstddef>
#include <cstdint>

namespace tamsec_gcm {

// The block cipher under the mode: one block, and a run of counter blocks (the last 32 bits of ivec counting, ivec
// left as it is) XORed with in into out.
struct Cipher {
    const void* key;
    void (*block)(const void* key, const uint8_t* in, uint8_t* out);
    void (*ctr32)(const void* key, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks);
};

// The state of one key and the message under way (heap records: read and written without alignment). The hash-key
// powers H^1 .. H^8 are held bit-reflected (the block's bytes reversed) and pre-multiplied by x^-1, the form the
// carry-less products want; the GHASH accumulator in the block's own byte order.
struct State {
    uint8_t powers[8][16];
    uint8_t widePowers[4][32];  // H^8 H^7, H^6 H^5, H^4 H^3, H^2 H^1: one pair per 256-bit register
    uint8_t wideFolds[4][32];   // the same pairs, each power's two words XORed together (Karatsuba's middle factor)
    uint8_t xi[16];             // the GHASH accumulator
    uint8_t counter[16];  // the next counter block, big-endian
    uint8_t ek0[16];      // E(J0), for the tag
    uint8_t eki[16];      // the key stream of a started block
    uint64_t aadLength;
    uint64_t textLength;
    uint32_t aadResidue;   // AAD bytes of a started block
    uint32_t textResidue;  // text bytes of a started block
    uint32_t wide;         // 1: the 256-bit multiply
    Cipher cipher;
};

// Whether this processor runs the core (AES and carry-less multiply instructions).
bool available();

// Keys the state with the cipher; wide chooses the 256-bit multiply (where wideAvailable()).
void init(State* s, const Cipher& cipher, bool wide);
void setIv(State* s, const uint8_t* iv, size_t length);
int aad(State* s, const uint8_t* data, size_t length);
int encrypt(State* s, const uint8_t* in, uint8_t* out, size_t length);
int decrypt(State* s, const uint8_t* in, uint8_t* out, size_t length);
// Completes the tag and compares its first length bytes with tag in constant time: 0 when they match.
int finish(State* s, const uint8_t* tag, size_t length);
// Completes the tag and writes its first min(length, 16) bytes.
void tag(State* s, uint8_t* out, size_t length);

// Whether the 256-bit multiply runs here.
bool wideAvailable();

}  // namespace tamsec_gcm
