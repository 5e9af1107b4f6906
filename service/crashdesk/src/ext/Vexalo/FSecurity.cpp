// The reporter's Base64 and random helpers and its report cipher (triple-DES CBC over the base framework's DES
// block function, and SHA-256).
#include "Vexalo/FSecurity.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "brinx/util/util_des3.h"

namespace Vexalo {

namespace {

const std::string& alphabet() {
    static const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return text;
}

constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_-";

// 100 everywhere, each alphabet character's index at its entry; made on first use.
std::array<unsigned char, 256>& decodeTable() {
    static std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t;
        t.fill(100);
        const std::string& a = alphabet();
        for (size_t i = 0; i < a.size(); ++i) t[static_cast<unsigned char>(a[i])] = static_cast<unsigned char>(i);
        return t;
    }();
    return table;
}

// Filled before main as well, so the first decode finds it ready.
const bool g_tableReady = (FSecurity::InitBase64DecodeTable(), true);

// Bytes from the system's random source.
void randomFill(unsigned char* out, size_t n) {
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no random source: no key may be made from anything weaker
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
}

// Four characters' values into up to three bytes.
void putGroup(std::string& out, const unsigned char* v, size_t count) {
    if (count >= 2) out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
    if (count >= 3) out += static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2));
    if (count >= 4) out += static_cast<char>(((v[2] & 0x03) << 6) | v[3]);
}

std::string sized(const std::string& text, size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, '\0');
    return out;
}

}  // namespace

void FSecurity::InitBase64DecodeTable() { (void)decodeTable(); }

std::string FSecurity::Base64Encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = Base64EncodeInto(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data(),
                                   out.size());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string FSecurity::Base64Decode(const std::string& text) {
    (void)g_tableReady;
    const std::array<unsigned char, 256>& table = decodeTable();
    std::string out;
    unsigned char group[4];
    size_t count = 0;
    for (char c : text) {
        const unsigned char value = table[static_cast<unsigned char>(c)];
        if (value >= 64) continue;
        group[count++] = value;
        if (count == 4) {
            putGroup(out, group, 4);
            count = 0;
        }
    }
    putGroup(out, group, count);
    return out;
}

std::string FSecurity::GetRandomString(int length) {
    if (length < 0) {
        uint32_t value;
        randomFill(reinterpret_cast<unsigned char*>(&value), sizeof value);
        return std::to_string(value % 10000);
    }
    std::string out(static_cast<size_t>(length), '\0');
    randomFill(reinterpret_cast<unsigned char*>(out.data()), out.size());
    // 256 is a multiple of 64: each of the first 64 characters is equally likely.
    for (char& c : out) c = kRandomAlphabet[static_cast<unsigned char>(c) % 64];
    return out;
}

std::string FSecurity::GetRandomBytes(int n) {
    const int count = n < 0 ? 0 : (n > 128 ? 128 : n);
    std::string out(static_cast<size_t>(count), '\0');
    randomFill(reinterpret_cast<unsigned char*>(out.data()), out.size());
    return out;
}

std::string FSecurity::TripleDesCbc(const std::string& text, const std::string& key, char encrypt,
                                    const std::string& iv) {
    const std::string key24 = sized(key, 24);
    const std::string padded = sized(text, (text.size() + 7) / 8 * 8);
    if (iv.empty()) return std::string();
    const std::string iv8 = sized(iv, 8);
    TripleDesContext context;
    TripleDesSetup(&context, reinterpret_cast<const unsigned char*>(key24.data()),
                   reinterpret_cast<const unsigned char*>(iv8.data()), encrypt != 0);
    std::string out(padded.size(), '\0');
    for (size_t i = 0; i < padded.size(); i += 8) {
        TripleDesCbcBlocks(&context, reinterpret_cast<unsigned char*>(out.data() + i),
                           reinterpret_cast<const unsigned char*>(padded.data() + i), 8);
    }
    std::memset(&context, 0, sizeof context);
    return out;
}

std::string FSecurity::GetBase64FileContent(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string();
    std::string result;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size >= 1 && size <= 0xC800000) {
        std::string bytes(static_cast<size_t>(size), '\0');
        std::rewind(file);
        if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) result = Base64Encode(bytes);
    } else {
        CrashdeskTraceFormat("Vexalo::FSecurity::GetBase64FileContent", __FILE__, __LINE__,
                             L"size is invalid or too big size:%ld", size);
    }
    std::fclose(file);
    return result;
}

std::string FSecurity::GetSHA256(const std::string& bytes) {
    Sha256Context context;
    Sha256Init(&context);
    Sha256Update(&context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[32];
    Sha256Final(&context, digest);
    // The report server takes the digest up to its first zero byte.
    return std::string(reinterpret_cast<const char*>(digest), strnlen(reinterpret_cast<const char*>(digest), 32));
}

}  // namespace Vexalo

int Base64EncodeInto(const unsigned char* bytes, size_t n, char* out, size_t size) {
    const std::string& a = Vexalo::alphabet();
    size_t w = 0;
    for (size_t i = 0; i < n; i += 3) {
        if (size - w < 4) return -1;
        const size_t left = n - i;
        const unsigned b0 = bytes[i];
        const unsigned b1 = left > 1 ? bytes[i + 1] : 0;
        const unsigned b2 = left > 2 ? bytes[i + 2] : 0;
        out[w++] = a[b0 >> 2];
        out[w++] = a[((b0 & 0x03) << 4) | (b1 >> 4)];
        out[w++] = left > 1 ? a[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
        out[w++] = left > 2 ? a[b2 & 0x3F] : '=';
    }
    if (w < size) out[w] = '\0';
    return static_cast<int>(w);
}

size_t Base64EncodeAlloc(const unsigned char* bytes, size_t n, char** out) {
    *out = nullptr;
    const size_t groups = n / 3 + (n % 3 != 0 ? 1 : 0);
    if (groups > (SIZE_MAX - 1) / 4) return 0;
    const size_t size = 4 * groups + 1;
    char* block = static_cast<char*>(std::malloc(size));
    if (!block) return size;
    const int written = Base64EncodeInto(bytes, n, block, size);
    *out = block;
    return written > 0 ? static_cast<size_t>(written) : 0;
}

size_t Base64DecodeInto(const char* text, unsigned char* out, size_t maximum) {
    // Its own table: 64 marks everything outside the alphabet, padding included.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t;
        t.fill(64);
        const std::string& a = Vexalo::alphabet();
        for (size_t i = 0; i < a.size(); ++i) t[static_cast<unsigned char>(a[i])] = static_cast<unsigned char>(i);
        return t;
    }();
    while (*text == ' ' || *text == '\t') ++text;
    size_t run = 0;
    while (table[static_cast<unsigned char>(text[run])] < 64) ++run;
    std::string bytes;
    for (size_t i = 0; i < run; i += 4) {
        unsigned char group[4];
        const size_t count = run - i < 4 ? run - i : 4;
        for (size_t k = 0; k < count; ++k) group[k] = table[static_cast<unsigned char>(text[i + k])];
        Vexalo::putGroup(bytes, group, count);
    }
    std::memcpy(out, bytes.data(), bytes.size() < maximum ? bytes.size() : maximum);
    return bytes.size();
}

// ---- Triple-DES ----

namespace {

uint32_t load32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void store32(uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

void TripleDesSetup(TripleDesContext* context, const unsigned char key[24], const unsigned char iv[8], int encrypt) {
    // Encrypting runs E(K1) D(K2) E(K3); decrypting D(K3) E(K2) D(K1).
    for (int pass = 0; pass < 3; ++pass) {
        const int part = encrypt ? pass : 2 - pass;
        std::memcpy(context->key[pass], key + 8 * part, 8);
        context->decrypt[pass] = static_cast<unsigned char>((pass == 1) == (encrypt != 0));
    }
    context->iv[0] = context->startIv[0] = load32(iv);
    context->iv[1] = context->startIv[1] = load32(iv + 4);
    context->encrypt = encrypt;
}

int TripleDesCbcBlocks(TripleDesContext* context, unsigned char* out, const unsigned char* in, size_t length) {
    if (length % 8 != 0) return 1030;
    brinx::des3 des;
    unsigned char block[8];
    for (size_t i = 0; i < length; i += 8) {
        const uint32_t in0 = load32(in + i);
        const uint32_t in1 = load32(in + i + 4);
        if (context->encrypt) {
            store32(in0 ^ context->iv[0], block);
            store32(in1 ^ context->iv[1], block + 4);
        } else {
            store32(in0, block);
            store32(in1, block + 4);
        }
        for (int pass = 0; pass < 3; ++pass) {
            des.Qor_DES3_Encrypt(context->decrypt[pass] ? brinx::des3::Decrypt : brinx::des3::Encrypt, block,
                                 context->key[pass]);
        }
        uint32_t r0 = load32(block);
        uint32_t r1 = load32(block + 4);
        if (context->encrypt) {
            context->iv[0] = r0;
            context->iv[1] = r1;
        } else {
            r0 ^= context->iv[0];
            r1 ^= context->iv[1];
            context->iv[0] = in0;
            context->iv[1] = in1;
        }
        store32(r0, out + i);
        store32(r1, out + i + 4);
    }
    std::memset(block, 0, sizeof block);
    return 0;
}

void TripleDesResetIv(TripleDesContext* context) {
    context->iv[0] = context->startIv[0];
    context->iv[1] = context->startIv[1];
}

// ---- SHA-256 (FIPS 180-4) ----

namespace {

// The first 32 bits of the fractional parts of the cube roots (round constants) and square roots (initial state)
// of the first primes, as FIPS 180-4 defines them; long double carries more than enough bits.
template <size_t N>
std::array<uint32_t, N> rootFractions(long double (*root)(long double)) {
    std::array<uint32_t, N> out{};
    size_t found = 0;
    for (unsigned n = 2; found < N; ++n) {
        bool prime = true;
        for (unsigned d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
        if (!prime) continue;
        const long double r = root(static_cast<long double>(n));
        out[found++] = static_cast<uint32_t>((r - floorl(r)) * 4294967296.0L);
    }
    return out;
}

const std::array<uint32_t, 64>& roundConstants() {
    static const std::array<uint32_t, 64> k = rootFractions<64>(cbrtl);
    return k;
}

inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void Sha256Init(Sha256Context* context) {
    static const std::array<uint32_t, 8> initial = rootFractions<8>(sqrtl);
    std::memcpy(context->state, initial.data(), sizeof context->state);
    context->count[0] = context->count[1] = 0;
    std::memset(context->block, 0, sizeof context->block);
}

void Sha256Block(Sha256Context* context, const unsigned char block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load32(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t v[8];
    std::memcpy(v, context->state, sizeof v);
    const std::array<uint32_t, 64>& k = roundConstants();
    for (int i = 0; i < 64; ++i) {
        const uint32_t e = v[4];
        const uint32_t a = v[0];
        const uint32_t t1 = v[7] + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & v[5]) ^ (~e & v[6])) + k[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        std::memmove(v + 1, v, 7 * sizeof(uint32_t));
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) context->state[i] += v[i];
}

void Sha256Update(Sha256Context* context, const unsigned char* bytes, size_t n) {
    if (n == 0) return;
    const size_t pending = context->count[0] % 64;
    const uint64_t total = ((uint64_t{context->count[1]} << 32) | context->count[0]) + n;
    context->count[0] = static_cast<uint32_t>(total);
    context->count[1] = static_cast<uint32_t>(total >> 32);
    size_t at = 0;
    if (pending > 0) {
        const size_t take = n < 64 - pending ? n : 64 - pending;
        std::memcpy(context->block + pending, bytes, take);
        at = take;
        if (pending + take < 64) return;
        Sha256Block(context, context->block);
    }
    for (; n - at >= 64; at += 64) Sha256Block(context, bytes + at);
    std::memcpy(context->block, bytes + at, n - at);
}

void Sha256Final(Sha256Context* context, unsigned char out[32]) {
    const uint64_t bits = ((uint64_t{context->count[1]} << 32) | context->count[0]) * 8;
    const size_t pending = context->count[0] % 64;
    unsigned char padding[72] = {0x80};
    Sha256Update(context, padding, pending < 56 ? 56 - pending : 120 - pending);
    unsigned char length[8];
    store32(static_cast<uint32_t>(bits >> 32), length);
    store32(static_cast<uint32_t>(bits), length + 4);
    Sha256Update(context, length, 8);
    for (int i = 0; i < 8; ++i) store32(context->state[i], out + 4 * i);
}

int Sha256Hex(const unsigned char* bytes, size_t n, char* out) {
    Sha256Context context;
    Sha256Init(&context);
    Sha256Update(&context, bytes, n);
    unsigned char digest[32];
    Sha256Final(&context, digest);
    size_t length = 0;
    HexEncodeUpper(digest, sizeof digest, out, &length);
    out[length] = '\0';
    return 0;
}
