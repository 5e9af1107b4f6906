// The PKI error rings and reason texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "sec_error.h"
#include "sec_pki_error.h"

namespace {

// Checks the text at the edges of each code range, where the last defined code has a text and the
// next one gives "Unknown".
TEST(PkiErrorText, TableByCode) {
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {
        {1001, "Malloc fails"},
        {1009, "crypt random generation failed"},
        {1010, "Unknown"},
        {1000, "Unknown"},
        {0, "Unknown"},
        {2001, "create local store fail"},
        {2010, "copy preshared cert list failed"},
        {2011, "Unknown"},
        {3001, "Invalid arguments"},
        {3040, "The Object Lock creation failed"},
        {3041, "Unknown"},
        {4001, "decode failed"},
        {4049, "Attibute not printable in the screen"},
        {4061, "Extracting content from extenstion failed"},
        {4067, "VisibleString content does not match with ASN.1 VisibleString standard"},
        {4068, "Unknown"},
        {5001, "Reading CRL file failed "},
        {5016, "Getting Delta CRL fot the cert failed"},
        {5017, "CRL buffer length is more than Maximum pem CRL length"},
        {5018, "Unknown"},
        {6001, "Transport method not set"},
        {6061, "No response is availbale in cache"},
        {6101, "Proxy cerificates not allowed please set the appropriate flag"},
        {6148, "OCSP lock creation failed at PKI context."},
        {6149, "OCSP crypt random generation failed"},
        {6150, "Unknown"},
        {9999, "Unknown"},
        {(11U << 16) | 3005, "create lock fail"},
        {(55U << 16) | 1001, "Malloc fails"},
    };
    // The comparison is exact, including the trailing space for 5001, so changing a text means
    // changing its row. The last two rows carry a function code in the upper half, which is
    // dropped: (11 << 16) | 3005 is 723901 and reads as 3005.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_STREQ(SEC_PKI_get_error_string_int(c.value), c.text);
    }
}

TEST(PkiErrorText, EveryDefinedCodeHasItsOwnText) {
    // The last defined code of each range. The ranges start at 1001, 2001 and so on up to 6001,
    // with no gaps in between.
    const uint32_t last[] = {1009, 2010, 3040, 4067, 5017, 6149};
    std::string previous;
    int count = 0;
    for (uint32_t range = 0; range < 6; ++range) {
        for (uint32_t code = 1001 + 1000 * range; code <= last[range]; ++code) {
            std::string text = SEC_PKI_get_error_string_int(code);
            EXPECT_NE(text, "Unknown") << code;
            // Each text is compared with the one just before it, across ranges too, so 2001 is
            // compared with 1009.
            EXPECT_NE(text, previous) << code;
            previous = text;
            ++count;
        }
    }
    // 9 + 10 + 40 + 67 + 17 + 149 codes. Adding a code means raising both its range's last value
    // and this sum.
    EXPECT_EQ(count, 292);
}

// The text function the PKI row of the family's registry gets once the library is initialised.
const char* pkiRow(uint32_t code, uint32_t) {
    return SEC_PKI_get_error_string_int(code);
}

TEST(PkiErrorText, ThroughTheFamilyRegistry) {
    // The registry is shared by the whole process and another test may have filled the row, so it
    // starts out with no function, which makes lookups give "Unknown".
    TAMSEC_register_error_string_func("PKI", 1000, 9999, nullptr);
    EXPECT_STREQ(SEC_PKI_get_error_string(3001), "Unknown");
    TAMSEC_register_error_string_func("PKI", 1000, 9999, pkiRow);
    EXPECT_STREQ(SEC_PKI_get_error_string(3001), "Invalid arguments");
    // The registry looks for the whole value, and 723901 lies outside 1000 to 9999. This path
    // takes a bare reason, unlike SEC_PKI_get_error_string_int.
    EXPECT_STREQ(SEC_PKI_get_error_string((11U << 16) | 3005), "Unknown");
    TAMSEC_register_error_string_func("PKI", 1000, 9999, nullptr);
}

TEST(PkiErrorRing, NewestFirstAndFortyDeep) {
    // Earlier tests on this thread may have left entries on the ring.
    ASSERT_EQ(SEC_PKI_clear_error(), 0);
    SEC_PKI_push_error(24, 4012);
    SEC_PKI_push_error(19, 4001);
    EXPECT_EQ(SEC_PKI_getlast_error(), (19U << 16) | 4001);
    EXPECT_EQ(SEC_PKI_getlast_error(), (24U << 16) | 4012);
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);

    // The ring holds 40 entries, so the 41st push overwrites the first. Values 41 down to 2 can
    // still be popped.
    for (uint32_t i = 1; i <= 41; ++i) {
        SEC_PKI_push_error(1, i);
    }
    for (uint32_t i = 41; i >= 2; --i) {
        EXPECT_EQ(SEC_PKI_getlast_error(), (1U << 16) | i);
    }
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);  // the oldest was overwritten

    SEC_PKI_push_error(2, 3001);
    EXPECT_EQ(SEC_PKI_clear_error(), 0);
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);
    // Takes no arguments and pushes a fixed pair, function code 55 with reason 1001.
    sec_pki_movra_error_push();
    EXPECT_EQ(SEC_PKI_getlast_error(), (55U << 16) | 1001);
}

TEST(PkiErrorRing, KeptApartFromTheCryptoLibrarysRings) {
    SEC_PKI_clear_error();
    TAMSEC_clear_error();
    TAMSEC_push_error(7, 7);
    // The crypto library's entry is still pending here, so a shared ring would return it instead
    // of 0.
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);
    SEC_PKI_push_error(8, 8);
    EXPECT_EQ(TAMSEC_getlast_error(), (7U << 16) | 7);
    EXPECT_EQ(TAMSEC_getlast_error(), 0U);
    EXPECT_EQ(SEC_PKI_getlast_error(), (8U << 16) | 8);
}

TEST(PkiErrorRing, EachThreadHasItsOwn) {
    SEC_PKI_clear_error();
    // Stays pending while the other thread runs, so that a shared ring would show it there.
    SEC_PKI_push_error(1, 1001);
    // The starting values differ from the expected ones, so a result that is never written fails
    // the test.
    uint32_t seenByOther = 1;
    uint32_t otherOwn = 0;
    uint32_t afterCleanup = 1;
    std::thread other([&] {
        seenByOther = SEC_PKI_getlast_error();
        SEC_PKI_push_error(2, 2001);
        otherOwn = SEC_PKI_getlast_error();
        // Left unread on purpose for the cleanup, which must discard it. Reading afterwards still
        // works and finds an empty ring.
        SEC_PKI_push_error(3, 3001);
        SEC_PKI_thread_cleanup();
        afterCleanup = SEC_PKI_getlast_error();
    });
    // The results are plain variables, so they may be read only after the join.
    other.join();
    EXPECT_EQ(seenByOther, 0U);
    EXPECT_EQ(otherOwn, (2U << 16) | 2001);
    EXPECT_EQ(afterCleanup, 0U);
    EXPECT_EQ(SEC_PKI_getlast_error(), (1U << 16) | 1001);

    // Many threads push and pop at once; each sees exactly its own values.
    std::vector<std::thread> threads;
    // Each thread writes just its own element and the vector isn't resized, so no lock or atomic
    // is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (uint32_t i = 0; i < 200; ++i) {
                // The upper half identifies the thread: t = 2 and i = 5 push (3 << 16) | 1005 =
                // 197613, which no other thread pushes.
                SEC_PKI_push_error(static_cast<uint32_t>(t + 1), 1000 + i);
                if (SEC_PKI_getlast_error() != ((static_cast<uint32_t>(t + 1) << 16) | (1000 + i))) {
                    ++failures[t];
                }
            }
            SEC_PKI_thread_cleanup();
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
}

TEST(PkiErrorRing, DeletingEveryRing) {
    SEC_PKI_push_error(4, 4);
    // The ring must read as empty after deletion with either argument, and a later push has to
    // work again. Clearing after a deletion still returns 0.
    SEC_PKI_delete_err_stack(1);
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);
    SEC_PKI_push_error(5, 5);
    SEC_PKI_delete_err_stack(0);
    EXPECT_EQ(SEC_PKI_getlast_error(), 0U);
    EXPECT_EQ(SEC_PKI_clear_error(), 0);
}

}  // namespace
