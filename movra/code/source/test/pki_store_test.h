/*
 * Supplies the shell script for a fixed certificate hierarchy and gives each test a fresh PKI
 * context to load it into. Certificates found in the store are turned back into file names by
 * fingerprint, so a test can compare the trusted-CA tree and the map with short strings. The
 * reference certificates behind that naming are loaded on demand into a per-test cache, apart from
 * the context's store. The invariant check collects the tree first and then matches the map
 * against it. Reading the error ring empties it, so a test reads it straight after the call it
 * checks.
 */
#pragma once
// The CA hierarchy the trust-store tests share, made by "openssl ca" with fixed dates in a temporary folder, and a
// suite base that reads its certificates, renders the trusted-CA tree and checks the store's invariants.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "openssl_files.h"
#include "sec_cid.h"
#include "sec_pki_check.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_store.h"
#include "testkit/tempdir.h"

namespace movra_test {

// r: root; i1, i2 below r; i11 below i1; l1 (i1), l2 (i2): leaves; r2: a second root named as r with another key;
// i3 below r2 without key identifiers; x, y: two CAs certifying each other (with key identifiers); a, b the same
// without key identifiers; rx: r's key certified by x0; i1c: i1's key under its name in other case and spacing;
// ku: a CA that may only sign data; nku: a CA without key usage; full: an authority key identifier with issuer and
// serial; v1: a version 1 certificate; cdp: a leaf with two relative and one full distribution point.
inline constexpr char kHierarchyScript[] = R"SCRIPT(
cat > ca.cnf <<'X'
[ca]
default_ca=own
[own]
dir=.
database=index.txt
new_certs_dir=.
serial=serial
crlnumber=crlnumber
default_crl_days=30
default_md=sha256
policy=any
unique_subject=no
preserve=yes
string_mask=default
[any]
commonName=supplied
[req]
distinguished_name=dn
string_mask=default
[dn]
[cax]
basicConstraints=critical,CA:true
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
[bare]
basicConstraints=critical,CA:true
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=none
authorityKeyIdentifier=none
[nocertsign]
basicConstraints=critical,CA:true
keyUsage=critical,digitalSignature
[nousage]
basicConstraints=critical,CA:true
[leaf]
basicConstraints=CA:false
keyUsage=digitalSignature
[akidfull]
basicConstraints=critical,CA:true
keyUsage=critical,keyCertSign,cRLSign
authorityKeyIdentifier=keyid,issuer:always
[cdpleaf]
basicConstraints=CA:false
crlDistributionPoints=dp1,dp2,dp3
[dp1]
relativename=rel1
CRLissuer=dirName:crlis
[rel1]
CN=Part One
[crlis]
CN=CRL Issuer
[dp2]
relativename=rel2
[rel2]
CN=Part Two
[dp3]
fullname=URI:http://a.test/c.crl,dirName:dpdir
[dpdir]
CN=Dir Point
[crlidp]
issuingDistributionPoint=critical,@idp
[idp]
fullname=URI:http://other.test/x.crl
X
touch index.txt && echo 1000 > serial
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out $1.key; }
der() { openssl x509 -in $1.pem -outform DER -out $1.der; }
sign() { openssl ca -batch -config ca.cnf $3 -in $1.csr -startdate 20200101000000Z -enddate 20400101000000Z \
  -extensions $2 -notext -out $1.pem && der $1; }
root() { key $1 && openssl req -new -key $1.key -subj "$2" -config ca.cnf -out $1.csr && sign $1 $3 "-selfsign -keyfile $1.key"; }
sub() { key $1 && openssl req -new -key $1.key -subj "$2" -config ca.cnf -out $1.csr && sign $1 $3 "-cert $4.pem -keyfile $4.key"; }
again() { cp $1.csr $2.csr && sign $2 $3 "-cert $4.pem -keyfile $4.key"; }
root r "/CN=Root CA" cax && sub i1 "/CN=Inter One" cax r && sub i2 "/CN=Inter Two" cax r &&
sub i11 "/CN=Inter One One" cax i1 && sub l1 "/CN=leaf one" leaf i1 && sub l2 "/CN=leaf two" leaf i2 &&
root r2 "/CN=Root CA" cax && sub i3 "/CN=Inter Three" bare r2 &&
root x0 "/CN=Cross X" cax && root y0 "/CN=Cross Y" cax && again x0 x cax y0 && again y0 y cax x0 &&
root a0 "/CN=Loop A" bare && root b0 "/CN=Loop B" bare && sub a "/CN=Loop A" bare b0 && again b0 b bare a0 &&
again r rx cax x0 &&
openssl ca -batch -config ca.cnf -cert r.pem -keyfile r.key -in i1.csr -subj "/CN=inter   ONE" \
  -startdate 20200101000000Z -enddate 20400101000000Z -extensions cax -notext -out i1c.pem && der i1c &&
sub ku "/CN=Sign Only" nocertsign r && sub nku "/CN=No Usage" nousage r && sub full "/CN=Full Akid" akidfull r &&
sub cdp "/CN=cdp leaf" cdpleaf i1 &&
openssl req -new -key l1.key -subj "/CN=CRL Issuer/CN=Part One" -config ca.cnf -out n1.csr &&
openssl req -new -key l1.key -subj "/CN=Inter One/CN=Part Two" -config ca.cnf -out n2.csr &&
sign n1 leaf "-cert i1.pem -keyfile i1.key" && sign n2 leaf "-cert i1.pem -keyfile i1.key" &&
openssl x509 -req -in i1.csr -signkey i1.key -days 9 -out v1.pem && der v1 &&
for c in r r2 i1 i2 x; do openssl x509 -in $c.pem -pubkey -noout | openssl pkey -pubin -outform DER |
  openssl dgst -sha1 -binary > $c.khash || exit 1; done &&
cat r.pem i1.pem > r_i1.pem && cat i2.pem l1.pem > i2_l1.pem && cat r.pem i2.pem > r_i2.pem &&
head -c 200 r.der > trunc.der && : > empty.pem &&
echo 1000 > crlnumber &&
crl() { openssl ca -gencrl -config ca.cnf -cert $1.pem -keyfile $1.key -crl_lastupdate 20200101000000Z \
  -crl_nextupdate $3 $4 -out $2.crl.pem && openssl crl -in $2.crl.pem -outform DER -out $2.crl; } &&
crl r r 20300101000000Z && crl i1 i1 20300101000000Z && crl i1 i1old 20210101000000Z &&
openssl ca -config ca.cnf -keyfile i1.key -cert i1.pem -revoke l1.pem -crl_reason keyCompromise && crl i1 i1rev 20300101000000Z &&
openssl ca -config ca.cnf -keyfile r.key -cert r.pem -revoke i2.pem && crl r rrev 20300101000000Z &&
crl i1 i1idp 20300101000000Z "-crlexts crlidp" &&
cp serial serial.keep && echo 0102030405060708090A0B0C0D0E0F101112131415 > serial && cp l2.csr long.csr &&
sign long leaf "-cert i1.pem -keyfile i1.key" && cp serial.keep serial
)SCRIPT";

// Every certificate the script makes, by file name.
inline const std::vector<std::string>& hierarchyNames() {
    // A name listed here needs a matching .der file, because label() loads the entries in this
    // order until one matches.
    static const std::vector<std::string> names = {"r",  "i1", "i2", "i11", "l1",  "l2",   "r2", "i3", "x",
                                                   "y",  "a",  "b",  "rx",  "i1c", "ku",   "nku", "full",
                                                   "cdp", "v1", "x0", "y0",  "n1",  "n2", "long"};
    return names;
}

class StoreSuite : public OpensslSuite<kHierarchyScript> {
protected:
    void SetUp() override {
        // The base suite goes first; the context is made once its set-up has returned. A failed
        // assertion in SetUp makes gtest skip the test body.
        OpensslSuite::SetUp();
        ctx_ = SEC_PKI_ctxNew();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        // The context and the cached reference certificates are released separately: the cache
        // belongs to the fixture, not to the store.
        SEC_PKI_ctxFree(ctx_);
        for (auto& [name, extnd] : extnds_) {
            SEC_PKI_X509_freeCertExtended(extnd);
        }
    }

    static std::string bytes(const std::string& name) { return file(name); }

    // The extended certificate of name.der (cache filled), kept for the test.
    SEC_PKI_X509_CERT_EXTND_S* extnd(const std::string& name) {
        // A failed load is cached too, as null, so it is reported once per test and not again at
        // each lookup. The returned pointer stays owned by the cache and must not be freed by the
        // caller.
        auto found = extnds_.find(name);
        if (found != extnds_.end()) {
            return found->second;
        }
        std::string der = bytes(name + ".der");
        SEC_PKI_X509_CERT_EXTND_S* loaded = SEC_PKI_loadCert(reinterpret_cast<const uint8_t*>(der.data()),
                                                             static_cast<uint32_t>(der.size()), SEC_PKI_FILETYPE_ASN1,
                                                             nullptr, 0);
        // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_NE(loaded, nullptr) << name;
        if (loaded != nullptr) {
            EXPECT_EQ(SEC_PKI_x509_cacheExtns(loaded), 0) << name;
        }
        extnds_[name] = loaded;
        return loaded;
    }
    // Borrowed from the cached extended certificate and valid until TearDown. The name must be one
    // that loads, as the result of extnd() is dereferenced directly.
    X509_CERT_S* cert(const std::string& name) { return extnd(name)->pstCert; }

    // The file name of a certificate, by its fingerprint.
    std::string label(X509_CERT_S* certificate) {
        // The fingerprint is copied into a string so that the library's buffer can be freed before
        // the search. It is SHA-1 because it is compared with aucCertHash, whose 20 bytes
        // checkInvariants also reads.
        uint32_t length = 0;
        uint8_t* hash = X509_genCertFingerPrint(certificate, CID_SHA1, &length);
        std::string key(reinterpret_cast<char*>(hash), length);
        tamsec_free(hash);
        for (const std::string& name : hierarchyNames()) {
            if (std::memcmp(extnd(name)->aucCertHash, key.data(), key.size()) == 0) {
                return name;
            }
        }
        // A certificate from outside the hierarchy shows up as "?" in the rendered text and makes
        // the comparison fail there, instead of stopping the test.
        return "?";
    }

    // The tree as text: each node's label followed by its children in braces, siblings by commas.
    std::string render(const SEC_PKI_TREE_NODE_S* node) {
        // The node passed in is not labelled, only what hangs below it. With r holding i1 and i2,
        // and i1 holding i11, the call on the store's root gives "r{i1{i11},i2}". A missing and an
        // empty child list look the same: no braces.
        std::string text;
        for (SEC_ListNode_S* at = node->pstChildList != nullptr ? node->pstChildList->first : nullptr; at != nullptr;
             at = at->next) {
            auto* child = static_cast<SEC_PKI_TREE_NODE_S*>(at->data);
            text += (text.empty() ? "" : ",") + label(child->pstExtndCert->pstCert);
            if (child->pstChildList != nullptr && child->pstChildList->count != 0) {
                text += "{" + render(child) + "}";
            }
        }
        return text;
    }
    // The store's root node stands above the top-level CAs and its certificate is not read, so a
    // store without CAs renders as the empty string.
    std::string shape() { return render(ctx_->pstStore->pstCAStore->pstRootNode); }

    // The labels of the map, in order.
    std::string mapOrder() {
        // Labels come from the certificate of the entry's tree node, not from the name the entry
        // holds; checkInvariants compares those two.
        std::string text;
        for (SEC_ListNode_S* at = ctx_->pstStore->pstCAStore->pstCAMap->first; at != nullptr; at = at->next) {
            auto* entry = static_cast<SEC_PKI_TREE_MAP_S*>(at->data);
            text += (text.empty() ? "" : ",") + label(entry->pstNode->pstExtndCert->pstCert);
        }
        return text;
    }

    // The invariants of the trusted CAs: one node and one entry per CA, parents that issued their children,
    // adjacent equal names, distinct fingerprints, every climb ending at the root.
    void checkInvariants() { checkInvariants(ctx_->pstStore->pstCAStore); }

public:
    // Static and public, so code outside the fixture can check a store it holds.
    static void checkInvariants(SEC_PKI_CA_STORE_S* store) {
        std::set<const SEC_PKI_TREE_NODE_S*> nodes;
        collect(store->pstRootNode, &nodes);
        // The root node is not in the set, so the sizes must match exactly. Together with the two
        // checks on each entry below (its node is in the tree, and no other entry has it) this
        // proves a one-to-one match between nodes and entries.
        ASSERT_EQ(nodes.size(), static_cast<size_t>(store->pstCAMap->count));
        std::set<const SEC_PKI_TREE_NODE_S*> mapped;
        std::set<std::string> fingerprints;
        std::vector<const SEC_NAME_S*> names;
        for (SEC_ListNode_S* at = store->pstCAMap->first; at != nullptr; at = at->next) {
            auto* entry = static_cast<SEC_PKI_TREE_MAP_S*>(at->data);
            EXPECT_TRUE(nodes.count(entry->pstNode) == 1) << "map entry without tree node";
            EXPECT_TRUE(mapped.insert(entry->pstNode).second) << "two entries for one node";
            // Compares addresses, not contents: the entry must point at the name inside the
            // certificate of its own node, so it depends on that certificate staying alive.
            EXPECT_EQ(entry->pstSubjectName, X509_getSubjectName(entry->pstNode->pstExtndCert->pstCert));
            const uint8_t* hash = entry->pstNode->pstExtndCert->aucCertHash;
            // Equal names are allowed, as with r and r2, but the same certificate may not be
            // stored twice.
            EXPECT_TRUE(fingerprints.insert(std::string(hash, hash + 20)).second) << "equal fingerprints";
            names.push_back(entry->pstSubjectName);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            // Starts at i + 2 because neighbours have nothing between them. For the order r2, i1,
            // r the pair i = 0, k = 2 has equal names, and j = 1 finds i1 in between and fails;
            // r2, r, i1 passes.
            for (size_t k = i + 2; k < names.size(); ++k) {
                if (X509_compareName(names[i], names[k]) == 0) {
                    for (size_t j = i + 1; j < k; ++j) {
                        EXPECT_EQ(X509_compareName(names[i], names[j]), 0U) << "equal names not adjacent";
                    }
                }
            }
        }
        for (const SEC_PKI_TREE_NODE_S* node : nodes) {
            const SEC_PKI_TREE_NODE_S* at = node;
            size_t steps = 0;
            // The step limit ends the climb when parent links form a loop. A proper chain of n
            // nodes needs at most n moves and the limit allows n + 1, so a loop leaves "at" on
            // some node other than the root and the check below fails. A null parent ends it the
            // same way.
            while (at != store->pstRootNode && at != nullptr && steps++ <= nodes.size()) {
                at = at->pstParent;
            }
            EXPECT_EQ(at, store->pstRootNode) << "a climb does not end at the root";
            // checkIssued takes the subject first and the issuer second, and 0 means issued.
            // Passing one certificate twice therefore asks whether it issued itself, and such a CA
            // must sit directly below the root node.
            if (SEC_PKI_X509_checkIssued(node->pstExtndCert, node->pstExtndCert) == 0) {
                EXPECT_EQ(node->pstParent, store->pstRootNode) << "a self-issued CA below another";
            }
            // Top-level CAs are left out because their parent is the root node and not an issuer.
            // A null parent has already been reported by the climb.
            if (node->pstParent != store->pstRootNode && node->pstParent != nullptr) {
                EXPECT_EQ(SEC_PKI_X509_checkIssued(node->pstExtndCert, node->pstParent->pstExtndCert), 0)
                    << "a node below a CA that did not issue it";
            }
        }
    }
    // Walks depth first and checks each child's back link against the node whose list holds it.
    static void collect(const SEC_PKI_TREE_NODE_S* node, std::set<const SEC_PKI_TREE_NODE_S*>* nodes) {
        for (SEC_ListNode_S* at = node->pstChildList != nullptr ? node->pstChildList->first : nullptr; at != nullptr;
             at = at->next) {
            auto* child = static_cast<const SEC_PKI_TREE_NODE_S*>(at->data);
            EXPECT_EQ(child->pstParent, node) << "parent link";
            // The insertion comes before the recursion, so a loop in the child lists ends here
            // instead of recursing without end. ASSERT leaves just this call; the callers carry on
            // with the nodes gathered so far.
            ASSERT_TRUE(nodes->insert(child).second) << "node reached twice";
            collect(child, nodes);
        }
    }

protected:

    // The thread's error ring, oldest first, emptied.
    static std::vector<uint32_t> ring() {
        // Each call takes the newest value off the ring and 0 means it is empty. Inserting at the
        // front turns newest first into oldest first, so the last element is the final error
        // pushed. A second call straight after returns an empty vector.
        std::vector<uint32_t> values;
        for (uint32_t value = SEC_PKI_getlast_error(); value != 0; value = SEC_PKI_getlast_error()) {
            values.insert(values.begin(), value);
        }
        return values;
    }
    // The code sits in the upper 16 bits and the reason in the lower 16: pair(42, 4007) is
    // 0x002A0FA7. A reason above 65535 would run into the code.
    static uint32_t pair(uint32_t code, uint32_t reason) { return (code << 16) | reason; }

    // The file type follows from ".der" in the name; any other name is read as PEM. The file need
    // not exist, which lets tests try a missing one.
    int32_t loadCa(const std::string& fileName, int32_t request = 1) {
        return SEC_PKI_ctxLoadTrustCACertificateFile(ctx_, path(fileName).c_str(),
                                                     fileName.find(".der") != std::string::npos ? SEC_PKI_FILETYPE_ASN1
                                                                                                : SEC_PKI_FILETYPE_PEM,
                                                     nullptr, 0, request);
    }

    static void freeCerts(SEC_List_S* list) {
        if (list != nullptr) {
            // The callback releases the certificates, and the list header needs its own free
            // afterwards. Meant for lists handed out by the listing calls, not for lists inside
            // the store.
            SEC_LIST_deleteAll(list, [](void* c) { X509_freeCert(static_cast<X509_CERT_S*>(c)); });
            tamsec_free(list);
        }
    }

    SEC_PKI_CTX_S* ctx_ = nullptr;
    // Owns what extnd() loaded, keyed by file name without extension; values can be null after a
    // failed load.
    std::map<std::string, SEC_PKI_X509_CERT_EXTND_S*> extnds_;
};

}  // namespace movra_test
