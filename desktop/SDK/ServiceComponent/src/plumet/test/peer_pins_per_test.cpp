// Every test meets terminals of a test PKI of its own on the same loopback address. Under CTest each test has a
// home of its own; run as one process (the race check), the certificate pinned by one test would refuse the next
// test's terminal. So each test gets a pin file of its own.
#include <gtest/gtest.h>

#include <memory>

#include "sarvoclient/kelto_sarvo_client.h"
#include "testkit/tempdir.h"

namespace {

class PinsPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        dir_ = std::make_unique<velkaro::testkit::TempDir>();
        kelto_sarvo_set_tls_trust(nullptr, dir_->file("peer_pins").c_str(), 0);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        kelto_sarvo_set_tls_trust(nullptr, nullptr, 0);
        dir_.reset();
    }
    std::unique_ptr<velkaro::testkit::TempDir> dir_;
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PinsPerTest);
    return true;
}();

}  // namespace
