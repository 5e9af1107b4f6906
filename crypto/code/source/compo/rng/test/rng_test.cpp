// The random front end: the X9.31 generator against published vectors (with an injected date-time vector), the
// routing of CRYPT_random to the DRBG, numbers in a range, the seed and state-file functions and the FIPS 140-1 test.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sec_cid.h"
#include "sec_drbg.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_rand.h"
#include "testkit/tempdir.h"
#include "testkit/vectorfile.h"

using velkaro::testkit::toHex;
using velkaro::testkit::VectorRecord;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes hex(const std::string& text) {
    VectorRecord r;
    r.fields["x"] = text;
    return r.bytes("x");
}

// A date-time source that hands out a fixed vector.
struct FixedDt {
    const tamsecByteGeneratorVTable* vtbl;
    Bytes dt;
};

int fixedGen(tamsecByteGenerator* self, uint8_t* out, uint32_t length) {
    auto* f = reinterpret_cast<FixedDt*>(self);
    std::memcpy(out, f->dt.data(), std::min<size_t>(length, f->dt.size()));
    return 1;
}
void fixedXtor(tamsecByteGenerator*) {}
const tamsecByteGeneratorVTable kFixedDtTable = {&CP_tamsecByteGeneratorVTABLE, fixedXtor, fixedGen};

// NIST's ANSI X9.31 RNG validation sample (AES-128) and the variable-seed test used by common self-tests.
TEST(Rng, X931PublishedVectors) {
    struct Case {
        const char* key;
        const char* dt;
        const char* v;
        const char* r;
    } cases[] = {
        {"f7d36762b9915f1ed585eb8e91700eb2", "259e67249288597a4d61e7c0e690afae", "35cc0ea481fc8a4f5f05c7d4667233b2",
         "15f013af5a8e9df9a8e37500edaeac43"},
        {"f3b1666d13607242ed061cabb8d46202", "e6b3be782a23fa62d71d4afbb0e922f9", "80000000000000000000000000000000",
         "59531ed13bb0c05584796685c12f7641"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        tamsecSwAesEnc aes;
        tamsecSwAesEnc_ctor(&aes);
        Bytes key = hex(c.key), v = hex(c.v);
        ASSERT_EQ(tamsecSwAesEnc_setKey(&aes, key.data(), 16), 1);
        FixedDt dt{&kFixedDtTable, hex(c.dt)};
        tamsecAnsix931 gen;
        tamsecAnsix931_ctor(&gen, reinterpret_cast<tamsecBlkCiph*>(&aes), reinterpret_cast<tamsecByteGenerator*>(&dt));
        EXPECT_EQ(gen.ulBlkSize, 16u);
        tamsecAnsix931_setSeed(&gen, v.data(), 16);
        uint8_t r[16];
        ASSERT_EQ(gen.vtbl->gen(reinterpret_cast<tamsecByteGenerator*>(&gen), r, sizeof(r)), 1);
        EXPECT_EQ(toHex(r, 16), c.r);
        uint8_t seed[32];
        uint32_t seedLength = 0;
        EXPECT_EQ(tamsecAnsix931_getSeed(&gen, seed, &seedLength), 32u);
        EXPECT_EQ(seedLength, 32u);
        EXPECT_EQ(tamsecAnsix931_getSeed(&gen, nullptr, &seedLength), 0u);
        tamsecAnsix931_xtor(&gen);
    }
}

TEST(Rng, X931WithoutPartsRefuses) {
    tamsecAnsix931 gen;
    tamsecAnsix931_ctor(&gen, nullptr, nullptr);
    uint8_t out[4];
    EXPECT_EQ(gen.ulBlkSize, 0u);
    EXPECT_EQ(tamsecAnsix931_gen(&gen, out, 4), 0);
    EXPECT_EQ(tamsecAnsix931_gen(&gen, nullptr, 4), 0);
    // The date-time source: 16 bytes of SHA-1 over the time and thread; longer vectors are stretched.
    tamsecSwDt dt;
    tamsecSwDt_ctor(&dt);
    uint8_t a[45] = {}, b[16] = {};
    EXPECT_EQ(tamsecSwDt_gen(&dt, a, sizeof(a)), 1);
    EXPECT_EQ(tamsecSwDt_gen(&dt, b, sizeof(b)), 1);
    EXPECT_NE(Bytes(a + 20, a + 40), Bytes(20, 0));
}

TEST(Rng, RandomArguments) {
    EXPECT_EQ(CRYPT_libraryInit(), 0u);
    EXPECT_EQ(CRYPT_libraryInit(), 0u);
    ASSERT_NE(g_tamsec_pRng, nullptr);
    uint8_t buf[64] = {};
    EXPECT_EQ(CRYPT_random(nullptr, 16), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_random(buf, 0), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_random(buf, 1), 0u);
    EXPECT_EQ(CRYPT_random(buf, sizeof(buf)), 0u);
    uint8_t other[64] = {};
    EXPECT_EQ(CRYPT_random(other, sizeof(other)), 0u);
    EXPECT_NE(Bytes(buf, buf + 64), Bytes(other, other + 64));
}

TEST(Rng, StatisticalTest) {
    Bytes zeros(2500, 0);
    EXPECT_EQ(CRYPT_testRand(zeros.data(), 2500), -1);
    EXPECT_EQ(CRYPT_testRand(nullptr, 2500), -1);
    Bytes good(2500);
    int passed = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(CRYPT_random(good.data(), 2500), 0u);
        passed += CRYPT_testRand(good.data(), 2500) == 0 ? 1 : 0;
    }
    EXPECT_GE(passed, 2);
    // A long run of 34 equal bits fails even where the counts pass.
    Bytes run = good;
    for (int i = 100; i < 105; ++i) {
        run[i] = 0xFF;
    }
    EXPECT_EQ(CRYPT_testRand(run.data(), 2500), -1);
    // Alternating bits pass the monobit test but not the runs tests.
    Bytes alternating(2500, 0x55);
    EXPECT_EQ(CRYPT_testRand(alternating.data(), 2500), -1);
}

SEC_BIGINT_S big(const Bytes& b) {
    SEC_BIGINT_S s{};
    s.uiLength = static_cast<uint32_t>(b.size());
    std::memcpy(s.aVal, b.data(), b.size());
    return s;
}

TEST(Rng, NumbersInARange) {
    SEC_BIGINT_S low = big({5}), high = big({9}), r{};
    EXPECT_EQ(CRYPT_randRange(&low, &low, &r), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_randRange(nullptr, &high, &r), SEC_ERR_INVALID_ARGUMENT);
    SEC_BIGINT_S empty{};
    EXPECT_EQ(CRYPT_randRange(&empty, &high, &r), SEC_ERR_INVALID_ARGUMENT);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        // The bounds may come in either order.
        ASSERT_EQ(i % 2 == 0 ? CRYPT_randRange(&low, &high, &r) : CRYPT_randRange(&high, &low, &r), 0u);
        ASSERT_EQ(r.uiLength, 1u);
        seen.insert(r.aVal[0]);
    }
    EXPECT_EQ(seen, (std::set<int>{5, 6, 7, 8}));

    // Bounds of the largest size.
    Bytes maxBytes(516, 0xFF), minBytes(516, 0);
    maxBytes[0] = 0x80;
    minBytes[0] = 0x7F;
    SEC_BIGINT_S bmin = big(minBytes), bmax = big(maxBytes);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(CRYPT_randRange(&bmin, &bmax, &r), 0u);
        EXPECT_GE(SEC_cmpBigInt(&r, &bmin), 0);
        EXPECT_LT(SEC_cmpBigInt(&r, &bmax), 0);
    }

    EXPECT_EQ(SEC_Rand(1), 0u);
    EXPECT_EQ(SEC_Rand(0), 0u);
    uint32_t err = 0;
    EXPECT_EQ(SEC_Rand_ex(0, &err), 0u);
    EXPECT_EQ(err, SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(SEC_Rand_ex(10, nullptr), 0u);
    std::set<uint32_t> values;
    for (int i = 0; i < 200; ++i) {
        uint32_t v = SEC_Rand_ex(3, &err);
        EXPECT_EQ(err, 0u);
        EXPECT_LT(v, 3u);
        values.insert(v);
    }
    EXPECT_EQ(values.size(), 3u);
    EXPECT_LT(SEC_Rand(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(Rng, SeedAndStateFiles) {
    uint8_t* state = CRYPT_getRandState();
    ASSERT_NE(state, nullptr);
    Bytes before(state, state + 32);
    const uint8_t seed[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(CRYPT_randSeed(nullptr, 10), SEC_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(CRYPT_randSeed(seed, sizeof(seed)), 0u);
    state = CRYPT_getRandState();
    EXPECT_EQ(toHex(state, 16), "000000000000" + toHex(seed, 10));
    EXPECT_EQ(toHex(state + 16, 16), toHex(before.data() + 16, 16));
    Bytes seed20(20, 0xAB);
    ASSERT_EQ(CRYPT_randSeed(seed20.data(), 20), 0u);
    EXPECT_EQ(toHex(CRYPT_getRandState(), 24), "00000000" + toHex(seed20));

    velkaro::testkit::TempDir dir;
    std::string path = dir.path() + "/rand.state";
    Bytes saved(CRYPT_getRandState(), CRYPT_getRandState() + 32);
    ASSERT_EQ(CRYPT_saveRandState(path.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 262);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    uint8_t junk[32];
    ASSERT_EQ(CRYPT_random(junk, sizeof(junk)), 0u);  // V moves on
    EXPECT_NE(Bytes(CRYPT_getRandState(), CRYPT_getRandState() + 32), saved);
    ASSERT_EQ(CRYPT_loadRandState(path.c_str()), 0);
    EXPECT_EQ(Bytes(CRYPT_getRandState(), CRYPT_getRandState() + 32), saved);

    // A short state file: the bytes read, then zeros.
    std::string shortPath = dir.path() + "/short.state";
    std::ofstream(shortPath, std::ios::binary) << "ABCDEFGHIJ";
    ASSERT_EQ(CRYPT_loadRandState(shortPath.c_str()), 0);
    EXPECT_EQ(toHex(CRYPT_getRandState(), 32),
              toHex(reinterpret_cast<const uint8_t*>("ABCDEFGHIJ"), 10) + std::string(44, '0'));
    std::string emptyPath = dir.path() + "/empty.state";
    std::ofstream(emptyPath, std::ios::binary).flush();
    EXPECT_EQ(CRYPT_loadRandState(emptyPath.c_str()), -1);
    EXPECT_EQ(CRYPT_loadRandState((dir.path() + "/missing").c_str()), -1);
    EXPECT_EQ(CRYPT_loadRandState(nullptr), -1);
    EXPECT_EQ(CRYPT_saveRandState(nullptr), -1);
    EXPECT_EQ(CRYPT_saveRandState((dir.path() + "/no/such/dir").c_str()), -1);
    EXPECT_EQ(CRYPT_setRandState(nullptr), SEC_ERR_INVALID_ARGUMENT);

    EXPECT_EQ(CRYPT_addEntropy(nullptr, 4), SEC_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CRYPT_addEntropy(junk, 0), SEC_ERR_INVALID_ARGUMENT);
    // Re-keying changes what the same V gives.
    ASSERT_EQ(CRYPT_setRandState(saved.data()), 0u);
    uint8_t first[16], second[16];
    ASSERT_EQ(CRYPT_random(first, sizeof(first)), 0u);
    ASSERT_EQ(CRYPT_setRandState(saved.data()), 0u);
    ASSERT_EQ(CRYPT_addEntropy(junk, sizeof(junk)), 0u);
    ASSERT_EQ(CRYPT_random(second, sizeof(second)), 0u);
    EXPECT_NE(toHex(first, 16), toHex(second, 16));
}

// Entropy for the default DRBG in the routing test.
size_t osEntropy(TAMSEC_CRYPT_DRBG_S*, uint8_t** pout, int, size_t minLen, size_t) {
    static thread_local Bytes buffer;
    buffer.resize(minLen);
    // Each draw differs: the X9.31 generator is still the source of CRYPT_random while the DRBG is off.
    static std::atomic<uint32_t> counter{1};
    for (size_t i = 0; i < minLen; ++i) {
        buffer[i] = static_cast<uint8_t>((counter.fetch_add(1) * 2654435761U) >> 13);
    }
    *pout = buffer.data();
    return buffer.size();
}

// Instantiates the default DRBG (Hash SHA-256) over osEntropy.
uint32_t initDefaultDrbg() {
    static const uint8_t pers[32] = {0x42};
    TAMSEC_CRYPT_RAND_INIT_S init{};
    init.iType = CID_SHA256;
    init.pPers = pers;
    init.persLen = sizeof(pers);
    init.pfGetEntropy = osEntropy;
    init.entropyBlockLen = 8;
    init.pfGetNonce = osEntropy;
    init.iReseedInterval = 16777215;
    init.iCheckInterval = 16777215;
    return TAMSEC_CRYPT_rand_init(&init);
}

TEST(Rng, RoutingToTheDrbg) {
    EXPECT_EQ(CRYPT_libraryInit(), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_enableDrbgMultithread(), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_enableDrbgMultithread(), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_enableDrbgSwitchLock(), 0u);
    ASSERT_EQ(initDefaultDrbg(), 0u);

    EXPECT_EQ(TAMSEC_CRYPT_enable_drbg(2), 1u);
    uint8_t buf[32];
    uint32_t counter = TAMSEC_CRYPT_get_default_drbg()->uiReseedCounter;
    ASSERT_EQ(CRYPT_random(buf, sizeof(buf)), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_get_default_drbg()->uiReseedCounter, counter);  // still X9.31

    ASSERT_EQ(TAMSEC_CRYPT_enable_drbg(1), 0u);
    ASSERT_EQ(CRYPT_random(buf, sizeof(buf)), 0u);
    EXPECT_EQ(TAMSEC_CRYPT_get_default_drbg()->uiReseedCounter, counter + 1);
    EXPECT_EQ(CRYPT_random(nullptr, 4), 1u);   // the DRBG's own refusal
    EXPECT_NE(CRYPT_getRandState(), nullptr);  // the X9.31 functions still answer
    uint32_t err = 1;
    SEC_Rand_ex(100, &err);
    EXPECT_EQ(err, 0u);

    // Draws on several threads while the source switches back and forth.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures] {
            uint8_t b[48];
            for (int i = 0; i < 200; ++i) {
                if (CRYPT_random(b, sizeof(b)) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        TAMSEC_CRYPT_enable_drbg(static_cast<uint32_t>(i % 2));
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);

    ASSERT_EQ(TAMSEC_CRYPT_enable_drbg(1), 0u);
    TAMSEC_CRYPT_rand_cleanup();
    EXPECT_NE(CRYPT_random(buf, sizeof(buf)), 0u);  // routed to an uninstantiated DRBG
    ASSERT_EQ(TAMSEC_CRYPT_enable_drbg(0), 0u);
    EXPECT_EQ(CRYPT_random(buf, sizeof(buf)), 0u);
    TAMSEC_CRYPT_finiDrbgSwitchLock();
    TAMSEC_CRYPT_finiDrbgMultithread();
}

// 32 bytes drawn by a forked child and the parent's next 32 bytes.
std::pair<Bytes, Bytes> drawAcrossFork() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        uint8_t b[32] = {};
        const uint32_t rc = CRYPT_random(b, sizeof(b));
        const bool written = write(fds[1], b, sizeof(b)) == static_cast<ssize_t>(sizeof(b));
        _exit(rc == 0 && written ? 0 : 1);
    }
    close(fds[1]);
    Bytes parent(32), forked(32);
    EXPECT_EQ(CRYPT_random(parent.data(), 32), 0u);
    size_t got = 0;
    while (got < forked.size()) {
        const ssize_t n = read(fds[0], forked.data() + got, forked.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, forked.size());
    return {parent, forked};
}

// A forked child holds a copy of the generator: it must reseed before it draws, or it hands out the parent's
// bytes. In the X9.31 mode and in the DRBG mode.
TEST(Rng, ForkedChildDrawsItsOwnBytes) {
    ASSERT_EQ(CRYPT_libraryInit(), 0u);
    uint8_t warm[16];
    ASSERT_EQ(CRYPT_random(warm, sizeof(warm)), 0u);
    for (int round = 0; round < 3; ++round) {
        auto [parent, child] = drawAcrossFork();
        EXPECT_NE(toHex(parent), toHex(child)) << "X9.31, round " << round;
    }

    ASSERT_EQ(initDefaultDrbg(), 0u);
    ASSERT_EQ(TAMSEC_CRYPT_enable_drbg(1), 0u);
    ASSERT_EQ(CRYPT_random(warm, sizeof(warm)), 0u);
    for (int round = 0; round < 3; ++round) {
        auto [parent, child] = drawAcrossFork();
        EXPECT_NE(toHex(parent), toHex(child)) << "DRBG, round " << round;
    }
    ASSERT_EQ(TAMSEC_CRYPT_enable_drbg(0), 0u);
    TAMSEC_CRYPT_rand_cleanup();
}

// The library sets itself up once per process, so what happens at the set-up is seen only in a process of its own:
// a wrapper test starts this program again on itself with the body's name in TAMSEC_RNG_FRESH, and the process so
// started runs the body in place of the wrapper's loop. The bodies are reachable through their wrappers alone.
constexpr const char* kFreshBody = "TAMSEC_RNG_FRESH";

bool InFreshProcessFor(const char* body) {
    const char* asked = std::getenv(kFreshBody);
    return asked != nullptr && std::strcmp(asked, body) == 0;
}

// The exit status of this program started again on test with body asked for; the signal as 128 + n.
int RunFresh(const char* test, const char* body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        setenv(kFreshBody, body, 1);
        const std::string filter = std::string("--gtest_filter=") + test;
        execl("/proc/self/exe", "tamsec_crypto_test", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first draws of a process, made on several threads at once, all succeed: none of them may use the generator
// while another thread is still seeding it.
void FirstUseOnManyThreads() {
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            // Staggered starts, so that some threads arrive while the first one is in the middle of the set-up.
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(5 * t)) {
            }
            uint8_t b[16];
            if (CRYPT_random(b, sizeof(b)) != 0) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST(Rng, FirstUseOnManyThreadsInFreshProcesses) {
    if (InFreshProcessFor("first-use")) {
        FirstUseOnManyThreads();
        return;
    }
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(RunFresh("Rng.FirstUseOnManyThreadsInFreshProcesses", "first-use"), 0);
    }
}

}  // namespace

namespace {

std::atomic<int> g_noEntropyLines{0};

int countNoEntropy(uint32_t, const char*, uint32_t, const char* text) {
    if (std::strstr(text, "RNGinit: No entropy from the operating system") != nullptr) {
        ++g_noEntropyLines;
    }
    return 0;
}

// Makes getrandom fail with ENOSYS for this process from now on.
bool denyGetrandom() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The set-up's failure line is logged without the thread deadlocking on the initialisation lock it still holds,
// and the generator then refuses to draw. False when this process may not filter its system calls.
bool NoEntropyIsLoggedOutsideTheInitLock() {
    if (!denyGetrandom()) {
        return false;
    }
    alarm(30);  // a deadlock ends the process instead of the test run
    SEC_setLogCallback(countNoEntropy);
    EXPECT_EQ(CRYPT_libraryInit(), 0u);
    EXPECT_EQ(g_noEntropyLines.load(), 1);
    uint8_t b[16];
    EXPECT_NE(CRYPT_random(b, sizeof(b)), 0u);
    SEC_setLogCallback(nullptr);
    return true;
}

TEST(Rng, NoEntropyIsLoggedOutsideTheInitLockInAFreshProcess) {
    if (InFreshProcessFor("no-entropy")) {
        if (!NoEntropyIsLoggedOutsideTheInitLock()) {
            GTEST_SKIP() << "seccomp filters are not allowed here";
        }
        return;
    }
    EXPECT_EQ(RunFresh("Rng.NoEntropyIsLoggedOutsideTheInitLockInAFreshProcess", "no-entropy"), 0);
}

}  // namespace
