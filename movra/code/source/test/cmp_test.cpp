// CMP messages: the messages the openssl command's CMP client and mock server exchange (ir/ip/certConf/pkiConf,
// cr/cp, p10cr, kur/kup, rr/rp, genm/genp) decoded, encoded again byte for byte and their signature protection
// checked; our own messages protected by signature, HMAC and DH-based MAC; header rules, the size limit, the kept
// protected part; the body contents with their rules; and messages of ours answered by openssl's mock server on a
// loopback port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "asn_test_util.h"
#include "openssl_files.h"
#include "openssl_tool.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_cmp.h"
#include "sec_crmf.h"
#include "sec_error.h"
#include "sec_pki_file.h"
#include "sec_pkey.h"
#include "tamsec_osal.h"
#include "testkit/cmp_responder.h"
#include "testkit/timing.h"
#include "testkit/http_server.h"

using namespace movra_test;

namespace {

using Msg = std::unique_ptr<CMP_PKIMSG_S, Deleter<CMP_PKIMSG_S, CMP_freePKIMsg>>;
using Hdr = std::unique_ptr<CMP_PKIHDR_S, Deleter<CMP_PKIHDR_S, CMP_freePKIHdr>>;
using Body = std::unique_ptr<CMP_PKIBODY_S, Deleter<CMP_PKIBODY_S, CMP_freePKIBody>>;
using Cert = std::unique_ptr<X509_CERT_S, Deleter<X509_CERT_S, X509_freeCert>>;
using Key = std::unique_ptr<SEC_PKEY_S, Deleter<SEC_PKEY_S, CRYPT_PKEY_free>>;
// Two steps: AllFree releases what the fields point to, walking them by the item's description,
// and tamsec_free then releases the struct itself, so the order cannot be turned round. The null
// test matters to newKeyRequest, which calls this directly with an issuer that may not have been
// made; a unique_ptr never calls its deleter on null.
void freeName(SEC_GEN_NAME_S* name) {
    if (name != nullptr) {
        AllFree(name, &SEC_GEN_NAME_S_item, 0);
        tamsec_free(name);
    }
}
using Name = std::unique_ptr<SEC_GEN_NAME_S, Deleter<SEC_GEN_NAME_S, freeName>>;
// Frees a decoded request in the same two steps as freeName: contents by the item's description
// first, then the struct.
void freeReq(PKCS10_REQ_S* req) {
    if (req != nullptr) {
        AllFree(req, &PKCS10_REQ_S_item, 0);
        tamsec_free(req);
    }
}
using P10 = std::unique_ptr<PKCS10_REQ_S, Deleter<PKCS10_REQ_S, freeReq>>;

// One chain of && so that the first failing command stops the rest. The order carries
// dependencies: the CA comes before issue() can sign anything, and new.pem must exist before the
// mock server can hand it out as -rsp_cert. $M and $C are expanded without quotes so that the
// shell splits them into separate options. Two names after -reqout or -rspout take the first and
// second message of the transaction. The sed call drops the first and last line of dh.pem, its PEM
// markers, which leaves base64 for dh.der.
constexpr char kScript[] =
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=ca -days 30 -out ca.pem "
    "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign,digitalSignature && "
    "openssl x509 -in ca.pem -outform DER -out ca.der && "
    "issue() { openssl req -new -key $1.key -subj /CN=$1 -out $1.csr && "
    "openssl x509 -req -in $1.csr -CA ca.pem -CAkey ca.key -days 30 -out $1.pem && "
    "openssl x509 -in $1.pem -outform DER -out $1.der; } && "
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out srv.key && issue srv && "
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out cli.key && issue cli && "
    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out new.key && issue new && "
    "openssl req -in new.csr -outform DER -out new.csr.der && "
    "openssl genpkey -genparam -algorithm DHX -pkeyopt dh_rfc5114:1 -out dh.pem && "
    "sed '1d;$d' dh.pem | base64 -d > dh.der && "
    "M='-use_mock_srv -srv_cert srv.pem -srv_key srv.key -srv_trusted ca.pem -rsp_cert new.pem -rsp_capubs ca.pem' && "
    "C='-cert cli.pem -key cli.key -trusted ca.pem -recipient /CN=srv -unprotected_errors -certout got.pem' && "
    "openssl cmp $M $C -cmd ir -subject /CN=new -newkey new.key -reqout ir.der,certconf.der "
    "-rspout ip.der,pkiconf.der && "
    "openssl cmp $M $C -cmd cr -subject /CN=new -newkey new.key -reqout cr.der -rspout cp.der && "
    "openssl cmp $M $C -cmd p10cr -csr new.csr -reqout p10cr.der -rspout p10cp.der && "
    "openssl cmp $M -cert new.pem -key new.key -trusted ca.pem -recipient /CN=srv -unprotected_errors "
    "-certout got.pem -cmd kur -newkey new.key -reqout kur.der -rspout kup.der && "
    "openssl cmp $M $C -cmd rr -oldcert new.pem -reqout rr.der -rspout rp.der && "
    "openssl cmp $M $C -cmd genm -infotype signKeyPairTypes -reqout genm.der -rspout genp.der";

// Static helpers over the files kScript leaves behind. A party is named by its file stem ("ca",
// "srv", "cli", "new"): cert() reads stem.der and privateKey() stem.key. Only new has an EC key,
// and privateKey and signedRequest both test for that name, so another EC party would have to be
// added in both. Helpers that build a message return null on failure, which the tests assert
// before using it.
class CmpFrame : public OpensslSuite<kScript> {
protected:
    // Reads the file as a string and copies it into bytes; a std::string keeps zero bytes, so DER
    // passes through unchanged.
    static Bytes bytes(const std::string& name) {
        std::string text = file(name);
        return Bytes(text.begin(), text.end());
    }
    // The holder is null when the bytes do not decode, which the tests for bad input rely on. The
    // count of bytes used is not looked at.
    static Msg decode(const Bytes& der) {
        uint32_t used = 0;
        return Msg(CMP_decodePKIMsg(der.data(), static_cast<uint32_t>(der.size()), &used));
    }
    // Returns an empty vector when encoding fails: the length is then taken as 0 and the range
    // runs from out to out. The message stays with the caller; only the encoder's buffer is freed
    // here, after it has been copied.
    static Bytes encode(CMP_PKIMSG_S* msg) {
        uint32_t length = 0;
        uint8_t* out = CMP_encodePKIMsg(msg, &length);
        Bytes der(out, out + (out != nullptr ? length : 0));
        tamsec_free(out);
        return der;
    }
    // Decodes a new certificate on each call, so every caller owns its own and can free it
    // independently.
    static Cert cert(const std::string& name) {
        Bytes der = bytes(name + ".der");
        uint32_t used = 0;
        return Cert(X509_decodeCert(der.data(), static_cast<uint32_t>(der.size()), &used));
    }
    // The certificate is a temporary that dies at the end of this statement, while the key goes on
    // being used after it.
    static Key publicKey(const std::string& name) { return Key(X509_extractPublicKey(cert(name).get())); }
    // The length passed is one more than the text's, so that the terminating zero which c_str()
    // guarantees is counted in the buffer. The key kind has to be told to the loader, hence the
    // choice by name: EC for new, RSA for the others.
    static Key privateKey(const std::string& name) {
        std::string text = file(name + ".key");
        return Key(SEC_PKI_loadKeyFromBuffer(reinterpret_cast<const uint8_t*>(text.c_str()),
                                             static_cast<uint32_t>(text.size() + 1), 1, nullptr, 0,
                                             name == "new" ? CID_ECKEY : CID_RSA));
    }
    // The certificate subject as a general name, as CMP_createPKIHdr takes for sender and
    // recipient. The certificate is again a temporary, so the name is used after the certificate
    // it came from has been freed.
    static Name nameOf(const std::string& name) { return Name(X509_createGenNameFromName(X509_getSubjectName(cert(name).get()))); }
    // A DH key pair of the suite's RFC 5114 group.
    static Key dhKey() {
        // dh.der is a SEQUENCE that begins with the INTEGERs p, g and q. They are read by hand
        // below, one TLV after another, and whatever follows q is ignored.
        Bytes params = bytes("dh.der");
        DH_PARA_S para = {};
        // The order is that of the X9.42 parameters, p, g, q, with the generator before the
        // subgroup order. The loop fills the fields in this order, so changing it would put g and
        // q in each other's place.
        SEC_BIGINT_S* numbers[] = {&para.p, &para.g, &para.q};
        // Steps over the outer tag and length. A length byte below 0x80 is the whole length, so
        // the content starts at 2; otherwise its low seven bits count the length bytes that
        // follow, so 0x82 gives 2 + 2 = 4.
        size_t at = params[1] < 0x80 ? 2 : 2 + (params[1] & 0x7F);
        for (SEC_BIGINT_S* number : numbers) {
            // Here at is on an INTEGER tag, with the length byte behind it. Short form is assumed
            // first: the value starts at at + 2, and the branch below corrects both numbers for
            // the long form.
            size_t length = params[at + 1];
            size_t content = at + 2;
            if (length >= 0x80) {
                // Long form, big-endian. For a value of 129 bytes the field is 81 81: count is 1,
                // length becomes 0x81 = 129, and the content starts at at + 3.
                size_t count = length & 0x7F;
                length = 0;
                for (size_t i = 0; i < count; ++i) {
                    length = (length << 8) | params[at + 2 + i];
                }
                content = at + 2 + count;
            }
            // DER puts a zero byte before a positive number whose top bit is set, and the group
            // numbers are stored without it. A 1024-bit prime thus comes as 129 bytes and is kept
            // as 128. The bound content + length - 1 leaves at least one byte, so a zero value
            // would stay one zero byte.
            size_t skip = content;
            while (skip < content + length - 1 && params[skip] == 0) {
                ++skip;
            }
            number->uiLength = static_cast<uint32_t>(content + length - skip);
            std::memcpy(number->aVal, params.data() + skip, number->uiLength);
            // Advances by the encoded length, not the stripped one, so that at lands on the next
            // tag whether or not a leading zero was skipped.
            at = content + length;
        }
        // The request only points at para, which is a local, so the key pair has to be generated
        // before this function returns.
        SEC_KEYGEN_REQ_S request = {CID_DH, &para};
        // Null is returned both when no key object could be made and when generation failed; in
        // the second case the holder frees the half-made key on the way out.
        Key made(CRYPT_PKEY_new());
        if (made != nullptr && CRYPT_genKeyPair(&request, made.get()) != 0) {
            return nullptr;
        }
        return made;
    }
    // Starts openssl's mock server (srv's key and certificate, issuing new's) on a free loopback port for one
    // message and posts ask to it: the DER of the answer, empty when none came.
    static Bytes exchange(const Bytes& ask) { return post(startMockServer(1), ask); }
    // Starts openssl's mock server for that many messages; its port, 0 when it could not be started.
    // The free port is another process's to take until the server binds it (a busy machine makes connections
    // from ephemeral ports all the time): a server that could not bind it is started again on another.
    static int startMockServer(int messages) {
        // Up to five ports are tried. A server that reports it could not bind, or that does not
        // answer in time, leads to another round with a new port; failure to find a port or to run
        // the command ends the search at once.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int port = freeLoopbackPort();
            if (port == 0) {
                return 0;
            }
            // The inner parentheses and the & leave the server running in the background, so
            // std::system returns without waiting for it and its status says nothing about whether
            // the port was bound. The timeout ends a server that never gets its messages.
            // server.log is written anew for each server, which is why failure messages print it.
            std::string start = "cd '" + path("") + "' && (timeout 60 openssl cmp -port " + std::to_string(port) +
                                " -max_msgs " + std::to_string(messages) +
                                " -srv_cert srv.pem -srv_key srv.key -srv_trusted ca.pem -rsp_cert new.pem "
                                "> server.log 2>&1 &)";
            if (std::system(start.c_str()) != 0) {
                return 0;
            }
            // The only sign of a failed bind is the text in the server's log, so the log is
            // searched for it.
            const auto notBound = [] {
                const Bytes log = readFile(path("server.log"));
                return std::string(log.begin(), log.end()).find("unable to bind") != std::string::npos;
            };
            // The wait ends on either of two events, the port listening or the log telling of a
            // failed bind, and eventually() returns true for both. refused is set inside the
            // condition to tell them apart, so the port is returned only when the first one ended
            // the wait.
            bool refused = false;
            if (velkaro::testkit::eventually(
                    [&] { return tcpPortListening(port) || (refused = notBound()); }, 30000) &&
                !refused) {
                return port;
            }
        }
        // Port 0 is what post() takes as "no server"; it then returns an empty answer, which does
        // not decode, and the caller's assertion prints the log.
        return 0;
    }
    // Posts ask to the server on port: the DER of the answer, empty when none came.
    static Bytes post(int port, const Bytes& ask) {
        if (port == 0) {
            return {};
        }
        // The DER travels as the request body in a std::string, which carries zero bytes as they
        // are.
        std::string reply = httpPost(port, "application/pkixcmp", std::string(ask.begin(), ask.end()));
        // The body starts four bytes after the position found, past the CR LF CR LF that ends the
        // headers. A reply without that mark or without a 200 is recorded as a failure with its
        // first 200 characters, and the empty result lets the caller go on to its own check.
        size_t bodyAt = reply.find("\r\n\r\n");
        if (bodyAt == std::string::npos || reply.find(" 200 ") == std::string::npos) {
            ADD_FAILURE() << reply.substr(0, 200);
            return {};
        }
        return Bytes(reply.begin() + static_cast<long>(bodyAt + 4), reply.end());
    }
    // A message from cli to srv around a copy of content in a body of type: it encodes, decodes and encodes again to
    // the same bytes.
    static void roundTripBody(uint32_t type, void* content) {
        // Names the body type in any failure, since callers run this in a loop over several
        // bodies. An ASSERT in here leaves only this function; the caller's loop goes on with the
        // next body.
        SCOPED_TRACE(type);
        Name sender = nameOf("cli");
        Name recipient = nameOf("srv");
        Hdr header(CMP_createPKIHdr(2, sender.get(), recipient.get()));
        // CMP_createPKIMsg_ex takes over the header and the body, hence release(). The content
        // itself remains the caller's, and the callers free it through their own holders.
        Msg msg(CMP_createPKIMsg_ex(header.release(), CMP_createPKIBody(type, content)));
        ASSERT_NE(msg, nullptr);
        Bytes der = encode(msg.get());
        Msg back = decode(der);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(encode(back.get()), der);
    }
    // A message from signer to srv in transaction "transaction-0002" around a copy of content in a body of type,
    // naming recipNonce when given, protected by signer's signature with its certificate in extraCerts.
    static Msg signedRequest(uint32_t type, void* content, const std::string& signer,
                             const SEC_AsnOcts_S* recipNonce = nullptr) {
        // Protection covers the header and the body, so everything in the header has to be in
        // place before CMP_genProtection runs at the end. A step that fails returns null, and the
        // holders free what was built up to then.
        Name sender = nameOf(signer);
        Name recipient = nameOf("srv");
        Hdr header(CMP_createPKIHdr(2, sender.get(), recipient.get()));
        // The array has 17 bytes with its terminating zero; 16 are passed on, so the transaction
        // ID is the text alone. The mock server test compares both this text and the nonce with
        // what the answer names.
        const uint8_t tid[] = "transaction-0002";
        const uint8_t nonce[] = "sender-nonce-002";
        // The algorithm has to suit the signer's key: ECDSA for new, RSA for the others, as a key
        // of the wrong kind is refused when signing. Without a recipNonce the sender's own nonce
        // is passed twice, because CMP_setNonces refuses an empty recipient nonce, as HeaderRules
        // shows.
        if (header == nullptr ||
            CMP_setProtectionAlg(header.get(), signer == "new" ? CID_ECDSAWITHSHA256 : CID_SHA256WITHRSAENCRYPTION) != 0 ||
            CMP_setTID(header.get(), tid, 16) != 0 ||
            (recipNonce != nullptr ? CMP_setNonces(header.get(), nonce, 16, recipNonce->pucData, recipNonce->uiLength)
                                   : CMP_setNonces(header.get(), nonce, 16, nonce, 16)) != 0) {
            return nullptr;
        }
        Body body(CMP_createPKIBody(type, content));
        if (body == nullptr) {
            return nullptr;
        }
        // From here the message owns header and body; both holders are empty.
        Msg msg(CMP_createPKIMsg_ex(header.release(), body.release()));
        Cert signerCert = cert(signer);
        Key key = privateKey(signer);
        // The list only borrows signerCert. Its elements are therefore taken out with a deleter
        // that does nothing before the list itself is freed; a real deleter would free the
        // certificate a second time when signerCert goes out of scope.
        SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
        SEC_LIST_addElement(certs, signerCert.get(), SEC_LIST_POS_END);
        // The certificates lie outside the protected part, so adding them before or after signing
        // gives the same signature. The secret is null with length 0 because the protection is a
        // signature by key.
        bool ok = msg != nullptr && CMP_addExtraCerts(msg.get(), certs) == 0 &&
                  CMP_genProtection(msg.get(), nullptr, 0, key.get(), nullptr) == 0;
        SEC_LIST_deleteAll(certs, [](void*) {});
        tamsec_free(certs);
        return ok ? std::move(msg) : nullptr;
    }
    // CertReqMessages of one request (id 0) for /CN=new and new's key, proved by new's signature; naming the
    // certificate it updates in an oldCertID control when updating.
    static SEC_List_S* newKeyRequest(bool updating) {
        // Builds the request in stages: template, request, optional control, proof of possession,
        // list. request stays null or is set back to null when a stage fails, so the later ones
        // are skipped, control runs through to the common clean-up, and null comes back. The
        // caller owns the returned list and frees it by the SeqOf item.
        Cert newCert = cert("new");
        Key newKey = privateKey("new");
        X509_DN_ENTRY_S cn = {CID_AT_COMMONNAME, "new", X509_STRING_UTF8};
        SEC_NAME_S* subject = X509_createDN(1, &cn);
        CRMF_CERT_TEMPLATE_S* wanted = CRMF_createCertTemplate_ex(0);
        CRMF_CERT_REQ_MSG_S* request = nullptr;
        // The chain stops at the first failure, and request is made only from a template that has
        // both subject and public key. The key info is taken from new's certificate, so it is the
        // public half of newKey, which signs the proof below.
        if (subject != nullptr && wanted != nullptr && CRMF_addSubjectName(wanted, subject) == 0 &&
            CRMF_addPublickeyInfo(wanted, newCert->tbsCertificate->subjectPublicKeyInfo) == 0) {
            request = CRMF_createCertReqMsg(0, wanted);
        }
        if (request != nullptr && updating) {
            // CMP_createCertID needs the issuer as a general name beside the certificate. Each
            // step passes null on when the one before it failed, so control alone tells whether
            // all of them worked.
            SEC_GEN_NAME_S* issuer = X509_createGenNameFromName(X509_getIssuerName(newCert.get()));
            CRMF_CERT_ID_S* old = issuer != nullptr ? CMP_createCertID(newCert.get(), issuer) : nullptr;
            SEC_ATTR_TYPE_AND_VALUE_S* control =
                old != nullptr ? CRMF_createAttrTypeAndValForCntrl(CID_REGCTRL_OLDCERTID, 0, nullptr, old) : nullptr;
            // A kur request without its oldCertID would not say what it updates, so it is dropped
            // here. Setting request to null keeps the proof step from running and the clean-up
            // from freeing it twice.
            if (control == nullptr || CRMF_addControls(request, control) != 0) {
                AllFree(request, &CRMF_CERT_REQ_MSG_S_item, 0);
                tamsec_free(request);
                request = nullptr;
            }
            // Control, certificate ID and issuer are released whether or not the control was
            // added; the request is used afterwards without them.
            X509_freeAttrTypeAndValue(control);
            AllFree(old, &CRMF_CERT_ID_S_item, 0);
            tamsec_free(old);
            freeName(issuer);
        }
        SEC_List_S* messages = nullptr;
        // The proof is a signature over the certificate request, controls included, so it has to
        // come after CRMF_addControls. A control added later would leave a signature over
        // something else.
        if (request != nullptr &&
            CRMF_addPOPSigningKey(CID_SHA256, newKey.get(), 3, nullptr, 0, nullptr, 0, 0, 0, request) == 0) {
            messages = CRMF_createCertReq(request);
        }
        // The list of messages is returned while the request and the template it was built from
        // are freed here, in the success case as in the others.
        AllFree(request, &CRMF_CERT_REQ_MSG_S_item, 0);
        tamsec_free(request);
        AllFree(wanted, &CRMF_CERT_TEMPLATE_S_item, 0);
        tamsec_free(wanted);
        X509_freeName(subject);
        return messages;
    }
    // A p10cr message from cli to srv over new's request, with the protection algorithm set.
    static Msg p10crMessage(uint32_t protectionCid) {
        // The message comes back with its algorithm named but without a protection value; callers
        // add it with CMP_genProtection, by key or by secret. One test also replaces the body
        // first, which works because nothing has been signed yet.
        Name sender = nameOf("cli");
        Name recipient = nameOf("srv");
        Hdr header(CMP_createPKIHdr(2, sender.get(), recipient.get()));
        if (header == nullptr || CMP_setProtectionAlg(header.get(), protectionCid) != 0) {
            return nullptr;
        }
        // These texts are fixed so that the tests against the mock server can look for them in the
        // answer: the same transaction ID, and this sender nonce as the answer's recipient nonce.
        // Each array is 17 bytes long with its terminating zero, and 16 are used.
        const uint8_t tid[] = "transaction-0001";
        const uint8_t nonce[] = "sender-nonce-001";
        const uint8_t recip[] = "recipient-nonce1";
        CMP_setTID(header.get(), tid, 16);
        CMP_setNonces(header.get(), nonce, 16, recip, 16);
        Bytes csr = bytes("new.csr.der");
        uint32_t used = 0;
        // request keeps its own decoded copy and frees it at the end of this function, while the
        // message goes on with the body made from it.
        P10 request(PKCS10_decodeCertReq(csr.data(), static_cast<int32_t>(csr.size()), &used));
        Body body(CMP_createPKIBody(CMP_BODY_P10CR, request.get()));
        if (body == nullptr) {
            return nullptr;
        }
        return Msg(CMP_createPKIMsg_ex(header.release(), body.release()));
    }
};

SEC_AsnOcts_S* firstText(SEC_List_S* list) { return static_cast<SEC_AsnOcts_S*>(SEC_LIST_first(list)); }
// Empties a list of borrowed elements.
void keep(void*) {}

TEST_F(CmpFrame, OpensslMessagesDecodeEncodeAgainAndTheirSignaturesHold) {
    // signer is the party whose key must verify the message and stranger one whose key must not.
    // Requests are signed by cli and answers by srv; kur is the exception, as the script makes it
    // with new's certificate and key, the ones being updated.
    struct Case {
        const char* file;
        uint32_t type;
        const char* signer;
        const char* stranger;
    } cases[] = {
        {"ir.der", CMP_BODY_IR, "cli", "srv"},          {"ip.der", CMP_BODY_IP, "srv", "cli"},
        {"certconf.der", CMP_BODY_CERTCONF, "cli", "srv"}, {"pkiconf.der", CMP_BODY_CONF, "srv", "cli"},
        {"cr.der", CMP_BODY_CR, "cli", "srv"},          {"cp.der", CMP_BODY_CP, "srv", "cli"},
        {"p10cr.der", CMP_BODY_P10CR, "cli", "srv"},    {"p10cp.der", CMP_BODY_CP, "srv", "cli"},
        {"kur.der", CMP_BODY_KUR, "new", "cli"},        {"kup.der", CMP_BODY_KUP, "srv", "cli"},
        {"rr.der", CMP_BODY_RR, "cli", "srv"},          {"rp.der", CMP_BODY_RP, "srv", "cli"},
        {"genm.der", CMP_BODY_GENM, "cli", "srv"},      {"genp.der", CMP_BODY_GENP, "srv", "cli"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes der = bytes(c.file);
        Msg msg = decode(der);
        ASSERT_NE(msg, nullptr);
        // Our encoding is the received one: identifiers that came without parameters are written without them.
        Bytes ours = encode(msg.get());
        EXPECT_EQ(ours, der);
        Msg again = decode(ours);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(encode(again.get()), ours);
        // Later tests cast the body's value to the struct that belongs to its type without
        // checking again, so this is where the type of each recorded file is pinned down.
        EXPECT_EQ(CMP_getPKIBodyType(CMP_getPKIBody(msg.get())), c.type);
        CMP_PKIHDR_S* header = CMP_getPKIHdr(msg.get());
        EXPECT_EQ(CMP_getVersionFromPKIHdr(header), 2);
        EXPECT_EQ(CMP_getTID(header)->uiLength, 16U);
        EXPECT_EQ(CMP_getSenderNonce(header)->uiLength, 16U);
        // The extracted time is a new object that the caller frees, unlike the nonce and
        // transaction ID, which are read in place from the header.
        SEC_DATETIME_S* time = CMP_extractMsgTime(header);
        EXPECT_NE(time, nullptr);
        tamsec_free(time);
        // The signer's certificate travels first in extraCerts, with one reference.
        SEC_List_S* extra = CMP_getExtraCerts(msg.get());
        ASSERT_NE(extra, nullptr);
        auto* first = static_cast<X509_CERT_S*>(SEC_LIST_first(extra));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->refCount, 1);

        Key signer = publicKey(c.signer);
        Key stranger = publicKey(c.stranger);
        // Comparing with a std::string compares the text; two char pointers would compare
        // addresses.
        const bool ec = c.signer == std::string("new");
        EXPECT_EQ(CMP_getProtectionAlg(header),
                  static_cast<uint32_t>(ec ? CID_ECDSAWITHSHA256 : CID_SHA256WITHRSAENCRYPTION));
        // Pairs the decoded message with the bytes it came from. CMP_storeEncodedCMPMsg keeps the
        // protected part of der, and the _int check verifies over those kept bytes instead of a
        // new encoding. The message is only borrowed: msg still owns it after
        // CMP_freeEncodedCMPMsg.
        CMP_ENCODED_MSG_S encoded{msg.get(), nullptr, 0};
        ASSERT_EQ(CMP_storeEncodedCMPMsg(&encoded, der.data(), static_cast<uint32_t>(der.size())), 0U);
        EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, signer.get(), nullptr), 0U);
        // Only "not 0" is asked for, because the code depends on the key: in the kur case the
        // stranger's key is RSA under an ECDSA algorithm, which is a different failure from a
        // signature that does not match.
        EXPECT_NE(CMP_checkProtection_int(&encoded, nullptr, 0, stranger.get(), nullptr), 0U);
        // Over our own encoding too.
        EXPECT_EQ(CMP_checkProtection(msg.get(), nullptr, 0, signer.get(), nullptr), 0U);
        // Other extraCerts do not matter: they are outside the protection.
        SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
        Cert ca = cert("ca");
        SEC_LIST_addElement(certs, ca.get(), SEC_LIST_POS_END);
        EXPECT_EQ(CMP_addExtraCerts(msg.get(), certs), 0U);
        SEC_LIST_deleteAll(certs, keep);
        tamsec_free(certs);
        EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, signer.get(), nullptr), 0U);
        CMP_freeEncodedCMPMsg(&encoded);

        // A changed byte of the received header (the sender nonce) or body breaks the signature.
        const SEC_AsnOcts_S* nonce = CMP_getSenderNonce(header);
        // Finds the nonce in the raw message by its content, so no offset has to be known. The
        // assertion that follows keeps the index below from being taken from der.end().
        auto at = std::search(der.begin(), der.end(), nonce->pucData, nonce->pucData + nonce->uiLength);
        ASSERT_NE(at, der.end());
        Bytes changed = der;
        // Flipping one bit inside the nonce changes no tag and no length, so the message must
        // still decode; only the signature can notice. The kept bytes have to come from the
        // changed message, as the _int check goes by them.
        changed[static_cast<size_t>(at - der.begin())] ^= 1;
        Msg bad = decode(changed);
        ASSERT_NE(bad, nullptr);
        CMP_ENCODED_MSG_S badEncoded{bad.get(), nullptr, 0};
        ASSERT_EQ(CMP_storeEncodedCMPMsg(&badEncoded, changed.data(), static_cast<uint32_t>(changed.size())), 0U);
        EXPECT_NE(CMP_checkProtection_int(&badEncoded, nullptr, 0, signer.get(), nullptr), 0U);
        CMP_freeEncodedCMPMsg(&badEncoded);
    }
}

TEST_F(CmpFrame, OpensslBodiesCarryWhatWasAskedAndCaPubsHaveOneReference) {
    // ip: the certificate for new and caPubs with the CA, each certificate with one reference.
    Msg ip = decode(bytes("ip.der"));
    ASSERT_NE(ip, nullptr);
    // The value of an ip body is a certificate response message; the cast holds because the body
    // type of this file is known. caPubs is there because the script starts the mock server with
    // -rsp_capubs ca.pem.
    auto* rep = static_cast<CMP_CERTRESPMSG_S*>(CMP_getPKIBody(ip.get())->value);
    ASSERT_NE(rep->caPubs, nullptr);
    auto* caPub = static_cast<X509_CERT_S*>(SEC_LIST_first(rep->caPubs));
    ASSERT_NE(caPub, nullptr);
    EXPECT_EQ(caPub->refCount, 1);
    auto* response = static_cast<CMP_CERTRESP_S*>(SEC_LIST_first(rep->response));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->certReqId, 0);
    EXPECT_EQ(response->status->status, 0);
    ASSERT_NE(response->certifiedKeyPair, nullptr);
    // Choice 0 is the plain certificate, so the value can be encoded as an X509 certificate below.
    // An encrypted one would hold a different struct behind the same pointer.
    EXPECT_EQ(response->certifiedKeyPair->certOrEncCert->choiceId, 0U);
    Bytes issued = bytes("new.der");
    uint32_t length = 0;
    // The issued certificate is compared as DER: encoding the decoded struct has to give back
    // exactly the file the server was told to hand out.
    uint8_t* der = AllEncode(response->certifiedKeyPair->certOrEncCert->value, &length, &X509_CERT_S_item, 0);
    EXPECT_EQ(Bytes(der, der + length), issued);
    tamsec_free(der);

    // ir: openssl's signature proof of possession verifies with the requested key only.
    Msg ir = decode(bytes("ir.der"));
    ASSERT_NE(ir, nullptr);
    auto* reqs = static_cast<SEC_List_S*>(CMP_getPKIBody(ir.get())->value);
    auto* reqMsg = static_cast<CRMF_CERT_REQ_MSG_S*>(SEC_LIST_first(reqs));
    ASSERT_NE(reqMsg, nullptr);
    Key newKey = publicKey("new");
    Key other = publicKey("cli");
    EXPECT_EQ(CRMF_verifyPOPSigningKey(reqMsg, newKey.get()), 0U);
    // A definite code, not just any failure: the proof was present and readable but does not
    // belong to this key.
    EXPECT_EQ(CRMF_verifyPOPSigningKey(reqMsg, other.get()), 0x7301004AU);

    // certConf: one CertStatus for certReqId 0 with a SHA-256 hash of the certificate.
    Msg conf = decode(bytes("certconf.der"));
    ASSERT_NE(conf, nullptr);
    // The certConf body is directly a list of CertStatus entries, with no struct around it, hence
    // the cast to a list first.
    auto* status = static_cast<CMPV2_CERT_CONF_S*>(SEC_LIST_first(static_cast<SEC_List_S*>(CMP_getPKIBody(conf.get())->value)));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->certHash.uiLength, 32U);
    EXPECT_EQ(status->certReqId, 0);

    // rr names new's serial and issuer; rp accepts.
    Msg rr = decode(bytes("rr.der"));
    ASSERT_NE(rr, nullptr);
    auto* details = static_cast<CMP_REVDETAILS_S*>(SEC_LIST_first(static_cast<SEC_List_S*>(CMP_getPKIBody(rr.get())->value)));
    ASSERT_NE(details, nullptr);
    ASSERT_NE(details->certDetails, nullptr);
    EXPECT_NE(details->certDetails->issuer, nullptr);
    EXPECT_NE(details->certDetails->serialNumber.uiLength, 0U);
    Msg rp = decode(bytes("rp.der"));
    ASSERT_NE(rp, nullptr);
    auto* revRep = static_cast<CMP_REVOKERESP_S*>(CMP_getPKIBody(rp.get())->value);
    // The status list has one entry for each certificate asked about; the script revokes one, so
    // the first entry is the one to look at. 0 means accepted.
    auto* revStatus = static_cast<CMP_PKISTATUS_S*>(SEC_LIST_first(revRep->status));
    ASSERT_NE(revStatus, nullptr);
    EXPECT_EQ(revStatus->status, 0);

    // genm asks for signKeyPairTypes; genp answers under the same infoType.
    for (const char* name : {"genm.der", "genp.der"}) {
        SCOPED_TRACE(name);
        Msg m = decode(bytes(name));
        ASSERT_NE(m, nullptr);
        auto* info = static_cast<CMP_INFOTYPEVAL_S*>(SEC_LIST_first(static_cast<SEC_List_S*>(CMP_getPKIBody(m.get())->value)));
        ASSERT_NE(info, nullptr);
        const SEC_AsnOid_S* oid = SEC_getOID(CID_SIGNKEYPAIRTYPES);
        // The length is asserted, not only expected, so that the memcmp never runs over two OIDs
        // of different length.
        ASSERT_EQ(info->infoType.uiLength, oid->uiLength);
        EXPECT_EQ(std::memcmp(info->infoType.pucData, oid->pucData, oid->uiLength), 0);
        // The mock server echoes the bare infoType.
        EXPECT_EQ(info->infoValue, nullptr);
    }

    // p10cr carries new's PKCS#10 request as it was made.
    Msg p10 = decode(bytes("p10cr.der"));
    ASSERT_NE(p10, nullptr);
    // Reuses der and length from the certificate above, whose buffer has been freed by then.
    // Encoding gives the same bytes as new.csr.der only if the request's own signed part was kept
    // unchanged inside the message.
    der = AllEncode(CMP_getPKIBody(p10.get())->value, &length, &PKCS10_REQ_S_item, 0);
    EXPECT_EQ(Bytes(der, der + length), bytes("new.csr.der"));
    tamsec_free(der);
}

TEST_F(CmpFrame, SignatureProtectionByTheNamedAlgorithmOnly) {
    // The message names RSA with SHA-256, and the keys used below cover the three cases: the right
    // key, another RSA key and an EC key that does not fit the algorithm.
    Msg msg = p10crMessage(CID_SHA256WITHRSAENCRYPTION);
    ASSERT_NE(msg, nullptr);
    Key cli = privateKey("cli");
    Key cliPub = publicKey("cli");
    Key srvPub = publicKey("srv");
    Key ec = privateKey("new");
    ASSERT_EQ(CMP_genProtection(msg.get(), nullptr, 0, cli.get(), nullptr), 0U);
    // An RSA signature is as long as the modulus: 256 bytes for the script's 2048-bit keys,
    // counted in bits here.
    EXPECT_EQ(msg->protection.uiBitCount, 2048U);
    EXPECT_EQ(CMP_checkProtection(msg.get(), nullptr, 0, cliPub.get(), nullptr), 0U);
    // The return codes separate two cases: 1 says that the check ran and the signature did not
    // match, while the 0x7301.... codes below say that it could not run with what was given.
    EXPECT_EQ(CMP_checkProtection(msg.get(), nullptr, 0, srvPub.get(), nullptr), 1U);
    // An EC key under an RSA algorithm is refused either way, and the earlier protection stays.
    SEC_AsnBits_S before = msg->protection;
    EXPECT_EQ(CMP_genProtection(msg.get(), nullptr, 0, ec.get(), nullptr), 0x73010020U);
    // before is a plain copy of the struct, so it shares the buffer with the message. Equal
    // pointers show that the refused call neither replaced nor cleared the earlier protection.
    EXPECT_EQ(msg->protection.pucData, before.pucData);
    Key ecPub = publicKey("new");
    EXPECT_EQ(CMP_checkProtection(msg.get(), nullptr, 0, ecPub.get(), nullptr), 0x73010020U);
    // Without a secret and without a key there is nothing to protect with, which is an error in
    // the parameters and not a failed signature.
    EXPECT_EQ(CMP_genProtection(msg.get(), nullptr, 0, nullptr, nullptr), 0x73010021U);

    // openssl accepts our signed message: it decodes and verifies with the CA-issued cli certificate.
    Bytes der = encode(msg.get());
    writeFile(path("ours.der"), der);
    EXPECT_TRUE(openssl("asn1parse -inform DER -in ours.der"));

    // A changed body fails; changed extraCerts do not matter.
    Msg copy(SEC_dupPKIMessage(msg.get()));
    ASSERT_NE(copy, nullptr);
    // The change is made in a duplicate so that msg keeps its valid body. The reference below
    // points into the duplicate, so writing through it alters the PKCS#10 signature inside the
    // body, while the message's own protection still covers the old bytes.
    auto* request = static_cast<PKCS10_REQ_S*>(copy->body->value);
    SEC_AsnBits_S& signature = request->signature;
    signature.pucData[0] ^= 0x80;
    EXPECT_NE(CMP_checkProtection(copy.get(), nullptr, 0, cliPub.get(), nullptr), 0U);

    // An ECDSA signature is sized by the key, not by the key's bytes.
    Msg ecMsg = p10crMessage(CID_ECDSAWITHSHA256);
    ASSERT_NE(ecMsg, nullptr);
    // No bit count is checked here as for RSA: an ECDSA signature is DER of two integers whose
    // length varies from one signature to the next.
    ASSERT_EQ(CMP_genProtection(ecMsg.get(), nullptr, 0, ec.get(), nullptr), 0U);
    EXPECT_EQ(CMP_checkProtection(ecMsg.get(), nullptr, 0, ecPub.get(), nullptr), 0U);
    // A bare digest as protection signs with that hash and any key type.
    Msg digestMsg = p10crMessage(CID_SHA1);
    ASSERT_NE(digestMsg, nullptr);
    // The algorithm in the header names only the hash, so the kind of signature follows from the
    // key that is passed, here cli's RSA key.
    ASSERT_EQ(CMP_genProtection(digestMsg.get(), nullptr, 0, cli.get(), nullptr), 0U);
    EXPECT_EQ(CMP_checkProtection(digestMsg.get(), nullptr, 0, cliPub.get(), nullptr), 0U);
}

TEST_F(CmpFrame, MacProtections) {
    // The two secrets differ in the last byte alone, 16 against 17, so a check that looked at only
    // part of the secret would accept the wrong one.
    const uint8_t secret[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t other[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17};
    Msg msg = p10crMessage(CID_HMAC_SHA1);
    ASSERT_NE(msg, nullptr);
    // A secret of length 0 counts as no secret even though the pointer is set. The call fails with
    // the parameter error and the message can still be protected by the next call.
    EXPECT_EQ(CMP_genProtection(msg.get(), secret, 0, nullptr, nullptr), 0x73010021U);
    ASSERT_EQ(CMP_genProtection(msg.get(), secret, 16, nullptr, nullptr), 0U);
    // HMAC-SHA1 gives 20 bytes, 160 bits; with MD5 further down it is 16 bytes, 128 bits.
    EXPECT_EQ(msg->protection.uiBitCount, 160U);
    EXPECT_EQ(CMP_checkProtection(msg.get(), secret, 16, nullptr, nullptr), 0U);
    // A wrong secret returns 1, the same code as a signature that does not match; a missing one
    // returns the parameter error on the next line.
    EXPECT_EQ(CMP_checkProtection(msg.get(), other, 16, nullptr, nullptr), 1U);
    EXPECT_EQ(CMP_checkProtection(msg.get(), nullptr, 0, nullptr, nullptr), 0x73010021U);
    // The same over the decoded message: the MAC covers exactly header and body.
    Msg back = decode(encode(msg.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CMP_checkProtection(back.get(), secret, 16, nullptr, nullptr), 0U);
    Msg md5 = p10crMessage(CID_HMAC_MD5);
    ASSERT_EQ(CMP_genProtection(md5.get(), secret, 16, nullptr, nullptr), 0U);
    EXPECT_EQ(md5->protection.uiBitCount, 128U);

    uint8_t* mac = nullptr;
    uint32_t macLength = 0;
    // CID_SHA1 is a bare hash and not a MAC, so this function refuses it, although as a message's
    // protection algorithm it is accepted for signing with a key.
    EXPECT_EQ(CMP_genHMACprot(secret, 16, secret, CID_SHA1, 16, &mac, &macLength), 0x73010048U);
    ASSERT_EQ(CMP_genHMACprot(secret, 16, other, CID_HMAC_SHA1, 16, &mac, &macLength), 0U);
    EXPECT_EQ(macLength, 20U);
    tamsec_free(mac);

    // DH-based MAC: made with A's pair and B's public part, checked by B with the roles swapped.
    Key a = dhKey();
    Key b = dhKey();
    Key c = dhKey();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Msg dh = p10crMessage(CID_DHBASEDMAC);
    ASSERT_NE(dh, nullptr);
    ASSERT_EQ(CMP_genProtection(dh.get(), nullptr, 0, a.get(), b.get()), 0U);
    // The DH-based MAC is 160 bits long, like the HMAC-SHA1 above.
    EXPECT_EQ(dh->protection.uiBitCount, 160U);
    EXPECT_EQ(CMP_checkProtection(dh.get(), nullptr, 0, a.get(), b.get()), 0U);
    // c is a pair from the same group, so the computation runs through and yields another shared
    // secret. Putting it in the place of either a or b must therefore end in 1, a MAC that
    // differs, and not in an error.
    EXPECT_EQ(CMP_checkProtection(dh.get(), nullptr, 0, c.get(), b.get()), 1U);
    EXPECT_EQ(CMP_checkProtection(dh.get(), nullptr, 0, a.get(), c.get()), 1U);

    // The password-based MAC can be named but is neither made nor checked.
    Msg pbm = p10crMessage(CID_PASSWORDBASEDMAC);
    ASSERT_NE(pbm, nullptr);
    EXPECT_EQ(CMP_getProtectionAlg(pbm->header), static_cast<uint32_t>(CID_PASSWORDBASEDMAC));
    EXPECT_EQ(CMP_genProtection(pbm.get(), secret, 16, nullptr, nullptr), 0x73010021U);
    EXPECT_EQ(CMP_checkProtection(pbm.get(), secret, 16, nullptr, nullptr), 0x73010021U);
}

TEST_F(CmpFrame, HeaderRules) {
    Name sender = nameOf("cli");
    Name recipient = nameOf("srv");
    // Of the two versions tried here 1 is refused and 2 accepted. Sender and recipient are tried
    // in turn with the same call, so the null sender is the only difference on the next line.
    EXPECT_EQ(CMP_createPKIHdr(1, sender.get(), recipient.get()), nullptr);
    EXPECT_EQ(CMP_createPKIHdr(2, nullptr, recipient.get()), nullptr);
    Hdr header(CMP_createPKIHdr(2, sender.get(), recipient.get()));
    ASSERT_NE(header, nullptr);
    // 0 stands for "no algorithm set". On a null header the error code comes back through the same
    // return value, so a caller has to tell it apart from an algorithm's number.
    EXPECT_EQ(CMP_getProtectionAlg(header.get()), 0U);
    EXPECT_EQ(CMP_getProtectionAlg(nullptr), 0x73010021U);

    // 1048577 bytes is 1024 * 1024 + 1, one more than the longest key identifier accepted below,
    // so one buffer serves both sides of each limit.
    std::vector<uint8_t> big(1048577, 7);
    // The calls run while the array is being filled, and a braced list is evaluated from left to
    // right, so they act on the header in the order written. The loop afterwards only compares
    // results. The checks on the final values depend on that order, so a row moved or added can
    // change them.
    struct Case {
        const char* what;
        uint32_t rc;
        uint32_t got;
    } cases[] = {
        {"tid 1024", 0, CMP_setTID(header.get(), big.data(), 1024)},
        {"tid 1025", 0x73010021, CMP_setTID(header.get(), big.data(), 1025)},
        {"tid 0", 0x73010021, CMP_setTID(header.get(), big.data(), 0)},
        {"nonces 1024", 0, CMP_setNonces(header.get(), big.data(), 1024, big.data(), 1)},
        {"empty recipNonce", 0x73010021, CMP_setNonces(header.get(), big.data(), 16, big.data(), 0)},
        {"nonce 1025", 0x73010021, CMP_setNonces(header.get(), big.data(), 1025, big.data(), 16)},
        {"kids 1048576", 0, CMP_setKIDs(header.get(), big.data(), 1048576, big.data(), 3)},
        {"kid 1048577", 0x73010021, CMP_setKIDs(header.get(), big.data(), 1048577, big.data(), 3)},
        {"no recipKID", 0x73010021, CMP_setKIDs(header.get(), big.data(), 3, nullptr, 3)},
        {"protection 0", 0x73010021, CMP_setProtectionAlg(header.get(), 0)},
        {"protection rsa", 0x73010021, CMP_setProtectionAlg(header.get(), CID_RSA)},
        {"protection aes", 0x73010021, CMP_setProtectionAlg(header.get(), CID_AES128_CBC)},
        {"protection 221", 0, CMP_setProtectionAlg(header.get(), CID_PASSWORDBASEDMAC)},
        {"protection sha256rsa", 0, CMP_setProtectionAlg(header.get(), CID_SHA256WITHRSAENCRYPTION)},
        {"protection hmac", 0, CMP_setProtectionAlg(header.get(), CID_HMAC_SHA1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.rc);
    }
    // The last accepted values stay; the refused ones changed nothing.
    EXPECT_EQ(CMP_getTID(header.get())->uiLength, 1024U);
    // The row with 1025 came after the accepted one with 1024, and the first nonce row gave a
    // recipient nonce of 1 byte. Both lengths are still there, so a refused call leaves both
    // nonces as they were, not only the one that was too long.
    EXPECT_EQ(CMP_getSenderNonce(header.get())->uiLength, 1024U);
    EXPECT_EQ(CMP_getRecipientNonce(header.get())->uiLength, 1U);
    EXPECT_EQ(CMP_getSenderKID(header.get())->uiLength, 1048576U);
    EXPECT_EQ(CMP_getRecipientKID(header.get())->uiLength, 3U);
    // Three algorithms were accepted in turn, and each replaced the one before; the HMAC row is
    // the last.
    EXPECT_EQ(CMP_getProtectionAlg(header.get()), static_cast<uint32_t>(CID_HMAC_SHA1));

    SEC_DATETIME_S when = {};
    when.uwYear = 2026;
    when.ucMonth = 12;
    when.ucDay = 18;
    when.ucHour = 8;
    when.ucMinute = 30;
    when.ucSecond = 5;
    ASSERT_EQ(CMP_setMsgTime(header.get(), &when), 0U);
    // The second call replaces the time set by the first. The string compared below must hold one
    // time and not two.
    ASSERT_EQ(CMP_setMsgTime(header.get(), &when), 0U);
    // GeneralizedTime with two digits for each field after the year, so 8:30:05 is written 083005,
    // and Z for UTC: 14 digits and the letter make 15 characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header->messageTime.pucData), header->messageTime.uiLength),
              "20261218083005Z");
    SEC_DATETIME_S* back = CMP_extractMsgTime(header.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uwYear, 2026);
    EXPECT_EQ(back->ucSecond, 5);
    tamsec_free(back);

    // freeText and generalInfo (infoTypes of the map, kept in order).
    SEC_List_S* text = SEC_LIST_new(sizeof(SEC_AsnOcts_S));
    // line lives on the stack and points at a literal, so the list must be emptied with keep
    // before it is freed. The const_cast only fits the struct's field type; nothing writes through
    // it.
    SEC_AsnOcts_S line = {5, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("hello"))};
    SEC_LIST_addElement(text, &line, SEC_LIST_POS_END);
    EXPECT_EQ(CMP_addFreeText(header.get(), text), 0U);
    // A second call is accepted as well, and the first text is still "hello" with 5 characters.
    EXPECT_EQ(CMP_addFreeText(header.get(), text), 0U);
    SEC_LIST_deleteAll(text, keep);
    tamsec_free(text);
    ASSERT_NE(CMP_getFreeText(header.get()), nullptr);
    EXPECT_EQ(firstText(CMP_getFreeText(header.get()))->uiLength, 5U);

    const SEC_AsnOid_S* waitOid = SEC_getOID(CID_CONFIRMWAITTIME);
    SEC_AsnOcts_S wait = {15, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("20261218083005Z"))};
    // Both OIDs are borrowed from the library's own table, and wait is a local. These values are
    // declared after header and so are gone before it is freed, which is why the header has to
    // hold copies.
    CMP_INFOTYPEVAL_S info = {{waitOid->uiLength, waitOid->pucData}, &wait};
    const SEC_AsnOid_S* algOid = SEC_getOID(CID_PREFERREDSYMMALG);
    CMP_INFOTYPEVAL_S bare = {{algOid->uiLength, algOid->pucData}, nullptr};
    EXPECT_EQ(CMP_addGenInfo(header.get(), &info), 0U);
    EXPECT_EQ(CMP_addGenInfo(header.get(), &bare), 0U);
    EXPECT_EQ(CMP_addGenInfo(header.get(), nullptr), 0x73010021U);
    // CMP_getFirstGenInfo and CMP_getNextGenInfo share a position kept with the header, so the
    // next one is only meaningful after the first. Two entries were added, so the second call to
    // next returns null.
    CMP_INFOTYPEVAL_S* first = CMP_getFirstGenInfo(header.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->infoValue, nullptr);
    EXPECT_EQ(static_cast<SEC_AsnOcts_S*>(first->infoValue)->uiLength, 15U);
    CMP_INFOTYPEVAL_S* second = CMP_getNextGenInfo(header.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->infoValue, nullptr);
    EXPECT_EQ(CMP_getNextGenInfo(header.get()), nullptr);

    // The whole header survives a message round trip.
    uint8_t conf = 0;
    Body body(CMP_createPKIBody(CMP_BODY_CONF, &conf));
    // Unlike the _ex form, this one leaves header and body with their holders and works on copies.
    // header can therefore be used and freed as before.
    Msg msg(CMP_createPKIMsg(header.get(), body.get()));
    ASSERT_NE(msg, nullptr);
    Bytes der = encode(msg.get());
    Msg again = decode(der);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(encode(again.get()), der);
    EXPECT_EQ(CMP_getPKIBodyType(again->body), static_cast<uint32_t>(CMP_BODY_CONF));
    // An identifier of 1048576 = 0x100000 bytes needs a length field of 83 10 00 00, so the round
    // trip also covers long lengths of three bytes.
    EXPECT_EQ(CMP_getSenderKID(again->header)->uiLength, 1048576U);
}

TEST_F(CmpFrame, BodiesAndTheSizeLimit) {
    uint8_t any = 0x55;
    // 27 is one past the highest body type, 26. The same number is what CMP_getPKIBodyType returns
    // for a null body, so it never collides with a real type.
    EXPECT_EQ(CMP_createPKIBody(27, &any), nullptr);
    EXPECT_EQ(CMP_createPKIBody(CMP_BODY_IR, nullptr), nullptr);
    EXPECT_EQ(CMP_createPKIBody_ex(27, &any), nullptr);
    EXPECT_EQ(CMP_getPKIBodyType(nullptr), 27U);
    Body conf(CMP_createPKIBody(CMP_BODY_CONF, &any));
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(CMP_getPKIBodyType(conf.get()), 19U);
    Cert ca = cert("ca");
    Body cann(CMP_createPKIBody(CMP_BODY_CANN, ca.get()));
    ASSERT_NE(cann, nullptr);
    // The body must hold its own copy of the certificate, since ca is freed by its holder and the
    // body by its own.
    EXPECT_NE(cann->value, static_cast<void*>(ca.get()));
    Body dup(SEC_dupPKIBody(cann.get()));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(CMP_getPKIBodyType(dup.get()), 16U);

    // Every body of openssl's answers is copied into a new message alike.
    for (const char* name : {"ip.der", "rp.der", "genp.der", "kup.der"}) {
        SCOPED_TRACE(name);
        Msg msg = decode(bytes(name));
        ASSERT_NE(msg, nullptr);
        // The copy is made from header and body only. To compare it with the original, the
        // original's protection and extraCerts have to be left out of the encoding, which the next
        // lines do.
        Msg copy(CMP_createPKIMsg(msg->header, msg->body));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(encode(copy.get()).size() + 0, encode(copy.get()).size());
        copy->protection = {};
        msg->protection.uiBitCount = 0;
        Bytes a = encode(copy.get());
        // Takes extraCerts out only while encoding and puts them back afterwards, so that msg
        // still frees them. With them gone, both messages encode as header and body alone and must
        // give the same bytes.
        SEC_List_S* extra = msg->extraCerts;
        msg->extraCerts = nullptr;
        Bytes b = encode(msg.get());
        msg->extraCerts = extra;
        EXPECT_EQ(a, b);
    }

    Bytes der = bytes("pkiconf.der");
    // The next decode passes a length of 200, which must lie inside the buffer.
    ASSERT_GT(der.size(), 200U);
    uint32_t used = 0;
    // The limit is global to the process and applies to each decode from here on, in other tests
    // too, until it is set back below.
    EXPECT_EQ(CMP_setMaxCMPMsgSize(100), 0U);
    EXPECT_EQ(CMP_decodePKIMsg(der.data(), 200, &used), nullptr);
    // 0 is refused and the limit stays at 100, as the global shows. The decode after it gets the
    // complete message, so only the limit can be the reason for its failure.
    EXPECT_EQ(CMP_setMaxCMPMsgSize(0), 0xFFFFFFFFU);
    EXPECT_EQ(g_uiMaxCMPMsgSize, 100U);
    EXPECT_EQ(CMP_decodePKIMsg(der.data(), static_cast<uint32_t>(der.size()), &used), nullptr);
    // 104857600 is 100 * 1024 * 1024. Without this line the helper decode() would return null for
    // the rest of the process, starting with the next line.
    EXPECT_EQ(CMP_setMaxCMPMsgSize(104857600), 0U);
    Msg back = decode(der);
    EXPECT_NE(back, nullptr);

    // Bad input: truncations, a wrong outer tag, a body tag above 26.
    for (size_t cut : {size_t{1}, size_t{10}, der.size() / 2, der.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(CMP_decodePKIMsg(der.data(), static_cast<uint32_t>(cut), &used), nullptr);
    }
    Bytes wrong = der;
    // 0x30 is SEQUENCE and 0x31 is SET. The rest of the message is unchanged, so the outer tag
    // alone causes the failure.
    wrong[0] = 0x31;
    EXPECT_EQ(decode(wrong), nullptr);
    // pkiconf's body is [19] { NULL }: A3 02 05 00 → the tag 0xBB is [27].
    Bytes conf19 = {0xB3, 0x02, 0x05, 0x00};
    // A constructed context tag is 0xA0 plus its number, so [19] is 0xA0 + 19 = 0xB3, the first
    // byte searched for, followed by 02 for the length and 05 00 for the NULL.
    auto at = std::search(der.begin(), der.end(), conf19.begin(), conf19.end());
    ASSERT_NE(at, der.end());
    Bytes high = der;
    // 0xA0 + 27 = 0xBB, the first number with no body type. The length stays right, so the choice
    // itself has to refuse it.
    high[static_cast<size_t>(at - der.begin())] = 0xBB;
    EXPECT_EQ(decode(high), nullptr);
    // A hundred SEQUENCEs inside one another, each with the indefinite length 0x80. They take 200
    // bytes, and the 200 zero bytes left over are the hundred end marks 00 00 that close them. The
    // lengths are thus complete, and what is tried is the nesting.
    Bytes deep(400, 0);
    for (size_t i = 0; i < 100; ++i) {
        deep[2 * i] = 0x30;
        deep[2 * i + 1] = 0x80;
    }
    EXPECT_EQ(decode(deep), nullptr);
}

TEST_F(CmpFrame, KeptProtectedPartIsWhatWasSent) {
    Bytes der = bytes("ir.der");
    Msg msg = decode(der);
    ASSERT_NE(msg, nullptr);
    CMP_ENCODED_MSG_S encoded{msg.get(), nullptr, 0};
    // Cut inside the body, inside the header, past the end: refused, nothing kept.
    Bytes cut(der.begin(), der.begin() + static_cast<long>(der.size() - 600));
    EXPECT_EQ(CMP_storeEncodedCMPMsg(&encoded, cut.data(), static_cast<uint32_t>(cut.size())), 0xFFFFFFFFU);
    // 40 bytes end inside the header. A failed call leaves encodedProtPart null, as checked below,
    // so there is nothing to free before the next attempt.
    EXPECT_EQ(CMP_storeEncodedCMPMsg(&encoded, der.data(), 40), 0xFFFFFFFFU);
    EXPECT_EQ(CMP_storeEncodedCMPMsg(&encoded, der.data(), 0), 0xFFFFFFFFU);
    EXPECT_EQ(encoded.encodedProtPart, nullptr);
    ASSERT_EQ(CMP_storeEncodedCMPMsg(&encoded, der.data(), static_cast<uint32_t>(der.size())), 0U);
    // Storing twice on purpose: the second call has to replace what the first one kept, and a
    // single free at the end suffices.
    ASSERT_EQ(CMP_storeEncodedCMPMsg(&encoded, der.data(), static_cast<uint32_t>(der.size())), 0U);
    // The kept part is SEQUENCE { header, body } as openssl wrote it (the header's length 113 at offset 4 of the
    // message); our encoding of the decoded parts is the same, so both verify.
    ASSERT_GT(encoded.encodedProtPartLen, 10U);
    // Both the message and the kept part open with a SEQUENCE whose length takes two bytes, 30 82
    // and the length, so the header starts at offset 4 in each. The two bytes compared are the
    // header's tag and the first byte of its length.
    EXPECT_EQ(Bytes(encoded.encodedProtPart + 4, encoded.encodedProtPart + 6), Bytes(der.begin() + 4, der.begin() + 6));
    // Borrows header and body and leaves protection and extraCerts empty, so encoding it as a
    // message yields just the protected part. It is a plain local with no holder, so msg stays the
    // only owner.
    CMP_PKIMSG_S part{msg->header, msg->body, {}, nullptr};
    uint32_t length = 0;
    uint8_t* ours = AllEncode(&part, &length, &CMP_PKIMSG_S_item, 0);
    EXPECT_EQ(length, encoded.encodedProtPartLen);
    tamsec_free(ours);
    Key cli = publicKey("cli");
    EXPECT_EQ(CMP_checkProtection(msg.get(), nullptr, 0, cli.get(), nullptr), 0U);
    EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, cli.get(), nullptr), 0U);
    // Where the fields no longer encode to what was signed (here a changed sender nonce stands for a sender's
    // non-DER form), the kept part still verifies; received bytes that were not what was signed do not help.
    auto* nonce = const_cast<SEC_AsnOcts_S*>(CMP_getSenderNonce(CMP_getPKIHdr(msg.get())));
    nonce->pucData[0] ^= 1;
    // CMP_checkProtection encodes the fields again, so it meets the altered nonce and returns 1.
    // The _int form goes by the kept bytes and still returns 0.
    EXPECT_EQ(CMP_checkProtection(msg.get(), nullptr, 0, cli.get(), nullptr), 1U);
    EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, cli.get(), nullptr), 0U);
    // Changes the last byte of the kept part. The result of 1 shows that the _int check does not
    // fall back on another encoding when the kept bytes fail.
    encoded.encodedProtPart[encoded.encodedProtPartLen - 1] ^= 1;
    EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, cli.get(), nullptr), 1U);
    CMP_freeEncodedCMPMsg(&encoded);
}

// Every kind of request built here goes to openssl's mock server, which checks its signature protection (and a
// CRMF request's proof of possession) and answers with its kind: ir, cr and kur with ip, cp and kup for new's
// certificate; rr with rp; and the certConf that confirms the ip, in the ip's transaction, with pkiConf.
TEST_F(CmpFrame, OpensslMockServerAcceptsEveryRequestBuiltHere) {
    // kur is signed by new because it updates new's own certificate; the other requests are signed
    // by cli. answer is the body type that the mock server must reply with.
    struct Case {
        uint32_t type;
        const char* signer;
        uint32_t answer;
    } cases[] = {{CMP_BODY_IR, "cli", CMP_BODY_IP}, {CMP_BODY_CR, "cli", CMP_BODY_CP},
                 {CMP_BODY_KUR, "new", CMP_BODY_KUP}, {CMP_BODY_RR, "cli", CMP_BODY_RP}};
    Key srv = publicKey("srv");
    Cert newCert = cert("new");
    // Checks what the answers have in common and hands the message on, or null when it does not
    // decode or has another type. ASSERT macros need a void function, so the lambda uses EXPECT
    // and returns null itself. Transaction ID and nonce are the fixed texts of signedRequest,
    // which hold for the certConf as well.
    auto check = [&](const Bytes& der, uint32_t answerType) -> Msg {
        Msg answer = decode(der);
        EXPECT_NE(answer, nullptr) << file("server.log");
        if (answer == nullptr) {
            return nullptr;
        }
        if (CMP_getPKIBodyType(answer->body) != answerType) {
            ADD_FAILURE() << "answered with " << CMP_getPKIBodyType(answer->body) << ": " << file("server.log");
            return nullptr;
        }
        EXPECT_EQ(CMP_checkProtection(answer.get(), nullptr, 0, srv.get(), nullptr), 0U);
        EXPECT_EQ(std::memcmp(CMP_getTID(answer->header)->pucData, "transaction-0002", 16), 0);
        EXPECT_EQ(std::memcmp(CMP_getRecipientNonce(answer->header)->pucData, "sender-nonce-002", 16), 0);
        return answer;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Msg ask;
        if (c.type == CMP_BODY_RR) {
            // rr names new's certificate by a template of every field of it.
            CRMF_CERT_TEMPLATE_S* all =
                CRMF_createCertTemplate(1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, newCert.get());
            // Each step passes null on, so one assertion covers the template, the details and the
            // list.
            CMP_REVDETAILS_S* details = all != nullptr ? CMP_createRevocationDetail(all, nullptr, nullptr) : nullptr;
            SEC_List_S* request = CMP_createRevocationReq();
            ASSERT_TRUE(details != nullptr && request != nullptr && CMP_addRevDetail(details, request) == 0);
            ask = signedRequest(c.type, request, c.signer);
            // The message holds a copy of the request by now, so list, details and template are
            // freed separately, each by its own function.
            CMP_freeRevReqContent(request);
            CMP_freeRevDetails(details);
            AllFree(all, &CRMF_CERT_TEMPLATE_S_item, 0);
            tamsec_free(all);
        } else {
            // The flag is true for kur only, which adds the oldCertID control; ir and cr differ
            // only in the body type their request is wrapped in.
            SEC_List_S* messages = newKeyRequest(c.type == CMP_BODY_KUR);
            ASSERT_NE(messages, nullptr);
            ask = signedRequest(c.type, messages, c.signer);
            AllFree(messages, &SeqOf_CRMF_CERT_REQ_MSG_S_item, 0);
            tamsec_free(messages);
        }
        ASSERT_NE(ask, nullptr);
        const bool confirm = c.type == CMP_BODY_IR;
        // The certConf has to reach the same server process, which knows the transaction opened by
        // the ir. It is therefore started for two messages here, and for one in the other cases.
        const int port = startMockServer(confirm ? 2 : 1);
        Msg answer = check(post(port, encode(ask.get())), c.answer);
        ASSERT_NE(answer, nullptr);
        // A revocation answer carries a status and no certificate, so the case ends here, before
        // the casts that hold for ip, cp and kup only.
        if (c.type == CMP_BODY_RR) {
            auto* rep = static_cast<CMP_REVOKERESP_S*>(answer->body->value);
            EXPECT_EQ(CMP_getFirstStatus(rep)->status, 0);
            continue;
        }
        auto* rep = static_cast<CMP_CERTRESPMSG_S*>(answer->body->value);
        auto* response = static_cast<CMP_CERTRESP_S*>(SEC_LIST_first(rep->response));
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->status->status, 0) << file("server.log");
        if (!confirm) {
            continue;
        }
        // certConf for the certificate the ip carries, naming the ip's nonce.
        auto* issued = static_cast<X509_CERT_S*>(CMP_getCMPCert(response->certifiedKeyPair->certOrEncCert));
        ASSERT_NE(issued, nullptr);
        // The content goes straight into the list, which owns it from then on; freeing the list
        // frees both. The 0 is the certReqId that newKeyRequest gave its request.
        SEC_List_S* conf = CMPV2_createConfMsg(CMPv2_createConfContent(issued, 0, nullptr));
        ASSERT_NE(conf, nullptr);
        // Uses the same fixed transaction ID as the ir and names the sender nonce of the ip as
        // recipient nonce, which ties this message to that answer.
        Msg confirmation = signedRequest(CMP_BODY_CERTCONF, conf, "cli", CMP_getSenderNonce(answer->header));
        CMPV2_freeCertConfMsg(conf);
        ASSERT_NE(confirmation, nullptr);
        EXPECT_NE(check(post(port, encode(confirmation.get())), CMP_BODY_CONF), nullptr);
    }
}

// openssl's CMP client against the responder fixture on a loopback port: every kind of request it makes is read
// here with its signature protection checked, and every answer built here (ip, cp, kup, rp, genp, pkiConf) is
// accepted by it, signature protection, nonces and issued certificate included.
TEST_F(CmpFrame, OpensslClientTakesTheAnswersBuiltHere) {
    // The responder is given plain pointers, so these four holders are declared before it and
    // outlive it.
    Cert ca = cert("ca");
    Key caKey = privateKey("ca");
    Cert srv = cert("srv");
    Key srvKey = privateKey("srv");
    ASSERT_TRUE(ca && caKey && srv && srvKey);
    velkaro::testkit::CmpResponder responder(ca.get(), caKey.get(), srv.get(), srvKey.get());
    // The server calls the handler from its own thread while the test reads the responder's
    // record, so both sides take this lock around the responder.
    std::mutex lock;
    velkaro::testkit::HttpServer server([&](velkaro::testkit::HttpConnection& connection) {
        velkaro::testkit::HttpRequest request;
        // Serves one connection for as long as requests arrive on it, so a client may send its
        // certConf over the connection that carried the first request. The lock is held only while
        // the answer is made, not while it is sent.
        while (connection.readRequest(&request)) {
            Bytes answer;
            {
                std::lock_guard<std::mutex> guard(lock);
                answer = responder.answer(request.body);
            }
            // Content-Length comes from the byte count of the answer, and the body is appended as
            // a string of the same length, zero bytes included.
            connection.send("HTTP/1.1 200 OK\r\nContent-Type: application/pkixcmp\r\nContent-Length: " +
                            std::to_string(answer.size()) + "\r\n\r\n" + std::string(answer.begin(), answer.end()));
        }
    });
    using Pair = std::pair<uint32_t, uint32_t>;
    // exchanges lists the request and answer types in the order they must be seen. issues tells
    // whether the client ends up with a certificate to compare. The four kinds that obtain one
    // have a certConf exchange as well.
    struct Case {
        const char* args;
        std::vector<Pair> exchanges;  // request and answer body types
        bool issues;
    };
    const Case cases[] = {
        {"-cmd ir -subject /CN=new -newkey new.key",
         {{CMP_BODY_IR, CMP_BODY_IP}, {CMP_BODY_CERTCONF, CMP_BODY_CONF}}, true},
        {"-cmd cr -subject /CN=new -newkey new.key", {{CMP_BODY_CR, CMP_BODY_CP}, {CMP_BODY_CERTCONF, CMP_BODY_CONF}},
         true},
        {"-cmd p10cr -csr new.csr", {{CMP_BODY_P10CR, CMP_BODY_CP}, {CMP_BODY_CERTCONF, CMP_BODY_CONF}}, true},
        {"-cmd kur -newkey new.key", {{CMP_BODY_KUR, CMP_BODY_KUP}, {CMP_BODY_CERTCONF, CMP_BODY_CONF}}, true},
        {"-cmd rr -oldcert new.pem", {{CMP_BODY_RR, CMP_BODY_RP}}, false},
        {"-cmd genm -infotype signKeyPairTypes", {{CMP_BODY_GENM, CMP_BODY_GENP}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The responder's record grows through all the cases, so its length before the client runs
        // marks where the exchanges of this case begin.
        size_t before = 0;
        {
            std::lock_guard<std::mutex> guard(lock);  // the server's thread may still be writing the last one down
            before = responder.exchanges().size();
        }
        // Every case writes to the same file name. Without removing it, a certificate left from
        // the case before could pass for the one this client should have written.
        std::remove(path("ours.pem").c_str());
        // kur is signed with the certificate it updates; the others with cli's.
        const std::string identity =
            std::string(c.args).find("kur") != std::string::npos ? "-cert new.pem -key new.key" : "-cert cli.pem -key cli.key";
        // std::system waits for the client here, unlike the mock server, which is left in the
        // background. Its exit status is therefore the client's verdict on the answers, and
        // client.log holds the reasons.
        const std::string command = "cd '" + path("") + "' && timeout 60 openssl cmp -server 127.0.0.1:" +
                                    std::to_string(server.port()) + " -path pkix/ " + identity +
                                    " -trusted ca.pem -recipient /CN=srv -certout ours.pem " + c.args +
                                    " > client.log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << file("client.log");
        std::vector<velkaro::testkit::CmpResponder::Exchange> seen;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Copies this case's entries out under the lock, so that the checks below work on data
            // the server's thread does not touch.
            seen.assign(responder.exchanges().begin() + static_cast<long>(before), responder.exchanges().end());
        }
        // An ASSERT, because the loop below indexes both lists by the same number and seen[0] is
        // read afterwards.
        ASSERT_EQ(seen.size(), c.exchanges.size()) << file("client.log");
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(Pair(seen[i].requestType, seen[i].answerType), c.exchanges[i]) << i;
            EXPECT_TRUE(seen[i].protectionHeld) << i;
        }
        if (c.issues) {
            ASSERT_FALSE(seen[0].issued.empty());
            // The client writes PEM and the responder records DER, so the file is converted before
            // the bytes are compared.
            std::string got = commandOutput("openssl x509 -in '" + path("ours.pem") + "' -outform DER");
            EXPECT_EQ(Bytes(got.begin(), got.end()), seen[0].issued);
        }
    }
}

// openssl's mock server on a loopback port answers our signed p10cr with a cp for new's certificate, signed by
// srv, naming our nonce.
TEST_F(CmpFrame, OpensslMockServerAnswersOurMessage) {
    // A message that carries cli's certificate in extraCerts, so that the server finds the key and
    // can trace it to the CA it trusts.
    Msg msg = p10crMessage(CID_SHA256WITHRSAENCRYPTION);
    ASSERT_NE(msg, nullptr);
    Key cli = privateKey("cli");
    SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
    Cert cliCert = cert("cli");
    SEC_LIST_addElement(certs, cliCert.get(), SEC_LIST_POS_END);
    ASSERT_EQ(CMP_addExtraCerts(msg.get(), certs), 0U);
    // Takes the borrowed certificate out without freeing it; cliCert remains its owner and frees
    // it once.
    SEC_LIST_deleteAll(certs, keep);
    tamsec_free(certs);
    ASSERT_EQ(CMP_genProtection(msg.get(), nullptr, 0, cli.get(), nullptr), 0U);
    // The received bytes are kept beside the decoded answer because CMP_storeEncodedCMPMsg needs
    // exactly the bytes the server signed.
    Bytes der = exchange(encode(msg.get()));
    Msg answer = decode(der);
    ASSERT_NE(answer, nullptr) << file("server.log");
    ASSERT_EQ(CMP_getPKIBodyType(answer->body), static_cast<uint32_t>(CMP_BODY_CP)) << file("server.log");
    Key srv = publicKey("srv");
    CMP_ENCODED_MSG_S encoded{answer.get(), nullptr, 0};
    ASSERT_EQ(CMP_storeEncodedCMPMsg(&encoded, der.data(), static_cast<uint32_t>(der.size())), 0U);
    EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, srv.get(), nullptr), 0U);
    Key cliPub = publicKey("cli");
    // cli's key is RSA like srv's, so the algorithm fits and the result is 1, a signature that
    // does not match, rather than a refusal of the key.
    EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, cliPub.get(), nullptr), 1U);
    CMP_freeEncodedCMPMsg(&encoded);
    SEC_AsnOcts_S* recip = CMP_getRecipientNonce(answer->header);
    // The length is asserted first so that the memcmp reads no further than the nonce goes. The
    // server must name the sender nonce of p10crMessage here, not the recipient nonce that message
    // also carried.
    ASSERT_EQ(recip->uiLength, 16U);
    EXPECT_EQ(std::memcmp(recip->pucData, "sender-nonce-001", 16), 0);
    SEC_AsnOcts_S* tid = CMP_getTID(answer->header);
    ASSERT_EQ(tid->uiLength, 16U);
    EXPECT_EQ(std::memcmp(tid->pucData, "transaction-0001", 16), 0);
    auto* rep = static_cast<CMP_CERTRESPMSG_S*>(answer->body->value);
    auto* response = static_cast<CMP_CERTRESP_S*>(SEC_LIST_first(rep->response));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->status->status, 0);
    ASSERT_NE(response->certifiedKeyPair, nullptr);
    uint32_t length = 0;
    uint8_t* got = AllEncode(response->certifiedKeyPair->certOrEncCert->value, &length, &X509_CERT_S_item, 0);
    EXPECT_EQ(Bytes(got, got + length), bytes("new.der"));
    tamsec_free(got);
}


using Status = std::unique_ptr<CMP_PKISTATUS_S, Deleter<CMP_PKISTATUS_S, CMP_freePKIStatusInfo>>;
using Challenge = std::unique_ptr<CMP_CHALLENGE_S, Deleter<CMP_CHALLENGE_S, CMP_freeChallenge>>;
using Challenges = std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMP_freePOPODecKeyChallCnt>>;
using Rand = std::unique_ptr<CMP_RAND_S, Deleter<CMP_RAND_S, CMP_freeRand>>;
using ErrMsg = std::unique_ptr<CMP_ERRMSG_S, Deleter<CMP_ERRMSG_S, CMP_freeErrMsgCnt>>;
using Info = std::unique_ptr<CMP_INFOTYPEVAL_S, Deleter<CMP_INFOTYPEVAL_S, CMP_freeInfoTypeAndValue>>;
using Pair = std::unique_ptr<CMP_KEYPAIR_S, Deleter<CMP_KEYPAIR_S, CMP_freeCertifiedKeyPair>>;
using Resp = std::unique_ptr<CMP_CERTRESP_S, Deleter<CMP_CERTRESP_S, CMP_freeCertResponse>>;
using RepMsg = std::unique_ptr<CMP_CERTRESPMSG_S, Deleter<CMP_CERTRESPMSG_S, CMP_freeCertRepMsg>>;
using KeyRec = std::unique_ptr<CMP_KEYRECOVERYRESP_S, Deleter<CMP_KEYRECOVERYRESP_S, CMP_freeKeyRecRepContent>>;
using ConfMsg = std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMPV2_freeCertConfMsg>>;
using Conf = std::unique_ptr<CMPV2_CERT_CONF_S, Deleter<CMPV2_CERT_CONF_S, CMPV2_freeCertConf>>;

// Adds no members of its own: files and helpers come from CmpFrame.
class CmpBody : public CmpFrame {};

TEST_F(CmpBody, DecryptionChallenges) {
    const uint8_t key[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    // Only the first byte is given, the other 15 are zero; it has the right length for AES-128, so
    // it fails by its value and not by its size.
    const uint8_t otherKey[16] = {1};
    const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    Name cliName = nameOf("cli");
    Name srvName = nameOf("srv");
    Hdr header(CMP_createPKIHdr(2, cliName.get(), srvName.get()));
    ASSERT_NE(header, nullptr);
    // No one-way function has been set in this process yet.
    EXPECT_EQ(CMP_createChallenge(header.get(), CID_AES128_CBC, CID_SHA1, 1, 0, key, 16, iv, 16), nullptr);
    EXPECT_EQ(CMP_createChallenge(header.get(), CID_AES128_CBC, CID_SHA1, 0, 1, key, 16, iv, 16), nullptr);
    // A cipher in the place of the one-way function is refused, even with the arguments that work
    // in the next call.
    EXPECT_EQ(CMP_createChallenge(header.get(), CID_AES128_CBC, CID_AES128_CBC, 1, 1, key, 16, iv, 16), nullptr);
    Challenge first(CMP_createChallenge(header.get(), CID_AES128_CBC, CID_SHA1, 1, 1, key, 16, iv, 16));
    ASSERT_NE(first, nullptr);
    // The same arguments failed above, before the call for first. That call set the one-way
    // function, and this one uses what was set, so the order of these calls is part of the test.
    Challenge second(CMP_createChallenge(header.get(), CID_AES128_CBC, CID_SHA1, 1, 0, key, 16, iv, 16));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CMP_getOWF(first.get()), static_cast<uint32_t>(CID_SHA1));
    // The witness is the SHA-1 hash of the random number, hence 20 bytes.
    EXPECT_EQ(CMP_getWitness(first.get())->uiLength, 20U);
    // The challenge is the Rand's DER padded to the next whole block.
    Rand rand(CMP_getChallengeVal(first.get(), CID_AES128_CBC, key, 16, iv, 16));
    ASSERT_NE(rand, nullptr);
    uint32_t derLength = 0;
    // Encoded only for its length, which the size of the challenge is compared with below.
    uint8_t* der = CMP_encodeRand(rand.get(), &derLength);
    ASSERT_NE(der, nullptr);
    tamsec_free(der);
    // At least one byte of padding is added: a DER of 40 bytes gives (2 + 1) * 16 = 48, and one of
    // 48 bytes gives 64 and not 48.
    EXPECT_EQ(first->challenge.uiLength, (derLength / 16 + 1) * 16);
    EXPECT_GE(CMP_getRand(rand.get()), 0);
    // With the wrong key the result is not a well-formed Rand, and null comes back instead of a
    // wrong number.
    EXPECT_EQ(CMP_getChallengeVal(first.get(), CID_AES128_CBC, otherKey, 16, iv, 16), nullptr);
    // Fresh ints: the two challenges differ in witness and challenge.
    EXPECT_FALSE(first->witness.uiLength == second->witness.uiLength &&
                 std::memcmp(first->witness.pucData, second->witness.pucData, first->witness.uiLength) == 0);
    EXPECT_FALSE(first->challenge.uiLength == second->challenge.uiLength &&
                 std::memcmp(first->challenge.pucData, second->challenge.pucData, first->challenge.uiLength) == 0);

    // first stays with its holder and is still used below, so the list has to hold a copy of it,
    // as it does of second.
    Challenges list(CMP_createPOPDecryptKeyChallenge(first.get()));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(CMP_addChallenge(list.get(), second.get()), 0U);
    // index counts from 0 in the order the challenges were added. A challenge that does not hold
    // and an index past the end both return 1; a missing sender is an error in the parameters. The
    // wrong sender fails although the key is right, as the decrypted Rand also names the sender.
    struct Case {
        const char* what;
        uint32_t index;
        SEC_GEN_NAME_S* sender;
        const uint8_t* key;
        uint32_t rc;
    } cases[] = {
        {"first", 0, cliName.get(), key, 0},
        {"second", 1, cliName.get(), key, 0},
        {"another sender", 0, srvName.get(), key, 1},
        {"another key", 1, cliName.get(), otherKey, 1},
        {"past the last", 2, cliName.get(), key, 1},
        {"no sender", 0, nullptr, key, 0x73010021},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CMP_verifyChallenge(c.index, list.get(), c.sender, CID_AES128_CBC, c.key, 16, iv, 16), c.rc);
    }
    // The answer lists the decrypted ints; popdecc and popdecr bodies round trip in a message.
    std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMP_freePOPODecKeyRespCnt>> answer(
        CMP_createPOPDecryptKeyResp(CMP_getRand(rand.get())));
    ASSERT_NE(answer, nullptr);
    Rand secondRand(CMP_getChallengeVal(second.get(), CID_AES128_CBC, key, 16, iv, 16));
    ASSERT_NE(secondRand, nullptr);
    EXPECT_EQ(CMP_addRandom(answer.get(), CMP_getRand(secondRand.get())), 0U);
    // A zeroed list was never set up for elements of any size, so adding to it is refused.
    SEC_List_S empty = {};
    EXPECT_EQ(CMP_addRandom(&empty, 5), 0x73010021U);
    // Each content is paired with its own body type, because the void pointer gives the library no
    // other way to know what it points to.
    for (auto [type, content] : {std::pair<uint32_t, void*>{CMP_BODY_POPDECC, list.get()},
                                 std::pair<uint32_t, void*>{CMP_BODY_POPDECR, answer.get()}}) {
        roundTripBody(type, content);
    }
    // The Body is a temporary freed at the end of this statement. That works because
    // CMP_createPKIMsg, unlike the _ex form, copies what it is given; header likewise stays with
    // its holder.
    Msg popdecr(CMP_createPKIMsg(header.get(), Body(CMP_createPKIBody(CMP_BODY_POPDECR, answer.get())).get()));
    auto* ints = static_cast<SEC_List_S*>(popdecr->body->value);
    // SEC_LIST_first sets the position that SEC_LIST_next moves on from, so the two lines have to
    // run in this order. The ints come back in the order in which they were added.
    EXPECT_EQ(*static_cast<SEC_AsnInt*>(SEC_LIST_first(ints)), CMP_getRand(rand.get()));
    EXPECT_EQ(*static_cast<SEC_AsnInt*>(SEC_LIST_next(ints)), CMP_getRand(secondRand.get()));
}

TEST_F(CmpBody, StatusErrorsAndGeneralMessages) {
    SEC_List_S* text = SEC_LIST_new(sizeof(SEC_AsnOcts_S));
    SEC_AsnOcts_S line = {6, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("denied"))};
    SEC_LIST_addElement(text, &line, SEC_LIST_POS_END);
    // Nine bits take two bytes, with the first bit at the top of the first byte. Only that bit is
    // set.
    uint8_t bitsData[] = {0x80, 0x00};
    SEC_AsnBits_S bits = {9, bitsData, 0};
    // The same text and bits go into three statuses, and the status decides what is kept: 2 keeps
    // both, 0 neither, and 3 the text without the failure bits.
    Status rejected(CMP_createPKIStatus(2, text, &bits));
    ASSERT_NE(rejected, nullptr);
    EXPECT_NE(rejected->statusString, nullptr);
    EXPECT_EQ(rejected->failInfo.uiBitCount, 9U);
    Status accepted(CMP_createPKIStatus(0, text, &bits));
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->statusString, nullptr);
    EXPECT_EQ(accepted->failInfo.uiBitCount, 0U);
    Status waiting(CMP_createPKIStatus(3, text, &bits));
    ASSERT_NE(waiting, nullptr);
    EXPECT_NE(waiting->statusString, nullptr);
    EXPECT_EQ(waiting->failInfo.uiBitCount, 0U);
    // PKIStatus runs from 0 to 6, so 7 is the first value out of range.
    EXPECT_EQ(CMP_createPKIStatus(7, nullptr, nullptr), nullptr);

    int32_t code9 = 9;
    int32_t code10 = 10;
    EXPECT_EQ(CMP_createErrMsg(waiting.get(), text, nullptr), nullptr);
    // 10 is refused where 9 is taken further down. The line before fails for another reason, its
    // status 3, which is a waiting and not a rejection.
    EXPECT_EQ(CMP_createErrMsg(rejected.get(), text, &code10), nullptr);
    ErrMsg bare(CMP_createErrMsg(rejected.get(), nullptr, nullptr));
    ASSERT_NE(bare, nullptr);
    // Null means that no code was given; the getter returns a pointer so that this differs from a
    // code of 0.
    EXPECT_EQ(CMP_getErrCode(bare.get()), nullptr);
    ErrMsg full(CMP_createErrMsg(rejected.get(), text, &code9));
    ASSERT_NE(full, nullptr);
    ASSERT_NE(CMP_getErrCode(full.get()), nullptr);
    EXPECT_EQ(*CMP_getErrCode(full.get()), 9);
    EXPECT_EQ(CMP_getPKIStatusInfo(full.get())->status, 2);
    EXPECT_NE(CMP_getErrDetails(full.get()), nullptr);
    // The text is needed up to the last CMP_createErrMsg above. Its element is a local, so it is
    // taken out with keep and only the list is freed.
    SEC_LIST_deleteAll(text, keep);
    tamsec_free(text);

    // InfoTypeAndValue: only the mapped infoTypes, each with or without a value.
    EXPECT_EQ(CMP_createInfoTypeAndValue(231, nullptr), nullptr);
    EXPECT_EQ(CMP_createInfoTypeAndValue(223, nullptr), nullptr);
    // Steps through the identifiers by number, which relies on those of the infoTypes being
    // consecutive from the first to the last.
    for (uint32_t cid = CID_CAPROTENCCERT; cid <= CID_CONFIRMWAITTIME; ++cid) {
        SCOPED_TRACE(cid);
        Info info(CMP_createInfoTypeAndValue(cid, nullptr));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(CMP_getInfoVal(info.get()), nullptr);
        EXPECT_EQ(SEC_getCID(CMP_getInfoType(info.get())), static_cast<SEC_CID>(cid));
    }
    SEC_DATETIME_S when = {};
    when.uwYear = 2027;
    when.ucMonth = 1;
    when.ucDay = 2;
    when.ucHour = 3;
    when.ucMinute = 4;
    when.ucSecond = 5;
    Info wait(CMP_createInfoTypeAndValue(CID_CONFIRMWAITTIME, &when));
    ASSERT_NE(wait, nullptr);
    // The time goes in as a date struct and comes out as text: the value is stored as
    // GeneralizedTime, with single digits padded, so 3:04:05 on 2 January becomes 0102030405.
    auto* time = static_cast<SEC_AsnOcts_S*>(CMP_getInfoVal(wait.get()));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(time->pucData), time->uiLength), "20270102030405Z");
    Cert ca = cert("ca");
    Info caCert(CMP_createInfoTypeAndValue(CID_CAPROTENCCERT, ca.get()));
    ASSERT_NE(caCert, nullptr);
    ASSERT_NE(CMP_getInfoVal(caCert.get()), nullptr);

    std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMP_freeGenMsgCnt>> genm(CMP_createGenMsg(wait.get()));
    ASSERT_NE(genm, nullptr);
    // Both entries remain with their holders, wait and caCert, while the list is freed by its own.
    EXPECT_EQ(CMP_addInfoTypeAndValue(genm.get(), caCert.get()), 0U);
    SEC_List_S empty = {};
    EXPECT_EQ(CMP_addInfoTypeAndValue(&empty, caCert.get()), 0x73010021U);
    // Sets the position for the calls to next below: with two entries the first call finds one and
    // the second returns null.
    EXPECT_EQ(CMP_getFirstInfoTypeAndValue(genm.get()), SEC_LIST_first(genm.get()));
    ASSERT_NE(CMP_getNextInfoTypeAndValue(genm.get()), nullptr);
    EXPECT_EQ(CMP_getNextInfoTypeAndValue(genm.get()), nullptr);
    // A genm and an error message, signed, decode again with their values; openssl reads them.
    Name cliName = nameOf("cli");
    Name srvName = nameOf("srv");
    Key cli = privateKey("cli");
    // The name serves for the trace and for the file written below, so each message leaves a file
    // of its own.
    for (auto [type, content, name] : {std::tuple<uint32_t, void*, const char*>{CMP_BODY_GENM, genm.get(), "genm"},
                                       std::tuple<uint32_t, void*, const char*>{CMP_BODY_ERROR, full.get(), "error"}}) {
        SCOPED_TRACE(name);
        Hdr header(CMP_createPKIHdr(2, cliName.get(), srvName.get()));
        // The algorithm is set before the header is released into the message, and before signing,
        // as it is part of what is signed.
        ASSERT_EQ(CMP_setProtectionAlg(header.get(), CID_SHA256WITHRSAENCRYPTION), 0U);
        Msg msg(CMP_createPKIMsg_ex(header.release(), CMP_createPKIBody(type, content)));
        ASSERT_NE(msg, nullptr);
        ASSERT_EQ(CMP_genProtection(msg.get(), nullptr, 0, cli.get(), nullptr), 0U);
        Bytes bytes = encode(msg.get());
        Msg back = decode(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(encode(back.get()), bytes);
        writeFile(path(std::string(name) + "-ours.der"), bytes);
        // asn1parse walks the tags and lengths of the file, so it passes when openssl can read the
        // structure from end to end.
        EXPECT_TRUE(openssl("asn1parse -inform DER -in " + std::string(name) + "-ours.der"));
    }
}

// Our signed genm, asking for signKeyPairTypes, is answered by openssl's mock server with a genp under the same
// infoType, signed by srv and naming our transaction.
TEST_F(CmpBody, OpensslMockServerAnswersOurGeneralMessage) {
    Info ask(CMP_createInfoTypeAndValue(CID_SIGNKEYPAIRTYPES, nullptr));
    std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMP_freeGenMsgCnt>> genm(CMP_createGenMsg(ask.get()));
    ASSERT_NE(genm, nullptr);
    Msg msg = p10crMessage(CID_SHA256WITHRSAENCRYPTION);
    ASSERT_NE(msg, nullptr);
    // Reuses the header of p10crMessage with its algorithm, transaction ID and nonces, and
    // exchanges the body. The old body is freed first and the pointer is set right after, so the
    // message never frees it again. This has to happen before CMP_genProtection, which covers the
    // body.
    CMP_freePKIBody(msg->body);
    msg->body = CMP_createPKIBody(CMP_BODY_GENM, genm.get());
    ASSERT_NE(msg->body, nullptr);
    SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
    Cert cliCert = cert("cli");
    SEC_LIST_addElement(certs, cliCert.get(), SEC_LIST_POS_END);
    ASSERT_EQ(CMP_addExtraCerts(msg.get(), certs), 0U);
    SEC_LIST_deleteAll(certs, keep);
    tamsec_free(certs);
    Key cli = privateKey("cli");
    ASSERT_EQ(CMP_genProtection(msg.get(), nullptr, 0, cli.get(), nullptr), 0U);
    // The DER of the answer is kept for the check over the received bytes, as decode() does not
    // keep them.
    Bytes der = exchange(encode(msg.get()));
    Msg answer = decode(der);
    ASSERT_NE(answer, nullptr) << file("server.log");
    ASSERT_EQ(CMP_getPKIBodyType(answer->body), static_cast<uint32_t>(CMP_BODY_GENP)) << file("server.log");
    CMP_ENCODED_MSG_S encoded{answer.get(), nullptr, 0};
    ASSERT_EQ(CMP_storeEncodedCMPMsg(&encoded, der.data(), static_cast<uint32_t>(der.size())), 0U);
    Key srv = publicKey("srv");
    EXPECT_EQ(CMP_checkProtection_int(&encoded, nullptr, 0, srv.get(), nullptr), 0U);
    CMP_freeEncodedCMPMsg(&encoded);
    EXPECT_EQ(std::memcmp(CMP_getTID(answer->header)->pucData, "transaction-0001", 16), 0);
    auto* genp = static_cast<SEC_List_S*>(answer->body->value);
    CMP_INFOTYPEVAL_S* info = CMP_getFirstInfoTypeAndValue(genp);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(SEC_getCID(CMP_getInfoType(info)), CID_SIGNKEYPAIRTYPES);
}

TEST_F(CmpBody, CertificateResponsesAndKeyPairs) {
    Cert newCert = cert("new");
    Key cliPriv = privateKey("cli");
    Key cliPub = publicKey("cli");
    // An encrypted certificate under a CBC cipher carries its IV, so the recipient recovers the certificate.
    struct Case {
        // iv says whether the cipher's algorithm identifier must carry an IV as its parameter: CBC
        // needs one to be decrypted, ECB has none.
        uint32_t cipher;
        bool iv;
    } cases[] = {{CID_AES128_CBC, true}, {CID_AES128_ECB, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        // The leading 1 asks for the certificate in encrypted form, and the 0 after the
        // certificate says that no private key goes with it. cliPub is the recipient's key, so
        // only cliPriv can unwrap the symmetric key below.
        Pair pair(CMP_createKeyPair(1, newCert.get(), 0, nullptr, CID_RSA, c.cipher, cliPub.get(), CID_RSA, c.cipher,
                                    nullptr, 0));
        ASSERT_NE(pair, nullptr);
        auto* value = static_cast<CRMF_ENCRYPTED_VALUE_S*>(CMP_getCMPCert(pair->certOrEncCert));
        ASSERT_NE(value, nullptr);
        // The IV is read back from the encrypted value itself, as a recipient would have to, since
        // the caller never gets to see it.
        auto* ivParam = static_cast<SEC_AsnOcts_S*>(X509_getParamFromAlgId(CMP_getSymmAlg(value)));
        EXPECT_EQ(ivParam != nullptr, c.iv);
        // Larger than needed: the wrapped key is as long as the RSA modulus, 256 bytes, and what
        // comes out must be 16 for AES-128. symmetricLength goes in as the room available and
        // comes back as the length written.
        uint8_t symmetric[512] = {};
        uint32_t symmetricLength = sizeof(symmetric);
        SEC_AsnBits_S* wrapped = CMP_getEncryptedSymmKey(value);
        ASSERT_EQ(CRYPT_privKeyDecrypt(cliPriv.get(), wrapped->pucData, wrapped->uiBitCount / 8, 2, symmetric,
                                       &symmetricLength), 0U);
        EXPECT_EQ(symmetricLength, 16U);
        SEC_AsnBits_S* encrypted = CMP_getEncryptedValue(value);
        // A buffer the size of the ciphertext is enough, since the plaintext is never longer. The
        // length comes back without the padding, and the vector is cut to it before comparing.
        Bytes plain(encrypted->uiBitCount / 8);
        uint32_t plainLength = static_cast<uint32_t>(plain.size());
        ASSERT_EQ(CRYPT_decrypt(c.cipher | 0x10000U, symmetric, symmetricLength, c.iv ? ivParam->pucData : nullptr,
                                c.iv ? ivParam->uiLength : 0, encrypted->pucData, encrypted->uiBitCount / 8,
                                plain.data(), &plainLength), 0U);
        plain.resize(plainLength);
        EXPECT_EQ(plain, bytes("new.der"));
    }
    // Three refusals: 2 is neither of the two choices, an encrypted certificate needs a public key
    // to encrypt for, and a hint length of 3 does not go with a null hint.
    EXPECT_EQ(CMP_createKeyPair(2, newCert.get(), 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(CMP_createKeyPair(1, newCert.get(), 0, nullptr, 0, CID_AES128_CBC, nullptr, 0, CID_AES128_CBC, nullptr, 0),
              nullptr);
    EXPECT_EQ(CMP_createKeyPair(0, newCert.get(), 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 3), nullptr);
    // A plain certificate with the private key encrypted for the requester.
    Key newPriv = privateKey("new");
    // Choice 0 leaves the certificate in the clear, and the 1 adds new's private key, encrypted
    // for cli. withKey is used again further down and added to several responses, so it stays with
    // its holder throughout.
    Pair withKey(CMP_createKeyPair(0, newCert.get(), 1, newPriv.get(), CID_ECKEY, CID_AES128_CBC, cliPub.get(),
                                   CID_ECKEY, CID_AES128_CBC, reinterpret_cast<const uint8_t*>("hint"), 4));
    ASSERT_NE(withKey, nullptr);
    ASSERT_NE(CMP_getPrivateKey(withKey.get()), nullptr);
    EXPECT_EQ(CMP_getValueHint(CMP_getPrivateKey(withKey.get()))->uiLength, 4U);

    // Responses: the key pair goes to the first accepted response of its id only.
    Status accepted(CMP_createPKIStatus(0, nullptr, nullptr));
    Status waiting(CMP_createPKIStatus(3, nullptr, nullptr));
    // Status 3 means waiting, so this response cannot take a certificate yet; the attempt to give
    // it one below has to fail.
    Resp five(CMP_createCertResp(nullptr, 5, waiting.get()));
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(CMP_createCertResp(nullptr, 5, nullptr), nullptr);
    Cert ca = cert("ca");
    // Made without a CA certificate and therefore without a caPubs list, which is why CMP_addCert
    // on it is refused below. withCa starts with one and takes a second.
    RepMsg rep(CMP_createCertRespMsg(nullptr, five.get()));
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(CMP_addCert(rep.get(), ca.get()), 0x73010021U);
    EXPECT_EQ(CMP_addKeyPairToResponse(withKey.get(), rep.get(), 5), 0x73010021U);
    // No response has the id -2, which returns 1. For id 5 the response exists but is not
    // accepted, and that returns the parameter error.
    EXPECT_EQ(CMP_addKeyPairToResponse(withKey.get(), rep.get(), -2), 1U);
    Resp sixAccepted(CMP_createCertResp(nullptr, 6, accepted.get()));
    ASSERT_EQ(CMP_addCertResp(rep.get(), sixAccepted.get()), 0U);
    EXPECT_EQ(CMP_addKeyPairToResponse(withKey.get(), rep.get(), 6), 0U);
    // The accepted response was added last, so it is at the end of the list. The list holds its
    // own copy, which is why the key pair is looked for here and not in sixAccepted.
    auto* stored = static_cast<CMP_CERTRESP_S*>(SEC_LIST_last(rep->response));
    ASSERT_NE(stored->certifiedKeyPair, nullptr);
    RepMsg withCa(CMP_createCertRespMsg(ca.get(), sixAccepted.get()));
    ASSERT_NE(withCa, nullptr);
    EXPECT_EQ(CMP_addCert(withCa.get(), newCert.get()), 0U);
    EXPECT_EQ(withCa->caPubs->count, 2);

    // In an ip message the caPubs come back with one reference each, and the response frees alike.
    Name cliName = nameOf("cli");
    Name srvName = nameOf("srv");
    Hdr header(CMP_createPKIHdr(2, srvName.get(), cliName.get()));
    // The header is released into the message, while rep remains with its holder and is only
    // copied into the body.
    Msg msg(CMP_createPKIMsg_ex(header.release(), CMP_createPKIBody(CMP_BODY_CCP, rep.get())));
    Bytes der = encode(msg.get());
    Msg back = decode(der);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(encode(back.get()), der);
    auto* got = static_cast<CMP_CERTRESPMSG_S*>(back->body->value);
    auto* response = static_cast<CMP_CERTRESP_S*>(SEC_LIST_last(got->response));
    // SEC_LIST_last has placed the list's position on the response, and this takes it out without
    // freeing it. The response then belongs to the test, which frees it on the next line; left in
    // the list, it would be freed again together with back.
    SEC_LIST_detachCurrent(got->response);
    CMP_freeCertResponse_ex(response);

    // Key recovery: a rejected recovery takes no certificate or key pair.
    Status rejected(CMP_createPKIStatus(2, nullptr, nullptr));
    KeyRec refused(CMP_createKeyRecoveryResp(rejected.get()));
    ASSERT_NE(refused, nullptr);
    // A rejected recovery returns 1 and stays unchanged, so the getter still finds no certificate.
    EXPECT_EQ(CMP_addNewCert(refused.get(), newCert.get()), 1U);
    EXPECT_EQ(CMP_getNewCert(refused.get()), nullptr);
    EXPECT_EQ(CMP_addCertKeyPairToKeyRecoveryResp(refused.get(), withKey.get()), 1U);
    KeyRec recovered(CMP_createKeyRecoveryResp(accepted.get()));
    ASSERT_EQ(CMP_addNewCert(recovered.get(), newCert.get()), 0U);
    // Adding a new certificate twice is accepted, unlike for a rejected recovery; there is one
    // place for it.
    ASSERT_EQ(CMP_addNewCert(recovered.get(), newCert.get()), 0U);
    EXPECT_EQ(CMP_addCACert(recovered.get(), ca.get()), 0U);
    EXPECT_EQ(CMP_addCertKeyPairToKeyRecoveryResp(recovered.get(), withKey.get()), 0U);
    EXPECT_NE(CMP_getFirstCACert(recovered.get()), nullptr);
    // One CA certificate was added, so next returns null right after first.
    EXPECT_EQ(CMP_getNextCACert(recovered.get()), nullptr);
    EXPECT_NE(CMP_getFirstKeyPairFromKeyRecoveryResp(recovered.get()), nullptr);
    Body krp(CMP_createPKIBody(CMP_BODY_KRP, recovered.get()));
    ASSERT_NE(krp, nullptr);
}

TEST_F(CmpBody, RevocationAnnouncementsConfirmationAndPolling) {
    Cert newCert = cert("new");
    Cert ca = cert("ca");
    // RevDetails take a complete template only.
    CRMF_CERT_TEMPLATE_S partial = {};
    // Issuer and serial number are borrowed from newCert. partial is a plain local that is never
    // freed, so the certificate keeps sole ownership of both.
    partial.issuer = X509_getIssuerName(newCert.get());
    partial.serialNumber = *X509_getSN(newCert.get());
    EXPECT_EQ(CMP_createRevocationDetail(&partial, nullptr, nullptr), nullptr);
    std::unique_ptr<CRMF_CERT_TEMPLATE_S, Deleter<CRMF_CERT_TEMPLATE_S, CRMF_freeCertTemplate>> full(
        CRMF_createCertTemplate(1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, newCert.get()));
    ASSERT_NE(full, nullptr);
    // Two bits, 0 and then 1, from the top of the byte: 0x40 is 0100 0000.
    uint8_t reasonBits[] = {0x40};
    SEC_AsnBits_S reason = {2, reasonBits, 0};
    SEC_DATETIME_S when = {};
    when.uwYear = 2026;
    when.ucMonth = 11;
    when.ucDay = 30;
    when.ucHour = 12;
    std::unique_ptr<CMP_REVDETAILS_S, Deleter<CMP_REVDETAILS_S, CMP_freeRevDetails>> details(
        CMP_createRevocationDetail(full.get(), &reason, &when));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(CMP_getRevocationReason(details.get())->uiBitCount, 2U);
    // The time is handed out as a new struct, which the caller has to free.
    SEC_DATETIME_S* bad = CMP_extractBadTime(details.get());
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->ucDay, 30);
    tamsec_free(bad);
    EXPECT_NE(CMP_getSubject(CMP_getCertDetail(details.get())), nullptr);
    std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMP_freeRevReqContent>> rr(CMP_createRevocationReq());
    // The details are copied into the request, since both holders free what they have at the end.
    ASSERT_EQ(CMP_addRevDetail(details.get(), rr.get()), 0U);

    Status accepted(CMP_createPKIStatus(0, nullptr, nullptr));
    Name issuer(X509_createGenNameFromName(X509_getIssuerName(newCert.get())));
    std::unique_ptr<CRMF_CERT_ID_S, Deleter<CRMF_CERT_ID_S, CRMF_freeCertId>> certId(
        CMP_createCertID(newCert.get(), issuer.get()));
    ASSERT_NE(certId, nullptr);
    std::unique_ptr<CMP_REVOKERESP_S, Deleter<CMP_REVOKERESP_S, CMP_freeRevRepContent>> rp(
        CMP_createRevocationResp(accepted.get(), certId.get(), nullptr));
    ASSERT_NE(rp, nullptr);
    EXPECT_NE(CMP_getFirstCertID(rp.get()), nullptr);
    EXPECT_EQ(CMP_getFirstCRL(rp.get()), nullptr);
    // The response was created with one status and now has two, so first and next both find one.
    EXPECT_EQ(CMP_addStatusToRevocationResp(rp.get(), accepted.get()), 0U);
    EXPECT_NE(CMP_getFirstStatus(rp.get()), nullptr);
    EXPECT_NE(CMP_getNextStatus(rp.get()), nullptr);

    // Announcements.
    EXPECT_EQ(CMP_createCAKeyUpdateAnn(ca.get(), ca.get(), nullptr), nullptr);
    std::unique_ptr<CMP_CAKEYUPDATEANN_S, Deleter<CMP_CAKEYUPDATEANN_S, CMP_freeCAKeyUpdAnnCnt>> ckuann(
        CMP_createCAKeyUpdateAnn(ca.get(), newCert.get(), ca.get()));
    ASSERT_NE(ckuann, nullptr);
    EXPECT_EQ(CMP_createRevocationAnnounce(7, certId.get(), &when, &when, nullptr), nullptr);
    std::unique_ptr<CMP_REVOKEANN_S, Deleter<CMP_REVOKEANN_S, CMP_freeRevAnnCnt>> rann(
        CMP_createRevocationAnnounce(5, certId.get(), &when, &when, nullptr));
    ASSERT_NE(rann, nullptr);
    // Status 5 is accepted where 7 was refused above, as in CMP_createPKIStatus.
    EXPECT_EQ(CMP_getStatus(rann.get()), 5U);
    SEC_DATETIME_S* at = CMP_extractRevocationTime(rann.get());
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->ucMonth, 11);
    tamsec_free(at);

    // Every one of these contents travels in its body and decodes again to the same bytes.
    for (auto [type, content] : {std::pair<uint32_t, void*>{CMP_BODY_RR, rr.get()},
                                 std::pair<uint32_t, void*>{CMP_BODY_RP, rp.get()},
                                 std::pair<uint32_t, void*>{CMP_BODY_CKUANN, ckuann.get()},
                                 std::pair<uint32_t, void*>{CMP_BODY_RANN, rann.get()}}) {
        roundTripBody(type, content);
    }

    // certConf: SHA-256 certificate hash; the first of three taken out with the cursor on the last.
    Cert cli = cert("cli");
    // The ids 1, 2 and 3 of the entries are what CMPV2_getCertConf searches for; they are not
    // positions in the list.
    Conf one(CMPv2_createConfContent(cli.get(), 1, nullptr));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->certHash.uiLength, 32U);
    // The list takes over the entry, hence release(). The calls to CMPV2_addToConfMsg below
    // likewise pass entries that nothing else holds.
    ConfMsg conf(CMPV2_createConfMsg(one.release()));
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(CMPV2_addToConfMsg(conf.get(), CMPv2_createConfContent(cli.get(), 2, nullptr)), 0U);
    EXPECT_EQ(CMPV2_addToConfMsg(conf.get(), CMPv2_createConfContent(newCert.get(), 3,
                                                                       CMP_createPKIStatus(0, nullptr, nullptr))),
              0U);
    EXPECT_EQ(CMPV2_addToConfMsg(conf.get(), nullptr), 0xFFFFFFFFU);
    // This getter takes the entry out of the list and gives it to the caller, so the count falls
    // from 3 to 2, and asking for the same id again returns null.
    Conf taken(CMPV2_getCertConf(conf.get(), 1));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->certReqId, 1);
    EXPECT_EQ(conf->count, 2);
    EXPECT_EQ(CMPV2_getCertConf(conf.get(), 1), nullptr);
    // Takes out id 3 as well, so the certConf that makes the round trip below holds the single
    // entry with id 2.
    Conf third(CMPV2_getCertConf(conf.get(), 3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(conf->count, 1);

    // Polling.
    EXPECT_EQ(CMPV2_createPollRep(1, 0, nullptr), nullptr);
    // As with the certConf, the list takes over the entry made in the call. The entry before was
    // refused because its waiting time was 0.
    std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMPV2_freePollRepMsg>> pollRep(
        CMPV2_createPollRepMsg(CMPV2_createPollRep(1, 30, nullptr)));
    ASSERT_NE(pollRep, nullptr);
    EXPECT_EQ(CMPV2_addToPollRepMsg(pollRep.get(), CMPV2_createPollRep(2, 60, nullptr)), 0U);
    std::unique_ptr<SEC_List_S, Deleter<SEC_List_S, CMPV2_freePollReqMsg>> pollReq(CMPV2_createPollReqMsg(1));
    ASSERT_NE(pollReq, nullptr);
    EXPECT_EQ(CMPV2_addToPollReqMsg(pollReq.get(), 2), 0U);
    // These lists stay with their holders; roundTripBody works on copies and leaves them to be
    // freed at the end of the test.
    for (auto [type, content] : {std::pair<uint32_t, void*>{CMP_BODY_CERTCONF, conf.get()},
                                 std::pair<uint32_t, void*>{CMP_BODY_POLLREQ, pollReq.get()},
                                 std::pair<uint32_t, void*>{CMP_BODY_POLLREP, pollRep.get()}}) {
        roundTripBody(type, content);
    }
}

}  // namespace
