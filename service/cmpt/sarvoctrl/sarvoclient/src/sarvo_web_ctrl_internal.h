#ifndef SARVOCLIENT_SARVO_WEB_CTRL_INTERNAL_H
#define SARVOCLIENT_SARVO_WEB_CTRL_INTERNAL_H
// The web control channel's readers of the terminal's answers and its text helpers, shared by the channel, its
// tests and its fuzz target. Every reader stays inside the zero-terminated answer and never throws.
#include <cstddef>
#include <cstdint>

#include "sarvoclient/kelto_sarvo_client.h"

// Size of each text of the channel state (session id, cookie value, CSRF token, CSRF body), terminator included.
constexpr size_t SARVO_WEB_TEXT_LEN = 128;
// Longest text of operations 3 and 5 once escaped.
constexpr size_t SARVO_WEB_OPR_TEXT_MAX = 192;

// Result codes of the channel beyond the client's common ones.
constexpr uint32_t SARVO_WEB_ERR_TOO_LONG = 2;
constexpr uint32_t SARVO_WEB_ERR_NO_CONFIG = 22;
constexpr uint32_t SARVO_WEB_ERR_OPR_TYPE = 30;
constexpr uint32_t SARVO_WEB_ERR_EXCEPTION = 31;
constexpr uint32_t SARVO_WEB_ERR_TIMEOUT = 32;
constexpr uint32_t SARVO_WEB_ERR_NOT_COOKIE = 33;
constexpr uint32_t SARVO_WEB_ERR_MIC_SWITCH = 34;
constexpr uint32_t SARVO_WEB_ERR_LOGOUT_TIMEOUT = 35;

// The outcome of a session answer.
struct SarvoWebSession {
    uint32_t status;     // 1 when a session id was found
    uint32_t errorCode;  // why not (or 33 when it came from the body)
    uint32_t cookieMode;
    char sessionId[SARVO_WEB_TEXT_LEN];
};
// Reads the session id from the first Set-Cookie value (null when none) or else from the body.
void WebParseSessionAnswer(const char* setCookie, const char* body, SarvoWebSession* out);

// Reads a log-in answer: 1 and the CSRF token (at most tokenSize - 1 characters), or 0 with *errorCode set
// (the terminal's error id, 1 for an answer of no known form, 2 for a short answer or a token that does not fit).
uint32_t ResponseWebAuth(const char* answer, char* token, size_t tokenSize, uint32_t* errorCode);

// Reads a mailbox answer into the zeroed record: 1 read (also for an answer that is not JSON after its prefix),
// 0 not a mailbox answer, 18 a null argument. *errorId gets the terminal's error id of a failed answer (0 else).
uint32_t ResponseWebMailContent(const char* answer, tagSARVO_S_WEB_CTRL_MAIL_CONTENT* record, uint32_t* errorId);

// Reads a speaker-volume answer into the zeroed record: 1 read, 0 not such an answer. *errorId as above.
uint32_t ResponseWebSpeakerVolume(const char* answer, tagSARVO_S_WEB_CTRL_SPEAKERVOLUME* record,
                                  uint32_t* errorId);

// Escapes the text of operations 3 and 5 into out (outSize > 192): backslash, double quote and control
// characters; at most 192 characters, an escape that would pass them is dropped with the rest of the text.
void WebCtrlTransferString(const char* in, char* out, size_t outSize);

// Test seam: the answer wait (5,000 ms), the request-right wait (1,000 ms) and the pause after each client set-up
// and connect (100 ms).
void WebCtrlSetWaits(uint32_t answerMs, uint32_t semMs, uint32_t pauseMs);

// Test seam: called on the answer thread just before the event of an awaited answer (speaker volume, call number,
// log-out) is emitted; null for none.
void WebCtrlSetAnswerHook(void (*hook)());

#endif
