#pragma once
// UDP ports for a receiver the test starts as another program (ffmpeg reading an SDP description), which binds
// the port itself: the kernel picks it, so two runs of a test side by side never share one.
#include <cstdint>

namespace velkaro::testkit {

// An even port the kernel handed out with the count - 1 ports after it free too (RTP and RTCP pairs), all
// released again for the receiver to bind; 0 when none was found.
uint16_t freeUdpPorts(int count = 2);

// True once some process of this network has a UDP socket bound to port (as /proc/net/udp and udp6 list them).
bool udpPortBound(uint16_t port);

}  // namespace velkaro::testkit
