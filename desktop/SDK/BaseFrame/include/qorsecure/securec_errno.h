#ifndef QORSECURE_SECUREC_ERRNO_H
#define QORSECURE_SECUREC_ERRNO_H
/* Result codes of the bounded functions. */
#define QOR_EOK 0
#define QOR_EINVAL 22
#define QOR_ERANGE 34
#define QOR_EOVERLAP 54

/* Largest valid byte capacity and wide-character capacity. */
#define QOR_MAX_BYTES 0x7FFFFFFFUL
#define QOR_MAX_WCHARS 0x3FFFFFFFUL
#endif
