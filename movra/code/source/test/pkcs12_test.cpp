// PKCS#12 against the published files and the openssl tool: PFX files open here (MAC, encrypted bag lists,
// shrouded keys, certificates), ours open in `openssl pkcs12`, OpenSSL 3's default SHA-256 MAC is refused, and a
// password change checks the old MAC first.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_pkcs12.h"
#include "tamsec_osal.h"

using namespace movra_test;

namespace {

// The trailing slash matters, since subpaths are appended directly. On a machine without this
// directory the published-file tests fail at their first assertion instead of being skipped.
const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/";

// Owns one decoded or created PFX and frees it at scope end, so an ASSERT that returns early still
// releases it. Copying one would free the same pointer twice; build each from a fresh pointer.
struct Pfx {
    PKCS12_PFX_S* p = nullptr;
    ~Pfx() { PKCS12_freePFX(p); }
};

// Gives null when the bytes do not decode, which callers must check. The consumed length is
// dropped, so bytes after the PFX would go unnoticed here.
PKCS12_PFX_S* decodePfx(const Bytes& der) {
    uint32_t used = 0;
    return PKCS12_decodePFX(der.data(), static_cast<uint32_t>(der.size()), &used);
}

// Runs the command with stdout and stderr merged into one file and returns the text. The exit
// status is discarded, so a caller that needs success or failure has to look in the text or run
// the command itself.
std::string allOutput(const std::string& command) {
    const std::string out = base("all.txt");
    (void)std::system((command + " > '" + out + "' 2>&1").c_str());
    Bytes bytes = readFile(out);
    return std::string(bytes.begin(), bytes.end());
}

// Running totals that openAll only adds to, so each PFX needs a fresh object. Names are kept as
// the raw attribute bytes, two per character, not as converted text.
struct Contents {
    int certs = 0, keys = 0, shrouded = 0, encryptedLists = 0, plainLists = 0;
    std::vector<std::string> friendlyNames;
};

// Opens every element and bag of a password-integrity PFX.
uint32_t openAll(PKCS12_PFX_S* pfx, const std::string& password, Contents* out) {
    const auto* pw = reinterpret_cast<const uint8_t*>(password.data());
    // The MAC is checked before any content is read, and its error code is passed on unchanged so
    // that tests can compare it. The codes 1 and 2 below are this helper's own: no element list,
    // and an element that did not open.
    uint32_t r = PKCS12_verifyPFXWithPasswd(pfx, pw, static_cast<uint32_t>(password.size()));
    if (r != 0) {
        return r;
    }
    SEC_List_S* safe = PKCS12_extractAuthSafeFromPFX(pfx);
    if (safe == nullptr) {
        return 1;
    }
    // The loop reads safe->curr but never moves it. It relies on the decrypt or extract call,
    // which gets the whole list and works on the current element, to step to the next one.
    SEC_LIST_first(safe);
    for (int32_t i = 0; i < safe->count; ++i) {
        auto* message = static_cast<PKCS7_MSG_S*>(safe->curr->data);
        SEC_List_S* bags = nullptr;
        // Mode 2 is a password-encrypted element. Everything else takes the plain path, so an
        // enveloped element (mode 1) yields a null list there and ends in return code 2.
        if (PKCS12_getPrivacyMode(message) == 2) {
            bags = PKCS12_decryptAuthSafe(safe, pw, static_cast<int32_t>(password.size()));
            ++out->encryptedLists;
        } else {
            bags = PKCS12_extractBagListFromAuthSafe(safe);
            ++out->plainLists;
        }
        if (bags == nullptr) {
            PKCS12_freeAuthSafe(safe);
            return 2;
        }
        SEC_LIST_first(bags);
        // Both getters hand out the next item on each call and null at the end. The bag list is
        // rewound first; a bag without attributes simply skips the inner loop.
        while (PKCS12_SAFEBAG_S* bag = PKCS12_getBagFromBagList(bags)) {
            for (SEC_ATTR_S* a = PKCS12_getAttrFromSafeBag(bag); a != nullptr; a = PKCS12_getAttrFromSafeBag(bag)) {
                int32_t cid = 0;
                SEC_AsnOcts_S* v = PKCS12_getAttributeVal(a, &cid);
                if (v != nullptr && cid == CID_FRIENDLYNAME) {
                    // Copies the bytes, because the attribute goes away with the bag list below.
                    out->friendlyNames.emplace_back(v->pucData, v->pucData + v->uiLength);
                }
            }
            switch (PKCS12_getSafeBagType(bag)) {
                case CID_CERTBAG: {
                    X509_CERT_S* cert = PKCS12_extractCertFromSafeBag(bag);
                    // A certificate that fails to decode is not an error here; it only leaves the
                    // count one short, which the tests then notice. The extracted certificate
                    // belongs to this code and is freed at once.
                    out->certs += cert != nullptr ? 1 : 0;
                    X509_freeCert(cert);
                    break;
                }
                case CID_KEYBAG:
                    out->keys += PKCS12_getPrivKeyFromSafeBag(bag) != nullptr ? 1 : 0;
                    break;
                case CID_PKCS8SHROUDEDKEYBAG: {
                    PKCS8_PRIVKEY_S* key = nullptr;
                    // The same password opens the MAC and the key. A failed decryption lowers the
                    // count instead of returning an error, and key may then still be null when it
                    // reaches the free call.
                    if (PKCS8_decryptPrivKey(PKCS12_getEncryptedPrivKeyFromSafeBag(bag), pw,
                                             static_cast<int32_t>(password.size()), &key) == 0) {
                        SEC_PKEY_S* pkey = PKCS8_extractPrivKey(key);
                        out->shrouded += pkey != nullptr ? 1 : 0;
                        // The extracted key is an object of its own, so both it and the PKCS#8
                        // structure are freed.
                        CRYPT_PKEY_free(pkey);
                    }
                    PKCS8_freePrivKey(key);
                    break;
                }
                default:
                    break;
            }
        }
        PKCS12_freeBagList(bags);
    }
    PKCS12_freeAuthSafe(safe);
    return 0;
}

}  // namespace

TEST(Pkcs12Published, CryptographyFiles) {
    struct Case {
        const char* file;
        const char* password;
        int certs, keys;
    } cases[] = {{"cert-key-aes256cbc.p12", "cryptography", 1, 1},  {"cert-rc2-key-3des.p12", "cryptography", 1, 1},
                 {"cert-none-key-none.p12", "cryptography", 1, 1},  {"cert-aes256cbc-no-key.p12", "cryptography", 1, 0},
                 {"no-cert-key-aes256cbc.p12", "cryptography", 0, 1}, {"no-name-pwd.p12", "password", 3, 1},
                 {"name-all-pwd.p12", "password", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Pfx pfx{decodePfx(readFile(kVectors + "pkcs12/" + c.file))};
        ASSERT_NE(pfx.p, nullptr);
        EXPECT_EQ(PKCS12_getIntegrityMode(pfx.p), 1U);
        Contents contents;
        ASSERT_EQ(openAll(pfx.p, c.password, &contents), 0U);
        EXPECT_EQ(contents.certs, c.certs);
        // A key may be stored plain or shrouded, so the sum is compared and the table need not say
        // which.
        EXPECT_EQ(contents.keys + contents.shrouded, c.keys);
        // Same length as the right password, with just the case of the last letter changed. The
        // result is the MAC mismatch code, which altered content also gives further down.
        EXPECT_EQ(PKCS12_verifyPFXWithPasswd(pfx.p, reinterpret_cast<const uint8_t*>("cryptographY"), 12),
                  0x73010031U);
    }
    // The iteration count 1 is written out: the MacData reads it, and a missing count would be read as 1 too.
    Pfx one{decodePfx(readFile(kVectors + "pkcs12/name-1-pwd.p12"))};
    ASSERT_NE(one.p, nullptr);
    ASSERT_NE(one.p->macData->iterations, nullptr);
    EXPECT_EQ(*one.p->macData->iterations, 1);
    Contents named;
    ASSERT_EQ(openAll(one.p, "password", &named), 0U);
    EXPECT_FALSE(named.friendlyNames.empty());
}

TEST(Pkcs12Published, PkitsFiles) {
    const std::string dir = kVectors + "x509/PKITS_data/pkcs12/";
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length test must come first: for "." the size is 1, and 1 - 4 would wrap to a
            // huge position that makes compare throw. For "a.p12" the size is 5 and the comparison
            // starts at 1.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".p12") == 0) {
                files.push_back(name);
            }
        }
        closedir(d);
    }
    // readdir promises no order; sorting makes the stride below pick the same files on every run.
    std::sort(files.begin(), files.end());
    // Guards against a missing or nearly empty directory, where the loop would pass without
    // testing much. With 101 files the stride visits indexes 0, 7, ... 98, which is 15 files.
    ASSERT_GT(files.size(), 100U);
    for (size_t i = 0; i < files.size(); i += 7) {  // a spread of the set keeps the sanitizer run short
        SCOPED_TRACE(files[i]);
        Pfx pfx{decodePfx(readFile(dir + files[i]))};
        ASSERT_NE(pfx.p, nullptr);
        Contents contents;
        ASSERT_EQ(openAll(pfx.p, "password", &contents), 0U);
        EXPECT_GE(contents.certs, 1);
        EXPECT_EQ(contents.shrouded, 1);
    }
}

TEST(Pkcs12OpenSsl, ExportedFilesOpenHereAndDefaultSha256MacIsRefused) {
    const std::string key = base("k.pem"), cert = base("c.pem");
    // The copy to OUT gives the helper something to return, so a non-empty result shows that the
    // key and certificate were made.
    ASSERT_FALSE(openssl("k", "req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -subj /CN=p12 -days 2 -out '" +
                                  cert + "' && cp '" + cert + "' OUT")
                     .empty());
    // The last two variants differ only in the MAC digest. As the middle one must open, the
    // refusal of the last is down to its MAC and not to the newer encryption.
    for (const char* variant : {"-legacy -macalg sha1", "-macalg sha1", ""}) {
        SCOPED_TRACE(variant);
        Bytes der = openssl("p12", "pkcs12 -export " + std::string(variant) + " -in '" + cert + "' -inkey '" + key +
                                       "' -name friendly -passout pass:s3cret -out OUT");
        ASSERT_FALSE(der.empty());
        Pfx pfx{decodePfx(der)};
        ASSERT_NE(pfx.p, nullptr);
        Contents contents;
        const uint32_t r = openAll(pfx.p, "s3cret", &contents);
        if (std::string(variant).empty()) {
            EXPECT_EQ(r, 0x73010024U);  // OpenSSL 3's default: a SHA-256 MAC
            continue;
        }
        ASSERT_EQ(r, 0U);
        EXPECT_EQ(contents.certs, 1);
        EXPECT_EQ(contents.shrouded, 1);
        ASSERT_FALSE(contents.friendlyNames.empty());
        // The length is spelled out because the literal starts with a zero byte and would
        // otherwise become an empty string. Eight letters as big-endian 16-bit characters make 16
        // bytes.
        EXPECT_EQ(contents.friendlyNames[0], std::string("\0f\0r\0i\0e\0n\0d\0l\0y", 16));
    }
}

TEST(Pkcs12OpenSsl, OursOpenInOpenSsl) {
    const std::string key = base("k.pem"), cert = base("c.pem");
    Bytes certDer = openssl("k", "req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -subj /CN=ours -days 2 -out '" +
                                     cert + "' && openssl x509 -in '" + cert + "' -outform DER -out OUT");
    // Unencrypted PKCS#8 in DER, the form PKCS8_decodePrivKey reads.
    Bytes keyDer = openssl("kd", "pkcs8 -topk8 -nocrypt -in '" + key + "' -outform DER -out OUT");
    ASSERT_FALSE(certDer.empty());
    uint32_t used = 0;
    X509_CERT_S* x509 = X509_decodeCert(certDer.data(), static_cast<uint32_t>(certDer.size()), &used);
    PKCS8_PRIVKEY_S* p8 = PKCS8_decodePrivKey(keyDer.data(), static_cast<uint32_t>(keyDer.size()), &used);
    ASSERT_NE(x509, nullptr);
    ASSERT_NE(p8, nullptr);
    const auto* pw = reinterpret_cast<const uint8_t*>("pass");
    PKCS8_ENCRYPTED_PRIVKEY_S* shrouded = PKCS8_encryptPrivKey(p8, pw, 4, CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC, 0, 0);
    ASSERT_NE(shrouded, nullptr);

    SEC_List_S* certBags = PKCS12_createBagList();
    PKCS12_SAFEBAG_S* certBag = PKCS12_certToSafeBag(x509, nullptr, nullptr);
    const uint8_t keyId[] = {1, 2, 3, 4};
    SEC_AsnOcts_S keyIdValue{4, const_cast<uint8_t*>(keyId)};
    // The one attribute goes on both bags, since a shared localKeyID is how PKCS#12 readers pair a
    // key with its certificate. The bags do not take it over; it is freed separately at the end.
    SEC_ATTR_S* id = PKCS12_createAttribute(CID_LOCALKEYID, &keyIdValue, nullptr);
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(PKCS12_addAttrToSafeBag(certBag, id), 0U);
    ASSERT_EQ(PKCS12_addBagToBagList(certBags, certBag), 0U);
    SEC_List_S* keyBags = PKCS12_createBagList();
    PKCS12_SAFEBAG_S* keyBag = PKCS12_encryptedPrivKeyToSafeBag(shrouded);
    ASSERT_EQ(PKCS12_addAttrToSafeBag(keyBag, id), 0U);
    ASSERT_EQ(PKCS12_addBagToBagList(keyBags, keyBag), 0U);
    SEC_List_S* safe = PKCS12_createAuthSafe();
    // The key list can go in as plain data because the key inside is already shrouded. Key list
    // first and encrypted certificate list second is the order that the password-change checks
    // below depend on.
    ASSERT_EQ(PKCS12_addBagListToAuthSafe(safe, keyBags), 0U);
    ASSERT_EQ(PKCS12_encryptBagList(safe, certBags, pw, 4, CID_PBE_SHAWITH40BIT_RC2CBC), 0U);
    // Version 3 and SHA-1 are accepted; the two calls below change one of these each and must give
    // null. The 20-byte MAC expected below is the SHA-1 digest length.
    Pfx pfx{PKCS12_createPFXWithPasswd(safe, 3, pw, 4, CID_SHA1)};
    ASSERT_NE(pfx.p, nullptr);
    EXPECT_EQ(pfx.p->macData->macSalt.uiLength, 8U);
    EXPECT_EQ(*pfx.p->macData->iterations, 1000);
    EXPECT_EQ(pfx.p->macData->mac->encryptedData.uiLength, 20U);
    EXPECT_EQ(PKCS12_createPFXWithPasswd(safe, 2, pw, 4, CID_SHA1), nullptr);
    EXPECT_EQ(PKCS12_createPFXWithPasswd(safe, 3, pw, 4, CID_SHA256), nullptr);

    uint32_t length = 0;
    uint8_t* der = PKCS12_encodePFX(pfx.p, &length);
    ASSERT_NE(der, nullptr);
    writeFile(base("ours.p12"), Bytes(der, der + length));
    tamsec_free(der);
    // -legacy is needed for the 40-bit RC2 encryption under OpenSSL 3. -passout makes the tool
    // write the key encrypted again, hence the ENCRYPTED PRIVATE KEY header expected in the dump.
    std::string out = allOutput("openssl pkcs12 -info -legacy -in '" + base("ours.p12") +
                                "' -passin pass:pass -passout pass:x -out '" + base("dump.pem") + "'");
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // These two runs check the exit status, which allOutput drops: zero for the right password,
    // non-zero for a wrong one.
    EXPECT_EQ(std::system(("openssl pkcs12 -legacy -noout -in '" + base("ours.p12") + "' -passin pass:pass").c_str()), 0);
    EXPECT_NE(std::system(("openssl pkcs12 -legacy -noout -in '" + base("ours.p12") + "' -passin pass:wrong 2>/dev/null")
                              .c_str()),
              0);
    Bytes dump = readFile(base("dump.pem"));
    std::string dumped(dump.begin(), dump.end());
    EXPECT_NE(dumped.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(dumped.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
    EXPECT_NE(dumped.find("localKeyID: 01 02 03 04"), std::string::npos) << dumped;

    // Bag getters refuse other kinds.
    EXPECT_EQ(PKCS12_getPrivKeyFromSafeBag(certBag), nullptr);
    EXPECT_EQ(PKCS12_getEncryptedPrivKeyFromSafeBag(certBag), nullptr);
    SEC_AsnOcts_S empty{0, nullptr};
    EXPECT_EQ(PKCS12_createAttribute(CID_FRIENDLYNAME, &empty, nullptr), nullptr);
    // The value is the one accepted for CID_LOCALKEYID above, so it is the attribute type that is
    // refused here.
    EXPECT_EQ(PKCS12_createAttribute(CID_PKCS9_AT_CONTENTTYPE, &keyIdValue, nullptr), nullptr);

    // A password change checks the old MAC, keeps the data element first and re-encrypts the other.
    const auto* fresh = reinterpret_cast<const uint8_t*>("fresh");
    EXPECT_EQ(PKCS12_changePFXPasswd(pfx.p, reinterpret_cast<const uint8_t*>("wrong"), 5, fresh, 5,
                                     CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC),
              nullptr);
    Pfx changed{PKCS12_changePFXPasswd(pfx.p, pw, 4, fresh, 5, CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC)};
    ASSERT_NE(changed.p, nullptr);
    EXPECT_EQ(PKCS12_verifyPFXWithPasswd(changed.p, fresh, 5), 0U);
    EXPECT_EQ(PKCS12_verifyPFXWithPasswd(pfx.p, pw, 4), 0U);  // the old one is unchanged
    SEC_List_S* changedSafe = PKCS12_extractAuthSafeFromPFX(changed.p);
    ASSERT_NE(changedSafe, nullptr);
    ASSERT_EQ(changedSafe->count, 2);
    EXPECT_EQ(PKCS12_getPrivacyMode(static_cast<PKCS7_MSG_S*>(changedSafe->first->data)), 0U);
    EXPECT_EQ(PKCS12_getPrivacyMode(static_cast<PKCS7_MSG_S*>(changedSafe->last->data)), 2U);
    // Decryption works on the current element, so the cursor must be on the encrypted one. Opening
    // it with the new password shows that the content was re-encrypted and not just given a new
    // MAC.
    SEC_LIST_last(changedSafe);
    SEC_List_S* reopened = PKCS12_decryptAuthSafe(changedSafe, fresh, 5);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->count, 1);
    PKCS12_freeBagList(reopened);
    PKCS12_freeAuthSafe(changedSafe);

    // A changed file under its old MAC is not given a new one.
    auto* data = static_cast<SEC_AsnOcts_S*>(pfx.p->authSafe->content);
    // Flips one bit in the last byte of the MACed content, leaving its length alone. From here on
    // pfx no longer verifies; the tests below build from safe, which still holds the good lists.
    data->pucData[data->uiLength - 1] ^= 1;
    EXPECT_EQ(PKCS12_verifyPFXWithPasswd(pfx.p, pw, 4), 0x73010031U);
    EXPECT_EQ(PKCS12_changePFXPasswd(pfx.p, pw, 4, fresh, 5, CID_PBE_SHAWITH3KEY_TRIPLE_DESCBC), nullptr);

    // Public-key integrity: signed with the key, checked with the certificate.
    SEC_PKEY_S* pkey = PKCS8_extractPrivKey(p8);
    Pfx signedPfx{PKCS12_createPFXWithPubKey(safe, 3, x509, pkey)};
    ASSERT_NE(signedPfx.p, nullptr);
    // Mode 0 is public-key integrity, against 1 for the password files above.
    EXPECT_EQ(PKCS12_getIntegrityMode(signedPfx.p), 0U);
    EXPECT_EQ(PKCS12_verifyPFXWithPubKey(signedPfx.p, x509), 0U);
    SEC_List_S* signedSafe = PKCS12_extractAuthSafeFromPFX(signedPfx.p);
    ASSERT_NE(signedSafe, nullptr);
    EXPECT_EQ(signedSafe->count, 2);
    PKCS12_freeAuthSafe(signedSafe);

    // An enveloped bag list opens with the recipient's key.
    SEC_List_S* envelopedSafe = PKCS12_createAuthSafe();
    ASSERT_EQ(PKCS12_envelopBagList(envelopedSafe, certBags, CID_AES128_CBC, x509), 0U);
    Pfx envelopedPfx{PKCS12_createPFXWithPasswd(envelopedSafe, 3, pw, 4, CID_SHA1)};
    ASSERT_NE(envelopedPfx.p, nullptr);
    SEC_List_S* readSafe = PKCS12_extractAuthSafeFromPFX(envelopedPfx.p);
    ASSERT_NE(readSafe, nullptr);
    SEC_LIST_first(readSafe);
    EXPECT_EQ(PKCS12_getPrivacyMode(static_cast<PKCS7_MSG_S*>(readSafe->curr->data)), 1U);
    // The refusal must also leave the cursor in place, because the next call opens this same
    // element without a rewind.
    EXPECT_EQ(PKCS12_extractBagListFromAuthSafe(readSafe), nullptr);  // not a data element
    SEC_List_S* opened = PKCS12_openEnvelop(readSafe, pkey, x509);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->count, 1);
    PKCS12_freeBagList(opened);
    PKCS12_freeAuthSafe(readSafe);
    PKCS12_freeAuthSafe(envelopedSafe);

    CRYPT_PKEY_free(pkey);
    PKCS12_freeAuthSafe(safe);
    PKCS12_freeBagList(certBags);
    PKCS12_freeBagList(keyBags);
    PKCS12_freeSafeBAG(certBag);
    PKCS12_freeSafeBAG(keyBag);
    // AllFree releases what the attribute holds, and the next call releases the structure itself.
    AllFree(id, &SEC_ATTR_S_item, 0);
    tamsec_free(id);
    PKCS8_freeEncryptedPrivKey(shrouded);
    PKCS8_freePrivKey(p8);
    X509_freeCert(x509);
}

TEST(Pkcs12Bags, SecretCrlAndNestedBags) {
    const uint8_t secret[] = {9, 8, 7};
    PKCS12_SAFEBAG_S* bag = PKCS12_dataToSafeBag(secret, 3, nullptr);
    ASSERT_NE(bag, nullptr);
    int32_t length = 0;
    uint8_t* bytes = PKCS12_getDataFromSafeBag(bag, &length);
    // Must stop the test on a wrong length, as the next line reads index 2.
    ASSERT_EQ(length, 3);
    EXPECT_EQ(bytes[2], 7);
    EXPECT_EQ(PKCS12_extractCertFromSafeBag(bag), nullptr);
    SEC_List_S* list = PKCS12_createBagList();
    ASSERT_EQ(PKCS12_addBagToBagList(list, bag), 0U);
    uint32_t derLength = 0;
    uint8_t* der = pkcs12_encodeBagList(list, &derLength);
    ASSERT_NE(der, nullptr);
    uint32_t used = 0;
    SEC_List_S* back = pkcs12_decodeBagList(der, derLength, 1, &used);
    ASSERT_NE(back, nullptr);
    // The decoder has to consume exactly what the encoder wrote, with nothing left over.
    EXPECT_EQ(used, derLength);
    PKCS12_SAFEBAG_S* first = PKCS12_getBagFromBagListByIndex(back, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PKCS12_getSafeBagType(first), static_cast<uint32_t>(CID_SECRETBAG));
    tamsec_free(der);
    PKCS12_freeBagList(back);
    PKCS12_freeBagList(list);
    PKCS12_freeSafeBAG(bag);
    // A null message gives 3, which lies outside the real modes seen above: 0 for data, 1 for
    // enveloped and 2 for encrypted.
    EXPECT_EQ(PKCS12_getPrivacyMode(nullptr), 3U);
}
