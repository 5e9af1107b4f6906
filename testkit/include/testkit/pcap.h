// UDP captures for checking packets with tshark: a pcap file (raw IPv4 link) and a command's output.
#ifndef VELKARO_TESTKIT_PCAP_H
#define VELKARO_TESTKIT_PCAP_H

#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace velkaro::testkit {

// The standard output of a shell command.
inline std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A command that cannot be started gives the same empty string as one that prints nothing.
    // Only stdout comes through the pipe, and the exit status from pclose is dropped, so a caller
    // has to judge by the text.
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

// A pcap file (raw IPv4 link) of the packets as UDP datagrams from port 5000/5001 to the given ports.
inline void WritePcap(const std::string& path, const std::vector<std::pair<bool, std::vector<uint8_t>>>& packets,
                      uint16_t port) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&](const void* p, size_t n) {
        out.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
    };
    // The fields go out in host byte order, and the leading magic number tells a reader which
    // order that is. On a little-endian host 0x00040002 lays down major version 2, then minor 4.
    // 65535 is the longest packet kept and 101 the raw IP link type, so no Ethernet header
    // precedes a packet.
    const uint32_t header[6] = {0xa1b2c3d4, 0x00040002, 0, 0, 65535, 101};
    put(header, sizeof header);
    uint32_t second = 1;
    for (const auto& [isRtcp, bytes] : packets) {
        const size_t total = 20 + 8 + bytes.size();
        // Timestamps are made up, one second apart from 1, so packets keep their order. Captured
        // and original length are equal because nothing is cut.
        const uint32_t record[4] = {second++, 0, static_cast<uint32_t>(total), static_cast<uint32_t>(total)};
        put(record, sizeof record);
        uint8_t ip[20] = {0x45,
                          0,
                          static_cast<uint8_t>(total >> 8),
                          static_cast<uint8_t>(total),
                          0,
                          0,
                          0x40,
                          0,
                          64,
                          17,
                          0,
                          0,
                          127,
                          0,
                          0,
                          1,
                          127,
                          0,
                          0,
                          1};
        // The checksum bytes must still be zero here. With 12 payload bytes total is 40, the words
        // add up to 0x1C33B, the carry folds in to give 0xC33C, and the complement 0x3CC3 is
        // stored high byte first.
        uint32_t sum = 0;
        for (int i = 0; i < 20; i += 2) sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
        while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = static_cast<uint8_t>(~sum >> 8);
        ip[11] = static_cast<uint8_t>(~sum);
        put(ip, sizeof ip);
        const uint16_t to = static_cast<uint16_t>(port + (isRtcp ? 1 : 0));
        const size_t udpLength = 8 + bytes.size();
        // 0x1388 is 5000 and 0x1389 is 5001. The zero checksum at the end means "not computed",
        // which UDP over IPv4 allows.
        const uint8_t udp[8] = {0x13,
                                static_cast<uint8_t>(isRtcp ? 0x89 : 0x88),
                                static_cast<uint8_t>(to >> 8),
                                static_cast<uint8_t>(to),
                                static_cast<uint8_t>(udpLength >> 8),
                                static_cast<uint8_t>(udpLength),
                                0,
                                0};
        put(udp, sizeof udp);
        put(bytes.data(), bytes.size());
    }
}

}  // namespace velkaro::testkit

#endif
