#ifndef SARVOCLIENT_SARVO_USB_TUNNEL_H
#define SARVOCLIENT_SARVO_USB_TUNNEL_H
/*
 * Socket calls over the USB projection dongle (module type 2): the dongle holds the control channel's TCP
 * connection, and every socket call is a 1,024-byte message of type 2002 written through the socket writer that
 * the host registered; the dongle's answers come back through kelto_sarvo_usb_send_to_kelto. The functions below
 * have the arguments of the OS adapter's socket calls. A request waits at most 5 s for its answer; one request
 * waits at a time (a second one waits its turn, bounded). Sends do not wait.
 */
#include <stdint.h>

#ifndef SARVO_API
#define SARVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The dongle writer of socket messages: (1,024-byte message, 1024) -> 0 on success. */
typedef int (*SARVO_USB_TCP_WRITE_FUNC)(const uint8_t* msg, int len);

/* Stores the socket writer; null unregisters it (every request then fails at once). */
SARVO_API void UsbRegisterWriteToAuxCB(SARVO_USB_TCP_WRITE_FUNC writer);
/* Opens a socket on the dongle (AF_INET6 is sent as the dongle's 30): the dongle's socket id, or -1 when no
 * writer is registered, the write failed, no answer came or the dongle refused. */
SARVO_API int USB_ZORP_Socket(int family, int type, int protocol);
/* Sets an option of a dongle socket; only FIONBIO is meant (sent as 0x8004667E, others are sent as they are and
 * logged). 0 when the dongle answered 0, else 1. */
SARVO_API int USB_ZORP_IoctlSocket(int sock, unsigned long command, int* argument);
/* Connects a dongle socket to the control channel's terminal (its address record and control port are sent;
 * address and length are only checked: not null, length at most 1,000). 0 on success, else 1. */
SARVO_API int USB_ZORP_Connect(int sock, const void* address, uint32_t length);
/* Sends length bytes in 1,000-byte chunks, 125 microseconds apart, without waiting for answers. 0 when every
 * chunk was written; 1 for null data, no writer or a failed write. */
SARVO_API int USB_ZORP_Send(int sock, const uint8_t* data, uint32_t length, int flags);
/* Closes a dongle socket: 0 on success, else 1. */
SARVO_API int USB_ZORP_CloseSocket(int sock);
/* The dongle's last socket error, or -1 when it could not be asked. */
SARVO_API int USB_ZORP_GetLastSocketErr(void);
/* Receives up to 4,096 bytes: the count (0 = nothing yet), or a negative value when the connection failed, the
 * dongle sent an error or bad chunks, or no answer came. -1 for a null buffer, a size above 4,096, or more data
 * than size. */
SARVO_API int USB_TCP_RECVDATA(int sock, uint8_t* buffer, uint32_t size);
/* Asks whether a dongle socket is writable: the answer's result (0 writable), 1 when no answer came. */
SARVO_API int WaitSocketWriteableForVelkaroKey(int sock);
/* One receive step of the control channel in USB mode (its receive thread, every 50 ms): 0 to go on, 1 when
 * the connection is closed (the close is then posted and the disconnection reported unless already closing). */
SARVO_API uint32_t RecvCtrlPacketForVelkaroKey(void);
/* One receive step of the audio link in USB mode: received frames go to the audio link's parser; always 0. */
SARVO_API uint32_t sarvoCltCtrlRecvTcpPacketForVelkaroKEY(int sock, uint8_t* buffer, uint32_t size);
/* Takes one socket answer of the dongle: 0 when taken; 1 for null, a length other than 1,024, another type, an
 * answer outside USB mode, an answer nobody waits for, an unknown operation or bad chunks (these are logged, and
 * bad chunks fail the waiting receive). */
SARVO_API uint32_t usbTcpRecv(const uint8_t* msg, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif
