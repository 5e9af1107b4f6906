#pragma once
// The reporter's encoding, random and cipher helpers: Base64, random key texts, triple-DES in CBC mode and
// SHA-256 (the crypto library's). Everything is safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sec_hash.h"

namespace Vexalo {

class FSecurity {
public:
    // ---- Base64 (standard alphabet, "=" padding, no line breaks) ----

    static std::string Base64Encode(const std::string& bytes);
    // By the system's one rule (base64code): blanks, tabs and line breaks between characters are skipped (the
    // report server's answers may come in lines); a final 2 or 3 characters give 1 or 2 bytes. A text that is not
    // Base64 (a character outside the alphabet, misplaced padding, a lone last character) gives an empty text, and
    // a line in the trace log.
    static std::string Base64Decode(const std::string& text);
    // Does nothing: kept for its callers, the coder needs no table made at start-up.
    static void InitBase64DecodeTable();

    // ---- Random texts from the system's random source ----

    // length >= 0: that many characters from "A-Za-z0-9+_"; length < 0: one to four decimal digits.
    static std::string GetRandomString(int length);
    // n bytes, n clamped to 0..128.
    static std::string GetRandomBytes(int n);

    // ---- Report cipher ----

    // Triple-DES (EDE, three keys) in CBC mode. The key is cut or zero-filled to 24 bytes, the text zero-filled to
    // a multiple of 8, the IV cut or zero-filled to 8 bytes; an empty IV gives an empty result. encrypt non-zero
    // enciphers, zero deciphers (the zero fill stays in the result).
    static std::string TripleDesCbc(const std::string& text, const std::string& key, char encrypt,
                                    const std::string& iv);
    // The whole file (path in the system code page) in Base64; empty for an empty, unreadable or over-200-MiB file.
    static std::string GetBase64FileContent(const std::string& path);
    // The SHA-256 digest up to, not including, its first zero byte (32 bytes only when it holds none).
    static std::string GetSHA256(const std::string& bytes);
};

}  // namespace Vexalo

// ---- Base64 into caller buffers ----

// Encodes into out (size bytes): -1 when a 4-character group does not fit (the groups before it stay written),
// else the number of characters, followed by a zero byte when there is room for it.
int Base64EncodeInto(const unsigned char* bytes, size_t n, char* out, size_t size);
// Encodes into a zero-terminated block from malloc that *out receives (the caller frees it) and returns the number
// of characters. On a size overflow *out is null and the result 0; when malloc fails *out is null and the result
// is the size asked for.
size_t Base64EncodeAlloc(const unsigned char* bytes, size_t n, char** out);
// Skips leading blanks and tabs and decodes the rest, which must be Base64 (base64code's one rule, padding
// allowed at its end). Returns the number of bytes it decodes to, writing at most maximum; 0, and nothing written,
// for a text that is not Base64.
size_t Base64DecodeInto(const char* text, unsigned char* out, size_t maximum);

// ---- Triple-DES blocks ----

// The three DES passes (key and direction, in the order they run), the running and starting IVs (big-endian
// words) and the direction.
struct TripleDesContext {
    unsigned char key[3][8];
    unsigned char decrypt[3];
    uint32_t iv[2];
    uint32_t startIv[2];
    int encrypt;
};

// Sets up key (24 bytes: K1, K2, K3) and iv (8 bytes); encrypt non-zero for enciphering.
void TripleDesSetup(TripleDesContext* context, const unsigned char key[24], const unsigned char iv[8], int encrypt);
// CBC over length bytes: 0, or 1030 (nothing done) when length is not a multiple of 8.
int TripleDesCbcBlocks(TripleDesContext* context, unsigned char* out, const unsigned char* in, size_t length);
// Puts the starting IV back.
void TripleDesResetIv(TripleDesContext* context);

// ---- SHA-256 ----

// The crypto library's SHA-256 state: bytes fed (low word first), the eight state words and the pending block.
struct Sha256Context {
    tamsecSha256State state;
};

void Sha256Init(Sha256Context* context);
void Sha256Update(Sha256Context* context, const unsigned char* bytes, size_t n);
// Writes the 32-byte digest.
void Sha256Final(Sha256Context* context, unsigned char out[32]);
// One compression of a 64-byte block.
void Sha256Block(Sha256Context* context, const unsigned char block[64]);
// The digest as 64 upper-case hex digits and a zero byte into out (at least 65 bytes); returns 0.
int Sha256Hex(const unsigned char* bytes, size_t n, char* out);
