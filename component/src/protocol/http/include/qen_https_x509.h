#ifndef QEN_HTTPS_X509_H
#define QEN_HTTPS_X509_H
/*
 * Reader of single fields of a decoded X.509 certificate. Each result is a copy that belongs to the caller until
 * QEN_HTTPS_DestroyField; the certificate may be freed while results taken from it live on. No state, no log.
 */
#include <stdint.h>

#include <sec_x509.h>

#ifndef QEN_HTTP_API
#define QEN_HTTP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Value types of a field. */
#define QEN_HTTPS_FIELD_INTEGER 0u /* 4 bytes, unsigned 32-bit, host order */
#define QEN_HTTPS_FIELD_TEXT 2u    /* the attribute's bytes as encoded, no terminating zero */
#define QEN_HTTPS_FIELD_BYTES 3u   /* bytes; dates are eleven signed 32-bit words (44 bytes) */

/* Field ids: 0 version, 1 serial number, 2 signature algorithm OID, 3-19 issuer and 20-36 subject attributes (C, O,
 * OU, dnQualifier, ST, serialNumber, L, title, SN, GN, initials, pseudonym, generationQualifier, emailAddress, DC,
 * CN, name), 37 notBefore, 38 notAfter, 39 public key algorithm, 40 the subjectPublicKey bytes, 41 issuer and 42
 * subject unique id, 43-46 issuer and 47-50 subject alternative name (rfc822Name, dNSName, iPAddress,
 * registeredID). */
#define QEN_HTTPS_FIELD_MAX_ID 50u

/* Result codes of the reader. */
#define QEN_HTTPS_FIELD_ERR_PARA 0x22010001u      /* null certificate or result address, id above 50, null record */
#define QEN_HTTPS_FIELD_ERR_NO_MEMORY 0x22010003u /* no memory for the record or its data */
#define QEN_HTTPS_FIELD_ERR_ABSENT 0x22010008u    /* the certificate does not carry the field */

/* A field's value: id, value type, data block (owned by the record) and its length. */
typedef struct tagQEN_HTTPS_CERT_FIELD_S {
    uint32_t ulFieldId;
    uint32_t ulValueType;
    uint8_t* pucData;
    uint32_t ulDataLen;
} QEN_HTTPS_CERT_FIELD_S;

/* Reads field id of certificate into a new record stored in *field: 0, QEN_HTTPS_FIELD_ERR_PARA,
 * QEN_HTTPS_FIELD_ERR_ABSENT or QEN_HTTPS_FIELD_ERR_NO_MEMORY. On failure *field keeps its value. A value of length
 * 0 (an absent unique id) has a null data pointer. */
QEN_HTTP_API uint32_t QEN_HTTPS_GetFieldFromCert(X509_CERT_S* certificate, uint32_t id, QEN_HTTPS_CERT_FIELD_S** field);
/* The record's values, each given only where its address is not null; the data stays the record's. 0, or
 * QEN_HTTPS_FIELD_ERR_PARA for a null record. */
QEN_HTTP_API uint32_t QEN_HTTPS_GetFieldData(const QEN_HTTPS_CERT_FIELD_S* field, uint32_t* id, uint32_t* valueType,
                                             uint8_t** data, uint32_t* length);
/* Frees the record and its data; null is ignored. */
QEN_HTTP_API void QEN_HTTPS_DestroyField(QEN_HTTPS_CERT_FIELD_S* field);

#ifdef __cplusplus
}
#endif

#endif
