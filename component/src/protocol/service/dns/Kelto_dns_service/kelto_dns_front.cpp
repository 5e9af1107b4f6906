// The DNS library's JSON command front end: SRV and address look-ups through the resolver, and a log of the
// resolver's messages.
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <new>

#include <pennor/Pennor.h>

#include "../../common/front_service.h"
#include "kelto_os_mem.h"
#include "qen_netb_dns.h"

namespace {

// Together with the command numbers this forms "cmd": 0x000A in the upper half and 1 in the lower
// make 655361 for an SRV look-up.
constexpr uint32_t kService = 0x000A;
constexpr uint32_t kSrv = 1;
constexpr uint32_t kAddress = 2;
constexpr uint32_t kStartLog = 3;
constexpr uint32_t kStopLog = 4;
constexpr int64_t kTooLong = 0x26040001;
constexpr int64_t kNoMemory = 0x26040003;
// Both the size of the record arrays and the capacity told to the resolver; the two must stay
// equal.
constexpr uint32_t kRoom = 10;

// Indexed by command number. Commands start at 1, hence the empty first entry; a new command needs
// its name at the matching place.
const char* const kNames[] = {"", "kelto_dns_get_server_resolve", "kelto_dns_get_ip_resolve", "kelto_dns_start_log",
                              "kelto_dns_stop_log"};

// The front end's log (0 = none). The resolver writes into it from its own threads.
std::atomic<int> g_log{0};
// Serialises starting and stopping the log; the callback does not take it and only reads the
// atomic g_log.
std::mutex g_logMutex;

void Write(int log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Pennor_Outputf(log, "DNS", 0, __func__, __FILE_NAME__, __LINE__, format, args);
    va_end(args);
}

void LogCallback(const char* text)
{
    const int log = g_log.load();
    if (log != 0 && text != nullptr) {
        // The message goes in as an argument, not as the format, so a percent sign in it is
        // written literally.
        Write(log, "%s", text);
    }
}

Json::Value Address(uint32_t type, const char* ip)
{
    Json::Value address(Json::objectValue);
    address["Type"] = type;
    address["IP"] = ip;
    return address;
}

// Runs the look-up synchronously on the calling thread, so later commands wait until the resolver
// returns.
void Srv(const Json::Value& root, const Json::Value* param)
{
    char service[16];
    char protocol[64];
    char domain[256];
    bool failed = front::ReadText(param, "Service", service, sizeof service) != 0;
    // The misspelt key is what hosts send. A correctly spelt one would count as missing and give
    // an empty protocol.
    failed |= front::ReadText(param, "Proctocol", protocol, sizeof protocol) != 0;
    failed |= front::ReadText(param, "Domain", domain, sizeof domain) != 0;
    if (failed) {
        front::Reply(root, kNames[kSrv], kTooLong);
        return;
    }
    // nothrow turns a shortage into a kNoMemory reply; a thrown bad_alloc would be swallowed in
    // HandleText and leave the host without an answer.
    auto* records = new (std::nothrow) QEN_NETB_DNS_SRV_TEXT[kRoom]();
    if (records == nullptr) {
        front::Reply(root, kNames[kSrv], kNoMemory);
        return;
    }
    // Goes in as the room available and comes back as the number of records; the loop below still
    // checks it against kRoom before indexing.
    uint32_t count = kRoom;
    uint32_t result = kelto_dns_get_srv_resolve_syn(service, protocol, domain, records, &count);
    if (result != 0) {
        front::Reply(root, kNames[kSrv], result);
    } else {
        // Starts as null and becomes an array with the first append, so a successful look-up
        // without records replies "param": null and not [].
        Json::Value list(Json::nullValue);
        for (uint32_t i = 0; i < count && i < kRoom; ++i) {
            Json::Value entry(Json::objectValue);
            entry["TargetName"] = records[i].szTarget;
            entry["Priority"] = records[i].usPriority;
            entry["Weight"] = records[i].usWeight;
            entry["IPAddr"] = Address(records[i].ulIpType, records[i].szIp);
            entry["Port"] = records[i].usPort;
            list.append(entry);
        }
        front::Reply(root, kNames[kSrv], 0, &list);
    }
    delete[] records;
}

void Ip(const Json::Value& root, const Json::Value* param)
{
    char host[256];
    if (front::ReadText(param, "HostName", host, sizeof host) != 0) {
        front::Reply(root, kNames[kAddress], kTooLong);
        return;
    }
    // Without a "Search Type" the look-up runs with type 0.
    const uint32_t type = front::ReadNumber(param, "Search Type");
    auto* records = new (std::nothrow) QEN_NETB_IP_TEXT[kRoom]();
    if (records == nullptr) {
        front::Reply(root, kNames[kAddress], kNoMemory);
        return;
    }
    uint32_t count = kRoom;
    uint32_t result = kelto_dns_get_ip_resolve_syn(host, type, records, &count);
    if (result != 0) {
        front::Reply(root, kNames[kAddress], result);
    } else {
        Json::Value list(Json::nullValue);
        for (uint32_t i = 0; i < count && i < kRoom; ++i) {
            list.append(Address(records[i].ulType, records[i].szIp));
        }
        front::Reply(root, kNames[kAddress], 0, &list);
    }
    delete[] records;
}

void StartLog(const Json::Value& root, const Json::Value* param)
{
    char path[260];
    int copied = front::ReadText(param, "LogPath", path, sizeof path);
    // Unlike the look-ups, this replies with the copy's own code and not with kTooLong.
    if (copied != 0) {
        front::Reply(root, kNames[kStartLog], copied);
        return;
    }
    const uint32_t level = front::ReadNumber(param, "LogLevel");
    const uint32_t size = front::ReadNumber(param, "LogSize");
    const uint32_t files = front::ReadNumber(param, "FileCnt");
    int64_t result = -1;
    // An out-of-range count, such as 0 or 129, replies -1 and leaves a running log untouched.
    if (files >= 1 && files <= 128) {
        std::lock_guard<std::mutex> lock(g_logMutex);
        // The old log is taken out of g_log and closed before the new one opens. If opening then
        // fails, g_log is 0 and no log runs.
        const int old = g_log.exchange(0);
        if (old != 0) {
            Pennor_CloseLog(old);
        }
        // Sizes beyond the signed range are capped: 3000000000 becomes 2147483647 instead of
        // turning negative.
        const PennorLogParam settings = {path, static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size),
                                         static_cast<int32_t>(files), level};
        const int log = Pennor_StartLog(&settings);
        g_log.store(log);
        result = log != 0 ? 0 : -1;
    }
    // Done even when the result is -1. "LogLevel" applies to the log file only; the resolver's own
    // level is fixed here.
    QEN_NETB_DnsSetLogLevel(5);
    QEN_NETB_DnsRegisterLogFunc(LogCallback);
    front::Reply(root, kNames[kStartLog], result);
}

void StopLog(const Json::Value& root)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Swapping in 0 before closing makes later callbacks see no log and drop their messages.
    const int log = g_log.exchange(0);
    if (log == 0) {
        return; // nothing runs: no reply
    }
    Pennor_CloseLog(log);
    front::Reply(root, kNames[kStopLog], 0);
}

void HandleCommand(uint32_t command, const Json::Value& root)
{
    bool bad = false;
    const Json::Value* param = front::Member(root, "param", &bad);
    // A "param" that is present but no object drops the command without a reply, even for stop; a
    // missing one goes on as null and reads as empty texts and zeros.
    if (bad) {
        return;
    }
    switch (command) {
    case kSrv:
        Srv(root, param);
        break;
    case kAddress:
        Ip(root, param);
        break;
    case kStartLog:
        StartLog(root, param);
        break;
    // Only kStopLog can arrive here, because Run has already checked the range given in
    // FrontConfig. Widening that range needs a new case, or the new command would stop the log.
    default:
        StopLog(root);
        break;
    }
}

// Has nothing to release, but must exist because the service thread calls atExit without a null
// check.
void AtExit() {}

} // namespace

namespace front {

const Config& FrontConfig()
{
    static const Config config = {kService, kSrv, kStopLog, HandleCommand, AtExit};
    return config;
}

} // namespace front
