// The media socket layer: slot installation by type, loopback UDP through the Media* calls, the three
// descriptor-set layouts with their range checks, and the tunnel libraries loaded from this program's folder
// (test fixtures standing in for libkelto_socket and libkavunapi).
#include "media_sock.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>

#include <string>

#include "fixtures/fake_tsocket_record.h"
#include "kelto_os_mem.h"

namespace {

// The fixture library the layer loaded (it is already open while a Grell slot is installed).
FakeTsocketRecord* grell_record() {
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so a null result tells
    // that the layer has closed it.
    void* lib = dlopen((std::string(TEST_FIXTURE_DIR) + "/libkelto_socket.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return nullptr;
    auto fn = reinterpret_cast<FakeTsocketRecord* (*)()>(dlsym(lib, "fake_tsocket_record"));
    FakeTsocketRecord* r = fn ? fn() : nullptr;
    // Gives back the reference that dlopen added even with RTLD_NOLOAD. Without it the library
    // would stay loaded and the final check of the Grell test would fail. The record may be used
    // only while the layer itself keeps the library open.
    dlclose(lib);
    return r;
}

// The two slots belong to the process. Emptying them before and after each test is allowed even
// when nothing is installed.
class MediaSock : public ::testing::Test {
protected:
    void SetUp() override {
        MediaSockUnInit(0);
        MediaSockUnInit(1);
    }
    void TearDown() override {
        MediaSockUnInit(0);
        MediaSockUnInit(1);
    }
};

// Port 0 lets the system choose a free port at bind.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Sends one datagram between two sockets of the slot and reads it back through select and recvfrom.
void loopback_round_trip(uint32_t stream) {
    // MediaSocket takes a stream number from 0 to 2, the other calls here take a slot, 0 or 1.
    // Stream 2 has no slot of its own and shares slot 1.
    const uint32_t slot = stream == 2 ? 1 : stream;
    const int a = MediaSocket(stream, AF_INET, SOCK_DGRAM, 0);
    const int b = MediaSocket(stream, AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    sockaddr_in addr = loopback(0);
    ASSERT_EQ(MediaBind(slot, b, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    // Replaces port 0 in addr by the port the system chose; the datagram below is sent to it.
    ASSERT_EQ(getsockname(b, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int one = 1;
    EXPECT_EQ(MediaSetSockOpt(slot, b, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    EXPECT_EQ(MediaSendTo(slot, a, "media", 5, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 5);
    void* set = MediaAllocSets(slot);
    ASSERT_NE(set, nullptr);
    MediaFdZero(slot, set);
    MediaFdSet(slot, set, b);
    timeval tv{5, 0};
    // For a Kavun slot the select step is left out, and the receive alone shows that the datagram
    // arrived. For the others the timeout limits the wait to 5 seconds.
    if (MediaGetType(slot) != MEDIA_SOCK_KAVUN) {
        EXPECT_EQ(MediaSelect(slot, b + 1, set, nullptr, nullptr, &tv), 1);
        EXPECT_EQ(MediaCheckSets(slot, b, set), 1);
    }
    // Zero-filled, so the 5 bytes received are followed by a terminator and can be compared as a
    // string.
    char buf[16] = {};
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    EXPECT_EQ(MediaRecvfrom(slot, b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len), 5);
    EXPECT_STREQ(buf, "media");
    // The caller owns the set and returns it through the matching memory function.
    ZORP_MemFreeD(set, __LINE__, __FILE__);
    EXPECT_EQ(MediaCloseSock(slot, a), 0);
    EXPECT_EQ(MediaCloseSock(slot, b), 0);
}

TEST_F(MediaSock, SystemSocketsOnLoopback) {
    EXPECT_EQ(MediaIsInited(1), 0);
    ASSERT_EQ(MediaSockInit(1, MEDIA_SOCK_SYSTEM, nullptr), 0);
    EXPECT_EQ(MediaIsInited(1), 1);
    EXPECT_EQ(MediaGetType(1), 0u);
    loopback_round_trip(1);
    loopback_round_trip(2);  // the data stream rides on slot 1
    EXPECT_EQ(MediaSockError(1, 5), 0);
}

TEST_F(MediaSock, InitKeepsAnInstalledSlotAndUnknownTypesAreSystem) {
    ASSERT_EQ(MediaSockInit(1, MEDIA_SOCK_SYSTEM, nullptr), 0);
    // Init on an installed slot reports success but keeps the current type; MediaSockSetType below
    // is the call that replaces it.
    EXPECT_EQ(MediaSockInit(1, MEDIA_SOCK_GRELL, nullptr), 0);
    EXPECT_EQ(MediaGetType(1), 0u);
    // 5 is no known type, so the slot ends up with system sockets instead of being refused.
    EXPECT_EQ(MediaSockSetType(1, 5), 0);
    EXPECT_EQ(MediaGetType(1), 0u);
    EXPECT_EQ(MediaIsInited(1), 1);
    EXPECT_EQ(MediaSockUnInit(1), 0);
    EXPECT_EQ(MediaIsInited(1), 0);
    EXPECT_EQ(MediaSockUnInit(1), 0);
}

TEST_F(MediaSock, BadIndexesAndSlotsNotInstalled) {
    EXPECT_EQ(MediaIsInited(2), -1);
    EXPECT_EQ(MediaSockInit(2, 0, nullptr), -1);
    EXPECT_EQ(MediaSockSetType(2, 0), -1);
    EXPECT_EQ(MediaSockUnInit(2), -1);
    // Type 0 is also the value for system sockets, so the type alone does not tell whether a slot
    // is valid or installed.
    EXPECT_EQ(MediaGetType(2), 0u);
    EXPECT_EQ(MediaSocket(3, AF_INET, SOCK_DGRAM, 0), -1);
    EXPECT_EQ(MediaSocket(1, AF_INET, SOCK_DGRAM, 0), -1);  // not installed
    EXPECT_EQ(MediaCloseSock(1, 0), -1);
    EXPECT_EQ(MediaBind(2, 0, nullptr, 0), -1);
    EXPECT_EQ(MediaSelect(1, 0, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(MediaSendTo(1, 0, "x", 1, 0, nullptr, 0), -1);
    EXPECT_EQ(MediaRecvfrom(1, 0, nullptr, 0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(MediaSetSockOpt(1, 0, 0, 0, nullptr, 0), -1);
    EXPECT_EQ(MediaSockError(2, 1), 0);
    EXPECT_EQ(MediaAllocSets(2), nullptr);
    EXPECT_EQ(MediaCheckSets(2, 1, "x"), 0);
    EXPECT_EQ(MediaGrellStartSubTunnel(2), -1);
    EXPECT_EQ(MediaGrellBindTunnel(3, 1), -1);
    EXPECT_EQ(MediaGrellUnBindTunnel(1), -1);
    EXPECT_EQ(MediaGrellGetTunnelBufSize(3), 0);
    // These values come from a fixed mapping that needs no installed slot: 0, 1 and 2 give 2, 3
    // and 4, and 7 falls to the default 5.
    EXPECT_EQ(MediaGrellGetTosByIndex(0), 2u);
    EXPECT_EQ(MediaGrellGetTosByIndex(1), 3u);
    EXPECT_EQ(MediaGrellGetTosByIndex(2), 4u);
    EXPECT_EQ(MediaGrellGetTosByIndex(7), 5u);
    // These two return nothing; the test only requires that a bad slot or a null set is ignored.
    MediaFdZero(2, nullptr);
    MediaFdSet(1, nullptr, 3);
}

TEST_F(MediaSock, SystemAndKavunSetLayoutsRefuseOutOfRangeDescriptors) {
    ASSERT_EQ(MediaSockInit(1, MEDIA_SOCK_SYSTEM, nullptr), 0);
    uint32_t* sys = static_cast<uint32_t*>(MediaAllocSets(1));
    ASSERT_NE(sys, nullptr);
    MediaFdSet(1, sys, 33);
    // Bits count from the low end: descriptor 33 is word 33 / 32 = 1, bit 33 % 32 = 1, hence the
    // value 2.
    EXPECT_EQ(sys[1], 2u);
    EXPECT_EQ(MediaCheckSets(1, 33, sys), 1);
    EXPECT_EQ(MediaCheckSets(1, 34, sys), 0);
    // Word 31 is the last of the set and covers descriptors 992 to 1023; 1024 would already fall
    // into the memory behind it.
    const uint32_t before = sys[31];
    MediaFdSet(1, sys, 1024);  // past the end: refused
    MediaFdSet(1, sys, -1);
    EXPECT_EQ(sys[31], before);
    EXPECT_EQ(MediaCheckSets(1, 1024, sys), 0);
    MediaFdZero(1, sys);
    EXPECT_EQ(sys[1], 0u);
    ZORP_MemFreeD(sys, __LINE__, __FILE__);
}

TEST_F(MediaSock, KavunLibraryWithoutStrerrorInstalls) {
    // Setting a type also installs a slot that was empty.
    ASSERT_EQ(MediaSockSetType(1, MEDIA_SOCK_KAVUN), 0);
    EXPECT_EQ(MediaGetType(1), 1u);
    EXPECT_EQ(MediaSockError(1, 9), 0);  // kavun_strerror absent
    uint32_t* set = static_cast<uint32_t*>(MediaAllocSets(1));
    ASSERT_NE(set, nullptr);
    MediaFdSet(1, set, 0);  // descriptor 0 is never added
    EXPECT_EQ(set[0], 0u);
    MediaFdSet(1, set, 33);
    // This layout counts bits from the high end: descriptor 33 is word 1, second bit from the top,
    // hence 0x40000000 where the system layout has 2.
    EXPECT_EQ(set[1], 0x40000000u);
    EXPECT_EQ(MediaCheckSets(1, 33, set), 1);
    // The set holds 97 words, and 97 * 32 = 3104 is the first descriptor that no longer fits.
    MediaFdSet(1, set, 3104);  // past the end: refused
    EXPECT_EQ(MediaCheckSets(1, 3104, set), 0);
    ZORP_MemFreeD(set, __LINE__, __FILE__);
    loopback_round_trip(1);
    struct sockaddr_in out = loopback(7);
    socklen_t len = sizeof out;
    MediaGetSockName(1, 0, reinterpret_cast<sockaddr*>(&out), &len);  // not a Grell slot: untouched
    EXPECT_EQ(ntohs(out.sin_port), 7);
}

TEST_F(MediaSock, GrellLibraryPassesModeAndTypeOfService) {
    ASSERT_EQ(MediaSockInit(1, MEDIA_SOCK_GRELL, nullptr), 0);
    FakeTsocketRecord* rec = grell_record();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(MediaGetType(1), 2u);
    const int inits = rec->init_calls;
    EXPECT_GE(inits, 1);
    // Stream 2 runs on slot 1 but keeps its own type of service: the library sees 4, the mapping's
    // value for index 2, where stream 1 would give 3.
    const int fd = MediaSocket(2, AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(rec->last_mode, 1u);
    EXPECT_EQ(rec->last_tos, 4u);
    // The tunnel calls take the stream index as well and translate it the same way, 2 to 4 and 1
    // to 3.
    EXPECT_EQ(MediaGrellBindTunnel(2, 3), 0);
    EXPECT_EQ(rec->last_bind_tos, 4u);
    EXPECT_EQ(rec->last_bind_count, 3u);
    EXPECT_EQ(MediaGrellBindTunnel(1, 2), 0);
    EXPECT_EQ(rec->last_bind_tos, 3u);
    EXPECT_EQ(MediaGrellUnBindTunnel(1), 0);
    EXPECT_EQ(rec->last_unbind_tos, 3u);
    EXPECT_EQ(MediaGrellGetTunnelBufSize(2), 65536);
    EXPECT_EQ(rec->last_bufsize_tos, 4u);
    EXPECT_EQ(MediaGrellStartSubTunnel(1), 0);
    EXPECT_EQ(rec->last_index, 1);
    // The fixture's own answer, which shows that the error is fetched from the library; a system
    // slot returns 0 here.
    EXPECT_EQ(MediaSockError(1, 5), 1005);
    sockaddr_in name{};
    socklen_t len = sizeof name;
    MediaGetSockName(1, fd, reinterpret_cast<sockaddr*>(&name), &len);
    // Counts only the call just made, because loopback_round_trip uses the system's getsockname
    // directly and runs later.
    EXPECT_EQ(rec->getsockname_calls, 1);
    EXPECT_EQ(MediaCloseSock(1, fd), 0);
    loopback_round_trip(1);
    // Mode 3: {3, 0}.
    ASSERT_EQ(MediaSockSetType(1, MEDIA_SOCK_GRELL_MODE3), 0);
    // Changing the type replaces the installed library, so the record has to be fetched again
    // rather than reused.
    rec = grell_record();
    ASSERT_NE(rec, nullptr);
    const int fd3 = MediaSocket(1, AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(rec->last_mode, 3u);
    // In mode 3 the type of service is 0, although stream 1 would otherwise map to 3.
    EXPECT_EQ(rec->last_tos, 0u);
    MediaCloseSock(1, fd3);
    // Back to system sockets: the library is shut down and closed, the Grell calls answer "absent".
    ASSERT_EQ(MediaSockSetType(1, MEDIA_SOCK_SYSTEM), 0);
    EXPECT_EQ(MediaGrellBindTunnel(1, 1), -1);
    EXPECT_EQ(MediaGrellGetTunnelBufSize(1), 0);
    // Null here means that the layer released its last handle on the library.
    EXPECT_EQ(grell_record(), nullptr);
}

}  // namespace
