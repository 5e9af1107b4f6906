// The buffers of Bytes and of the text conversions are registered with the leak checker and released.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "brinx/base/base_memleak.h"
#include "memleak_access.h"
#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_string.h"

namespace brinx {

namespace {

std::string report() { return testing_support::leakReport(); }

class Tracking : public ::testing::Test {
protected:
    void SetUp() override {
        MemLeakChecker::destroy();
        MemLeakCheckerAccess::start();
    }
    void TearDown() override { MemLeakChecker::destroy(); }
};

TEST_F(Tracking, BytesBuffersAreLabelled) {
    {
        Bytes b(4);
        const std::string held = report();
        EXPECT_NE(held.find("base_type_bytes"), std::string::npos) << held;
        EXPECT_NE(held.find("alloc"), std::string::npos) << held;
        b.append(istr("0123456789"));  // grows: the old buffer is released
        b.clear();
        EXPECT_NE(report().find("Congratulations! No memory leaked."), std::string::npos) << report();
        Bytes c(istr("abc"));
    }
    EXPECT_NE(report().find("Congratulations! No memory leaked."), std::string::npos) << report();
}

TEST_F(Tracking, ConversionBuffersAreReleased) {
    {
        AutoPtr<char> s = to_str(L"x");
        const std::string held = report();
        EXPECT_NE(held.find("base_type_string"), std::string::npos) << held;
        EXPECT_NE(held.find("to_str"), std::string::npos) << held;
        AutoPtr<wchar_t> w = to_wstr("y");
        std::wstring ws;
        utf8ToWstring(istr("z"), ws);
        String a;
        wstringToAnsi(iwstr(L"q"), a);
    }
    EXPECT_NE(report().find("Congratulations! No memory leaked."), std::string::npos) << report();
}

}  // namespace
}  // namespace brinx
