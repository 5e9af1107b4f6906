#ifndef SARVOCLIENT_SARVO_JSON_INTERNAL_H
#define SARVOCLIENT_SARVO_JSON_INTERNAL_H
// The JSON front end's event callback and its target, shared with the tests.
#include <cstdint>

// The callback the front end registers with the client: event 1 to 21 becomes a JSON text on the running
// service's outbound ring; other events, or no target, give nothing.
void sarvoclientMsgNotify(uint32_t eventId, uint32_t param1, uint32_t param2, void* data);
// Makes the running service (when there is one) the events' target, as the init command does.
void SarvoJsonSetEventTarget();
// Runs a command text on the caller's thread as the service thread would (nothing without a service).
void SarvoJsonProcessText(char* text);

#endif
