// Decodes arbitrary bytes as CRMF certificate request messages and the values their controls carry: what decodes
// encodes, decodes and encodes again to the same bytes, is copied, walked with the getters, and has both kinds of
// proof of possession verified with a fixed key.
#include <cstdint>
#include <cstdlib>

#include "fuzz_key.h"
#include "fuzz_round_trip.h"
#include "sec_crmf.h"
#include "sec_pkey.h"
#include "tamsec_osal.h"

using movra_fuzz::fixedKey;
using movra_fuzz::roundTrip;

namespace {

void messages(const uint8_t* data, size_t size) {
    uint32_t used = 0;
    SEC_List_S* list = CRMF_decodeCertReqMsgs(data, static_cast<uint32_t>(size), &used);
    if (list == nullptr) {
        return;
    }
    for (CRMF_CERT_REQ_MSG_S* msg = CRMF_getFirstCertReqMsg(list); msg != nullptr; msg = CRMF_getNextCertReqMsg(list)) {
        (void)CRMF_getCertReqId(msg);
        (void)CRMF_getCertTemplate(msg);
        (void)CRMF_getPOP(msg);
        (void)CRMF_verifyPOPSigningKey(msg, fixedKey());
        CRMF_CERT_TEMPLATE_S* certTemplate = CRMF_getCertTemplate(msg);
        SEC_NAME_S* name = certTemplate != nullptr ? certTemplate->subject : nullptr;
        if (name != nullptr) {
            (void)CRMF_verifyPOPPrivKey(msg, name, name, fixedKey(), fixedKey());
        }
        for (auto* at = CRMF_getFirstControls(msg); at != nullptr; at = CRMF_getNextControls(msg)) {
        }
        for (auto* at = CRMF_getFirstRegInfo(msg); at != nullptr; at = CRMF_getNextRegInfo(msg)) {
        }
    }
    SEC_List_S* copy = SEC_dupCertReqMessages(list);
    CRMF_freeCertReqMessages(copy);
    CRMF_freeCertReqMessages(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    messages(data, size);
    roundTrip(data, size, &SeqOf_CRMF_CERT_REQ_MSG_S_item);
    roundTrip(data, size, &CRMF_ARCHIVE_OPTS_S_item);
    roundTrip(data, size, &CRMF_PUBLICATION_INFO_S_item);
    roundTrip(data, size, &CRMF_ENCRYPTED_VALUE_S_item);
    roundTrip(data, size, &CRMF_POP_S_item);
    roundTrip(data, size, &SEC_ATTR_TYPE_AND_VALUE_S_item);
    return 0;
}
