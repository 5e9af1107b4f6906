// OCSP records: item templates of the request, the response and their parts, and of the service locator.
#include "sec_ocsp.h"

namespace {

// Describes the ASN.1 layout of OCSP requests, responses and the service locator as tables, so
// that one generic codec can encode, decode, copy and free them. Each template row ties a field's
// item, tag and flags to its offset in the C struct, and an ASN_ITEM_S joins the rows with a
// handler for SEQUENCE, SEQUENCE OF or CHOICE. Items refer to each other, which is how nested
// records are reached. Row order is the order of the fields in the DER, so moving a row changes
// the format.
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
// List elements are records of their own, reached by pointer, which fits lists filled with
// SEC_LIST_addElement. The offset is 0, as no struct field is involved.
const ASN_TEMPL_S kSingleElement = {&OCSP_SINGLE_REQ_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// The DER of these four rows is what a request's signature covers. The version has a default of 0,
// so DER leaves it out when it has that value, and OCSP_getVerFromOCSPReq reads a null version as
// 0.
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

constexpr uint32_t kChoiceValue = offsetof(OCSP_RESPID_S, value);
// Both rows store into the same value pointer, so choiceId must name the row that was stored;
// otherwise a name would be handled as octets, or the reverse.
const ASN_TEMPL_S kRespIdTempl[] = {
    {&SEC_NAME_S_item, 1, ASN_EXPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
    {&stAsnItemOct, 2, ASN_EXPLICIT, ASN_POINTER, kChoiceValue, 0, nullptr},
};
// The reason is a pointer so that its absence can be told from reason 0. OCSP_createSingleResp
// leaves it null for a reason outside the accepted ones.
const ASN_TEMPL_S kRevInfoTempl[] = {
    {&stAsnItemGenTime, 0, ASN_UNTAGGED, 0, offsetof(OCSP_REV_INFO_S, revocationTime), 0, nullptr},
    {&stAsnItemEnum, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_REV_INFO_S, revocationReason), 0,
     nullptr},
};
// good and unknown are NULLs that hold nothing; revoked points to its RevokedInfo.
const ASN_TEMPL_S kCertStatusTempl[] = {
    {&stAsnItemNull, 0, ASN_IMPLICIT, 0, offsetof(OCSP_CERT_STATUS_S, value), 0, nullptr},
    {&OCSP_REV_INFO_S_item, 1, ASN_IMPLICIT, ASN_POINTER, offsetof(OCSP_CERT_STATUS_S, value), 0, nullptr},
    {&stAsnItemNull, 2, ASN_IMPLICIT, 0, offsetof(OCSP_CERT_STATUS_S, value), 0, nullptr},
};
// nextUpdate is optional but embedded, so it is absent when its pucData is null, which is the test
// OCSP_validateResp makes.
const ASN_TEMPL_S kSingleRespTempl[] = {
    {&OCSP_CERT_ID_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_SINGLE_RESP_S, certID), 0, nullptr},
    {&OCSP_CERT_STATUS_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_SINGLE_RESP_S, certStatus), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_UNTAGGED, 0, offsetof(OCSP_SINGLE_RESP_S, thisUpdate), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(OCSP_SINGLE_RESP_S, nextUpdate), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 1, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_SINGLE_RESP_S, singleExtensions),
     0, nullptr},
};
const ASN_TEMPL_S kSingleRespElement = {&OCSP_SINGLE_RESP_S_item, 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr};
// The DER of these rows is the signed part of a basic response, producedAt included, so
// OCSP_signBasicResp has to set that time before it encodes.
const ASN_TEMPL_S kRespDataTempl[] = {
    {&stAsnItemInt, 0, ASN_EXPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(OCSP_RESP_DATA_S, version), 0,
     &g_iAsnIntDeflt0},
    {&OCSP_RESPID_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_RESP_DATA_S, responderID), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_UNTAGGED, 0, offsetof(OCSP_RESP_DATA_S, producedAt), 0, nullptr},
    {&SeqOf_OCSP_SINGLE_RESP_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_RESP_DATA_S, responses), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 1, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_RESP_DATA_S, responseExtensions),
     0, nullptr},
};
const ASN_TEMPL_S kBasicTempl[] = {
    {&OCSP_RESP_DATA_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_BASIC_RESP_S, tbsResponseData), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(OCSP_BASIC_RESP_S, signatureAlgorithm), 0,
     nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, 0, offsetof(OCSP_BASIC_RESP_S, signature), 0, nullptr},
    {&SeqOf_X509_CERT_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_BASIC_RESP_S, certs), 0,
     nullptr},
};
// The response field holds the complete DER of another record as plain octets, and responseType
// tells how to read it; OCSP_extractBasicRespFromOCSPResp decodes them only for the basic type.
const ASN_TEMPL_S kRespBytesTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(OCSP_RESP_BYTES_S, responseType), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(OCSP_RESP_BYTES_S, response), 0, nullptr},
};
// Error answers carry the status alone, so responseBytes is optional.
const ASN_TEMPL_S kRespTempl[] = {
    {&stAsnItemEnum, 0, ASN_UNTAGGED, 0, offsetof(OCSP_RESP_S, responseStatus), 0, nullptr},
    {&OCSP_RESP_BYTES_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(OCSP_RESP_S, responseBytes), 0,
     nullptr},
};

}  // namespace

extern "C" {

// Here and in the items below, the number before the size equals the count of template rows, and
// the size is that of the C struct the item stands for. Adding a row means raising that number
// too.
const ASN_ITEM_S OCSP_CERT_ID_S_item = {kCertIdTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(OCSP_CERT_ID_S)};
const ASN_ITEM_S OCSP_SINGLE_REQ_S_item = {kSingleTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(OCSP_SINGLE_REQ_S)};
const ASN_ITEM_S SeqOf_OCSP_SINGLE_REQ_S_item = {&kSingleElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                 sizeof(SEC_List_S)};
const ASN_ITEM_S OCSP_TBSREQ_S_item = {kTbsTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(OCSP_TBSREQ_S)};
const ASN_ITEM_S OCSP_SIG_S_item = {kSigTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(OCSP_SIG_S)};
const ASN_ITEM_S OCSP_REQUEST_S_item = {kRequestTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(OCSP_REQUEST_S)};
const ASN_ITEM_S OCSP_SERV_LOCATOR_S_item = {kLocatorTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2,
                                             sizeof(OCSP_SERV_LOCATOR_S)};

// A CHOICE holds one of its rows and has no wrapper of its own, hence g_stAsnFuncChoice in place
// of the SEQUENCE handler.
const ASN_ITEM_S OCSP_RESPID_S_item = {kRespIdTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 2, sizeof(OCSP_RESPID_S)};
const ASN_ITEM_S OCSP_REV_INFO_S_item = {kRevInfoTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(OCSP_REV_INFO_S)};
const ASN_ITEM_S OCSP_CERT_STATUS_S_item = {kCertStatusTempl, &g_stAsnFuncChoice, 0, 0x20, 0, 3,
                                            sizeof(OCSP_CERT_STATUS_S)};
const ASN_ITEM_S OCSP_SINGLE_RESP_S_item = {kSingleRespTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 5,
                                            sizeof(OCSP_SINGLE_RESP_S)};
const ASN_ITEM_S SeqOf_OCSP_SINGLE_RESP_S_item = {&kSingleRespElement, &g_stAsnFuncSeqOf, 0, 0x20, 16, 1,
                                                  sizeof(SEC_List_S)};
const ASN_ITEM_S OCSP_RESP_DATA_S_item = {kRespDataTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 5, sizeof(OCSP_RESP_DATA_S)};
const ASN_ITEM_S OCSP_BASIC_RESP_S_item = {kBasicTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 4, sizeof(OCSP_BASIC_RESP_S)};
const ASN_ITEM_S OCSP_RESP_BYTES_S_item = {kRespBytesTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(OCSP_RESP_BYTES_S)};
const ASN_ITEM_S OCSP_RESP_S_item = {kRespTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 2, sizeof(OCSP_RESP_S)};

}  // extern "C"

// Both CHOICE records are handled by g_stAsnFuncChoice, so the build stops if their value fields
// ever come to lie at different offsets.
static_assert(offsetof(OCSP_CERT_STATUS_S, value) == offsetof(OCSP_RESPID_S, value), "CHOICE layout");
