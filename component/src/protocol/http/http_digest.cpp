// Digest authentication (RFC 2617): challenge parameters, the response value and the Digest header line.
#include <sec_cid.h>
#include <sec_hash.h>

#include <cstring>
#include <initializer_list>

#include "http_auth.h"

namespace {

// Answers a Digest challenge with a ready header line. HTTPAuthor_ParseField copies the
// challenge's known parameters into a key/value table, HTTPAuthor_ClientRecvDigestChallenge picks
// a qop and checks the algorithm, and HTTPAuthor_Calculate hashes a second table that adds the
// user, uri and client nonce. Both tables end with a row whose key is null, and the lookups rely
// on that end mark. Parsed values belong to the first table and are only lent to the second, so
// the first is freed after the header is built. No state outlives a call.
constexpr uint32_t kMaxNameLength = 63;
// Both limits leave out the final zero, so the parser's arrays are one larger. A longer name or
// value fails the whole parse, even for a key that the table lacks.
constexpr uint32_t kMaxValueLength = 255;
constexpr uint32_t kDigestLength = 16;
constexpr uint32_t kResponseSize = 256;
constexpr uint32_t kClientNonceLength = 32;
constexpr uint32_t kHeaderBufferSize = 4096;
// The same text goes into the hash and into the header line, and the two must stay equal or the
// response value would not match its header.
constexpr char kNonceCount[] = "00000001";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The match is case-sensitive: "Realm" does not find the row "realm". The row returned lies inside
// the caller's table, so that a value can be stored through it.
HTTP_AUTHOR_KV_S* FindRow(HTTP_AUTHOR_KV_S* table, const char* key)
{
    for (; table->pcKey != nullptr; ++table) {
        if (strcmp(table->pcKey, key) == 0) {
            return table;
        }
    }
    return nullptr;
}

// Null covers both a missing row and a row whose value was not set. A parameter sent as realm=""
// gives an empty string instead and counts as present.
const char* ValueOf(const HTTP_AUTHOR_KV_S* table, const char* key)
{
    for (; table->pcKey != nullptr; ++table) {
        if (strcmp(table->pcKey, key) == 0) {
            return table->pcValue;
        }
    }
    return nullptr;
}

// Md5Joined takes the length of each part and needs real text, so an absent parameter is hashed as
// an empty one.
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// MD5 over the texts joined with ":" between them.
bool Md5Joined(std::initializer_list<const char*> parts, uint8_t digest[kDigestLength])
{
    tamsecHashCtx* context = nullptr;
    if (CRYPT_digestInit(&context, CID_MD5) != 0) {
        return false;
    }
    // Only the first part goes without a colon, and an empty part still gets one: "u", "" and "p"
    // are hashed as u::p.
    bool first = true;
    for (const char* part : parts) {
        if ((!first && CRYPT_digestUpdate(context, reinterpret_cast<const uint8_t*>(":"), 1) != 0) ||
            CRYPT_digestUpdate(context, reinterpret_cast<const uint8_t*>(part), ZORP_StrLen(part)) != 0) {
            CRYPT_digestFree(&context);
            return false;
        }
        first = false;
    }
    uint32_t length = kDigestLength;
    return CRYPT_digestFinal(&context, digest, &length) == 0 && length == kDigestLength;
}

// A line end in a value would end the header line early and smuggle in a header of the peer's choice.
bool HasLineBreak(const char* text)
{
    return text != nullptr && strpbrk(text, "\r\n") != nullptr;
}

// A copy of text with '"' and '\' escaped for a quoted string; null when memory runs out.
char* QuotedCopy(const char* text)
{
    // This pass sizes the block: a"b has one character to escape, so 3 + 1 + 1 = 5 bytes hold the
    // a, the backslash, the quote, the b and the final zero. The loop below must test the same
    // characters, or it would write past the block.
    size_t extra = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        extra += (*p == '"' || *p == '\\') ? 1u : 0u;
    }
    size_t length = strlen(text);
    auto* copy = static_cast<char*>(ZORP_MemMallocD(length + extra + 1u, __LINE__, HTTP_FILE));
    if (copy != nullptr) {
        char* out = copy;
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p == '"' || *p == '\\') {
                *out++ = '\\';
            }
            *out++ = *p;
        }
        *out = '\0';
    }
    return copy;
}

// 32 characters of 0-9 and a-z from 33 random bytes; null when no random bytes or memory.
char* MakeClientNonce()
{
    uint8_t random[kClientNonceLength + 1u];
    if (KELTO_CPYPT_RealRandom(random, sizeof(random)) != 0) {
        return nullptr;
    }
    auto* nonce = static_cast<char*>(ZORP_MemMallocS(kClientNonceLength + 1u, 0, __LINE__, HTTP_FILE));
    if (nonce != nullptr) {
        for (uint32_t i = 0; i < kClientNonceLength; ++i) {
            // Scales a byte to 0..35: 0 gives '0', 71 gives 9 and so '9', 72 gives 10 and so 'a',
            // 255 gives 35 and so 'z'. The results need no escaping inside the quoted header
            // value.
            uint32_t digit = static_cast<uint32_t>(random[i]) * 36u / 256u;
            nonce[i] = static_cast<char>(digit < 10u ? '0' + digit : 'a' + digit - 10u);
        }
    }
    (void)kelto_memset_s(random, sizeof(random), 0, sizeof(random));
    return nonce;
}

// For tables that own their values, as HTTPAuthor_ParseField leaves them. The table stdkv_s must
// not come here, since its values are borrowed or literals.
void FreeValues(HTTP_AUTHOR_KV_S* table)
{
    for (; table->pcKey != nullptr; ++table) {
        HTTP_Free(table->pcValue);
        table->pcValue = nullptr;
    }
}

} // namespace

extern "C" {

// Reads exactly 16 bytes and writes 33, so hex needs that much room. The high half of a byte comes
// first: 0x3f becomes "3f". With a null argument nothing is written.
QEN_HTTP_API void httpCvtHex(const uint8_t* bin, char* hex)
{
    static const char digits[] = "0123456789abcdef";
    if (bin == nullptr || hex == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < kDigestLength; ++i) {
        hex[2u * i] = digits[bin[i] >> 4];
        hex[2u * i + 1u] = digits[bin[i] & 0x0Fu];
    }
    hex[2u * kDigestLength] = '\0';
}

// Reads name=value items separated by commas and returns 0, or 1 on null input, an overlong item
// or lack of memory. Values stored before a failure stay in the table, so the caller frees it in
// either case. Values already in the table must be null or heap blocks, because a new one replaces
// them.
QEN_HTTP_API uint32_t HTTPAuthor_ParseField(const char* text, HTTP_AUTHOR_KV_S* table)
{
    if (text == nullptr || table == nullptr) {
        return 1;
    }
    const char* p = text;
    char name[kMaxNameLength + 1u];
    char value[kMaxValueLength + 1u];
    while (*p != '\0') {
        while (IsSpace(*p)) {
            ++p;
        }
        uint32_t nameLength = 0;
        while (*p != '\0' && *p != ',' && *p != '=' && !IsSpace(*p)) {
            if (nameLength == kMaxNameLength) {
                return 1;
            }
            name[nameLength++] = *p++;
        }
        name[nameLength] = '\0';
        while (IsSpace(*p)) {
            ++p;
        }
        uint32_t valueLength = 0;
        if (*p == '=') {
            ++p;
            while (IsSpace(*p)) {
                ++p;
            }
            if (*p == '"') {
                ++p;
                // Commas and spaces belong to a quoted value, so qop="auth,auth-int" arrives as
                // one value. A missing end quote is accepted, and the value then runs to the end
                // of the text.
                while (*p != '\0' && *p != '"') {
                    if (*p == '\\' && p[1] != '\0') {
                        ++p; // the escaped character itself is copied
                    }
                    if (valueLength == kMaxValueLength) {
                        return 1;
                    }
                    value[valueLength++] = *p++;
                }
                if (*p == '"') {
                    ++p;
                }
            } else {
                while (*p != '\0' && *p != ',' && !IsSpace(*p)) {
                    if (valueLength == kMaxValueLength) {
                        return 1;
                    }
                    value[valueLength++] = *p++;
                }
            }
        }
        value[valueLength] = '\0';
        // Drops whatever follows the value up to the next comma, such as a second word after an
        // unquoted value.
        while (*p != '\0' && *p != ',') {
            ++p;
        }
        if (*p == ',') {
            ++p;
        }
        HTTP_AUTHOR_KV_S* row = nameLength != 0 ? FindRow(table, name) : nullptr;
        if (row != nullptr) {
            // The copy is made before the old value is released, so a failed copy leaves the row
            // intact. When a parameter is repeated, the last one wins.
            char* copy = ZORP_StrDup(value);
            if (copy == nullptr) {
                return 1;
            }
            HTTP_Free(row->pcValue);
            row->pcValue = copy;
        }
    }
    return 0;
}

// Returns the response value as 32 hex digits in a block that the caller must free, or null on a
// null argument or a failed step. The body may be null and is read only for auth-int, where null
// counts as empty.
QEN_HTTP_API char* HTTPAuthor_Calculate(const HTTP_AUTHOR_KV_S* table, const char* user, const char* password,
                                        const char* method, const char* body)
{
    if (table == nullptr || user == nullptr || password == nullptr || method == nullptr) {
        return nullptr;
    }
    const char* realm = OrEmpty(ValueOf(table, "realm"));
    const char* nonce = OrEmpty(ValueOf(table, "nonce"));
    const char* qop = ValueOf(table, "qop");
    const char* cnonce = OrEmpty(ValueOf(table, "cnonce"));
    const char* nc = OrEmpty(ValueOf(table, "nc"));
    const char* uri = OrEmpty(ValueOf(table, "uri"));
    const char* algorithm = ValueOf(table, "algorithm");

    uint8_t digest[kDigestLength];
    char ha1[2u * kDigestLength + 1u];
    char ha2[2u * kDigestLength + 1u];
    bool ok = Md5Joined({user, realm, password}, digest);
    if (ok) {
        httpCvtHex(digest, ha1);
        if (algorithm != nullptr && strcmp(algorithm, "MD5-sess") == 0) {
            // The session variant hashes the first HA1 again with both nonces. The result goes to
            // digest first, because ha1 is still an input of this hash.
            ok = Md5Joined({ha1, nonce, cnonce}, digest);
            httpCvtHex(digest, ha1);
        }
    }
    if (ok) {
        if (qop != nullptr && strcmp(qop, "auth-int") == 0) {
            char bodyHex[2u * kDigestLength + 1u];
            ok = Md5Joined({OrEmpty(body)}, digest);
            httpCvtHex(digest, bodyHex);
            ok = ok && Md5Joined({method, uri, bodyHex}, digest);
        } else {
            ok = Md5Joined({method, uri}, digest);
        }
        httpCvtHex(digest, ha2);
    }
    if (ok) {
        // With a qop, the count, client nonce and qop are part of the hash; without one, just HA1,
        // nonce and HA2 are. The header line must carry the same set.
        ok = qop != nullptr ? Md5Joined({ha1, nonce, nc, cnonce, qop, ha2}, digest)
                            : Md5Joined({ha1, nonce, ha2}, digest);
    }
    char* response = nullptr;
    if (ok) {
        response = static_cast<char*>(ZORP_MemMallocS(kResponseSize, 0, __LINE__, HTTP_FILE));
        if (response != nullptr) {
            httpCvtHex(digest, response);
        }
    }
    // HA1 stands for the password in every later exchange of this realm.
    (void)kelto_memset_s(ha1, sizeof(ha1), 0, sizeof(ha1));
    (void)kelto_memset_s(digest, sizeof(digest), 0, sizeof(digest));
    return response;
}

// On HTTP_AUTHOR_BUILT, *header holds a new string that the caller must free; header itself must
// not be null. Until the response value is computed, a break leaves with
// HTTP_AUTHOR_BAD_CHALLENGE, and all exits share the cleanup after the loop.
uint32_t HTTPAuthor_ClientRecvDigestChallenge(const char* parameters, const char* user, const char* password,
                                              const char* path, char** header, const char* method, const char* body,
                                              bool proxy)
{
    HTTP_AUTHOR_KV_S stdkv_c[] = {{"realm", 6, nullptr},  {"nonce", 6, nullptr},  {"qop", 4, nullptr},
                                  {"algorithm", 10, nullptr}, {"domain", 7, nullptr}, {"opaque", 7, nullptr},
                                  {"stale", 6, nullptr},  {nullptr, 0, nullptr}};
    char* clientNonce = nullptr;
    char* response = nullptr;
    uint32_t result = HTTP_AUTHOR_BAD_CHALLENGE;
    do {
        if (HTTPAuthor_ParseField(parameters, stdkv_c) != 0) {
            break;
        }
        const char* realm = ValueOf(stdkv_c, "realm");
        const char* nonce = ValueOf(stdkv_c, "nonce");
        const char* qop = ValueOf(stdkv_c, "qop");
        const char* algorithm = ValueOf(stdkv_c, "algorithm");
        const char* opaque = ValueOf(stdkv_c, "opaque");
        if (realm == nullptr || nonce == nullptr) {
            break;
        }
        const char* chosenQop = nullptr;
        if (qop != nullptr) {
            // Looks at the first "auth" in the list: "auth,auth-int" chooses auth, "auth-int,auth"
            // chooses auth-int, and "auth-other" is refused.
            const char* auth = strstr(qop, "auth");
            if (auth == nullptr) {
                break;
            }
            char next = auth[4];
            if (next == '\0' || next == ',' || next == ' ') {
                chosenQop = "auth";
            } else if (strncmp(auth + 4, "-int", 4) == 0) {
                chosenQop = "auth-int";
            } else {
                break;
            }
        }
        if (algorithm != nullptr && strcmp(algorithm, "MD5-sess") != 0 && strcmp(algorithm, "MD5") != 0) {
            break;
        }
        // These are the outside texts that get printed into the line. The qop and algorithm need
        // no check, since they can only be one of the known words by now.
        if (HasLineBreak(user) || HasLineBreak(path) || HasLineBreak(realm) || HasLineBreak(nonce) ||
            HasLineBreak(opaque)) {
            break;
        }
        clientNonce = MakeClientNonce();
        if (chosenQop != nullptr && clientNonce == nullptr) {
            break;
        }
        // Without a qop, cnonce and nc stay null here, in step with the header line below, which
        // then leaves both out.
        HTTP_AUTHOR_KV_S stdkv_s[] = {{"realm", 6, const_cast<char*>(realm)},
                                      {"nonce", 6, const_cast<char*>(nonce)},
                                      {"qop", 4, const_cast<char*>(chosenQop)},
                                      {"username", 9, const_cast<char*>(user)},
                                      {"uri", 4, const_cast<char*>(path)},
                                      {"cnonce", 7, chosenQop != nullptr ? clientNonce : nullptr},
                                      {"nc", 3, chosenQop != nullptr ? const_cast<char*>(kNonceCount) : nullptr},
                                      {"response", 9, nullptr},
                                      {"algorithm", 10, const_cast<char*>(algorithm)},
                                      {"opaque", 7, const_cast<char*>(opaque)},
                                      {nullptr, 0, nullptr}};
        response = HTTPAuthor_Calculate(stdkv_s, user, password, method, body);
        if (response == nullptr || user == nullptr || path == nullptr) {
            result = HTTP_AUTHOR_NOTHING;
            break;
        }
        // Escaping comes after the hash, which was taken over the plain values; only the header
        // line gets the escaped ones.
        char* quotedUser = QuotedCopy(user);
        char* quotedRealm = QuotedCopy(realm);
        char* quotedNonce = QuotedCopy(nonce);
        char* quotedUri = QuotedCopy(path);
        char* quotedOpaque = opaque != nullptr ? QuotedCopy(opaque) : nullptr;
        QEN_STRFILE_S* text = QEN_STRFILEOpen(kHeaderBufferSize);
        bool written = text != nullptr && quotedUser != nullptr && quotedRealm != nullptr && quotedNonce != nullptr &&
                       quotedUri != nullptr && (opaque == nullptr || quotedOpaque != nullptr);
        if (written) {
            // Each print runs only if the ones before it succeeded, so a failure leaves written
            // false and no partial line reaches the caller.
            written = QEN_STRFILEPrintf(text, "%s: Digest username=\"%s\", realm=\"%s\"",
                                        proxy ? "Proxy-Authorization" : "Authorization", quotedUser,
                                        quotedRealm) > 0;
            if (chosenQop != nullptr) {
                written = written && (strcmp(chosenQop, "auth-int") == 0
                                          ? QEN_STRFILEPrintf(text, ", qop=%s", chosenQop)
                                          : QEN_STRFILEPrintf(text, ", qop=\"%s\"", chosenQop)) > 0;
            }
            if (algorithm != nullptr) {
                written = written && QEN_STRFILEPrintf(text, ", algorithm=\"%s\"", algorithm) > 0;
            }
            written = written && QEN_STRFILEPrintf(text, ", uri=\"%s\"", quotedUri) > 0 &&
                      QEN_STRFILEPrintf(text, ", nonce=\"%s\"", quotedNonce) > 0;
            if (quotedOpaque != nullptr) {
                written = written && QEN_STRFILEPrintf(text, ", opaque=\"%s\"", quotedOpaque) > 0;
            }
            if (chosenQop != nullptr) {
                written = written && QEN_STRFILEPrintf(text, ", nc=%s", kNonceCount) > 0 &&
                          QEN_STRFILEPrintf(text, ", cnonce=\"%s\"", clientNonce) > 0;
            }
            written = written && QEN_STRFILEPrintf(text, ", response=\"%s\"\r\n", response) > 0;
        }
        result = HTTP_AUTHOR_NO_MEMORY;
        if (written) {
            *header = ZORP_StrDup(QEN_STRFILEBuffer(text));
            result = *header != nullptr ? HTTP_AUTHOR_BUILT : HTTP_AUTHOR_NO_MEMORY;
        }
        QEN_STRFILEClose(text); // wipes the text
        HTTP_Free(quotedUser);
        HTTP_Free(quotedRealm);
        HTTP_Free(quotedNonce);
        HTTP_Free(quotedUri);
        HTTP_Free(quotedOpaque);
    } while (false);
    HTTP_WipeFree(clientNonce);
    HTTP_WipeFree(response);
    FreeValues(stdkv_c);
    return result;
}

} // extern "C"
