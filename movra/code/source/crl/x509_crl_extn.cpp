// Values of the CRL and entry extensions (decoded through the extension layer by their OID), the issuing
// distribution point with its builders and questions, and the OCSP CRL identifier.
#include <cstddef>
#include <cstring>

#include "sec_cid.h"
#include "sec_crl.h"
#include "sec_error.h"
#include "sec_pki_error.h"
#include "tamsec_osal.h"

namespace {

// Reported by x509CRL_getExtnFromList when a non-empty list holds no extension of the wanted OID.
constexpr uint32_t kErrInvalidData = 0x7301000FU;

void report(uint32_t code) {
    SEC_reportError(__FILE__, __LINE__, code, 0, 0);
}

// The rows give the fields in encoded order under context tags 0 to 5. ASN_POINTER marks a field
// held by pointer; onlySomeReasons lacks it because its bit string sits inside the record.
// X509_IDP_S_item repeats the number of rows, so a row added here changes the 6 there too.
const ASN_TEMPL_S kIdpTempl[] = {
    {&X509_DPN_S_item, 0, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(X509_IDP_S, distributionPoint), 0,
     nullptr},
    {&stAsnItemBool, 1, ASN_IMPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(X509_IDP_S, onlyContainsUserCerts), 0,
     &g_cAsnBoolDefltFalse},
    {&stAsnItemBool, 2, ASN_IMPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(X509_IDP_S, onlyContainsCACerts), 0,
     &g_cAsnBoolDefltFalse},
    {&stAsnItemBits, 3, ASN_IMPLICIT, ASN_OPTIONAL, offsetof(X509_IDP_S, onlySomeReasons), 0, nullptr},
    {&stAsnItemBool, 4, ASN_IMPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(X509_IDP_S, indirectCRL), 0,
     &g_cAsnBoolDefltFalse},
    {&stAsnItemBool, 5, ASN_IMPLICIT, ASN_POINTER | ASN_DEFAULT, offsetof(X509_IDP_S, onlyContainsAttributeCerts), 0,
     &g_cAsnBoolDefltFalse},
};
const ASN_TEMPL_S kCrlIdTempl[] = {
    {&stAsnItemIA5Str, 0, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CRL_CID_S, crlUrl), 0, nullptr},
    {&stAsnItemInt, 1, ASN_EXPLICIT, ASN_POINTER | ASN_OPTIONAL, offsetof(CRL_CID_S, crlNum), 0, nullptr},
    {&stAsnItemGenTime, 2, ASN_EXPLICIT, ASN_OPTIONAL, offsetof(CRL_CID_S, crlTime), 0, nullptr},
};

// The decoded value of the list's extension of the CID, or null (reported as the readers do).
void* valueOf(SEC_List_S* extensions, uint32_t cid) {
    // The extension found still belongs to the list, while the extracted value is the caller's to
    // free. A null answer covers both an absent extension and one that does not decode.
    SEC_EXTN_S* extension = x509CRL_getExtnFromList(extensions, cid);
    return extension == nullptr ? nullptr : X509Extn_extractContent(extension);
}

// A null flag counts as false, in line with the templates' default, and any non-zero value becomes
// 1.
int32_t flagOf(const SEC_AsnBool* flag) {
    return flag != nullptr && *flag != 0 ? 1 : 0;
}

SEC_AsnBool* newFlag(uint32_t value) {
    auto* flag = static_cast<SEC_AsnBool*>(ASN_Malloc(sizeof(SEC_AsnBool)));
    if (flag != nullptr) {
        *flag = static_cast<SEC_AsnBool>(value);
    }
    return flag;
}

}  // namespace

extern "C" {

const ASN_ITEM_S X509_IDP_S_item = {kIdpTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 6, sizeof(X509_IDP_S)};
const ASN_ITEM_S CRL_CID_S_item = {kCrlIdTempl, &g_stAsnFuncSeq, 0, 0x20, 16, 3, sizeof(CRL_CID_S)};

// Returns the first match, still owned by the list. The walk uses the position kept in the list
// itself, so a caller in the middle of its own SEC_LIST_first/SEC_LIST_next walk over the same
// list loses its place.
SEC_EXTN_S* x509CRL_getExtnFromList(SEC_List_S* extensions, uint32_t cid) {
    const SEC_AsnOid_S* oid = SEC_getOID(static_cast<SEC_CID>(cid));
    if (oid == nullptr || oid->uiLength == 0) {
        report(SEC_ERR_INVALID_CID);
        return nullptr;
    }
    // A null or empty list is an ordinary case and goes unreported, unlike an unknown CID above or
    // a missing extension below.
    if (extensions == nullptr || extensions->count == 0) {
        return nullptr;
    }
    for (auto* e = static_cast<SEC_EXTN_S*>(SEC_LIST_first(extensions)); e != nullptr;
         e = static_cast<SEC_EXTN_S*>(SEC_LIST_next(extensions))) {
        // The cast relies on extnID having the layout of SEC_AsnOid_S.
        if (SEC_compareOid(reinterpret_cast<const SEC_AsnOid_S*>(&e->extnID), oid) == 1) {
            return e;
        }
    }
    report(kErrInvalidData);
    return nullptr;
}

// The cast here and in the next readers is unchecked: it holds as long as the extension layer
// decodes this CID to the type named.
SEC_BIGINT_S* X509CRLExtn_extractCRLNumber(SEC_List_S* extensions) {
    return static_cast<SEC_BIGINT_S*>(valueOf(extensions, CID_CE_CRLNUMBER));
}

SEC_BIGINT_S* X509CRLExtn_extractDeltaCRLIndicator(SEC_List_S* extensions) {
    return static_cast<SEC_BIGINT_S*>(valueOf(extensions, CID_CE_DELTACRLINDICATOR));
}

X509_IDP_S* X509CRLExtn_extractIDP(SEC_List_S* extensions) {
    return static_cast<X509_IDP_S*>(valueOf(extensions, CID_CE_ISSUINGDISTRIBUTIONPOINT));
}

SEC_List_S* X509CRLExtn_extractFreshestCRLIndicator(SEC_List_S* extensions) {
    return static_cast<SEC_List_S*>(valueOf(extensions, CID_CE_FRESHESTCRL));
}

SEC_List_S* X509CRLExtn_extractCertIssuer(SEC_List_S* extensions) {
    return static_cast<SEC_List_S*>(valueOf(extensions, CID_CE_CERTIFICATEISSUER));
}

// The decoded time is an intermediate that is freed once converted; the caller owns the date
// returned.
SEC_DATETIME_S* X509CRLExtn_extractInvalidityDate(SEC_List_S* extensions) {
    auto* time = static_cast<SEC_AsnOcts_S*>(valueOf(extensions, CID_CE_INVALIDITYDATE));
    if (time == nullptr) {
        return nullptr;
    }
    SEC_DATETIME_S* date = SEC_GenTimeToDateTime(time);
    SEC_freeAsnOcts(time);
    return date;
}

// Gives -1 when the extension is absent or does not decode. The value is copied out before its
// memory is released.
int32_t X509CRLExtn_getRevReason(SEC_List_S* extensions) {
    auto* reason = static_cast<SEC_AsnInt*>(valueOf(extensions, CID_CE_CRLREASONS));
    if (reason == nullptr) {
        return -1;
    }
    const int32_t value = *reason;
    tamsec_free(reason);
    return value;
}

// Looks the extension up itself instead of through valueOf, because the two failures differ here:
// -1 means no such extension, 0 means one that did not decode.
int32_t X509CRLExtn_getHIC(SEC_List_S* extensions) {
    SEC_EXTN_S* extension = x509CRL_getExtnFromList(extensions, CID_CE_HOLDINSTRUCTIONCODE);
    if (extension == nullptr) {
        return -1;
    }
    auto* oid = static_cast<SEC_AsnOid_S*>(X509Extn_extractContent(extension));
    if (oid == nullptr) {
        return 0;
    }
    const int32_t cid = static_cast<int32_t>(SEC_getCID(oid));
    SEC_freeAsnOid(oid);
    return cid;
}

// Presence alone is not enough: the base number must also decode, otherwise the answer is 0. The
// first lookup settles the ordinary list without a decode.
int32_t X509CRLExtn_isDelta(X509_CRL_S* crl) {
    SEC_List_S* extensions = X509CRL_getExtns(crl);
    if (X509_getExtnFromList(extensions, CID_CE_DELTACRLINDICATOR) == nullptr) {
        return 0;
    }
    SEC_BIGINT_S* base = X509CRLExtn_extractDeltaCRLIndicator(extensions);
    tamsec_free(base);
    return base != nullptr ? 1 : 0;
}

int32_t X509CRLExtn_isCritical(const SEC_EXTN_S* extension) {
    return extension == nullptr ? 0 : flagOf(extension->critical);
}

// Reads the onlyContainsUserCerts flag, so 0 does not mean that user certificates are left out. A
// null record also gives 0, as in the three questions below.
int32_t X509CRLExtn_isContainingUserCerts(const X509_IDP_S* idp) {
    return idp == nullptr ? 0 : flagOf(idp->onlyContainsUserCerts);
}

int32_t X509CRLExtn_isContainingCACerts(const X509_IDP_S* idp) {
    return idp == nullptr ? 0 : flagOf(idp->onlyContainsCACerts);
}

int32_t X509CRLExtn_isContainingAttrCerts(const X509_IDP_S* idp) {
    return idp == nullptr ? 0 : flagOf(idp->onlyContainsAttributeCerts);
}

int32_t X509CRLExtn_isIndirectCRL(const X509_IDP_S* idp) {
    return idp == nullptr ? 0 : flagOf(idp->indirectCRL);
}

// The name still belongs to idp and dies when X509CRLExtn_setDPToIDP replaces it or the record is
// freed.
X509_DPN_S* X509CRLExtn_getDPN(const X509_IDP_S* idp) {
    return idp == nullptr ? nullptr : idp->distributionPoint;
}

// The first data byte fills the low 8 bits and the second the next 8: bytes 0x02 0x80 give 2 + 256
// * 128 = 32770. No bit string gives -1, and an empty one 0.
int32_t X509CRLExtn_getReasonsFromIDP(const X509_IDP_S* idp) {
    if (idp == nullptr || idp->onlySomeReasons.pucData == nullptr) {
        return -1;
    }
    // The content byte count of the last decode less one is kept beside the bits: the data bytes read.
    const uint32_t bytes = idp->onlySomeReasons.uiDecodedLen;
    const uint8_t* data = idp->onlySomeReasons.pucData;
    if (bytes == 0) {
        return 0;
    }
    if (bytes == 1) {
        return data[0];
    }
    return data[0] + 256 * data[1];
}

// The flags must be 0 or 1; anything larger is refused before memory is taken.
X509_IDP_S* X509CRLExtn_createIDP(uint32_t onlyUserCerts, uint32_t onlyCACerts, uint32_t indirect,
                                  uint32_t onlyAttrCerts) {
    if (onlyUserCerts > 1 || onlyCACerts > 1 || indirect > 1 || onlyAttrCerts > 1) {
        return nullptr;
    }
    // distributionPoint and onlySomeReasons are not set here, and X509CRLExtn_freeIDP reads the
    // former, so the build depends on ASN_Malloc handing out zeroed memory.
    auto* idp = static_cast<X509_IDP_S*>(ASN_Malloc(sizeof(X509_IDP_S)));
    if (idp == nullptr) {
        return nullptr;
    }
    idp->onlyContainsUserCerts = newFlag(onlyUserCerts);
    idp->onlyContainsCACerts = newFlag(onlyCACerts);
    idp->indirectCRL = newFlag(indirect);
    idp->onlyContainsAttributeCerts = newFlag(onlyAttrCerts);
    // One check after all four allocations suffices, since X509CRLExtn_freeIDP takes back
    // whichever flags were made.
    if (idp->onlyContainsUserCerts == nullptr || idp->onlyContainsCACerts == nullptr || idp->indirectCRL == nullptr ||
        idp->onlyContainsAttributeCerts == nullptr) {
        X509CRLExtn_freeIDP(idp);
        return nullptr;
    }
    return idp;
}

uint32_t X509CRLExtn_setDPToIDP(X509_DPN_S* name, X509_IDP_S* idp) {
    if (name == nullptr || idp == nullptr || name->value == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    // Copying before the old name is freed leaves idp unchanged on failure, and lets name be the
    // one idp already holds.
    X509_DPN_S* copy = SEC_dupDistributionPointName(name);
    if (copy == nullptr) {
        sec_pki_movra_error_push();
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    X509Extn_freeDistPointName(idp->distributionPoint);
    idp->distributionPoint = copy;
    return 0;
}

uint32_t X509CRLExtn_setReasonsToIDP(uint32_t reasons, X509_IDP_S* idp) {
    // Just the top nine bits may be set: 0x60800000 passes and is stored as 0x60 0x80 0x00 0x00,
    // while 0x00400000 is refused.
    if (idp == nullptr || (reasons & 0x007FFFFFU) != 0) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    auto* data = static_cast<uint8_t*>(ASN_Malloc(5));
    if (data == nullptr) {
        return SEC_ERR_MEMORY_ALLOCATION_FAILED;
    }
    data[0] = static_cast<uint8_t>(reasons >> 24);
    data[1] = static_cast<uint8_t>(reasons >> 16);
    data[2] = static_cast<uint8_t>(reasons >> 8);
    data[3] = static_cast<uint8_t>(reasons);
    // The old bits go once the new buffer exists, so a failed allocation leaves them in place.
    tamsec_free(idp->onlySomeReasons.pucData);
    idp->onlySomeReasons.pucData = data;
    idp->onlySomeReasons.uiBitCount = 32;
    return 0;
}

void X509CRLExtn_freeIDP(X509_IDP_S* idp) {
    if (idp == nullptr) {
        return;
    }
    if (idp->distributionPoint != nullptr) {
        // The issuer name is released by hand ahead of the template walk, then nulled so that
        // nothing later reaches freed memory.
        X509_freeName(idp->distributionPoint->fullIssuerName);
        idp->distributionPoint->fullIssuerName = nullptr;
    }
    AllFree(idp, &X509_IDP_S_item, 0);
    tamsec_free(idp);
}

void FreeCRLID(CRL_CID_S* value) {
    if (value != nullptr) {
        AllFree(value, &CRL_CID_S_item, 0);
        tamsec_free(value);
    }
}

}  // extern "C"
