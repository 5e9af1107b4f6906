#pragma once
// Files kept beside a test's source, found from that source's __FILE__.
#include <string>

namespace velkaro::testkit {

// The path of `name` in the folder of `sourceFile` (pass __FILE__). A relative __FILE__ (compilers under ccache
// with a base folder write them relative to the build folder) is resolved against VELKARO_BUILD_DIR, which
// every test program gets in its environment.
std::string besideSource(const char* sourceFile, const std::string& name);

}  // namespace velkaro::testkit
