// The trust store of a context: trusted CAs as a tree and a map through a table of loads and removals (shape,
// map order, result and error pairs after every step, invariants checked each time), the cross-CA list, and the
// refusals of bad input.
#include <gtest/gtest.h>

#include <cstring>

#include "cert_test_util.h"
#include "pki_store_test.h"

namespace {

using movra_test::StoreSuite;

// Each test gets its own context and so begins with no trusted CA.
class PkiTrustStore : public StoreSuite {};

// The rows share one context and build on each other, so adding, dropping or moving a row changes
// what the later rows must expect.
TEST_F(PkiTrustStore, OperationTableKeepsTreeAndMapInvariants) {
    enum Kind { kLoad, kRemove };
    struct Step {
        Kind kind;
        // For kLoad a file name with its extension, for kRemove a bare name that cert() can look
        // up.
        const char* what;
        int32_t result;
        std::vector<uint32_t> ring;
        // The tree after the step, which for a refused step repeats the row before. Loading r.der
        // after r was removed pulls i1 and i2 from the top level back below r, while i3 stays with
        // r2.
        const char* shape;
        // A CA with a new name is appended and one with a known name goes in front of its
        // namesakes, whatever the tree looks like. Removing r just takes r out of this text,
        // although its children move in the tree.
        const char* map;
    } steps[] = {
        // An intermediate before its issuer waits at the top and moves below it when the issuer comes.
        {kLoad, "i11.pem", 0, {}, "i11", "i11"},
        {kLoad, "i1.der", 0, {}, "i1{i11}", "i11,i1"},
        {kLoad, "l1.pem", -1, {pair(43, 4034), pair(42, 4007)}, "i1{i11}", "i11,i1"},
        {kLoad, "r.pem", 0, {}, "r{i1{i11}}", "i11,i1,r"},
        {kLoad, "r.pem", -1, {pair(43, 4033), pair(42, 4007)}, "r{i1{i11}}", "i11,i1,r"},
        {kLoad, "r_i1.pem", -1, {pair(43, 4033), pair(43, 4033), pair(42, 4007)}, "r{i1{i11}}", "i11,i1,r"},
        // A new CA next to an end entity loads, the skipped end entity leaves no reason behind.
        {kLoad, "i2_l1.pem", 0, {}, "r{i1{i11},i2}", "i11,i1,r,i2"},
        // A second CA of the same name goes before the first in the map; a CA either could have issued (no key
        // identifiers) hangs below the one loaded later.
        {kLoad, "r2.pem", 0, {}, "r{i1{i11},i2},r2", "i11,i1,r2,r,i2"},
        {kLoad, "i3.pem", 0, {}, "r{i1{i11},i2},r2{i3}", "i11,i1,r2,r,i2,i3"},
        // A version 1 certificate is a CA.
        {kLoad, "v1.pem", 0, {}, "r{i1{i11},i2},r2{i3},v1", "i11,v1,i1,r2,r,i2,i3"},
        // Removing r: its children go to the top after the existing ones, with their subtrees.
        {kRemove, "r", 0, {}, "r2{i3},v1,i1{i11},i2", "i11,v1,i1,r2,i2,i3"},
        {kRemove, "r", -1, {pair(95, 4040)}, "r2{i3},v1,i1{i11},i2", "i11,v1,i1,r2,i2,i3"},
        {kLoad, "r.der", 0, {}, "r2{i3},v1,r{i1{i11},i2}", "i11,v1,i1,r,r2,i2,i3"},
        // Two CAs that certify each other are refused at the second, with or without key identifiers.
        {kLoad, "a.pem", 0, {}, "r2{i3},v1,r{i1{i11},i2},a", "i11,v1,i1,r,r2,i2,i3,a"},
        {kLoad, "b.pem", -1, {pair(30, 4051), pair(42, 4007)}, "r2{i3},v1,r{i1{i11},i2},a", "i11,v1,i1,r,r2,i2,i3,a"},
        {kLoad, "x.pem", 0, {}, "r2{i3},v1,r{i1{i11},i2},a,x", "i11,v1,i1,r,r2,i2,i3,a,x"},
        {kLoad, "y.pem", -1, {pair(30, 4051), pair(42, 4007)}, "r2{i3},v1,r{i1{i11},i2},a,x",
         "i11,v1,i1,r,r2,i2,i3,a,x"},
        // Bad files store nothing.
        {kLoad, "trunc.der", -1, {pair(19, 4001), pair(43, 4024), pair(42, 4007)}, "r2{i3},v1,r{i1{i11},i2},a,x",
         "i11,v1,i1,r,r2,i2,i3,a,x"},
        {kLoad, "empty.pem", -1, {pair(42, 4015)}, "r2{i3},v1,r{i1{i11},i2},a,x", "i11,v1,i1,r,r2,i2,i3,a,x"},
        {kLoad, "missing.pem", -1, {pair(42, 4015)}, "r2{i3},v1,r{i1{i11},i2},a,x", "i11,v1,i1,r,r2,i2,i3,a,x"},
        {kRemove, "i1", 0, {}, "r2{i3},v1,r{i2},a,x,i11", "i11,v1,r,r2,i2,i3,a,x"},
    };
    int row = 0;
    for (const Step& step : steps) {
        // The checks in the loop are mostly EXPECT, so later rows still run after a failure; the
        // trace tells which row, counted from 0, a message belongs to.
        SCOPED_TRACE(::testing::Message() << "step " << row++ << " " << (step.kind == kLoad ? "load " : "remove ")
                                          << step.what);
        int32_t result = 0;
        if (step.kind == kLoad) {
            result = loadCa(step.what);
        } else {
            // The key for removal is issuer name and serial, read from the reference certificate
            // and not from the store. That is why a CA already gone can be asked for again, as in
            // the second removal of r.
            X509_CERT_S* target = cert(step.what);
            result = SEC_PKI_ctxRemoveTrustedCA(ctx_, X509_getIssuerName(target), X509_getSN(target));
        }
        EXPECT_EQ(result, step.result);
        // Read before shape() and the checks after it call into the library again. Reading also
        // empties the ring, so the next row does not see these values.
        EXPECT_EQ(ring(), step.ring);
        // The last row shows that removal does not look for another issuer: i11 moves to the top
        // level when i1 goes, although v1 carries the same name and key as i1.
        EXPECT_EQ(shape(), step.shape);
        EXPECT_EQ(mapOrder(), step.map);
        // Refused steps are checked as well, since a failed load or removal must leave the tree
        // and the map in step.
        checkInvariants();
        SEC_List_S* all = nullptr;
        // Succeeds after each row because at least one CA is stored from the first row on; a store
        // without CAs would give -1.
        ASSERT_EQ(SEC_PKI_ctxGetAllTrustCA(ctx_, &all), 0);
        EXPECT_EQ(all->count, ctx_->pstStore->pstCAStore->pstCAMap->count);
        freeCerts(all);
    }
}

TEST_F(PkiTrustStore, ListingCopiesInMapOrder) {
    SEC_List_S* all = nullptr;
    // With no trusted CA the listing fails with a reason of its own instead of returning an empty
    // list.
    EXPECT_EQ(SEC_PKI_ctxGetAllTrustCA(ctx_, &all), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(108, 4041)});
    EXPECT_EQ(SEC_PKI_ctxGetAllTrustCA(nullptr, &all), -1);
    EXPECT_EQ(SEC_PKI_ctxGetAllTrustCA(ctx_, nullptr), -1);
    // Covers both calls above, the null context and the null output pointer; a single pair is
    // expected after the two of them.
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(108, 3001)});
    ASSERT_EQ(loadCa("r.pem"), 0);
    ASSERT_EQ(loadCa("r2.pem"), 0);
    ASSERT_EQ(SEC_PKI_ctxGetAllTrustCA(ctx_, &all), 0);
    ASSERT_EQ(all->count, 2);
    auto* first = static_cast<X509_CERT_S*>(all->first->data);
    EXPECT_NE(first, cert("r2"));
    // r2 was loaded second but comes first, because both roots are named Root CA and the later one
    // goes in front.
    EXPECT_EQ(label(first), "r2");
    EXPECT_EQ(label(static_cast<X509_CERT_S*>(all->last->data)), "r");
    // The list and the certificates in it are the caller's to release; the context still has its
    // own store to free in TearDown.
    freeCerts(all);
}

TEST_F(PkiTrustStore, BufferLoaderArgumentsAndPfx) {
    std::string pem = bytes("r.pem");
    auto* data = reinterpret_cast<const uint8_t*>(pem.data());
    // The array really has 256 bytes, so the longest length claimed in the table still describes
    // readable memory.
    const uint8_t password[256] = {'p'};
    // Each row spoils one argument or one combination and is given to both loaders. They must
    // refuse with the same reason, 3001, under their own codes: 42 for trusted CAs and 75 for
    // cross CAs.
    struct Case {
        const char* name;
        SEC_PKI_CTX_S* ctx;
        const uint8_t* buffer;
        uint32_t length;
        uint32_t type;
        const uint8_t* password;
        uint32_t passwordLength;
    } cases[] = {
        {"null context", nullptr, data, static_cast<uint32_t>(pem.size()), SEC_PKI_FILETYPE_PEM, nullptr, 0},
        {"null buffer", ctx_, nullptr, 10, SEC_PKI_FILETYPE_PEM, nullptr, 0},
        {"zero length", ctx_, data, 0, SEC_PKI_FILETYPE_PEM, nullptr, 0},
        {"type 3", ctx_, data, static_cast<uint32_t>(pem.size()), 3, nullptr, 0},
        {"PFX without password", ctx_, data, static_cast<uint32_t>(pem.size()), SEC_PKI_FILETYPE_PFX, nullptr, 0},
        {"PFX password length 0", ctx_, data, static_cast<uint32_t>(pem.size()), SEC_PKI_FILETYPE_PFX, password, 0},
        {"PFX password length 256", ctx_, data, static_cast<uint32_t>(pem.size()), SEC_PKI_FILETYPE_PFX, password,
         256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateBuffer(c.ctx, c.buffer, c.length, c.type, c.password,
                                                          c.passwordLength, 0),
                  -1);
        // Exactly one pair: the refusal comes from the argument check, with no parsing errors
        // before it.
        EXPECT_EQ(ring(), std::vector<uint32_t>{pair(42, 3001)});
        EXPECT_EQ(SEC_PKI_ctxLoadTrustCrossCACertificateBuffer(c.ctx, c.buffer, c.length, c.type, c.password,
                                                               c.passwordLength),
                  -1);
        EXPECT_EQ(ring(), std::vector<uint32_t>{pair(75, 3001)});
    }
    EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateFile(ctx_, nullptr, SEC_PKI_FILETYPE_PEM, nullptr, 0, 0), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(42, 3001)});
    // The length takes in the terminating zero that std::string keeps after its text, so reading
    // size() + 1 bytes is valid. This load also puts r in the store, which the PFX part below
    // relies on.
    EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx_, data, static_cast<uint32_t>(pem.size() + 1),
                                                      SEC_PKI_FILETYPE_PEM, nullptr, 0, 0),
              0);
    // A PFX of the chain (legacy algorithms): the CAs load, the leaf is skipped.
    ASSERT_TRUE(openssl("pkcs12 -export -legacy -in l1.pem -inkey l1.key -certfile r_i1.pem -passout pass:pw "
                        "-out chain.p12"));
    std::string pfx = bytes("chain.p12");
    // The password is given with length 2, without its terminating zero.
    const auto* pw = reinterpret_cast<const uint8_t*>("pw");
    EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx_, reinterpret_cast<const uint8_t*>(pfx.data()),
                                                      static_cast<uint32_t>(pfx.size()), SEC_PKI_FILETYPE_PFX, pw, 2,
                                                      0),
              -1);  // r is there already
    // One pair for l1, which is no CA, one for r, which is a duplicate, and the closing pair of
    // the loader. Nothing is reported for i1.
    EXPECT_EQ(ring(), (std::vector<uint32_t>{pair(43, 4034), pair(43, 4033), pair(42, 4006)}));
    // The result -1 does not mean that nothing was stored: i1 was new and now hangs below r.
    EXPECT_EQ(shape(), "r{i1}");
    checkInvariants();
}

TEST_F(PkiTrustStore, BigSignatureEndsTheLoadKeepingEarlierCas) {
    // A CA of an 8192-bit signature value between two loadable ones; the store checks the size before any
    // signature, so no key of that size is made.
    const std::string big = movra_test::certPem(movra_test::withSignatureBits(bytes("x0.der"), 8192));
    // An empty string here would leave just r and i2 in the text, and the size limit would go
    // untested.
    ASSERT_FALSE(big.empty());
    // The order matters: r before the oversized certificate shows that earlier CAs are kept, i2
    // after it shows that the load stops there.
    std::string text = bytes("r.pem") + big + bytes("i2.pem");
    EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx_, reinterpret_cast<const uint8_t*>(text.c_str()),
                                                      static_cast<uint32_t>(text.size() + 1), SEC_PKI_FILETYPE_PEM,
                                                      nullptr, 0, 0),
              -1);
    EXPECT_EQ(ring(), (std::vector<uint32_t>{pair(43, 4025), pair(42, 4006)}));
    // i2 is missing although it would load by itself. An end entity in a file is passed over, but
    // this certificate ends the whole load.
    EXPECT_EQ(shape(), "r");
    checkInvariants();
}

TEST_F(PkiTrustStore, KeyOfAnotherKindIsRefused) {
    ASSERT_TRUE(openssl("req -x509 -newkey ed25519 -nodes -keyout ed.key -subj /CN=ed -days 9 "
                        "-addext basicConstraints=critical,CA:true -out ed.pem"));
    std::string text = bytes("ed.pem");
    EXPECT_EQ(SEC_PKI_ctxLoadTrustCACertificateBuffer(ctx_, reinterpret_cast<const uint8_t*>(text.c_str()),
                                                      static_cast<uint32_t>(text.size() + 1), SEC_PKI_FILETYPE_PEM,
                                                      nullptr, 0, 0),
              -1);
    // Kept in a variable because ring() empties the ring and the pairs are looked at several
    // times.
    std::vector<uint32_t> pairs = ring();
    // Guards the index size() - 2 below, which would wrap around for a shorter vector.
    ASSERT_GE(pairs.size(), 2U);
    EXPECT_EQ(pairs.back(), pair(42, 4006));
    // The closing pair is fixed, while any of three pairs is accepted just before it.
    EXPECT_TRUE(pairs[pairs.size() - 2] == pair(43, 4004) || pairs[pairs.size() - 2] == pair(19, 4001) ||
                pairs[pairs.size() - 2] == pair(43, 4024))
        << std::hex << pairs[pairs.size() - 2];
    // The refused certificate was the only one in the file, so the tree stays empty.
    EXPECT_EQ(shape(), "");
}

// Cross CAs live in a plain list of the store, apart from the tree and the map of trusted CAs.
class PkiCrossCa : public StoreSuite {};

TEST_F(PkiCrossCa, LoadRemoveAndList) {
    auto load = [&](const std::string& name) {
        return SEC_PKI_ctxLoadTrustCrossCACertificateFile(ctx_, path(name).c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0);
    };
    // Gives the list as text in its stored order. The listing call fails on an empty list, which
    // becomes an empty string here and leaves an error in the ring.
    auto labels = [&]() {
        std::string text;
        SEC_List_S* all = nullptr;
        if (SEC_PKI_ctxGetAllTrustCrossCA(ctx_, &all) == 0) {
            for (SEC_ListNode_S* at = all->first; at != nullptr; at = at->next) {
                text += (text.empty() ? "" : ",") + label(static_cast<X509_CERT_S*>(at->data));
            }
            freeCerts(all);
        }
        return text;
    };
    SEC_List_S* all = nullptr;
    EXPECT_EQ(SEC_PKI_ctxGetAllTrustCrossCA(ctx_, &all), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(109, 4042)});
    // A self-signed root is no cross CA.
    EXPECT_EQ(load("r.pem"), -1);
    EXPECT_EQ(ring(), (std::vector<uint32_t>{pair(43, 4039), pair(75, 4007)}));
    // x has the name Cross X but was signed by y0, so it is not self-signed and is accepted.
    EXPECT_EQ(load("x.pem"), 0);
    EXPECT_EQ(load("x.pem"), -1);
    EXPECT_EQ(ring(), (std::vector<uint32_t>{pair(43, 4033), pair(75, 4007)}));
    // The issuer of i1 is in neither the list nor the tree at this point, and the load does not
    // need it.
    EXPECT_EQ(load("i1.pem"), 0);
    EXPECT_EQ(load("r_i2.pem"), 0);  // the root skipped, i2 added
    // The same root loaded alone failed with 4039; beside a certificate that could be added, it
    // leaves nothing in the ring.
    EXPECT_EQ(ring(), std::vector<uint32_t>{});
    // Load order, new entries at the end.
    EXPECT_EQ(labels(), "x,i1,i2");
    EXPECT_EQ(SEC_PKI_ctxLoadTrustCrossCACertificateFile(ctx_, path("empty.pem").c_str(), SEC_PKI_FILETYPE_PEM,
                                                         nullptr, 0),
              -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(75, 4015)});
    // A trusted CA that is also a cross CA stays trusted when the cross CA goes.
    ASSERT_EQ(loadCa("i1.pem"), 0);
    // i1 is now in both places, and this call may touch the cross-CA list alone; the tree is
    // checked two lines down.
    EXPECT_EQ(SEC_PKI_ctxRemoveCrossCA(ctx_, X509_getIssuerName(cert("i1")), X509_getSN(cert("i1"))), 0);
    EXPECT_EQ(labels(), "x,i2");
    EXPECT_EQ(shape(), "i1");
    // Nothing in the list matches any more. The trusted i1 with the same issuer and serial does
    // not count as a match.
    EXPECT_EQ(SEC_PKI_ctxRemoveCrossCA(ctx_, X509_getIssuerName(cert("i1")), X509_getSN(cert("i1"))), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(104, 3034)});
    EXPECT_EQ(SEC_PKI_ctxRemoveCrossCA(ctx_, nullptr, X509_getSN(cert("i1"))), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(104, 3001)});
    // The null checks of the two removal calls are told apart by their codes, 104 for cross CAs
    // and 95 for trusted ones.
    EXPECT_EQ(SEC_PKI_ctxRemoveTrustedCA(ctx_, X509_getIssuerName(cert("i1")), nullptr), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(95, 3001)});
}

TEST_F(PkiCrossCa, SameIssuerAndSerialRemovesTheFirstLoaded) {
    // Two certificates of x0 with one serial and different keys.
    ASSERT_TRUE(openssl("x509 -req -in i1.csr -CA x0.pem -CAkey x0.key -set_serial 77 -days 9 -extfile ca.cnf "
                        "-extensions cax -out s1.pem"));
    ASSERT_TRUE(openssl("x509 -req -in i2.csr -CA x0.pem -CAkey x0.key -set_serial 77 -days 9 -extfile ca.cnf "
                        "-extensions cax -out s2.pem"));
    // The load order decides which of the two is first in the list, and so which one the removal
    // must take.
    for (const char* name : {"s1.pem", "s2.pem"}) {
        ASSERT_EQ(SEC_PKI_ctxLoadTrustCrossCACertificateFile(ctx_, path(name).c_str(), SEC_PKI_FILETYPE_PEM, nullptr,
                                                             0),
                  0);
    }
    // Both pointers are borrowed from the list. The test compares pointers because label() does
    // not know s1 and s2 and would give "?" for both.
    auto* first = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(ctx_->pstStore->pstCrossCAList->first->data);
    auto* second = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(ctx_->pstStore->pstCrossCAList->last->data);
    // An extra reference keeps second alive even if the removal took the wrong entry, so the
    // address compared below cannot belong to a freed object.
    SEC_PKI_X509_refCertExtnd(second);
    // Name and serial are read from first while the list still holds it; first must not be used
    // after this call. Both entries match the key, so the position decides.
    EXPECT_EQ(SEC_PKI_ctxRemoveCrossCA(ctx_, X509_getIssuerName(first->pstCert), X509_getSN(first->pstCert)), 0);
    // ASSERT, because the next line follows the list's first node.
    ASSERT_EQ(ctx_->pstStore->pstCrossCAList->count, 1);
    EXPECT_EQ(ctx_->pstStore->pstCrossCAList->first->data, second);
    // Gives back the reference taken above; the list keeps its own until the context is freed.
    SEC_PKI_X509_freeCertExtended(second);
}

}  // namespace
