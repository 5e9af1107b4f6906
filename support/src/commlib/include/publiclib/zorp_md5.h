#ifndef PUBLICLIB_ZORP_MD5_H
#define PUBLICLIB_ZORP_MD5_H
/* MD5 of RFC 1321. MD5 is kept for checksums and old formats; it is no protection against forgery. */
#include "publiclib/publiclib_api.h"

typedef struct ZORP_MD5_CTX {
    uint32_t state[4];
    uint32_t count[2]; /* bit count, low word first */
    uint8_t buffer[64];
} ZORP_MD5_CTX;

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the initial state and a zero count. A null context does nothing. */
PUBLICLIB_API void ZORP_MD5_Init(ZORP_MD5_CTX* context);
/* Adds length bytes of data. A null context, or null data with a non-zero length, does nothing. */
PUBLICLIB_API void ZORP_MD5_Update(ZORP_MD5_CTX* context, const void* data, uint32_t length);
/* Pads, writes the 16-byte digest and wipes the whole context with zeros; init it again to reuse it. */
PUBLICLIB_API void ZORP_MD5_Final(uint8_t digest[16], ZORP_MD5_CTX* context);

#ifdef __cplusplus
}
#endif
#endif
