// The access server: the projection-code look-up (one HTTPS GET on the main thread) and the reachability
// detection (SRV and A look-ups, at most eight probes through the HTTP transport, one event 21 per detection).
// Resolver and transport threads only post messages to the main thread; every message of a detection carries the
// detection's number, and answers of a detection that has ended are dropped. Over the USB dongle both go through
// the data client, which the dongle answers, while no terminal connection holds it.
//
// The server is the name the user configured, whatever address its name leads to: every probe goes to the name
// (its Host header, TLS server name and certificate name) reached at one address, and its certificate is checked as
// the look-up's is (sarvo_trust.h: the CA file, else the pin of "access/<name>:<port>") before anything is sent. The
// address a detection found for a name, or the one whose certificate it refused, is where later look-ups to that
// name, or to that address, go, under the name again: a server's certificate decides under one key, however its
// name resolves.
#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "httptrans/kelto_http.h"
#include "commonlib/qen_base64.h"
#include "kelto_os_adapter.h"
#include "qen_netb_dns.h"
#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_internal.h"
#include "sarvo_session.h"
#include "sarvo_trust.h"
#include "sarvo_yelt.h"
#include "sarvo_usb.h"
#include "qen_http_client.h"

namespace {

constexpr uint32_t kMaxHosts = 8;
constexpr uint32_t kDnsTimeoutSec = 3;
constexpr uint32_t kTextLen = 256;

struct ProbeSlot {
    uint32_t inUse = 0;
    uint32_t ok = 0;
    // Why the server's certificate was refused (sarvo_trust.h's codes), 0 when it was not.
    uint32_t refused = 0;
    char url[kTextLen] = {};
    char ip[kTextLen] = {};
};

struct DnsResult {
    uint32_t srvAnswered = 0, srvCount = 0, srvResult = 0;
    uint32_t ipAnswered = 0, ipCount = 0, ipResult = 0;
    uint32_t probed = 0;
};

// One probe in flight: its slot, the detection it belongs to, the pin key of its server and why the check of its
// certificate refused it (written on the transport's thread during the handshake, read in the answer).
struct ProbeTag {
    uint32_t slot;
    uint32_t detection;
    std::string peer;
    std::atomic<uint32_t> refused{0};
};

// Detection state: the slots, the DNS result and the request are changed on the main thread (start and dispatch
// under the mutex); the transport's threads write their slot under the mutex, and only while their detection
// still runs.
struct YeltState {
    std::mutex mutex;
    tagSARVO_S_YELT_DETECT_PARAM req{};
    DnsResult dns;
    ProbeSlot slots[kMaxHosts];
    ZORP_RELTIMER_HANDLE timer = nullptr;  // main thread
    std::atomic<uint32_t> lastDetection{0};
    std::atomic<uint32_t> running{0};  // the number of the running detection, 0 when none
    // The name the running detection probes (the request's domain, after any '@').
    std::string name;
    // The proxy record of the probes, its password encrypted.
    kelto_http_enc_proxy_param proxy{};
    bool hasProxy = false;
};

YeltState g_yelt;
std::atomic<uint32_t> g_detectPeriodMs{10000};

// Where a name's server was found: the addresses its detections reached (a certificate taken, or else one
// refused), for the look-ups that follow: to the name, the one its last detection reached; to an address, that
// address under its name. Most recent first; a few at most.
struct YeltRoute {
    std::string name;  // lower case
    uint32_t port = 0;
    std::string address;  // as the detection reports it: "a.b.c.d" or "[v6]"
};
constexpr size_t kMaxRoutes = 16;
std::mutex g_routeMutex;
std::vector<YeltRoute> g_routes;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The route a look-up to server (a name, or an address a detection reported) on port takes, when a detection
// spoke of it.
std::optional<YeltRoute> RouteFor(const std::string& server, uint32_t port) {
    std::lock_guard<std::mutex> lock(g_routeMutex);
    for (const YeltRoute& r : g_routes) {
        if (r.port == port && r.address == server) return r;
    }
    const std::string key = Lower(server);
    for (const YeltRoute& r : g_routes) {
        if (r.port == port && r.name == key) return r;
    }
    return std::nullopt;
}

// The look-up under way reaches its name at this address (the HTTPS library's resolver of its session).
std::mutex g_lookupRouteMutex;
YeltRoute g_lookupRoute;

uint32_t LookupResolve(const char* host, QEN_HTTP_ADDR_S* address) {
    if (host == nullptr || address == nullptr) return 1;
    std::string at;
    {
        std::lock_guard<std::mutex> lock(g_lookupRouteMutex);
        if (Lower(host) != g_lookupRoute.name) return 1;
        at = g_lookupRoute.address;
    }
    if (at.size() >= 2 && at.front() == '[' && at.back() == ']') at = at.substr(1, at.size() - 2);
    *address = QEN_HTTP_ADDR_S{};
    if (inet_pton(AF_INET, at.c_str(), address->aucAddr) == 1) {
        address->ulFamily = 0;
        return 0;
    }
    if (inet_pton(AF_INET6, at.c_str(), address->aucAddr) == 1) {
        address->ulFamily = 1;
        return 0;
    }
    return 1;
}

void RememberRoute(const std::string& name, uint32_t port, const std::string& address) {
    std::lock_guard<std::mutex> lock(g_routeMutex);
    const std::string key = Lower(name);
    for (auto it = g_routes.begin(); it != g_routes.end(); ++it) {
        if (it->name == key && it->port == port && it->address == address) {
            g_routes.erase(it);
            break;
        }
    }
    g_routes.insert(g_routes.begin(), YeltRoute{key, port, address});
    if (g_routes.size() > kMaxRoutes) g_routes.pop_back();
}

uint32_t PostDetect(uint32_t msgId, uint32_t param1, uint32_t param2, uint32_t detection, const void* data,
                    uint32_t len) {
    uint32_t ret = sarvo_client_msg_asynsend(msgId, 0, param1, param2, detection, data, len, SARVO_QUEUE_PROCESS, 0,
                                             SARVO_QUEUE_PROCESS, 0, SARVO_MSG_PRIORITY);
    if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "send msg fail: %u", ret);
    return ret;
}

void ClearSlots() {
    for (auto& s : g_yelt.slots) s = ProbeSlot{};
}

void FreeDetectTimer() {
    if (g_yelt.timer == nullptr) return;
    ZORP_FreeRelTimer(g_yelt.timer);
    g_yelt.timer = nullptr;
}

// Ends the running detection at once with event 21 and result 1, no data.
void EndNow() {
    FreeDetectTimer();
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        ClearSlots();
        g_yelt.dns = DnsResult{};
        g_yelt.running = 0;
    }
    SarvoClientNotifyYeltDetectRst(SARVO_ERR, nullptr);
}

void DetectTimerExpired(void* arg) {
    PostDetect(SARVO_E_MSG_YELT_DETECT_TIMEOUT, 0, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)),
               nullptr, 0);
}

// Resolver thread: the SRV answer.
void SrvAnswer(const char*, QEN_NETB_DNS_SRV_RESULT* records, uint32_t count, void* user, uint32_t result) {
    uint32_t detection = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
    SARVO_LOG_CTRL(SARVO_LOG_INF, "ulResult:[%u],ulRRCount:[%u]", result, count);
    if (records == nullptr) count = 0;
    if (PostDetect(SARVO_E_MSG_YELT_SRV_RESULT, count, result, detection, nullptr, 0) != SARVO_OK) return;
    if (count == 0) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "srv record is 0, so return!");
        return;
    }
    uint32_t wantV6 = 0;
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        if (g_yelt.running.load() != detection) return;
        wantV6 = g_yelt.req.bIsIpv6;
    }
    SarvoYeltHost hosts[kMaxHosts] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < kMaxHosts; ++i) {
        const QEN_NETB_DNS_SRV_RESULT& r = records[i];
        if (r.szTarget[0] != '\0' && r.stIpAddr.ulType == QEN_NETB_IP_TYPE_V6) {
            if (wantV6 == 0) continue;
            hosts[n].type = SARVO_YELT_HOST_V6;
            std::memcpy(hosts[n].addr, r.stIpAddr.uHost.aucIPv6, 16);
            SARVO_LOG_CTRL(SARVO_LOG_INF, "SRV-subDomain=%s, AAAA record", r.szTarget);
            ++n;
        } else if (r.stIpAddr.ulType == QEN_NETB_IP_TYPE_V4 && r.stIpAddr.uHost.ulIPv4 != 0) {
            hosts[n].type = SARVO_YELT_HOST_V4;
            std::memcpy(hosts[n].addr, &r.stIpAddr.uHost.ulIPv4, 4);
            const uint8_t* a = hosts[n].addr;
            SARVO_LOG_CTRL(SARVO_LOG_INF, "SRV-subDomain=%s, A record= %u.%u.%u.%u:%u", r.szTarget, a[0], a[1], a[2],
                           a[3], r.usPort);
            ++n;
        } else {
            SARVO_LOG_CTRL(SARVO_LOG_WAR, "unknow ip type:[%u]", r.stIpAddr.ulType);
        }
    }
    PostDetect(SARVO_E_MSG_SEND_HTTP_DETECT, n, 0, detection, hosts, sizeof(hosts));
}

// Resolver thread: the A answer.
void IpAnswer(uint32_t result, const char*, QEN_NETB_IP_ADDR* records, uint32_t count, void* user) {
    uint32_t detection = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
    SARVO_LOG_CTRL(SARVO_LOG_INF, "A answer ulResult:[%u],ulRRCount:[%u]", result, count);
    if (records == nullptr) count = 0;
    if (PostDetect(SARVO_E_MSG_YELT_IP_RESULT, count, result, detection, nullptr, 0) != SARVO_OK) return;
    if (count == 0) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "A record is 0, so return!");
        return;
    }
    SarvoYeltHost hosts[kMaxHosts] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < kMaxHosts; ++i) {
        if (records[i].ulType != QEN_NETB_IP_TYPE_V4 || records[i].uHost.ulIPv4 == 0) continue;
        hosts[n].type = SARVO_YELT_HOST_V4;
        std::memcpy(hosts[n].addr, &records[i].uHost.ulIPv4, 4);
        const uint8_t* a = hosts[n].addr;
        SARVO_LOG_CTRL(SARVO_LOG_INF, "A record= %u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        ++n;
    }
    PostDetect(SARVO_E_MSG_SEND_HTTP_DETECT, n, 0, detection, hosts, sizeof(hosts));
}

// Transport thread: the answer of one probe.
int ProbeAnswer(uint32_t handle, uint32_t result, tagST_HTTP_RSP* response, void* user) {
    auto* tag = static_cast<ProbeTag*>(user);
    if (tag == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "pstRequstTx is Null pointer");
        kelto_http_release_handle(handle);
        return 0;
    }
    if (response == nullptr && result == 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "pstHttpRsp is Null pointer");
    }
    bool ok = result == 0 && response != nullptr && response->uiStatusCode == 200;
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        if (g_yelt.running.load() != tag->detection || tag->slot >= kMaxHosts) {
            SARVO_LOG_CTRL(SARVO_LOG_INF, "late probe answer of detection %u dropped", tag->detection);
        } else {
            ProbeSlot& s = g_yelt.slots[tag->slot];
            s.ok = ok ? 1 : 0;
            s.refused = tag->refused.load();
            SARVO_LOG_CTRL(SARVO_LOG_INF, "httpclientIdx:%u bDetectResult:%d ip[%s]", tag->slot, ok ? 1 : 0, s.ip);
            if (s.refused != SARVO_OK) {
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "the server at %s is not %s: its certificate was refused (%u)", s.ip,
                               tag->peer.c_str(), s.refused);
            }
            notify = ok;
        }
    }
    if (notify && PostDetect(SARVO_E_MSG_HTTP_DETECT_NOTIFY, 0, 0, tag->detection, nullptr, 0) != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "send msg to main thread faild");
    }
    delete tag;
    kelto_http_release_handle(handle);
    return 0;
}

// Fills a slot's URL and address text for one host (caller holds the mutex): 0, or 1 when it cannot be probed.
uint32_t PrepareProbe(uint32_t slotIndex, const SarvoYeltHost& host) {
    ProbeSlot& slot = g_yelt.slots[slotIndex];
    const tagSARVO_S_YELT_DETECT_PARAM& req = g_yelt.req;
    if (req.acYeltUrl[0] == '\0') {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "param is null!");
        return SARVO_ERR;
    }
    const uint8_t* a = host.addr;
    char ip[64];
    if (host.type == SARVO_YELT_HOST_V4) {
        std::snprintf(ip, sizeof(ip), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    } else if (host.type == SARVO_YELT_HOST_V6) {
        std::snprintf(ip, sizeof(ip), "[%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x]",
                      a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
                      a[15]);
    } else {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "unknow host type :[%u]", host.type);
        return SARVO_ERR;
    }
    // The name is the server asked, at this address. A path that does not fit the URL field is not probed cut
    // short (that would be another path).
    std::string url =
        std::string("https://") + g_yelt.name + ":" + std::to_string(req.uiServerPort) + "/" + req.acYeltUrl;
    if (url.size() >= sizeof(slot.url)) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "probe URL of %zu characters too long", url.size());
        return SARVO_ERR;
    }
    std::memcpy(slot.url, url.c_str(), url.size() + 1);
    std::memcpy(slot.ip, ip, std::strlen(ip) + 1);
    SARVO_LOG_CTRL(SARVO_LOG_INF, "acDetectIP[%s], acYeltUrl[%s]", slot.ip, req.acYeltUrl);
    return SARVO_OK;
}

// The transport's thread, during a probe's handshake: the server's certificate against the CA file's verdict
// (taken before this is called) or its pin, as the look-up's is checked.
int ProbePeerCheck(const uint8_t sha256[32], void* user) {
    auto* tag = static_cast<ProbeTag*>(user);
    const uint32_t refusal = SarvoTrustCheckPeer(tag->peer, sha256);
    tag->refused = refusal;
    return refusal == SARVO_OK ? 0 : 1;
}

// Sends the probe of a prepared slot without holding the mutex: the transport calls the answer under a lock of
// its own, and the answer takes the mutex. The probe asks the slot's URL (the server's name) at its address.
uint32_t SendProbe(uint32_t slotIndex, const std::string& url, const std::string& address, uint32_t detection) {
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    kelto_http_cipher_list ciphers{};
    uint32_t all[SARVO_CIPHER_LIST_MAX];
    uint32_t count = SarvoCipherListGet(all, SARVO_CIPHER_LIST_MAX);
    if (count > KELTO_HTTP_MAX_CIPHERS) {
        SARVO_LOG_CTRL(SARVO_LOG_WAR, "cipher list of %u entries: the first %u go with the probe", count,
                       KELTO_HTTP_MAX_CIPHERS);
        count = KELTO_HTTP_MAX_CIPHERS;
    }
    ciphers.count = count;
    std::memcpy(ciphers.ciphers, all, count * sizeof(uint32_t));
    auto* tag = new (std::nothrow) ProbeTag{slotIndex, detection, {}, {}};
    if (tag == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "malloc memory error");
        return SARVO_ERR;
    }
    SarvoTrustPeerOfUrl(url.c_str(), SarvoPeerKind::AccessServer, &tag->peer);
    // The trust rule of every TLS peer: the CA file verifies the chain and the name; without one the server's pin
    // decides; checking off (old installations) takes any server.
    kelto_http_tls_param tls{};
    const std::string ca = SarvoTrustCaFile();
    const bool checkOff = SarvoTrustCheckOff();
    const bool verifyByCa = !checkOff && !ca.empty();
    if (verifyByCa) {
        std::snprintf(tls.ca_cert_path, sizeof(tls.ca_cert_path), "%s", ca.c_str());
        tls.tls_mode = 1;
        tls.vertfy_server_mode = 1;
    }
    bool proxyOk = false;
    kelto_http_proxy_param proxy{};
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        proxyOk = g_yelt.hasProxy && kelto_http_decrypt_proxy_param(&g_yelt.proxy, &proxy) == 0;
    }
    kelto_http_req_param param{};
    param.url = url.c_str();
    param.type = KELTO_HTTP_POST;
    param.config_param.tls_param = verifyByCa ? &tls : nullptr;
    param.config_param.cipherlist = &ciphers;
    param.config_param.proxy_param = proxyOk ? &proxy : nullptr;
    param.config_param.tcp_timeout = cfg != nullptr ? static_cast<int32_t>(cfg->stHttpTimeOut.uiConnectTimeOut) : 5;
    param.config_param.req_timeout = cfg != nullptr ? static_cast<int32_t>(cfg->stHttpTimeOut.uiTimeOut) : 30;
    param.rsp_callback = ProbeAnswer;
    param.user_data = tag;
    kelto_http_route route{};
    route.connect_address = address.c_str();
    route.connect_port = g_yelt.req.uiServerPort;
    if (!checkOff && !verifyByCa) {
        route.peer_check = ProbePeerCheck;
        route.peer_check_user = tag;
    }
    uint32_t handle = 0;
    uint32_t ret = kelto_http_asyn_send_routed(&param, &route, &handle);
    kelto_memset_s(&proxy, sizeof(proxy), 0, sizeof(proxy));
    if (ret != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "send http error ! 0x%x", ret);
        delete tag;
        return SARVO_ERR;
    }
    return SARVO_OK;
}

// Walks the slots: event 21 with the first address that answered (0), else with the code of the first refused
// certificate (sarvo_trust.h: the server there is not the one trusted under its name) or 1, and the empty record.
// The address found, or else the refused one, is where the name's look-ups go from now on.
void EndDetection() {
    tagSARVO_S_CTRL_DETECT_INFO info{};
    bool found = false;
    uint32_t refused = SARVO_OK;
    std::string refusedAt;
    std::string name;
    uint32_t port = 0;
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        for (uint32_t i = 0; i < kMaxHosts; ++i) {
            ProbeSlot& s = g_yelt.slots[i];
            if (s.inUse == 1 && s.ok == 1 && !found) {
                std::snprintf(info.detect_ip, sizeof(info.detect_ip), "%s", s.ip);
                SARVO_LOG_CTRL(SARVO_LOG_INF, "get detected[%u] host!ip:[%s]", i, info.detect_ip);
                found = true;
            } else if (s.inUse == 1 && s.refused != SARVO_OK && refused == SARVO_OK) {
                refused = s.refused;
                refusedAt = s.ip;
            }
        }
        name = g_yelt.name;
        port = g_yelt.req.uiServerPort;
        ClearSlots();
        g_yelt.dns = DnsResult{};
        g_yelt.running = 0;
    }
    if (found) {
        RememberRoute(name, port, info.detect_ip);
        SarvoClientNotifyYeltDetectRst(SARVO_OK, &info);
        return;
    }
    if (refused != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "no server of %s:%u is trusted: the one at %s was refused (%u)", name.c_str(),
                       port, refusedAt.c_str(), refused);
        RememberRoute(name, port, refusedAt);
    }
    SarvoClientNotifyYeltDetectRst(refused != SARVO_OK ? refused : SARVO_ERR, &info);
}

bool Current(uint32_t detection) { return detection != 0 && g_yelt.running.load() == detection; }

// The probe through the dongle: 0 waiting, 1 answered, 2 the receive failed.
std::atomic<uint32_t> g_dongleProbe{0};
constexpr uint32_t kDongleProbePollMs = 5;

int OnDongleProbeReceive(uint32_t, void*, int state) {
    g_dongleProbe = state == QEN_HTTP_RCV_FAIL ? 2 : 1;
    return 0;
}

// Over the dongle the client has no network of its own: the dongle resolves the name and carries one probe
// through the borrowed data client. Its reports carry no status line, so an answer that came counts as reached.
// Ends the detection with its event 21 (the name when it answered).
uint32_t DetectThroughDongle(const char* name) {
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    const tagSARVO_S_YELT_DETECT_PARAM& req = g_yelt.req;
    CHttpsClient* client = SarvoSessionLendDataClient(OnDongleProbeReceive);
    if (client == nullptr || cfg == nullptr || req.acYeltUrl[0] == '\0') {
        if (client != nullptr) SarvoSessionReturnDataClient();
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "detect through the usb dongle: no data client, configuration or path");
        EndNow();
        return SARVO_ERR;
    }
    const std::string base = std::string("https://") + name + ":" + std::to_string(req.uiServerPort);
    const std::string url = base + "/" + req.acYeltUrl;
    SARVO_LOG_CTRL(SARVO_LOG_INF, "acDetectIP[%s], acYeltUrl[%s] through the usb dongle", name, req.acYeltUrl);
    bool reached = false;
    client->CloseClientSession();
    uint32_t ret = SarvoTrustCreateSession(client, SarvoPeerKind::AccessServer);
    if (ret == SARVO_OK) ret = client->Connect(base.c_str(), cfg->uiConnectionTimeOut);
    if (ret == SARVO_OK) {
        g_dongleProbe = 0;
        ret = client->SetRequestLine("POST", url.c_str(), "HTTP/1.1");
        if (ret == SARVO_OK) ret = client->Send(nullptr, 0);
        uint32_t waited = 0;
        const uint32_t limit = SarvoYeltDetectPeriod();
        while (ret == SARVO_OK && g_dongleProbe.load() == 0 && waited < limit) {
            ZORP_SleepMs(kDongleProbePollMs);
            waited += kDongleProbePollMs;
        }
        reached = ret == SARVO_OK && g_dongleProbe.load() == 1;
        client->DisConnect();
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "httpclientIdx:0 bDetectResult:%d ip[%s] (ret %u)", reached ? 1 : 0, name, ret);
    client->CloseClientSession();
    SarvoSessionReturnDataClient();
    tagSARVO_S_CTRL_DETECT_INFO info{};
    if (reached) std::snprintf(info.detect_ip, sizeof(info.detect_ip), "%s", name);
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        ClearSlots();
        g_yelt.dns = DnsResult{};
        g_yelt.running = 0;
    }
    SarvoClientNotifyYeltDetectRst(reached ? SARVO_OK : SARVO_ERR, &info);
    return SARVO_OK;
}

}  // namespace

// ---- Host parse ----

uint32_t SarvoClientParseHostPort(const char* text, SarvoHostParse* out) {
    if (text == nullptr || out == nullptr || strnlen(text, 2) <= 1) return SARVO_ERR;
    *out = SarvoHostParse{};
    std::string host(text, strnlen(text, 1023));
    size_t at = host.find('@');
    if (at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos) return SARVO_ERR;
        std::string inner = host.substr(1, close - 1);
        if (inet_pton(AF_INET6, inner.c_str(), out->addr) != 1) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid host = %s", text);
            return SARVO_ERR;
        }
        out->type = SARVO_YELT_HOST_V6;
        return SARVO_OK;
    }
    if (inet_pton(AF_INET6, host.c_str(), out->addr) == 1) {
        out->type = SARVO_YELT_HOST_V6;
        return SARVO_OK;
    }
    if (host.find('.') != std::string::npos) {
        if (inet_pton(AF_INET, host.c_str(), out->addr) == 1) {
            out->type = SARVO_YELT_HOST_V4;
            return SARVO_OK;
        }
        out->type = SARVO_YELT_HOST_NAME;
        std::snprintf(out->name, sizeof(out->name), "%s", host.c_str());
        return SARVO_OK;
    }
    return SARVO_ERR;
}

// ---- Detection (main thread) ----

uint32_t SarvoClientYeltDetect(const tagSARVO_S_YELT_DETECT_PARAM* param) {
    if (param == nullptr) {
        {
            std::lock_guard<std::mutex> lock(g_yelt.mutex);
            ClearSlots();
        }
        SarvoClientNotifyYeltDetectRst(SARVO_ERR, nullptr);
        return SARVO_ERR;
    }
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    if (cfg == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoConfig is %p", static_cast<const void*>(cfg));
        return SARVO_ERR;
    }
    // A new detection replaces one that still runs; the old one's answers are dropped from now on.
    FreeDetectTimer();
    uint32_t detection = ++g_yelt.lastDetection;
    if (detection == 0) detection = ++g_yelt.lastDetection;
    SarvoHostParse host;
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        g_yelt.req = *param;
        g_yelt.req.acYeltUrl[sizeof(g_yelt.req.acYeltUrl) - 1] = '\0';
        g_yelt.req.acServerDomain[sizeof(g_yelt.req.acServerDomain) - 1] = '\0';
        ClearSlots();
        g_yelt.dns = DnsResult{};
        g_yelt.running = detection;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "detect server domain:[%s]", g_yelt.req.acServerDomain);
    if (SarvoClientParseHostPort(g_yelt.req.acServerDomain, &host) != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Parse addr fail!");
        EndNow();
        return SARVO_ERR;
    }
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        g_yelt.name = host.type == SARVO_YELT_HOST_NAME ? host.name : "";
    }
    if (host.type != SARVO_YELT_HOST_NAME) {
        // An address has no name to look up: the detection ends with its answer, for the caller to use the
        // address as it stands.
        SARVO_LOG_CTRL(SARVO_LOG_INF, "enHostType[%u] is not domain!", host.type);
        EndNow();
        return SARVO_ERR;
    }
    if (bIsVelkaroKey() == 1) return DetectThroughDongle(host.name);
    void* user = reinterpret_cast<void*>(static_cast<uintptr_t>(detection));
    // Both look-ups may answer before the timer exists: their messages are handled on this thread afterwards.
    uint32_t srvRet = QEN_NETB_DnsGetSrvByAsynResolve(cfg->stSrv.acService, cfg->stSrv.acProtocol, host.name,
                                                      kDnsTimeoutSec, kMaxHosts, SrvAnswer, user);
    uint32_t aRet = QEN_NETB_DnsGetIpByAsynResolve(host.name, QEN_NETB_DNS_SEARCH_A, kDnsTimeoutSec, IpAnswer, user);
    if (srvRet != 0 && aRet != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "DNS Resolve fail!ret:%u ulARet:%u", srvRet, aRet);
        EndNow();
        return SARVO_ERR;
    }
    {
        // A look-up that could not start counts as answered without records.
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        if (srvRet != 0) g_yelt.dns.srvAnswered = 1;
        if (aRet != 0) g_yelt.dns.ipAnswered = 1;
    }
    g_yelt.timer = ZORP_CreateRelTimer(DetectTimerExpired, ZORP_TIMER_MODE_ONESHOT);
    if (g_yelt.timer == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Create  Timer fail");
        EndNow();
        return SARVO_ERR_NOT_READY;
    }
    if (ZORP_StartRelTimer(g_yelt.timer, SarvoYeltDetectPeriod(), user) != 0) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "start timer error notify ui failded");
        EndNow();
        return SARVO_ERR;
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "start detect timer succ!");
    return SARVO_OK;
}

// Messages 54 and 55.
void SarvoClientHandleYeltDnsRes(bool srv, uint32_t count, uint32_t result, uint32_t detection) {
    if (!Current(detection)) return;
    bool bothEmpty = false;
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        DnsResult& d = g_yelt.dns;
        if (srv) {
            d.srvAnswered = 1;
            d.srvCount = count;
            d.srvResult = result;
        } else {
            d.ipAnswered = 1;
            d.ipCount = count;
            d.ipResult = result;
        }
        bothEmpty = d.srvAnswered == 1 && d.ipAnswered == 1 && d.srvCount == 0 && d.ipCount == 0;
    }
    if (bothEmpty) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "srv & A or 4A record is zero!");
        EndNow();
    }
}

// Message 56.
void SarvoClientHandleSendHttpDetect(const SarvoYeltHost* hosts, uint32_t count, uint32_t detection) {
    if (!Current(detection)) return;
    struct Probe {
        uint32_t slot;
        std::string url;
        std::string address;
    };
    std::vector<Probe> probes;
    {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        if (hosts == nullptr || count == 0 || g_yelt.dns.probed >= kMaxHosts) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "invalid params");
            return;
        }
        if (g_yelt.timer == nullptr) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "pHttpDetectTimer is null, so return!");
            return;
        }
        SARVO_LOG_CTRL(SARVO_LOG_INF, "uiHostCount[%u] uiDetectedIpCount[%u]", count, g_yelt.dns.probed);
        for (uint32_t i = 0; i < count && i < kMaxHosts && g_yelt.dns.probed < kMaxHosts; ++i) {
            uint32_t slot = kMaxHosts;
            for (uint32_t k = 0; k < kMaxHosts; ++k) {
                if (g_yelt.slots[k].inUse == 0) {
                    slot = k;
                    break;
                }
            }
            if (slot == kMaxHosts) continue;
            g_yelt.slots[slot].ok = 0;
            g_yelt.slots[slot].inUse = 1;
            if (PrepareProbe(slot, hosts[i]) == SARVO_OK) {
                probes.push_back(Probe{slot, g_yelt.slots[slot].url, g_yelt.slots[slot].ip});
            }
            ++g_yelt.dns.probed;
            SARVO_LOG_CTRL(SARVO_LOG_INF, "do a ip detect index %u uiDetectedIpCount[%u]", slot, g_yelt.dns.probed);
        }
    }
    for (const Probe& p : probes) SendProbe(p.slot, p.url, p.address, detection);
}

// Messages 53 (a probe succeeded) and 57 (the timer ran out).
void SarvoClientHandleHttpDetectRsul(uint32_t detection) {
    if (!Current(detection)) {
        SARVO_LOG_CTRL(SARVO_LOG_INF, "end of detection %u: not running, dropped", detection);
        return;
    }
    FreeDetectTimer();
    EndDetection();
}

// The close of a terminal connection frees the detection timer; a detection still running then ends with its
// event rather than never.
void SarvoYeltStopDetectTimer() {
    if (g_yelt.timer == nullptr) return;
    FreeDetectTimer();
    if (g_yelt.running.load() != 0) EndDetection();
}

bool SarvoYeltHandleMsg(const KeltoMsgHead& head, const uint8_t* data) {
    switch (head.msgId) {
        case SARVO_E_MSG_SERARCH_PROJECTION_CODE: {
            tagSEARCH_PROJECTION_CODE_PARAM param;
            if (data == nullptr || head.dataLen < sizeof(param)) {
                SarvoClientSearchProjectionCode(nullptr);
                return true;
            }
            std::memcpy(&param, data, sizeof(param));
            uint32_t ret = SarvoClientSearchProjectionCode(&param);
            kelto_memset_s(&param, sizeof(param), 0, sizeof(param));
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoClientSearchProjectionCode fail: %u", ret);
            return true;
        }
        case SARVO_E_MSG_YELT_DETECT: {
            tagSARVO_S_YELT_DETECT_PARAM param;
            if (data == nullptr || head.dataLen < sizeof(param)) {
                SarvoClientYeltDetect(nullptr);
                return true;
            }
            std::memcpy(&param, data, sizeof(param));
            uint32_t ret = SarvoClientYeltDetect(&param);
            // Each cause was logged where it arose, at its own level; the end was reported.
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_INF, "SarvoClientYeltDetect fail: %u", ret);
            return true;
        }
        case SARVO_E_MSG_YELT_SRV_RESULT:
        case SARVO_E_MSG_YELT_IP_RESULT:
            SarvoClientHandleYeltDnsRes(head.msgId == SARVO_E_MSG_YELT_SRV_RESULT, head.param1, head.param2,
                                        head.param3);
            return true;
        case SARVO_E_MSG_SEND_HTTP_DETECT: {
            SarvoYeltHost hosts[kMaxHosts];
            uint32_t count = head.param1 < kMaxHosts ? head.param1 : kMaxHosts;
            if (data == nullptr || head.dataLen < sizeof(hosts)) {
                SarvoClientHandleSendHttpDetect(nullptr, 0, head.param3);
                return true;
            }
            std::memcpy(hosts, data, sizeof(hosts));
            SarvoClientHandleSendHttpDetect(hosts, count, head.param3);
            return true;
        }
        case SARVO_E_MSG_HTTP_DETECT_NOTIFY:
        case SARVO_E_MSG_YELT_DETECT_TIMEOUT: SarvoClientHandleHttpDetectRsul(head.param3); return true;
        case SARVO_E_MSG_SET_PROXY: {
            tagSARVO_S_PROXY_INFO info;
            if (data == nullptr || head.dataLen < sizeof(info)) return true;
            std::memcpy(&info, data, sizeof(info));
            uint32_t ret = SarvoClientSetProxyServer(&info);
            kelto_memset_s(&info, sizeof(info), 0, sizeof(info));
            if (ret != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "SarvoClientSetProxyServer fail: %u", ret);
            return true;
        }
        default: return false;
    }
}

uint32_t SarvoYeltDetectPeriod() { return g_detectPeriodMs.load(); }
void SarvoYeltSetDetectPeriod(uint32_t ms) { g_detectPeriodMs = ms; }

// ---- Projection-code look-up ----

namespace {

// The value of "key=" up to the next '&' (or the end) at its first occurrence: false when absent.
bool FindValue(const char* answer, const char* key, const char** value, size_t* len) {
    const char* p = std::strstr(answer, key);
    if (p == nullptr) return false;
    p += std::strlen(key);
    *value = p;
    *len = std::strcspn(p, "&");
    return true;
}

bool FindNumber(const char* answer, const char* key, uint32_t* out) {
    const char* p = std::strstr(answer, key);
    if (p == nullptr) return false;
    int v = 0;
    if (std::sscanf(p + std::strlen(key), "%d", &v) != 1) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

uint32_t SarvoParseProjectionCodeAnswer(const char* answer, tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT* result) {
    if (answer == nullptr || result == nullptr) return SARVO_ERR;
    *result = tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT{};
    const char* v = nullptr;
    size_t n = 0;
    if (FindValue(answer, "IPAddress=", &v, &n)) {
        if (n >= sizeof(result->acTermIpAddress)) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "IPAddress of %zu characters refused", n);
            return SARVO_ERR;
        }
        std::memcpy(result->acTermIpAddress, v, n);
        // The client connects to what the server names here: only a terminal's own address is taken, never a name,
        // a broadcast or multicast address or whatever else the text holds.
        const char* why = n != 0 ? SarvoNotUnicastText(result->acTermIpAddress) : nullptr;
        if (why != nullptr) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "IPAddress \"%s\" of the access server refused: %s, not a terminal's",
                           result->acTermIpAddress, why);
            *result = tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT{};
            return SARVO_ERR_NOT_UNICAST;
        }
    }
    if (FindValue(answer, "tmpKey=", &v, &n)) {
        // The key's Base64 text has a 32-byte field (31 characters); a longer one refuses the answer.
        if (n >= sizeof(result->acTempKey)) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "tmpKey of %zu characters refused", n);
            *result = tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT{};
            return SARVO_ERR;
        }
        char text[sizeof(result->acTempKey)] = {};
        std::memcpy(text, v, n);
        unsigned char* key = nullptr;
        // The access server may write the key in the URL-safe letters, which the common library's decoder takes
        // (and nothing else outside the alphabet).
        int keyLen = n == 0 ? 0 : QEN_BASE64Decode(text, static_cast<int>(n), &key);
        kelto_memset_s(text, sizeof(text), 0, sizeof(text));
        if (n != 0 && (keyLen <= 0 || static_cast<size_t>(keyLen) >= sizeof(result->acTempKey))) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "tmpKey does not decode");
            if (key != nullptr) {
                kelto_memset_s(key, static_cast<size_t>(keyLen), 0, static_cast<size_t>(keyLen));
                QEN_BASE64Free(&key);
            }
            *result = tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT{};
            return SARVO_ERR;
        }
        if (key != nullptr) {
            std::memcpy(result->acTempKey, key, static_cast<size_t>(keyLen));
            kelto_memset_s(key, static_cast<size_t>(keyLen), 0, static_cast<size_t>(keyLen));
            QEN_BASE64Free(&key);
        }
    }
    FindNumber(answer, "resultCode=", &result->uiResultCode);
    FindNumber(answer, "numRemainingAttempts=", &result->uiRemainTimes);
    FindNumber(answer, "remainingLockTime=", &result->uiRemainLockTime);
    SARVO_LOG_CTRL(SARVO_LOG_INF, "IPAddress:%s resultCode:%u numRemainingAttempts:%u remainingLockTime:%u",
                   result->acTermIpAddress, result->uiResultCode, result->uiRemainTimes, result->uiRemainLockTime);
    return SARVO_OK;
}

bool SarvoPercentEncode(const char* text, char* out, size_t outSize) {
    static const char kHex[] = "0123456789ABCDEF";
    if (text == nullptr || out == nullptr || outSize == 0) return false;
    size_t o = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                     *p == '.' || *p == '_' || *p == '~';
        size_t need = plain ? 1 : 3;
        if (o + need >= outSize) {
            out[0] = '\0';
            return false;
        }
        if (plain) {
            out[o++] = static_cast<char>(*p);
        } else {
            out[o++] = '%';
            out[o++] = kHex[*p >> 4];
            out[o++] = kHex[*p & 0xF];
        }
    }
    out[o] = '\0';
    return true;
}

// ---- Proxy of the probes ----

uint32_t SarvoClientSetProxyServer(const tagSARVO_S_PROXY_INFO* info) {
    if (info == nullptr) return SARVO_ERR_INVALID_PARAM;
    kelto_http_proxy_param plain{};
    std::snprintf(plain.ip, sizeof(plain.ip), "%.*s", static_cast<int>(sizeof(info->proxy_uri)), info->proxy_uri);
    plain.port = info->proxy_port;
    std::snprintf(plain.username, sizeof(plain.username), "%.*s", static_cast<int>(sizeof(info->user_name)),
                  info->user_name);
    std::snprintf(plain.password, sizeof(plain.password), "%.*s", static_cast<int>(sizeof(info->password)),
                  info->password);
    kelto_http_enc_proxy_param enc{};
    uint32_t ret = kelto_http_encrypt_proxy_param(&plain, &enc);
    kelto_memset_s(&plain, sizeof(plain), 0, sizeof(plain));
    if (ret == 0) {
        std::lock_guard<std::mutex> lock(g_yelt.mutex);
        g_yelt.proxy = enc;
        g_yelt.hasProxy = true;
    }
    kelto_memset_s(&enc, sizeof(enc), 0, sizeof(enc));
    SARVO_LOG_CTRL(SARVO_LOG_INF, "set proxy server: %u", ret);
    return ret;
}


// ---- Projection-code look-up (main thread; the answer on the HTTPS client's thread) ----

namespace {

constexpr uint32_t kLookupWaitMs = 5000;
constexpr uint32_t kLookupPollMs = 5;
constexpr uint32_t kResultUnauthorised = 602070001;
constexpr uint32_t kResultLocked = 602070004;

// The normal HTTPS client and the record its answer fills on the socket thread.
// `active` is the client of the look-up under way: the normal one, or over the dongle the borrowed data client.
// The record is filled only while its look-up is open: one that ended on a 401 status or on its time-out takes
// what it has, and an answer still on its way then fills nothing, neither it nor the next look-up's.
struct LookupState {
    CHttpsClient* client = nullptr;
    std::atomic<CHttpsClient*> active{nullptr};
    std::mutex mutex;  // guards the fields below
    bool open = false;
    tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT result{};
    uint32_t refused = 0;
    uint32_t answered = 0;  // a response came (a failed receive leaves it 0)
};
LookupState g_lookup;

int OnLookupReceive(uint32_t, void*, int state) {
    std::lock_guard<std::mutex> lock(g_lookup.mutex);
    CHttpsClient* client = g_lookup.active.load();
    if (client == nullptr || !g_lookup.open) return 0;
    if (state == QEN_HTTP_RCV_FAIL) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive the wrong response!");
        client->SetEndFlag(1);
        return 0;
    }
    client->GetHttpResponse();
    char buf[CHttpsClient::kRecvBufferSize + 1] = {};
    int32_t n = client->Recv(reinterpret_cast<uint8_t*>(buf), CHttpsClient::kRecvBufferSize);
    g_lookup.answered = 1;
    if (n < 1) {
        // No body, or one longer than an answer can be (refused whole, never read in part): nothing to take.
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Receive the wrong response");
        g_lookup.result = tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT{};
        g_lookup.refused = SARVO_ERR;
    } else {
        g_lookup.refused = SarvoParseProjectionCodeAnswer(buf, &g_lookup.result);
    }
    kelto_memset_s(buf, sizeof(buf), 0, sizeof(buf));
    client->SetEndFlag(1);
    return 0;
}

void LookupFailed(uint32_t result) { SarvoClientNotifySearchProjectCodeRst(result, nullptr); }

}  // namespace

uint32_t SarvoYeltLookupInit() {
    if (g_lookup.client != nullptr) return SARVO_OK;
    // Over the dongle only the data client receives tunnelled answers: the look-up borrows that one.
    if (bIsVelkaroKey() == 1) return SARVO_OK;
    auto* client = new (std::nothrow) CHttpsClient();
    if (client == nullptr) return SARVO_ERR;
    if (client->Init() != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "normal httpclient init fail");
        delete client;
        return SARVO_ERR;
    }
    g_lookup.client = client;
    return SARVO_OK;
}

void SarvoYeltLookupUninit() {
    if (g_lookup.client == nullptr) return;
    g_lookup.client->UnInit();
    delete g_lookup.client;
    g_lookup.client = nullptr;
}

namespace {

uint32_t SearchProjectionCode(CHttpsClient* client, bool usb, const tagSEARCH_PROJECTION_CODE_PARAM* param);

}  // namespace

uint32_t SarvoClientSearchProjectionCode(const tagSEARCH_PROJECTION_CODE_PARAM* param) {
    // Over the dongle only the data client gets answers: the look-up borrows it.
    const bool usb = bIsVelkaroKey() == 1;
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    CHttpsClient* client = nullptr;
    if (param != nullptr && cfg != nullptr) client = usb ? SarvoSessionLendDataClient(OnLookupReceive) : g_lookup.client;
    if (param == nullptr || client == nullptr || cfg == nullptr) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "search projection code: no request, client or configuration");
        LookupFailed(SARVO_ERR);
        return SARVO_ERR;
    }
    g_lookup.active = client;
    uint32_t ret = SearchProjectionCode(client, usb, param);
    g_lookup.active = nullptr;
    if (usb) SarvoSessionReturnDataClient();
    return ret;
}

namespace {

uint32_t SearchProjectionCode(CHttpsClient* client, bool usb, const tagSEARCH_PROJECTION_CODE_PARAM* param) {
    const std::optional<SarvoGlobalCfg> cfgCopy = SarvoConfigCopy();
    const SarvoGlobalCfg* cfg = cfgCopy ? &*cfgCopy : nullptr;
    char server[sizeof(param->acServerIp) + 1] = {};
    std::memcpy(server, param->acServerIp, strnlen(param->acServerIp, sizeof(param->acServerIp)));
    // A server a detection spoke of is asked by its name, at the address the detection reached: its certificate
    // is checked under the name, whichever address the caller was given.
    const std::optional<YeltRoute> route = usb ? std::nullopt : RouteFor(server, param->uiServerPort);
    if (route) {
        std::lock_guard<std::mutex> lock(g_lookupRouteMutex);
        g_lookupRoute = *route;
        SARVO_LOG_CTRL(SARVO_LOG_INF, "access server %s:%u asked at %s", route->name.c_str(), route->port,
                       route->address.c_str());
    }
    client->SetResolver(route ? LookupResolve : nullptr);
    std::string base = std::string("https://") + (route ? route->name : std::string(server)) + ":" +
                       std::to_string(param->uiServerPort);
    client->CloseClientSession();
    uint32_t ret = SarvoTrustCreateSession(client, SarvoPeerKind::AccessServer);
    if (ret != SARVO_OK) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Create Client Session fail: %u", ret);
        LookupFailed(SARVO_ERR);
        return SARVO_ERR_NOT_READY;
    }
    if (!usb && client->SubscribeEvent(HTTP_EVENT_RECEIVE, OnLookupReceive, nullptr) != 1) {
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Subscribe OnHttpsReceive event fail.");
        client->CloseClientSession();
        LookupFailed(SARVO_ERR);
        return SARVO_ERR;
    }
    ret = client->Connect(base.c_str(), cfg->uiConnectionTimeOut);
    if (ret != SARVO_OK) {
        const uint32_t refusal = client->PeerRefused();
        SARVO_LOG_CTRL(SARVO_LOG_ERR, "Http connect fail: %u%s", ret,
                       refusal == SARVO_ERR_PEER_CERT ? " (the server's certificate differs from the pinned one)"
                       : refusal != 0                 ? " (the pin store cannot be used)"
                                                      : "");
        client->CloseClientSession();
        client->SetResolver(nullptr);
        // A refused server is told as a refused terminal is: the user reads why, and nothing was sent.
        LookupFailed(refusal != 0 ? refusal : SARVO_ERR);
        return SARVO_ERR;
    }
    // The query values are percent-encoded; the code travels only in the Authorization header, never logged.
    char uni[3 * sizeof(param->acUniCode) + 1];
    char local[3 * sizeof(param->acLocalIp) + 1];
    std::string uniText(param->acUniCode, strnlen(param->acUniCode, sizeof(param->acUniCode)));
    std::string localText(param->acLocalIp, strnlen(param->acLocalIp, sizeof(param->acLocalIp)));
    SarvoPercentEncode(uniText.c_str(), uni, sizeof(uni));
    SarvoPercentEncode(localText.c_str(), local, sizeof(local));
    std::string url = base + "/yelt/wireless-projection-code/getterminalinfo?UniCode=" + uni + "&IPAddress=" + local;
    uint32_t result = SARVO_OK;
    char* code64 = nullptr;
    size_t codeLen = strnlen(param->acProjectionCode, sizeof(param->acProjectionCode));
    std::string auth;
    if (client->SetRequestLine("GET", url.c_str(), "HTTP/1.1") != SARVO_OK) {
        result = SARVO_ERR_NOT_READY;
    } else if (QEN_BASE64Encode(reinterpret_cast<const unsigned char*>(param->acProjectionCode),
                                static_cast<int>(codeLen), &code64) <= 0) {
        result = SARVO_ERR_NOT_READY;
    } else {
        auth = std::string(" Basic ") + code64;
        kelto_memset_s(code64, std::strlen(code64), 0, std::strlen(code64));
        QEN_BASE64Free(&code64);
        if (client->SetHeader("Authorization", auth.c_str()) != SARVO_OK) result = SARVO_ERR_NOT_READY;
        kelto_memset_s(auth.data(), auth.size(), 0, auth.size());
    }
    SARVO_LOG_CTRL(SARVO_LOG_INF, "search projection code: %s, Authorization: ***", url.c_str());
    if (result == SARVO_OK) {
        {
            std::lock_guard<std::mutex> lock(g_lookup.mutex);
            g_lookup.result = tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT{};
            g_lookup.refused = 0;
            g_lookup.answered = 0;
            g_lookup.open = true;
        }
        client->InitReturnCode();
        client->SetEndFlag(0);
        ret = client->Send(nullptr, 0);
        if (ret != SARVO_OK) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "http send failed: 0x%x", ret);
            std::lock_guard<std::mutex> lock(g_lookup.mutex);
            g_lookup.open = false;
            result = SARVO_ERR;
        }
    }
    tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT answer{};
    uint32_t refused = 0, answered = 0;
    if (result == SARVO_OK) {
        // A 401 answer without a challenge ends in the library giving up server authentication, not in a
        // received answer: that state ends the wait too.
        auto unauthorised = [client] { return client->GetLastHttpStatus() == QEN_HTTP_AUTHEN_UNAUTHOR; };
        uint32_t waited = 0;
        while (client->GetEndFlag() == 0 && !unauthorised() && waited < kLookupWaitMs) {
            ZORP_SleepMs(kLookupPollMs);
            waited += kLookupPollMs;
        }
        {
            std::lock_guard<std::mutex> lock(g_lookup.mutex);
            g_lookup.open = false;
            answer = g_lookup.result;
            refused = g_lookup.refused;
            answered = g_lookup.answered;
            kelto_memset_s(&g_lookup.result, sizeof(g_lookup.result), 0, sizeof(g_lookup.result));
        }
        if (client->GetEndFlag() == 0 && !unauthorised()) {
            SARVO_LOG_CTRL(SARVO_LOG_ERR, "search projection code timeout !");
            result = 26;
        } else {
            // The dongle's reports carry no status line: over it an answer that came stands for 200.
            uint32_t status = usb ? (answered == 1 ? 200 : 0) : client->GetReturnCode();
            if (client->GetEndFlag() == 0) status = 401;
            if (status == 0) {
                result = SARVO_ERR;  // the receive failed: no answer to map
            } else if (status == 401) {
                result = 3;
            } else if (status == 423) {
                result = 14;
            } else if (status != 200) {
                result = status;
            } else if (refused == SARVO_ERR_NOT_UNICAST) {
                result = SARVO_ERR_NOT_UNICAST;  // it named no terminal's address
            } else if (refused != 0) {
                result = 2;  // an answer with a value that does not fit its field
            } else if (answer.uiResultCode == kResultUnauthorised) {
                result = 3;
            } else if (answer.uiResultCode == kResultLocked) {
                result = 14;
            } else if (answer.acTermIpAddress[0] == '\0') {
                // Found, yet naming no terminal: nothing to connect to is no success.
                SARVO_LOG_CTRL(SARVO_LOG_ERR, "the access server's answer names no terminal address");
                kelto_memset_s(&answer, sizeof(answer), 0, sizeof(answer));
                result = SARVO_ERR_NOT_UNICAST;
            }
        }
    }
    SarvoClientNotifySearchProjectCodeRst(result, &answer);
    kelto_memset_s(&answer, sizeof(answer), 0, sizeof(answer));
    if (client->DisConnect() != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "Normal Http disconnect fail");
    // The session and its TLS set go with the look-up; the next one makes them anew.
    if (client->CloseClientSession() != SARVO_OK) SARVO_LOG_CTRL(SARVO_LOG_ERR, "Normal Http stop fail");
    client->SetResolver(nullptr);
    return result;
}

}  // namespace
