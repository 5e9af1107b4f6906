// Stored passwords: encryption sizes and limits, fresh key material, round trips of the proxy and TLS records, and
// no plain password in the encrypted records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "http_pwd_internal.h"
#include "httptrans/kelto_http_pwd.h"

namespace {

// memmem takes explicit lengths, so the search goes on past the zero bytes in a binary record,
// where a C string search would stop.
bool contains(const void* haystack, size_t size, const std::string& needle) {
    return memmem(haystack, size, needle.data(), needle.size()) != nullptr;
}

TEST(HttpPwd, CipherSizesAndTheLengthLimit) {
    // Padding always adds at least one byte, so the cipher text is the next multiple of 16 above
    // the text: 15 gives 16, but 16 gives 32. 287 is the longest text accepted and fills 288
    // bytes; 288 is refused.
    const struct {
        size_t length;
        uint32_t rc;
        uint32_t cipherLength;
    } cases[] = {{0, 0, 16}, {15, 0, 16}, {16, 0, 32}, {255, 0, 256}, {287, 0, 288}, {288, 1, 0}, {400, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'p');
        kelto_http_enc_pwd record{};
        ASSERT_EQ(http_encrypt(text.c_str(), static_cast<uint32_t>(c.length), &record), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(record.cipher_len, 0U);  // refused, never cut
            continue;
        }
        EXPECT_EQ(record.cipher_len, c.cipherLength);
        // Room for the longest accepted text, 287 characters, and its terminator.
        char back[300] = {};
        // Goes in as the capacity of the buffer and comes back as the text's length without the
        // terminator.
        uint32_t size = sizeof(back);
        ASSERT_EQ(http_decrypt(&record, back, &size), 0U);
        EXPECT_EQ(size, c.length);
        EXPECT_EQ(std::string(back), text);
    }
}

TEST(HttpPwd, DecryptRefusesWhatDoesNotFitTheOutput) {
    kelto_http_enc_pwd record{};
    ASSERT_EQ(http_encrypt("abcdef", 6, &record), 0U);
    char out[6];
    // The fill pattern shows that a refused call writes nothing at all, not even a shortened text.
    std::memset(out, 'x', sizeof(out));
    uint32_t size = sizeof(out);  // six characters need seven bytes
    EXPECT_EQ(http_decrypt(&record, out, &size), 1U);
    EXPECT_EQ(std::string(out, sizeof(out)), "xxxxxx");
    // A damaged length is not read past the record.
    record.cipher_len = 100000;
    // The size is both input and output, so it is set again instead of relying on what the refused
    // call left in it.
    size = sizeof(out);
    EXPECT_NE(http_decrypt(&record, out, &size), 0U);
}

TEST(HttpPwd, EveryEncryptionDrawsFreshKeyAndIv) {
    kelto_http_enc_pwd a{};
    kelto_http_enc_pwd b{};
    ASSERT_EQ(http_encrypt("secret", 6, &a), 0U);
    ASSERT_EQ(http_encrypt("secret", 6, &b), 0U);
    EXPECT_NE(std::memcmp(a.key, b.key, sizeof(a.key)), 0);
    EXPECT_NE(std::memcmp(a.iv, b.iv, sizeof(a.iv)), 0);
    // Equal texts must not give equal cipher texts. Both are 16 bytes long for six characters, so
    // comparing a.cipher_len bytes stays within both records.
    EXPECT_NE(std::memcmp(a.cipher, b.cipher, a.cipher_len), 0);
}

TEST(HttpPwd, ProxyRecordRoundTripWithoutThePlainPassword) {
    kelto_http_proxy_param plain{};
    std::strcpy(plain.ip, "10.0.0.8");
    plain.port = 3128;
    std::strcpy(plain.username, "proxyuser");
    const std::string password = "Pr0xy-Passw0rd-unique";
    std::strcpy(plain.password, password.c_str());
    kelto_http_enc_proxy_param stored{};
    ASSERT_EQ(kelto_http_encrypt_proxy_param(&plain, &stored), 0U);
    // The whole record is searched, not just the password field, so that a copy in any other field
    // or in padding would be found too.
    EXPECT_FALSE(contains(&stored, sizeof(stored), password));
    EXPECT_STREQ(stored.ip, "10.0.0.8");
    EXPECT_EQ(stored.port, 3128U);

    kelto_http_proxy_param back{};
    // Decryption needs nothing but the record: the key and IV are stored in it beside the cipher
    // text.
    ASSERT_EQ(kelto_http_decrypt_proxy_param(&stored, &back), 0U);
    EXPECT_STREQ(back.ip, "10.0.0.8");
    EXPECT_EQ(back.port, 3128U);
    EXPECT_STREQ(back.username, "proxyuser");
    EXPECT_EQ(std::string(back.password), password);

    // Each pointer of both calls is null once, and each case returns 1.
    EXPECT_EQ(kelto_http_encrypt_proxy_param(nullptr, &stored), 1U);
    EXPECT_EQ(kelto_http_encrypt_proxy_param(&plain, nullptr), 1U);
    EXPECT_EQ(kelto_http_decrypt_proxy_param(nullptr, &back), 1U);
    EXPECT_EQ(kelto_http_decrypt_proxy_param(&stored, nullptr), 1U);
    // A password field without its terminator is refused rather than read past.
    std::memset(plain.password, 'a', sizeof(plain.password));
    EXPECT_EQ(kelto_http_encrypt_proxy_param(&plain, &stored), 1U);
}

TEST(HttpPwd, TlsRecordRoundTripAndANeverEncryptedRecord) {
    kelto_http_tls_param plain{};
    std::strcpy(plain.ca_cert_path, "/etc/ca/root.pem");
    std::strcpy(plain.client_cert_path, "/c/cert.pem");
    std::strcpy(plain.client_key_path, "/c/key.pem");
    // 255 characters plus one byte of padding make exactly 256, which is the length checked below.
    const std::string password(255, 'k');
    std::strcpy(plain.client_key_pwd, password.c_str());
    plain.tls_mode = 3;
    plain.vertfy_server_mode = 1;
    kelto_http_enc_tls_param stored{};
    ASSERT_EQ(kelto_http_encrypt_tls_param(&plain, &stored), 0U);
    EXPECT_EQ(stored.client_key_pwd.cipher_len, 256U);
    // Looks for 32 characters in a row instead of all 255, so a partial copy of the password is
    // noticed as well.
    EXPECT_FALSE(contains(&stored, sizeof(stored), std::string(32, 'k')));
    kelto_http_tls_param back{};
    ASSERT_EQ(kelto_http_decrypt_tls_param(&stored, &back), 0U);
    EXPECT_STREQ(back.ca_cert_path, "/etc/ca/root.pem");
    EXPECT_STREQ(back.client_cert_path, "/c/cert.pem");
    EXPECT_STREQ(back.client_key_path, "/c/key.pem");
    EXPECT_EQ(std::string(back.client_key_pwd), password);
    EXPECT_EQ(back.tls_mode, 3U);
    EXPECT_EQ(back.vertfy_server_mode, 1U);

    kelto_http_enc_tls_param zero{};
    kelto_http_tls_param out{};
    // The output starts with old values to show which fields a failed call overwrites.
    std::strcpy(out.ca_cert_path, "old");
    std::strcpy(out.client_key_pwd, "keep me");
    out.tls_mode = 9;
    // A record of zeros has no cipher text, so the password cannot be decrypted. The plain fields
    // are still copied before the failure: the path turns empty and the mode 0, while the old
    // password stays. A caller must check the result before using the output.
    EXPECT_NE(kelto_http_decrypt_tls_param(&zero, &out), 0U);
    EXPECT_STREQ(out.ca_cert_path, "");
    EXPECT_EQ(out.tls_mode, 0U);
    EXPECT_STREQ(out.client_key_pwd, "keep me");
}

TEST(HttpPwd, RawCipherCalls) {
    uint8_t key[32];
    uint8_t iv[16];
    uint8_t cipher[32];
    uint32_t length = 16;  // 16 bytes of text need 32
    const uint8_t text[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    // length is the capacity on entry and the cipher length on return. A text of exactly 16 bytes
    // gets a full block of padding, so 16 is too small.
    EXPECT_EQ(HTTPTRANS_Encrypt(text, 16, key, 32, iv, 16, cipher, &length), 1U);
    length = sizeof(cipher);
    ASSERT_EQ(HTTPTRANS_Encrypt(text, 16, key, 32, iv, 16, cipher, &length), 0U);
    EXPECT_EQ(length, 32U);
    uint8_t plain[32];
    // Unlike the size given to http_decrypt, this one is output only: it goes in as 0 and the call
    // still succeeds.
    uint32_t plainLength = 0;
    ASSERT_EQ(HTTPTRANS_Decrypt(cipher, length, key, 32, iv, 16, plain, &plainLength), 0U);
    EXPECT_EQ(plainLength, 16U);
    EXPECT_EQ(std::memcmp(plain, text, 16), 0);
    key[0] ^= 1;
    const uint32_t wrong = HTTPTRANS_Decrypt(cipher, length, key, 32, iv, 16, plain, &plainLength);
    // A wrong key usually spoils the padding and gives an error, but random bytes can look like
    // valid padding by chance. So another length or another text counts as well; only the original
    // text would be a failure.
    EXPECT_TRUE(wrong != 0 || plainLength != 16 || std::memcmp(plain, text, 16) != 0);
}

}  // namespace
