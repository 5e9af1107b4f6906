#ifndef TAMSEC_SEC_PKI_ERROR_H
#define TAMSEC_SEC_PKI_ERROR_H
/*
 * Error reporting of the PKI library: each thread has a ring of the 40 newest error values,
 * (function code << 16) | reason, kept apart from the crypto library's rings; and the texts of the reasons
 * 1001 to 6149.
 */
#include <stdint.h>

#ifndef TAMSEC_MOVRA_API
#define TAMSEC_MOVRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The function code and reason of a failed memory allocation in the object layer. */
#define SEC_PKI_FUNC_OBJECT_LAYER 55
#define SEC_PKI_ERR_MALLOC_FAILS 1001
#define SEC_PKI_ERR_DECODE_FAILED 4001

/* Pushes (functionCode << 16) | reason on the calling thread's ring, overwriting the oldest of 40; a thread
 * without a ring gets one (the value is lost silently at the ring limit or without memory). */
TAMSEC_MOVRA_API void SEC_PKI_push_error(uint32_t functionCode, uint32_t reason);

/* Pops the newest value of the calling thread's ring; 0 when it is empty or absent. */
TAMSEC_MOVRA_API uint32_t SEC_PKI_getlast_error(void);

/* Empties the calling thread's ring, creating it when absent; 0, or -1 when no ring can be created. */
TAMSEC_MOVRA_API int SEC_PKI_clear_error(void);

/* flag 0: deletes the calling thread's ring; non-zero: every thread's ring. */
TAMSEC_MOVRA_API void SEC_PKI_delete_err_stack(int32_t flag);

/* Deletes the calling thread's ring; a thread that used the library calls it before it ends. */
TAMSEC_MOVRA_API void SEC_PKI_thread_cleanup(void);

/* Pushes (55 << 16) | 1001: the object layer's memory failure. */
TAMSEC_MOVRA_API void sec_pki_movra_error_push(void);

/* The text of a reason (the low 16 bits of a popped value) through the security family's text registry: the
 * "PKI" row (1000 to 9999) answers once the PKI library's text function is registered there; otherwise, and for
 * a full error value, "Unknown". Constant text, never null. */
TAMSEC_MOVRA_API const char* SEC_PKI_get_error_string(uint32_t reason);

/* The PKI library's own look-up: the text of the low 16 bits of errorValue, or "Unknown" for a code without
 * text. Constant text, never null. */
TAMSEC_MOVRA_API const char* SEC_PKI_get_error_string_int(uint32_t errorValue);

#ifdef __cplusplus
}
#endif

#endif
