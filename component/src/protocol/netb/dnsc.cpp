// The resolver's C interface for A and AAAA look-ups: the asynchronous call with its thread per cache miss, the
// blocking and text forms, cache cleaning, version and the named-semaphore removal.
#include <algorithm>
#include <cstring>
#include <new>

#include "dns_internal.h"

namespace {

struct DNS_ASYN_RESOLVE {
    std::string name;
    uint32_t ulType = 0;  // what is left to resolve: 0 A, 1 AAAA, 2 both
    uint32_t ulTimeOut = 0;
    QEN_NETB_DNS_CALLBACK pfnCallback = nullptr;
    uint32_t ulKnownCount = 0;
    QEN_NETB_IP_ADDR astIp[DNS_MAX_ADDRS] = {};
    void* pvUserData = nullptr;
};

struct DNS_SYN_RESULT {
    QEN_NETB_IP_ADDR astIp[DNS_MAX_ADDRS] = {};
    int32_t lIpNum = -1;
    uint32_t lRet = 0;
    ZORP_SEM_S* pstSem = nullptr;
};

void* DNS_AsynResolveThread(void* arg) {
    DNS_LOG(5, "Entren DNS_AsynResolveThread");
    auto* request = static_cast<DNS_ASYN_RESOLVE*>(arg);
    if (request == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return nullptr;
    }
    const char* name = request->name.c_str();
    auto finish = [&](uint32_t rc, QEN_NETB_IP_ADDR* entries, uint32_t count) {
        request->pfnCallback(rc, name, entries, count, request->pvUserData);
        delete request;
        return nullptr;
    };
    if (ZORP_PthreadDetach(ZORP_PthreadSelf()) != 0) {
        DNS_LOG(2, "set thread to be detached failed!\r\n");
        return finish(QEN_NETB_DNS_ERR_DETACH, nullptr, 0);
    }
    DNS_LOG(5, "pstAsynResolve->stHostName.ulType: %u", request->ulType);

    QEN_NETB_IP_ADDR found[DNS_MAX_ADDRS] = {};
    uint32_t ttls[DNS_MAX_ADDRS] = {};
    uint32_t total = 0;
    uint32_t rc = 0;
    if (request->ulType == QEN_NETB_DNS_SEARCH_BOTH) {
        uint32_t v4 = DNS_MAX_ADDRS;
        rc = DNS_Resolve(name, 0, found, &v4, request->ulTimeOut, ttls);
        DNS_LOG(5, "DNS_Resolve ulIpv4Ret: %u ulIpv4Count: %u", rc, v4);
        total = v4;
        if (total < DNS_MAX_ADDRS) {
            uint32_t v6 = DNS_MAX_ADDRS - total;
            const uint32_t rc6 = DNS_Resolve(name, 1, found + total, &v6, request->ulTimeOut, ttls + total);
            DNS_LOG(5, "DNS_Resolve ulIpv6Ret: %u ulIpv6Count: %u", rc6, v6);
            total += v6;
        }
    } else {
        total = DNS_MAX_ADDRS;
        rc = DNS_Resolve(name, request->ulType, found, &total, request->ulTimeOut, ttls);
        DNS_LOG(5, "DNS_Resolve ulRet: %u ulIpCount: %u", rc, total);
    }

    if (total == 0) {
        if (request->ulKnownCount > 0) return finish(0, request->astIp, request->ulKnownCount);
        return finish(rc != 0 ? rc : QEN_NETB_DNS_ERR_UNUSABLE, request->astIp, 0);
    }
    const uint32_t ttl = *std::min_element(ttls, ttls + total);
    uint32_t stored = DNS_SemWait();
    for (uint32_t i = 0; stored == 0 && i < total; ++i) {
        stored = DNS_SetIpToMemCache(name, ttl, &found[i]);
        if (stored != 0) DNS_LOG(3, "DNS_AsynResolveThread  DNS_SetIpToCache failed");
    }
    if (stored != QEN_NETB_DNS_ERR_LOCK) DNS_SemPost();
    if (stored != 0) return finish(stored, nullptr, 0);
    const uint32_t room = DNS_MAX_ADDRS - request->ulKnownCount;
    const uint32_t take = std::min(room, total);
    std::copy(found, found + take, request->astIp + request->ulKnownCount);
    return finish(0, request->astIp, request->ulKnownCount + take);
}

void DNS_AsynCallback(uint32_t rc, const char*, QEN_NETB_IP_ADDR* entries, uint32_t count, void* user) {
    auto* result = static_cast<DNS_SYN_RESULT*>(user);
    if (rc != 0 || count == 0 || entries == nullptr) {
        result->lIpNum = 0;
        result->lRet = rc;
    } else {
        const uint32_t n = std::min<uint32_t>(count, DNS_MAX_ADDRS);
        for (uint32_t i = 0; i < n; ++i) {
            result->astIp[i] = QEN_NETB_IP_ADDR{};
            DNS_TransferIpAddr(&entries[i], &result->astIp[i]);
        }
        result->lIpNum = static_cast<int32_t>(n);
        result->lRet = 0;
    }
    DNS_UnLock(result->pstSem);
}

// One blocking look-up of one search type through the asynchronous call: 0 when it was started (the outcome is
// in the result), or the start's code.
uint32_t runBlocking(const char* name, uint32_t type, ZORP_SEM_S* sem, DNS_SYN_RESULT* result) {
    result->pstSem = sem;
    DNS_Lock(sem);
    const uint32_t rc = QEN_NETB_DnsGetIpByAsynResolve(name, type, 5, DNS_AsynCallback, result);
    if (rc != 0) {
        DNS_UnLock(sem);
        return rc;
    }
    DNS_Lock(sem);
    DNS_UnLock(sem);
    return 0;
}

constexpr uint32_t kCacheAnswered = 3;

// Asks the memory caches under the resolver lock for what the request wants: kCacheAnswered when they answer it
// whole (entries in the request), otherwise the type still to resolve, with what is known kept in the request.
uint32_t lookUpCache(const char* name, DNS_ASYN_RESOLVE* request) {
    DnsLockGuard lock;
    if (lock.rc() != 0) return request->ulType;
    const uint32_t type = request->ulType;
    if (type != QEN_NETB_DNS_SEARCH_BOTH) {
        request->astIp[0].ulType = type;
        uint32_t n = 0;
        if (DNS_GetIpFromMemCache(name, request->astIp, &n) == 0) {
            DNS_LOG(5, "DNS_GetIpFromCache Success ulFindCount:%u", n);
            request->ulKnownCount = n;
            return kCacheAnswered;
        }
        request->astIp[0] = QEN_NETB_IP_ADDR{};
        return type;
    }
    QEN_NETB_IP_ADDR v4[DNS_MAX_ADDRS] = {};
    QEN_NETB_IP_ADDR v6[DNS_MAX_ADDRS] = {};
    v6[0].ulType = QEN_NETB_IP_TYPE_V6;
    uint32_t n4 = 0;
    uint32_t n6 = 0;
    const uint32_t rc4 = DNS_GetIpFromMemCache(name, v4, &n4);
    DNS_LOG(5, "DNS_GetIpFromCache lRes: %x Count %u", rc4, n4);
    const uint32_t rc6 = DNS_GetIpFromMemCache(name, v6, &n6);
    DNS_LOG(5, "DNS_GetIpFromCache ulRetIpv6: %x Count %u", rc6, n6);
    if (rc4 != 0) n4 = 0;
    if (rc6 != 0) n6 = 0;
    std::copy(v4, v4 + n4, request->astIp);
    const uint32_t fit = std::min(n6, DNS_MAX_ADDRS - n4);
    std::copy(v6, v6 + fit, request->astIp + n4);
    request->ulKnownCount = n4 + fit;
    if (n4 > 0 && n6 > 0) return kCacheAnswered;
    if (n4 > 0) return QEN_NETB_DNS_SEARCH_AAAA;
    if (n6 > 0) return QEN_NETB_DNS_SEARCH_A;
    return QEN_NETB_DNS_SEARCH_BOTH;
}

}  // namespace

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetIpByAsynResolve(const char* pszHostName, uint32_t ulSearchType,
                                                                    int32_t lTimeOutSec,
                                                                    QEN_NETB_DNS_CALLBACK pfnCallback,
                                                                    void* pvUserData) {
    DNS_LOG(5, "Entren QEN_NETB_DnsGetIpByAsynResolve");
    DNS_LOG(5, "pszHostName: %s", pszHostName != nullptr ? pszHostName : "(null)");
    DNS_LOG(5, "ulSearchType: %u", ulSearchType);
    DNS_LOG(5, "ulTimeOutSec: %d", lTimeOutSec);
    if (ulSearchType > 2 || lTimeOutSec < 0 || pszHostName == nullptr || pfnCallback == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return QEN_NETB_DNS_ERR_PARA;
    }
    if (dnsCheckHostName(pszHostName) != 0) return QEN_NETB_DNS_ERR_HOST_NAME;

    auto* request = new (std::nothrow) DNS_ASYN_RESOLVE;
    if (request == nullptr) {
        DNS_LOG(2, "alloc memory failed!\r\n");
        return QEN_NETB_DNS_ERR_CACHE;
    }
    request->ulType = ulSearchType;
    const uint32_t lookup = lookUpCache(pszHostName, request);
    request->ulType = lookup;
    if (lookup == kCacheAnswered) {
        // Answered from memory: the callback runs here, on the caller's thread, with no lock held.
        pfnCallback(0, pszHostName, request->astIp, request->ulKnownCount, pvUserData);
        delete request;
        return 0;
    }
    try {
        request->name = pszHostName;
    } catch (...) {
        DNS_LOG(2, "alloc memory failed!\r\n");
        delete request;
        return QEN_NETB_DNS_ERR_CACHE;
    }
    request->ulTimeOut = static_cast<uint32_t>(lTimeOutSec);
    request->pfnCallback = pfnCallback;
    request->pvUserData = pvUserData;
    ZORP_THREAD_ID thread;
    if (ZORP_PthreadCreate(&thread, nullptr, DNS_AsynResolveThread, request) != 0) {
        DNS_LOG(2, "create thread failed!\r\n");
        delete request;
        return QEN_NETB_DNS_ERR_THREAD;
    }
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetIpBySynResolve(const char* pszHostName, uint32_t ulSearchType,
                                                                   QEN_NETB_IP_ADDR* pstIp, uint32_t* pulCount) {
    DNS_LOG(5, "Entern QEN_NETB_DnsGetIpBySynResolve");
    DNS_LOG(5, "pszHostName: %s", pszHostName != nullptr ? pszHostName : "(null)");
    DNS_LOG(5, "ulSearchType: %u", ulSearchType);
    if (pszHostName == nullptr || pstIp == nullptr || pulCount == nullptr || ulSearchType > 2 || *pulCount == 0) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return QEN_NETB_DNS_ERR_PARA;
    }
    ZORP_SEM_S sem;
    if (DNS_InitLock(&sem) != 0) return QEN_NETB_DNS_ERR_LOCK;
    DNS_SYN_RESULT result;
    uint32_t rc;
    if (ulSearchType != QEN_NETB_DNS_SEARCH_BOTH) {
        rc = runBlocking(pszHostName, ulSearchType, &sem, &result);
        if (rc != 0) {
            DNS_LOG(3, "QEN_NETB_DnsGetIpByAsynResolve  lRet: %x", rc);
        } else {
            DNS_LOG(5, "QEN_NETB_DnsGetIpByAsynResolve Success stResult.lIpNum: %d", result.lIpNum);
        }
    } else {
        rc = runBlocking(pszHostName, 0, &sem, &result);
        if (rc != 0) {
            DNS_LOG(3, "QEN_NETB_DnsGetIpByAsynResolve A lRet: %x", rc);
        } else {
            DNS_LOG(5, "QEN_NETB_DnsGetIpByAsynResolve A Success stResult.lIpNum: %d", result.lIpNum);
            DNS_SYN_RESULT v6;
            rc = runBlocking(pszHostName, 1, &sem, &v6);
            if (rc != 0) {
                DNS_LOG(3, "QEN_NETB_DnsGetIpByAsynResolve AAAA lRet: %x", rc);
            } else {
                DNS_LOG(5, "QEN_NETB_DnsGetIpByAsynResolve AAAA Success stResultIpv6.lIpNum: %d", v6.lIpNum);
                // Either family alone is a success; the code of a failed one only counts when both failed.
                const int32_t have = std::max(result.lIpNum, 0);
                const int32_t add = std::min<int32_t>(std::max(v6.lIpNum, 0), DNS_MAX_ADDRS - have);
                std::copy(v6.astIp, v6.astIp + add, result.astIp + have);
                if (have + add > 0) {
                    result.lIpNum = have + add;
                    result.lRet = 0;
                }
            }
        }
    }
    DNS_DestoryLock(&sem);
    if (rc != 0) {
        *pulCount = 0;
        return rc;
    }
    DNS_LOG(5, "QEN_NETB_DnsGetIpBySynResolve stResult.lIpNum: %d", result.lIpNum);
    if (result.lIpNum < 1) {
        *pulCount = 0;
        return result.lRet;
    }
    const uint32_t n = std::min(static_cast<uint32_t>(result.lIpNum), *pulCount);
    std::copy(result.astIp, result.astIp + n, pstIp);
    *pulCount = n;
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t kelto_dns_get_ip_resolve_syn(const char* pszHostName, uint32_t ulSearchType,
                                                                  QEN_NETB_IP_TEXT* pstIp, uint32_t* pulCount) {
    if (pulCount == nullptr || *pulCount == 0) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return 1;
    }
    if (pstIp == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        *pulCount = 0;
        return QEN_NETB_DNS_ERR_PARA;
    }
    auto* scratch = new (std::nothrow) QEN_NETB_IP_ADDR[*pulCount]();
    if (scratch == nullptr) {
        DNS_LOG(2, "alloc memory failed!\r\n");
        return 1;
    }
    uint32_t n = *pulCount;
    const uint32_t rc = QEN_NETB_DnsGetIpBySynResolve(pszHostName, ulSearchType, scratch, &n);
    if (rc != 0) {
        DNS_LOG(2, "QEN_NETB_DnsGetIpBySynResolve Failed!");
        *pulCount = 0;
        delete[] scratch;
        return rc;
    }
    for (uint32_t i = 0; i < n; ++i) {
        pstIp[i] = QEN_NETB_IP_TEXT{};
        pstIp[i].ulType = scratch[i].ulType;
        if (!dnsAddrToText(&scratch[i], pstIp[i].szIp, sizeof pstIp[i].szIp)) DNS_LOG(2, "UNKNOW ip type");
    }
    *pulCount = n;
    delete[] scratch;
    return 0;
}

extern "C" QEN_NETB_DNS_API void QEN_NETB_DnsCleanBuffer(void) {
    DnsLockGuard lock;
    DNS_LOG(5, "Entren QEN_NETB_DnsCleanBuffer");
    if (lock.rc() == 0) dnsDestroyAddrCaches();
    DNS_LOG(5, "Out QEN_NETB_DnsCleanBuffer");
}

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DNS_GetVersion(char* pszVersion, uint32_t ulSize) {
    if (pszVersion == nullptr || ulSize == 0) return QEN_NETB_DNS_ERR_PARA;
    static const char kVersion[] = "kelto_dns 1.0.0";
    const size_t n = std::min<size_t>(ulSize - 1, sizeof kVersion - 1);
    std::memcpy(pszVersion, kVersion, n);
    pszVersion[n] = '\0';
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DnsSemUnLink(void) {
    if (ZORP_SemUnLink("dns_lock_sem") != 0) {
        DNS_LOG(2, "remove named semaphore failed!\r\n");
        return QEN_NETB_DNS_ERR_LOCK;
    }
    return 0;
}
