#ifndef PUBLICLIB_ZORP_CHARSET_H
#define PUBLICLIB_ZORP_CHARSET_H
/* Character classes of the bytes 0 to 255 (bytes 0x80 and above belong to no class). */
#include "publiclib/publiclib_api.h"

#define YOX_CHAR_UPPER 0x01u
#define YOX_CHAR_LOWER 0x02u
#define YOX_CHAR_DIGIT 0x04u
#define YOX_CHAR_SPACE 0x08u
#define YOX_CHAR_PUNCT 0x10u
#define YOX_CHAR_CNTRL 0x20u
#define YOX_CHAR_BLANK 0x40u
#define YOX_CHAR_HEX 0x80u
#define YOX_CHAR_PRINT1 0x1000u
#define YOX_CHAR_PRINT2 0x2000u

#ifdef __cplusplus
extern "C" {
#endif

/* Class masks indexed by byte value. */
PUBLICLIB_API extern const uint32_t YOX_CHARset[256];

#ifdef __cplusplus
}
#endif
#endif
