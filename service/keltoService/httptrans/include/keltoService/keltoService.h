#pragma once
// The base of every JSON command service: the host hands in command texts, the service answers with reply texts
// in jsoncpp's styled form and sends events the same way. Concrete services derive from keltoService.
#include <atomic>
#include <exception>
#include <string>

#include <json/value.h>

#include "keltoService/msg_storage.h"

#define KELTOSERVICE_API __attribute__((visibility("default")))

class Pennor;

/* The abstract command service. Owns the main storage (commands in, replies and events out) and the
 * synchronous-reply storage, builds the standard and exception replies and keeps the service's JSON trace
 * logger. Exported so that services of other libraries derive from this one type. */
class KELTOSERVICE_API keltoService {
public:
    keltoService();
    /* Stops the trace logger and releases both storages with what they still hold. */
    virtual ~keltoService();
    keltoService(const keltoService&) = delete;
    keltoService& operator=(const keltoService&) = delete;

    /* Parses a command text and runs it. */
    virtual void ProcessRecvMsg(char* text) = 0;
    /* Runs a parsed command on the caller's thread; returns its reply text (the caller releases it with
     * delete[]) or null. */
    virtual char* ProcessCallFuncMsg(Json::Value& command) = 0;
    /* The event id of an event number. */
    virtual unsigned _makeNotifyMsgID(unsigned number) = 0;

    /* Queues a copy of len bytes of text as a command, then overwrites the caller's len bytes with zeros,
     * whether or not it was queued. WARNING: a command refused by a full inbound ring is lost without a reply. */
    void RecvMsgImport(char* text, unsigned long len);
    /* Hands out the oldest reply or event of the main storage (released with delete[] by the caller); false when
     * there is none or out is null. */
    bool SendMsgExport(char** out);

    /* When no trace logger is set yet, sets it to JSONTraceStart(path, name); a second call keeps the first. */
    void SetLogPath(char* path, char* name);
    /* The service's trace logger, or null. */
    Pennor* GetLogHandle();

    /* The command's "cmd" as an unsigned 32-bit value; 0 when it is missing or not such a number (or the command
     * is no object). */
    static unsigned CommandNumber(const Json::Value& command);
    /* Text in jsoncpp's styled form: one member per line, three blanks a level, keys sorted, final line break. */
    static std::string StyledText(const Json::Value& value);

    /* Marks the calling thread as running a synchronous command of this service for its lifetime: the replies
     * it routes are kept for it alone, whatever other threads do meanwhile. */
    class KELTOSERVICE_API SyncCall {
    public:
        /* Starts capturing this thread's routed replies for service. */
        explicit SyncCall(keltoService& service);
        /* Stops capturing; a reply not taken is released. */
        ~SyncCall();
        SyncCall(const SyncCall&) = delete;
        SyncCall& operator=(const SyncCall&) = delete;
        /* The first reply routed during the call (released with delete[] by the caller), or null. */
        char* TakeReply();

    private:
        friend class keltoService;
        keltoService& service_;
        SyncCall* outer_;
        char* reply_;
        unsigned long length_;
    };

protected:
    /* The standard reply {"description", "rsp", "result", "sno" when the command's is a 32-bit whole number},
     * routed to the synchronous caller of this thread's command or else to the main outbound ring. The name
     * stands in for a missing or non-text "description". */
    void _makeRetMsgAndSend(int result, Json::Value& command, const char* name);
    /* The same with a "param" member holding a copy of param. */
    void _makeRetMsgAndSend(int result, Json::Value& param, Json::Value& command, const char* name);
    /* The standard reply with "user_id"; always into the main outbound ring. */
    void _makeRetMsgAndSend_IsAsyn(int result, unsigned userId, Json::Value& command, const char* name);
    /* Routes a reply text the handler built itself, as _makeRetMsgAndSend does; false when it was refused. */
    bool _sendRetMsg(const char* text, unsigned long len);
    /* Pushes a text into the main outbound ring; false when it was refused. */
    bool _sendRetMsg_IsAysn(const char* text, unsigned long len);
    /* Answers a command whose handler raised a JSON-library exception: result 1 and "reason"
     * "some param is not correct! " followed by the message; nothing when the message is null. */
    void _processInputJsonException(const std::exception& error, Json::Value& command);

    /* Set by the first synchronous call. Routing no longer depends on it: each synchronous call captures its
     * own replies (SyncCall). */
    std::atomic<bool> bSyncCall;
    msg_storage stMsgStorage;
    msg_storage stSyncRetStorage;
    Pennor* pLogHandle;

private:
    bool route(const char* text, unsigned long len);
};

/* Opens a JSON trace logger named path + "/" + name (8,192 KB files, 3 of them, tag "wsservice", print level 2:
 * errors, warnings and information). Null when either argument is null or the logger does not open. The logger
 * belongs to the logging library. */
KELTOSERVICE_API Pennor* JSONTraceStart(const char* path, const char* name);
/* Pauses a trace logger (it stays registered); nothing for null. */
KELTOSERVICE_API void JSONTraceStop(Pennor* logger);
/* Opens the process-wide websocket trace logger like JSONTraceStart; nothing when an argument is null or that
 * logger exists already (also after WSTraceStop). */
KELTOSERVICE_API void WSTraceStart(const char* path, const char* name);
/* Pauses the process-wide websocket trace logger when it exists; it stays in its slot. */
KELTOSERVICE_API void WSTraceStop();
/* The process-wide websocket trace logger, or null. */
KELTOSERVICE_API Pennor* GetLogHdl();
