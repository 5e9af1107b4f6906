// SCEP records: the item templates of the poll request and the CRL query, and the codec family over them and the
// PKCS#7, PKCS#10 and certificate codecs.
#include "sec_scep.h"

#include "pkcs/pkcs_internal.h"

namespace {

const ASN_TEMPL_S kPollTempl[] = {
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SCEP_CERTPOLLREQ_S, issuer), 0, nullptr},
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SCEP_CERTPOLLREQ_S, subject), 0, nullptr},
};
const ASN_TEMPL_S kCrlQueryTempl[] = {
    {&SEC_ISSUER_AND_SERIAL_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SCEP_CRLQUERY_S, issuerAndSerial), 0,
     nullptr},
    {&SeqOf_X509_DP_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(SCEP_CRLQUERY_S, distributionPoints), 0, nullptr},
};

const ASN_ITEM_S* templateOf(uint32_t kind) {
    switch (kind) {
        case 7:
            return &stAsnItemOct;
        case 8:
        case 11:
            return &SEC_ISSUER_AND_SERIAL_S_item;
        case 9:
            return &SCEP_CRLQUERY_S_item;
        case 10:
            return &SCEP_CERTPOLLREQ_S_item;
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

const ASN_ITEM_S SCEP_CERTPOLLREQ_S_item = {kPollTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SCEP_CERTPOLLREQ_S)};
const ASN_ITEM_S SCEP_CRLQUERY_S_item = {kCrlQueryTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(SCEP_CRLQUERY_S)};

uint8_t* scep_encode(void* value, uint32_t* length, uint32_t kind) {
    if (value == nullptr || length == nullptr) {
        return nullptr;
    }
    *length = 0;
    uint8_t* der = nullptr;
    switch (kind) {
        case 0:
            der = PKCS7_encodePKCS7Msg(static_cast<PKCS7_MSG_S*>(value), length);
            break;
        case 1:
            der = PKCS7_encodeEnveloped(static_cast<PKCS7_ENVELOPED_S*>(value), length);
            break;
        case 2:
        case 3:
        case 4:
            der = PKCS7_encodeSigned(static_cast<PKCS7_SIGNED_S*>(value), length);
            break;
        case 5:
            der = PKCS10_encodeCertReq(static_cast<PKCS10_REQ_S*>(value), length);
            break;
        case 6:
            der = X509_encodeCert(static_cast<X509_CERT_S*>(value), length);
            break;
        default: {
            const ASN_ITEM_S* item = templateOf(kind);
            if (item != nullptr) {
                der = AllEncode(value, length, item, 0);
            }
            break;
        }
    }
    if (der == nullptr) {
        *length = 0;
        MOVRA_REPORT(SEC_ERR_ENCODE_FAILED);
    }
    return der;
}

void* scep_decode(const uint8_t* der, uint32_t length, uint32_t* used, uint32_t kind) {
    if (der == nullptr || used == nullptr) {
        return nullptr;
    }
    *used = 0;
    void* value = nullptr;
    switch (kind) {
        case 0:
            value = PKCS7_decodePKCS7Msg(der, length, used);
            break;
        case 1:
            value = PKCS7_decodeEnveloped(der, length, used);
            break;
        case 2:
        case 3:
        case 4:
            value = PKCS7_decodeSigned(der, length, used);
            break;
        case 5:
            value = PKCS10_decodeCertReq(der, static_cast<int32_t>(length), used);
            break;
        case 6:
            value = X509_decodeCert(der, length, used);
            break;
        case 11:  // encoding only
            break;
        default: {
            const ASN_ITEM_S* item = templateOf(kind);
            if (item != nullptr) {
                value = AllDecode(der, length, used, item, 0);
            }
            break;
        }
    }
    if (value == nullptr) {
        *used = 0;
        MOVRA_REPORT(SEC_ERR_DECODE_FAILED);
    }
    return value;
}

uint8_t* SCEP_encodeSCEPMsg(PKCS7_MSG_S* message, uint32_t* length) {
    return scep_encode(message, length, 0);
}

PKCS7_MSG_S* SCEP_decodeSCEPMsg(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_MSG_S*>(scep_decode(der, length, used, 0));
}

void SCEP_freeSCEPMsg(PKCS7_MSG_S* message) {
    PKCS7_freePKCS7Msg(message);
}

uint8_t* SCEP_encodeCertResp(PKCS7_SIGNED_S* signedData, uint32_t* length) {
    return scep_encode(signedData, length, 2);
}

uint8_t* SCEP_encodeCRLResp(PKCS7_SIGNED_S* signedData, uint32_t* length) {
    return scep_encode(signedData, length, 3);
}

PKCS7_SIGNED_S* SCEP_decodeCertResp(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_SIGNED_S*>(scep_decode(der, length, used, 2));
}

PKCS7_SIGNED_S* SCEP_decodeCRLResp(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<PKCS7_SIGNED_S*>(scep_decode(der, length, used, 3));
}

void SCEP_freeCertResp(PKCS7_SIGNED_S* signedData) {
    PKCS7_freeSignedData(signedData);
}

void SCEP_freeCRLResp(PKCS7_SIGNED_S* signedData) {
    PKCS7_freeSignedData(signedData);
}

uint8_t* SCEP_encodeCertQuery(SEC_ISSUER_AND_SERIAL_S* query, uint32_t* length) {
    return scep_encode(query, length, 8);
}

SEC_ISSUER_AND_SERIAL_S* SCEP_decodeCertQuery(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SEC_ISSUER_AND_SERIAL_S*>(scep_decode(der, length, used, 8));
}

void SCEP_freeCertQuery(SEC_ISSUER_AND_SERIAL_S* query) {
    movra_pkcs::freeWith(query, &SEC_ISSUER_AND_SERIAL_S_item);
}

void SCEP_freeCrlQuery_EX(SEC_ISSUER_AND_SERIAL_S* query) {
    SCEP_freeCertQuery(query);
}

SEC_ISSUER_AND_SERIAL_S* SEC_dupIssuerAndSerialNumber_S(SEC_ISSUER_AND_SERIAL_S* query) {
    return query == nullptr ? nullptr
                            : static_cast<SEC_ISSUER_AND_SERIAL_S*>(AllDup(query, &SEC_ISSUER_AND_SERIAL_S_item, 0));
}

uint8_t* SCEP_encodeCertPollReq(SCEP_CERTPOLLREQ_S* request, uint32_t* length) {
    return scep_encode(request, length, 10);
}

SCEP_CERTPOLLREQ_S* SCEP_decodeCertPollReq(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SCEP_CERTPOLLREQ_S*>(scep_decode(der, length, used, 10));
}

void SCEP_freeCertPollReq(SCEP_CERTPOLLREQ_S* request) {
    movra_pkcs::freeWith(request, &SCEP_CERTPOLLREQ_S_item);
}

SCEP_CERTPOLLREQ_S* SEC_dupCertPollReq_S(SCEP_CERTPOLLREQ_S* request) {
    return request == nullptr ? nullptr
                              : static_cast<SCEP_CERTPOLLREQ_S*>(AllDup(request, &SCEP_CERTPOLLREQ_S_item, 0));
}

uint8_t* SCEP_encodeCRLQuery(SCEP_CRLQUERY_S* query, uint32_t* length) {
    return scep_encode(query, length, 9);
}

SCEP_CRLQUERY_S* SCEP_decodeCRLQuery(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SCEP_CRLQUERY_S*>(scep_decode(der, length, used, 9));
}

void SCEP_freeCRLQuery(SCEP_CRLQUERY_S* query) {
    movra_pkcs::freeWith(query, &SCEP_CRLQUERY_S_item);
}

SCEP_CRLQUERY_S* SEC_dupCRLQuery_S(SCEP_CRLQUERY_S* query) {
    return query == nullptr ? nullptr : static_cast<SCEP_CRLQUERY_S*>(AllDup(query, &SCEP_CRLQUERY_S_item, 0));
}

uint8_t* SCEP_encodeHTTPContent(SEC_AsnOcts_S* content, uint32_t* length) {
    return scep_encode(content, length, 7);
}

SEC_AsnOcts_S* SCEP_decodeHTTPContent(const uint8_t* der, uint32_t length, uint32_t* used) {
    return static_cast<SEC_AsnOcts_S*>(scep_decode(der, length, used, 7));
}

void SCEP_freeHTTPContent(SEC_AsnOcts_S* content) {
    SEC_freeAsnOcts(content);
}

void SCEP_freeCertReq(PKCS10_REQ_S* request) {
    PKCS10_freeCertReq(request);
}

}  // extern "C"
