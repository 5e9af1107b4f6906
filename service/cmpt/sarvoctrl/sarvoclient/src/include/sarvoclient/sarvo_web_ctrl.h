#ifndef SARVOCLIENT_SARVO_WEB_CTRL_H
#define SARVOCLIENT_SARVO_WEB_CTRL_H
/*
 * The web control channel of the projection client: the desktop logs into the connected terminal's web interface
 * over HTTPS (three connections: keep-alive, operation, session), keeps the log-in alive with one mailbox request
 * per tick and carries the twelve remote-control operations. Hosts normally reach it through
 * kelto_sarvo_web_ctrl_create_channel, kelto_sarvo_web_ctrl_close_channel and kelto_sarvo_web_ctrl_api; the
 * functions below are the channel's own interface, used by the client's main thread.
 *
 * WARNING: WebCtrlInit, WebCtrlUninit, WebCtrlCreateChannel, WebCtrlCloseChannel, WebCtrlOpr and the single
 * operation entries must run on one thread at a time (the client's main thread while the client runs); they
 * block up to 1 s on a connection's request right and, for the waiting operations, up to 5 s on the answer.
 *
 * Results: 0 success, 1 connect/send failure or answer time-out of the open, 2 an answer whose values do not fit
 * (nothing kept), 8 missing client/connection or a failed request step, 18 bad argument, 19 no memory, 22 no
 * configuration, 30 negative operation code (or, for the open, a terminal certificate that differs from the one
 * pinned), 32 no answer within 5 s, 33 the session id was not in a cookie, 34 microphone switch not 0 or 1, 35 no
 * log-out answer; other values are the terminal's error ids.
 */
#include <stdint.h>

#include "sarvoclient/kelto_sarvo_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One of the channel's three connections (request right, answer state, HTTPS client); owned by the channel. */
typedef struct tagSARVO_S_WEB_CTRL_CONN tagSARVO_S_WEB_CTRL_CONN;

/* Indexes of the three connections. */
#define SARVO_WEB_CONN_KEEPALIVE 0u
#define SARVO_WEB_CONN_OPERATION 1u
#define SARVO_WEB_CONN_SESSION 2u

/* The connection of index 0 to 2 (null above): valid for the life of the process. */
SARVO_API tagSARVO_S_WEB_CTRL_CONN* WebCtrlGetConnection(uint32_t index);

/* Creates the three HTTPS clients and subscribes the answer, send and interrupt callbacks (after WebCtrlUninit).
 * 0, the client's failure code, or 1 when a subscription fails (nothing is kept then). */
SARVO_API uint32_t WebCtrlInit(void);
/* Releases the channel, un-initialises and deletes the three clients and zeroes the channel's state. Always 0. */
SARVO_API uint32_t WebCtrlUninit(void);
/* Opens the channel to chn's terminal (user, password, HTTPS port, address): session id, log-in, CSRF token,
 * request rights and the keep-alive timer. Emits event 1000 with the result. The record is only read; the caller
 * wipes its password. */
SARVO_API uint32_t WebCtrlCreateChannel(const tagSARVO_S_WEB_CTRL_CHN* chn);
/* Logs out (event 1010 with the terminal's answer, event 1001 with the log-out result), stops the three
 * connections and releases the channel. Always 0. */
SARVO_API uint32_t WebCtrlCloseChannel(void);
/* Runs one operation (tagSARVO_E_WEB_CTRL_OPR) with its data and emits event 1002 (operation, result), except for
 * a connection without client (1, no event). */
SARVO_API uint32_t WebCtrlOpr(int32_t opr, const void* data, uint32_t size);

/* The HTTPS clients' answer callback (socket thread): reads the answer the connection waits for. 0, -1 for a failed
 * receive or an unknown handle, 19 without memory. */
SARVO_API int OnWebHTTPSReceive(uint32_t handle, void* userData, int state);
/* The send-complete callback: gives back the request right of operations that keep it only until sent. 0 or -1. */
SARVO_API int OnWebHTTPSSend(uint32_t handle, void* userData, int state);
/* The interrupt callback: marks the connection not connected (state 12). 0 or -1. */
SARVO_API int OnWebHTTPInterRupt(uint32_t handle, void* userData, int state);
/* One keep-alive tick (the timer thread): one mailbox request; the 30th tick in a row without a mailbox answer
 * posts the close and emits event 1003 with that tick's request result. */
SARVO_API void WebCtrlRequestKeepAlive(void* argument);

/* ---- Operation requests on a given connection (no event; 0 when sent, codes 5 and 7 when answered) ---- */

/* Operation 0: data one uint32_t, 0 off or 1 on (34 otherwise). */
SARVO_API uint32_t RequestMicSwitchApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 1: data int32_t switch (0 close, 1 open) and uint32_t volume. */
SARVO_API uint32_t RequestSpeakerOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 2: data int32_t key state (0 press, 1 held, 2 release) and uint32_t key code. */
SARVO_API uint32_t RequestRemoteKeyOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 3: data a text of at most 192 characters (escaped, longer text cut). */
SARVO_API uint32_t RequestSetEditBoxStringOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 4: no data. */
SARVO_API uint32_t RequestEnterCamControlOprApi(tagSARVO_S_WEB_CTRL_CONN* conn);
/* Operation 5: data the number to call (text, 192 characters); waits for the answer (event 1013). */
SARVO_API uint32_t RequestCallNumberOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 6: data the uint32_t site handle. */
SARVO_API uint32_t RequestHangUpCallOprApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 7: no data; waits for the answer (event 1005). */
SARVO_API uint32_t RequestSpeakerVolumeApi(tagSARVO_S_WEB_CTRL_CONN* conn);
/* Operation 8: data uint32_t selector (0 local camera), int32_t action, uint32_t position, uint32_t source. */
SARVO_API uint32_t RequestCamCtrlApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 9: data the digits (text, 65 characters); never logged, the body is wiped once sent. */
SARVO_API uint32_t RequestSecondDailApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 10: data the uint32_t site handle. */
SARVO_API uint32_t RequestCanCelCallApi(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 11: no data. */
SARVO_API uint32_t RequestEndConfApi(tagSARVO_S_WEB_CTRL_CONN* conn);

/* ---- Single operations: check the arguments (18 when missing), run the request, emit event 1002 ---- */

/* Operation 0 on conn. */
SARVO_API uint32_t WebRequestOprMic(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 1 on conn. */
SARVO_API uint32_t WebRequestOprSpeaker(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 2 on conn (a null conn gives 8). */
SARVO_API uint32_t WebRequestOprRemoteKey(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 3 on conn. */
SARVO_API uint32_t WebRequestOprSetEditBoxString(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 4 on conn (a null conn gives 8). */
SARVO_API uint32_t WebRequestOprEnterCamControl(tagSARVO_S_WEB_CTRL_CONN* conn);
/* Operation 5 on conn. */
SARVO_API uint32_t WebRequestOprCallNumber(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 6 on conn. */
SARVO_API uint32_t WebRequestOprHangUpCall(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 7 on conn (a null conn gives 8). */
SARVO_API uint32_t WebRequestSpeakerVolume(tagSARVO_S_WEB_CTRL_CONN* conn);
/* Operation 8 on conn. */
SARVO_API uint32_t WebRequestCamCtrl(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 9 on conn. */
SARVO_API uint32_t WebRequestSecondDail(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 10 on conn. */
SARVO_API uint32_t WebRequestCancelCall(tagSARVO_S_WEB_CTRL_CONN* conn, const void* data, uint32_t size);
/* Operation 11 on conn (a null conn gives 8). */
SARVO_API uint32_t WebRequestEndConf(tagSARVO_S_WEB_CTRL_CONN* conn);

#ifdef __cplusplus
}
#endif

#endif
