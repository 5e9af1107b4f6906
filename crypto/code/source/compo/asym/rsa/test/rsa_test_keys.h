/*
 * Builds RSA keys as SEC_PKEY_S objects, either from given numbers or by generation, and reads
 * their numbers back as byte vectors. Numbers travel as big-endian bytes and keep any leading
 * zeros they were given. The vector reader works in two passes: readPkcs1 turns a text file into
 * labelled items, and pkcs1Cases walks these in file order, carrying the current key and inputs
 * forward until a result label completes a case.
 */
#pragma once
// RSA keys for the tests: SEC_PKEY_S objects built from published numbers, key pairs made once per program, and
// a reader of the PKCS #1 v2.1 vector files ("# Label:" lines followed by hex).
#include <cstdint>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sec_cid.h"
#include "sec_pkey.h"
#include "tamsec_osal.h"

namespace rsa_test {

using Bytes = std::vector<uint8_t>;

// Characters that are not hex digits are dropped, so spaces between bytes do no harm. An odd digit
// count gets a leading zero: "1 23" becomes 01 23.
inline Bytes fromHex(std::string hex) {
    std::string clean;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            clean += c;
        }
    }
    if (clean.size() % 2 != 0) {
        clean.insert(clean.begin(), '0');
    }
    Bytes out;
    for (size_t i = 0; i < clean.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(clean.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The bytes start at aVal[0] and uiLength counts leading zeros too. The copy is sized by b alone,
// so b must fit in aVal.
inline SEC_BIGINT_S big(const Bytes& b) {
    SEC_BIGINT_S n{};
    n.uiLength = static_cast<uint32_t>(b.size());
    if (!b.empty()) {
        std::memcpy(n.aVal, b.data(), b.size());
    }
    return n;
}

// The numbers of an RSA key; empty private numbers make a public key.
struct RsaNumbers {
    Bytes n, e, d, p, q, dP, dQ, qInv;
    uint32_t bits = 0;  // 0: from n
};

// Leading zero bytes do not count, and an empty or all-zero number gives 0. For 01 00 01 the two
// lower bytes give 16 and the top byte adds 1, so 17.
inline uint32_t bitsOf(const Bytes& n) {
    size_t i = 0;
    while (i < n.size() && n[i] == 0) {
        ++i;
    }
    if (i == n.size()) {
        return 0;
    }
    uint32_t bits = static_cast<uint32_t>(8 * (n.size() - i - 1));
    for (uint8_t top = n[i]; top != 0; top >>= 1) {
        ++bits;
    }
    return bits;
}

// A new SEC_PKEY_S (free with CRYPT_PKEY_free): key type 1 without d, else type 3 (or the given type).
inline SEC_PKEY_S* makeKey(const RsaNumbers& k, uint32_t type = 0) {
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    // A key with p but no d still counts as private, so its numbers are stored rather than
    // dropped.
    const bool pub = k.d.empty() && k.p.empty();
    type = type != 0 ? type : (pub ? SEC_PKEY_PUBLIC : SEC_PKEY_PAIR);
    // A public record has room for two numbers only, which is why the private ones are written
    // under the count check below.
    const uint32_t count = type == SEC_PKEY_PUBLIC ? 2 : SEC_RSA_COUNT;
    void* rec = nullptr;
    void* nums = nullptr;
    tamsec_malloc(&rec, sizeof(SEC_RSA_KEY_S));
    tamsec_malloc(&nums, count * sizeof(SEC_BIGINT_S));
    std::memset(nums, 0, count * sizeof(SEC_BIGINT_S));
    auto* r = static_cast<SEC_RSA_KEY_S*>(rec);
    auto* n = static_cast<SEC_BIGINT_S*>(nums);
    n[SEC_RSA_N] = big(k.n);
    n[SEC_RSA_E] = big(k.e);
    if (count == SEC_RSA_COUNT) {
        n[SEC_RSA_D] = big(k.d);
        n[SEC_RSA_P] = big(k.p);
        n[SEC_RSA_Q] = big(k.q);
        n[SEC_RSA_DP] = big(k.dP);
        n[SEC_RSA_DQ] = big(k.dQ);
        n[SEC_RSA_QINV] = big(k.qInv);
    }
    r->ulKeyType = type;
    r->ulBits = k.bits != 0 ? k.bits : bitsOf(k.n);
    r->pNumbers = n;
    key->ulAlgId = CID_RSA;
    key->pKey = r;
    return key;
}

inline const SEC_RSA_KEY_S* rsaRecord(const SEC_PKEY_S* key) {
    return static_cast<const SEC_RSA_KEY_S*>(key->pKey);
}

// Returns a copy. The key must have a record, and on a public one from makeKey only the modulus
// and exponent may be asked for.
inline Bytes number(const SEC_PKEY_S* key, int index) {
    const SEC_BIGINT_S& n = rsaRecord(key)->pNumbers[index];
    return Bytes(n.aVal, n.aVal + n.uiLength);
}

// A generated key pair of the given size and exponent 65537 (owned by the caller).
inline SEC_PKEY_S* generate(uint32_t bits) {
    RSA_PARA_S para{};
    para.ulBits = bits;
    para.exponent = big({1, 0, 1});
    SEC_KEYGEN_REQ_S req{CID_RSA, &para};
    SEC_PKEY_S* key = CRYPT_PKEY_new();
    if (CRYPT_genKeyPair(&req, key) != 0) {
        CRYPT_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// One labelled value of a PKCS #1 v2.1 vector file, or a heading line (value empty, heading set).
struct Item {
    std::string label;
    Bytes value;
    bool heading = false;
};

// A label line opens a value and the hex lines after it are appended to it. A file that cannot be
// opened gives an empty list.
inline std::vector<Item> readPkcs1(const std::string& path) {
    std::ifstream in(path);
    std::vector<Item> items;
    std::string line;
    bool inValue = false;
    while (std::getline(in, line)) {
        // With a carriage return left on, the colon would not be the last character and hex lines
        // would fail the digit test.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] == '#') {
            std::string text = line.substr(1);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
                text.pop_back();
            }
            size_t s = text.find_first_not_of(" \t");
            text = s == std::string::npos ? "" : text.substr(s);
            if (!text.empty() && text.back() == ':') {
                items.push_back({text.substr(0, text.size() - 1), {}, false});
                inValue = true;
            } else {
                // Ruler lines of dashes or equals signs yield no item, but like headings they end
                // the current value.
                if (!text.empty() && text[0] != '-' && text[0] != '=') {
                    items.push_back({text, {}, true});
                }
                inValue = false;
            }
            continue;
        }
        // A blank line is not hex, yet it leaves inValue alone, so a value may continue after it.
        bool hex = !line.empty();
        for (char c : line) {
            hex = hex && (std::isxdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '\t');
        }
        if (inValue && hex) {
            // Each line is converted by itself, so a byte must not be split across two lines.
            Bytes more = fromHex(line);
            items.back().value.insert(items.back().value.end(), more.begin(), more.end());
        } else if (!line.empty() && !hex) {
            inValue = false;
        }
    }
    return items;
}

// The cases of a PKCS #1 v2.1 file: for each operation the key in force, the message, salt or seed and result.
struct Pkcs1Case {
    RsaNumbers key;
    Bytes message, salt, result;
    std::string heading;
};

// A case is a snapshot taken at resultLabel, so its key, message and salt must come earlier in the
// file. Whatever is not replaced stays in force for the next case.
inline std::vector<Pkcs1Case> pkcs1Cases(const std::string& path, const char* resultLabel) {
    std::vector<Pkcs1Case> cases;
    RsaNumbers key;
    bool sawPublicExponent = false;
    Bytes message, salt;
    std::string heading;
    for (const Item& it : readPkcs1(path)) {
        if (it.heading) {
            heading = it.label;
            continue;
        }
        const std::string& l = it.label;
        if (l == "Modulus") {
            key.n = it.value;
            // A plain "Exponent" is ambiguous: it is e when it directly follows the modulus, and d
            // once "Public exponent" was seen. Resetting here makes each key decide anew.
            sawPublicExponent = false;
        } else if (l == "Public exponent") {
            key.e = it.value;
            sawPublicExponent = true;
        } else if (l == "Exponent") {
            (sawPublicExponent ? key.d : key.e) = it.value;
        } else if (l == "Prime 1") {
            key.p = it.value;
        } else if (l == "Prime 2") {
            key.q = it.value;
        } else if (l == "Prime exponent 1") {
            key.dP = it.value;
        } else if (l == "Prime exponent 2") {
            key.dQ = it.value;
        } else if (l == "Coefficient") {
            key.qInv = it.value;
        } else if (l.rfind("Message", 0) == 0) {
            message = it.value;
        } else if (l == "Salt" || l == "Seed") {
            salt = it.value;
        } else if (l == resultLabel) {
            cases.push_back({key, message, salt, it.value, heading});
        }
    }
    return cases;
}

}  // namespace rsa_test
