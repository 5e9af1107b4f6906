// The certificate field reader against certificates made at test time by the openssl command, fields compared
// with what "openssl x509 -noout" prints.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sec_x509.h>
#include <tamsec_osal.h>

#include "qen_https_x509.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::TempDir;

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

struct Cert {
    X509_CERT_S* cert = nullptr;
    std::string pem;
    ~Cert() { X509_freeCert(cert); }
};

// Makes a self-signed certificate with openssl req; extensions as given ("" = none).
void Make(const TempDir& dir, const std::string& name, const std::string& subject, const std::string& extensions,
          Cert* out)
{
    const std::string base = dir.file(name);
    std::string config = "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\n" + subject + "\n[ext]\n" +
                         (extensions.empty() ? "basicConstraints=CA:FALSE\n" : extensions + "\n");
    FILE* file = fopen((base + ".cnf").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(config.c_str(), file);
    fclose(file);
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + base + ".key -out " + base +
                                ".pem -days 400 -config " + base + ".cnf -extensions ext 2>&1 && openssl x509 -in " +
                                base + ".pem -outform DER -out " + base + ".der 2>&1";
    ASSERT_EQ(system((command + " > /dev/null").c_str()), 0) << Shell(command);
    out->pem = base + ".pem";
    const std::string der = Shell("cat " + base + ".der");
    uint32_t used = 0;
    out->cert = X509_decodeCert(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size()), &used);
    ASSERT_NE(out->cert, nullptr);
}

std::string Field(X509_CERT_S* cert, uint32_t id, uint32_t* type = nullptr)
{
    QEN_HTTPS_CERT_FIELD_S* field = nullptr;
    EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(cert, id, &field), 0u) << "id " << id;
    if (field == nullptr) {
        return "";
    }
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t fieldId = 99;
    EXPECT_EQ(QEN_HTTPS_GetFieldData(field, &fieldId, type, &data, &length), 0u);
    EXPECT_EQ(fieldId, id);
    std::string value(reinterpret_cast<const char*>(data), length);
    QEN_HTTPS_DestroyField(field);
    return value;
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class CertField : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (system("openssl version > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "the openssl command is not installed";
        }
    }
    TempDir dir_;
};

TEST_F(CertField, FieldsOfARichCertificate)
{
    Cert cert;
    Make(dir_, "rich",
         "C=DE\nO=Example Org\n0.OU=First Unit\n1.OU=Second Unit\nST=Bavaria\nL=Munich\nCN=abc\n"
         "emailAddress=admin@example.test",
         "subjectAltName=DNS:one.example.test,DNS:two.example.test,IP:192.0.2.5,IP:2001:db8::5,"
         "email:mail@example.test,RID:1.2.3.4",
         &cert);
    ASSERT_NE(cert.cert, nullptr);
    uint32_t type = 9;
    const std::string version = Field(cert.cert, 0, &type);
    EXPECT_EQ(type, QEN_HTTPS_FIELD_INTEGER);
    ASSERT_EQ(version.size(), 4u);
    uint32_t number = 0;
    memcpy(&number, version.data(), 4);
    EXPECT_EQ(number, 2u);
    // Serial number as openssl prints it.
    std::string serial = Shell("openssl x509 -noout -serial -in " + cert.pem);
    serial = serial.substr(serial.find('=') + 1);
    serial.erase(serial.find_last_not_of("\n") + 1);
    std::string ours = Hex(Field(cert.cert, 1, &type));
    while (ours.size() > serial.size() && ours.rfind("00", 0) == 0) {
        ours.erase(0, 2);
    }
    EXPECT_EQ(ours, serial);
    EXPECT_EQ(type, QEN_HTTPS_FIELD_BYTES);
    // sha256WithRSAEncryption: 1.2.840.113549.1.1.11.
    EXPECT_EQ(Hex(Field(cert.cert, 2)), "2A864886F70D01010B");
    EXPECT_EQ(Field(cert.cert, 20, &type), "DE");
    EXPECT_EQ(type, QEN_HTTPS_FIELD_TEXT);
    EXPECT_EQ(Field(cert.cert, 21), "Example Org");
    EXPECT_EQ(Field(cert.cert, 22), "First Unit"); // the first of two
    EXPECT_EQ(Field(cert.cert, 24), "Bavaria");
    EXPECT_EQ(Field(cert.cert, 26), "Munich");
    EXPECT_EQ(Field(cert.cert, 33), "admin@example.test");
    const std::string cn = Field(cert.cert, 35);
    EXPECT_EQ(cn, "abc");
    EXPECT_EQ(cn.size(), 3u);
    EXPECT_EQ(Field(cert.cert, 18), "abc"); // self-signed: the issuer is the subject
    // Validity against openssl's text.
    for (int id : {37, 38}) {
        SCOPED_TRACE(id);
        std::string text = Shell(std::string("openssl x509 -noout ") + (id == 37 ? "-startdate" : "-enddate") +
                               " -in " + cert.pem);
        text = text.substr(text.find('=') + 1);
        struct tm expected = {};
        ASSERT_NE(strptime(text.c_str(), "%b %d %H:%M:%S %Y", &expected), nullptr) << text;
        const std::string date = Field(cert.cert, static_cast<uint32_t>(id), &type);
        EXPECT_EQ(type, QEN_HTTPS_FIELD_BYTES);
        ASSERT_EQ(date.size(), 44u);
        int32_t words[11];
        memcpy(words, date.data(), sizeof words);
        EXPECT_EQ(words[0], expected.tm_sec);
        EXPECT_EQ(words[1], expected.tm_min);
        EXPECT_EQ(words[2], expected.tm_hour);
        EXPECT_EQ(words[3], expected.tm_mday);
        EXPECT_EQ(words[4], expected.tm_mon + 1);
        EXPECT_EQ(words[5], expected.tm_year + 1900);
        for (int i = 6; i < 11; ++i) {
            EXPECT_EQ(words[i], 0);
        }
    }
    const std::string algorithm = Field(cert.cert, 39, &type);
    EXPECT_EQ(type, QEN_HTTPS_FIELD_INTEGER);
    memcpy(&number, algorithm.data(), 4);
    EXPECT_EQ(number, 34u); // RSA
    // The subjectPublicKey bytes: the RSAPublicKey DER that openssl's key dump ends with.
    const std::string key = Field(cert.cert, 40, &type);
    EXPECT_EQ(type, QEN_HTTPS_FIELD_BYTES);
    const std::string spki = Shell("openssl x509 -noout -pubkey -in " + cert.pem +
                                 " | openssl pkey -pubin -outform DER");
    ASSERT_GT(spki.size(), key.size());
    EXPECT_EQ(spki.substr(spki.size() - key.size()), key);
    EXPECT_EQ(Field(cert.cert, 47), "mail@example.test");
    EXPECT_EQ(Field(cert.cert, 48), "one.example.test"); // the first of two
    EXPECT_EQ(Hex(Field(cert.cert, 49)), "C0000205");
    EXPECT_EQ(Hex(Field(cert.cert, 50)), "2A0304");
}

TEST_F(CertField, AbsentFieldsAndBadCalls)
{
    Cert cert;
    Make(dir_, "plain", "CN=plain", "", &cert);
    ASSERT_NE(cert.cert, nullptr);
    QEN_HTTPS_CERT_FIELD_S* keep = reinterpret_cast<QEN_HTTPS_CERT_FIELD_S*>(0x1234);
    for (uint32_t id : {3u, 21u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, id, &keep), QEN_HTTPS_FIELD_ERR_ABSENT);
        EXPECT_EQ(keep, reinterpret_cast<QEN_HTTPS_CERT_FIELD_S*>(0x1234));
    }
    EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 51, &keep), 0x22010001u);
    EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(nullptr, 0, &keep), 0x22010001u);
    EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 0, nullptr), 0x22010001u);
    EXPECT_EQ(keep, reinterpret_cast<QEN_HTTPS_CERT_FIELD_S*>(0x1234));
    EXPECT_EQ(QEN_HTTPS_GetFieldData(nullptr, nullptr, nullptr, nullptr, nullptr), 0x22010001u);
    QEN_HTTPS_DestroyField(nullptr);
    // No unique ids: length 0.
    QEN_HTTPS_CERT_FIELD_S* field = nullptr;
    ASSERT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 41, &field), 0u);
    uint32_t length = 7;
    EXPECT_EQ(QEN_HTTPS_GetFieldData(field, nullptr, nullptr, nullptr, &length), 0u);
    EXPECT_EQ(length, 0u);
    QEN_HTTPS_DestroyField(field);
}

TEST_F(CertField, CopiesOutliveTheCertificateAndUniqueIdsRoundUp)
{
    Cert cert;
    Make(dir_, "uid", "CN=uid", "subjectAltName=IP:10.1.2.3", &cert);
    ASSERT_NE(cert.cert, nullptr);
    const uint8_t uid[2] = {0xAB, 0xC0};
    ASSERT_EQ(X509_setIssuerUID(uid, 2, cert.cert), 0u);
    cert.cert->tbsCertificate->issuerUniqueID.uiBitCount = 12;
    QEN_HTTPS_CERT_FIELD_S* issuer = nullptr;
    QEN_HTTPS_CERT_FIELD_S* address = nullptr;
    ASSERT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 41, &issuer), 0u);
    ASSERT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 49, &address), 0u);
    EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 48, &address), QEN_HTTPS_FIELD_ERR_ABSENT);
    X509_freeCert(cert.cert);
    cert.cert = nullptr;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(QEN_HTTPS_GetFieldData(issuer, nullptr, nullptr, &data, &length), 0u);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(data[0], 0xAB);
    EXPECT_EQ(QEN_HTTPS_GetFieldData(address, nullptr, nullptr, &data, &length), 0u);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[3], 3);
    QEN_HTTPS_DestroyField(issuer);
    QEN_HTTPS_DestroyField(address);
}

TEST_F(CertField, ManyAlternativeNamesGiveTheFirstOfEachKind)
{
    std::string names = "subjectAltName=IP:203.0.113.9";
    for (int i = 0; i < 60; ++i) {
        names += ",DNS:host" + std::to_string(i) + ".example.test";
    }
    names += ",RID:1.3.6.1.4.1.99999.1";
    Cert cert;
    Make(dir_, "many", "CN=many", names, &cert);
    ASSERT_NE(cert.cert, nullptr);
    EXPECT_EQ(Field(cert.cert, 48), "host0.example.test");
    EXPECT_EQ(Hex(Field(cert.cert, 49)), "CB007109");
    EXPECT_EQ(Hex(Field(cert.cert, 50)), "2B06010401868D1F01");
    QEN_HTTPS_CERT_FIELD_S* field = nullptr;
    EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 47, &field), QEN_HTTPS_FIELD_ERR_ABSENT);
    EXPECT_EQ(QEN_HTTPS_GetFieldFromCert(cert.cert, 44, &field), QEN_HTTPS_FIELD_ERR_ABSENT);
}

} // namespace
