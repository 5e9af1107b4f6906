// Certificate and chain-list utilities on openssl-made certificates: selection by key algorithm, alternative name
// and shared key, end entities, chains from a list, reversal, the self-signed test, printable name attributes, the
// local certificate in use and look-ups of local certificates by general name.
#include <gtest/gtest.h>

#include <cstring>

#include "pki_store_test.h"
#include "sec_pki_lookup.h"

namespace {

using movra_test::StoreSuite;

// Certificates made on demand stay owned by the lists in lists_, while made_ maps a name to a
// pointer borrowed from them. Those pointers hold until TearDown, so a test may pass them around
// but must not free them.
class PkiLookup : public StoreSuite {
protected:
    // After the loop the pointers in made_ dangle, so nothing may ask other() for a certificate
    // once tear-down has begun.
    void TearDown() override {
        for (SEC_List_S* list : lists_) {
            freeCerts(list);
        }
        StoreSuite::TearDown();
    }
    // A chain of copies of the named certificates (freed with the test).
    SEC_List_S* chain(const std::vector<std::string>& names) {
        // This list does not go into lists_, so TearDown won't release it. The calling test frees
        // it with freeCerts, or with freeChains once it is an element of a list of chains.
        SEC_List_S* list = SEC_LIST_new(sizeof(void*));
        for (const std::string& name : names) {
            // The list takes its own hold through SEC_dupCertificate. Without it, freeing the list
            // would release a certificate that the fixture still keeps under that name.
            SEC_LIST_addElement(list, SEC_dupCertificate(other(name)), SEC_LIST_POS_END);
        }
        return list;
    }
    // A list of chains (the chains freed with the list record by the test).
    SEC_List_S* chains(const std::vector<std::vector<std::string>>& all) {
        SEC_List_S* list = SEC_LIST_new(sizeof(void*));
        for (const auto& names : all) {
            SEC_LIST_addElement(list, chain(names), SEC_LIST_POS_END);
        }
        return list;
    }
    // Certificates of the hierarchy, or made here: rsa, dsa (leaves of i1) and san (names below).
    X509_CERT_S* other(const std::string& name) {
        if (name != "rsa" && name != "dsa" && name != "san" && name != "utf8") {
            return cert(name);
        }
        // A name is made once per test. One that could not be read is stored as null and is not
        // tried again.
        if (made_.count(name) == 0) {
            // Two names leave the key empty here: utf8 spells out its own request below, and san
            // gets a P-256 key further down.
            std::string key = name == "rsa" ? "-newkey rsa:2048" : name == "dsa" ? "-newkey dsa:dsa.param" : "";
            if (name == "dsa") {
                // The parameter file has to exist before the request is made, because -newkey
                // dsa:dsa.param reads it.
                EXPECT_TRUE(openssl("dsaparam -out dsa.param 1024"));
            }
            if (name == "utf8") {
                // The literal is split before the last letter because a hex escape takes as many
                // hex digits as follow: \x9f directly followed by e would be read as one escape,
                // not as a byte and a letter. The -utf8 option makes openssl read the subject as
                // UTF-8 instead of single-byte characters.
                EXPECT_TRUE(openssl("req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout utf8.key "
                                    "-utf8 -subj \"/CN=Gr\xc3\xbc\xc3\x9f""e\" -config ca.cnf -out utf8.csr"));
                // With -batch openssl signs without asking for confirmation, which would stall the
                // test. With -notext the output holds the PEM block without a readable dump before
                // it.
                EXPECT_TRUE(openssl("ca -batch -config ca.cnf -cert i1.pem -keyfile i1.key -in utf8.csr -utf8 "
                                    "-startdate 20200101000000Z -enddate 20400101000000Z -extensions leaf -notext "
                                    "-out utf8.pem"));
            } else {
                if (key.empty()) {
                    key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256";
                }
                // The -nodes option leaves the private key unencrypted, so openssl asks for no
                // passphrase.
                EXPECT_TRUE(openssl("req -new " + key + " -nodes -keyout " + name + ".key -subj /CN=" + name +
                                    " -config ca.cnf -out " + name + ".csr"));
                // The alternative names are supplied at signing, since the request carries none.
                // The rsa and dsa leaves get no extension file.
                std::string ext = name == "san" ? " -extfile san.cnf -extensions san" : "";
                if (name == "san") {
                    // The file must be written before the signing command that names it. The DNS
                    // name is in mixed case so that the look-ups below can show that case does not
                    // matter.
                    velkaro::testkit::writeFile(path("san.cnf"),
                                                "[san]\nsubjectAltName=DNS:Leaf.Example.Test,IP:10.1.2.3,"
                                                "email:a@b.test\n");
                }
                // The serial is the digit 9 followed by the number of names made so far, which
                // keeps serials apart within a test: with rsa made first and dsa second they get
                // 90 and 91. This works because made_ gains the new name only after signing.
                EXPECT_TRUE(openssl("x509 -req -in " + name + ".csr -CA i1.pem -CAkey i1.key -set_serial 9" +
                                    std::to_string(made_.size()) + " -days 9" + ext + " -out " + name + ".pem"));
            }
            std::string text = bytes(name + ".pem");
            // The length counts the terminating zero that c_str() supplies, hence size() + 1.
            SEC_List_S* list = SEC_PKI_readCertFromBuffer(reinterpret_cast<const uint8_t*>(text.c_str()),
                                                          static_cast<uint32_t>(text.size() + 1), SEC_PKI_FILETYPE_PEM,
                                                          nullptr, 0);
            // An EXPECT is used because gtest's fatal ASSERT macros need a function returning
            // void. The code therefore runs on after a failure, and the null list is handled when
            // the map entry is set.
            EXPECT_NE(list, nullptr) << name;
            lists_.push_back(list);
            made_[name] = list != nullptr ? static_cast<X509_CERT_S*>(list->first->data) : nullptr;
        }
        return made_[name];
    }
    std::vector<std::vector<std::string>> labelsOf(SEC_List_S* all) {
        std::vector<std::vector<std::string>> result;
        // A null list gives an empty result, so a failed selection compares equal to a case that
        // expects no chains.
        for (SEC_ListNode_S* at = all != nullptr ? all->first : nullptr; at != nullptr; at = at->next) {
            std::vector<std::string> one;
            for (SEC_ListNode_S* c = static_cast<SEC_List_S*>(at->data)->first; c != nullptr; c = c->next) {
                one.push_back(nameOf(static_cast<X509_CERT_S*>(c->data)));
            }
            result.push_back(one);
        }
        return result;
    }
    std::string nameOf(X509_CERT_S* c) {
        // Certificates made by the fixture are recognised by their subject name, where a
        // comparison result of 0 means equal. Whatever matches none of them is left to label().
        for (auto& [name, made] : made_) {
            if (made != nullptr && X509_compareName(X509_getSubjectName(made), X509_getSubjectName(c)) == 0) {
                return name;
            }
        }
        return label(c);
    }
    static void freeChains(SEC_List_S* all) { SEC_PKI_freeCertChainList(all); }

    std::map<std::string, X509_CERT_S*> made_;
    std::vector<SEC_List_S*> lists_;
};

TEST_F(PkiLookup, ChainsByAlgorithm) {
    // The three leaves differ in key algorithm but share the issuer i1, so a result must show
    // which leaf was picked.
    SEC_List_S* all = chains({{"l1", "i1"}, {"rsa", "i1"}, {"dsa", "i1"}});
    EXPECT_EQ(SEC_PKI_getAlgId(other("rsa")), 34);
    EXPECT_EQ(SEC_PKI_getAlgId(other("dsa")), 35);
    EXPECT_EQ(SEC_PKI_getAlgId(cert("l1")), 36);
    EXPECT_EQ(SEC_PKI_getAlgId(nullptr), -1);
    // A pair of 0 stands for a call that must leave nothing in the ring. The ids 33 and 37 lie
    // just outside the 34 to 36 that the leaves report, and both are refused with 3001.
    struct Case {
        uint32_t algorithm;
        int32_t result;
        std::vector<std::vector<std::string>> chains;
        uint32_t pair;
    } cases[] = {
        {34, 0, {{"rsa", "i1"}}, 0},
        {35, 0, {{"dsa", "i1"}}, 0},
        {36, 0, {{"l1", "i1"}}, 0},
        {33, -1, {}, pair(39, 3001)},
        {37, -1, {}, pair(39, 3001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.algorithm);
        // Starting from null in each round keeps a failed call from leaving the previous round's
        // freed list to be read and freed again.
        SEC_List_S* out = nullptr;
        EXPECT_EQ(SEC_PKI_getAllCertChainByAlgId(all, c.algorithm, &out), c.result);
        EXPECT_EQ(labelsOf(out), c.chains);
        EXPECT_EQ(ring(), c.pair == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.pair});
        freeChains(out);
    }
    // The id 34 is accepted here but no chain has such a key, so the failure carries 3015 and not
    // the 3001 of an id outside the range.
    SEC_List_S* ecOnly = chains({{"l1"}});
    SEC_List_S* out = nullptr;
    EXPECT_EQ(SEC_PKI_getAllCertChainByAlgId(ecOnly, 34, &out), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(34, 3015)});
    // A list without chains is told apart from one without a match: 3016 against 3015. With no
    // nodes in it, freeing the list record alone is enough.
    SEC_List_S* empty = SEC_LIST_new(sizeof(void*));
    EXPECT_EQ(SEC_PKI_getAllCertChainByAlgId(empty, 34, &out), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(34, 3016)});
    tamsec_free(empty);
    freeChains(all);
    freeChains(ecOnly);
}

TEST_F(PkiLookup, ChainsByAlternativeNameAndSharedKey) {
    SEC_List_S* all = chains({{"l1", "i1"}, {"san", "i1"}});
    // A value one letter shorter than the DNS name must not match, so a common prefix is not
    // enough. An address group of 300 ends as an ordinary miss with 3015, while an unsupported
    // kind and a value of 1048577 bytes, one more than 1024 * 1024, are refused as arguments with
    // 3001.
    struct Case {
        const char* name;
        std::string value;
        uint32_t kind;
        int32_t result;
        uint32_t pair;
    } cases[] = {
        {"DNS in other case", "leaf.example.TEST", 2, 0, 0},
        {"DNS differs", "leaf.example.tes", 2, -1, pair(36, 3015)},
        {"e-mail", "A@B.test", 1, 0, 0},
        {"IPv4 as octets", "10.1.2.3", 7, 0, 0},
        {"IPv4 group above 255", "10.1.2.300", 7, -1, pair(36, 3015)},
        {"kind 4", "x", 4, -1, pair(40, 3001)},
        {"too long", std::string(1048577, 'a'), 2, -1, pair(40, 3001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SEC_List_S* out = nullptr;
        EXPECT_EQ(SEC_PKI_getAllCertChainByAltName(all, reinterpret_cast<const uint8_t*>(c.value.data()),
                                                   static_cast<uint32_t>(c.value.size()), c.kind, &out),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(labelsOf(out), (std::vector<std::vector<std::string>>{{"san", "i1"}}));
        }
        EXPECT_EQ(ring(), c.pair == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.pair});
        freeChains(out);
    }
    freeChains(all);
    // n1 carries l1's key.
    SEC_List_S* keys = chains({{"l1"}, {"l2"}, {"n1"}});
    SEC_List_S* out = nullptr;
    ASSERT_EQ(SEC_PKI_getAllCertChainBySamePubKey(keys, &out), 0);
    EXPECT_EQ(labelsOf(out), (std::vector<std::vector<std::string>>{{"l1"}, {"n1"}}));
    freeChains(out);
    freeChains(keys);
    keys = chains({{"l1"}, {"l2"}, {"i1"}});
    // With no other chain sharing l1's key, the first chain alone is the result and the call still
    // succeeds. The ASSERT matters because out still holds the address freed above, which must not
    // be read after a failure.
    ASSERT_EQ(SEC_PKI_getAllCertChainBySamePubKey(keys, &out), 0);
    EXPECT_EQ(labelsOf(out), (std::vector<std::vector<std::string>>{{"l1"}}));
    freeChains(out);
    freeChains(keys);
}

TEST_F(PkiLookup, ListsAndChains) {
    SEC_List_S* list = chain({"v1", "r"});
    SEC_List_S* out = nullptr;
    ASSERT_EQ(SEC_PKI_getAllEndEntityCertFromList(list, &out), 0);
    ASSERT_EQ(out->count, 1);
    EXPECT_EQ(label(static_cast<X509_CERT_S*>(out->first->data)), "v1");
    freeCerts(out);
    // When the list holds nothing but CA certificates, the call fails with 3025 and does not
    // return an empty list.
    SEC_List_S* cas = chain({"r", "i2"});
    EXPECT_EQ(SEC_PKI_getAllEndEntityCertFromList(cas, &out), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(74, 3025)});
    // The chain of l1 from a list holding its issuers in another order, and the reversal.
    SEC_List_S* pool = chain({"r", "i2", "i11", "i1"});
    // The pool does not contain l1, which comes first in the result because it is the argument.
    // The search then picks i1 and r by issuer and passes over i2 and i11, which do not lie on
    // that path.
    ASSERT_EQ(SEC_PKI_getCertChainByCert(pool, cert("l1"), &out), 0);
    std::vector<std::string> names;
    for (SEC_ListNode_S* at = out->first; at != nullptr; at = at->next) {
        names.push_back(label(static_cast<X509_CERT_S*>(at->data)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"l1", "i1", "r"}));
    SEC_List_S* reversed = nullptr;
    ASSERT_EQ(SEC_PKI_sortCertChain(out, &reversed), 0);
    // Reversal makes a new list over the same certificate objects. The count of 2 is one hold for
    // out and one for reversed, so both lists have to be freed.
    EXPECT_EQ(reversed->first->data, out->last->data);
    EXPECT_EQ(reversed->last->data, out->first->data);
    EXPECT_EQ(static_cast<X509_CERT_S*>(out->first->data)->refCount, 2);
    freeCerts(reversed);
    freeCerts(out);
    EXPECT_EQ(SEC_PKI_sortCertChain(nullptr, &out), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(168, 3001)});
    // Certificates that issue each other end the chain instead of looping.
    SEC_List_S* loop = chain({"a", "b"});
    ASSERT_EQ(SEC_PKI_getCertChainByCert(loop, cert("a"), &out), 0);
    // The test pins only an upper bound on the length, because what matters is that the climb
    // ends.
    EXPECT_LE(out->count, 3);
    freeCerts(out);
    // The result is a status and not a boolean: 0 means self-signed and -1 means not, the latter
    // with 3036 in the ring.
    EXPECT_EQ(SEC_PKI_isSelfSignedCertificate(cert("r")), 0);
    EXPECT_EQ(SEC_PKI_isSelfSignedCertificate(cert("l1")), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(128, 3036)});
    // Encoding round trip.
    uint8_t* der = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(SEC_PKI_enCodeCert(cert("l1"), 0, &der, &length), 0);
    // Encoding 0 must reproduce openssl's DER file byte for byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(der), length), bytes("l1.der"));
    X509_CERT_S* decoded = nullptr;
    ASSERT_EQ(SEC_PKI_deCodeCert(der, length, 0, &decoded), 0);
    X509_freeCert(decoded);
    // An encoding other than 0 is refused. The following lines go on using der, so this failed
    // call must leave the buffer from the earlier success in place.
    EXPECT_EQ(SEC_PKI_enCodeCert(cert("l1"), 1, &der, &length), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(15, 3001)});
    // Ten bytes cut the certificate off in the middle, so decoding fails.
    EXPECT_EQ(SEC_PKI_deCodeCert(der, 10, 0, &decoded), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(16, 3008)});
    tamsec_free(der);
    freeCerts(list);
    freeCerts(cas);
    freeCerts(pool);
    freeCerts(loop);
}

TEST_F(PkiLookup, NameAttributesArePrintableAscii) {
    // A missing attribute (4050), one that is present but not ASCII (4049) and an id outside the
    // supported set (3001) are three distinct failures. The first number tells the subject call
    // (112) from the issuer call (113) only for the unsupported id.
    struct Case {
        const char* name;
        X509_CERT_S* cert;
        uint32_t cid;
        bool subject;
        int32_t result;
        const char* text;
        uint32_t pair;
    } cases[] = {
        {"subject common name", cert("r"), CID_AT_COMMONNAME, true, 0, "Root CA", 0},
        {"issuer common name", cert("l1"), CID_AT_COMMONNAME, false, 0, "Inter One", 0},
        {"absent attribute", cert("r"), CID_AT_ORGANIZATIONNAME, true, -1, nullptr, pair(111, 4050)},
        {"attribute outside the set", cert("r"), CID_AT_ORGANIZATIONNAME + 100, true, -1, nullptr, pair(112, 3001)},
        {"issuer, outside the set", cert("r"), 0, false, -1, nullptr, pair(113, 3001)},
        {"UTF8 beyond ASCII", other("utf8"), CID_AT_COMMONNAME, true, -1, nullptr, pair(111, 4049)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* text = nullptr;
        int32_t result = c.subject ? SEC_PKI_getAttrFromSubjectName(c.cert, c.cid, &text)
                                   : SEC_PKI_getAttrFromIssuerName(c.cert, c.cid, &text);
        EXPECT_EQ(result, c.result);
        if (c.text != nullptr) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
        }
        tamsec_free(text);
        EXPECT_EQ(ring(), c.pair == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.pair});
    }
    // The second character directly follows Z in ASCII, so it checks the upper end of the
    // converted range.
    EXPECT_EQ(tamsec_tolower_int('Q'), 'q');
    EXPECT_EQ(tamsec_tolower_int('['), '[');
}

TEST_F(PkiLookup, LocalCertificatesByGeneralName) {
    SEC_PKI_OBJ_S* obj = SEC_PKI_objNew(ctx_);
    ASSERT_NE(obj, nullptr);
    X509_CERT_S* inUse = nullptr;
    // A new object has no certificate in use, and asking for it is a failure.
    EXPECT_EQ(SEC_PKI_objGetlocalCertInUse(obj, &inUse), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(85, 2007)});
    ASSERT_EQ(SEC_PKI_objSetlocalCertInUse(obj, cert("l1")), 0);
    ASSERT_EQ(SEC_PKI_objGetlocalCertInUse(obj, &inUse), 0);
    EXPECT_EQ(label(inUse), "l1");
    // The getter hands out a hold of its own, which the caller releases.
    X509_freeCert(inUse);

    // This name lives on the stack and borrows the subject of l1, so it is not passed to
    // X509_freeGeneralName as the created names are.
    SEC_GEN_NAME_S directory = {SEC_GEN_NAME_DIRECTORY, X509_getSubjectName(cert("l1"))};
    EXPECT_EQ(SEC_PKI_getLocalCertByGenName(obj->pstLocalStore, &directory), nullptr);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(165, 3028)});
    // l1 as the default entry, san in the list.
    SEC_PKI_LOCAL_STORE_S* local = obj->pstLocalStore;
    // The store is filled by writing its fields directly. The test frees neither the default nor
    // the list entry, leaving both to SEC_PKI_objFree.
    local->stDfltCertKeyURL.pstExtndCert = SEC_PKI_X509_createCertExtnd(cert("l1"));
    local->pstCertKeyURLList = SEC_LIST_new(sizeof(void*));
    SEC_PKI_CERT_KEY_URL_S* entry = nullptr;
    ASSERT_EQ(tamsec_initialized_malloc(reinterpret_cast<void**>(&entry), sizeof(*entry)), 0);
    entry->pstExtndCert = SEC_PKI_X509_createCertExtnd(other("san"));
    SEC_LIST_addElement(local->pstCertKeyURLList, entry, SEC_LIST_POS_END);

    // The lengths are the character counts of the text, 17 and 8, without the terminating zero.
    // The address is given as text, like the values in the look-ups of chains.
    SEC_GEN_NAME_S* dns = X509_createGeneralName_ex(X509_GEN_NAME_KIND_DNS, "LEAF.example.test", 17);
    SEC_GEN_NAME_S* ip = X509_createGeneralName_ex(X509_GEN_NAME_KIND_IP, "10.1.2.3", 8);
    SEC_GEN_NAME_S* otherIp = X509_createGeneralName_ex(X509_GEN_NAME_KIND_IP, "10.1.2.4", 8);
    ASSERT_NE(dns, nullptr);
    ASSERT_NE(ip, nullptr);
    // The result points at the store's own entry and not at a copy: the address of the default
    // member for l1 and the very list element for san. The caller must not free it.
    EXPECT_EQ(SEC_PKI_getLocalCertByGenName(local, &directory), &local->stDfltCertKeyURL);
    EXPECT_EQ(SEC_PKI_getLocalCertByGenName(local, dns), entry);
    EXPECT_EQ(SEC_PKI_getLocalCertByGenName(local, ip), entry);
    EXPECT_EQ(SEC_PKI_getLocalCertByGenName(local, otherIp), nullptr);
    // Whatever the look-ups above left in the ring is read and dropped here, so it can't disturb
    // the later check.
    ring();
    // The chain of the matching local certificate up to its trust anchor.
    ASSERT_EQ(loadCa("r.pem"), 0);
    ASSERT_EQ(loadCa("i1.pem"), 0);
    SEC_List_S* chainOut = nullptr;
    ASSERT_EQ(SEC_PKI_objGetLocalCertChainByGenName(obj, &directory, &chainOut), 0);
    std::vector<std::string> names;
    for (SEC_ListNode_S* at = chainOut->first; at != nullptr; at = at->next) {
        names.push_back(label(static_cast<X509_CERT_S*>(at->data)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"l1", "i1", "r"}));
    freeCerts(chainOut);
    EXPECT_EQ(SEC_PKI_objGetLocalCertChainByGenName(obj, otherIp, &chainOut), -1);
    EXPECT_EQ(SEC_PKI_objGetLocalCertChainByGenName(nullptr, dns, &chainOut), -1);
    EXPECT_EQ(ring(), std::vector<uint32_t>{pair(164, 3001)});
    X509_freeGeneralName(dns);
    X509_freeGeneralName(ip);
    X509_freeGeneralName(otherIp);
    SEC_PKI_objFree(obj);
}

}  // namespace
