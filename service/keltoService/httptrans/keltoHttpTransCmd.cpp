/*
 * Runs numbered JSON commands against the kelto_http_* transport and gives replies and transfer
 * events back as JSON texts. Commands come through the inbound ring and service thread, as a text
 * run on the caller's thread, or as a parsed value whose reply returns directly; the three ways
 * meet in dispatch, which picks a handler by number. Handlers copy JSON into transport records,
 * make the call and reply. Transfers report later through callbacks and pushEvent, once command 1
 * has set the receiver. g_serviceLock keeps the service alive during use and g_backLock guards the
 * receiver; code needing both takes g_serviceLock first.
 */
#include "keltoService/keltoHttpTransCmd.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>

#include <json/reader.h>

#include "httptrans/http_common.h"
#include "kelto_os_file.h"
#include "kelto_os_mem.h"
#include "kelto_os_thread.h"

namespace {

// Reply and event ids are this base plus a small number, and jsoncpp writes them in decimal: a
// response event carries 0x150000 + 0x21 = 0x150021, which the host reads as 1376289.
constexpr unsigned kBase = 0x150000;
constexpr unsigned kNotifyResponse = 0x21;
constexpr unsigned kNotifyProgress = 0x22;
constexpr unsigned kNotifyMulti = 0x23;

class keltoHttpTransService;

// The one service; entry points hold the lock shared while they use it, the service thread exclusively while it
// destroys it.
std::shared_mutex g_serviceLock;
keltoHttpTransService* g_pHttpTransService = nullptr;
// Stays true after the service thread has ended. True together with a null service pointer
// therefore means that the service is gone for good, which sendCmdImpl relies on so as not to
// create a second one.
std::atomic<bool> g_threadStarted{false};
ZORP_THREAD_ID g_stServiceThread{};
std::atomic<int> force_exit{0};

// The service receiving events. Events take the lock while they push, and the service clears the pointer under it
// before it goes, so no event reaches a destroyed service.
std::mutex g_backLock;
// Set by command 1, cleared by commands 2 and 8 and by the service's destructor. While it is null,
// pushEvent drops events silently.
keltoHttpTransService* g_HttpTransBack = nullptr;

// Overwrites a text member's bytes inside the parsed command, then replaces it by the number 0.
void wipeMember(Json::Value& object, const char* key) {
    // The isMember test comes first because the non-const operator[] below would otherwise add the
    // missing key to the command.
    if (!object.isObject() || !object.isMember(key)) {
        return;
    }
    Json::Value& member = object[key];
    const char* begin = nullptr;
    const char* end = nullptr;
    if (member.isString() && member.getString(&begin, &end) && end > begin) {
        // Zeros go straight into the buffer jsoncpp owns, using its begin and end rather than
        // strlen, so bytes after an embedded NUL are covered too. This has to happen before the
        // assignment below, which gives that buffer up.
        std::memset(const_cast<char*>(begin), 0, static_cast<size_t>(end - begin));
    }
    member = 0;
}

// A required text copied into a fixed field: 0, or non-zero when it does not fit. A missing or non-text value
// raises (asCString), which the dispatcher answers with the exception reply.
uint32_t copyText(char* field, size_t size, const Json::Value& value) {
    const char* text = value.asCString();
    if (text == nullptr) {
        throw std::invalid_argument("in Json::Value::asCString(): requires stringValue");
    }
    // The terminating NUL needs a place as well: a field of 64 bytes takes at most 63 characters.
    // A longer text is not cut but leaves the field empty and counts as one failure, so that a
    // shortened path or password is never used.
    if (std::strlen(text) >= size) {
        field[0] = '\0';
        return 1;
    }
    return kelto_strcpy_s(field, size, text) == 0 ? 0 : 1;
}

// A member that must be an object or absent (null).
Json::Value& objectMember(Json::Value& parent, const char* key) {
    // An absent key is added here as a null member, and a null parent turns into an object. That
    // is why a chain such as param, config_param, tls_param can be walked without testing each
    // level, and why a command may hold more members after it ran than before.
    Json::Value& member = parent[key];
    if (!member.isNull() && !member.isObject()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be an object");
    }
    return member;
}

uint32_t copyAuth(kelto_http_auth_info* auth, Json::Value& value) {
    // Cleared first, so the record has defined contents even when one of the reads below raises
    // halfway.
    std::memset(auth, 0, sizeof(*auth));
    if (!value.isObject()) {
        throw std::invalid_argument("\"auth_info\" must be an object");
    }
    uint32_t failed = copyText(auth->username, sizeof(auth->username), value["username"]);
    failed += copyText(auth->password, sizeof(auth->password), value["password"]);
    auth->mode = value["mode"].asUInt();
    // The password is taken out of the command once it has been copied, also when it did not fit.
    // In a synchronous call this changes the caller's own Json::Value, so the same object cannot
    // be sent again with its password.
    wipeMember(value, "password");
    return failed;
}

// Header entries into a new array (null for none).
uint32_t copyHeaders(std::unique_ptr<kelto_http_header[]>& headers, uint32_t& count, const Json::Value& value) {
    count = 0;
    if (value.isNull()) {
        return 0;
    }
    if (!value.isArray()) {
        throw std::invalid_argument("\"header\" must be an array");
    }
    if (value.empty()) {
        return 0;
    }
    // The trailing parentheses zero the whole array, so unused bytes of each field are defined. An
    // entry without a text name or value raises in the loop, while one that is too long only adds
    // to the failure count.
    headers.reset(new kelto_http_header[value.size()]());
    uint32_t failed = 0;
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        failed += copyText(headers[i].name, sizeof(headers[i].name), value[i]["name"]);
        failed += copyText(headers[i].value, sizeof(headers[i].value), value[i]["value"]);
    }
    count = value.size();
    return failed;
}

void wipe(void* record, size_t size) {
    kelto_memset_s(record, size, 0, size);
}

// The request fields shared by the synchronous and the asynchronous send; holds what they point to.
struct RequestFields {
    std::string url;
    std::string body;
    std::unique_ptr<kelto_http_header[]> headers;
    uint32_t headerCount = 0;
    kelto_http_auth_info auth{};
    bool hasAuth = false;
    // Runs on normal return and on an exception alike. Headers, body and credentials can all carry
    // secrets, and they are overwritten here before the members release their memory.
    ~RequestFields() {
        if (headers) {
            wipe(headers.get(), sizeof(kelto_http_header) * headerCount);
        }
        wipe(&auth, sizeof(auth));
        if (!body.empty()) {
            wipe(body.data(), body.size());
        }
    }
};

// Here the object is required: an absent req_param arrives from objectMember as null and is
// refused, as is a missing url. Body, header and auth_info may be left out, and a body that is no
// text is ignored rather than refused.
uint32_t readRequest(RequestFields& fields, Json::Value& request) {
    if (!request.isObject()) {
        throw std::invalid_argument("\"req_param\" must be an object");
    }
    fields.url = request["url"].asCString();
    const Json::Value& body = request["body"];
    if (body.isString()) {
        fields.body = body.asString();
    }
    uint32_t failed = copyHeaders(fields.headers, fields.headerCount, request["header"]);
    // Presence is tested before operator[] can create the member. An absent auth_info means a
    // request without credentials, whereas one that is present but null raises in copyAuth.
    if (request.isMember("auth_info")) {
        fields.hasAuth = true;
        failed += copyAuth(&fields.auth, request["auth_info"]);
    }
    return failed;
}

// Clears the configuration however the handler leaves.
struct ConfigGuard {
    // The guard must be declared after the record it refers to, so that it is destroyed first. It
    // matters most when GetConfigParam raises halfway, because the parts already allocated are
    // reachable only through this configuration.
    kelto_http_config_param& config;
    ~ConfigGuard() { ClearConfigParam(&config); }
};

Json::Value headerArray(const HTTP_HEAD_LIST_S* list, const char* nameKey, const char* valueKey) {
    Json::Value array(Json::arrayValue);
    for (const HTTP_HEAD_LIST_S* item = list; item != nullptr; item = item->pstNext) {
        Json::Value entry;
        // A null pointer must not reach the Json::Value constructor for C strings, so a missing
        // name or value is reported as an empty text.
        entry[nameKey] = item->pcHeadType != nullptr ? item->pcHeadType : "";
        entry[valueKey] = item->pcHeadValue != nullptr ? item->pcHeadValue : "";
        array.append(entry);
    }
    return array;
}

// Declared ahead because the callbacks below need it, while its body needs the complete service
// class.
void pushEvent(const Json::Value& event);

// Ends asynchronous sends, uploads and single downloads. With a null response the event has no
// rsp_body and only ret tells the outcome.
int httpRspNotify(uint32_t handle, uint32_t result, tagST_HTTP_RSP* response, void*) {
    Json::Value event;
    event["description"] = "HTTP_TRANS_RESPONSE_NOTIFY";
    event["notify"] = kBase + kNotifyResponse;
    Json::Value& param = event["param"];
    param["handle"] = handle;
    param["ret"] = static_cast<int>(result);
    if (response != nullptr) {
        Json::Value& body = param["rsp_body"];
        body["rsp_code"] = response->uiStatusCode;
        if (response->pstHeadList != nullptr) {
            body["header"] = headerArray(response->pstHeadList, "name", "value");
        }
    }
    pushEvent(event);
    // The callback gives up the handle itself, after the event text has been built and offered to
    // the ring. This also happens when the event was dropped for want of a receiver, so handles do
    // not depend on the host listening.
    kelto_http_release_handle(handle);
    return 0;
}

void httpFileTransRrogressNotify(uint32_t handle, uint64_t total, uint64_t now, void*) {
    Json::Value event;
    event["description"] = "HTTP_TRANS_PROGRESS_NOTIFY";
    event["notify"] = kBase + kNotifyProgress;
    Json::Value& param = event["param"];
    param["handle"] = handle;
    param["total"] = static_cast<uint32_t>(total);
    param["now"] = static_cast<uint32_t>(now);
    pushEvent(event);
}

// Reports on a download in parts. holder is the heap number made by downloadFile from end_offset,
// and it is sent as total: with offsets 200 to 1000 the event says 1000, not 800. Status 2 leaves
// handle and holder in place for further calls; any other status gives both up, so holder must not
// be used after that.
void httpMultiRspNotify(uint32_t multiHandle, void* holder, uint32_t status) {
    uint64_t now = 0;
    kelto_http_multi_transinfo(multiHandle, &now);
    Json::Value event;
    event["description"] = "HTTP_MULTI_TRANS_RESPONSE_NOTIFY";
    event["notify"] = kBase + kNotifyMulti;
    Json::Value& param = event["param"];
    param["handle"] = multiHandle;
    param["ret"] = static_cast<int>(status);
    param["now"] = Json::UInt64(now);
    param["total"] = Json::UInt64(holder != nullptr ? *static_cast<uint64_t*>(holder) : 0);
    pushEvent(event);
    if (status != 2) {
        kelto_http_release_multi_handle(multiHandle);
        delete static_cast<uint64_t*>(holder);
    }
}

// Both virtual entry points end in dispatch. They differ only in where the reply goes, which the
// base class decides by whether the running thread has an open SyncCall.
class keltoHttpTransService : public keltoService {
public:
    ~keltoHttpTransService() override {
        // This body runs before the base class destructor releases the storages, so the receiver
        // is gone before the ring that events are pushed into.
        std::lock_guard<std::mutex> guard(g_backLock);
        if (g_HttpTransBack == this) {
            g_HttpTransBack = nullptr;
        }
    }

    void ProcessRecvMsg(char* text) override {
        if (text == nullptr) {
            return;
        }
        Json::CharReaderBuilder builder;
        // strictRoot admits only an object or an array as the root, and the isObject test then
        // drops arrays: [1] parses but gets no reply. Parsing stops at the first NUL, so text has
        // to be terminated; msg_storage adds that NUL to queued commands.
        builder["allowComments"] = false;
        builder["strictRoot"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value command;
        std::string errors;
        size_t length = std::strlen(text);
        if (!reader->parse(text, text + length, &command, &errors) || !command.isObject()) {
            return;
        }
        // dispatch answers standard exceptions itself, so the wipe after it is reached for
        // commands that failed as well.
        dispatch(command);
        // The parsed copy may hold passwords of members no handler read.
        wipeStrings(command);
    }

    char* ProcessCallFuncMsg(Json::Value& command) override {
        // Must exist before dispatch runs, since a reply routed earlier would go to the main
        // outbound ring. Unlike the text path, the command is not wiped as a whole afterwards: it
        // belongs to the caller.
        SyncCall call(*this);
        if (!command.isObject() || !known(command)) {
            return nullptr;
        }
        dispatch(command);
        return call.TakeReply();
    }

    // Masking makes this accept a short number as well as a full id: 0x21 and 0x150021 both give
    // 0x150021.
    unsigned _makeNotifyMsgID(unsigned number) override { return kBase + (number & 0xFFFF); }

    // Goes to the outbound ring directly and not through _sendRetMsg, so an event raised on a
    // thread with an open SyncCall is not mistaken for that command's reply. A full ring refuses
    // the text and the event is lost.
    void pushEventText(const std::string& text) { stMsgStorage.SendMsgImport(text.c_str(), text.size()); }
    msg_storage& storage() { return stMsgStorage; }

private:
    static bool known(const Json::Value& command) {
        // Only the low 16 bits count, so 0x150003 and plain 3 are the same command. A missing cmd
        // reads as 0 and an event id such as 0x150021 gives 33; both are outside 1 to 10.
        unsigned n = CommandNumber(command) & 0xFFFF;
        return n >= 1 && n <= 10;
    }

    static void wipeStrings(Json::Value& value) {
        // Walks the whole tree, because a secret may sit at any depth or under a key no handler
        // knows. Only values are overwritten; member names stay.
        if (value.isString()) {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end) && end > begin) {
                std::memset(const_cast<char*>(begin), 0, static_cast<size_t>(end - begin));
            }
        } else if (value.isObject() || value.isArray()) {
            for (auto& member : value) {
                wipeStrings(member);
            }
        }
    }

    void dispatch(Json::Value& command) {
        if (!known(command)) {
            return;
        }
        try {
            // Numbers and reply ids belong together: asynSend, uploadFile and synSend write 3, 4
            // and 7 into their replies by hand, so renumbering a case means changing those too.
            switch (CommandNumber(command) & 0xFFFF) {
            case 1: init(command); break;
            case 2: uninit(command, false); break;
            case 3: asynSend(command); break;
            case 4: uploadFile(command); break;
            case 5: releaseHandle(command); break;
            case 6: setLog(command); break;
            case 7: synSend(command); break;
            case 8: uninit(command, true); break;
            case 9: downloadFile(command); break;
            case 10: getInfo(command); break;
            default: break;
            }
        } catch (const std::exception& error) {
            // By now the handler's locals are destroyed, so RequestFields has wiped its copies and
            // ConfigGuard has run. Any std::exception ends here, std::bad_alloc included, not only
            // those raised by jsoncpp.
            _processInputJsonException(error, command);
        }
    }

    // "param" must be an object or absent.
    static Json::Value& params(Json::Value& command) { return objectMember(command, "param"); }

    void init(Json::Value& command) {
        {
            // The receiver is set before the transport starts, so that an early event already has
            // somewhere to go. It stays set when kelto_http_init reports a failure.
            std::lock_guard<std::mutex> guard(g_backLock);
            g_HttpTransBack = this;
        }
        _makeRetMsgAndSend(static_cast<int>(kelto_http_init()), command, "kelto_http_init");
    }

    void uninit(Json::Value& command, bool forced) {
        {
            // The lock is released before the transport is stopped. A callback running during that
            // call takes g_backLock in pushEvent, and holding the lock across the call could block
            // both sides for ever. Events of transfers cut off by the stop find no receiver and
            // are dropped.
            std::lock_guard<std::mutex> guard(g_backLock);
            g_HttpTransBack = nullptr;
        }
        if (forced) {
            kelto_http_forced_uninit();
            _makeRetMsgAndSend(0, command, "kelto_http_forced_uninit");
        } else {
            kelto_http_uninit();
            _makeRetMsgAndSend(0, command, "kelto_http_uninit");
        }
    }

    void releaseHandle(Json::Value& command) {
        // A missing handle reads as 0 and is passed on as such; a negative or non-numeric one
        // raises and gets the exception reply.
        uint32_t handle = params(command)["handle"].asUInt();
        _makeRetMsgAndSend(static_cast<int>(kelto_http_release_handle(handle)), command, "kelto_http_release_handle");
    }

    void setLog(Json::Value& command) {
        Json::Value& param = params(command);
        uint32_t level = param["log_level"].asUInt();
        uint32_t size = param["file_count"].asUInt();
        // A missing log_path raises here, before kelto_http_setlog is called, so the log settings
        // are then left as they were.
        std::string path = param["log_path"].asCString();
        uint32_t result = kelto_http_setlog(level, size, path.c_str());
        // The JSON trace is opened at most once: a later command with another path keeps the first
        // logger, and enable_json_log 0 does not stop one that is open.
        if (param["enable_json_log"].asInt() != 0 && pLogHandle == nullptr) {
            pLogHandle = JSONTraceStart(path.c_str(), "http_json.log");
        }
        _makeRetMsgAndSend(static_cast<int>(result), command, "kelto_http_set_log_params");
    }

    // The request of a synchronous or asynchronous send into its record; false (answered with result 3) when a
    // text did not fit.
    template <class Record>
    bool readSend(Json::Value& command, RequestFields& fields, Record& record, const char* name) {
        Json::Value& param = params(command);
        Json::Value& request = objectMember(param, "req_param");
        // request remains a valid reference although GetConfigParam may add members to the
        // command, because jsoncpp keeps object members in a std::map, whose nodes do not move.
        uint32_t failed = readRequest(fields, request);
        if (param.isMember("config_param")) {
            failed += GetConfigParam(&record.config_param, command);
        }
        // A failure is answered here, so the caller must return without a reply of its own.
        // Nothing has been sent to the transport at this point.
        if (failed != 0) {
            _makeRetMsgAndSend(3, command, name);
            return false;
        }
        // From here on the record only points into fields. The caller has to keep fields alive and
        // unchanged until its transport call has returned. An empty body is passed as null with
        // length 0.
        record.url = fields.url.c_str();
        record.type = static_cast<uint32_t>(request["type"].asInt());
        record.body = fields.body.empty() ? nullptr : fields.body.data();
        record.body_len = static_cast<uint32_t>(fields.body.size());
        record.header = fields.headers.get();
        record.header_num = fields.headerCount;
        record.auth_info = fields.hasAuth ? &fields.auth : nullptr;
        return true;
    }

    void synSend(Json::Value& command) {
        RequestFields fields;
        kelto_http_syn_param record{};
        ConfigGuard config{record.config_param};
        if (!readSend(command, fields, record, "kelto_http_syn_send")) {
            return;
        }
        // Blocks until the transport is done. On the service thread this holds up the queued
        // commands behind it, and g_serviceLock stays held shared for all that time.
        uint32_t result = kelto_http_syn_send(&record);

        Json::Value reply;
        reply["description"] = "kelto_http_syn_send";
        // Built by hand, so unlike the standard reply it has neither the command's sno nor its own
        // description. The id is 0x150007, in decimal 1376263.
        reply["rsp"] = kBase + 7;
        reply["result"] = static_cast<int>(result);
        Json::Value& out = reply["param"];
        if (record.recv_body != nullptr) {
            out["recv_body"] = record.recv_body;
        }
        out["resp_code"] = static_cast<int>(record.resp_code);
        out["out_header_num"] = record.out_header_num;
        if (record.out_header != nullptr) {
            Json::Value array(Json::arrayValue);
            for (uint32_t i = 0; i < record.out_header_num; ++i) {
                Json::Value entry;
                entry["header_name"] = record.out_header[i].name;
                entry["header_value"] = record.out_header[i].value;
                array.append(entry);
            }
            out["out_header"] = array;
        }
        // Terminated by force, since the next line reads the field as a C string.
        record.out_real_auth_name[sizeof(record.out_real_auth_name) - 1] = '\0';
        out["out_real_auth_name"] = record.out_real_auth_name;
        std::string text = StyledText(reply);
        _sendRetMsg(text.c_str(), text.size());
        // The transport's buffers may be released only now, after reply and text have taken copies
        // of the body and the headers.
        ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&record.recv_body), __LINE__, __FILE__);
        ZORP_MemFreeSetNullD(reinterpret_cast<void**>(&record.out_header), __LINE__, __FILE__);
        wipe(&record, sizeof(record));
    }

    // The handle stands at the top level of this reply, whereas downloadFile puts it under param.
    // Hosts read these places, so the two shapes must not be merged.
    void sendHandleReply(const char* name, unsigned number, uint32_t handle, uint32_t result) {
        Json::Value reply;
        reply["description"] = name;
        reply["rsp"] = kBase + number;
        reply["handle"] = handle;
        reply["result"] = static_cast<int>(result);
        std::string text = StyledText(reply);
        _sendRetMsg(text.c_str(), text.size());
    }

    void asynSend(Json::Value& command) {
        RequestFields fields;
        kelto_http_req_param record{};
        ConfigGuard config{record.config_param};
        if (!readSend(command, fields, record, "kelto_http_asyn_send")) {
            return;
        }
        // Nothing holds the response event back until the reply below is queued, so a host can
        // meet an event for a handle before the reply that names it.
        record.rsp_callback = httpRspNotify;
        uint32_t handle = 0;
        uint32_t result = kelto_http_asyn_send(&record, &handle);
        sendHandleReply("kelto_http_asyn_send", 3, handle, result);
    }

    void uploadFile(Json::Value& command) {
        Json::Value& param = params(command);
        kelto_http_upload_param record{};
        ConfigGuard config{record.config_param};
        std::string url = param["url"].asCString();
        std::string path = param["file_path"].asCString();
        uint32_t failed = GetConfigParam(&record.config_param, command);
        kelto_http_auth_info auth{};
        if (param.isMember("auth_info")) {
            failed += copyAuth(&auth, param["auth_info"]);
            record.auth_info = &auth;
        }
        // Both strings are declared outside the if block because the record keeps pointers to
        // their characters, which must last until the upload call.
        std::string key;
        std::string content;
        if (param.isMember("mult_part")) {
            Json::Value& part = objectMember(param, "mult_part");
            key = part["key"].asCString();
            content = part["content"].asCString();
            record.mult_part_key = key.c_str();
            record.mult_part_content = content.c_str();
        }
        uint32_t handle = 0;
        uint32_t result = 3;
        if (failed == 0) {
            record.url = url.c_str();
            record.file_path = path.c_str();
            record.rsp_callback = httpRspNotify;
            record.progress_callback = httpFileTransRrogressNotify;
            result = kelto_http_upload_file(&record, &handle);
        }
        wipe(&auth, sizeof(auth));
        // Texts that did not fit get the standard reply without a handle. Once the transport was
        // called, the reply has a handle member whatever the result, 0 if the call set none.
        if (failed != 0) {
            _makeRetMsgAndSend(3, command, "kelto_http_upload_file");
            return;
        }
        sendHandleReply("kelto_http_upload_file", 4, handle, result);
    }

    // All members are read before the first transport call, so a wrong type is answered with the
    // exception reply and no transfer has begun. The presence of part_download_info then chooses
    // between one transfer and a download in parts; even an empty object chooses parts, with zeros
    // for its numbers.
    void downloadFile(Json::Value& command) {
        Json::Value& param = params(command);
        kelto_http_download_param record{};
        ConfigGuard config{record.config_param};
        std::string url = param["url"].asCString();
        std::string body;
        if (param["body"].isString()) {
            body = param["body"].asString();
        }
        std::unique_ptr<kelto_http_header[]> headers;
        uint32_t headerCount = 0;
        uint32_t failed = copyHeaders(headers, headerCount, param["header"]);
        std::string path = param["file_path"].asCString();
        failed += GetConfigParam(&record.config_param, command);
        kelto_http_auth_info auth{};
        if (param.isMember("auth_info")) {
            failed += copyAuth(&auth, param["auth_info"]);
        }
        uint32_t keep = param["keep_download"].asUInt();
        const Json::Value& parts = objectMember(param, "part_download_info");
        uint32_t partNum = 0;
        uint64_t partSize = 0;
        uint64_t begin = 0;
        uint64_t end = 0;
        if (!parts.isNull()) {
            // asUInt raises for values outside 0 to 4294967295, so a larger offset or part size
            // ends in the exception reply.
            partNum = parts["part_num"].asUInt();
            partSize = parts["part_size"].asUInt();
            begin = parts["begin_offset"].asUInt();
            end = parts["end_offset"].asUInt();
        }
        if (failed != 0) {
            wipe(&auth, sizeof(auth));
            _makeRetMsgAndSend(3, command, "kelto_http_download_file");
            return;
        }
        Json::Value reply;
        uint32_t result = 0;
        if (parts.isNull()) {
            record.url = url.c_str();
            record.auth_info = param.isMember("auth_info") ? &auth : nullptr;
            record.file_path = path.c_str();
            record.keep_download = keep;
            // Only keep_download 1 looks at the disk: with 500 bytes already there local_size is
            // 500, and with no such file it is 0. Any other value is passed on with local_size 0.
            record.local_size = keep == 1 ? GetLocalFileSize(path.c_str()) : 0;
            record.rsp_callback = httpRspNotify;
            record.progress_callback = httpFileTransRrogressNotify;
            record.body = body.empty() ? nullptr : body.data();
            record.body_len = static_cast<uint32_t>(body.size());
            record.header = headers.get();
            record.header_num = headerCount;
            uint32_t handle = 0;
            result = kelto_http_download_file(&record, &handle);
            reply["handle"] = handle;
        } else {
            kelto_http_part_download_param multi{};
            multi.url = url.c_str();
            multi.auth_info = param.isMember("auth_info") ? &auth : nullptr;
            // Copies the pointers, not what they point to. The guard on record releases them once,
            // so multi must not get a ConfigGuard of its own.
            multi.config_param = record.config_param;
            multi.file_path = path.c_str();
            multi.part_num = partNum;
            multi.part_size = partSize;
            multi.begin_offset = begin;
            multi.end_offset = end;
            multi.notify = httpMultiRspNotify;
            // The number has to outlive this method. After a successful start it belongs to
            // httpMultiRspNotify, which deletes it at the final status; after a refused start it
            // is deleted below.
            auto* holder = new uint64_t(end);
            multi.user_data = holder;
            uint32_t multiHandle = 0;
            result = kelto_http_multi_download(&multi, &multiHandle);
            if (result != 0) {
                delete holder;
            }
            reply["multi_handle"] = multiHandle;
        }
        wipe(&auth, sizeof(auth));
        _makeRetMsgAndSend(static_cast<int>(result), reply, command, "kelto_http_download_file");
    }

    void getInfo(Json::Value& command) {
        Json::Value& param = params(command);
        kelto_http_remote_info_param record{};
        ConfigGuard config{record.config_param};
        std::string url = param["url"].asCString();
        uint32_t failed = GetConfigParam(&record.config_param, command);
        kelto_http_auth_info auth{};
        if (param.isMember("auth_info")) {
            failed += copyAuth(&auth, param["auth_info"]);
            record.auth_info = &auth;
        }
        if (failed != 0) {
            wipe(&auth, sizeof(auth));
            _makeRetMsgAndSend(3, command, "kelto_http_get_remote_info");
            return;
        }
        record.url = url.c_str();
        uint32_t size = 0;
        char modified[128] = {};
        uint32_t result = kelto_http_get_remote_info(&record, &size, modified, sizeof(modified));
        wipe(&auth, sizeof(auth));
        modified[sizeof(modified) - 1] = '\0';
        // Sent for failed queries as well, so the host has to look at result first: file_size 0
        // and an empty modify_time are merely the starting values when the call filled in nothing.
        Json::Value reply;
        reply["file_size"] = size;
        reply["modify_time"] = modified;
        _makeRetMsgAndSend(static_cast<int>(result), reply, command, "kelto_http_get_remote_info");
    }
};

void pushEvent(const Json::Value& event) {
    // The text is built before the lock is taken, which keeps the locked part short. g_serviceLock
    // is avoided here: handlers run with it held, and a callback arriving on such a thread would
    // lock it a second time.
    std::string text = keltoService::StyledText(event);
    std::lock_guard<std::mutex> guard(g_backLock);
    if (g_HttpTransBack != nullptr) {
        g_HttpTransBack->pushEventText(text);
    }
}

// Creates the service when there is none; the caller holds g_serviceLock exclusively.
void createService() {
    if (g_pHttpTransService == nullptr) {
        g_pHttpTransService = new keltoHttpTransService();
    }
}

// Takes one command per pass and then sleeps, so at most about 200 commands a second are run; a
// full ring of 1024 needs more than 5 seconds.
void* httptransServiceMainProcess(void*) {
    ZORP_PthreadSetName("HttpTrSrvMain");
    while (true) {
        char* text = nullptr;
        keltoHttpTransService* service = nullptr;
        {
            std::shared_lock<std::shared_mutex> guard(g_serviceLock);
            service = g_pHttpTransService;
            if (service != nullptr && service->storage().RecvMsgExport(&text)) {
                service->ProcessRecvMsg(text);
                size_t length = std::strlen(text);
                // RecvMsgExport handed the text over, so it is released here, and overwritten
                // first because a command may contain passwords.
                kelto_memset_s(text, length, 0, length);
                delete[] text;
            }
        }
        // Sleeps without the lock. Startup and text commands need it exclusively and get their
        // chance in this gap.
        ZORP_SleepMs(5);
        if (force_exit.load() == 1) {
            break;
        }
    }
    // Waits until every entry point has let go of its shared lock. Commands still queued are not
    // run; they are wiped together with the storage, and replies not yet collected are lost too.
    std::unique_lock<std::shared_mutex> guard(g_serviceLock);
    delete g_pHttpTransService;
    g_pHttpTransService = nullptr;
    return nullptr;
}

// Starts the thread unless it ran before; the caller holds g_serviceLock exclusively.
int startThread() {
    // exchange returns the previous value, so only one caller goes on to create the thread, and
    // later calls report 0 even when the thread has already ended.
    if (g_threadStarted.exchange(true)) {
        return 0;
    }
    createService();
    // Cleared here rather than by the thread, so that a stop asked for right after the start is not lost.
    force_exit = 0;
    int result = ZORP_PthreadCreate(&g_stServiceThread, nullptr, httptransServiceMainProcess, nullptr);
    if (result != 0) {
        // Lets a later call try again. The service made above remains, so commands can still be
        // queued or run on a caller's thread.
        g_threadStarted = false;
    }
    return result;
}

int startupImpl() {
    std::unique_lock<std::shared_mutex> guard(g_serviceLock);
    return startThread();
}

void shutDownImpl() {
    // Takes no lock, so it does not wait for a running command. The thread notices the flag after
    // its current command and the 5 ms pause. A request made before the first start has no effect,
    // because startThread clears the flag.
    force_exit = 1;
}

int recvImportImpl(const char* text, int length) {
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    // The sign is checked before the cast, as -1 would become a huge unsigned length. No service
    // is created here, so a command handed in before startup is refused.
    if (g_pHttpTransService == nullptr || length <= 0) {
        return 0;
    }
    return g_pHttpTransService->storage().RecvMsgImport(text, static_cast<unsigned long>(length)) ? 1 : 0;
}

int sendExportImpl(char** out) {
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    if (g_pHttpTransService == nullptr) {
        return 0;
    }
    return g_pHttpTransService->SendMsgExport(out) ? 1 : 0;
}

char* callCmdImpl(Json::Value* command) {
    // The unlocked test spares later calls the exclusive lock, and startThread decides between
    // callers that get past it together. A failed thread start is not reported; the command then
    // simply runs on this thread.
    if (!g_threadStarted.load()) {
        std::unique_lock<std::shared_mutex> guard(g_serviceLock);
        startThread();
    }
    // A shared_mutex cannot be turned from exclusive to shared, so the lock is free for a moment
    // in between. The service may have ended by then, hence the null test that follows.
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    if (g_pHttpTransService == nullptr || command == nullptr) {
        return nullptr;
    }
    return g_pHttpTransService->ProcessCallFuncMsg(*command);
}

void sendCmdImpl(char* text) {
    {
        // Taken exclusively on each call, so a text command waits for commands already running,
        // including the service thread's current one. The command itself then runs under the
        // shared lock.
        std::unique_lock<std::shared_mutex> guard(g_serviceLock);
        if (g_threadStarted.load() && g_pHttpTransService == nullptr) {
            return;  // the service thread has ended: the service is gone for good
        }
        createService();
    }
    std::shared_lock<std::shared_mutex> guard(g_serviceLock);
    if (g_pHttpTransService != nullptr) {
        g_pHttpTransService->ProcessRecvMsg(text);
    }
}

}  // namespace

extern "C" {

// Both names of each pair call the internal function instead of one another, so the pair behaves
// alike even where a generic name is bound to another library's copy.
int ServiceStartup(void) { return startupImpl(); }
int HttpTransServiceStartup(void) { return startupImpl(); }
void ServiceShutDown(void) { shutDownImpl(); }
void HttpTransServiceShutDown(void) { shutDownImpl(); }
int RecvMsgImport(const char* text, int length) { return recvImportImpl(text, length); }
int HttpTransRecvMsgImport(const char* text, int length) { return recvImportImpl(text, length); }
int SendMsgExport(char** out) { return sendExportImpl(out); }
int HttpTransSendMsgExport(char** out) { return sendExportImpl(out); }
char* SyncCmdCall(Json::Value* command) { return callCmdImpl(command); }
char* HttpTransCallCmd(Json::Value* command) { return callCmdImpl(command); }
void ProcessRecvMsg(char* text) { sendCmdImpl(text); }
void HttpTransSendCmd(char* text) { sendCmdImpl(text); }

}  // extern "C"

uint32_t GetConfigParam(kelto_http_config_param* config, Json::Value& command) {
    if (config == nullptr) {
        // Counts as a failed copy, so a caller that only tests for non-zero treats it like a text
        // that did not fit.
        return 1;
    }
    Json::Value& param = objectMember(command, "param");
    Json::Value& source = objectMember(param, "config_param");
    uint32_t failed = 0;
    if (source.isMember("tls_param")) {
        Json::Value& tls = objectMember(source, "tls_param");
        // Stored in config before it is filled, so that ClearConfigParam finds it if a read below
        // raises. An earlier pointer would be overwritten, so config must come in zeroed or
        // cleared. With tls_param present the three paths are required and only client_key_pwd may
        // be absent.
        config->tls_param = new kelto_http_tls_param();
        kelto_http_tls_param* record = config->tls_param;
        failed += copyText(record->ca_cert_path, sizeof(record->ca_cert_path), tls["ca_cert_path"]);
        failed += copyText(record->client_cert_path, sizeof(record->client_cert_path), tls["client_cert_path"]);
        failed += copyText(record->client_key_path, sizeof(record->client_key_path), tls["client_key_path"]);
        if (tls.isMember("client_key_pwd")) {
            failed += copyText(record->client_key_pwd, sizeof(record->client_key_pwd), tls["client_key_pwd"]);
            wipeMember(tls, "client_key_pwd");
        }
        record->tls_mode = tls["tls_mode"].asUInt();
        record->vertfy_server_mode = tls["vertfy_server_mode"].asUInt();
    }
    const Json::Value& ciphers = source["cipherlist"];
    if (!ciphers.isNull() && !ciphers.isArray()) {
        throw std::invalid_argument("\"cipherlist\" must be an array");
    }
    if (ciphers.isArray() && !ciphers.empty()) {
        config->cipherlist = new kelto_http_cipher_list();
        // Identifiers beyond the limit are left out without counting as a failure: of 70 entries
        // the first 64 are used.
        uint32_t count = ciphers.size() < KELTO_HTTP_MAX_CIPHERS ? ciphers.size() : KELTO_HTTP_MAX_CIPHERS;
        config->cipherlist->count = count;
        for (uint32_t i = 0; i < count; ++i) {
            config->cipherlist->ciphers[i] = ciphers[i].asUInt();
        }
    }
    if (source.isMember("proxy_param")) {
        Json::Value& proxy = objectMember(source, "proxy_param");
        config->proxy_param = new kelto_http_proxy_param();
        kelto_http_proxy_param* record = config->proxy_param;
        failed += copyText(record->ip, sizeof(record->ip), proxy["ip"]);
        record->port = proxy["port"].asUInt();
        Json::Value& auth = objectMember(proxy, "auth_info");
        // The user name decides: without it a password is ignored, and with it a missing password
        // raises.
        if (auth.isMember("username")) {
            failed += copyText(record->username, sizeof(record->username), auth["username"]);
            failed += copyText(record->password, sizeof(record->password), auth["password"]);
            wipeMember(auth, "password");
        }
    }
    // Missing time-outs become 0. Each text that was too long has added 1 to the sum, so two of
    // them return 2; the handlers only ask whether it is 0.
    config->tcp_timeout = source["tcp_timeout"].asInt();
    config->req_timeout = source["req_timeout"].asInt();
    return failed;
}

void ClearConfigParam(kelto_http_config_param* config) {
    if (config == nullptr) {
        return;
    }
    if (config->tls_param != nullptr) {
        // These two records can hold passwords and are overwritten before release; the cipher list
        // has only numbers. Nulling the pointers makes a second call find nothing to do. The
        // time-outs keep their values.
        wipe(config->tls_param, sizeof(*config->tls_param));
        delete config->tls_param;
        config->tls_param = nullptr;
    }
    delete config->cipherlist;
    config->cipherlist = nullptr;
    if (config->proxy_param != nullptr) {
        wipe(config->proxy_param, sizeof(*config->proxy_param));
        delete config->proxy_param;
        config->proxy_param = nullptr;
    }
}

uint64_t GetLocalFileSize(const char* path) {
    ZORP_STAT_S status{};
    // A negative size is caught before the cast, which would turn it into an enormous one. The
    // caller cannot tell an empty file from an unreadable one, and both make a download start at
    // local_size 0.
    if (path == nullptr || ZORP_Stat(path, &status) != 0 || status.size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(status.size);
}
