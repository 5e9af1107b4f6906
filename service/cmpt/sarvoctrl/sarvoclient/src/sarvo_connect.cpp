// Connection preparation on the main thread: the terminal's address resolved into the session state (a name through
// A and AAAA look-ups whose first success wins), then the data HTTPS session made anew and the control socket.
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_session.h"
#include "sarvo_trust.h"

namespace {

constexpr uint32_t kDnsPollMs = 5;
constexpr uint32_t kDnsWaitMs = 6004;
constexpr uint32_t kDnsTimeoutAfterMs = 3000;

// Ends a failed connect: the close is posted first, then the event.
uint32_t FailConnect(uint32_t code) {
    SarvoCtrlPostClose();
    SarvoClientNotifyConnectStatus(code);
    return code;
}

// A resolved address that cannot be a terminal's (a broadcast or multicast address reached by a typed address, a
// decoded code or a name) is never connected to.
uint32_t CheckUnicast(const tagSARVO_S_ADDR_INFO& addr) {
    const char* why = SarvoNotUnicastReason(addr);
    if (why == nullptr) return SARVO_OK;
    SARVO_LOG_DATA(SARVO_LOG_ERR, "terminal address %s refused: %s, not a terminal's", addr.acAddr, why);
    return FailConnect(SARVO_ERR_NOT_UNICAST);
}

SarvoDnsInquiry CopyResult(uint32_t* answers) {
    std::lock_guard<std::mutex> lock(g_dnsResultMutex);
    *answers = g_dnsAnswers;
    return g_stDnsResult;
}

}  // namespace

uint32_t LaunchDnsInquiry(uint32_t family, uint32_t inquiryNumber, const tagSARVO_S_CONNECTDEV_INFO* info) {
    auto* inquiry = static_cast<SarvoDnsInquiry*>(std::calloc(1, sizeof(SarvoDnsInquiry)));
    if (inquiry == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "dns input param malloc err");
        return SARVO_ERR;
    }
    inquiry->requestNumber = inquiryNumber;
    inquiry->family = family;
    inquiry->port = info->ctrl_port;
    uint32_t ret = DnsAsynGetAddrByHostName(family, info->dev_addr, inquiry);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "DnsAsynGetAddrByHostName failed: %u", ret);
        std::free(inquiry);
    }
    return ret;
}

uint32_t SetConnectInfo(const tagSARVO_S_CONNECTDEV_INFO* info) {
    SarvoSessionState& s = g_stSarvoSession;
    if (info == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "input addr is null");
        return FailConnect(SARVO_ERR_INVALID_PARAM);
    }
    std::memset(&s.stTerminalAddr, 0, sizeof s.stTerminalAddr);
    s.ctrlPort = info->ctrl_port;
    s.dataPort = info->data_port;
    char name[sizeof info->dev_addr + 1];
    std::memcpy(name, info->dev_addr, sizeof info->dev_addr);
    name[sizeof info->dev_addr] = '\0';
    uint16_t port = static_cast<uint16_t>(info->ctrl_port);
    if (GetAddrNotHostName(name, port, &s.stTerminalAddr) == SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "get addr not hostname success: %s", s.stTerminalAddr.acAddr);
        return CheckUnicast(s.stTerminalAddr);
    }
    uint32_t number = ++s.dnsInquiryNumber;
    {
        std::lock_guard<std::mutex> lock(g_dnsResultMutex);
        std::memset(&g_stDnsResult, 0, sizeof g_stDnsResult);
        g_stDnsResult.errorCode = SARVO_ERR_DNS_PENDING;
        g_dnsCurrentInquiry = number;
        g_dnsAnswers = 0;
    }
    uint32_t ret = LaunchDnsInquiry(AF_INET, number, info);
    if (ret != SARVO_OK) {
        FailConnect(SARVO_ERR_DNS_FAILED);
        return ret;
    }
    uint32_t launched = 1;
    uint32_t answers = 0;
    SarvoDnsInquiry result = CopyResult(&answers);
    uint32_t waited = 0;
    // Waits for a success of this attempt, or for every look-up of it to have answered; a failure of one family
    // does not end the wait while the other may still succeed.
    auto settled = [&] {
        return result.requestNumber == number && (result.errorCode == SARVO_OK || answers >= launched);
    };
    if (!(result.requestNumber == number && result.errorCode == SARVO_OK)) {
        ret = LaunchDnsInquiry(AF_INET6, number, info);
        if (ret != SARVO_OK) {
            FailConnect(SARVO_ERR_DNS_FAILED);
            return ret;
        }
        launched = 2;
        auto start = std::chrono::steady_clock::now();
        result = CopyResult(&answers);
        while (!settled() && SarvoCtrlGetStatus() == SARVO_STATUS_CONNECTING && waited < kDnsWaitMs &&
               !SarvoMainWaitEnded()) {
            ZORP_SleepMs(kDnsPollMs);
            waited = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
            result = CopyResult(&answers);
        }
    }
    uint32_t status = SarvoCtrlGetStatus();
    SARVO_LOG_DATA(SARVO_LOG_INF, "SarvoStatus: %u[1: Connecting, 6: DisConnecting], DnsStatus: %d[0: Starting, 1: Ended]",
                   status, settled() ? 1 : 0);
    if (status != SARVO_STATUS_CONNECTING) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "the connect status is not connecting: %u", status);
        return FailConnect(SARVO_ERR);
    }
    if (!settled() && SarvoMainWaitEnded()) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "Dns wait given up after %u ms: a request that ends it came", waited);
        return FailConnect(SARVO_ERR);
    }
    if (result.requestNumber == number) {
        if (result.errorCode == SARVO_OK) {
            s.stTerminalAddr = result.addr;
            SARVO_LOG_DATA(SARVO_LOG_INF, "Dns get success: %s ", s.stTerminalAddr.acAddr);
            return CheckUnicast(s.stTerminalAddr);
        }
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Dns get failed: 0x%x", result.errorCode);
        FailConnect(SARVO_ERR_DNS_FAILED);
        return result.errorCode;
    }
    if (waited > kDnsTimeoutAfterMs) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Dns get timeout: %u", waited);
        return FailConnect(SARVO_ERR_DNS_TIMEOUT);
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "Dns get failed, time: %u", waited);
    FailConnect(SARVO_ERR_DNS_FAILED);
    return SARVO_ERR;
}

uint32_t CreateConnectResource() {
    SarvoSessionState& s = g_stSarvoSession;
    if (s.pDataHttpsClient == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "sarvo http client is null");
        return SARVO_ERR_NOT_READY;
    }
    if (!SarvoConfigPresent()) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "config is null");
        return SARVO_ERR_NOT_READY;
    }
    if (s.pDataHttpsClient->GetHttpHandle() != 0) {
        s.pDataHttpsClient->CloseClientSession();
        s.httpsStopped = 1;
    }
    // The library may hand the stopped session's slot, and its handle, to the new one: it must have raised the
    // old one's last event first, so that nothing of the old session reaches the new one's requests.
    s.pDataHttpsClient->WaitForStops();
    s.dataConnected = 0;
    SarvoDataRequestsRestart();
    uint32_t ret = SarvoTrustCreateSession(s.pDataHttpsClient, SarvoPeerKind::Terminal);
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Create Client Session fail: %u", ret);
        return SARVO_ERR_NOT_READY;
    }
    s.httpsStopped = 0;
    return SarvoCtrlCreateSocket();
}
