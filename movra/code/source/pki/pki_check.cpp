// Issuance, key identifier and distribution point tests shared by the trust store, chain building and CRL
// selection. Results are the small integers of the interface; memory failures of the object layer are read off the
// PKI error ring.
#include <atomic>
#include <cstring>

#include "pki_internal.h"
#include "sec_cid.h"
#include "sec_extn.h"
#include "sec_idp.h"
#include "sec_name.h"
#include "sec_pki_check.h"
#include "sec_x509.h"
#include "sec_x509_extn.h"
#include "tamsec_osal.h"

namespace {

// Both words are atomic and shared by the whole process, so setters and tests may run on different
// threads without a lock. This one starts at 0x1: the mandatory bit is on and the purpose bit off
// until a setter changes them.
std::atomic<uint32_t> g_ulPKIKeyUsageCheckFlag{0x1};
// Starts at 0, so SEC_PKI_check_KeyUsage lets version 1 certificates through until
// SEC_PKI_EnableKeyUsageCheckForV1Cert turns the check on.
std::atomic<uint32_t> g_ulPKIKeyUsageCheckforV1Cert{0};

// The first two bits live in g_ulPKIKeyUsageCheckFlag and kV1Bit lives in the other word.
// keyUsageCheckOn picks the word from the bit, so a setter and that choice must agree on where a
// bit is kept.
constexpr uint32_t kMandatoryBit = 0x1;
constexpr uint32_t kPurposeBit = 0x2;
constexpr uint32_t kV1Bit = 0x4;
// KeyUsage numbers its bits from the top of the first octet, so keyCertSign, bit 5, is 0x80 >> 5 =
// 0x04.
constexpr uint32_t kKeyCertSign = 0x04;

// Each change is one atomic read-modify-write, so two setters working on different bits of the
// same word cannot lose each other's update. From 0x1, turning on 0x2 gives 0x3, and turning off
// 0x1 then leaves 0x2.
void setBit(std::atomic<uint32_t>& word, uint32_t bit, int32_t on) {
    if (on != 0) {
        word.fetch_or(bit);
    } else {
        word.fetch_and(~bit);
    }
}

// A null, empty or data-less octet string counts as no identifier, which lets callers skip a
// comparison instead of reporting a mismatch.
bool hasData(const SEC_AsnOcts_S* octets) {
    return octets != nullptr && octets->uiLength != 0 && octets->pucData != nullptr;
}

// The first directory name of a GeneralNames list, or null; *broken when a list element is missing.
SEC_NAME_S* firstDirectoryName(SEC_List_S* names, bool* broken = nullptr) {
    for (SEC_ListNode_S* node = names != nullptr ? names->first : nullptr; node != nullptr; node = node->next) {
        auto* name = static_cast<SEC_GEN_NAME_S*>(node->data);
        if (name == nullptr) {
            // With broken given, a hole in the list ends the search; without it, the hole is
            // skipped. A directory name found before the hole is returned either way. The flag is
            // only ever raised here, so the caller must start it at false.
            if (broken != nullptr) {
                *broken = true;
                return nullptr;
            }
            continue;
        }
        if (name->choiceId == SEC_GEN_NAME_DIRECTORY && name->value != nullptr) {
            return static_cast<SEC_NAME_S*>(name->value);
        }
    }
    return nullptr;
}

// A list without a directory name contradicts nothing and gives 0. The name is held against the
// issuer field of the issuer's certificate, not its subject, because authorityCertIssuer and the
// serial number together identify that certificate.
int32_t fitsIssuerNames(SEC_List_S* names, X509_CERT_S* issuer) {
    SEC_NAME_S* directory = firstDirectoryName(names);
    if (directory == nullptr) {
        return 0;
    }
    return movra_pki::compareNames(directory, X509_getIssuerName(issuer)) == 0 ? 0 : 31;
}

}  // namespace

namespace movra_pki {

// Gives 0 for equal, 1 for different and -2 for a memory failure. Callers that pass failures on
// must test for -2 before they read a non-zero answer as a plain difference.
int32_t compareNames(const SEC_NAME_S* a, const SEC_NAME_S* b) {
    uint32_t result = X509_compareName(a, b);
    if (result == 0) {
        return 0;
    }
    // The plain "different" answers leave the ring alone, so a reason pushed earlier by the caller survives; any
    // other answer is read off the ring to tell a memory failure apart.
    if (result == 0x7301003EU || result == 0x73010021U) {
        return 1;
    }
    return popMemoryFailure() ? -2 : 1;
}

bool keyUsageCheckOn(uint32_t bit) {
    return ((bit == kV1Bit ? g_ulPKIKeyUsageCheckforV1Cert : g_ulPKIKeyUsageCheckFlag).load() & bit) != 0;
}

}  // namespace movra_pki

extern "C" {

void SEC_PKI_setCAKeyUsageMandatoryCheck(int32_t on) { setBit(g_ulPKIKeyUsageCheckFlag, kMandatoryBit, on); }

void SEC_PKI_setKeyUsageCheck(int32_t on) { setBit(g_ulPKIKeyUsageCheckFlag, kPurposeBit, on); }

void SEC_PKI_EnableKeyUsageCheckForV1Cert(int32_t on) { setBit(g_ulPKIKeyUsageCheckforV1Cert, kV1Bit, on); }

// The name comparison comes first and settles most non-matching pairs without touching extensions.
// Only then are both certificates' extensions cached and the key identifiers compared. The answer
// is 0 for issued, -1 for not issued or bad arguments, and -2 for a failure.
int32_t SEC_PKI_X509_checkIssued(SEC_PKI_X509_CERT_EXTND_S* subject, SEC_PKI_X509_CERT_EXTND_S* issuer) {
    if (subject == nullptr || issuer == nullptr || subject->pstCert == nullptr || issuer->pstCert == nullptr) {
        return -1;
    }
    int32_t names = movra_pki::compareNames(X509_getIssuerName(subject->pstCert), X509_getSubjectName(issuer->pstCert));
    if (names != 0) {
        return names == -2 ? -2 : -1;
    }
    // This must precede SEC_PKI_checkKeyids, which reads the pstAkid and pstSkid fields and does
    // not parse the certificates itself.
    if (SEC_PKI_x509_cacheExtns(subject) != 0 || SEC_PKI_x509_cacheExtns(issuer) != 0) {
        return -2;
    }
    return SEC_PKI_checkKeyids(subject, issuer, nullptr);
}

// Each part of the subject's authority key identifier is tested only when it is there, and the
// first contradiction gives -1. A result of 0 therefore means that nothing spoke against the
// issuer, not that something matched.
int32_t SEC_PKI_checkKeyids(SEC_PKI_X509_CERT_EXTND_S* subject, SEC_PKI_X509_CERT_EXTND_S* issuer,
                            int32_t* indicator) {
    if (subject == nullptr || issuer == nullptr || issuer->pstCert == nullptr) {
        return -1;
    }
    const X509_AKID_S* akid = subject->pstAkid;
    if (akid == nullptr) {
        return 0;
    }
    bool matched = false;
    // Both sides must carry a key identifier; an issuer without one passes this step and is judged
    // by the serial number and issuer name alone.
    if (hasData(&akid->keyIdentifier) && hasData(issuer->pstSkid)) {
        if (AsnOctsEquiv(&akid->keyIdentifier, issuer->pstSkid) != 1) {
            return -1;
        }
        matched = true;
    }
    if (akid->authorityCertSerialNumber != nullptr) {
        if (X509_compareSN(akid->authorityCertSerialNumber, X509_getSN(issuer->pstCert)) != 0) {
            return -1;
        }
        matched = true;
    }
    if (akid->authorityCertIssuer != nullptr) {
        matched = false;
        bool broken = false;
        SEC_NAME_S* directory = firstDirectoryName(akid->authorityCertIssuer, &broken);
        if (broken) {
            return -1;
        }
        // General names of other kinds cannot be compared with the certificate's issuer, so a list
        // without a directory name passes.
        if (directory != nullptr) {
            int32_t names = movra_pki::compareNames(directory, X509_getIssuerName(issuer->pstCert));
            if (names != 0) {
                return names == -2 ? -2 : -1;
            }
        }
        matched = true;
    }
    // With an indicator, a match is told by *indicator = 1 together with a return of -1, so such a
    // caller must look at the indicator before the result. SEC_PKI_X509_checkIssued passes null
    // and gets 0 for a match.
    if (indicator != nullptr && matched) {
        *indicator = 1;
        return -1;
    }
    return 0;
}

// Works from uiExFlags and uiKeyUsage alone, so the issuer's extensions must have been cached
// before the call.
int32_t SEC_PKI_check_KeyUsage(SEC_PKI_X509_CERT_EXTND_S* issuer) {
    if (issuer == nullptr) {
        return -1;
    }
    // Version 1 certificates have no extensions and so cannot state a key usage. Unless the V1 bit
    // is on they pass here; with it on they fall under the rule for an absent key usage below.
    if (!movra_pki::keyUsageCheckOn(kV1Bit) && (issuer->uiExFlags & SEC_PKI_EXFLAG_V1) != 0) {
        return 0;
    }
    // An absent key usage is an error only while the mandatory bit is on, which is the starting
    // state.
    if ((issuer->uiExFlags & SEC_PKI_EXFLAG_KUSAGE) == 0) {
        return movra_pki::keyUsageCheckOn(kMandatoryBit) ? SEC_PKI_V_ERR_KEYUSAGE_NO_CERTSIGN : 0;
    }
    return (issuer->uiKeyUsage & kKeyCertSign) != 0 ? 0 : SEC_PKI_V_ERR_KEYUSAGE_NO_CERTSIGN;
}

int32_t SEC_PKI_X509_checkIssued_withkeyUsage(SEC_PKI_X509_CERT_EXTND_S* subject, SEC_PKI_X509_CERT_EXTND_S* issuer) {
    if (subject == nullptr || issuer == nullptr) {
        return -1;
    }
    // Runs before the key usage test because it caches the issuer's extensions on its way to 0. A
    // -2 is kept apart so that a memory failure is not taken for a wrong issuer.
    int32_t issued = SEC_PKI_X509_checkIssued(subject, issuer);
    if (issued != 0) {
        return issued == -2 ? -2 : -1;
    }
    return SEC_PKI_check_KeyUsage(issuer) == 0 ? 0 : -1;
}

// Applies the same identifier, serial and issuer tests as SEC_PKI_checkKeyids, but names the part
// that failed by a verification error code. The issuer's key identifier is handed in, and serial
// and issuer name are compared only when checkIssuerSerial is set.
int32_t SEC_PKI_X509_check_akid(X509_CERT_S* issuer, const SEC_AsnOcts_S* issuerSkid, X509_AKID_S* akid,
                                int32_t checkIssuerSerial) {
    if (akid == nullptr) {
        return 0;
    }
    if (hasData(&akid->keyIdentifier) && hasData(issuerSkid) && AsnOctsEquiv(&akid->keyIdentifier, issuerSkid) != 1) {
        return SEC_PKI_V_ERR_AKID_SKID_MISMATCH;
    }
    if (checkIssuerSerial != 0 && issuer != nullptr) {
        if (akid->authorityCertSerialNumber != nullptr &&
            X509_compareSN(akid->authorityCertSerialNumber, X509_getSN(issuer)) != 0) {
            return SEC_PKI_V_ERR_AKID_ISSUER_SERIAL_MISMATCH;
        }
        if (akid->authorityCertIssuer != nullptr) {
            return fitsIssuerNames(akid->authorityCertIssuer, issuer);
        }
    }
    return 0;
}

// Turns the comparison's 0 for equal into 1. Two absent identifiers count as equal, while one
// absent and one present differ.
int32_t SEC_PKI_compareAkid(X509_AKID_S* a, X509_AKID_S* b) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 1 : 0;
    }
    return X509_compareAkid(a, b) == 0 ? 1 : 0;
}

// Follows SEC_PKI_compareAkid: 1 for equal, with two absent values equal to each other.
int32_t SEC_PKI_compareIdp(X509_IDP_S* a, X509_IDP_S* b) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 1 : 0;
    }
    return X509_compareIdp(a, b) == 0 ? 1 : 0;
}

int32_t SEC_PKI_crlIdpCheckCrlIssuer(const X509_DP_S* point, const X509_CRL_S* crl, uint32_t score) {
    if (point == nullptr || crl == nullptr) {
        return 0;
    }
    // A point without cRLIssuer expects the CRL from the certificate's own issuer. That comparison
    // is not repeated here: score must already hold the issuer name bit.
    if (point->cRLIssuer == nullptr) {
        return (score & SEC_PKI_CRL_SCORE_ISSUER_NAME) != 0 ? 1 : 0;
    }
    const SEC_NAME_S* crlIssuer = X509CRL_getIssuer(crl);
    for (SEC_ListNode_S* node = point->cRLIssuer->first; node != nullptr; node = node->next) {
        auto* name = static_cast<SEC_GEN_NAME_S*>(node->data);
        if (name != nullptr && name->choiceId == SEC_GEN_NAME_DIRECTORY &&
            movra_pki::compareNames(static_cast<SEC_NAME_S*>(name->value), crlIssuer) == 0) {
            return 1;
        }
    }
    return 0;
}

}  // extern "C"

namespace {

// 1 when full equals a directory name of names, 0 when none does, -2 memory failure.
int32_t fullNameAmong(const SEC_NAME_S* full, SEC_List_S* names) {
    for (SEC_ListNode_S* node = names != nullptr ? names->first : nullptr; node != nullptr; node = node->next) {
        auto* name = static_cast<SEC_GEN_NAME_S*>(node->data);
        if (name == nullptr || name->choiceId != SEC_GEN_NAME_DIRECTORY) {
            continue;
        }
        // Only a plain difference moves on to the next name. Equality and failure both end the
        // search, with compareNames' 0 turned into 1.
        int32_t equal = movra_pki::compareNames(full, static_cast<SEC_NAME_S*>(name->value));
        if (equal != 1) {
            return equal == 0 ? 1 : -2;
        }
    }
    return 0;
}

// Frees the attributes first and then the list header, for a relative name that no full name owns
// yet.
void freeRdn(SEC_List_S* rdn) {
    if (rdn != nullptr) {
        SEC_LIST_deleteAll(rdn, [](void* attribute) {
            X509_freeAttrTypeAndValue(static_cast<SEC_ATTR_TYPE_AND_VALUE_S*>(attribute));
        });
        tamsec_free(rdn);
    }
}

}  // namespace

extern "C" {

// Gives 1 when the two names share a name, 0 when they do not and -2 on a memory failure. Relative
// names are compared through fullIssuerName, so SEC_PKI_setDpname must have run on them; one that
// was not expanded matches nothing.
int32_t SEC_PKI_IdpCheckDp(X509_DPN_S* a, X509_DPN_S* b) {
    // A missing name on either side sets no restriction, so it counts as a match.
    if (a == nullptr || b == nullptr) {
        return 1;
    }
    if (a->choiceId == X509_DPN_RELATIVE_NAME) {
        if (a->fullIssuerName == nullptr) {
            return 0;
        }
        if (b->choiceId == X509_DPN_RELATIVE_NAME) {
            if (b->fullIssuerName == nullptr) {
                return 0;
            }
            int32_t equal = movra_pki::compareNames(a->fullIssuerName, b->fullIssuerName);
            return equal == 0 ? 1 : (equal == -2 ? -2 : 0);
        }
        // The choice must be known before value is walked: it lists general names in the full
        // form, but the attributes of one relative name in the other.
        return fullNameAmong(a->fullIssuerName, b->value);
    }
    if (b->choiceId == X509_DPN_RELATIVE_NAME) {
        return b->fullIssuerName == nullptr ? 0 : fullNameAmong(b->fullIssuerName, a->value);
    }
    // Both sides are full names, and one common name is enough. Lists of 3 and 2 names take at
    // most 6 comparisons.
    for (SEC_ListNode_S* x = a->value != nullptr ? a->value->first : nullptr; x != nullptr; x = x->next) {
        for (SEC_ListNode_S* y = b->value != nullptr ? b->value->first : nullptr; y != nullptr; y = y->next) {
            int result = X509_compareGeneralName(static_cast<SEC_GEN_NAME_S*>(x->data),
                                                 static_cast<SEC_GEN_NAME_S*>(y->data));
            if (result == 0) {
                return 1;
            }
            // The ring is consulted only for -1; without a memory failure there, the pair counts
            // as different and the search goes on.
            if (result == -1 && movra_pki::popMemoryFailure()) {
                return -2;
            }
        }
    }
    return 0;
}

void SEC_PKI_cacheIdpFlags(SEC_PKI_CRL_CACHE_S* cache, const X509_IDP_S* idp) {
    if (cache == nullptr || idp == nullptr) {
        return;
    }
    // These booleans are optional and default to false, so a null pointer reads as false.
    auto isTrue = [](const SEC_AsnBool* value) { return value != nullptr && *value != 0; };
    uint32_t flags = SEC_PKI_IDP_PRESENT;
    int only = 0;
    if (isTrue(idp->onlyContainsUserCerts)) {
        flags |= SEC_PKI_IDP_ONLYUSER;
        ++only;
    }
    if (isTrue(idp->onlyContainsCACerts)) {
        flags |= SEC_PKI_IDP_ONLYCA;
        ++only;
    }
    if (isTrue(idp->onlyContainsAttributeCerts)) {
        flags |= SEC_PKI_IDP_ONLYATTR;
        ++only;
    }
    // The three scopes exclude each other: a CRL claiming both user and CA certificates reaches
    // only = 2 and is marked invalid.
    if (only > 1) {
        flags |= SEC_PKI_IDP_INVALID;
    }
    if (isTrue(idp->indirectCRL)) {
        flags |= SEC_PKI_IDP_INDIRECT;
    }
    // Reads two cache fields that must be filled before this call, as fillCache does. A delta CRL
    // needs a CRL number.
    if (cache->pstDeltaCrlIndicator != nullptr && cache->pstCrlNumber == nullptr) {
        flags |= SEC_PKI_IDP_INVALID;
    }
    if (idp->onlySomeReasons.uiBitCount != 0 || idp->onlySomeReasons.pucData != nullptr) {
        flags |= SEC_PKI_IDP_REASONS;
    }
    // Added to the flags already there, so a repeated call never clears one.
    cache->uiIdpFlags |= flags;
}

// Gives 1 when the full name was built or none is needed, 0 when the issuer name cannot be copied
// and -2 when the relative part cannot be added. A name already expanded is left alone, so
// repeated calls do no harm.
int32_t SEC_PKI_setDpname(X509_DPN_S* name, SEC_NAME_S* issuerName) {
    if (name == nullptr || name->choiceId != X509_DPN_RELATIVE_NAME || name->fullIssuerName != nullptr) {
        return 1;
    }
    SEC_NAME_S* full = SEC_dupName(issuerName);
    if (full == nullptr || full->rdnSequence == nullptr) {
        X509_freeName(full);
        return 0;
    }
    // The relative name stays with the distribution point (it is still encoded from there); the full name holds
    // a copy of it.
    SEC_List_S* rdn = SEC_dupRelativeDistinguishedName(name->value);
    // The relative part goes last: issuer C=AA, O=Org with relative name CN=crl1 becomes C=AA,
    // O=Org, CN=crl1. Until the add succeeds full does not own rdn, so both are freed separately.
    if (rdn == nullptr || SEC_LIST_addElement(full->rdnSequence, rdn, SEC_LIST_POS_END) != 0) {
        freeRdn(rdn);
        X509_freeName(full);
        return -2;
    }
    name->fullIssuerName = full;
    return 1;
}

// Gives 1 and a list that the caller must free, -1 when there are no points and -2 on a failure.
// *points is written only on success.
int32_t SEC_PKI_getCDPFromCert(X509_CERT_S* cert, SEC_List_S** points) {
    if (cert == nullptr || points == nullptr) {
        return -1;
    }
    SEC_EXTN_S* extn = X509_getExtnByCID(cert, CID_CE_CRLDISTRIBUTIONPOINTS);
    if (extn == nullptr) {
        return -1;
    }
    auto* list = static_cast<SEC_List_S*>(X509Extn_extractContent(extn));
    if (list == nullptr) {
        // A value that does not decode is no list of points either; only a memory failure is reported as such.
        return movra_pki::popMemoryFailure() ? -2 : -1;
    }
    if (list->count == 0) {
        X509Extn_freeCRLDistPoint(list);
        return -1;
    }
    for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next) {
        auto* point = static_cast<X509_DP_S*>(node->data);
        if (point == nullptr || point->distributionPoint == nullptr ||
            point->distributionPoint->choiceId != X509_DPN_RELATIVE_NAME) {
            continue;
        }
        // A relative name is relative to the CRL issuer where the point names one, and otherwise
        // to the certificate's issuer.
        SEC_NAME_S* issuer = firstDirectoryName(point->cRLIssuer);
        if (issuer == nullptr) {
            issuer = X509_getIssuerName(cert);
        }
        // One name that cannot be expanded drops the whole list, including points already
        // expanded.
        if (SEC_PKI_setDpname(point->distributionPoint, issuer) != 1) {
            X509Extn_freeCRLDistPoint(list);
            return -2;
        }
    }
    *points = list;
    return 1;
}

void SEC_PKI_x509_checkCRLEntryExtension(X509_CRL_S* crl) {
    if (crl == nullptr || crl->pstCrlCache == nullptr) {
        return;
    }
    SEC_List_S* revoked = X509CRL_getRevokedCertificates(crl);
    for (SEC_ListNode_S* entry = revoked != nullptr ? revoked->first : nullptr; entry != nullptr; entry = entry->next) {
        auto* item = static_cast<X509_REVOKED_S*>(entry->data);
        SEC_List_S* extensions = item != nullptr ? item->crlEntryExtensions : nullptr;
        for (SEC_ListNode_S* node = extensions != nullptr ? extensions->first : nullptr; node != nullptr;
             node = node->next) {
            auto* extn = static_cast<SEC_EXTN_S*>(node->data);
            // certificateIssuer is the one critical entry extension accepted. A single other one
            // marks the whole CRL, so the scan stops there.
            if (X509Extn_getCritical(extn) == 1 && X509_getCIDFromExtn(extn) != CID_CE_CERTIFICATEISSUER) {
                crl->pstCrlCache->uiCrlFlags |= SEC_PKI_CRL_FLAG_CRITICAL;
                return;
            }
        }
    }
}

}  // extern "C"
