/*
 * libkelto_msg: the message layer. Threads of one process talk through named modules; every module has an
 * in-memory queue, one handler per message id and one thread that dispatches its messages.
 *
 * Start-up: one thread runs ZORP_MSGP_Main (the system module "msg") before any module attaches. Each module
 * attaches with ZORP_MSG_Init, registers handlers with ZORP_MSG_RegisterMIDByName and has one thread that calls
 * ZORP_MSG_GetAndDispatchByName in a loop; its handlers run on that thread. Any thread may send.
 *
 * Results are 0 for success or one of the ZORP_MSG_ERR_* codes (0x801680xx), unless a function says otherwise.
 * Names are NUL-terminated, 1 to 11 characters.
 */
#ifndef KELTO_MSG_H
#define KELTO_MSG_H

#include <stdarg.h>
#include <stdint.h>

#define KELTO_MSG_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- In-memory message queues (System V shaped) ---- */

#define ZORP_MSG_IPC_CREAT 0x200
#define ZORP_MSG_IPC_EXCL 0x400
#define ZORP_MSG_IPC_NOWAIT 0x800
#define ZORP_MSG_NOERROR 0x1000

#define ZORP_MSG_IPC_RMID 0
#define ZORP_MSG_IPC_SET 1
#define ZORP_MSG_IPC_STAT 2

/* Queue information for ZORP_MsgCtl. The store fills the activity, bytes, count and capacity; callers zero the
 * record before a query. The process-id word is read by the queue monitor's warning and left at 0 here. */
typedef struct {
    uint32_t aulReserved[8];
    uint64_t ullLastActivity; /* messages taken from the queue so far: it changes while the queue is served */
    uint64_t ullCbytes;       /* bytes in queue */
    uint64_t ullQnum;         /* messages in queue */
    uint64_t ullQbytes;       /* byte capacity (low 32 bits used) */
    int32_t lPid;             /* not filled by the store */
    uint32_t aulTrailer[5];
} ZORP_MSQID_DS_S;

/* Creates (key 0: always a new private queue) or finds a queue. Flags: ZORP_MSG_IPC_CREAT, ZORP_MSG_IPC_EXCL; the
 * low nine bits are ignored. Returns the queue id (2 to 0xfffe, later 1 to 32), or -1. At most 32 queues live. */
KELTO_MSG_API int32_t ZORP_MsgGet(int32_t lKey, int32_t lFlags);
/* Appends a message. pBuf holds an 8-byte signed type followed by ulSize data bytes. Never waits: -1 when the
 * queue would pass its capacity, the id names no queue or pBuf is null; else 0. lFlags is ignored. */
KELTO_MSG_API int32_t ZORP_MsgSnd(int32_t lId, const void* pBuf, uint32_t ulSize, int32_t lFlags);
/* Takes a message: llType > 0 the oldest of exactly that type; -5 to -1 the lowest type not above |llType| (as
 * unsigned), oldest first. Copies at most ulSize data bytes after the 8-byte type and returns the full stored
 * length. ulTimeOut in ms (0 = no limit); ZORP_MSG_IPC_NOWAIT looks once. On giving up returns -1 with ENOMSG as the
 * thread's last error; a queue removed while the call waits gives -1 with EIDRM; a bad argument or an id that
 * names no queue gives -1 with EINVAL. */
KELTO_MSG_API int32_t ZORP_MsgRcv(int32_t lId, void* pBuf, uint32_t ulSize, int64_t llType, uint32_t ulTimeOut,
                                  int32_t lFlags);
/* ZORP_MSG_IPC_RMID removes the queue (at once, or when the last call working on it returns; pInfo may be null),
 * ZORP_MSG_IPC_SET sets the capacity from ullQbytes, ZORP_MSG_IPC_STAT fills activity, bytes, count and capacity.
 * 0 or -1. */
KELTO_MSG_API int32_t ZORP_MsgCtl(int32_t lId, int32_t lCmd, ZORP_MSQID_DS_S* pInfo);

/* ---- Log hook ---- */

/* Receives every failure the layer reports: level (3 or 4), result code, source file, line and text. */
typedef uint32_t (*ZORP_MSG_LOG_FUNC)(uint32_t ulLevel, uint32_t ulCode, const char* pcFile, uint32_t ulLine,
                                      const char* pcText);
/* Stores the process-wide log function (null restores the default, a line on standard error). Returns 0. */
KELTO_MSG_API uint32_t ZORP_MSG_RegMsgLog(ZORP_MSG_LOG_FUNC pfnLog);
/* Calls the stored log function and returns its result; without one writes
 * "msglog(level)[file:line]:ret:0x<code>, info:<text>" to standard error and returns 0. */
KELTO_MSG_API uint32_t ZORP_MSG_Log(uint32_t ulLevel, uint32_t ulCode, const char* pcFile, uint32_t ulLine,
                                    const char* pcText);

/* ---- Result codes ---- */

#define ZORP_MSG_ERR_BASE 0x80168000u
#define ZORP_MSG_ERR_NOMEM 0x80168001u
#define ZORP_MSG_ERR_NULLPTR 0x80168002u
#define ZORP_MSG_ERR_PARA 0x80168003u
#define ZORP_MSG_ERR_NODEST 0x80168004u
#define ZORP_MSG_ERR_TIMEOUT 0x80168005u
#define ZORP_MSG_ERR_SHMGET 0x80168006u
#define ZORP_MSG_ERR_SHMAT 0x80168007u
#define ZORP_MSG_ERR_SHMDT 0x80168008u
#define ZORP_MSG_ERR_QCREATE 0x8016800bu
#define ZORP_MSG_ERR_QSEND 0x8016800cu
#define ZORP_MSG_ERR_QRECV 0x8016800du
#define ZORP_MSG_ERR_QCTL 0x8016800eu
#define ZORP_MSG_ERR_QDEL 0x8016800fu
#define ZORP_MSG_ERR_GRP_EXIST 0x80168015u
#define ZORP_MSG_ERR_GRP_NOTFOUND 0x80168016u
#define ZORP_MSG_ERR_GRP_FULL 0x80168017u
#define ZORP_MSG_ERR_GRP_NOTMEMBER 0x80168018u
#define ZORP_MSG_ERR_GRP_COPY 0x80168019u
#define ZORP_MSG_ERR_NOTATTACHED 0x8016801au
#define ZORP_MSG_ERR_EXIST 0x8016801du
#define ZORP_MSG_ERR_NOTRACEFUNC 0x8016801eu
#define ZORP_MSG_ERR_COPYSEND 0x8016801fu
#define ZORP_MSG_ERR_NOHANDLER 0x80168020u
#define ZORP_MSG_ERR_NOLISTENGRP 0x80168022u
#define ZORP_MSG_ERR_NOMSG 0x80168023u
#define ZORP_MSG_ERR_ORDER 0x80168024u
#define ZORP_MSG_ERR_MID_NOTREG 0x80168025u
#define ZORP_MSG_ERR_NOSYS 0x80168027u
#define ZORP_MSG_ERR_CTXT_MODULE 0x80168028u
#define ZORP_MSG_ERR_MID 0x80168029u
#define ZORP_MSG_ERR_NOSTAT 0x8016802au
#define ZORP_MSG_ERR_NOTRACE 0x8016802bu
#define ZORP_MSG_ERR_NOENTRY 0x8016802cu
#define ZORP_MSG_ERR_INITDATA 0x8016802du
#define ZORP_MSG_ERR_NOMIDSLOT 0x8016802eu
#define ZORP_MSG_ERR_NOSTATSLOT 0x8016802fu
#define ZORP_MSG_ERR_NOTRACESLOT 0x80168030u
#define ZORP_MSG_ERR_EXTRA_FULL 0x80168031u
#define ZORP_MSG_ERR_NOMODULE 0x80168034u
#define ZORP_MSG_ERR_CTXT_ISCLONE 0x80168035u
#define ZORP_MSG_ERR_CTXT_CLONED 0x80168036u
#define ZORP_MSG_ERR_CTXT_ANSWERED 0x80168037u
#define ZORP_MSG_ERR_CTXT_NOTCLONE 0x80168038u
#define ZORP_MSG_ERR_CTXT_NOANSWER 0x80168039u
#define ZORP_MSG_ERR_CTXTLIST 0x8016803au
#define ZORP_MSG_ERR_MONITOR 0x8016803bu
#define ZORP_MSG_ERR_RUNNING 0x8016803cu

/* A short text for a result code ("unknown result code" for others); never null. */
KELTO_MSG_API const char* ZORP_MSG_StrError(uint32_t ulCode);

/* ---- Messages ---- */

#define ZORP_MSG_NAME_LEN 12        /* name buffer, 11 characters and the terminator */
#define ZORP_MSG_BLOCK_HEAD_LEN 64  /* header of a block between threads */
#define ZORP_MSG_BLOCK_DATA_LEN 4096 /* payload bytes of one block at most */

#define ZORP_MSG_FLAG_TRACE 0x1u
#define ZORP_MSG_FLAG_SYNC 0x2u
#define ZORP_MSG_FLAG_ACK 0x4u
#define ZORP_MSG_FLAG_KEEPSEQ 0x8u
#define ZORP_MSG_FLAG_CLONE 0x1000000u
#define ZORP_MSG_FLAG_CLONED 0x2000000u
#define ZORP_MSG_FLAG_ANSWERED 0x4000000u

/* A message as handlers see it: the block from header offset 24 on, then the whole payload (ulLength bytes). The
 * sequence number and block fields lie in the 24 bytes before it. WARNING: a context from ZORP_MSG_CloneCtxt holds
 * the header only, never the payload, and its ulLength is 0. */
typedef struct tagMSG_S_Block {
    uint32_t ulFlags;
    char acSrcName[ZORP_MSG_NAME_LEN];
    uint32_t ulSenderThread; /* the sending thread's number, 1 to 0xFFFE, unique in the process */
    char acDstName[ZORP_MSG_NAME_LEN];
    uint32_t ulDstMid;
    uint32_t ulLength;
    unsigned char aucData[];
} tagMSG_S_Block;

/* A handler or trace callback; runs on the module's dispatching thread and must not keep the pointer. */
typedef void (*ZORP_MSG_PROC_FUNC)(tagMSG_S_Block* pstMsg);

/* Attaches a module, or adds a reference to one attached in this process. A queue of ulQueueBytes is made only when
 * both numbers are non-zero. Waits up to 10,000 ms for the system module. */
KELTO_MSG_API uint32_t ZORP_MSG_Init(const char* pcName, uint32_t ulQueueBytes, uint32_t ulMsgLimit);
/* As ZORP_MSG_Init, then writes the module's queue id (-1 for none) to plQueueId when it is not null. */
KELTO_MSG_API uint32_t ZORP_MSG_InitEx(const char* pcName, uint32_t ulQueueBytes, uint32_t ulMsgLimit,
                                       int32_t* plQueueId);
/* Drops one reference; the last one detaches the module and frees its kept contexts. */
KELTO_MSG_API uint32_t ZORP_MSG_DestroyByName(const char* pcName);
/* The same for the module attached last; ZORP_MSG_ERR_NOMODULE when there is none. */
KELTO_MSG_API uint32_t ZORP_MSG_Destroy(void);

/* Sets the handler of message id ulMid (0 to 0xFFFF); id 0 is also the default handler. */
KELTO_MSG_API uint32_t ZORP_MSG_RegisterMIDByName(const char* pcName, uint32_t ulMid, ZORP_MSG_PROC_FUNC pfnProc);
KELTO_MSG_API uint32_t ZORP_MSG_RegisterMID(uint32_t ulMid, ZORP_MSG_PROC_FUNC pfnProc);
KELTO_MSG_API uint32_t ZORP_MSG_UnRegMIDByName(const char* pcName, uint32_t ulMid);
KELTO_MSG_API uint32_t ZORP_MSG_UnRegMID(uint32_t ulMid);
KELTO_MSG_API uint32_t ZORP_MSG_RegisterTraceByName(const char* pcName, ZORP_MSG_PROC_FUNC pfnTrace);
KELTO_MSG_API uint32_t ZORP_MSG_RegisterTrace(ZORP_MSG_PROC_FUNC pfnTrace);
KELTO_MSG_API uint32_t ZORP_MSG_UnRegTraceByName(const char* pcName);
KELTO_MSG_API uint32_t ZORP_MSG_UnRegTrace(void);

/* Copies into a 12-byte buffer the name of the system module when it runs in this process, else of the module
 * attached first. 0x80168002 for a null buffer, 0x80168034 when there is none. */
KELTO_MSG_API uint32_t ZORP_MSG_GetAppName(char* pcName);

/* Takes one whole message from the module's queue and runs its handler on the calling thread. ulNoWait 1 returns
 * 0x80168023 at once when nothing waits; 0 waits without limit. 0x8016800d when the queue is gone. */
KELTO_MSG_API uint32_t ZORP_MSG_GetAndDispatchByName(const char* pcName, uint32_t ulNoWait);
KELTO_MSG_API uint32_t ZORP_MSG_GetAndDispatch(uint32_t ulNoWait);
/* The same for a listen group's queue; the calling thread becomes the group's serving thread. */
KELTO_MSG_API uint32_t ZORP_MSG_GetAndDispatchGroup(const char* pcGroup, uint32_t ulNoWait);

/* Sends without waiting with priority 0, 2, 3 or 4 (1 or above 4 gives 0x80168003). pcDst may name a module, a
 * multicast group or "broadcast" (every module but the system module). Payloads above 4,096 bytes travel in
 * several blocks and arrive whole. */
KELTO_MSG_API uint32_t ZORP_MSG_AsynSendEx(const void* pPayload, uint32_t ulLen, const char* pcSrc, uint32_t ulSrcMid,
                                           const char* pcDst, uint32_t ulDstMid, uint32_t ulPriority);
KELTO_MSG_API uint32_t ZORP_MSG_AsynSend(const void* pPayload, uint32_t ulLen, const char* pcSrc, uint32_t ulSrcMid,
                                         const char* pcDst, uint32_t ulDstMid, uint32_t ulPriority);
/* ulByName 1: as ZORP_MSG_AsynSendEx. 0: puts at most 64 payload bytes as one block with empty names straight into
 * queue lQueueId (the module that serves it dispatches to its handler of ulDstMid). */
KELTO_MSG_API uint32_t ZORP_MSG_AsynSendThreadMessage(const void* pPayload, uint32_t ulLen, const char* pcSrc,
                                                      uint32_t ulSrcMid, const char* pcDst, uint32_t ulDstMid,
                                                      uint32_t ulPriority, uint32_t ulByName, int32_t lQueueId);
/* Sends and waits for the receiver's acknowledgement (ulTimeOut ms, 0 = no limit; 0x80168005 when it runs out),
 * then takes the receiver's response, if any, into *ppstResp (null when there is none). A response is freed with
 * ZORP_MSG_SynRespFree; with ppstResp null it is freed here. A receiver's non-zero dispatch result comes back as
 * 0x80168000 | result. A send to the own module, or from the thread that serves the destination's listen group,
 * runs the handler at once on the calling thread. */
KELTO_MSG_API uint32_t ZORP_MSG_SynSend(const void* pPayload, uint32_t ulLen, const char* pcSrc, uint32_t ulSrcMid,
                                        const char* pcDst, uint32_t ulDstMid, uint32_t ulTimeOut,
                                        tagMSG_S_Block** ppstResp);
/* Frees a response of ZORP_MSG_SynSend (null gives 0x80168002). */
KELTO_MSG_API uint32_t ZORP_MSG_SynRespFree(tagMSG_S_Block* pstResp);
/* Answers a message: a synchronous one with its response (once only; 0x80168039 afterwards), any other with a
 * message of ulPriority to its sender. A kept (cloned) synchronous context is also acknowledged here. */
KELTO_MSG_API uint32_t ZORP_MSG_SendResp(tagMSG_S_Block* pstCtxt, const void* pPayload, uint32_t ulLen,
                                         uint32_t ulPriority);
/* Keeps a context for a later answer (from any thread); the dispatcher then does not acknowledge it. The clone is
 * answered with ZORP_MSG_SendResp and ended with ZORP_MSG_ReleaseCtxt, which frees it (and acknowledges it when it
 * was never answered). Clones still kept are freed when their module detaches. */
KELTO_MSG_API uint32_t ZORP_MSG_CloneCtxt(tagMSG_S_Block* pstCtxt, tagMSG_S_Block** ppstClone);
/* Ends a clone as described above: ZORP_MSG_ERR_NULLPTR for null, ZORP_MSG_ERR_CTXT_NOTCLONE for a context that is
 * no clone, ZORP_MSG_ERR_CTXT_MODULE when its module is gone. */
KELTO_MSG_API uint32_t ZORP_MSG_ReleaseCtxt(tagMSG_S_Block* pstClone);

/* ---- System module ---- */

/* Runs the system module "msg" on the calling thread until ZORP_MSGP_Uninit; at most once per process (later
 * calls return 0x8016803c). Returns 0, or the start-up failure. */
KELTO_MSG_API uint32_t ZORP_MSGP_Main(void);
/* 1 while the system module's loop runs, else 0. */
KELTO_MSG_API uint32_t ZORP_MSGP_IsRuning(void);
/* Asks the system module to stop. Its queues go; modules still attached keep the registry until they detach,
 * and their sends fail with 0x8016800c. 0x80168027 when no system module runs. */
KELTO_MSG_API uint32_t ZORP_MSGP_Uninit(void);
/* Makes the system module drop an entry of that name (left by an earlier owner), then attaches it. */
KELTO_MSG_API uint32_t ZORP_MSG_ForciblyInit(const char* pcName, uint32_t ulQueueBytes, uint32_t ulMsgLimit);
/* Replaces the ten settings (module slots, message-id slots, multicast groups, trace records, statistics records,
 * system queue bytes, system message limit, listen groups, members per listen group, monitor period in ms).
 * Returns 1 (refused) for a null argument, while the system module runs, or for settings that give no usable
 * registry (no module or message-id slot, or a registry above 256 MiB); else 0. */
KELTO_MSG_API uint32_t ZORP_MSGSetMaxConfigArray(const uint32_t* paulConfig);

/* System commands: payload of at least 24 bytes, code at 0, a module name at 4, parameters at 16 and 20. */
#define ZORP_MSG_CMD_ATTACH 0u
#define ZORP_MSG_CMD_DETACH 2u
#define ZORP_MSG_CMD_STARTSTAT 4u
#define ZORP_MSG_CMD_STOPSTAT 6u
#define ZORP_MSG_CMD_CLEARSTAT 8u
#define ZORP_MSG_CMD_SHOWSTAT 10u
#define ZORP_MSG_CMD_SETTRACE 12u
#define ZORP_MSG_CMD_RESETTRACE 14u
#define ZORP_MSG_CMD_CLEARTRACE 16u
#define ZORP_MSG_CMD_SHOWTRACE 18u
#define ZORP_MSG_CMD_SHOWQUEUE 20u
#define ZORP_MSG_CMD_STOP 0x10000u
#define ZORP_MSG_CMD_FORCEDETACH 0x20000u
#define ZORP_MSG_CMD_SHOWAPP 0x20002u
#define ZORP_MSG_CMD_ADDEXTRA 0x20004u
#define ZORP_MSG_CMD_DELEXTRA 0x20006u
#define ZORP_MSG_CMD_CLOSEEXTRA 0x20008u

/* ---- Multicast groups ---- */

/* 0, ZORP_MSG_ERR_NULLPTR for a null name (or no registry), ZORP_MSG_ERR_PARA for a bad name; creating an existing
 * group gives ZORP_MSG_ERR_GRP_EXIST, a full table ZORP_MSG_ERR_GRP_FULL; destroying an unknown one
 * ZORP_MSG_ERR_GRP_NOTFOUND. */
KELTO_MSG_API uint32_t ZORP_MSG_GroupCreate(const char* pcGroup);
KELTO_MSG_API uint32_t ZORP_MSG_GroupDestroy(const char* pcGroup);
/* ulOp 0 joins, 1 leaves; any other value tests membership (0 member, 0x80168018 not). */
KELTO_MSG_API uint32_t ZORP_MSG_UserDoByName(const char* pcName, const char* pcGroup, uint32_t ulMid, uint32_t ulOp);
/* As ZORP_MSG_UserDoByName for the module attached last; ZORP_MSG_ERR_NOMODULE when there is none. */
KELTO_MSG_API uint32_t ZORP_MSG_UserDo(const char* pcGroup, uint32_t ulMid, uint32_t ulOp);

/* ---- Listen groups: several modules served by one queue and one thread ---- */

/* Attaches the group as a module with its own queue and makes the ulCount modules named in ppcNames its members:
 * their messages go to the group's queue, and ZORP_MSG_GetAndDispatchGroup dispatches them. */
KELTO_MSG_API uint32_t ZORP_MSG_RegListenGroup(uint32_t ulCount, const char* const* ppcNames, const char* pcGroup,
                                               uint32_t ulQueueBytes, uint32_t ulMsgLimit);
KELTO_MSG_API uint32_t ZORP_MSG_UnregListenGroup(const char* pcGroup);

/* ---- Hooks ---- */

/* Warning about a queue that keeps filling up; default: a line on standard error. */
typedef void (*ZORP_MSG_QBLOCK_FUNC)(int32_t lQueueId, const char* pcName, ZORP_MSQID_DS_S* pstInfo);
KELTO_MSG_API uint32_t ZORP_MSG_RegMsgQBlock(ZORP_MSG_QBLOCK_FUNC pfnHook);
KELTO_MSG_API void ZORP_MSG_MsgQBlock(int32_t lQueueId, const char* pcName, ZORP_MSQID_DS_S* pstInfo);

typedef void (*ZORP_MSG_EXCDEBUG_FUNC)(uint32_t ulFirst, uint32_t ulSecond, uint8_t ucByte, const char* pcFormat,
                                       va_list args);
/* Null removes the hook; 0. */
KELTO_MSG_API uint32_t ZORP_MSG_RegExcDebugEx(ZORP_MSG_EXCDEBUG_FUNC pfnHook);
/* Forwards a record to the exception-log hook; nothing without one. */
KELTO_MSG_API void EXC_DebugEx(uint32_t ulFirst, uint32_t ulSecond, uint32_t ulByte, const char* pcFormat, ...);

typedef const char* (*ZORP_MSG_GETFILEDIR_FUNC)(void);
/* Null removes the hook; 0. */
KELTO_MSG_API uint32_t ZORP_MSG_RegExcGetFileDir(ZORP_MSG_GETFILEDIR_FUNC pfnHook);
/* The hook's folder, or "./kelto" without one. */
KELTO_MSG_API const char* ZORP_EXC_GetFileDir(void);

/* Exception-log settings for the hooks; the layer does not read them. */
KELTO_MSG_API extern uint32_t g_ulExcFlashSpace;
KELTO_MSG_API extern const char* g_pcExcFileTag;
KELTO_MSG_API extern uint32_t g_ulExcFileNum;

/* ---- In-process registry segment ---- */

#define ZORP_MSG_SHM_KEY 19881229

/* Frees the segment unless modules are still attached to it. */
KELTO_MSG_API void kelto_MSG_ShmInit(void);
/* Returns the key, or -1 (key -1, another key, or no segment and size 0). */
KELTO_MSG_API int32_t kelto_MSG_ShmGet(int32_t lKey, uint32_t ulSize);
/* The segment's memory (made zeroed at the first attach), or null. */
KELTO_MSG_API void* kelto_MSG_ShmAt(int32_t lKey);
/* 0, or 1 when pMem is not an attached segment. A removed segment is freed at its last detach. */
KELTO_MSG_API int32_t kelto_MSG_ShmDt(void* pMem);
/* Command 0 removes the segment (freed now, or at its last detach); 0, else 1. */
KELTO_MSG_API int32_t kelto_MSG_ShmCtl(int32_t lKey, int32_t lCmd);

#ifdef __cplusplus
}
#endif

#endif /* KELTO_MSG_H */
