// Local identities (certificate, key and URL) and pre-shared peer certificates of contexts and objects, their
// synchronisation from the context, and the chains of local certificates; over identities the openssl command
// makes at test time (RSA, EC P-256 and P-384, encrypted PEM keys, DER, a PFX with a SHA-1 MAC, a mismatched key).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "openssl_files.h"
#include "sec_cid.h"
#include "sec_log.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_local.h"
#include "sec_pki_lookup.h"
#include "sec_pki_preshared.h"
#include "sec_pki_store.h"
#include "tamsec_osal.h"

namespace {

using movra_test::pkiPair;
using movra_test::pkiRing;

// Converts a C string, PEM text or DER bytes to the byte pointer the library takes. A null pointer
// stays null, so an absent password or URL can go through here unchanged.
const uint8_t* pw(const char* text) { return reinterpret_cast<const uint8_t*>(text); }
// Gives 0 for null, so pw(x) and len(x) together describe an absent password or URL. strlen stops
// at the first zero byte, so certificate and key contents are passed with std::string::size()
// instead.
uint32_t len(const char* text) { return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0; }

// ca() makes a self-signed CA named $1; sub() makes a key and request for $1 and signs it with $3,
// using extension section $4. The unquoted $2 and $P256 must split into words, because "ec
// -pkeyopt ..." is several arguments. The tree is root > inter > rsa, p256, extra, extra2; root >
// p384; other > orphan; and self alone. The steps are joined by &&, so the first failing command
// ends the script. The common name equals the file name, which label() relies on.
constexpr char kScript[] =
    "printf '[req]\\ndistinguished_name=dn\\n[dn]\\n[ca]\\nbasicConstraints=critical,CA:true\\n"
    "keyUsage=keyCertSign,cRLSign\\n[leaf]\\nbasicConstraints=CA:false\\n"
    "subjectAltName=DNS:Peer.Example.test,IP:10.1.2.3\\n' > x.cnf && "
    "ca() { openssl req -x509 -newkey $2 -nodes -keyout $1.key -subj /CN=$1 -days 30 -config x.cnf -extensions ca "
    "-out $1.pem; } && "
    "sub() { openssl req -new -newkey $2 -nodes -keyout $1.key -subj /CN=$1 -config x.cnf -out $1.csr && "
    "openssl x509 -req -in $1.csr -CA $3.pem -CAkey $3.key -CAcreateserial -days 30 -extfile x.cnf -extensions $4 "
    "-out $1.pem; } && "
    "P256='ec -pkeyopt ec_paramgen_curve:P-256' && P384='ec -pkeyopt ec_paramgen_curve:P-384' && "
    "ca root rsa:2048 && sub inter rsa:2048 root ca && ca other \"$P256\" && "
    "sub rsa rsa:2048 inter leaf && sub p256 \"$P256\" inter leaf && sub p384 \"$P384\" root leaf && "
    "sub extra \"$P256\" inter leaf && sub extra2 \"$P256\" inter leaf && sub orphan \"$P256\" other leaf && "
    "openssl req -x509 -newkey $P256 -nodes -keyout self.key -subj /CN=self -days 30 -config x.cnf "
    "-out self.pem && "
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out wrong.key && "
    "openssl pkcs8 -topk8 -in rsa.key -v2 aes-256-cbc -passout pass:s3cret -out rsa.enc && "
    "openssl ec -in p256.key -aes256 -passout pass:s3cret -out p256.enc && "
    "openssl x509 -in p256.pem -outform DER -out p256.der && openssl ec -in p256.key -outform DER -out p256.kder && "
    "openssl pkcs12 -export -legacy -macalg sha1 -in p384.pem -inkey p384.key -passout pass:pfxpw -out p384.p12 && "
    "cat rsa.pem p256.pem p384.pem > three.pem && cat root.pem inter.pem > cas.pem";

// Gives each test a fresh context and turns stores into short texts such as "p256|rsa,p384", so a
// test can compare a whole store, order included, in one expectation. Certificates from cert()
// belong to the fixture, and those returned by the library belong to the test.
class PkiLocal : public movra_test::OpensslSuite<kScript> {
protected:
    // The base set-up runs before anything of this class. If the context cannot be made, the fatal
    // assertion here keeps the test body from running.
    void SetUp() override {
        OpensslSuite::SetUp();
        ctx_ = SEC_PKI_ctxNew();
        ASSERT_NE(ctx_, nullptr);
    }
    // Frees what cert() and the tests put in certs_, then the context. Names and serial numbers
    // borrowed from those certificates are valid until this point, so a test may pass them on
    // without copying.
    void TearDown() override {
        for (X509_CERT_S* c : certs_) {
            X509_freeCert(c);
        }
        SEC_PKI_ctxFree(ctx_);
    }

    // A decoded certificate of the suite's files, freed with the test.
    X509_CERT_S* cert(const std::string& name) {
        // The reader returns a list even for one certificate. The first entry is duplicated so
        // that the list can be released at once; of a file with several certificates the others
        // are dropped.
        SEC_List_S* list = nullptr;
        if (SEC_PKI_readCertFromFile(path(name + ".pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &list) != 0) {
            ADD_FAILURE() << name;
            return nullptr;
        }
        // The duplicate is a separate object with its own reference count, as the chain test with
        // inter1 and inter2 shows. Each call to cert() therefore returns a new object, and a
        // library match against it has to go by content, not by pointer.
        X509_CERT_S* c = SEC_dupCertificate(static_cast<X509_CERT_S*>(SEC_LIST_getIndexNode(0, list)));
        freeCerts(list);
        certs_.push_back(c);
        return c;
    }

    // Returns the common name, or "?" for a null certificate or a name that cannot be read, so
    // that a failed look-up shows up as a text difference in the expectation. The text from the
    // library is copied and then released here.
    static std::string label(X509_CERT_S* c) {
        char* text = nullptr;
        if (c == nullptr || SEC_PKI_getAttrFromSubjectName(c, CID_AT_COMMONNAME, &text) != 0) {
            return "?";
        }
        std::string out(text);
        tamsec_free(text);
        return out;
    }
    // Works for the local and the pre-shared store because both record types hold their
    // certificate in pstExtndCert. The default stands left of the bar and the list follows in
    // stored order: no default with rsa and extra gives "|rsa,extra", and an empty store gives
    // "|".
    template <typename Record>
    static std::string storeText(const Record& dflt, SEC_List_S* list) {
        // A null pstExtndCert marks an empty default slot; the record itself is embedded in the
        // store and is there either way.
        std::string text = dflt.pstExtndCert != nullptr ? label(dflt.pstExtndCert->pstCert) : "";
        text += "|";
        // A null list is written like an empty one, so a store that has not yet been given a list
        // can be compared too.
        for (SEC_ListNode_S* n = list != nullptr ? list->first : nullptr; n != nullptr; n = n->next) {
            text += (n != list->first ? "," : "") + label(static_cast<Record*>(n->data)->pstExtndCert->pstCert);
        }
        return text;
    }
    // "default|further,further" of a local store.
    static std::string local(const SEC_PKI_LOCAL_STORE_S* s) {
        return storeText(s->stDfltCertKeyURL, s->pstCertKeyURLList);
    }
    static std::string preshared(const SEC_PKI_PRESHARED_STORE_S* s) {
        return storeText(s->stDfltPreSharedCert, s->pstPreSharedCertList);
    }
    // Keeps the list order, since the tests also check that the default comes first and that a
    // chain runs from leaf to root.
    static std::vector<std::string> labels(SEC_List_S* list) {
        std::vector<std::string> out;
        for (SEC_ListNode_S* n = list != nullptr ? list->first : nullptr; n != nullptr; n = n->next) {
            out.push_back(label(static_cast<X509_CERT_S*>(n->data)));
        }
        return out;
    }
    // Deleting the elements empties the list but leaves its header, which has to be freed
    // separately. This suits lists whose certificates the caller owns; a list of borrowed
    // certificates needs a deleter that does nothing.
    static void freeCerts(SEC_List_S* list) {
        SEC_LIST_deleteAll(list, [](void* e) { X509_freeCert(static_cast<X509_CERT_S*>(e)); });
        tamsec_free(list);
    }

    // Loads name.pem with name.key (PEM) into the context or object, default or further.
    static int32_t ctxPair(SEC_PKI_CTX_S* ctx, const std::string& name, bool dflt, const char* url = nullptr) {
        // The default and the further loader share one signature, so the flag just picks the
        // function. With no url given, pw and len pass null and 0.
        auto load = dflt ? SEC_PKI_ctxLoadDfltLocalCertAndKeyFile : SEC_PKI_ctxLoadLocalCertAndKeyFile;
        return load(ctx, path(name + ".pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, path(name + ".key").c_str(),
                    SEC_PKI_FILETYPE_PEM, nullptr, 0, pw(url), len(url));
    }
    // Does for an object what ctxPair does for a context, but through the buffer loaders, so the
    // object tests cover that way in as well. The two strings have to live until load returns.
    static int32_t objPair(SEC_PKI_OBJ_S* obj, const std::string& name, bool dflt) {
        std::string c = file(name + ".pem");
        std::string k = file(name + ".key");
        auto load = dflt ? SEC_PKI_objLoadDfltLocalCertAndKeyBuffer : SEC_PKI_objLoadLocalCertAndKeyBuffer;
        return load(obj, pw(c.c_str()), static_cast<uint32_t>(c.size()), SEC_PKI_FILETYPE_PEM, nullptr, 0,
                    pw(k.c_str()), static_cast<uint32_t>(k.size()), SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr, 0);
    }
    // Decodes the certificate afresh from its file, so the stored entry must be found by the value
    // of issuer and serial number. The borrowed name and number stay valid because certs_ keeps
    // the certificate until TearDown.
    int32_t removeLocal(const std::string& name) {
        X509_CERT_S* c = cert(name);
        return SEC_PKI_ctxRemoveLocalCert(ctx_, X509_getIssuerName(c), X509_getSN(c));
    }

    // Made in SetUp and freed in TearDown. Tests that have to free a context midway, or need one
    // made later, create their own.
    SEC_PKI_CTX_S* ctx_ = nullptr;
    // Owns the certificates handed out by cert(). Access is not locked, so threads started by a
    // test must not call cert().
    std::vector<X509_CERT_S*> certs_;
};

// ---- Local store ----------------------------------------------------------------------------------------------

TEST_F(PkiLocal, PairsOfEveryKeyKindAndFileTypeLoadAndHandOutKeyCopies) {
    // One certificate and key pairing; name is the common name expected back. The PFX row names
    // the same file twice, since the container holds both the certificate and the key and is
    // opened with the same password each time.
    struct Case {
        const char* name;
        const char* cert;
        uint32_t certType;
        const char* certPassword;
        const char* key;
        uint32_t keyType;
        const char* keyPassword;
    } cases[] = {
        {"rsa", "rsa.pem", SEC_PKI_FILETYPE_PEM, nullptr, "rsa.key", SEC_PKI_FILETYPE_PEM, nullptr},
        {"rsa", "rsa.pem", SEC_PKI_FILETYPE_PEM, nullptr, "rsa.enc", SEC_PKI_FILETYPE_PEM, "s3cret"},
        {"p256", "p256.der", SEC_PKI_FILETYPE_ASN1, nullptr, "p256.kder", SEC_PKI_FILETYPE_ASN1, nullptr},
        {"p256", "p256.pem", SEC_PKI_FILETYPE_PEM, nullptr, "p256.enc", SEC_PKI_FILETYPE_PEM, "s3cret"},
        {"p384", "p384.p12", SEC_PKI_FILETYPE_PFX, "pfxpw", "p384.p12", SEC_PKI_FILETYPE_PFX, "pfxpw"},
    };
    for (const Case& c : cases) {
        // Each pairing is loaded once from files and once from memory, ten loads in all, and both
        // ways must give the same results.
        for (bool buffers : {false, true}) {
            SCOPED_TRACE(std::string(c.cert) + " + " + c.key + (buffers ? " (buffers)" : " (files)"));
            // Each round needs an empty context of its own, because it is freed halfway to show
            // that the returned key does not depend on it.
            SEC_PKI_CTX_S* ctx = SEC_PKI_ctxNew();
            ASSERT_NE(ctx, nullptr);
            std::string certBytes = file(c.cert);
            std::string keyBytes = file(c.key);
            // A second copy of the key bytes, compared after the load, shows whether the loader
            // wrote into the buffer it was given, for instance while decrypting or wiping.
            const std::string keyBefore = keyBytes;
            int32_t loaded =
                buffers ? SEC_PKI_ctxLoadDfltLocalCertAndKeyBuffer(
                              ctx, pw(certBytes.data()), static_cast<uint32_t>(certBytes.size()), c.certType,
                              pw(c.certPassword), len(c.certPassword), pw(keyBytes.data()),
                              static_cast<uint32_t>(keyBytes.size()), c.keyType, pw(c.keyPassword), len(c.keyPassword),
                              pw("https://id.test/"), 16)
                        : SEC_PKI_ctxLoadDfltLocalCertAndKeyFile(ctx, path(c.cert).c_str(), c.certType,
                                                                 pw(c.certPassword), len(c.certPassword),
                                                                 path(c.key).c_str(), c.keyType, pw(c.keyPassword),
                                                                 len(c.keyPassword), pw("https://id.test/"), 16);
            ASSERT_EQ(loaded, 0) << std::hex << (pkiRing().empty() ? 0 : pkiRing()[0]);
            EXPECT_EQ(keyBytes, keyBefore);  // the caller's buffer is the caller's
            X509_CERT_S* dflt = nullptr;
            ASSERT_EQ(SEC_PKI_ctxGetDfltLocalCert(ctx, &dflt), 0);
            EXPECT_EQ(label(dflt), c.name);
            // The certificate handed out is another object than the stored one, so the test has to
            // free it and may keep it after the context is gone.
            EXPECT_NE(dflt, ctx->pstLocalStore->stDfltCertKeyURL.pstExtndCert->pstCert);
            SEC_PKEY_S* key = nullptr;
            ASSERT_EQ(SEC_PKI_ctxGetPvtKeyByCert(ctx, dflt, &key), 0);
            // A different pointer and a count of 1 on both sides show a real copy. Had the getter
            // shared the stored key, the pointers would be equal and the count would be 2.
            EXPECT_NE(key, ctx->pstLocalStore->stDfltCertKeyURL.pstPrivKey);
            EXPECT_EQ(key->ulRefCount, 1u);
            EXPECT_EQ(ctx->pstLocalStore->stDfltCertKeyURL.pstPrivKey->ulRefCount, 1u);
            // The check is for the EC keys; RSA keys have no domain parameters. A copy that lost
            // its curve would fail here.
            if (key->ulAlgId != CID_RSA) {
                EXPECT_EQ(CRYPT_PKEY_checkParam(key), 1u) << "domain parameters travel with the copy";
            }
            SEC_PKI_DATA_BUF_S* url = nullptr;
            ASSERT_EQ(SEC_PKI_ctxGetURLByCert(ctx, dflt, &url), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(url->pucData), url->uiDataLen), "https://id.test/");
            SEC_PKI_freeDataBuf(url);
            // The copy outlives the context and still belongs to the certificate.
            SEC_PKI_ctxFree(ctx);
            // With the context already freed, the copied key must still match the copied
            // certificate. The extended certificate is released first and dflt is freed on its own
            // afterwards, so both have to be freed.
            SEC_PKI_X509_CERT_EXTND_S* extnd = SEC_PKI_X509_createCertExtnd(dflt);
            EXPECT_EQ(SEC_PKI_check_key_cert_match(extnd, key), 0);
            SEC_PKI_X509_freeCertExtended(extnd);
            CRYPT_PKEY_free(key);
            X509_freeCert(dflt);
        }
    }
}

// Starts with p256 as default and runs failing loads against it. After each one the store must
// hold the same default, the same key object and no further entry, whichever argument or file was
// at fault.
TEST_F(PkiLocal, RefusedLoadsLeaveTheStoreAsItWas) {
    ASSERT_EQ(ctxPair(ctx_, "p256", true), 0);
    // The pointer is kept as well as the name: a load that removed p256 and put an equal pair back
    // would pass a text comparison but fail on this pointer.
    SEC_PKEY_S* stored = ctx_->pstLocalStore->stDfltCertKeyURL.pstPrivKey;
    // The rows mix default and further loads, since a refused default must not push out the old
    // one. A foreign RSA key and an EC key beside an RSA certificate both end in pair (59, 4030).
    // A URL and its length must be given together or not at all.
    struct Case {
        const char* name;
        const char* cert;  // files of the suite; "missing" is not there
        const char* key;
        const char* keyPassword;
        const char* url;
        uint32_t urlLength;
        bool asDefault;
        uint32_t pushed;  // the newest pair
    } cases[] = {
        {"key of another certificate", "rsa.pem", "wrong.key", nullptr, nullptr, 0, true, pkiPair(59, 4030)},
        {"wrong key password", "rsa.pem", "rsa.enc", "nope", nullptr, 0, false, pkiPair(59, 4028)},
        {"EC key (PKCS#8) for an RSA certificate", "rsa.pem", "p384.key", nullptr, nullptr, 0, false,
         pkiPair(59, 4030)},
        {"URL without length", "rsa.pem", "rsa.key", nullptr, "u", 0, false, pkiPair(17, 3001)},
        {"length without URL", "rsa.pem", "rsa.key", nullptr, nullptr, 5, false, pkiPair(17, 3001)},
        {"unreadable certificate file", "missing", "rsa.key", nullptr, nullptr, 0, false, pkiPair(56, 4015)},
        {"unreadable key file", "rsa.pem", "missing", nullptr, nullptr, 0, true, pkiPair(56, 4027)},
    };
    // A fatal assertion in here leaves just this lambda, so the remaining cases still run.
    auto check = [&](const char* name, int32_t result, uint32_t pushed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(result, -1);
        std::vector<uint32_t> got = pkiRing();
        ASSERT_FALSE(got.empty());
        // Compares the newest pair alone, at index 0. One failure may push several pairs, and the
        // older ones are not checked.
        EXPECT_EQ(got[0], pushed);
        EXPECT_EQ(local(ctx_->pstLocalStore), "p256|");
        EXPECT_EQ(ctx_->pstLocalStore->stDfltCertKeyURL.pstPrivKey, stored);
        // A count above 1 would mean that the refused load kept a reference to the stored key.
        EXPECT_EQ(stored->ulRefCount, 1u);
    };
    for (const Case& c : cases) {
        auto load = c.asDefault ? SEC_PKI_ctxLoadDfltLocalCertAndKeyFile : SEC_PKI_ctxLoadLocalCertAndKeyFile;
        check(c.name,
              load(ctx_, path(c.cert).c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, path(c.key).c_str(),
                   SEC_PKI_FILETYPE_PEM, pw(c.keyPassword), len(c.keyPassword), pw(c.url), c.urlLength),
              c.pushed);
    }
    // The store of ctx_ is checked here too, although the call was given no context at all.
    check("null context",
          SEC_PKI_ctxLoadLocalCertAndKeyBuffer(nullptr, pw("x"), 1, SEC_PKI_FILETYPE_PEM, nullptr, 0, pw("x"), 1,
                                               SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr, 0),
          pkiPair(17, 3001));
    // The pointer is valid and just the length is 0, which is refused as an argument error, with
    // the same pair as the null context.
    check("zero-length certificate buffer",
          SEC_PKI_ctxLoadLocalCertAndKeyBuffer(ctx_, pw("x"), 0, SEC_PKI_FILETYPE_PEM, nullptr, 0, pw("x"), 1,
                                               SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr, 0),
          pkiPair(17, 3001));
}

// A certificate may be in a store once, as default or as further entry. Loading the current
// default again as default succeeds, but a default that is already a further entry is refused. A
// replaced default is dropped, not moved to the list: p256 gives way to p384 and "p256|rsa"
// becomes "p384|rsa". Removal by issuer and serial number reaches the default as well, while
// removing a default that is not there succeeds.
TEST_F(PkiLocal, DefaultAndFurtherEntriesFollowTheFingerprintRules) {
    // Each step starts from the store the previous one left, so steps cannot be moved or dropped
    // without changing the texts after them.
    struct Step {
        const char* name;
        std::function<int32_t()> op;
        int32_t result;
        std::vector<uint32_t> pushed;
        const char* after;
    } steps[] = {
        {"further rsa", [&] { return ctxPair(ctx_, "rsa", false); }, 0, {}, "|rsa"},
        {"further rsa again", [&] { return ctxPair(ctx_, "rsa", false); }, -1, {pkiPair(59, 4054)}, "|rsa"},
        {"default p256", [&] { return ctxPair(ctx_, "p256", true); }, 0, {}, "p256|rsa"},
        {"further equal to the default", [&] { return ctxPair(ctx_, "p256", false); }, -1, {pkiPair(59, 4054)},
         "p256|rsa"},
        {"default that is a further entry", [&] { return ctxPair(ctx_, "rsa", true); }, -1, {pkiPair(59, 4054)},
         "p256|rsa"},
        {"default replaced", [&] { return ctxPair(ctx_, "p384", true); }, 0, {}, "p384|rsa"},
        {"same default again", [&] { return ctxPair(ctx_, "p384", true); }, 0, {}, "p384|rsa"},
        {"further extra", [&] { return ctxPair(ctx_, "extra", false); }, 0, {}, "p384|rsa,extra"},
        {"remove rsa by issuer and serial", [&] { return removeLocal("rsa"); }, 0, {}, "p384|extra"},
        {"remove rsa again", [&] { return removeLocal("rsa"); }, -1, {pkiPair(119, 4052)}, "p384|extra"},
        {"remove the default by issuer and serial", [&] { return removeLocal("p384"); }, 0, {}, "|extra"},
        {"remove default when none", [&] { return SEC_PKI_ctxRemoveDefaultCert(ctx_); }, 0, {}, "|extra"},
        {"default p256", [&] { return ctxPair(ctx_, "p256", true); }, 0, {}, "p256|extra"},
        {"remove default", [&] { return SEC_PKI_ctxRemoveDefaultCert(ctx_); }, 0, {}, "|extra"},
        {"removed default loads as further", [&] { return ctxPair(ctx_, "p256", false); }, 0, {}, "|extra,p256"},
        {"remove with null issuer", [&] { return SEC_PKI_ctxRemoveLocalCert(ctx_, nullptr, X509_getSN(cert("rsa"))); },
         -1, {pkiPair(119, 3001)}, "|extra,p256"},
        {"remove default of null", [&] { return SEC_PKI_ctxRemoveDefaultCert(nullptr); }, -1, {pkiPair(106, 3001)},
         "|extra,p256"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.op(), s.result);
        // The complete ring is compared, so a successful step must also leave no error behind.
        EXPECT_EQ(pkiRing(), s.pushed);
        EXPECT_EQ(local(ctx_->pstLocalStore), s.after);
    }
}

// An entry may lack its key or its URL. The look-ups must tell such an entry from a certificate
// the store does not hold, and must leave the output pointers alone when they fail.
TEST_F(PkiLocal, LookUpsWithoutKeysOrUrls) {
    // With this option set, the loads below give null and zeros for the key and still succeed. The
    // entry is then stored without a key, which the first case relies on.
    ASSERT_EQ(SEC_PKI_ctxSetOptions(ctx_, SEC_PKI_IGNORE_PVT_KEY), 0);
    std::string c = file("rsa.pem");
    ASSERT_EQ(SEC_PKI_ctxLoadLocalCertAndKeyBuffer(ctx_, pw(c.data()), static_cast<uint32_t>(c.size()),
                                                   SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr, 0, 0, nullptr, 0,
                                                   nullptr, 0),
              0);
    EXPECT_EQ(ctx_->pstLocalStore->pstCertKeyURLList->count, 1);
    ASSERT_EQ(SEC_PKI_ctxLoadDfltLocalCertAndKeyFile(ctx_, path("p256.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0,
                                                     nullptr, 0, nullptr, 0, pw("https://p256.test"), 17),
              0);
    SEC_PKEY_S* key = nullptr;
    SEC_PKI_DATA_BUF_S* url = nullptr;
    X509_CERT_S* out = nullptr;
    // A stored rsa without a key gives (44, 4062) and the unknown p384 gives (44, 4055); for URLs
    // the two are (120, 4053) and (120, 4055). The object functions are called with a null object,
    // which is an argument error.
    struct Case {
        const char* name;
        std::function<int32_t()> op;
        std::vector<uint32_t> pushed;
    } cases[] = {
        {"key not kept", [&] { return SEC_PKI_ctxGetPvtKeyByCert(ctx_, cert("rsa"), &key); }, {pkiPair(44, 4062)}},
        {"key of an unknown certificate", [&] { return SEC_PKI_ctxGetPvtKeyByCert(ctx_, cert("p384"), &key); },
         {pkiPair(44, 4055)}},
        {"object key arguments", [&] { return SEC_PKI_objGetPvtKeyByCert(nullptr, cert("rsa"), &key); },
         {pkiPair(45, 3001)}},
        {"no URL", [&] { return SEC_PKI_ctxGetURLByCert(ctx_, cert("rsa"), &url); }, {pkiPair(120, 4053)}},
        {"URL of an unknown certificate", [&] { return SEC_PKI_ctxGetURLByCert(ctx_, cert("p384"), &url); },
         {pkiPair(120, 4055)}},
        {"object URL arguments", [&] { return SEC_PKI_objGetURLByCert(nullptr, cert("rsa"), &url); },
         {pkiPair(121, 3001)}},
        {"object default arguments", [&] { return SEC_PKI_objGetDfltLocalCert(nullptr, &out); }, {pkiPair(23, 3001)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.op(), -1);
        EXPECT_EQ(pkiRing(), c.pushed);
    }
    // Both pointers were null before the cases ran, so this shows that none of the failed look-ups
    // wrote to them.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(url, nullptr);
    // The look-up finds the default entry too, and by content, because cert() has just decoded a
    // new object.
    ASSERT_EQ(SEC_PKI_ctxGetURLByCert(ctx_, cert("p256"), &url), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(url->pucData), url->uiDataLen), "https://p256.test");
    SEC_PKI_freeDataBuf(url);
    ASSERT_EQ(SEC_PKI_ctxRemoveDefaultCert(ctx_), 0);
    // An empty default slot is an error for the getter, although removing from an empty slot is
    // not one.
    EXPECT_EQ(SEC_PKI_ctxGetDfltLocalCert(ctx_, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(22, 4005)});
}

// Key material never reaches the log, whatever the level.
TEST_F(PkiLocal, KeyTextStaysOutOfTheLog) {
    // The callback is a plain function pointer, so its lambda cannot capture and has to reach the
    // mutex and the lines through statics. Statics outlive the test, hence the clear() before use.
    static std::mutex guard;
    static std::vector<std::string> lines;
    lines.clear();
    // The level and the callback are set for the whole process. The old level is kept and both are
    // reset after the loads, so that later tests do not log into this vector.
    const int level = SEC_getLogLevel();
    SEC_setLogLevel(SEC_LOG_ALL);
    // The text is copied into a string, so it need not stay valid after the callback returns.
    SEC_setLogCallback([](uint32_t, const char*, uint32_t, const char* text) {
        std::lock_guard<std::mutex> hold(guard);
        lines.emplace_back(text);
        return 0;
    });
    // Two loads are logged: one with a plain key and one with an encrypted key and its password,
    // so the password can be searched for as well.
    EXPECT_EQ(ctxPair(ctx_, "rsa", true), 0);
    EXPECT_EQ(SEC_PKI_ctxLoadLocalCertAndKeyFile(ctx_, path("p256.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0,
                                                 path("p256.enc").c_str(), SEC_PKI_FILETYPE_PEM, pw("s3cret"), 6,
                                                 nullptr, 0),
              0);
    SEC_setLogCallback(nullptr);
    SEC_setLogLevel(static_cast<uint32_t>(level));
    pkiRing();
    // A base64 line from inside the key (the first lines share a common prefix with every key of its kind).
    std::string key = file("rsa.key");
    size_t at = 0;
    // Each pass moves to the start of the next line. Five passes skip the BEGIN line and four
    // base64 lines, so the 40 characters taken below come from the sixth line, well inside a
    // 2048-bit key.
    for (int i = 0; i < 5; ++i) {
        at = key.find('\n', at) + 1;
    }
    std::string line2 = key.substr(at, 40);
    // Without log lines the loop below would have nothing to check and would pass without having
    // tested anything.
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find(line2), std::string::npos) << l;
        EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
    }
}

// Objects: the snapshot at creation, own loads, and synchronisation by the flags, as a table of operations with
// the object's store after each.
TEST_F(PkiLocal, ObjectsKeepTheirOwnEntriesWhileSynchronising) {
    ASSERT_EQ(ctxPair(ctx_, "p256", true), 0);
    ASSERT_EQ(ctxPair(ctx_, "rsa", false), 0);
    ASSERT_EQ(ctxPair(ctx_, "p384", false), 0);
    // The object takes the context's entries as they are now. Later loads into the context reach
    // it through SEC_PKI_objSyncWithContext.
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(local(obj->pstLocalStore), "p256|rsa,p384");
    // Context and object share the same certificate object, and the key count of 2 shows that the
    // key is shared too. This differs from the getters, which hand out copies.
    EXPECT_EQ(ctx_->pstLocalStore->stDfltCertKeyURL.pstExtndCert, obj->pstLocalStore->stDfltCertKeyURL.pstExtndCert);
    EXPECT_EQ(ctx_->pstLocalStore->stDfltCertKeyURL.pstPrivKey->ulRefCount, 2u);
    // Flag 0x01 takes the context's default and 0x04 appends the further entries the object lacks;
    // 0x05 does both. The object's own entries stay, and rsa, once removed, comes back at the end:
    // "p384,self,extra" becomes "p384,self,extra,rsa". A context default that the object already
    // lists is not taken, since it would then be there twice. A context without a default does not
    // clear the object's.
    struct Step {
        const char* name;
        std::function<int32_t()> op;
        const char* ctx;
        const char* obj;
    } steps[] = {
        {"object loads its own further entry", [&] { return objPair(obj, "self", false); }, "p256|rsa,p384",
         "p256|rsa,p384,self"},
        {"context loads a further entry", [&] { return ctxPair(ctx_, "extra", false); }, "p256|rsa,p384,extra",
         "p256|rsa,p384,self"},
        {"flag 1 alone: the list stays", [&] { return SEC_PKI_objSyncWithContext(obj, 0x01); },
         "p256|rsa,p384,extra", "p256|rsa,p384,self"},
        {"flag 4 adds what the object lacks", [&] { return SEC_PKI_objSyncWithContext(obj, 0x04); },
         "p256|rsa,p384,extra", "p256|rsa,p384,self,extra"},
        {"context default changes", [&] { return ctxPair(ctx_, "extra2", true); }, "extra2|rsa,p384,extra",
         "p256|rsa,p384,self,extra"},
        {"flag 1 takes the context default", [&] { return SEC_PKI_objSyncWithContext(obj, 0x01); },
         "extra2|rsa,p384,extra", "extra2|rsa,p384,self,extra"},
        {"object default of its own", [&] { return objPair(obj, "orphan", true); }, "extra2|rsa,p384,extra",
         "orphan|rsa,p384,self,extra"},
        {"object removes rsa", [&] { return SEC_PKI_objRemoveLocalCert(obj, X509_getIssuerName(cert("rsa")),
                                                                       X509_getSN(cert("rsa"))); },
         "extra2|rsa,p384,extra", "orphan|p384,self,extra"},
        {"flag 4 brings rsa back, default follows the context", [&] { return SEC_PKI_objSyncWithContext(obj, 0x05); },
         "extra2|rsa,p384,extra", "extra2|p384,self,extra,rsa"},
        {"context default becomes one the object lists", [&] { return ctxPair(ctx_, "self", true); },
         "self|rsa,p384,extra", "extra2|p384,self,extra,rsa"},
        {"the object keeps its own default", [&] { return SEC_PKI_objSyncWithContext(obj, 0x1F); },
         "self|rsa,p384,extra", "extra2|p384,self,extra,rsa"},
        {"context without default", [&] { return SEC_PKI_ctxRemoveDefaultCert(ctx_); }, "|rsa,p384,extra",
         "extra2|p384,self,extra,rsa"},
        {"nothing to take", [&] { return SEC_PKI_objSyncWithContext(obj, 0x05); }, "|rsa,p384,extra",
         "extra2|p384,self,extra,rsa"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A synchronisation that finds nothing to take also returns 0, so success does not mean
        // that the object changed.
        EXPECT_EQ(s.op(), 0);
        EXPECT_EQ(local(ctx_->pstLocalStore), s.ctx);
        EXPECT_EQ(local(obj->pstLocalStore), s.obj);
    }
    // An object whose list is empty takes the context's list without the default it takes.
    SEC_PKI_OBJ_S* fresh = SEC_PKI_objNew(ctx_);
    // The context has no default at this point, so the snapshot is "|rsa,p384,extra", and removing
    // these three entries leaves the store empty.
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(SEC_PKI_objRemoveLocalCert(fresh, X509_getIssuerName(cert("rsa")), X509_getSN(cert("rsa"))), 0);
    ASSERT_EQ(SEC_PKI_objRemoveLocalCert(fresh, X509_getIssuerName(cert("p384")), X509_getSN(cert("p384"))), 0);
    ASSERT_EQ(SEC_PKI_objRemoveLocalCert(fresh, X509_getIssuerName(cert("extra")), X509_getSN(cert("extra"))), 0);
    EXPECT_EQ(local(fresh->pstLocalStore), "|");
    ASSERT_EQ(ctxPair(ctx_, "p384", true), -1);  // a further entry already
    // To become the default, p384 has to leave the list first. Removing it, loading it as default
    // and adding p256 brings the context to "p384|rsa,extra,p256".
    ASSERT_EQ(removeLocal("p384"), 0);
    ASSERT_EQ(ctxPair(ctx_, "p384", true), 0);
    ASSERT_EQ(ctxPair(ctx_, "p256", false), 0);
    // Flag 0x04 alone is given, yet fresh, which has neither default nor further entries, ends up
    // with the context's default as well. An object that has entries of its own gets just the
    // missing further ones from this flag.
    EXPECT_EQ(SEC_PKI_objSyncWithContext(fresh, 0x04), 0);
    EXPECT_EQ(local(fresh->pstLocalStore), "p384|rsa,extra,p256");
    X509_CERT_S* dflt = nullptr;
    ASSERT_EQ(SEC_PKI_objGetDfltLocalCert(fresh, &dflt), 0);
    EXPECT_EQ(label(dflt), "p384");
    X509_freeCert(dflt);
    EXPECT_EQ(SEC_PKI_objRemoveDefaultCert(fresh), 0);
    // 0x20 lies outside 0x1F, the widest mask used here, and is refused. The ring then holds the
    // pair of this call alone, without a trace of the default load refused above.
    EXPECT_EQ(SEC_PKI_objSyncWithContext(fresh, 0x20), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(158, 3001)});
    SEC_PKI_objFree(fresh);
    SEC_PKI_objFree(obj);
    // With both objects freed the count is back to 1, so neither of them left a reference on the
    // context's key.
    EXPECT_EQ(ctx_->pstLocalStore->stDfltCertKeyURL.pstPrivKey->ulRefCount, 1u);
}

// Threads synchronise their objects and read keys while the context loads and removes entries.
TEST_F(PkiLocal, ThreadsSynchroniseWhileTheContextChanges) {
    // Called before the context is made, which is why the test uses a context of its own: ctx_
    // already exists from SetUp.
    ASSERT_EQ(SEC_PKI_enable_multithread(), 0);
    SEC_PKI_CTX_S* ctx = SEC_PKI_ctxNew();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctxPair(ctx, "p256", true), 0);
    ASSERT_EQ(ctxPair(ctx, "rsa", false), 0);
    // Puts root and inter into the pre-shared store, so that the workers' 0x1F synchronisation has
    // entries to take from both stores.
    ASSERT_EQ(SEC_PKI_ctxLoadPreSharedPeerCertFile(ctx, path("cas.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0), 0);
    // Decoded before the threads start. The workers use just this pointer, and cert() is called
    // from the main thread alone because certs_ has no lock.
    X509_CERT_S* rsa = cert("rsa");
    X509_CERT_S* p384 = cert("p384");
    std::atomic<bool> stop{false};
    // Workers count their failures here and the main thread checks the sum after joining them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // The context keeps rsa as a further entry throughout, so each object has it from its creation
    // on and the key look-up must succeed however the threads interleave.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx);
            if (obj == nullptr) {
                ++failures;
                return;
            }
            while (!stop.load()) {
                SEC_List_S* all = nullptr;
                SEC_PKEY_S* key = nullptr;
                // The first failure skips the calls after it, so all and key may still be null
                // when they reach the two frees below.
                if (SEC_PKI_objSyncWithContext(obj, 0x1F) != 0 || SEC_PKI_objGetAllLocalCert(obj, &all) != 0 ||
                    SEC_PKI_objGetPvtKeyByCert(obj, rsa, &key) != 0) {
                    ++failures;
                }
                freeCerts(all);
                CRYPT_PKEY_free(key);
            }
            SEC_PKI_objFree(obj);
            // Comes after the object is freed, as the last library call of the thread.
            SEC_PKI_thread_cleanup();
        });
    }
    // Even rounds use p384 and odd ones extra; rounds 0, 3, 6 and 9 load it as default, the others
    // as further entry. Each round removes what it loaded, so the next load of the same
    // certificate is not a duplicate. Round 0 replaces p256 and then removes p384, which leaves
    // the default slot empty.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ctxPair(ctx, i % 2 == 0 ? "p384" : "extra", i % 3 == 0), 0);
        EXPECT_EQ(SEC_PKI_ctxRemoveLocalCert(ctx, X509_getIssuerName(i % 2 == 0 ? p384 : cert("extra")),
                                             X509_getSN(i % 2 == 0 ? p384 : cert("extra"))),
                  0);
        // Swaps the pre-shared default between p384 and self. Neither is among the further ones,
        // root and inter, so each load must succeed.
        EXPECT_EQ(SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(ctx, path(i % 2 == 0 ? "p384.pem" : "self.pem").c_str(),
                                                           SEC_PKI_FILETYPE_PEM, nullptr, 0),
                  0);
    }
    // The workers loop until they see this flag. They have to be joined before the failures are
    // read and before the context, which they still use, is freed.
    stop = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Follows from the rounds above: p256 was replaced in round 0 and each later entry was removed
    // again, so just rsa is left.
    EXPECT_EQ(local(ctx->pstLocalStore), "|rsa");
    // The workers' objects shared this key while they lived. A count of 1 shows that each of them
    // gave its reference back.
    EXPECT_EQ(static_cast<SEC_PKI_CERT_KEY_URL_S*>(ctx->pstLocalStore->pstCertKeyURLList->first->data)
                  ->pstPrivKey->ulRefCount,
              1u);
    SEC_PKI_ctxFree(ctx);
}

// ---- Local certificate chains ---------------------------------------------------------------------------------

TEST_F(PkiLocal, ChainsOfLocalCertificatesReachTheirAnchors) {
    // Made while the context is still empty, to see the errors for a store without local
    // certificates. It is freed before the loads, and a new object is made after them.
    SEC_PKI_OBJ_S* empty = SEC_PKI_objNew(ctx_);
    SEC_List_S* out = nullptr;
    EXPECT_EQ(SEC_PKI_objGetAllLocalCertChain(empty, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(154, 3028)});
    EXPECT_EQ(SEC_PKI_objGetAllLocalCert(empty, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(78, 3028)});
    EXPECT_EQ(SEC_PKI_ctxGetAllLocalCert(nullptr, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(76, 3001)});
    SEC_PKI_objFree(empty);

    // Chains are completed from these CA certificates, root and inter. The CA named other is left
    // out on purpose of the case orphan, whose issuer then cannot be found.
    ASSERT_EQ(SEC_PKI_ctxLoadTrustCACertificateFile(ctx_, path("cas.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0,
                                                    0),
              0);
    ASSERT_EQ(ctxPair(ctx_, "rsa", true), 0);
    ASSERT_EQ(ctxPair(ctx_, "self", false), 0);
    ASSERT_EQ(ctxPair(ctx_, "orphan", false), 0);
    ASSERT_EQ(ctxPair(ctx_, "p384", false), 0);
    ASSERT_EQ(SEC_PKI_ctxGetAllLocalCert(ctx_, &out), 0);
    // The default comes first, then the further entries in the order they were loaded.
    EXPECT_EQ(labels(out), (std::vector<std::string>{"rsa", "self", "orphan", "p384"}));
    freeCerts(out);

    // Has to be made after the loads, because an object takes over the context's entries when it
    // is created.
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    // Here out is a list of lists, one chain for each local certificate. It therefore needs
    // SEC_PKI_freeCertChainList, not freeCerts, which expects certificates as elements.
    ASSERT_EQ(SEC_PKI_objGetAllLocalCertChain(obj, &out), 0);
    std::vector<std::vector<std::string>> chains;
    for (SEC_ListNode_S* n = out->first; n != nullptr; n = n->next) {
        chains.push_back(labels(static_cast<SEC_List_S*>(n->data)));
    }
    // rsa climbs through inter to root, while p384 was signed by root directly. self is its own
    // issuer and ends at once; orphan stands alone because its issuer is not loaded.
    EXPECT_EQ(chains, (std::vector<std::vector<std::string>>{
                          {"rsa", "inter", "root"}, {"self"}, {"orphan"}, {"p384", "root"}}));
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{});  // an issuer the store lacks is no error
    SEC_PKI_freeCertChainList(out);

    // Any certificate, local or not.
    ASSERT_EQ(SEC_PKI_objGetLocalCertChainByCert(obj, cert("extra"), &out), 0);
    EXPECT_EQ(labels(out), (std::vector<std::string>{"extra", "inter", "root"}));
    EXPECT_NE(out->first->data, cert("extra"));
    freeCerts(out);
    ASSERT_EQ(SEC_PKI_objGetLocalCertChainByCert(obj, cert("orphan"), &out), 0);
    EXPECT_EQ(labels(out), (std::vector<std::string>{"orphan"}));
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{});
    freeCerts(out);
    EXPECT_EQ(SEC_PKI_objGetLocalCertChainByCert(obj, nullptr, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(97, 3001)});
    EXPECT_EQ(SEC_PKI_objGetAllLocalCertChain(nullptr, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(80, 3001)});
    SEC_PKI_objFree(obj);
}

// Builds a chain from a plain list instead of a store. The chain holds references to the caller's
// certificates, which the counts below make visible, and p384 is in the list as an entry that does
// not belong to the chain.
TEST_F(PkiLocal, ChainsFromACallersListUseEachIssuerOnce) {
    // The issuer twice: the first one found is used, as the caller's own certificate object.
    SEC_List_S* list = SEC_LIST_new(sizeof(void*));
    X509_CERT_S* inter1 = cert("inter");
    // Equal in content to inter1 but a separate object, so the test can tell which of the two was
    // picked. It does not come from cert() and has to be added to certs_ to be freed.
    X509_CERT_S* inter2 = SEC_dupCertificate(inter1);
    certs_.push_back(inter2);
    for (X509_CERT_S* c : {cert("p384"), inter1, inter2, cert("root")}) {
        SEC_LIST_addElement(list, c, SEC_LIST_POS_END);
    }
    SEC_PKI_X509_CERT_EXTND_S* leaf = SEC_PKI_X509_createCertExtnd(cert("rsa"));
    SEC_List_S* chain = nullptr;
    ASSERT_EQ(SEC_PKI_getChainForCert(list, leaf, &chain, 1), 0);
    EXPECT_EQ(labels(chain), (std::vector<std::string>{"rsa", "inter", "root"}));
    // Index 1 is the second entry, right after the leaf. The pointer must be that of inter1, which
    // stands before inter2 in the list.
    EXPECT_EQ(SEC_LIST_getIndexNode_ex(1, 0, chain), inter1);
    // One reference belongs to the test and one to the chain. inter2 stays at 1 because it was not
    // used, and freeing the chain brings inter1 back to 1.
    EXPECT_EQ(inter1->refCount, 2);
    EXPECT_EQ(inter2->refCount, 1);
    freeCerts(chain);
    EXPECT_EQ(inter1->refCount, 1);
    // An empty list gives the certificate alone.
    SEC_List_S* none = SEC_LIST_new(sizeof(void*));
    // The old chain was freed above and the pointer is simply overwritten. With no issuers to
    // search the call still succeeds and returns the leaf.
    ASSERT_EQ(SEC_PKI_getChainForCert(none, leaf, &chain, 1), 0);
    EXPECT_EQ(labels(chain), (std::vector<std::string>{"rsa"}));
    freeCerts(chain);
    tamsec_free(none);
    SEC_PKI_X509_freeCertExtended(leaf);
    // The deleter does nothing because certs_ still owns these certificates; freeing them here
    // would free them a second time in TearDown.
    SEC_LIST_deleteAll(list, [](void*) {});
    tamsec_free(list);
}

// ---- Pre-shared peer certificates -----------------------------------------------------------------------------

TEST_F(PkiLocal, PreSharedLoadsKeepWhatTheyStored) {
    const std::string three = path("three.pem");
    // Loads a PEM file of the suite, which may hold several certificates, as further entries of
    // the context.
    auto further = [&](const std::string& name) {
        return SEC_PKI_ctxLoadPreSharedPeerCertFile(ctx_, path(name).c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0);
    };
    // The same for the default slot, where a successful load replaces the certificate that was
    // there.
    auto dflt = [&](const std::string& name) {
        return SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(ctx_, path(name).c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0);
    };
    std::string der = file("p256.der");
    // A further load takes the certificates one by one. With p256 stored, three.pem adds rsa and
    // p384, reports one duplicate and returns -1, giving "|p256,rsa,p384"; a second load reports
    // three duplicates. So -1 does not mean that nothing was stored. The DER and PFX defaults are
    // refused as duplicates of p256 and p384, which shows that both were decoded first.
    struct Step {
        const char* name;
        std::function<int32_t()> op;
        int32_t result;
        std::vector<uint32_t> pushed;
        const char* after;
    } steps[] = {
        {"empty: all", [&] { SEC_List_S* l = nullptr; return SEC_PKI_ctxGetAllPreSharedPeerCert(ctx_, &l); }, -1,
         {pkiPair(147, 3039)}, "|"},
        {"empty: default", [&] { X509_CERT_S* c = nullptr; return SEC_PKI_ctxGetDfltPreSharedPeerCert(ctx_, &c); }, -1,
         {pkiPair(132, 3038)}, "|"},
        {"second of three first", [&] { return further("p256.pem"); }, 0, {}, "|p256"},
        {"three with the second stored", [&] { return further("three.pem"); }, -1, {pkiPair(140, 4057)},
         "|p256,rsa,p384"},
        {"three again", [&] { return further("three.pem"); }, -1,
         {pkiPair(140, 4057), pkiPair(140, 4057), pkiPair(140, 4057)}, "|p256,rsa,p384"},
        {"default that is a further one", [&] { return dflt("rsa.pem"); }, -1, {pkiPair(140, 4057)},
         "|p256,rsa,p384"},
        {"default self", [&] { return dflt("self.pem"); }, 0, {}, "self|p256,rsa,p384"},
        {"further equal to the default", [&] { return further("self.pem"); }, -1, {pkiPair(140, 4057)},
         "self|p256,rsa,p384"},
        {"failed default keeps the old", [&] { return dflt("p384.pem"); }, -1, {pkiPair(140, 4057)},
         "self|p256,rsa,p384"},
        {"remove default", [&] { return SEC_PKI_ctxRemoveDfltPreSharedPeerCert(ctx_); }, 0, {}, "|p256,rsa,p384"},
        {"remove default again", [&] { return SEC_PKI_ctxRemoveDfltPreSharedPeerCert(ctx_); }, 0, {},
         "|p256,rsa,p384"},
        {"the removed default loads as further", [&] { return further("self.pem"); }, 0, {}, "|p256,rsa,p384,self"},
        {"remove rsa by issuer and serial",
         [&] { return SEC_PKI_ctxRemovePreSharedPeerCert(ctx_, X509_getIssuerName(cert("rsa")), X509_getSN(cert("rsa"))); },
         0, {}, "|p256,p384,self"},
        {"remove rsa again",
         [&] { return SEC_PKI_ctxRemovePreSharedPeerCert(ctx_, X509_getIssuerName(cert("rsa")), X509_getSN(cert("rsa"))); },
         -1, {pkiPair(149, 4052)}, "|p256,p384,self"},
        {"DER buffer as default",
         [&] { return SEC_PKI_ctxLoadDfltPreSharedPeerCertBuffer(ctx_, pw(der.data()), static_cast<uint32_t>(der.size()),
                                                                 SEC_PKI_FILETYPE_ASN1, nullptr, 0); },
         -1, {pkiPair(140, 4057)}, "|p256,p384,self"},
        {"buffer of length 0",
         [&] { return SEC_PKI_ctxLoadPreSharedPeerCertBuffer(ctx_, pw(der.data()), 0, SEC_PKI_FILETYPE_ASN1, nullptr, 0); },
         -1, {pkiPair(130, 3001)}, "|p256,p384,self"},
        {"unreadable file", [&] { return further("missing.pem"); }, -1, {pkiPair(143, 4015)}, "|p256,p384,self"},
        {"unreadable default file", [&] { return dflt("missing.pem"); }, -1, {pkiPair(131, 4015)}, "|p256,p384,self"},
        {"PFX without password",
         [&] { return SEC_PKI_ctxLoadPreSharedPeerCertFile(ctx_, path("p384.p12").c_str(), SEC_PKI_FILETYPE_PFX, nullptr, 0); },
         -1, {pkiPair(130, 3001)}, "|p256,p384,self"},
        {"PFX default",
         [&] { return SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(ctx_, path("p384.p12").c_str(), SEC_PKI_FILETYPE_PFX,
                                                               pw("pfxpw"), 5); },
         -1, {pkiPair(140, 4057)}, "|p256,p384,self"},
    };
    // The steps build on each other. The store is compared after failures too, as a failed load
    // may have added some of its certificates.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.op(), s.result);
        EXPECT_EQ(pkiRing(), s.pushed);
        EXPECT_EQ(preshared(ctx_->pstPreSharedStore), s.after);
    }
    SEC_List_S* all = nullptr;
    ASSERT_EQ(SEC_PKI_ctxGetAllPreSharedPeerCert(ctx_, &all), 0);
    // No default is set by now, so the result begins with the first further entry.
    EXPECT_EQ(labels(all), (std::vector<std::string>{"p256", "p384", "self"}));
    freeCerts(all);
}

// Finds a pre-shared certificate by subject name or by an alternative name. The leaves made by
// sub() all carry the same DNS name and IP address, so those look-ups also show that the first
// match in stored order is returned.
TEST_F(PkiLocal, PreSharedLookUpByGeneralName) {
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    X509_CERT_S* out = nullptr;
    // Borrows the subject name from a certificate in certs_, so this structure must not be freed,
    // unlike the names created further down.
    SEC_GEN_NAME_S directory = {SEC_GEN_NAME_DIRECTORY, X509_getSubjectName(cert("p256"))};
    // Asked before anything is loaded: an empty store gives (167, 3039), while a filled store
    // without a match gives (167, 4052) below.
    EXPECT_EQ(SEC_PKI_objGetPreSharedPeerCertByGenName(obj, &directory, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(167, 3039)});
    ASSERT_EQ(SEC_PKI_objLoadDfltPreSharedPeerCertFile(obj, path("self.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0),
              0);
    ASSERT_EQ(SEC_PKI_objLoadPreSharedPeerCertFile(obj, path("three.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0),
              0);
    // 17 is the length of the text. Its upper and lower case differ from the "Peer.Example.test"
    // in the certificates, so the match must ignore case.
    SEC_GEN_NAME_S* dns = X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "peer.EXAMPLE.test", 17);
    // The address is given as text, 8 characters long, not as four bytes.
    SEC_GEN_NAME_S* ip = X509_createGeneralName_ex(X509_GEN_NAME_KIND_IP, "10.1.2.3", 8);
    // Has the same characters as the DNS name in the certificates, so a comparison that ignored
    // the kind of name would wrongly find rsa.
    SEC_GEN_NAME_S* uri = X509_createGeneralName_ex(X509_GEN_NAME_KIND_URI, "Peer.Example.test", 17);
    SEC_GEN_NAME_S selfName = {SEC_GEN_NAME_DIRECTORY, X509_getSubjectName(cert("self"))};
    // rsa is found for the DNS name and the address although p256 and p384 carry them too. The
    // default self is passed over, as the script gives it no alternative names.
    struct Case {
        const char* name;
        SEC_GEN_NAME_S* gen;
        const char* found;  // null: no match
    } cases[] = {
        {"directory name of the second further", &directory, "p256"},
        {"directory name of the default", &selfName, "self"},
        {"DNS name of the first further, any case", dns, "rsa"},
        {"IP address", ip, "rsa"},
        {"URI never matches", uri, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t result = SEC_PKI_objGetPreSharedPeerCertByGenName(obj, c.gen, &out);
        if (c.found == nullptr) {
            EXPECT_EQ(result, -1);
            // After a failed look-up out holds nothing for the test to free, so the loop goes on
            // without touching it.
            EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(167, 4052)});
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(label(out), c.found);
        X509_freeCert(out);
    }
    // A null name is an argument error with a first number of its own, 166 instead of the 167 of a
    // look-up that was carried out.
    EXPECT_EQ(SEC_PKI_objGetPreSharedPeerCertByGenName(obj, nullptr, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(166, 3001)});
    X509_freeGeneralName(dns);
    X509_freeGeneralName(ip);
    X509_freeGeneralName(uri);
    // The context never saw the object's loads.
    SEC_List_S* all = nullptr;
    // The object was loaded directly, and its entries must not flow back into the context, which
    // is still empty.
    EXPECT_EQ(SEC_PKI_ctxGetAllPreSharedPeerCert(ctx_, &all), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(147, 3039)});
    ASSERT_EQ(SEC_PKI_objGetAllPreSharedPeerCert(obj, &all), 0);
    EXPECT_EQ(labels(all), (std::vector<std::string>{"self", "rsa", "p256", "p384"}));
    freeCerts(all);
    SEC_PKI_objFree(obj);
}

// The pre-shared store follows the same rules as the local one but has its own flags: 0x08 takes
// the context's default and 0x10 appends the missing further entries.
TEST_F(PkiLocal, PreSharedObjectsSynchroniseByTheFlags) {
    ASSERT_EQ(SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(ctx_, path("self.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0),
              0);
    ASSERT_EQ(SEC_PKI_ctxLoadPreSharedPeerCertFile(ctx_, path("rsa.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0),
              0);
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    auto ctxFurther = [&](const char* name) {
        return SEC_PKI_ctxLoadPreSharedPeerCertFile(ctx_, path(name).c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0);
    };
    // The first step does nothing and just checks the snapshot. Later the object's own extra stays
    // and p256 is appended behind it. In the last step the context's default rsa is one the object
    // already lists, so the object keeps p384 even with both flags, 0x18.
    struct Step {
        const char* name;
        std::function<int32_t()> op;
        const char* ctx;
        const char* obj;
    } steps[] = {
        {"snapshot", [] { return 0; }, "self|rsa", "self|rsa"},
        {"object loads its own", [&] { return SEC_PKI_objLoadPreSharedPeerCertFile(obj, path("extra.pem").c_str(),
                                                                                   SEC_PKI_FILETYPE_PEM, nullptr, 0); },
         "self|rsa", "self|rsa,extra"},
        {"context loads p256", [&] { return ctxFurther("p256.pem"); }, "self|rsa,p256", "self|rsa,extra"},
        {"flag 8 alone leaves the list", [&] { return SEC_PKI_objSyncWithContext(obj, 0x08); }, "self|rsa,p256",
         "self|rsa,extra"},
        {"flag 16 merges", [&] { return SEC_PKI_objSyncWithContext(obj, 0x10); }, "self|rsa,p256",
         "self|rsa,extra,p256"},
        {"context default changes",
         [&] { return SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(ctx_, path("p384.pem").c_str(), SEC_PKI_FILETYPE_PEM,
                                                               nullptr, 0); },
         "p384|rsa,p256", "self|rsa,extra,p256"},
        {"flag 8 follows it", [&] { return SEC_PKI_objSyncWithContext(obj, 0x08); }, "p384|rsa,p256",
         "p384|rsa,extra,p256"},
        {"context default one the object lists",
         [&] { SEC_PKI_ctxRemovePreSharedPeerCert(ctx_, X509_getIssuerName(cert("rsa")), X509_getSN(cert("rsa")));
               // rsa has to be removed from the context's list just before, because a default that
               // is also a further entry is refused. The step returns the result of this load
               // alone.
               return SEC_PKI_ctxLoadDfltPreSharedPeerCertFile(ctx_, path("rsa.pem").c_str(), SEC_PKI_FILETYPE_PEM,
                                                               nullptr, 0); },
         "rsa|p256", "p384|rsa,extra,p256"},
        {"the object keeps its default", [&] { return SEC_PKI_objSyncWithContext(obj, 0x18); }, "rsa|p256",
         "p384|rsa,extra,p256"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.op(), 0);
        EXPECT_EQ(preshared(ctx_->pstPreSharedStore), s.ctx);
        EXPECT_EQ(preshared(obj->pstPreSharedStore), s.obj);
    }
    X509_CERT_S* out = nullptr;
    ASSERT_EQ(SEC_PKI_objGetDfltPreSharedPeerCert(obj, &out), 0);
    EXPECT_EQ(label(out), "p384");
    X509_freeCert(out);
    EXPECT_EQ(SEC_PKI_objRemoveDfltPreSharedPeerCert(obj), 0);
    // Once the default is removed the getter fails, although the object still has further
    // certificates; none of them moves up.
    EXPECT_EQ(SEC_PKI_objGetDfltPreSharedPeerCert(obj, &out), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(133, 3038)});
    // An object with an empty list takes the context's list without the default it takes.
    SEC_PKI_OBJ_S* fresh = SEC_PKI_objNew(ctx_);
    // The snapshot is "rsa|p256", so removing p256 and then the default empties the store.
    ASSERT_EQ(SEC_PKI_objRemovePreSharedPeerCert(fresh, X509_getIssuerName(cert("p256")), X509_getSN(cert("p256"))), 0);
    ASSERT_EQ(SEC_PKI_objRemoveDfltPreSharedPeerCert(fresh), 0);
    EXPECT_EQ(preshared(fresh->pstPreSharedStore), "|");
    ASSERT_EQ(ctxFurther("extra2.pem"), 0);
    // As with the local store, the list flag alone also brings the default to an object that has
    // no entries: the context's "rsa|p256,extra2" arrives complete.
    EXPECT_EQ(SEC_PKI_objSyncWithContext(fresh, 0x10), 0);
    EXPECT_EQ(preshared(fresh->pstPreSharedStore), "rsa|p256,extra2");
    // The object, issuer and serial number are all null, and the call must report an argument
    // error.
    EXPECT_EQ(SEC_PKI_objRemovePreSharedPeerCert(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(pkiRing(), std::vector<uint32_t>{pkiPair(151, 3001)});
    // The objects are freed here, before TearDown frees the context they were made from.
    SEC_PKI_objFree(fresh);
    SEC_PKI_objFree(obj);
}

}  // namespace
