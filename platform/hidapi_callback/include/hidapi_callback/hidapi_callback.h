#ifndef HIDAPI_CALLBACK_HIDAPI_CALLBACK_H
#define HIDAPI_CALLBACK_HIDAPI_CALLBACK_H
/* Input reports of an open hidapi device delivered to a function as they arrive, instead of being read with
 * hid_read. Every other hid_* call is hidapi's own (hidapi/hidapi.h).
 *
 * A registered device gets two threads: a reader looping hid_read_timeout (100 ms) that appends each report to
 * the device's list of waiting reports, and a deliverer that takes the oldest waiting report off the list, copies
 * it into a zeroed 1,024-byte buffer and calls the function with the buffer and the report's length. When more
 * than HID_CALLBACK_MAX_WAITING reports wait (the function is slower than the device), the oldest is dropped.
 * A read error (the device was unplugged) ends the reader after one last call of the function with a length of
 * 0, which follows the reports still waiting; the registration stays until it is replaced, removed or the device
 * is closed. */
#include <hidapi/hidapi.h>

#define HIDAPI_CALLBACK_API __attribute__((visibility("default")))

/* The size of the buffer handed to the function; longer reports are cut to it. */
#define HID_CALLBACK_REPORT_SIZE 1024
/* Waiting reports kept per device; beyond that the oldest is dropped. */
#define HID_CALLBACK_MAX_WAITING 31

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one input report of the device on the layer's delivery thread: the report in a zeroed
 * HID_CALLBACK_REPORT_SIZE-byte buffer, valid during the call only, and the number of bytes the device sent
 * (1 to HID_CALLBACK_REPORT_SIZE); a length of 0 (the buffer all zeros) says that reading the device failed and
 * no report follows. Reports of one device arrive one at a time, in the order they were read. */
typedef void (*hid_read_callback)(hid_device* device, unsigned char* report, unsigned long length);

/* Registers the function that receives every input report of the open device from now on, replacing an earlier
 * one (reports waiting for the earlier function are dropped). A null function removes the registration: the
 * device's threads are stopped and joined before the call returns (at most about 100 ms, the read time-out), so
 * no call of the function is running or follows. Called from the function itself, the registration is removed
 * without waiting for the delivery thread (it ends after the function returns).
 * Returns 0, or -1 for a null device or when a thread cannot be started (then nothing is registered). */
HIDAPI_CALLBACK_API int hid_set_read_callbackptr(hid_device* device, hid_read_callback callback);

/* hidapi's hid_close, taken in its place by linking this layer before hidapi: a registration left on the device
 * is removed first (its threads stopped and joined, as above), so a closed device is never read. */
HIDAPI_CALLBACK_API void hid_close(hid_device* device);

#ifdef __cplusplus
}
#endif

#endif
