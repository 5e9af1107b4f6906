#pragma once
// The fake USB projection dongle. A program linking it gets hid_init, hid_exit, hid_open, hid_read,
// hid_read_timeout, hid_write and hid_close of a single scripted device (hidapi's calls, taken in place of
// Debian's), and kelto_sarvo_usb_send_to_kelto recording every message handed to the projection client.
// Reports pushed by the test (from any thread) are returned by hid_read_timeout in order; writes are captured.
// All state is process-wide; Reset() puts it back to a present device with nothing scripted.
#include <chrono>
#include <cstdint>
#include <vector>

namespace velkaro::testkit::fake_dongle {

using Clock = std::chrono::steady_clock;

struct Captured {
    std::vector<uint8_t> bytes;  // what was written or handed over, as given
    Clock::time_point when;
};

// No open device, nothing scripted, no captures; hid_init answers 0, the device is present and writes succeed.
void Reset();
// hid_init's answer (a negative one makes opening fail).
void SetInitResult(int result);
// Whether hid_open finds the device (otherwise it answers null).
void SetPresent(bool present);
// hid_write's answer: -1 makes writes fail (nothing captured); by default the number of bytes written.
void SetWriteFails(bool fails);
// kelto_sarvo_usb_send_to_kelto's answer (0 by default).
void SetHandoverResult(int result);
// A hand-over that takes this long (on the caller's thread) before it answers.
void SetHandoverDelay(std::chrono::milliseconds delay);
// A read that takes this long before it answers (0: at once).
void SetReadDelay(std::chrono::milliseconds delay);
// Makes every later read fail, as an unplugged device does.
void Unplug();

// Appends one input report; hid_read_timeout returns it (cut to the reader's buffer).
void PushReport(const std::vector<uint8_t>& report);
// The vendor and product id of the last hid_open; the numbers of opens and closes; whether a device is open.
uint16_t LastVendorId();
uint16_t LastProductId();
int OpenCount();
int CloseCount();
bool IsOpen();
// Reports pushed and not read yet.
size_t PendingReports();
// Reads under way right now (a reader blocked in hid_read_timeout counts).
int ReadsInProgress();

// Forgets the captured writes and hand-overs (the device and the script stay as they are).
void ClearCaptures();
// Copies of what was captured so far.
std::vector<Captured> Writes();
std::vector<Captured> Handovers();
// The last write (hand-over) captured; an empty capture when there is none.
Captured LastWrite();
Captured LastHandover();
// Wait until at least n writes (hand-overs) were captured; false when the time ran out.
bool WaitWrites(size_t n, std::chrono::milliseconds limit);
bool WaitHandovers(size_t n, std::chrono::milliseconds limit);
// Wait until at least n hand-overs have begun (a delayed one counts while it still waits).
bool WaitHandoversBegun(int n, std::chrono::milliseconds limit);

}  // namespace velkaro::testkit::fake_dongle
