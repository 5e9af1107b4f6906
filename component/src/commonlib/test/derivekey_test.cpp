// Key derivation over the PKI library: the caller's-password form against OpenSSL's PBKDF2-HMAC-SHA-256, its
// refusals with a wiped key, and the old built-in-password form refused outright.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "commonlib/kelto_crypt.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kInvalidArgument = 0x73010021U;
constexpr uint32_t kInvalidKeyLength = 0x7301002CU;

// The pointer is into the string. For a temporary, as in bytes("salt"), it is good until the end
// of the full expression, which covers the call it is passed to but not a stored copy.
const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

TEST(DeriveKey, CallersPasswordMatchesOpenSsl) {
    struct Case {
        std::string password, salt;
        int32_t iterations;
        uint32_t length;
    } cases[] = {{"password", "salt", 1, 32}, {"a longer pass phrase", "NaCl and pepper", 1000, 64},
                 {"x", "y", 17, 7}, {"pw", "salt", 2048, 100}};
    // PBKDF2 builds the key from 32-byte SHA-256 blocks. The lengths ask for one block, two
    // blocks, part of a block (7) and three blocks with 4 bytes of a fourth (100).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        Bytes expected(c.length);
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(c.password.data(), static_cast<int>(c.password.size()), bytes(c.salt),
                                    static_cast<int>(c.salt.size()), c.iterations, EVP_sha256(),
                                    static_cast<int>(c.length), expected.data()),
                  1);
        Bytes key(c.length);
        ASSERT_EQ(kelto_pkcs5_derivekey_ex(bytes(c.salt), static_cast<uint32_t>(c.salt.size()), c.iterations,
                                           c.length, bytes(c.password), static_cast<uint32_t>(c.password.size()),
                                           key.data()),
                  0U);
        EXPECT_EQ(key, expected);
    }
    // Iterations of 0 or less are 2048.
    Bytes zero(16), standard(16);
    // An iteration count of 0 is not refused but replaced, so its key must equal the one made with
    // 2048.
    ASSERT_EQ(kelto_pkcs5_derivekey_ex(bytes("salt"), 4, 0, 16, bytes("pw"), 2, zero.data()), 0U);
    ASSERT_EQ(kelto_pkcs5_derivekey_ex(bytes("salt"), 4, 2048, 16, bytes("pw"), 2, standard.data()), 0U);
    EXPECT_EQ(zero, standard);
}

TEST(DeriveKey, RefusalsLeaveNoKeyBytes) {
    struct Case {
        const char* name;
        std::string password, salt;
        uint32_t length;
        uint32_t expected;
    } cases[] = {{"empty password", "", "salt", 16, kInvalidArgument},
                 {"empty salt", "pw", "", 16, kInvalidArgument},
                 {"key too long", "pw", "salt", 65536, kInvalidKeyLength}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 0xAA so that the check for zeros proves the refused call wiped the buffer
        // over the whole requested length, even the 65536 bytes of the too long key.
        Bytes key(c.length, 0xAA);
        EXPECT_EQ(kelto_pkcs5_derivekey_ex(bytes(c.salt), static_cast<uint32_t>(c.salt.size()), 1, c.length,
                                           bytes(c.password), static_cast<uint32_t>(c.password.size()), key.data()),
                  c.expected);
        EXPECT_EQ(key, Bytes(c.length, 0));
    }
    // With a null key there is nothing to wipe, so the call must refuse before it touches the
    // output.
    EXPECT_EQ(kelto_pkcs5_derivekey_ex(bytes("salt"), 4, 1, 16, bytes("pw"), 2, nullptr), kInvalidArgument);
}

TEST(DeriveKey, BuiltInPasswordFormIsRefused) {
    Bytes key(32, 0xAA);
    std::vector<std::string> lines;
    // The log function is a plain function pointer, so the lambda cannot capture. It reaches the
    // local vector through this static pointer instead.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    QEN_ENCRYPT_RegisterLogFunc([](const char* line) { sink->push_back(line); });
    EXPECT_EQ(kelto_pkcs5_derivekey(bytes("salt"), 4, 1000, 32, key.data()), kInvalidArgument);
    // Unregistered before the vector goes out of scope, since the callback would otherwise write
    // through a dangling pointer.
    QEN_ENCRYPT_RegisterLogFunc(nullptr);
    EXPECT_EQ(key, Bytes(32, 0));
    ASSERT_EQ(lines.size(), 1U);
    // The single log line must name the form to use instead, so a caller who is refused learns
    // what to change to.
    EXPECT_NE(lines[0].find("kelto_pkcs5_derivekey_ex"), std::string::npos);
    EXPECT_EQ(kelto_pkcs5_derivekey(nullptr, 0, 0, 0, nullptr), kInvalidArgument);
}
