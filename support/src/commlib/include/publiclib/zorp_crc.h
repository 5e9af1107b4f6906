#ifndef PUBLICLIB_ZORP_CRC_H
#define PUBLICLIB_ZORP_CRC_H
/* CRC-32 (reflected, 0xEDB88320) and CRC-16 (0x1021, not reflected).
 * WARNING: neither applies an initial or final inversion, so the CRC-32 of "123456789" is 0x2DFD2D88, not
 * the 0xCBF43926 of zlib. A length of 0 gives the running value unchanged. */
#include "publiclib/publiclib_api.h"

#define ZORP_CRC_OK 0u
#define ZORP_CRC_ERR_PARA 10u /* null data or out pointer */

#ifdef __cplusplus
extern "C" {
#endif

/* CRC-32 of data started from 0; 10 when data or out is null. */
PUBLICLIB_API ZORP_RESULT ZORP_CRC_32(const void* data, size_t length, uint32_t* out);
/* Continues a CRC-32 from a running value. */
PUBLICLIB_API ZORP_RESULT ZORP_CRC_Accumulate_32(uint32_t running, const void* data, size_t length, uint32_t* out);
/* CRC-16/XMODEM of data started from 0; 10 for a null argument. */
PUBLICLIB_API ZORP_RESULT ZORP_CRC_16(const void* data, size_t length, uint16_t* out);
/* Continues a CRC-16 from a running value. */
PUBLICLIB_API ZORP_RESULT ZORP_CRC_Accumulate_16(uint16_t running, const void* data, size_t length, uint16_t* out);

#ifdef __cplusplus
}
#endif
#endif
