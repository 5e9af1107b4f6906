// CMAC against NIST SP 800-38B (AES-128/192/256 and triple DES): one-shot, split at every byte, byte by byte, and
// through a reused class object; the subkeys; the interface's argument rules and checked forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sec_cmac.h"
#include "sec_log.h"
#include "test/log_capture.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"

using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorUse;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks that the published CMAC vectors come out the same however the message is cut up, then
// pins down the class object and the interface rules. The helpers each run one message through the
// interface in a different way and return the tag as hex, so the parameterized test can compare
// them with one expected string. The remaining tests use fixed keys and compare return codes, and
// the interface tests also compare captured log lines. The vector files must be installed under
// the path below.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/CMAC/";

using tamsec_test::g_lines;
using tamsec_test::LogCapture;

// An empty message goes in as a null pointer with length 0, which the interface has to accept.
std::string oneShot(uint32_t alg, const Bytes& key, const Bytes& msg) {
    uint8_t mac[16];
    // Starts at 0 to show that the plain one-shot call does not read it as a buffer size.
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_cmac(alg, key.data(), static_cast<uint32_t>(key.size()), msg.empty() ? nullptr : msg.data(),
                         static_cast<uint32_t>(msg.size()), mac, &length),
              0u);
    EXPECT_EQ(length, CRYPT_CMAC_size(alg));
    return toHex(mac, length);
}

// Fed in pieces of `step` bytes, with empty updates between them.
std::string stepped(uint32_t alg, const Bytes& key, const Bytes& msg, size_t step) {
    // For an empty message the loop does not run, so init is followed directly by final.
    tamsecCmacCtx* ctx = nullptr;
    EXPECT_EQ(CRYPT_cmacInit(&ctx, alg, key.data(), static_cast<uint32_t>(key.size())), 0u);
    for (size_t at = 0; at < msg.size(); at += step) {
        EXPECT_EQ(CRYPT_cmacUpdate(ctx, msg.data() + at, static_cast<uint32_t>(std::min(step, msg.size() - at))), 0u);
        // An empty update right after a full block must not encipher the held-back block;
        // otherwise the tag would be closed over the wrong state.
        EXPECT_EQ(CRYPT_cmacUpdate(ctx, nullptr, 0), 0u);
    }
    uint8_t mac[16];
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_cmacFinal(&ctx, mac, &length), 0u);
    // Final has to free the context and clear the caller's pointer.
    EXPECT_EQ(ctx, nullptr);
    return toHex(mac, length);
}

// With at equal to 0 or to the message size, one of the two updates is empty.
std::string split(uint32_t alg, const Bytes& key, const Bytes& msg, size_t at) {
    tamsecCmacCtx* ctx = nullptr;
    EXPECT_EQ(CRYPT_cmacInit(&ctx, alg, key.data(), static_cast<uint32_t>(key.size())), 0u);
    EXPECT_EQ(CRYPT_cmacUpdate(ctx, msg.data(), static_cast<uint32_t>(at)), 0u);
    EXPECT_EQ(CRYPT_cmacUpdate(ctx, msg.data() + at, static_cast<uint32_t>(msg.size() - at)), 0u);
    uint8_t mac[16];
    // The checked final reads this as the room available: 16 suffices for both ciphers, and it
    // comes back as 8 for triple DES.
    uint32_t length = 16;
    EXPECT_EQ(CRYPT_cmacFinal_sf(&ctx, mac, &length), 0u);
    return toHex(mac, length);
}

struct File {
    const char* name;
    uint32_t alg;
};

class CmacVectors : public ::testing::TestWithParam<File> {};

TEST_P(CmacVectors, EveryCaseEveryWay) {
    const File& f = GetParam();
    auto records = readVectorFile(kVectors + f.name);
    // Keeps a file that yields few or no records from passing with nothing tested.
    ASSERT_GE(records.size(), 4u);
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT"});
        Bytes key;
        if (f.alg == CID_CMAC_TDES) {
            // The three parts are joined in this order to form the single key the interface takes.
            for (const char* k : {"KEY1", "KEY2", "KEY3"}) {
                Bytes part = v.bytes(k);
                key.insert(key.end(), part.begin(), part.end());
            }
        } else {
            key = v.bytes("KEY");
        }
        Bytes msg = v.bytes("MESSAGE");
        std::string expected = toHex(v.bytes("OUTPUT"));
        EXPECT_EQ(oneShot(f.alg, key, msg), expected);
        EXPECT_EQ(stepped(f.alg, key, msg, 1), expected);
        // Steps of one block make each full piece end on a block border, where the core must wait
        // to learn whether more data follows.
        EXPECT_EQ(stepped(f.alg, key, msg, CRYPT_CMAC_size(f.alg)), expected);
        // Both ends are included, so a 40-byte message is split 41 ways. ASSERT stops at the first
        // bad split instead of repeating the failure for the rest.
        for (size_t at = 0; at <= msg.size(); ++at) {
            ASSERT_EQ(split(f.alg, key, msg, at), expected) << "split at " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sp800_38b, CmacVectors,
                         ::testing::Values(File{"nist-800-38b-aes128.txt", CID_CMAC_AES},
                                           File{"nist-800-38b-aes192.txt", CID_CMAC_AES},
                                           File{"nist-800-38b-aes256.txt", CID_CMAC_AES},
                                           File{"nist-800-38b-3des.txt", CID_CMAC_TDES}));

// The AES-128 example key of SP 800-38B, to which the subkeys and tags expected below belong.
const Bytes kAes128Key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

// Drives the class directly, without a context, in the order it needs: construct, set Rb, set the
// key.
TEST(CmacClass, SubkeysAndReuseOfOneKeyedObject) {
    tamsecCmacAes cmac;
    ASSERT_EQ(tamsecCmacAes_ctor(&cmac), 1);
    const uint8_t rb = 0x87;
    ASSERT_EQ(tamsecCmacAes_setUp(&cmac, &rb, 1), 1);
    ASSERT_EQ(tamsecCmacAes_setKey(&cmac, kAes128Key.data(), 16), 1u);
    // SP 800-38B, D.1 subkeys.
    EXPECT_EQ(toHex(cmac.K1, 16), "fbeed618357133667c85e08f7236a8de");
    // The two subkeys cover both branches of the doubling. K1 ends in the even byte de, so no fold
    // with 0x87 took place; its first byte fb has the top bit set, so K2 is folded and ends in the
    // odd byte 3b.
    EXPECT_EQ(toHex(cmac.K2, 16), "f7ddac306ae266ccf90bc11ee46d513b");
    EXPECT_EQ(tamsecCmacAes_hashSize(&cmac), 16u);
    // The table slot must agree with the direct call above.
    EXPECT_EQ(cmac.vtbl->hashSize(reinterpret_cast<tamsecHash*>(&cmac)), 16u);

    const Bytes block = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                         0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    uint8_t first[16];
    uint8_t second[16];
    // Through the method table, as the key derivation uses it; every tag starts a new message.
    ASSERT_EQ(cmac.vtbl->append(reinterpret_cast<tamsecHash*>(&cmac), block.data(), block.size()), 1);
    ASSERT_EQ(cmac.vtbl->hash(reinterpret_cast<tamsecHash*>(&cmac), first), 1);
    // No new setKey comes before this: the previous hash has to have reset the state itself. The
    // second piece of 8 bytes completes the block, which must still be closed with K1 as in the
    // single call.
    ASSERT_EQ(tamsecCmacAes_append(&cmac, block.data(), 8), 1);
    ASSERT_EQ(tamsecCmacAes_append(&cmac, block.data() + 8, 8), 1);
    ASSERT_EQ(tamsecCmacAes_hash(&cmac, second), 1);
    EXPECT_EQ(toHex(first, 16), "070a16b46b4d4144f79bdd9dd04a287c");
    EXPECT_EQ(toHex(second, 16), toHex(first, 16));
    // Nothing was appended since the last tag, so the padded block with K2 is used.
    ASSERT_EQ(tamsecCmacAes_hash(&cmac, second), 1);
    EXPECT_EQ(toHex(second, 16), "bb1d6929e95937287fa37d129b756746");  // the empty message
    tamsecCmacAes_xtor(&cmac);
    // The object lives on the stack, so its fields can still be read after the destructor, which
    // must leave no dangling pointers.
    EXPECT_EQ(cmac.cipher, nullptr);
    EXPECT_EQ(cmac.Rb, nullptr);
}

TEST(CmacInterface, KeyLengthsAndArguments) {
    uint8_t mac[16];
    uint32_t length = 0;
    const Bytes msg = {1, 2, 3};
    const Bytes key32(32, 7);
    LogCapture log;
    // Key lengths each cipher refuses.
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_TDES, key32.data(), 16, msg.data(), 3, mac, &length), 0x7301002Cu);
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_AES, key32.data(), 20, msg.data(), 3, mac, &length), 0x7301002Cu);
    // Length 0 is turned down by setKey itself, before the engine is asked.
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_AES, key32.data(), 0, msg.data(), 3, mac, &length), 0x7301002Cu);
    // One line per refused key, with the same text for both ciphers.
    EXPECT_EQ(g_lines, std::vector<std::string>(3, "2:Wrong Key Size\n"));
    for (uint32_t n : {16u, 24u, 32u}) {
        EXPECT_EQ(CRYPT_cmac(CID_CMAC_AES, key32.data(), n, msg.data(), 3, mac, &length), 0u);
    }
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_TDES, key32.data(), 24, msg.data(), 3, mac, &length), 0u);
    EXPECT_EQ(length, 8u);

    g_lines.clear();
    tamsecCmacCtx* ctx = nullptr;
    // The null key is found before the algorithm id is looked up.
    EXPECT_EQ(CRYPT_cmacInit(&ctx, CID_CMAC_AES, nullptr, 0), 0x73010021u);
    EXPECT_EQ(CRYPT_cmacInit(nullptr, CID_CMAC_AES, key32.data(), 16), 0x73010021u);
    // The XCBC id has no row in the CMAC table, so the search runs to its end.
    EXPECT_EQ(CRYPT_cmacInit(&ctx, CID_XCBC_AES, key32.data(), 16), 0x73010020u);
    // None of the refused calls may have written to ctx.
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(CRYPT_cmacUpdate(nullptr, msg.data(), 3), 0x73020004u);
    ASSERT_EQ(CRYPT_cmacInit(&ctx, CID_CMAC_AES, key32.data(), 16), 0u);
    // The refused update leaves the context alive; it is finished further down.
    EXPECT_EQ(CRYPT_cmacUpdate(ctx, nullptr, 1), 0x73010021u);
    // Caught before a context is made, so the log shows the text of the one-shot call and not that
    // of update.
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_AES, key32.data(), 16, nullptr, 1, mac, &length), 0x73010021u);
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "2:CRYPT_cmacInit: SEC_ERR_INVALID_ARG\n",
                           "2:CRYPT_cmacInit: SEC_ERR_INVALID_ARG\n",
                           "2:CRYPT_cmacInit: SEC_ERR_INVALID_ALGID\n",
                           "2:CRYPT_cmacUpdate - Null Context \n",
                           "2:CRYPT_cmacUpdate - Null pucdata \n",
                           "2:CRYPT_cmac - Null pucdata \n",
                       }));
    // Null pointers of final and one-shot: refused without a line.
    g_lines.clear();
    // This context is still open; the refused finals must not free it, as the successful one below
    // depends on it.
    EXPECT_EQ(CRYPT_cmacFinal(&ctx, nullptr, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_cmacFinal(&ctx, mac, nullptr), 0x73010021u);
    EXPECT_EQ(CRYPT_cmacFinal(nullptr, mac, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_AES, nullptr, 16, msg.data(), 3, mac, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_cmac(CID_CMAC_AES, key32.data(), 16, msg.data(), 3, nullptr, &length), 0x73010021u);
    EXPECT_TRUE(g_lines.empty());
    ASSERT_EQ(CRYPT_cmacFinal(&ctx, mac, &length), 0u);
    // The pointer was cleared by the call before, which gives the context error and not the
    // argument error.
    EXPECT_EQ(CRYPT_cmacFinal(&ctx, mac, &length), 0x73020004u);
    EXPECT_EQ(CRYPT_CMAC_size(CID_CMAC_AES), 16u);
    EXPECT_EQ(CRYPT_CMAC_size(CID_CMAC_TDES), 8u);
    EXPECT_EQ(CRYPT_CMAC_size(CID_XCBC_AES), 0u);
}

TEST(CmacInterface, CheckedFormsMeasureTheTag) {
    uint8_t mac[16];
    const Bytes key(24, 9);
    LogCapture log;
    // One byte short of an AES tag.
    uint32_t length = 15;
    EXPECT_EQ(CRYPT_cmac_sf(CID_CMAC_AES, key.data(), 16, nullptr, 0, mac, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_cmac_sf(CID_CMAC_AES, key.data(), 16, nullptr, 0, mac, nullptr), 0x73010021u);
    // Exactly the triple DES tag, which shows that the limit depends on the algorithm.
    length = 8;
    EXPECT_EQ(CRYPT_cmac_sf(CID_CMAC_TDES, key.data(), 24, nullptr, 0, mac, &length), 0u);
    length = 16;
    EXPECT_EQ(CRYPT_cmac_sf(CID_CMAC_AES, key.data(), 16, nullptr, 0, mac, &length), 0u);

    tamsecCmacCtx* ctx = nullptr;
    ASSERT_EQ(CRYPT_cmacInit(&ctx, CID_CMAC_AES, key.data(), 16), 0u);
    length = 15;
    EXPECT_EQ(CRYPT_cmacFinal_sf(&ctx, mac, &length), 0x73010021u);
    // A buffer that is too small must not cost the caller the context; the next call finishes it.
    EXPECT_NE(ctx, nullptr);
    length = 16;
    EXPECT_EQ(CRYPT_cmacFinal_sf(&ctx, mac, &length), 0u);
    EXPECT_EQ(ctx, nullptr);
    // The checked form reports a cleared pointer as an argument error, where the plain final gives
    // the context error.
    EXPECT_EQ(CRYPT_cmacFinal_sf(&ctx, mac, &length), 0x73010021u);
    ASSERT_EQ(CRYPT_cmacInit(&ctx, CID_CMAC_TDES, key.data(), 24), 0u);
    length = 8;
    EXPECT_EQ(CRYPT_cmacFinal_sf(&ctx, mac, &length), 0u);
    EXPECT_EQ(length, 8u);
    // Just the four refusals leave a line; the calls that succeed add none.
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "2:CRYPT_cmac_sf: pulMacLen is invalid\n",
                           "2:CRYPT_cmac_sf: pulMacLen is invalid\n",
                           "2:CRYPT_cmacFinal_sf: pulLen or context is invalid\n",
                           "2:CRYPT_cmacFinal_sf: pulLen or context is invalid\n",
                       }));
}

}  // namespace
