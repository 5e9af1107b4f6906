#pragma once
// Loopback peers on fixed ports: a network namespace of the test's own, or else a machine-wide lock per port, so
// two test runs on one machine never meet each other's peers.
#include <string>

namespace velkaro::testkit {

// Moves the calling thread, and every thread it starts afterwards, into a new network namespace whose loopback
// interface is up. Call it before the test starts any thread. False when the system does not allow it (no
// privilege); the caller then holds a PortLock instead.
bool privateLoopback();

// An exclusive lock on a port's name shared by every process of the machine, held while the object lives.
class PortLock {
public:
    explicit PortLock(int port);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace velkaro::testkit
