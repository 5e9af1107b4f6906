#pragma once
// Whether a client's ClientHello offers the system's TLS terms (tlsterms), as every client of the system offers
// them unless it sets its own: TLS 1.2 and later, and below TLS 1.3 the system's suites in their order (TLS 1.3's
// are the TLS library's own). Header only: the test links the terms' header (tlsterms) and velkaro_testkit_tls.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testkit/tls_server.h"
#include "tlsterms/tls_terms.h"

namespace velkaro::testkit {

inline ::testing::AssertionResult OffersTheTlsTerms(const ClientHelloOffer& offer) {
    std::vector<uint16_t> terms;
    for (const tlsterms::Suite& suite : tlsterms::kSuites) terms.push_back(suite.id);
    if (offer.suitesBelowTls13 != terms) {
        ::testing::AssertionResult result = ::testing::AssertionFailure() << "suites below TLS 1.3:";
        for (uint16_t id : offer.suitesBelowTls13) result << " " << std::hex << id;
        return result;
    }
    if (offer.versions.empty()) return ::testing::AssertionFailure() << "no version offered";
    for (uint16_t version : offer.versions) {
        if (version < tlsterms::kLowestVersion) {
            return ::testing::AssertionFailure() << "version " << std::hex << version << " offered";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace velkaro::testkit
