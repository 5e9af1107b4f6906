// Arbitrary texts through the DNS front end's command handler; look-ups go to a closed port on loopback.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../../../common/front_service.h"
#include "qen_netb_dns.h"
#include "testkit/fuzz_scratch.h"

namespace {

// A loopback UDP port that nobody serves.
uint16_t ClosedPort()
{
    // Binding with port 0 lets the system choose a free port; getsockname reads it back, and
    // closing the socket leaves nobody listening there.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    (void)getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool Prepare()
{
    // Static, so the scratch folder object outlives this call and stays in place for all later
    // inputs.
    static const velkaro::testkit::FuzzScratchFolder scratch("kelto_dns_front_fuzz");
    if (scratch.path.empty()) {
        return false;
    }
    const char* folder = scratch.path.c_str();
    const std::string resolv = scratch.path + "/resolv.conf";
    FILE* file = fopen(resolv.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    fputs("nameserver 127.0.0.1\n", file);
    fclose(file);
    (void)kelto_dns_set_file_paths(resolv.c_str(), folder);
    kelto_dns_set_server_port(ClosedPort());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs Prepare on the first input only.
    static const bool ready = Prepare();
    (void)ready;
    // The fuzzer's bytes carry no terminator, so they are copied into a string before HandleText
    // measures them with strlen.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Runs without ServiceStartup: no storage exists, so Queue returns false and replies are
    // discarded instead of piling up.
    front::HandleText(text.c_str());
    return 0;
}
