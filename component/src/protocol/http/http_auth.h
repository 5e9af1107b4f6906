#ifndef KELTO_HTTP_AUTH_H
#define KELTO_HTTP_AUTH_H
// The challenge answers behind HTTPAuthor_ClientAuthor.
#include <commonlib/qen_strfile.h>

#include "http_internal.h"

extern "C" {

// Basic: parameters (the text after the scheme) must name a realm; builds "Authorization: Basic ..." (or
// Proxy-Authorization) into *header. 912, 908, 909 or 915.
uint32_t HTTPAuthor_ClientRecvBasicChallenge(char* parameters, const char* user, const char* password, char** header,
                                             bool proxy);
// Digest: builds the Digest header line into *header. 912, 908, 909, or 0 when the response cannot be computed.
uint32_t HTTPAuthor_ClientRecvDigestChallenge(const char* parameters, const char* user, const char* password,
                                              const char* path, char** header, const char* method, const char* body,
                                              bool proxy);

} // extern "C"

#endif
