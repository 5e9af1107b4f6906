// Validity reports of certificates with fixed dates made by "openssl ca": inside, before, after, at the edges,
// with an offset, and for a file where one certificate of three has expired.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "openssl_files.h"
#include "sec_pem.h"
#include "sec_pki_error.h"
#include "sec_pki_file.h"
#include "sec_pki_validity.h"
#include "tamsec_osal.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::readFile;

// Every field not set here stays zero through the empty initialiser, so with no hour given the
// result is midnight. Months count from 1, and nothing is range-checked: MissingEndsAndCrlCodes
// relies on that to build a date with month 0.
SEC_DATETIME_S date(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0) {
    SEC_DATETIME_S d = {};
    d.uwYear = year;
    d.ucMonth = month;
    d.ucDay = day;
    d.ucHour = hour;
    return d;
}

// Seconds since 1970, read as UTC by timegm, so the expected counts don't depend on the machine's
// time zone. Minutes and seconds are left out, which fits because date() sets nothing finer than
// the hour. 2020-01-01 gives 1577836800; dates before 1970 give negative values.
int64_t epoch(const SEC_DATETIME_S& d) {
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, while SEC_DATETIME_S holds the full year
    // and months from 1.
    t.tm_year = d.uwYear - 1900;
    t.tm_mon = d.ucMonth - 1;
    t.tm_mday = d.ucDay;
    t.tm_hour = d.ucHour;
    return static_cast<int64_t>(timegm(&t));
}

// Turns a result list into a vector and releases the list. The caller's pointer is null
// afterwards, so the same variable can go straight into the next call. A null list gives an empty
// vector, which the size checks then report.
std::vector<SEC_PKI_VALIDITY_RESULT_S> take(SEC_List_S** results) {
    std::vector<SEC_PKI_VALIDITY_RESULT_S> out;
    if (*results == nullptr) {
        return out;
    }
    for (SEC_ListNode_S* node = SEC_LIST_firstNode(*results); node != nullptr;
         node = SEC_LIST_getNextNode(*results, node)) {
        // The record is copied by value because the original is freed with the list a few lines
        // down.
        out.push_back(*static_cast<SEC_PKI_VALIDITY_RESULT_S*>(SEC_LIST_getData(node)));
    }
    // deleteAll frees the records through tamsec_free; the list header is an allocation of its own
    // and needs the second call.
    SEC_LIST_deleteAll(*results, tamsec_free);
    tamsec_free(*results);
    *results = nullptr;
    return out;
}

// Returns the first code the error queue hands out, or 0 if it is empty, and drops the rest so
// that the next check starts clean. A code packs two numbers, the upper 16 bits and a reason in
// the lower 16: (81 << 16) | 3031 is 5311447.
uint32_t lastPair() {
    uint32_t newest = SEC_PKI_getlast_error();
    // Reading takes an entry off the queue, so the empty body is enough to drain it.
    while (SEC_PKI_getlast_error() != 0) {
    }
    return newest;
}

// Self-signed certificates with fixed periods, from a minimal "openssl ca" set-up.
constexpr char kFixedDatesScript[] =
    "printf '[ca]\\ndefault_ca=own\\n[own]\\ndir=.\\ndatabase=index.txt\\nnew_certs_dir=.\\nserial=serial\\n"
    "default_md=sha256\\npolicy=any\\nunique_subject=no\\n[any]\\ncommonName=supplied\\n' > ca.cnf && "
    "touch index.txt && echo 01 > serial && "
    "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem -subj /CN=fixed "
    "-out req.pem && "
    "mk() { openssl ca -batch -config ca.cnf -selfsign -keyfile k.pem -in req.pem -startdate $2 -enddate $3 "
    "-notext -out $1; } && "
    "mk a.pem 20200101000000Z 20300101000000Z && mk b.pem 20100101000000Z 20150101000000Z && "
    "mk c.pem 20240101000000Z 20260101120000Z && cat a.pem b.pem c.pem > three.pem && "
    "openssl x509 -in a.pem -outform DER -out a.der && "
    "openssl ca -gencrl -config ca.cnf -keyfile k.pem -cert a.pem -crldays 30 -out crl.pem && "
    "openssl crl -in crl.pem -outform DER -out crl.der";

// The tests share the files of one script run. a.pem runs from 2020 to 2030, b.pem from 2010 to
// 2015 and c.pem from 2024 to noon on 2026-01-01; three.pem holds them in that order. All three
// carry the same subject, which is why the script sets unique_subject=no. The CRL has no fixed
// dates: it lasts 30 days from the moment the script ran.
class PkiValidity : public movra_test::OpensslSuite<kFixedDatesScript> {};

TEST_F(PkiValidity, OneCertificateAtSeveralTimes) {
    const SEC_DATETIME_S start = date(2020, 1, 1);
    const SEC_DATETIME_S end = date(2030, 1, 1);
    // Result 0 means inside the period, 9 before its start and 10 after its end. Both edges count
    // as inside.
    struct Case {
        const char* name;
        SEC_DATETIME_S at;
        // Seconds added to the time before it is compared. Noon on 2029-12-31 plus 86400 is noon
        // on 2030-01-01, twelve hours past the end, hence 10.
        int64_t offset;
        int32_t result;
    } cases[] = {
        {"inside", date(2025, 6, 1, 8), 0, 0},
        {"before", date(2019, 12, 31, 23), 0, 9},
        {"after", date(2030, 1, 1, 1), 0, 10},
        {"at the start", start, 0, 0},
        {"at the end", end, 0, 0},
        {"a day ahead of the end", date(2029, 12, 31, 12), 86400, 10},
        {"an hour ahead into the period", date(2019, 12, 31, 23), 3600, 0},
        {"before 1970", date(1965, 3, 1), 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SEC_List_S* results = nullptr;
        int32_t rc = SEC_PKI_VerifyCertFileTime(path("a.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &c.at,
                                                c.offset, &results);
        // A certificate outside its period makes the call return -1, yet the list is still
        // delivered, so the records are read in both cases.
        EXPECT_EQ(rc, c.result == 0 ? 0 : -1);
        EXPECT_EQ(lastPair(), c.result == 0 ? 0U : ((81U << 16) | 3031U));
        auto records = take(&results);
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0].iResult, c.result);
        // The offset counts towards both distances. For "an hour ahead into the period" the time
        // lies 3600 seconds before the start and the offset adds 3600, so this is exactly 0. A
        // negative value means the start is still to come.
        EXPECT_EQ(records[0].lSecsSinceStart, c.offset + epoch(c.at) - epoch(start));
        EXPECT_EQ(records[0].lSecsToEnd, epoch(end) - epoch(c.at) - c.offset);
    }
    // The DER form and the buffer form report the same.
    SEC_DATETIME_S at = date(2025, 6, 1, 8);
    SEC_List_S* results = nullptr;
    ASSERT_EQ(SEC_PKI_VerifyCertFileTime(path("a.der").c_str(), SEC_PKI_FILETYPE_ASN1, nullptr, 0, &at, 0, &results),
              0);
    EXPECT_EQ(take(&results)[0].lSecsToEnd, epoch(end) - epoch(at));
    const std::string text = readFile(path("a.pem"));
    ASSERT_EQ(
        SEC_PKI_VerifyCertBufTime(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                                  SEC_PKI_FILETYPE_PEM, nullptr, 0, &at, 0, &results),
        0);
    EXPECT_EQ(take(&results)[0].iResult, 0);
    // Now: the period runs until 2030.
    ASSERT_EQ(SEC_PKI_VerifyCertFileTime(path("a.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr, 0, &results),
              0);
    // A null time stands for the current one. The exact count changes with each run, so the test
    // looks at the sign alone.
    EXPECT_GT(take(&results)[0].lSecsSinceStart, 0);
}

TEST_F(PkiValidity, OneExpiredCertificateOfThree) {
    SEC_DATETIME_S at = date(2025, 12, 31, 12);
    SEC_List_S* results = nullptr;
    // One expired certificate is enough for -1, even with the other two valid.
    EXPECT_EQ(SEC_PKI_VerifyCertFileTime(path("three.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &at, 0, &results),
              -1);
    EXPECT_EQ(lastPair(), (81U << 16) | 3031U);
    auto records = take(&results);
    // One record per certificate, in file order: a, b, c.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].iResult, 0);
    EXPECT_EQ(records[1].iResult, 10);
    EXPECT_EQ(records[2].iResult, 0);
    // The time is noon on 2025-12-31 and c.pem ends at noon the next day, exactly 86400 seconds
    // later.
    EXPECT_EQ(records[2].lSecsToEnd, 86400);
    // Twelve hours before the third one's end, a day ahead: expired by twelve hours.
    SEC_DATETIME_S late = date(2026, 1, 1, 0);
    EXPECT_EQ(
        SEC_PKI_VerifyCertFileTime(path("c.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, &late, 86400, &results),
        -1);
    records = take(&results);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].iResult, 10);
    // With the offset the time becomes midnight on 2026-01-02. The end was noon the day before, so
    // the distance is minus 12 * 3600.
    EXPECT_EQ(records[0].lSecsToEnd, -43200);
}

TEST_F(PkiValidity, ArgumentsAndUnreadableInput) {
    const std::string pw256(256, 'p');
    SEC_List_S* results = nullptr;
    struct Case {
        const char* name;
        const char* file;
        uint32_t type;
        const uint8_t* password;
        uint32_t passwordLength;
        // The lower half of the expected error code: 3001 for refused arguments, 4015 for a file
        // that isn't there, 4006 for content that can't be decoded as the given type.
        uint32_t pushed;
    } cases[] = {
        {"PFX empty password", "a.pem", SEC_PKI_FILETYPE_PFX, reinterpret_cast<const uint8_t*>(""), 0, 3001},
        {"password of 256", "a.pem", SEC_PKI_FILETYPE_PEM, reinterpret_cast<const uint8_t*>(pw256.data()), 256, 3001},
        {"type 3", "a.pem", 3, nullptr, 0, 3001},
        {"missing file", "none.pem", SEC_PKI_FILETYPE_PEM, nullptr, 0, 4015},
        {"PEM read as DER", "a.pem", SEC_PKI_FILETYPE_ASN1, nullptr, 0, 4006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SEC_PKI_VerifyCertFileTime(path(c.file).c_str(), c.type, c.password, c.passwordLength, nullptr, 0,
                                             &results),
                  -1);
        // Unlike an expired certificate, which also returns -1, a refusal delivers no list, so
        // there is nothing to free.
        EXPECT_EQ(results, nullptr);
        EXPECT_EQ(lastPair(), (81U << 16) | c.pushed);
    }
    // Without a place for the results the call is refused as a bad argument, although the file
    // itself is valid.
    EXPECT_EQ(SEC_PKI_VerifyCertFileTime(path("a.pem").c_str(), SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr, 0, nullptr),
              -1);
    EXPECT_EQ(lastPair(), (81U << 16) | 3001U);
    EXPECT_EQ(SEC_PKI_VerifyCertBufTime(nullptr, 5, SEC_PKI_FILETYPE_PEM, nullptr, 0, nullptr, 0, &results), -1);
    EXPECT_EQ(lastPair(), (81U << 16) | 3001U);
}

// Calls the checker directly, so it needs no openssl files. The fifth argument picks the set of
// codes: with 0 they are 9, 10, 44 and 45 as for certificates, with 1 they are 11, 12, 46 and 47
// as for CRLs.
TEST(PkiValidityChecker, MissingEndsAndCrlCodes) {
    SEC_DATETIME_S at = date(2025, 1, 1);
    SEC_DATETIME_S start = date(2024, 1, 1);
    SEC_DATETIME_S end = date(2026, 1, 1);
    // Month 0 makes this an impossible date, which the checker reports with the code for an
    // unusable start.
    SEC_DATETIME_S bad = date(2025, 0, 1);
    SEC_PKI_VALIDITY_RESULT_S r = {};
    SEC_PKI_VerifyTime_validity_checker(&at, nullptr, &end, 0, 0, &r);
    EXPECT_EQ(r.iResult, 44);
    // Without a start neither distance is worked out: both are 0 although the end is a year away.
    EXPECT_EQ(r.lSecsSinceStart, 0);
    EXPECT_EQ(r.lSecsToEnd, 0);
    SEC_PKI_VerifyTime_validity_checker(&at, &bad, &end, 0, 1, &r);
    EXPECT_EQ(r.iResult, 46);
    SEC_PKI_VerifyTime_validity_checker(&at, &start, nullptr, 0, 1, &r);
    EXPECT_EQ(r.iResult, 47);
    // The start is handled before the missing end is noticed, so this distance is filled in: 366
    // days, as 2024 is a leap year.
    EXPECT_GT(r.lSecsSinceStart, 0);
    // Not yet valid and no end: the end's code replaces it.
    SEC_PKI_VerifyTime_validity_checker(&start, &at, nullptr, 0, 0, &r);
    EXPECT_EQ(r.iResult, 45);
    EXPECT_LT(r.lSecsSinceStart, 0);
    // An inverted period: expired wins.
    SEC_PKI_VerifyTime_validity_checker(&at, &end, &start, 0, 1, &r);
    EXPECT_EQ(r.iResult, 12);
}

// The UTC date days from now.
SEC_DATETIME_S daysFromNow(int days) {
    // The cast comes first so that the product is computed in time_t and not in int.
    time_t when = time(nullptr) + static_cast<time_t>(days) * 86400;
    struct tm t = {};
    gmtime_r(&when, &t);
    // Minutes and seconds are dropped, so the result can be almost an hour early. The CRL cases
    // keep days of distance from the edges, so this doesn't change their outcome.
    return date(static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint8_t>(t.tm_mon + 1),
                static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_hour));
}

TEST_F(PkiValidity, CrlPeriods) {
    // The CRL's period starts when the suite is set up, so these times are relative to now.
    // Tomorrow is inside its 30 days, day 40 is past the end (12), and 2000 is before the start
    // (11).
    struct Case {
        const char* name;
        SEC_DATETIME_S at;
        int32_t result;
    } cases[] = {
        {"tomorrow", daysFromNow(1), 0},
        {"in 40 days", daysFromNow(40), 12},
        {"in 2000", date(2000, 1, 1), 11},
    };
    for (const char* name : {"crl.pem", "crl.der"}) {
        uint32_t type =
            std::string(name).find(".pem") != std::string::npos ? SEC_PKI_FILETYPE_PEM : SEC_PKI_FILETYPE_ASN1;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.name);
            SEC_List_S* results = nullptr;
            EXPECT_EQ(SEC_PKI_VerifyCRLFileTime(path(name).c_str(), type, &c.at, 0, &results), c.result == 0 ? 0 : -1);
            // CRL calls report under 82 with reason 3032, where certificate calls use 81 with
            // 3031.
            EXPECT_EQ(lastPair(), c.result == 0 ? 0U : ((82U << 16) | 3032U));
            auto records = take(&results);
            ASSERT_EQ(records.size(), 1U);
            EXPECT_EQ(records[0].iResult, c.result);
        }
    }
    const std::string text = file("crl.pem");
    SEC_List_S* results = nullptr;
    ASSERT_EQ(SEC_PKI_VerifyCRLBufTime(reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<uint32_t>(text.size()), SEC_PKI_FILETYPE_PEM, nullptr, 0, &results),
              0);
    EXPECT_EQ(take(&results).size(), 1U);
    // A day ahead of a CRL that expires in 30 days, 31 days ahead it has.
    ASSERT_EQ(SEC_PKI_VerifyCRLFileTime(path("crl.der").c_str(), SEC_PKI_FILETYPE_ASN1, nullptr, 31 * 86400, &results),
              -1);
    // A null time with an offset counts from now: 31 days is 2678400 seconds, against the CRL's
    // 2592000.
    EXPECT_EQ(take(&results)[0].iResult, 12);
    EXPECT_EQ(lastPair(), (82U << 16) | 3032U);

    // Reasons differ from the certificate calls: a missing file gives 5001 here, not 4015, and
    // undecodable content 5002, not 4006.
    struct Refusal {
        const char* name;
        const char* file;
        uint32_t type;
        uint32_t reason;
    } refusals[] = {
        {"PFX", "crl.pem", SEC_PKI_FILETYPE_PFX, 3001},
        {"missing", "none.pem", SEC_PKI_FILETYPE_PEM, 5001},
        {"a certificate", "a.pem", SEC_PKI_FILETYPE_PEM, 5002},
        {"PEM read as DER", "crl.pem", SEC_PKI_FILETYPE_ASN1, 5002},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SEC_PKI_VerifyCRLFileTime(path(r.file).c_str(), r.type, nullptr, 0, &results), -1);
        EXPECT_EQ(results, nullptr);
        EXPECT_EQ(lastPair(), (82U << 16) | r.reason);
    }
}

TEST_F(PkiValidity, CrlInfoAndPemRow) {
    for (const char* name : {"crl.pem", "crl.der"}) {
        SCOPED_TRACE(name);
        uint32_t type = 0;
        X509_CRL_S* crl = nullptr;
        // -5 is no result the checker gives, so reading 0 afterwards proves that the call wrote
        // the field.
        SEC_PKI_VALIDITY_RESULT_S result = {-5, 0, 0};
        ASSERT_EQ(SEC_PKI_getCRLInfo(path(name).c_str(), 1, &type, &crl, &result), 0);
        // The call finds the encoding by itself and reports it: 1 for PEM, 2 for DER.
        EXPECT_EQ(type, std::string(name) == "crl.pem" ? 1U : 2U);
        EXPECT_EQ(result.iResult, 0);
        // One day of slack covers the time between making the CRL and reading it here.
        EXPECT_GT(result.lSecsToEnd, 29 * 86400);
        ASSERT_NE(crl, nullptr);
        // Written back as PEM it is openssl's text.
        char* text = PEM_encode(crl, PEM_OBJTYPE_X509_CRL, PEM_PROCTYPE_PLAIN, 0, nullptr, 0);
        ASSERT_NE(text, nullptr);
        // Equal text means that decoding and encoding again keeps every byte, and that the line
        // lengths match as well.
        EXPECT_EQ(std::string(text), file("crl.pem"));
        tamsec_free(text);
        X509CRL_free(crl);
    }
    uint32_t type = 0;
    X509_CRL_S* crl = nullptr;
    // 2 is not accepted as the second argument. With 1 a place for the result is required, so the
    // next call is refused too; with 0 it may be null, and that call gets as far as the content.
    EXPECT_EQ(SEC_PKI_getCRLInfo(path("crl.pem").c_str(), 2, &type, &crl, nullptr), -1);
    EXPECT_EQ(lastPair(), (300U << 16) | 3001U);
    EXPECT_EQ(SEC_PKI_getCRLInfo(path("crl.pem").c_str(), 1, &type, &crl, nullptr), -1);
    EXPECT_EQ(lastPair(), (300U << 16) | 3001U);
    EXPECT_EQ(SEC_PKI_getCRLInfo(path("a.pem").c_str(), 0, &type, &crl, nullptr), -1);
    EXPECT_EQ(lastPair(), (300U << 16) | 5002U);
    // The CRL text is intact and is followed by nothing but newlines, so 5017 comes from the
    // length.
    const std::string padded = file("crl.pem") + std::string(262144, '\n');
    ASSERT_TRUE(velkaro::testkit::writeFile(path("big.pem"), padded));
    EXPECT_EQ(SEC_PKI_getCRLInfo(path("big.pem").c_str(), 0, &type, &crl, nullptr), -1);
    EXPECT_EQ(lastPair(), (300U << 16) | 5017U);
    EXPECT_EQ(crl, nullptr);

    const std::string text = file("crl.pem");
    X509_CRL_S* fromBuffer = pem_decodeCRL_withLen(text.data(), static_cast<uint32_t>(text.size()), nullptr, 0);
    EXPECT_NE(fromBuffer, nullptr);
    X509CRL_free(fromBuffer);
    // A length of zero gives null, even though the pointer leads to a readable CRL.
    EXPECT_EQ(pem_decodeCRL_withLen(text.data(), 0, nullptr, 0), nullptr);
}

}  // namespace
