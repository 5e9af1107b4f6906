#pragma once
// Files and openssl command lines for tests that check this library against the openssl tool. Every file goes to
// the test process's temporary folder, named after the running test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_folder.h"

namespace movra_test {

using Bytes = std::vector<uint8_t>;

// A path in this process's temporary folder for this test and name.
inline std::string base(const std::string& name) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : test) {
        ch = ch == '/' ? '_' : ch;
    }
    return testFolder() + "/" + test + "_" + name;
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

inline sockaddr_in loopback(int port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A loopback port that was free a moment ago, for a server the test starts; 0 when none could be had.
inline int freeLoopbackPort() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

// True once some process listens on the TCP port of this network (as /proc/net/tcp and tcp6 list it: state 0A).
inline bool tcpPortListening(int port) {
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) return true;
        }
    }
    return false;
}

// POSTs body as contentType to the server on the loopback port once it listens (tried for 10 s) and reads the
// whole reply; empty when nothing listened.
inline std::string httpPost(int port, const std::string& contentType, const std::string& body) {
    sockaddr_in address = loopback(port);
    int fd = -1;
    for (int attempt = 0; attempt < 200 && fd < 0; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (fd < 0) {
        return {};
    }
    std::string post = "POST / HTTP/1.0\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string reply;
    if (::send(fd, post.data(), post.size(), 0) == static_cast<ssize_t>(post.size())) {
        char chunk[4096];
        for (ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0); got > 0; got = ::recv(fd, chunk, sizeof(chunk), 0)) {
            reply.append(chunk, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return reply;
}

}  // namespace movra_test
