// Decodes arbitrary bytes as CMP messages: what decodes encodes, decodes and encodes again to the same bytes, is
// copied, walked with the getters, has its received protected part kept, and has its protection checked with a
// fixed key and shared secret (signature, HMAC and DH-based MAC paths alike).
#include <cstdint>
#include <cstdlib>

#include "fuzz_key.h"
#include "fuzz_round_trip.h"
#include "sec_cmp.h"
#include "sec_pkey.h"
#include "tamsec_osal.h"

using movra_fuzz::fixedKey;
using movra_fuzz::roundTrip;

namespace {

void message(const uint8_t* data, size_t size) {
    uint32_t used = 0;
    CMP_PKIMSG_S* msg = CMP_decodePKIMsg(data, static_cast<uint32_t>(size), &used);
    if (msg == nullptr) {
        return;
    }
    static const uint8_t kSecret[] = "fuzz-shared-secret";
    CMP_ENCODED_MSG_S encoded{msg, nullptr, 0};
    (void)CMP_storeEncodedCMPMsg(&encoded, data, static_cast<uint32_t>(size));
    (void)CMP_checkProtection_int(&encoded, kSecret, sizeof(kSecret) - 1, fixedKey(), fixedKey());
    (void)CMP_checkProtection(msg, kSecret, sizeof(kSecret) - 1, fixedKey(), fixedKey());
    CMP_freeEncodedCMPMsg(&encoded);
    CMP_PKIHDR_S* header = CMP_getPKIHdr(msg);
    (void)CMP_getProtectionAlg(header);
    (void)CMP_getFreeText(header);
    SEC_DATETIME_S* time = CMP_extractMsgTime(header);
    tamsec_free(time);
    for (auto* info = CMP_getFirstGenInfo(header); info != nullptr; info = CMP_getNextGenInfo(header)) {
    }
    (void)CMP_getPKIBodyType(CMP_getPKIBody(msg));
    CMP_PKIMSG_S* copy = CMP_createPKIMsg(header, CMP_getPKIBody(msg));
    CMP_freePKIMsg(copy);
    CMP_freePKIMsg(msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    message(data, size);
    roundTrip(data, size, &CMP_PKIMSG_S_item);
    roundTrip(data, size, &CMP_PKIBODY_S_item);
    roundTrip(data, size, &CMP_INFOTYPEVAL_S_item);
    roundTrip(data, size, &CMP_RAND_S_item);
    return 0;
}
