#pragma once
// The temporary folder of this test process. The work folder is shared by test processes running side by side,
// copies of the same test among them: each process keeps its files in a folder of its own, removed at its exit.
#include <string>

#include "testkit/tempdir.h"

namespace movra_test {

inline const std::string& testFolder() {
    static const velkaro::testkit::TempDir folder;
    return folder.path();
}

}  // namespace movra_test
