#ifndef SARVOCLIENT_SARVO_JSON_SERVICE_H
#define SARVOCLIENT_SARVO_JSON_SERVICE_H
/*
 * The projection client's JSON front end: a host hands in command texts ({"cmd": 1 to 35 (masked with 0x4FFFF),
 * "param": {...}, optional "description" and "sno"}), each runs one kelto_sarvo_* function, and the host collects
 * the reply texts ({"description", "rsp", "result", "sno"}) and the client's events 1 to 21 as JSON texts
 * ({"description", "notify": (id & 0xAFFF) | 0xB5000, "param"}) with SendMsgExport. Result 2 answers a text that does
 * not fit its field or a bad count; a member of the wrong kind gets the exception reply (result 1, "reason").
 * Passwords, session ids, projection codes, second-dial digits and cipher lists are wiped from the command once
 * used, and "user_pwd" is sent back empty.
 *
 * The generic names (ServiceStartup, ...) are also exported by other libraries of the system; each library binds
 * its own. The SarvoClient names are this library's alone.
 */
#include <json/value.h>

#include "sarvoclient/kelto_sarvo_client.h"

extern "C" {

/* Starts the service thread (and makes the service when there is none): 0 when it runs now or ran already, else
 * the thread creation's code. After SarvoClientServiceShutDown a new start makes a new service. */
SARVO_API int SarvoClientServiceStartup(void);
/* The same as SarvoClientServiceStartup. */
SARVO_API int ServiceStartup(void);
/* Stops the service thread, waits for it and deletes the service (queued texts are wiped); nothing when none runs.
 * WARNING: never call it from the event callback or from a command. */
SARVO_API void SarvoClientServiceShutDown(void);
/* The same as SarvoClientServiceShutDown. */
SARVO_API void ServiceShutDown(void);
/* Queues a copy of length bytes of text as a command and overwrites the caller's length bytes with zeros: 1 when
 * queued; 0 when there is no service, text is null, length is not positive or the inbound ring is full (the
 * buffer is wiped all the same). */
SARVO_API int SarvoClientRecvMsgImport(char* text, int length);
/* The same as SarvoClientRecvMsgImport. */
SARVO_API int RecvMsgImport(char* text, int length);
/* Takes the next reply or event text into *out (released by the host with delete[]): 1, or 0 when there is no
 * service, out is null or nothing waits. */
SARVO_API uint32_t SarvoClientSendMsgExport(char** out);
/* The same as SarvoClientSendMsgExport. */
SARVO_API uint32_t SendMsgExport(char** out);
/* Runs a parsed command on the caller's thread (starting the service first when none runs) and returns its own
 * reply text (released with delete[]), or null for a command that is no object, a number outside 1 to 35 or no
 * service. Several threads may call it at once; each gets its own reply. Secrets in command are wiped as said
 * above. */
SARVO_API char* SarvoClientCallCmd(Json::Value* command);

}  // extern "C"

#endif
