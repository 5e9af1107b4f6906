// PEM text against the openssl command and the published serialisation vectors: plain text byte-identical to
// openssl's traditional output, encrypted blocks opened both ways, and every header, armour and limit rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asn_test_util.h"
#include "sec_cid.h"
#include "sec_common.h"
#include "sec_error.h"
#include "sec_key_enc.h"
#include "sec_log.h"
#include "sec_pem.h"
#include "sec_pkcs8.h"
#include "sec_pkey.h"
#include "sec_pubkey_info.h"
#include "tamsec_osal.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

const std::string kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/";

std::vector<std::string> g_lines;
int keepLine(uint32_t, const char*, uint32_t, const char* text) {
    g_lines.push_back(text);
    return 0;
}

// Owns a text handed out by the library.
struct OwnedText {
    char* text = nullptr;
    explicit OwnedText(char* t) : text(t) {}
    ~OwnedText() { tamsec_free(text); }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    std::string str() const { return text != nullptr ? text : ""; }
};

// Owns a decoded object of a kind.
struct Obj {
    void* obj = nullptr;
    uint32_t type = 0;
    Obj(void* o, uint32_t t) : obj(o), type(t) {}
    ~Obj() { PEM_freeObject(obj, type); }
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    SEC_PKEY_S* key() const { return static_cast<SEC_PKEY_S*>(obj); }
};

class Pem : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        TAMSEC_register_report_error_func(SEC_getSECErrorText);
        SEC_setLogCallback(keepLine);
    }
    void TearDown() override {
        SEC_setLogCallback(nullptr);
        TAMSEC_register_report_error_func(nullptr);
    }

    // Runs "openssl <args>" in the temp folder; true when it succeeds.
    bool openssl(const std::string& args) {
        std::string command = "cd '" + dir_.path() + "' && openssl " + args + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string file(const std::string& name) const { return readFile(dir_.file(name)); }
    bool logged(const std::string& text) const {
        for (const auto& line : g_lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string allLines() const {
        std::string all;
        for (const auto& line : g_lines) {
            all += line + "\n";
        }
        return all;
    }

    TempDir dir_;
};

// A block of the label around the Base64 of der, in 64-character lines.
std::string armour(const std::string& label, const std::vector<uint8_t>& der, const std::string& headers = "") {
    char* flat = SEC_encodeBase64(der.data(), static_cast<uint32_t>(der.size()));
    std::string body = flat;
    tamsec_free(flat);
    std::string text = "-----BEGIN " + label + "-----\n" + headers;
    for (size_t i = 0; i < body.size(); i += 64) {
        text += body.substr(i, 64) + "\n";
    }
    return text + "-----END " + label + "-----\n";
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ---- Published vectors --------------------------------------------------------------------------------------

struct VectorCase {
    const char* path;
    uint32_t type;
    const char* password;
    uint32_t cid;
    const char* openssl;  // command that prints the same key as plain traditional PEM
};

const VectorCase kVectorCases[] = {
    {"Traditional_OpenSSL_Serialization/testrsa.pem", PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, CID_RSA, "rsa"},
    {"Traditional_OpenSSL_Serialization/testrsa-encrypted.pem", PEM_OBJTYPE_RSA_PRIVATE_KEY, "password", CID_RSA,
     "rsa"},
    {"Traditional_OpenSSL_Serialization/key1.pem", PEM_OBJTYPE_RSA_PRIVATE_KEY, "123456", CID_RSA, "rsa"},
    {"Traditional_OpenSSL_Serialization/key2.pem", PEM_OBJTYPE_RSA_PRIVATE_KEY, "a123456", CID_RSA, "rsa"},
    {"Traditional_OpenSSL_Serialization/dsa.1024.pem", PEM_OBJTYPE_DSA_PRIVATE_KEY, nullptr, CID_DSA, "dsa"},
    {"Traditional_OpenSSL_Serialization/dsa.2048.pem", PEM_OBJTYPE_DSA_PRIVATE_KEY, nullptr, CID_DSA, "dsa"},
    {"Traditional_OpenSSL_Serialization/dsa.3072.pem", PEM_OBJTYPE_DSA_PRIVATE_KEY, nullptr, CID_DSA, "dsa"},
    {"PEM_Serialization/rsa_private_key.pem", PEM_OBJTYPE_RSA_PRIVATE_KEY, "123456", CID_RSA, "rsa"},
    {"PEM_Serialization/dsa_private_key.pem", PEM_OBJTYPE_DSA_PRIVATE_KEY, "123456", CID_DSA, "dsa"},
    {"PEM_Serialization/dsa_4096.pem", PEM_OBJTYPE_DSA_PRIVATE_KEY, nullptr, CID_DSA, "dsa"},
    {"PEM_Serialization/ec_private_key.pem", PEM_OBJTYPE_EC_PRIVATE_KEY, nullptr, CID_ECKEY, "ec"},
    {"PEM_Serialization/ec_private_key_encrypted.pem", PEM_OBJTYPE_EC_PRIVATE_KEY, "123456", CID_ECKEY, "ec"},
};

TEST_F(Pem, PublishedKeysDecodeAndReencodeAsOpensslWritesThem) {
    for (const auto& c : kVectorCases) {
        SCOPED_TRACE(c.path);
        std::string path = kVectors + c.path;
        std::string text = readFile(path);
        ASSERT_FALSE(text.empty()) << "python3-cryptography-vectors is installed by scripts/install-deps";
        uint32_t pwLength = c.password != nullptr ? static_cast<uint32_t>(std::strlen(c.password)) : 0;
        Obj key(PEM_decode(text.c_str(), c.type, c.password, pwLength), c.type);
        ASSERT_NE(key.obj, nullptr) << allLines();
        EXPECT_EQ(key.key()->ulAlgId, c.cid);
        OwnedText ours(PEM_encode(key.obj, c.type, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
        ASSERT_NE(ours.text, nullptr);
        std::string args = std::string(c.openssl) + " -in '" + path + "' -out plain.pem";
        if (c.password != nullptr) {
            args += " -passin pass:" + std::string(c.password);
        }
        if (std::string(c.openssl) == "rsa") {
            args += " -traditional";
        }
        ASSERT_TRUE(openssl(args));
        EXPECT_EQ(ours.str(), file("plain.pem"));
    }
}

TEST_F(Pem, EncryptedVectorsNeedTheirPassword) {
    std::string text = readFile(kVectors + "PEM_Serialization/ec_private_key_encrypted.pem");
    ASSERT_FALSE(text.empty());
    // No password: no object and nothing recorded.
    EXPECT_EQ(PEM_decode(text.c_str(), PEM_OBJTYPE_EC_PRIVATE_KEY, nullptr, 0), nullptr);
    EXPECT_TRUE(g_lines.empty()) << allLines();
    // A wrong password fails in the padding check, reported with the cipher's code, or gives bytes that do
    // not decode.
    EXPECT_EQ(PEM_decode(text.c_str(), PEM_OBJTYPE_EC_PRIVATE_KEY, "654321", 6), nullptr);
    EXPECT_TRUE(logged("Invalid padding in data") || logged("Decode failed")) << allLines();
}

// ---- Keys made by openssl at test time, and ours opened by openssl ------------------------------------------

struct MadeCase {
    const char* name;
    const char* make;  // writes key.pem
    uint32_t type;
    const char* tool;
};

const MadeCase kMadeCases[] = {
    {"rsa aes256", "genrsa -traditional -aes256 -passout pass:s3cret -out key.pem 2048", PEM_OBJTYPE_RSA_PRIVATE_KEY,
     "rsa"},
    {"rsa des3", "genrsa -traditional -des3 -passout pass:s3cret -out key.pem 1024", PEM_OBJTYPE_RSA_PRIVATE_KEY,
     "rsa"},
    {"ec aes128",
     "ecparam -name prime256v1 -genkey -noout -out plain.key && openssl ec -in plain.key -aes128 "
     "-passout pass:s3cret -out key.pem",
     PEM_OBJTYPE_EC_PRIVATE_KEY, "ec"},
    {"dsa des3",
     "dsaparam -genkey -noout -out plain.key 1024 && openssl dsa -in plain.key -des3 "
     "-passout pass:s3cret -out key.pem",
     PEM_OBJTYPE_DSA_PRIVATE_KEY, "dsa"},
};

TEST_F(Pem, OpensslEncryptedKeysOpenAndOursOpenInOpenssl) {
    struct Cipher {
        uint32_t cid;
        const char* name;
    } ciphers[] = {
        {CID_AES256_CBC, "AES-256-CBC"}, {CID_DES_EDE3_CBC, "DES-EDE3-CBC"}, {CID_AES128_CBC, "AES-128-CBC"}};
    for (const auto& c : kMadeCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openssl(c.make));
        std::string made = file("key.pem");
        ASSERT_NE(made.find("DEK-Info:"), std::string::npos);
        Obj key(PEM_decode(made.c_str(), c.type, "s3cret", 6), c.type);
        ASSERT_NE(key.obj, nullptr) << allLines();
        ASSERT_TRUE(openssl(std::string(c.tool) + " -in key.pem -passin pass:s3cret -out plain.pem" +
                            (std::string(c.tool) == "rsa" ? " -traditional" : "")));
        OwnedText plain(PEM_encode(key.obj, c.type, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
        EXPECT_EQ(plain.str(), file("plain.pem"));
        for (const auto& cipher : ciphers) {
            SCOPED_TRACE(cipher.name);
            OwnedText ours(PEM_encode(key.obj, c.type, PEM_PROCTYPE_ENCRYPTED, cipher.cid, "another pass", 12));
            ASSERT_NE(ours.text, nullptr) << allLines();
            ASSERT_TRUE(writeFile(dir_.file("ours.pem"), ours.str()));
            ASSERT_TRUE(openssl(std::string(c.tool) + " -in ours.pem -passin 'pass:another pass' -out back.pem" +
                                (std::string(c.tool) == "rsa" ? " -traditional" : "")));
            EXPECT_EQ(file("back.pem"), plain.str());
            Obj again(PEM_decode(ours.text, c.type, "another pass", 12), c.type);
            ASSERT_NE(again.obj, nullptr);
            OwnedText againPlain(PEM_encode(again.obj, c.type, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
            EXPECT_EQ(againPlain.str(), plain.str());
        }
    }
}

TEST_F(Pem, EncryptedLayoutIsTheTraditionalOne) {
    ASSERT_TRUE(openssl("genrsa -traditional -out key.pem 1024"));
    Obj key(PEM_decode(file("key.pem").c_str(), PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, 0), PEM_OBJTYPE_RSA_PRIVATE_KEY);
    ASSERT_NE(key.obj, nullptr);
    OwnedText text(PEM_encode(key.obj, PEM_OBJTYPE_RSA_PRIVATE_KEY, PEM_PROCTYPE_ENCRYPTED, CID_AES256_CBC, "pw", 2));
    ASSERT_NE(text.text, nullptr);
    std::string s = text.str();
    const std::string head = "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC,";
    ASSERT_EQ(s.compare(0, head.size(), head), 0) << s;
    std::string iv = s.substr(head.size(), 32);
    EXPECT_EQ(iv.find_first_not_of("0123456789ABCDEF"), std::string::npos) << iv;
    EXPECT_EQ(s.substr(head.size() + 32, 2), "\n\n");
    EXPECT_EQ(s.substr(s.size() - 30), "-----END RSA PRIVATE KEY-----\n");
    // Two encryptions draw different IVs.
    OwnedText second(PEM_encode(key.obj, PEM_OBJTYPE_RSA_PRIVATE_KEY, PEM_PROCTYPE_ENCRYPTED, CID_AES256_CBC, "pw", 2));
    EXPECT_NE(second.str().substr(head.size(), 32), iv);
    // Decoding without a password: no object, nothing recorded.
    g_lines.clear();
    EXPECT_EQ(PEM_decode(text.text, PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, 0), nullptr);
    EXPECT_TRUE(g_lines.empty()) << allLines();
}

// A 48-byte RSAPrivateKey (a 20-byte modulus, one-byte numbers): exactly one Base64 line of 64 characters.
const char kTinyRsa[] =
    "30 2E 02 01 00 02 14 4F 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 10 20 30 41 02 01 03 02 01 07 02 01 05"
    " 02 01 0B 02 01 02 02 01 04 02 01 06";

TEST_F(Pem, PlainLinesAreSixtyFourCharacters) {
    std::vector<uint8_t> der = movra_test::hex(kTinyRsa);
    ASSERT_EQ(der.size(), 48U);
    uint32_t used = 0;
    Obj key(SEC_decodePrivKey(CID_RSA, der.data(), 48, &used), PEM_OBJTYPE_RSA_PRIVATE_KEY);
    ASSERT_NE(key.obj, nullptr);
    OwnedText text(PEM_encode(key.obj, PEM_OBJTYPE_RSA_PRIVATE_KEY, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
    EXPECT_EQ(text.str(), armour("RSA PRIVATE KEY", der));
    std::string s = text.str();
    size_t first = s.find('\n') + 1;
    EXPECT_EQ(s.find('\n', first) - first, 64U);

    // Longer texts: every line but the last body line holds 64 characters.
    ASSERT_TRUE(openssl("genrsa -traditional -out key.pem 2048"));
    Obj big(PEM_decode(file("key.pem").c_str(), PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, 0), PEM_OBJTYPE_RSA_PRIVATE_KEY);
    ASSERT_NE(big.obj, nullptr);
    OwnedText bigText(PEM_encode(big.obj, PEM_OBJTYPE_RSA_PRIVATE_KEY, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
    EXPECT_EQ(bigText.str(), file("key.pem"));
}

TEST_F(Pem, PublicKeyInfoRow) {
    ASSERT_TRUE(
        openssl("ecparam -name secp384r1 -genkey -noout -out key.pem && openssl ec -in key.pem -pubout "
                "-outform DER -out pub.der"));
    std::string der = file("pub.der");
    std::string text = armour("X509-SUBJECT-PUBLICKEY", bytesOf(der));
    Obj info(PEM_decode(text.c_str(), PEM_OBJTYPE_SUBJECT_PUBLICKEY, nullptr, 0), PEM_OBJTYPE_SUBJECT_PUBLICKEY);
    ASSERT_NE(info.obj, nullptr) << allLines();
    OwnedText back(PEM_encode(info.obj, PEM_OBJTYPE_SUBJECT_PUBLICKEY, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
    EXPECT_EQ(back.str(), text);
    // openssl's own label is another one.
    EXPECT_EQ(PEM_decode(armour("PUBLIC KEY", bytesOf(der)).c_str(), PEM_OBJTYPE_SUBJECT_PUBLICKEY, nullptr, 0),
              nullptr);
    EXPECT_TRUE(logged("Invalid object type"));
}

TEST_F(Pem, Pkcs8KeysPlainAndEncrypted) {
    struct Case {
        const char* name;
        const char* make;  // key.pem (PKCS#8) from openssl
    } cases[] = {
        {"rsa", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out key.pem"},
        {"ec", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out key.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openssl(c.make));
        const std::string plain = file("key.pem");
        Obj info(PEM_decode(plain.c_str(), PEM_OBJTYPE_PRIVATE_KEY, nullptr, 0), PEM_OBJTYPE_PRIVATE_KEY);
        ASSERT_NE(info.obj, nullptr) << allLines();
        OwnedText back(PEM_encode(info.obj, PEM_OBJTYPE_PRIVATE_KEY, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
        EXPECT_EQ(back.str(), plain);

        ASSERT_TRUE(openssl("pkcs8 -topk8 -in key.pem -v2 aes-256-cbc -passout pass:s3cret -out enc.pem"));
        const std::string encrypted = file("enc.pem");
        Obj sealed(PEM_decode(encrypted.c_str(), PEM_OBJTYPE_ENCRYPTED_PRIVATE_KEY, nullptr, 0),
                   PEM_OBJTYPE_ENCRYPTED_PRIVATE_KEY);
        ASSERT_NE(sealed.obj, nullptr) << allLines();
        OwnedText sealedBack(
            PEM_encode(sealed.obj, PEM_OBJTYPE_ENCRYPTED_PRIVATE_KEY, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
        EXPECT_EQ(sealedBack.str(), encrypted);
        PKCS8_PRIVKEY_S* opened = nullptr;
        ASSERT_EQ(PKCS8_decryptPrivKey(static_cast<PKCS8_ENCRYPTED_PRIVKEY_S*>(sealed.obj),
                                       reinterpret_cast<const uint8_t*>("s3cret"), 6, &opened),
                  0U);
        Obj openedObj(opened, PEM_OBJTYPE_PRIVATE_KEY);
        OwnedText openedText(PEM_encode(opened, PEM_OBJTYPE_PRIVATE_KEY, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
        EXPECT_EQ(openedText.str(), plain);

        // A PKCS#8 text under our traditional encryption opens in openssl.
        OwnedText locked(
            PEM_encode(info.obj, PEM_OBJTYPE_PRIVATE_KEY, PEM_PROCTYPE_ENCRYPTED, CID_AES256_CBC, "pw", 2));
        ASSERT_NE(locked.text, nullptr);
        Obj again(PEM_decode(locked.text, PEM_OBJTYPE_PRIVATE_KEY, "pw", 2), PEM_OBJTYPE_PRIVATE_KEY);
        ASSERT_NE(again.obj, nullptr);
        OwnedText againText(PEM_encode(again.obj, PEM_OBJTYPE_PRIVATE_KEY, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
        EXPECT_EQ(againText.str(), plain);
        // An encrypted PKCS#8 block is not a plain one.
        EXPECT_EQ(Check_PEMobjtype(encrypted.c_str()), static_cast<uint32_t>(PEM_OBJTYPE_ENCRYPTED_PRIVATE_KEY));
        g_lines.clear();
        EXPECT_EQ(PEM_decode(encrypted.c_str(), PEM_OBJTYPE_PRIVATE_KEY, nullptr, 0), nullptr);
        EXPECT_TRUE(logged("Invalid object type"));
    }
}

TEST_F(Pem, CertificateListsKeepTheirOrder) {
    ASSERT_TRUE(
        openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout a.key -subj /CN=a "
                "-days 3 -out a.pem && openssl req -x509 -newkey rsa:1024 -nodes -keyout b.key -subj /CN=b "
                "-days 3 -out b.pem && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes "
                "-keyout c.key -subj /CN=c -days 3 -out c.pem"));
    const std::string a = file("a.pem"), b = file("b.pem"), c = file("c.pem");
    const std::string all = "leading text\n" + a + b + "between\n" + c;
    SEC_List_S* list = pem_decodeCertList(all.c_str());
    ASSERT_NE(list, nullptr) << allLines();
    ASSERT_EQ(list->count, 3);
    std::vector<std::string> texts;
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(list); node != nullptr; node = SEC_LIST_getNextNode(list, node)) {
        OwnedText one(PEM_encode(SEC_LIST_getData(node), PEM_OBJTYPE_CERTIFICATE, PEM_PROCTYPE_PLAIN, 0, nullptr, 0));
        texts.push_back(one.str());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{a, b, c}));
    OwnedText joined(pem_encodeCertList(list));
    EXPECT_EQ(joined.str(), a + b + c);
    SEC_LIST_deleteAll(list, [](void* cert) { PEM_freeObject(cert, PEM_OBJTYPE_CERTIFICATE); });
    tamsec_free(list);

    // One damaged block loses the whole list; a text without certificates gives none.
    std::string damaged = a + b + c;
    damaged[a.size() + b.size() / 2] = '*';
    EXPECT_EQ(pem_decodeCertList(damaged.c_str()), nullptr);
    EXPECT_EQ(pem_decodeCertList("no certificates"), nullptr);
    // A BEGIN line without its END line ends the list there.
    std::string cut = a + c.substr(0, c.size() / 2);
    SEC_List_S* first = pem_decodeCertList(cut.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 1);
    SEC_LIST_deleteAll(first, [](void* cert) { PEM_freeObject(cert, PEM_OBJTYPE_CERTIFICATE); });
    tamsec_free(first);
    // The buffer form takes bytes without a terminator.
    SEC_List_S* fromBuffer = pem_decodeCertList_withLen(b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_NE(fromBuffer, nullptr);
    EXPECT_EQ(fromBuffer->count, 1);
    SEC_LIST_deleteAll(fromBuffer, [](void* cert) { PEM_freeObject(cert, PEM_OBJTYPE_CERTIFICATE); });
    tamsec_free(fromBuffer);
}

// ---- Armour and header rules --------------------------------------------------------------------------------

class PemText : public Pem {
protected:
    void SetUp() override {
        Pem::SetUp();
        der_ = movra_test::hex(kTinyRsa);
        plain_ = armour("RSA PRIVATE KEY", der_);
        uint32_t used = 0;
        key_ = SEC_decodePrivKey(CID_RSA, der_.data(), static_cast<uint32_t>(der_.size()), &used);
        ASSERT_NE(key_, nullptr);
    }
    void TearDown() override {
        CRYPT_PKEY_free(key_);
        Pem::TearDown();
    }
    // Decodes text as kind 9; true when a key came out.
    bool decodes(const std::string& text, const char* password = nullptr) {
        g_lines.clear();
        uint32_t length = password != nullptr ? static_cast<uint32_t>(std::strlen(password)) : 0;
        Obj key(PEM_decode(text.c_str(), PEM_OBJTYPE_RSA_PRIVATE_KEY, password, length), PEM_OBJTYPE_RSA_PRIVATE_KEY);
        return key.obj != nullptr;
    }
    std::string body() const {
        return plain_.substr(plain_.find('\n') + 1, plain_.find("-----END") - plain_.find('\n') - 1);
    }

    std::vector<uint8_t> der_;
    std::string plain_;
    SEC_PKEY_S* key_ = nullptr;  // the key of der_
};

TEST_F(PemText, FormatRefusalsCarryTheirCodes) {
    struct Case {
        const char* name;
        std::string text;
        const char* logged;  // null: nothing may be recorded
        bool ok;
    };
    const std::string b = body();
    const Case cases[] = {
        {"plain", plain_, nullptr, true},
        {"MIC-ONLY without blank",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type:4,MIC-ONLY\n\n" + b + "-----END RSA PRIVATE KEY-----\n", nullptr,
         true},
        {"MIC-ONLY with Content-Domain",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,MIC-ONLY\n"
         "Content-Domain:RFC822\n\n" +
             b + "-----END RSA PRIVATE KEY-----\n",
         nullptr, true},
        {"Proc-Type 3",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 3,MIC-ONLY\n\n" + b + "-----END RSA PRIVATE KEY-----\n",
         "Invalid PEM Format", false},
        {"Proc-Type word",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,MIC-CLEAR\n\n" + b + "-----END RSA PRIVATE KEY-----\n",
         "Invalid PEM Format", false},
        {"no dashes after label", "-----BEGIN RSA PRIVATE KEY----\n" + b + "-----END RSA PRIVATE KEY-----\n",
         "Invalid PEM Format", false},
        {"other kind first", "-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----\n" + plain_,
         "Invalid object type", false},
        {"no END line", "-----BEGIN RSA PRIVATE KEY-----\n" + b, "Invalid PEM Format", false},
        {"wrong END label", "-----BEGIN RSA PRIVATE KEY-----\n" + b + "-----END EC PRIVATE KEY-----\n",
         "Invalid PEM Format", false},
        {"END with blanks", "-----BEGIN RSA PRIVATE KEY-----\n" + b + "-----END   RSA PRIVATE KEY-----\n", nullptr,
         true},
        {"broken Base64",
         "-----BEGIN RSA PRIVATE KEY-----\nMC4CAQACFE8RIjNEVWZ3iJmqu8zd7v8QIDBBAgEDA\n"
         "-----END RSA PRIVATE KEY-----\n",
         "Invalid Base64", false},
        {"empty body", "-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----\n", "Invalid PEM Format", false},
        {"DER that does not decode", armour("RSA PRIVATE KEY", {0x30, 0x03, 0x02, 0x01, 0x05}), "Decode failed", false},
        {"no BEGIN line", "just text", nullptr, false},
        {"USER label", "-----BEGIN USER RSA PRIVATE KEY-----\n" + b + "-----END USER RSA PRIVATE KEY-----\n", nullptr,
         true},
        {"USER label, plain END", "-----BEGIN USER RSA PRIVATE KEY-----\n" + b + "-----END RSA PRIVATE KEY-----\n",
         nullptr, true},
        {"CR LF lines",
         "-----BEGIN RSA PRIVATE KEY-----\r\n" + b.substr(0, 64) + "\r\n" + b.substr(65) +
             "-----END RSA PRIVATE KEY-----\r\n",
         nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodes(c.text), c.ok) << allLines();
        if (c.logged == nullptr) {
            EXPECT_TRUE(g_lines.empty()) << allLines();
        } else {
            EXPECT_TRUE(logged(c.logged)) << allLines();
        }
    }
}

TEST_F(PemText, LeadingAndTrailingLineBreaksInTheDerAreDropped) {
    std::vector<uint8_t> padded = {'\r', '\n', '\n'};
    padded.insert(padded.end(), der_.begin(), der_.end());
    for (int i = 0; i < 3; ++i) {
        padded.push_back('\r');
        padded.push_back('\n');
    }
    EXPECT_TRUE(decodes(armour("RSA PRIVATE KEY", padded))) << allLines();
    // A DER that itself ends in CR LF bytes is read on the second try, with only the leading bytes dropped.
    std::vector<uint8_t> withCrLf = movra_test::hex(
        "30 30 02 01 00 02 14 4F 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 10 20 30 41 02 01 03 02 01 07 02 01 05"
        " 02 01 0B 02 01 02 02 01 04 02 03 06 0D 0A");
    EXPECT_TRUE(decodes(armour("RSA PRIVATE KEY", withCrLf))) << allLines();
}

TEST_F(PemText, DekInfoRules) {
    // Our own encrypted text, then its DEK-Info line altered.
    OwnedText text(PEM_encode(key_, PEM_OBJTYPE_RSA_PRIVATE_KEY, PEM_PROCTYPE_ENCRYPTED, CID_AES128_CBC, "pw", 2));
    ASSERT_NE(text.text, nullptr);
    const std::string good = text.str();
    size_t ivAt = good.find("AES-128-CBC,") + 12;
    std::string iv = good.substr(ivAt, 32);
    auto withIv = [&](const std::string& newIv) { return good.substr(0, ivAt) + newIv + good.substr(ivAt + 32); };
    auto withName = [&](const std::string& name) {
        return good.substr(0, good.find("DEK-Info:")) + "DEK-Info: " + name + "," + good.substr(ivAt);
    };
    std::string lower = iv;
    for (char& ch : lower) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    struct Case {
        const char* name;
        std::string text;
        const char* logged;
        bool ok;
    };
    const Case cases[] = {
        {"as written", good, nullptr, true},
        {"lower-case IV", withIv(lower), nullptr, true},
        {"IV with CR", withIv(iv + "\r"), nullptr, true},
        {"odd digit count", withIv(iv.substr(0, 31)), nullptr, false},
        {"short IV", withIv(iv.substr(0, 16)), nullptr, false},
        {"non-hex digit", withIv(iv.substr(0, 31) + "G"), nullptr, false},
        {"unknown cipher", withName("AES-256-XYZ"), "Invalid PEM Format", false},
        {"lower-case cipher name", withName("aes-128-cbc"), "Invalid PEM Format", false},
        {"digest as cipher", withName(SEC_getShortOIDName(CID_MD5)), "Invalid algorithm identifier", false},
        {"no DEK-Info",
         "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n\nAAAA\n"
         "-----END RSA PRIVATE KEY-----\n",
         "Invalid PEM Format", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodes(c.text, "pw"), c.ok) << allLines() << c.text;
        if (c.logged == nullptr) {
            EXPECT_TRUE(g_lines.empty()) << allLines();
        } else {
            EXPECT_TRUE(logged(c.logged)) << allLines();
        }
    }
    // Password length limits on decoding: no object, nothing recorded.
    std::string longPassword(65536, 'p');
    EXPECT_FALSE(decodes(good, longPassword.c_str()));
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(PemText, EncodeRefusals) {
    struct Case {
        const char* name;
        uint32_t type, proc, cipher;
        const char* password;
        uint32_t pwLength;
        const char* logged;
    };
    std::string longPassword(65536, 'p');
    const Case cases[] = {
        {"type 12", 12, 1, 0, nullptr, 0, "Invalid object type"},
        {"MIC-CLEAR", PEM_OBJTYPE_RSA_PRIVATE_KEY, 0, 0, nullptr, 0, "Invalid pem process type"},
        {"process type 3", PEM_OBJTYPE_RSA_PRIVATE_KEY, 3, 0, nullptr, 0, "Invalid pem process type"},
        {"no password", PEM_OBJTYPE_RSA_PRIVATE_KEY, 2, CID_AES256_CBC, nullptr, 0, "Invalid argument"},
        {"empty password", PEM_OBJTYPE_RSA_PRIVATE_KEY, 2, CID_AES256_CBC, "x", 0, "Invalid argument"},
        {"password too long", PEM_OBJTYPE_RSA_PRIVATE_KEY, 2, CID_AES256_CBC, longPassword.c_str(), 65536,
         "Invalid argument"},
        {"digest as cipher", PEM_OBJTYPE_RSA_PRIVATE_KEY, 2, CID_MD5, "pw", 2, "Invalid algorithm identifier"},
        {"RSA key as EC key", PEM_OBJTYPE_EC_PRIVATE_KEY, 1, 0, nullptr, 0, "Invalid Base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        EXPECT_EQ(PEM_encode(key_, c.type, c.proc, c.cipher, c.password, c.pwLength), nullptr);
        EXPECT_TRUE(logged(c.logged)) << allLines();
    }
    g_lines.clear();
    EXPECT_EQ(PEM_encode(nullptr, PEM_OBJTYPE_RSA_PRIVATE_KEY, 1, 0, nullptr, 0), nullptr);
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(PemText, UnknownKindsAreRefused) {
    g_lines.clear();
    EXPECT_EQ(PEM_decode(plain_.c_str(), 12, nullptr, 0), nullptr);
    EXPECT_TRUE(logged("Invalid object type"));
    EXPECT_EQ(pem_encodeCertList(nullptr), nullptr);
}

TEST_F(PemText, RecognisesKindsByLabelPrefix) {
    struct Case {
        const char* text;
        uint32_t type;
        bool reported;
    } cases[] = {
        {"-----BEGIN CERTIFICATE REQUEST-----", PEM_OBJTYPE_CERTIFICATE, false},
        {"-----BEGIN CERTIFICATE-----", PEM_OBJTYPE_CERTIFICATE, false},
        {"-----BEGIN X509 CRL-----", PEM_OBJTYPE_X509_CRL, false},
        {"-----BEGIN OCSP RESEPONSE-----", PEM_OBJTYPE_OCSP_RESPONSE, false},
        {"-----BEGIN OCSP RESPONSE-----", PEM_OBJTYPE_UNKNOWN, true},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----", PEM_OBJTYPE_ENCRYPTED_PRIVATE_KEY, false},
        {"-----BEGIN PRIVATE KEY-----", PEM_OBJTYPE_PRIVATE_KEY, false},
        {"-----BEGIN RSA PRIVATE KEY-----", PEM_OBJTYPE_RSA_PRIVATE_KEY, false},
        {"-----BEGIN USER RSA PRIVATE KEY-----", PEM_OBJTYPE_RSA_PRIVATE_KEY, false},
        {"-----BEGIN EC PRIVATE KEY-----", PEM_OBJTYPE_EC_PRIVATE_KEY, false},
        {"-----BEGIN PUBLIC KEY-----", PEM_OBJTYPE_UNKNOWN, true},
        {"no armour", PEM_OBJTYPE_UNKNOWN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_lines.clear();
        EXPECT_EQ(Check_PEMobjtype(c.text), c.type);
        EXPECT_EQ(logged("Invalid object type"), c.reported);
    }
    g_lines.clear();
    EXPECT_EQ(Check_PEMobjtype(nullptr), static_cast<uint32_t>(PEM_OBJTYPE_UNKNOWN));
    EXPECT_TRUE(logged("Invalid object type"));

    const char* position = nullptr;
    std::string text = "junk\n" + plain_;
    EXPECT_EQ(PEM_findObjectPos(text.c_str(), &position, PEM_OBJTYPE_RSA_PRIVATE_KEY), 1);
    EXPECT_EQ(position, text.c_str() + 5);
    EXPECT_EQ(PEM_findObjectPos(text.c_str(), &position, PEM_OBJTYPE_EC_PRIVATE_KEY), 0);
    EXPECT_EQ(PEM_findObjectPos(text.c_str(), nullptr, PEM_OBJTYPE_RSA_PRIVATE_KEY), 0);
    EXPECT_EQ(PEM_findObjectPos(text.c_str(), &position, 12), 0);
}

TEST_F(PemText, LengthCheckedDecodingAndItsLimit) {
    ASSERT_EQ(TAMSEC_getPemMaxSize(), 262144U);
    {
        // Not NUL-terminated: decoded from a copy.
        Obj key(pem_decodeWithLen(plain_.data(), static_cast<uint32_t>(plain_.size()), PEM_OBJTYPE_RSA_PRIVATE_KEY,
                                  nullptr, 0),
                PEM_OBJTYPE_RSA_PRIVATE_KEY);
        EXPECT_NE(key.obj, nullptr);
        Obj withNul(pem_decodeWithLen(plain_.c_str(), static_cast<uint32_t>(plain_.size() + 1),
                                      PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, 0),
                    PEM_OBJTYPE_RSA_PRIVATE_KEY);
        EXPECT_NE(withNul.obj, nullptr);
    }
    std::string big = plain_ + std::string(262145 - plain_.size(), '\n');
    g_lines.clear();
    EXPECT_EQ(pem_decodeWithLen(big.data(), 262145, PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, 0), nullptr);
    EXPECT_TRUE(
        logged("pem_decodeWithLen : Input PEM buffer size (0x40001) is more than 256K or value set by "
               "TAMSEC_setPemMaxSize function : 0x40000"))
        << allLines();
    EXPECT_EQ(pem_decodeCertList_withLen(big.data(), 262145), nullptr);
    EXPECT_TRUE(logged("pem_decodeCertList_withLen : Input PEM buffer size"));
    EXPECT_EQ(pem_decodeWithLen(big.data(), 0, PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, 0), nullptr);

    EXPECT_EQ(TAMSEC_setPemMaxSize(300000), 0U);
    EXPECT_EQ(TAMSEC_getPemMaxSize(), 300000U);
    {
        Obj key(pem_decodeWithLen(big.data(), 262145, PEM_OBJTYPE_RSA_PRIVATE_KEY, nullptr, 0),
                PEM_OBJTYPE_RSA_PRIVATE_KEY);
        EXPECT_NE(key.obj, nullptr) << allLines();
    }
    g_lines.clear();
    EXPECT_EQ(TAMSEC_setPemMaxSize(524288001), 0xFFFFFFFFU);
    EXPECT_TRUE(logged("TAMSEC_setPemMaxSize : Maximum size input for PEM buffer is 0x493e0, limit is 0x1f400000"));
    EXPECT_EQ(TAMSEC_getPemMaxSize(), 300000U);
    EXPECT_EQ(TAMSEC_setPemMaxSize(524288000), 0U);
    EXPECT_EQ(TAMSEC_setPemMaxSize(0), 0U);
    EXPECT_EQ(TAMSEC_getPemMaxSize(), 262144U);

    const char nul[] = {'a', '\0'};
    EXPECT_EQ(PEM_bufStrCheckAndAlloc(nul, 2), nul);
    const char* copy = PEM_bufStrCheckAndAlloc(nul, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, nul);
    EXPECT_STREQ(copy, "a");
    tamsec_free(const_cast<char*>(copy));
    EXPECT_EQ(PEM_bufStrCheckAndAlloc(nul, 0), nullptr);
}

TEST_F(PemText, StreamCipherWritesNoIvAndUsesThePasswordAlone) {
    OwnedText text(PEM_encode(key_, PEM_OBJTYPE_RSA_PRIVATE_KEY, PEM_PROCTYPE_ENCRYPTED, CID_RC4, "pw", 2));
    if (text.text == nullptr) {
        GTEST_SKIP() << "the crypto library offers no padded RC4: " << allLines();
    }
    EXPECT_NE(text.str().find("DEK-Info: RC4,\n\n"), std::string::npos) << text.str();
    EXPECT_TRUE(decodes(text.str(), "pw")) << allLines();
}

}  // namespace
