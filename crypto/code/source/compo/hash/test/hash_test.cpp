// The hash algorithms against published vectors (one-shot, byte by byte, after a reset and through the plain
// functions), MD4 against RFC 1320 and OpenSSL, and the digest interface's contract.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>

#include <openssl/md4.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sec_hash.h"
#include "sec_log.h"
#include "test/log_capture.h"
#include "testkit/vectorfile.h"

using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;

namespace {

// An absolute path: the vector files of the Python cryptography package must be installed here for
// HashVectors to run.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/hashes/";

// Checks are EXPECT, not ASSERT, because a fatal gtest assertion can't be used in a function that
// returns a value. The written length must match CRYPT_MD_size, so a wrong size shows up here as
// well as in the digest text.
std::string digestOneShot(uint32_t alg, const std::vector<uint8_t>& msg) {
    uint8_t out[64];
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_digest(alg, msg.empty() ? nullptr : msg.data(), static_cast<uint32_t>(msg.size()), out, &length),
              0u);
    EXPECT_EQ(length, CRYPT_MD_size(alg));
    return toHex(out, length);
}

// Fed in pieces of the given size, on a context that first hashed something else and was reset.
std::string digestPieces(uint32_t alg, const std::vector<uint8_t>& msg, size_t piece) {
    tamsecHashCtx* ctx = nullptr;
    EXPECT_EQ(CRYPT_digestInit(&ctx, alg), 0u);
    // These five bytes leave a partly filled block behind. If the reset kept the buffer or the
    // byte count, each digest below would differ from the expected one.
    EXPECT_EQ(CRYPT_digestUpdate(ctx, reinterpret_cast<const uint8_t*>("noise"), 5), 0u);
    EXPECT_EQ(CRYPT_digestReset(ctx), 0u);
    // An empty message makes no update call at all, so the digest is then that of a context just
    // reset. The last piece may be shorter: 300 bytes in pieces of 37 make eight full pieces and
    // one of 4.
    for (size_t i = 0; i < msg.size(); i += piece) {
        size_t n = std::min(piece, msg.size() - i);
        EXPECT_EQ(CRYPT_digestUpdate(ctx, msg.data() + i, static_cast<uint32_t>(n)), 0u);
    }
    uint8_t out[64];
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_digestFinal(&ctx, out, &length), 0u);
    // The final call frees the context and clears the pointer, so no CRYPT_digestFree follows.
    EXPECT_EQ(ctx, nullptr);
    return toHex(out, length);
}

struct Plain {
    uint32_t (*run)(const std::vector<uint8_t>&, uint8_t*);
};

// The functions are template arguments, so each instantiation is an ordinary function whose
// address fits VectorFile::plain. A new algorithm needs just its state type and its three
// functions.
template <class State, uint32_t (*Init)(State*), uint32_t (*Update)(State*, const uint8_t*, uint32_t),
          uint32_t (*Final)(State*, uint8_t*)>
uint32_t runPlain(const std::vector<uint8_t>& msg, uint8_t* out) {
    State state;
    EXPECT_EQ(Init(&state), 0u);
    // Two pieces, so that buffering across calls is exercised.
    size_t half = msg.size() / 2;
    // A one-byte message splits into 0 and 1 bytes, so an empty update comes first. For an empty
    // message both calls pass a null pointer with length 0, which must succeed.
    EXPECT_EQ(Update(&state, msg.empty() ? nullptr : msg.data(), static_cast<uint32_t>(half)), 0u);
    EXPECT_EQ(Update(&state, msg.empty() ? nullptr : msg.data() + half, static_cast<uint32_t>(msg.size() - half)), 0u);
    // The result goes back to the caller, which asserts on it before it looks at out.
    return Final(&state, out);
}

struct VectorFile {
    // Relative to kVectors, and also the source of the test's name.
    const char* file;
    uint32_t alg;
    // Null where the table names no plain functions, as for MD5 and SHA-1; the test then leaves
    // that comparison out.
    uint32_t (*plain)(const std::vector<uint8_t>&, uint8_t*);
};

// SHA-224 runs on the SHA-256 state type and SHA-384 on the SHA-512 one, so the init and final
// functions given here are what tells the members of a pair apart.
const VectorFile kFiles[] = {
    {"MD5/rfc-1321.txt", CID_MD5, nullptr},
    {"SHA1/SHA1ShortMsg.rsp", CID_SHA1, nullptr},
    {"SHA1/SHA1LongMsg.rsp", CID_SHA1, nullptr},
    {"SHA2/SHA224ShortMsg.rsp", CID_SHA224,
     runPlain<tamsecSha256State, tamsec_sha224_init, tamsec_sha224_update, tamsec_sha224_final>},
    {"SHA2/SHA224LongMsg.rsp", CID_SHA224,
     runPlain<tamsecSha256State, tamsec_sha224_init, tamsec_sha224_update, tamsec_sha224_final>},
    {"SHA2/SHA256ShortMsg.rsp", CID_SHA256,
     runPlain<tamsecSha256State, tamsec_sha256_init, tamsec_sha256_update, tamsec_sha256_final>},
    {"SHA2/SHA256LongMsg.rsp", CID_SHA256,
     runPlain<tamsecSha256State, tamsec_sha256_init, tamsec_sha256_update, tamsec_sha256_final>},
    {"SHA2/SHA384ShortMsg.rsp", CID_SHA384,
     runPlain<tamsecSha512State, tamsec_sha384_init, tamsec_sha384_update, tamsec_sha384_final>},
    {"SHA2/SHA384LongMsg.rsp", CID_SHA384,
     runPlain<tamsecSha512State, tamsec_sha384_init, tamsec_sha384_update, tamsec_sha384_final>},
    {"SHA2/SHA512ShortMsg.rsp", CID_SHA512,
     runPlain<tamsecSha512State, tamsec_sha512_init, tamsec_sha512_update, tamsec_sha512_final>},
    {"SHA2/SHA512LongMsg.rsp", CID_SHA512,
     runPlain<tamsecSha512State, tamsec_sha512_init, tamsec_sha512_update, tamsec_sha512_final>},
    {"SM3/oscca.txt", CID_SM3, runPlain<tamsecSm3State, tamsec_sm3_init, tamsec_sm3_update, tamsec_sm3_final>},
};

class HashVectors : public ::testing::TestWithParam<VectorFile> {};

TEST_P(HashVectors, EveryRecordOneShotInPiecesAndPlain) {
    const VectorFile& f = GetParam();
    auto records = readVectorFile(kVectors + f.file);
    ASSERT_FALSE(records.empty()) << f.file;
    size_t used = 0;
    for (const auto& r : records) {
        // Records without a length and a digest are passed over. The counter used makes sure that
        // a file in which no record qualifies fails instead of passing unnoticed.
        if (!r.has("Len") || !r.has("MD")) {
            continue;
        }
        SCOPED_TRACE(r.where);
        // Len counts bits, so Len = 24 means a message of 3 bytes. The test handles whole bytes
        // and stops at any other length.
        size_t bits = std::stoul(r.text("Len"));
        ASSERT_EQ(bits % 8, 0u);
        std::vector<uint8_t> msg = r.bytes("Msg");
        // The published files write the empty message as Len = 0 with Msg = 00, which reads as one
        // zero byte. Cutting to Len / 8 makes it empty again.
        msg.resize(bits / 8);
        std::string expected = r.text("MD");
        EXPECT_EQ(digestOneShot(f.alg, msg), expected);
        // Byte by byte is kept for messages up to 300 bytes, to hold down the number of calls. The
        // longer ones use 37, which divides neither 64 nor 128, so the piece ends wander through
        // the block.
        EXPECT_EQ(digestPieces(f.alg, msg, msg.size() <= 300 ? 1 : 37), expected);
        // Pieces of 64 are whole blocks for the algorithms with 64-byte blocks and half blocks for
        // SHA-384 and SHA-512.
        EXPECT_EQ(digestPieces(f.alg, msg, 64), expected);
        if (f.plain != nullptr) {
            uint8_t out[64];
            ASSERT_EQ(f.plain(msg, out), 0u);
            // The digest may be shorter than the buffer: for SHA-224 the first 28 of the 64 bytes
            // are compared and the rest were never set.
            EXPECT_EQ(toHex(out, CRYPT_MD_size(f.alg)), expected);
        }
        ++used;
    }
    EXPECT_GT(used, 0u);
}

INSTANTIATE_TEST_SUITE_P(Published, HashVectors, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<VectorFile>& info) {
                             // gtest accepts letters, digits and underscores in a parameter name,
                             // and names must differ within the suite. SHA2/SHA224ShortMsg.rsp
                             // becomes SHA2_SHA224ShortMsg_rsp.
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST(Md4, Rfc1320VectorsAndOpenSsl) {
    struct Case {
        const char* text;
        const char* md;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The length comes from strlen, so the terminating zero isn't hashed and the first case is
        // the empty message.
        std::vector<uint8_t> msg(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(digestOneShot(CID_MD4, msg), c.md);
        EXPECT_EQ(digestPieces(CID_MD4, msg, 1), c.md);
    }
    // A fixed seed gives the same messages on each run, so a failing length can be repeated.
    std::mt19937 random(7);
    // The step grows with the length: 0 to 7 one by one, then 9, 11, 13, 15, 18 and so on. Short
    // messages are covered densely and the longer ones sampled, up to below 300.
    for (size_t length = 0; length < 300; length += 1 + length / 7) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> msg(length);
        for (auto& b : msg) {
            b = static_cast<uint8_t>(random());
        }
        uint8_t reference[16];
        MD4(msg.data(), msg.size(), reference);
        // Pieces of 13 never line up with the 64-byte block until 832 bytes, so with these lengths
        // each block filled is completed from within a piece.
        EXPECT_EQ(digestPieces(CID_MD4, msg, 13), toHex(reference, 16));
    }
}

TEST(HashBoundaries, PaddingAroundTheBlockEnd) {
    // Known SHA-256 and SHA-512 digests of runs of "a" around the padding boundary, cross-checked with the
    // one-shot and the byte-by-byte paths agreeing for every algorithm.
    const uint32_t algs[] = {CID_MD4, CID_MD5, CID_SHA1, CID_SHA224, CID_SHA256, CID_SHA384, CID_SHA512, CID_SM3};
    for (uint32_t alg : algs) {
        // Padding adds one byte and a length field of 8 bytes for 64-byte blocks, or 16 bytes for
        // 128-byte blocks. So 55 is the longest message that still pads within one 64-byte block
        // and 56 needs a second; 111 and 112 are the same pair for SHA-384 and SHA-512. The other
        // lengths sit at the block ends themselves.
        for (size_t length : {55u, 56u, 63u, 64u, 111u, 112u, 127u, 128u, 129u}) {
            SCOPED_TRACE(std::to_string(alg) + "/" + std::to_string(length));
            std::vector<uint8_t> msg(length, 'a');
            // This compares the code with itself, so an error shared by both paths would pass. The
            // two fixed digests after the loop tie the spill-over lengths 56 and 112 to known
            // values.
            EXPECT_EQ(digestOneShot(alg, msg), digestPieces(alg, msg, 1));
            EXPECT_EQ(digestOneShot(alg, msg), digestPieces(alg, msg, 7));
        }
    }
    EXPECT_EQ(digestOneShot(CID_SHA256, std::vector<uint8_t>(56, 'a')),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(digestOneShot(CID_SHA512, std::vector<uint8_t>(112, 'a')),
              "c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32bd05f0f1ba33e568b88fd2d970929b719ecbb152f58f130a407c8830604b70ca");
}

// Whole blocks run straight from the caller's data where the processor allows: every split of a message into
// pieces must give OpenSSL's digest, with blocks started in one piece and finished in the next.
TEST(HashBoundaries, Sha256PiecesAgreeWithOpenSsl) {
    std::mt19937 rng(7);
    std::vector<uint8_t> msg(5000);
    for (uint8_t& b : msg) b = static_cast<uint8_t>(rng());
    // The lengths mix exact blocks, one byte either side of them, and long runs with a tail: 4113
    // is 64 blocks and 17 bytes, 5000 is 78 blocks and 8 bytes.
    for (size_t length : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 200u, 1000u, 4113u, 5000u}) {
        const std::vector<uint8_t> part(msg.begin(), msg.begin() + static_cast<long>(length));
        uint8_t reference[32];
        SHA256(part.data(), part.size(), reference);
        // Pieces of 63 and 65 move the split by one byte per call, so whole blocks start at
        // changing offsets in the caller's data. 5000 hands over the whole message at once.
        for (size_t piece : {1u, 7u, 63u, 64u, 65u, 200u, 5000u}) {
            SCOPED_TRACE(std::to_string(length) + "/" + std::to_string(piece));
            EXPECT_EQ(digestPieces(CID_SHA256, part, piece), toHex(reference, 32));
        }
        EXPECT_EQ(digestOneShot(CID_SHA256, part), toHex(reference, 32));
        // The buffer is used again: SHA-224 fills 28 of its 32 bytes, hence the 28 in the
        // comparison. The last four still belong to SHA-256.
        SHA224(part.data(), part.size(), reference);
        EXPECT_EQ(digestPieces(CID_SHA224, part, 65), toHex(reference, 28));
    }
}

using tamsec_test::g_lines;
using tamsec_test::keep;

TEST(DigestInterface, ArgumentsAndLifeCycle) {
    uint8_t out[64];
    uint32_t length = 0;
    // Null data is accepted when the length is 0, and gives the digest of the empty message.
    ASSERT_EQ(CRYPT_digest(CID_SHA256, nullptr, 0, out, &length), 0u);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(toHex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    length = 0;
    // Null data with a non-zero length is refused, and length keeps the 0 set just before: a
    // refused call doesn't report a size.
    EXPECT_EQ(CRYPT_digest(CID_SHA256, nullptr, 3, out, &length), 0x73010021u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(CRYPT_digest(CID_SHA256, out, 1, nullptr, &length), 0x73010021u);

    // A non-null pointer that is compared but never followed. It shows that a refused init leaves
    // the caller's pointer as it was, neither cleared nor replaced.
    tamsecHashCtx* marker = reinterpret_cast<tamsecHashCtx*>(out);
    for (uint32_t bad : {287u, 46u, 0u}) {
        tamsecHashCtx* ctx = marker;
        EXPECT_EQ(CRYPT_digestInit(&ctx, bad), 0x73010020u);
        EXPECT_EQ(ctx, marker);
    }
    EXPECT_EQ(CRYPT_digestInit(nullptr, CID_SHA1), 0x73010021u);

    // From here to the reset of the callback, log lines are collected in g_lines; clearing it
    // first drops what earlier tests left.
    SEC_setLogCallback(keep);
    g_lines.clear();
    tamsecHashCtx* ctx = nullptr;
    ASSERT_EQ(CRYPT_digestInit(&ctx, CID_SHA1), 0u);
    EXPECT_EQ(CRYPT_digestUpdate(nullptr, out, 1), 0x73020004u);
    EXPECT_EQ(CRYPT_digestUpdate(ctx, nullptr, 1), 0x73010021u);
    EXPECT_EQ(CRYPT_digestUpdate(ctx, nullptr, 0), 0u);
    EXPECT_EQ(CRYPT_digestFinal(&ctx, out, &length), 0u);
    // The first final call cleared ctx, so a second one meets a null context and reports that
    // error instead of touching freed memory.
    EXPECT_EQ(CRYPT_digestFinal(&ctx, out, &length), 0x73020004u);
    CRYPT_digestFree(&ctx);
    CRYPT_digestFree(nullptr);
    SEC_setLogCallback(nullptr);
    // The lines follow the order of the calls: two refused updates, the second final, then the
    // free of an already cleared context and the free of a null address. The empty update and the
    // first final log nothing. The digit before the colon differs between 1 and 2, so the level is
    // checked too.
    EXPECT_EQ(g_lines, (std::vector<std::string>{"2:CRYPT_digestUpdate - Null Context \n",
                                                 "2:CRYPT_digestUpdate - Null pucdata \n",
                                                 "1:CRYPT_digestFinal - reinterpret_cast failed \n",
                                                 "1:CRYPT_digestFree - reinterpret_cast failed \n",
                                                 "2:CRYPT_digestFree - Invalid Inputs \n"}));

    // A context can also be dropped without a final call; the free must clear the pointer as well.
    ASSERT_EQ(CRYPT_digestInit(&ctx, CID_SHA384), 0u);
    CRYPT_digestFree(&ctx);
    EXPECT_EQ(ctx, nullptr);
}

TEST(DigestInterface, KeptContextsTransformsAndCopies) {
    const uint8_t msg[] = "the same message";
    tamsecHashCtx* ctx = nullptr;
    ASSERT_EQ(CRYPT_digestInit(&ctx, CID_SM3), 0u);
    uint8_t first[32];
    uint8_t second[32];
    uint32_t length = 0;
    // sizeof counts the terminating zero, so 17 bytes are hashed. Both runs use the same count,
    // which is all that the comparison needs.
    CRYPT_digestUpdate(ctx, msg, sizeof(msg));
    // Unlike CRYPT_digestFinal this keeps the context alive. It still has to be reset before the
    // next message, as the lines below do.
    ASSERT_EQ(CRYPT_ctxdigestFinal(&ctx, first, &length), 0u);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(CRYPT_digestReset(ctx), 0u);
    CRYPT_digestUpdate(ctx, msg, sizeof(msg));
    ASSERT_EQ(CRYPT_ctxdigestFinal(&ctx, second, &length), 0u);
    EXPECT_EQ(toHex(first, 32), toHex(second, 32));
    EXPECT_EQ(CRYPT_digestReset(nullptr), 0x73010021u);
    uint8_t block[64] = {};
    EXPECT_EQ(CRYPT_digestTransform(ctx, block), 0x73010021u);  // SM3 has no raw transform.
    CRYPT_digestFree(&ctx);

    // SHA-256 raw: the initial value, then the chaining value after one block.
    ASSERT_EQ(CRYPT_digestInit(&ctx, CID_SHA256), 0u);
    uint8_t raw[32];
    // Reading the raw value adds no padding and doesn't end the context: the transform below
    // carries on from this same initial value.
    ASSERT_EQ(CRYPT_digestFinalRaw(ctx, raw), 0u);
    EXPECT_EQ(toHex(raw, 32), "6a09e667bb67ae853c6ef372a54ff53a510e527f9b05688c1f83d9ab5be0cd19");
    // The padded block of "abc": its compression is the digest.
    uint8_t padded[64] = {'a', 'b', 'c', 0x80};
    // The message length in bits, 3 * 8 = 24, in the last byte of the big-endian length field. The
    // 0x80 straight after the text is the padding mark, so the block is complete by hand.
    padded[63] = 24;
    ASSERT_EQ(CRYPT_digestTransform(ctx, padded), 0u);
    ASSERT_EQ(CRYPT_digestFinalRaw(ctx, raw), 0u);
    EXPECT_EQ(toHex(raw, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(CRYPT_digestTransform(nullptr, padded), 0x73020004u);
    EXPECT_EQ(CRYPT_digestFinalRaw(ctx, nullptr), 0x73010021u);
    CRYPT_digestFree(&ctx);

    ASSERT_EQ(CRYPT_digestInit(&ctx, CID_SHA1), 0u);
    // SHA-1 pads in the same way as SHA-256, so the same block serves again and must give the
    // SHA-1 digest of "abc". Its first 20 bytes are compared, since raw has room for 32.
    ASSERT_EQ(CRYPT_digestTransform(ctx, padded), 0u);
    ASSERT_EQ(CRYPT_digestFinalRaw(ctx, raw), 0u);
    EXPECT_EQ(toHex(raw, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    CRYPT_digestFree(&ctx);

    tamsecHashCtx* a = nullptr;
    tamsecHashCtx* b = nullptr;
    tamsecHashCtx* c = nullptr;
    ASSERT_EQ(CRYPT_digestInit(&a, CID_SHA1), 0u);
    ASSERT_EQ(CRYPT_digestInit(&b, CID_SHA1), 0u);
    ASSERT_EQ(CRYPT_digestInit(&c, CID_MD5), 0u);
    CRYPT_digestUpdate(a, msg, 7);
    // The copy returns 1 or 0 and not an error code. It is refused between different algorithms,
    // here SHA-1 into MD5, and for a null destination.
    EXPECT_EQ(CRYPT_HashCtxCopy(c, a), 0);
    EXPECT_EQ(CRYPT_HashCtxCopy(nullptr, a), 0);
    // The copy is made in mid-message, with 7 bytes taken in. Both contexts then get the same
    // rest, so equal digests show that buffer, count and chaining value all came across.
    EXPECT_EQ(CRYPT_HashCtxCopy(b, a), 1);
    CRYPT_digestUpdate(a, msg + 7, sizeof(msg) - 7);
    CRYPT_digestUpdate(b, msg + 7, sizeof(msg) - 7);
    CRYPT_digestFinal(&a, first, &length);
    CRYPT_digestFinal(&b, second, &length);
    EXPECT_EQ(toHex(first, 20), toHex(second, 20));
    // The final calls released a and b; c was never finished and has to be freed here.
    CRYPT_digestFree(&c);
}

TEST(DigestInterface, SizesAndCheckedVariants) {
    EXPECT_EQ(CRYPT_MD_blockSize(CID_SHA384), 128u);
    EXPECT_EQ(CRYPT_MD_blockSize(CID_SM3), 64u);
    // Identifiers that aren't a single plain hash, such as the MD5 and SHA-1 pair or an HMAC,
    // report 0 instead of an error.
    EXPECT_EQ(CRYPT_MD_blockSize(CID_MD5_SHA1), 0u);
    EXPECT_EQ(CRYPT_MD_size(CID_MD4), 16u);
    EXPECT_EQ(CRYPT_MD_size(CID_HMAC_SHA1), 0u);
    uint32_t id = CID_HMAC_MD5;
    EXPECT_EQ(CRYPT_HASH_ALG(&id), 0u);
    id = CID_SM3;
    EXPECT_EQ(CRYPT_HASH_ALG(&id), static_cast<uint32_t>(CID_SM3));
    EXPECT_EQ(CRYPT_HASH_ALG(nullptr), 0u);
    // Starts at a value that no expected result uses, so that the 4 below must have been written
    // by the lookup.
    uint32_t index = 99;
    EXPECT_EQ(get_hash_alg_idx(&index, g_hash_table, CID_SHA256), 1);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(get_hash_alg_idx(&index, g_hash_table, CID_MD5_SHA1), 0);

    uint8_t out[64];
    // For the checked variants length is read as the room in out before it is written. SHA-384
    // needs 48 bytes: 47 is refused, 48 passes.
    uint32_t length = 47;
    EXPECT_EQ(CRYPT_digest_sf(CID_SHA384, out, 1, out, &length), 0x73010021u);
    length = 48;
    EXPECT_EQ(CRYPT_digest_sf(CID_SHA384, out, 1, out, &length), 0u);
    EXPECT_EQ(length, 48u);
    // An unknown algorithm gives the algorithm error even with no room at all, not the length
    // error.
    length = 0;
    EXPECT_EQ(CRYPT_digest_sf(12345, out, 1, out, &length), 0x73010020u);

    tamsecHashCtx* ctx = nullptr;
    ASSERT_EQ(CRYPT_digestInit(&ctx, CID_SHA224), 0u);
    length = 27;
    // The refusal for 27 bytes leaves the context alive. The retry with 28 then gives the SHA-224
    // digest of the empty message, so the refused call didn't disturb the state either.
    EXPECT_EQ(CRYPT_digestFinal_sf(&ctx, out, &length), 0x73010021u);
    ASSERT_NE(ctx, nullptr);
    length = 28;
    EXPECT_EQ(CRYPT_digestFinal_sf(&ctx, out, &length), 0u);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(toHex(out, 28), "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f");
}

TEST(PlainFunctions, NullArguments) {
    tamsecSha256State s256;
    tamsecSha512State s512;
    uint8_t out[64];
    // The codes differ by function: a null state is an invalid argument to init, but an invalid
    // context to update and final.
    EXPECT_EQ(tamsec_sha224_init(nullptr), 0x73010021u);
    EXPECT_EQ(tamsec_sha224_final(nullptr, out), 0x73020004u);
    EXPECT_EQ(tamsec_sha256_update(nullptr, out, 1), 0x73020004u);
    ASSERT_EQ(tamsec_sha256_init(&s256), 0u);
    EXPECT_EQ(tamsec_sha256_update(&s256, nullptr, 1), 0x73010021u);
    EXPECT_EQ(tamsec_sha256_update(&s256, nullptr, 0), 0u);
    EXPECT_EQ(tamsec_sha256_update(&s256, reinterpret_cast<const uint8_t*>("abc"), 3), 0u);
    // A refused final must not pad or otherwise change the state, for the next call still has to
    // produce the digest of "abc".
    EXPECT_EQ(tamsec_sha256_final(&s256, nullptr), 0x73010021u);
    ASSERT_EQ(tamsec_sha256_final(&s256, out), 0u);
    EXPECT_EQ(toHex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(tamsec_sha512_init(nullptr), 0x73010021u);
    ASSERT_EQ(tamsec_sha384_init(&s512), 0u);
    EXPECT_EQ(tamsec_sha384_update(&s512, nullptr, 2), 0x73010021u);
    EXPECT_EQ(tamsec_sm3_final(nullptr, out), 0x73020004u);
}

}  // namespace
