#pragma once
// The HTTP transport's JSON command service: a host that speaks only JSON drives kelto_http_* through command
// texts ("cmd" 0x150001 to 0x15000A) and polls reply and event texts (0x150021 to 0x150023). Every entry point
// exists under the generic name all command services export and under an HttpTrans name; each library binds its
// own copy of the generic names.
#include <cstdint>

#include <json/value.h>

#include "httptrans/kelto_http.h"
#include "keltoService/keltoService.h"

extern "C" {

/* Starts the service thread once per process (creating the service when there is none): 0 when it was started
 * now or before, else the thread creation's result. WARNING: once the thread has ended after ServiceShutDown,
 * the service is gone for the rest of the process. */
KELTOSERVICE_API int ServiceStartup(void);
/* The same as ServiceStartup. */
KELTOSERVICE_API int HttpTransServiceStartup(void);
/* Asks the service thread to end; returns at once. The thread destroys the service after its current command. */
KELTOSERVICE_API void ServiceShutDown(void);
/* The same as ServiceShutDown. */
KELTOSERVICE_API void HttpTransServiceShutDown(void);
/* Queues a copy of length bytes of text as a command: 1 when queued, 0 when there is no service, the text is null,
 * length is not positive or the inbound ring is full. The caller's buffer is not changed. */
KELTOSERVICE_API int RecvMsgImport(const char* text, int length);
/* The same as RecvMsgImport. */
KELTOSERVICE_API int HttpTransRecvMsgImport(const char* text, int length);
/* Takes the next reply or event text into *out (the host releases it with delete[]): 1, or 0 when there is no
 * service, out is null or nothing is waiting. */
KELTOSERVICE_API int SendMsgExport(char** out);
/* The same as SendMsgExport. */
KELTOSERVICE_API int HttpTransSendMsgExport(char** out);
/* Runs a parsed command on the caller's thread (starting the service first when its thread never ran) and returns
 * that command's own reply (released with delete[] by the caller), or null for no service, a command that is no
 * object or a command number outside 1 to 10. Other commands' replies never come back here. */
KELTOSERVICE_API char* SyncCmdCall(Json::Value* command);
/* The same as SyncCmdCall. */
KELTOSERVICE_API char* HttpTransCallCmd(Json::Value* command);
/* Runs a command text on the caller's thread (creating the service, no thread, when there is none); the reply
 * goes to SendMsgExport. Texts that are not a JSON object or carry an unknown number get no reply. */
KELTOSERVICE_API void ProcessRecvMsg(char* text);
/* The same as ProcessRecvMsg. */
KELTOSERVICE_API void HttpTransSendCmd(char* text);

}  // extern "C"

/* Fills config from command["param"]["config_param"]: TLS record, cipher list (first 64 identifiers) and proxy
 * record as new allocations, time-outs; passwords copied are replaced by 0 in the command. Returns the sum of the
 * bounded copies' results: 0 when every text fitted. Raises std::exception for a member of the wrong type.
 * Release with ClearConfigParam, also after a failure. */
KELTOSERVICE_API uint32_t GetConfigParam(kelto_http_config_param* config, Json::Value& command);
/* Wipes and releases what GetConfigParam allocated and nulls the pointers; nothing for null. */
KELTOSERVICE_API void ClearConfigParam(kelto_http_config_param* config);
/* The size of a local file, 0 when it cannot be read. */
KELTOSERVICE_API uint64_t GetLocalFileSize(const char* path);
