// The read side of the trust store (CA request lists, issuer chains, chains to a CA the peer names), the peer
// certificate cache, and several threads loading, removing and looking up at once against one context.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "pki_store_test.h"

namespace {

using movra_test::StoreSuite;

// The object obj_ is created on the context of the base fixture and looks up CAs there, so the two
// go in pairs: context first when building, object first when freeing. Tests that replace them
// follow the same order and store the new ones in the members, which is what TearDown frees.
class PkiStoreRead : public StoreSuite {
protected:
    void SetUp() override {
        StoreSuite::SetUp();
        obj_ = SEC_PKI_objNew(ctx_);
        ASSERT_NE(obj_, nullptr);
    }
    void TearDown() override {
        SEC_PKI_objFree(obj_);
        StoreSuite::TearDown();
    }

    // Local certificates of the object: the first as the default entry, the rest as further entries.
    void setLocal(const std::vector<std::string>& names) {
        SEC_PKI_LOCAL_STORE_S* local = obj_->pstLocalStore;
        for (size_t i = 0; i < names.size(); ++i) {
            // The entry takes a reference of its own, so releasing the store leaves the fixture's
            // certificate alone. The this-> is needed because the new variable is already in scope
            // in its own initialiser and hides the method of the same name.
            SEC_PKI_X509_CERT_EXTND_S* extnd = SEC_PKI_X509_refCertExtnd(this->extnd(names[i]));
            // With an empty vector the loop does nothing, which leaves the object without a local
            // certificate.
            if (i == 0) {
                local->stDfltCertKeyURL.pstExtndCert = extnd;
                continue;
            }
            // The list is created for the second name, so with a single name the pointer is left
            // as it was.
            if (local->pstCertKeyURLList == nullptr) {
                local->pstCertKeyURLList = SEC_LIST_new(sizeof(void*));
            }
            SEC_PKI_CERT_KEY_URL_S* entry = nullptr;
            ASSERT_EQ(tamsec_initialized_malloc(reinterpret_cast<void**>(&entry), sizeof(*entry)), 0);
            entry->pstExtndCert = extnd;
            SEC_LIST_addElement(local->pstCertKeyURLList, entry, SEC_LIST_POS_END);
        }
    }

    std::vector<std::vector<std::string>> labels(SEC_List_S* chains) {
        std::vector<std::vector<std::string>> all;
        // A null list yields an empty result, which is what the cases with a failing call expect.
        for (SEC_ListNode_S* at = chains != nullptr ? chains->first : nullptr; at != nullptr; at = at->next) {
            std::vector<std::string> one;
            auto* chain = static_cast<SEC_List_S*>(at->data);
            for (SEC_ListNode_S* c = chain->first; c != nullptr; c = c->next) {
                one.push_back(label(static_cast<X509_CERT_S*>(c->data)));
            }
            all.push_back(one);
        }
        return all;
    }

    SEC_PKI_OBJ_S* obj_ = nullptr;
};

TEST_F(PkiStoreRead, CaRequestLists) {
    // The second argument is the request flag: r and r2 are to be announced to a peer and i1 is
    // not.
    ASSERT_EQ(loadCa("r.pem", 1), 0);
    ASSERT_EQ(loadCa("i1.pem", 0), 0);
    ASSERT_EQ(loadCa("r2.pem", 1), 0);
    // The map is not in load order: r2, loaded last, stands before r, which has the same name. The
    // request lists below come out in this order, with i1 missing because of its flag.
    ASSERT_EQ(mapOrder(), "r2,r,i1");

    SEC_List_S* list = nullptr;
    ASSERT_EQ(SEC_PKI_ctxGetCACertReq(ctx_, SEC_PKI_CA_REQ_KEY_HASH, &list), 0);
    ASSERT_EQ(list->count, 2);
    std::vector<std::string> hashes;
    for (SEC_ListNode_S* at = list->first; at != nullptr; at = at->next) {
        auto* buffer = static_cast<SEC_PKI_DATA_BUF_S*>(at->data);
        // The string is built with an explicit length because a hash may contain zero bytes.
        hashes.emplace_back(reinterpret_cast<char*>(buffer->pucData), buffer->uiDataLen);
    }
    EXPECT_EQ(hashes, (std::vector<std::string>{bytes("r2.khash"), bytes("r.khash")}));
    // The elements here are data buffers, so each goes through SEC_PKI_freeDataBuf before the list
    // record is freed. The certificate request further down returns certificates and is released
    // with freeCerts.
    SEC_LIST_deleteAll(list, [](void* b) { SEC_PKI_freeDataBuf(static_cast<SEC_PKI_DATA_BUF_S*>(b)); });
    tamsec_free(list);

    // Two CAs of one name: adjacent, identical encodings, that decode to the name.
    ASSERT_EQ(SEC_PKI_objGetCtxCACertReq(obj_, SEC_PKI_CA_REQ_SUBJECT_NAME, &list), 0);
    ASSERT_EQ(list->count, 2);
    auto* first = static_cast<SEC_PKI_DATA_BUF_S*>(list->first->data);
    auto* second = static_cast<SEC_PKI_DATA_BUF_S*>(list->last->data);
    ASSERT_EQ(first->uiDataLen, second->uiDataLen);
    EXPECT_EQ(std::memcmp(first->pucData, second->pucData, first->uiDataLen), 0);
    uint32_t used = 0;
    SEC_NAME_S* name = X509_decodeName(first->pucData, first->uiDataLen, &used);
    ASSERT_NE(name, nullptr);
    // The decoder must have used the whole buffer, which shows that nothing follows the encoded
    // name.
    EXPECT_EQ(used, first->uiDataLen);
    EXPECT_EQ(X509_compareName(name, X509_getSubjectName(cert("r"))), 0U);
    X509_freeName(name);
    SEC_LIST_deleteAll(list, [](void* b) { SEC_PKI_freeDataBuf(static_cast<SEC_PKI_DATA_BUF_S*>(b)); });
    tamsec_free(list);

    ASSERT_EQ(SEC_PKI_ctxGetCACertReq(ctx_, SEC_PKI_CA_REQ_CERT, &list), 0);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(label(static_cast<X509_CERT_S*>(list->first->data)), "r2");
    EXPECT_EQ(label(static_cast<X509_CERT_S*>(list->last->data)), "r");
    freeCerts(list);

    // The accepted types are 1 to 3, so 0 and 4 are the neighbours on both sides. The object
    // variant reports its refusal under its own number, 61, where the context variant gives 60.
    struct Refusal {
        uint32_t type;
        bool object;
        uint32_t pair;
    } refusals[] = {{0, false, pair(60, 3001)}, {4, false, pair(60, 3001)}, {0, true, pair(61, 3001)}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(r.object ? SEC_PKI_objGetCtxCACertReq(obj_, r.type, &list) : SEC_PKI_ctxGetCACertReq(ctx_, r.type, &list),
                  -1);
        EXPECT_EQ(ring(), std::vector<uint32_t>{r.pair});
    }
    EXPECT_EQ(SEC_PKI_ctxGetCACertReq(nullptr, 1, &list), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(60, 3001)});

    // A store whose CAs were all loaded without the request flag has nothing to announce.
    SEC_PKI_CTX_S* quiet = SEC_PKI_ctxNew();
    ASSERT_EQ(SEC_PKI_ctxLoadTrustCACertificateFile(quiet, path("r.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, 0),
              0);
    for (uint32_t type : {1U, 2U, 3U}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(SEC_PKI_ctxGetCACertReq(quiet, type, &list), -1);
        // The three request types report an empty result under different first numbers: 51, 52 and
        // 53.
        EXPECT_EQ(ring(), std::vector<uint32_t>{pair(50 + type, 3021)});
    }
    SEC_PKI_ctxFree(quiet);
}

TEST_F(PkiStoreRead, ChainsToACaThePeerNames) {
    // A row sets just one of hashOf, subjectOf and issuerOf. The chain ends at the first
    // certificate issued by the requested CA, and the CA itself is left out: asking for i1 gives
    // l1, asking for r gives l1 and i1. Asking for the issuer of rx goes one further, to l1, i1
    // and rx. A local certificate that does not reach the CA is dropped, and the call fails only
    // if none does.
    struct Case {
        const char* name;
        std::vector<const char*> trusted;
        std::vector<std::string> local;
        const char* hashOf;     // key hash of this certificate, or
        const char* subjectOf;  // subject name of this certificate, or
        const char* issuerOf;   // issuer name of this certificate
        int32_t result;
        std::vector<std::vector<std::string>> chains;
    } cases[] = {
        {"hash of the root", {"r.pem", "i1.pem"}, {"l1"}, "r", nullptr, nullptr, 0, {{"l1", "i1"}}},
        {"hash of the issuer", {"r.pem", "i1.pem"}, {"l1"}, "i1", nullptr, nullptr, 0, {{"l1"}}},
        {"name of the root", {"r.pem", "i1.pem"}, {"l1"}, nullptr, "r", nullptr, 0, {{"l1", "i1"}}},
        {"name of the root's issuer", {"rx.pem", "i1.pem"}, {"l1"}, nullptr, nullptr, "rx", 0, {{"l1", "i1", "rx"}}},
        {"issuer not stored, named", {"r.pem"}, {"l2"}, nullptr, "i2", nullptr, 0, {{"l2"}}},
        {"two local certificates", {"r.pem", "i1.pem", "i2.pem"}, {"l1", "l2"}, "r", nullptr, nullptr, 0,
         {{"l1", "i1"}, {"l2", "i2"}}},
        {"one of two reaches the CA", {"r.pem", "i1.pem", "i2.pem"}, {"l1", "l2"}, "i2", nullptr, nullptr, 0, {{"l2"}}},
        {"CA not stored", {"r.pem", "i1.pem"}, {"l1"}, "r2", nullptr, nullptr, -1, {}},
        {"no local certificate", {"r.pem", "i1.pem"}, {}, "r", nullptr, nullptr, -1, {}},
        {"name of no CA", {"r.pem", "i1.pem"}, {"l1"}, nullptr, "x", nullptr, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows need different trusted sets, so both context and object are rebuilt for each row.
        // Otherwise CAs from an earlier row could complete a chain that should fail.
        SEC_PKI_objFree(obj_);
        SEC_PKI_ctxFree(ctx_);
        ctx_ = SEC_PKI_ctxNew();
        obj_ = SEC_PKI_objNew(ctx_);
        for (const char* file : c.trusted) {
            ASSERT_EQ(loadCa(file), 0) << file;
        }
        setLocal(c.local);
        SEC_List_S* chains = nullptr;
        int32_t result = 0;
        // Failures of the hash look-up are expected under 72, those of the name look-up under 73.
        uint32_t code = 72;
        if (c.hashOf != nullptr) {
            std::string hash = bytes(std::string(c.hashOf) + ".khash");
            result = SEC_PKI_objGetAllCertChainByCAPubKeyHash(obj_, CID_SHA1, reinterpret_cast<const uint8_t*>(hash.data()),
                                                              static_cast<uint32_t>(hash.size()), &chains);
        } else {
            code = 73;
            SEC_NAME_S* name = c.subjectOf != nullptr ? X509_getSubjectName(cert(c.subjectOf))
                                                      : X509_getIssuerName(cert(c.issuerOf));
            uint32_t length = 0;
            // The look-up takes the name as DER bytes, so the borrowed name is encoded first. The
            // buffer belongs to the test and is freed after the call.
            uint8_t* der = X509_encodeName(name, &length);
            ASSERT_NE(der, nullptr);
            result = SEC_PKI_objGetAllCertChainByCASubName(obj_, der, length, &chains);
            tamsec_free(der);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(labels(chains), c.chains);
        std::vector<uint32_t> pairs = ring();
        if (c.result != 0) {
            ASSERT_FALSE(pairs.empty());
            // Only the last pair is compared, so inner steps of the search may leave pairs of
            // their own before the final 3026.
            EXPECT_EQ(pairs.back(), pair(code, 3026));
        }
        SEC_PKI_freeCertChainList(chains);
    }
}

TEST_F(PkiStoreRead, ChainRequestRefusals) {
    SEC_List_S* chains = nullptr;
    // The buffer is as long as the largest length passed below. The first two calls give an
    // algorithm the digest length of the other: SHA-1 has 20 bytes and SHA-256 has 32.
    uint8_t hash[32] = {};
    EXPECT_EQ(SEC_PKI_objGetAllCertChainByCAPubKeyHash(obj_, CID_SHA1, hash, 32, &chains), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(72, 3001)});
    EXPECT_EQ(SEC_PKI_objGetAllCertChainByCAPubKeyHash(obj_, CID_SHA256, hash, 20, &chains), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(72, 3001)});
    EXPECT_EQ(SEC_PKI_objGetAllCertChainByCAPubKeyHash(nullptr, CID_SHA1, hash, 20, &chains), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(72, 3001)});
    EXPECT_EQ(SEC_PKI_objGetAllCertChainByCASubName(obj_, hash, 0, &chains), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(73, 3001)});
    // These bytes pass the argument check because there are some, and fail only when decoded as a
    // name. Hence 3024 here, against 3001 for the length of 0.
    const uint8_t notAName[] = {0x04, 0x02, 0x01, 0x02};
    EXPECT_EQ(SEC_PKI_objGetAllCertChainByCASubName(obj_, notAName, sizeof(notAName), &chains), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(73, 3024)});
    // Freeing a null list has to be harmless, since callers pass on whatever a failed look-up left
    // them.
    SEC_PKI_freeCertChainList(nullptr);
}

TEST_F(PkiStoreRead, IssuerChainsOfCertificatesAndCrls) {
    ASSERT_EQ(loadCa("r.pem"), 0);
    ASSERT_EQ(loadCa("i1.pem"), 0);
    SEC_PKI_CA_STORE_S* store = ctx_->pstStore->pstCAStore;
    int32_t error = 0;
    // Copies of a top-level issuer only; references of the whole way up.
    SEC_List_S* chain = SEC_PKI_GetChain_to_TopNode_Cert(store, extnd("i1"), 1, &error);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->count, 1);
    EXPECT_EQ(label(static_cast<X509_CERT_S*>(chain->first->data)), "r");
    freeCerts(chain);
    chain = SEC_PKI_GetChain_to_TopNode_Cert(store, extnd("i11"), 0, &error);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->count, 2);
    auto* held = static_cast<SEC_PKI_X509_CERT_EXTND_S*>(chain->first->data);
    EXPECT_EQ(label(held->pstCert), "i1");
    // One reference belongs to the store and one to the returned chain. The chain must therefore
    // be released through SEC_PKI_X509_freeCertExtended and not with freeCerts.
    EXPECT_EQ(held->iRefCount, 2);
    SEC_LIST_deleteAll(chain, [](void* e) { SEC_PKI_X509_freeCertExtended(static_cast<SEC_PKI_X509_CERT_EXTND_S*>(e)); });
    tamsec_free(chain);
    EXPECT_EQ(error, 0);
    // No CA of the issuer's name; a CA of the name that did not issue it.
    EXPECT_EQ(SEC_PKI_GetChain_to_TopNode_Cert(store, extnd("l2"), 1, &error), nullptr);
    EXPECT_EQ(ring(), (std::vector<uint32_t>{pair(66, 3022), pair(47, 3015)}));
    // Without key identifiers the name alone decides: r2's certificate i3 chains to r.
    chain = SEC_PKI_GetChain_to_TopNode_Cert(store, extnd("i3"), 1, &error);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(label(static_cast<X509_CERT_S*>(chain->first->data)), "r");
    freeCerts(chain);
    EXPECT_EQ(error, 0);

    // The chain of a CRL's issuer.
    ASSERT_TRUE(openssl("ca -gencrl -config ca.cnf -cert i1.pem -keyfile i1.key -crldays 30 -out i1.crl.pem"));
    // The CRL is converted because the decoder is given binary DER, while openssl writes PEM by
    // default.
    ASSERT_TRUE(openssl("crl -in i1.crl.pem -outform DER -out i1.crl"));
    std::string der = bytes("i1.crl");
    X509_CRL_S* crl = X509CRL_decode(reinterpret_cast<const uint8_t*>(der.data()), static_cast<int32_t>(der.size()),
                                     nullptr);
    ASSERT_NE(crl, nullptr);
    // A CRL is not a certificate, so the chain begins with its issuer i1 and continues with the CA
    // above it.
    chain = SEC_PKI_GetChain_to_TopNode_Cert_FromCrl(store, crl, 1, &error);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->count, 2);
    EXPECT_EQ(label(static_cast<X509_CERT_S*>(chain->first->data)), "i1");
    freeCerts(chain);
    // With a cached authority key identifier of another CA the run of the name has no match.
    SEC_PKI_CRL_CACHE_S cache = {};
    X509_AKID_S other = {};
    other.keyIdentifier = *extnd("r2")->pstSkid;
    cache.pstAkid = &other;
    crl->pstCrlCache = &cache;
    EXPECT_EQ(SEC_PKI_GetChain_to_TopNode_Cert_FromCrl(store, crl, 1, &error), nullptr);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(47, 3015)});
    // The pointer to the stack record must be taken out before the CRL is freed, or X509CRL_free
    // would find it there.
    crl->pstCrlCache = nullptr;
    X509CRL_free(crl);
}

TEST_F(PkiStoreRead, ParentCycleEndsAsNotFound) {
    // Two nodes made parents of each other by hand: the climb stops instead of looping.
    SEC_PKI_STORE_S* store = SEC_PKI_store_create();
    ASSERT_NE(store, nullptr);
    SEC_PKI_CA_STORE_S* ca = store->pstCAStore;
    // Node a starts without a parent because b does not exist yet, and the cycle is closed once
    // both do. The climb from b would then go a, b, a and so on.
    SEC_PKI_TREE_NODE_S a = {nullptr, extnd("a"), nullptr};
    SEC_PKI_TREE_NODE_S b = {&a, extnd("b"), nullptr};
    a.pstParent = &b;
    SEC_PKI_TREE_MAP_S entryA = {X509_getSubjectName(cert("a")), {}, 0, &a};
    SEC_PKI_TREE_MAP_S entryB = {X509_getSubjectName(cert("b")), {}, 0, &b};
    // The list stores the addresses of stack records, which is why they are taken out again before
    // the store is freed.
    SEC_LIST_addElement(ca->pstCAMap, &entryA, SEC_LIST_POS_END);
    SEC_LIST_addElement(ca->pstCAMap, &entryB, SEC_LIST_POS_END);
    int32_t error = 0;
    // Both element kinds are tried. The cycle ends as a null chain with 3015, while error stays 0,
    // so error alone does not reveal the failure.
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(SEC_PKI_GetChain_to_TopNode_Cert(ca, extnd("b"), mode, &error), nullptr);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(ring(), std::vector<uint32_t>{pair(47, 3015)});
    }
    // The dummy callback removes the nodes without freeing the stack records they point to.
    // Leaving them for SEC_PKI_free_store would hand it memory that was never allocated.
    SEC_LIST_deleteAll(ca->pstCAMap, SEC_PKI_Dummy_List_Free);
    SEC_PKI_free_store(store);
}

// The helpers turn the cache into text, with the certificate validated longest ago first. The
// tests can then check both content and order in a single comparison.
class PkiPeerCache : public StoreSuite {
protected:
    void add(const std::string& name) {
        // The capacity is read from the context at each call, so an add after a resize works with
        // the new size.
        ASSERT_EQ(SEC_PKI_add_peer_cert(&ctx_->pstPeerCache, cert(name), ctx_->iPeerCacheSize), 0) << name;
    }
    std::string cached() {
        std::string text;
        SEC_List_S* all = nullptr;
        // An empty cache makes the call fail, which shows up here as an empty string. The ring is
        // emptied afterwards so that this helper leaves no trace for the caller's checks.
        if (SEC_PKI_ctxGetAllPeerCerts(ctx_, &all) == 0) {
            for (SEC_ListNode_S* at = all->first; at != nullptr; at = at->next) {
                text += (text.empty() ? "" : ",") + label(static_cast<X509_CERT_S*>(at->data));
            }
            freeCerts(all);
        }
        ring();
        return text;
    }
};

TEST_F(PkiPeerCache, LeastRecentlyValidatedGoesFirst) {
    int32_t size = 0;
    ASSERT_EQ(SEC_PKI_ctxGetPeerCacheSize(ctx_, &size), 0);
    EXPECT_EQ(size, 10);
    SEC_List_S* all = nullptr;
    EXPECT_EQ(SEC_PKI_ctxGetAllPeerCerts(ctx_, &all), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(134, 3037)});
    EXPECT_EQ(SEC_PKI_objGetAllCtxPeerCerts(nullptr, &all), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(135, 3001)});
    // Eleven certificates go into a cache of ten, so the first one, r, is pushed out.
    for (const char* name : {"r", "i1", "i2", "i11", "l1", "l2", "r2", "i3", "x", "y", "a"}) {
        add(name);
    }
    EXPECT_EQ(cached(), "i1,i2,i11,l1,l2,r2,i3,x,y,a");
    add("a");  // already the most recent
    EXPECT_EQ(cached(), "i1,i2,i11,l1,l2,r2,i3,x,y,a");
    // Validating i2 again moves it from second place to the end. The cache stays at ten entries
    // and nothing is dropped.
    add("i2");
    EXPECT_EQ(cached(), "i1,i11,l1,l2,r2,i3,x,y,a,i2");
    // Shrinking drops from the old end, so the three validated last remain.
    ASSERT_EQ(SEC_PKI_ctxResizePeerCache(ctx_, 3), 0);
    EXPECT_EQ(cached(), "y,a,i2");
    EXPECT_EQ(SEC_PKI_ctxResizePeerCache(ctx_, -1), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(126, 3001)});
    ASSERT_EQ(SEC_PKI_ctxResizePeerCache(ctx_, 2), 0);
    // Setting the size it already has must succeed as well.
    ASSERT_EQ(SEC_PKI_ctxResizePeerCache(ctx_, 2), 0);
    // A, B, A again, then C with capacity 2: B, validated longest ago, goes.
    for (const char* name : {"l1", "l2", "l1", "x"}) {
        add(name);
    }
    EXPECT_EQ(cached(), "l1,x");
    // Unlike a negative size, 0 is allowed and empties the cache. The following request fails with
    // 3037 as for a cache never filled, but under 136 and not 134.
    ASSERT_EQ(SEC_PKI_ctxResizePeerCache(ctx_, 0), 0);
    EXPECT_EQ(SEC_PKI_ctxGetAllPeerCerts(ctx_, &all), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(136, 3037)});
    ASSERT_EQ(SEC_PKI_ctxGetPeerCacheSize(ctx_, &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(SEC_PKI_ctxGetPeerCacheSize(ctx_, nullptr), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(125, 3001)});
}

TEST_F(PkiPeerCache, LookUpByFingerprint) {
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    add("l1");
    add("l2");
    X509_CERT_S* found = nullptr;
    ASSERT_EQ(SEC_PKI_objGetCtxPeerCertByHash(obj, CID_SHA1, extnd("l1")->aucCertHash, 20, &found), 0);
    // The look-up returns an object other than the one that was added, and the caller has to free
    // it.
    EXPECT_NE(found, cert("l1"));
    EXPECT_EQ(label(found), "l1");
    X509_freeCert(found);
    // Bad arguments give 3001, a well-formed request without a hit gives 3035. A correct hash cut
    // to 19 bytes counts as the latter, so a matching prefix is not accepted as a fingerprint.
    struct Case {
        const char* name;
        uint32_t algorithm;
        const uint8_t* hash;
        uint32_t length;
        uint32_t pair;
    } cases[] = {
        {"another algorithm", CID_SHA256, extnd("l1")->aucCertHash, 20, pair(124, 3001)},
        {"length 0", CID_SHA1, extnd("l1")->aucCertHash, 0, pair(124, 3001)},
        {"null hash", CID_SHA1, nullptr, 20, pair(124, 3001)},
        {"never validated", CID_SHA1, extnd("r")->aucCertHash, 20, pair(124, 3035)},
        {"shorter", CID_SHA1, extnd("l1")->aucCertHash, 19, pair(124, 3035)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SEC_PKI_objGetCtxPeerCertByHash(obj, c.algorithm, c.hash, c.length, &found), -1);
        EXPECT_EQ(ring(), std::vector<uint32_t>{c.pair});
    }
    SEC_List_S* all = nullptr;
    ASSERT_EQ(SEC_PKI_objGetAllCtxPeerCerts(obj, &all), 0);
    EXPECT_EQ(all->count, 2);
    freeCerts(all);
    SEC_PKI_objFree(obj);
}

// Loads, removals and look-ups on several threads against one context; the store's invariants hold afterwards.
TEST_F(PkiStoreRead, ThreadsLoadRemoveAndLookUpAtOnce) {
    // The context from SetUp was created before this switch, so context and object are both made
    // anew afterwards.
    ASSERT_EQ(SEC_PKI_enable_multithread(), 0);
    SEC_PKI_objFree(obj_);
    SEC_PKI_ctxFree(ctx_);
    ctx_ = SEC_PKI_ctxNew();
    obj_ = SEC_PKI_objNew(ctx_);
    // These two CAs stay for the whole run and no writer touches them. The readers can therefore
    // demand success in every round, whatever the writers are doing.
    ASSERT_EQ(loadCa("r.pem"), 0);
    ASSERT_EQ(loadCa("i1.pem"), 0);
    setLocal({"l1"});
    const std::string hash = bytes("r.khash");
    for (const std::string& name : movra_test::hierarchyNames()) {
        extnd(name);  // filled before the threads share them
    }
    // The threads only count their failures, and the main thread checks the sum after joining
    // them.
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& name) {
        for (int round = 0; round < 30; ++round) {
            // A round adds the certificate as trusted and as cross CA and removes both again, so
            // the store ends a clean round as it began. The first failing step skips the rest of
            // its round and adds one to the count.
            if (SEC_PKI_ctxLoadTrustCACertificateFile(ctx_, path(name + ".pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr,
                                                      0, 1) != 0 ||
                SEC_PKI_ctxLoadTrustCrossCACertificateFile(ctx_, path(name + ".pem").c_str(), SEC_PKI_FILETYPE_PEM,
                                                           nullptr, 0) != 0 ||
                SEC_PKI_ctxRemoveTrustedCA(ctx_, X509_getIssuerName(cert(name)), X509_getSN(cert(name))) != 0 ||
                SEC_PKI_ctxRemoveCrossCA(ctx_, X509_getIssuerName(cert(name)), X509_getSN(cert(name))) != 0) {
                ++failures;
            }
        }
        SEC_PKI_thread_cleanup();
    };
    auto reader = [&]() {
        SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
        for (int round = 0; round < 30; ++round) {
            SEC_List_S* list = nullptr;
            if (SEC_PKI_ctxGetAllTrustCA(ctx_, &list) != 0) {
                ++failures;
            }
            freeCerts(list);
            // The pointer still holds the list just freed, so it is cleared before the next
            // request to keep a failure from freeing it twice.
            list = nullptr;
            if (SEC_PKI_ctxGetCACertReq(ctx_, SEC_PKI_CA_REQ_CERT, &list) != 0) {
                ++failures;
            }
            freeCerts(list);
            // SEC_PKI_add_peer_cert is called directly on the shared cache and is handed no lock,
            // so the reader takes the write lock around it.
            SEC_PKI_lock_handler(ctx_->apvLocks, SEC_PKI_LOCK_COUNT, SEC_PKI_LOCK_WRITE, SEC_PKI_LOCK_PEER_CACHE);
            SEC_PKI_add_peer_cert(&ctx_->pstPeerCache, cert(round % 2 == 0 ? "l1" : "l2"), ctx_->iPeerCacheSize);
            SEC_PKI_lock_handler(ctx_->apvLocks, SEC_PKI_LOCK_COUNT, SEC_PKI_LOCK_RELEASE, SEC_PKI_LOCK_PEER_CACHE);
            X509_CERT_S* found = nullptr;
            // A miss is not counted as a failure here, and a hit must be freed by the thread that
            // got it.
            if (SEC_PKI_objGetCtxPeerCertByHash(obj, CID_SHA1, extnd("l1")->aucCertHash, 20, &found) == 0) {
                X509_freeCert(found);
            }
            SEC_List_S* chains = nullptr;
            // The readers share obj_ for this request, although each has an object of its own for
            // the fingerprint look-up. That puts one object under simultaneous use too.
            if (SEC_PKI_objGetAllCertChainByCAPubKeyHash(obj_, CID_SHA1, reinterpret_cast<const uint8_t*>(hash.data()),
                                                         20, &chains) != 0) {
                ++failures;
            }
            SEC_PKI_freeCertChainList(chains);
        }
        SEC_PKI_objFree(obj);
        SEC_PKI_thread_cleanup();
    };
    std::vector<std::thread> threads;
    // Each writer has a certificate of its own, so no thread removes what another has just loaded
    // and a failed removal is a real error.
    for (const char* name : {"i2", "i11", "x", "nku"}) {
        threads.emplace_back(writer, name);
    }
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back(reader);
    }
    // The lambdas hold references to failures, hash and the fixture, so the threads must end
    // before this function does.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // After the joins only the two CAs loaded at the start may be left, with i1 still below r, and
    // the cross list must be empty.
    EXPECT_EQ(shape(), "r{i1}");
    checkInvariants();
    EXPECT_EQ(ctx_->pstStore->pstCrossCAList->count, 0);
}

}  // namespace
