#pragma once
// Loopback ports for tests: one that refuses every connection; and for peers on fixed ports a network namespace of
// the test's own, or else a lock per port and user (and the port's own refusal for another user's run), so two
// test runs on one machine never meet each other's peers.
#include <string>

namespace velkaro::testkit {

// Moves the calling thread, and every thread it starts afterwards, into a new network namespace whose loopback
// interface is up; without the privilege for it, inside a new user namespace that maps the user to itself. Call
// it before the test starts any thread. False when the system allows neither; the caller then holds a PortLock.
bool privateLoopback();

// An exclusive lock on a port's name shared by every process of the user, held while the object lives, in the
// user's runtime folder, where no other user can block or fail it. held() is false, with error() saying why, when
// the lock cannot be had or the loopback port is taken meanwhile (another user's run): the port is then not the
// caller's to use.
class PortLock {
public:
    explicit PortLock(int port);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// A loopback TCP port of the kernel's choice, bound but not listening while the object lives: a connection to it
// is refused at once, and no other test can take the port meanwhile (a server's port after the server went away
// can be handed to another test's listener, or be a connection's own source port).
class RefusedPort {
public:
    explicit RefusedPort(const char* address = "127.0.0.1");
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    // 0 when no socket could be bound.
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace velkaro::testkit
