#ifndef PUBLICLIB_PUBLICLIB_API_H
#define PUBLICLIB_PUBLICLIB_API_H
/* Export mark and shared result type of libkelto_publiclib. */
#include <stddef.h>
#include <stdint.h>

#ifndef PUBLICLIB_API
#define PUBLICLIB_API __attribute__((visibility("default")))
#endif

/* Every function returns 0 for success; the other codes are numbered per facility. */
typedef uint32_t ZORP_RESULT;

#endif
