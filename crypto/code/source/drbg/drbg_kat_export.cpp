// The known-answer test of one record as an exported call, with the records of the built-in test table.
#include "drbg/drbg_internal.h"
#include "sec_drbg.h"

extern "C" {

const TAMSEC_DRBG_KAT_S* TAMSEC_CRYPT_drbg_test_record(size_t index) {
    if (index >= tamsec_drbg::g_drbg_test_count) {
        return nullptr;
    }
    return reinterpret_cast<const TAMSEC_DRBG_KAT_S*>(&tamsec_drbg::g_drbg_test[index]);
}

int TAMSEC_CRYPT_drbg_single_kat(TAMSEC_CRYPT_DRBG_S* ctx, const TAMSEC_DRBG_KAT_S* record, int quick) {
    if (ctx == nullptr || record == nullptr) {
        return 0;
    }
    return tamsec_drbg::singleKat(ctx, *reinterpret_cast<const tamsec_drbg::KatRecord*>(record), quick != 0);
}

}  // extern "C"
