#ifndef QEN_NETB_DNS_H
#define QEN_NETB_DNS_H
/*
 * The DNS resolver library: a stub resolver that asks the name servers of the resolver configuration for A, AAAA
 * and SRV records over UDP, keeps the answers in process-wide memory caches, and offers the configuration
 * (name servers, cache limits) and text-file caches.
 *
 * Threads: every asynchronous look-up that misses the memory cache runs on a detached thread of its own and calls
 * its callback from there exactly once; an A/AAAA answer from the memory cache calls the callback on the
 * caller's thread before the call returns. One process-wide lock guards the name-server list and the memory
 * caches; callbacks never run with it held. Data handed to a callback is valid only during the call.
 *
 * Results: 0 for success or a QEN_NETB_DNS_ERR_* code (0x2604xxxx); the text forms kelto_dns_get_*_resolve_syn
 * return 1 for a missing or zero count and for no memory.
 *
 * Logging: nothing is written by the library itself; each line goes to the registered log function, or to
 * standard output ("%s \r\n") while none is registered. Levels: 2 errors, 3 warnings, 4 events, 5 traces.
 */
#include <stdint.h>

#ifndef QEN_NETB_DNS_API
#define QEN_NETB_DNS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ---- */
#define QEN_NETB_DNS_OK 0u
#define QEN_NETB_DNS_ERR_PARA 0x26040001u            /* invalid parameter (null, zero count, out of range) */
#define QEN_NETB_DNS_ERR_FILE_OPEN 0x26040002u       /* a file cannot be opened */
#define QEN_NETB_DNS_ERR_CACHE 0x26040003u           /* a memory cache, cache item or request cannot be made */
#define QEN_NETB_DNS_ERR_THREAD 0x26040004u          /* the look-up thread cannot be started */
#define QEN_NETB_DNS_ERR_LIST_MAKE 0x26040005u       /* a list cannot be made */
#define QEN_NETB_DNS_ERR_LIST_EMPTY 0x26040006u      /* a list is empty */
#define QEN_NETB_DNS_ERR_LIST_POS 0x26040007u        /* a list position is out of range */
#define QEN_NETB_DNS_ERR_LIST_ADD 0x26040008u        /* a list insert failed, or no result list */
#define QEN_NETB_DNS_ERR_LOCK 0x26040009u            /* a lock or semaphore operation failed */
#define QEN_NETB_DNS_ERR_NO_SERVER 0x2604000Au       /* no usable DNS server */
#define QEN_NETB_DNS_ERR_FILE_WRITE 0x2604000Bu      /* a file cannot be written */
#define QEN_NETB_DNS_ERR_FILE_LINE 0x2604000Cu       /* a configuration or cache file line is malformed */
#define QEN_NETB_DNS_ERR_FILE_COPY 0x2604000Du       /* a file cannot replace another */
#define QEN_NETB_DNS_ERR_FILE_REWIND 0x2604000Eu     /* a file cannot be rewound */
#define QEN_NETB_DNS_ERR_SRV_FILE_FULL 0x2604000Fu   /* the SRV cache file holds more entries than its maximum */
#define QEN_NETB_DNS_ERR_SRV_NAME 0x26040010u        /* SRV service, protocol or name invalid */
#define QEN_NETB_DNS_ERR_SRV_BUFFER 0x26040011u      /* SRV message buffer too small */
#define QEN_NETB_DNS_ERR_SRV_NOT_OFFERED 0x26040012u /* the SRV service is not offered at the domain */
#define QEN_NETB_DNS_ERR_SRV_NO_RESULT 0x26040013u   /* no SRV result */
#define QEN_NETB_DNS_ERR_SRV_NOT_SRV 0x26040014u     /* an answer record is not SRV of class IN */
#define QEN_NETB_DNS_ERR_MALFORMED 0x26040016u       /* malformed answer */
#define QEN_NETB_DNS_ERR_SRV_LINE_LONG 0x26040017u   /* an SRV cache line would be too long */
#define QEN_NETB_DNS_ERR_NAME_LONG 0x26040018u       /* a name in an answer is too long */
#define QEN_NETB_DNS_ERR_SEND 0x26040019u            /* sending failed */
#define QEN_NETB_DNS_ERR_RECV 0x2604001Au            /* receiving failed */
#define QEN_NETB_DNS_ERR_NO_MEMORY 0x2604001Bu       /* no memory */
#define QEN_NETB_DNS_ERR_TIMEOUT 0x2604001Cu         /* no answer within the time-out */
#define QEN_NETB_DNS_ERR_DETACH 0x2604001Eu          /* the look-up thread cannot be detached */
#define QEN_NETB_DNS_ERR_NOT_FOUND 0x26040020u       /* nothing found (no server tried, or not in a file cache) */
#define QEN_NETB_DNS_ERR_ADDR_TEXT 0x26040021u       /* an address cannot be written as text */
#define QEN_NETB_DNS_ERR_BAD_ADDR 0x26040022u        /* a text is not a valid address */
#define QEN_NETB_DNS_ERR_SOCKET 0x26040023u          /* a socket cannot be made */
#define QEN_NETB_DNS_ERR_CONNECT 0x26040024u         /* a socket cannot be connected */
#define QEN_NETB_DNS_ERR_ADDR_TYPE 0x26040025u       /* address type not 0 or 1, no cache of that type, bad server */
#define QEN_NETB_DNS_ERR_HOST_NAME 0x26040026u       /* invalid host name */
#define QEN_NETB_DNS_ERR_NOT_CACHED 0x26040027u      /* the name is not in the memory cache */
#define QEN_NETB_DNS_ERR_UNUSABLE 0x26040028u        /* the answer holds no usable address */
#define QEN_NETB_DNS_ERR_EXPIRED 0x26040029u         /* the file-cache records of the name have expired */

/* ---- Records ---- */

/* Address types of QEN_NETB_IP_ADDR. */
#define QEN_NETB_IP_TYPE_V4 0u
#define QEN_NETB_IP_TYPE_V6 1u

/* Search types of the A/AAAA look-ups. */
#define QEN_NETB_DNS_SEARCH_A 0u
#define QEN_NETB_DNS_SEARCH_AAAA 1u
#define QEN_NETB_DNS_SEARCH_BOTH 2u

/* Mask bits of QEN_NETB_DnsSetConfig and QEN_NETB_DnsGetConfig. */
#define QEN_NETB_DNS_CFG_FIRST_SERVER 0x2u
#define QEN_NETB_DNS_CFG_SECOND_SERVER 0x4u
#define QEN_NETB_DNS_CFG_MAX_NUMBER 0x8u
#define QEN_NETB_DNS_CFG_MAX_TIME 0x10u

/* One address: ulType 0 (IPv4, ulIPv4 in network order) or 1 (IPv6, 16 bytes in network order). */
typedef struct tagQEN_NETB_IP_ADDR {
    uint32_t ulType;
    union {
        uint32_t ulIPv4;
        uint8_t aucIPv6[16];
    } uHost;
} QEN_NETB_IP_ADDR;

/* One SRV result: the target (no trailing dot) with one of its addresses; ulType 0 with ulIPv4 0 means that the
 * address is missing. */
typedef struct tagQEN_NETB_DNS_SRV_RESULT {
    char szTarget[256];
    uint16_t usPriority;
    uint16_t usWeight;
    QEN_NETB_IP_ADDR stIpAddr;
    uint16_t usPort;
    uint16_t usReserved; /* always 0 */
} QEN_NETB_DNS_SRV_RESULT;

/* One SRV result as text (kelto_dns_get_srv_resolve_syn). */
typedef struct tagQEN_NETB_DNS_SRV_TEXT {
    char szTarget[256];
    uint16_t usPriority;
    uint16_t usWeight;
    uint32_t ulIpType; /* 0 IPv4, 1 IPv6 */
    char szIp[40];     /* dotted IPv4 or IPv6 text */
    uint16_t usPort;
    uint16_t usReserved; /* 0 */
} QEN_NETB_DNS_SRV_TEXT;

/* One address as text (kelto_dns_get_ip_resolve_syn). */
typedef struct tagQEN_NETB_IP_TEXT {
    uint32_t ulType; /* 0 IPv4, 1 IPv6 */
    char szIp[40];
} QEN_NETB_IP_TEXT;

/* The A/AAAA callback: code 0 comes with at least one entry, any other code with none (pstIp may then be null or
 * an empty array). The name and the entries are valid only during the call. */
typedef void (*QEN_NETB_DNS_CALLBACK)(uint32_t ulRet, const char* pszHostName, QEN_NETB_IP_ADDR* pstIp,
                                      uint32_t ulCount, void* pvUserData);

/* The SRV callback (note the argument order): results is null with count 0 on failure. */
typedef void (*QEN_NETB_DNS_SRV_CALLBACK)(const char* pszSrvName, QEN_NETB_DNS_SRV_RESULT* pstResult, uint32_t ulCount,
                                          void* pvUserData, uint32_t ulRet);

/* A log function: receives each finished line. */
typedef void (*QEN_NETB_DNS_LOG_FUNC)(const char* pszText);

/* ---- A and AAAA look-ups ---- */

/* Starts a look-up of pszHostName: ulSearchType 0 A, 1 AAAA, 2 both (A entries first); ulTimeOutSec is the wait
 * per try (0 allowed). 0 means the callback will be called exactly once: on the caller's thread before this
 * returns when the memory cache answers, otherwise from a new thread. Any other result means no callback:
 * QEN_NETB_DNS_ERR_PARA (null name or callback, type above 2, negative time-out), QEN_NETB_DNS_ERR_HOST_NAME
 * (256 characters or more, or a label of 64 or more), QEN_NETB_DNS_ERR_CACHE, QEN_NETB_DNS_ERR_THREAD.
 * At most 10 addresses are delivered. WARNING: do not hold across this call a lock that the callback takes. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetIpByAsynResolve(const char* pszHostName, uint32_t ulSearchType,
                                                         int32_t lTimeOutSec, QEN_NETB_DNS_CALLBACK pfnCallback,
                                                         void* pvUserData);

/* Blocking look-up (5 seconds per try): *pulCount is the capacity of pstIp on entry, the entries filled on return
 * (0 on failure). QEN_NETB_DNS_ERR_PARA for a null argument, a zero count or a type above 2; otherwise the
 * look-up's code. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetIpBySynResolve(const char* pszHostName, uint32_t ulSearchType,
                                                        QEN_NETB_IP_ADDR* pstIp, uint32_t* pulCount);

/* QEN_NETB_DnsGetIpBySynResolve with text results: 1 for a null or zero count or no memory, else as the
 * blocking look-up (count 0 on failure). Safe for concurrent callers. */
QEN_NETB_DNS_API uint32_t kelto_dns_get_ip_resolve_syn(const char* pszHostName, uint32_t ulSearchType,
                                                       QEN_NETB_IP_TEXT* pstIp, uint32_t* pulCount);

/* ---- SRV look-ups ---- */

/* Starts a look-up of "_service._proto.domain" (service at most 14 characters, protocol at most 63, domain a
 * valid host name) delivering at most ulCapacity results, ordered by ascending priority and descending weight,
 * one per target address. 0 means a thread was started and will call the callback exactly once (also on a
 * memory-cache hit). QEN_NETB_DNS_ERR_PARA (zero capacity, negative time-out, null callback),
 * QEN_NETB_DNS_ERR_SRV_NAME, QEN_NETB_DNS_ERR_HOST_NAME, QEN_NETB_DNS_ERR_NO_MEMORY or QEN_NETB_DNS_ERR_THREAD
 * mean no callback. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetSrvByAsynResolve(const char* pszService, const char* pszProto,
                                                          const char* pszDomain, int32_t lTimeOutSec,
                                                          uint32_t ulCapacity, QEN_NETB_DNS_SRV_CALLBACK pfnCallback,
                                                          void* pvUserData);

/* Blocking SRV look-up (5 seconds per try): *pulRRCount is the capacity on entry, the results on return (0 on
 * failure). QEN_NETB_DNS_ERR_PARA for a null array or count or a zero count. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetSrvBySynResolve(const char* pszService, const char* pszProto,
                                                         const char* pszDomain, QEN_NETB_DNS_SRV_RESULT* pstResult,
                                                         uint32_t* pulRRCount);

/* QEN_NETB_DnsGetSrvBySynResolve with text results: 1 for a null or zero count or no memory; on a look-up
 * failure its code with the count left unchanged. */
QEN_NETB_DNS_API uint32_t kelto_dns_get_srv_resolve_syn(const char* pszService, const char* pszProto,
                                                        const char* pszDomain, QEN_NETB_DNS_SRV_TEXT* pstResult,
                                                        uint32_t* pulRRCount);

/* ---- Configuration ---- */

/* Under the resolver lock: mask 0x2 writes the first server (position 1 of the "nameserver" lines), 0x4 the
 * second (both: an empty first server deletes position 1 and puts the second there); an empty server (IPv4 0 or
 * IPv6 all zero) deletes its line. Then the header lines of the three cache files are set to ulMaxNumber (0x8)
 * and ulMaxTime (0x10); a value left out or 0 writes the default 32 / 86,400. QEN_NETB_DNS_ERR_PARA for a
 * missing server or a type other than 0 or 1; file errors as their codes. Every file is replaced whole by
 * renaming a finished temporary file over it. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DnsSetConfig(uint32_t ulMask, const QEN_NETB_IP_ADDR* pstFirstServer,
                                                const QEN_NETB_IP_ADDR* pstSecondServer, uint32_t ulMaxNumber,
                                                uint32_t ulMaxTime);

/* Reads what QEN_NETB_DnsSetConfig writes, for the bits of ulMask; the outputs of the bits set are required
 * (QEN_NETB_DNS_ERR_PARA). A server position not present reads as a zeroed record. Missing cache file: the
 * defaults 32 and 86,400. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetConfig(uint32_t ulMask, QEN_NETB_IP_ADDR* pstFirstServer,
                                                QEN_NETB_IP_ADDR* pstSecondServer, uint32_t* pulRecordNum,
                                                uint32_t* pulTime);

/* Writes the non-empty servers of the array (ulNumber 0 to 3) to positions 1, 2, ... in order; a third non-empty
 * server fails with QEN_NETB_DNS_ERR_PARA after the first two were written. */
QEN_NETB_DNS_API uint32_t QEN_NETB_SetServer(const QEN_NETB_IP_ADDR* pstServer, uint32_t ulNumber);

/* Reads positions 1 to ulSize (1 to 3) into the array (each zeroed first), stopping at the first missing one;
 * *pulServerCount receives the number found. QEN_NETB_DNS_ERR_PARA for a bad size or a null count. */
QEN_NETB_DNS_API uint32_t QEN_NETB_GetServer(QEN_NETB_IP_ADDR* pstServer, uint32_t ulSize, uint32_t* pulServerCount);

/* ---- Caches, log, version ---- */

/* Empties the A and AAAA memory caches (the SRV cache stays). */
QEN_NETB_DNS_API void QEN_NETB_DnsCleanBuffer(void);

/* Lines of a level above this are not written (start: 4). Both names set the same state; any value is taken. */
QEN_NETB_DNS_API void QEN_NETB_DnsSetLogLevel(uint32_t ulLevel);
QEN_NETB_DNS_API void kelto_dns_set_log_level(uint32_t ulLevel);

/* Registers the function that receives every log line; null returns to standard output. */
QEN_NETB_DNS_API void QEN_NETB_DnsRegisterLogFunc(QEN_NETB_DNS_LOG_FUNC pfnLog);
QEN_NETB_DNS_API void kelto_dns_register_log_func(QEN_NETB_DNS_LOG_FUNC pfnLog);

/* Copies the library's version text (cut to ulSize - 1 characters and terminated): 0, or QEN_NETB_DNS_ERR_PARA
 * for a null buffer or size 0. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DNS_GetVersion(char* pszVersion, uint32_t ulSize);

/* Removes the system-wide named semaphore "dns_lock_sem" (the library never creates it): 0, or
 * QEN_NETB_DNS_ERR_LOCK when it does not exist or cannot be removed. */
QEN_NETB_DNS_API uint32_t QEN_NETB_DnsSemUnLink(void);

/* ---- Settings (for tests and unusual installations) ---- */

/* Sets where the resolver configuration (default "/etc/resolv.conf") and the cache files (default folder "/var":
 * "qendns.cache", "qendnsaaaa.cache", "qendnssrv.cache") live; a null argument keeps that setting. Temporary
 * files are made in the folder of the file they replace. QEN_NETB_DNS_ERR_PARA for an empty text. */
QEN_NETB_DNS_API uint32_t kelto_dns_set_file_paths(const char* pszResolvConf, const char* pszCacheFolder);

/* Sets the UDP port the name servers are asked on (default 53; 0 restores it). */
QEN_NETB_DNS_API void kelto_dns_set_server_port(uint16_t usPort);

/* Replaces the clock of the caches (wall-clock seconds since 1970); null restores the system clock. */
QEN_NETB_DNS_API void kelto_dns_set_clock(uint32_t (*pfnNow)(void));

#ifdef __cplusplus
}
#endif

#endif
