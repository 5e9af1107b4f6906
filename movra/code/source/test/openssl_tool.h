#pragma once
// Files and openssl command lines for tests that check this library against the openssl tool. Every file goes to
// the test's temporary folder, named after the running test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace movra_test {

using Bytes = std::vector<uint8_t>;

// A path in the temporary folder for this test and name.
inline std::string base(const std::string& name) {
    const char* dir = std::getenv("VELKARO_TEST_TMP");
    std::string folder = dir != nullptr ? dir : ::testing::TempDir();
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : test) {
        ch = ch == '/' ? '_' : ch;
    }
    return folder + "/" + test + "_" + name;
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs an openssl command line whose output file is "OUT"; the file's bytes, empty when it fails.
inline Bytes openssl(const std::string& name, const std::string& args) {
    std::string out = base(name) + ".der";
    std::string command = args;
    for (size_t at = command.find("OUT"); at != std::string::npos; at = command.find("OUT", at + out.size())) {
        command.replace(at, 3, "'" + out + "'");
    }
    command = "openssl " + command + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        return {};
    }
    return readFile(out);
}

// The standard output of a command line, empty when it fails.
inline std::string commandOutput(const std::string& command) {
    std::string out = base("stdout.txt");
    if (std::system((command + " > '" + out + "' 2>/dev/null").c_str()) != 0) {
        return {};
    }
    Bytes bytes = readFile(out);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace movra_test
