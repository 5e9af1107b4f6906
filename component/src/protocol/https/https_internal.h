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
// Whether the TLS socket table exists.
bool socketTableReady();
// Entry i (0 to 31) of the table, lock held: its socket, bits and TLS connection; false for a free entry.
bool entryAt(uint32_t i, uint32_t* socket, uint16_t* flag, TAMSEC_SSL_S** ssl);
constexpr uint32_t kSocketTableSize = 32;
}  // namespace https_detail

#endif
