// Single DES with the standard tables of FIPS 46-3; bit positions count from 1 at the most significant bit.
#include "brinx/util/util_des3.h"

#include <cstring>
#include <vector>

namespace brinx {

namespace {

// Permutation tables read as "output bit i comes from input bit table[i]", counted from 1. The
// first entry 58 takes the second-highest bit of the last byte, since 57 / 8 is 7 and 57 % 8 is 1.
const unsigned char kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                               62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                               57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                               61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of kIP: input bit 1 lands at position 40 there (kIP[39] is 1), and kFP[0] is 40,
// which brings it back to the front.
const unsigned char kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                               38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                               36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                               34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens a 32-bit half to eight groups of six by sharing edge bits: the first group takes 32, 1 to
// 4 and 5, the second 4 to 9, so neighbouring groups overlap by two bits.
const unsigned char kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                              12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                              22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Picks 56 of the 64 key bits. Multiples of 8 do not occur, so the lowest bit of each key byte has
// no influence on the result.
const unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Cumulative left rotations of the key halves before each round.
const unsigned char kRotations[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};
// Each box holds four rows of sixteen values from 0 to 15, stored one after another and addressed
// as row * 16 + column.
const unsigned char kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7, 0,  15, 7,  4,  14, 2,  13, 1,  10, 6, 12, 11,
     9,  5,  3,  8, 4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9, 7, 3,  10, 5,  0,  15, 12, 8,  2,  4,  9, 1,  7,
     5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10,
     6,  9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1,  5,  8, 12, 6,  9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,
     11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,  6,  10, 2,  8, 5,  14,
     12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,  1,  10, 13, 0,  6,  9, 8,  7,
     4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15, 0,  3,  4,  7, 2,  12,
     1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7, 13, 15, 1,  3,  14, 5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,
     9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,  13, 1,  5,  0, 15, 10,
     3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5, 6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2, 13,
     6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12, 9,  5,  6,  1, 13, 14,
     0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,  4,  3,  2,  12, 9,  5, 15, 10,
     11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8, 13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,  1,  10, 14, 3, 5,  12,
     2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7, 14, 10, 15, 6,  8,  0,  5,  9,  2,  6,  11, 13, 8,  1,  4, 10, 7,
     9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,  7,  4,  12, 5, 6,  11,
     0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8, 13,
     15, 12, 9,  0,  3,  5,  6,  11}};

// The bit at 1-based position pos (most significant first) of a big-endian byte string.
inline unsigned bitOf(const unsigned char* bytes, unsigned pos) { return (bytes[(pos - 1) / 8] >> (7 - (pos - 1) % 8)) & 1u; }

// Same counting as bitOf, but on a 32-bit word: position 1 shifts by 31 and position 32 by 0.
// Position 0 would shift by the full width, which is undefined.
inline unsigned bit32(unsigned int v, unsigned pos) { return (v >> (32 - pos)) & 1u; }

}  // namespace

des3::des3() {
    std::memset(key_, 0, sizeof key_);
    std::memset(input_, 0, sizeof input_);
    std::memset(output_, 0, sizeof output_);
    std::memset(subKeys_, 0, sizeof subKeys_);
    std::memset(expanded_, 0, sizeof expanded_);
    std::memset(bits_, 0, sizeof bits_);
    direction_ = 0;
    left_ = 0;
    right_ = 0;
}

// The wipe goes through volatile pointers because a compiler may drop ordinary writes to an object
// that is about to end.
des3::~des3() {
    // The key and its schedule do not outlive the operation.
    volatile unsigned char* k = key_;
    for (size_t i = 0; i < sizeof key_; ++i) k[i] = 0;
    volatile unsigned char* s = &subKeys_[0][0];
    for (size_t i = 0; i < sizeof subKeys_; ++i) s[i] = 0;
}

// Derives the sixteen round keys from key_, each stored as eight groups of six bits to match the
// groups of the expanded half. It uses bits_ as scratch space, so it must finish before
// Qor_MakeKey fills that array with the permuted block.
void des3::Qor_Pro_Key() {
    // PC-1 into bits_[0..55]: C is 0..27, D is 28..55.
    for (unsigned i = 0; i < 56; ++i) bits_[i] = static_cast<unsigned char>(bitOf(key_, kPC1[i]));
    for (unsigned round = 0; round < 16; ++round) {
        unsigned char cd[56];
        const unsigned r = kRotations[round];
        for (unsigned i = 0; i < 28; ++i) {
            // The rotations are cumulative, so each round starts again from the unchanged PC-1
            // result in bits_. The two halves turn separately within 28 positions; the last
            // rotation of 28 is a full turn and equals none.
            cd[i] = bits_[(i + r) % 28];
            cd[28 + i] = bits_[28 + (i + r) % 28];
        }
        for (unsigned g = 0; g < 8; ++g) {
            unsigned v = 0;
            // kPC2 counts from 1 over the joined halves, hence the -1. Six bits are shifted in,
            // the first ending up highest, so v stays below 64.
            for (unsigned b = 0; b < 6; ++b) v = (v << 1) | cd[kPC2[g * 6 + b] - 1];
            subKeys_[round][g] = static_cast<unsigned char>(v);
        }
    }
}

// Runs the cipher on input_ and leaves the result in output_; despite the name, making the keys is
// only the optional first step. With false it uses subKeys_ as they stand, so a schedule for the
// current key must already be there.
void des3::Qor_MakeKey(bool withSchedule) {
    if (withSchedule) Qor_Pro_Key();
    // Initial permutation.
    for (unsigned i = 0; i < 64; ++i) bits_[i] = static_cast<unsigned char>(bitOf(input_, kIP[i]));
    left_ = 0;
    right_ = 0;
    // Shifting 32 bits into each half puts the first one at the top, which is the order bit32
    // expects.
    for (unsigned i = 0; i < 32; ++i) {
        left_ = (left_ << 1) | bits_[i];
        right_ = (right_ << 1) | bits_[32 + i];
    }
    for (unsigned round = 0; round < 16; ++round) {
        // Decryption is the same network with the round keys in reverse: direction 0 starts with
        // subKeys_[0], any other value with subKeys_[15].
        const unsigned char* k = subKeys_[direction_ == 0 ? round : 15 - round];
        unsigned int sOut = 0;
        for (unsigned g = 0; g < 8; ++g) {
            unsigned v = 0;
            for (unsigned b = 0; b < 6; ++b) v = (v << 1) | bit32(right_, kE[g * 6 + b]);
            expanded_[g] = static_cast<unsigned char>(v ^ k[g]);
            const unsigned e = expanded_[g];
            // The outer two bits choose the row and the inner four the column. For e = 27 (011011)
            // the row is 1 and the column 13, so the first box gives kS[0][29] = 5.
            const unsigned row = ((e >> 4) & 2u) | (e & 1u);
            const unsigned col = (e >> 1) & 15u;
            // Eight boxes with four bits each fill sOut exactly, the first box in the highest
            // bits.
            sOut = (sOut << 4) | kS[g][row * 16 + col];
        }
        unsigned int f = 0;
        for (unsigned i = 0; i < 32; ++i) f = (f << 1) | bit32(sOut, kP[i]);
        // The new right half needs the old left one, so it is computed before left_ is
        // overwritten.
        const unsigned int next = left_ ^ f;
        left_ = right_;
        right_ = next;
    }
    // The halves are swapped once more before the final permutation: R16 L16.
    unsigned char pre[8];
    // Splits the halves into bytes, highest first, so that bitOf can read them with the same
    // numbering as the input. The right half goes first; without this swap, running the reversed
    // keys would not restore the block.
    for (unsigned i = 0; i < 4; ++i) {
        pre[i] = static_cast<unsigned char>(right_ >> (24 - 8 * i));
        pre[4 + i] = static_cast<unsigned char>(left_ >> (24 - 8 * i));
    }
    // The loop below only sets bits and never clears them, so leftovers of an earlier block must
    // go first.
    std::memset(output_, 0, sizeof output_);
    for (unsigned i = 0; i < 64; ++i)
        if (bitOf(pre, kFP[i])) output_[i / 8] = static_cast<unsigned char>(output_[i / 8] | (0x80u >> (i % 8)));
}

// Handles one block of 8 bytes in place with a single DES pass. Exactly 8 bytes are read from both
// block and key8, so shorter buffers must be filled up by the caller. Direction, key and schedule
// are set anew on each call, so nothing carries over from the last one.
void des3::Qor_DES3_Encrypt(unsigned char direction, unsigned char* block, const unsigned char* key8) {
    direction_ = direction;
    std::memcpy(key_, key8, 8);
    std::memcpy(input_, block, 8);
    Qor_MakeKey(true);
    std::memcpy(block, output_, 8);
}

// Works on a padded copy of data and fills out only once all blocks are done. The unpadded length
// is not recorded: 13 bytes become 16, and decoding gives 16 back with three zeros at the end, so
// a caller who needs the exact length must keep it elsewhere.
void des3::Qor_DES3_Encrypt(unsigned char direction, const istr& data, Bytes& out, const unsigned char* key8) {
    // Zero padding up to whole blocks.
    std::vector<unsigned char> buf(data.data(), data.data() + data.size());
    // Rounds up to a multiple of 8: 13 gives 20 / 8 * 8 = 16, 16 stays 16 and 0 stays 0, in which
    // case the loop doesn't run.
    const size_t n = (buf.size() + 7) / 8 * 8;
    buf.resize(n, 0);
    // Electronic code book: every block on its own, with a fresh state and the same key.
    for (size_t i = 0; i < n; i += 8) {
        des3 block;
        block.Qor_DES3_Encrypt(direction, buf.data() + i, key8);
    }
    out.resize(n);
    out.size(0);
    // Skipped for empty input, where the vector's data pointer may be null.
    if (n > 0) out.copy(0, buf.data(), n);
    out.size(n);
}

namespace {
// Fits the key to 8 bytes before the work starts: a shorter one is filled up with zeros and a
// longer one is cut, so keys that agree in their first 8 bytes give the same result. There is no
// failure path; the return value is true for data of any length.
bool run(unsigned char direction, const istr& data, Bytes& out, const istr& key) {
    unsigned char key8[8] = {0};
    const size_t k = key.size() < 8 ? key.size() : 8;
    if (k > 0) std::memcpy(key8, key.data(), k);
    des3 d;
    d.Qor_DES3_Encrypt(direction, data, out, key8);
    return true;
}
}  // namespace

bool des3::encode(const istr& data, Bytes& out, const istr& key) { return run(Encrypt, data, out, key); }
// Input whose length isn't a multiple of 8 is zero-padded here too before it is decrypted, and is
// not reported as an error.
bool des3::decode(const istr& data, Bytes& out, const istr& key) { return run(Decrypt, data, out, key); }

}  // namespace brinx
