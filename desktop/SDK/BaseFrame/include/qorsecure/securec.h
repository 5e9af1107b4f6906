#ifndef QORSECURE_SECUREC_H
#define QORSECURE_SECUREC_H
/* The bounded functions with plain C names, as shipped in libvallac. */
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#include "qorsecure/securec_errno.h"

#ifndef VALLAC_API
#define VALLAC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif
#include "qorsecure/securec_decls.h"
#ifdef __cplusplus
}
#endif

#endif
