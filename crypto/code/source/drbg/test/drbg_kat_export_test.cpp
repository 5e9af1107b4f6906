// The exported known-answer test of one record: every record of the built-in table passes, quick and full.
#include <gtest/gtest.h>

#include "sec_drbg.h"

TEST(DrbgSingleKat, EveryBuiltInRecordPasses) {
    size_t count = 0;
    for (size_t i = 0; TAMSEC_CRYPT_drbg_test_record(i) != nullptr; ++i) {
        SCOPED_TRACE(i);
        for (int quick : {1, 0}) {
            TAMSEC_CRYPT_DRBG_S* ctx = TAMSEC_CRYPT_drbg_new(0, 0);
            ASSERT_NE(ctx, nullptr);
            EXPECT_EQ(TAMSEC_CRYPT_drbg_single_kat(ctx, TAMSEC_CRYPT_drbg_test_record(i), quick), 1);
            TAMSEC_CRYPT_drbg_free(ctx);
        }
        ++count;
    }
    EXPECT_GT(count, 0u);
    EXPECT_EQ(TAMSEC_CRYPT_drbg_single_kat(nullptr, TAMSEC_CRYPT_drbg_test_record(0), 1), 0);
}
