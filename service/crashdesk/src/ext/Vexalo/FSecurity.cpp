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
#include "base64code/base64_code.h"
#include "brinx/util/util_des3.h"
#include "wirebytes/wire_bytes.h"

namespace Vexalo {

namespace {

constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_-";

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

std::string sized(const std::string& text, size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, '\0');
    return out;
}

}  // namespace

// Kept for its callers: the one coder (base64code) needs no table made at start-up.
void FSecurity::InitBase64DecodeTable() {}

std::string FSecurity::Base64Encode(const std::string& bytes) { return base64code::Encode(bytes.data(), bytes.size()); }

std::string FSecurity::Base64Decode(const std::string& text) {
    std::string out;
    size_t at = 0;
    // The report server's answers, which may come in lines.
    if (!base64code::Decode(text, base64code::Rules{base64code::kWhiteSpace}, &out, &at)) {
        CrashdeskTraceFormat("Vexalo::FSecurity::Base64Decode", __FILE__, __LINE__,
                             L"Base64 text refused at %zu of %zu characters", at, text.size());
        out.clear();
    }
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
    const size_t whole = base64code::EncodedSize(n);
    if (whole > size) {
        // The groups that fit stay written.
        base64code::EncodeInto(bytes, size / 4 * 3, out);
        return -1;
    }
    base64code::EncodeInto(bytes, n, out);
    if (whole < size) out[whole] = '\0';
    return static_cast<int>(whole);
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
    while (*text == ' ' || *text == '\t') ++text;
    std::string bytes;
    if (!base64code::Decode(text, base64code::Rules{}, &bytes)) return 0;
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
