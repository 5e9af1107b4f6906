#ifndef KELTO_HTTPS_INTERNAL_H
#define KELTO_HTTPS_INTERNAL_H
// Internals of the TLS part shared by its sources.
#include <stdint.h>

#include "qen_https.h"

extern "C" {

// The handshake time limit in seconds (3 to 60).
extern uint32_t g_ulSSL_ShakeHand_Timeout;

// Keeps a reference to the session under host for connections of set; the first free entry, else entry 0.
void SSLSES_SetSessionFor(const char* host, const QEN_HTTPS_CTL_PARA_S* set, TAMSEC_SSL_SESSION_S* session);
// A new reference to the first session kept for host from a connection of set (SSL_sessionFree), or null.
TAMSEC_SSL_SESSION_S* SSLSES_TakeSessionFor(const char* host, const QEN_HTTPS_CTL_PARA_S* set);
// Forgets every session of set.
void SSLSES_RemoveSet(const QEN_HTTPS_CTL_PARA_S* set);

}  // extern "C"

namespace https_detail {
// The TLS socket table's recursive lock.
void lockSockets();
void unlockSockets();
// Unbinds every socket of the table from set (under the lock): once it returns, no socket reaches set and no
// check that reached it through the table still runs.
void forgetSet(const QEN_HTTPS_CTL_PARA_S* set);
// Whether the TLS socket table exists.
bool socketTableReady();
// Entry i (0 to 31) of the table, lock held: its socket, bits and TLS connection; false for a free entry and for
// one whose handshake is being driven outside the lock.
bool entryAt(uint32_t i, uint32_t* socket, uint16_t* flag, TAMSEC_SSL_S** ssl);
constexpr uint32_t kSocketTableSize = 32;
// Monotonic milliseconds.
uint64_t nowMs();
// Marks entry i (lock held, entryAt true) busy for a handshake step outside the lock: the monotonic time at which
// the handshake is given up (the library's limit from the first step, unless the connect gave one).
uint64_t takeForHandshake(uint32_t i);
// Ends the busy stretch of entry i (takes the lock itself) and wakes whoever waits for the connection.
void giveBack(uint32_t i);
// Takes the table lock once the socket's connection is not busy (or the socket is not in the table).
void lockSocketIdle(uint32_t socket);
// Gives the socket's handshake its own limit, counted from now (the connect's time-out); 0 restores the library's.
// 0, QEN_HTTPS_ERR_NOT_INIT or QEN_HTTPS_ERR_PARA.
uint32_t setHandshakeLimit(uint32_t socket, uint32_t seconds);
}  // namespace https_detail

#endif
