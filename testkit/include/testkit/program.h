#pragma once
// Programs a fixture runs (Xvfb, pulseaudio, pactl…), found on PATH.
#include <string>

namespace velkaro::testkit {

// The full path of an executable named `name` in a folder of PATH (/usr/bin:/bin when PATH is unset), or an
// empty string when there is none.
std::string findProgram(const char* name);

}  // namespace velkaro::testkit
