/*
 * Plays the server side of SCEP in memory: answer() takes a request's target text, picks the
 * operation from its query and returns a content type and body. PKIOperation messages are decoded
 * and opened with the recipient key, sent by message type to an action, and wrapped again by
 * reply(), which signs every such answer. The state kept between calls is the last enrolment
 * request, which a later poll completes, and the issued certificates by serial, which GetCert
 * looks up. Setters choose identities and misbehaviour and must run before the answer() call they
 * are meant to affect.
 */
#pragma once
// A SCEP responder for the tests of the SCEP client: the CA (or RA) side of GetCACaps, GetCACert, GetNextCACert
// and the PKIOperation messages, built on the PKI library's responder builders, issuing certificates with the
// openssl command from a CA made in the test's folder. It answers one request text ("/pkiclient.exe?..." or
// "/scep?...") with a body and its Content-Type, and can misbehave on purpose (pending, failure, wrong nonce, wrong
// signer, garbled bodies). Header-only: include it from tests that link libtamsec_movra.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "sec_common.h"
#include "sec_crl.h"
#include "sec_pkcs10.h"
#include "sec_scep.h"
#include "tamsec_osal.h"

namespace velkaro::testkit {

// The body can be binary DER with zero bytes in it, so use its size and never treat it as a C
// string.
struct ScepAnswer {
    std::string contentType;
    std::string body;
};

// Holds no lock, and answer() changes the counters, the stored request and the issued
// certificates, so calls must not overlap. Its working files have fixed names in dir, so two
// responders that issue at the same time need separate folders.
class ScepResponder {
public:
    // Modes act on PKIOperation only; the three GetCA operations answer normally in each of them.
    // kGarbled replaces the answer before the message is even read, kFail and kPendingFirst choose
    // the status, and the nonce, signer and tamper modes spoil whatever reply() builds, a failure
    // answer included.
    enum class Mode { kIssue, kPendingFirst, kFail, kWrongNonce, kWrongSigner, kGarbled, kTampered };

    // dir holds <ca>.crt/<ca>.pem (the issuing CA, openssl files) and the CRL <ca>.crl (DER). The certificates and
    // keys are borrowed and must outlive the responder.
    ScepResponder(std::string dir, std::string caName, X509_CERT_S* caCert, SEC_PKEY_S* caKey)
        : dir_(std::move(dir)), caName_(std::move(caName)), caCert_(caCert), caKey_(caKey) {}

    // Separate RA certificates: requests are decrypted with the encryption key and answers signed with the
    // signature key. The same certificate may serve both.
    void setRa(X509_CERT_S* signCert, SEC_PKEY_S* signKey, X509_CERT_S* encCert, SEC_PKEY_S* encKey) {
        // A null signCert or encCert puts the CA back in that role, since the role getters test
        // the certificate pointer and not the key.
        raSign_ = signCert;
        raSignKey_ = signKey;
        raEnc_ = encCert;
        raEncKey_ = encKey;
    }
    // Certificates sent after CA and RA in the GetCACert answer (a longer chain).
    void addExtraCaCert(X509_CERT_S* cert) { extra_.push_back(cert); }
    // The certificate of GetNextCACert.
    void setNextCa(X509_CERT_S* cert) { nextCa_ = cert; }
    // A signer that is neither CA nor RA, for the wrong-signer mode.
    void setStranger(X509_CERT_S* cert, SEC_PKEY_S* key) {
        // Needed before kWrongSigner is used: reply() takes this pair in that mode without falling
        // back to another signer.
        stranger_ = cert;
        strangerKey_ = key;
    }
    void setMode(Mode mode) { mode_ = mode; }
    // Issued certificates name their subject in UTF8String whatever string types the request used, as many CAs
    // write it (the country stays a PrintableString).
    void setUtf8Names(bool on) { utf8Names_ = on; }
    // Only what GetCACaps announces. The answers keep using SHA-256 and triple DES whatever bits
    // are set here.
    void setCaps(uint32_t caps) { caps_ = caps; }
    // A non-empty value makes enrolment demand the challenge attribute; an empty one turns the
    // check off.
    void setChallenge(const std::string& challenge) { challenge_ = challenge; }
    // Number of certificates of a success answer to GetCert and enrolment (1: the issued one; more: CA copies;
    // 0: a degenerate signed-data without certificates).
    void setAnswerCerts(int count) { answerCerts_ = count; }

    // The DER of the last certificate issued.
    const std::vector<uint8_t>& lastIssued() const { return lastIssued_; }
    // Counts every call of answer(), unknown operations and unreadable messages included.
    int requests() const { return requests_; }

    ScepAnswer answer(const std::string& target) {
        ++requests_;
        const std::string operation = param(target, "operation");
        // Decoded before the operation is known; for an operation without a message parameter this
        // is just an empty string.
        const std::string message = percentDecode(param(target, "message"));
        if (operation == "GetCACaps") {
            return typedBody(SCEP_createCACapsResp(caps_));
        }
        if (operation == "GetCACert") {
            return caCertAnswer();
        }
        if (operation == "GetNextCACert") {
            // Without a next CA set, the current CA certificate stands in for it. The signer is
            // the present RA or CA, which the client already knows.
            return typedBody(SCEP_createNextCACertResp(nextCa_ != nullptr ? nextCa_ : caCert_, nullptr,
                                                       signerCert(), signerKey(), CID_SHA256, CID_RSA));
        }
        if (operation == "PKIOperation") {
            return pkiOperation(message);
        }
        return {"text/plain", "unknown operation"};
    }

private:
    static std::string param(const std::string& target, const std::string& name) {
        const std::string key = name + "=";
        size_t at = target.find("?");
        // A name is compared only right after '?' or '&', so "operation=" does not match inside
        // "xoperation=". The value runs to the next '&' or to the end of the text, still
        // percent-encoded; a missing name gives an empty string.
        while (at != std::string::npos) {
            ++at;
            if (target.compare(at, key.size(), key) == 0) {
                const size_t end = target.find('&', at);
                return target.substr(at + key.size(), end == std::string::npos ? std::string::npos
                                                                                : end - at - key.size());
            }
            at = target.find('&', at);
        }
        return "";
    }

    static std::string percentDecode(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // "%2B" becomes "+", while a plain '+' stays as it is and is not turned into a space,
            // because base64 uses it. A '%' without two characters after it is copied unchanged.
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // Splits a typed response of the builders into Content-Type and body.
    static ScepAnswer typedBody(SEC_AsnOcts_S* typed) {
        if (typed == nullptr) {
            return {"text/plain", ""};
        }
        // Built with the length because the body may hold zero bytes. In
        // "Content-Type:text/plain\n\nabc" the colon is at 12 and the blank line at 23, so the
        // type is the 10 characters from 13 and the body starts at 25. The builder's buffer is
        // copied first and then freed here.
        std::string text(reinterpret_cast<char*>(typed->pucData), typed->uiLength);
        SCEP_freeHTTPContent(typed);
        const size_t colon = text.find(':');
        const size_t end = text.find("\n\n");
        return {text.substr(colon + 1, end - colon - 1), text.substr(end + 2)};
    }

    // Certificate and key are chosen by the same test on raSign_, so the two getters always return
    // a matching pair. The recipient getters below do the same with raEnc_.
    X509_CERT_S* signerCert() const { return raSign_ != nullptr ? raSign_ : caCert_; }
    SEC_PKEY_S* signerKey() const { return raSign_ != nullptr ? raSignKey_ : caKey_; }
    X509_CERT_S* recipientCert() const { return raEnc_ != nullptr ? raEnc_ : caCert_; }
    SEC_PKEY_S* recipientKey() const { return raEnc_ != nullptr ? raEncKey_ : caKey_; }

    static std::string encodeMessage(PKCS7_MSG_S* message) {
        uint32_t length = 0;
        // The encoder allocates the DER, which is freed here once copied; the message itself stays
        // the caller's to free.
        uint8_t* der = PKCS7_encodePKCS7Msg(message, &length);
        std::string out(reinterpret_cast<char*>(der), length);
        tamsec_free(der);
        return out;
    }

    ScepAnswer caCertAnswer() {
        // A lone CA goes out as a bare certificate. As soon as there is an RA signer or an extra
        // certificate, the answer becomes a signed-data message that only carries certificates,
        // under the ca-ra content type.
        if (raSign_ == nullptr && extra_.empty()) {
            return typedBody(SCEP_createCACertResp(caCert_, nullptr));
        }
        std::vector<X509_CERT_S*> certs = {caCert_};
        if (raSign_ != nullptr) {
            certs.push_back(raSign_);
        }
        // An RA that uses one certificate for both roles is listed once; the test compares
        // pointers, not contents.
        if (raEnc_ != nullptr && raEnc_ != raSign_) {
            certs.push_back(raEnc_);
        }
        certs.insert(certs.end(), extra_.begin(), extra_.end());
        PKCS7_MSG_S* degenerate = PKCS7_createSigned(1, nullptr);
        for (X509_CERT_S* cert : certs) {
            PKCS7_addCert(cert, degenerate);
        }
        ScepAnswer out{"application/x-x509-ca-ra-cert", encodeMessage(degenerate)};
        PKCS7_freePKCS7Msg(degenerate);
        return out;
    }

    std::vector<uint8_t> readFile(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool run(const std::string& command) const {
        // The folder stands in single quotes, so its path must not contain one. Output is thrown
        // away and only a zero exit status counts as success.
        return std::system(("cd '" + dir_ + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
    }

    // Issues a certificate for the request with openssl; null when that fails.
    X509_CERT_S* issue(PKCS10_REQ_S* request) {
        uint32_t length = 0;
        uint8_t* der = PKCS10_encodeCertReq(request, &length);
        {
            // The inner scope closes the stream, which flushes the request to disk before openssl
            // opens it.
            std::ofstream out(dir_ + "/responder.csr", std::ios::binary);
            out.write(reinterpret_cast<char*>(der), length);
        }
        tamsec_free(der);
        // The first certificate gets serial 5001. The counter moves before openssl runs, so a
        // failed attempt uses up its number and no serial is given twice.
        const uint64_t serial = 5000 + ++issued_;
        // The shell reads the request's subject in the slash-separated form that -subj accepts and
        // strips the "subject=" prefix. Giving the name again as text lets openssl choose the
        // string types anew instead of copying those of the request.
        const std::string subject =
            utf8Names_ ? " -subj \"$(openssl req -inform DER -in responder.csr -noout -subject -nameopt compat | "
                         "sed 's/^subject=//')\""
                       : "";
        if (!run("openssl x509 -req -inform DER -in responder.csr -CA " + caName_ + ".crt -CAkey " + caName_ +
                 ".pem -set_serial " + std::to_string(serial) + " -days 30 -sha256" + subject +
                 " -outform DER -out responder.crt")) {
            return nullptr;
        }
        lastIssued_ = readFile(dir_ + "/responder.crt");
        uint32_t used = 0;
        X509_CERT_S* cert = X509_decodeCert(lastIssued_.data(), static_cast<uint32_t>(lastIssued_.size()), &used);
        // Only a certificate that decodes can be found later by GetCert, whereas lastIssued_
        // already holds the new bytes either way. The caller frees the returned certificate.
        if (cert != nullptr) {
            issuedBySerial_[serial] = lastIssued_;
        }
        return cert;
    }

    // True when the request carries a challenge password (its value is the CA's business, not checked here).
    static bool carriesChallenge(PKCS10_REQ_S* request) {
        const SEC_AsnOid_S* oid = SEC_getOID(CID_CHALLENGE_PWD_ATTR);
        SEC_List_S* attributes = request->certificationRequestInfo->attributes;
        for (SEC_ListNode_S* node = attributes == nullptr ? nullptr : attributes->first; node != nullptr;
             node = node->next) {
            auto* attribute = static_cast<SEC_ATTR_S*>(node->data);
            // Lengths are compared first so that memcmp never reads past a shorter identifier.
            if (attribute->type.uiLength == oid->uiLength &&
                std::memcmp(attribute->type.pucData, oid->pucData, oid->uiLength) == 0) {
                return true;
            }
        }
        return false;
    }

    ScepAnswer reply(PKCS7_MSG_S* request, X509_CERT_S* requester, PKCS7_MSG_S* content, uint32_t status,
                     uint32_t failInfo) {
        uint32_t tidLength = 0;
        uint8_t* tidBytes = SCEP_getTID(request, &tidLength);
        // The transaction ID comes as bytes with a length; the string adds the terminator the
        // builders need when they take it through c_str().
        std::string tid(reinterpret_cast<char*>(tidBytes), tidLength);
        uint32_t nonceLength = 0;
        uint8_t* nonce = SCEP_getSenderNonce(request, &nonceLength);
        // A copy, so that kWrongNonce can flip the first byte without changing the request. The
        // client expects its own sender nonce back here.
        std::vector<uint8_t> recipientNonce(nonce, nonce + nonceLength);
        if (mode_ == Mode::kWrongNonce) {
            recipientNonce[0] ^= 0xFF;
        }
        uint8_t senderNonce[16];
        for (int i = 0; i < 16; ++i) {
            senderNonce[i] = static_cast<uint8_t>(0xA0 + i);
        }
        // Signer and key switch together, so in wrong-signer mode the signature itself still
        // matches its certificate; what is wrong is who signed.
        X509_CERT_S* signer = mode_ == Mode::kWrongSigner ? stranger_ : signerCert();
        SEC_PKEY_S* key = mode_ == Mode::kWrongSigner ? strangerKey_ : signerKey();
        PKCS7_MSG_S* rep = nullptr;
        // Only a success carries content, encrypted for the requester. Pending and failure carry
        // just the status and failInfo, so their callers pass null content.
        if (status == SCEP_STATUS_SUCCESS) {
            rep = SCEP_createEnvAndSignResp(content, SCEP_MSG_CERTREP, requester, signer, tid.c_str(), senderNonce, 16,
                                            recipientNonce.data(), 16, key, CID_SHA256, CID_RSA, CID_DES_EDE3_CBC);
        } else {
            rep = SCEP_createPendFailCertResp(status, failInfo, tid.c_str(), senderNonce, 16, recipientNonce.data(),
                                              16, key, X509_getIssuerName(signer), X509_getSN(signer), CID_SHA256,
                                              CID_RSA);
        }
        if (rep == nullptr) {
            return {"text/plain", "cannot answer"};
        }
        std::string body = encodeMessage(rep);
        PKCS7_freePKCS7Msg(rep);
        // One bit changes near the end and the length stays the same, so the outer DER framing
        // still reads while the bytes no longer match what was encoded.
        if (mode_ == Mode::kTampered && body.size() > 10) {
            body[body.size() - 5] = static_cast<char>(body[body.size() - 5] ^ 0x01);
        }
        return {"application/x-pki-message", body};
    }

    ScepAnswer success(PKCS7_MSG_S* request, X509_CERT_S* requester, const std::vector<X509_CERT_S*>& certs,
                       X509_CRL_S* crl) {
        PKCS7_MSG_S* degenerate = PKCS7_createSigned(1, nullptr);
        for (X509_CERT_S* cert : certs) {
            PKCS7_addCert(cert, degenerate);
        }
        // A null CRL is left out, so a success answer can be empty of both certificates and CRLs.
        if (crl != nullptr) {
            PKCS7_addCrl(crl, degenerate);
        }
        ScepAnswer out = reply(request, requester, degenerate, SCEP_STATUS_SUCCESS, 0);
        PKCS7_freePKCS7Msg(degenerate);
        return out;
    }

    ScepAnswer pkiOperation(const std::string& base64) {
        if (mode_ == Mode::kGarbled) {
            // The explicit length of 11 keeps the zero byte and the text after it; without it the
            // string would end at that zero.
            return {"application/x-pki-message", std::string("\x30\x82\x01\x00garbled", 11)};
        }
        uint32_t length = 0;
        uint8_t* der = SEC_decodeBase64(base64.c_str(), &length);
        if (der == nullptr) {
            return {"text/plain", "bad base64"};
        }
        uint32_t used = 0;
        PKCS7_MSG_S* request = SCEP_decodeSCEPMsg(der, length, &used);
        tamsec_free(der);
        if (request == nullptr) {
            return {"text/plain", "bad message"};
        }
        SEC_List_S* signers = PKCS7_extractCertList(request);
        // The first certificate in the signed message is taken as the requester's, and the answer
        // is encrypted to it. It points into signers, which is why that list is freed only after
        // dispatch() has returned.
        X509_CERT_S* requester = signers == nullptr ? nullptr : static_cast<X509_CERT_S*>(signers->first->data);
        uint32_t type = 0;
        // Issuer name and serial tell the library which recipient entry of the envelope belongs to
        // this key. They must come from the certificate paired with recipientKey(), or the content
        // cannot be opened.
        void* content = requester == nullptr
                            ? nullptr
                            : SCEP_extractContentFromMsg(request, recipientKey(), X509_getIssuerName(recipientCert()),
                                                         X509_getSN(recipientCert()), &type);
        ScepAnswer out{"text/plain", "cannot open"};
        if (content != nullptr) {
            out = dispatch(request, requester, content, type);
        }
        PKCS7_freeCertList(signers);
        PKCS7_freePKCS7Msg(request);
        return out;
    }

    ScepAnswer dispatch(PKCS7_MSG_S* request, X509_CERT_S* requester, void* content, uint32_t type) {
        // Each branch below frees the opened content with the function for its own type, so a new
        // message type needs its own matching free.
        ScepAnswer out{"text/plain", "unsupported"};
        if (type == SCEP_MSG_PKCSREQ || type == SCEP_MSG_GETCERTINITIAL) {
            if (type == SCEP_MSG_PKCSREQ) {
                auto* p10 = static_cast<PKCS10_REQ_S*>(content);
                // The request is kept as DER because the decoded form ends with this message,
                // while a poll may need it in a later call. Each new enrolment replaces the one
                // before.
                pendingRequest_ = std::vector<uint8_t>();
                uint32_t length = 0;
                uint8_t* der = PKCS10_encodeCertReq(p10, &length);
                pendingRequest_.assign(der, der + length);
                tamsec_free(der);
                PKCS10_freeCertReq(p10);
            } else {
                // Nothing in the poll is read: it is answered from the stored request, so only the
                // latest enrolment can be pending.
                SCEP_freeCertPollReq(static_cast<SCEP_CERTPOLLREQ_S*>(content));
            }
            // kFail also refuses polls, but the challenge is asked for only on the enrolment
            // itself, as a poll carries no request to look in.
            if (mode_ == Mode::kFail || (!challenge_.empty() && type == SCEP_MSG_PKCSREQ && !hasChallenge())) {
                return reply(request, requester, nullptr, SCEP_STATUS_FAILURE, SCEP_FAIL_BADREQUEST);
            }
            // The first enrolment is put off, and the poll that follows falls through to the
            // issuing below, since its type differs. Another enrolment would be put off again.
            if (mode_ == Mode::kPendingFirst && type == SCEP_MSG_PKCSREQ) {
                return reply(request, requester, nullptr, SCEP_STATUS_PENDING, 0);
            }
            uint32_t used = 0;
            PKCS10_REQ_S* p10 = PKCS10_decodeCertReq(pendingRequest_.data(),
                                                     static_cast<int32_t>(pendingRequest_.size()), &used);
            X509_CERT_S* cert = p10 == nullptr ? nullptr : issue(p10);
            PKCS10_freeCertReq(p10);
            if (cert == nullptr) {
                return reply(request, requester, nullptr, SCEP_STATUS_FAILURE, SCEP_FAIL_BADREQUEST);
            }
            // The list borrows cert, so cert is freed only after success() has encoded the answer.
            out = success(request, requester, answerCerts(cert), nullptr);
            X509_freeCert(cert);
        } else if (type == SCEP_MSG_GETCERT) {
            auto* query = static_cast<SEC_ISSUER_AND_SERIAL_S*>(content);
            uint64_t serial = 0;
            // Serial bytes come highest first: 0x13 0x89 gives 19 * 256 + 137 = 5001. Eight bytes
            // fill the 64-bit key, so any further ones are not read.
            for (uint32_t i = 0; i < query->serialNumber.uiLength && i < 8; ++i) {
                serial = serial * 256 + query->serialNumber.aVal[i];
            }
            auto found = issuedBySerial_.find(serial);
            if (found == issuedBySerial_.end()) {
                out = reply(request, requester, nullptr, SCEP_STATUS_FAILURE, SCEP_FAIL_BADCERTID);
            } else {
                uint32_t used = 0;
                // Decoded anew from the stored DER for each query, so the map never holds a
                // library object that would need freeing.
                X509_CERT_S* cert = X509_decodeCert(found->second.data(), static_cast<uint32_t>(found->second.size()),
                                                    &used);
                out = success(request, requester, answerCerts(cert), nullptr);
                X509_freeCert(cert);
            }
            SCEP_freeCertQuery(query);
        } else if (type == SCEP_MSG_GETCRL) {
            // Read on each request, so a test can replace the CRL file between calls and the next
            // answer carries the new one.
            std::vector<uint8_t> der = readFile(dir_ + "/" + caName_ + ".crl");
            uint32_t used = 0;
            X509_CRL_S* crl = X509CRL_decode(der.data(), static_cast<int32_t>(der.size()), &used);
            out = success(request, requester, {}, crl);
            X509CRL_free(crl);
            SCEP_freeCRLQuery(static_cast<SCEP_CRLQUERY_S*>(content));
        }
        return out;
    }

    // The certificates of a success answer: the issued one first, then copies of the CA; none for a count of 0.
    std::vector<X509_CERT_S*> answerCerts(X509_CERT_S* issued) const {
        std::vector<X509_CERT_S*> certs;
        for (int i = 0; i < answerCerts_; ++i) {
            certs.push_back(i == 0 ? issued : caCert_);
        }
        return certs;
    }

    bool hasChallenge() {
        uint32_t used = 0;
        // Works on the stored DER because the decoded request is already freed by then, so
        // pendingRequest_ must be filled before this is called.
        PKCS10_REQ_S* p10 = PKCS10_decodeCertReq(pendingRequest_.data(), static_cast<int32_t>(pendingRequest_.size()),
                                                 &used);
        const bool present = p10 != nullptr && carriesChallenge(p10);
        PKCS10_freeCertReq(p10);
        return present;
    }

    std::string dir_;
    std::string caName_;
    X509_CERT_S* caCert_;
    SEC_PKEY_S* caKey_;
    X509_CERT_S* raSign_ = nullptr;
    SEC_PKEY_S* raSignKey_ = nullptr;
    X509_CERT_S* raEnc_ = nullptr;
    SEC_PKEY_S* raEncKey_ = nullptr;
    X509_CERT_S* nextCa_ = nullptr;
    X509_CERT_S* stranger_ = nullptr;
    SEC_PKEY_S* strangerKey_ = nullptr;
    std::vector<X509_CERT_S*> extra_;
    Mode mode_ = Mode::kIssue;
    bool utf8Names_ = false;
    uint32_t caps_ = SCEP_CAP_GETNEXTCACERT | SCEP_CAP_SHA256 | SCEP_CAP_DES3;
    std::string challenge_;
    int answerCerts_ = 1;
    int requests_ = 0;
    int issued_ = 0;
    std::vector<uint8_t> pendingRequest_;
    std::vector<uint8_t> lastIssued_;
    // Keyed by the number given to openssl as -set_serial, the same value that GetCert rebuilds
    // from the query's bytes.
    std::map<uint64_t, std::vector<uint8_t>> issuedBySerial_;
};

}  // namespace velkaro::testkit
