// CMP records: item templates of the PKIMessage frame, the body CHOICE and every body content, and the infoType
// map of InfoTypeAndValue. RFC 4210 writes its tags explicitly.
#include <cstddef>
#include <iterator>

#include "sec_cid.h"
#include "sec_cmp.h"

namespace {

constexpr uint16_t kOpt = ASN_POINTER | ASN_OPTIONAL;
constexpr uint16_t kInlineOpt = ASN_OPTIONAL | ASN_ZERO_ABSENT;

#define ELEMENT(name, element) const ASN_TEMPL_S name = {&(element), 0, ASN_UNTAGGED, ASN_POINTER, 0, 0, nullptr}

ELEMENT(kUtf8Element, stAsnItemUTF8Str);
ELEMENT(kInfoElement, CMP_INFOTYPEVAL_S_item);
ELEMENT(kAlgElement, SEC_ALG_IDENTIFIER_S_item);
ELEMENT(kChallengeElement, CMP_CHALLENGE_S_item);
ELEMENT(kStatusElement, CMP_PKISTATUS_S_item);
ELEMENT(kKeyPairElement, CMP_KEYPAIR_S_item);
ELEMENT(kCertRespElement, CMP_CERTRESP_S_item);
ELEMENT(kRevDetailsElement, CMP_REVDETAILS_S_item);
ELEMENT(kCertIdElement, CRMF_CERT_ID_S_item);
ELEMENT(kTemplateElement, CRMF_CERT_TEMPLATE_S_item);
ELEMENT(kCertConfElement, CMPV2_CERT_CONF_S_item);
ELEMENT(kPollReqElement, CMPV2_POLL_REQ_S_item);
ELEMENT(kPollRepElement, CMPV2_POLL_REP_S_item);

// infoValue targets.
ELEMENT(kCertAny, X509_CERT_S_item);
ELEMENT(kAlgListAny, SeqOf_SEC_ALG_IDENTIFIER_S_item);
ELEMENT(kAlgAny, SEC_ALG_IDENTIFIER_S_item);
ELEMENT(kKeyUpdateAny, CMP_CAKEYUPDATEANN_S_item);
ELEMENT(kCrlAny, X509_CRL_S_item);
ELEMENT(kGenTimeAny, stAsnItemGenTime);

}  // namespace

extern "C" {

const ASN_ANY_MAP_S CMP_INFOTYPEVAL_S_ASNANY_map[] = {
    {{SEC_getOID(CID_CAPROTENCCERT)}, &kCertAny},       {{SEC_getOID(CID_SIGNKEYPAIRTYPES)}, &kAlgListAny},
    {{SEC_getOID(CID_ENCKEYPAIRTYPES)}, &kAlgListAny},  {{SEC_getOID(CID_PREFERREDSYMMALG)}, &kAlgAny},
    {{SEC_getOID(CID_CAKEYUPDATEINFO)}, &kKeyUpdateAny}, {{SEC_getOID(CID_CURRENTCRL)}, &kCrlAny},
    {{SEC_getOID(CID_CONFIRMWAITTIME)}, &kGenTimeAny},
};

}  // extern "C"

namespace {

const ASN_ITEM_S kInfoAnyItem = {CMP_INFOTYPEVAL_S_ASNANY_map,
                                 &g_stAsnFuncAsnAny,
                                 0,
                                 0,
                                 0,
                                 static_cast<uint8_t>(std::size(CMP_INFOTYPEVAL_S_ASNANY_map)),
                                 sizeof(void*)};
const ASN_TEMPL_S kInfoTempl[] = {
    {&stAsnItemOid, 0, ASN_UNTAGGED, 0, offsetof(CMP_INFOTYPEVAL_S, infoType), 0, nullptr},
    {&kInfoAnyItem, 0, ASN_UNTAGGED, ASN_ANY_BY_OID | ASN_OPTIONAL, offsetof(CMP_INFOTYPEVAL_S, infoValue),
     offsetof(CMP_INFOTYPEVAL_S, infoType), nullptr},
};

const ASN_TEMPL_S kHeaderTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMP_PKIHDR_S, pvno), 0, nullptr},
    {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_PKIHDR_S, sender), 0, nullptr},
    {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_PKIHDR_S, recipient), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CMP_PKIHDR_S, messageTime), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 1, ASN_EXPLICIT, kOpt, offsetof(CMP_PKIHDR_S, protectionAlg), 0, nullptr},
    {&stAsnItemOct, 2, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CMP_PKIHDR_S, senderKID), 0, nullptr},
    {&stAsnItemOct, 3, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CMP_PKIHDR_S, recipKID), 0, nullptr},
    {&stAsnItemOct, 4, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CMP_PKIHDR_S, transactionID), 0, nullptr},
    {&stAsnItemOct, 5, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CMP_PKIHDR_S, senderNonce), 0, nullptr},
    {&stAsnItemOct, 6, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CMP_PKIHDR_S, recipNonce), 0, nullptr},
    {&SeqOf_SEC_AsnOcts_S_item, 7, ASN_EXPLICIT, kOpt, offsetof(CMP_PKIHDR_S, freeText), 0, nullptr},
    {&SeqOf_CMP_INFOTYPEVAL_S_item, 8, ASN_EXPLICIT, kOpt, offsetof(CMP_PKIHDR_S, generalInfo), 0, nullptr},
};

constexpr uint32_t kValue = offsetof(CMP_PKIBODY_S, value);
#define BODY(n, item) {&(item), n, ASN_EXPLICIT, ASN_POINTER, kValue, 0, nullptr}
const ASN_TEMPL_S kBodyTempl[] = {
    BODY(0, SeqOf_CRMF_CERT_REQ_MSG_S_item),
    BODY(1, CMP_CERTRESPMSG_S_item),
    BODY(2, SeqOf_CRMF_CERT_REQ_MSG_S_item),
    BODY(3, CMP_CERTRESPMSG_S_item),
    BODY(4, PKCS10_REQ_S_item),
    BODY(5, SeqOf_CMP_CHALLENGE_S_item),
    BODY(6, SeqOf_SEC_AsnInt_item),
    BODY(7, SeqOf_CRMF_CERT_REQ_MSG_S_item),
    BODY(8, CMP_CERTRESPMSG_S_item),
    BODY(9, SeqOf_CRMF_CERT_REQ_MSG_S_item),
    BODY(10, CMP_KEYRECOVERYRESP_S_item),
    BODY(11, SeqOf_CMP_REVDETAILS_S_item),
    BODY(12, CMP_REVOKERESP_S_item),
    BODY(13, SeqOf_CRMF_CERT_REQ_MSG_S_item),
    BODY(14, CMP_CERTRESPMSG_S_item),
    BODY(15, CMP_CAKEYUPDATEANN_S_item),
    BODY(16, X509_CERT_S_item),
    BODY(17, CMP_REVOKEANN_S_item),
    BODY(18, SeqOf_X509_CRL_S_item),
    // conf carries NULL: nothing is kept behind the selector.
    {&stAsnItemNull, 19, ASN_EXPLICIT, 0, kValue, 0, nullptr},
    BODY(20, CMP_PKIMSG_S_item),
    BODY(21, SeqOf_CMP_INFOTYPEVAL_S_item),
    BODY(22, SeqOf_CMP_INFOTYPEVAL_S_item),
    BODY(23, CMP_ERRMSG_S_item),
    BODY(24, SeqOf_CMP_CERT_CONF_MSG_S_item),
    BODY(25, SeqOf_CMPV2_POLL_REQ_MSG_S_item),
    BODY(26, SeqOf_CMPV2_POLL_REP_MSG_S_item),
};
#undef BODY

const ASN_TEMPL_S kMsgTempl[] = {
    {&CMP_PKIHDR_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_PKIMSG_S, header), 0, nullptr},
    {&CMP_PKIBODY_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_PKIMSG_S, body), 0, nullptr},
    {&stAsnItemBits, 0, ASN_EXPLICIT, kInlineOpt, offsetof(CMP_PKIMSG_S, protection), 0, nullptr},
    {&SeqOf_X509_CERT_S_item, 1, ASN_EXPLICIT, kOpt, offsetof(CMP_PKIMSG_S, extraCerts), 0, nullptr},
};

const ASN_TEMPL_S kDhbmTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_DHBMPARAM_S, owf), 0, nullptr},
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_DHBMPARAM_S, mac), 0, nullptr},
};

const ASN_TEMPL_S kChallengeTempl[] = {
    {&SEC_ALG_IDENTIFIER_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMP_CHALLENGE_S, owf), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(CMP_CHALLENGE_S, witness), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(CMP_CHALLENGE_S, challenge), 0, nullptr},
};
const ASN_TEMPL_S kRandTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMP_RAND_S, rand), 0, nullptr},
    {&SEC_GEN_NAME_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_RAND_S, sender), 0, nullptr},
};
const ASN_TEMPL_S kStatusTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMP_PKISTATUS_S, status), 0, nullptr},
    {&SeqOf_SEC_AsnOcts_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMP_PKISTATUS_S, statusString), 0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, kInlineOpt, offsetof(CMP_PKISTATUS_S, failInfo), 0, nullptr},
};
const ASN_TEMPL_S kErrTempl[] = {
    {&CMP_PKISTATUS_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_ERRMSG_S, pKIStatusInfo), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, kOpt, offsetof(CMP_ERRMSG_S, errorCode), 0, nullptr},
    {&SeqOf_SEC_AsnOcts_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMP_ERRMSG_S, errorDetails), 0, nullptr},
};
constexpr uint32_t kCertTypeValue = offsetof(CMP_CERTTYPE_S, value);
const ASN_TEMPL_S kCertTypeTempl[] = {
    {&X509_CERT_S_item, 0, ASN_EXPLICIT, ASN_POINTER, kCertTypeValue, 0, nullptr},
    {&CRMF_ENCRYPTED_VALUE_S_item, 1, ASN_EXPLICIT, ASN_POINTER, kCertTypeValue, 0, nullptr},
};
const ASN_TEMPL_S kKeyPairTempl[] = {
    {&CMP_CERTTYPE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_KEYPAIR_S, certOrEncCert), 0, nullptr},
    {&CRMF_ENCRYPTED_VALUE_S_item, 0, ASN_EXPLICIT, kOpt, offsetof(CMP_KEYPAIR_S, privateKey), 0, nullptr},
    {&CRMF_PUBLICATION_INFO_S_item, 1, ASN_EXPLICIT, kOpt, offsetof(CMP_KEYPAIR_S, publicationInfo), 0, nullptr},
};
const ASN_TEMPL_S kCertRespTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMP_CERTRESP_S, certReqId), 0, nullptr},
    {&CMP_PKISTATUS_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_CERTRESP_S, status), 0, nullptr},
    {&CMP_KEYPAIR_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMP_CERTRESP_S, certifiedKeyPair), 0, nullptr},
    {&stAsnItemOct, 0, ASN_UNTAGGED, ASN_OPTIONAL, offsetof(CMP_CERTRESP_S, rspInfo), 0, nullptr},
};
const ASN_TEMPL_S kCertRepTempl[] = {
    {&SeqOf_X509_CERT_S_item, 1, ASN_EXPLICIT, kOpt, offsetof(CMP_CERTRESPMSG_S, caPubs), 0, nullptr},
    {&SeqOf_CMP_CERTRESP_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_CERTRESPMSG_S, response), 0, nullptr},
};
const ASN_TEMPL_S kKeyRecTempl[] = {
    {&CMP_PKISTATUS_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_KEYRECOVERYRESP_S, status), 0, nullptr},
    {&X509_CERT_S_item, 0, ASN_EXPLICIT, kOpt, offsetof(CMP_KEYRECOVERYRESP_S, newSigCert), 0, nullptr},
    {&SeqOf_X509_CERT_S_item, 1, ASN_EXPLICIT, kOpt, offsetof(CMP_KEYRECOVERYRESP_S, caCerts), 0, nullptr},
    {&SeqOf_CMP_KEYPAIR_S_item, 2, ASN_EXPLICIT, kOpt, offsetof(CMP_KEYRECOVERYRESP_S, keyPairHist), 0, nullptr},
};
const ASN_TEMPL_S kRevDetailsTempl[] = {
    {&CRMF_CERT_TEMPLATE_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_REVDETAILS_S, certDetails), 0, nullptr},
    {&stAsnItemBits, 0, ASN_UNTAGGED, kInlineOpt, offsetof(CMP_REVDETAILS_S, revocationReason), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_UNTAGGED, ASN_OPTIONAL, offsetof(CMP_REVDETAILS_S, badSinceDate), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMP_REVDETAILS_S, crlEntryDetails), 0, nullptr},
};
const ASN_TEMPL_S kRevRepTempl[] = {
    {&SeqOf_CMP_PKISTATUS_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_REVOKERESP_S, status), 0, nullptr},
    {&SeqOf_CRMF_CERT_ID_S_item, 0, ASN_EXPLICIT, kOpt, offsetof(CMP_REVOKERESP_S, revCerts), 0, nullptr},
    {&SeqOf_X509_CRL_S_item, 1, ASN_EXPLICIT, kOpt, offsetof(CMP_REVOKERESP_S, crls), 0, nullptr},
};
const ASN_TEMPL_S kKeyUpdateTempl[] = {
    {&X509_CERT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_CAKEYUPDATEANN_S, oldWithNew), 0, nullptr},
    {&X509_CERT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_CAKEYUPDATEANN_S, newWithOld), 0, nullptr},
    {&X509_CERT_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_CAKEYUPDATEANN_S, newWithNew), 0, nullptr},
};
const ASN_TEMPL_S kRevAnnTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMP_REVOKEANN_S, status), 0, nullptr},
    {&CRMF_CERT_ID_S_item, 0, ASN_UNTAGGED, ASN_POINTER, offsetof(CMP_REVOKEANN_S, certId), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_UNTAGGED, 0, offsetof(CMP_REVOKEANN_S, willBeRevokedAt), 0, nullptr},
    {&stAsnItemGenTime, 0, ASN_UNTAGGED, 0, offsetof(CMP_REVOKEANN_S, badSinceDate), 0, nullptr},
    {&SeqOf_SEC_EXTN_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMP_REVOKEANN_S, crlDetails), 0, nullptr},
};
const ASN_TEMPL_S kCertConfTempl[] = {
    {&stAsnItemOct, 0, ASN_UNTAGGED, 0, offsetof(CMPV2_CERT_CONF_S, certHash), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMPV2_CERT_CONF_S, certReqId), 0, nullptr},
    {&CMP_PKISTATUS_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMPV2_CERT_CONF_S, statusInfo), 0, nullptr},
};
const ASN_TEMPL_S kPollReqTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMPV2_POLL_REQ_S, certReqId), 0, nullptr},
};
const ASN_TEMPL_S kPollRepTempl[] = {
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMPV2_POLL_REP_S, certReqId), 0, nullptr},
    {&stAsnItemInt, 0, ASN_UNTAGGED, 0, offsetof(CMPV2_POLL_REP_S, checkAfter), 0, nullptr},
    {&SeqOf_SEC_AsnOcts_S_item, 0, ASN_UNTAGGED, kOpt, offsetof(CMPV2_POLL_REP_S, reason), 0, nullptr},
};

}  // namespace

extern "C" {

#define SEQ(name, templ, type) \
    const ASN_ITEM_S name = {templ, &g_stAsnFuncSeq, 0, 0x20, 16, static_cast<uint8_t>(std::size(templ)), sizeof(type)}
#define SEQ_OF(name, element) const ASN_ITEM_S name = {&(element), &g_stAsnFuncSeqOf, 0, 0x20, 16, 1, sizeof(SEC_List_S)}
#define CHOICE(name, templ, type) \
    const ASN_ITEM_S name = {templ, &g_stAsnFuncChoice, 0, 0x20, 0, static_cast<uint8_t>(std::size(templ)), sizeof(type)}

SEQ(CMP_PKIMSG_S_item, kMsgTempl, CMP_PKIMSG_S);
SEQ(CMP_PKIHDR_S_item, kHeaderTempl, CMP_PKIHDR_S);
CHOICE(CMP_PKIBODY_S_item, kBodyTempl, CMP_PKIBODY_S);
SEQ(CMP_INFOTYPEVAL_S_item, kInfoTempl, CMP_INFOTYPEVAL_S);
SEQ_OF(SeqOf_CMP_INFOTYPEVAL_S_item, kInfoElement);
SEQ_OF(SeqOf_SEC_AsnOcts_S_item, kUtf8Element);
SEQ(CMP_DHBMPARAM_S_item, kDhbmTempl, CMP_DHBMPARAM_S);
SEQ(CMP_CHALLENGE_S_item, kChallengeTempl, CMP_CHALLENGE_S);
SEQ_OF(SeqOf_CMP_CHALLENGE_S_item, kChallengeElement);
SEQ(CMP_RAND_S_item, kRandTempl, CMP_RAND_S);
SEQ(CMP_PKISTATUS_S_item, kStatusTempl, CMP_PKISTATUS_S);
SEQ_OF(SeqOf_CMP_PKISTATUS_S_item, kStatusElement);
SEQ(CMP_ERRMSG_S_item, kErrTempl, CMP_ERRMSG_S);
CHOICE(CMP_CERTTYPE_S_item, kCertTypeTempl, CMP_CERTTYPE_S);
SEQ(CMP_KEYPAIR_S_item, kKeyPairTempl, CMP_KEYPAIR_S);
SEQ_OF(SeqOf_CMP_KEYPAIR_S_item, kKeyPairElement);
SEQ(CMP_CERTRESP_S_item, kCertRespTempl, CMP_CERTRESP_S);
SEQ_OF(SeqOf_CMP_CERTRESP_S_item, kCertRespElement);
SEQ(CMP_CERTRESPMSG_S_item, kCertRepTempl, CMP_CERTRESPMSG_S);
SEQ(CMP_KEYRECOVERYRESP_S_item, kKeyRecTempl, CMP_KEYRECOVERYRESP_S);
SEQ(CMP_REVDETAILS_S_item, kRevDetailsTempl, CMP_REVDETAILS_S);
SEQ_OF(SeqOf_CMP_REVDETAILS_S_item, kRevDetailsElement);
SEQ(CMP_REVOKERESP_S_item, kRevRepTempl, CMP_REVOKERESP_S);
SEQ_OF(SeqOf_CRMF_CERT_ID_S_item, kCertIdElement);
SEQ_OF(SeqOf_CRMF_CERT_TEMPLATE_S_item, kTemplateElement);
SEQ(CMP_CAKEYUPDATEANN_S_item, kKeyUpdateTempl, CMP_CAKEYUPDATEANN_S);
SEQ(CMP_REVOKEANN_S_item, kRevAnnTempl, CMP_REVOKEANN_S);
SEQ_OF(SeqOf_SEC_ALG_IDENTIFIER_S_item, kAlgElement);
SEQ(CMPV2_CERT_CONF_S_item, kCertConfTempl, CMPV2_CERT_CONF_S);
SEQ_OF(SeqOf_CMP_CERT_CONF_MSG_S_item, kCertConfElement);
SEQ(CMPV2_POLL_REQ_S_item, kPollReqTempl, CMPV2_POLL_REQ_S);
SEQ_OF(SeqOf_CMPV2_POLL_REQ_MSG_S_item, kPollReqElement);
SEQ(CMPV2_POLL_REP_S_item, kPollRepTempl, CMPV2_POLL_REP_S);
SEQ_OF(SeqOf_CMPV2_POLL_REP_MSG_S_item, kPollRepElement);

}  // extern "C"

static_assert(offsetof(CMP_PKIBODY_S, value) == offsetof(CMP_CERTTYPE_S, value), "CHOICE layout");
