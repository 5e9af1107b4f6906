// Sockets on loopback, the socket error map, threads, locks and named semaphores.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include "tamsec_osal.h"

namespace {

TEST(SocketErrors, MapBySymbolicName) {
    // EAGAIN and EWOULDBLOCK are the same number on Linux, so their rows must agree. An errno of 0
    // gives -39, the same as errors without an entry, so the mapped code cannot be used to test
    // for success.
    struct Case {
        int error;
        int code;
    } cases[] = {
        {EINTR, -23},    {EFAULT, -25},   {EINVAL, -35},     {EAGAIN, -32},     {EWOULDBLOCK, -32},
        {ENOTSOCK, -29}, {EMSGSIZE, -33}, {ENOBUFS, -27},    {ENOTCONN, -28},   {EOPNOTSUPP, -30},
        {0, -39},        {ECONNREFUSED, -39}, {EDEADLK, -39}, {ENAMETOOLONG, -39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Set after the trace message, which may allocate and change errno. Both reads below must
        // leave it as it is, since the second depends on the first.
        errno = c.error;
        EXPECT_EQ(tamsec_get_last_socket_error(), c.error);
        EXPECT_EQ(tamsec_get_last_socket_error_map(), c.code);
    }
    errno = EINVAL;
    tamsec_clear_socket_error();
    EXPECT_EQ(tamsec_get_last_socket_error(), 0);
}

// Port and address are stored in network byte order. Port 0 makes the kernel choose a free port
// when the socket is bound.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A UDP socket bound to an ephemeral loopback port.
int boundUdp(sockaddr_in* bound) {
    int s = tamsec_socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(s, 0);
    sockaddr_in address = loopback(0);
    EXPECT_EQ(tamsec_bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The chosen port is known only after binding, so it is read back here. The length goes in as
    // the space available and comes out as the space used. The caller owns the returned descriptor
    // and has to close it.
    socklen_t length = sizeof(*bound);
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(bound), &length), 0);
    return s;
}

TEST(Sockets, RefusedConnectionMapsToOther) {
    // A port nobody listens on: bind one, close it, connect to it.
    int probe = tamsec_socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    ASSERT_EQ(tamsec_bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    // Replaces port 0 by the port the kernel picked, which the connection attempt below needs.
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    tamsec_sockclose(probe);

    int s = tamsec_socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(tamsec_connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), -1);
    // errno is read before the socket is closed, because closing may change it.
    EXPECT_EQ(tamsec_get_last_socket_error(), ECONNREFUSED);
    EXPECT_EQ(tamsec_get_last_socket_error_map(), -39);
    EXPECT_EQ(tamsec_sockclose(s), 0);
}

TEST(Sockets, DatagramsWithAndWithoutATimeout) {
    sockaddr_in receiverAddress;
    sockaddr_in senderAddress;
    int receiver = boundUdp(&receiverAddress);
    int sender = boundUdp(&senderAddress);

    char buffer[16] = {};
    int error = 0;
    // The second field counts microseconds, so this is 50 milliseconds.
    timeval shortWait = {0, 50 * 1000};
    // Nothing has been sent yet, so the call has to wait out its time and report that through the
    // error argument. Both address arguments may be null when the sender is of no interest.
    EXPECT_EQ(tamsec_recvfrom_timeout(receiver, buffer, sizeof(buffer), 0, nullptr, nullptr, &shortWait, &error),
              -1);
    EXPECT_EQ(error, TAMSEC_SOCKERR_EWOULDBLOCK);

    error = 0;
    EXPECT_EQ(tamsec_sendto(sender, "ping", 4, 0, reinterpret_cast<sockaddr*>(&receiverAddress),
                            sizeof(receiverAddress), &error),
              4);
    EXPECT_EQ(error, 0);
    // Five seconds is an upper limit: the call returns as soon as the datagram is there, so a
    // passing run does not wait that long.
    timeval longWait = {5, 0};
    sockaddr_in from = {};
    socklen_t fromLength = sizeof(from);
    ASSERT_EQ(tamsec_recvfrom_timeout(receiver, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                                      &fromLength, &longWait, &error),
              4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    // Both ports are in network byte order and can be compared without conversion.
    EXPECT_EQ(from.sin_port, senderAddress.sin_port);

    // Nothing waiting and no time-out: the system's result and the mapped error.
    EXPECT_EQ(tamsec_recvfrom(receiver, buffer, sizeof(buffer), MSG_DONTWAIT, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, TAMSEC_SOCKERR_EWOULDBLOCK);
    EXPECT_EQ(tamsec_recvfrom(-1, buffer, sizeof(buffer), 0, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, TAMSEC_SOCKERR_OTHER);  // EBADF is not in the table.
    tamsec_sockclose(sender);
    tamsec_sockclose(receiver);
}

TEST(Sockets, TimedReceiveAcceptsDescriptorsAbove1023) {
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Descriptor numbers run up to one below the limit, so 1100 needs a limit of at least 1101.
    // With less, the test is skipped and not failed.
    if (limit.rlim_cur <= 1100) {
        GTEST_SKIP() << "descriptor limit too low";
    }
    sockaddr_in address;
    int s = boundUdp(&address);
    // Gives the same socket a number beyond the 1024 that an fd_set can hold, so the timed receive
    // must not depend on one. The socket stays open through the new number when the old one is
    // closed.
    int high = dup2(s, 1100);
    ASSERT_EQ(high, 1100);
    close(s);
    char buffer[4];
    int error = 0;
    timeval wait = {0, 20 * 1000};
    EXPECT_EQ(tamsec_recvfrom_timeout(high, buffer, sizeof(buffer), 0, nullptr, nullptr, &wait, &error), -1);
    EXPECT_EQ(error, TAMSEC_SOCKERR_EWOULDBLOCK);
    int sender = tamsec_socket(AF_INET, SOCK_DGRAM, 0);
    // The sender is not bound; the kernel gives it a port with its first datagram.
    ASSERT_EQ(tamsec_sendto(sender, "ok", 2, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address), &error), 2);
    // The whole structure is set again, whatever the first call left in it.
    wait = {5, 0};
    EXPECT_EQ(tamsec_recvfrom_timeout(high, buffer, sizeof(buffer), 0, nullptr, nullptr, &wait, &error), 2);
    tamsec_sockclose(sender);
    tamsec_sockclose(high);
}

TEST(Sockets, StreamSendReceiveAndOptions) {
    int listener = tamsec_socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    EXPECT_EQ(tamsec_setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)), 0);
    sockaddr_in address = loopback(0);
    ASSERT_EQ(tamsec_bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int client = tamsec_socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection while it waits in the listen queue, so one thread can
    // connect first and accept afterwards.
    ASSERT_EQ(tamsec_connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);

    EXPECT_EQ(tamsec_send(client, "abc", 3), 3);
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
    EXPECT_EQ(tamsec_send_ex(client, "de", 2, MSG_NOSIGNAL), 2);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(server, &readable);
    timeval wait = {5, 0};
    // The first argument is the highest descriptor plus one, and the result is the number of ready
    // descriptors.
    EXPECT_EQ(tamsec_select(server + 1, &readable, nullptr, nullptr, &wait), 1);
    char buffer[8] = {};
    size_t got = 0;
    // TCP keeps no message borders, so "abc" and "de" may arrive together or in pieces. After a
    // first read of three bytes, the next one writes at offset 3 with five bytes of room left. A
    // result of 0 or less ends the test, so the loop cannot spin.
    while (got < 5) {
        ssize_t n = tamsec_recv(server, buffer + got, sizeof(buffer) - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    // The loop has emptied the stream, so a receive that may not wait fails.
    EXPECT_EQ(tamsec_recv_ex(server, buffer, sizeof(buffer), MSG_DONTWAIT), -1);

    int value = 0;
    socklen_t valueLength = sizeof(value);
    EXPECT_EQ(tamsec_getsockopt(client, SOL_SOCKET, SO_TYPE, &value, &valueLength), 0);
    EXPECT_EQ(value, SOCK_STREAM);
    EXPECT_EQ(tamsec_getsockopt(-1, SOL_SOCKET, SO_TYPE, &value, &valueLength), -1);
    // The length is both input and output, so it is set again before the next query.
    valueLength = sizeof(value);
    EXPECT_EQ(tamsec_getsockmtu(client, &value, &valueLength), 0);
    // The exact value depends on the network interface, so it is just required to be positive.
    EXPECT_GT(value, 0);
    // Starts at -1 so that the 0 below must come from the call: no bytes are left unread.
    int pending = -1;
    EXPECT_EQ(tamsec_ioctlsocket(server, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 0);

    tamsec_sockclose(server);
    tamsec_sockclose(client);
    tamsec_sockclose(listener);
}

void* addOne(void* argument) {
    static_cast<std::atomic<int>*>(argument)->fetch_add(1);
    return nullptr;
}

TEST(Threads, CreateAndJoin) {
    std::atomic<int> counter{0};
    pthread_t thread;
    // Passed by address to tamsec_thread_create(), which refuses a null pointer there.
    int reserved = 1;
    EXPECT_EQ(tamsec_thread_create(nullptr, addOne, &counter, &reserved), -1);
    EXPECT_EQ(tamsec_thread_create(&thread, addOne, &counter, nullptr), -1);
    ASSERT_EQ(tamsec_thread_create(&thread, addOne, &counter, &reserved), 0);
    // This has to wait for the thread to finish, as the counter is read afterwards without other
    // synchronisation.
    EXPECT_EQ(tamsec_thread_close_ex(thread), 0);
    EXPECT_EQ(tamsec_thread_create_ex(addOne, &counter, nullptr), -1);
    ASSERT_EQ(tamsec_thread_create_ex(addOne, &counter, &thread), 0);
    EXPECT_EQ(tamsec_thread_close_ex(thread), 0);
    // Exactly 2 also shows that the three refused calls did not start a thread.
    EXPECT_EQ(counter.load(), 2);
    // The identifier is the pthread_self() value, not the kernel's thread number.
    EXPECT_EQ(tamsec_get_thread_id(), static_cast<uintptr_t>(pthread_self()));
}

TEST(Locks, ReadWriteLockStates) {
    TAMSEC_RWLOCK_HANDLE lock = nullptr;
    EXPECT_EQ(tamsec_rwlock_create(nullptr), -1);
    ASSERT_EQ(tamsec_rwlock_create(&lock), 0);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(tamsec_rwlock_rdlock(lock), 0);
    // The same thread now holds the lock twice for reading, which is why two unlocks follow.
    EXPECT_EQ(tamsec_rwlock_tryrdlock(lock), 0);
    // The try variant is needed here: a blocking write lock would wait for this very thread.
    EXPECT_EQ(tamsec_rwlock_trywrlock(lock), -1);  // Readers hold it.
    EXPECT_EQ(tamsec_rwlock_unlock(lock), 0);
    EXPECT_EQ(tamsec_rwlock_unlock(lock), 0);
    EXPECT_EQ(tamsec_rwlock_wrlock(lock), 0);
    // A writer excludes readers, even from the thread that holds the lock.
    EXPECT_EQ(tamsec_rwlock_tryrdlock(lock), -1);
    EXPECT_EQ(tamsec_rwlock_unlock(lock), 0);
    // Succeeds only if the earlier holds have all been released.
    EXPECT_EQ(tamsec_rwlock_trywrlock(lock), 0);
    EXPECT_EQ(tamsec_rwlock_unlock(lock), 0);
    EXPECT_EQ(tamsec_rwlock_destroy(lock), 0);
    EXPECT_EQ(tamsec_rwlock_rdlock(nullptr), -1);
    EXPECT_EQ(tamsec_rwlock_destroy(nullptr), -1);

    // The global lock is created before it is first taken.
    EXPECT_EQ(tamsec_create_atomic_glbInitLock(), 0);
    EXPECT_EQ(tamsec_acquire_glbInitLock(), 0);
    EXPECT_EQ(tamsec_release_glbInitLock(), 0);
}

TEST(Locks, ConditionStandIns) {
    pthread_cond_t* condition = nullptr;
    EXPECT_EQ(tamsec_createCondVar(&condition), 0);
    EXPECT_EQ(tamsec_condSignal(condition), 0);
    EXPECT_EQ(tamsec_deleteCondVar(nullptr), -1);
    // The condition is built by hand in a block from tamsec_malloc(). After the delete call the
    // test neither destroys the condition nor frees the block.
    void* block = nullptr;
    ASSERT_EQ(tamsec_malloc(&block, sizeof(pthread_cond_t)), 0);
    condition = static_cast<pthread_cond_t*>(block);
    ASSERT_EQ(pthread_cond_init(condition, nullptr), 0);
    EXPECT_EQ(tamsec_deleteCondVar(condition), 0);

    TAMSEC_RWLOCK_HANDLE lock = nullptr;
    ASSERT_EQ(tamsec_rwlock_create(&lock), 0);
    // The lock is held for writing when the wait starts, and it must be held for writing again
    // when the wait returns, so a single unlock balances the pair.
    ASSERT_EQ(tamsec_rwlock_wrlock(lock), 0);
    EXPECT_EQ(tamsec_condTimedwait(nullptr, nullptr, lock), 0);
    EXPECT_EQ(tamsec_rwlock_trywrlock(lock), -1);  // Taken again for writing.
    EXPECT_EQ(tamsec_rwlock_unlock(lock), 0);
    EXPECT_EQ(tamsec_rwlock_destroy(lock), 0);
}

TEST(Semaphores, NamedSemaphoreIsOwnerOnlyAndExclusive) {
    // The process number keeps test runs at the same time from meeting under one name.
    std::string name = "/tamsec_osal_test_" + std::to_string(getpid());
    sem_t* semaphore = nullptr;
    // Starting values that differ from the expected ones show whether the failing open below wrote
    // both.
    int error = -7;
    int error2 = -7;
    ASSERT_EQ(tamsec_opensemaphore(name.c_str(), &semaphore, &error, &error2), 0);
    struct stat status;
    // On Linux a named semaphore is a file in /dev/shm, called "sem." plus the name without its
    // leading slash. Process 42 would get "/dev/shm/sem.tamsec_osal_test_42".
    ASSERT_EQ(stat(("/dev/shm/sem." + name.substr(1)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(sem_trywait(semaphore), 0);  // Initial count 1.
    // Puts back the count just taken.
    EXPECT_EQ(sem_post(semaphore), 0);

    sem_t* second = nullptr;
    // The name is still in use, and opening must not join the existing semaphore.
    EXPECT_EQ(tamsec_opensemaphore(name.c_str(), &second, &error, &error2), -1);
    EXPECT_EQ(error, 183);
    EXPECT_EQ(error2, 0);

    // A refused close must leave the semaphore intact, since the next call closes it properly.
    EXPECT_EQ(tamsec_closesemaphore(nullptr, semaphore), -1);
    EXPECT_EQ(tamsec_closesemaphore(name.c_str(), semaphore), 0);
    // Closing also removes the name, so the file is gone and the name can be used again.
    EXPECT_NE(stat(("/dev/shm/sem." + name.substr(1)).c_str(), &status), 0);
}

// Atomic because a signal handler changes it.
std::atomic<int> g_signals{0};
void countSignal(int) {
    g_signals.fetch_add(1);
}

TEST(Signals, InstallAndIgnore) {
    EXPECT_EQ(tamsec_interrupt_signal(SIGUSR1, countSignal), 0);
    // raise() returns after the handler has run, so the counter can be read at once.
    raise(SIGUSR1);
    EXPECT_EQ(g_signals.load(), 1);
    EXPECT_EQ(tamsec_ignore_interrupt(SIGUSR1), 0);
    // With the default action this signal would end the process; being ignored, it leaves the
    // counter at 1.
    raise(SIGUSR1);
    EXPECT_EQ(g_signals.load(), 1);
    // The kernel does not let a process ignore SIGKILL.
    EXPECT_EQ(tamsec_ignore_interrupt(SIGKILL), -1);
    // Signal settings belong to the whole process, so the default is put back for later tests.
    signal(SIGUSR1, SIG_DFL);
}

TEST(AssertDeathTest, FalseEndsTheProcess) {
    tamsec_assert(1);
    // The statement runs in a child process, so the test program itself survives.
    EXPECT_DEATH(tamsec_assert(0), "");
}

}  // namespace
