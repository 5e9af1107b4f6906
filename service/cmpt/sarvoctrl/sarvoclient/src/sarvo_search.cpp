// Terminal discovery: one search datagram from every chosen local address by multicast and broadcast, the
// answers collected by a receive thread polling the sockets, the search ended by a one-shot timer, the maximum
// count or a stop on the main thread.
#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelto_mask_keyword.h"
#include "kelto_os_adapter.h"
#include "sarvo_internal.h"
#include "wirebytes/wire_bytes.h"

namespace {

constexpr uint32_t kMaxSockets = SARVO_SEARCH_LOCAL_ADDR_NUM;
constexpr uint32_t kPollMs = 20;
constexpr size_t kRecvBuf = 4096;
constexpr uint32_t kPollLogEvery = 50;
constexpr int kMulticastHops = 64;
constexpr int kBroadcastHops = 2;

struct SarvoIpv6Entry {
    uint32_t used;
    uint8_t addr[16];
};

struct SearchState {
    uint32_t multiCount;
    tagSARVO_S_ADDR_INFO multiDst;
    int multiSock[kMaxSockets];
    uint32_t broadCount;
    tagSARVO_S_ADDR_INFO broadDst;
    int broadSock[kMaxSockets];
    ZORP_RELTIMER_HANDLE timer;
    uint16_t maxDev;
    uint16_t overTime;
    uint16_t found;
    uint32_t searchId;
    uint32_t* ipv4List;
    SarvoIpv6Entry* ipv6List;
    ZORP_THREAD_ID thread;
    bool threadStarted;
};

// No socket slot is taken until a search opens one: -1, as descriptor 0 is a valid one of the host.
SearchState ClearedState() {
    SearchState s;
    std::memset(&s, 0, sizeof(s));
    std::fill(std::begin(s.multiSock), std::end(s.multiSock), -1);
    std::fill(std::begin(s.broadSock), std::end(s.broadSock), -1);
    return s;
}

// Written by the main thread while no receive thread runs; read by the receive thread between start and join.
SearchState g_search = ClearedState();
// Read by the receive thread and the timer thread.
std::atomic<uint32_t> g_searching{0};
// Names the current search, so that a stop posted for an earlier search (by its timer or receive thread) never
// ends a later one.
std::atomic<uint32_t> g_generation{0};
// A search was accepted and has not ended yet: its end is reported once.
bool g_active = false;

void ClearState() { g_search = ClearedState(); }

// Addresses never reach a log in clear.
void MaskAddr(const char* addr, char* out, uint32_t size) {
    if (kelto_filter_ipaddr_str(addr, out, size) != 0) std::snprintf(out, size, "***");
}

uint32_t PostStop(uint32_t reason, uint32_t generation) {
    uint32_t ret = SarvoPostRequest(SARVO_E_MSG_STOP_SEARCH_DEV, reason, generation, nullptr, 0);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "send msg err.");
    } else {
        SARVO_LOG_DATA(SARVO_LOG_INF, "send msg to do MainThreadSarvoClientStopSearchDev");
    }
    return ret;
}

void CloseSockets(int* socks, uint32_t* count, const char* kind) {
    for (uint32_t i = 0; i < kMaxSockets; ++i) {
        if (socks[i] < 0) continue;
        int ret = ZORP_CloseSocket(socks[i]);
        if (ret != 0) SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_CloseSocket %s 0x%x fail: 0x%x", kind, socks[i], ret);
        socks[i] = -1;
    }
    *count = 0;
}

int SetOpt(int sock, int level, int option, int value) {
    return ZORP_SetSockOpt(sock, level, option, &value, sizeof(value));
}

// Opens one socket per chosen local address; multicast sockets get a hop limit of 64, broadcast sockets the
// broadcast right (or, failing that, a small hop limit). 0, or 1 when the kind has no socket.
uint32_t CreateSockets(const tagSARVO_S_SEARCHDEV_INFO* info, bool multicast) {
    const char* kind = multicast ? "muticast" : "broadcast";
    int* socks = multicast ? g_search.multiSock : g_search.broadSock;
    uint32_t& count = multicast ? g_search.multiCount : g_search.broadCount;
    for (uint32_t i = 0; i < SARVO_SEARCH_LOCAL_ADDR_NUM; ++i) {
        const tagSARVO_S_LOCAL_ADDR& local = info->local_addrs[i];
        if (local.local_get == 0) continue;
        bool v6 = local.local_addr.type == SARVO_E_IPV6;
        int level = v6 ? IPPROTO_IPV6 : IPPROTO_IP;
        tagSARVO_S_ADDR_INFO addr;
        uint32_t ret = GetSarvoAddrInfo(&local.local_addr, 0, &addr);
        if (ret != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "GetSarvoAddrInfo failed: 0x%x", ret);
            continue;
        }
        char masked[64];
        MaskAddr(addr.acAddr, masked, sizeof(masked));
        SARVO_LOG_DATA(SARVO_LOG_INF, "%s[%u] Bind Local IP: %s", kind, i, masked);
        int sock = ZORP_Socket(static_cast<int>(addr.family), SOCK_DGRAM, 0);
        if (sock == -1) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "search dev %s socket create fail: 0x%x", multicast ? "multicast" : kind,
                           ZORP_GetLastSocketErr());
            continue;
        }
        if (SetOpt(sock, SOL_SOCKET, SO_REUSEADDR, 1) != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_SetSockOpt SO_REUSEADDR %s fail: 0x%x", masked, ZORP_GetLastSocketErr());
            ZORP_CloseSocket(sock);
            continue;
        }
        const sockaddr* bindAddr = v6 ? reinterpret_cast<const sockaddr*>(&addr.stAddr6)
                                      : reinterpret_cast<const sockaddr*>(&addr.stAddr4);
        socklen_t bindLen = v6 ? sizeof(addr.stAddr6) : sizeof(addr.stAddr4);
        if (ZORP_Bind(sock, bindAddr, bindLen) != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_Bind %s fail: 0x%x", masked, ZORP_GetLastSocketErr());
            ZORP_CloseSocket(sock);
            continue;
        }
        if (multicast) {
            if (SetOpt(sock, level, v6 ? IPV6_MULTICAST_HOPS : IP_MULTICAST_TTL, kMulticastHops) != 0) {
                SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_SetSockOpt multicast hops %s fail: 0x%x", masked,
                               ZORP_GetLastSocketErr());
                ZORP_CloseSocket(sock);
                continue;
            }
            socks[count++] = sock;
            continue;
        }
        socks[count++] = sock;
        if (SetOpt(sock, SOL_SOCKET, SO_BROADCAST, 1) != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_SetSockOpt SO_BROADCAST %s fail: 0x%x", masked,
                           ZORP_GetLastSocketErr());
            if (SetOpt(sock, level, v6 ? IPV6_UNICAST_HOPS : IP_TTL, kBroadcastHops) != 0 &&
                SetOpt(sock, level, v6 ? IPV6_MULTICAST_HOPS : IP_MULTICAST_TTL, kBroadcastHops) != 0) {
                SARVO_LOG_DATA(SARVO_LOG_ERR, "set hops of broadcast socket %s fail", masked);
            }
        }
    }
    if (count == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, multicast ? "create muticast socket fail." : "create broadcast socket fail.");
        return SARVO_ERR;
    }
    return SARVO_OK;
}

uint32_t SendSearchPacket() {
    uint8_t packet[SARVO_SEARCH_REQ_LEN];
    SarvoBuildSearchPacket(packet);
    uint32_t result = SARVO_OK;
    auto sendOne = [&](int sock, const sockaddr* to, socklen_t toLen, const char* text) {
        if (ZORP_Sendto(sock, packet, sizeof(packet), 0, to, toLen) == -1 &&
            ZORP_GetLastSocketErr() != EADDRNOTAVAIL) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, text, static_cast<int>(sizeof(packet)));
            result = SARVO_ERR;
        }
    };
    const tagSARVO_S_ADDR_INFO& multi = g_search.multiDst;
    for (uint32_t i = 0; i < g_search.multiCount; ++i) {
        if (g_search.multiSock[i] == -1) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Invalid multicast socket: %d", g_search.multiSock[i]);
            continue;
        }
        if (multi.family == AF_INET) {
            sendOne(g_search.multiSock[i], reinterpret_cast<const sockaddr*>(&multi.stAddr4), sizeof(multi.stAddr4),
                    "Send Multicast Search len: %d");
        } else {
            sendOne(g_search.multiSock[i], reinterpret_cast<const sockaddr*>(&multi.stAddr6), sizeof(multi.stAddr6),
                    "Send Multicast Search len: %d");
        }
    }
    const tagSARVO_S_ADDR_INFO& broad = g_search.broadDst;
    for (uint32_t i = 0; i < g_search.broadCount; ++i) {
        if (broad.family != AF_INET) {
            SARVO_LOG_DATA(SARVO_LOG_INF, "IPV6 don't send broadcast packet: %d", g_search.broadSock[i]);
            continue;
        }
        sendOne(g_search.broadSock[i], reinterpret_cast<const sockaddr*>(&broad.stAddr4), sizeof(broad.stAddr4),
                "Send Broadcast Search len: %d");
    }
    return result;
}

// True when the sender was reported already in this search.
bool SeenIpv4(uint32_t addr) {
    if (g_search.ipv4List == nullptr) return false;
    for (uint32_t i = 0; i < g_search.maxDev; ++i) {
        if (g_search.ipv4List[i] == addr) return true;
    }
    return false;
}

bool SeenIpv6(const uint8_t* addr) {
    if (g_search.ipv6List == nullptr) return false;
    for (uint32_t i = 0; i < g_search.maxDev; ++i) {
        if (g_search.ipv6List[i].used != 0 && std::memcmp(g_search.ipv6List[i].addr, addr, 16) == 0) return true;
    }
    return false;
}

// The first free entry takes the sender; false when the list is full (the sender then counts as not new).
bool RecordIpv4(uint32_t addr) {
    if (g_search.ipv4List == nullptr || addr == 0) return false;
    for (uint32_t i = 0; i < g_search.maxDev; ++i) {
        if (g_search.ipv4List[i] == 0) {
            g_search.ipv4List[i] = addr;
            return true;
        }
    }
    return false;
}

bool RecordIpv6(const uint8_t* addr) {
    if (g_search.ipv6List == nullptr) return false;
    for (uint32_t i = 0; i < g_search.maxDev; ++i) {
        if (g_search.ipv6List[i].used == 0) {
            g_search.ipv6List[i].used = 1;
            std::memcpy(g_search.ipv6List[i].addr, addr, 16);
            return true;
        }
    }
    return false;
}

bool HasFreeIpv4() {
    if (g_search.ipv4List == nullptr) return false;
    for (uint32_t i = 0; i < g_search.maxDev; ++i) {
        if (g_search.ipv4List[i] == 0) return true;
    }
    return false;
}

bool HasFreeIpv6() {
    if (g_search.ipv6List == nullptr) return false;
    for (uint32_t i = 0; i < g_search.maxDev; ++i) {
        if (g_search.ipv6List[i].used == 0) return true;
    }
    return false;
}

// Checks one answer and reports the terminal: 0 when reported.
uint32_t ParseMulticastReceive(const uint8_t* data, size_t len, const tagSARVO_S_IP_ADDR* sender) {
    if (data == nullptr || sender == nullptr) return SARVO_ERR;
    tagSARVO_S_SEARCHDEV_NOTIFY record;
    if (!SarvoParseSearchAnswer(data, len, sender, g_search.searchId, &record)) {
        wirebytes::Reader head(data, len);
        head.skip(4);
        const uint16_t id = head.be16();  // 0 for an answer too short to hold one
        SARVO_LOG_DATA(SARVO_LOG_WAR, "receive msg %u is not found.", id);
        return SARVO_ERR;
    }
    // Only a valid answer enters its sender into the list.
    if (sender->type == SARVO_E_IPV6) {
        RecordIpv6(sender->addr);
    } else {
        uint32_t v4;
        std::memcpy(&v4, sender->addr, sizeof(v4));
        RecordIpv4(v4);
    }
    ++g_search.found;
    SARVO_LOG_DATA(SARVO_LOG_INF, "search name: %.*s, status: %u, num: %u", static_cast<int>(sizeof(record.dev_name)),
                   record.dev_name, record.dev_status, g_search.found);
    uint32_t ret = SarvoClientNotifySearchRlt(&record);
    if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "notify search result fail: 0x%x", ret);
    if (g_search.found >= g_search.maxDev) SarvoClientStopSearchDev(SARVO_SEARCH_STOP_ENOUGH);
    return ret;
}

void RecvOne(const int* socks, uint32_t count, uint32_t index, const char* kind, uint32_t* polls) {
    if (index >= count) return;
    int sock = socks[index];
    int nonBlocking = 1;
    int ret = ZORP_IoctlSocket(sock, FIONBIO, &nonBlocking);
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_IoctlSocket %d fail: 0x%x", sock, ret);
        return;
    }
    uint8_t buf[kRecvBuf] = {};
    sockaddr_storage from{};
    socklen_t fromLen = sizeof(from);
    ssize_t n = ZORP_Recvfrom(sock, buf, kRecvBuf - 1, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    bool logPoll = ++*polls % kPollLogEvery == 0;
    if (logPoll) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "%s socket %d [%u/%u] first 0x%x last 0x%x polls %u", kind, sock, index, count,
                       buf[0], buf[kRecvBuf - 1], *polls);
    }
    if (n == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_Recvfrom %s socket error 0x%x", kind, ZORP_GetLastSocketErr());
        return;
    }
    tagSARVO_S_IP_ADDR sender{};
    if (n > 0 && from.ss_family == AF_INET) {
        sender.type = SARVO_E_IPV4;
        std::memcpy(sender.addr, &reinterpret_cast<const sockaddr_in*>(&from)->sin_addr, 4);
    } else if (n > 0 && from.ss_family == AF_INET6) {
        sender.type = SARVO_E_IPV6;
        std::memcpy(sender.addr, &reinterpret_cast<const sockaddr_in6*>(&from)->sin6_addr, 16);
    } else {
        // Nothing arrived (the sender stays empty).
        if (logPoll) {
            SARVO_LOG_DATA(SARVO_LOG_DBG, "The ip type is error : %d", from.ss_family);
            SARVO_LOG_DATA(SARVO_LOG_DBG, "Get ZORP_Recvfrom addr is wrong.");
        }
        return;
    }
    tagSARVO_S_ADDR_INFO info;
    if (GetSarvoAddrInfo(&sender, 0, &info) != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Get ZORP_Recvfrom addr is wrong.");
        return;
    }
    // The sender is recorded only once its answer is valid, so a stray datagram never hides a terminal.
    uint32_t v4 = 0;
    std::memcpy(&v4, sender.addr, 4);
    bool v6 = sender.type == SARVO_E_IPV6;
    bool isNew = v6 ? !SeenIpv6(sender.addr) && HasFreeIpv6() : v4 != 0 && !SeenIpv4(v4) && HasFreeIpv4();
    if (isNew) {
        ParseMulticastReceive(buf, static_cast<size_t>(n), &sender);
    }
    char masked[64];
    MaskAddr(info.acAddr, masked, sizeof(masked));
    SARVO_LOG_DATA(SARVO_LOG_INF, "%s Recvfrom addrip: %s, iplen: %d, bNotExist: %u", kind, masked,
                   static_cast<int>(n), isNew ? 1u : 0u);
}

void* SearchRecvThread(void*) {
    ZORP_PthreadSetName("sarvo_search");
    uint32_t multiPolls = 0;
    uint32_t broadPolls = 0;
    uint32_t maxDev = g_search.maxDev;
    if (maxDev == 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "max device number is %u", maxDev);
        SarvoClientStopSearchDev(SARVO_SEARCH_STOP_ENOUGH);
    } else {
        g_search.ipv4List = static_cast<uint32_t*>(std::calloc(maxDev, sizeof(uint32_t)));
        if (g_search.ipv4List == nullptr) SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_MemMalloc IPV4List fail");
        g_search.ipv6List = static_cast<SarvoIpv6Entry*>(std::calloc(maxDev, sizeof(SarvoIpv6Entry)));
        if (g_search.ipv6List == nullptr) SARVO_LOG_DATA(SARVO_LOG_ERR, "ZORP_MemMalloc IPV6List fail");
        if (g_search.ipv4List == nullptr || g_search.ipv6List == nullptr) {
            SarvoClientStopSearchDev(SARVO_SEARCH_STOP_FAILED);
        }
    }
    bool broadcast = g_search.broadDst.family == AF_INET;
    while (g_searching.load() == 1) {
        uint32_t passes = std::max(g_search.multiCount, g_search.broadCount);
        for (uint32_t i = 0; i < passes; ++i) {
            RecvOne(g_search.multiSock, g_search.multiCount, i, "multicast", &multiPolls);
            if (broadcast) RecvOne(g_search.broadSock, g_search.broadCount, i, "broadcast", &broadPolls);
        }
        ZORP_SleepMs(kPollMs);
    }
    std::free(g_search.ipv4List);
    g_search.ipv4List = nullptr;
    std::free(g_search.ipv6List);
    g_search.ipv6List = nullptr;
    SARVO_LOG_DATA(SARVO_LOG_INF, "Recv Search Packet stop, issearch:%u", g_searching.load());
    return nullptr;
}

void SearchOverTime(void* argument) {
    uint32_t generation = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
    if (g_searching.load() != 1 || generation != g_generation.load()) return;
    SARVO_LOG_DATA(SARVO_LOG_INF, "search dev overtime.");
    PostStop(SARVO_SEARCH_STOP_TIMEOUT, generation);
}

// A failed start step: the caller learns the end through event 2 with reason 3.
uint32_t FailStart(uint32_t ret) {
    SarvoClientStopSearchDev(SARVO_SEARCH_STOP_FAILED);
    return ret;
}

}  // namespace

uint32_t GetSarvoAddrInfo(const tagSARVO_S_IP_ADDR* addr, uint16_t port, tagSARVO_S_ADDR_INFO* info) {
    if (addr == nullptr || info == nullptr) return SARVO_ERR;
    std::memset(info, 0, sizeof(*info));
    if (addr->type == SARVO_E_IPV6) {
        info->family = static_cast<uint32_t>(KELTO_Socket_Get_AF_INET6());
        info->stAddr6.sin6_family = AF_INET6;
        info->stAddr6.sin6_port = htons(port);
        std::memcpy(&info->stAddr6.sin6_addr, addr->addr, 16);
        if (ZORP_Inet_Ntop(AF_INET6, addr->addr, info->acAddr, sizeof(info->acAddr)) == nullptr) {
            uint32_t w[4];
            std::memcpy(w, addr->addr, sizeof(w));
            SARVO_LOG_DATA(SARVO_LOG_ERR, "input addr is error, ipv6:%x-%x-%x-%x", w[0], w[1], w[2], w[3]);
            return SARVO_ERR;
        }
        std::snprintf(info->acUrlAddr, sizeof(info->acUrlAddr), "[%.61s]", info->acAddr);
        return SARVO_OK;
    }
    if (addr->type == SARVO_E_IPV4) {
        info->family = AF_INET;
        info->stAddr4.sin_family = AF_INET;
        info->stAddr4.sin_port = htons(port);
        std::memcpy(&info->stAddr4.sin_addr, addr->addr, 4);
        if (ZORP_Inet_Ntop(AF_INET, addr->addr, info->acAddr, sizeof(info->acAddr)) == nullptr) {
            uint32_t w;
            std::memcpy(&w, addr->addr, sizeof(w));
            SARVO_LOG_DATA(SARVO_LOG_ERR, "input addr is error, ipv4:0x%x", w);
            return SARVO_ERR;
        }
        std::snprintf(info->acUrlAddr, sizeof(info->acUrlAddr), "%s", info->acAddr);
        return SARVO_OK;
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "The ip type is error : %u", addr->type);
    return SARVO_ERR;
}

std::string SarvoTerminalUrl(const tagSARVO_S_ADDR_INFO& addr, uint32_t port, const char* action) {
    std::string url = "https://";
    url.append(addr.acUrlAddr, strnlen(addr.acUrlAddr, sizeof addr.acUrlAddr));
    url += ':' + std::to_string(port);
    if (action != nullptr) url += std::string("/action.cgi?ActionID=") + action;
    return url;
}

void SarvoBuildSearchPacket(uint8_t packet[SARVO_SEARCH_REQ_LEN]) {
    std::memset(packet, 0, SARVO_SEARCH_REQ_LEN);
    wirebytes::Writer head(packet, SARVO_SEARCH_REQ_LEN);
    head.bytes("cccc", 4);
    head.be16(SARVO_SEARCH_REQ_ID);
}

bool SarvoParseSearchAnswer(const uint8_t* data, size_t len, const tagSARVO_S_IP_ADDR* sender, uint32_t searchId,
                            tagSARVO_S_SEARCHDEV_NOTIFY* out) {
    if (data == nullptr || sender == nullptr || out == nullptr) return false;
    // A short answer reads as if padded with zeros; nothing from offset 525 on is read.
    uint8_t answer[SARVO_SEARCH_RSP_LEN] = {};
    std::memcpy(answer, data, std::min(len, sizeof(answer)));
    wirebytes::Reader head(answer, sizeof answer);
    head.skip(4);
    const uint16_t id = head.be16();
    if (id != SARVO_SEARCH_RSP_ID) return false;
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->dev_name, answer + 13, sizeof(out->dev_name));
    out->dev_ip = *sender;
    out->dev_port = 0;
    out->dev_status = answer[12] == 1 ? 1 : 0;
    out->seach_id = searchId;
    return true;
}

uint32_t SarvoClientStopSearchDev(uint32_t reason) { return PostStop(reason, g_generation.load()); }

uint32_t SarvoClientStartSearchDev(const tagSARVO_S_SEARCHDEV_INFO* info) {
    if (info == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input searchinfo is null.");
        return SARVO_ERR;
    }
    MainThreadSarvoClientStopSearchDev(SARVO_SEARCH_STOP_REQUESTED, 0);
    ClearState();
    g_search.maxDev = info->max_dev_num;
    g_search.overTime = info->over_time;
    g_search.searchId = info->seach_id;
    uint32_t generation = g_generation.load() + 1;
    if (generation == 0) generation = 1;
    g_generation = generation;
    g_active = true;

    uint32_t multiRet = GetSarvoAddrInfo(&info->multicast_ip, info->group_port, &g_search.multiDst);
    char masked[64];
    MaskAddr(g_search.multiDst.acAddr, masked, sizeof(masked));
    SARVO_LOG_DATA(SARVO_LOG_INF, "multicast Send IP: %s, ret: 0x%x", masked, multiRet);
    uint32_t broadRet = SARVO_OK;
    bool broadcast = info->broadcast_ip.type != SARVO_E_IPV6;
    if (!broadcast) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "IPV6 don't creat broadcast");
    } else {
        broadRet = GetSarvoAddrInfo(&info->broadcast_ip, info->group_port, &g_search.broadDst);
        MaskAddr(g_search.broadDst.acAddr, masked, sizeof(masked));
        SARVO_LOG_DATA(SARVO_LOG_INF, "broadcast Send IP: %s, ret: 0x%x", masked, broadRet);
    }
    if (multiRet != SARVO_OK || broadRet != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "set multi or broad ipaddr fail.");
        return FailStart(multiRet != SARVO_OK ? multiRet : broadRet);
    }
    if (!broadcast) g_search.broadDst.family = 0;
    g_search.found = 0;
    g_searching = 0;
    if (CreateSockets(info, true) != SARVO_OK || (broadcast && CreateSockets(info, false) != SARVO_OK)) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "create multi or broad socket fail.");
        return FailStart(SARVO_ERR);
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "send search packet result: 0x%x", SendSearchPacket());
    g_searching = 1;
    if (!g_search.threadStarted) {
        int ret = ZORP_PthreadCreate(&g_search.thread, nullptr, SearchRecvThread, nullptr);
        if (ret != 0) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "receive search thread create fail : 0x%x", ret);
            return FailStart(SARVO_ERR);
        }
        g_search.threadStarted = true;
    }
    if (g_search.timer == nullptr) {
        g_search.timer = ZORP_CreateRelTimer(SearchOverTime, ZORP_TIMER_MODE_ONESHOT);
        if (g_search.timer == nullptr) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "createreltimer searchdev fail");
            return FailStart(SARVO_ERR);
        }
    }
    int ret = ZORP_StartRelTimer(g_search.timer, g_search.overTime,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(generation)));
    if (ret != 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "StartRelTimer searchdev fail: 0x%x", ret);
        ZORP_FreeRelTimer(g_search.timer);
        g_search.timer = nullptr;
        return FailStart(SARVO_ERR);
    }
    return SARVO_OK;
}

void MainThreadSarvoClientStopSearchDev(uint32_t reason, uint32_t generation) {
    if (generation != 0 && generation != g_generation.load()) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "stop of an earlier search ignored, reason: %u", reason);
        return;
    }
    SARVO_LOG_DATA(SARVO_LOG_INF, "Main StopSearchDev is search: %u, stopReason: %u", g_searching.load(), reason);
    g_searching = 0;
    // The receive thread owns the sender lists and polls the sockets: it is joined before anything is released.
    if (g_search.threadStarted) {
        ZORP_PthreadJoin(g_search.thread, nullptr);
        g_search.threadStarted = false;
        SARVO_LOG_DATA(SARVO_LOG_INF, "[thread]delete search thread");
    }
    if (g_search.timer != nullptr) {
        ZORP_FreeRelTimer(g_search.timer);
        g_search.timer = nullptr;
        SARVO_LOG_DATA(SARVO_LOG_INF, "Free SearchDevTimer success");
    }
    CloseSockets(g_search.multiSock, &g_search.multiCount, "multicast");
    CloseSockets(g_search.broadSock, &g_search.broadCount, "broadcast");
    uint32_t searchId = g_search.searchId;
    bool wasActive = g_active;
    g_active = false;
    ClearState();
    // One end event per accepted search; the caller's own stop gives none.
    if (reason != SARVO_SEARCH_STOP_REQUESTED && wasActive) {
        uint32_t ret = SarvoClientNotifySearchStop(reason, searchId);
        if (ret != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "notify search stop fail: 0x%x", ret);
    }
}
