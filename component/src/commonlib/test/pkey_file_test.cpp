// RSA private key files made by the openssl command: plain and protected keys told apart, passwords checked, and
// plain keys protected by every cipher index into owner-only files that openssl opens again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commonlib/kelto_crypt.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Collects the log lines of one test. SetUp empties it, so lines from an earlier test cannot
// satisfy a check.
std::vector<std::string> g_log;
void keepLog(const char* text) { g_log.push_back(text); }

// Gives each test its own folder with a new RSA key in two files: plain.pem, and locked.pem with
// the same key under the password s3cret. It needs the openssl command on the path, and if that
// fails in SetUp the test body does not run.
class PkeyFile : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        QEN_ENCRYPT_RegisterLogFunc(keepLog);
        // The traditional form is asked for so that a key decrypted later in that same form can be
        // compared with this file byte by byte.
        ASSERT_TRUE(openssl("genrsa -traditional -out plain.pem 2048"));
        ASSERT_TRUE(openssl("rsa -in plain.pem -traditional -aes256 -passout pass:s3cret -out locked.pem"));
    }
    void TearDown() override { QEN_ENCRYPT_RegisterLogFunc(nullptr); }

    // Runs in a shell inside the test folder, so file names in args are relative to it. The shell
    // splits args at spaces, so a value with a space needs its own quotes. The && makes a failed
    // cd count as a failure too.
    bool openssl(const std::string& args) {
        std::string command = "cd '" + dir_.path() + "' && openssl " + args + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string path(const char* name) const { return dir_.file(name); }
    // Looks for the text inside any line collected so far, so callers clear g_log first when they
    // need the answer of one call.
    bool logged(const std::string& text) const {
        for (const auto& line : g_log) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir dir_;
};

TEST_F(PkeyFile, PlainAndProtectedFilesAreToldApart) {
    // 7 is neither answer, so a flag that was not written is noticed.
    uint32_t flag = 7;
    EXPECT_EQ(KELTO_Pkey_Plaintext_Check(path("plain.pem").c_str(), &flag), 0U);
    EXPECT_EQ(flag, 1U);
    EXPECT_EQ(KELTO_Pkey_Plaintext_Check(path("locked.pem").c_str(), &flag), 0U);
    EXPECT_EQ(flag, 0U);
    ASSERT_TRUE(writeFile(path("other.pem"), "no key here\n"));
    // A file without a key is not an error: the call succeeds with flag 0, the same answer as for
    // a protected key.
    EXPECT_EQ(KELTO_Pkey_Plaintext_Check(path("other.pem").c_str(), &flag), 0U);
    EXPECT_EQ(flag, 0U);
}

TEST_F(PkeyFile, PasswordsAreChecked) {
    uint32_t flag = 7;
    EXPECT_EQ(KELTO_Pkey_Ciphertext_Passwd_Check(path("locked.pem").c_str(), "s3cret", 6, &flag), 0U);
    EXPECT_EQ(flag, 1U);
    // A wrong password is an answer and not a failure: the result is 0 and the flag 0.
    EXPECT_EQ(KELTO_Pkey_Ciphertext_Passwd_Check(path("locked.pem").c_str(), "wrong!", 6, &flag), 0U);
    EXPECT_EQ(flag, 0U);
    // The length counts and not the terminator: with 5 the password tried is "s3cre", which does
    // not open the key.
    EXPECT_EQ(KELTO_Pkey_Ciphertext_Passwd_Check(path("locked.pem").c_str(), "s3cret", 5, &flag), 0U);
    EXPECT_EQ(flag, 0U);
    g_log.clear();
    // Asking for the password of an unprotected key is an error with result 1, unlike a wrong
    // password.
    EXPECT_EQ(KELTO_Pkey_Ciphertext_Passwd_Check(path("plain.pem").c_str(), "s3cret", 6, &flag), 1U);
    EXPECT_TRUE(logged("Error plaintext"));
}

TEST_F(PkeyFile, PlainKeysAreProtectedIntoOwnerOnlyFilesOpensslOpens) {
    const std::string plain = readFile(path("plain.pem"));
    for (uint32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        std::string out = path("out.pem");
        // An existing file with a wider mode is narrowed too.
        ASSERT_TRUE(writeFile(out, "old"));
        ASSERT_EQ(chmod(out.c_str(), 0644), 0);
        ASSERT_EQ(KELTO_Pkey_Plaintext_Encode(path("plain.pem").c_str(), "new pass", 8, index, out.c_str()), 0U);
        struct stat info {};
        ASSERT_EQ(stat(out.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions, here read and write for
        // the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600U);
        const std::string text = readFile(out);
        const char* names[] = {"AES-256-CBC", "DES-EDE3-CBC", "AES-128-CBC"};
        // The header names the cipher, so this shows that the index chose it. The order of names
        // must follow the library's indexes.
        EXPECT_NE(text.find(std::string("DEK-Info: ") + names[index] + ","), std::string::npos) << text;
        ASSERT_TRUE(openssl("rsa -in out.pem -passin 'pass:new pass' -traditional -out back.pem"));
        // Opening the file proves the password works. Equality with the first file proves the key
        // came through unchanged.
        EXPECT_EQ(readFile(path("back.pem")), plain);
        uint32_t flag = 0;
        EXPECT_EQ(KELTO_Pkey_Ciphertext_Passwd_Check(out.c_str(), "new pass", 8, &flag), 0U);
        EXPECT_EQ(flag, 1U);
        std::remove(out.c_str());
    }
    // A fresh output file is created 0600.
    ASSERT_EQ(KELTO_Pkey_Plaintext_Encode(path("plain.pem").c_str(), "pw", 2, 0, path("fresh.pem").c_str()), 0U);
    struct stat info {};
    ASSERT_EQ(stat(path("fresh.pem").c_str(), &info), 0);
    // Under the usual umask of 022 a file created with default rights would be 0644, so 0600 has
    // to come from the call.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(PkeyFile, Refusals) {
    uint32_t flag = 0;
    const std::string plain = path("plain.pem");
    const std::string out = path("out.pem");
    struct Case {
        const char* name;
        uint32_t result;
        const char* logged;
    };
    // The calls run in this order while the array is filled. The loop below only compares stored
    // results, and by then g_log holds the lines of all of them.
    const Case cases[] = {
        {"check null path", KELTO_Pkey_Plaintext_Check(nullptr, &flag), "Error params NULL"},
        {"check null flag", KELTO_Pkey_Plaintext_Check(plain.c_str(), nullptr), "Error params NULL"},
        {"check missing file", KELTO_Pkey_Plaintext_Check(path("none.pem").c_str(), &flag), "Error file not exist"},
        {"password null", KELTO_Pkey_Ciphertext_Passwd_Check(plain.c_str(), nullptr, 0, &flag), "Error params NULL"},
        {"password missing file", KELTO_Pkey_Ciphertext_Passwd_Check(path("none.pem").c_str(), "x", 1, &flag),
         "Error file not exist"},
        {"encode null output", KELTO_Pkey_Plaintext_Encode(plain.c_str(), "pw", 2, 0, nullptr), "Error params NULL"},
        {"encode protected key", KELTO_Pkey_Plaintext_Encode(path("locked.pem").c_str(), "pw", 2, 0, out.c_str()),
         "Error not plaintext"},
        {"encode index 3", KELTO_Pkey_Plaintext_Encode(plain.c_str(), "pw", 2, 3, out.c_str()),
         "Error PEM_encode failed enAlgId:3, uiKeyLen:2"},
        {"encode empty password", KELTO_Pkey_Plaintext_Encode(plain.c_str(), "", 0, 0, out.c_str()),
         "Error PEM_encode failed enAlgId:0, uiKeyLen:0"},
        {"encode into a missing folder",
         KELTO_Pkey_Plaintext_Encode(plain.c_str(), "pw", 2, 0, path("none/out.pem").c_str()),
         "Error SEC_saveDERCodeToFile failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refusal gives the same result 1, so the log text is what tells the reasons apart.
        // For the encoding failures it also shows the cipher index and the password length, such
        // as 3 and 2.
        EXPECT_EQ(c.result, 1U);
        EXPECT_TRUE(logged(c.logged));
    }
}

}  // namespace
