// The issuing-distribution-point and OCSP CRL-identifier values seen from the general-name layer: encoding,
// copies and the byte-wise comparison.
#include "sec_crl.h"
#include "sec_idp.h"
#include "x509_extn_internal.h"

extern "C" {

uint8_t* X509_encodeIDP(X509_IDP_S* idp, uint32_t* length) { return AllEncode(idp, length, &X509_IDP_S_item, 0); }

X509_IDP_S* X509_dupIssuingDistPoint(X509_IDP_S* idp) {
    return static_cast<X509_IDP_S*>(AllDup(idp, &X509_IDP_S_item, 0));
}

int32_t X509_compareIdp(X509_IDP_S* a, X509_IDP_S* b) { return movra_x509::compareEncodings(a, b, &X509_IDP_S_item); }

CRL_CID_S* SEC_dupCRLID(CRL_CID_S* crlId) { return static_cast<CRL_CID_S*>(AllDup(crlId, &CRL_CID_S_item, 0)); }

}  // extern "C"
