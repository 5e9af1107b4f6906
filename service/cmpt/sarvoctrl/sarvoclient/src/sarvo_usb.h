#ifndef SARVOCLIENT_SARVO_USB_H
#define SARVOCLIENT_SARVO_USB_H
// The USB dongle's two tunnels, shared parts: the 1,024-byte message (24-byte head, 1,000-byte data area, fields
// little-endian, read and written through wirebytes) and the answer slots that a requesting thread waits on while
// the host's dongle thread fills them.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sarvoclient/kelto_sarvo_client.h"
#include "wirebytes/wire_bytes.h"

struct tagSARVO_S_ADDR_INFO;

constexpr uint32_t SARVO_USB_MSG_LEN = 1024;
constexpr uint32_t SARVO_USB_HEAD_LEN = 24;
constexpr uint32_t SARVO_USB_DATA_LEN = 1000;
constexpr uint16_t SARVO_USB_TYPE_HTTP = 2001;
constexpr uint16_t SARVO_USB_TYPE_TCP = 2002;
// Received data of one answer: at most four full chunks and a last one.
constexpr uint32_t SARVO_USB_RECV_MAX = 4096;
// The address record of a tunnelled connect, in the layout the dongle reads.
constexpr uint32_t SARVO_USB_ADDR_RECORD_LEN = 176;
// The dongle's numbers for IPv6 (in the record's family word and in a socket request) and for FIONBIO.
constexpr int32_t SARVO_USB_AF_INET6 = 30;
constexpr uint32_t SARVO_USB_FIONBIO = 0x8004667E;

// Answer slots of one tunnel, one per operation code (0 to 15). A request arms its slot before its message goes
// out (ready 0, result the failure value); an answer is taken only while its slot is armed, so that an answer
// arriving after its request gave up, or twice, is never taken for the next request.
class SarvoUsbAnswers {
public:
    static constexpr uint32_t kOps = 16;
    // Arms op for one answer.
    void Arm(uint32_t op, int32_t failure);
    // Disarms op (a request that could not be written, or one that gave up).
    void Disarm(uint32_t op);
    // Stores the answer of an armed op and wakes its waiter: false (nothing stored) when op is not armed.
    bool Post(uint32_t op, int32_t result, uint32_t handle = 0);
    // Stores the answer of an op whose answer nobody waits for.
    void Record(uint32_t op, int32_t result);
    // Waits up to ms for op's answer: true and its result (and handle) when it came; false when the wait ended
    // without one (the slot is disarmed then).
    bool Wait(uint32_t op, uint32_t ms, int32_t* result, uint32_t* handle = nullptr);
    bool Armed(uint32_t op) const { return op < kOps && slots_[op].armed.load() == 1; }
    int32_t Result(uint32_t op) const { return op < kOps ? slots_[op].result.load() : 1; }

private:
    struct Slot {
        std::atomic<uint32_t> ready{0};
        std::atomic<int32_t> result{1};
        std::atomic<uint32_t> armed{0};
        std::atomic<uint32_t> handle{0};
    };
    std::mutex mutex_;
    std::condition_variable answered_;
    Slot slots_[kOps];
};

// The longest wait for one answer (5,000 ms; tests shorten it).
uint32_t SarvoUsbWaitMs();
void SarvoUsbSetWaitMs(uint32_t ms);

// USB mode of the process (m_module): 1 routes the control channel's sockets and the HTTPS requests through the
// dongle.
void SetVelkaroModule(uint32_t flag);
uint32_t bIsVelkaroKey();

// The HTTPS tunnel's writer (Part of the HTTPS client object).
void RegWriteAuxCallBack(SARVO_USB_WRITE_FUNC writer);
SARVO_USB_WRITE_FUNC SarvoUsbHttpWriter();

// The socket calls of the control channel: the dongle's in USB mode, the OS adapter's otherwise.
int SarvoClient_ZORP_Socket(int family, int type, int protocol);
int SarvoClient_ZORP_IoctlSocket(int sock, unsigned long command, int* argument);
int SarvoClient_ZORP_Connect(int sock, const void* address, uint32_t length);
int SarvoClient_ZORP_CloseSocket(int sock);

// The 176-byte address record of a tunnelled connect, from the Linux record: family word and socket addresses
// in the dongle's layout (a length byte before the family byte, IPv6 as 30).
void SarvoUsbAddrRecord(const tagSARVO_S_ADDR_INFO& addr, uint8_t out[SARVO_USB_ADDR_RECORD_LEN]);

// Readies the socket tunnel's slot of op for one answer as a request would, without writing (the fuzz target).
void SarvoUsbTcpArm(uint16_t op);

// The audio link's frame parser (the audio process channel); none = received data is only logged.
using SarvoUsbAudioParser = void (*)(const uint8_t* data, int32_t len);
void SarvoUsbSetAudioParser(SarvoUsbAudioParser parser);

// Marks the host's dongle thread while it hands a message in (so that an HTTPS event raised there is moved off
// it: a request made from that thread would wait for an answer only that thread can bring).
bool SarvoUsbOnDongleThread();
// Hands one dongle message to take on the caller's (the host's dongle) thread, marked as such.
uint32_t SarvoUsbDeliver(const uint8_t* msg, uint32_t len, uint32_t (*take)(const uint8_t*, uint32_t));

#endif
