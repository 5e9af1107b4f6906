#pragma once
// Pieces the loopback TLS server and the scripted HTTP server share (testkit internal).
#include <string>

#include "testkit/tls_server.h"

namespace velkaro::testkit::detail {

// Throws with OpenSSL's errors printed when ok is false.
void check(bool ok, const std::string& what);
// A server context (OpenSSL's SSL_CTX) with the identity's chain and key, partial and moving-buffer writes allowed.
void* serverContext(const TlsIdentity& identity);
// A listening socket on the loopback address, close-on-exec, on the wanted port (reused at once after an earlier
// run) or, for 0, a system-chosen one; the port in *port.
int listenOnLoopback(int backlog, int* port, const char* address = "127.0.0.1", int wanted = 0);

}  // namespace velkaro::testkit::detail
