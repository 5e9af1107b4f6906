// SRV look-ups: the question for "_service._proto.domain", the walk over servers and search domains, the
// asynchronous thread with its memory cache, and the completion of targets whose addresses the answer lacks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "dns_internal.h"

namespace {

constexpr uint16_t kTypeSrv = 33;

// One heap object per look-up. QEN_NETB_DnsGetSrvByAsynResolve creates and fills it, and ownership
// passes to DNS_SrvAsynThread once the thread has been created; before that point the creator
// deletes it on each error path.
struct DNS_SRV_ASYN {
    char szName[256] = {};
    QEN_NETB_DNS_SRV_CALLBACK pfnCallback = nullptr;
    // The most results the callback may receive, not a count of records found.
    uint32_t ulRRCount = 0;
    // Seconds allowed for each try, not for the whole look-up.
    uint32_t ulTimeOut = 0;
    void* pvUserData = nullptr;
};

// Lives on the stack of the blocked caller in QEN_NETB_DnsGetSrvBySynResolve. DNS_SrvCbForSyn
// fills it from the look-up thread, and pstSem tells the caller that the fields may be read.
struct DNS_SRV_SYN_RESULT {
    QEN_NETB_DNS_SRV_RESULT* pstResult = nullptr;
    uint32_t ulRRCount = 0xFFFFFFFFu;
    uint32_t lRet = 0;
    ZORP_SEM_S* pstSem = nullptr;
};

// Writes the question name into name, or returns an error before a look-up starts. A null domain
// is reported as a service-name error, while an overlong or invalid one gives the host-name error.
uint32_t DNS_SrvBuildName(const char* service, const char* proto, const char* domain, char* name, size_t size) {
    if (service == nullptr || proto == nullptr || domain == nullptr) return QEN_NETB_DNS_ERR_SRV_NAME;
    const size_t ls = std::strlen(service);
    const size_t lp = std::strlen(proto);
    const size_t ld = std::strlen(domain);
    if (ls > 14 || lp > 63) return QEN_NETB_DNS_ERR_SRV_NAME;
    // The 5 covers two underscores, two dots and the terminator. For "sip", "udp" and
    // "example.com" that is 3 + 3 + 11 + 5 = 22 bytes, which holds the 21 characters of
    // "_sip._udp.example.com" and its zero.
    if (size < ls + lp + ld + 5 || dnsCheckHostName(domain) != 0) return QEN_NETB_DNS_ERR_HOST_NAME;
    const int n = std::snprintf(name, size, "_%s._%s.%s", service, proto, domain);
    if (n < 0 || static_cast<size_t>(n) >= size) return QEN_NETB_DNS_ERR_SRV_NAME;
    return 0;
}

// Sends one SRV question to server; *sock is the connected socket on success.
uint32_t DNS_SrvMsgSend(const QEN_NETB_IP_ADDR& server, const DnsQuestion& question, int* sock) {
    DNS_LOG(5, "DNS_Srv DnsSvr: %x", server.uHost.ulIPv4);
    const uint32_t rc = DNS_CreatSocketAndConnect(sock, &server);
    if (rc != 0) return rc;
    const std::vector<uint8_t> msg = dnsBuildMessage(question);
    // A partial send counts as a failure. The socket is closed here because DNS_SrvQuery closes it
    // only after this function has returned 0.
    if (ZORP_Send(*sock, msg.data(), msg.size(), 0) != static_cast<ssize_t>(msg.size())) {
        ZORP_CloseSocket(*sock);
        *sock = -1;
        return QEN_NETB_DNS_ERR_SEND;
    }
    return 0;
}

// Waits for the answer to question until the deadline, passing over datagrams that do not answer it, and parses
// it. QEN_NETB_DNS_ERR_TIMEOUT when nothing that answers it arrives.
uint32_t DNS_SrvRead(int sock, const DnsQuestion& question, int64_t deadlineMs, uint32_t capacity,
                     std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls) {
    std::vector<uint8_t> buffer(DNS_RECV_SIZE);
    // The deadline is a fixed point in time, so datagrams that are passed over do not lengthen the
    // wait.
    for (;;) {
        const int ready = dnsWaitReadable(sock, deadlineMs);
        if (ready == 0) return QEN_NETB_DNS_ERR_TIMEOUT;
        if (ready < 0) return QEN_NETB_DNS_ERR_RECV;
        const ssize_t n = ZORP_Recv(sock, buffer.data(), buffer.size(), 0);
        // Only a negative length is an error; an empty datagram goes on to the match test like any
        // other.
        if (n < 0) return QEN_NETB_DNS_ERR_RECV;
        if (!dnsAnswerMatches(buffer.data(), static_cast<size_t>(n), question)) {
            DNS_LOG(4, "answer does not match the question, ignored");
            continue;
        }
        return dnsParseSrvAnswer(buffer.data(), static_cast<size_t>(n), capacity, results, ttls);
    }
}

// Tries the servers in turn and, for each one, the candidate names from dnsTryName. A time-out
// moves on to the next server, a failed send or any other failed read moves on to the next name at
// the same server, and a name that cannot be encoded ends the look-up. The code returned is that
// of the last failure, so an earlier server's error is replaced by a later one's. On any failure
// both lists come back empty.
uint32_t DNS_SrvQuery(const char* name, uint32_t timeoutSec, uint32_t capacity,
                      std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls) {
    DNS_LOG(5, "Entern DNS_SrvQuery");
    DNS_LOG(5, "DNS_SrvQuery pszName: %s", name);
    const uint16_t id = dnsNextQueryId();
    DNS_SERVER_LIST servers;
    uint32_t rc = dnsLoadServers(&servers);
    if (rc != 0) {
        DNS_LOG(3, "DNS_SrvQuery DNS_LocateDnsServer lRet: %x ", rc);
        DNS_LOG(2, "locate dns server failed!\r\n");
        return rc;
    }
    ZORP_InitSocket();
    DNS_LOG(5, "DNS_SrvQuery stServer.ulDnsServers : %u ", servers.ulDnsServers);
    // This code survives only when no question was attempted, for example because each server was
    // judged unavailable.
    uint32_t pending = QEN_NETB_DNS_ERR_NOT_FOUND;
    bool done = false;
    for (uint32_t server = 0; server < servers.ulDnsServers && !done; ++server) {
        QEN_NETB_IP_ADDR addr{};
        if (DNS_JudgeTheServerIsAvalible(server, &servers, &addr) != 0) {
            DNS_LOG(3, "DNS_JudgeTheServerIsAvalible invalid ulTryServer : %u ", server);
            continue;
        }
        for (uint32_t attempt = 0; attempt < 7 && !done; ++attempt) {
            std::string query;
            const int use = dnsTryName(name, servers, attempt, &query);
            if (use == DNS_TRY_END) break;
            // A skipped candidate uses up its attempt number but sends nothing and leaves pending
            // as it was.
            if (use == DNS_TRY_SKIP) continue;
            DnsQuestion question;
            question.id = id;
            rc = dnsEncodeQuestion(query.c_str(), kTypeSrv, &question.wire);
            if (rc != 0) {
                DNS_LOG(2, "build dns server message failed!\r\n");
                pending = rc;
                // done stops the server loop as well; the break alone would leave only the name
                // loop and go on to the next server.
                done = true;
                break;
            }
            int sock = -1;
            rc = DNS_SrvMsgSend(addr, question, &sock);
            if (rc != 0) {
                DNS_LOG(2, "send dns server message failed!\r\n");
                pending = rc;
                continue;
            }
            // Each try gets a fresh deadline, so the waits add up: two silent servers at 5 seconds
            // take about 10 seconds. The cast comes before the multiplication because 5,000,000
            // seconds is already 5,000,000,000 ms, more than 32 bits can hold.
            const int64_t deadline = dnsMonotonicMs() + static_cast<int64_t>(timeoutSec) * 1000;
            rc = DNS_SrvRead(sock, question, deadline, capacity, results, ttls);
            ZORP_CloseSocket(sock);
            if (rc == QEN_NETB_DNS_ERR_TIMEOUT) {
                pending = rc;
                break;  // a silent server gets no more tries
            }
            if (rc == 0) {
                pending = 0;
                done = true;
            } else {
                DNS_LOG(2, "read dns server message failed!\r\n");
                pending = rc;
            }
        }
    }
    // Each path after a successful dnsLoadServers comes through here, which is why the loops above
    // use break and done and never return.
    DNS_FreeLocalServer(&servers);
    ZORP_DInitSocket();
    // Drops whatever a failed try may have left, so that a non-zero code comes with empty lists.
    if (pending != 0) {
        results->clear();
        ttls->clear();
    }
    return pending;
}

// Tests for the missing-address mark, IPv4 with value 0. An IPv6 entry counts as having an address
// whatever its bytes are.
bool hasNoAddress(const QEN_NETB_DNS_SRV_RESULT& r) {
    return r.stIpAddr.ulType == QEN_NETB_IP_TYPE_V4 && r.stIpAddr.uHost.ulIPv4 == 0;
}

// The completion steps over results and their TTLs (parallel), never growing past capacity.
void DNS_SrvTargetIsIp(std::vector<QEN_NETB_DNS_SRV_RESULT>* results) {
    for (QEN_NETB_DNS_SRV_RESULT& r : *results) {
        if (!hasNoAddress(r)) continue;
        QEN_NETB_IP_ADDR addr{};
        if (dnsLiteralAddress(r.szTarget, 0, &addr) || dnsLiteralAddress(r.szTarget, 1, &addr)) r.stIpAddr = addr;
    }
}

// Resolves targets that came without an address. The first address fills the entry in place and
// further ones are appended as copies with the same priority, weight, port and TTL. With capacity
// 3 and entries A (no address) and B, three addresses for A give A/1, B, A/2, and the third is
// dropped.
void DNS_SrvNoIpGetIp(std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls, uint32_t capacity) {
    // The size is fixed before the loop so that appended copies, which already have an address,
    // are not visited.
    const size_t original = results->size();
    for (size_t i = 0; i < original; ++i) {
        if (!hasNoAddress((*results)[i]) || (*results)[i].szTarget[0] == '\0') continue;
        QEN_NETB_IP_ADDR found[DNS_MAX_ADDRS] = {};
        uint32_t n = DNS_MAX_ADDRS;
        // This blocks the look-up thread and uses the blocking call's own 5 seconds per try, not
        // the time-out of the SRV request. On failure the entry keeps its missing-address mark and
        // is left for DNS_SrvNoIpRemoveTarget.
        if (QEN_NETB_DnsGetIpBySynResolve((*results)[i].szTarget, QEN_NETB_DNS_SEARCH_BOTH, found, &n) != 0) continue;
        (*results)[i].stIpAddr = found[0];
        for (uint32_t k = 1; k < n && results->size() < capacity; ++k) {
            // The entry is copied by value and reached by index, so growth of the vector cannot
            // leave a dangling reference.
            QEN_NETB_DNS_SRV_RESULT copy = (*results)[i];
            copy.stIpAddr = found[k];
            results->push_back(copy);
            ttls->push_back((*ttls)[i]);
        }
    }
}

// Adds IPv4 addresses for targets known only by IPv6. It works on runs of neighbouring entries
// with the same target: A/v6, A/v6, B/v4 forms two runs, and only the first is looked up. If A has
// one IPv4 address, a fourth entry is appended, provided the capacity allows it. A run with at
// least one IPv4 entry is left alone.
void DNS_SrvNoIpv4GetIp(std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls, uint32_t capacity) {
    const size_t original = results->size();
    size_t i = 0;
    while (i < original) {
        // An entry without an address belongs to no run, and it also ends the run before it.
        if (hasNoAddress((*results)[i])) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < original && !hasNoAddress((*results)[end]) &&
               std::strcmp((*results)[end].szTarget, (*results)[i].szTarget) == 0) {
            ++end;
        }
        const bool allV6 = std::all_of(
            results->begin() + static_cast<std::ptrdiff_t>(i), results->begin() + static_cast<std::ptrdiff_t>(end),
            [](const QEN_NETB_DNS_SRV_RESULT& r) { return r.stIpAddr.ulType == QEN_NETB_IP_TYPE_V6; });
        // The capacity is tested before the look-up so that no query is made for addresses that
        // would not fit.
        if (allV6 && results->size() < capacity) {
            QEN_NETB_IP_ADDR found[DNS_MAX_ADDRS] = {};
            uint32_t n = DNS_MAX_ADDRS;
            // The last entry of the run supplies the target and the priority, weight, port and TTL
            // of the additions. A failed look-up is not an error; the IPv6 entries simply stay as
            // they are.
            if (QEN_NETB_DnsGetIpBySynResolve((*results)[end - 1].szTarget, QEN_NETB_DNS_SEARCH_A, found, &n) == 0) {
                for (uint32_t k = 0; k < n && results->size() < capacity; ++k) {
                    QEN_NETB_DNS_SRV_RESULT copy = (*results)[end - 1];
                    copy.stIpAddr = found[k];
                    results->push_back(copy);
                    ttls->push_back((*ttls)[end - 1]);
                }
            }
        }
        i = end;
    }
}

// Removes named targets that still have no address, while entries with an empty target stay.
// Results and TTLs are erased at the same index to remain parallel, and i stays put after an erase
// because the next entry has moved into its place.
void DNS_SrvNoIpRemoveTarget(std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls) {
    for (size_t i = 0; i < results->size();) {
        if (hasNoAddress((*results)[i]) && (*results)[i].szTarget[0] != '\0') {
            results->erase(results->begin() + static_cast<std::ptrdiff_t>(i));
            ttls->erase(ttls->begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The order matters. Literal addresses are read first so that they cost no look-up, and removal
// comes last because the earlier steps may still supply an address. The list can end up empty,
// which callers must check.
void completeResults(std::vector<QEN_NETB_DNS_SRV_RESULT>* results, std::vector<uint32_t>* ttls, uint32_t capacity) {
    DNS_SrvTargetIsIp(results);
    DNS_SrvNoIpGetIp(results, ttls, capacity);
    DNS_SrvNoIpv4GetIp(results, ttls, capacity);
    DNS_SrvNoIpRemoveTarget(results, ttls);
}

// Tries the memory cache, then the servers, and completes the addresses in either case. It owns
// the request, and each path after the null check ends in finish, which is what makes the callback
// run exactly once.
void* DNS_SrvAsynThread(void* arg) {
    DNS_LOG(5, "Entern DNS_SrvAsynThread");
    auto* request = static_cast<DNS_SRV_ASYN*>(arg);
    if (request == nullptr) {
        DNS_LOG(3, "DNS_SrvAsynThread pvArg null");
        return nullptr;
    }
    // Must be the last step of a path, since the request no longer exists afterwards. The results
    // passed in belong to this thread's local vector, so the callback has to copy what it wants to
    // keep.
    auto finish = [&](QEN_NETB_DNS_SRV_RESULT* results, uint32_t count, uint32_t rc) {
        request->pfnCallback(request->szName, results, count, request->pvUserData, rc);
        delete request;
        return nullptr;
    };
    // The creator does not keep the thread's identifier, so nobody can join it; detaching lets its
    // resources be released when it ends.
    if (ZORP_PthreadDetach(ZORP_PthreadSelf()) != 0) return finish(nullptr, 0, QEN_NETB_DNS_ERR_DETACH);

    const uint32_t capacity = request->ulRRCount;
    std::vector<QEN_NETB_DNS_SRV_RESULT> results;
    std::vector<uint32_t> ttls;
    try {
        // Reserving here turns a capacity too large for these lists into an error code for the
        // callback, where an escaping exception would end the process.
        results.reserve(capacity);
        ttls.reserve(capacity);
    } catch (...) {
        return finish(nullptr, 0, QEN_NETB_DNS_ERR_NO_MEMORY);
    }

    // Holds the capacity on entry to the cache call and the number of cached results after a hit.
    uint32_t cached = capacity;
    uint32_t rc;
    {
        std::vector<QEN_NETB_DNS_SRV_RESULT> scratch(capacity);
        // The guard's scope ends before completeResults, which may start address look-ups that
        // need the same process-wide lock, and before the callback. A failed lock is treated like
        // a cache miss and leads to a server query.
        DnsLockGuard lock;
        rc = lock.rc() != 0 ? lock.rc() : DNS_GetSrvFromMemCache(request->szName, scratch.data(), &cached);
        DNS_LOG(5, "DNS_GetSrvFromCache lRet: %x pstSrvAsyn->ulRRCount: %u", rc, rc == 0 ? cached : 0);
        if (rc == 0) {
            results.assign(scratch.begin(), scratch.begin() + cached);
            ttls.assign(cached, 0);  // a cached answer is not stored again
        }
    }
    if (rc == 0) {
        completeResults(&results, &ttls, capacity);
        if (results.empty()) return finish(nullptr, 0, QEN_NETB_DNS_ERR_SRV_NO_RESULT);
        return finish(results.data(), static_cast<uint32_t>(results.size()), 0);
    }

    rc = DNS_SrvQuery(request->szName, request->ulTimeOut, capacity, &results, &ttls);
    DNS_LOG(5, "DNS_SrvQuery lRet: %x pstSrvAsyn->ulRRCount: %zu", rc, results.size());
    if (rc != 0) {
        DNS_LOG(2, "dns server query failed!\r\n");
        return finish(nullptr, 0, rc);
    }
    // Completion runs before the store below, so the cache receives the list with addresses filled
    // in and unresolved targets removed.
    completeResults(&results, &ttls, capacity);
    if (results.empty()) {
        DNS_LOG(3, "DNS_SrvNoIpRemoveTarget leave no record.");
        return finish(nullptr, 0, QEN_NETB_DNS_ERR_SRV_NO_RESULT);
    }
    {
        DnsLockGuard lock;
        rc = lock.rc() != 0 ? lock.rc()
                            : DNS_SetSrvToMemCache(request->szName, results.data(),
                                                   static_cast<uint32_t>(results.size()), ttls.data());
    }
    if (rc != 0) {
        DNS_LOG(2, "set server to cache failed!\r\n");
        return finish(nullptr, 0, rc);
    }
    return finish(results.data(), static_cast<uint32_t>(results.size()), 0);
}

// Runs on the look-up thread. The copy fits the caller's array because that array's size was
// passed on as the capacity of the look-up.
void DNS_SrvCbForSyn(const char*, QEN_NETB_DNS_SRV_RESULT* results, uint32_t count, void* user, uint32_t rc) {
    auto* out = static_cast<DNS_SRV_SYN_RESULT*>(user);
    if (rc != 0 || results == nullptr || count == 0) {
        out->ulRRCount = 0;
        out->lRet = rc;
    } else {
        std::copy(results, results + count, out->pstResult);
        out->ulRRCount = count;
        out->lRet = 0;
    }
    // This has to come last: it wakes the caller, whose stack holds both *out and the semaphore.
    DNS_UnLock(out->pstSem);
}

}  // namespace

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetSrvByAsynResolve(const char* pszService, const char* pszProto,
                                                                     const char* pszDomain, int32_t lTimeOutSec,
                                                                     uint32_t ulCapacity,
                                                                     QEN_NETB_DNS_SRV_CALLBACK pfnCallback,
                                                                     void* pvUserData) {
    DNS_LOG(5, "Entern QEN_NETB_DnsGetSrvByAsynResolve");
    DNS_LOG(5, "pszService:%s", pszService != nullptr ? pszService : "(null)");
    DNS_LOG(5, "pszProto:%s", pszProto != nullptr ? pszProto : "(null)");
    DNS_LOG(5, "pszDomain:%s", pszDomain != nullptr ? pszDomain : "(null)");
    // A negative time-out must be refused here because the value is later cast to unsigned, where
    // -1 would become 4,294,967,295 seconds.
    if (ulCapacity == 0 || lTimeOutSec < 0 || pfnCallback == nullptr) {
        DNS_LOG(3, "QEN_NETB_DnsGetSrvByAsynResolve param invalid.");
        return QEN_NETB_DNS_ERR_PARA;
    }
    auto* request = new (std::nothrow) DNS_SRV_ASYN;
    if (request == nullptr) return QEN_NETB_DNS_ERR_NO_MEMORY;
    // Building the name before the thread starts lets a bad name be returned directly, without a
    // callback.
    const uint32_t rc = DNS_SrvBuildName(pszService, pszProto, pszDomain, request->szName, sizeof request->szName);
    if (rc != 0) {
        DNS_LOG(2, "build dns server name failed!\r\n");
        delete request;
        return rc;
    }
    // All fields must be set before the thread is created, since it may read them at once.
    request->pfnCallback = pfnCallback;
    request->ulRRCount = ulCapacity;
    request->ulTimeOut = static_cast<uint32_t>(lTimeOutSec);
    request->pvUserData = pvUserData;
    ZORP_THREAD_ID thread;
    // After success the request must not be touched, as the thread may already have deleted it.
    // After a failure no thread exists, so it is deleted here.
    if (ZORP_PthreadCreate(&thread, nullptr, DNS_SrvAsynThread, request) != 0) {
        delete request;
        return QEN_NETB_DNS_ERR_THREAD;
    }
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t QEN_NETB_DnsGetSrvBySynResolve(const char* pszService, const char* pszProto,
                                                                    const char* pszDomain,
                                                                    QEN_NETB_DNS_SRV_RESULT* pstResult,
                                                                    uint32_t* pulRRCount) {
    DNS_LOG(5, "Entern QEN_NETB_DnsGetSrvBySynResolve");
    DNS_LOG(5, "pszService:%s", pszService != nullptr ? pszService : "(null)");
    DNS_LOG(5, "pszProto:%s", pszProto != nullptr ? pszProto : "(null)");
    DNS_LOG(5, "pszDomain:%s", pszDomain != nullptr ? pszDomain : "(null)");
    if (pulRRCount == nullptr) {
        DNS_LOG(3, "QEN_NETB_DnsGetSrvBySynResolve param pulRRCount is null");
        return QEN_NETB_DNS_ERR_PARA;
    }
    if (pstResult == nullptr || *pulRRCount == 0) {
        DNS_LOG(3, "QEN_NETB_DnsGetSrvBySynResolve param invalid *pulRRCount :%u", *pulRRCount);
        return QEN_NETB_DNS_ERR_PARA;
    }
    ZORP_SEM_S sem;
    if (DNS_InitLock(&sem) != 0) return QEN_NETB_DNS_ERR_LOCK;
    DNS_SRV_SYN_RESULT result;
    result.pstResult = pstResult;
    result.pstSem = &sem;
    // Takes the semaphore in advance so that the second DNS_Lock below blocks until the callback
    // releases it. If the callback finishes first, that second call passes straight through.
    DNS_Lock(&sem);
    const uint32_t rc =
        QEN_NETB_DnsGetSrvByAsynResolve(pszService, pszProto, pszDomain, 5, *pulRRCount, DNS_SrvCbForSyn, &result);
    // No callback follows a failed start, so waiting here would never end; the semaphore is
    // released and destroyed at once.
    if (rc != 0) {
        DNS_LOG(3, "QEN_NETB_DnsGetSrvByAsynResolve  lRet: %x", rc);
        DNS_UnLock(&sem);
        DNS_DestoryLock(&sem);
        return rc;
    }
    // Waits for DNS_SrvCbForSyn. There is no time limit here, because result and sem must outlive
    // the look-up thread's use of them.
    DNS_Lock(&sem);
    DNS_UnLock(&sem);
    DNS_DestoryLock(&sem);
    DNS_LOG(5, "QEN_NETB_DnsGetSrvByAsynResolve  Success stSrvAsynRet.ulRRCount: %u, stSrvAsynRet.lRet: %x",
            result.ulRRCount, result.lRet);
    if (result.ulRRCount == 0 || result.lRet != 0) {
        *pulRRCount = 0;
        return result.lRet;
    }
    *pulRRCount = result.ulRRCount;
    return 0;
}

extern "C" QEN_NETB_DNS_API uint32_t kelto_dns_get_srv_resolve_syn(const char* pszService, const char* pszProto,
                                                                   const char* pszDomain,
                                                                   QEN_NETB_DNS_SRV_TEXT* pstResult,
                                                                   uint32_t* pulRRCount) {
    if (pulRRCount == nullptr || *pulRRCount == 0 || pstResult == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return 1;
    }
    auto* scratch = new (std::nothrow) QEN_NETB_DNS_SRV_RESULT[*pulRRCount]();
    if (scratch == nullptr) {
        DNS_LOG(2, "alloc memory failed!\r\n");
        return 1;
    }
    // A separate count keeps *pulRRCount unchanged when the look-up fails.
    uint32_t n = *pulRRCount;
    const uint32_t rc = QEN_NETB_DnsGetSrvBySynResolve(pszService, pszProto, pszDomain, scratch, &n);
    if (rc != 0) {
        DNS_LOG(2, "QEN_NETB_DnsGetSrvBySynResolve failed,lRet = %u", rc);
        delete[] scratch;
        return rc;
    }
    for (uint32_t i = 0; i < n; ++i) {
        QEN_NETB_DNS_SRV_TEXT& text = pstResult[i];
        // Clears the caller's entry first, so nothing of its earlier content remains if the
        // address cannot be written as text. Such an entry is only logged and still counts as a
        // result.
        text = QEN_NETB_DNS_SRV_TEXT{};
        text.ulIpType = scratch[i].stIpAddr.ulType;
        if (!dnsAddrToText(&scratch[i].stIpAddr, text.szIp, sizeof text.szIp)) DNS_LOG(2, "UNKNOW ip type");
        text.usPriority = scratch[i].usPriority;
        text.usWeight = scratch[i].usWeight;
        text.usPort = scratch[i].usPort;
        text.usReserved = scratch[i].usReserved;
        // Both arrays are 256 bytes, so the whole field is copied, terminator included.
        std::memcpy(text.szTarget, scratch[i].szTarget, sizeof text.szTarget);
    }
    *pulRRCount = n;
    delete[] scratch;
    return 0;
}
