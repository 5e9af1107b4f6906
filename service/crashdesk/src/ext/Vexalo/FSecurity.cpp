// The reporter's Base64 and random helpers and its report cipher (triple-DES CBC over the base framework's DES
// block function, and SHA-256 over the crypto library's).
#include "Vexalo/FSecurity.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Vexalo/FString.h"
#include "Vexalo/TraceLog.h"
#include "brinx/util/util_des3.h"
#include "wirebytes/wire_bytes.h"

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

// A block as the cipher sees it: two big-endian words.
struct Words {
    uint32_t w0;
    uint32_t w1;
};

Words load(const unsigned char* p) {
    wirebytes::Reader r(p, 8);
    const uint32_t w0 = r.be32();
    return {w0, r.be32()};
}

void store(const Words& v, unsigned char* p) {
    wirebytes::Writer w(p, 8);
    w.be32(v.w0);
    w.be32(v.w1);
}

}  // namespace

void TripleDesSetup(TripleDesContext* context, const unsigned char key[24], const unsigned char iv[8], int encrypt) {
    // Encrypting runs E(K1) D(K2) E(K3); decrypting D(K3) E(K2) D(K1).
    for (int pass = 0; pass < 3; ++pass) {
        const int part = encrypt ? pass : 2 - pass;
        std::memcpy(context->key[pass], key + 8 * part, 8);
        context->decrypt[pass] = static_cast<unsigned char>((pass == 1) == (encrypt != 0));
    }
    const Words start = load(iv);
    context->iv[0] = context->startIv[0] = start.w0;
    context->iv[1] = context->startIv[1] = start.w1;
    context->encrypt = encrypt;
}

int TripleDesCbcBlocks(TripleDesContext* context, unsigned char* out, const unsigned char* in, size_t length) {
    if (length % 8 != 0) return 1030;
    brinx::des3 des;
    unsigned char block[8];
    for (size_t i = 0; i < length; i += 8) {
        const Words input = load(in + i);
        if (context->encrypt) {
            store({input.w0 ^ context->iv[0], input.w1 ^ context->iv[1]}, block);
        } else {
            store(input, block);
        }
        for (int pass = 0; pass < 3; ++pass) {
            des.Qor_DES3_Encrypt(context->decrypt[pass] ? brinx::des3::Decrypt : brinx::des3::Encrypt, block,
                                 context->key[pass]);
        }
        Words result = load(block);
        if (context->encrypt) {
            context->iv[0] = result.w0;
            context->iv[1] = result.w1;
        } else {
            result.w0 ^= context->iv[0];
            result.w1 ^= context->iv[1];
            context->iv[0] = input.w0;
            context->iv[1] = input.w1;
        }
        store(result, out + i);
    }
    std::memset(block, 0, sizeof block);
    return 0;
}

void TripleDesResetIv(TripleDesContext* context) {
    context->iv[0] = context->startIv[0];
    context->iv[1] = context->startIv[1];
}

// ---- SHA-256: the crypto library's ----

void Sha256Init(Sha256Context* context) { tamsecSha256_set(&context->state); }

void Sha256Block(Sha256Context* context, const unsigned char block[64]) { tamsecSha256_Trans(&context->state, block); }

void Sha256Update(Sha256Context* context, const unsigned char* bytes, size_t n) {
    if (n == 0) return;
    tamsecSha256_upd(&context->state, bytes, n);
}

void Sha256Final(Sha256Context* context, unsigned char out[32]) { tamsecSha256_fin(&context->state, out); }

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
