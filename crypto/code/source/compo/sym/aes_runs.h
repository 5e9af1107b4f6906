#pragma once
// AES over runs of blocks in three forms: the portable one over OpenSSL's one-block routines, the processor's AES
// instructions (four to eight blocks in flight) and, where the processor has them, the 256-bit forms of those
// instructions (two blocks per instruction, sixteen in flight). A key schedule is laid out for the form that made
// it; the portable form is the reference the others must agree with.
#include <cstddef>
#include <cstdint>

#include "../cpu/cpu_caps.h"
#include "sec_engine.h"

namespace tamsec_aes {

enum class Isa { Portable, AesNi, Vaes };

// The best form a processor with these capabilities runs.
Isa bestFor(const tamsec_cpu::Caps& caps);
// The best form of this processor, decided once.
Isa best();
// Whether this processor runs the form.
bool available(Isa isa);

// 16, 24 or 32 key bytes (the caller has checked the length).
void setEncryptKey(Isa isa, tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length);
void setDecryptKey(Isa isa, tamsec_AES_KEY* ks, const uint8_t* key, uint32_t length);

// ECB over blocks blocks; in and out are the same or apart.
void encryptBlocks(Isa isa, const tamsec_AES_KEY* ks, uint8_t* out, const uint8_t* in, size_t blocks);
void decryptBlocks(Isa isa, const tamsec_AES_KEY* ks, uint8_t* out, const uint8_t* in, size_t blocks);

// Counter mode: counter is a 128-bit big-endian count, advanced past the blocks. The Ctr32 form counts in the last
// 32 bits only (GCM's count, wrapping within them) and leaves ivec as it is.
void ctr(Isa isa, const tamsec_AES_KEY* ks, uint8_t* counter, uint8_t* out, const uint8_t* in, size_t blocks);
void ctr32(Isa isa, const tamsec_AES_KEY* ks, const uint8_t* ivec, uint8_t* out, const uint8_t* in, size_t blocks);

// CBC with the 16-byte chaining value, replaced by the last ciphertext block; in and out are the same or apart.
void cbcEncrypt(Isa isa, const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks);
void cbcDecrypt(Isa isa, const tamsec_AES_KEY* ks, uint8_t* chain, uint8_t* out, const uint8_t* in, size_t blocks);

}  // namespace tamsec_aes
