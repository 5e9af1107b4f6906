#pragma once
// A CMP responder for tests that drive a CMP client (the openssl command's, or ours) against the PKI library: it
// decodes each request, checks its signature protection with the key of the first extraCerts certificate, and
// answers, protected by signature, as a CA does: ir/cr/kur/p10cr with ip/cp/kup carrying a certificate it issues
// and signs itself, certConf with pkiConf, rr with rp, genm with genp, anything else with an error. Every answer is
// built with the library, so a client that accepts it has checked what the library builds. Header-only: include
// it from tests that link libtamsec_movra.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sec_cmp.h"
#include "sec_crmf.h"
#include "sec_gen_name.h"
#include "sec_pkcs10.h"
#include "sec_pkey.h"
#include "sec_pubkey_info.h"
#include "sec_validity.h"
#include "sec_x509.h"
#include "tamsec_osal.h"

namespace velkaro::testkit {

class CmpResponder {
public:
    // What one request was and how it was answered.
    struct Exchange {
        uint32_t requestType = CMP_BODY_NONE;
        uint32_t answerType = CMP_BODY_NONE;
        bool protectionHeld = false;  // the request's signature verified with its first extraCerts key
        std::vector<uint8_t> issued;  // DER of the certificate issued for it, if any
    };

    // The CA that issues (caCert, caKey) and the responder's own signing identity (srvCert, srvKey), borrowed.
    CmpResponder(X509_CERT_S* caCert, SEC_PKEY_S* caKey, X509_CERT_S* srvCert, SEC_PKEY_S* srvKey)
        : caCert_(caCert), caKey_(caKey), srvCert_(srvCert), srvKey_(srvKey) {}

    // The DER answer to the DER request; empty when the request does not decode.
    std::vector<uint8_t> answer(const std::string& request) {
        Exchange record;
        uint32_t used = 0;
        const auto* der = reinterpret_cast<const uint8_t*>(request.data());
        CMP_PKIMSG_S* msg = CMP_decodePKIMsg(der, static_cast<uint32_t>(request.size()), &used);
        if (msg == nullptr) {
            exchanges_.push_back(record);
            return {};
        }
        record.requestType = CMP_getPKIBodyType(msg->body);
        record.protectionHeld = protectionHolds(msg, der, static_cast<uint32_t>(request.size()));
        CMP_PKIBODY_S* body = record.protectionHeld ? bodyFor(msg, &record) : errorBody();
        std::vector<uint8_t> out = body != nullptr ? signedAnswer(msg, body) : std::vector<uint8_t>();
        record.answerType = out.empty() ? CMP_BODY_NONE : type_;
        CMP_freePKIMsg(msg);
        exchanges_.push_back(record);
        return out;
    }

    const std::vector<Exchange>& exchanges() const { return exchanges_; }

private:
    static bool protectionHolds(CMP_PKIMSG_S* msg, const uint8_t* der, uint32_t length) {
        auto* signer = msg->extraCerts != nullptr ? static_cast<X509_CERT_S*>(SEC_LIST_first(msg->extraCerts))
                                                  : nullptr;
        SEC_PKEY_S* key = signer != nullptr ? X509_extractPublicKey(signer) : nullptr;
        CMP_ENCODED_MSG_S encoded{msg, nullptr, 0};
        bool held = key != nullptr && msg->protection.uiBitCount != 0 &&
                    CMP_storeEncodedCMPMsg(&encoded, der, length) == 0 &&
                    CMP_checkProtection_int(&encoded, nullptr, 0, key, nullptr) == 0;
        CMP_freeEncodedCMPMsg(&encoded);
        CRYPT_PKEY_free(key);
        return held;
    }

    CMP_PKIBODY_S* bodyFor(CMP_PKIMSG_S* msg, Exchange* record) {
        switch (CMP_getPKIBodyType(msg->body)) {
            case CMP_BODY_IR:
            case CMP_BODY_CR:
            case CMP_BODY_KUR: {
                auto* first = CRMF_getFirstCertReqMsg(static_cast<SEC_List_S*>(msg->body->value));
                CRMF_CERT_TEMPLATE_S* want = first != nullptr ? CRMF_getCertTemplate(first) : nullptr;
                if (want == nullptr || want->publicKey == nullptr) {
                    return errorBody();
                }
                SEC_NAME_S* subject = want->subject != nullptr ? want->subject : senderName(msg);
                uint32_t type = CMP_getPKIBodyType(msg->body) + 1;  // ip, cp, kup follow their requests
                return certBody(type, CRMF_getCertReqId(first), subject, want->publicKey, record);
            }
            case CMP_BODY_P10CR: {
                auto* request = static_cast<PKCS10_REQ_S*>(msg->body->value);
                PKCS10_REQINFO_S* info = request->certificationRequestInfo;
                // A PKCS #10 request has no id of its own: its answer names 0, as for the first CRMF request.
                return certBody(CMP_BODY_CP, 0, info->subject, info->subjectPKInfo, record);
            }
            case CMP_BODY_CERTCONF: {
                type_ = CMP_BODY_CONF;
                uint8_t none = 0;
                return CMP_createPKIBody(CMP_BODY_CONF, &none);
            }
            case CMP_BODY_RR: {
                CMP_PKISTATUS_S* accepted = CMP_createPKIStatus(0, nullptr, nullptr);
                CMP_REVOKERESP_S* rep = accepted != nullptr ? CMP_createRevocationResp(accepted, nullptr, nullptr)
                                                            : nullptr;
                CMP_freePKIStatusInfo(accepted);
                type_ = CMP_BODY_RP;
                return rep != nullptr ? CMP_createPKIBody_ex(CMP_BODY_RP, rep) : nullptr;
            }
            case CMP_BODY_GENM: {
                // The answer names the asked info types without values.
                CMP_INFOTYPEVAL_S* asked = CMP_getFirstInfoTypeAndValue(static_cast<SEC_List_S*>(msg->body->value));
                CMP_INFOTYPEVAL_S* info =
                    asked != nullptr ? CMP_createInfoTypeAndValue(SEC_getCID(CMP_getInfoType(asked)), nullptr) : nullptr;
                SEC_List_S* rep = info != nullptr ? CMP_createGenResp(info) : nullptr;
                CMP_freeInfoTypeAndValue(info);
                type_ = CMP_BODY_GENP;
                return rep != nullptr ? CMP_createPKIBody_ex(CMP_BODY_GENP, rep) : nullptr;
            }
            default:
                return errorBody();
        }
    }

    static SEC_NAME_S* senderName(CMP_PKIMSG_S* msg) {
        SEC_GEN_NAME_S* sender = CMP_getSender(msg->header);
        return sender != nullptr && sender->choiceId == SEC_GEN_NAME_DIRECTORY ? static_cast<SEC_NAME_S*>(sender->value)
                                                                               : nullptr;
    }

    // An ip/cp/kup accepting request certReqId with a certificate for subject and key, signed by the CA.
    CMP_PKIBODY_S* certBody(uint32_t type, int32_t certReqId, SEC_NAME_S* subject, SEC_PUBKEY_INFO_S* keyInfo,
                            Exchange* record) {
        type_ = type;
        X509_CERT_S* cert = issue(subject, keyInfo);
        if (cert == nullptr) {
            return errorBody();
        }
        uint32_t length = 0;
        uint8_t* der = X509_encodeCert(cert, &length);
        record->issued.assign(der, der + (der != nullptr ? length : 0));
        tamsec_free(der);
        CMP_PKISTATUS_S* accepted = CMP_createPKIStatus(0, nullptr, nullptr);
        CMP_CERTRESP_S* response = accepted != nullptr ? CMP_createCertResp(nullptr, certReqId, accepted) : nullptr;
        CMP_CERTRESPMSG_S* rep = response != nullptr ? CMP_createCertRespMsg(caCert_, response) : nullptr;
        CMP_KEYPAIR_S* pair = CMP_createKeyPair(0, cert, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0);
        bool ok = rep != nullptr && pair != nullptr && CMP_addKeyPairToResponse(pair, rep, certReqId) == 0;
        CMP_freeCertifiedKeyPair(pair);
        CMP_freeCertResponse(response);
        CMP_freePKIStatusInfo(accepted);
        X509_freeCert(cert);
        if (!ok) {
            CMP_freeCertRepMsg(rep);
            return nullptr;
        }
        return CMP_createPKIBody_ex(type, rep);
    }

    X509_CERT_S* issue(SEC_NAME_S* subject, SEC_PUBKEY_INFO_S* keyInfo) {
        SEC_PKEY_S* key = keyInfo != nullptr ? X509_extractPublicKeyFromInfo(keyInfo) : nullptr;
        SEC_DATETIME_S from{};
        from.uwYear = 2025;
        from.ucMonth = 1;
        from.ucDay = 1;
        SEC_DATETIME_S to = from;
        to.uwYear = 2045;
        SEC_VALIDITY_S* validity = X509_createValidity(&from, &to);
        SEC_ALG_IDENTIFIER_S* alg = X509_createAlgId(CID_SHA256WITHRSAENCRYPTION, nullptr);
        SEC_BIGINT_S serial{};
        serial.uiLength = 2;
        serial.aVal[0] = 0x30;
        serial.aVal[1] = static_cast<uint8_t>(++issued_);
        X509_CERT_S* cert = key != nullptr && subject != nullptr && validity != nullptr && alg != nullptr
                                ? X509_createCert(2, &serial, alg, X509_getSubjectName(caCert_), validity, subject, key)
                                : nullptr;
        if (cert != nullptr && X509_signCertificate(cert, caKey_) != 0) {
            X509_freeCert(cert);
            cert = nullptr;
        }
        X509_freeAlgId(alg);
        X509_freeValidity(validity);
        CRYPT_PKEY_free(key);
        return cert;
    }

    CMP_PKIBODY_S* errorBody() {
        type_ = CMP_BODY_ERROR;
        CMP_PKISTATUS_S* rejected = CMP_createPKIStatus(2, nullptr, nullptr);
        CMP_ERRMSG_S* error = rejected != nullptr ? CMP_createErrMsg(rejected, nullptr, nullptr) : nullptr;
        CMP_freePKIStatusInfo(rejected);
        return error != nullptr ? CMP_createPKIBody_ex(CMP_BODY_ERROR, error) : nullptr;
    }

    // The answer around body (adopted): from the responder to the request's sender in its transaction, naming its
    // nonce, signed with SHA-256 and RSA, the responder's certificate first in extraCerts.
    std::vector<uint8_t> signedAnswer(CMP_PKIMSG_S* request, CMP_PKIBODY_S* body) {
        SEC_GEN_NAME_S* self = X509_createGenNameFromName(X509_getSubjectName(srvCert_));
        CMP_PKIHDR_S* header = self != nullptr ? CMP_createPKIHdr(2, self, CMP_getSender(request->header)) : nullptr;
        AllFree(self, &SEC_GEN_NAME_S_item, 0);
        tamsec_free(self);
        uint8_t nonce[16];
        for (uint8_t& byte : nonce) {
            byte = static_cast<uint8_t>(random_());
        }
        SEC_AsnOcts_S* tid = CMP_getTID(request->header);
        SEC_AsnOcts_S* theirs = CMP_getSenderNonce(request->header);
        bool ok = header != nullptr && tid != nullptr && theirs != nullptr &&
                  CMP_setTID(header, tid->pucData, tid->uiLength) == 0 &&
                  CMP_setNonces(header, nonce, sizeof(nonce), theirs->pucData, theirs->uiLength) == 0 &&
                  CMP_setProtectionAlg(header, CID_SHA256WITHRSAENCRYPTION) == 0;
        if (!ok) {
            CMP_freePKIHdr(header);
            CMP_freePKIBody(body);
            return {};
        }
        CMP_PKIMSG_S* msg = CMP_createPKIMsg_ex(header, body);
        SEC_List_S* certs = SEC_LIST_new(sizeof(X509_CERT_S));
        std::vector<uint8_t> out;
        if (msg != nullptr && certs != nullptr && SEC_LIST_addElement(certs, srvCert_, SEC_LIST_POS_END) == 0 &&
            CMP_addExtraCerts(msg, certs) == 0 && CMP_genProtection(msg, nullptr, 0, srvKey_, nullptr) == 0) {
            uint32_t length = 0;
            uint8_t* der = CMP_encodePKIMsg(msg, &length);
            out.assign(der, der + (der != nullptr ? length : 0));
            tamsec_free(der);
        }
        if (certs != nullptr) {
            SEC_LIST_deleteAll(certs, [](void*) {});
            tamsec_free(certs);
        }
        CMP_freePKIMsg(msg);
        return out;
    }

    X509_CERT_S* caCert_;
    SEC_PKEY_S* caKey_;
    X509_CERT_S* srvCert_;
    SEC_PKEY_S* srvKey_;
    uint32_t type_ = CMP_BODY_NONE;
    int issued_ = 0;
    std::minstd_rand random_{20240101};
    std::vector<Exchange> exchanges_;
};

}  // namespace velkaro::testkit
