// Known-answer and error-path self-tests of the DRBGs over the records of g_drbg_test, and the test callback.
#include <cstring>
#include <vector>

#include "drbg_internal.h"
#include "sec_error.h"
#include "sec_log.h"

using namespace tamsec_drbg;

namespace {

// One callback for the whole process, shared by the test hooks at the end and by the self-test
// run. While it is null, callback() answers 1 to every hook.
TAMSEC_POST_CB g_pfTestCb = nullptr;

// What the test callbacks hand out, held in the context's app data.
struct TestData {
    // Pointer and length pairs that refer to the record's arrays, so swapping the source for the
    // next draw is one assignment and nothing has to be freed.
    Bytes entropy{};
    Bytes nonce{};
    int entropyCalls = 0;
    int nonceCalls = 0;
    // Makes test_entropy return 0, its way of reporting a failed source.
    bool failEntropy = false;
    size_t forceEntropyLength = 0;  // non-zero: report this length instead
    size_t forceNonceLength = 0;
};

// Ignores the requested length range and hands out the whole current entropy, so wrong lengths
// reach the library unchanged. The pointer goes straight to the record's bytes, with the const
// cast away only to fit the callback type.
size_t test_entropy(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout, int, size_t, size_t) {
    auto* t = static_cast<TestData*>(TAMSEC_CRYPT_drbg_get_app_data(ctx));
    // Counted before the failure check, so failed draws count too.
    ++t->entropyCalls;
    if (t->failEntropy) {
        return 0;
    }
    *pout = const_cast<uint8_t*>(t->entropy.data);
    // Only the reported length changes, not the buffer. For 32 bytes of entropy and a forced 31,
    // the caller gets the same pointer with length 31. Since 0 means not forced, a length of 0
    // cannot be forced here.
    return t->forceEntropyLength != 0 ? t->forceEntropyLength : t->entropy.length;
}

size_t test_nonce(TAMSEC_CRYPT_DRBG_S* ctx, uint8_t** pout, int, size_t, size_t) {
    auto* t = static_cast<TestData*>(TAMSEC_CRYPT_drbg_get_app_data(ctx));
    ++t->nonceCalls;
    *pout = const_cast<uint8_t*>(t->nonce.data);
    return t->forceNonceLength != 0 ? t->forceNonceLength : t->nonce.length;
}

// Prepares ctx for one variant and resets *t last, so callers must set entropy, failures or forced
// lengths after this call, or they are lost. On failure *t keeps its old values.
bool do_drbg_init(TAMSEC_CRYPT_DRBG_S* ctx, const KatRecord& rec, TestData* t, bool quiet) {
    if (TAMSEC_CRYPT_drbg_init(ctx, rec.type, rec.flags) != 0 ||
        TAMSEC_CRYPT_drbg_set_callbacks(ctx, test_entropy, nullptr, 0, test_nonce, nullptr) != 0) {
        return false;
    }
    // The context is given the address of t, so t must outlive every call that can reach the
    // callbacks.
    TAMSEC_CRYPT_drbg_set_app_data(ctx, t);
    if (quiet) {
        ctx->uiIFlags |= TAMSEC_DRBG_IFLAG_QUIET;
    }
    *t = TestData{};
    return true;
}

// A one-byte personalization string of a zero byte stands for none.
Bytes persOf(Bytes p) {
    // The length is tested first, so an empty value with a null pointer is not dereferenced. A
    // single 00 becomes empty, while 01 or 00 00 pass through unchanged.
    if (p.length == 1 && p.data[0] == 0) {
        return Bytes{nullptr, 0};
    }
    return p;
}

// Sets the sources before the instantiate call, because the library fetches entropy and nonce
// through the callbacks during it. The failure and forced-length settings are left alone, and the
// entropy stays in place for later draws until it is replaced.
bool do_drbg_instantiate(TAMSEC_CRYPT_DRBG_S* ctx, TestData* t, Bytes entropy, Bytes nonce, Bytes pers) {
    t->entropy = entropy;
    t->nonce = nonce;
    Bytes p = persOf(pers);
    return TAMSEC_CRYPT_drbg_instantiate(ctx, p.data, p.length) == 0;
}

// Asks for exactly as many bytes as the expected output has. With pr non-zero the request draws
// new entropy, so the caller must put the right bytes in the test data first.
bool generateAndCompare(TAMSEC_CRYPT_DRBG_S* ctx, Bytes expected, int pr, Bytes adin) {
    std::vector<uint8_t> out(expected.length);
    if (TAMSEC_CRYPT_drbg_generate(ctx, out.data(), out.size(), pr, adin.data, adin.length) != 0) {
        return false;
    }
    // Compared before the cleanse, which destroys the output whether it matched or not.
    bool same = std::memcmp(out.data(), expected.data, expected.length) == 0;
    tamsec_cleanseData(out.data(), out.size());
    return same;
}

// Returns 0 so a caller can log, clear the context and report failure in one return statement.
int katFailure(TAMSEC_CRYPT_DRBG_S* ctx, const char* text) {
    SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "%s", text);
    TAMSEC_CRYPT_drbg_uninstantiate(ctx);
    return 0;
}

// 1 when the call gave a non-zero result (the refusal expected), else logs and 0.
bool refused(uint32_t rc, const char* what) {
    if (rc == 0) {
        SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "TAMSEC_CRYPT_drbg_error_check: %s not detected", what);
        return false;
    }
    return true;
}

// Looks at raw bytes, so any padding within the range must be zero as well. An empty range counts
// as zero.
bool allZero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// Adds the test flag before comparing, so callers may pass flags with or without it. The first
// match wins, and null means the table has no such variant.
const KatRecord* findRecord(int32_t type, uint32_t flags) {
    for (size_t i = 0; i < g_drbg_test_count; ++i) {
        if (g_drbg_test[i].type == type && g_drbg_test[i].flags == (flags | TAMSEC_DRBG_FLAG_TEST)) {
            return &g_drbg_test[i];
        }
    }
    return nullptr;
}

// Reduces the callback's answer to 0 or 1. The default of 1 means "go on": tests start and no
// failure is induced.
int callback(int op, int kind, int subId, void* extra) {
    if (g_pfTestCb == nullptr) {
        return 1;
    }
    return g_pfTestCb(op, kind, subId, extra) != 0 ? 1 : 0;
}

}  // namespace

namespace tamsec_drbg {

// Runs two separate sequences on one context: instantiate, generate, reseed, generate, and then a
// new instantiate with two prediction-resistance requests. Each step's inputs must be in place
// before its call, since the outputs depend on all earlier steps. The context is left
// uninstantiated on success and on failure.
int singleKat(TAMSEC_CRYPT_DRBG_S* ctx, const KatRecord& rec, bool quick) {
    TestData t;
    if (!do_drbg_init(ctx, rec, &t, false) || !do_drbg_instantiate(ctx, &t, rec.entropy, rec.nonce, rec.pers)) {
        return katFailure(ctx, "TAMSEC_CRYPT_drbg_single_kat: KAT Failure - Instantiate");
    }
    Bytes adin = rec.adin;
    // A copy, so the callback receives a writable pointer without reaching the constant record.
    uint32_t flags = rec.flags;
    if (!TAMSEC_CRYPT_test_induce_fail(TAMSEC_TEST_DRBG, rec.type, &flags)) {
        // A 0 from the callback halves the additional input, say from 48 bytes to 24, so the
        // output no longer matches and the normal failure path is exercised.
        adin.length /= 2;
    }
    if (!generateAndCompare(ctx, rec.out1, 0, adin)) {
        return katFailure(ctx, "TAMSEC_CRYPT_drbg_single_kat: KAT Failure - Output Mismatch (no PR)");
    }
    // The quick form ends after the first output, without the reseed and prediction-resistance
    // steps.
    if (quick) {
        TAMSEC_CRYPT_drbg_uninstantiate(ctx);
        return 1;
    }
    // The reseed draws from the callback again. Without this swap it would get the instantiate
    // entropy and the second output would differ.
    t.entropy = rec.entropyReseed;
    if (TAMSEC_CRYPT_drbg_reseed(ctx, rec.adinReseed.data, rec.adinReseed.length) != 0) {
        return katFailure(ctx, "TAMSEC_CRYPT_drbg_single_kat: KAT Failure - Reseed");
    }
    if (!generateAndCompare(ctx, rec.out2, 0, rec.adin2)) {
        return katFailure(ctx, "TAMSEC_CRYPT_drbg_single_kat: KAT Failure - Output Mismatch after reseed (no PR)");
    }
    TAMSEC_CRYPT_drbg_uninstantiate(ctx);

    if (!do_drbg_init(ctx, rec, &t, false) || !do_drbg_instantiate(ctx, &t, rec.prEntropy, rec.prNonce, rec.prPers)) {
        return katFailure(ctx, "TAMSEC_CRYPT_drbg_single_kat: KAT Failure - Instantiate (PR)");
    }
    // Replaced only after instantiation, because each prediction-resistance request takes its own
    // entropy.
    t.entropy = rec.prEntropyPr;
    if (!generateAndCompare(ctx, rec.prOut1, 1, rec.prAdin)) {
        return katFailure(ctx, "TAMSEC_CRYPT_drbg_single_kat: KAT Failure - Output Mismatch (PR)");
    }
    t.entropy = rec.prEntropyPr2;
    if (!generateAndCompare(ctx, rec.prOut2, 1, rec.prAdin2)) {
        return katFailure(ctx, "TAMSEC_CRYPT_drbg_single_kat: KAT Failure - Second Output Mismatch (PR)");
    }
    TAMSEC_CRYPT_drbg_uninstantiate(ctx);
    return 1;
}

// Steps are chained through ok, so after a failed one the rest are skipped and control falls
// through to the cleanup at the end. fresh() initializes the context again and clears the settings
// of the previous step.
int errorCheck(TAMSEC_CRYPT_DRBG_S* ctx, const KatRecord& rec) {
    TestData t;
    uint8_t buf[64];
    bool ok = true;
    auto fresh = [&]() { return do_drbg_init(ctx, rec, &t, true); };
    auto instantiate = [&]() { return do_drbg_instantiate(ctx, &t, rec.entropy, rec.nonce, rec.pers); };

    // A personalization string one byte too long (refused before it is read).
    ok = ok && fresh();
    if (ok) {
        t.entropy = rec.entropy, t.nonce = rec.nonce;
        ok = refused(TAMSEC_CRYPT_drbg_instantiate(ctx, buf, ctx->maxPers + 1), "Long personalization string");
    }
    // A failing entropy source, and entropy one byte short and one byte too long.
    ok = ok && fresh();
    if (ok) {
        t.failEntropy = true;
        ok = !instantiate() || !refused(0, "Entropy source failure");
    }
    ok = ok && fresh();
    if (ok) {
        t.forceEntropyLength = ctx->minEntropy - 1;
        ok = !instantiate() || !refused(0, "Short entropy");
    }
    ok = ok && fresh();
    if (ok) {
        t.forceEntropyLength = ctx->maxEntropy + 1;
        ok = !instantiate() || !refused(0, "Long entropy");
    }
    // Nonces one byte short and one byte too long, where nonces are used.
    if (ok && ctx->maxNonce > 0) {
        ok = fresh();
        if (ok) {
            t.forceNonceLength = ctx->minNonce - 1;
            ok = (ctx->minNonce == 0 || !instantiate()) || !refused(0, "Short nonce");
        }
        ok = ok && fresh();
        if (ok && ctx->maxNonce < TAMSEC_DRBG_MAX_LENGTH + 1) {
            t.forceNonceLength = ctx->maxNonce + 1;
            ok = !instantiate() || !refused(0, "Long nonce");
        }
    }
    // A request one byte above the maximum and additional input one byte too long.
    ok = ok && fresh() && instantiate();
    if (ok) {
        ok = refused(TAMSEC_CRYPT_drbg_generate(ctx, buf, ctx->maxRequest + 1, 0, nullptr, 0), "Long request") &&
             refused(TAMSEC_CRYPT_drbg_generate(ctx, buf, 1, 0, buf, ctx->maxAdin + 1), "Long additional input");
    }
    // Prediction resistance with a failing entropy source.
    if (ok) {
        // Set after a successful instantiate, so the failure hits the draw made by the
        // prediction-resistance request.
        t.failEntropy = true;
        ok = refused(TAMSEC_CRYPT_drbg_generate(ctx, buf, 1, 1, nullptr, 0), "Entropy failure with PR");
    }
    // At the reseed interval the next request reseeds once and the counter starts again.
    ok = ok && fresh() && instantiate();
    if (ok) {
        // Moves the counter straight to the limit instead of making that many requests.
        ctx->uiReseedCounter = ctx->uiReseedInterval;
        t.entropy = rec.entropyReseed;
        // Instantiation has already drawn entropy, so the count restarts here and a value of 1
        // stands for the reseed alone.
        t.entropyCalls = 0;
        if (TAMSEC_CRYPT_drbg_generate(ctx, buf, 1, 0, nullptr, 0) != 0 || t.entropyCalls != 1 ||
            ctx->uiReseedCounter >= ctx->uiReseedInterval) {
            ok = refused(0, "Automatic reseed");
        }
    }
    // Reseed refuses long additional input and entropy too long or too short.
    if (ok) {
        ok = refused(TAMSEC_CRYPT_drbg_reseed(ctx, buf, ctx->maxAdin + 1), "Long reseed additional input");
    }
    ok = ok && fresh() && instantiate();
    if (ok) {
        // Forced only now, so that instantiation still gets entropy of the proper length.
        t.forceEntropyLength = ctx->maxEntropy + 1;
        ok = refused(TAMSEC_CRYPT_drbg_reseed(ctx, nullptr, 0), "Long reseed entropy");
    }
    ok = ok && fresh() && instantiate();
    if (ok) {
        t.forceEntropyLength = ctx->minEntropy - 1;
        ok = refused(TAMSEC_CRYPT_drbg_reseed(ctx, nullptr, 0), "Short reseed entropy");
    }
    // Uninstantiate leaves nothing of the mechanism's state.
    ok = ok && fresh() && instantiate();
    if (ok) {
        TAMSEC_CRYPT_drbg_uninstantiate(ctx);
        // Reads the state inside the context, which uninstantiate clears but does not free.
        if (!allZero(&ctx->d, sizeof(ctx->d))) {
            ok = refused(0, "Uninstantiate wipe");
        }
    }
    TAMSEC_CRYPT_drbg_uninstantiate(ctx);
    // The context belongs to the caller, so the quiet flag set by fresh() is not left on it.
    ctx->uiIFlags &= ~TAMSEC_DRBG_IFLAG_QUIET;
    return ok ? 1 : 0;
}

// Runs the known-answer records through the test callbacks: with all, every record and its error checks, else only
// the power-up ones. 1 when every record run passed.
int runSelfTests(bool all) {
    // One context serves all records, since singleKat and errorCheck initialize it again for each.
    TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
    if (ctx == nullptr) {
        return 0;
    }
    int result = 1;
    for (size_t i = 0; i < g_drbg_test_count; ++i) {
        const KatRecord& rec = g_drbg_test[i];
        if (!all && !rec.powerUp) {
            continue;
        }
        uint32_t flags = rec.flags;
        // A 0 from the callback ends the run here; the result so far is kept.
        if (!TAMSEC_CRYPT_test_started(TAMSEC_TEST_DRBG, rec.type, &flags)) {
            break;
        }
        // The error checks run only once the known answers of the record have matched.
        bool passed =
            all ? singleKat(ctx, rec, false) == 1 && errorCheck(ctx, rec) == 1 : singleKat(ctx, rec, true) == 1;
        if (passed) {
            TAMSEC_CRYPT_test_success(TAMSEC_TEST_DRBG, rec.type, &flags);
        } else {
            TAMSEC_CRYPT_test_failed(TAMSEC_TEST_DRBG, rec.type, &flags);
            // A failure is remembered, but the remaining records still run.
            result = 0;
        }
    }
    TAMSEC_CRYPT_drbg_free(ctx);
    return result;
}

}  // namespace tamsec_drbg

extern "C" {

// Unlike the self-test runs, this works on the caller's context and reports no start, success or
// failure to the callback. An unknown variant gives 0.
int TAMSEC_CRYPT_drbg_kat(TAMSEC_CRYPT_DRBG_S* ctx, int32_t type, uint32_t flags) {
    const KatRecord* rec = findRecord(type, flags);
    if (ctx == nullptr || rec == nullptr) {
        return 0;
    }
    return singleKat(ctx, *rec, false) == 1 && errorCheck(ctx, *rec) == 1 ? 1 : 0;
}

int TAMSEC_CRYPT_selftest_drbg(void) { return runSelfTests(false); }

int TAMSEC_CRYPT_selftest_drbg_all(void) { return runSelfTests(true); }

// Passing null removes the callback and restores the default answer of 1.
void TAMSEC_CRYPT_post_set_callback(TAMSEC_POST_CB cb) { g_pfTestCb = cb; }

int TAMSEC_CRYPT_test_started(int kind, int subId, void* extra) {
    return callback(TAMSEC_POST_STARTED, kind, subId, extra);
}

int TAMSEC_CRYPT_test_success(int kind, int subId, void* extra) {
    return callback(TAMSEC_POST_SUCCESS, kind, subId, extra);
}

int TAMSEC_CRYPT_test_failed(int kind, int subId, void* extra) {
    return callback(TAMSEC_POST_FAIL, kind, subId, extra);
}

// The answer is inverted from what the name suggests: 0 induces the failure, and non-zero leaves
// the test as it is.
int TAMSEC_CRYPT_test_induce_fail(int kind, int subId, void* extra) {
    return callback(TAMSEC_POST_INDUCE_FAIL, kind, subId, extra);
}

}  // extern "C"
