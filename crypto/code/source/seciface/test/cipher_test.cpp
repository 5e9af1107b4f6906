// The streaming and one-shot cipher interface: published mode vectors (AES and triple DES, NIST SP 800-38A CAVP
// files) run one-shot, in one Update, byte by byte and in uneven chunks; paddings, hold-back, refusals and controls.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sec_algtable.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_error.h"
#include "sec_log.h"
#include "testkit/vectorfile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorRecord;

// The vectors come from an installed system package. If the files are absent the vector tests fail
// instead of passing without having checked anything.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/";

// The padding is or-ed into the half above the cipher id: kPadPkcs7 | 27 is 0x1001B. Because the
// ISO value is 0, a bare id selects ISO padding, a 0x80 byte followed by zeros.
constexpr uint32_t kPadIso = 0x00000;
constexpr uint32_t kPadPkcs7 = 0x10000;
constexpr uint32_t kPadNone = 0x20000;

// Goes through the vector record's own parser, so literals in the tests and fields in the files
// are decoded the same way.
Bytes hex(const std::string& text) {
    VectorRecord r;
    r.fields["x"] = text;
    return r.bytes("x");
}

// data() of an empty vector may be null, and the interface refuses null pointers. The static byte
// gives a valid address to pass along with length 0.
const uint8_t* ptr(const Bytes& b) {
    static const uint8_t empty = 0;
    return b.empty() ? &empty : b.data();
}

// How the data is fed to the streaming functions.
enum class Feed { OneShot, OneUpdate, ByteByByte, Chunks };
// The feeds must give identical bytes; differences between them point at the buffering rather than
// at the cipher.
const Feed kFeeds[] = {Feed::OneShot, Feed::OneUpdate, Feed::ByteByByte, Feed::Chunks};

const char* feedName(Feed f) {
    switch (f) {
        case Feed::OneShot:
            return "one-shot";
        case Feed::OneUpdate:
            return "one update";
        case Feed::ByteByByte:
            return "byte by byte";
        case Feed::Chunks:
            return "chunks of 1, 7, 16, 33, ...";
    }
    return "";
}

// The code is that of the first call that failed, or 0. On failure the output is empty, so a test
// cannot compare partial bytes by mistake.
struct Outcome {
    uint32_t code = 0;
    Bytes out;
};

// Runs a whole message through the interface. feedback (CFB/OFB) is set right after Init when non-zero.
Outcome crypt(bool encrypt, uint32_t alg, const Bytes& key, const Bytes& iv, const Bytes& in, Feed feed,
          uint32_t feedback = 0) {
    Outcome run;
    // The 64 spare bytes leave room for padding. The 0xEE filler makes a length that is reported
    // too large show up as a mismatch, since the filler is then compared too.
    run.out.assign(in.size() + 64, 0xEE);
    // An empty IV is passed as null with length 0, the form used for ECB and RC4.
    const uint8_t* ivp = iv.empty() ? nullptr : iv.data();
    // This path has no context on which to set a feedback size, so the feedback argument has no
    // effect here and callers must not combine the two.
    if (feed == Feed::OneShot) {
        uint32_t n = 0;
        run.code = encrypt ? CRYPT_encrypt(alg, ptr(key), key.size(), ivp, iv.size(), ptr(in), in.size(),
                                           run.out.data(), &n)
                           : CRYPT_decrypt(alg, ptr(key), key.size(), ivp, iv.size(), ptr(in), in.size(),
                                           run.out.data(), &n);
        run.out.resize(run.code == 0 ? n : 0);
        return run;
    }
    void* ctx = nullptr;
    run.code = encrypt ? CRYPT_encryptInit(&ctx, alg, ptr(key), key.size(), ivp, iv.size())
                       : CRYPT_decryptInit(&ctx, alg, ptr(key), key.size(), ivp, iv.size());
    // A refused Init leaves the context pointer null, so there is nothing to free.
    if (run.code != 0) {
        run.out.clear();
        return run;
    }
    // The feedback size decides how many bytes make one unit, so it has to be set before the first
    // byte of data goes in.
    if (feedback != 0) {
        run.code = CRYPT_setFeedbackSize(ctx, feedback);
        if (run.code != 0) {
            // From here on a context exists, so every early return has to free it first.
            crypt_freeCtx(&ctx);
            run.out.clear();
            return run;
        }
    }
    size_t at = 0;
    size_t written = 0;
    // The sizes lie below, at and above the 8 and 16-byte blocks, so pieces start in the middle of
    // a block. A 40-byte message is cut into 1, 7, 16 and then the 16 that are left.
    static const size_t kChunks[] = {1, 7, 16, 33, 2, 100, 15, 17};
    size_t step = 0;
    // An empty message makes no Update call and goes straight to Final.
    while (at < in.size()) {
        // With one Update the piece stays the whole rest, so the loop runs once.
        size_t n = in.size() - at;
        if (feed == Feed::ByteByByte) {
            n = 1;
        } else if (feed == Feed::Chunks) {
            n = std::min(n, kChunks[step++ % 8]);
        }
        // Input and output advance separately: an Update may return less than it was given,
        // because bytes are held, or more, because earlier ones are released.
        uint32_t got = 0;
        run.code = encrypt ? CRYPT_encryptUpdate(ctx, in.data() + at, n, run.out.data() + written, &got)
                           : CRYPT_decryptUpdate(ctx, in.data() + at, n, run.out.data() + written, &got);
        if (run.code != 0) {
            crypt_freeCtx(&ctx);
            run.out.clear();
            return run;
        }
        at += n;
        written += got;
    }
    uint32_t got = 0;
    // Final takes the address of the context, since it frees the context and clears the pointer,
    // on failure as well.
    run.code = encrypt ? CRYPT_encryptFinal(&ctx, run.out.data() + written, &got)
                       : CRYPT_decryptFinal(&ctx, run.out.data() + written, &got);
    EXPECT_EQ(ctx, nullptr) << "Final leaves no context";
    run.out.resize(run.code == 0 ? written + got : 0);
    return run;
}

// ---- Published vectors ----

// CID of an AES mode: ECB, CBC, OFB, CFB in each key-size group.
uint32_t aesCid(int keyBits, int modeOffset) {
    // Each key size has four consecutive ids. For 256 bits and offset 1 this is (256 - 128) / 64 =
    // 2 groups of 4, plus 1: 9 above AES-128-ECB, which is 18, giving 27 or 0x1B, AES-256-CBC.
    return CID_AES128_ECB + 4 * ((keyBits - 128) / 64) + modeOffset;
}

// For triple DES, cid names the three-key cipher; runVectorFile switches to the two-key one for
// records that need it.
struct VectorFile {
    std::string path;
    uint32_t cid;
    uint32_t feedback;  // 0: the full block
    bool tdes;
};

// Runs each usable record of a file through the feeds and compares with the published text. An
// ASSERT that fails leaves this function only, so the calling test still goes on to its next file.
void runVectorFile(const VectorFile& file) {
    SCOPED_TRACE(file.path);
    const auto records = readVectorFile(kVectors + file.path);
    ASSERT_FALSE(records.empty()) << "cannot read " << file.path;
    size_t checked = 0;
    for (const VectorRecord& r : records) {
        // Records without both texts give nothing to compare and are skipped; the count at the end
        // guards against skipping them all.
        if (!r.has("PLAINTEXT") || !r.has("CIPHERTEXT")) {
            continue;
        }
        SCOPED_TRACE(r.where);
        Bytes key;
        uint32_t cid = file.cid;
        if (file.tdes) {
            // "KEYs" is one key used three times.
            const Bytes k1 = r.has("KEYs") ? r.bytes("KEYs") : r.bytes("KEY1");
            const Bytes k2 = r.has("KEYs") ? k1 : r.bytes("KEY2");
            // A record without KEY3 falls back to the first key, which covers the "KEYs" form,
            // where all three are equal.
            const Bytes k3 = r.has("KEY3") ? r.bytes("KEY3") : k1;
            key = k1;
            key.insert(key.end(), k2.begin(), k2.end());
            // Key length and id must change together, because the interface checks one against the
            // other: 16 bytes go with the two-key id, 24 with the three-key id.
            if (k3 != k1) {
                key.insert(key.end(), k3.begin(), k3.end());
            } else {
                cid -= 4;  // two-key triple DES: the CIDs 10..13 sit four below the three-key ones
            }
        } else {
            key = r.bytes("KEY");
        }
        // ECB refuses an IV length other than 0, so for ECB records this has to come out empty.
        const Bytes iv = r.bytes("IV");
        const Bytes pt = r.bytes("PLAINTEXT");
        const Bytes ct = r.bytes("CIPHERTEXT");
        // Records in no section, or in any section other than DECRYPT, are run as encryption.
        const bool encrypt = r.section != "DECRYPT";
        for (Feed feed : kFeeds) {
            if (feed == Feed::OneShot && file.feedback != 0) {
                continue;  // the feedback size is a context control
            }
            SCOPED_TRACE(feedName(feed));
            // Without padding the output has exactly the length of the published text, so the
            // whole result can be compared.
            const Outcome run = crypt(encrypt, kPadNone | cid, key, iv, encrypt ? pt : ct, feed, file.feedback);
            ASSERT_EQ(run.code, 0u);
            // Comparing hex strings makes a failure print readable text in place of raw bytes.
            ASSERT_EQ(toHex(run.out), toHex(encrypt ? ct : pt));
        }
        ++checked;
    }
    // A file whose records were all skipped must fail, not count as a pass.
    EXPECT_GT(checked, 0u);
}

// Builds the file names from mode, set and key size, for example AES/CBC/CBCGFSbox128.rsp. CFB128
// feeds back the full block, which is the default, so it passes 0 as feedback; CFB8 passes 1.
TEST(CipherVectors, AesModesOfSp80038a) {
    const char* sets[] = {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"};
    for (int bits : {128, 192, 256}) {
        const std::string b = std::to_string(bits);
        for (const char* set : sets) {
            runVectorFile({"AES/ECB/ECB" + std::string(set) + b + ".rsp", aesCid(bits, 0), 0, false});
            runVectorFile({"AES/CBC/CBC" + std::string(set) + b + ".rsp", aesCid(bits, 1), 0, false});
            runVectorFile({"AES/OFB/OFB" + std::string(set) + b + ".rsp", aesCid(bits, 2), 0, false});
            runVectorFile({"AES/CFB/CFB128" + std::string(set) + b + ".rsp", aesCid(bits, 3), 0, false});
        }
        // CFB8: a feedback of one byte.
        runVectorFile({"AES/CFB/CFB8MMT" + b + ".rsp", aesCid(bits, 3), 1, false});
        runVectorFile({"AES/CFB/CFB8GFSbox" + b + ".rsp", aesCid(bits, 3), 1, false});
    }
}

TEST(CipherVectors, TripleDesModes) {
    // MMT1 has three equal keys, MMT2 two-key, MMT3 three-key.
    for (const char* n : {"1", "2", "3"}) {
        const std::string s = n;
        runVectorFile({"3DES/ECB/TECBMMT" + s + ".rsp", CID_DES_EDE3_ECB, 0, true});
        runVectorFile({"3DES/CBC/TCBCMMT" + s + ".rsp", CID_DES_EDE3_CBC, 0, true});
        runVectorFile({"3DES/OFB/TOFBMMT" + s + ".rsp", CID_DES_EDE3_OFB, 0, true});
        runVectorFile({"3DES/CFB/TCFB64MMT" + s + ".rsp", CID_DES_EDE3_CFB, 0, true});
        // The same id serves both CFB widths; only the feedback size set on the context separates
        // CFB8 from the 64-bit form.
        runVectorFile({"3DES/CFB/TCFB8MMT" + s + ".rsp", CID_DES_EDE3_CFB, 1, true});
    }
    runVectorFile({"3DES/CBC/TCBCvarkey.rsp", CID_DES_EDE3_CBC, 0, true});
    runVectorFile({"3DES/ECB/TECBsubtab.rsp", CID_DES_EDE3_ECB, 0, true});
}

TEST(CipherVectors, BlowfishModes) {
    // The Blowfish CIDs run ECB, CBC, CFB, OFB.
    runVectorFile({"Blowfish/bf-ecb.txt", CID_BF_ECB, 0, false});
    runVectorFile({"Blowfish/bf-cbc.txt", CID_BF_CBC, 0, false});
    // The CFB and OFB vectors end in a partial unit: encrypt with padding and compare the first bytes.
    for (const auto& [file, cid] : {std::pair{"Blowfish/bf-cfb.txt", CID_BF_CFB}, {"Blowfish/bf-ofb.txt", CID_BF_OFB}}) {
        SCOPED_TRACE(file);
        size_t checked = 0;
        // This loop does not use runVectorFile, because these ciphertexts do not fill a whole unit
        // and could not be run without padding.
        for (const VectorRecord& r : readVectorFile(kVectors + file)) {
            if (!r.has("CIPHERTEXT")) {
                continue;
            }
            const Bytes ct = r.bytes("CIPHERTEXT");
            for (Feed feed : kFeeds) {
                const Outcome run = crypt(true, kPadPkcs7 | cid, r.bytes("KEY"), r.bytes("IV"),
                                          r.bytes("PLAINTEXT"), feed);
                ASSERT_EQ(run.code, 0u);
                // Padding only adds bytes at the end. In CFB and OFB it cannot change the
                // ciphertext before it, so the leading bytes must equal the published ones.
                ASSERT_GE(run.out.size(), ct.size());
                EXPECT_EQ(toHex(run.out.data(), ct.size()), toHex(ct));
            }
            ++checked;
        }
        EXPECT_GT(checked, 0u);
    }
}

// ---- The control channel: AES-256-CBC with PKCS #7 against OpenSSL, both ways ----

Bytes opensslAes256Cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    // An independent implementation to compare with. EVP contexts use PKCS #7 padding by default,
    // which matches the padding half 0x10000. The checks are EXPECT, since ASSERT cannot be used
    // in a function that returns a value.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int n1 = 0;
    int n2 = 0;
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0), 1);
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n1, ptr(in), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n1, &n2), 1);
    EVP_CIPHER_CTX_free(ctx);
    // Both calls write output: the Update whole blocks, the Final the last block, so the result is
    // the sum of the two lengths.
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

TEST(ControlChannel, Aes256CbcPkcs7InteroperatesWithOpenSsl) {
    // The padding value 0x10000 for PKCS #7 together with 0x1B, AES-256-CBC.
    constexpr uint32_t kAlg = 0x1001B;
    Bytes key(32);
    Bytes iv(16);
    // The lengths cluster around the 16-byte block and around 1024 bytes, where buffering changes
    // its behaviour, and include 0, which still yields a full block of padding.
    for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1023, 1024, 1041, 4096, 5000}) {
        SCOPED_TRACE(length);
        Bytes plain(length);
        RAND_bytes(key.data(), 32);
        RAND_bytes(iv.data(), 16);
        // For length 0 the vector may have no storage, so there is no buffer to hand to
        // RAND_bytes.
        if (length != 0) {
            RAND_bytes(plain.data(), static_cast<int>(length));
        }
        const Bytes theirs = opensslAes256Cbc(true, key, iv, plain);
        for (Feed feed : {Feed::OneShot, Feed::Chunks}) {
            SCOPED_TRACE(feedName(feed));
            const Outcome enc = crypt(true, kAlg, key, iv, plain, feed);
            ASSERT_EQ(enc.code, 0u);
            EXPECT_EQ(toHex(enc.out), toHex(theirs));
            // Decrypts the bytes made by OpenSSL, so this direction does not depend on our own
            // encryption being right.
            const Outcome dec = crypt(false, kAlg, key, iv, theirs, feed);
            ASSERT_EQ(dec.code, 0u);
            EXPECT_EQ(toHex(dec.out), toHex(plain));
        }
        // Our ciphertext was found equal to theirs above, so this also shows that OpenSSL can read
        // our output.
        EXPECT_EQ(toHex(opensslAes256Cbc(false, key, iv, theirs)), toHex(plain));
    }
}

// The control channel's buffers are sized exactly as the interface promises: the input plus one block for
// encryption, the input for decryption, and the input plus one block less one byte for each Update. Heap buffers
// of exactly that size let the address sanitizer catch any byte written past them.
TEST(ControlChannel, OutputStaysWithinThePromisedSize) {
    constexpr uint32_t kAlg = 0x1001B;
    Bytes key(32);
    Bytes iv(16);
    RAND_bytes(key.data(), 32);
    RAND_bytes(iv.data(), 16);
    for (size_t length : {0, 1, 15, 16, 17, 1023, 1024, 1040, 1041, 2047, 2048, 2049, 4111, 70000}) {
        SCOPED_TRACE(length);
        Bytes plain(length, 0x3C);
        const Bytes theirs = opensslAes256Cbc(true, key, iv, plain);
        // PKCS #7 adds 1 to 16 bytes, so the input plus 16 is the upper limit, reached for whole
        // blocks: 16 bytes give 32, while 17 also give 32 and leave one byte spare.
        std::unique_ptr<uint8_t[]> enc(new uint8_t[length + 16]);
        uint32_t n = 0;
        ASSERT_EQ(CRYPT_encrypt(kAlg, key.data(), 32, iv.data(), 16, ptr(plain), length, enc.get(), &n), 0u);
        ASSERT_EQ(toHex(enc.get(), n), toHex(theirs));
        // Decryption gets a buffer as large as the ciphertext, though the plaintext is shorter by
        // the padding.
        std::unique_ptr<uint8_t[]> dec(new uint8_t[theirs.size()]);
        ASSERT_EQ(CRYPT_decrypt(kAlg, key.data(), 32, iv.data(), 16, theirs.data(), theirs.size(), dec.get(), &n),
                  0u);
        ASSERT_EQ(toHex(dec.get(), n), toHex(plain));
    }
    // Streaming in uneven pieces, each Update into a fresh buffer of the piece plus 15 bytes.
    const Bytes plain(9000, 0x5D);
    const Bytes theirs = opensslAes256Cbc(true, key, iv, plain);
    for (bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        const Bytes& in = encrypt ? plain : theirs;
        void* ctx = nullptr;
        ASSERT_EQ(encrypt ? CRYPT_encryptInit(&ctx, kAlg, key.data(), 32, iv.data(), 16)
                          : CRYPT_decryptInit(&ctx, kAlg, key.data(), 32, iv.data(), 16),
                  0u);
        Bytes got;
        static const size_t kPieces[] = {1, 1041, 15, 3000, 16, 17, 2048, 7};
        size_t at = 0;
        for (size_t step = 0; at < in.size(); ++step) {
            const size_t piece = std::min(in.size() - at, kPieces[step % 8]);
            // Up to 15 bytes can be waiting from earlier calls, so a piece of 1 may complete a
            // block of 16, which is 1 + 15.
            std::unique_ptr<uint8_t[]> out(new uint8_t[piece + 15]);
            uint32_t n = 0;
            ASSERT_EQ(encrypt ? CRYPT_encryptUpdate(ctx, in.data() + at, piece, out.get(), &n)
                              : CRYPT_decryptUpdate(ctx, in.data() + at, piece, out.get(), &n),
                      0u);
            ASSERT_LE(n, piece + 15);
            // This holds for the pieces chosen here, because the released blocks fit the output
            // capacity of each call. When 1041 bytes arrive with 1 held, the 1042 bytes make 65
            // blocks or 1040 bytes, which is below 1041.
            ASSERT_EQ(n % 16, 0u) << "whole blocks only";
            got.insert(got.end(), out.get(), out.get() + n);
            at += piece;
        }
        std::unique_ptr<uint8_t[]> last(new uint8_t[32]);
        uint32_t n = 0;
        // For encryption, Final writes the padded last block; for decryption, it writes what is
        // left of the held block after its padding is removed.
        ASSERT_EQ(encrypt ? CRYPT_encryptFinal(&ctx, last.get(), &n) : CRYPT_decryptFinal(&ctx, last.get(), &n), 0u);
        got.insert(got.end(), last.get(), last.get() + n);
        EXPECT_EQ(toHex(got), toHex(encrypt ? theirs : plain));
    }
}

// A frame encrypted and decrypted in its own buffer: output never overtakes the input still to be read.
TEST(ControlChannel, InPlaceAgreesWithOpenSsl) {
    constexpr uint32_t kAlg = 0x1001B;
    Bytes key(32);
    Bytes iv(16);
    RAND_bytes(key.data(), 32);
    RAND_bytes(iv.data(), 16);
    for (size_t length : {1, 16, 31, 1041, 3000, 5000}) {
        SCOPED_TRACE(length);
        Bytes plain(length);
        RAND_bytes(plain.data(), static_cast<int>(length));
        const Bytes theirs = opensslAes256Cbc(true, key, iv, plain);
        Bytes buffer = plain;
        // The buffer grows by one block before the call, since the padded ciphertext is longer
        // than the plaintext. The call still gets the message length, not the buffer size.
        buffer.resize(length + 16);
        uint32_t n = 0;
        ASSERT_EQ(CRYPT_encrypt(kAlg, key.data(), 32, iv.data(), 16, buffer.data(), length, buffer.data(), &n), 0u);
        ASSERT_EQ(toHex(buffer.data(), n), toHex(theirs));
        // The variable n serves twice: its value is passed as the ciphertext length before the
        // call stores the plaintext length in it.
        ASSERT_EQ(CRYPT_decrypt(kAlg, key.data(), 32, iv.data(), 16, buffer.data(), n, buffer.data(), &n), 0u);
        EXPECT_EQ(toHex(buffer.data(), n), toHex(plain));
    }
}

// Whole blocks go from the caller's input to its output without passing the context's storages: every AES key
// size and mode, buffers off their alignment, in place, and Updates that mix held and passed-through blocks must
// give OpenSSL's bytes.
TEST(Filter, BlocksPassedThroughAgreeWithOpenSsl) {
    // The reference ciphers are indexed by key size: (bits - 128) / 64 gives 0, 1 or 2 for 128,
    // 192 and 256 bits.
    struct Mode {
        int offset;  // ECB, CBC, OFB, CFB within a key-size group
        const EVP_CIPHER* (*cipher[3])();
    };
    const Mode modes[] = {{0, {EVP_aes_128_ecb, EVP_aes_192_ecb, EVP_aes_256_ecb}},
                          {1, {EVP_aes_128_cbc, EVP_aes_192_cbc, EVP_aes_256_cbc}},
                          {2, {EVP_aes_128_ofb, EVP_aes_192_ofb, EVP_aes_256_ofb}},
                          {3, {EVP_aes_128_cfb128, EVP_aes_192_cfb128, EVP_aes_256_cfb128}}};
    for (int bits : {128, 192, 256}) {
        for (const Mode& m : modes) {
            const uint32_t cid = aesCid(bits, m.offset);
            Bytes key(static_cast<size_t>(bits / 8));
            // ECB takes no IV, so its vector stays empty and its length goes in as 0.
            Bytes iv(m.offset == 0 ? 0 : 16);
            RAND_bytes(key.data(), static_cast<int>(key.size()));
            if (!iv.empty()) RAND_bytes(iv.data(), 16);
            // The runs go from a single block to sizes past 1024 bytes: 129 blocks are 2064 bytes
            // and 300 blocks are 4800.
            for (size_t blocks : {1u, 8u, 17u, 129u, 300u}) {
                SCOPED_TRACE(std::to_string(cid) + "/" + std::to_string(blocks));
                Bytes plain(16 * blocks);
                RAND_bytes(plain.data(), static_cast<int>(plain.size()));
                EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
                Bytes theirs(plain.size() + 16);
                int n1 = 0, n2 = 0;
                EVP_EncryptInit_ex(ctx, m.cipher[(bits - 128) / 64](), nullptr, key.data(), ptr(iv));
                // OpenSSL pads by default. With padding off, its output is as long as the input
                // and comparable to kPadNone.
                EVP_CIPHER_CTX_set_padding(ctx, 0);
                EVP_EncryptUpdate(ctx, theirs.data(), &n1, plain.data(), static_cast<int>(plain.size()));
                EVP_EncryptFinal_ex(ctx, theirs.data() + n1, &n2);
                EVP_CIPHER_CTX_free(ctx);
                theirs.resize(static_cast<size_t>(n1 + n2));
                // One-shot at odd offsets, apart and in place.
                for (size_t offset : {1u, 7u}) {
                    // The 32 extra bytes make room for the shifts, which reach at most 7 + 2 = 9
                    // bytes on the output side.
                    Bytes in(plain.size() + 32), out(plain.size() + 32);
                    std::copy(plain.begin(), plain.end(), in.begin() + static_cast<long>(offset));
                    uint32_t n = 0;
                    // Input and output start at different odd offsets, such as 1 and 3. For ECB
                    // the IV pointer is not null but its length is 0, and that has to be accepted.
                    ASSERT_EQ(CRYPT_encrypt(kPadNone | cid, key.data(), key.size(), ptr(iv), iv.size(),
                                            in.data() + offset, plain.size(), out.data() + offset + 2, &n),
                              0u);
                    EXPECT_EQ(toHex(out.data() + offset + 2, n), toHex(theirs));
                    // The in-place call must come last, because it overwrites the input that the
                    // call before it read.
                    ASSERT_EQ(CRYPT_encrypt(kPadNone | cid, key.data(), key.size(), ptr(iv), iv.size(),
                                            in.data() + offset, plain.size(), in.data() + offset, &n),
                              0u);
                    EXPECT_EQ(toHex(in.data() + offset, n), toHex(theirs)) << "in place";
                }
                // Uneven pieces leave part of a block waiting, so later Updates have to finish
                // that block before whole blocks can pass through directly.
                const Outcome chunks = crypt(true, kPadNone | cid, key, iv, plain, Feed::Chunks);
                ASSERT_EQ(chunks.code, 0u);
                EXPECT_EQ(toHex(chunks.out), toHex(theirs)) << "chunks";
            }
        }
    }
}

TEST(ControlChannel, OneShotRefusalsLeaveNothingBehind) {
    constexpr uint32_t kAlg = 0x1001B;
    const Bytes key(32, 0x21);
    const Bytes iv(16, 0x22);
    const Bytes plain(40, 0x23);
    uint8_t out[64];
    // No length pointer: refused, not a crash.
    EXPECT_EQ(CRYPT_encrypt(kAlg, key.data(), 32, iv.data(), 16, plain.data(), 40, out, nullptr),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_decrypt(kAlg, key.data(), 32, iv.data(), 16, plain.data(), 32, out, nullptr),
              SEC_ERR_INVALID_ARGUMENT);
    // Even with no input the length pointer is required, since an empty message still produces a
    // block of padding.
    EXPECT_EQ(CRYPT_encrypt(kAlg, key.data(), 32, iv.data(), 16, plain.data(), 0, out, nullptr),
              SEC_ERR_INVALID_ARGUMENT);
    // A message whose padding does not check out under the wrong key: no plaintext is handed out.
    const Outcome enc = crypt(true, kAlg, key, iv, plain, Feed::OneShot);
    // 40 bytes are padded with 8 more to 48, three blocks.
    ASSERT_EQ(enc.out.size(), 48u);
    Bytes wrong = key;
    wrong[0] ^= 1;
    // Varies a key byte so that several wrong keys are tried. Now and then one ends in bytes that
    // look like padding, for example a final 0x01, and those attempts are skipped.
    for (int attempt = 0; attempt < 8; ++attempt, wrong[1]++) {
        std::memset(out, 0xEE, sizeof(out));
        // A marker value: a refused call must not store a length.
        uint32_t n = 99;
        const uint32_t code =
            CRYPT_decrypt(kAlg, wrong.data(), 32, iv.data(), 16, enc.out.data(), 48, out, &n);
        if (code == 0) {
            continue;  // a wrong key can still end in valid-looking padding
        }
        EXPECT_EQ(code, SEC_CRYPT_ERR_INVALID_PADDING_IN_DATA);
        EXPECT_EQ(n, 99u);
        // Of the three blocks, two are released before the padding is known, and those 32 bytes
        // must be zeroed. The third was held back and never written, so out[32] keeps its filler.
        EXPECT_EQ(toHex(out, 32), std::string(64, '0')) << "the blocks released by Update are wiped";
        EXPECT_EQ(out[32], 0xEE);
    }
}

// ---- Paddings and the filters' bytes per call ----

TEST(Padding, EmptyAndFullBlockMessages) {
    const Bytes key(16, 0x11);
    const Bytes iv(16, 0x22);
    // The expected size follows from filling up to the next block, with a full block added when
    // the message already ends on one. For PKCS #7 with 5 bytes, 16 - 5 = 11 bytes are added, each
    // holding 11. For ISO with 15 bytes, only the 0x80 fits.
    struct Case {
        uint32_t pad;
        size_t length;
        size_t expect;
        uint8_t lastPlainByte;  // of the padded block, seen by decrypting it without padding
    };
    const Case cases[] = {
        {kPadPkcs7, 0, 16, 16},
        {kPadPkcs7, 16, 32, 16},
        {kPadPkcs7, 32, 48, 16},
        {kPadPkcs7, 5, 16, 11},
        {kPadIso, 0, 16, 0},
        {kPadIso, 15, 16, 0x80},
        {kPadIso, 16, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << (c.pad >> 16) << " length " << c.length);
        const Bytes plain(c.length, 0x41);
        const Outcome enc = crypt(true, c.pad | CID_AES128_CBC, key, iv, plain, Feed::OneShot);
        ASSERT_EQ(enc.code, 0u);
        ASSERT_EQ(enc.out.size(), c.expect);
        // Decrypting without padding keeps the padding bytes in the output, where they can be
        // inspected.
        const Outcome raw = crypt(false, kPadNone | CID_AES128_CBC, key, iv, enc.out, Feed::OneShot);
        ASSERT_EQ(raw.code, 0u);
        EXPECT_EQ(raw.out.back(), c.lastPlainByte);
        // When the message fills its blocks, the marker opens a block of its own, at the index
        // equal to the message length.
        if (c.pad == kPadIso && c.length % 16 == 0) {
            EXPECT_EQ(raw.out[c.length], 0x80);
        }
        for (Feed feed : kFeeds) {
            const Outcome dec = crypt(false, c.pad | CID_AES128_CBC, key, iv, enc.out, feed);
            ASSERT_EQ(dec.code, 0u);
            EXPECT_EQ(dec.out, plain);
        }
    }
    uint8_t out[16];
    uint32_t n = 99;
    // Padded ciphertext has at least one block, so the one-shot call refuses an empty one. The key
    // merely serves as a valid input address.
    EXPECT_EQ(CRYPT_decrypt(kPadPkcs7 | CID_AES128_CBC, key.data(), 16, iv.data(), 16, key.data(), 0, out, &n),
              SEC_ERR_INVALID_DATA_LENGTH);
}

TEST(Padding, TamperedLastBlockIsRefused) {
    const Bytes key(16, 0x01);
    const Bytes iv(16, 0x02);
    // Blocks whose decryption without padding is the given last block: encrypt it raw.
    struct Case {
        uint32_t pad;
        Bytes last;
        bool valid;
    };
    Bytes zero16(16, 0);
    Bytes p17(16, 5);
    // A padding count of 17 is more than a block can hold.
    p17[15] = 17;
    Bytes unequal(16, 4);
    // The last byte says four padding bytes, at index 12 to 15, and the one at index 13 differs.
    // Checking the last byte alone would accept this block.
    unequal[13] = 3;
    Bytes iso(16, 0);
    // A marker at index 12 followed by three zeros is valid ISO padding; 0x81 in the same place is
    // not a marker.
    iso[12] = 0x80;
    Bytes isoBad(16, 0);
    isoBad[12] = 0x81;
    const Case cases[] = {
        {kPadPkcs7, zero16, false}, {kPadPkcs7, p17, false},    {kPadPkcs7, unequal, false},
        {kPadPkcs7, Bytes(16, 16), true}, {kPadIso, zero16, false}, {kPadIso, iso, true},
        {kPadIso, isoBad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.last));
        // The first block is ordinary data, so the padding is judged on the second block only,
        // after the first has gone through.
        Bytes message(16 + c.last.size(), 0x33);
        std::copy(c.last.begin(), c.last.end(), message.begin() + 16);
        const Outcome enc = crypt(true, kPadNone | CID_AES128_CBC, key, iv, message, Feed::OneShot);
        ASSERT_EQ(enc.code, 0u);
        for (Feed feed : kFeeds) {
            SCOPED_TRACE(feedName(feed));
            const Outcome dec = crypt(false, c.pad | CID_AES128_CBC, key, iv, enc.out, feed);
            if (c.valid) {
                EXPECT_EQ(dec.code, 0u);
            } else {
                EXPECT_EQ(dec.code, SEC_CRYPT_ERR_INVALID_PADDING_IN_DATA);
            }
        }
    }
}

TEST(Filter, DecryptionHoldsBackTheLastBlock) {
    const Bytes key(16, 0x05);
    const Bytes iv(16, 0x06);
    // Two full blocks of text get a third that is all padding, so the ciphertext has 48 bytes.
    const Bytes plain(32, 0x61);
    const Outcome enc = crypt(true, kPadPkcs7 | CID_AES128_CBC, key, iv, plain, Feed::OneShot);
    ASSERT_EQ(enc.out.size(), 48u);
    void* ctx = nullptr;
    ASSERT_EQ(CRYPT_decryptInit(&ctx, kPadPkcs7 | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    uint8_t out[128];
    uint32_t n = 99;
    ASSERT_EQ(CRYPT_decryptUpdate(ctx, enc.out.data(), 16, out, &n), 0u);
    EXPECT_EQ(n, 0u) << "the only block may carry padding";
    // Supplying the second block shows that the first was not the last, so the first is released
    // now. It goes to the start of out, as the call before wrote nothing.
    ASSERT_EQ(CRYPT_decryptUpdate(ctx, enc.out.data() + 16, 16, out, &n), 0u);
    EXPECT_EQ(n, 16u);
    ASSERT_EQ(CRYPT_decryptUpdate(ctx, enc.out.data() + 32, 16, out + 16, &n), 0u);
    EXPECT_EQ(n, 16u);
    ASSERT_EQ(CRYPT_decryptFinal(&ctx, out + 32, &n), 0u);
    EXPECT_EQ(n, 0u) << "the last block was all padding";
    EXPECT_EQ(Bytes(out, out + 32), plain);

    // Without padding nothing is held back.
    ASSERT_EQ(CRYPT_decryptInit(&ctx, kPadNone | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    ASSERT_EQ(CRYPT_decryptUpdate(ctx, enc.out.data(), 16, out, &n), 0u);
    EXPECT_EQ(n, 16u);
    // A context that is given up without Final has to be freed by hand; this also clears the
    // pointer.
    crypt_freeCtx(&ctx);
    EXPECT_EQ(ctx, nullptr);
}

TEST(Filter, UpdateWritesWholeBlocksUpToItsCapacity) {
    const Bytes key(16, 0x07);
    void* ctx = nullptr;
    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadPkcs7 | CID_AES128_ECB, key.data(), 16, nullptr, 0), 0u);
    Bytes in(2000, 0x5A);
    Bytes out(4096, 0);
    uint32_t n = 0;
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, in.data(), 15, out.data(), &n), 0u);
    EXPECT_EQ(n, 0u);
    // 15 held + 1041 = 66 blocks, but the output ring takes max(1024, 1041) bytes.
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, in.data() + 15, 1041, out.data(), &n), 0u);
    EXPECT_EQ(n, 1041u);
    uint32_t total = n;
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, in.data() + 1056, 1, out.data() + total, &n), 0u);
    EXPECT_EQ(n, 15u) << "the rest of the 66 blocks comes out next";
    total += n;
    // The byte 1057 is still held as input and is padded to a last block: 1041 + 15 + 16 = 1072.
    ASSERT_EQ(CRYPT_encryptFinal(&ctx, out.data() + total, &n), 0u);
    EXPECT_EQ(n, 16u);
    total += n;
    EXPECT_EQ(total, 1072u);
    // Releasing the output in odd pieces must not change it, so the one-shot result for the same
    // 1057 bytes has to match.
    const Outcome whole = crypt(true, kPadPkcs7 | CID_AES128_ECB, key, {}, Bytes(in.begin(), in.begin() + 1057),
                            Feed::OneShot);
    EXPECT_EQ(toHex(whole.out), toHex(out.data(), total));
}

TEST(Filter, NoPaddingNeedsWholeBlocks) {
    const Bytes key(16, 0x08);
    const Bytes iv(16, 0x09);
    void* ctx = nullptr;
    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    uint8_t buf[64];
    uint32_t n = 99;
    // 15 bytes do not fill a block, so they are held and nothing comes out. Without padding
    // nothing can complete them, and Final has to refuse.
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, buf, 15, buf + 16, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(CRYPT_encryptFinal(&ctx, buf, &n), SEC_ERR_INVALID_DATA_LENGTH);
    // The refusal frees the context as well, so the caller must not free or use it afterwards.
    EXPECT_EQ(ctx, nullptr);
    ASSERT_EQ(CRYPT_decryptInit(&ctx, kPadNone | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    // 17 bytes leave one byte over after the first block, and the error again appears in Final,
    // not in the Update.
    ASSERT_EQ(CRYPT_decryptUpdate(ctx, buf, 17, buf + 32, &n), 0u);
    EXPECT_EQ(CRYPT_decryptFinal(&ctx, buf, &n), SEC_ERR_INVALID_DATA_LENGTH);
    EXPECT_EQ(ctx, nullptr);
    // An empty message: no output, success.
    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    EXPECT_EQ(CRYPT_encryptFinal(&ctx, buf, &n), 0u);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(CRYPT_decryptInit(&ctx, kPadPkcs7 | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    // Streaming accepts padded decryption with no input at all, whereas the one-shot call refuses
    // a length of 0.
    EXPECT_EQ(CRYPT_decryptFinal(&ctx, buf, &n), 0u);
    EXPECT_EQ(n, 0u);
}

// The unit for paddings and length checks is the feedback size, not the cipher block. With 1, five
// bytes are five whole units and need no padding; with 8, PKCS #7 fills five bytes up to 8 rather
// than 16.
TEST(FeedbackModes, UnitsFollowTheFeedbackSize) {
    const Bytes key(16, 0x0A);
    const Bytes iv(16, 0x0B);
    const Bytes plain(5, 0x77);
    for (uint32_t cid : {CID_AES128_CFB, CID_AES128_OFB}) {
        SCOPED_TRACE(cid);
        const Outcome one = crypt(true, kPadNone | cid, key, iv, plain, Feed::ByteByByte, 1);
        ASSERT_EQ(one.code, 0u);
        EXPECT_EQ(one.out.size(), 5u);
        const Outcome back = crypt(false, kPadNone | cid, key, iv, one.out, Feed::Chunks, 1);
        EXPECT_EQ(back.out, plain);
        const Outcome eight = crypt(true, kPadPkcs7 | cid, key, iv, plain, Feed::OneUpdate, 8);
        ASSERT_EQ(eight.code, 0u);
        EXPECT_EQ(eight.out.size(), 8u);
        const Outcome back8 = crypt(false, kPadPkcs7 | cid, key, iv, eight.out, Feed::ByteByByte, 8);
        EXPECT_EQ(back8.out, plain);
    }
    // OFB decryption is encryption.
    const Bytes text(40, 0x12);
    // Both directions get the same text, not each other's output: OFB combines it with the same
    // key stream, so the results are equal. With a feedback of 1, the 40 bytes need no padding.
    const Outcome e = crypt(true, kPadNone | CID_AES128_OFB, key, iv, text, Feed::OneUpdate, 1);
    const Outcome d = crypt(false, kPadNone | CID_AES128_OFB, key, iv, text, Feed::OneUpdate, 1);
    EXPECT_EQ(e.out, d.out);
}

// ---- Refusals, in the order the checks run ----

TEST(Init, RefusalsAndTheirCodes) {
    const Bytes key(32, 0x01);
    const Bytes iv(16, 0x02);
    void* ctx = nullptr;
    // Where a case breaks more than one rule, the expected code shows which check runs first, so
    // reordering the checks in the interface changes these results.
    struct Case {
        const char* what;
        bool encrypt;
        uint32_t alg;
        uint32_t keyLength;
        bool withIv;
        uint32_t ivLength;
        uint32_t expect;
    };
    const Case cases[] = {
        {"no algorithm", true, 0, 16, true, 16, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER},
        {"a digest id", true, CID_SHA256, 16, true, 16, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER},
        {"GCM", true, CID_AES128_GCM, 16, true, 12, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER},
        {"CTR", false, CID_AES256_CTR, 32, true, 16, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER},
        {"SCB2", true, 7, 16, true, 16, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER},
        {"KASUMI decryption", false, CID_KASUMI_CBC, 16, true, 8, SEC_ERR_INVALID_ALGORITHM_IDENTIFIER},
        {"CBC without IV", true, CID_AES128_CBC, 16, false, 16, SEC_ERR_INVALID_ARGUMENT},
        {"AES-256 with 16 bytes", true, kPadPkcs7 | CID_AES256_CBC, 16, true, 16, SEC_ERR_INVALID_KEY_LENGTH},
        {"AES-256 with IV of 8", true, kPadPkcs7 | CID_AES256_CBC, 32, true, 8, SEC_ERR_INVALID_IV_LENGTH},
        {"ECB with an IV", true, CID_AES128_ECB, 16, true, 16, SEC_ERR_INVALID_IV_LENGTH},
        {"padding 3", true, 0x30013, 16, true, 16, SEC_CRYPT_ERR_UNDEFINED_PADDING_MODE},
        {"padding 3, decryption", false, 0x30013, 16, true, 16, SEC_CRYPT_ERR_UNDEFINED_PADDING_MODE},
        // Key length is checked before padding for encryption, after it for decryption.
        {"bad key and padding", true, 0x30013, 8, true, 16, SEC_ERR_INVALID_KEY_LENGTH},
        {"bad key and padding, decryption", false, 0x30013, 8, true, 16, SEC_CRYPT_ERR_UNDEFINED_PADDING_MODE},
        {"RC4 key 0", true, CID_RC4, 0, false, 0, SEC_ERR_INVALID_KEY_LENGTH},
        {"Blowfish key 3", true, CID_BF_ECB, 3, false, 0, SEC_ERR_INVALID_KEY_LENGTH},
        {"DES3 decryption with 16 bytes", false, CID_DES_EDE3_CBC, 16, true, 8, SEC_ERR_INVALID_KEY_LENGTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case from null shows that a refused Init stored no context.
        ctx = nullptr;
        const uint8_t* ivp = c.withIv ? iv.data() : nullptr;
        const uint32_t code = c.encrypt ? CRYPT_encryptInit(&ctx, c.alg, key.data(), c.keyLength, ivp, c.ivLength)
                                        : CRYPT_decryptInit(&ctx, c.alg, key.data(), c.keyLength, ivp, c.ivLength);
        EXPECT_EQ(code, c.expect);
        EXPECT_EQ(ctx, nullptr);
    }
    EXPECT_EQ(CRYPT_encryptInit(nullptr, CID_AES128_ECB, key.data(), 16, nullptr, 0), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_encryptInit(&ctx, CID_AES128_ECB, nullptr, 16, nullptr, 0), SEC_ERR_INVALID_ARGUMENT);
    // RC4 ignores its padding half, and KASUMI encrypts.
    ASSERT_EQ(CRYPT_encryptInit(&ctx, 0x30001, key.data(), 5, nullptr, 0), 0u);
    EXPECT_EQ(CRYPT_CTX_status(ctx), 1u);
    crypt_freeCtx(&ctx);
    ASSERT_EQ(CRYPT_encryptInit(&ctx, CID_KASUMI_CBC, key.data(), 16, iv.data(), 8), 0u);
    crypt_freeCtx(&ctx);
}

// Every chaining mode of every cipher needs its IV, in both directions; ECB and RC4 need none.
TEST(Init, EveryChainedModeNeedsAnIv) {
    const Bytes key(32, 0x01);
    size_t checked = 0;
    // The creator table ends with a row whose id is 0, so rows added before it are covered without
    // a change to the loop.
    for (const TAMSEC_SYM_ROW_S* row = g_sym_enc_table; row->uiCid != 0; ++row) {
        const uint32_t cid = row->uiCid;
        SCOPED_TRACE(CRYPT_name(cid));
        const uint32_t mode = CRYPT_SYM_mode(cid);
        const bool chained = mode == CRYPT_SYM_MODE_CBC || mode == CRYPT_SYM_MODE_CFB || mode == CRYPT_SYM_MODE_OFB;
        // Ciphers with variable keys report length 0, and 16 bytes are used for them.
        const uint32_t keyLength = CRYPT_SYM_keyLen(cid) != 0 ? CRYPT_SYM_keyLen(cid) : 16;
        for (bool encrypt : {true, false}) {
            void* ctx = nullptr;
            const uint32_t code = encrypt ? CRYPT_encryptInit(&ctx, kPadPkcs7 | cid, key.data(), keyLength, nullptr, 0)
                                          : CRYPT_decryptInit(&ctx, kPadPkcs7 | cid, key.data(), keyLength, nullptr, 0);
            if (chained) {
                // KASUMI decryption is expected to give this code as well, although the algorithm
                // itself is refused when an IV is present. The missing IV is therefore noticed
                // first.
                EXPECT_EQ(code, SEC_ERR_INVALID_ARGUMENT);
                EXPECT_EQ(ctx, nullptr);
                ++checked;
            } else if (encrypt || cid < CID_KASUMI_ECB || cid > CID_KASUMI_CFB) {
                EXPECT_EQ(code, 0u);
            }
            crypt_freeCtx(&ctx);
        }
    }
    // 27 of the 37 rows are chained modes and each is tried in both directions, so 54 refusals are
    // due. A new chained cipher changes this number.
    EXPECT_EQ(checked, 2u * 27u);
}

TEST(Update, RefusalsAndTheContextCheck) {
    uint8_t buf[32] = {};
    uint32_t n = 7;
    // Zeroed memory that can be read but holds no context, so the check of the context itself is
    // exercised and not only the null check.
    uint64_t notACtx[4] = {};
    EXPECT_EQ(CRYPT_encryptUpdate(nullptr, buf, 1, buf, &n), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_decryptUpdate(notACtx, buf, 0, buf, &n), 0u) << "length 0 is checked before the context";
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(CRYPT_decryptUpdate(notACtx, buf, 1, buf, &n), SEC_CRYPT_ERR_INVALID_CONTEXT);
    // The _ssl form answers a null context with plain 1, not with the code the ordinary form uses.
    EXPECT_EQ(CRYPT_encryptUpdate_ssl(nullptr, buf, 1, buf, &n), 1u);
    EXPECT_EQ(CRYPT_decryptUpdate_ssl(notACtx, buf, 1, buf, &n), SEC_CRYPT_ERR_INVALID_CONTEXT);
    void* bad = notACtx;
    EXPECT_EQ(CRYPT_encryptFinal(&bad, buf, &n), SEC_CRYPT_ERR_INVALID_CONTEXT);
    // Final does not free or clear a pointer that it does not recognise as a context.
    EXPECT_EQ(bad, static_cast<void*>(notACtx));
    EXPECT_EQ(CRYPT_decryptFinal(nullptr, buf, &n), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_CTX_status(notACtx), 0u);
    EXPECT_EQ(crypt_validateSymCTX(nullptr), SEC_CRYPT_ERR_INVALID_CONTEXT);
    crypt_freeCtx(nullptr);
}

// The _ssl forms limit the output to the length of the input, without the 15 extra bytes that the
// ordinary Update may need.
TEST(Update, SslFormsSizeTheirOutputExactly) {
    const Bytes key(16, 0x0C);
    const Bytes iv(16, 0x0D);
    const Bytes plain(64, 0x44);
    const Outcome reference = crypt(true, kPadNone | CID_AES128_CBC, key, iv, plain, Feed::OneShot);
    void* ctx = nullptr;
    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    Bytes out(64);
    uint32_t n = 0;
    uint32_t total = 0;
    // 20 bytes give one block of 16 and leave 4 held.
    ASSERT_EQ(CRYPT_encryptUpdate_ssl(ctx, plain.data(), 20, out.data(), &n), 0u);
    EXPECT_EQ(n, 16u);
    total += n;
    ASSERT_EQ(CRYPT_encryptUpdate_ssl(ctx, plain.data() + 20, 44, out.data() + total, &n), 0u);
    total += n;
    // 4 held + 44 = three blocks, but the output holds 44 bytes: the rest of the third block waits.
    EXPECT_EQ(total, 60u);
    // Final hands over the 4 ciphertext bytes that did not fit before: 60 + 4 = 64. Without
    // padding it adds nothing of its own.
    ASSERT_EQ(CRYPT_encryptFinal(&ctx, out.data() + total, &n), 0u);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(out, reference.out);
    ASSERT_EQ(CRYPT_decryptInit(&ctx, kPadNone | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    Bytes back(64);
    // Unpadded decryption holds back no block, so all 64 bytes come out at once.
    ASSERT_EQ(CRYPT_decryptUpdate_ssl(ctx, out.data(), 64, back.data(), &n), 0u);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(back, plain);
    crypt_freeCtx(&ctx);
}

// ---- Context controls ----

TEST(Controls, IvOfCbcAndFeedbackModes) {
    const Bytes key(16, 0x31);
    const Bytes iv(16, 0x32);
    const Bytes other(16, 0x33);
    const Bytes plain(48, 0x34);
    void* ctx = nullptr;
    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_AES128_CBC, key.data(), 16, iv.data(), 16), 0u);
    uint8_t got[32];
    uint32_t n = 0;
    ASSERT_EQ(CRYPT_getIV(ctx, got, sizeof(got), &n), 0u);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(Bytes(got, got + 16), iv);
    // A buffer that is too small still returns success, so the caller has to look at the stored
    // length, 0 here, to know whether an IV was copied.
    ASSERT_EQ(CRYPT_getIV(ctx, got, 8, &n), 0u);
    EXPECT_EQ(n, 0u) << "a short buffer is left alone";
    EXPECT_EQ(CRYPT_getIV(ctx, nullptr, 16, &n), SEC_ERR_INVALID_ARGUMENT);
    Bytes out(48);
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, plain.data(), 48, out.data(), &n), 0u);
    // The IV read back is the current chaining value, not the one given to Init. After three
    // blocks in CBC it equals the last ciphertext block.
    ASSERT_EQ(CRYPT_getIV(ctx, got, 16, &n), 0u);
    EXPECT_EQ(Bytes(got, got + 16), Bytes(out.end() - 16, out.end())) << "the last ciphertext block";
    ASSERT_EQ(CRYPT_setIV(ctx, other.data(), 16), 0u);
    EXPECT_EQ(CRYPT_setIV(ctx, other.data(), 8), SEC_ERR_INVALID_ARGUMENT);
    // Setting an IV restarts the chain under the same key, so the next block equals the first
    // block of a new message with that IV.
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, plain.data(), 16, out.data(), &n), 0u);
    const Outcome fresh = crypt(true, kPadNone | CID_AES128_CBC, key, other, Bytes(plain.begin(), plain.begin() + 16),
                            Feed::OneShot);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), fresh.out);
    // CBC has no feedback size: reading it gives 0 and setting it is refused.
    EXPECT_EQ(CRYPT_getFeedbackSize(ctx), 0u);
    EXPECT_EQ(CRYPT_setFeedbackSize(ctx, 1), SEC_ERR_INVALID_ARGUMENT);
    crypt_freeCtx(&ctx);

    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_AES128_ECB, key.data(), 16, nullptr, 0), 0u);
    EXPECT_EQ(CRYPT_setIV(ctx, iv.data(), 16), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_getIV(ctx, got, 16, &n), SEC_ERR_INVALID_ARGUMENT);
    crypt_freeCtx(&ctx);

    ASSERT_EQ(CRYPT_decryptInit(&ctx, kPadNone | CID_AES128_CFB, key.data(), 16, iv.data(), 16), 0u);
    // The default is the full block, and sizes from 1 to 16 are allowed; 0 and 17 are refused.
    EXPECT_EQ(CRYPT_getFeedbackSize(ctx), 16u);
    EXPECT_EQ(CRYPT_setFeedbackSize(ctx, 0), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_setFeedbackSize(ctx, 17), SEC_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(CRYPT_setFeedbackSize(ctx, 4), 0u);
    EXPECT_EQ(CRYPT_getFeedbackSize(ctx), 4u);
    EXPECT_EQ(CRYPT_getIV(ctx, got, 16, &n), SEC_ERR_INVALID_ARGUMENT) << "CBC only";
    // CFB lets the IV be replaced but not read back, unlike CBC.
    EXPECT_EQ(CRYPT_setIV(ctx, other.data(), 16), 0u);
    crypt_freeCtx(&ctx);
    // The error code comes back through the same return value as a size, so a caller should
    // compare with the valid range.
    EXPECT_EQ(CRYPT_getFeedbackSize(nullptr), SEC_ERR_INVALID_ARGUMENT);
}

TEST(Controls, Rc2EffectiveKeyBits) {
    // RFC 2268 section 5: effective bits 63 on a zero key, and 128 (the creators' 8 x key length) on a 16-byte key.
    const Bytes zero(8, 0);
    void* ctx = nullptr;
    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_RC2_ECB, zero.data(), 8, nullptr, 0), 0u);
    // Init has already keyed the context with 8 x 8 = 64 effective bits; this call takes the key
    // again and replaces that setting with 63.
    ASSERT_EQ(CRYPT_setEffectiveKeyBits(ctx, 63, zero.data(), 8), 0u);
    uint8_t out[8];
    uint32_t n = 0;
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, zero.data(), 8, out, &n), 0u);
    EXPECT_EQ(toHex(out, n), "ebb773f993278eff");
    // Key lengths 0 and 129 are refused, as RC2 keys have 1 to 128 bytes.
    EXPECT_EQ(CRYPT_setEffectiveKeyBits(ctx, 64, zero.data(), 0), SEC_ERR_INVALID_KEY_LENGTH);
    EXPECT_EQ(CRYPT_setEffectiveKeyBits(ctx, 64, nullptr, 8), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_setEffectiveKeyBits(ctx, 64, Bytes(129).data(), 129), SEC_ERR_INVALID_KEY_LENGTH);
    crypt_freeCtx(&ctx);

    const Bytes key = hex("88bca90e90875a7f0f79c384627bafb2");
    // No explicit setting here: the 16-byte key gives 16 x 8 = 128 effective bits by itself.
    const Outcome r = crypt(true, kPadNone | CID_RC2_ECB, key, {}, zero, Feed::OneShot);
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(toHex(r.out), "2269552ab0f85ca6");

    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_AES128_ECB, key.data(), 16, nullptr, 0), 0u);
    EXPECT_EQ(CRYPT_setEffectiveKeyBits(ctx, 64, key.data(), 16), SEC_ERR_INVALID_ARGUMENT) << "not RC2";
    crypt_freeCtx(&ctx);
}

// ---- Every creator of the creator tables ----

TEST(Creators, EveryRowBuildsAWorkingContext) {
    const Bytes key(32, 0x5C);
    const Bytes iv(16, 0x3A);
    // 37 is no multiple of 8 or 16, so each block cipher has to pad and the chunks end inside
    // blocks.
    const Bytes plain(37, 0x42);
    size_t rows = 0;
    for (const TAMSEC_SYM_ROW_S* row = g_sym_enc_table; row->uiCid != 0; ++row, ++rows) {
        const uint32_t cid = row->uiCid;
        SCOPED_TRACE(CRYPT_name(cid));
        // Variable-key ciphers report 0 and run with 16 bytes; the 32-byte key is long enough for
        // the largest fixed length.
        const uint32_t keyLength = CRYPT_SYM_keyLen(cid) != 0 ? CRYPT_SYM_keyLen(cid) : 16;
        const uint32_t ivLength = CRYPT_SYM_ivLen(cid);
        const Bytes k(key.begin(), key.begin() + keyLength);
        const Bytes v(iv.begin(), iv.begin() + ivLength);
        const Outcome enc = crypt(true, kPadPkcs7 | cid, k, v, plain, Feed::Chunks);
        ASSERT_EQ(enc.code, 0u);
        EXPECT_NE(enc.out, plain);
        const bool kasumi = cid >= CID_KASUMI_ECB && cid <= CID_KASUMI_CFB;
        if (kasumi) {
            // KASUMI can only be checked by encrypting, so its rows expect the refusal and skip
            // the round trip.
            EXPECT_EQ(crypt(false, kPadPkcs7 | cid, k, v, enc.out, Feed::OneShot).code,
                      SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
            continue;
        }
        const Outcome dec = crypt(false, kPadPkcs7 | cid, k, v, enc.out, Feed::ByteByByte);
        ASSERT_EQ(dec.code, 0u);
        EXPECT_EQ(dec.out, plain);
        // Direct calls of the table's creator agree with the interface.
        void* ctx = nullptr;
        // The creator takes the padding as a plain 1, not shifted into the upper half as in the
        // combined id.
        ASSERT_EQ(row->pfCreator(&ctx, 1, k.data(), keyLength, v.empty() ? nullptr : v.data(), ivLength), 0u);
        crypt_freeCtx(&ctx);
    }
    EXPECT_EQ(rows, 37u);
    size_t decRows = 0;
    for (const TAMSEC_SYM_ROW_S* row = g_sym_dec_table; row->uiCid != 0; ++row) {
        ++decRows;
    }
    // The decryption table has 37 - 4 = 33 rows, as the four KASUMI modes are absent.
    EXPECT_EQ(decRows, 33u);
}

// Calls the creators directly, which shows that they check lengths themselves and do not rely on
// Init having done so.
TEST(Creators, LengthChecksOfTheFamily) {
    const Bytes key(24, 0x01);
    const Bytes iv(16, 0x02);
    void* ctx = nullptr;
    EXPECT_EQ(AES_ECB_enc_creat(&ctx, 1, key.data(), 16, iv.data(), 16), SEC_ERR_INVALID_IV_LENGTH);
    EXPECT_EQ(AES_CBC_enc_creat(&ctx, 1, key.data(), 16, iv.data(), 0), SEC_ERR_INVALID_IV_LENGTH);
    EXPECT_EQ(DES3_CBC_dec_creat(&ctx, 1, key.data(), 16, iv.data(), 8), SEC_ERR_INVALID_KEY_LENGTH);
    // The vector holds only 24 bytes, so the length 57, one above Blowfish's limit of 56, has to
    // be refused before the key is read.
    EXPECT_EQ(BF_OFB_dec_creat(&ctx, 1, key.data(), 57, iv.data(), 8), SEC_ERR_INVALID_KEY_LENGTH);
    EXPECT_EQ(ctx, nullptr);
    // OPEN_RC4_creat ignores IV and padding.
    ASSERT_EQ(OPEN_RC4_creat(&ctx, 7, key.data(), 5, iv.data(), 16), 0u);
    crypt_freeCtx(&ctx);
    // RC4 keys have at most 256 bytes, so 257 is the first length to be refused.
    EXPECT_EQ(OPEN_RC4_creat(&ctx, 0, Bytes(257).data(), 257, nullptr, 0), SEC_ERR_INVALID_KEY_LENGTH);
    // RC2 with a 5-byte key runs 40 effective bits: the same as setting them explicitly.
    const Bytes k5 = hex("0102030405");
    const Bytes zero(8, 0);
    // The creator derives the effective bits from the key length, 5 x 8 = 40. The second context
    // sets 40 by hand and must give the same block.
    const Outcome byCreator = crypt(true, kPadNone | CID_RC2_ECB, k5, {}, zero, Feed::OneShot);
    ASSERT_EQ(CRYPT_encryptInit(&ctx, kPadNone | CID_RC2_ECB, k5.data(), 5, nullptr, 0), 0u);
    ASSERT_EQ(CRYPT_setEffectiveKeyBits(ctx, 40, k5.data(), 5), 0u);
    uint8_t out[8];
    uint32_t n = 0;
    ASSERT_EQ(CRYPT_encryptUpdate(ctx, zero.data(), 8, out, &n), 0u);
    EXPECT_EQ(Bytes(out, out + 8), byCreator.out);
    crypt_freeCtx(&ctx);
}

TEST(StreamCipher, Rc4WritesExactlyItsInput) {
    // RFC 6229, key 0102030405: the first 16 bytes of key stream.
    const Bytes key = hex("0102030405");
    // Encrypting zeros returns the key stream itself, which is what the RFC lists.
    const Bytes zero(16, 0);
    for (Feed feed : kFeeds) {
        SCOPED_TRACE(feedName(feed));
        const Outcome r = crypt(true, 0x20000 | CID_RC4, key, {}, zero, feed);
        ASSERT_EQ(r.code, 0u);
        // The comparison covers the length too: 16 bytes in give 16 bytes out with each feed, so
        // nothing is held or padded.
        EXPECT_EQ(toHex(r.out), "b2396305f03dc027ccc3524a0a1118a8");
    }
}

}  // namespace

// ---- Refusals are logged with the function's name ----

namespace {

std::vector<std::string> g_lines;

// Drops trailing newlines, so the expected texts can be written without them.
int captureLine(uint32_t, const char*, uint32_t, const char* text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    g_lines.push_back(line);
    return 0;
}

// Starts with an empty list and removes the callback in its destructor, which also runs when a
// failed ASSERT leaves the test early. The callback and the list are shared, so only one capture
// should exist at a time.
struct LogCapture {
    LogCapture() {
        g_lines.clear();
        SEC_setLogCallback(captureLine);
    }
    ~LogCapture() { SEC_setLogCallback(nullptr); }
};

TEST(Logging, RefusalsNameTheFunction) {
    LogCapture capture;
    const Bytes key(16, 1);
    const Bytes iv(16, 2);
    void* ctx = nullptr;
    EXPECT_EQ(CRYPT_encryptInit(&ctx, kPadPkcs7 | CID_AES256_CBC, key.data(), 16, iv.data(), 16),
              SEC_ERR_INVALID_KEY_LENGTH);
    EXPECT_EQ(CRYPT_decryptInit(&ctx, CID_AES128_GCM, key.data(), 16, iv.data(), 12),
              SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    EXPECT_EQ(CRYPT_encryptInit(&ctx, CID_AES128_GCM, key.data(), 16, iv.data(), 12),
              SEC_ERR_INVALID_ALGORITHM_IDENTIFIER);
    EXPECT_EQ(CRYPT_encryptInit(&ctx, kPadPkcs7 | CID_AES128_ECB, key.data(), 16, iv.data(), 16),
              SEC_ERR_INVALID_IV_LENGTH);
    // Exact texts, in call order. The two Init functions spell the algorithm message differently,
    // and the IV length for ECB is reported by the creator, under its own name, not by Init.
    const std::vector<std::string> expect = {
        "CRYPT_encryptInit: Invalid key length",
        "CRYPT_decryptInit: Invalid algorithm id",
        "CRYPT_encryptInit: Invalid Algorithm id",
        "AES_ECB_enc_creat: Invalid iv length",
    };
    EXPECT_EQ(g_lines, expect);

    g_lines.clear();
    // A last block that decrypts to zeros is no PKCS #7 padding.
    const Outcome zeros = crypt(true, kPadNone | CID_AES128_CBC, key, iv, Bytes(16, 0), Feed::OneShot);
    // Forgets anything logged while the ciphertext was prepared, so the next comparison sees only
    // the lines of the decryption.
    g_lines.clear();
    EXPECT_EQ(crypt(false, kPadPkcs7 | CID_AES128_CBC, key, iv, zeros.out, Feed::OneUpdate).code,
              SEC_CRYPT_ERR_INVALID_PADDING_IN_DATA);
    // The padding failure is expected to give a single line, written by the decrypting filter and
    // not repeated by the function that called it.
    EXPECT_EQ(g_lines, std::vector<std::string>{"BlkCiphDs::process: Invalid padding in data"});
    g_lines.clear();
    // 15 bytes pass through the Update without a complaint; the line is written when Final finds
    // the incomplete block.
    EXPECT_EQ(crypt(true, kPadNone | CID_AES128_CBC, key, iv, Bytes(15, 0), Feed::OneUpdate).code,
              SEC_ERR_INVALID_DATA_LENGTH);
    EXPECT_EQ(g_lines, std::vector<std::string>{"BlkCiphEs::process: Invalid data length"});
}

}  // namespace
