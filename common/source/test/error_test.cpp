// Result-code texts, the per-thread error rings across threads and past the limit, and the registry.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "sec_error.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

// Every text of modules 1 and 2, as the crypto library reports them.
const CodeText kCryptoTexts[] = {
    {0x73010001U, "Add recipient failed"},
    {0x73010002U, "Add signer failed"},
    {0x73010003U, "Attribute not available"},
    {0x73010004U, "Buffer copy failed"},
    {0x73010005U, "Certificate not available"},
    {0x73010006U, "CID mismatch"},
    {0x73010007U, "Convert failed"},
    {0x73010008U, "Create digest failed"},
    {0x73010009U, "Enveloped data creation failed"},
    {0x7301000AU, "Request creation failed"},
    {0x7301000BU, "Signed data creation failed"},
    {0x7301000CU, "Signer info creation failed"},
    {0x7301000DU, "Simple data creation failed"},
    {0x7301000EU, "Data copy failed"},
    {0x7301000FU, "Invalid data"},
    {0x73010010U, "Decode Base64 failed"},
    {0x73010011U, "Decode failed"},
    {0x73010012U, "Decrypt failed"},
    {0x73010013U, "Digest verify failed"},
    {0x73010014U, "Duplicate extension"},
    {0x73010015U, "Dulicate data in list"},
    {0x73010016U, "Encode Base64 failed"},
    {0x73010017U, "Encode failed"},
    {0x73010018U, "Encrypt failed"},
    {0x73010019U, "Excess nodes in list"},
    {0x7301001AU, "Extension not available"},
    {0x7301001BU, "File open failed"},
    {0x7301001CU, "File read failed"},
    {0x7301001DU, "File write failed"},
    {0x7301001EU, "Get OID failed"},
    {0x7301001FU, "Hashing failed"},
    {0x73010020U, "Invalid algorithm identifier"},
    {0x73010021U, "Invalid argument"},
    {0x73010022U, "Invalid attribute"},
    {0x73010023U, "Invalid Base64"},
    {0x73010024U, "Invalid CID"},
    {0x73010025U, "Invalid data length"},
    {0x73010026U, "Invalid date/time"},
    {0x73010027U, "Invalid extension"},
    {0x73010028U, "Invalid file size"},
    {0x73010029U, "Invalid issuer name"},
    {0x7301002AU, "Invalid IV"},
    {0x7301002BU, "Invalid IV length"},
    {0x7301002CU, "Invalid key length"},
    {0x7301002DU, "Invalid list"},
    {0x7301002EU, "Invalid list current pointer"},
    {0x7301002FU, "Invalid index"},
    {0x73010030U, "Invalid position"},
    {0x73010031U, "Invalid mac"},
    {0x73010032U, "Invalid mode"},
    {0x73010033U, "Invalid OID"},
    {0x73010034U, "Invalid printable string"},
    {0x73010035U, "Invalis salt length"},
    {0x73010036U, "Invalid serial number"},
    {0x73010037U, "Invalid version"},
    {0x73010038U, "Issuer name and serial number mismatch"},
    {0x73010039U, "Key derivation failed"},
    {0x7301003AU, "Key generaton failed"},
    {0x7301003BU, "Public key mismatch"},
    {0x7301003CU, "Asymmetric key pair mismatch"},
    {0x7301003DU, "List operation failed"},
    {0x7301003EU, "Name mismatch"},
    {0x7301003FU, "Subject name not available"},
    {0x73010040U, "Nonce mismatch"},
    {0x73010041U, "OID mismatch"},
    {0x73010042U, "Open enveloped data failed"},
    {0x73010043U, "Random generation failed"},
    {0x73010044U, "Request Response mismatch"},
    {0x73010045U, "Sign verify failed"},
    {0x73010046U, "Signing failed"},
    {0x73010047U, "String mismatch"},
    {0x73010048U, "Memory allocation failed"},
    {0x73010049U, "Null pointer encountered"},
    {0x7301004AU, "Verify Failed"},
    {0x7301004BU, "Permission denied"},
    {0x7301004CU, "No such file or directory"},
    {0x7301004DU, "Device Not present"},
    {0x7301004EU, "HW do not support this operation"},
    {0x7301004FU, "HW device cannot be closed"},
    {0x73010050U, "HW not supported"},
    {0x73010051U, "Library not initialized"},
    {0x73010052U, "Device cannot be initialized"},
    {0x73010053U, "Invalid private key"},
    {0x73010054U, "Invalid private OID type code"},
    {0x73010055U, "Duplicate OID found in input"},
    {0x73010056U, "Invalid length for private OID name"},
    {0x73010057U, "Memcpy operation failed"},
    {0x73010058U, "Memset operation failed"},
    {0x73020001U, "Invalid PKEY"},
    {0x73020002U, "Undefined key operation"},
    {0x73020003U, "Undefined Padding Mode"},
    {0x73020004U, "Invalid context"},
    {0x73020005U, "Invalid PKEY type"},
    {0x73020006U, "Large data Size"},
    {0x73020007U, "Small data Size"},
    {0x73020008U, "Invalid padding in data"},
    {0x73020009U, "Elliptic Curve Field undefined"},
    {0x7302000AU, "Inavlid public key exponent length"},
    {0x7302000BU, "Inavlid public key modulus length"},
    {0x7302000CU, "Key type is not RSA"},
    {0x7302000DU, "SEC_PKEY_S structure does not have the key pointer"},
    {0x7302000EU, "Input data size is larger than key size or data is larger than key modulus"},
    {0x7302000FU, "AAD length exceeds maximum allowed length"},
    {0x73020010U, "Invalid tag length for AEAD operation"},
    {0x73020011U, "IV length exceeds maximum allowed length"},
    {0x73020012U, "Set AAD after partial encryption/decryption operation is not allowed"},
};

// Every text of modules 3 to 14.
const CodeText kFamilyTexts[] = {
    {0x73040001U, "MAC generation failed"},
    {0x73040002U, "Get Salt failed"},
    {0x73040003U, "Invalid iteration value"},
    {0x73050001U, "Recipient info creation failed"},
    {0x73050002U, "Invalid Signer Info"},
    {0x73070001U, "Public key subject creation failed"},
    {0x73080001U, "Get content failed"},
    {0x73080002U, "Get simple data failed"},
    {0x73080003U, "PBE Operation failed"},
    {0x73080004U, "Invalid authenticated safe"},
    {0x73090001U, "Invalid request"},
    {0x73090002U, "Invalid response"},
    {0x73090003U, "Request already exists"},
    {0x73090004U, "Response already exists"},
    {0x730A0001U, "Invalid object type"},
    {0x730A0002U, "Invalid pem process type"},
    {0x730A0003U, "Invalid PEM Format"},
    {0x730E0001U, "Invalid message type"},
    {0x730E0002U, "Invalid HTTP message"},
    {0x730E0003U, "Invalid content type"},
    {0x730E0004U, "Invalid HTTP content"},
    {0x730E0005U, "Invalid enrollment status"},
    {0x730E0006U, "Invalid failure reason"},
    {0x730E0007U, "Get HTTP Content failed"},
    {0x730E0008U, "Get autheticated attribute list failed"},
    {0x730E0009U, "Get certificate failed"},
    {0x730E000AU, "Get signer info failed"},
    {0x730E000BU, "Certificate list not available"},
    {0x730E000CU, "Signed date not available"},
};

TEST(ErrorTexts, EveryCodeResolvesToItsText) {
    for (const CodeText& c : kCryptoTexts) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        ASSERT_NE(SEC_getCryptoErrorText(c.code), nullptr);
        EXPECT_STREQ(SEC_getCryptoErrorText(c.code), c.text);
        EXPECT_STREQ(SEC_getSECErrorText(c.code), c.text);
        EXPECT_STREQ(SEC_getErrorText(c.code), c.text);
    }
    for (const CodeText& c : kFamilyTexts) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        ASSERT_NE(SEC_getSECErrorText(c.code), nullptr);
        EXPECT_STREQ(SEC_getSECErrorText(c.code), c.text);
        EXPECT_EQ(SEC_getCryptoErrorText(c.code), nullptr);
    }
    EXPECT_EQ(sizeof(kCryptoTexts) / sizeof(kCryptoTexts[0]), 88u + 18u);
}

TEST(ErrorTexts, CodesWithoutText) {
    const uint32_t none[] = {0,          0x73010000, 0x73010059, 0x7301005A, 0x73020000, 0x73020013,
                             0x73020014, 0x73020027, 0x74010001, 0x73000001, 0x730F0001, 0x73030001,
                             0x73040004, 0x73040000, 0x73060001, 0x730B0001, 0x730E000D};
    for (uint32_t code : none) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        EXPECT_EQ(SEC_getCryptoErrorText(code), nullptr);
        EXPECT_EQ(SEC_getSECErrorText(code), nullptr);
    }
    EXPECT_STREQ(SEC_getSECErrorText(0x73040003), "Invalid iteration value");
    EXPECT_STREQ(SEC_getSECErrorText(0x730A0003), "Invalid PEM Format");
}

const char* reportText(uint32_t code) {
    return code == 0x73090001 ? "registered text" : nullptr;
}

std::vector<std::string> g_logged;
int keepLine(uint32_t level, const char*, uint32_t line, const char* text) {
    g_logged.push_back(std::to_string(level) + ":" + std::to_string(line) + ":" + text);
    return 0;
}

TEST(ErrorTexts, FamilyModulesNeedTheReportFunctionAndReportLogs) {
    EXPECT_EQ(SEC_getErrorText(0x73090001), nullptr);
    TAMSEC_register_report_error_func(reportText);
    EXPECT_STREQ(SEC_getErrorText(0x73090001), "registered text");
    EXPECT_EQ(SEC_getErrorText(0x730F0001), nullptr);
    EXPECT_EQ(SEC_getErrorText(0x73000001), nullptr);

    SEC_setLogCallback(keepLine);
    SEC_reportError("f.c", 12, 0x73010024, 0, 0);
    SEC_reportError("f.c", 13, 0x73090001, 0, 0);
    SEC_reportError("f.c", 14, 0x73010059, 0, 0);  // No text: no line.
    TAMSEC_register_report_error_func(nullptr);
    SEC_reportError("f.c", 15, 0x73090001, 0, 0);
    SEC_setLogCallback(nullptr);
    EXPECT_EQ(g_logged, (std::vector<std::string>{"2:12:Invalid CID\n", "2:13:registered text\n"}));
}

TEST(ErrorRing, KeepsTheNewestFortyNewestFirst) {
    TAMSEC_delete_err_stack(0);
    EXPECT_EQ(TAMSEC_getlast_error(), 0u);  // No record yet, and none made.
    for (uint32_t v = 1; v <= 45; ++v) {
        TAMSEC_push_error(0, v);
    }
    for (uint32_t v = 45; v >= 6; --v) {
        ASSERT_EQ(TAMSEC_getlast_error(), v);
    }
    EXPECT_EQ(TAMSEC_getlast_error(), 0u);
    EXPECT_EQ(TAMSEC_getlast_error(), 0u);

    TAMSEC_push_error(7, 9);
    crypto_system_failure_error_push();
    EXPECT_EQ(TAMSEC_getlast_error(), (55u << 16) | 1001u);
    EXPECT_EQ(TAMSEC_getlast_error(), (7u << 16) | 9u);
    TAMSEC_delete_err_stack(0);
}

TEST(ErrorRing, ClearHonoursTheSuppressCount) {
    TAMSEC_delete_err_stack(0);
    TAMSEC_increment_clear_error_flag();  // No record: nothing.
    EXPECT_EQ(TAMSEC_clear_error(), 0);   // Makes an empty record.
    TAMSEC_push_error(1, 1);
    TAMSEC_increment_clear_error_flag();
    EXPECT_EQ(TAMSEC_clear_error(), 0);
    EXPECT_EQ(TAMSEC_getlast_error(), 0x10001u);  // Kept.
    TAMSEC_push_error(1, 2);
    EXPECT_EQ(TAMSEC_clear_error_int(0), 0);
    EXPECT_EQ(TAMSEC_getlast_error(), 0u);  // Emptied anyway.
    TAMSEC_push_error(1, 3);
    TAMSEC_decrement_clear_error_flag();
    TAMSEC_decrement_clear_error_flag();  // Stops at 0.
    EXPECT_EQ(TAMSEC_clear_error(), 0);
    EXPECT_EQ(TAMSEC_getlast_error(), 0u);
    TAMSEC_delete_err_stack(0);
}

TEST(ErrorRing, Limits) {
    EXPECT_EQ(TAMSEC_getMaxErrorLimit(), 65535u);
    EXPECT_EQ(TAMSEC_setMaxErrorLimit(254), -1);
    EXPECT_EQ(TAMSEC_setMaxErrorLimit(0x1000000), -1);
    EXPECT_EQ(TAMSEC_setMaxErrorLimit(255), 0);
    EXPECT_EQ(TAMSEC_getMaxErrorLimit(), 255u);
    EXPECT_EQ(TAMSEC_setMaxErrorLimit(0xFFFFFF), 0);
    EXPECT_EQ(TAMSEC_setMaxErrorLimit(65535), 0);
}

// Threads that are all alive at once, so that no thread id is reused.
struct Crowd {
    pthread_barrier_t pushed;
    pthread_barrier_t done;
    std::atomic<int> kept{0};
    std::atomic<int> refused{0};
};

void* pushAndPop(void* arg) {
    auto* crowd = static_cast<Crowd*>(arg);
    uint32_t mine = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&mine) & 0x7FFF) | 1;
    TAMSEC_push_error(3, mine);
    TAMSEC_push_error(4, mine);
    pthread_barrier_wait(&crowd->pushed);
    if (TAMSEC_getlast_error() == ((4u << 16) | mine)) {
        EXPECT_EQ(TAMSEC_getlast_error(), (3u << 16) | mine);
        EXPECT_EQ(TAMSEC_getlast_error(), 0u);
        crowd->kept.fetch_add(1);
    }
    if (TAMSEC_clear_error() == -1) {
        crowd->refused.fetch_add(1);
    }
    pthread_barrier_wait(&crowd->done);
    return nullptr;
}

int runCrowd(int threads, Crowd* crowd) {
    pthread_barrier_init(&crowd->pushed, nullptr, static_cast<unsigned>(threads));
    pthread_barrier_init(&crowd->done, nullptr, static_cast<unsigned>(threads));
    std::vector<pthread_t> ids(static_cast<size_t>(threads));
    int started = 0;
    for (pthread_t& id : ids) {
        if (pthread_create(&id, nullptr, pushAndPop, crowd) != 0) {
            break;
        }
        ++started;
    }
    for (int i = 0; i < started; ++i) {
        pthread_join(ids[static_cast<size_t>(i)], nullptr);
    }
    pthread_barrier_destroy(&crowd->pushed);
    pthread_barrier_destroy(&crowd->done);
    return started;
}

TEST(ErrorRing, EachThreadHasItsOwnRing) {
    ASSERT_EQ(TAMSEC_enable_multithread(), 0);
    TAMSEC_delete_err_stack(1);
    Crowd crowd;
    ASSERT_EQ(runCrowd(64, &crowd), 64);
    EXPECT_EQ(crowd.kept.load(), 64);
    EXPECT_EQ(crowd.refused.load(), 0);
    TAMSEC_delete_err_stack(1);
    TAMSEC_free_multithread();
}

TEST(ErrorRing, RecordsBeyondTheLimitAreLost) {
    ASSERT_EQ(TAMSEC_enable_multithread(), 0);
    TAMSEC_delete_err_stack(1);
    ASSERT_EQ(TAMSEC_setMaxErrorLimit(255), 0);
    Crowd crowd;
    ASSERT_EQ(runCrowd(300, &crowd), 300);
    // The limit is checked before a record is counted: limit + 1 threads keep their values.
    EXPECT_EQ(crowd.kept.load(), 256);
    EXPECT_EQ(crowd.refused.load(), 300 - 256);
    TAMSEC_delete_err_stack(1);
    ASSERT_EQ(TAMSEC_setMaxErrorLimit(65535), 0);
    // With every record gone there is room again.
    TAMSEC_push_error(0, 77);
    EXPECT_EQ(TAMSEC_getlast_error(), 77u);
    TAMSEC_delete_err_stack(0);
    TAMSEC_free_multithread();
}

const char* scepText(uint32_t code, uint32_t) {
    return code == 56001 ? "scep text" : "other scep";
}
const char* pkiText(uint32_t, uint32_t) {
    return "pki text";
}

TEST(ErrorRegistry, RowsAnswerForTheirRanges) {
    EXPECT_STREQ(TAMSEC_get_error_string(56001, 0), "Unknown");
    EXPECT_STREQ(TAMSEC_get_error_string(1000, 0), "Unknown");
    EXPECT_EQ(TAMSEC_register_error_string_func("SCEP", 55000, 59999, scepText), 0);
    EXPECT_EQ(TAMSEC_register_error_string_func("PKI", 1000, 9998, pkiText), 0);  // Range differs: no row.
    EXPECT_EQ(TAMSEC_register_error_string_func("SC", 55000, 59999, scepText), 0);  // A prefix matches.
    EXPECT_EQ(TAMSEC_register_error_string_func(nullptr, 1000, 9999, pkiText), 0);
    EXPECT_STREQ(TAMSEC_get_error_string(56001, 0), "scep text");
    EXPECT_STREQ(TAMSEC_get_error_string(55000, 0), "other scep");
    EXPECT_STREQ(TAMSEC_get_error_string(60000, 0), "Unknown");
    EXPECT_STREQ(TAMSEC_get_error_string(1000, 0), "Unknown");
    EXPECT_EQ(TAMSEC_register_error_string_func("PKI", 1000, 9999, pkiText), 0);
    EXPECT_STREQ(TAMSEC_get_error_string(9999, 0), "pki text");
    EXPECT_STREQ(TAMSEC_get_error_string(35000, 0), "Unknown");
    TAMSEC_register_error_string_func("SCEP", 55000, 59999, nullptr);
    TAMSEC_register_error_string_func("PKI", 1000, 9999, nullptr);
    EXPECT_STREQ(TAMSEC_get_error_string(56001, 0), "Unknown");
}

}  // namespace
