// OpenSSL as the oracle: values it generates from a description decode and re-encode byte for byte, and what we
// encode parses with `openssl asn1parse`.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asn_test_templates.h"
#include "asn_test_util.h"
#include "sec_asn.h"
#include "tamsec_osal.h"
#include "test_folder.h"

using namespace movra_test;

namespace {

// Compares the template-driven encoder and decoder with openssl's through files in a shared test
// folder. One way, a textual description becomes DER through openssl, is decoded here and must
// encode again to the same bytes. The other way, values built in memory are encoded and openssl's
// listing of them is searched for a telling piece. A failing tool shows up as an empty result,
// which the tests check for or cannot match.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The DER that `openssl asn1parse -genconf` makes of config; empty when the tool fails.
std::vector<uint8_t> generate(const std::string& name, const std::string& config) {
    // The running test's name goes into the file name, so tests sharing the folder do not
    // overwrite each other's files.
    std::string base = testFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    std::string conf = base + ".cnf";
    std::string der = base + ".der";
    // The temporary stream closes at the end of the statement, so the description is complete on
    // disk before openssl reads it.
    std::ofstream(conf) << config;
    std::string command = "openssl asn1parse -genconf '" + conf + "' -out '" + der + "' -noout >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return readFile(der);
}

// The output of `openssl asn1parse` over bytes; empty when it refuses them.
std::string parse(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string der = testFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name +
                      ".ours.der";
    std::ofstream(der, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    std::string command = "openssl asn1parse -inform DER -in '" + der + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char chunk[512];
    size_t n = 0;
    // Reads until end of file, before pclose, so openssl cannot block on a full pipe.
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        out.append(chunk, n);
    }
    // Text printed before a failure is dropped: a nonzero exit gives an empty string.
    return pclose(pipe) == 0 ? out : std::string();
}

// Values chosen for their encoding edges. 0xFF needs a leading zero byte (02 02 00 FF), -129 takes
// two bytes (FF 7F), and bits 0 to 3 give F0 with 4 unused bits. The names are listed out of
// order, while DER sorts a set by encoding: A, AB, BBB.
const char* kRecordConfig = R"(asn1 = SEQUENCE:rec
[rec]
version = EXPLICIT:0,INTEGER:2
serial = INTEGER:0xFF
alg = SEQUENCE:alg
flags = IMPLICIT:1,FORMAT:BITLIST,BITSTRING:0,1,2,3
names = SET:names
inner = IMPLICIT:2,SEQUENCE:inner
crit = BOOLEAN:TRUE
extra = EXPLICIT:3,OCTETSTRING:hello
[alg]
oid = OID:rsaEncryption
p = NULL
[names]
n1 = PRINTABLESTRING:BBB
n2 = PRINTABLESTRING:A
n3 = PRINTABLESTRING:AB
[inner]
n = INTEGER:-129
t = IMPLICIT:0,UTF8String:hi
)";

TEST(OpenSslOracle, GeneratedRecordRoundTripsByteForByte) {
    std::vector<uint8_t> der = generate("record", kRecordConfig);
    ASSERT_FALSE(der.empty()) << "openssl asn1parse -genconf failed";
    Decoded record(der, &Record_item);
    ASSERT_TRUE(record.ok());
    // Everything was consumed, so no trailing bytes went unnoticed.
    EXPECT_EQ(record.used(), der.size());
    // Points into record, which keeps ownership.
    Record* r = record.as<Record>();
    EXPECT_EQ(*r->version, 2);
    EXPECT_EQ(r->inner->number, -129);
    EXPECT_EQ(r->names.count, 3);
    EXPECT_EQ(r->extra.uiLength, 5U);
    EXPECT_EQ(record.reencoded(), toHex(der.data(), static_cast<uint32_t>(der.size())));
}

TEST(OpenSslOracle, GeneratedPrimitivesRoundTrip) {
    // The inputs lie at limits: -128 still fits one byte, 2147483647 is the largest 32-bit value,
    // and the long integer exceeds any machine word. The set 3, 1, 256 is written sorted as 1, 3,
    // 256, while the sequence keeps 3, 1.
    struct Case {
        const char* config;
        const ASN_ITEM_S* item;
    } cases[] = {
        {"asn1 = INTEGER:-128\n", &stAsnItemInt},
        {"asn1 = INTEGER:2147483647\n", &stAsnItemInt},
        {"asn1 = INTEGER:0x00FF00FF00FF00FF00FF00FF00FF00FF00FF\n", &stAsnItemBigInt},
        {"asn1 = ENUMERATED:5\n", &stAsnItemEnum},
        {"asn1 = BOOLEAN:FALSE\n", &stAsnItemBool},
        {"asn1 = NULL\n", &stAsnItemNull},
        {"asn1 = OID:1.2.840.113549.1.9.1\n", &stAsnItemOid},
        {"asn1 = IA5STRING:user@example.com\n", &stAsnItemIA5Str},
        {"asn1 = UTF8String:caf\xC3\xA9\n", &stAsnItemUTF8Str},
        {"asn1 = UTCTIME:491231235959Z\n", &stAsnItemUTCTime},
        {"asn1 = GENERALIZEDTIME:20500101000000Z\n", &stAsnItemGenTime},
        {"asn1 = FORMAT:HEX,BITSTRING:A5C3\n", &stAsnItemBits},
        {"asn1 = FORMAT:HEX,OCTETSTRING:00FF10\n", &stAsnItemOct},
        {"asn1 = SET:s\n[s]\na = INTEGER:3\nb = INTEGER:1\nc = INTEGER:256\n", &IntSetOf_item},
        {"asn1 = SEQUENCE:s\n[s]\na = INTEGER:3\nb = INTEGER:1\n", &IntSeqOf_item},
    };
    // Numbers the files prim0, prim1 and so on, since the descriptions themselves would not do as
    // file names.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        std::vector<uint8_t> der = generate("prim" + std::to_string(index++), c.config);
        ASSERT_FALSE(der.empty());
        Decoded value(der, c.item);
        ASSERT_TRUE(value.ok());
        EXPECT_EQ(value.reencoded(), toHex(der.data(), static_cast<uint32_t>(der.size())));
    }
}

TEST(OpenSslOracle, OurEncodingsParse) {
    // These values live on the stack and point at each other or at literals, so nothing but the
    // encoder's output is freed.
    SEC_AsnInt five = 5;
    ByInt byInt = {1, &five};
    Inner inner = {-1, {2, reinterpret_cast<uint8_t*>(const_cast<char*>("hi"))}};
    AlgId alg = {kOidRsa, nullptr};
    // mustShow is a piece of openssl's listing: a context tag, a negative number in its signed
    // hexadecimal form, or an OID's name.
    struct Case {
        const char* name;
        void* value;
        const ASN_ITEM_S* item;
        const char* mustShow;
    } cases[] = {
        {"byint", &byInt, &ByInt_item, "cont [ 0 ]"},
        {"inner", &inner, &Inner_item, "INTEGER           :-01"},
        {"alg", &alg, &AlgId_item, "rsaEncryption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t length = 0;
        uint8_t* bytes = AllEncode(c.value, &length, c.item, 0);
        ASSERT_NE(bytes, nullptr);
        std::string shown = parse(c.name, std::vector<uint8_t>(bytes, bytes + length));
        // The bytes were copied into the vector for parse, so they can go before the check.
        tamsec_free(bytes);
        // Also fails when openssl refuses the encoding, because shown is then empty.
        EXPECT_NE(shown.find(c.mustShow), std::string::npos) << shown;
    }
}

}  // namespace
