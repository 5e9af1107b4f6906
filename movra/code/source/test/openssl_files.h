#pragma once
// A temporary folder that a shell script of openssl commands fills once for a whole suite, with helpers that run
// further commands in it and read its files; and the suite base that makes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sec_pki_error.h"
#include "testkit/tempdir.h"

namespace movra_test {

// A PKI error ring entry: (function code << 16) | reason.
inline uint32_t pkiPair(uint32_t code, uint32_t reason) { return (code << 16) | reason; }

// The entries on the calling thread's PKI error ring, newest first; the ring is left empty.
inline std::vector<uint32_t> pkiRing() {
    std::vector<uint32_t> out;
    for (uint32_t value = SEC_PKI_getlast_error(); value != 0; value = SEC_PKI_getlast_error()) {
        out.push_back(value);
    }
    return out;
}

class OpensslFiles {
public:
    // Runs script (shell commands) in a new temporary folder; made() tells whether it succeeded.
    explicit OpensslFiles(const std::string& script) { made_ = run("(" + script + ")"); }

    bool made() const { return made_; }
    std::string path(const std::string& name) const { return dir_.file(name); }
    std::string file(const std::string& name) const { return velkaro::testkit::readFile(path(name)); }
    // Runs "openssl <args>" in the folder; true when it succeeds.
    bool openssl(const std::string& args) const { return run("openssl " + args); }

private:
    bool run(const std::string& command) const {
        std::string line = "cd '" + dir_.path() + "' && " + command + " >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

    velkaro::testkit::TempDir dir_;
    bool made_ = false;
};

// A suite whose files Script makes once; each test starts with an empty PKI error ring.
template <const char* Script>
class OpensslSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { files_ = new OpensslFiles(Script); }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(files_->made()) << "openssl could not make the test material";
        SEC_PKI_clear_error();
    }
    static std::string path(const std::string& name) { return files_->path(name); }
    static std::string file(const std::string& name) { return files_->file(name); }
    static bool openssl(const std::string& args) { return files_->openssl(args); }

    static inline OpensslFiles* files_ = nullptr;
};

}  // namespace movra_test
