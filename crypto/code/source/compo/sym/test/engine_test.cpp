// Cipher engines against the published vector files (NIST AES and TDES, Blowfish, RFC 6229 RC4), RFC 2268 (RC2)
// and 3GPP TS 35.203 (KASUMI), their key-length rules, and the low-level AES/DES interface with triple-DES CBCM.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "sec_engine.h"
#include "sec_error.h"
#include "sec_objmodel.h"
#include "testkit/vectorfile.h"

using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorRecord;
using Bytes = std::vector<uint8_t>;

namespace {

// The tests read their vectors from this installed directory. load prepends it as it stands, so it
// has to end in a slash.
const std::string kCiphers = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/";

// Decodes a hex literal by storing it as a field of a throwaway record, so literals in the tests
// go through the same decoder as the fields of the vector files.
Bytes hex(const std::string& text) {
    VectorRecord r;
    r.fields["x"] = text;
    return r.bytes("x");
}

// Reads one vector file, path being relative to kCiphers. An empty result is reported with EXPECT,
// because ASSERT needs a void function. The caller then loops over nothing and runs on, which is
// one reason why several tests also check a count at their end.
std::vector<VectorRecord> load(const std::string& path) {
    auto records = readVectorFile(kCiphers + path);
    EXPECT_FALSE(records.empty()) << path;
    return records;
}

// Runs every block of data through a one-block function.
template <class Fn>
Bytes blocks(const Bytes& data, size_t size, Fn fn) {
    // data has to be a whole number of blocks, since each call handles size bytes even at the end.
    // Empty data gives empty output without a call. fn gets the output pointer first and has to
    // return 1, the engines' value for success.
    Bytes out(data.size());
    for (size_t i = 0; i < data.size(); i += size) {
        EXPECT_EQ(fn(out.data() + i, data.data() + i), 1);
    }
    return out;
}

TEST(CipherEngines, AesEcbVectorFiles) {
    const char* kinds[] = {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"};
    size_t checked = 0;
    for (const char* kind : kinds) {
        for (int bits : {128, 192, 256}) {
            // The name is built from the kind and the key size, for example
            // AES/ECB/ECBGFSbox128.rsp.
            for (const auto& r : load("AES/ECB/ECB" + std::string(kind) + std::to_string(bits) + ".rsp")) {
                SCOPED_TRACE(r.where);
                Bytes key = r.bytes("KEY"), pt = r.bytes("PLAINTEXT"), ct = r.bytes("CIPHERTEXT");
                // A record in any section but ENCRYPT is run as decryption, with plaintext and
                // ciphertext changing places as input and expected output.
                if (r.section == "ENCRYPT") {
                    tamsecSwAesEnc e;
                    tamsecSwAesEnc_ctor(&e);
                    ASSERT_EQ(tamsecSwAesEnc_setKey(&e, key.data(), static_cast<uint32_t>(key.size())), 1);
                    // AES runs 10, 12 or 14 rounds: 128 / 32 + 6 = 10, 192 / 32 + 6 = 12 and 256 /
                    // 32 + 6 = 14.
                    EXPECT_EQ(e.stKey.rounds, bits / 32 + 6);
                    EXPECT_EQ(
                        toHex(blocks(pt, 16,
                                     [&](uint8_t* o, const uint8_t* i) { return tamsecSwAesEnc_enc(&e, o, i, 1); })),
                        toHex(ct));
                    tamsecSwAesEnc_xtor(&e);
                } else {
                    tamsecSwAesDec d;
                    tamsecSwAesDec_ctor(&d);
                    ASSERT_EQ(tamsecSwAesDec_setKey(&d, key.data(), static_cast<uint32_t>(key.size())), 1);
                    EXPECT_EQ(
                        toHex(blocks(ct, 16,
                                     [&](uint8_t* o, const uint8_t* i) { return tamsecSwAesDec_dec(&d, o, i, 1); })),
                        toHex(pt));
                    tamsecSwAesDec_xtor(&d);
                }
                ++checked;
            }
        }
    }
    // The floor on the count makes the test fail when the files yield far fewer records than
    // expected, where the loops alone would pass without comparing anything.
    EXPECT_GT(checked, 1000u);
}

TEST(CipherEngines, AesKeyLengths) {
    tamsecSwAesEnc e;
    tamsecSwAesEnc_ctor(&e);
    // One byte longer than the longest AES key, so that the length 33 tried below still describes
    // memory that exists.
    uint8_t key[33] = {};
    EXPECT_EQ(tamsecSwAesEnc_blkSize(&e), 16u);
    // Besides zero and the neighbours of 16 and 32, the list has 20, which is a whole number of
    // 32-bit words but no AES key size. A check for multiples of four alone would let it through.
    for (uint32_t len : {0u, 8u, 15u, 17u, 20u, 33u}) {
        EXPECT_EQ(tamsecSwAesEnc_setKey(&e, key, len), 0) << len;
    }
    // The same object takes a good key after six refused ones, so a refusal must leave it usable.
    EXPECT_EQ(tamsecSwAesEnc_setKey(&e, key, 24), 1);
    EXPECT_EQ(e.stKey.rounds, 12);
    // The schedule is copied before the xtor runs. The xtor is a plain function and e stays in
    // scope, so its memory can still be read and compared afterwards. The comparison asks only for
    // some difference; the next test sets a stricter bound.
    tamsec_AES_KEY before = e.stKey;
    tamsecSwAesEnc_xtor(&e);
    // The wiped schedule keeps no round key.
    EXPECT_NE(std::memcmp(&before, &e.stKey, sizeof(before)), 0);
}

// Every engine's xtor wipes its whole key state, through the method table as the contexts call it: after it, hardly
// a byte of the schedule is left where it was (a wipe that missed a key schedule or half of one fails here).
TEST(CipherEngines, EveryXtorWipesTheKeyState) {
    // One row per engine with its concrete type erased: the loop below needs only the record size,
    // a constructor taking void* and the place where the key state starts.
    struct Engine {
        const char* name;
        size_t size;
        void (*ctor)(void*);
        size_t keyOffset;  // the key state runs from here to the end of the record
        uint32_t keyLength;
        bool stream;
    };
// Builds a row for a block engine. The lambda captures nothing, so it converts to a plain function
// pointer, and the cast inside it restores the class that Cls##_ctor expects. The RC4 row is
// written out by hand because it is a stream cipher and needs the last member set to true.
#define ENGINE(Cls, field, keyLength)                                                           \
    Engine {                                                                                    \
        #Cls, sizeof(Cls), [](void* p) { Cls##_ctor(static_cast<Cls*>(p)); }, offsetof(Cls, field), \
            keyLength, false                                                                    \
    }
    // For the engines with several DES keys the range starts at stK1 and runs on to the end of the
    // record, so the schedules that follow it are measured too. Each key length is one that its
    // engine accepts, or the ASSERT on setKey would end the test.
    const Engine engines[] = {
        ENGINE(tamsecSwAesEnc, stKey, 32),
        ENGINE(tamsecSwAesDec, stKey, 16),
        ENGINE(tamsecSwDesEnc, stK1, 8),
        ENGINE(tamsecSwDesDec, stK1, 8),
        ENGINE(tamsecSwDoubleDesEnc, stK1, 16),
        ENGINE(tamsecSwDoubleDesDec, stK1, 16),
        ENGINE(tamsecSwTripleDesEnc, stK1, 24),
        ENGINE(tamsecSwTripleDesDec, stK1, 24),
        ENGINE(tamsecSwBfEnc, stKey, 56),
        ENGINE(tamsecSwBfDec, stKey, 16),
        ENGINE(tamsecSwRc2Enc, stKey, 16),
        ENGINE(tamsecSwRc2Dec, stKey, 128),
        ENGINE(tamsecSwKasumiEnc, KLi1, 16),
        {"tamsecSwRc4", sizeof(tamsecSwRc4), [](void* p) { tamsecSwRc4_ctor(static_cast<tamsecSwRc4*>(p)); },
         offsetof(tamsecSwRc4, x), 40, true},
    };
#undef ENGINE
    // 128 bytes cover the longest key in the table, that of tamsecSwRc2Dec. Shorter keys use the
    // front of the buffer.
    uint8_t key[128];
    for (size_t i = 0; i < sizeof(key); ++i) {
        // 29 is odd, so i * 29 takes a different low byte for each of the 128 positions and no key
        // byte repeats: the first two are 0x5A and 0x5A ^ 0x1D = 0x47. The parts of a double or
        // triple DES key therefore differ from each other.
        key[i] = static_cast<uint8_t>(0x5A ^ (i * 29));
    }
    for (const Engine& e : engines) {
        SCOPED_TRACE(e.name);
        // The engine is built inside a buffer that the vector owns. The bytes therefore stay
        // readable after the xtor, and the vector releases them.
        std::vector<uint8_t> record(e.size);
        e.ctor(record.data());
        if (e.stream) {
            auto* s = reinterpret_cast<tamsecStreamCiph*>(record.data());
            // From here on the engine is reached only through its base type and method table, so a
            // table entry that points at the wrong xtor would be noticed as well.
            ASSERT_EQ(s->vtbl->setKey(s, key, e.keyLength), 1);
            uint8_t buf[8] = {};
            s->vtbl->crypt(s, buf, buf, sizeof(buf));  // moves the indexes off zero
        } else {
            auto* b = reinterpret_cast<tamsecBlkCiph*>(record.data());
            ASSERT_EQ(b->vtbl->setKey(b, key, e.keyLength), 1);
        }
        // Snapshot of the keyed state, taken after the last call that changes it and before the
        // xtor.
        const std::vector<uint8_t> keyed(record.begin() + e.keyOffset, record.end());
        if (e.stream) {
            auto* s = reinterpret_cast<tamsecStreamCiph*>(record.data());
            s->vtbl->xtor(s);
        } else {
            auto* b = reinterpret_cast<tamsecBlkCiph*>(record.data());
            b->vtbl->xtor(b);
        }
        // Counts the positions that hold the same value before and after the xtor. A few may agree
        // by chance, because a schedule byte can already equal what the wipe writes.
        size_t unchanged = 0;
        for (size_t i = 0; i < keyed.size(); ++i) {
            unchanged += record[e.keyOffset + i] == keyed[i] ? 1 : 0;
        }
        // One byte in sixteen may agree, rounded down. With 256 bytes of state that is 16, while a
        // wipe that left half of them alone would give at least 128.
        EXPECT_LE(unchanged, keyed.size() / 16) << "of " << keyed.size() << " key-state bytes";
    }
}

// Triple DES files: a single KEYs field means K1 = K2 = K3, which is single DES.
TEST(CipherEngines, TripleDesEcbVectorFiles) {
    const char* files[] = {"TECBinvperm", "TECBpermop", "TECBsubtab", "TECBvarkey",
                           "TECBvartext", "TECBMMT1",   "TECBMMT2",   "TECBMMT3"};
    // Counts records, not comparisons: one record may be run through up to three engines below.
    size_t checked = 0;
    for (const char* file : files) {
        for (const auto& r : load("3DES/ECB/" + std::string(file) + ".rsp")) {
            SCOPED_TRACE(r.where);
            Bytes k1, k2, k3;
            if (r.has("KEYs")) {
                k1 = k2 = k3 = r.bytes("KEYs");
            } else {
                k1 = r.bytes("KEY1"), k2 = r.bytes("KEY2"), k3 = r.bytes("KEY3");
            }
            // The key is laid out as K1, K2, K3 in 24 bytes. The two-key engine below reads the
            // first 16 of the same buffer, which is right only when K3 equals K1.
            Bytes key = k1;
            key.insert(key.end(), k2.begin(), k2.end());
            key.insert(key.end(), k3.begin(), k3.end());
            Bytes pt = r.bytes("PLAINTEXT"), ct = r.bytes("CIPHERTEXT");
            bool enc = r.section == "ENCRYPT";
            // Both directions share the code below: the record's section picks which field is the
            // input and which is the expected result.
            const Bytes& in = enc ? pt : ct;
            const Bytes& want = enc ? ct : pt;

            // A single record serves both directions. tamsecSwTripleDesDec_dec is given the object
            // that tamsecSwTripleDesEnc_setKey has keyed, so both must agree on the layout and on
            // the schedules, which DES decryption uses in reverse order.
            tamsecSwTripleDesEnc t;
            tamsecSwTripleDesEnc_ctor(&t);
            ASSERT_EQ(tamsecSwTripleDesEnc_setKey(&t, key.data(), 24), 1);
            auto viaTriple = blocks(in, 8, [&](uint8_t* o, const uint8_t* i) {
                return enc ? tamsecSwTripleDesEnc_enc(&t, o, i, 1) : tamsecSwTripleDesDec_dec(&t, o, i, 1);
            });
            EXPECT_EQ(toHex(viaTriple), toHex(want));
            // Two-key triple DES uses K1 again as its third key, so these records must give the
            // same result through the double engine. The vectors are compared by content.
            if (k1 == k3) {
                tamsecSwDoubleDesEnc dd;
                tamsecSwDoubleDesEnc_ctor(&dd);
                ASSERT_EQ(tamsecSwDoubleDesEnc_setKey(&dd, key.data(), 16), 1);
                EXPECT_EQ(toHex(blocks(in, 8,
                                       [&](uint8_t* o, const uint8_t* i) {
                                           return enc ? tamsecSwDoubleDesEnc_enc(&dd, o, i, 1)
                                                      : tamsecSwDoubleDesDec_dec(&dd, o, i, 1);
                                       })),
                          toHex(want));
            }
            // With three equal keys the inner decryption undoes the first encryption, E(K, D(K,
            // E(K, x))) = E(K, x), so plain DES must give the same answer as well.
            if (k1 == k2 && k2 == k3) {
                tamsecSwDesEnc d;
                tamsecSwDesEnc_ctor(&d);
                ASSERT_EQ(tamsecSwDesEnc_setKey(&d, k1.data(), 8), 1);
                EXPECT_EQ(toHex(blocks(in, 8,
                                       [&](uint8_t* o, const uint8_t* i) {
                                           return enc ? tamsecSwDesEnc_enc(&d, o, i, 1)
                                                      : tamsecSwDesDec_dec(&d, o, i, 1);
                                       })),
                          toHex(want));
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 500u);
}

TEST(CipherEngines, DesKeyRules) {
    tamsecSwDesEnc d;
    tamsecSwDesEnc_ctor(&d);
    uint8_t key[16] = {};
    // Only exactly 8 bytes are a DES key. 16 is refused too, even though the buffer holds that
    // many, so a two-key value cannot be cut down to its first half unnoticed.
    EXPECT_EQ(tamsecSwDesEnc_setKey(&d, key, 7), 0);
    EXPECT_EQ(tamsecSwDesEnc_setKey(&d, key, 16), 0);
    // Parity bits are ignored: 00.. and 01.. give the same cipher; the weak keys of FIPS 74 are accepted.
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t a[8], b[8];
    ASSERT_EQ(tamsecSwDesEnc_setKey(&d, key, 8), 1);
    tamsecSwDesEnc_enc(&d, a, block, 1);
    // Going from 0x00 to 0x01 changes just the lowest bit of each key byte, which is the parity
    // bit that the DES key schedule drops.
    std::memset(key, 0x01, 8);
    ASSERT_EQ(tamsecSwDesEnc_setKey(&d, key, 8), 1);
    tamsecSwDesEnc_enc(&d, b, block, 1);
    EXPECT_EQ(toHex(a, 8), toHex(b, 8));
    // Under each of the first four keys, encrypting twice gives the input back. The last two are
    // semi-weak keys, where a second, different key undoes the encryption.
    const char* weak[] = {"0101010101010101", "fefefefefefefefe", "e0e0e0e0f1f1f1f1",
                          "1f1f1f1f0e0e0e0e", "011f011f010e010e", "e0fee0fef1fef1fe"};
    for (const char* w : weak) {
        // The temporary vector from hex lives until the end of the whole expression, so its data
        // stays valid during the call.
        EXPECT_EQ(tamsecSwDesEnc_setKey(&d, hex(w).data(), 8), 1) << w;
    }
    // Two-key triple DES with K1 = K2 is single DES.
    tamsecSwDoubleDesEnc dd;
    tamsecSwDoubleDesEnc_ctor(&dd);
    // The same 8 bytes twice, so that K1 = K2 and the middle decryption cancels the first
    // encryption.
    Bytes k = hex("133457799bbcdff1133457799bbcdff1");
    ASSERT_EQ(tamsecSwDoubleDesEnc_setKey(&dd, k.data(), 16), 1);
    // k holds only 16 bytes, so the length has to be refused before any key byte is read. The
    // encryption below still relies on the schedule from the call before, so a refused key must
    // leave the earlier one in place.
    EXPECT_EQ(tamsecSwDoubleDesEnc_setKey(&dd, k.data(), 24), 0);
    ASSERT_EQ(tamsecSwDesEnc_setKey(&d, k.data(), 8), 1);
    tamsecSwDoubleDesEnc_enc(&dd, a, block, 1);
    tamsecSwDesEnc_enc(&d, b, block, 1);
    EXPECT_EQ(toHex(a, 8), toHex(b, 8));
    tamsecSwTripleDesEnc t;
    tamsecSwTripleDesEnc_ctor(&t);
    // The three-key engine does not fall back to two-key use when it gets 16 bytes; the caller has
    // to choose the double engine for that.
    EXPECT_EQ(tamsecSwTripleDesEnc_setKey(&t, k.data(), 16), 0);
    EXPECT_EQ(tamsecSwTripleDesEnc_blkSize(&t), 8u);
}

TEST(CipherEngines, BlowfishVectorFileAndKeyLengths) {
    for (const auto& r : load("Blowfish/bf-ecb.txt")) {
        SCOPED_TRACE(r.where);
        // Each record is used in both directions, with a separately keyed engine for each, so a
        // fault common to both cannot hide behind a round trip.
        Bytes key = r.bytes("KEY"), pt = r.bytes("PLAINTEXT"), ct = r.bytes("CIPHERTEXT");
        tamsecSwBfEnc e;
        tamsecSwBfEnc_ctor(&e);
        ASSERT_EQ(tamsecSwBfEnc_setKey(&e, key.data(), static_cast<uint32_t>(key.size())), 1);
        EXPECT_EQ(toHex(blocks(pt, 8, [&](uint8_t* o, const uint8_t* i) { return tamsecSwBfEnc_enc(&e, o, i, 1); })),
                  toHex(ct));
        tamsecSwBfDec d;
        tamsecSwBfDec_ctor(&d);
        ASSERT_EQ(tamsecSwBfDec_setKey(&d, key.data(), static_cast<uint32_t>(key.size())), 1);
        EXPECT_EQ(toHex(blocks(ct, 8, [&](uint8_t* o, const uint8_t* i) { return tamsecSwBfDec_dec(&d, o, i, 1); })),
                  toHex(pt));
        tamsecSwBfEnc_xtor(&e);
        tamsecSwBfDec_xtor(&d);
    }
    tamsecSwBfEnc e;
    tamsecSwBfEnc_ctor(&e);
    // The accepted range is 4 to 56 bytes, and the four calls below sit on both sides of each
    // limit. The buffer has 57 bytes to back the largest length.
    uint8_t key[57] = {};
    EXPECT_EQ(tamsecSwBfEnc_setKey(&e, key, 3), 0);
    EXPECT_EQ(tamsecSwBfEnc_setKey(&e, key, 4), 1);
    EXPECT_EQ(tamsecSwBfEnc_setKey(&e, key, 56), 1);
    EXPECT_EQ(tamsecSwBfEnc_setKey(&e, key, 57), 0);
}

// RFC 2268 section 5.
TEST(CipherEngines, Rc2Rfc2268) {
    // The number of key bytes and the effective bits vary independently. The key 88 is one byte
    // used with 64 effective bits, while the last key has 33 bytes and is cut down to 129 bits.
    struct Case {
        const char* key;
        int32_t bits;
        const char* pt;
        const char* ct;
    } cases[] = {
        {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        {"88", 64, "0000000000000000", "61a8a244adacccf0"},
        {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
        {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129, "0000000000000000",
         "5b78d3a43dfff1f1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + std::string("/") + std::to_string(c.bits));
        Bytes key = hex(c.key), pt = hex(c.pt);
        tamsecSwRc2Enc e;
        tamsecSwRc2Enc_ctor(&e);
        // The effective bits are set before the key, here and below, because key expansion works
        // that limit into the schedule.
        EXPECT_EQ(tamsecSwRc2Enc_setEffKeyBits(&e, c.bits), 1);
        ASSERT_EQ(tamsecSwRc2Enc_setKey(&e, key.data(), static_cast<uint32_t>(key.size())), 1);
        uint8_t out[8], back[8];
        tamsecSwRc2Enc_enc(&e, out, pt.data(), 1);
        EXPECT_EQ(toHex(out, 8), c.ct);
        // The decryption starts from the bytes just produced rather than from the table, and has
        // to lead back to the table's plaintext. The second engine needs the same effective bits,
        // or it would build another schedule.
        tamsecSwRc2Dec d;
        tamsecSwRc2Dec_ctor(&d);
        tamsecSwRc2Dec_setEffKeyBits(&d, c.bits);
        ASSERT_EQ(tamsecSwRc2Dec_setKey(&d, key.data(), static_cast<uint32_t>(key.size())), 1);
        tamsecSwRc2Dec_dec(&d, back, out, 1);
        EXPECT_EQ(toHex(back, 8), c.pt);
    }
    // Effective bits change the schedule; 0 and values above 1024 count as 1024.
    tamsecSwRc2Enc a, b;
    tamsecSwRc2Enc_ctor(&a), tamsecSwRc2Enc_ctor(&b);
    Bytes key = hex("88bca90e90875a7f0f79c384627bafb2");
    tamsecSwRc2Enc_setEffKeyBits(&a, 40);
    tamsecSwRc2Enc_setKey(&a, key.data(), 16);
    tamsecSwRc2Enc_setEffKeyBits(&b, 128);
    tamsecSwRc2Enc_setKey(&b, key.data(), 16);
    EXPECT_NE(std::memcmp(a.stKey.data, b.stKey.data, sizeof(a.stKey.data)), 0);
    // The objects used above with 40 and 128 bits are keyed again with the same key. Equal
    // schedules therefore also show that nothing is left over from the earlier, different ones.
    tamsecSwRc2Enc_setEffKeyBits(&a, 0);
    tamsecSwRc2Enc_setKey(&a, key.data(), 16);
    tamsecSwRc2Enc_setEffKeyBits(&b, 5000);
    tamsecSwRc2Enc_setKey(&b, key.data(), 16);
    EXPECT_EQ(std::memcmp(a.stKey.data, b.stKey.data, sizeof(a.stKey.data)), 0);
    // RC2 takes 1 to 128 key bytes. The calls below try the upper limit, one more than that, and
    // zero.
    uint8_t big[129] = {};
    EXPECT_EQ(tamsecSwRc2Enc_setKey(&a, big, 128), 1);
    EXPECT_EQ(tamsecSwRc2Enc_setKey(&a, big, 129), 0);
    EXPECT_EQ(tamsecSwRc2Enc_setKey(&a, big, 0), 0);
}

// 3GPP TS 35.203, KASUMI test sets 1 to 3.
TEST(CipherEngines, KasumiTestSets) {
    struct Case {
        const char* key;
        const char* pt;
        const char* ct;
    } cases[] = {
        {"2bd6459f82c5b300952c49104881ff48", "ea024714ad5c4d84", "df1f9b251c0bf45f"},
        {"8ce33e2cc3c0b5fc1f3de8a6dc66b1f3", "d3c5d592327fb11c", "de551988ceb2f9b7"},
        {"4035c6680af8c6d1a8ff8667b1714013", "62a540981ba6f9b7", "4592b0e78690f71b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        tamsecSwKasumiEnc k;
        tamsecSwKasumiEnc_ctor(&k);
        Bytes key = hex(c.key), pt = hex(c.pt);
        // A key one byte short is refused, and the same object then accepts the full 16 bytes.
        EXPECT_EQ(tamsecSwKasumiEnc_setKey(&k, key.data(), 15), 0);
        ASSERT_EQ(tamsecSwKasumiEnc_setKey(&k, key.data(), 16), 1);
        uint8_t out[8];
        EXPECT_EQ(tamsecSwKasumiEnc_enc(&k, out, pt.data(), 1), 1);
        EXPECT_EQ(toHex(out, 8), c.ct);
        EXPECT_EQ(tamsecSwKasumiEnc_blkSize(&k), 8u);
        tamsecSwKasumiEnc_xtor(&k);
    }
}

// RC4 key stream at the offsets of RFC 6229 and the stream as one call or split.
TEST(CipherEngines, Rc4VectorFiles) {
    const char* files[] = {"rfc-6229-40.txt",  "rfc-6229-56.txt",  "rfc-6229-64.txt",  "rfc-6229-80.txt",
                           "rfc-6229-128.txt", "rfc-6229-192.txt", "rfc-6229-256.txt", "arc4.txt"};
    size_t checked = 0;
    for (const char* file : files) {
        for (const auto& r : load("ARC4/" + std::string(file))) {
            SCOPED_TRACE(r.where);
            Bytes key = r.bytes("KEY"), pt = r.bytes("PLAINTEXT"), ct = r.bytes("CIPHERTEXT");
            // The byte position in the key stream at which the record's data starts, read as a
            // decimal number.
            size_t offset = std::stoul(r.text("OFFSET"));
            tamsecSwRc4 rc4;
            tamsecSwRc4_ctor(&rc4);
            ASSERT_EQ(tamsecSwRc4_setKey(&rc4, key.data(), static_cast<uint32_t>(key.size())), 1);
            // RC4 cannot jump ahead in its stream, so the bytes before the offset are consumed by
            // encrypting a scratch buffer of that length in place. With offset 0 the buffer is
            // empty and the call has length zero; its result is not checked.
            Bytes skip(offset), out(pt.size());
            tamsecSwRc4_crypt(&rc4, skip.data(), skip.data(), static_cast<uint32_t>(offset));
            ASSERT_EQ(tamsecSwRc4_crypt(&rc4, out.data(), pt.data(), static_cast<uint32_t>(pt.size())), 1);
            EXPECT_EQ(toHex(out), toHex(ct));
            tamsecSwRc4_xtor(&rc4);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);

    tamsecSwRc4 a, b;
    tamsecSwRc4_ctor(&a), tamsecSwRc4_ctor(&b);
    // The permutation of RC4 has 256 entries, so 256 is the longest key that can still affect it.
    // The extra element backs the length of 257 that must be refused.
    uint8_t key[257] = {1, 2, 3};
    EXPECT_EQ(tamsecSwRc4_setKey(&a, key, 257), 0);
    EXPECT_EQ(tamsecSwRc4_setKey(&a, key, 0), 0);
    EXPECT_EQ(tamsecSwRc4_setKey(&a, key, 256), 1);
    // a was keyed with 256 bytes just before and b is fresh. The equal output below therefore also
    // requires that setKey starts over from a clean permutation and clean indexes.
    ASSERT_EQ(tamsecSwRc4_setKey(&a, key, 5), 1);
    ASSERT_EQ(tamsecSwRc4_setKey(&b, key, 5), 1);
    uint8_t data[20], one[20], two[20];
    for (int i = 0; i < 20; ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    tamsecSwRc4_crypt(&a, one, data, 20);
    // The 20 bytes are split as 7 + 13, so the second call has to go on at stream position 7. An
    // engine that lost its indexes between calls would differ from byte 7 on.
    tamsecSwRc4_crypt(&b, two, data, 7);
    tamsecSwRc4_crypt(&b, two + 7, data + 7, 13);
    EXPECT_EQ(toHex(one, 20), toHex(two, 20));
}

TEST(CipherEngines, LowLevelAesCbcVectorFiles) {
    for (int bits : {128, 192, 256}) {
        for (const auto& r : load("AES/CBC/CBCMMT" + std::to_string(bits) + ".rsp")) {
            SCOPED_TRACE(r.where);
            Bytes key = r.bytes("KEY"), iv = r.bytes("IV"), pt = r.bytes("PLAINTEXT"), ct = r.bytes("CIPHERTEXT");
            tamsec_AES_KEY ks;
            Bytes out(pt.size());
            auto len = static_cast<uint32_t>(pt.size());
            if (r.section == "ENCRYPT") {
                // The low-level functions return 0 for success and an error code otherwise, the
                // opposite of the engines' 1 and 0.
                ASSERT_EQ(tamsec_aes_set_enc_key(&ks, key.data(), static_cast<uint32_t>(key.size())), 0u);
                ASSERT_EQ(tamsec_aes_cbc_encrypt(&ks, pt.data(), out.data(), len, iv.data()), 0u);
                EXPECT_EQ(toHex(out), toHex(ct));
                // The caller's IV buffer is overwritten with the last ciphertext block, so a
                // following call with the same buffer continues the chain.
                EXPECT_EQ(toHex(iv), toHex(ct.data() + ct.size() - 16, 16));
            } else {
                ASSERT_EQ(tamsec_aes_set_dec_key(&ks, key.data(), static_cast<uint32_t>(key.size())), 0u);
                ASSERT_EQ(tamsec_aes_cbc_decrypt(&ks, ct.data(), out.data(), len, iv.data()), 0u);
                EXPECT_EQ(toHex(out), toHex(pt));
                // Decryption also leaves the last ciphertext block in the IV, not the last
                // plaintext block, because that is what the next block would be chained with.
                EXPECT_EQ(toHex(iv), toHex(ct.data() + ct.size() - 16, 16));
            }
        }
    }
}

TEST(CipherEngines, LowLevelAesEdges) {
    tamsec_AES_KEY ks;
    uint8_t key[32] = {}, block[32] = {}, out[32], iv[16] = {};
    // A null schedule or key is an argument error when a key is being set, while a bad length has
    // a code of its own. The encrypting functions further down report a null schedule as an
    // invalid context instead.
    EXPECT_EQ(tamsec_aes_set_enc_key(nullptr, key, 16), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tamsec_aes_set_enc_key(&ks, nullptr, 16), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tamsec_aes_set_enc_key(&ks, key, 20), SEC_ERR_INVALID_KEY_LENGTH);
    EXPECT_EQ(tamsec_aes_set_dec_key(&ks, key, 8), SEC_ERR_INVALID_KEY_LENGTH);
    ASSERT_EQ(tamsec_aes_set_enc_key(&ks, key, 32), 0u);
    EXPECT_EQ(ks.rounds, 14);
    EXPECT_EQ(tamsec_aes_encrypt(nullptr, block, out), SEC_CRYPT_ERR_INVALID_CONTEXT);
    EXPECT_EQ(tamsec_aes_encrypt(&ks, nullptr, out), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tamsec_aes_cbc_encrypt(&ks, block, out, 0, iv), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tamsec_aes_cbc_encrypt(&ks, block, out, 16, nullptr), SEC_ERR_INVALID_ARGUMENT);
    // Decryption takes whole blocks only, so 20 bytes are refused here, while encryption accepts
    // the same length just below.
    EXPECT_EQ(tamsec_aes_cbc_decrypt(&ks, block, out, 20, iv), SEC_ERR_INVALID_ARGUMENT);

    // 20 bytes give two whole blocks: the tail is chained as if zero-filled.
    uint8_t data[32] = {};
    for (int i = 0; i < 20; ++i) {
        data[i] = static_cast<uint8_t>(i + 1);
    }
    uint8_t partial[32], padded[32], iv1[16] = {9}, iv2[16] = {9};
    // The output buffer needs room for the length rounded up to 16, here 32 for 20 bytes. The 0xEE
    // filling would show up in the comparison if the end of the second block were not written.
    std::memset(partial, 0xEE, sizeof(partial));
    ASSERT_EQ(tamsec_aes_cbc_encrypt(&ks, data, partial, 20, iv1), 0u);
    // data is zero after its first 20 bytes, so encrypting all 32 gives exactly what zero-filling
    // the tail must give.
    ASSERT_EQ(tamsec_aes_cbc_encrypt(&ks, data, padded, 32, iv2), 0u);
    EXPECT_EQ(toHex(partial, 32), toHex(padded, 32));
    EXPECT_EQ(toHex(iv1, 16), toHex(padded + 16, 16));

    // Decryption has its own schedule, made from the same key bytes by tamsec_aes_set_dec_key; the
    // encryption schedule in ks is not used for it.
    tamsec_AES_KEY dk;
    ASSERT_EQ(tamsec_aes_set_dec_key(&dk, key, 32), 0u);
    uint8_t back[16];
    ASSERT_EQ(tamsec_aes_encrypt(&ks, data, out), 0u);
    ASSERT_EQ(tamsec_aes_decrypt(&dk, out, back), 0u);
    EXPECT_EQ(toHex(back, 16), toHex(data, 16));
}

// DES-CBC through the TDES CBC files whose three keys are equal.
TEST(CipherEngines, LowLevelDesCbcVectorFiles) {
    size_t checked = 0;
    for (const char* file : {"TCBCvarkey", "TCBCvartext", "TCBCinvperm", "TCBCpermop", "TCBCsubtab"}) {
        for (const auto& r : load("3DES/CBC/" + std::string(file) + ".rsp")) {
            SCOPED_TRACE(r.where);
            Bytes key = r.bytes("KEYs"), iv = r.bytes("IV"), pt = r.bytes("PLAINTEXT"), ct = r.bytes("CIPHERTEXT");
            tamsec_DES_KEY ks;
            // Unlike the AES calls above, one DES schedule is set up once and serves both the
            // encrypting and the decrypting functions.
            ASSERT_EQ(tamsec_des_set_key(&ks, key.data(), 8), 0u);
            Bytes out(pt.size());
            if (r.section == "ENCRYPT") {
                ASSERT_EQ(
                    tamsec_des_ncbc_encrypt(&ks, pt.data(), out.data(), static_cast<uint32_t>(pt.size()), iv.data()),
                    0u);
                EXPECT_EQ(toHex(out), toHex(ct));
            } else {
                ASSERT_EQ(
                    tamsec_des_ncbc_decrypt(&ks, ct.data(), out.data(), static_cast<uint32_t>(ct.size()), iv.data()),
                    0u);
                EXPECT_EQ(toHex(out), toHex(pt));
            }
            // Records of one block are also run through the one-block functions, which take no IV.
            if (pt.size() == 8) {
                uint8_t one[8];
                ASSERT_EQ(tamsec_des_encrypt(&ks, pt.data(), one), 0u);
                // Chaining with a zero IV changes nothing, so here the one-block result must equal
                // the CBC ciphertext. The record's text is compared because the call above may
                // have moved the iv buffer on. For other IVs only the round trip is checked.
                if (r.text("IV") == "0000000000000000") {
                    EXPECT_EQ(toHex(one, 8), toHex(ct));
                }
                // Input and output are the same buffer, so the function has to cope with working
                // in place.
                ASSERT_EQ(tamsec_des_decrypt(&ks, one, one), 0u);
                EXPECT_EQ(toHex(one, 8), toHex(pt));
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 300u);
    tamsec_DES_KEY ks;
    uint8_t key[8] = {}, buf[16] = {}, iv[8] = {};
    EXPECT_EQ(tamsec_des_set_key(&ks, key, 7), SEC_ERR_INVALID_KEY_LENGTH);
    EXPECT_EQ(tamsec_des_set_key(nullptr, key, 8), SEC_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(tamsec_des_set_key(&ks, key, 8), 0u);
    EXPECT_EQ(tamsec_des_ncbc_encrypt(nullptr, buf, buf, 8, iv), SEC_CRYPT_ERR_INVALID_CONTEXT);
    EXPECT_EQ(tamsec_des_ncbc_encrypt(&ks, buf, buf, 0, iv), SEC_ERR_INVALID_ARGUMENT);
    // 12 bytes lie within the buffer but are no multiple of 8, which decryption refuses.
    // Encryption pads such a length, as the 11 bytes below show.
    EXPECT_EQ(tamsec_des_ncbc_decrypt(&ks, buf, buf, 12, iv), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tamsec_des_decrypt(&ks, nullptr, buf), SEC_ERR_INVALID_ARGUMENT);
    // A partial final block is zero-filled and written whole.
    uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, a[16], b[16], iva[8] = {}, ivb[8] = {};
    ASSERT_EQ(tamsec_des_ncbc_encrypt(&ks, data, a, 11, iva), 0u);
    ASSERT_EQ(tamsec_des_ncbc_encrypt(&ks, data, b, 16, ivb), 0u);
    EXPECT_EQ(toHex(a, 16), toHex(b, 16));
}

// Triple-DES CBCM: each block goes through E(k1), XOR m, D(k2), XOR m, E(k1), with the mask m stepped by
// encryption under k3 and CBC chaining around the whole.
TEST(CipherEngines, TripleDesCbcm) {
    // Three different keys, so that swapping any two schedules changes the result.
    Bytes k1 = hex("0123456789abcdef"), k2 = hex("fedcba9876543210"), k3 = hex("89abcdef01234567");
    tamsec_DES_KEY s1, s2, s3;
    ASSERT_EQ(tamsec_des_set_key(&s1, k1.data(), 8), 0u);
    ASSERT_EQ(tamsec_des_set_key(&s2, k2.data(), 8), 0u);
    ASSERT_EQ(tamsec_des_set_key(&s3, k3.data(), 8), 0u);
    // 29 bytes are three whole blocks and 5 bytes of a fourth, so the output takes 32 bytes.
    Bytes data(29);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(0x30 + i);
    }
    Bytes iv1 = hex("1122334455667788"), iv2 = hex("a1a2a3a4a5a6a7a8");
    // The calls update both IV buffers, so they work on copies. iv1 and iv2 keep the starting
    // values for the reference below and for the decryption.
    Bytes e1 = iv1, e2 = iv2, ct(32);
    ASSERT_EQ(tamsec_des_ede3_cbcm_encrypt(&s1, &s2, &s3, data.data(), 29, e1.data(), e2.data(), ct.data()), 0u);

    // The same construction with OpenSSL's DES directly.
    DES_key_schedule o1, o2, o3;
    // The unchecked form loads the key without looking at its parity or for weak keys, which
    // matches the engine's own key rules.
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(k1.data()), &o1);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(k2.data()), &o2);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(k3.data()), &o3);
    // One DES block by OpenSSL. Copying through local blocks lets in and out be the same buffer,
    // as the calls below need.
    auto des = [](DES_key_schedule* ks, const uint8_t* in, uint8_t* out, int enc) {
        DES_cblock i, o;
        std::memcpy(i, in, 8);
        DES_ecb_encrypt(&i, &o, ks, enc);
        std::memcpy(out, o, 8);
    };
    uint8_t m[8], chain[8];
    std::memcpy(m, iv1.data(), 8);
    std::memcpy(chain, iv2.data(), 8);
    Bytes padded = data;
    padded.resize(32, 0);
    for (size_t blk = 0; blk < 4; ++blk) {
        // The mask is stepped before its first use, so the first block is masked with the
        // encryption of iv1 and not with iv1 itself.
        des(&o3, m, m, DES_ENCRYPT);
        uint8_t x[8];
        for (int i = 0; i < 8; ++i) {
            x[i] = padded[8 * blk + i] ^ chain[i];
        }
        des(&o1, x, x, DES_ENCRYPT);
        // The same mask goes in on both sides of the middle decryption; it changes only from block
        // to block.
        for (int i = 0; i < 8; ++i) x[i] ^= m[i];
        des(&o2, x, x, DES_DECRYPT);
        for (int i = 0; i < 8; ++i) x[i] ^= m[i];
        des(&o1, x, x, DES_ENCRYPT);
        // The finished ciphertext block is chained into the next plaintext block, with iv2
        // standing in for it at the first block.
        std::memcpy(chain, x, 8);
        EXPECT_EQ(toHex(x, 8), toHex(ct.data() + 8 * blk, 8)) << blk;
    }
    // After the call the first IV buffer holds the last mask and the second the last ciphertext
    // block, which is the state needed to continue with more blocks.
    EXPECT_EQ(toHex(e1), toHex(m, 8));
    EXPECT_EQ(toHex(e2), toHex(chain, 8));

    // The mask is stepped by encryption in this direction too, so decryption ends with the same
    // two IV values. It returns all 32 bytes with the zero filling; the original length of 29 is
    // for the caller to remember.
    Bytes d1 = iv1, d2 = iv2, back(32);
    ASSERT_EQ(tamsec_des_ede3_cbcm_decrypt(&s1, &s2, &s3, ct.data(), 32, d1.data(), d2.data(), back.data()), 0u);
    EXPECT_EQ(toHex(back), toHex(padded));
    EXPECT_EQ(toHex(d1), toHex(e1));
    EXPECT_EQ(toHex(d2), toHex(e2));

    EXPECT_EQ(tamsec_des_ede3_cbcm_encrypt(nullptr, &s2, &s3, data.data(), 8, d1.data(), d2.data(), back.data()),
              SEC_CRYPT_ERR_INVALID_CONTEXT);
    EXPECT_EQ(tamsec_des_ede3_cbcm_encrypt(&s1, &s2, &s3, data.data(), 0, d1.data(), d2.data(), back.data()),
              SEC_ERR_INVALID_ARGUMENT);
    // -8 is a multiple of the block size, so it is the sign that must get it refused, not a check
    // for whole blocks.
    EXPECT_EQ(tamsec_des_ede3_cbcm_encrypt(&s1, &s2, &s3, data.data(), -8, d1.data(), d2.data(), back.data()),
              SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tamsec_des_ede3_cbcm_decrypt(&s1, &s2, &s3, ct.data(), 12, d1.data(), nullptr, back.data()),
              SEC_ERR_INVALID_ARGUMENT);
    // A partial block is refused when decrypting, although encryption accepted 29 bytes above.
    EXPECT_EQ(tamsec_des_ede3_cbcm_decrypt(&s1, &s2, &s3, ct.data(), 12, d1.data(), d2.data(), back.data()),
              SEC_ERR_INVALID_ARGUMENT);
}

}  // namespace

namespace {

// The engines through their method tables, as the modes reach them.
TEST(CipherEngines, ClassTablesReachTheEngines) {
    tamsecSwAesEnc e;
    tamsecSwAesEnc_ctor(&e);
    auto* obj = reinterpret_cast<tamsecBlkCiph*>(&e);
    // The kind checks climb from the concrete engine through the AES and encrypting classes to the
    // root. The decrypting class is a sibling branch and must answer 0.
    EXPECT_EQ(Object_isKindOf__(obj, &CP_tamsecSwAesEncVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(obj, &CP_tamsecAesEncVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(obj, &CP_tamsecBlkCiphEncVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(obj, &CP_tamsecBlkCiphVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(obj, CP_ObjectVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(obj, &CP_tamsecBlkCiphDecVTABLE), 0);
    EXPECT_EQ(obj->vtbl->blkSize(obj), 16u);
    Bytes key = hex("000102030405060708090a0b0c0d0e0f"), pt = hex("00112233445566778899aabbccddeeff");
    EXPECT_EQ(obj->vtbl->setKey(obj, key.data(), 20), 0);
    ASSERT_EQ(obj->vtbl->setKey(obj, key.data(), 16), 1);
    uint8_t out[16];
    // The table has one crypt entry for either direction; the class of the object decides whether
    // it encrypts or decrypts.
    ASSERT_EQ(obj->vtbl->crypt(obj, out, pt.data(), 1), 1);
    EXPECT_EQ(toHex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");  // FIPS 197 appendix C.1
    obj->vtbl->xtor(obj);

    // cls is the table of the cipher's class, one step above the engine's own, so each row checks
    // both the inheritance and the block size that this class reports.
    struct Row {
        tamsecBlkCiph* engine;
        const tamsecBlkCiphVTable* cls;
        uint32_t block;
    };
    tamsecSwDesDec d;
    tamsecSwDoubleDesEnc dd;
    tamsecSwTripleDesDec td;
    tamsecSwBfEnc bf;
    tamsecSwRc2Dec rc2;
    tamsecSwKasumiEnc ka;
    tamsecSwAesDec ad;
    tamsecSwDesDec_ctor(&d), tamsecSwDoubleDesEnc_ctor(&dd), tamsecSwTripleDesDec_ctor(&td), tamsecSwBfEnc_ctor(&bf);
    tamsecSwRc2Dec_ctor(&rc2), tamsecSwKasumiEnc_ctor(&ka), tamsecSwAesDec_ctor(&ad);
    Row rows[] = {{reinterpret_cast<tamsecBlkCiph*>(&d), &CP_tamsecDesDecVTABLE, 8},
                  {reinterpret_cast<tamsecBlkCiph*>(&dd), &CP_tamsecDoubleDesEncVTABLE, 8},
                  {reinterpret_cast<tamsecBlkCiph*>(&td), &CP_tamsecTripleDesDecVTABLE, 8},
                  {reinterpret_cast<tamsecBlkCiph*>(&bf), &CP_tamsecBfEncVTABLE, 8},
                  {reinterpret_cast<tamsecBlkCiph*>(&rc2), &CP_tamsecRc2DecVTABLE, 8},
                  {reinterpret_cast<tamsecBlkCiph*>(&ka), &CP_tamsecKasumiEncVTABLE, 8},
                  {reinterpret_cast<tamsecBlkCiph*>(&ad), &CP_tamsecAesDecVTABLE, 16}};
    for (const auto& r : rows) {
        EXPECT_EQ(Object_isKindOf__(r.engine, r.cls), 1);
        EXPECT_EQ(r.engine->vtbl->blkSize(r.engine), r.block);
        // The constants class answers the same block size from the record.
        EXPECT_EQ(r.cls->blkSize(r.engine), r.block);
        // These engines were constructed but never given a key, so the xtor has to work on an
        // unkeyed record as well.
        r.engine->vtbl->xtor(r.engine);
    }

    tamsecSwRc4 rc4;
    tamsecSwRc4_ctor(&rc4);
    auto* s = reinterpret_cast<tamsecStreamCiph*>(&rc4);
    EXPECT_EQ(Object_isKindOf__(s, &CP_tamsecStreamCiphVTABLE), 1);
    Bytes k = hex("0102030405");
    ASSERT_EQ(s->vtbl->setKey(s, k.data(), 5), 1);
    // Encrypting zeros gives the key stream itself, since RC4 XORs it onto the input.
    uint8_t zeros[16] = {}, ks[16];
    ASSERT_EQ(s->vtbl->crypt(s, ks, zeros, 16), 1);
    EXPECT_EQ(toHex(ks, 16), "b2396305f03dc027ccc3524a0a1118a8");  // RFC 6229, 40-bit key, offset 0
    s->vtbl->xtor(s);
}

}  // namespace
