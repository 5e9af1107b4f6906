#ifndef KELTO_OS_BASE_H
#define KELTO_OS_BASE_H
/* Common ground of the OS adapter's headers: the export mark and the C-linkage brackets. */
#include <stddef.h>
#include <stdint.h>

#ifndef KELTO_OS_API
#define KELTO_OS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define KELTO_OS_BEGIN_DECLS extern "C" {
#define KELTO_OS_END_DECLS }
#else
#define KELTO_OS_BEGIN_DECLS
#define KELTO_OS_END_DECLS
#endif

#endif
