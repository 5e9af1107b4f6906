#include "keltoService/keltoService.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <json/writer.h>

#include "kelto_os_mem.h"
#include "pennor/Pennor.h"

namespace {

// The synchronous call running on this thread, innermost first (a handler may itself make a synchronous call).
thread_local keltoService::SyncCall* t_syncCall = nullptr;

Pennor* g_wsTrace = nullptr;

const char kReasonPrefix[] = "some param is not correct! ";

// A member of an object command without raising for other kinds of value; null when absent.
const Json::Value* member(const Json::Value& command, const char* key) {
    return command.isObject() ? command.find(key, key + std::strlen(key)) : nullptr;
}

}  // namespace

keltoService::SyncCall::SyncCall(keltoService& service)
    : service_(service), outer_(t_syncCall), reply_(nullptr), length_(0) {
    service.bSyncCall = true;
    t_syncCall = this;
}

keltoService::SyncCall::~SyncCall() {
    t_syncCall = outer_;
    delete[] reply_;
}

char* keltoService::SyncCall::TakeReply() {
    char* reply = reply_;
    reply_ = nullptr;
    length_ = 0;
    return reply;
}

keltoService::keltoService() : bSyncCall(false), pLogHandle(nullptr) {}

keltoService::~keltoService() {
    JSONTraceStop(pLogHandle);
    pLogHandle = nullptr;
}

void keltoService::RecvMsgImport(char* text, unsigned long len) {
    stMsgStorage.RecvMsgImport(text, len);
    if (text != nullptr && len != 0) {
        kelto_memset_s(text, len, 0, len);
    }
}

bool keltoService::SendMsgExport(char** out) {
    return stMsgStorage.SendMsgExport(out);
}

void keltoService::SetLogPath(char* path, char* name) {
    if (pLogHandle == nullptr) {
        pLogHandle = JSONTraceStart(path, name);
    }
}

Pennor* keltoService::GetLogHandle() {
    return pLogHandle;
}

unsigned keltoService::CommandNumber(const Json::Value& command) {
    if (!command.isObject()) {
        return 0;
    }
    const Json::Value& cmd = command["cmd"];
    return cmd.isUInt() ? cmd.asUInt() : 0;
}

std::string keltoService::StyledText(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The styled writer gives exactly the layout hosts parse: sorted keys, three blanks, final line break.
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value);
}

namespace {

Json::Value standardReply(int result, const Json::Value& command, const char* name) {
    Json::Value reply(Json::objectValue);
    const Json::Value* description = member(command, "description");
    if (description != nullptr && description->isString()) {
        reply["description"] = *description;
    } else {
        reply["description"] = name != nullptr ? name : "";
    }
    reply["rsp"] = Json::UInt(keltoService::CommandNumber(command));
    reply["result"] = Json::Int(result);
    const Json::Value* sno = member(command, "sno");
    if (sno != nullptr && sno->isUInt()) {
        reply["sno"] = Json::UInt(sno->asUInt());
    }
    return reply;
}

}  // namespace

bool keltoService::route(const char* text, unsigned long len) {
    for (SyncCall* call = t_syncCall; call != nullptr; call = call->outer_) {
        if (&call->service_ != this) {
            continue;
        }
        if (call->reply_ != nullptr || text == nullptr || len == 0) {
            break;  // one reply per call: anything further goes to the main ring
        }
        call->reply_ = new char[len + 1];
        std::memcpy(call->reply_, text, len);
        call->reply_[len] = '\0';
        call->length_ = len;
        return true;
    }
    return stMsgStorage.SendMsgImport(text, len);
}

void keltoService::_makeRetMsgAndSend(int result, Json::Value& command, const char* name) {
    std::string text = StyledText(standardReply(result, command, name));
    route(text.c_str(), text.size());
}

void keltoService::_makeRetMsgAndSend(int result, Json::Value& param, Json::Value& command, const char* name) {
    Json::Value reply = standardReply(result, command, name);
    reply["param"] = param;
    std::string text = StyledText(reply);
    route(text.c_str(), text.size());
}

void keltoService::_makeRetMsgAndSend_IsAsyn(int result, unsigned userId, Json::Value& command, const char* name) {
    Json::Value reply = standardReply(result, command, name);
    reply["user_id"] = Json::UInt(userId);
    std::string text = StyledText(reply);
    stMsgStorage.SendMsgImport(text.c_str(), text.size());
}

bool keltoService::_sendRetMsg(const char* text, unsigned long len) {
    return route(text, len);
}

bool keltoService::_sendRetMsg_IsAysn(const char* text, unsigned long len) {
    return stMsgStorage.SendMsgImport(text, len);
}

void keltoService::_processInputJsonException(const std::exception& error, Json::Value& command) {
    const char* message = error.what();
    if (message == nullptr) {
        return;
    }
    // A command without a text "description" is answered with an empty one.
    const Json::Value* found = member(command, "description");
    std::string description = found != nullptr && found->isString() ? found->asString() : std::string();
    std::printf("some parameter of %s is error :%s\n", description.c_str(), message);
    std::fflush(stdout);
    Json::Value reply(Json::objectValue);
    reply["description"] = description;
    reply["rsp"] = Json::UInt(CommandNumber(command));
    reply["result"] = 1;
    reply["reason"] = std::string(kReasonPrefix) + message;
    std::string text = StyledText(reply);
    route(text.c_str(), text.size());
}

namespace {

Pennor* openTrace(const char* path, const char* name) {
    if (path == nullptr || name == nullptr) {
        return nullptr;
    }
    std::string full = std::string(path) + "/" + name;
    Pennor* logger = Pennor_Open(full.c_str());
    if (logger != nullptr) {
        logger->SetMaxSizeKB(8192);
        logger->SetFileCount(3);
        logger->SetPrintTag("wsservice");
        logger->SetPrintLevel(2);
    }
    return logger;
}

}  // namespace

Pennor* JSONTraceStart(const char* path, const char* name) {
    return openTrace(path, name);
}

void JSONTraceStop(Pennor* logger) {
    if (logger != nullptr) {
        Pennor_Close(logger);
    }
}

void WSTraceStart(const char* path, const char* name) {
    if (path == nullptr || name == nullptr || g_wsTrace != nullptr) {
        return;
    }
    g_wsTrace = openTrace(path, name);
}

void WSTraceStop() {
    if (g_wsTrace != nullptr) {
        Pennor* logger = g_wsTrace;
        Pennor_Close(logger);  // clears only the local copy: the slot keeps the paused logger
    }
}

Pennor* GetLogHdl() {
    return g_wsTrace;
}
