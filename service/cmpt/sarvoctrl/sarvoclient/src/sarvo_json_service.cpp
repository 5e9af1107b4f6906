// The projection client's JSON front end: commands 1 to 35 fill the argument record of one exported function from
// "param" with bounded copies and reply with its result; events 1 to 21 go out as JSON texts. The service object
// lives between a start and a shut-down; entry points use it under a shared lock, and the service thread, which
// deletes it, takes that lock exclusively.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/reader.h>

#include "kelto_os_adapter.h"
#include "keltoService/keltoService.h"
#include "pennor/Pennor.h"
#include "sarvo_internal.h"
#include "sarvo_json_internal.h"
#include "sarvoclient/sarvo_json_service.h"

namespace {

// ANDed with "cmd" before the range check in Run. It keeps bits 0 to 15 and bit 18, so 0xB0005
// becomes 5, while a number with bit 18 set stays above 35 and gets no reply.
constexpr unsigned kCmdMask = 0x4FFFF;
// The highest command number. kCommands has one more slot than this, because its index is the
// command number and slot 0 is blank.
constexpr unsigned kCmdCount = 35;
// Goes into the reader's "stackLimit"; jsoncpp throws when a text nests deeper, which Parse turns
// into a dropped text.
constexpr int kJsonDepth = 64;
// The longest data a command hands to the dongle or audio path.
constexpr uint32_t kMaxDataLength = 1u << 20;

// ---- Reading "param" ----

[[noreturn]] void WrongKind(const char* key, const char* kind) {
    // Run catches this exception and answers with the exception reply instead of a result number.
    // A "data" member that is a number, for example, gives the message: "data" must be a text.
    throw std::invalid_argument(std::string("\"") + key + "\" must be " + kind);
}

// A member of an object (null when absent); the parent must be an object or null.
const Json::Value& At(const Json::Value& parent, const char* key) {
    static const Json::Value null;
    // Giving null for a parent that is not an object lets lookups be chained: a member of an
    // absent object is itself absent and reads as 0 or "".
    if (!parent.isObject()) return null;
    // find does not insert a missing key, so reading leaves the command as it was.
    const Json::Value* found = parent.find(key, key + std::strlen(key));
    return found != nullptr ? *found : null;
}

// Reads the members of one command into zeroed records. A member of the wrong kind raises (the exception reply);
// a value that does not fit its field marks the command bad (result 2).
class Reader {
public:
    // Once set, the flag stays set for the whole command. A handler can therefore read all its
    // members first and test once before it calls the client.
    bool bad() const { return bad_; }
    void MarkBad() { bad_ = true; }

    // Absence is allowed and comes back as null, whose members then read as their defaults. Some
    // handlers call this for the kind check alone and drop the returned value.
    const Json::Value& Obj(const Json::Value& parent, const char* key) {
        const Json::Value& v = At(parent, key);
        if (!v.isNull() && !v.isObject()) WrongKind(key, "an object");
        return v;
    }
    // An absent array comes back as null, which has size 0, so loops over it do not run.
    const Json::Value& Arr(const Json::Value& parent, const char* key) {
        const Json::Value& v = At(parent, key);
        if (!v.isNull() && !v.isArray()) WrongKind(key, "an array");
        return v;
    }
    // An unsigned number up to max into *out (0 when absent).
    template <typename T>
    void Num(T* out, const Json::Value& parent, const char* key, uint64_t max = static_cast<T>(-1)) {
        *out = static_cast<T>(Unsigned(At(parent, key), key, max));
    }
    // Num passes the largest value of the target type as max unless told otherwise, so a uint8_t
    // field takes 0 to 255. The two failures differ: a text raises through WrongKind, while a
    // number that does not fit marks the command bad and reads as 0.
    uint64_t Unsigned(const Json::Value& v, const char* key, uint64_t max) {
        if (v.isNull()) return 0;
        // Booleans are refused by name because a JSON true must not pass as the number 1.
        if (!v.isNumeric() || v.isBool()) WrongKind(key, "a number");
        // isUInt64 is false for negative and fractional numbers, so -1 and 1.5 end here just like
        // a value above max. 3.0 has no fraction and is accepted as 3.
        if (!v.isUInt64() || v.asUInt64() > max) {
            bad_ = true;
            return 0;
        }
        return v.asUInt64();
    }
    // A text into a field of size bytes (terminator included; "" when absent).
    void Text(char* field, size_t size, const Json::Value& parent, const char* key) {
        const Json::Value& v = At(parent, key);
        // The field is left untouched when the member is absent, so it reads as "" only because
        // callers pass zeroed records.
        if (v.isNull()) return;
        if (!v.isString()) WrongKind(key, "a text");
        const char* begin = nullptr;
        const char* end = nullptr;
        v.getString(&begin, &end);
        size_t len = static_cast<size_t>(end - begin);
        // One byte is kept for the terminator: a 64-byte field takes at most 63 bytes of text. An
        // embedded zero byte is refused as well, since the C string would end there and silently
        // differ from the text that was sent.
        if (len >= size || std::memchr(begin, '\0', len) != nullptr) {
            bad_ = true;
            return;
        }
        // Nothing is written until the length is known to fit, so a refused text leaves the field
        // as it was rather than cut short.
        std::memcpy(field, begin, len);
        field[len] = '\0';
    }
    // An address {"type": 0 or 1, "IPv4"/"IPv6": text} (type taken from typeHolder).
    void Address(tagSARVO_S_IP_ADDR* out, const Json::Value& typeHolder, const Json::Value& texts) {
        // Any type other than 0 or 1 marks the command bad and reads as 0, so the lines below then
        // look at the "IPv4" text.
        Num(&out->type, typeHolder, "type", 1);
        char text[64] = {};
        const char* key = out->type == 0 ? "IPv4" : "IPv6";
        Text(text, sizeof text, texts, key);
        // An absent or empty address text is not an error; the address bytes stay zero and only
        // the type is set.
        if (text[0] == '\0') return;
        // inet_pton returns 1 only for a text that is a valid address of the given family, so an
        // IPv6 text under "IPv4" makes the command bad.
        if (inet_pton(out->type == 0 ? AF_INET : AF_INET6, text, out->addr) != 1) bad_ = true;
    }

private:
    // Belongs to one command: Run makes a fresh Reader for each.
    bool bad_ = false;
};

void Wipe(void* p, size_t n) { kelto_memset_s(p, n, 0, n); }

// Overwrites a text member's bytes inside the command and leaves it empty.
void WipeText(Json::Value& parent, const char* key) {
    // The isMember test comes first because operator[] on a mutable object would add the missing
    // key to the command.
    if (!parent.isObject() || !parent.isMember(key)) return;
    Json::Value& v = parent[key];
    const char* begin = nullptr;
    const char* end = nullptr;
    if (v.isString() && v.getString(&begin, &end) && end > begin) {
        // getString points into the value's own storage, so writing through the pointer clears the
        // command itself and not a copy.
        std::memset(const_cast<char*>(begin), 0, static_cast<size_t>(end - begin));
    }
    // Assigned after the zeroing, because the assignment gives up the old storage and its bytes
    // could no longer be reached. It also drops the length of the text.
    if (v.isString()) v = "";
}

// Overwrites every text inside value (numbers of an array are zeroed too).
void WipeAll(Json::Value& value) {
    // Unlike WipeText, this keeps each text at its old length, filled with zero bytes. It suits a
    // value that is about to be discarded.
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (value.getString(&begin, &end) && end > begin) {
            std::memset(const_cast<char*>(begin), 0, static_cast<size_t>(end - begin));
        }
    } else if (value.isObject() || value.isArray()) {
        // Goes down through nested objects and arrays by recursion. For a command that came
        // through Parse the depth is bounded by kJsonDepth.
        for (auto& member : value) WipeAll(member);
    }
}

// At hands out const references; handlers that must overwrite a password inside the command need a
// mutable one, which this gives without adding a missing key.
Json::Value& Mutable(Json::Value& parent, const char* key) {
    thread_local Json::Value null;
    if (!parent.isObject() || !parent.isMember(key)) {
        // Reset on each miss, so nothing written through an earlier reference shows up in a later
        // lookup. The returned reference is shared by all misses on this thread and must not be
        // kept as if it were separate.
        null = Json::Value();
        return null;
    }
    return parent[key];
}

// ---- Built-in callbacks that deliver nothing ----

void DropLogLine(const char*, uint32_t, const char*, const char*, int32_t, const char*, va_list) {}
// JSON cannot carry a function pointer, so the handlers that register callbacks pass these
// functions instead. This one reports 0 and leaves the buffer and both numbers untouched.
int32_t NoCapture(uint8_t*, uint32_t*, uint32_t*) { return 0; }
void NoScreenInfo(tagSARVO_S_SCREEN_INFO*) {}
void NoUserCaps(tagSARVO_S_USER_SET_MEDIA_CAPS*, uint32_t) {}
void NoEncPolicy(tagSARVO_S_S2CCODEC_INFO*, uint32_t, uint32_t, tagSARVO_S_POLICYCODEC_INFO*) {}
int NoUsbWrite(const uint8_t*, int) { return 0; }
int NoHidRecv(const uint8_t*, uint32_t) { return 0; }

// ---- The service ----

class keltoSarvoClientNotify : public keltoService {
public:
    // The low 12 bits of the event number pass through and 0xB5000 is set above them: event 1
    // becomes 0xB5001 and event 21 (0x15) becomes 0xB5015.
    unsigned _makeNotifyMsgID(unsigned id) override { return (id & 0xAFFFu) | 0xB5000u; }

    // Builds the event's text and queues it; a full ring drops it.
    void Notify(uint32_t id, uint32_t param1, uint32_t param2, const void* data);

protected:
    // The serialized text is overwritten as soon as SendMsgImport returns, so this relies on the
    // ring having taken its own copy by then.
    void Push(const Json::Value& event) {
        std::string text = StyledText(event);
        stMsgStorage.SendMsgImport(text.c_str(), text.size());
        Wipe(text.data(), text.size());
    }
};

// Bounded text of a record's field, which the terminal may have filled to its end.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A type other than 0 or 1 gives an empty text. The buffer has the IPv6 length, which also holds
// any IPv4 text.
std::string AddressText(const tagSARVO_S_IP_ADDR& addr) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.type == 0) {
        inet_ntop(AF_INET, addr.addr, text, sizeof text);
    } else if (addr.type == 1) {
        inet_ntop(AF_INET6, addr.addr, text, sizeof text);
    }
    return text;
}

// Runs on the thread that delivers the event, with g_backLock held by sarvoclientMsgNotify. The
// records behind data are read as the type that belongs to the event number, so a wrong pairing
// would read foreign memory as that record.
void keltoSarvoClientNotify::Notify(uint32_t id, uint32_t p1, uint32_t p2, const void* data) {
    // Indexed by event number, hence the empty slot 0. The names and the keys below go out exactly
    // as spelled here, so correcting a spelling changes the message the host receives.
    static const char* const kNames[22] = {nullptr,
                                           "SARVO_E_C_EVT_DEV_SEARCHED",
                                           "SARVO_E_C_EVT_DEV_SEARCHED_STOP",
                                           "SARVO_E_C_EVT_CONNECT_STATUS",
                                           "SARVO_E_C_EVT_DISCONNECT_STATUS",
                                           "SARVO_E_C_EVT_DEVDISCONNECT_STATUS",
                                           "SARVO_E_C_EVT_AUTH_RESULT",
                                           "SARVO_E_C_EVT_DEV_SHARE_DATA",
                                           "SARVO_E_C_EVT_DEV_STOPSHARE_DATA",
                                           "SARVO_E_C_EVT_SEND_DATA_RESULT",
                                           "SARVO_E_C_EVT_SHARE_DATA",
                                           "SARVO_E_C_EVT_STOPSHARE_DATA",
                                           "SARVO_E_C_EVT_DATA_TOKEN_REQ_RESULT",
                                           "SARVO_E_C_EVT_DEV_CONF_STATE",
                                           "SARVO_E_C_EVT_UPGRADE_INFO",
                                           "SARVO_E_C_EVT_TEMINAL_INFO",
                                           "SARVO_E_C_EVT_CTRL_SESSION_INFO",
                                           "SARVO_E_C_LISTEN_LOCAL_AUDIO",
                                           "SARVO_E_C_AUDIO_DEVICE",
                                           "SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT",
                                           "SARVO_E_C_EVT_DBG_CMD_INFO",
                                           "SARVO_E_C_EVT_YELT_DETECT_RESULT"};
    // Keeps the index inside the 22 entries of kNames.
    if (id < 1 || id > 21) return;
    Json::Value event;
    event["description"] = kNames[id];
    event["notify"] = _makeNotifyMsgID(id);
    // Created as an object so that an event whose record is missing still sends an empty "param"
    // instead of null, as events 15, 16 and 20 do when data is null.
    Json::Value param(Json::objectValue);
    // Cleared for events that go out with no "param" member at all: event 7, and event 1 without a
    // record.
    bool hasParam = true;
    switch (id) {
        case 1:
            if (data == nullptr) {
                hasParam = false;
                break;
            } else {
                const auto* r = static_cast<const tagSARVO_S_SEARCHDEV_NOTIFY*>(data);
                Json::Value& info = param["notify_info"];
                info["dev_name"] = FieldText(r->dev_name, sizeof r->dev_name);
                info["dev_ip"] = AddressText(r->dev_ip);
                info["dev_port"] = r->dev_port;
                info["dev_status"] = r->dev_status;
                info["seach_id"] = r->seach_id;
            }
            break;
        // For this event p1 is the reason and p2 the number of the search, whereas in the group
        // below "id" holds p1.
        case 2:
            param["reason"] = p1;
            param["id"] = p2;
            break;
        case 3:
        case 4:
        case 5:
        case 10:
        case 11:
        case 12: param["id"] = p1; break;
        case 6:
            param["id"] = p1;
            param["cause"] = p2;
            break;
        case 7: hasParam = false; break;
        case 8: param["reason"] = p1; break;
        case 9: param["result"] = p1; break;
        case 13:
            param["state"] = p1;
            param["is_use"] = p2;
            break;
        // The result is sent in any case and the record only when there is one, so a failed
        // request still reaches the host. Events 17, 18, 19 and 21 follow the same pattern.
        case 14:
            param["result"] = p1;
            if (data != nullptr) {
                const auto* r = static_cast<const tagSARVO_S_APP_VER_INFO*>(data);
                Json::Value& info = param["result_info"];
                info["sys_type"] = r->sys_type;
                info["app_version"] = FieldText(r->app_version, sizeof r->app_version);
                info["download_address"] = FieldText(r->download_address, sizeof r->download_address);
            }
            break;
        case 15:
            if (data != nullptr) {
                const auto* r = static_cast<const tagSARVO_S_TERMINAL_INFO*>(data);
                Json::Value& info = param["terminal_info"];
                info["sarvo_sln_version"] = FieldText(r->sarvo_sln_version, sizeof r->sarvo_sln_version);
                info["dev_name"] = FieldText(r->dev_name, sizeof r->dev_name);
                info["verify_mode"] = r->verify_mode;
                info["aux_send_status"] = r->aux_send_status;
            }
            break;
        case 16:
            if (data != nullptr) {
                const auto* r = static_cast<const tagSARVO_S_CTRL_SESSINFO*>(data);
                param["session_info"]["acCtrlSessionID"] = FieldText(r->acCtrlSessionID, sizeof r->acCtrlSessionID);
            }
            break;
        case 17:
            param["result"] = p1;
            param["id"] = p2;
            if (data != nullptr) {
                const auto* r = static_cast<const tagSARVO_S_CONNECTDEV_INFO*>(data);
                Json::Value& info = param["audio_info"];
                info["dev_addr"] = FieldText(r->dev_addr, sizeof r->dev_addr);
                info["ctrl_port"] = r->ctrl_port;
                info["data_port"] = r->data_port;
            }
            break;
        case 18:
            param["result"] = p1;
            if (data != nullptr) {
                const auto* r = static_cast<const tagSARVO_S_AUDIO_DEVICE*>(data);
                Json::Value& info = param["device_info"];
                info["device_type"] = r->device_type;
                info["uiIndex"] = r->uiIndex;
                info["strName"] = FieldText(r->strName, sizeof r->strName);
            }
            break;
        case 19:
            param["result"] = p1;
            if (data != nullptr) {
                const auto* r = static_cast<const tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT*>(data);
                Json::Value& info = param["search_info"];
                info["acTermIpAddress"] = FieldText(r->acTermIpAddress, sizeof r->acTermIpAddress);
                info["acTempKey"] = FieldText(r->acTempKey, sizeof r->acTempKey);
                info["uiResultCode"] = r->uiResultCode;
                info["uiRemainTimes"] = r->uiRemainTimes;
                info["uiRemainLockTime"] = r->uiRemainLockTime;
            }
            break;
        case 20:
            if (data != nullptr) {
                // The record is read as plain characters up to the first zero byte, or to the end
                // of the record if it holds none.
                param["cmd"] = FieldText(static_cast<const char*>(data), sizeof(tagSARVO_S_DEBUG_CMD));
            }
            break;
        case 21:
            param["result"] = p1;
            if (data != nullptr) {
                const auto* r = static_cast<const tagSARVO_S_CTRL_DETECT_INFO*>(data);
                param["detect_info"]["detect_ip"] = FieldText(r->detect_ip, sizeof r->detect_ip);
            }
            break;
        default: break;
    }
    if (hasParam) event["param"] = param;
    Push(event);
    // The event may carry the temporary key or the control session id.
    WipeAll(event);
}

class keltoSarvoClientService;
// The events' target, under its lock; the service clears it before it goes.
std::mutex g_backLock;
// Does not own the service. Init or SarvoJsonSetEventTarget sets it, and the service's destructor
// clears it; while it is null, events are dropped.
keltoSarvoClientService* g_SarvoClientCallBack = nullptr;

using Handler = uint32_t (keltoSarvoClientService::*)(Json::Value& command, Json::Value& param, Reader& r,
                                                       bool owned);

// One row of the command table: the handler to run, and the name of the exported function, which
// Run passes on with the result for the reply.
struct Command {
    const char* function;
    Handler handler;
};

// Turns commands into calls of the exported client functions. A command arrives either as text
// from the inbound ring (ProcessRecvMsg) or as a parsed object from the host (ProcessCallFuncMsg);
// both go through Run, which looks up the handler and sends the reply. Handlers share one pattern:
// read into a zeroed record, return 2 when the Reader is bad, otherwise return what the client
// returned.
class keltoSarvoClientService : public keltoSarvoClientNotify {
public:
    // Taking g_backLock makes deletion wait for an event that is being delivered, and later events
    // find no target. The service thread deletes the object while it holds g_serviceLock, so the
    // order is g_serviceLock first, then g_backLock; code that holds g_backLock must not ask for
    // g_serviceLock.
    ~keltoSarvoClientService() override {
        std::lock_guard<std::mutex> lock(g_backLock);
        if (g_SarvoClientCallBack == this) g_SarvoClientCallBack = nullptr;
    }

    msg_storage& storage() { return stMsgStorage; }

    // The text must end with a zero byte and is not changed here; overwriting and freeing it is
    // left to the caller. A text that does not parse to an object is dropped without a reply.
    void ProcessRecvMsg(char* text) override {
        if (text == nullptr) return;
        Json::Value command;
        if (!Parse(text, &command)) return;
        // true marks a command that was parsed here and is wiped here after the run;
        // ProcessCallFuncMsg passes false because its command belongs to the host.
        Run(command, true);
        WipeAll(command);
    }

    // Runs on the host's own thread. The reply is taken from the SyncCall object instead of being
    // left for the outbound ring, and nullptr means that "cmd" was not one of 1 to 35.
    char* ProcessCallFuncMsg(Json::Value& command) override {
        SyncCall call(*this);
        bSyncCall = true;
        if (!Run(command, false)) return nullptr;
        return call.TakeReply();
    }

    // May be called repeatedly: a further call just stores the same pointer again.
    void setCallBackObj() {
        std::lock_guard<std::mutex> lock(g_backLock);
        g_SarvoClientCallBack = this;
    }

private:
    static bool Parse(const char* text, Json::Value* out) {
        Json::CharReaderBuilder builder;
        // Has to come before the "stackLimit" line, because strictMode fills in all the settings,
        // that limit included, and would replace the smaller depth. Strict mode also refuses
        // comments, duplicate keys and anything after the closing brace.
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        builder["stackLimit"] = kJsonDepth;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        try {
            // Strict mode lets an array be the root too, so isObject is tested separately.
            return reader->parse(text, text + std::strlen(text), out, nullptr) && out->isObject();
        } catch (const std::exception&) {
            // Nested deeper than the reader goes: dropped like any text that does not parse.
            return false;
        }
    }

    // Runs the command's handler: false when the command is not one of 1 to 35 (no reply).
    bool Run(Json::Value& command, bool owned);

    // Logs the command number and the result but none of the parameters. There is no log until a
    // log command with "enable_json_log" has opened one. The result -1 stands for a command that
    // ended in an exception.
    void Trace(unsigned number, int result) {
        if (Pennor* log = GetLogHandle(); log != nullptr) {
            log->TraceOut("JSON", __func__, __FILE__, __LINE__, 2, "cmd 0x%x result %d", number, result);
        }
    }

    uint32_t LogStart(Json::Value&, Json::Value& p, Reader& r, bool) { return Logs(p, r, false); }
    uint32_t SetLogParams(Json::Value&, Json::Value& p, Reader& r, bool) { return Logs(p, r, true); }
    // Serves both log commands, which take the same members; params picks the exported function to
    // call.
    uint32_t Logs(Json::Value& p, Reader& r, bool params) {
        uint32_t level = 0, size = 0, count = 0, json = 0;
        char path[1024] = {};
        r.Num(&level, p, "logLevel");
        r.Num(&size, p, "lMaxSizeKB");
        r.Num(&count, p, "lFileCount");
        r.Text(path, sizeof path, p, "pcLogPath");
        r.Num(&json, p, "enable_json_log");
        if (r.bad()) return 2;
        uint32_t ret = params ? kelto_sarvo_client_set_log_params(level, size, count, path)
                              : kelto_sarvo_client_log_start(level, size, count, path);
        // Opened only while no JSON log exists, so a later command with another path does not move
        // it. It goes into the same folder as the client's log and does not affect the returned
        // result.
        if (json != 0 && GetLogHandle() == nullptr) {
            char name[] = "kelto_sarvoclient_json.log";
            SetLogPath(path, name);
        }
        return ret;
    }
    // The host cannot hand over a function through JSON, so a function that discards each line is
    // registered.
    uint32_t RegisterLogFun(Json::Value&, Json::Value&, Reader&, bool) {
        kelto_sarvo_client_register_logfun(DropLogLine);
        return 0;
    }
    uint32_t LogStop(Json::Value&, Json::Value&, Reader&, bool) {
        kelto_sarvo_client_log_stop();
        return 0;
    }
    uint32_t TestMode(Json::Value&, Json::Value&, Reader&, bool) {
        kelto_sarvo_client_test_mode();
        return 0;
    }
    uint32_t Init(Json::Value&, Json::Value& p, Reader& r, bool) {
        uint32_t type = 0;
        r.Num(&type, p, "module_type");
        if (r.bad()) return 2;
        uint32_t ret = kelto_sarvo_client_init(type);
        // A second registration is refused by the client; the callback registered first is this library's own.
        kelto_sarvo_client_register_process_notifiy(sarvoclientMsgNotify);
        // From here on the client's events go to this service; until a target is set,
        // sarvoclientMsgNotify drops them. The reply carries the result of the init call, not of
        // the registration.
        setCallBackObj();
        return ret;
    }
    uint32_t Uninit(Json::Value&, Json::Value&, Reader&, bool) {
        kelto_sarvo_client_uninit();
        return 0;
    }

    // One configuration item read from "param": its id and value bytes.
    struct CfgItem {
        // Both the set and the get command work from these items; the id selects the configuration
        // entry in the client.
        uint32_t id;
        // Zeroed and sized for the item, so its size can also serve as the buffer size when the
        // item is read back.
        std::vector<uint8_t> value;
        // Holds the rows that a table item's value points to. It is empty for items of other
        // kinds.
        std::vector<tagSARVO_S_AUXFRAME_ADJ_ROW> rows;
    };
    // The configuration keys present, in their order; tables keep their rows. Keys of the wrong kind are skipped.
    std::vector<CfgItem> CfgItems(Json::Value& p, Reader& r) {
        // The vector order is the order in which SetCfg and GetCfg call the client. It follows the
        // calls further down, not the order of the keys in the JSON text.
        std::vector<CfgItem> items;
        auto text = [&](const char* key, uint32_t id, size_t size) {
            const Json::Value& v = At(p, key);
            // A value that is not a text skips just this key, but a text that is too long marks
            // the whole command bad.
            if (!v.isString()) return;
            CfgItem item{id, std::vector<uint8_t>(size), {}};
            r.Text(reinterpret_cast<char*>(item.value.data()), size, p, key);
            items.push_back(std::move(item));
        };
        auto number = [&](const char* key, uint32_t id) {
            const Json::Value& v = At(p, key);
            // A negative, fractional or larger than 32-bit number is treated like a key of the
            // wrong kind and skipped; it does not make the command bad.
            if (!v.isUInt() || v.isBool()) return;
            CfgItem item{id, std::vector<uint8_t>(4), {}};
            uint32_t value = v.asUInt();
            std::memcpy(item.value.data(), &value, 4);
            items.push_back(std::move(item));
        };
        auto record = [&](const char* key, uint32_t id, size_t size) -> CfgItem* {
            if (!At(p, key).isObject()) return nullptr;
            items.push_back(CfgItem{id, std::vector<uint8_t>(size), {}});
            // This pointer is good only until the next push_back, which may move the items. Each
            // caller fills its record before another item is added.
            return &items.back();
        };
        auto table = [&](const char* key, uint32_t id) {
            CfgItem* item = record(key, id, sizeof(tagSARVO_S_AUXFRAME_ADJ_TABLE));
            if (item == nullptr) return;
            const Json::Value& t = At(p, key);
            uint32_t count = 0;
            // A row count above the limit marks the command bad and reads as 0, which the test
            // below refuses too.
            r.Num(&count, t, "uiTableRowNum", SARVO_FRAME_TABLE_MAX_ROWS);
            const Json::Value& rows = r.Arr(t, "pstTableParamsSet");
            // Fewer rows than announced is an error, extra rows are ignored: with "uiTableRowNum"
            // 3, two rows make the command bad, and of five rows the first three are used.
            if (count == 0 || rows.size() < count) {
                r.MarkBad();
                return;
            }
            item->rows.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                const Json::Value& row = rows[i];
                if (!row.isObject()) WrongKind("pstTableParamsSet", "an array of objects");
                r.Num(&item->rows[i].uiPicMBs, row, "uiPicMBs");
                r.Num(&item->rows[i].uiBandWidth, row, "uiBandWidth");
                r.Num(&item->rows[i].uiFrameRate, row, "uiFrameRate");
            }
        };
        text("client_name", SARVO_D_CFG_CLIENT_NAME, SARVO_CLIENT_NAME_LEN);
        text("client_sarvo_solution_ver", SARVO_D_CFG_CLIENT_SARVO_SOLUTION_VER, SARVO_CLIENT_VERSION_LEN);
        number("device_type", SARVO_D_CFG_DEVICE_TYPE);
        number("consend_type", SARVO_D_CFG_CONSEND_TYPE);
        number("media_data_ratio_mode", SARVO_D_CFG_MEDIA_DATA_RATIO_MODE);
        // The value buffer starts zeroed, so a member missing from the object reaches the client
        // as 0 or "".
        if (CfgItem* item = record("media_audio_device", SARVO_D_CFG_MEDIA_AUDIO_DEVICE, sizeof(tagSARVO_S_AUDIO_DEVICE))) {
            auto* d = reinterpret_cast<tagSARVO_S_AUDIO_DEVICE*>(item->value.data());
            const Json::Value& v = At(p, "media_audio_device");
            r.Num(&d->device_type, v, "device_type");
            r.Num(&d->uiIndex, v, "uiIndex");
            r.Text(d->strName, sizeof d->strName, v, "strName");
        }
        if (CfgItem* item = record("srv", SARVO_D_CFG_SRV_PARAM, sizeof(SarvoSrvParam))) {
            auto* s = reinterpret_cast<SarvoSrvParam*>(item->value.data());
            r.Text(s->acService, sizeof s->acService, At(p, "srv"), "service");
            r.Text(s->acProtocol, sizeof s->acProtocol, At(p, "srv"), "protocol");
        }
        if (CfgItem* item = record("http", SARVO_D_CFG_HTTP_TIME_OUT_PARAM, sizeof(SarvoHttpTimeOut))) {
            auto* t = reinterpret_cast<SarvoHttpTimeOut*>(item->value.data());
            r.Num(&t->uiConnectTimeOut, At(p, "http"), "tcp_time_out");
            r.Num(&t->uiTimeOut, At(p, "http"), "req_time_out");
        }
        if (CfgItem* item = record("data_hdaccelerate", SARVO_D_CFG_DATA_HDACCELERATE, 8)) {
            // The two switches travel as a pair of 32-bit words, encoder first, which fills the
            // item's 8 bytes.
            uint32_t pair[2] = {};
            r.Num(&pair[0], At(p, "data_hdaccelerate"), "ulHdEncoder");
            r.Num(&pair[1], At(p, "data_hdaccelerate"), "ulHdDecoder");
            std::memcpy(item->value.data(), pair, 8);
        }
        number("media_netate_mode", SARVO_D_CFG_MEDIA_NETATE_MODE);
        table("media_auxframe_table", SARVO_D_CFG_MEDIA_AUXFRAME_TABLE);
        number("media_data_enc_quality", SARVO_D_CFG_MEDIA_DATA_ENC_QUALITY);
        table("media_skip_frame_table", SARVO_D_CFG_MEDIA_SKIP_FRAME_TABLE);
        number("connection_timeout", SARVO_D_CFG_CONNECTION_TIMEOUT);
        number("webcontinue_timer", SARVO_D_CFG_WEBCONTINUE_TIMER);
        // Table pointers are written last, once no more items are added. Each value then holds a
        // pointer into its own item's rows; moving the vector keeps those addresses, but a copied
        // item would still point at the original's rows.
        for (CfgItem& item : items) {
            if (item.rows.empty()) continue;
            tagSARVO_S_AUXFRAME_ADJ_TABLE t{static_cast<uint32_t>(item.rows.size()), item.rows.data()};
            std::memcpy(item.value.data(), &t, sizeof t);
        }
        return items;
    }
    // Rows live in a separate allocation, so they are wiped apart from the value, by their size in
    // bytes.
    static void WipeItems(std::vector<CfgItem>& items) {
        for (CfgItem& item : items) {
            Wipe(item.value.data(), item.value.size());
            if (!item.rows.empty()) Wipe(item.rows.data(), item.rows.size() * sizeof(item.rows[0]));
        }
    }
    uint32_t SetCfg(Json::Value&, Json::Value& p, Reader& r, bool) {
        std::vector<CfgItem> items = CfgItems(p, r);
        uint32_t ret = 0;
        // One member that does not fit keeps the whole command from being applied; no item is set,
        // even those that were read correctly.
        if (r.bad()) {
            ret = 2;
        } else {
            // Every item is handed on, whatever the ones before it returned, and the reply carries
            // the result of the last one. With no known key present the result is 0.
            for (CfgItem& item : items) ret = kelto_sarvo_client_set_cfg(item.id, item.value.data());
        }
        WipeItems(items);
        return ret;
    }
    uint32_t GetCfg(Json::Value&, Json::Value& p, Reader& r, bool) {
        // For a read, a key's value mostly just selects the item: {"device_type": 0} asks for a
        // 4-byte value. It must still be of the right kind, or the key is skipped.
        std::vector<CfgItem> items = CfgItems(p, r);
        uint32_t ret = 0;
        if (r.bad()) {
            ret = 2;
        } else {
            for (CfgItem& item : items) {
                // As large as the item's value, with 4 bytes as the floor so that the first word
                // can be placed there.
                std::vector<uint8_t> out(item.value.size() < 4 ? 4 : item.value.size());
                // The audio device's slot travels in the buffer's first word.
                std::memcpy(out.data(), item.value.data(), item.value.size() < 4 ? item.value.size() : 4);
                ret = kelto_sarvo_client_get_cfg(item.id, out.data(), static_cast<uint32_t>(out.size()));
                Wipe(out.data(), out.size());
            }
        }
        WipeItems(items);
        return ret;
    }
    uint32_t StartSearchDev(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_SEARCHDEV_INFO info{};
        // Without "searchdevinfo" each member reads as 0 or empty, and the client decides whether
        // such a search is acceptable.
        const Json::Value& s = r.Obj(p, "searchdevinfo");
        const Json::Value& multicast = r.Obj(s, "multicast_ip");
        // The same object is passed twice because the type and the address text stand side by side
        // in it.
        r.Address(&info.multicast_ip, multicast, multicast);
        const Json::Value& broadcast = r.Obj(s, "broadcast_ip");
        r.Address(&info.broadcast_ip, broadcast, broadcast);
        const Json::Value& locals = r.Arr(s, "local_addrs");
        // Checked before the loop, which writes into an array of fixed size.
        if (locals.size() > SARVO_SEARCH_LOCAL_ADDR_NUM) return 2;
        for (Json::ArrayIndex i = 0; i < locals.size(); ++i) {
            const Json::Value& local = locals[i];
            if (!local.isObject()) WrongKind("local_addrs", "an array of objects");
            const Json::Value& address = r.Obj(local, "address");
            // The type may stand beside the address or inside it.
            r.Address(&info.local_addrs[i].local_addr, At(local, "type").isNull() ? address : local, address);
            r.Num(&info.local_addrs[i].local_get, local, "local_get");
        }
        r.Num(&info.group_port, s, "group_port");
        r.Num(&info.max_dev_num, s, "max_dev_num");
        r.Num(&info.over_time, s, "over_time");
        r.Num(&info.seach_id, s, "seach_id");
        if (r.bad()) return 2;
        return kelto_sarvo_start_search_dev(&info);
    }
    uint32_t StopSearchDev(Json::Value&, Json::Value&, Reader&, bool) { return kelto_sarvo_stop_search_dev(); }
    // Shared by connect, disconnect and the secondary address of the main-process connect, which
    // all use the same three keys.
    void DevAddr(tagSARVO_S_CONNECTDEV_INFO* info, const Json::Value& v, Reader& r) {
        r.Text(info->dev_addr, sizeof info->dev_addr, v, "dev_addr");
        r.Num(&info->ctrl_port, v, "ctrl_port");
        r.Num(&info->data_port, v, "data_port");
    }
    uint32_t ConnectDev(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_CONNECTDEV_INFO info{};
        // The key appears on two levels: the object "dev_addr" has a text member that is also
        // called "dev_addr".
        DevAddr(&info, r.Obj(p, "dev_addr"), r);
        return r.bad() ? 2 : kelto_sarvo_connect_dev(&info);
    }
    uint32_t DisconnectDev(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_CONNECTDEV_INFO info{};
        DevAddr(&info, r.Obj(p, "dev_addr"), r);
        return r.bad() ? 2 : kelto_sarvo_disconnect_dev(&info);
    }
    uint32_t ConnectMainProcess(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_CONNECT_INFO info{};
        const Json::Value& c = r.Obj(p, "connect_info");
        r.Text(info.primary_dev_addr, sizeof info.primary_dev_addr, c, "primary_dev_addr");
        r.Num(&info.primary_ctrl_port, c, "primary_ctrl_port");
        DevAddr(&info.secondary_addr, r.Obj(c, "secondary_addr"), r);
        return r.bad() ? 2 : kelto_sarvo_connect_main_process(&info);
    }
    uint32_t Auth(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_AUTH_INFO info{};
        // Taken through Mutable so that the password can be overwritten inside the command at the
        // end.
        Json::Value& a = Mutable(p, "auth_info");
        // Called for its check alone: an "auth_info" that is not an object raises here, before any
        // member is read.
        r.Obj(p, "auth_info");
        r.Text(info.user_name, sizeof info.user_name, a, "user_name");
        r.Text(info.user_pwd, sizeof info.user_pwd, a, "user_pwd");
        uint32_t ret = r.bad() ? 2 : kelto_sarvo_auth(&info);
        // The local copy is wiped whether the client was called or the command was bad.
        Wipe(&info, sizeof info);
        // Done before Run hands the command to the reply functions, so the password is gone from
        // it by then. A command from the host's direct call is not wiped after Run, which is
        // another reason to do it here.
        WipeText(a, "user_pwd");
        return ret;
    }
    uint32_t NotifyDevSend(Json::Value&, Json::Value&, Reader&, bool) { return kelto_sarvo_notify_dev_send(); }
    uint32_t NotifyDevStopSend(Json::Value&, Json::Value&, Reader&, bool) { return kelto_sarvo_notify_dev_stop_send(); }
    uint32_t GetUpgradeInfo(Json::Value&, Json::Value& p, Reader& r, bool) {
        uint32_t type = 0;
        r.Num(&type, p, "eDevType");
        return r.bad() ? 2 : kelto_sarvo_get_upgrade_info(type);
    }
    uint32_t SetLocalMediaCaps(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_LOCAL_VIDEO_CAP caps{};
        const Json::Value& c = r.Obj(p, "pstCaps");
        const Json::Value& enc = r.Obj(c, "aux_enc_caps");
        // The capability fields stand in "aux_enc_caps" when it is there, else in "pstCaps" itself.
        const Json::Value& s = enc.isObject() ? enc : c;
        r.Num(&caps.band_width, s, "band_width");
        const Json::Value& h261 = r.Obj(s, "H261_cap");
        r.Num(&caps.H261_cap.is_exist, h261, "is_exist");
        r.Num(&caps.H261_cap.frame_rate, h261, "frame_rate");
        // The order of the keys fixes the bits: "H261_Qcif" is bit 0, "H261_Cif" bit 1 and
        // "reserve" bit 2. Reordering the list changes the capability that is announced.
        caps.H261_cap.flags = Flags(h261, {"H261_Qcif", "H261_Cif", "reserve"}, r);
        const Json::Value& h263 = r.Obj(s, "H263_cap");
        r.Num(&caps.H263_cap.is_exist, h263, "is_exist");
        r.Num(&caps.H263_cap.frame_rate, h263, "frame_rate");
        caps.H263_cap.flags = Flags(h263, {"H263_SQcif", "H263_Qcif", "H263_Cif", "H263_4cif", "H263_16cif", "reserve",
                                           "nonstd_multi_pic"},
                                    r);
        r.Num(&caps.H263_cap.is_custom_pic_format, h263, "is_custom_pic_format");
        // The largest count equals the size of the format array, matching the test on the array's
        // length below.
        r.Num(&caps.H263_cap.custom_pic_format, h263, "custom_pic_format", 32);
        const Json::Value& formats = r.Arr(h263, "custom_pic_format_arr");
        // Tested before the loop so that no index goes past the 32 entries of the record.
        if (formats.size() > 32) return 2;
        for (Json::ArrayIndex i = 0; i < formats.size(); ++i) {
            const Json::Value& f = formats[i];
            if (!f.isObject()) WrongKind("custom_pic_format_arr", "an array of objects");
            tagSARVO_S_H263_CUSTOM_FORMAT& out = caps.H263_cap.custom_pic_format_arr[i];
            r.Num(&out.frame_rate, f, "frame_rate");
            r.Num(&out.max_custom_pic_width, f, "max_custom_pic_width");
            r.Num(&out.max_custom_pic_height, f, "max_custom_pic_height");
            r.Num(&out.min_custom_pic_width, f, "min_custom_pic_width");
            r.Num(&out.min_custom_pic_height, f, "min_custom_pic_height");
        }
        r.Num(&caps.bH264_SVC, s, "bH264_SVC");
        r.Num(&caps.ucH264Num, s, "ucH264Num", 4);
        const Json::Value& h264 = r.Arr(s, "H264_cap");
        // The record holds four H.264 entries; a longer array refuses the command as a whole
        // instead of being cut.
        if (h264.size() > 4) return 2;
        for (Json::ArrayIndex i = 0; i < h264.size(); ++i) {
            const Json::Value& h = h264[i];
            if (!h.isObject()) WrongKind("H264_cap", "an array of objects");
            tagSARVO_S_H264_CAP& out = caps.H264_cap[i];
            r.Num(&out.is_exist, h, "is_exist");
            r.Num(&out.H264_profile, h, "H264_profile");
            r.Num(&out.H264_level, h, "H264_level");
            r.Num(&out.H264_payload, h, "H264_payload");
            r.Num(&out.H264_frame_rate, h, "H264_frame_rate");
            r.Num(&out.width, h, "width");
            r.Num(&out.height, h, "height");
            r.Num(&out.is_max_MBPS_exist, h, "is_max_MBPS_exist");
            r.Num(&out.H264_custom_max_MBPS, h, "H264_custom_max_MBPS");
            r.Num(&out.is_max_FS_exist, h, "is_max_FS_exist");
            r.Num(&out.H264_custom_max_FS, h, "H264_custom_max_FS");
        }
        r.Num(&caps.reverse_ctrl, s, "reverse_ctrl");
        const Json::Value& d = r.Obj(s, "data_cap");
        r.Num(&caps.data_cap.width, d, "width");
        r.Num(&caps.data_cap.height, d, "height");
        r.Num(&caps.data_cap.frame_rate, d, "frame_rate");
        r.Text(caps.data_cap.version, sizeof caps.data_cap.version, d, "version");
        r.Text(caps.data_cap.reserve, sizeof caps.data_cap.reserve, d, "reserve");
        if (r.bad()) return 2;
        // The record needs capture and screen functions, which JSON cannot supply, so the ones
        // that deliver nothing are filled in.
        caps.pCaptureCallBack = NoCapture;
        caps.pScreenInfoCallBack = NoScreenInfo;
        return kelto_sarvo_set_local_media_caps(&caps);
    }
    // Packs one 0-or-1 member per key into a byte, first key in the lowest bit. With three keys
    // set to 1, 1 and 0 the result is 1 | 2 = 3. At most eight keys fit; a value above 1 marks the
    // command bad and leaves its bit clear.
    static uint8_t Flags(const Json::Value& v, std::initializer_list<const char*> keys, Reader& r) {
        uint8_t flags = 0;
        uint8_t bit = 1;
        for (const char* key : keys) {
            uint8_t on = 0;
            r.Num(&on, v, key, 1);
            if (on != 0) flags |= bit;
            // Shifted for each key, set or not, so an absent member keeps its place in the byte.
            bit = static_cast<uint8_t>(bit << 1);
        }
        return flags;
    }
    uint32_t SetMediaVideoControl(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_VIDEO_CONTROL c{};
        r.Num(&c.ulOperation, p, "ulOperation");
        r.Num(&c.ulModule, p, "ulModule");
        r.Num(&c.bIsSync, p, "bIsSync");
        return r.bad() ? 2 : kelto_sarvo_set_media_videocontrol(&c);
    }
    uint32_t ForceRefreshVideoCap(Json::Value&, Json::Value&, Reader&, bool) {
        return kelto_sarvo_force_refresh_video_cap();
    }
    uint32_t NoPasswordConnect(Json::Value&, Json::Value&, Reader&, bool) { return kelto_sarvo_no_password_connect(); }
    uint32_t ReqAuxToken(Json::Value&, Json::Value&, Reader&, bool) { return kelto_sarvo_req_aux_token(); }
    // Opening and closing take the same members, the credentials included; open picks the exported
    // function.
    uint32_t WebCtrl(Json::Value& p, Reader& r, bool open) {
        tagSARVO_S_WEB_CTRL_CHN chn{};
        Json::Value& w = Mutable(p, "webCtrl");
        r.Obj(p, "webCtrl");
        r.Text(chn.user_name, sizeof chn.user_name, w, "user_name");
        r.Text(chn.user_pwd, sizeof chn.user_pwd, w, "user_pwd");
        r.Num(&chn.ctrl_port, w, "ctrl_port");
        r.Text(chn.ctrl_addr, sizeof chn.ctrl_addr, w, "ctrl_addr");
        // Stays 2 unless the members could be read, and both outcomes pass through the wiping
        // below.
        uint32_t ret = 2;
        if (!r.bad()) ret = open ? kelto_sarvo_web_ctrl_create_channel(&chn) : kelto_sarvo_web_ctrl_close_channel(&chn);
        Wipe(&chn, sizeof chn);
        WipeText(w, "user_pwd");
        return ret;
    }
    uint32_t WebCtrlCreateChannel(Json::Value&, Json::Value& p, Reader& r, bool) { return WebCtrl(p, r, true); }
    uint32_t WebCtrlCloseChannel(Json::Value&, Json::Value& p, Reader& r, bool) { return WebCtrl(p, r, false); }
    // Works in two steps: each operation found in "param" is first collected as a number with its
    // bytes, then all are sent. A bad member in any of them therefore keeps every operation from
    // being sent.
    uint32_t WebCtrlApi(Json::Value&, Json::Value& p, Reader& r, bool) {
        struct Post {
            uint32_t opr;
            std::vector<uint8_t> data;
        };
        std::vector<Post> posts;
        // Builds the data as one 32-bit word per key, in host byte order and in the order of the
        // list; an absent key gives 0. The four keys of "cam_control" make 16 bytes.
        auto words = [&](uint32_t opr, const Json::Value& v, std::initializer_list<const char*> keys) {
            Post post{opr, {}};
            for (const char* key : keys) {
                uint32_t word = 0;
                r.Num(&word, v, key);
                const auto* b = reinterpret_cast<const uint8_t*>(&word);
                post.data.insert(post.data.end(), b, b + 4);
            }
            posts.push_back(std::move(post));
        };
        // The data has a fixed size and is padded with zeros. A size of 193 leaves room for 192
        // bytes of text, and 66 for 65.
        auto text = [&](uint32_t opr, const Json::Value& v, const char* key, size_t size) {
            Post post{opr, std::vector<uint8_t>(size)};
            r.Text(reinterpret_cast<char*>(post.data.data()), size, v, key);
            posts.push_back(std::move(post));
        };
        // A member set to null counts as absent.
        auto present = [&](const char* key) { return !At(p, key).isNull(); };
        // Operations are sent in the order of these lines, not in the order of the JSON text.
        if (present("mic")) words(0, r.Obj(p, "mic"), {"mic_switch"});
        if (present("speaker")) words(1, r.Obj(p, "speaker"), {"speaker_switch", "speaker_value"});
        if (present("remote_key")) words(2, r.Obj(p, "remote_key"), {"key_state", "key_value"});
        if (present("edit_string")) text(3, p, "edit_string", 193);
        // The presence of the key is enough here; its value is not read and the operation carries
        // no data. "speaker_volume" and "end_conf" work the same way.
        if (present("enter_cam_control")) posts.push_back({4, {}});
        if (present("call_number")) text(5, r.Obj(p, "call_number"), "call_number", 193);
        if (present("hangup_call")) words(6, r.Obj(p, "hangup_call"), {"site_handler"});
        if (present("speaker_volume")) posts.push_back({7, {}});
        if (present("cam_control")) words(8, r.Obj(p, "cam_control"), {"camState", "camAction", "camPos", "camSrc"});
        if (present("second_dail")) text(9, r.Obj(p, "second_dail"), "dail_number", 66);
        // This number stands directly in "param", so p itself is passed, not a nested object.
        if (present("cancel_call")) words(10, p, {"cancel_call"});
        if (present("end_conf")) posts.push_back({11, {}});
        uint32_t ret = 2;
        if (!r.bad()) {
            for (const Post& post : posts) {
                // An operation without data is sent with a null pointer and length 0. Its own
                // result is not kept.
                kelto_sarvo_web_ctrl_api(post.opr, post.data.empty() ? nullptr : post.data.data(),
                                         static_cast<uint32_t>(post.data.size()));
            }
            // This closing call, made even when no operation was found, supplies the result for
            // the reply.
            ret = kelto_sarvo_web_ctrl_api(SARVO_E_WEB_CTRL_BUTT, nullptr, 0);
        }
        for (Post& post : posts) Wipe(post.data.data(), post.data.size());
        // The second-dial digits are a conference password.
        WipeText(Mutable(p, "second_dail"), "dail_number");
        return ret;
    }
    uint32_t RegisterCallbackEventProc(Json::Value&, Json::Value&, Reader&, bool) {
        tagSARVO_S_CALLBACK_EVENT_PROC proc{NoCapture, NoScreenInfo, NoUserCaps, NoEncPolicy};
        return kelto_sarvo_register_callback_event_proc(&proc);
    }
    uint32_t SetCipher(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_CIPHER_LIST list{};
        Json::Value& c = Mutable(p, "cipherList");
        r.Obj(p, "cipherList");
        r.Num(&list.isAdd, c, "isAdd");
        r.Num(&list.uiSize, c, "uiSize");
        const Json::Value& entries = r.Arr(c, "aCipherList");
        uint32_t ret = 2;
        // A size of 0, one above the record's capacity, or one larger than the array all give
        // result 2. Entries beyond "uiSize" are ignored: with 2 and an array of three, the first
        // two are used.
        if (list.uiSize >= 1 && list.uiSize <= SARVO_CIPHER_LIST_MAX && entries.size() >= list.uiSize) {
            for (uint32_t i = 0; i < list.uiSize; ++i) {
                list.aCipherList[i] = static_cast<uint32_t>(r.Unsigned(entries[i], "aCipherList", 0xFFFFFFFFu));
            }
            // Also catches an "isAdd" that did not fit, which the test on the size does not see.
            if (!r.bad()) ret = kelto_sarvo_client_set_cipher(&list);
        }
        Wipe(&list, sizeof list);
        // Empties the list inside the command; the member tests come first so that the key is not
        // created when it was absent.
        if (c.isObject() && c.isMember("aCipherList") && c["aCipherList"].isArray()) c["aCipherList"] = Json::arrayValue;
        return ret;
    }
    uint32_t SearchProjectionCode(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSEARCH_PROJECTION_CODE_PARAM param{};
        // Inner "param": the command's own "param" object contains a second object of that name.
        Json::Value& s = Mutable(p, "param");
        r.Obj(p, "param");
        r.Text(param.acProjectionCode, sizeof param.acProjectionCode, s, "acProjectionCode");
        r.Text(param.acUniCode, sizeof param.acUniCode, s, "acUniCode");
        r.Text(param.acLocalIp, sizeof param.acLocalIp, s, "acLocalIp");
        r.Text(param.acServerIp, sizeof param.acServerIp, s, "acServerIp");
        r.Num(&param.uiServerPort, s, "uiServerPort");
        uint32_t ret = r.bad() ? 2 : kelto_sarvo_search_projection_code(&param);
        Wipe(&param, sizeof param);
        // The projection code is taken out of the command in the same way as a password, before
        // the reply is made.
        WipeText(s, "acProjectionCode");
        return ret;
    }
    // "data" of "length" bytes copied into a zeroed buffer of at least minSize bytes: empty when it does not fit.
    std::vector<uint8_t> DataCopy(Json::Value& p, Reader& r, size_t minSize, uint32_t* length) {
        *length = 0;
        // The cap of 1 MiB also bounds the allocation below and keeps *length + 1 from
        // overflowing.
        r.Num(length, p, "length", kMaxDataLength);
        const Json::Value& data = At(p, "data");
        if (!data.isNull() && !data.isString()) WrongKind("data", "a text");
        // Both pointers stay null when "data" is absent, which gives a length of 0 and a buffer of
        // zeros.
        const char* begin = nullptr;
        const char* end = nullptr;
        if (data.isString()) data.getString(&begin, &end);
        size_t len = static_cast<size_t>(end - begin);
        // The empty vector signals failure. Zero bytes inside the text are allowed here, unlike in
        // Reader::Text, because the length is known separately.
        if (r.bad() || len > *length) return {};
        // At least one byte larger than "length", so a success is not empty even for length 0 and
        // callers can test empty(). With length 10 and four bytes of data the buffer has 11 bytes,
        // the last seven of them zero.
        std::vector<uint8_t> buf(std::max<size_t>(*length + 1, minSize));
        if (len != 0) std::memcpy(buf.data(), begin, len);
        return buf;
    }
    uint32_t UsbSendToKelto(Json::Value&, Json::Value& p, Reader& r, bool) {
        uint32_t length = 0;
        // The size of the record is the minimum, so that the buffer covers a whole
        // tagSARVO_USB_MSG even when "length" is smaller. The client still receives the length as
        // the host gave it.
        std::vector<uint8_t> buf = DataCopy(p, r, sizeof(tagSARVO_USB_MSG), &length);
        if (buf.empty()) return 2;
        return kelto_sarvo_usb_send_to_kelto(reinterpret_cast<const tagSARVO_USB_MSG*>(buf.data()), length);
    }
    uint32_t AudioSendKelto(Json::Value&, Json::Value& p, Reader& r, bool) {
        uint32_t length = 0;
        std::vector<uint8_t> buf = DataCopy(p, r, 1, &length);
        if (buf.empty()) return 2;
        return kelto_sarvo_audio_send_kelto(buf.data(), length);
    }
    uint32_t RegisterUsbCallback(Json::Value&, Json::Value&, Reader&, bool) {
        // Functions that accept nothing stand in for both write directions, since the host cannot
        // pass its own through JSON.
        tagSARVO_S_USB_WRITE_CALLBACK cb{NoUsbWrite, NoUsbWrite};
        kelto_sarvo_client_register_usb_callback(&cb);
        return 0;
    }
    uint32_t RegisterHidRecvFunc(Json::Value&, Json::Value&, Reader&, bool) {
        return kelto_register_hid_recv_func(NoHidRecv);
    }
    uint32_t SharingPPT(Json::Value&, Json::Value& p, Reader& r, bool) {
        uint32_t sharing = 0;
        r.Num(&sharing, p, "is_sharing");
        return r.bad() ? 2 : kelto_sarvo_sharing_ppt(sharing);
    }
    uint32_t YELTDetect(Json::Value&, Json::Value& p, Reader& r, bool) {
        tagSARVO_S_YELT_DETECT_PARAM param{};
        r.Num(&param.bIsIpv6, p, "is_ipv6");
        r.Num(&param.uiServerPort, p, "port");
        r.Text(param.acYeltUrl, sizeof param.acYeltUrl, p, "url");
        r.Text(param.acServerDomain, sizeof param.acServerDomain, p, "domain");
        return r.bad() ? 2 : kelto_sarvo_yelt_detect(&param);
    }

    static const Command kCommands[kCmdCount + 1];
};

// The position in this table is the command number: "cmd" 1 starts the log and 6 initializes the
// client. Inserting a row in the middle renumbers every later command for the hosts; a new one
// goes at the end, with kCmdCount raised.
const Command keltoSarvoClientService::kCommands[kCmdCount + 1] = {
    {nullptr, nullptr},
    {"kelto_sarvo_client_log_start", &keltoSarvoClientService::LogStart},
    {"kelto_sarvo_client_register_logfun", &keltoSarvoClientService::RegisterLogFun},
    {"kelto_sarvo_client_log_stop", &keltoSarvoClientService::LogStop},
    {"kelto_sarvo_client_set_log_params", &keltoSarvoClientService::SetLogParams},
    {"kelto_sarvo_client_test_mode", &keltoSarvoClientService::TestMode},
    {"kelto_sarvo_client_init", &keltoSarvoClientService::Init},
    {"kelto_sarvo_client_uninit", &keltoSarvoClientService::Uninit},
    {"kelto_sarvo_client_set_cfg", &keltoSarvoClientService::SetCfg},
    {"kelto_sarvo_client_get_cfg", &keltoSarvoClientService::GetCfg},
    {"kelto_sarvo_start_search_dev", &keltoSarvoClientService::StartSearchDev},
    {"kelto_sarvo_stop_search_dev", &keltoSarvoClientService::StopSearchDev},
    {"kelto_sarvo_connect_dev", &keltoSarvoClientService::ConnectDev},
    {"kelto_sarvo_connect_main_process", &keltoSarvoClientService::ConnectMainProcess},
    {"kelto_sarvo_disconnect_dev", &keltoSarvoClientService::DisconnectDev},
    {"kelto_sarvo_auth", &keltoSarvoClientService::Auth},
    {"kelto_sarvo_notify_dev_send", &keltoSarvoClientService::NotifyDevSend},
    {"kelto_sarvo_notify_dev_stop_send", &keltoSarvoClientService::NotifyDevStopSend},
    {"kelto_sarvo_get_upgrade_info", &keltoSarvoClientService::GetUpgradeInfo},
    {"kelto_sarvo_set_local_media_caps", &keltoSarvoClientService::SetLocalMediaCaps},
    {"kelto_sarvo_set_media_videocontrol", &keltoSarvoClientService::SetMediaVideoControl},
    {"kelto_sarvo_force_refresh_video_cap", &keltoSarvoClientService::ForceRefreshVideoCap},
    {"kelto_sarvo_no_password_connect", &keltoSarvoClientService::NoPasswordConnect},
    {"kelto_sarvo_req_aux_token", &keltoSarvoClientService::ReqAuxToken},
    {"kelto_sarvo_web_ctrl_create_channel", &keltoSarvoClientService::WebCtrlCreateChannel},
    {"kelto_sarvo_web_ctrl_close_channel", &keltoSarvoClientService::WebCtrlCloseChannel},
    {"kelto_sarvo_web_ctrl_api", &keltoSarvoClientService::WebCtrlApi},
    {"kelto_sarvo_register_callback_event_proc", &keltoSarvoClientService::RegisterCallbackEventProc},
    {"kelto_sarvo_client_set_cipher", &keltoSarvoClientService::SetCipher},
    {"kelto_sarvo_search_projection_code", &keltoSarvoClientService::SearchProjectionCode},
    {"kelto_sarvo_usb_send_to_kelto", &keltoSarvoClientService::UsbSendToKelto},
    {"kelto_sarvo_client_register_usb_callback", &keltoSarvoClientService::RegisterUsbCallback},
    {"kelto_register_hid_recv_func", &keltoSarvoClientService::RegisterHidRecvFunc},
    {"kelto_sarvo_audio_send_kelto", &keltoSarvoClientService::AudioSendKelto},
    {"kelto_sarvo_sharing_ppt", &keltoSarvoClientService::SharingPPT},
    {"kelto_sarvo_yelt_detect", &keltoSarvoClientService::YELTDetect},
};

// Returns whether the command was recognized, not whether it succeeded. A recognized command is
// answered either with its result or with the exception reply, and both return true.
bool keltoSarvoClientService::Run(Json::Value& command, bool owned) {
    if (!command.isObject()) return false;
    const Json::Value& cmd = At(command, "cmd");
    // A missing, negative or textual "cmd" ends here without a reply.
    if (!cmd.isUInt()) return false;
    unsigned number = cmd.asUInt() & kCmdMask;
    // Keeps the index inside kCommands and away from its blank slot 0.
    if (number < 1 || number > kCmdCount) return false;
    const Command& entry = kCommands[number];
    try {
        // An absent "param" is allowed and reads as null, so commands without arguments can leave
        // it out.
        Json::Value& param = Mutable(command, "param");
        if (!param.isNull() && !param.isObject()) WrongKind("param", "an object");
        Reader reader;
        uint32_t result = (this->*entry.handler)(command, param, reader, owned);
        Trace(number, static_cast<int>(result));
        // Sent after the handler has returned, so what the handler wiped from the command is
        // already gone from it.
        _makeRetMsgAndSend(static_cast<int>(result), command, entry.function);
    } catch (const std::exception& error) {
        Trace(number, -1);
        // Reached for members of the wrong kind and for anything else derived from std::exception,
        // such as a failed allocation. Nothing of that sort leaves the exported functions through
        // here.
        _processInputJsonException(error, command);
    }
    return true;
}

// ---- Lifetime ----

// Start and stop run one at a time; the service is used under the shared lock and deleted under the exclusive one.
std::mutex g_lifeLock;
// Held shared for as long as a command runs, so commands from the service thread and from a host's
// direct call may overlap. Held exclusively to create or delete the service.
std::shared_mutex g_serviceLock;
keltoSarvoClientService* g_pSarvoClientService = nullptr;
ZORP_THREAD_ID g_stServiceThread{};
// Guarded by g_lifeLock. It tells whether there is a thread to join, which is not the same as
// whether the service object exists.
bool g_threadRunning = false;
// Atomic because the service thread reads it without taking g_lifeLock.
std::atomic<int> force_exit{0};

// Handles at most one queued text per round and owns the end of the service: after the loop it
// deletes the object. Texts still queued when force_exit is set are not run.
void* ServiceMainProcess(void*) {
    ZORP_PthreadSetName("SarvoCSrvMain");
    while (force_exit.load() == 0) {
        {
            // Released at the end of the block, before the sleep, so that a thread waiting for
            // exclusive use gets its turn between rounds.
            std::shared_lock<std::shared_mutex> guard(g_serviceLock);
            char* text = nullptr;
            if (g_pSarvoClientService != nullptr && g_pSarvoClientService->storage().RecvMsgExport(&text)) {
                g_pSarvoClientService->ProcessRecvMsg(text);
                // Measured after the run, which works because parsing leaves the text unchanged.
                size_t length = std::strlen(text);
                Wipe(text, length);
                // The text taken from the ring belongs to this loop and must have been allocated
                // with new[].
                delete[] text;
            }
        }
        ZORP_SleepMs(5);
    }
    // Waits until each entry point that is using the service has left; those that come later find
    // the pointer null.
    std::unique_lock<std::shared_mutex> guard(g_serviceLock);
    delete g_pSarvoClientService;
    g_pSarvoClientService = nullptr;
    return nullptr;
}

int StartupImpl() {
    std::lock_guard<std::mutex> life(g_lifeLock);
    // A second start while the thread runs changes nothing and reports success.
    if (g_threadRunning) return 0;
    {
        std::unique_lock<std::shared_mutex> guard(g_serviceLock);
        // The object may remain from a start whose thread could not be created; it is then used
        // again instead of a second one being made.
        if (g_pSarvoClientService == nullptr) {
            g_pSarvoClientService = new (std::nothrow) keltoSarvoClientService();
            if (g_pSarvoClientService == nullptr) return SARVO_ERR_NO_MEMORY;
        }
    }
    // Must be cleared before the thread is created. After an earlier shut-down it still holds 1,
    // and the new thread would leave its loop at once and delete the service.
    force_exit = 0;
    int ret = ZORP_PthreadCreate(&g_stServiceThread, nullptr, ServiceMainProcess, nullptr);
    // Set only when the thread exists, so that a shut-down does not join a thread that was not
    // created.
    if (ret == 0) g_threadRunning = true;
    return ret;
}

void ShutDownImpl() {
    std::lock_guard<std::mutex> life(g_lifeLock);
    if (!g_threadRunning) return;
    force_exit = 1;
    // Waits for a running command to finish and for the service to be deleted. It must not be
    // called on the service thread, which would wait for itself, nor while holding g_serviceLock,
    // which that thread needs exclusively to end.
    ZORP_PthreadJoin(g_stServiceThread, nullptr);
    g_threadRunning = false;
}

// Returns 1 when the text was queued and 0 otherwise. The buffer must be writable, and the host
// has to rebuild its text before trying again because the bytes are gone after a refusal too.
int RecvImportImpl(char* text, int length) {
    if (text == nullptr || length <= 0) return 0;
    int queued = 0;
    {
        std::shared_lock<std::shared_mutex> guard(g_serviceLock);
        if (g_pSarvoClientService != nullptr) {
            queued = g_pSarvoClientService->storage().RecvMsgImport(text, static_cast<unsigned long>(length)) ? 1 : 0;
        }
    }
    // The text may carry a password: the host's copy goes in every case.
    Wipe(text, static_cast<size_t>(length));
    return queued;
}

// Returns 1 when a text was handed out through out, and 0 when there was none, no service, or no
// place to store it.
uint32_t SendExportImpl(char** out) {
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    if (g_pSarvoClientService == nullptr || out == nullptr) return 0;
    return g_pSarvoClientService->SendMsgExport(out) ? 1 : 0;
}

// Runs a command on the caller's thread and starts the service first if needed. It does not pass
// through the inbound ring, so it may overtake texts that are still queued there.
char* CallCmdImpl(Json::Value* command) {
    if (command == nullptr) return nullptr;
    bool running = false;
    {
        // Held just for reading the flag. StartupImpl locks the same mutex, which is not
        // recursive, so calling it inside this block would deadlock.
        std::lock_guard<std::mutex> life(g_lifeLock);
        running = g_threadRunning;
    }
    // Another thread may have started the service since the flag was read; StartupImpl checks
    // again under its lock. Its result is not needed, since the pointer is tested below.
    if (!running) StartupImpl();
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    // Also covers a shut-down that came between the start and this lock.
    if (g_pSarvoClientService == nullptr) return nullptr;
    return g_pSarvoClientService->ProcessCallFuncMsg(*command);
}

}  // namespace

// Can be called on whichever thread the client delivers events from. It takes g_backLock but not
// g_serviceLock, in keeping with the lock order of the destructor.
void sarvoclientMsgNotify(uint32_t eventId, uint32_t param1, uint32_t param2, void* data) {
    if (eventId < 1 || eventId > 21) return;
    // Held until Notify returns, so the service cannot be destroyed in the middle of an event.
    std::lock_guard<std::mutex> lock(g_backLock);
    if (g_SarvoClientCallBack != nullptr) g_SarvoClientCallBack->Notify(eventId, param1, param2, data);
}

// Sets the target without calling the client's init; without a service it leaves the current
// target as it is.
void SarvoJsonSetEventTarget() {
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    if (g_pSarvoClientService != nullptr) g_pSarvoClientService->setCallBackObj();
}

// The text stays the caller's: it is neither overwritten nor freed here, unlike one that the
// service thread takes from the ring.
void SarvoJsonProcessText(char* text) {
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    if (g_pSarvoClientService != nullptr) g_pSarvoClientService->ProcessRecvMsg(text);
}

extern "C" {

// Each function except SarvoClientCallCmd is exported under two names that share one
// implementation and one service, so a start under one name can be ended under the other.
SARVO_API int SarvoClientServiceStartup(void) { return StartupImpl(); }
SARVO_API int ServiceStartup(void) { return StartupImpl(); }
SARVO_API void SarvoClientServiceShutDown(void) { ShutDownImpl(); }
SARVO_API void ServiceShutDown(void) { ShutDownImpl(); }
SARVO_API int SarvoClientRecvMsgImport(char* text, int length) { return RecvImportImpl(text, length); }
SARVO_API int RecvMsgImport(char* text, int length) { return RecvImportImpl(text, length); }
SARVO_API uint32_t SarvoClientSendMsgExport(char** out) { return SendExportImpl(out); }
SARVO_API uint32_t SendMsgExport(char** out) { return SendExportImpl(out); }
// Returns null for a null command, when no service could be made, or when "cmd" is not a known
// number.
SARVO_API char* SarvoClientCallCmd(Json::Value* command) { return CallCmdImpl(command); }

}  // extern "C"
