// The crypto library's public calls against OpenSSL's EVP, HMAC and BN calls on the same data.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <vector>

#include "bench_main.h"
#include "sec_bigint.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_hash.h"
#include "sec_hmac.h"

namespace {

using velkaro::bench::pair;

// Returns n random bytes from OpenSSL's generator. RAND_bytes takes its length as an int, so n has
// to fit one; the callers ask for 16 to 16384 bytes.
std::vector<uint8_t> randomBytes(size_t n) {
    std::vector<uint8_t> out(n);
    RAND_bytes(out.data(), static_cast<int>(n));
    return out;
}

// The message that both sides of a pair read. The bytes are drawn on the first call and kept, so
// ours and the peer work on the same content; shorter cases read a prefix. 16384 is the longest
// length in use, and a longer case would need a larger buffer here.
const std::vector<uint8_t>& data() {
    static const std::vector<uint8_t> bytes = randomBytes(16384);
    return bytes;
}

// 32 bytes serve the longest key in use; the AES-128 cases pass a key length of 16 and use the
// first half. The static vector keeps the returned pointer valid after the call.
const uint8_t* key() {
    static const std::vector<uint8_t> bytes = randomBytes(32);
    return bytes.data();
}

// 16 bytes are one AES block, which CBC and counter mode need; GCM uses the first 12.
const uint8_t* iv() {
    static const std::vector<uint8_t> bytes = randomBytes(16);
    return bytes.data();
}

// One of 16 keys of 32 bytes, by message number.
const uint8_t* messageKey(size_t i) {
    static const std::vector<uint8_t> bytes = randomBytes(16 * 32);
    // The modulo lets a caller count up without limit: message 16 is back at key 0, and message 17
    // gets key 1, at offset 32.
    return bytes.data() + (i % 16) * 32;
}

// Call it after the timed loop, when iterations() gives the passes that were run: 1,000 passes
// over 16384 bytes report 16,384,000 bytes, from which the library derives bytes per second.
void setBytes(benchmark::State& state, size_t n) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void digestCases() {
    struct Case {
        const char* name;
        uint32_t cid;
        // Kept as a function rather than its result; the peer calls it in each timed pass.
        const EVP_MD* (*md)();
        size_t length;
    };
    // Static, because the lambdas below hold references to its elements and may run from runAll,
    // after this function has returned.
    static const Case cases[] = {{"digest.sha256.16k", CID_SHA256, EVP_sha256, 16384},
                                 {"digest.sha512.16k", CID_SHA512, EVP_sha512, 16384},
                                 {"digest.sha256.64", CID_SHA256, EVP_sha256, 64}};
    for (const Case& c : cases) {
        pair(
            c.name,
            [&c](benchmark::State& state) {
                // 64 bytes hold the longest digest here, SHA-512's; SHA-256 fills the first 32.
                uint8_t out[64];
                uint32_t n = 0;
                for (auto _ : state) {
                    CRYPT_digest(c.cid, data().data(), static_cast<uint32_t>(c.length), out, &n);
                    benchmark::DoNotOptimize(out);
                }
                setBytes(state, c.length);
            },
            [&c](benchmark::State& state) {
                uint8_t out[64];
                unsigned int n = 0;
                for (auto _ : state) {
                    EVP_Digest(data().data(), c.length, out, &n, c.md(), nullptr);
                    benchmark::DoNotOptimize(out);
                }
                setBytes(state, c.length);
            });
    }
}

void hmacCases() {
    // The lambdas capture length by value, as the loop variable is gone once this function
    // returns. The name knows two lengths: a value other than 64 is labelled 16k, so a third
    // length needs a label of its own.
    for (size_t length : {size_t{64}, size_t{16384}}) {
        pair(
            std::string("hmac.sha256.") + (length == 64 ? "64" : "16k"),
            [length](benchmark::State& state) {
                uint8_t out[64];
                uint32_t n = 0;
                for (auto _ : state) {
                    CRYPT_hmac(CID_HMAC_SHA256, key(), 32, data().data(), static_cast<uint32_t>(length), out, &n);
                    benchmark::DoNotOptimize(out);
                }
                setBytes(state, length);
            },
            [length](benchmark::State& state) {
                uint8_t out[64];
                unsigned int n = 0;
                for (auto _ : state) {
                    HMAC(EVP_sha256(), key(), 32, data().data(), length, out, &n);
                    benchmark::DoNotOptimize(out);
                }
                setBytes(state, length);
            });
    }
    // A key per message, as a receiver checking packets of many peers does: the peer keeps one MAC context and
    // keys it again for each message.
    pair(
        "hmac.sha256.64.key_per_message",
        [](benchmark::State& state) {
            uint8_t out[64];
            uint32_t n = 0;
            size_t i = 0;
            for (auto _ : state) {
                // The index moves on with each message, so two messages in a row use different
                // keys.
                CRYPT_hmac(CID_HMAC_SHA256, messageKey(i++), 32, data().data(), 64, out, &n);
                benchmark::DoNotOptimize(out);
            }
            setBytes(state, 64);
        },
        [](benchmark::State& state) {
            EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
            EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
            // A writable array, because the parameter constructor takes a pointer to non-const
            // char; the length 0 tells it to measure the string itself. The array has to live
            // until set_params has read it.
            char digest[] = "SHA256";
            const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                         OSSL_PARAM_construct_end()};
            EVP_MAC_CTX_set_params(ctx, params);
            uint8_t out[64];
            size_t n = 0;
            size_t i = 0;
            for (auto _ : state) {
                // Passing no parameters keeps the digest chosen above, so this call changes the
                // key only and starts a new message.
                EVP_MAC_init(ctx, messageKey(i++), 32, nullptr);
                EVP_MAC_update(ctx, data().data(), 64);
                EVP_MAC_final(ctx, out, &n, sizeof out);
                benchmark::DoNotOptimize(out);
            }
            EVP_MAC_CTX_free(ctx);
            EVP_MAC_free(mac);
            setBytes(state, 64);
        });
}

void cbcCases() {
    struct Case {
        const char* name;
        uint32_t cid;
        uint32_t keyLength;
        const EVP_CIPHER* (*cipher)();
    };
    static const Case cases[] = {{"encrypt.aes128cbc.16k", CID_AES128_CBC, 16, EVP_aes_128_cbc},
                                 {"encrypt.aes256cbc.16k", CID_AES256_CBC, 32, EVP_aes_256_cbc}};
    for (const Case& c : cases) {
        pair(
            c.name,
            [&c](benchmark::State& state) {
                std::vector<uint8_t> out(16384 + 32);
                for (auto _ : state) {
                    // Set again in each pass: the call gets the address of n and may replace the
                    // buffer size with another length.
                    uint32_t n = static_cast<uint32_t>(out.size());
                    CRYPT_encrypt(c.cid, key(), c.keyLength, iv(), 16, data().data(), 16384, out.data(), &n);
                    benchmark::DoNotOptimize(out.data());
                }
                setBytes(state, 16384);
            },
            [&c](benchmark::State& state) {
                // Room for padding: OpenSSL pads by default and adds a whole block when the input
                // is a multiple of 16, so 16384 bytes grow to 16400.
                std::vector<uint8_t> out(16384 + 32);
                for (auto _ : state) {
                    // The context is made and freed inside the loop, so the peer pays for context
                    // and key setup with each message; CRYPT_encrypt is handed the raw key each
                    // time too.
                    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
                    int n = 0;
                    int tail = 0;
                    EVP_EncryptInit_ex(ctx, c.cipher(), nullptr, key(), iv());
                    EVP_EncryptUpdate(ctx, out.data(), &n, data().data(), 16384);
                    // Writes the last, padded block behind the n bytes of the update; for this
                    // input tail becomes 16.
                    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
                    EVP_CIPHER_CTX_free(ctx);
                    benchmark::DoNotOptimize(out.data());
                }
                setBytes(state, 16384);
            });
    }
}

void ctrCase(const char* name, uint32_t cid, uint32_t keyLength, const EVP_CIPHER* (*cipher)());
void gcmCase();

// Counter mode and GCM keep their session; each message sets its IV, as a sender of packets does.
void ctrGcmCases() {
    struct Case {
        const char* name;
        uint32_t cid;
        uint32_t keyLength;
        const EVP_CIPHER* (*cipher)();
    };
    static const Case ctrCases[] = {{"session.aes128ctr.16k", CID_AES128_CTR, 16, EVP_aes_128_ctr},
                                    {"session.aes256ctr.16k", CID_AES256_CTR, 32, EVP_aes_256_ctr}};
    for (const Case& c : ctrCases) {
        ctrCase(c.name, c.cid, c.keyLength, c.cipher);
    }
    gcmCase();
}

// The lambdas copy cid, keyLength and cipher, since the parameters end with this call while the
// cases may run later. One session or context serves the whole loop, which keeps its setup out of
// the timed part.
void ctrCase(const char* name, uint32_t cid, uint32_t keyLength, const EVP_CIPHER* (*cipher)()) {
    pair(
        name,
        [cid, keyLength](benchmark::State& state) {
            CRYPT_SESSION_INIT_S init{cid, 0, key(), keyLength};
            CRYPT_SYM_CTX_S* session = nullptr;
            // Checked before the loop: a failed start marks the case as skipped and leaves before
            // the session is used.
            if (CRYPT_symInitSession(&session, &init, nullptr) != 0) {
                state.SkipWithError("no counter-mode session");
                return;
            }
            std::vector<uint8_t> out(16384);
            for (auto _ : state) {
                // Both op and n are set up inside the loop: op points to the session and carries
                // the IV, and n starts as the buffer's size and may come back changed.
                CRYPT_SYM_OP_S op{session, CRYPT_DATA_TYPE_WHOLE, iv(), 16};
                uint64_t n = out.size();
                CRYPT_symOp(&op, data().data(), 16384, out.data(), &n);
                benchmark::DoNotOptimize(out.data());
            }
            CRYPT_symRemoveSession(session);
            setBytes(state, 16384);
        },
        [cipher](benchmark::State& state) {
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            // Sets the cipher and expands the key without an IV; the loop supplies that.
            EVP_EncryptInit_ex(ctx, cipher(), nullptr, key(), nullptr);
            std::vector<uint8_t> out(16384);
            for (auto _ : state) {
                int n = 0;
                // Null cipher and key keep what the context has and replace the IV alone, which
                // also restarts the counter.
                EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv());
                // Counter mode gives one output byte for each input byte and holds nothing back,
                // so no final call is needed and out has the input's size.
                EVP_EncryptUpdate(ctx, out.data(), &n, data().data(), 16384);
                benchmark::DoNotOptimize(out.data());
            }
            EVP_CIPHER_CTX_free(ctx);
            setBytes(state, 16384);
        });
}

void gcmCase() {
    pair(
        "session.aes256gcm.16k",
        [](benchmark::State& state) {
            CRYPT_SESSION_INIT_S init{CID_AES256_GCM, 0, key(), 32};
            CRYPT_AEAD_CTX_S* session = nullptr;
            if (CRYPT_aeadInitSession(&session, &init, nullptr) != 0) {
                state.SkipWithError("no GCM session");
                return;
            }
            std::vector<uint8_t> out(16384);
            uint8_t tag[16];
            for (auto _ : state) {
                // With an IV of 12 bytes GCM forms its first counter block directly, without
                // hashing the IV. The peer reads 12 bytes of iv() as well, OpenSSL's default
                // length for this cipher.
                CRYPT_AEAD_OP_S op{session, CRYPT_DATA_TYPE_WHOLE, iv(), 12, nullptr, 0};
                uint64_t n = out.size();
                CRYPT_aeadOp(&op, data().data(), 16384, out.data(), &n, tag, sizeof tag);
                benchmark::DoNotOptimize(out.data());
            }
            CRYPT_aeadRemoveSession(session);
            setBytes(state, 16384);
        },
        [](benchmark::State& state) {
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key(), nullptr);
            std::vector<uint8_t> out(16384 + 16);
            uint8_t tag[16];
            for (auto _ : state) {
                int n = 0;
                int tail = 0;
                EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv());
                EVP_EncryptUpdate(ctx, out.data(), &n, data().data(), 16384);
                // In GCM the final call writes no further ciphertext; it completes the tag, so it
                // has to come before the tag is read.
                EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
                EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
                benchmark::DoNotOptimize(out.data());
            }
            EVP_CIPHER_CTX_free(ctx);
            setBytes(state, 16384);
        });
}

// 2,048-bit modulus, base and exponent.
void modExpCase() {
    pair(
        "bn.modexp.2048",
        [](benchmark::State& state) {
            // 256 bytes are 2,048 bits. The operands are drawn and prepared before the loop and so
            // stay out of the timing.
            const std::vector<uint8_t> m = randomBytes(256), b = randomBytes(256), e = randomBytes(256);
            std::vector<uint8_t> odd = m;
            // The top bit makes the modulus a full 2,048 bits long, so its size doesn't vary with
            // the random draw.
            odd[0] |= 0x80;
            odd[255] |= 1;
            std::vector<uint8_t> base = b;
            // With its top bit clear the base is below the modulus: its first byte is 0x7F at
            // most, against 0x80 at least.
            base[0] &= 0x7F;
            uint32_t mw[TAMSEC_BN_MAX_DIGITS] = {}, bw[TAMSEC_BN_MAX_DIGITS] = {}, ew[TAMSEC_BN_MAX_DIGITS] = {},
                     rw[TAMSEC_BN_MAX_DIGITS] = {};
            // 64 digits of 32 bits make the 2,048 bits that 256 bytes hold; the same 64 is passed
            // to the exponentiation for exponent and modulus.
            tamsec_BN_Decode(mw, 64, odd.data(), 256);
            tamsec_BN_Decode(bw, 64, base.data(), 256);
            tamsec_BN_Decode(ew, 64, e.data(), 256);
            for (auto _ : state) {
                tamsec_BN_ModExp(rw, bw, ew, 64, mw, 64);
                benchmark::DoNotOptimize(rw);
            }
        },
        [](benchmark::State& state) {
            const std::vector<uint8_t> m = randomBytes(256), b = randomBytes(256), e = randomBytes(256);
            std::vector<uint8_t> odd = m;
            odd[0] |= 0x80;
            // BN_bin2bn reads big-endian, so byte 255 is the lowest; an odd modulus lets OpenSSL
            // use Montgomery multiplication.
            odd[255] |= 1;
            std::vector<uint8_t> base = b;
            base[0] &= 0x7F;
            // One BN_CTX for the whole loop lets OpenSSL reuse its temporary numbers instead of
            // allocating them for each call.
            BN_CTX* ctx = BN_CTX_new();
            BIGNUM* bm = BN_bin2bn(odd.data(), 256, nullptr);
            BIGNUM* bb = BN_bin2bn(base.data(), 256, nullptr);
            BIGNUM* be = BN_bin2bn(e.data(), 256, nullptr);
            BIGNUM* r = BN_new();
            for (auto _ : state) {
                BN_mod_exp(r, bb, be, bm, ctx);
                benchmark::DoNotOptimize(r);
            }
            BN_free(r);
            BN_free(be);
            BN_free(bb);
            BN_free(bm);
            BN_CTX_free(ctx);
        },
        [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); });
}

}  // namespace

// The cases have to be handed to pair before runAll, which gets the command line and supplies the
// exit code.
int main(int argc, char** argv) {
    digestCases();
    hmacCases();
    cbcCases();
    ctrGcmCases();
    modExpCase();
    return velkaro::bench::runAll(argc, argv);
}
