// The shared JSON command front end: entry points, service thread, value rules and replies.
#include "front_service.h"

#include <atomic>
#include <exception>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <json/reader.h>

#include "kelto_os_mem.h"
#include "kelto_os_thread.h"
#include "keltoService/msg_storage.h"

// Host texts go through RecvMsgImport into an inbound ring, and one detached thread takes them
// out, parses them and passes matching commands to the library's handler. Replies and events
// travel back through Queue into the outbound ring, where SendMsgExport picks them up. The storage
// pointer and the accepting and exit flags are atomics, because host threads and the service
// thread share them without a lock. A host should wait for the ENTER event before handing in
// commands, since earlier texts may be refused with 0.
#define FRONT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The rings live from the service thread's start on; after the end only the outbound ring is read (the end
// event stays fetchable), so the storage is never released while the process runs.
std::atomic<msg_storage*> g_storage{nullptr};
std::atomic<bool> g_accepting{false};
std::atomic<bool> g_exit{false};
std::mutex g_startMutex;
// Guarded by g_startMutex and never set back, so a process gets at most one successful start.
bool g_started = false;
ZORP_THREAD_ID g_thread;

void Event(const char* description)
{
    Json::Value event(Json::objectValue);
    event["description"] = description;
    (void)front::Queue(event);
}

// Overwrites the bytes of every text in a parsed command: passwords must not linger in freed memory.
void WipeStrings(Json::Value& value)
{
    // getString gives pointers into the value's own buffer, so the memset hits the stored text
    // itself and not a copy.
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (value.getString(&begin, &end) && end > begin) {
            memset(const_cast<char*>(begin), 0, static_cast<size_t>(end - begin));
        }
        return;
    }
    if (value.isObject() || value.isArray()) {
        for (Json::Value& member : value) {
            WipeStrings(member);
        }
    }
}

void Run(Json::Value& root)
{
    // root is not const, so a missing "cmd" is added here as null, which then fails isUInt and
    // ends the command without a reply.
    const Json::Value& cmd = root["cmd"];
    if (!cmd.isUInt()) {
        return;
    }
    const uint32_t number = cmd.asUInt();
    const front::Config& config = front::FrontConfig();
    const uint32_t command = number & 0xFFFFu;
    // For example 655361 is 0x000A0001: service 10, command 1. 786433 is 0x000C0001, service 12,
    // so a library with service 10 drops it silently.
    if ((number >> 16) != config.service || command < config.firstCommand || command > config.lastCommand) {
        return;
    }
    config.handle(command, root);
}

} // namespace

// The text must be non-null and terminated; anything after the first zero byte is not parsed.
void front::HandleText(const char* text)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        // Deep nesting makes the reader throw rather than fail.
        if (reader->parse(text, text + strlen(text), &root, &errors) && root.isObject()) {
            Run(root);
        }
    } catch (const std::exception&) {
        // A text the reader gives up on, or a value of an unexpected kind deep in a command: dropped.
    }
    // Stands after the try block so that the wipe also runs when the parser or a handler threw
    // halfway.
    WipeStrings(root);
}

namespace {

void* Main(void*)
{
    msg_storage* storage = g_storage.load();
    if (storage == nullptr) {
        storage = new (std::nothrow) msg_storage;
        if (storage == nullptr) {
            return nullptr;
        }
        g_storage.store(storage);
    }
    // Opened only once the storage is published and before the ENTER event is queued, so a host
    // that has seen the event finds the door open.
    g_accepting.store(true);
    Event("ENTER service main process");
    while (!g_exit.load()) {
        char* text = nullptr;
        if (storage->RecvMsgExport(&text) && text != nullptr) {
            // The length is taken before the command runs and the wipe covers the terminator too;
            // the ring's text belongs to this loop, which frees it with delete[].
            const size_t length = strlen(text);
            front::HandleText(text);
            (void)kelto_memset_s(text, length + 1, 0, length + 1);
            delete[] text;
        }
        // One text at most is taken per round, so a backlog drains at no more than about 200
        // commands a second.
        ZORP_SleepMs(5);
    }
    // Intake closes before the drain. Commands still waiting are wiped and freed without being
    // run, and they get no reply.
    g_accepting.store(false);
    char* left = nullptr;
    while (storage->RecvMsgExport(&left)) {
        if (left != nullptr) {
            const size_t length = strlen(left);
            (void)kelto_memset_s(left, length + 1, 0, length + 1);
            delete[] left;
        }
    }
    Event("EXIT service main process!");
    front::FrontConfig().atExit();
    return nullptr;
}

} // namespace

namespace front {

bool Queue(const Json::Value& value)
{
    msg_storage* storage = g_storage.load();
    if (storage == nullptr) {
        return false;
    }
    const std::string text = value.toStyledString();
    return storage->SendMsgImport(text.c_str(), text.size());
}

void Reply(const Json::Value& root, const char* name, int64_t result, const Json::Value* param)
{
    Json::Value reply(Json::objectValue);
    reply["description"] = name;
    reply["rsp"] = root["cmd"];
    reply["result"] = static_cast<Json::Int64>(result);
    // A negative, textual or too large "sno" is left out of the reply rather than echoed.
    if (root.isMember("sno") && root["sno"].isUInt()) {
        reply["sno"] = root["sno"].asUInt();
    }
    if (param != nullptr) {
        reply["param"] = *param;
    }
    (void)Queue(reply);
}

// The result points into parent and is valid only as long as parent is. *bad is only ever set to
// true, so the caller must initialise it to false.
const Json::Value* Member(const Json::Value& parent, const char* key, bool* bad)
{
    if (!parent.isObject() || !parent.isMember(key)) {
        return nullptr;
    }
    const Json::Value& value = parent[key];
    if (!value.isObject()) {
        *bad = true;
        return nullptr;
    }
    return &value;
}

int ReadText(const Json::Value* object, const char* key, char* field, size_t limit)
{
    // Emptied first, so that a missing value and a failed copy both leave a terminated "" behind.
    field[0] = '\0';
    if (object == nullptr || !object->isMember(key) || !(*object)[key].isString()) {
        return 0;
    }
    const std::string text = (*object)[key].asString();
    int result = kelto_strcpy_s(field, limit, text.c_str());
    if (result != 0) {
        field[0] = '\0';
        return result;
    }
    (void)KELTO_Utf8Check(field, limit);
    return 0;
}

bool IsNumber(const Json::Value* object, const char* key)
{
    return object != nullptr && object->isMember(key) && (*object)[key].isUInt();
}

uint32_t ReadNumber(const Json::Value* object, const char* key)
{
    // A missing value, -1, "5" and 4294967296 all give 0; callers that must tell these from a real
    // 0 need IsNumber.
    return IsNumber(object, key) ? (*object)[key].asUInt() : 0u;
}

} // namespace front

FRONT_EXPORT int ServiceStartup(void)
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    if (g_started) {
        return 0;
    }
    // Clears a shutdown request made before the first start, which would otherwise end the new
    // thread at once.
    g_exit.store(false);
    int result = ZORP_PthreadCreate(&g_thread, nullptr, Main, nullptr);
    // After a failed creation g_started stays false, so a later call can try again.
    if (result == 0) {
        g_started = true;
        (void)ZORP_PthreadDetach(g_thread);
    }
    return result;
}

FRONT_EXPORT void ServiceShutDown(void)
{
    g_exit.store(true);
}

FRONT_EXPORT int RecvMsgImport(const char* text, int length)
{
    msg_storage* storage = g_storage.load();
    // The sign test has to come before the cast below, which would turn a negative length into a
    // huge unsigned one.
    if (storage == nullptr || !g_accepting.load() || text == nullptr || length <= 0) {
        return 0;
    }
    return storage->RecvMsgImport(text, static_cast<unsigned long>(length)) ? 1 : 0;
}

// Does not look at g_accepting, so replies and the EXIT event can still be collected after the
// service ended. The caller owns the returned text and frees it with delete[].
FRONT_EXPORT int SendMsgExport(char** out)
{
    msg_storage* storage = g_storage.load();
    if (storage == nullptr || out == nullptr) {
        return 0;
    }
    return storage->SendMsgExport(out) ? 1 : 0;
}
