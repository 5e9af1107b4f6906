#pragma once
// Pieces the loopback TLS server and the scripted HTTP server share (testkit internal).
#include <string>

#include "testkit/tls_server.h"

namespace velkaro::testkit::detail {

// Throws with OpenSSL's errors printed when ok is false.
void check(bool ok, const std::string& what);
// A server context (OpenSSL's SSL_CTX) with the identity's chain and key, partial and moving-buffer writes allowed.
void* serverContext(const TlsIdentity& identity);
// A listening socket on 127.0.0.1 with a system-chosen port (in *port), close-on-exec.
int listenOnLoopback(int backlog, int* port, const char* address = "127.0.0.1");

}  // namespace velkaro::testkit::detail
