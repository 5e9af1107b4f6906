#pragma once
// Helpers shared by the OCSP request and response sources (library-internal).
#include <cstdint>

#include "sec_ocsp.h"

namespace movra_ocsp {

// Logs code's text and returns it.
uint32_t logged(uint32_t code, uint32_t line);

// Equal length and bytes.
bool sameOcts(const SEC_AsnOcts_S& a, const SEC_AsnOcts_S& b);
bool sameSerial(const SEC_BIGINT_S& a, const SEC_BIGINT_S& b);

// The digest of key bits into a new octets value in *out (false on failure).
bool keyHash(const SEC_AsnBits_S& bits, uint32_t hashId, SEC_AsnOcts_S* out);

// 0 when every extension of the list has one of count CIDs; else the code (logged): unreadable for an element
// that cannot be fetched, 0x73010027 for another kind.
uint32_t checkExtensions(SEC_List_S* extensions, const SEC_CID* allowed, uint32_t count, uint32_t unreadable);

// Replaces *slot by a copy of extensions (the old value freed first): 0 or 0x7301000e.
uint32_t replaceExtensions(SEC_List_S** slot, SEC_List_S* extensions);

// The signature algorithm of a hash and a key type by the signing table; 0 when the pair has none.
uint32_t signatureOf(uint32_t hashId, uint32_t keyType);

// Signs der with hashId and key into a new buffer sized by the key (*signature, *length): 0 or 0x73010046
// (logged) / 0x73010048.
uint32_t signDer(uint32_t hashId, const SEC_PKEY_S* key, const uint8_t* der, uint32_t derLength, uint8_t** signature,
                 uint32_t* length);

// Verifies signature over der with key by the algorithm: 0; 0x73010020 (logged) for an unknown or hash-less
// algorithm or one for another key type; 0x73010045 (logged) when it does not verify.
uint32_t verifyDer(const SEC_ALG_IDENTIFIER_S* algorithm, const SEC_PKEY_S* key, const uint8_t* der,
                   uint32_t derLength, const SEC_AsnBits_S& signature);

// A deep copy of a non-empty certificate list (null on failure).
SEC_List_S* copyCerts(SEC_List_S* certs);
void freeCerts(SEC_List_S* certs);

// Appends a copy of cert to *certs (made when absent): 0, 0x7301000e or 0x7301003d.
uint32_t addCert(SEC_List_S** certs, X509_CERT_S* cert);

// 0 when the CertID names issuer (its subject and key hashed by the CertID's own algorithm); 0x73010029,
// 0x7301001f or 0x73010038 (logged) otherwise. issuer must have its TBSCertificate and key info.
uint32_t checkIssuer(const OCSP_CERT_ID_S* id, const X509_CERT_S* issuer);

}  // namespace movra_ocsp
