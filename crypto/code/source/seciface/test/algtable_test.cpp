// The symmetric algorithm table and the identifier queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_engine.h"
#include "sec_log.h"
#include "sec_rand.h"

namespace {

// Looks up every listed id three times, with each padding value in the upper half, and expects the
// same row. A key length of 0, as for RC4, SCB2, RC2 and Blowfish, means the table gives no length
// for that id.
TEST(AlgTable, SizesOfEverySymmetricId) {
    struct Case {
        uint32_t id, block, key, iv, mode;
    } cases[] = {
        {CID_RC4, 1, 0, 0, 0},             {CID_DES_ECB, 8, 8, 0, 1},         {CID_DES_CBC, 8, 8, 8, 2},
        {CID_DES_OFB, 8, 8, 8, 4},         {CID_DES_CFB, 8, 8, 8, 3},         {CID_SCB2_128_ECB, 16, 0, 0, 5},
        {CID_SCB2_256_CBC, 16, 0, 16, 5},  {CID_DES_EDE_CBC, 8, 16, 8, 2},    {CID_DES_EDE3_CBC, 8, 24, 8, 2},
        {CID_DES_EDE3_CFB, 8, 24, 8, 3},   {CID_AES128_ECB, 16, 16, 0, 1},    {CID_AES128_CBC, 16, 16, 16, 2},
        {CID_AES192_OFB, 16, 24, 16, 4},   {CID_AES256_CFB, 16, 32, 16, 3},   {CID_KASUMI_CBC, 8, 16, 8, 2},
        {CID_RC2_ECB, 8, 0, 0, 1},         {CID_RC2_CBC, 8, 0, 8, 2},         {CID_RC2_OFB, 8, 0, 8, 4},
        {CID_RC2_CFB, 8, 0, 8, 3},         {CID_AES128_GCM, 16, 16, 12, 6},   {CID_AES256_GCM, 16, 32, 12, 6},
        {CID_AES192_CTR, 16, 24, 16, 7},   {CID_BF_ECB, 8, 0, 0, 1},          {CID_BF_CBC, 8, 0, 8, 2},
        {CID_BF_CFB, 8, 0, 8, 3},          {CID_BF_OFB, 8, 0, 8, 4},          {CID_AES128_CCM, 16, 16, 12, 8},
        {CID_AES256_CCM, 16, 32, 12, 8},
    };
    for (const Case& c : cases) {
        // The padding choice occupies the bits above the low 16, so the lookups have to drop it
        // first. For example 19 | 0x10000 is 0x10013 and still has to report the 16-byte block of
        // AES-128-CBC.
        for (uint32_t padding : {0u, 0x10000u, 0x20000u}) {
            SCOPED_TRACE(std::to_string(c.id) + "+" + std::to_string(padding));
            uint32_t alg = c.id | padding;
            EXPECT_EQ(CRYPT_SYM_blockSize(alg), c.block);
            EXPECT_EQ(CRYPT_SYM_keyLen(alg), c.key);
            EXPECT_EQ(CRYPT_SYM_ivLen(alg), c.iv);
            EXPECT_EQ(CRYPT_SYM_mode(alg), c.mode);
            EXPECT_EQ(CRYPT_isValidAlgId(alg, CRYPT_ALG_KIND_SYM), 1u);
        }
    }
    // Unknown ids give 0 for the three lengths but 5 for the mode. SCB2 rows report mode 5 too, so
    // the mode alone does not tell whether an id exists. 0x10022 is 34 with padding bits.
    for (uint32_t bad : {0u, 34u, 282u, 287u, 298u, 305u, 306u, 314u, 0x10022u}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CRYPT_SYM_blockSize(bad), 0u);
        EXPECT_EQ(CRYPT_SYM_ivLen(bad), 0u);
        EXPECT_EQ(CRYPT_SYM_keyLen(bad), 0u);
        EXPECT_EQ(CRYPT_SYM_mode(bad), 5u);
        EXPECT_EQ(CRYPT_isValidAlgId(bad, CRYPT_ALG_KIND_SYM), 0u);
    }
}

// Ids with gaps between them map onto a dense table: 1 to 33 keep their number, 283 to 286 lose
// 249, 299 to 304 lose 261, 307 to 313 lose 263. So 286 gives 37 and 299 gives 38. Index 0 stands
// for no row. The padding half is not removed here, which is why 0x10013 gives 0 although 19 is a
// valid id.
TEST(AlgTable, TableIndexes) {
    struct Case {
        uint32_t cid, index;
    } cases[] = {{0, 0},    {1, 1},    {33, 33},  {34, 0},   {283, 34}, {286, 37}, {287, 0},
                 {299, 38}, {304, 43}, {305, 0},  {307, 44}, {313, 50}, {314, 0},  {0x10013, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(tamsec_algid_to_g_aAlgTable_idx(c.cid), c.index) << c.cid;
    }
}

std::vector<std::string> g_lines;
// Copies the text into a string, so the line can still be compared after the logging call has
// returned.
int keep(uint32_t, const char*, uint32_t, const char* text) {
    g_lines.push_back(text);
    return 0;
}

TEST(AlgTable, PaddingTypesAndValidity) {
    SEC_setLogCallback(keep);
    g_lines.clear();
    EXPECT_EQ(CRYPT_SYM_padType(0x10013), 1u);
    EXPECT_EQ(CRYPT_SYM_padType(0x20013), 2u);
    EXPECT_EQ(CRYPT_SYM_padType(19), 0u);
    // The three defined paddings, 0 to 2, log nothing, so every line collected after this point
    // comes from a refused query.
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(CRYPT_SYM_padType(0x30013), 0x73020003u);
    // GCM and CCM ids are known to the size queries but have no padding type, so they get the same
    // code as the unknown id 40.
    EXPECT_EQ(CRYPT_SYM_padType(CID_AES128_GCM), 0x73010020u);
    EXPECT_EQ(CRYPT_SYM_padType(CID_AES256_CCM), 0x73010020u);
    EXPECT_EQ(CRYPT_SYM_padType(40), 0x73010020u);
    // A key length of 0 comes with a log line, even for the known id RC4.
    EXPECT_EQ(CRYPT_SYM_keyLen(CID_RC4), 0u);
    // The callback is global and is removed before the comparison, so that later tests do not add
    // to the list.
    SEC_setLogCallback(nullptr);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"CRYPT_SYM_padType: UNDEFINED_PADDING\n",
                                                 "CRYPT_SYM_padType: Invalid Algorithm id\n",
                                                 "CRYPT_SYM_padType: Invalid Algorithm id\n",
                                                 "CRYPT_SYM_padType: Invalid Algorithm id\n",
                                                 "CRYPT_SYM_keyLen: Invalid Algorithm id\n"}));

    // The result is 0 for the GCM, CTR and SCB2 ids. The unknown 12345 gets 1 just like
    // AES-128-CBC, so 1 is no proof that an id exists.
    EXPECT_EQ(CRYPT_checkValidalgo(CID_AES128_GCM), 0u);
    EXPECT_EQ(CRYPT_checkValidalgo(CID_AES256_CTR), 0u);
    EXPECT_EQ(CRYPT_checkValidalgo(CID_SCB2_128_CBC), 0u);
    EXPECT_EQ(CRYPT_checkValidalgo(CID_AES128_CBC), 1u);
    EXPECT_EQ(CRYPT_checkValidalgo(12345), 1u);

    // Kind 0 is not a wildcard: 299 passes as kind 1 but fails as kind 0. An id may belong to
    // several kinds, as 276 does to 0 and 3. Pairs such as 65 and 66, or 39 and 40, pin the edges
    // of the accepted ranges, and kind 5 is refused for a good cipher id.
    struct Case {
        uint32_t alg, kind, valid;
    } cases[] = {
        {299, 0, 0},     {299, 1, 1},      {296, 2, 1},     {0x10013, 1, 1},  {0x1011B, 0, 0}, {0x10013, 0, 1},
        {65, 0, 1},      {66, 0, 0},       {276, 0, 1},     {280, 0, 0},      {290, 0, 1},     {298, 0, 1},
        {34, 2, 1},      {39, 2, 1},       {40, 2, 0},      {297, 2, 0},      {43, 3, 1},      {276, 3, 1},
        {291, 3, 1},     {46, 3, 1},       {0x10033, 3, 1}, {277, 3, 0},      {19, 3, 0},      {19, 5, 0},
        {19, 4, 0},      {43, 4, 0},  // No cipher or hash is a signature id.
        {53, 4, 1},      {62, 4, 1},       {292, 4, 1},     {65, 4, 1},       {66, 4, 0},      {296, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRYPT_isValidAlgId(c.alg, c.kind), c.valid) << c.alg << "/" << c.kind;
    }
}

// Padding bits do not affect the name. Id 0 has an empty name while 37 has none at all, so a
// caller has to check for null before printing.
TEST(AlgTable, Names) {
    EXPECT_STREQ(CRYPT_name(0x10013), "AES128_CBC");
    EXPECT_EQ(CRYPT_name(37), nullptr);
    EXPECT_STREQ(CRYPT_name(0), "");
    EXPECT_STREQ(CRYPT_name(CID_HMAC_SM3), "ALGID_HMAC_SM3");
    EXPECT_STREQ(CRYPT_name(CID_RC2_OFB), "CID-RC2-OFB");
    EXPECT_STREQ(CRYPT_name(CID_AES256_CCM), "AES256-CCM");
    EXPECT_STREQ(CRYPT_name(CID_SM2DSA), "SM2DSA");
    EXPECT_EQ(CRYPT_name(CID_SM2PRIME256), nullptr);
}

// The form with a length refuses a buffer one byte short of the key: 23 for 24 and 31 for 32.
TEST(AlgTable, GenKeyRefusals) {
    uint8_t key[32] = {};
    EXPECT_EQ(CRYPT_genKey(40, key), 0x73010020u);
    EXPECT_EQ(CRYPT_genKey_sf(CID_DES_EDE3_CBC, key, 23), 0x73010021u);
    EXPECT_EQ(CRYPT_genKey_sf(CID_AES256_CBC, key, 31), 0x73010021u);
}

// Every symmetric id gets exactly the table's key length of random bytes; the rest of the buffer stays untouched
// and two keys differ.
TEST(AlgTable, GenKeyWritesTheTableKeyLength) {
    // RC4, RC2 and Blowfish report key length 0 to the size query, yet key generation writes 16
    // bytes for them.
    struct Case {
        uint32_t id, length;
    } cases[] = {
        {CID_RC4, 16},          {CID_DES_CBC, 8},       {CID_SCB2_256_CBC, 32}, {CID_DES_EDE_ECB, 16},
        {CID_DES_EDE3_CBC, 24}, {CID_AES128_CBC, 16},   {CID_AES192_OFB, 24},   {CID_AES256_CFB, 32},
        {CID_KASUMI_ECB, 16},   {CID_RC2_CBC, 16},      {CID_AES256_GCM, 32},   {CID_AES128_CTR, 16},
        {CID_BF_OFB, 16},       {CID_AES192_CCM, 24},   {0x1001B, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The longest key is 32 bytes, so 48 leaves at least 16 marker bytes behind it to show an
        // overrun.
        uint8_t first[48];
        uint8_t second[48];
        std::memset(first, 0xA5, sizeof(first));
        std::memset(second, 0xA5, sizeof(second));
        ASSERT_EQ(CRYPT_genKey(c.id, first), 0u);
        ASSERT_EQ(CRYPT_genKey_sf(c.id, second, c.length), 0u);
        // Even the shortest key here has 8 bytes, so two random keys being equal by chance can be
        // ruled out in practice.
        EXPECT_NE(std::memcmp(first, second, c.length), 0);
        for (size_t i = c.length; i < sizeof(first); ++i) {
            ASSERT_EQ(first[i], 0xA5) << i;
            ASSERT_EQ(second[i], 0xA5) << i;
        }
    }
    uint8_t untouched[24];
    std::memset(untouched, 0x5A, sizeof(untouched));
    // The length is checked before anything is written, so a refused call leaves no partial key
    // behind.
    EXPECT_EQ(CRYPT_genKey_sf(CID_DES_EDE3_CBC, untouched, 23), 0x73010021u);
    for (uint8_t b : untouched) {
        ASSERT_EQ(b, 0x5A);
    }
    EXPECT_EQ(CRYPT_genKey(CID_AES128_CBC, nullptr), 0x73010021u);
}

// A block cipher object as the object model lays it out: slot 6 is enc or dec, called through its own type.
int g_calls = 0;
// Stands in for a cipher: it counts the call, turns 41 into 42 and returns the count, so the test
// can see that arguments and result pass through unchanged.
int fakeBlock(tamsecBlkCiph*, uint8_t* out, const uint8_t* in, uint32_t count) {
    ++g_calls;
    out[0] = static_cast<uint8_t>(in[0] + 1);
    return static_cast<int>(count);
}

TEST(AlgTable, BlockCipherCryptForwardsToSlotSix) {
    // The other slots stay null, so a call through a different slot could not pass unnoticed.
    tamsecBlkCiphVTable table{};
    table.encdec = fakeBlock;
    tamsecBlkCiph object = {&table};
    uint8_t in = 41;
    uint8_t out = 0;
    EXPECT_EQ(tamsecBlkCiphEnc_crypt(&object, &out, &in, 1), 1);
    EXPECT_EQ(out, 42);
    // Encryption and decryption go through the same slot; which one runs depends on the object,
    // hence two calls of the one fake.
    EXPECT_EQ(tamsecBlkCiphDec_crypt(&object, &out, &in, 1), 1);
    EXPECT_EQ(g_calls, 2);
}

// The software engines reached through the exported crypt functions give the cipher's own answer.
TEST(AlgTable, BlockCipherCryptReachesTheEngines) {
    // FIPS-197 appendix C.1.
    const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const uint8_t cipher[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    tamsecSwAesEnc enc{};
    tamsecSwAesDec dec{};
    // The objects are plain storage with explicit constructor and destructor calls: construct, set
    // the key, crypt, destroy.
    tamsecSwAesEnc_ctor(&enc);
    tamsecSwAesDec_ctor(&dec);
    // The engines report success as 1, unlike the CRYPT_ functions, where 0 is success.
    ASSERT_EQ(tamsecSwAesEnc_setKey(&enc, key, sizeof(key)), 1);
    ASSERT_EQ(tamsecSwAesDec_setKey(&dec, key, sizeof(key)), 1);
    uint8_t out[16] = {};
    // The last argument counts blocks, not bytes: 1 here covers all 16 bytes.
    EXPECT_EQ(tamsecBlkCiphEnc_crypt(&enc, out, plain, 1), 1);
    EXPECT_EQ(std::memcmp(out, cipher, 16), 0);
    EXPECT_EQ(tamsecBlkCiphDec_crypt(&dec, out, cipher, 1), 1);
    EXPECT_EQ(std::memcmp(out, plain, 16), 0);
    tamsecSwAesEnc_xtor(&enc);
    tamsecSwAesDec_xtor(&dec);
}

}  // namespace
