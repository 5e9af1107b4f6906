// The report cipher: triple-DES CBC against the NIST CAVP files and OpenSSL, SHA-256 against the CAVP files.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Vexalo/FSecurity.h"
#include "Vexalo/FString.h"
#include "testkit/vectorfile.h"

namespace {

using Vexalo::FSecurity;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::VectorRecord;

// Replays published test vectors and sets the results against the recorded answers or against
// OpenSSL. Records supply hex fields that text() turns into byte strings, and results go back
// through hex() so that a failure prints readable digits. Triple-DES runs both in one call and
// through a context that carries the chaining value between calls, while SHA-256 needs init,
// update and final in that order. The CAVP tests need the vector files under this folder, and an
// empty record list fails them.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/";

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string hex(const std::string& bytes) {
    return velkaro::testkit::toHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Every record of a CAVP triple-DES file, enciphered or deciphered as its section says.
void runTdesFile(const std::string& name) {
    const std::vector<VectorRecord> records = readVectorFile(kVectors + "ciphers/3DES/CBC/" + name);
    ASSERT_FALSE(records.empty()) << name;
    for (const VectorRecord& r : records) {
        SCOPED_TRACE(r.where);
        // A triple-DES key is three 8-byte DES keys in a row. A record with one KEYs value uses it
        // for all three, so 8 bytes become 24.
        const std::string key = r.has("KEYs") ? text(r.bytes("KEYs")) + text(r.bytes("KEYs")) + text(r.bytes("KEYs"))
                                              : text(r.bytes("KEY1")) + text(r.bytes("KEY2")) + text(r.bytes("KEY3"));
        const std::string iv = text(r.bytes("IV"));
        const std::string plain = text(r.bytes("PLAINTEXT"));
        const std::string cipher = text(r.bytes("CIPHERTEXT"));
        // A section of any other name is deciphered. The third argument picks the direction: 1
        // enciphers, 0 deciphers.
        if (r.section == "ENCRYPT") {
            EXPECT_EQ(hex(FSecurity::TripleDesCbc(plain, key, 1, iv)), hex(cipher));
        } else {
            EXPECT_EQ(hex(FSecurity::TripleDesCbc(cipher, key, 0, iv)), hex(plain));
        }
    }
}

TEST(VexaloTripleDes, CavpFiles) {
    for (const char* name : {"TCBCMMT3.rsp", "TCBCvarkey.rsp", "TCBCvartext.rsp", "TCBCinvperm.rsp", "TCBCpermop.rsp",
                             "TCBCsubtab.rsp"}) {
        SCOPED_TRACE(name);
        runTdesFile(name);
    }
}

// OpenSSL reads 24 key bytes and 8 IV bytes through bare pointers, whatever the string lengths
// are, so the caller must fill both up first. With padding off, the text must also be whole 8-byte
// blocks.
std::string opensslTdes(const std::string& plain, const std::string& key, const std::string& iv) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    // With padding left on, OpenSSL would add a full block to text that already ends on a block
    // edge: 8 bytes would come out as 16.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string out(plain.size() + 8, '\0');
    int n = 0;
    int m = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

TEST(VexaloTripleDes, SizesKeysAndIvsAsOpenSslSees) {
    const std::string key = "0123456789abcdefFEDCBA98";
    const std::string iv = "ivIVivIV";
    // size is the expected output length, the text rounded up to whole blocks: 10 and 11 bytes
    // give 16, while 8 and 1000 stay as they are.
    const struct {
        std::string text;
        std::string key;
        std::string iv;
        size_t size;
    } cases[] = {
        {std::string(10, 'a'), key, iv, 16},
        {std::string(8, 'b'), key, iv, 8},
        {"", key, iv, 0},
        {"report text", key.substr(0, 16), iv, 16},           // K3 = zero bytes
        {"report text", key + "extra!", iv, 16},              // cut to 24
        {"report text", key, "abc", 16},                      // IV filled with zero bytes
        {std::string(1000, '\x7f'), key, iv, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        // Brings key, IV and text to the lengths OpenSSL needs, by the same cutting and zero
        // filling expected of TripleDesCbc. The IV "abc" gains five zero bytes.
        std::string fullKey = c.key.substr(0, 24);
        fullKey.resize(24, '\0');
        std::string fullIv = c.iv;
        fullIv.resize(8, '\0');
        std::string padded = c.text;
        padded.resize(c.size, '\0');
        const std::string out = FSecurity::TripleDesCbc(c.text, c.key, 1, c.iv);
        EXPECT_EQ(out.size(), c.size);
        EXPECT_EQ(hex(out), hex(opensslTdes(padded, fullKey, fullIv)));
        EXPECT_EQ(FSecurity::TripleDesCbc(out, c.key, 0, c.iv), padded) << "deciphering keeps the zero fill";
    }
    EXPECT_EQ(FSecurity::TripleDesCbc("text", key, 1, ""), "");
}

TEST(VexaloTripleDes, BlocksAndIvReset) {
    const unsigned char key[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const unsigned char iv[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    TripleDesContext context;
    TripleDesSetup(&context, key, iv, 1);
    unsigned char in[16] = "fifteen bytes!!";
    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    // 12 is no multiple of 8. The call has to refuse before it writes the first whole block, so
    // all 16 bytes keep their 0xEE.
    EXPECT_EQ(TripleDesCbcBlocks(&context, out, in, 12), 1030);
    for (unsigned char b : out) EXPECT_EQ(b, 0xEE);
    EXPECT_EQ(TripleDesCbcBlocks(&context, out, in, 16), 0);
    unsigned char again[16];
    // The context keeps the last cipher block as the IV of the next call. Without the reset this
    // run would continue the earlier chain and give other bytes.
    TripleDesResetIv(&context);
    EXPECT_EQ(TripleDesCbcBlocks(&context, again, in, 8), 0);
    EXPECT_EQ(TripleDesCbcBlocks(&context, again + 8, in + 8, 8), 0);
    EXPECT_EQ(std::memcmp(out, again, 16), 0) << "block by block equals all at once";
    TripleDesContext back;
    TripleDesSetup(&back, key, iv, 0);
    unsigned char plain[16];
    EXPECT_EQ(TripleDesCbcBlocks(&back, plain, out, 16), 0);
    EXPECT_EQ(std::memcmp(plain, in, 16), 0);
}

std::string sha256(const std::string& bytes) {
    Sha256Context context;
    Sha256Init(&context);
    Sha256Update(&context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[32];
    Sha256Final(&context, digest);
    return std::string(reinterpret_cast<char*>(digest), 32);
}

TEST(VexaloSha256, CavpMessages) {
    for (const char* name : {"SHA256ShortMsg.rsp", "SHA256LongMsg.rsp"}) {
        const std::vector<VectorRecord> records = readVectorFile(kVectors + "hashes/SHA2/" + name);
        ASSERT_FALSE(records.empty()) << name;
        for (const VectorRecord& r : records) {
            SCOPED_TRACE(r.where);
            std::string msg = text(r.bytes("Msg"));
            // Len counts bits, so 24 means 3 bytes. The files write the empty message as Len 0
            // with one 00 byte in Msg, which is cut off here.
            msg.resize(std::stoul(r.text("Len")) / 8);
            EXPECT_EQ(hex(sha256(msg)), r.text("MD"));
            // The same by parts of uneven sizes.
            Sha256Context context;
            Sha256Init(&context);
            // Pieces of 1, 4, 13, 40, 24, 73 bytes and so on. The step stays within 1 to 97, so
            // the loop always advances, and at moves by the old step before the new one is worked
            // out. Sizes around the 64-byte block make Update carry partial blocks between calls.
            for (size_t at = 0, step = 1; at < msg.size(); at += step, step = step * 3 % 97 + 1) {
                const size_t n = std::min(step, msg.size() - at);
                Sha256Update(&context, reinterpret_cast<const unsigned char*>(msg.data() + at), n);
            }
            unsigned char digest[32];
            Sha256Final(&context, digest);
            EXPECT_EQ(velkaro::testkit::toHex(digest, 32), r.text("MD"));
        }
    }
}

TEST(VexaloSha256, CavpMonte) {
    const std::vector<VectorRecord> records = readVectorFile(kVectors + "hashes/SHA2/SHA256Monte.rsp");
    ASSERT_GT(records.size(), 1u);
    std::string seed = text(records[0].bytes("Seed"));
    for (size_t j = 1; j < records.size(); ++j) {
        SCOPED_TRACE(records[j].where);
        std::string md[3] = {seed, seed, seed};
        // 1000 rounds lead to one recorded digest. Each hashes the last three digests joined, 96
        // bytes, and shifts the window by one.
        for (int i = 3; i < 1003; ++i) {
            const std::string next = sha256(md[0] + md[1] + md[2]);
            md[0] = md[1];
            md[1] = md[2];
            md[2] = next;
        }
        seed = md[2];
        // Fatal, because this digest seeds the next thousand rounds and one mismatch would spoil
        // the later ones.
        ASSERT_EQ(hex(seed), records[j].text("MD"));
    }
}

TEST(VexaloSha256, DigestUpToItsFirstZeroByteAndHex) {
    // Search small texts for digests with a zero byte at a known place.
    int found = 0;
    // About 12 digests in 100 hold a zero byte, so three turn up long before 5000 tries. The count
    // checked below shows that the cut branch really ran.
    for (int i = 0; i < 5000 && found < 3; ++i) {
        const std::string input = "report" + std::to_string(i);
        const std::string digest = sha256(input);
        const size_t zero = digest.find('\0');
        const std::string got = FSecurity::GetSHA256(input);
        if (zero == std::string::npos) {
            EXPECT_EQ(got, digest);
        } else {
            EXPECT_EQ(got, digest.substr(0, zero));
            ++found;
        }
    }
    EXPECT_EQ(found, 3);
    // Room for 64 digits, the zero byte and one guard byte, which must still be '#' afterwards.
    char out[66];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Sha256Hex(reinterpret_cast<const unsigned char*>("abc"), 3, out), 0);
    EXPECT_STREQ(out, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(out[65], '#');
}

}  // namespace
