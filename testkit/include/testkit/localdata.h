#pragma once
// Data files kept in a "data" folder beside a test's source.
#include <source_location>
#include <string>

#include "testkit/sourcepath.h"

namespace velkaro::testkit {

// The path of `name` in the "data" folder beside the calling source file.
inline std::string localData(const char* name, std::source_location where = std::source_location::current()) {
    return besideSource(where.file_name(), std::string("data/") + name);
}

}  // namespace velkaro::testkit
