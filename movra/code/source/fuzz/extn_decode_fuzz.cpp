// Certificate extensions from arbitrary bytes: an extension list, and the value of every extension kind read
// through X509Extn_extractContent. Whatever decodes encodes again, decodes again and gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sec_asn.h"
#include "sec_cid.h"
#include "sec_crl.h"
#include "sec_extn.h"
#include "sec_gen_name.h"
#include "sec_wpki.h"
#include "tamsec_osal.h"

namespace {

// Reads the input in two ways: as the bare value of each known extension kind, wrapped in a
// made-up extension, and as a complete extension list. Both ways share kKinds, which pairs an
// extension identifier with the item describing its decoded value. X509Extn_extractContent returns
// an untyped pointer, so that item is what encoding and release go by. The value pass checks the
// round trip, while the list pass only extracts, runs the CA test and frees.
struct Kind {
    SEC_CID cid;
    const ASN_ITEM_S* item;
};

// Each item must match the type X509Extn_extractContent produces for its cid; a mismatch would
// make AllEncode and AllFree walk the value with the wrong layout. A kind without a row here is
// skipped by both passes.
const Kind kKinds[] = {
    {CID_CE_SUBJECTKEYIDENTIFIER, &stAsnItemOct},
    {CID_CE_AUTHORITYKEYIDENTIFIER, &X509_AKID_S_item},
    {CID_CE_KEYUSAGE, &stAsnItemBits},
    {CID_CE_PRIVATEKEYUSAGEPERIOD, &X509_PRIVKEY_VALIDITY_S_item},
    {CID_CE_CERTIFICATEPOLICIES, &SeqOf_X509_POLICY_INFO_S_item},
    {CID_CE_POLICYMAPPINGS, &SeqOf_X509_POLICY_MAPPING_S_item},
    {CID_CE_SUBJECTALTNAME, &SeqOf_SEC_GEN_NAME_S_item},
    {CID_CE_SUBJECTDIRECTORYATTRIBUTES, &SeqOf_SEC_ATTR_S_item},
    {CID_CE_BASICCONSTRAINTS, &X509_BASIC_CONSTRAINT_S_item},
    {CID_CE_NAMECONSTRAINTS, &X509_NAME_CONSTRAINT_S_item},
    {CID_CE_POLICYCONSTRAINTS, &X509_POLICY_CONSTRAINT_S_item},
    {CID_CE_CRLDISTRIBUTIONPOINTS, &SeqOf_X509_DP_S_item},
    {CID_CE_EXTKEYUSAGE, &SeqOf_SEC_AsnOid_item},
    {CID_CE_INHIBITANYPOLICY, &stAsnItemInt},
    {CID_PE_AUTHORITYINFOACCESS, &SeqOf_X509_ACCESS_DESC_S_item},
    {CID_CE_CRLNUMBER, &stAsnItemBigInt},
    {CID_CE_CRLREASONS, &stAsnItemEnum},
    {CID_CE_HOLDINSTRUCTIONCODE, &stAsnItemOid},
    {CID_CE_INVALIDITYDATE, &stAsnItemGenTime},
    {CID_CE_ISSUINGDISTRIBUTIONPOINT, &X509_IDP_S_item},
    {CID_PKIX_OCSP_CRL, &CRL_CID_S_item},
    {CID_CE_DOMAININFO, &WPKI_DOMAIN_INFO_S_item},
};

// Frees the contents first, then the record. Null is accepted because the list pass hands over
// extraction results untested.
void release(void* value, const ASN_ITEM_S* item) {
    if (value != nullptr) {
        AllFree(value, item, 0);
        tamsec_free(value);
    }
}

void valueRoundTrip(const uint8_t* data, size_t size, const Kind& kind) {
    const SEC_AsnOid_S* oid = SEC_getOID(kind.cid);
    // Built on the stack and only borrowing the OID and the input, so it must not be passed to a
    // function that frees extensions.
    SEC_EXTN_S extn = {};
    extn.extnID = {oid->uiLength, const_cast<uint8_t*>(oid->pucData)};
    extn.extnValue = {static_cast<uint32_t>(size), const_cast<uint8_t*>(data)};
    void* value = X509Extn_extractContent(&extn);
    if (value == nullptr) {
        return;
    }
    uint32_t length = 0;
    uint8_t* encoded = AllEncode(value, &length, kind.item, 0);
    if (encoded != nullptr) {
        uint32_t used = 0;
        void* again = AllDecode(encoded, length, &used, kind.item, 0);
        // Unlike fuzz input, our own encoding has no trailing bytes, so decoding has to consume
        // all of it.
        if (again == nullptr || used != length) {
            std::abort();  // What we encode must decode.
        }
        uint32_t length2 = 0;
        uint8_t* encoded2 = AllEncode(again, &length2, kind.item, 0);
        if (encoded2 == nullptr || length2 != length || std::memcmp(encoded, encoded2, length) != 0) {
            std::abort();  // DER is canonical: a second round gives the same bytes.
        }
        tamsec_free(encoded2);
        release(again, kind.item);
        tamsec_free(encoded);
    }
    release(value, kind.item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) {
        return 0;
    }
    // Every kind gets the same bytes, so an input found for one kind also exercises the others.
    for (const Kind& kind : kKinds) {
        valueRoundTrip(data, size, kind);
    }
    uint32_t used = 0;
    SEC_List_S* list = X509_decodeExtnList(data, static_cast<uint32_t>(size), &used);
    if (list != nullptr) {
        for (SEC_ListNode_S* node = list->first; node != nullptr; node = node->next) {
            auto* extn = static_cast<SEC_EXTN_S*>(node->data);
            // Compared as a signed number, hence the cast of kind.cid below. An extension that
            // matches no row is left unextracted.
            int32_t cid = X509_getCIDFromExtn(extn);
            for (const Kind& kind : kKinds) {
                if (static_cast<int32_t>(kind.cid) == cid) {
                    release(X509Extn_extractContent(extn), kind.item);
                }
            }
        }
        // The answer is ignored; the call just has to cope with whatever decoded, and must come
        // before the list is freed.
        X509_isCAByExtnList(list);
        X509_freeExtensionList(list);
    }
    return 0;
}
