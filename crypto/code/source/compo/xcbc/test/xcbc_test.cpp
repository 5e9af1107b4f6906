// The AES-XCBC-MAC class and CRYPT_xcbc* against RFC 3566 (one-shot, split at every byte, byte by byte), its
// 16-byte key rule (the RFC 4434 rows with other key lengths are refused here), and the interface's contract.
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

std::string split(const Bytes& key, const Bytes& msg, size_t at) {
    tamsecXcbcCtx* ctx = nullptr;
    EXPECT_EQ(CRYPT_xcbcInit(&ctx, CID_XCBC_AES, key.data(), 16), 0u);
    EXPECT_EQ(CRYPT_xcbcUpdate(ctx, msg.data(), static_cast<uint32_t>(at)), 0u);
    EXPECT_EQ(CRYPT_xcbcUpdate(ctx, msg.data() + at, static_cast<uint32_t>(msg.size() - at)), 0u);
    uint8_t mac[16];
    uint32_t length = 16;
    EXPECT_EQ(CRYPT_xcbcFinal_sf(&ctx, mac, &length), 0u);
    EXPECT_EQ(ctx, nullptr);
    return toHex(mac, length);
}

std::string byteByByte(const Bytes& key, const Bytes& msg) {
    tamsecXcbcCtx* ctx = nullptr;
    EXPECT_EQ(CRYPT_xcbcInit(&ctx, CID_XCBC_AES, key.data(), 16), 0u);
    for (uint8_t b : msg) {
        EXPECT_EQ(CRYPT_xcbcUpdate(ctx, &b, 1), 0u);
    }
    uint8_t mac[16];
    uint32_t length = 0;
    EXPECT_EQ(CRYPT_xcbcFinal(&ctx, mac, &length), 0u);
    return toHex(mac, length);
}

TEST(XcbcInterface, Rfc3566VectorsEveryWay) {
    auto records = readVectorFile(localData("rfc3566_rfc4434_aes_xcbc.txt"));
    ASSERT_EQ(records.size(), 8u);
    int run = 0;
    for (const auto& rec : records) {
        VectorUse v(rec);
        SCOPED_TRACE(v.where());
        v.ignore({"COUNT"});
        Bytes key = v.bytes("KEY");
        Bytes msg = v.bytes("MESSAGE");
        std::string expected = toHex(v.bytes("MAC"));
        uint8_t mac[16];
        uint32_t length = 16;
        uint32_t rc =
            CRYPT_xcbc_sf(CID_XCBC_AES, key.data(), static_cast<uint32_t>(key.size()),
                          msg.empty() ? nullptr : msg.data(), static_cast<uint32_t>(msg.size()), mac, &length);
        if (key.size() != 16) {
            // Only the plain functions take RFC 4434's other key lengths.
            EXPECT_EQ(rc, 0x7301002Cu);
            continue;
        }
        ASSERT_EQ(rc, 0u);
        EXPECT_EQ(toHex(mac, length), expected);
        EXPECT_EQ(byteByByte(key, msg), expected);
        for (size_t at = 0; at <= msg.size(); ++at) {
            ASSERT_EQ(split(key, msg, at), expected) << "split at " << at;
        }
        ++run;
    }
    EXPECT_EQ(run, 6);
}

TEST(XcbcClass, OneKeyedObjectServesSeveralMessages) {
    tamsecXcbcCtx* ctx = nullptr;
    const Bytes key = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_EQ(Xcbc_AES_creat(&ctx, key.data(), 16), 0u);
    tamsecXcbc* x = ctx->pXcbc;
    EXPECT_EQ(x->cipher, ctx->pCipher);
    EXPECT_EQ(x->vtbl->hashSize(reinterpret_cast<tamsecHash*>(x)), 16u);
    uint8_t mac[16];
    ASSERT_EQ(tamsecXcbc_hash(x, mac), 1);
    EXPECT_EQ(toHex(mac, 16), "75f0251d528ac01c4573dfd584d79f29");
    const Bytes block = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_EQ(tamsecXcbc_append(x, block.data(), 16), 1);
    ASSERT_EQ(tamsecXcbc_hash(x, mac), 1);
    EXPECT_EQ(toHex(mac, 16), "d2a246fa349b68a79998a4394ff7a263");
    ASSERT_EQ(tamsecXcbc_append(x, block.data(), 16), 1);
    ASSERT_EQ(tamsecXcbc_hash(x, mac), 1);
    EXPECT_EQ(toHex(mac, 16), "d2a246fa349b68a79998a4394ff7a263");
    uint32_t length = 0;
    ASSERT_EQ(CRYPT_xcbcFinal(&ctx, mac, &length), 0u);
    EXPECT_EQ(ctx, nullptr);
}

TEST(XcbcInterface, ArgumentsAndCheckedForms) {
    const Bytes key(32, 3);
    uint8_t mac[16];
    uint32_t length = 16;
    SEC_setLogCallback(keep);
    g_lines.clear();
    tamsecXcbcCtx* ctx = nullptr;
    EXPECT_EQ(CRYPT_xcbcInit(&ctx, CID_XCBC_AES, key.data(), 32), 0x7301002Cu);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(CRYPT_xcbcInit(&ctx, CID_XCBC_AES, nullptr, 0), 0x73010021u);
    EXPECT_EQ(CRYPT_xcbcInit(&ctx, CID_CMAC_AES, key.data(), 16), 0x73010020u);
    EXPECT_EQ(CRYPT_xcbcUpdate(nullptr, key.data(), 1), 0x73020004u);
    ASSERT_EQ(CRYPT_xcbcInit(&ctx, CID_XCBC_AES, key.data(), 16), 0u);
    EXPECT_EQ(CRYPT_xcbcUpdate(ctx, nullptr, 1), 0x73010021u);
    EXPECT_EQ(CRYPT_xcbc(CID_XCBC_AES, key.data(), 16, nullptr, 1, mac, &length), 0x73010021u);
    length = 15;
    EXPECT_EQ(CRYPT_xcbc_sf(CID_XCBC_AES, key.data(), 16, nullptr, 0, mac, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_xcbcFinal_sf(&ctx, mac, &length), 0x73010021u);
    EXPECT_EQ(CRYPT_xcbcFinal_sf(&ctx, mac, nullptr), 0x73010021u);
    EXPECT_EQ(CRYPT_xcbcFinal(&ctx, nullptr, &length), 0x73010021u);
    length = 16;
    EXPECT_EQ(CRYPT_xcbcFinal_sf(&ctx, mac, &length), 0u);
    EXPECT_EQ(CRYPT_xcbcFinal_sf(&ctx, mac, &length), 0x73020004u);
    SEC_setLogCallback(nullptr);
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "2:Wrong Key Size\n",
                           "2:CRYPT_xcbcInit: SEC_ERR_INVALID_ARG\n",
                           "2:CRYPT_xcbcInit: SEC_ERR_INVALID_ALGID\n",
                           "2:CRYPT_xcbcUpdate - Null Context \n",
                           "2:CRYPT_xcbcUpdate - Null pucdata \n",
                           "2:CRYPT_xcbc - Null pucdata \n",
                           "2:CRYPT_xcbc_sf: pulDigestLen is invalid\n",
                           "2:CRYPT_xcbcFinal_sf: pulLen is invalid\n",
                           "2:CRYPT_xcbcFinal_sf: pulLen is invalid\n",
                       }));
    EXPECT_EQ(CRYPT_XCBC_size(CID_XCBC_AES), 16u);
    EXPECT_EQ(CRYPT_XCBC_size(CID_CMAC_AES), 0u);
}

}  // namespace
