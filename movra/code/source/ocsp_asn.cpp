// OCSP request records: item templates of the request, its parts and the service locator.
#include "sec_ocsp.h"

namespace {

const ASN_TEMPL_S kCertIdTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_CERT_ID_S, hashAlgorithm), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(OCSP_CERT_ID_S, issuerNameHash), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(OCSP_CERT_ID_S, issuerKeyHash), 0, nullptr},
    {&stAsnItemSignedBigInt, 0, ASN_UNTAGGED, 0, offsetof(OCSP_CERT_ID_S, serialNumber), 0, nullptr},
};
const ASN_TEMPL_S kSingleTempl[] = {
    {&OCSP_CERT_ID_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_SINGLE_REQ_S, reqCert), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL,
     offsetof(OCSP_SINGLE_REQ_S, singleRequestExtensions), 0, nullptr},
};
const ASN_TEMPL_S kSingleElement = {&OCSP_SINGLE_REQ_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
const ASN_TEMPL_S kTbsTempl[] = {
    {&stAsnItemInt, 0, ASN_EXPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(OCSP_TBSREQ_S, version), 0,
     &g_iAsnIntDeflt0},
    {&SEC_GEN_NAME_S_item, 1, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_TBSREQ_S, requestorName), 0,
     nullptr},
    {&SeqOf_OCSP_SINGLE_REQ_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_TBSREQ_S, requestList), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 2, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_TBSREQ_S, requestExtensions),
     0, nullptr},
};
const ASN_TEMPL_S kSigTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_SIG_S, signatureAlgorithm), 0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(OCSP_SIG_S, signature), 0, nullptr},
    {&SeqOf_X509_CERT_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_SIG_S, certs), 0, nullptr},
};
const ASN_TEMPL_S kRequestTempl[] = {
    {&OCSP_TBSREQ_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_REQUEST_S, tbsRequest), 0, nullptr},
    {&OCSP_SIG_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_REQUEST_S, optionalSignature), 0,
     nullptr},
};
const ASN_TEMPL_S kLocatorTempl[] = {
    {&SEC_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_SERV_LOCATOR_S, issuer), 0, nullptr},
    {&SeqOf_X509_ACCESS_DESC_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_SERV_LOCATOR_S, locator), 0, nullptr},
};

}  // namespace

extern "C" {

const ASN_ITEM_S OCSP_CERT_ID_S_item = {kCertIdTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(OCSP_CERT_ID_S)};
const ASN_ITEM_S OCSP_SINGLE_REQ_S_item = {kSingleTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(OCSP_SINGLE_REQ_S)};
const ASN_ITEM_S SeqOf_OCSP_SINGLE_REQ_S_item = {&kSingleElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                 sizeof(SEC_List_S)};
const ASN_ITEM_S OCSP_TBSREQ_S_item = {kTbsTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(OCSP_TBSREQ_S)};
const ASN_ITEM_S OCSP_SIG_S_item = {kSigTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(OCSP_SIG_S)};
const ASN_ITEM_S OCSP_REQUEST_S_item = {kRequestTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(OCSP_REQUEST_S)};
const ASN_ITEM_S OCSP_SERV_LOCATOR_S_item = {kLocatorTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                             sizeof(OCSP_SERV_LOCATOR_S)};

}  // extern "C"
