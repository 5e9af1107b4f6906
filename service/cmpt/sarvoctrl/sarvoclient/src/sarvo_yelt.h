#ifndef SARVOCLIENT_SARVO_YELT_H
#define SARVOCLIENT_SARVO_YELT_H
// The access server: projection-code look-up and reachability detection (main thread unless said otherwise).
#include <cstdint>

#include "httptrans/kelto_http_pwd.h"
#include "sarvo_internal.h"
#include "sarvoclient/kelto_sarvo_client.h"

enum SarvoYeltHostType : uint32_t {
    SARVO_YELT_HOST_V4 = 1,
    SARVO_YELT_HOST_V6 = 2,
    SARVO_YELT_HOST_NAME = 3,
};

// One host to probe (message 56 carries eight of them): type 1 or 2, the address in network order.
struct SarvoYeltHost {
    uint32_t type;
    uint8_t addr[16];
    uint8_t reserved[240];
};
static_assert(sizeof(SarvoYeltHost) == 260, "host record is 260 bytes");

// The parse of a server text: type 1 IPv4, 2 IPv6 (addr), 3 a domain name (name).
struct SarvoHostParse {
    uint32_t type = 0;
    uint8_t addr[16] = {};
    char name[256] = {};
};
// 0, or 1 for a null or one-character text and a text that is no host. What follows an '@' is parsed; a port
// after a colon is not split off (the whole text is then a name).
uint32_t SarvoClientParseHostPort(const char* text, SarvoHostParse* out);

// Message 52: 0 when the detection runs (its end reports event 21 once), else 1 or 8 (event 21 sent, except
// without configuration).
uint32_t SarvoClientYeltDetect(const tagSARVO_S_YELT_DETECT_PARAM* param);
// Messages 54 (srv true) and 55 of the detection numbered detection.
void SarvoClientHandleYeltDnsRes(bool srv, uint32_t count, uint32_t result, uint32_t detection);
// Message 56.
void SarvoClientHandleSendHttpDetect(const SarvoYeltHost* hosts, uint32_t count, uint32_t detection);
// Messages 53 and 57: ends the detection numbered detection when it still runs.
void SarvoClientHandleHttpDetectRsul(uint32_t detection);
// Message 58: keeps the proxy for the probes with its password encrypted: 0, 18 for null, or the transport's code.
uint32_t SarvoClientSetProxyServer(const tagSARVO_S_PROXY_INFO* info);
// The detection's wait (10,000 ms); for tests.
uint32_t SarvoYeltDetectPeriod();
void SarvoYeltSetDetectPeriod(uint32_t ms);

// Main-thread handler of messages 52 to 58; false for other ids.
bool SarvoYeltHandleMsg(const SarvoMsgHead& head, const uint8_t* data);

// ---- Projection-code look-up ----
// Reads the access server's answer (zero-terminated) into result, cleared first: 0, 1 when a value does not fit
// its field (an IPAddress above 127 characters, a tmpKey whose Base64 text is above 31 characters or does not
// decode), or SARVO_ERR_NOT_UNICAST when the IPAddress is not a unicast IPv4 or IPv6 address (a name, a broadcast
// or multicast address, any other text) — the answer is then refused and the record left clear.
uint32_t SarvoParseProjectionCodeAnswer(const char* answer, tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT* result);
// Creates and initialises the normal HTTPS client of the look-up (the control part's set-up): 0 or 1.
uint32_t SarvoYeltLookupInit();
void SarvoYeltLookupUninit();
// Message 47: event 19 with the result (0 with the terminal's address, 1 not reachable or send failure, 2 an answer
// refused: a value that does not fit its field, no body, or a body longer than an answer can be, 3 unauthorised, 31
// an IPAddress that is empty, missing or no unicast address, 14 locked, 26 no answer within 5 s, 8 the request could
// not be set, or the HTTP status) and the record (none when the server could not be reached). The projection code
// never reaches a log.
uint32_t SarvoClientSearchProjectionCode(const tagSEARCH_PROJECTION_CODE_PARAM* param);
// Percent-encodes a query value (unreserved characters stay): false when it does not fit outSize with its zero.
bool SarvoPercentEncode(const char* text, char* out, size_t outSize);

#endif
