// KASUMI (3GPP TS 35.202), encryption only: the eight-round Feistel cipher with the FL, FO and FI functions and
// the S7 and S9 boxes of the standard.
#include <cstring>

#include "engine_internal.h"

using namespace tamsec_engine;

namespace {

// Encrypts single 8-byte blocks under a 16-byte key. Setting the key expands it into eight sets of
// round subkeys held in the object; encryption then runs eight rounds built from fl and fo, where
// fo calls fi three times and fi looks up the two boxes below. Nothing but the subkeys is carried
// from block to block, so chaining is the caller's work. Construct first, then set the key, then
// encrypt.
const uint16_t kS7[128] = {54,  50,  62,  56,  22,  34,  94,  96,  38,  6,  63,  93,  2,   18, 123, 33,  55, 113, 39,
                           114, 21,  67,  65,  12,  47,  73,  46,  27,  25, 111, 124, 81,  53, 9,   121, 79, 52,  60,
                           58,  48,  101, 127, 40,  120, 104, 70,  71,  43, 20,  122, 72,  61, 23,  109, 13, 100, 77,
                           1,   16,  7,   82,  10,  105, 98,  117, 116, 76, 11,  89,  106, 0,  125, 118, 99, 86,  69,
                           30,  57,  126, 87,  112, 51,  17,  5,   95,  14, 90,  84,  91,  8,  35,  103, 32, 97,  28,
                           66,  102, 31,  26,  45,  75,  4,   85,  92,  37, 74,  80,  49,  68, 29,  115, 44, 64,  107,
                           108, 24,  110, 83,  36,  78,  42,  19,  15,  41, 88,  119, 59,  3};

// Entries are nine bits wide like the index, so fi can use a result as the next index.
const uint16_t kS9[512] = {
    167, 239, 161, 379, 391, 334, 9,   338, 38,  226, 48,  358, 452, 385, 90,  397, 183, 253, 147, 331, 415, 340, 51,
    362, 306, 500, 262, 82,  216, 159, 356, 177, 175, 241, 489, 37,  206, 17,  0,   333, 44,  254, 378, 58,  143, 220,
    81,  400, 95,  3,   315, 245, 54,  235, 218, 405, 472, 264, 172, 494, 371, 290, 399, 76,  165, 197, 395, 121, 257,
    480, 423, 212, 240, 28,  462, 176, 406, 507, 288, 223, 501, 407, 249, 265, 89,  186, 221, 428, 164, 74,  440, 196,
    458, 421, 350, 163, 232, 158, 134, 354, 13,  250, 491, 142, 191, 69,  193, 425, 152, 227, 366, 135, 344, 300, 276,
    242, 437, 320, 113, 278, 11,  243, 87,  317, 36,  93,  496, 27,  487, 446, 482, 41,  68,  156, 457, 131, 326, 403,
    339, 20,  39,  115, 442, 124, 475, 384, 508, 53,  112, 170, 479, 151, 126, 169, 73,  268, 279, 321, 168, 364, 363,
    292, 46,  499, 393, 327, 324, 24,  456, 267, 157, 460, 488, 426, 309, 229, 439, 506, 208, 271, 349, 401, 434, 236,
    16,  209, 359, 52,  56,  120, 199, 277, 465, 416, 252, 287, 246, 6,   83,  305, 420, 345, 153, 502, 65,  61,  244,
    282, 173, 222, 418, 67,  386, 368, 261, 101, 476, 291, 195, 430, 49,  79,  166, 330, 280, 383, 373, 128, 382, 408,
    155, 495, 367, 388, 274, 107, 459, 417, 62,  454, 132, 225, 203, 316, 234, 14,  301, 91,  503, 286, 424, 211, 347,
    307, 140, 374, 35,  103, 125, 427, 19,  214, 453, 146, 498, 314, 444, 230, 256, 329, 198, 285, 50,  116, 78,  410,
    10,  205, 510, 171, 231, 45,  139, 467, 29,  86,  505, 32,  72,  26,  342, 150, 313, 490, 431, 238, 411, 325, 149,
    473, 40,  119, 174, 355, 185, 233, 389, 71,  448, 273, 372, 55,  110, 178, 322, 12,  469, 392, 369, 190, 1,   109,
    375, 137, 181, 88,  75,  308, 260, 484, 98,  272, 370, 275, 412, 111, 336, 318, 4,   504, 492, 259, 304, 77,  337,
    435, 21,  357, 303, 332, 483, 18,  47,  85,  25,  497, 474, 289, 100, 269, 296, 478, 270, 106, 31,  104, 433, 84,
    414, 486, 394, 96,  99,  154, 511, 148, 413, 361, 409, 255, 162, 215, 302, 201, 266, 351, 343, 144, 441, 365, 108,
    298, 251, 34,  182, 509, 138, 210, 335, 133, 311, 352, 328, 141, 396, 346, 123, 319, 450, 281, 429, 228, 443, 481,
    92,  404, 485, 422, 248, 297, 23,  213, 130, 466, 22,  217, 283, 70,  294, 360, 419, 127, 312, 377, 7,   468, 194,
    2,   117, 295, 463, 258, 224, 447, 247, 187, 80,  398, 284, 353, 105, 390, 299, 471, 470, 184, 57,  200, 348, 63,
    204, 188, 33,  451, 97,  30,  310, 219, 94,  160, 129, 493, 64,  179, 263, 102, 189, 207, 114, 402, 438, 477, 387,
    122, 192, 42,  381, 5,   145, 118, 180, 449, 293, 323, 136, 380, 43,  66,  60,  455, 341, 445, 202, 432, 8,   237,
    15,  376, 436, 464, 59,  461};

// C1..C8 of the key schedule.
const uint16_t kC[8] = {0x0123, 0x4567, 0x89AB, 0xCDEF, 0xFEDC, 0xBA98, 0x7654, 0x3210};

// The shift works on a wider int, and the cast drops what passes bit 15: rol16(0x8001, 1) is
// 0x0003.
uint16_t rol16(uint16_t a, unsigned b) { return static_cast<uint16_t>((a << b) | (a >> (16 - b))); }

// Splits the input into unequal parts and mixes them twice through the boxes, the subkey entering
// between the passes. 0x1234 splits into nine = 0x24 and seven = 0x34.
uint16_t fi(uint16_t in, uint16_t subkey) {
    uint16_t nine = in >> 7;
    uint16_t seven = in & 0x7F;
    nine = static_cast<uint16_t>(kS9[nine] ^ seven);
    seven = static_cast<uint16_t>(kS7[seven] ^ (nine & 0x7F));
    // The subkey is cut the other way round, its top seven bits for seven and its low nine for
    // nine: 0xFEDC gives 0x7F and 0xDC.
    seven ^= static_cast<uint16_t>(subkey >> 9);
    nine ^= static_cast<uint16_t>(subkey & 0x1FF);
    nine = static_cast<uint16_t>(kS9[nine] ^ seven);
    seven = static_cast<uint16_t>(kS7[seven] ^ (nine & 0x7F));
    // The parts come out exchanged, seven on top; nine is below 512, so the addition never carries
    // into it.
    return static_cast<uint16_t>((seven << 9) + nine);
}

// A three-step Feistel network on 16-bit halves. The variables take turns instead of being
// swapped, so the order of the statements matters.
uint32_t fo(const tamsecSwKasumiEnc* k, uint32_t in, int n) {
    auto left = static_cast<uint16_t>(in >> 16);
    auto right = static_cast<uint16_t>(in);
    left ^= k->KOi1[n];
    left = fi(left, k->KIi1[n]);
    left ^= right;
    right ^= k->KOi2[n];
    right = fi(right, k->KIi2[n]);
    right ^= left;
    left ^= k->KOi3[n];
    left = fi(left, k->KIi3[n]);
    left ^= right;
    // After an odd number of steps the roles are exchanged, which is why right becomes the upper
    // half.
    return (static_cast<uint32_t>(right) << 16) | left;
}

// The changed r feeds the change of l, so the two steps cannot trade places. With l = 0x8000 and
// KLi1 = 0xFFFF, the rotated a is 0x0001 and flips the lowest bit of r.
uint32_t fl(const tamsecSwKasumiEnc* k, uint32_t in, int n) {
    auto l = static_cast<uint16_t>(in >> 16);
    auto r = static_cast<uint16_t>(in);
    uint16_t a = l & k->KLi1[n];
    r ^= rol16(a, 1);
    uint16_t b = r | k->KLi2[n];
    l ^= rol16(b, 1);
    return (static_cast<uint32_t>(l) << 16) | r;
}

}  // namespace

extern "C" {

void tamsecSwKasumiEnc_ctor(tamsecSwKasumiEnc* self) {
    // Clearing must come first, as it would erase the table pointer and sizes set below.
    std::memset(self, 0, sizeof(*self));
    self->vtbl = &CP_tamsecSwKasumiEncVTABLE;
    self->uiKeyLen = 16;
    self->uiBlkSize = 8;
}

void tamsecSwKasumiEnc_xtor(tamsecSwKasumiEnc* self) {
    // Wipes from KLi1 to the end of the struct; a secret field placed ahead of KLi1 would be
    // missed.
    tamsec_cleanseData(self->KLi1, sizeof(*self) - offsetof(tamsecSwKasumiEnc, KLi1));
}

uint32_t tamsecSwKasumiEnc_blkSize(const tamsecSwKasumiEnc* self) { return self->uiBlkSize; }

int tamsecSwKasumiEnc_setKey(tamsecSwKasumiEnc* self, const uint8_t* key, uint32_t keyLength) {
    if (keyLength != 16) {
        return 0;
    }
    uint16_t k[8], kp[8];
    for (int n = 0; n < 8; ++n) {
        k[n] = static_cast<uint16_t>((key[2 * n] << 8) | key[2 * n + 1]);
        kp[n] = k[n] ^ kC[n];
    }
    // Subkeys come from key words at fixed distances, wrapping at eight: for n = 6, KLi2 uses
    // kp[0] and KOi1 uses k[7].
    for (int n = 0; n < 8; ++n) {
        self->KLi1[n] = rol16(k[n], 1);
        self->KLi2[n] = kp[(n + 2) & 7];
        self->KOi1[n] = rol16(k[(n + 1) & 7], 5);
        self->KOi2[n] = rol16(k[(n + 5) & 7], 8);
        self->KOi3[n] = rol16(k[(n + 6) & 7], 13);
        self->KIi1[n] = kp[(n + 4) & 7];
        self->KIi2[n] = kp[(n + 3) & 7];
        self->KIi3[n] = kp[(n + 7) & 7];
    }
    tamsec_cleanseData(k, sizeof(k));
    tamsec_cleanseData(kp, sizeof(kp));
    return 1;
}

int tamsecSwKasumiEnc_enc(tamsecSwKasumiEnc* self, uint8_t* out, const uint8_t* in, uint32_t count) {
    TAMSEC_ENGINE_ONE_BLOCK(count);
    // Both halves are loaded before anything is stored, so out may be the same buffer as in.
    uint32_t left = loadBe32(in);
    uint32_t right = loadBe32(in + 4);
    // Odd rounds apply FL then FO to the left half, even rounds FO then FL to the right half.
    for (int n = 0; n < 8;) {
        right ^= fo(self, fl(self, left, n), n);
        ++n;
        left ^= fl(self, fo(self, right, n), n);
        ++n;
    }
    // The halves were updated in turn, never swapped; after an even number of rounds each is back
    // in its place.
    storeBe32(out, left);
    storeBe32(out + 4, right);
    return 1;
}

}  // extern "C"
