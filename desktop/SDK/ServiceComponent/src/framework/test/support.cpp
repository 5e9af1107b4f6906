#include "support.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "brinx/base/base_func.h"
#include "testkit/tempdir.h"

namespace davo::framework::test {

namespace {
// The user's support folder of the whole test program is a temporary folder, made before any test runs.
class SupportFolder : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<velkaro::testkit::TempDir>();
        setenv("XDG_DATA_HOME", dir_->path().c_str(), 1);
        ASSERT_EQ(mkdir(brinx::getApplicationSupportPath().c_str(), 0700), 0);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<velkaro::testkit::TempDir> dir_;
};
::testing::Environment* const supportFolder = ::testing::AddGlobalTestEnvironment(new SupportFolder);
}  // namespace

std::string sharedLog() { return brinx::getApplicationSupportPath().str() + "/log/QorQX.log"; }

}  // namespace davo::framework::test
