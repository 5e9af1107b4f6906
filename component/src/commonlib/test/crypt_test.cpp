// Ciphers and digests by index checked against OpenSSL, RSA keys, the DRBG start, the common encryption and hex.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/kelto_crypt.h"
#include "sec_drbg.h"
#include "sec_error.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7 * i cut to eight bits, so seed 3 gives 3, 10, 17 and so on. 7 is odd, so the
// values repeat after 256 bytes and not sooner, and neighbouring cipher blocks differ. The same
// arguments give the same bytes, which lets a test rebuild its input.
Bytes pattern(std::size_t n, uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The sum is made in a wider type and the cast keeps its low byte: seed 42 at i = 31 is 42
        // + 217 = 259, stored as 3.
        b[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return b;
}

// Index 2 has no case of its own: it and any unknown index land on AES-128-CBC. An index added to
// kCiphers therefore needs a case here, or it is compared with the wrong cipher.
const EVP_CIPHER* opensslCipher(uint32_t index) {
    switch (index) {
    case 0:
        return EVP_aes_256_cbc();
    case 1:
        return EVP_des_ede3_cbc();
    default:
        return EVP_aes_128_cbc();
    }
}

// The expected ciphertext, made by OpenSSL with its default PKCS #7 padding. The key and IV must
// have the lengths the cipher wants, since only their pointers are passed on. The checks are
// EXPECT and not ASSERT because ASSERT needs a function that returns void.
Bytes opensslEncrypt(uint32_t index, const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int n = 0;
    int f = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, opensslCipher(index), nullptr, key.data(), iv.data()), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    // Final writes the padded last block behind the n bytes Update gave. For 17 bytes under AES,
    // Update gives 16 and Final 16 more, so the result is cut to 32.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &f), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + f));
    return out;
}

// One cipher index with its key and IV lengths in bytes. In CBC the IV is one block long, so the
// tests use iv as the block size too.
struct CipherRow {
    uint32_t index;
    uint32_t key;
    uint32_t iv;
};
constexpr CipherRow kCiphers[] = {{0, 32, 16}, {1, 24, 8}, {2, 16, 16}};

TEST(Cipher, TableLengths) {
    for (const auto& c : kCiphers) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(KELTO_CRYPT_GetkeyLen(c.index), c.key);
        EXPECT_EQ(KELTO_CRYPT_GetivLen(c.index), c.iv);
        EXPECT_EQ(KELTO_CRYPT_GetblockSize(c.index), c.iv);
    }
    // Index 3 is the first one past the table and 0xFFFFFFFF the largest possible. Both must give
    // 0, not a read beyond the table.
    EXPECT_EQ(KELTO_CRYPT_GetkeyLen(3), 0U);
    EXPECT_EQ(KELTO_CRYPT_GetivLen(0xFFFFFFFF), 0U);
    EXPECT_EQ(KELTO_CRYPT_GetblockSize(3), 0U);
    // The forms without an index must give the numbers of entry 0.
    EXPECT_EQ(KELTO_AES_CBC_GetkeyLen(), 32U);
    EXPECT_EQ(KELTO_AES_CBC_GetivLen(), 16U);
    EXPECT_EQ(KELTO_AES_CBC_GetblockSize(), 16U);
}

TEST(Cipher, RoundTripsMatchOpenssl) {
    for (const auto& c : kCiphers) {
        // The lengths lie just below, on and just above the block sizes 8 and 16, where the
        // padding changes from a few bytes to a whole block. 100 and 1500 take many blocks.
        for (std::size_t len : {1U, 7U, 8U, 15U, 16U, 17U, 32U, 100U, 1500U}) {
            SCOPED_TRACE(testing::Message() << "index " << c.index << " length " << len);
            const Bytes key = pattern(c.key, 3);
            const Bytes iv = pattern(c.iv, 11);
            const Bytes plain = pattern(len, 42);
            // Padding adds at most one block, and the largest block here is 16 bytes, so len + 16
            // is enough for each cipher.
            Bytes out(len + 16);
            uint32_t outLen = 0;
            ASSERT_EQ(KELTO_CPYPT_Encrypt(c.index, key.data(), c.key, iv.data(), c.iv, plain.data(),
                                          static_cast<uint32_t>(len), out.data(), &outLen),
                      0U);
            out.resize(outLen);
            // Integer division makes the padded size: 15 bytes with 16-byte blocks give (0 + 1) *
            // 16 = 16, 16 bytes give (1 + 1) * 16 = 32, and 17 bytes with 8-byte blocks give (2 +
            // 1) * 8 = 24.
            EXPECT_EQ(out.size(), (len / c.iv + 1) * c.iv) << "PKCS #7: a whole block for whole blocks";
            // The round trip below would also pass if both directions shared one mistake. Equality
            // with OpenSSL's output rules that out.
            EXPECT_EQ(out, opensslEncrypt(c.index, key, iv, plain));
            Bytes back(out.size());
            uint32_t backLen = 0;
            ASSERT_EQ(KELTO_CPYPT_Decrypt(c.index, key.data(), c.key, iv.data(), c.iv, out.data(), outLen,
                                          back.data(), &backLen),
                      0U);
            back.resize(backLen);
            EXPECT_EQ(back, plain);
        }
    }
}

// Encrypts the same 33 bytes through the form without an index and through index 0. Both buffers
// start as 64 zeros and are compared whole, so the bytes behind the 48 of ciphertext must agree as
// well.
TEST(Cipher, AesCbcFormsAreEntryZero) {
    const Bytes key = pattern(32, 1);
    const Bytes iv = pattern(16, 2);
    const Bytes plain = pattern(33, 5);
    Bytes a(64);
    Bytes b(64);
    uint32_t aLen = 0;
    uint32_t bLen = 0;
    ASSERT_EQ(KELTO_AES_CBC_Encrypt(key.data(), 32, iv.data(), 16, plain.data(), 33, a.data(), &aLen), 0U);
    ASSERT_EQ(KELTO_CPYPT_Encrypt(0, key.data(), 32, iv.data(), 16, plain.data(), 33, b.data(), &bLen), 0U);
    EXPECT_EQ(aLen, 48U);
    EXPECT_EQ(a, b);
    Bytes back(48);
    uint32_t backLen = 0;
    ASSERT_EQ(KELTO_AES_CBC_Decrypt(key.data(), 32, iv.data(), 16, a.data(), aLen, back.data(), &backLen), 0U);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), plain);
}

// A failed decryption must set the output length to 0 and leave no decrypted block in the caller's
// buffer. The keys are fixed patterns, so the wrong key gives the same padding result on each run.
TEST(Cipher, BadInputGivesFamilyCodesAndNoPlaintext) {
    const Bytes key = pattern(32, 1);
    const Bytes iv = pattern(16, 2);
    const Bytes plain = pattern(40, 9);
    Bytes cipher(64);
    uint32_t cipherLen = 0;
    ASSERT_EQ(KELTO_AES_CBC_Encrypt(key.data(), 32, iv.data(), 16, plain.data(), 40, cipher.data(), &cipherLen), 0U);
    ASSERT_EQ(cipherLen, 48U);
    const Bytes wrongKey = pattern(32, 99);
    // The key pointers borrow from the vectors above, which outlive the table. inLen is what the
    // call is told, so 47 offers the 48-byte ciphertext without its last byte.
    const struct {
        const char* why;
        const uint8_t* key;
        uint32_t keyLen;
        uint32_t inLen;
        uint32_t expect;
    } cases[] = {
        {"not whole blocks", key.data(), 32, 47, 0x73010025U},
        {"wrong key: bad padding", wrongKey.data(), 32, 48, 0x73020008U},
        {"key length", key.data(), 31, 48, 0x7301002CU},
        {"empty input", key.data(), 32, 0, 0x73010025U},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // 0xEE and 77 are values a successful clean-up would not leave, so a length that is not
        // written shows up as 77.
        Bytes out(64, 0xEE);
        uint32_t outLen = 77;
        EXPECT_EQ(KELTO_CPYPT_Decrypt(0, c.key, c.keyLen, iv.data(), 16, cipher.data(), c.inLen, out.data(), &outLen),
                  c.expect);
        EXPECT_EQ(outLen, 0U);
        // Looks for the first 16 plaintext bytes at any offset. In the 47-byte case the key is
        // right, so a decryption that wrote its whole blocks before it noticed the bad length
        // would be found here.
        EXPECT_EQ(std::search(out.begin(), out.end(), plain.begin(), plain.begin() + 16), out.end())
            << "no plaintext block left in the output";
    }
    uint32_t outLen = 0;
    Bytes out(64);
    // An unknown index gets the wrapper's own parameter code, while a null key gets
    // SEC_ERR_INVALID_ARGUMENT. Callers can tell the two apart, so the codes must not be merged.
    EXPECT_EQ(KELTO_CPYPT_Encrypt(3, key.data(), 32, iv.data(), 16, plain.data(), 40, out.data(), &outLen),
              KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CPYPT_Decrypt(3, key.data(), 32, iv.data(), 16, cipher.data(), 48, out.data(), &outLen),
              KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CPYPT_Encrypt(0, nullptr, 32, iv.data(), 16, plain.data(), 40, out.data(), &outLen),
              SEC_ERR_INVALID_ARGUMENT);
}

// ---- Digests ----

struct DigestRow {
    uint32_t index;
    uint32_t size;
    // Holds the OpenSSL function itself and not its result. The test calls it when it needs the
    // digest, which is why the table below is const and not constexpr.
    const EVP_MD* (*md)();
};
const DigestRow kDigests[] = {{0, 20, EVP_sha1}, {1, 32, EVP_sha256}, {2, 16, EVP_md5}};

// The buffer has room for OpenSSL's largest digest and is then cut to the n bytes written, so the
// result also carries the digest's size, such as 20 for SHA-1.
Bytes opensslDigest(const EVP_MD* md, const Bytes& data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr), 1);
    out.resize(n);
    return out;
}

TEST(Digest, OneShotAndStreamingMatchOpenssl) {
    for (const auto& d : kDigests) {
        // All three digests work in 64-byte blocks and end with one marker byte and an 8-byte
        // length. 55 + 1 + 8 = 64 just fits one block, while 56 needs a second. 0 is the empty
        // message and 64 a full block.
        for (std::size_t len : {0U, 1U, 55U, 56U, 64U, 1000U}) {
            SCOPED_TRACE(testing::Message() << "index " << d.index << " length " << len);
            const Bytes data = pattern(len, 17);
            const Bytes expected = opensslDigest(d.md(), data);
            EXPECT_EQ(KELTO_CRYPT_MD_size(d.index), d.size);
            Bytes out(64);
            uint32_t outLen = 0;
            ASSERT_EQ(KELTO_CRYPT_digest(d.index, data.data(), static_cast<uint32_t>(len), out.data(), &outLen), 0U);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), expected);

            tamsecHashCtx* ctx = nullptr;
            ASSERT_EQ(KELTO_CRYPT_digestInit(&ctx, d.index), 0U);
            // Nine bytes are fed in and then dropped by the reset. If some of them stayed in the
            // context, the digest at the end would differ from OpenSSL's. The temporary pattern
            // lives until the call returns.
            ASSERT_EQ(KELTO_CRYPT_digestUpdate(ctx, pattern(9, 1).data(), 9), 0U);
            ASSERT_EQ(KELTO_CRYPT_digestReset(ctx), 0U) << "reset drops what came before";
            // One byte at a time makes the context gather its blocks itself: for 1000 bytes it has
            // to carry a part-filled block over from call to call.
            for (std::size_t i = 0; i < len; ++i) {
                ASSERT_EQ(KELTO_CRYPT_digestUpdate(ctx, data.data() + i, 1), 0U);
            }
            outLen = 0;
            // Final takes the address of the pointer and must leave it null, so the loop has no
            // context to free afterwards.
            ASSERT_EQ(KELTO_CRYPT_digestFinal(&ctx, out.data(), &outLen), 0U);
            EXPECT_EQ(ctx, nullptr);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), expected);
        }
    }
    EXPECT_EQ(KELTO_CRYPT_MD_size(3), 0U);
    tamsecHashCtx* ctx = nullptr;
    // A refused start leaves the pointer null, so the caller has nothing to free.
    EXPECT_EQ(KELTO_CRYPT_digestInit(&ctx, 3), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(ctx, nullptr);
    Bytes out(64);
    uint32_t outLen = 0;
    EXPECT_EQ(KELTO_CRYPT_digest(7, out.data(), 1, out.data(), &outLen), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CRYPT_digestInit(nullptr, 0), SEC_ERR_INVALID_ARGUMENT);
    // A null context gives one code from update and another from reset, and both are pinned here.
    EXPECT_EQ(KELTO_CRYPT_digestUpdate(nullptr, out.data(), 1), 0x73020004U);
    EXPECT_EQ(KELTO_CRYPT_digestReset(nullptr), SEC_ERR_INVALID_ARGUMENT);
}

// The forms without an index must act as SHA-1. The output buffer is exactly 20 bytes, so it can
// be compared whole.
TEST(Digest, Sha1Forms) {
    const Bytes data = pattern(300, 4);
    const Bytes expected = opensslDigest(EVP_sha1(), data);
    EXPECT_EQ(KELTO_CRYPT_MD_size_Sha1(), 20U);
    Bytes out(20);
    uint32_t outLen = 0;
    ASSERT_EQ(KELTO_CRYPT_digest_Sha1(data.data(), 300, out.data(), &outLen), 0U);
    EXPECT_EQ(out, expected);
    tamsecHashCtx* ctx = nullptr;
    ASSERT_EQ(KELTO_CRYPT_digestInit_Sha1(&ctx), 0U);
    ASSERT_EQ(KELTO_CRYPT_digestUpdate_Sha1(ctx, data.data(), 100), 0U);
    // The reset drops the first 100 bytes, and the full 300 are then fed again. Without it the
    // digest would be over 400 bytes.
    ASSERT_EQ(KELTO_CRYPT_digestReset_Sha1(ctx), 0U);
    ASSERT_EQ(KELTO_CRYPT_digestUpdate_Sha1(ctx, data.data(), 300), 0U);
    ASSERT_EQ(KELTO_CRYPT_digestFinal_Sha1(&ctx, out.data(), &outLen), 0U);
    EXPECT_EQ(out, expected);
    ASSERT_EQ(KELTO_CRYPT_digestInit_Sha1(&ctx), 0U);
    // A context can be given up without a final call, and its pointer is set to null. The two
    // calls after it must accept a pointer to null and a null argument, so cleaning up twice does
    // no harm.
    KELTO_CRYPT_digestFree_Sha1(&ctx);
    EXPECT_EQ(ctx, nullptr);
    KELTO_CRYPT_digestFree(&ctx);
    KELTO_CRYPT_digestFree(nullptr);
}

// ---- RSA ----

TEST(Rsa, GeneratedPairEncryptsAndDecrypts) {
    // The call fills this pointer, and the test then owns the key until KELTO_CRYPT_PKEY_free
    // below.
    SEC_PKEY_S* key = nullptr;
    ASSERT_EQ(KELTO_CRYPT_genKeyPair(&key), 0U);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ulAlgId, 34U);
    // pKey is untyped, so the cast tells the compiler what it points to. The ASSERT below stops
    // the test before a null key is read.
    const auto* rsa = static_cast<const SEC_RSA_KEY_S*>(key->pKey);
    ASSERT_NE(rsa, nullptr);
    EXPECT_EQ(rsa->ulBits, 1024U);
    const SEC_BIGINT_S& e = rsa->pNumbers[SEC_RSA_E];
    std::string exponent(reinterpret_cast<const char*>(e.aVal), e.uiLength);
    // Leading zero bytes are dropped, so the check does not depend on how widely the number is
    // stored: 00 01 00 01 becomes 01 00 01, which is 65537. The expected string is given its
    // length 3 because a zero byte inside would otherwise end it.
    exponent.erase(0, exponent.find_first_not_of('\0'));
    EXPECT_EQ(exponent, std::string("\x01\x00\x01", 3));

    const Bytes message = pattern(40, 77);
    Bytes cipher(128);
    uint32_t cipherLen = 0;
    ASSERT_EQ(KELTO_CRYPT_pubKeyEncrypt_RSA(key, message.data(), 40, CRYPT_PAD_PKCS1, cipher.data(),
                                            &cipherLen),
              0U);
    // RSA ciphertext is as long as the modulus whatever the message length: 1024 bits are 128
    // bytes, here for a message of 40.
    EXPECT_EQ(cipherLen, 128U);
    Bytes back(128);
    uint32_t backLen = 0;
    ASSERT_EQ(KELTO_CRYPT_privKeyDecrypt_RSA(key, cipher.data(), cipherLen, CRYPT_PAD_PKCS1,
                                             back.data(), &backLen),
              0U);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), message);
    KELTO_CRYPT_PKEY_free(key);

    // A key object with no key material in it must be refused with an error. Which error is left
    // open. Freeing it, and freeing null, must still work.
    SEC_PKEY_S* empty = KELTO_CRYPT_PKEY_new();
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(KELTO_CRYPT_pubKeyEncrypt_RSA(empty, message.data(), 40, CRYPT_PAD_PKCS1,
                                            cipher.data(), &cipherLen),
              0U);
    KELTO_CRYPT_PKEY_free(empty);
    KELTO_CRYPT_PKEY_free(nullptr);
    EXPECT_EQ(KELTO_CRYPT_genKeyPair(nullptr), KELTO_CRYPT_ERR_PARAM);
}

// ---- Random bytes ----

std::atomic<int> g_started{0};
// Counts log lines of any text, while g_started counts starts of the DRBG. Both are atomic because
// the log function can run on several threads at once.
std::atomic<int> g_lines{0};

void countLines(const char* text) {
    g_lines++;
    // The start is recognised by its exact log text, with the space and line feed at the end.
    // Changing that text in the library makes the counts here stay at 0.
    if (std::strcmp(text, "KELTO_CRYPT_RandInit init success \n") == 0) {
        g_started++;
    }
}

// No explicit start comes first: a request for bytes must start the DRBG itself if it is not
// running.
TEST(Random, RealRandomAnswersFromTheDrbg) {
    Bytes a(64);
    Bytes b(64);
    ASSERT_EQ(KELTO_CPYPT_RealRandom(a.data(), 64), 0U);
    ASSERT_EQ(KELTO_CPYPT_RealRandom(b.data(), 64), 0U);
    EXPECT_NE(a, b);
    // The buffer begins as zeros, so this catches a call that reports success without writing
    // anything.
    EXPECT_NE(a, Bytes(64, 0));
    EXPECT_EQ(TAMSEC_CRYPT_rand_status(), 1) << "the default DRBG runs";
    EXPECT_EQ(TAMSEC_CRYPT_rand_strength(), 256);
    EXPECT_EQ(KELTO_CPYPT_RealRandom(nullptr, 4), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CPYPT_RealRandom(a.data(), 0), KELTO_CRYPT_ERR_PARAM);
    Bytes big(200000);
    ASSERT_EQ(KELTO_CPYPT_RealRandom(big.data(), static_cast<uint32_t>(big.size())), 0U)
        << "requests above the DRBG's maximum are served in pieces";
    // The tail is checked because it belongs to the last piece. A loop that stopped early would
    // leave these 64 bytes at 0.
    EXPECT_NE(Bytes(big.end() - 64, big.end()), Bytes(64, 0));
}

TEST(Random, SecondInitLeavesTheFamilyAloneAndCleanupRestarts) {
    g_started = 0;
    QEN_ENCRYPT_RegisterLogFunc(countLines);
    ASSERT_EQ(KELTO_CRYPT_RandInit(), 0U);
    // This is 0 or 1, depending on whether an earlier test in the same process already started the
    // DRBG. The later check therefore compares with afterFirst + 1 and not with a fixed number.
    const int afterFirst = g_started.load();
    g_lines = 0;
    ASSERT_EQ(KELTO_CRYPT_RandInit(), 0U);
    EXPECT_EQ(g_lines.load(), 0) << "a running DRBG is not started again";
    // After cleanup the status is 0, and the next request starts the DRBG again without a call to
    // KELTO_CRYPT_RandInit.
    KELTO_CPYPT_Cleanup();
    EXPECT_EQ(TAMSEC_CRYPT_rand_status(), 0);
    Bytes a(16);
    ASSERT_EQ(KELTO_CPYPT_RealRandom(a.data(), 16), 0U);
    EXPECT_EQ(g_started.load(), afterFirst + 1);
    EXPECT_EQ(TAMSEC_CRYPT_rand_status(), 1);
    QEN_ENCRYPT_RegisterLogFunc(nullptr);
}

// Many threads' first requests in a fresh process start the DRBG exactly once.
void concurrentFirstCalls() {
    // Registered before the first thread exists, so the start message cannot be missed.
    QEN_ENCRYPT_RegisterLogFunc(countLines);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            uint8_t buf[32];
            if (KELTO_CPYPT_RealRandom(buf, sizeof(buf)) != 0) {
                // Failures are counted and not asserted, because this function reports to its
                // parent process by exit code alone.
                failures++;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Read after the joins, when no thread can still change the counters. g_started is 1 here only
    // if the 16 threads led to a single start.
    const bool once = g_started.load() == 1 && failures.load() == 0 && TAMSEC_CRYPT_rand_status() == 1;
    // Stopped and started again, it runs once more.
    KELTO_CPYPT_Cleanup();
    uint8_t buf[8];
    const bool again = KELTO_CPYPT_RealRandom(buf, sizeof(buf)) == 0 && g_started.load() == 2;
    // The death test needs the process to end. Returning from here would count as a failure.
    std::exit(once && again ? 0 : 1);
}

TEST(RandomDeathTest, ConcurrentFirstCallsStartOnce) {
    // This style runs the test program anew for the child and does not just fork it. A plain fork
    // would inherit a DRBG started by earlier tests, and the first call would no longer be a first
    // call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A race may not show in one run, so the child is started three times.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EXIT(concurrentFirstCalls(), testing::ExitedWithCode(0), "");
    }
}

// ---- The common encryption ----

TEST(CommonEncrypt, RoundTripWithFreshKeys) {
    const Bytes plain = pattern(100, 3);
    uint8_t key1[32];
    uint8_t iv1[16];
    uint8_t key2[32];
    uint8_t iv2[16];
    Bytes c1(112);
    Bytes c2(112);
    // The length goes in as the capacity and comes out as the size written. 100 bytes are padded
    // to 112, which fits exactly.
    uint32_t n1 = 112;
    uint32_t n2 = 112;
    // The key and IV are outputs here: the call makes them and the caller must keep them to
    // decrypt.
    ASSERT_EQ(KELTO_CommonEncrypt(plain.data(), 100, key1, 32, iv1, 16, c1.data(), &n1), 0U);
    ASSERT_EQ(KELTO_CommonEncrypt(plain.data(), 100, key2, 32, iv2, 16, c2.data(), &n2), 0U);
    EXPECT_EQ(n1, 112U);
    EXPECT_NE(std::memcmp(key1, key2, 32), 0) << "every encryption has its own key";
    EXPECT_NE(std::memcmp(iv1, iv2, 16), 0);
    EXPECT_NE(c1, c2);
    // Encrypting with the returned key and IV under OpenSSL's AES-256-CBC gives the same bytes, so
    // the result is plain ciphertext of cipher index 0 with nothing added in front or behind.
    EXPECT_EQ(c1, opensslEncrypt(0, Bytes(key1, key1 + 32), Bytes(iv1, iv1 + 16), plain));
    Bytes back(112);
    uint32_t backLen = 112;
    ASSERT_EQ(KELTO_CommonDecrypt(c1.data(), n1, key1, 32, iv1, 16, back.data(), &backLen), 0U);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), plain);
}

TEST(CommonEncrypt, CapacityChecks) {
    const Bytes plain = pattern(16, 1);
    uint8_t key[32];
    uint8_t iv[16];
    Bytes out(32);
    // 16 bytes pad to 32, so 31 is one too few. The refusal sets the length to 0, which is why it
    // is set again before the next call.
    uint32_t len = 31;
    EXPECT_EQ(KELTO_CommonEncrypt(plain.data(), 16, key, 32, iv, 16, out.data(), &len), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(len, 0U);
    len = 32;
    ASSERT_EQ(KELTO_CommonEncrypt(plain.data(), 16, key, 32, iv, 16, out.data(), &len), 0U);
    EXPECT_EQ(len, 32U);

    // Decryption: the length is the capacity; too small writes nothing.
    Bytes back(32, 0xAA);
    // Here the refusal leaves the length at 31, unlike encryption, which sets it to 0. The
    // capacity is measured against the 32 bytes of ciphertext, although the plaintext is only 16.
    uint32_t backLen = 31;
    EXPECT_EQ(KELTO_CommonDecrypt(out.data(), 32, key, 32, iv, 16, back.data(), &backLen), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(backLen, 31U);
    EXPECT_EQ(back, Bytes(32, 0xAA));
    backLen = 32;
    ASSERT_EQ(KELTO_CommonDecrypt(out.data(), 32, key, 32, iv, 16, back.data(), &backLen), 0U);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), plain);

    // Empty input: an empty result.
    uint8_t one[1] = {0x55};
    len = 1;
    EXPECT_EQ(KELTO_CommonEncrypt(plain.data(), 0, key, 32, iv, 16, one, &len), 0U);
    EXPECT_EQ(len, 0U);
    // Besides the length 0, a zero byte is written to the output, so even an empty result touches
    // the first byte of the buffer.
    EXPECT_EQ(one[0], 0);
    one[0] = 0x55;
    len = 1;
    EXPECT_EQ(KELTO_CommonDecrypt(plain.data(), 0, key, 32, iv, 16, one, &len), 0U);
    EXPECT_EQ(len, 0U);
    EXPECT_EQ(one[0], 0);

    // Null arguments and a zero capacity.
    len = 32;
    EXPECT_EQ(KELTO_CommonEncrypt(nullptr, 16, key, 32, iv, 16, out.data(), &len), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CommonEncrypt(plain.data(), 16, nullptr, 32, iv, 16, out.data(), &len), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CommonEncrypt(plain.data(), 16, key, 32, nullptr, 16, out.data(), &len), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CommonEncrypt(plain.data(), 16, key, 32, iv, 16, nullptr, &len), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CommonEncrypt(plain.data(), 16, key, 32, iv, 16, out.data(), nullptr), KELTO_CRYPT_ERR_PARAM);
    len = 0;
    EXPECT_EQ(KELTO_CommonEncrypt(plain.data(), 16, key, 32, iv, 16, out.data(), &len), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CommonDecrypt(out.data(), 32, nullptr, 32, iv, 16, back.data(), &backLen), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CommonDecrypt(out.data(), 32, key, 32, iv, 16, back.data(), nullptr), KELTO_CRYPT_ERR_PARAM);
}

TEST(CommonEncrypt, WrongKeyOrTamperedDataLeavesNoPlaintext) {
    const Bytes plain = pattern(48, 9);
    uint8_t key[32];
    uint8_t iv[16];
    Bytes cipher(64);
    uint32_t len = 64;
    ASSERT_EQ(KELTO_CommonEncrypt(plain.data(), 48, key, 32, iv, 16, cipher.data(), &len), 0U);
    // The padding check is what finds a wrong key, and in one case of 256 (the key is made at random) the wrong
    // key's output ends in valid padding by chance: the first wrong key of a few that the check finds.
    uint8_t wrong[32];
    Bytes out(64, 0);
    uint32_t outLen = 64;
    uint32_t rc = 0;
    // Stops at the first wrong key that is refused. With a chance of about 1 in 256 for each key,
    // sixteen accepted in a row is practically impossible.
    for (int bit = 0; bit < 16 && rc == 0; ++bit) {
        std::memcpy(wrong, key, 32);
        // Flips one bit of a fresh copy of the right key: bit 10 changes byte 10 / 8 = 1 with the
        // mask 1 << 2 = 4.
        wrong[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        // A wrong key that passes by chance leaves garbage and a new length behind, so both are
        // set back before each try.
        out.assign(64, 0);
        outLen = 64;
        rc = KELTO_CommonDecrypt(cipher.data(), len, wrong, 32, iv, 16, out.data(), &outLen);
    }
    EXPECT_EQ(rc, 0x73020008U);
    EXPECT_EQ(outLen, 0U);
    EXPECT_EQ(out, Bytes(64, 0));
    outLen = 64;
    // 63 bytes are not whole blocks, so even the right key is refused, with another code than for
    // bad padding.
    EXPECT_EQ(KELTO_CommonDecrypt(cipher.data(), len - 1, key, 32, iv, 16, out.data(), &outLen), 0x73010025U);
    EXPECT_EQ(outLen, 0U);
    EXPECT_EQ(out, Bytes(64, 0));
}

TEST(CommonEncrypt, ExRecordRoundTrip) {
    const Bytes plain = pattern(70, 21);
    Bytes storage(80);
    KELTO_COMMON_CRYPT_S record{};
    // The record points at memory the test owns. dataLength is the capacity before the call and
    // the ciphertext size after it: 70 bytes become 80.
    record.data = storage.data();
    record.dataLength = 80;
    ASSERT_EQ(KELTO_CommonEncryptEx(plain.data(), 70, &record), 0U);
    EXPECT_EQ(record.dataLength, 80U);
    Bytes back(80);
    uint32_t backLen = 80;
    // Decryption gets no separate key or IV, so the record must carry what the encryption made.
    ASSERT_EQ(KELTO_CommonDecryptEx(&record, back.data(), &backLen), 0U);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), plain);
    EXPECT_EQ(KELTO_CommonEncryptEx(plain.data(), 70, nullptr), KELTO_CRYPT_ERR_PARAM);
    EXPECT_EQ(KELTO_CommonDecryptEx(nullptr, back.data(), &backLen), KELTO_CRYPT_ERR_PARAM);
}

// ---- Hex text and the log sink ----

TEST(Hex, BinFromPairs) {
    // count is the number of bytes to write and does not follow from the text: "abcdef" with count
    // 2 stops after two pairs, and shorter text is filled up with zeros.
    const struct {
        const char* hex;
        uint32_t count;
        Bytes expect;
    } cases[] = {
        {"00ff7A", 3, {0x00, 0xFF, 0x7A}},
        {"0a1", 3, {0x0A, 0x00, 0x00}},  // the lone digit and the missing pair give 0
        {"zz10", 2, {0x00, 0x10}},       // a pair that is not hexadecimal gives 0
        {"", 2, {0x00, 0x00}},
        {"abcdef", 2, {0xAB, 0xCD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        // 0xEE makes a byte that was not written differ from one set to 0.
        Bytes out(c.count, 0xEE);
        kelto_cvt_bin(c.hex, static_cast<uint32_t>(std::strlen(c.hex)), out.data(), c.count);
        EXPECT_EQ(out, c.expect);
    }
    Bytes out(2, 0xEE);
    kelto_cvt_bin(nullptr, 4, out.data(), 2);
    EXPECT_EQ(out, Bytes(2, 0));
    // There is no result to check: the call just has to return with a null output.
    kelto_cvt_bin("00", 2, nullptr, 1);
}

TEST(Hex, HexFromBytes) {
    const uint8_t bytes[] = {0x00, 0xAB, 0x7f, 0x10};
    char text[9];
    kelto_cvt_hex(bytes, 4, text, sizeof(text));
    EXPECT_STREQ(text, "00ab7f10");
    std::memset(text, 'x', sizeof(text));
    // Four bytes need eight digits and a terminator, 9 in all. With 8 the text is emptied, not
    // cut, so a caller cannot take part of the digits for the whole.
    kelto_cvt_hex(bytes, 4, text, 8);
    EXPECT_STREQ(text, "") << "a capacity too small leaves the text empty";
    kelto_cvt_hex(bytes, 0, text, 1);
    EXPECT_STREQ(text, "");
    kelto_cvt_hex(bytes, 4, nullptr, 9);
}

std::string g_lastLine;
void keepLine(const char* text) {
    // Copies the text, so the test does not rely on the line's buffer after the callback returns.
    g_lastLine = text;
}

TEST(Log, SinkGetsFormattedLinesCutAt511) {
    // With no function registered the line must be dropped without harm.
    encrypt_log("nobody listens %d", 1);
    QEN_ENCRYPT_RegisterLogFunc(keepLine);
    encrypt_log("Error %s, ulRet = %u", "x", 5U);
    EXPECT_EQ(g_lastLine, "Error x, ulRet = 5");
    const std::string longText(600, 'a');
    // Cleared so that the line of the check before cannot stand in for one that did not arrive.
    g_lastLine.clear();
    encrypt_log("%s", longText.c_str());
    EXPECT_EQ(g_lastLine, longText.substr(0, 511)) << "a long line is cut, not lost";
    QEN_ENCRYPT_RegisterLogFunc(nullptr);
}

}  // namespace
