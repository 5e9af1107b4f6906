#ifndef PUBLICLIB_ZORP_IPPARSER_H
#define PUBLICLIB_ZORP_IPPARSER_H
/* Parsers of IPv4 and IPv6 address texts with an optional port. */
#include "publiclib/publiclib_api.h"

#define ZORP_IP_OK 0u
#define ZORP_IP_WITH_PORT 1u /* IPv4 only: the text carried a port */
#define ZORP_IP_ERR_PARA 10u
#define ZORP_IP_ERR_FORMAT 30u

#ifdef __cplusplus
extern "C" {
#endif

/* Parses "a.b.c.d" or "a.b.c.d:port"; each part decimal (leading zeros read as decimal) or 0x-hexadecimal.
 * WARNING: the four parts are stored in reverse order (192.168.1.1 gives the bytes 1, 1, 168, 192: the
 * address as a host-order 32-bit value on a little-endian processor).
 * Both outputs are cleared first and stay zero on failure. Returns 0 without port, 1 with port,
 * 10 for a null argument, 30 for a malformed text. */
PUBLICLIB_API ZORP_RESULT ZORP_Parse_IPV4(const char* text, uint8_t address[4], uint16_t* port);

/* Parses an IPv6 text, optionally in brackets and with a port: "[addr]:port", or "addr:port" after eight
 * groups. The address is written in network byte order. Outputs are written only on success.
 * Returns 0, 10 for a null argument or 30 for a malformed text. Text after the port or after "]" is not
 * examined. */
PUBLICLIB_API ZORP_RESULT ZORP_Parse_IPV6(const char* text, uint8_t address[16], uint16_t* port);

#ifdef __cplusplus
}
#endif
#endif
