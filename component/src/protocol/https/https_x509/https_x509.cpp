// The certificate field reader: one field of a decoded certificate, copied into a record of the caller's.
#include <cstring>
#include <vector>

#include <sec_cid.h>
#include <sec_gen_name.h>
#include <sec_list.h>
#include <sec_name.h>
#include <sec_pkey.h>
#include <sec_pubkey_info.h>
#include <sec_x509_extn.h>
#include <sec_extn.h>
#include <tamsec_osal.h>

#include "kelto_os_mem.h"
#include "qen_https_x509.h"

namespace {

// The attribute of ids 3 to 19 (issuer) and 20 to 36 (subject), in id order.
const uint32_t kAttributes[17] = {CID_AT_COUNTRYNAME,
                                  CID_AT_ORGANIZATIONNAME,
                                  CID_AT_ORGANIZATIONALUNITNAME,
                                  CID_AT_DNQUALIFIER,
                                  CID_AT_STATEORPROVINCENAME,
                                  CID_AT_SERIALNUMBER,
                                  CID_AT_LOCALITYNAME,
                                  CID_AT_TITLE,
                                  CID_AT_SURNAME,
                                  CID_AT_GIVENNAME,
                                  CID_AT_INITIALS,
                                  CID_AT_PSEUDONYM,
                                  CID_AT_GENERATIONQUALIFIER,
                                  CID_EMAILADDRESS,
                                  CID_DOMAINCOMPONENT,
                                  CID_AT_COMMONNAME,
                                  CID_AT_NAME};

// The general-name choice of ids 43 to 46 and 47 to 50.
const uint32_t kChoices[4] = {SEC_GEN_NAME_RFC822, SEC_GEN_NAME_DNS, SEC_GEN_NAME_IP, SEC_GEN_NAME_REGISTERED_ID};

// Holds a field between Read and the record built for the caller. The bytes are a copy of their
// own, so library objects can be freed before that record exists.
struct Value {
    uint32_t type = QEN_HTTPS_FIELD_BYTES;
    std::vector<uint8_t> bytes;
    // Copies length bytes from data. A null data is allowed only with length 0, which the readers
    // below check first. The vector may throw std::bad_alloc, which QEN_HTTPS_GetFieldFromCert
    // catches.
    void Set(uint32_t valueType, const void* data, size_t length)
    {
        type = valueType;
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.assign(begin, begin + length);
    }
    // Stores the number as four bytes in the machine's own byte order, so 2 becomes 02 00 00 00 on
    // a little-endian system.
    void Integer(uint32_t number) { Set(QEN_HTTPS_FIELD_INTEGER, &number, sizeof number); }
};

// Both id ranges share kAttributes. Id 18 gives index 18 - 3 = 15, the issuer's common name, and
// id 35 gives 35 - 20 = 15, the subject's. An id outside 3 to 36 would index past the table.
bool Attribute(X509_CERT_S* certificate, uint32_t id, Value* value)
{
    const bool issuer = id <= 19;
    SEC_NAME_S* name = issuer ? X509_getIssuerName(certificate) : X509_getSubjectName(certificate);
    if (name == nullptr) {
        return false;
    }
    uint32_t stringType = 0;
    const SEC_AsnOcts_S* text = X509_getAttrFromName(kAttributes[id - (issuer ? 3 : 20)], name, &stringType);
    // An attribute with length 0 counts as present and gives an empty value. A null pointer with a
    // nonzero length is refused, because Set would read through it.
    if (text == nullptr || (text->pucData == nullptr && text->uiLength != 0)) {
        return false;
    }
    value->Set(QEN_HTTPS_FIELD_TEXT, text->pucData, text->uiLength);
    return true;
}

bool Date(const X509_CERT_S* certificate, bool after, Value* value)
{
    SEC_DATETIME_S* date = after ? X509_extractNotAfter(certificate) : X509_extractNotBefore(certificate);
    if (date == nullptr) {
        return false;
    }
    // Eleven 32-bit words, 44 bytes in all, in machine byte order and with no offset applied to
    // month or year. Second 5, minute 30, hour 12, day 9, month 6, year 2031 gives 5, 30, 12, 9,
    // 6, 2031 and five zeros.
    int32_t words[11] = {date->ucSecond, date->ucMinute, date->ucHour, date->ucDay, date->ucMonth, date->uwYear,
                         0,              0,              0,            0,           0};
    tamsec_free(date);
    value->Set(QEN_HTTPS_FIELD_BYTES, words, sizeof words);
    return true;
}

// Reports only the first name of the wanted kind, even if the extension lists several. Id 48 gives
// index 48 - 47 = 1 in the subject's extension, a DNS name.
bool AlternativeName(X509_CERT_S* certificate, uint32_t id, Value* value)
{
    const bool issuer = id <= 46;
    SEC_EXTN_S* extension = X509_getExtnByCID(certificate, issuer ? CID_CE_ISSUERALTNAME : CID_CE_SUBJECTALTNAME);
    if (extension == nullptr) {
        return false;
    }
    auto* names = static_cast<SEC_List_S*>(X509Extn_extractContent(extension));
    if (names == nullptr) {
        return false;
    }
    const uint32_t wanted = kChoices[id - (issuer ? 43 : 47)];
    bool found = false;
    for (auto* name = static_cast<SEC_GEN_NAME_S*>(SEC_LIST_first(names)); name != nullptr;
         name = static_cast<SEC_GEN_NAME_S*>(SEC_LIST_next(names))) {
        if (name->choiceId == wanted && name->value != nullptr) {
            // The cast fits the kinds listed in kChoices. A kind whose value is not a plain octet
            // string would need a branch of its own.
            const auto* octets = static_cast<const SEC_AsnOcts_S*>(name->value);
            value->Set(QEN_HTTPS_FIELD_BYTES, octets->pucData, octets->pucData != nullptr ? octets->uiLength : 0);
            found = true;
            break;
        }
    }
    // The list was created by the extraction above and is released whether or not a name matched;
    // the value already has its own copy.
    X509_freeGeneralNameList(names);
    return found;
}

// The tests run in rising id order and lean on it: id <= 36 means 3 to 36 only because 0 to 2 have
// returned by then, and whatever passes id 42 is taken as an alternative name. The caller has to
// limit id beforehand.
bool Read(X509_CERT_S* certificate, uint32_t id, Value* value)
{
    if (id == 0) {
        const uint32_t version = X509_getVersion(certificate);
        if (version == 0x73010021u) {
            return false;
        }
        value->Integer(version);
        return true;
    }
    if (id == 1) {
        const SEC_BIGINT_S* serial = X509_getSN(certificate);
        // The length is checked against the array size so that the copy stays inside aVal.
        if (serial == nullptr || serial->uiLength > SEC_BIGINT_MAX_LEN) {
            return false;
        }
        value->Set(QEN_HTTPS_FIELD_BYTES, serial->aVal, serial->uiLength);
        return true;
    }
    if (id == 2) {
        const SEC_ALG_IDENTIFIER_S* algorithm = X509_getSignAlgId(certificate);
        if (algorithm == nullptr || algorithm->algorithm.pucData == nullptr) {
            return false;
        }
        value->Set(QEN_HTTPS_FIELD_BYTES, algorithm->algorithm.pucData, algorithm->algorithm.uiLength);
        return true;
    }
    if (id <= 36) {
        return Attribute(certificate, id, value);
    }
    if (id == 37 || id == 38) {
        return Date(certificate, id == 38, value);
    }
    if (id == 39) {
        SEC_PKEY_S* key = X509_extractPublicKey(certificate);
        if (key == nullptr) {
            return false;
        }
        // The number is copied out before the extracted key is freed.
        value->Integer(key->ulAlgId);
        CRYPT_PKEY_free(key);
        return true;
    }
    if (id == 40) {
        // The key as the certificate carries it (subjectPublicKey), not bytes of a decoded key record.
        const X509_CERTINFO_S* info = certificate->tbsCertificate;
        if (info == nullptr || info->subjectPublicKeyInfo == nullptr ||
            info->subjectPublicKeyInfo->subjectPublicKey.pucData == nullptr) {
            return false;
        }
        const SEC_AsnBits_S& bits = info->subjectPublicKeyInfo->subjectPublicKey;
        // Bits are rounded up to whole bytes: 2160 bits give 270 bytes and 9 bits give 2. Widening
        // to size_t before adding 7 avoids a 32-bit wrap for very large counts.
        value->Set(QEN_HTTPS_FIELD_BYTES, bits.pucData, (static_cast<size_t>(bits.uiBitCount) + 7) / 8);
        return true;
    }
    if (id == 41 || id == 42) {
        const SEC_AsnBits_S* unique = id == 41 ? X509_getIssuerUID(certificate) : X509_getSubjectUID(certificate);
        if (unique == nullptr) {
            return false;
        }
        // An identifier without data gives an empty field, while for id 40 a missing pointer means
        // the field is absent.
        const size_t length = unique->pucData != nullptr ? (static_cast<size_t>(unique->uiBitCount) + 7) / 8 : 0;
        value->Set(QEN_HTTPS_FIELD_BYTES, unique->pucData, length);
        return true;
    }
    return AlternativeName(certificate, id, value);
}

} // namespace

extern "C" {

QEN_HTTP_API uint32_t QEN_HTTPS_GetFieldFromCert(X509_CERT_S* certificate, uint32_t id, QEN_HTTPS_CERT_FIELD_S** field)
{
    // The id limit here is what keeps the table lookups in Attribute and AlternativeName within
    // bounds. Raising it needs a matching branch in Read.
    if (certificate == nullptr || field == nullptr || id > QEN_HTTPS_FIELD_MAX_ID) {
        return QEN_HTTPS_FIELD_ERR_PARA;
    }
    Value value;
    // The vector in Value can throw, and callers of this C function cannot be expected to handle
    // exceptions, so lack of memory becomes an error code.
    try {
        if (!Read(certificate, id, &value)) {
            return QEN_HTTPS_FIELD_ERR_ABSENT;
        }
    } catch (const std::bad_alloc&) {
        return QEN_HTTPS_FIELD_ERR_NO_MEMORY;
    }
    auto* record = static_cast<QEN_HTTPS_CERT_FIELD_S*>(
        ZORP_MemMallocS(sizeof(QEN_HTTPS_CERT_FIELD_S), 0, __LINE__, __FILE_NAME__));
    if (record == nullptr) {
        return QEN_HTTPS_FIELD_ERR_NO_MEMORY;
    }
    record->ulFieldId = id;
    record->ulValueType = value.type;
    // An empty value gets no data block, and its record reports length 0. *field is written only
    // after everything has succeeded, so on an error the caller's pointer is unchanged.
    if (!value.bytes.empty()) {
        record->pucData = static_cast<uint8_t*>(ZORP_MemMallocD(value.bytes.size(), __LINE__, __FILE_NAME__));
        if (record->pucData == nullptr) {
            ZORP_MemFreeD(record, __LINE__, __FILE_NAME__);
            return QEN_HTTPS_FIELD_ERR_NO_MEMORY;
        }
        (void)kelto_memcpy_s(record->pucData, value.bytes.size(), value.bytes.data(), value.bytes.size());
    }
    record->ulDataLen = static_cast<uint32_t>(value.bytes.size());
    *field = record;
    return 0;
}

// Each output may be null if the caller does not want it. The data pointer leads into the record
// itself, so it is valid only until QEN_HTTPS_DestroyField and must not be freed separately.
QEN_HTTP_API uint32_t QEN_HTTPS_GetFieldData(const QEN_HTTPS_CERT_FIELD_S* field, uint32_t* id, uint32_t* valueType,
                                             uint8_t** data, uint32_t* length)
{
    if (field == nullptr) {
        return QEN_HTTPS_FIELD_ERR_PARA;
    }
    if (id != nullptr) {
        *id = field->ulFieldId;
    }
    if (valueType != nullptr) {
        *valueType = field->ulValueType;
    }
    if (data != nullptr) {
        *data = field->pucData;
    }
    if (length != nullptr) {
        *length = field->ulDataLen;
    }
    return 0;
}

QEN_HTTP_API void QEN_HTTPS_DestroyField(QEN_HTTPS_CERT_FIELD_S* field)
{
    if (field == nullptr) {
        return;
    }
    // The data block goes first, because its address is held in the record that is freed last.
    ZORP_MemFreeD(field->pucData, __LINE__, __FILE_NAME__);
    field->pucData = nullptr;
    ZORP_MemFreeD(field, __LINE__, __FILE_NAME__);
}

} // extern "C"
