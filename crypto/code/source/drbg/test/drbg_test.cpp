// The DRBGs: every mechanism variant against OpenSSL's own SP 800-90A implementation on random inputs, the
// known-answer self-tests over their records, and the context's limits, status rules, continuous tests and the
// default context.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drbg_kat_table.h"
#include "drbg_ref.h"
#include "sec_drbg.h"
#include "sec_error.h"
#include "testkit/localdata.h"
#include "testkit/sourcepath.h"
#include "testkit/tempdir.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"

using drbgref::Bytes;
using drbgref::Reference;
using drbgref::Variant;
using velkaro::testkit::toHex;

namespace {

// Hands out the entropy and nonce set last, counting the calls.
struct Source {
    // The callbacks hand out pointers into these vectors rather than copies, so a test steers the
    // next seeding by assigning new bytes between library calls, not during one.
    Bytes entropy, nonce;
    int entropyCalls = 0, nonceCalls = 0, cleanups = 0;
    bool fail = false;
};

// The lengths the library asks for are ignored and the record's own size is returned, so the
// entropy must already have a length the mechanism accepts. The Source is reached through the
// context's application data, which has to be set before the first seeding.
size_t sourceEntropy(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout, int, size_t, size_t) {
    auto* s = static_cast<Source*>(TAMSEC_CRYPT_drbg_get_app_data(ctx));
    ++s->entropyCalls;
    if (s->fail) {
        return 0;
    }
    *pout = s->entropy.data();
    return s->entropy.size();
}

size_t sourceNonce(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout, int, size_t, size_t) {
    auto* s = static_cast<Source*>(TAMSEC_CRYPT_drbg_get_app_data(ctx));
    ++s->nonceCalls;
    *pout = s->nonce.data();
    return s->nonce.size();
}

// Serves as cleanup for both entropy and nonce. It releases nothing because the bytes still belong
// to the Source.
void sourceCleanup(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t*, size_t) {
    ++static_cast<Source*>(TAMSEC_CRYPT_drbg_get_app_data(ctx))->cleanups;
}

using Rng = drbgref::KatRng;
using drbgref::Inputs;
using drbgref::makeInputs;
using drbgref::Outputs;
using drbgref::runReference;

// The same sequence through the library, in test mode.
Outputs runMine(const Variant& v, const Inputs& in) {
    Outputs o;
    Source s;
    // Type 0 creates a context with no mechanism chosen yet; start picks one through init.
    TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
    // Runs once for each half of the sequence on the same context. The callbacks must be in place
    // before instantiate, since an instantiated context refuses to change them, and the entropy
    // must be assigned before it because instantiate calls back for it.
    auto start = [&](const Bytes& entropy, const Bytes& nonce, const Bytes& pers) {
        EXPECT_EQ(TAMSEC_CRYPT_drbg_init(ctx, v.type, v.flags | TAMSEC_DRBG_FLAG_TEST), 0u);
        // The block length of 0 goes together with the test flag. The live contexts further down
        // pass 8, because without that flag a length of 0 or 1 yields no entropy.
        EXPECT_EQ(TAMSEC_CRYPT_drbg_set_callbacks(ctx, sourceEntropy, sourceCleanup, 0, sourceNonce, sourceCleanup),
                  0u);
        TAMSEC_CRYPT_drbg_set_app_data(ctx, &s);
        s.entropy = entropy, s.nonce = nonce;
        EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, pers.data(), pers.size()), 0u) << v.name;
    };
    // Both halves request the same output length, and the additional input may be empty.
    auto gen = [&](int pr, const Bytes& adin) {
        Bytes out(in.outLen);
        EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out.data(), out.size(), pr, adin.data(), adin.size()), 0u);
        return out;
    };
    start(in.entropy, in.nonce, in.pers);
    o.out1 = gen(0, in.adin);
    // Replaced only after the first output, so that the instantiation and the reseed draw
    // different entropy.
    s.entropy = in.entropyReseed;
    EXPECT_EQ(TAMSEC_CRYPT_drbg_reseed(ctx, in.adinReseed.data(), in.adinReseed.size()), 0u);
    o.out2 = gen(0, in.adin2);
    // An instantiated context refuses a second instantiate, so the first half is closed before the
    // prediction-resistance half starts with its own entropy, nonce and personalization string.
    TAMSEC_CRYPT_drbg_uninstantiate(ctx);
    start(in.prEntropy, in.prNonce, in.prPers);
    // Under prediction resistance the generate call reseeds before it produces output. The new
    // entropy is therefore assigned after the instantiation has used its own and before each
    // generate.
    s.entropy = in.prEntropyPr;
    o.prOut1 = gen(1, in.prAdin);
    s.entropy = in.prEntropyPr2;
    o.prOut2 = gen(1, in.prAdin2);
    TAMSEC_CRYPT_drbg_free(ctx);
    return o;
}

// Records of the published DRBG validation suite, in its call order: instantiate; reseed when the record has
// one; two generates (each reseeding from its own entropy under prediction resistance); the second's output is
// the answer.
TEST(Drbg, PublishedValidationRecords) {
    // Ties the start of a section name in the record file to the type and flags passed to init.
    struct Mechanism {
        const char* prefix;
        int32_t type;
        uint32_t flags;
    };
    const Mechanism mechanisms[] = {{"CTR AES-128 df", CID_AES128_CTR, TAMSEC_DRBG_FLAG_CTR_USE_DF},
                                    {"Hash SHA-256", CID_SHA256, 0},
                                    {"HMAC SHA-256", CID_HMAC_SHA256, 0}};
    const auto records = velkaro::testkit::readVectorFile(velkaro::testkit::localData("drbgvs-subset.rsp"));
    // Without this count an empty or shortened file would let the loop pass while checking little
    // or nothing.
    ASSERT_EQ(records.size(), 6u);
    for (const auto& record : records) {
        velkaro::testkit::VectorUse r(record);
        SCOPED_TRACE(r.where() + " " + r.section());
        const Mechanism* m = nullptr;
        for (const Mechanism& candidate : mechanisms) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. No listed prefix begins with another, so at most one candidate fits a
            // section.
            if (r.section().rfind(candidate.prefix, 0) == 0) {
                m = &candidate;
            }
        }
        // A section with no matching mechanism has to stop here, since the pointer is dereferenced
        // below.
        ASSERT_NE(m, nullptr);
        const bool pr = r.text("PredictionResistance") == "True";
        Source s;
        TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
        ASSERT_EQ(TAMSEC_CRYPT_drbg_init(ctx, m->type, m->flags | TAMSEC_DRBG_FLAG_TEST), 0u);
        ASSERT_EQ(TAMSEC_CRYPT_drbg_set_callbacks(ctx, sourceEntropy, sourceCleanup, 0, sourceNonce, sourceCleanup),
                  0u);
        TAMSEC_CRYPT_drbg_set_app_data(ctx, &s);
        s.entropy = r.bytes("EntropyInput");
        s.nonce = r.bytes("Nonce");
        const Bytes pers = r.bytes("PersonalizationString");
        ASSERT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, pers.data(), pers.size()), 0u);
        // Records without reseed entropy go straight from instantiate to the two generates.
        if (r.has("EntropyInputReseed")) {
            s.entropy = r.bytes("EntropyInputReseed");
            const Bytes adin = r.bytes("AdditionalInputReseed");
            ASSERT_EQ(TAMSEC_CRYPT_drbg_reseed(ctx, adin.data(), adin.size()), 0u);
        }
        // The expected answer also fixes how many bytes both generate calls request.
        const Bytes want = r.bytes("ReturnedBits");
        Bytes out(want.size());
        // Both steps write to the same buffer, so after the loop it holds the second output, the
        // one the record gives. The first call still matters because it advances the internal
        // state.
        for (const char* step : {"1", "2"}) {
            if (pr) {
                // Without prediction resistance the generate calls are given no new entropy.
                s.entropy = r.bytes(std::string("EntropyInputPR") + step);
            }
            const Bytes adin = r.bytes(std::string("AdditionalInput") + step);
            ASSERT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out.data(), out.size(), pr ? 1 : 0, adin.data(), adin.size()),
                      0u);
        }
        // Comparing hex text makes a mismatch readable in the failure message.
        EXPECT_EQ(toHex(out), toHex(want));
        TAMSEC_CRYPT_drbg_free(ctx);
    }
}

TEST(Drbg, EveryVariantAgreesWithOpenSsl) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated from the
    // variant and round shown in the trace.
    Rng rng(0x5eed);
    for (const Variant& v : drbgref::variants()) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(v.name) + " round " + std::to_string(round));
            Inputs in = makeInputs(v, rng, round == 0);
            Outputs want = runReference(v, in);
            Outputs got = runMine(v, in);
            // Checked before the outputs, so that a failure of the reference is reported as such
            // and not as a wrong answer from the library.
            ASSERT_TRUE(want.ok) << "the reference refused the record";
            EXPECT_EQ(toHex(got.out1), toHex(want.out1));
            EXPECT_EQ(toHex(got.out2), toHex(want.out2));
            EXPECT_EQ(toHex(got.prOut1), toHex(want.prOut1));
            EXPECT_EQ(toHex(got.prOut2), toHex(want.prOut2));
        }
    }
}

}  // namespace

namespace {

// The table the self-tests use is the one its generator (tools/drbg_kat) writes today: the reference and the
// inputs still give what the source holds.
TEST(DrbgKat, TheTableInTheSourceIsTheGeneratorsOwn) {
    std::string failed;
    const std::string table = drbgref::katTable(&failed);
    ASSERT_FALSE(table.empty()) << "the reference failed " << failed;
    const std::string source = velkaro::testkit::readFile(velkaro::testkit::besideSource(__FILE__, "../drbg_kat_data.cpp"));
    // An unread or empty source file fails here with its own message instead of looking like an
    // outdated table.
    ASSERT_FALSE(source.empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both complete table texts, as
    // EXPECT_EQ would.
    EXPECT_TRUE(source == table) << "run scripts/gen-drbg-kat";
}

}  // namespace

namespace {

// A live entropy source for contexts outside test mode: fresh pseudo-random bytes of the minimum length asked.
struct LiveSource {
    // The generator starts from a fixed seed, so two fresh LiveSource objects give the same byte
    // sequence for the same requests.
    std::mt19937 gen{42};
    // Entropy and nonce share this one buffer. A pointer handed out is good only until the next
    // callback, which may resize the vector and overwrites its bytes.
    Bytes buffer;
    int entropyCalls = 0, nonceCalls = 0, cleanups = 0, adinCalls = 0;
    bool repeatBlock = false;  // hand out two equal 8-byte blocks first
};

// The cast is unchecked: a context using these callbacks must carry a LiveSource as its
// application data, whether set by liveContext or through the default context's init structure.
LiveSource* live(TAMSEC_CRYPT_DRBG_S* ctx) { return static_cast<LiveSource*>(TAMSEC_CRYPT_drbg_get_app_data(ctx)); }

size_t liveEntropy(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout, int, size_t minLen, size_t) {
    LiveSource* s = live(ctx);
    ++s->entropyCalls;
    s->buffer.resize(minLen);
    for (auto& b : s->buffer) {
        b = static_cast<uint8_t>(s->gen());
    }
    // Two blocks of 8 need at least 16 bytes. Copying bytes 0 to 7 over bytes 8 to 15 makes
    // neighbouring blocks equal, which is what the continuous test must catch at the block length
    // of 8 used by liveContext. A shorter request is left unchanged.
    if (s->repeatBlock && minLen >= 16) {
        std::memcpy(s->buffer.data() + 8, s->buffer.data(), 8);
    }
    *pout = s->buffer.data();
    return s->buffer.size();
}

size_t liveNonce(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout, int, size_t minLen, size_t maxLen) {
    ++live(ctx)->nonceCalls;
    // The call to liveEntropy below counts itself as an entropy call. Taking one off first cancels
    // that, so a nonce request raises nonceCalls by one and leaves entropyCalls as it was.
    --live(ctx)->entropyCalls;
    return liveEntropy(ctx, pout, 0, minLen, maxLen);
}

// One counter covers both kinds of buffer, so an instantiation that takes entropy and a nonce adds
// two.
void liveCleanup(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t*, size_t) { ++live(ctx)->cleanups; }

size_t liveAdin(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout) {
    // Static storage keeps the pointer valid after the callback returns.
    static uint8_t adin[4] = {1, 2, 3, 4};
    ++live(ctx)->adinCalls;
    *pout = adin;
    return sizeof(adin);
}

// Returns a context that has its mechanism and callbacks but is not yet instantiated, so each test
// can still change settings first. The caller frees it, and the LiveSource must outlive its use.
TAMSEC_CRYPT_DRBG_S* liveContext(LiveSource* s, int32_t type = CID_SHA256, uint32_t flags = 0) {
    TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(type, flags);
    EXPECT_NE(ctx, nullptr);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_set_callbacks(ctx, liveEntropy, liveCleanup, 8, liveNonce, liveCleanup), 0u);
    TAMSEC_CRYPT_drbg_set_app_data(ctx, s);
    return ctx;
}

TEST(DrbgKat, SelfTestsPassOverEveryRecord) {
    // The self-tests report success as 1, unlike the init and generate calls, which return 0.
    EXPECT_EQ(TAMSEC_CRYPT_selftest_drbg(), 1);
    EXPECT_EQ(TAMSEC_CRYPT_selftest_drbg_all(), 1);
    for (const Variant& v : drbgref::variants()) {
        SCOPED_TRACE(v.name);
        TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
        EXPECT_EQ(TAMSEC_CRYPT_drbg_kat(ctx, v.type, v.flags), 1);
        TAMSEC_CRYPT_drbg_free(ctx);
    }
}

// The answer given when the library asks whether to induce a failure: 1 lets the test run
// normally, 0 spoils it.
int g_induce = 0;
std::vector<int> g_ops;
// Records the order of the operations and answers 1 to all but the induce request.
int postCallback(int op, int kind, int, void*) {
    g_ops.push_back(op);
    EXPECT_EQ(kind, TAMSEC_TEST_DRBG);
    return op == TAMSEC_POST_INDUCE_FAIL ? g_induce : 1;
}

TEST(DrbgKat, InducedFailureFailsTheHealthCheck) {
    TAMSEC_CRYPT_post_set_callback(postCallback);
    g_ops.clear();
    // The first pass runs undisturbed, which shows that the callback alone does not make the
    // health check fail.
    g_induce = 1;
    TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_init(ctx, CID_SHA256, 0), 0u);
    ASSERT_FALSE(g_ops.empty());
    EXPECT_EQ(g_ops.front(), TAMSEC_POST_STARTED);
    EXPECT_EQ(g_ops.back(), TAMSEC_POST_SUCCESS);
    g_induce = 0;  // answering 0 halves the additional input of the known-answer test
    EXPECT_EQ(TAMSEC_CRYPT_drbg_init(ctx, CID_SHA256, 0), TAMSEC_DRBG_ERR_HEALTH_CHECK);
    EXPECT_EQ(g_ops.back(), TAMSEC_POST_FAIL);
    EXPECT_EQ(ctx->iStatus, TAMSEC_DRBG_STATUS_ERROR);
    // The answer is still 0 at this point, so the separate self-test has to fail too.
    EXPECT_EQ(TAMSEC_CRYPT_selftest_drbg(), 0);
    // The callback is set without a context and would stay active for later tests, so it is
    // removed here. The next check shows that with none installed a starting test is answered with
    // 1.
    TAMSEC_CRYPT_post_set_callback(nullptr);
    EXPECT_EQ(TAMSEC_CRYPT_test_started(TAMSEC_TEST_DRBG, 0, nullptr), 1);
    TAMSEC_CRYPT_drbg_free(ctx);
}

TEST(Drbg, InitialisationTypesAndHealthCheck) {
    TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
    ASSERT_NE(ctx, nullptr);
    // An identifier with no mechanism is refused by init. The same number passed to drbg_new at
    // the end of this test yields a null pointer instead of an error code.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_init(ctx, 46, 0), TAMSEC_DRBG_ERR_UNSUPPORTED);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_init(ctx, CID_SHA256, 0), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_get_strength(ctx), 256);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_get_blocklength(ctx), 32u);
    // No record has the derivation-function flag for a Hash_DRBG: its health check cannot pass.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_init(ctx, CID_SHA256, TAMSEC_DRBG_FLAG_CTR_USE_DF), TAMSEC_DRBG_ERR_HEALTH_CHECK);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_init(nullptr, CID_SHA256, 0), SEC_ERR_INVALID_ARGUMENT);
    // Lengths are in bytes and strength is in bits. A CTR seed is the key plus one 16-byte block,
    // so AES-192 gives 24 + 16 = 40. An HMAC seed equals the digest length, such as 28 for
    // SHA-224. The Hash_DRBG uses 55 for the smaller digests and 111 for SHA-384 and SHA-512.
    struct Case {
        int32_t type;
        uint32_t flags;
        int strength;
        size_t block, seed;
    } cases[] = {{CID_AES128_CTR, 1, 128, 16, 32}, {CID_AES192_CTR, 0, 192, 16, 40}, {CID_AES256_CTR, 1, 256, 16, 48},
                 {CID_SHA1, 0, 128, 20, 55},       {CID_SHA224, 0, 192, 28, 55},     {CID_SHA384, 0, 256, 48, 111},
                 {CID_SHA512, 0, 256, 64, 111},    {CID_HMAC_SHA1, 0, 128, 20, 20},  {CID_HMAC_SHA224, 0, 192, 28, 28},
                 {CID_HMAC_SHA512, 0, 256, 64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The same context is reused for each type. The first pass also shows that init works
        // again after the failed health check above.
        EXPECT_EQ(TAMSEC_CRYPT_drbg_init(ctx, c.type, c.flags), 0u);
        EXPECT_EQ(ctx->iStrength, c.strength);
        EXPECT_EQ(ctx->blockLength, c.block);
        EXPECT_EQ(ctx->seedLen, c.seed);
        EXPECT_EQ(ctx->maxRequest, 65536u);
    }
    TAMSEC_CRYPT_drbg_free(ctx);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_new(46, 0), nullptr);
}

TEST(Drbg, StatusRulesAndLimits) {
    LiveSource s;
    TAMSEC_CRYPT_DRBG_S* ctx = liveContext(&s);
    uint8_t out[64];
    // Generate and reseed each have their own code for a context that is not instantiated, so a
    // caller can tell which step was refused.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, 16, 0, nullptr, 0), TAMSEC_DRBG_ERR_GEN_NOT_INST);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_reseed(ctx, nullptr, 0), TAMSEC_DRBG_ERR_RESEED_NOT_INST);
    // A null pointer with a nonzero length is an argument error. It leaves the status alone, as
    // the valid call that follows succeeds.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 3), SEC_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, reinterpret_cast<const uint8_t*>("pers"), 4), 0u);
    EXPECT_EQ(s.entropyCalls, 1);
    EXPECT_EQ(s.nonceCalls, 1);
    // One cleanup for the entropy and one for the nonce.
    EXPECT_EQ(s.cleanups, 2);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 0), TAMSEC_DRBG_ERR_ALREADY_INST);
    // Callbacks cannot be exchanged once the context is instantiated; the refusal is a plain 1,
    // not one of the DRBG codes.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_set_callbacks(ctx, liveEntropy, nullptr, 8, liveNonce, nullptr), 1u);
    // One byte above the 65536 limit. The request of exactly 65536 bytes then succeeds, so the
    // refusal did not put the context into its error state.
    Bytes big(65537);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, big.data(), big.size(), 0, nullptr, 0), TAMSEC_DRBG_ERR_REQUEST_TOO_LONG);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, big.data(), 65536, 0, nullptr, 0), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, nullptr, 4, 0, nullptr, 0), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, 4, 0, nullptr, 4), SEC_ERR_INVALID_ARGUMENT);
    // Prediction resistance takes fresh entropy for each request.
    int before = s.entropyCalls;
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, 40, 1, out, 8), 0u);
    EXPECT_EQ(s.entropyCalls, before + 1);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_uninstantiate(ctx), 0u);
    EXPECT_EQ(ctx->iStatus, TAMSEC_DRBG_STATUS_UNINITIALISED);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_uninstantiate(nullptr), SEC_ERR_INVALID_ARGUMENT);
    TAMSEC_CRYPT_drbg_free(ctx);

    // Without the derivation function the CTR_DRBG's inputs are bounded by the seed length.
    LiveSource s2;
    ctx = liveContext(&s2, CID_AES128_CTR, 0);
    Bytes pers(33);
    // The AES-128 seed length is 16 + 16 = 32, so 33 bytes are refused and 32 accepted. The
    // refusal leaves the context ready for the second attempt.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, pers.data(), 33), TAMSEC_DRBG_ERR_PERS_TOO_LONG);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, pers.data(), 32), 0u);
    // Without the derivation function the seed comes from the entropy input and the
    // personalization string, so no nonce is requested.
    EXPECT_EQ(s2.nonceCalls, 0);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, 16, 0, pers.data(), 33), TAMSEC_DRBG_ERR_ADDIN_TOO_LONG);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_reseed(ctx, pers.data(), 33), TAMSEC_DRBG_ERR_ADDIN_TOO_LONG);
    // Succeeds after two refusals, which shows that an overlong additional input does not end the
    // instantiation.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_reseed(ctx, pers.data(), 32), 0u);
    TAMSEC_CRYPT_drbg_free(ctx);
}

TEST(Drbg, ContinuousTestOfTheEntropySource) {
    LiveSource s;
    s.repeatBlock = true;
    TAMSEC_CRYPT_DRBG_S* ctx = liveContext(&s);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 0), TAMSEC_DRBG_ERR_ENTROPY);
    EXPECT_EQ(ctx->iStatus, TAMSEC_DRBG_STATUS_ERROR);
    EXPECT_EQ(s.cleanups, 1);  // the buffer went back although it was refused
    // In the error state the status decides the result: instantiate, generate and reseed each
    // report their own error code.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 0), TAMSEC_DRBG_ERR_INST_IN_ERROR);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, nullptr, 0, 0, nullptr, 0), TAMSEC_DRBG_ERR_GEN_IN_ERROR);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_reseed(ctx, nullptr, 0), TAMSEC_DRBG_ERR_RESEED_IN_ERROR);
    // Uninstantiate leads back only through a new initialisation.
    TAMSEC_CRYPT_drbg_uninstantiate(ctx);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 0), TAMSEC_DRBG_ERR_NOT_INITIALISED);
    TAMSEC_CRYPT_drbg_free(ctx);

    // A block length of 0 or 1 cannot be tested: no entropy.
    LiveSource s2;
    ctx = liveContext(&s2);
    // Overrides the 8 that liveContext had set.
    ctx->entropyBlockLen = 1;
    EXPECT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 0), TAMSEC_DRBG_ERR_ENTROPY);
    TAMSEC_CRYPT_drbg_free(ctx);
}

TEST(Drbg, ReseedInterval) {
    LiveSource s;
    TAMSEC_CRYPT_DRBG_S* ctx = liveContext(&s, CID_HMAC_SHA256);
    // With an interval of 2 the effect shows within a few requests.
    TAMSEC_CRYPT_drbg_set_reseed_interval(ctx, 2);
    ASSERT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 0), 0u);
    uint8_t out[16];
    std::vector<int> calls;
    for (int i = 0; i < 5; ++i) {
        // Counting around each request leaves out the entropy already taken by the instantiation,
        // so the difference is the number of reseeds that request caused.
        int before = s.entropyCalls;
        ASSERT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, sizeof(out), 0, nullptr, 0), 0u);
        calls.push_back(s.entropyCalls - before);
    }
    // The first request is served from the instantiation; once the counter reaches the interval every request
    // reseeds first.
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 1, 1, 1}));
    TAMSEC_CRYPT_drbg_set_reseed_interval(ctx, 0);  // ignored
    EXPECT_EQ(ctx->uiReseedInterval, 2u);
    TAMSEC_CRYPT_drbg_free(ctx);
}

TEST(Drbg, StuckOutputEntersTheErrorState) {
    LiveSource s;
    TAMSEC_CRYPT_DRBG_S* ctx = liveContext(&s, CID_AES256_CTR, TAMSEC_DRBG_FLAG_CTR_USE_DF);
    ASSERT_EQ(TAMSEC_CRYPT_drbg_instantiate(ctx, nullptr, 0), 0u);
    uint8_t out[32];
    // A normal request first, so that the later failure can only come from the stuck output.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, sizeof(out), 0, nullptr, 0), 0u);
    // The switch takes no context, so it has to be turned off again before other generate calls
    // are made.
    TAMSEC_CRYPT_drbg_stick(1);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, sizeof(out), 0, nullptr, 0), TAMSEC_DRBG_ERR_GENERATE);
    TAMSEC_CRYPT_drbg_stick(0);
    EXPECT_EQ(ctx->iStatus, TAMSEC_DRBG_STATUS_ERROR);
    // The output is no longer forced to stick, yet the request still fails: the error state lasts
    // beyond its cause.
    EXPECT_EQ(TAMSEC_CRYPT_drbg_generate(ctx, out, sizeof(out), 0, nullptr, 0), TAMSEC_DRBG_ERR_GEN_IN_ERROR);
    TAMSEC_CRYPT_drbg_free(ctx);
}

// The default context as the common library sets it up.
TEST(Drbg, DefaultContext) {
    LiveSource s;
    static const uint8_t pers[32] = {7};
    // Value initialisation leaves the members not assigned below null or zero, among them the seed
    // callback.
    TAMSEC_CRYPT_RAND_INIT_S init{};
    init.iType = CID_SHA256;
    init.pPers = pers;
    init.persLen = sizeof(pers);
    init.pfGetEntropy = liveEntropy;
    init.pfCleanupEntropy = liveCleanup;
    init.entropyBlockLen = 8;
    init.pfGetNonce = liveNonce;
    init.pfCleanupNonce = liveCleanup;
    init.pfGetAdin = liveAdin;
    init.pAppData = &s;
    init.iReseedInterval = 16777215;
    init.iCheckInterval = 16777215;
    EXPECT_EQ(TAMSEC_CRYPT_rand_init(nullptr), SEC_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(TAMSEC_CRYPT_rand_init(&init), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_rand_status(), 1);
    EXPECT_EQ(TAMSEC_CRYPT_rand_strength(), 256);
    // Shows that the interval from the init structure reached the context.
    EXPECT_EQ(TAMSEC_CRYPT_get_default_drbg()->uiReseedInterval, 16777215u);
    EXPECT_EQ(TAMSEC_CRYPT_rand_seed("x", 1), 1);  // no seed callback
    EXPECT_EQ(TAMSEC_CRYPT_rand_health_check(), 0u);

    uint8_t small[4];
    // A zero length and a null buffer are both refused with 1, before the default context is
    // disturbed.
    EXPECT_EQ(TAMSEC_CRYPT_rand_bytes(small, 0), 1u);
    EXPECT_EQ(TAMSEC_CRYPT_rand_bytes(nullptr, 4), 1u);
    Bytes big(200000);
    // Reset so that the count below covers the large request alone.
    s.adinCalls = 0;
    EXPECT_EQ(TAMSEC_CRYPT_rand_bytes(big.data(), static_cast<int32_t>(big.size())), 0u);
    // Three full chunks make 196608 bytes and the fourth carries the remaining 3392. Additional
    // input is fetched once for each chunk.
    EXPECT_EQ(s.adinCalls, 4);  // 65,536-byte chunks
    // The buffer started as zeros, so nonzero bytes at its very end show that the short last chunk
    // was written too.
    EXPECT_NE(Bytes(big.end() - 32, big.end()), Bytes(32, 0));

    TAMSEC_CRYPT_drbg_stick(1);
    EXPECT_EQ(TAMSEC_CRYPT_rand_bytes(small, sizeof(small)), TAMSEC_DRBG_ERR_GENERATE);
    TAMSEC_CRYPT_drbg_stick(0);
    EXPECT_EQ(TAMSEC_CRYPT_rand_first_error(), TAMSEC_DRBG_ERR_GENERATE);
    EXPECT_EQ(TAMSEC_CRYPT_rand_status(), 0);
    EXPECT_EQ(TAMSEC_CRYPT_rand_bytes(small, sizeof(small)), TAMSEC_DRBG_ERR_GEN_IN_ERROR);
    // The later call failed with a different code, but the first error is kept so that the
    // original cause stays visible.
    EXPECT_EQ(TAMSEC_CRYPT_rand_first_error(), TAMSEC_DRBG_ERR_GENERATE);

    // Cleanup clears the remembered error and lets the default context be initialised again with
    // the same structure.
    TAMSEC_CRYPT_rand_cleanup();
    EXPECT_EQ(TAMSEC_CRYPT_rand_first_error(), 0u);
    ASSERT_EQ(TAMSEC_CRYPT_rand_init(&init), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_rand_bytes(small, sizeof(small)), 0u);
    TAMSEC_CRYPT_rand_cleanup();
    EXPECT_EQ(TAMSEC_CRYPT_rand_bytes(small, sizeof(small)), TAMSEC_DRBG_ERR_GEN_NOT_INST);
    TAMSEC_CRYPT_drbg_free(TAMSEC_CRYPT_get_default_drbg());  // the default context stays, zeroed
    EXPECT_EQ(TAMSEC_CRYPT_get_default_drbg()->iType, 0);
}

}  // namespace
