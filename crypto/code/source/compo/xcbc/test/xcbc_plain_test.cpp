// The plain AES-XCBC functions against RFC 3566 and RFC 4434 (whole, split at every byte, fed byte by byte, and
// reused for a second message), and their argument rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sec_cmac.h"
#include "sec_log.h"
#include "test/log_capture.h"
#include "testkit/localdata.h"
#include "testkit/vectorfile.h"
#include "testkit/vectoruse.h"

using velkaro::testkit::localData;
using velkaro::testkit::readVectorFile;
using velkaro::testkit::toHex;
using velkaro::testkit::VectorUse;
using Bytes = std::vector<uint8_t>;

namespace {

using tamsec_test::g_lines;
using tamsec_test::keep;

std::string plainMac(tamsecAesXcbcState* st, const Bytes& msg, size_t step) {
    for (size_t at = 0; at < msg.size(); at += step) {
        size_t n = std::min(step, msg.size() - at);
        EXPECT_EQ(tamsec_aes_xcbc_update(st, msg.data() + at, static_cast<uint32_t>(n)), 0u);
    }
    uint8_t mac[16];
    EXPECT_EQ(tamsec_aes_xcbc_final(st, mac), 0u);
    return toHex(mac, 16);
}

TEST(AesXcbcPlain, RfcVectorsEveryWay) {
    auto records = readVectorFile(localData("rfc3566_rfc4434_aes_xcbc.txt"));
    ASSERT_EQ(records.size(), 8u);
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT"});
        Bytes key = v.bytes("KEY");
        Bytes msg = v.bytes("MESSAGE");
        std::string expected = toHex(v.bytes("MAC"));
        tamsecAesXcbcState st;
        ASSERT_EQ(tamsec_aes_xcbc_init(&st, key.data(), static_cast<uint32_t>(key.size())), 0u);
        EXPECT_EQ(plainMac(&st, msg, msg.size() + 1), expected);
        // The same record serves the next message under the same key.
        EXPECT_EQ(plainMac(&st, msg, 1), expected);
        for (size_t at = 1; at < msg.size(); ++at) {
            ASSERT_EQ(tamsec_aes_xcbc_update(&st, msg.data(), static_cast<uint32_t>(at)), 0u);
            ASSERT_EQ(tamsec_aes_xcbc_update(&st, nullptr, 0), 0u);
            EXPECT_EQ(plainMac(&st, Bytes(msg.begin() + static_cast<long>(at), msg.end()), msg.size()), expected)
                << "split at " << at;
        }
    }
}

TEST(AesXcbcPlain, LongMessageAndLongKeys) {
    tamsecAesXcbcState st;
    Bytes key(16);
    for (size_t i = 0; i < 16; ++i) {
        key[i] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(tamsec_aes_xcbc_init(&st, key.data(), 16), 0u);
    // RFC 3566 test case 7: 1000 zero bytes.
    EXPECT_EQ(plainMac(&st, Bytes(1000), 1000), "f0dafee895db30253761103b5d84528f");
    EXPECT_EQ(plainMac(&st, Bytes(1000), 7), "f0dafee895db30253761103b5d84528f");

    // A 32-byte key is accepted and first compressed with XCBC-MAC under the zero key.
    Bytes key32(32, 0x5A);
    tamsecAesXcbcState zero;
    ASSERT_EQ(tamsec_aes_xcbc_init(&zero, Bytes(16).data(), 16), 0u);
    ASSERT_EQ(tamsec_aes_xcbc_update(&zero, key32.data(), 32), 0u);
    uint8_t derived[16];
    ASSERT_EQ(tamsec_aes_xcbc_final(&zero, derived), 0u);
    tamsecAesXcbcState viaLong;
    tamsecAesXcbcState viaDerived;
    ASSERT_EQ(tamsec_aes_xcbc_init(&viaLong, key32.data(), 32), 0u);
    ASSERT_EQ(tamsec_aes_xcbc_init(&viaDerived, derived, 16), 0u);
    EXPECT_EQ(plainMac(&viaLong, {1, 2, 3}, 3), plainMac(&viaDerived, {1, 2, 3}, 3));
}

TEST(AesXcbcPlain, RefusesBadArguments) {
    tamsecAesXcbcState st;
    uint8_t key[16] = {};
    uint8_t mac[16];
    SEC_setLogCallback(keep);
    g_lines.clear();
    EXPECT_EQ(tamsec_aes_xcbc_init(nullptr, key, 16), 0x73020004u);
    EXPECT_EQ(tamsec_aes_xcbc_init(&st, nullptr, 16), 0x73010021u);
    EXPECT_EQ(tamsec_aes_xcbc_init(&st, key, 0), 0x7301002Cu);
    ASSERT_EQ(tamsec_aes_xcbc_init(&st, key, 16), 0u);
    EXPECT_EQ(tamsec_aes_xcbc_update(nullptr, key, 1), 0x73020004u);
    EXPECT_EQ(tamsec_aes_xcbc_update(&st, nullptr, 1), 0x73010021u);
    EXPECT_EQ(tamsec_aes_xcbc_final(nullptr, mac), 0x73020004u);
    EXPECT_EQ(tamsec_aes_xcbc_final(&st, nullptr), 0x73010021u);
    SEC_setLogCallback(nullptr);
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "2:tamsec_aes_xcbc_init: Null Context \n",
                           "2:tamsec_aes_xcbc_init: SEC_ERR_INVALID_ARG\n",
                           "2:tamsec_aes_xcbc_init: invalid key length\n",
                           "2:tamsec_aes_xcbc_update - Null Context \n",
                           "2:tamsec_aes_xcbc_update - Null pucdata \n",
                           "2:tamsec_aes_xcbc_final: Null Context\n",
                           "2:tamsec_aes_xcbc_final: SEC_ERR_INVALID_ARG\n",
                       }));
}

}  // namespace
