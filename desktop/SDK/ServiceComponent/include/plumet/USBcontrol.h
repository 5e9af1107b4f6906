#pragma once
// The link to the USB projection dongle: a HID device exchanging 1,024-byte messages (tagSARVO_USB_MSG, type in
// the first little-endian 16-bit word). Input reports are sorted by type as they arrive: 2002 (the projection
// client's TCP tunnel) is handed to the projection client at once, 2001 (its HTTPS tunnel) through the
// projection queue and its loop, 0 is dropped, any other type goes to the control queue that the connection
// manager polls. Messages to the dongle are queued for the send loop (write2USB) or written at once
// (usb_write_to_aux_tcp, the projection client's writer). The class is also the receiver of the terminal's
// input records (usb_recv_aux_tcp), which it replays on this computer.
#include <hidapi/hidapi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "sarvoclient/kelto_sarvo_client.h"

class USBcontrol {
public:
    // The dongle's HID vendor and product id.
    static constexpr uint16_t kDongleVendorId = 0x3A1F;
    static constexpr uint16_t kDongleProductId = 0x0D01;
    // A dongle message, and one report written to the dongle (report number 0, then the message).
    static constexpr int kMessageSize = 1024;
    static constexpr int kReportSize = kMessageSize + 1;
    // Lengths a caller may hand over for one message (the rest of the message is zeros).
    static constexpr int kMinWriteLength = 24;
    // Input reports shorter than this are dropped.
    static constexpr unsigned long kMinReportLength = 25;

    // The controller, made and opened on first use (hid_init, hid_open of the dongle, the projection loop, the
    // read callback, the send loop). Null, with an ERROR line, when the dongle cannot be opened; the next call
    // tries again. Safe from any thread.
    static USBcontrol* getInstance();
    // Stops and joins both loops and the read callback, closes the dongle and destroys the controller; the next
    // getInstance makes a fresh one. Messages waiting in the send queue are dropped; the control and projection
    // queues are the process's and keep theirs. Nothing when there is no controller.
    // WARNING: no other thread may still use a pointer obtained from getInstance.
    static void releaseInstance();

    virtual ~USBcontrol();
    USBcontrol(const USBcontrol&) = delete;
    USBcontrol& operator=(const USBcontrol&) = delete;

    // Opens the dongle and starts the loops and the read callback. False, with an ERROR line, when hid_init fails
    // ("open hid_init failed") or the dongle is not there ("open usb device failed"); nothing is left running.
    bool Open();
    // Queues one message for the send loop; the first argument is ignored (callers pass the type). length bytes
    // (24 to 1,024) are taken from msg and the rest of the 1,024-byte message is zeros. 0 when queued; -1 for a
    // bad length or a null message (with an ERROR line).
    int write2USB(unsigned long msgType, const void* msg, int length);
    // Moves the oldest message of the control queue into out (1,024 bytes). 1 when one was delivered; -1 when
    // the queue is empty (out untouched) or out is null.
    static int getMsgFromQueue(tagSARVO_USB_MSG* out);
    // Writes one report of kReportSize bytes (report number 0 and the message) to the dongle. -1 when the dongle
    // is not open, else what hid_write answers (-1 on failure).
    int Write(const uint8_t* report);
    // Reads one report (up to 1,024 bytes, 100 ms time-out) into the receive buffer. -1 when the dongle is not
    // open, else what hid_read_timeout answers. Input normally arrives through the read callback instead.
    int Read();

    // The projection client's writer (both tunnels): writes one message to the dongle at once, not through the
    // send queue. length bytes (24 to 1,024) are taken and the rest of the message is zeros. 0 when written; -1
    // when there is no controller, msg is null, length is out of range, or the write failed.
    static int usb_write_to_aux_tcp(const uint8_t* msg, int length);
    // The read callback given to hidapi: sorts one input report (25 to 1,024 bytes; others are dropped) as the
    // class comment says; an empty report (reading the dongle failed: unplugged) marks the channel broken. Runs
    // on the read-callback layer's thread.
    static void ReadUSBDataCallBack(hid_device* device, unsigned char* report, unsigned long length);
    // The receiver of the terminal's input records (registered with kelto_register_hid_recv_func): copies at most
    // 204 bytes of data into a zeroed record and replays it on this computer (the Windows form when
    // g_WINSystemType names a Windows version, else the macOS form). Always 0; a null data pointer is logged
    // ("data is NULL"). Called on the projection client's receiving thread, one record at a time.
    static int usb_recv_aux_tcp(const uint8_t* data, uint32_t length);
    // The end of the terminal's input (registered with kelto_register_hid_end_func, and called by the client's
    // UnInit): releases every key and button the replay pressed and did not release.
    static void usb_input_ended();
    // True once after reading the dongle failed (then false until it fails again); the connection manager's
    // polling thread asks. A successful Open clears it.
    static bool takeChannelBroken() { return s_channelBroken.exchange(false); }
    // Flushes the pending touch queue of the input replay (cursor moves and the pending press posted), and
    // discards it without posting.
    static void releaseTouchDownEvent();
    static void clearTouchDownEvent();

private:
    USBcontrol();
    void ThreadFunc_ReadKeltoQueueToKelto();
    void SendBuf2USBFromQueue();
    void StopLoops();
    int WriteLocked(const uint8_t* report);

    static inline std::atomic<bool> s_channelBroken{false};

    hid_device* m_device = nullptr;
    std::atomic<bool> m_ThreadFlag{false};
    std::thread m_projectionLoop;
    std::thread m_sendLoop;
    bool m_callbackRegistered = false;
    std::mutex m_sendMutex;
    std::condition_variable m_sendWake;
    std::deque<std::unique_ptr<uint8_t[]>> m_sendQueue;
    uint8_t m_recvbuf[kMessageSize] = {};
};
