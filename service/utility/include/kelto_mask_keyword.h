/*
 * Masking of IP addresses before they reach a log line. The source is compiled into every library that carries
 * these functions (media service, call video, projection client); each library exports and uses its own copy,
 * with its own stored address.
 *
 * Nothing here logs. No function keeps a pointer to its arguments.
 */
#ifndef KELTO_MASK_KEYWORD_H
#define KELTO_MASK_KEYWORD_H

#include <stdint.h>

#ifndef KELTO_MASK_API
#define KELTO_MASK_API __attribute__((visibility("default")))
#endif

/* Smallest output buffer kelto_filter_ipaddr_str accepts. */
#define KELTO_MASK_IPADDR_LEN 46

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the masked form of one address into pcOut: IPv4 "a.**.**.d" (four dot-separated parts of at most 3
 * characters, further parts ignored), IPv6 of exactly 8 or 10 colon-separated groups of at most 4 characters with
 * groups 3 to 6 as "****". Compressed IPv6 ("::") forms are refused. Returns 0, or 1 for a null pointer, an
 * output size below 46 (pcOut untouched) or a refused address (pcOut then zero-filled over ulOutSize). */
KELTO_MASK_API uint32_t kelto_filter_ipaddr_str(const char* pcAddr, char* pcOut, uint32_t ulOutSize);
/* Stores the address that kelto_replace_ipaddr_str masks. 0, or 1 for null or more than 44 characters (the
 * stored address is then unchanged). */
KELTO_MASK_API uint32_t kelto_filter_setIP_str(const char* pcAddr);
/* Copies pcText with every occurrence of the stored address masked into a new text (*ppcOut, freed by the caller
 * with ZORP_MemFreeD) and its length into *plOutLen. Returns 0, or 1 for a null argument, an empty text, no usable
 * stored address or no memory (*ppcOut untouched then). */
KELTO_MASK_API uint32_t kelto_replace_ipaddr_str(const char* pcText, char** ppcOut, int32_t* plOutLen);

#ifdef __cplusplus
}
#endif

#endif
