/*
 * Builds a folder of keys, certificates and a CRL by running openssl through the shell, and gives
 * tests decoded objects or raw DER from it. The first get() does the whole build in the
 * constructor; later reads go back to the finished files, so tests share the files but not the
 * decoded objects. The build order matters, because an issuer's key and certificate must exist
 * before issue() signs with them. Separate helpers rewrite a signed attribute of a PKCS#7 message
 * in memory and drain the error ring.
 */
#pragma once
// A small PKI made once per test program with the openssl command (CA, RA certificates with each key usage, a
// client with a self-signed certificate, spare key pairs), and helpers to read the thread's error ring.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cert_test_util.h"
#include "openssl_tool.h"
#include "sec_error.h"
#include "sec_scep.h"
#include "tamsec_osal.h"

namespace movra_test {

class ScepPki {
public:
    static ScepPki& get() {
        static ScepPki pki;
        return pki;
    }

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Certificate name.der (copy owned by the caller) and key name.key (traditional DER).
    Cert cert(const std::string& name) const {
        Bytes der = readFile(path(name + ".der"));
        uint32_t used = 0;
        return Cert(X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used));
    }
    Key key(const std::string& name) const {
        Bytes der = readFile(path(name + ".key.der"));
        return privateKeyFromDer(std::string(der.begin(), der.end()), CID_RSA);
    }
    // Takes the key out of the certificate, so the name needs a name.der; the bare key pairs req
    // and small have none.
    Key publicKey(const std::string& name) const {
        Cert c = cert(name);
        return Key(X509_extractPublicKey(c.get()));
    }
    Bytes der(const std::string& name) const { return readFile(path(name + ".der")); }
    std::string caDir() const { return dir_; }

    // Runs a shell command in the PKI folder; true when it succeeds.
    bool run(const std::string& command) const {
        // The parentheses make the redirection cover a whole && chain instead of its last command,
        // and the cd lets commands use bare file names.
        return std::system(("cd '" + dir_ + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
    }

private:
    ScepPki() {
        const char* base = std::getenv("VELKARO_TEST_TMP");
        dir_ = std::string(base != nullptr ? base : ::testing::TempDir().c_str()) + "/scep_pki_" +
               std::to_string(::getpid());
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
        const std::string ext = "ext.cnf";
        // The none section leaves the key usage extension out altogether, while neither has the
        // extension with nonRepudiation alone, so without digitalSignature and keyEncipherment.
        writeText(ext,
                  "[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                  "subjectKeyIdentifier=hash\n"
                  "[both]\nkeyUsage=digitalSignature,keyEncipherment\n"
                  "[sign]\nkeyUsage=digitalSignature\n"
                  "[enc]\nkeyUsage=keyEncipherment\n"
                  "[neither]\nkeyUsage=nonRepudiation\n"
                  "[none]\nsubjectKeyIdentifier=hash\n"
                  "[leaf]\nbasicConstraints=CA:FALSE\n");
        key("ca", 2048);
        // Once a step fails, ok_ stays false and the && skips the commands after it, so the folder
        // keeps the state of the first failure.
        ok_ = ok_ && run("openssl req -new -key ca.pem -subj '/CN=Scep Test CA/O=Velkaro' -out ca.csr");
        ok_ = ok_ && run("openssl x509 -req -in ca.csr -signkey ca.pem -days 3650 -sha256 -extfile ext.cnf "
                         "-extensions ca -out ca.crt");
        ok_ = ok_ && run("openssl x509 -in ca.crt -outform DER -out ca.der");
        for (const char* ra : {"both", "sign", "enc", "neither", "none"}) {
            issue(std::string("ra_") + ra, std::string("/CN=Scep RA ") + ra, ra, "ca");
        }
        key("client", 2048);
        ok_ = ok_ && run("openssl req -new -x509 -key client.pem -subj '/CN=Scep Client' -days 365 -sha256 "
                         "-out client.crt && openssl x509 -in client.crt -outform DER -out client.der");
        key("req", 2048);
        key("small", 512);
        issue("leaf", "/CN=Scep Leaf", "leaf", "ca");
        issue("nextca", "/CN=Scep Next CA", "ca", "ca");
        // A two-level hierarchy for long CA/RA answers: root, issuing CA, two RA certificates.
        key("root", 2048);
        ok_ = ok_ && run("openssl req -new -key root.pem -subj '/CN=Scep Root' -out root.csr && "
                         "openssl x509 -req -in root.csr -signkey root.pem -days 3650 -sha256 -extfile ext.cnf "
                         "-extensions ca -out root.crt && openssl x509 -in root.crt -outform DER -out root.der");
        issue("subca", "/CN=Scep Issuing CA", "ca", "root");
        issue("subra_sign", "/CN=Scep Sub RA sign", "sign", "subca");
        issue("subra_enc", "/CN=Scep Sub RA enc", "enc", "subca");
        // The CA's CRL, made by openssl ca.
        writeText("ca.cnf", "[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\ncrlnumber=crlnumber\n"
                            "default_md=sha256\ndefault_crl_days=30\n");
        // openssl ca needs the database file to be there; an empty one gives a CRL without revoked
        // entries.
        writeText("index.txt", "");
        writeText("crlnumber", "01\n");
        ok_ = ok_ && run("openssl ca -gencrl -config ca.cnf -keyfile ca.pem -cert ca.crt -out ca.crl.pem && "
                         "openssl crl -in ca.crl.pem -outform DER -out ca.crl");
        // A constructor cannot hold a fatal ASSERT, so a broken build is reported here as a
        // non-fatal failure and the test that asked for the PKI goes on.
        EXPECT_TRUE(ok_) << "test PKI in " << dir_;
    }

    void writeText(const std::string& name, const std::string& text) {
        writeFile(path(name), Bytes(text.begin(), text.end()));
    }
    void key(const std::string& name, int bits) {
        ok_ = ok_ && run("openssl genrsa -traditional -out " + name + ".pem " + std::to_string(bits) +
                         " && openssl rsa -in " + name + ".pem -traditional -outform DER -out " + name + ".key.der");
    }
    void issue(const std::string& name, const std::string& subject, const std::string& section,
               const std::string& issuer) {
        key(name, 2048);
        ok_ = ok_ && run("openssl req -new -key " + name + ".pem -subj '" + subject + "' -out " + name + ".csr");
        // The decimal counter is pasted after 0x and read as hex: the first certificate gets
        // 0x100, the eleventh would get 0x110. Different counters give different digits, so
        // serials stay unique under one issuer.
        ok_ = ok_ && run("openssl x509 -req -in " + name + ".csr -CA " + issuer + ".crt -CAkey " + issuer +
                         ".pem -set_serial 0x" + std::to_string(100 + serial_++) + " -days 365 -sha256 -extfile "
                         "ext.cnf -extensions " + section + " -out " + name + ".crt");
        ok_ = ok_ && run("openssl x509 -in " + name + ".crt -outform DER -out " + name + ".der");
    }

    std::string dir_;
    bool ok_ = true;
    int serial_ = 0;
};

// Replaces the first value of the attribute cid in the first signer info (the readers do not verify).
inline void setAttrText(PKCS7_MSG_S* message, uint32_t cid, const std::string& text) {
    SEC_List_S* signers = PKCS7_getSignerInfoList(message);
    SEC_List_S* attrs = PKCS7_getAuthAttrList(static_cast<PKCS7_SIGNER_INFO_S*>(signers->first->data));
    for (SEC_ListNode_S* node = attrs->first; node != nullptr; node = node->next) {
        auto* attribute = static_cast<SEC_ATTR_S*>(node->data);
        if (SEC_getCID(reinterpret_cast<const SEC_AsnOid_S*>(&attribute->type)) == cid) {
            auto* value = static_cast<SEC_AsnOcts_S*>(attribute->values->first->data);
            tamsec_free(value->pucData);
            void* bytes = nullptr;
            // The extra byte keeps the request above zero for an empty text; it is not counted in
            // uiLength. The buffer comes from the tamsec allocator like the one it replaces, which
            // was released with tamsec_free.
            ASSERT_EQ(tamsec_malloc(&bytes, text.size() + 1), 0);
            std::memcpy(bytes, text.data(), text.size());
            value->pucData = static_cast<uint8_t*>(bytes);
            value->uiLength = static_cast<uint32_t>(text.size());
            return;
        }
    }
    FAIL() << "no attribute " << cid;
}

// Every value on the calling thread's error ring, oldest first; the ring is left empty.
inline std::vector<uint32_t> ringValues() {
    std::vector<uint32_t> values;
    // Each call takes the newest value off the ring and 0 means empty. Inserting at the front
    // turns the order round: values raised as 1, 2, 3 come out as 3, 2, 1 and are returned as 1,
    // 2, 3.
    for (uint32_t value = TAMSEC_getlast_error(); value != 0; value = TAMSEC_getlast_error()) {
        values.insert(values.begin(), value);
    }
    return values;
}

// Packs the function number into the upper 16 bits and the code into the lower: 0x12 and 0x34 give
// 0x00120034. A code above 0xFFFF would spill into the function half.
inline uint32_t errValue(uint32_t function, uint32_t code) {
    return (function << 16) | code;
}

}  // namespace movra_test
