#ifndef KELTO_OS_QUEUE_H
#define KELTO_OS_QUEUE_H
/*
 * OS adapter: small named in-process message queues with a bounded capacity and blocking, time-limited reads
 * and writes. Each message is a copy of the written bytes. Queues may be written and read from any threads.
 * WARNING: a queue must not be deleted while another thread still uses it.
 *
 * Results are 0 (or a byte count for reads) or one of the codes below.
 */
#include <stdint.h>

#include "kelto_os_base.h"

KELTO_OS_BEGIN_DECLS

#define KELTO_QUEUE_ERR_CREATE_MAXLEN 0x20050006u /* create: largest message length 0 */
#define KELTO_QUEUE_ERR_CREATE_MODE 0x20050007u   /* create: mode above 1 */
#define KELTO_QUEUE_ERR_CREATE_NAME 0x20050008u   /* create: null name */
#define KELTO_QUEUE_ERR_CREATE_ID 0x20050009u     /* create: null id pointer, or no queue id left */
#define KELTO_QUEUE_ERR_NOMEM 0x2005000Bu         /* no memory (create or write) */
#define KELTO_QUEUE_ERR_CREATE_SYNC 0x2005000Cu   /* create: a mutex or wait object could not be made */
#define KELTO_QUEUE_ERR_READ_ID 0x20050014u       /* read: unknown queue */
#define KELTO_QUEUE_ERR_READ_BUFFER 0x20050015u   /* read: null buffer */
#define KELTO_QUEUE_ERR_READ_LENGTH 0x20050016u   /* read: buffer length 0 */
#define KELTO_QUEUE_ERR_READ_TIMEOUT 0x20050018u  /* read: time-out */
#define KELTO_QUEUE_ERR_WRITE_ID 0x20050028u      /* write: unknown queue */
#define KELTO_QUEUE_ERR_WRITE_DATA 0x20050029u    /* write: null data */
#define KELTO_QUEUE_ERR_WRITE_LENGTH 0x2005002Au  /* write: length 0 or above the largest message length */
#define KELTO_QUEUE_ERR_DELETE_ID 0x20050050u     /* delete: unknown queue */
#define KELTO_QUEUE_ERR_DELETE_LIST 0x20050051u   /* delete: not in the list (cannot occur: kept for callers) */
#define KELTO_QUEUE_ERR_COUNT_ID 0x20050054u      /* count: unknown queue */
#define KELTO_QUEUE_ERR_WRITE_TIMEOUT 0x20050065u /* write: time-out */

/* Queue ids run from 1 to 65,534, handed out in increasing order and never reused in a process. */
#define KELTO_QUEUE_MAX_ID 65534u

/* Creates a queue of capacity messages of at most maxMsgLength bytes each; the name (at most 32 bytes kept) and
 * the mode (0 or 1) are recorded. 0 and the id in *id, or a code. */
KELTO_OS_API uint32_t KELTO_QueueCreate(const char* name, uint32_t capacity, uint32_t* id, uint32_t mode,
                                        uint32_t maxMsgLength);
/* Deletes the queue and the messages it still holds: 0 or a code. */
KELTO_OS_API uint32_t KELTO_QueueDelete(uint32_t id);
/* Appends a copy of length bytes, waiting while the queue is full, at most timeoutMs milliseconds (0: without
 * limit): 0 or a code. */
KELTO_OS_API uint32_t KELTO_QueueWrite(uint32_t id, const void* data, uint32_t length, uint32_t timeoutMs);
/* Takes the oldest message, waiting while the queue is empty, at most timeoutMs milliseconds (0: without limit).
 * Copies min(message length, bufferLength) bytes; the rest of a longer message is lost. The number of bytes
 * copied, or a code. */
KELTO_OS_API uint32_t KELTO_QueueRead(uint32_t id, uint32_t timeoutMs, void* buffer, uint32_t bufferLength);
/* The number of queued messages, or KELTO_QUEUE_ERR_COUNT_ID. */
KELTO_OS_API uint32_t KELTO_QueueGetMsgNum(uint32_t id);

KELTO_OS_END_DECLS

#endif
