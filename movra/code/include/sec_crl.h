#ifndef TAMSEC_SEC_CRL_H
#define TAMSEC_SEC_CRL_H
/*
 * Certificate revocation lists of the PKI library (RFC 5280 CertificateList v1 and v2): building a CRL entry by
 * entry, signing, the codec and files, signature verification over the bytes received, revocation status of a
 * serial number (also through indirect CRLs), validity at a date, and the CRL and entry extensions with their
 * values (CRL number, delta indicator, issuing distribution point, freshest CRL, reason, hold instruction,
 * invalidity date, certificate issuer).
 *
 * Integer results are 0 or a 0x73MMxxxx code; functions that return a pointer or a status report their failure
 * (SEC_reportError) and give null or the status. Getters return borrowed pointers; everything else handed out is
 * new and belongs to the caller. A CRL has no lock, and look-ups move its lists' cursors: one thread at a time.
 */
#include <stdint.h>

#include "sec_alg_id.h"
#include "sec_asn.h"
#include "sec_extn.h"
#include "sec_gen_name.h"
#include "sec_name.h"
#include "sec_pkey.h"
#include "sec_validity.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------------------------------------------ */

/* IssuingDistributionPoint: [0] distribution point name, [1] onlyContainsUserCerts, [2] onlyContainsCACerts,
 * [3] onlySomeReasons (ReasonFlags), [4] indirectCRL, [5] onlyContainsAttributeCerts; booleans absent = FALSE. */
typedef struct {
    X509_DPN_S* distributionPoint;
    SEC_AsnBool* onlyContainsUserCerts;
    SEC_AsnBool* onlyContainsCACerts;
    SEC_AsnBits_S onlySomeReasons;
    SEC_AsnBool* indirectCRL;
    SEC_AsnBool* onlyContainsAttributeCerts;
} X509_IDP_S;

/* CrlID of the OCSP protocol: [0] crlUrl IA5String, [1] crlNum INTEGER, [2] crlTime GeneralizedTime, each
 * optional (empty octets / null when absent). */
typedef struct {
    SEC_AsnOcts_S crlUrl;
    SEC_AsnInt* crlNum;
    SEC_AsnOcts_S crlTime;
} CRL_CID_S;

/* What a CRL store caches of a CRL (flags, decoded values and the SHA-1 of its DER; see the store for their
 * meaning). */
typedef struct {
    uint32_t uiCrlFlags;
    SEC_BIGINT_S* pstCrlNumber;
    SEC_BIGINT_S* pstDeltaCrlIndicator;
    X509_IDP_S* pstIdp;
    X509_AKID_S* pstAkid;
    uint32_t uiIdpFlags;
    uint32_t uiIdpReasons;
    uint8_t aucCrlHash[20];
} SEC_PKI_CRL_CACHE_S;

/* One revoked certificate: serial (signed INTEGER), revocation date, entry extensions (list of SEC_EXTN_S, null
 * when absent). */
typedef struct {
    SEC_BIGINT_S userCertificate;
    SEC_TIME_S* revocationDate;
    SEC_List_S* crlEntryExtensions;
} X509_REVOKED_S;

/* TBSCertList: version (null for v1, else 1), signature algorithm, issuer, thisUpdate, nextUpdate (optional), the
 * revoked list and the [0] EXPLICIT CRL extensions (lists, null when absent). */
typedef struct {
    SEC_AsnInt* version;
    SEC_ALG_IDENTIFIER_S* signature;
    SEC_NAME_S* issuer;
    SEC_TIME_S* thisUpdate;
    SEC_TIME_S* nextUpdate;
    SEC_List_S* revokedCertificates;
    SEC_List_S* crlExtensions;
} X509_CRLINFO_S;

/* CertificateList. refCount, the store's cache and the received bytes are not encoded: pucReceived holds the
 * whole CRL as it was decoded (null for one built or changed here), its to-be-signed part at uiTbsOffset for
 * uiTbsLength bytes; the signature is checked over those bytes. uiReceivedRevoked is the number of revoked entries
 * the received bytes hold: X509CRL_delCert only sees the list, so a count that no longer matches drops them. */
typedef struct {
    X509_CRLINFO_S* tbsCertList;
    SEC_ALG_IDENTIFIER_S* signatureAlgorithm;
    SEC_AsnBits_S signatureValue;
    int32_t refCount;
    SEC_PKI_CRL_CACHE_S* pstCrlCache;
    uint8_t* pucReceived;
    uint32_t uiReceivedLength;
    uint32_t uiTbsOffset;
    uint32_t uiTbsLength;
    uint32_t uiReceivedRevoked;
} X509_CRL_S;

/* Item of X509_CRL_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_CRL_S_item;
/* Item of X509_CRLINFO_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_CRLINFO_S_item;
/* Item of X509_REVOKED_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_REVOKED_S_item;
/* Item of a revoked list (SEQUENCE OF X509_REVOKED_S). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_REVOKED_S_item;
/* Item of a list of CRLs inside other messages (SEQUENCE OF). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SeqOf_X509_CRL_S_item;
/* Item of a list of CRLs inside other messages (SET OF). */
TAMSEC_MOVRA_API extern const ASN_ITEM_S SetOf_X509_CRL_S_item;
/* Item of X509_IDP_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S X509_IDP_S_item;
/* Item of CRL_CID_S. */
TAMSEC_MOVRA_API extern const ASN_ITEM_S CRL_CID_S_item;

/* ---- Creation, codec and files ------------------------------------------------------------------------------ */

/* A new empty CRL (empty TBS part, refCount 1); null on failure. Free with X509CRL_free. */
TAMSEC_MOVRA_API X509_CRL_S* X509CRL_create(void);
/* A new CRL decoded from DER (refCount 1; the bytes are kept for verification); *used (may be null) the bytes
 * read, 0 on failure. Null on failure. */
TAMSEC_MOVRA_API X509_CRL_S* X509CRL_decode(const uint8_t* der, int32_t length, uint32_t* used);
/* The DER of a CRL (a new buffer, *length); a decoded, unchanged CRL gives its received bytes. Null unless the CRL
 * has its TBS part, both algorithm OIDs, a signature, an issuer and a thisUpdate (0x73010017 reported when the
 * codec fails). */
TAMSEC_MOVRA_API uint8_t* X509CRL_encode(X509_CRL_S* crl, uint32_t* length);
/* A deep copy (refCount 1, the received bytes kept); null for null or on failure. */
TAMSEC_MOVRA_API X509_CRL_S* X509_dupCRL(X509_CRL_S* crl);
/* Lowers refCount while it is above 1; otherwise frees the CRL with its cache record. Null is ignored. */
TAMSEC_MOVRA_API void X509CRL_free(X509_CRL_S* crl);
/* Frees a cache record and the values it holds; null is ignored. */
TAMSEC_MOVRA_API void X509CRL_freeEx(SEC_PKI_CRL_CACHE_S* cache);
/* Encodes the CRL and writes it to a new file: 0; 0x73010021 null argument; 0x73010017 encoding; 0x7301001D
 * (or the file layer's code) when fewer bytes were written. */
TAMSEC_MOVRA_API uint32_t X509CRL_save(const char* fileName, X509_CRL_S* crl);
/* Reads a DER CRL file: a new CRL and *bytesRead (may be null); null when the file cannot be read or does not
 * decode (0x73010011 reported). */
TAMSEC_MOVRA_API X509_CRL_S* X509CRL_read(const char* fileName, int32_t* bytesRead);

/* ---- Setters (each replaces and frees the previous value; a failure leaves the CRL as it was) ----------------- */

/* 0 removes the version field (v1), 1 sets v2; above 1: 0x73010037; null: 0x73010021. */
TAMSEC_MOVRA_API uint32_t X509CRL_setVersion(uint32_t version, X509_CRL_S* crl);
/* Stores two copies of the algorithm: the TBS signature field and the outer one. 0, 0x73010021, 0x7301000E. */
TAMSEC_MOVRA_API uint32_t X509CRL_setSignAlgId(SEC_ALG_IDENTIFIER_S* algId, X509_CRL_S* crl);
/* Stores a copy of the issuer Name (which must hold its RDN list). 0, 0x73010021, 0x7301000E. */
TAMSEC_MOVRA_API uint32_t X509CRL_setIssuer(SEC_NAME_S* issuer, X509_CRL_S* crl);
/* Sets thisUpdate: UTCTime before 2050, else GeneralizedTime. 0; 0x73010021; 0x73010026 for a date that cannot
 * be compared; 0x73010007 when it does not convert (the field is then empty). */
TAMSEC_MOVRA_API uint32_t X509CRL_setThisUpdate(const SEC_DATETIME_S* date, X509_CRL_S* crl);
/* As X509CRL_setThisUpdate, for nextUpdate. */
TAMSEC_MOVRA_API uint32_t X509CRL_setNextUpdate(const SEC_DATETIME_S* date, X509_CRL_S* crl);

/* ---- Getters (borrowed) ------------------------------------------------------------------------------------- */

/* 0 for v1 (no version field), else the field's value; 0x73010021 for a null CRL or TBS part. */
TAMSEC_MOVRA_API uint32_t X509CRL_getVersion(const X509_CRL_S* crl);
/* The issuer Name, or null. */
TAMSEC_MOVRA_API SEC_NAME_S* X509CRL_getIssuer(const X509_CRL_S* crl);
/* The TBS signature algorithm, or null. */
TAMSEC_MOVRA_API SEC_ALG_IDENTIFIER_S* X509CRL_getSignAlgorithmID(const X509_CRL_S* crl);
/* The revoked list, or null. */
TAMSEC_MOVRA_API SEC_List_S* X509CRL_getRevokedCertificates(const X509_CRL_S* crl);
/* The CRL extension list, or null. */
TAMSEC_MOVRA_API SEC_List_S* X509CRL_getExtns(const X509_CRL_S* crl);
/* thisUpdate as a new date-time (free with tamsec_free); null, 0x7301000F reported, when absent. */
TAMSEC_MOVRA_API SEC_DATETIME_S* X509CRL_extractThisUpdate(const X509_CRL_S* crl);
/* As X509CRL_extractThisUpdate, for nextUpdate. */
TAMSEC_MOVRA_API SEC_DATETIME_S* X509CRL_extractNextUpdate(const X509_CRL_S* crl);

/* ---- Revoked entries ---------------------------------------------------------------------------------------- */

/* Adds an entry with a copy of the serial (1 to 20 bytes), the date and a copy of the entry extensions (null or
 * empty: none), after the list's current entry; a CRL with entry extensions becomes v2. 0; 0x73010021 arguments;
 * 0x73010015 serial already present (leading zero bytes ignored); 0x73010026 / 0x73010007 date; 0x73010019 more
 * than 4 extensions; 0x73010027 an extension breaks the entry rule; 0x7301000E copy; 0x7301003D list. */
TAMSEC_MOVRA_API uint32_t X509CRL_addCert(const SEC_BIGINT_S* serial, const SEC_DATETIME_S* date,
                                          SEC_List_S* extensions, X509_CRL_S* crl);
/* Removes and frees the entry with the serial from a CRL's revoked list: 0, 0x73010021, 0x7301000F not found.
 * WARNING: a decoded CRL keeps its received bytes for encoding and verification until it is changed through a
 * function that takes the CRL; after this call re-sign it (or use X509CRL_delRevokedByIndex). */
TAMSEC_MOVRA_API uint32_t X509CRL_delCert(const SEC_BIGINT_S* serial, SEC_List_S* revoked);
/* Removes entry index (from 0); the list goes with its last entry. 0, 0x73010021 no list, 0x7301000F index. */
TAMSEC_MOVRA_API uint32_t X509CRL_delRevokedByIndex(X509_CRL_S* crl, uint32_t index);
/* The entry with the serial, or null. */
TAMSEC_MOVRA_API X509_REVOKED_S* X509CRL_getRevoked(X509_CRL_S* crl, const SEC_BIGINT_S* serial);
/* The entry at index, or null. */
TAMSEC_MOVRA_API X509_REVOKED_S* X509CRL_getRevokedByIndex(X509_CRL_S* crl, uint32_t index);
/* Sorts the revoked list by serial (two's complement order). 0, 0x73010021 no or empty list, 0x7301003D. */
TAMSEC_MOVRA_API uint32_t X509CRL_sortRevokedListBySN(X509_CRL_S* crl);
/* Sorts the revoked list by revocation date. 0, 0x73010021 no or empty list, 0x7301003D. */
TAMSEC_MOVRA_API uint32_t X509CRL_sortRevokedListByDate(X509_CRL_S* crl);
/* Unsigned comparison of serials, leading zero bytes ignored: -1 when either is null, else the difference of the
 * significant lengths, else the byte comparison (0 equal). */
TAMSEC_MOVRA_API int32_t SEC_cmpBigIntCRL(const SEC_BIGINT_S* a, const SEC_BIGINT_S* b);

/* ---- Extension lists ---------------------------------------------------------------------------------------- */

/* Appends a copy of a CRL extension (the CRL must be v2; one of the seven CRL kinds with its criticality, each
 * once, at most 7). 0; 0x73010021; 0x73010027; 0x73010019; 0x73010015; 0x7301000E; 0x7301003D. */
TAMSEC_MOVRA_API uint32_t X509CRL_addExtn(SEC_EXTN_S* extension, X509_CRL_S* crl);
/* The number of CRL extensions; -1 (0x7301000F reported) without a list. */
TAMSEC_MOVRA_API int32_t X509CRL_getExtnCount(X509_CRL_S* crl);
/* The first CRL extension of the CID (0x73010024 reported for an unknown CID), or null. */
TAMSEC_MOVRA_API SEC_EXTN_S* X509CRL_getExtnByCID(X509_CRL_S* crl, uint32_t cid);
/* The CRL extension at index, or null. */
TAMSEC_MOVRA_API SEC_EXTN_S* X509CRL_getExtnByIndex(X509_CRL_S* crl, uint32_t index);
/* Removes the CRL extension at index: 0, 0x73010021 no or empty list, 0x7301000F index. */
TAMSEC_MOVRA_API uint32_t X509CRL_delExtnByIndex(X509_CRL_S* crl, uint32_t index);
/* Removes the first CRL extension of the CID: 0, 0x73010021, 0x73010024 unknown CID, 0x7301000F none. */
TAMSEC_MOVRA_API uint32_t X509CRL_delExtnByCID(X509_CRL_S* crl, uint32_t cid);
/* The extension list of the entry with the serial; null (0x7301000F reported) when there is no such entry. */
TAMSEC_MOVRA_API SEC_List_S* X509CRL_getEntryExtns(X509_CRL_S* crl, const SEC_BIGINT_S* serial);
/* The number of the entry's extensions; -1 (0x7301000F reported) without a list. */
TAMSEC_MOVRA_API int32_t X509CRL_getEntryExtnCount(X509_REVOKED_S* entry);
/* The entry's first extension of the CID, or null. */
TAMSEC_MOVRA_API SEC_EXTN_S* X509CRL_getEntryExtnByCID(X509_REVOKED_S* entry, uint32_t cid);
/* The entry's extension at index, or null. */
TAMSEC_MOVRA_API SEC_EXTN_S* X509CRL_getEntryExtnByIndex(X509_REVOKED_S* entry, uint32_t index);
/* As X509CRL_delExtnByIndex, on an entry. */
TAMSEC_MOVRA_API uint32_t X509CRL_delEntryExtnByIndex(X509_REVOKED_S* entry, uint32_t index);
/* As X509CRL_delExtnByCID, on an entry. */
TAMSEC_MOVRA_API uint32_t X509CRL_delEntryExtnByCID(X509_REVOKED_S* entry, uint32_t cid);
/* Walks a list in order, storing each extension's CID in cids (room for the list's count); 0, or 0x73010027 at
 * the first extension without OID or with a flag its kind forbids. An absent or empty list passes. */
TAMSEC_MOVRA_API uint32_t X509CRL_checkExtnCriticality(SEC_List_S* extensions, uint32_t* cids);
/* The entry rule: at most 4 extensions of the four entry kinds, each once, criticality and values checked. 0 or
 * 0x73010027. */
TAMSEC_MOVRA_API uint32_t x509CRL_checkEntryExtension(SEC_List_S* extensions);

/* ---- Status, dates, signatures ------------------------------------------------------------------------------ */

/* Revocation status of a serial: -3 not in the CRL (date untouched); -2 revoked without reason code (or with an
 * unconvertible date); 0..10 revoked with that reason; -1 bad arguments, no revoked list or a serial above 20
 * bytes. *date receives the revocation date when revoked. */
TAMSEC_MOVRA_API int32_t X509CRL_queryCertStatus(X509_CRL_S* crl, const SEC_BIGINT_S* serial, SEC_DATETIME_S* date);
/* As X509CRL_queryCertStatus for an indirect CRL: *issuer (the caller's record, a Name pointer started empty) is
 * replaced (the old Name freed) by the first directoryName of each certificate-issuer extension met up to the
 * matching entry, so on return it names the issuer in force for that entry. */
TAMSEC_MOVRA_API int32_t X509_queryIndirectCrlCertStatus(X509_CRL_S* crl, const SEC_BIGINT_S* serial,
                                                         SEC_DATETIME_S* date, SEC_NAME_S** issuer);
/* The status of one entry (null: -3) as X509CRL_queryCertStatus. */
TAMSEC_MOVRA_API int32_t X509_retCertStatus(X509_REVOKED_S* entry, SEC_DATETIME_S* date);
/* 0 when date lies within thisUpdate .. nextUpdate (both included), 1 outside; 0x7301000F without nextUpdate
 * for a date from thisUpdate on; 0x73010026 when a comparison fails; 0x73010021 arguments. */
TAMSEC_MOVRA_API uint32_t X509CRL_validateDate(X509_CRL_S* crl, const SEC_DATETIME_S* date);
/* X509CRL_sign_ex with mode 0. */
TAMSEC_MOVRA_API uint32_t X509CRL_sign(const SEC_PKEY_S* key, X509_CRL_S* crl);
/* Checks the CRL (version, matching algorithms, extension rules, dates) and signs its TBS part with the private
 * key; mode (0 or 1) goes to the signer for EC and SM2 keys. 0; 0x73010021; 0x73010037; 0x73010041; 0x73010027;
 * 0x73010020; 0x73010026; 0x73010017; 0x73010046 signing failed; 0x73010048. A failure keeps the old signature. */
TAMSEC_MOVRA_API uint32_t X509CRL_sign_ex(const SEC_PKEY_S* key, X509_CRL_S* crl, uint32_t mode);
/* 0 when the signature verifies with the public key over the TBS bytes as received (as encoded for a CRL built
 * here); 0x73010021 missing parts; 0x73010017; 0x73010045 when it does not verify. */
TAMSEC_MOVRA_API uint32_t X509CRL_verify(const SEC_PKEY_S* key, X509_CRL_S* crl);

/* ---- Extension values --------------------------------------------------------------------------------------- */

/* The first extension of the list with the CID's OID (borrowed); null when none (0x7301000F reported) or for an
 * unknown CID (0x73010024 reported). */
TAMSEC_MOVRA_API SEC_EXTN_S* x509CRL_getExtnFromList(SEC_List_S* extensions, uint32_t cid);
/* New decoded values of the list's extensions (null when absent, 0x7301000F reported, or not decodable): CRL
 * number (free with tamsec_free). */
TAMSEC_MOVRA_API SEC_BIGINT_S* X509CRLExtn_extractCRLNumber(SEC_List_S* extensions);
/* The delta CRL indicator (free with tamsec_free). */
TAMSEC_MOVRA_API SEC_BIGINT_S* X509CRLExtn_extractDeltaCRLIndicator(SEC_List_S* extensions);
/* The issuing distribution point (free with X509CRLExtn_freeIDP). */
TAMSEC_MOVRA_API X509_IDP_S* X509CRLExtn_extractIDP(SEC_List_S* extensions);
/* The freshest-CRL distribution points (free with X509Extn_freeCRLDistPoint). */
TAMSEC_MOVRA_API SEC_List_S* X509CRLExtn_extractFreshestCRLIndicator(SEC_List_S* extensions);
/* The certificate issuer's GeneralNames (free with X509_freeGeneralNameList). */
TAMSEC_MOVRA_API SEC_List_S* X509CRLExtn_extractCertIssuer(SEC_List_S* extensions);
/* The invalidity date as a new date-time (free with tamsec_free). */
TAMSEC_MOVRA_API SEC_DATETIME_S* X509CRLExtn_extractInvalidityDate(SEC_List_S* extensions);
/* The reason code; -1 when absent or not decodable. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_getRevReason(SEC_List_S* extensions);
/* The hold instruction's CID (208, 209, 210; 0 for an OID outside the table or a value that does not decode); -1
 * when absent. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_getHIC(SEC_List_S* extensions);
/* 1 when the CRL's extensions hold a decodable delta CRL indicator, else 0. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_isDelta(X509_CRL_S* crl);
/* 1 when the extension's critical flag is present and set, else 0. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_isCritical(const SEC_EXTN_S* extension);
/* 1 when the IDP's onlyContainsUserCerts is present and set, else 0. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_isContainingUserCerts(const X509_IDP_S* idp);
/* As X509CRLExtn_isContainingUserCerts, for onlyContainsCACerts. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_isContainingCACerts(const X509_IDP_S* idp);
/* As X509CRLExtn_isContainingUserCerts, for onlyContainsAttributeCerts. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_isContainingAttrCerts(const X509_IDP_S* idp);
/* As X509CRLExtn_isContainingUserCerts, for indirectCRL. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_isIndirectCRL(const X509_IDP_S* idp);
/* The IDP's distribution point name (borrowed), or null. */
TAMSEC_MOVRA_API X509_DPN_S* X509CRLExtn_getDPN(const X509_IDP_S* idp);
/* onlySomeReasons by its decoded content byte count: 0 bytes 0, 1 byte that byte, more byte 0 + 256 x byte 1;
 * -1 without IDP or reasons. */
TAMSEC_MOVRA_API int32_t X509CRLExtn_getReasonsFromIDP(const X509_IDP_S* idp);
/* A new IDP with the four booleans (each 0 or 1; above 1 gives null), no name, no reasons. Free with
 * X509CRLExtn_freeIDP. */
TAMSEC_MOVRA_API X509_IDP_S* X509CRLExtn_createIDP(uint32_t onlyUserCerts, uint32_t onlyCACerts, uint32_t indirect,
                                                   uint32_t onlyAttrCerts);
/* Replaces the IDP's distribution point name with a copy: 0, 0x73010021, 0x73010048. */
TAMSEC_MOVRA_API uint32_t X509CRLExtn_setDPToIDP(X509_DPN_S* name, X509_IDP_S* idp);
/* Sets onlySomeReasons from the ReasonFlags in the top nine bits of reasons (bit 0 at bit 31) as a 32-bit BIT
 * STRING: 0; 0x73010021 for a null IDP or any of the low 23 bits set; 0x73010048. */
TAMSEC_MOVRA_API uint32_t X509CRLExtn_setReasonsToIDP(uint32_t reasons, X509_IDP_S* idp);
/* Frees an IDP with its name's attached full issuer name; null is ignored. */
TAMSEC_MOVRA_API void X509CRLExtn_freeIDP(X509_IDP_S* idp);
/* Frees a CrlID with its values; null is ignored. */
TAMSEC_MOVRA_API void FreeCRLID(CRL_CID_S* value);

#ifdef __cplusplus
}
#endif

#endif
