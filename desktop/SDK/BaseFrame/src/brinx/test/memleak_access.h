#pragma once
// Nothing in the system switches the leak register on; the tests do, through this friend of MemLeakChecker.
#include <sstream>
#include <string>

#include "brinx/base/base_memleak.h"

namespace brinx {

struct MemLeakCheckerAccess {
    static void start() { MemLeakChecker::instance()->start(); }
    static void stop() { MemLeakChecker::instance()->stop(); }
    static void dumpOn() { MemLeakChecker::instance()->dumpOn(); }
};

namespace testing_support {

// The register's current report.
inline std::string leakReport() {
    std::ostringstream os;
    MemLeakChecker::instance()->dump(os);
    return os.str();
}

}  // namespace testing_support
}  // namespace brinx
