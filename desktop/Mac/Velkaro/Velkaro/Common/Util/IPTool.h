#pragma once
// The computer's IPv4 address as the projection-code requests carry it.
#include <string>

struct ifaddrs;

class IPTool {
public:
    // The first IPv4 address of the interfaces, in the system's order, that is neither 127.0.0.1 nor
    // 0.0.0.0; "127.0.0.1" when there is none or the list cannot be read.
    static std::string localIPForMac();
    // The same choice from a given list (null: none).
    static std::string localIPFromList(const ifaddrs* list);
};
