#pragma once
// The known-answer table of the DRBG self-tests (drbg_kat_data.cpp): fixed pseudo-random inputs of the lengths each
// variant takes, the outputs OpenSSL's own DRBGs give for them, and the source text of the table. Shared by the
// tests and the table's generator (tools/drbg_kat, run by scripts/gen-drbg-kat).
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "drbg_ref.h"
#include "sec_drbg.h"

namespace drbgref {

// Pseudo-random bytes from a fixed seed.
class KatRng {
public:
    explicit KatRng(uint32_t seed) : gen_(seed) {}
    Bytes bytes(size_t n) {
        Bytes b(n);
        for (auto& x : b) {
            x = static_cast<uint8_t>(gen_());
        }
        return b;
    }
    size_t upTo(size_t n) { return gen_() % (n + 1); }

private:
    std::mt19937 gen_;
};

// Inputs of one known-answer record, with lengths the mechanism accepts.
struct Inputs {
    Bytes entropy, nonce, pers, adin, entropyReseed, adinReseed, adin2;
    Bytes prEntropy, prNonce, prPers, prAdin, prEntropyPr, prAdin2, prEntropyPr2;
    size_t outLen = 0;
};

struct Limits {
    size_t entropy = 0, nonce = 0, maxInput = 0, block = 0;
    int strength = 0;
};

// The library's own lengths for the variant; all 0 when it refuses the variant.
inline Limits limitsOf(const Variant& v) {
    Limits l;
    TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
    if (ctx != nullptr && TAMSEC_CRYPT_drbg_init(ctx, v.type, v.flags | TAMSEC_DRBG_FLAG_TEST) == 0) {
        l = Limits{ctx->minEntropy, ctx->minNonce, ctx->maxPers, ctx->blockLength, ctx->iStrength};
    }
    TAMSEC_CRYPT_drbg_free(ctx);
    return l;
}

inline Inputs makeInputs(const Variant& v, KatRng& rng, bool withOptional) {
    Limits l = limitsOf(v);
    size_t optional = std::min<size_t>(l.maxInput, 48);
    auto opt = [&]() { return withOptional ? rng.bytes(optional) : rng.bytes(rng.upTo(optional)); };
    Inputs in;
    in.entropy = rng.bytes(l.entropy);
    in.nonce = rng.bytes(l.nonce);
    in.pers = opt();
    in.adin = opt();
    in.entropyReseed = rng.bytes(l.entropy);
    in.adinReseed = opt();
    in.adin2 = opt();
    in.prEntropy = rng.bytes(l.entropy);
    in.prNonce = rng.bytes(l.nonce);
    in.prPers = opt();
    in.prAdin = opt();
    in.prEntropyPr = rng.bytes(l.entropy);
    in.prAdin2 = opt();
    in.prEntropyPr2 = rng.bytes(l.entropy);
    in.outLen = 4 * l.block;
    return in;
}

struct Outputs {
    Bytes out1, out2, prOut1, prOut2;
    // Every instantiate and reseed of the reference went through.
    bool ok = false;
};

// The sequence of a record through OpenSSL: instantiate, generate, reseed, generate; then instantiate and two
// generates under prediction resistance.
inline Outputs runReference(const Variant& v, const Inputs& in) {
    Outputs o;
    unsigned strength = static_cast<unsigned>(limitsOf(v).strength);
    bool ok = true;
    {
        Reference r(v, strength);
        r.feed(in.entropy, in.nonce);
        ok = r.instantiate(in.pers) && ok;
        o.out1 = r.generate(in.outLen, false, in.adin);
        r.feed(in.entropyReseed);
        ok = r.reseed(in.adinReseed) && ok;
        o.out2 = r.generate(in.outLen, false, in.adin2);
    }
    {
        Reference r(v, strength);
        r.feed(in.prEntropy, in.prNonce);
        ok = r.instantiate(in.prPers) && ok;
        r.feed(in.prEntropyPr);
        o.prOut1 = r.generate(in.outLen, true, in.prAdin);
        r.feed(in.prEntropyPr2);
        o.prOut2 = r.generate(in.outLen, true, in.prAdin2);
    }
    o.ok = ok && !o.out1.empty() && !o.out2.empty() && !o.prOut1.empty() && !o.prOut2.empty();
    return o;
}

namespace kat {

inline std::string cArray(const std::string& name, const Bytes& b) {
    if (b.empty()) {
        return "";
    }
    std::string s = "const uint8_t " + name + "[] = {";
    for (size_t i = 0; i < b.size(); ++i) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%s0x%02x", i % 12 == 0 ? "\n    " : " ", b[i]);
        s += hex;
        if (i + 1 < b.size()) {
            s += ",";
        }
    }
    return s + "};\n";
}

inline std::string ref(const std::string& name, const Bytes& b) {
    return b.empty() ? "{nullptr, 0}" : "{" + name + ", sizeof(" + name + ")}";
}

}  // namespace kat

// The text of drbg_kat_data.cpp; empty when the reference failed a variant (its name in *failed).
inline std::string katTable(std::string* failed = nullptr) {
    std::string arrays, rows;
    KatRng rng(20261217);
    int n = 0;
    for (const Variant& v : variants()) {
        Inputs in = makeInputs(v, rng, true);
        Outputs o = runReference(v, in);
        if (!o.ok) {
            if (failed != nullptr) *failed = v.name;
            return "";
        }
        std::string p = "k" + std::to_string(n++) + "_";
        const std::pair<const char*, const Bytes*> fields[] = {{"entropy", &in.entropy},
                                                               {"nonce", &in.nonce},
                                                               {"pers", &in.pers},
                                                               {"adin", &in.adin},
                                                               {"entropyReseed", &in.entropyReseed},
                                                               {"adinReseed", &in.adinReseed},
                                                               {"adin2", &in.adin2},
                                                               {"out1", &o.out1},
                                                               {"out2", &o.out2},
                                                               {"prEntropy", &in.prEntropy},
                                                               {"prNonce", &in.prNonce},
                                                               {"prPers", &in.prPers},
                                                               {"prAdin", &in.prAdin},
                                                               {"prEntropyPr", &in.prEntropyPr},
                                                               {"prAdin2", &in.prAdin2},
                                                               {"prEntropyPr2", &in.prEntropyPr2},
                                                               {"prOut1", &o.prOut1},
                                                               {"prOut2", &o.prOut2}};
        arrays += "// " + std::string(v.name) + "\n";
        for (const auto& f : fields) {
            arrays += kat::cArray(p + f.first, *f.second);
        }
        bool powerUp = v.type == CID_AES256_CTR || v.type == CID_SHA256 || v.type == CID_HMAC_SHA256;
        std::string flags = (v.flags & TAMSEC_DRBG_FLAG_CTR_USE_DF) != 0
                                ? "TAMSEC_DRBG_FLAG_TEST | TAMSEC_DRBG_FLAG_CTR_USE_DF"
                                : "TAMSEC_DRBG_FLAG_TEST";
        rows += "    {" + std::string(powerUp ? "1" : "0") + ", " + std::to_string(v.type) + ", " + flags + ",\n";
        std::string list;
        for (const auto& f : fields) {
            list += (list.empty() ? "     " : ", ") + kat::ref(p + f.first, *f.second);
        }
        rows += list + "},\n";
    }
    return "// Generated by scripts/gen-drbg-kat (tools/drbg_kat). Do not edit.\n"
           "// Known-answer records of the DRBG self-tests: fixed pseudo-random inputs and the outputs OpenSSL's own\n"
           "// SP 800-90A DRBGs give for them (no prediction resistance with a reseed, then prediction resistance).\n"
           "// clang-format off\n"
           "#include \"drbg_internal.h\"\n\nnamespace tamsec_drbg {\nnamespace {\n\n" +
           arrays + "\n}  // namespace\n\nconst KatRecord g_drbg_test[] = {\n" + rows +
           "};\n\nconst size_t g_drbg_test_count = sizeof(g_drbg_test) / sizeof(g_drbg_test[0]);\n\n}  // namespace "
           "tamsec_drbg\n";
}

}  // namespace drbgref
