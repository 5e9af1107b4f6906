#pragma once
// A temporary folder that a shell script of openssl commands fills once for a whole suite, with helpers that run
// further commands in it and read its files; and the suite base that makes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sec_pki_error.h"
#include "testkit/tempdir.h"

namespace movra_test {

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
