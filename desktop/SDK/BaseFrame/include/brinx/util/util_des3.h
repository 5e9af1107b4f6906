#pragma once
// des3: single DES (FIPS 46-3) in electronic-code-book mode with zero padding, under a caller's key.
// WARNING: despite the name every block passes through DES once, under one key. DES is not a safe cipher
// for new designs; it is kept for data that already uses it.
#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_str.h"

namespace brinx {

// The static forms keep no state and may run on any thread; an object holds one key's schedule and working
// blocks, used by one thread at a time, and wipes the key and its schedule when destroyed.
class BRINX_API des3 {
public:
    enum Direction : unsigned char { Encrypt = 0, Decrypt = 1 };

    // The key is the first 8 bytes of key, zero-filled to 8. The data is zero-padded to a multiple of 8;
    // out receives that many bytes. decode keeps the padding. Both return true.
    static bool encode(const istr& data, Bytes& out, const istr& key);
    static bool decode(const istr& data, Bytes& out, const istr& key);

    des3();
    ~des3();
    des3(const des3&) = delete;
    des3& operator=(const des3&) = delete;

    // The whole string, block by block, into out.
    void Qor_DES3_Encrypt(unsigned char direction, const istr& data, Bytes& out, const unsigned char* key8);
    // One 8-byte block in place.
    void Qor_DES3_Encrypt(unsigned char direction, unsigned char* block, const unsigned char* key8);
    // The DES function on the input block into the output block (computing the round keys first when asked).
    void Qor_MakeKey(bool withSchedule);
    // The key schedule: sixteen round keys of eight six-bit values.
    void Qor_Pro_Key();

private:
    unsigned char key_[8];
    unsigned char input_[8];
    unsigned char output_[8];
    unsigned char subKeys_[16][8];
    unsigned char expanded_[8];
    unsigned char bits_[64];
    unsigned char direction_;
    unsigned int left_;
    unsigned int right_;
};

}  // namespace brinx
