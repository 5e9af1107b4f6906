#ifndef SARVOCLIENT_SARVO_CTRL_H
#define SARVOCLIENT_SARVO_CTRL_H
// The terminal's control channel: frames, the cipher framing of newer terminals and the receive buffer that
// reassembles what TCP splits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sarvoclient/kelto_sarvo_client.h"
#include "sarvoclient/sarvo_cipher.h"
#include "sarvo_internal.h"

// ---- Frames ----
constexpr uint32_t SARVO_CTRL_IDENT_LEN = 31;      // identifier block of a client frame
constexpr uint32_t SARVO_CTRL_CLIENT_HEAD = 43;    // client frame without payload
constexpr uint32_t SARVO_CTRL_CMD_LEN = 16;        // terminal command frame ("cccc")
constexpr uint32_t SARVO_CTRL_DATA_HEAD = 12;      // terminal data frame ("dddd") without data
constexpr uint32_t SARVO_CTRL_MSG_ID_MIN = 20000;
constexpr uint32_t SARVO_CTRL_MSG_ID_MAX = 35005;
constexpr uint32_t SARVO_CTRL_KEY_LEN = 32;
constexpr uint32_t SARVO_CTRL_IV_LEN = 16;
// The largest frame or envelope a terminal sends: the terminal writes each within one receive of the channel.
// A head that states more is not a head at all, and the receive buffer looks for the next one instead.
constexpr uint32_t SARVO_CTRL_MAX_UNIT = 4096;

// Writes a client frame (43 + len bytes) into out: "dddd", id, parameter, len + 31, the first 31 bytes of ident
// (zero-padded; ident may be null) and the payload. out must hold 43 + len bytes.
void SarvoBuildClientFrame(uint16_t id, uint16_t param, const char* ident, const uint8_t* payload, uint32_t len,
                           uint8_t* out);

// One frame of the terminal.
struct SarvoTermFrame {
    bool command = false;  // "cccc" (16 bytes) or "dddd" (12 + dataLen)
    uint16_t id = 0;
    uint16_t param = 0;
    uint32_t param1 = 0;  // command frames only
    uint32_t param2 = 0;
    const uint8_t* data = nullptr;  // data frames only, inside the read buffer
    uint32_t dataLen = 0;
    size_t frameLen = 0;
};
enum class SarvoFrameRead { Whole, Short, BadMagic };
// Reads the frame at p (n bytes there). Short when the head or the data has not all arrived (a data frame's
// length is then in frame->frameLen once its head is there, else 0); BadMagic when the first four bytes are not
// "cccc" or "dddd".
SarvoFrameRead SarvoReadTermFrame(const uint8_t* p, size_t n, SarvoTermFrame* frame);

// Builds the wire bytes of one client frame: plain, or encrypted and wrapped when key is given. 0, 19 without
// memory, or the cipher's or the envelope's code. Every intermediate buffer is wiped.
uint32_t SarvoBuildCtrlWire(uint16_t id, uint16_t param, const char* ident, const uint8_t* payload, uint32_t len,
                            const uint8_t* key, const uint8_t* iv, uint32_t serial, std::vector<uint8_t>* wire);

// Receive side of one connection. Plain streams hand on each run of whole frames; encrypted streams the plain
// text of each whole envelope (one or more frames). A partial frame or envelope waits for the next receive. Bytes
// that cannot start a unit (a bad magic or envelope tag, a length no unit can have, an envelope that does not
// decrypt) are skipped up to the next place where one can start, so that one bad head never swallows what follows.
class SarvoCtrlReceiver {
public:
    using Sink = void (*)(const uint8_t* bytes, size_t len, void* ctx);
    SarvoCtrlReceiver() = default;
    ~SarvoCtrlReceiver() { Reset(); }
    SarvoCtrlReceiver(const SarvoCtrlReceiver&) = delete;
    SarvoCtrlReceiver& operator=(const SarvoCtrlReceiver&) = delete;

    // Plain mode, nothing pending; the key is wiped.
    void Reset();
    // Encrypted mode with the authentication's key and IV; nothing pending.
    void SetCipher(const uint8_t key[SARVO_CTRL_KEY_LEN], const uint8_t iv[SARVO_CTRL_IV_LEN]);
    bool Encrypted() const { return encrypted_; }
    size_t Pending() const { return buf_.size(); }
    // Appends received bytes and hands on what is whole. The number of bad heads met (each followed by a skip to
    // the next possible head); one log line when the stream goes out of step and one when it is back.
    uint32_t Feed(const uint8_t* bytes, size_t len, Sink sink, void* ctx);

private:
    uint32_t FeedPlain(Sink sink, void* ctx);
    uint32_t FeedEncrypted(Sink sink, void* ctx);
    void Drop(size_t n);
    // Counts a bad head at off and gives the next place at or after from where a unit can start.
    size_t Skip(size_t off, size_t from, const char* what, size_t stated);
    void BackInStep();

    bool encrypted_ = false;
    bool outOfStep_ = false;
    size_t skipped_ = 0;
    uint8_t key_[SARVO_CTRL_KEY_LEN] = {};
    uint8_t iv_[SARVO_CTRL_IV_LEN] = {};
    std::vector<uint8_t> buf_;
};

// Unwraps and decrypts one whole envelope (the head's length must match len - 8 or be less): 0 and the plain text
// in out, else 1. Logged as the channel logs it.
uint32_t DecodeOnePack(const uint8_t* bytes, size_t len, const uint8_t* key, const uint8_t* iv,
                       std::vector<uint8_t>* out);

// ---- Control channel (main thread unless said otherwise) ----
struct tagSARVO_S_ADDR_INFO;

// Connection states (nSarvoStatus).
enum SarvoStatus : uint32_t {
    SARVO_STATUS_FREE = 0,
    SARVO_STATUS_CONNECTING = 1,
    SARVO_STATUS_VERIFYING = 2,
    SARVO_STATUS_VERIFIED = 3,
    SARVO_STATUS_CONNECT = 4,
    SARVO_STATUS_SEND = 5,
    SARVO_STATUS_DISCONNECTING = 6,
};
// Solution versions of the terminal.
constexpr uint32_t SARVO_SOLUTION_OLD = 0;
constexpr uint32_t SARVO_SOLUTION_2_0 = 1;
constexpr uint32_t SARVO_SOLUTION_3_0 = 2;
constexpr uint32_t SARVO_SOLUTION_UNKNOWN = 255;

// Client control messages.
enum SarvoCtrlMsg : uint16_t {
    SARVO_TCP_CLT2SRV_CONNECT = 20000,
    SARVO_TCP_CLT2SRV_QUIT = 20001,
    SARVO_TCP_CLT2SRV_HEART = 20003,
    SARVO_TCP_CLT2SRV_LOCAL_CAPS = 20004,
    SARVO_TCP_CLT2SRV_SHARE_REQ = 20005,
    SARVO_TCP_CLT2SRV_STOP_SHARE = 20006,
    SARVO_TCP_CLT2SRV_ENC_PARAMS = 20007,
    SARVO_TCP_CLT2SRV_UPGRADE_REQ = 30000,
    SARVO_TCP_CLT2SRV_TOKEN_REQ = 30002,
    SARVO_TCP_CLT2SRV_SHARING_PPT = 30003,
};

uint32_t SarvoCtrlGetStatus();
void SarvoCtrlSetStatus(uint32_t status);
// Moves the status from *from to to only while it is *from (a close under way keeps its own); false with the status
// found in *from.
bool SarvoCtrlStatusFromTo(uint32_t* from, uint32_t to);
// How many changes of the status were made on another thread than sarvo_main (tests' fixtures set it themselves);
// for tests of the rule that only sarvo_main changes it.
uint32_t SarvoCtrlStatusChangesOffMain();
uint32_t SarvoCtrlGetSolutionVersion();
bool SarvoCtrlIsNewVersion();
// What the session gives the channel: the terminal's resolved address (its port is the control port), the session
// id and the kind of terminal (solution version 0 for an older one).
void SarvoCtrlSetTerminal(const tagSARVO_S_ADDR_INFO* addr);
// The terminal's address as the channel keeps it for the current connection.
void SarvoCtrlGetTerminal(tagSARVO_S_ADDR_INFO* addr);
void SarvoCtrlSetSession(const char* sessionId, bool newVersion, uint32_t solutionVersion);
// The fields of a positive authentication of a newer terminal. The texts are copied bounded (key 32 and IV 16
// characters, ids 31); false (nothing stored) for a key or IV of another length or a serial outside 0 to 99.
bool SarvoCtrlSetAuth(const char* transmitId, const char* key, const char* iv, int32_t serial, bool cmdAsHeartbeat);
// Creates the control socket (non-blocking) of the terminal address's family unless one exists: 0 or 8.
uint32_t SarvoCtrlCreateSocket();
// Opens the channel: connect, wait for it (5 x 1 s), message 20000, the connect timer of an older terminal, the
// receive thread. 0, 1, 8 or 22.
uint32_t RequestCtrlConnect();
// Starts the keep-alive timer and sends the first heartbeat: 8 when the timer fails, else the send's code.
uint32_t StartSendHeart();
// Sends a control message on the path of the terminal's kind: 0, 21 (id), 8 (no socket), 19, 25 (send failed or
// not done within the bounded wait) or the cipher's code. Any thread; sends are serialised.
uint32_t SendCtrlMessageToDev(uint32_t id, uint32_t param, uint32_t len, const void* payload, uint32_t logFlag);
// Writes all n bytes on a stream socket (through the dongle on the USB path), waiting for room within a bounded
// wait of 3 s; false when the peer is gone or the wait ran out. Callers serialise their own sends.
bool SarvoSocketSendAll(int sock, const uint8_t* p, size_t n);
// Posts message 46; a failed post is logged.
void SarvoCtrlPostClose();
// Message 46: the close procedure.
void MainThreadCloseConnect();
// Main-thread handlers of the channel's and the access server's messages (28, 31-33, 35, 46, 47, 51-59, 61); false
// for other ids. data is the message's aligned data (head.dataLen bytes) or null.
bool SarvoCtrlHandleMsg(uint32_t moduleType, const KeltoMsgHead& head, const uint8_t* data);
// Set-up and release of the control part, on the main thread.
uint32_t SarvoCientCtrlInit();
void SarvoClientCtrlUninit();
// Periods of the keep-alive and connect timers (10,000 and 5,000 ms); for tests, before a connection.
void SarvoCtrlSetTimerPeriods(uint32_t keepAliveMs, uint32_t connectMs);
// How long the user's stop waits for the terminal's answer before the client ends the share itself (3,000 ms);
// for tests.
void SarvoCtrlSetStopWaitMs(uint32_t ms);
// The bytes of control frames received and waiting for the main thread to act on them; for tests.
size_t SarvoCtrlReceivedWaiting();

// ---- Message table (main thread) ----
// Reads the terminal's frames out of one buffer and runs the action of each id. The receive thread hands each
// buffer to the main thread (message 61), which calls this.
void ParseCtrlReceive(const uint8_t* bytes, int32_t len);
// Flags kept between messages (any thread), reset by the close.
void SarvoCtrlResetFlags();
void SarvoCtrlClearCapsReceived();
void SarvoCtrlSetCmdAsHeartbeat(bool on);
// The capabilities of a "2.0" authentication go out: their answer starts nothing.
void SarvoCtrlSetFirstCapSent(bool on);
// A share's capabilities go out, its media ready: the next answer is the share's, also one to the authentication's
// capabilities that the terminal gives only now or never gave.
void SarvoCtrlStartShareCaps();
// The reason of the authentication outcome, reported with an older terminal's capability answer.
void SarvoCtrlSetAuthReason(uint32_t reason);
// Event 6 of an older terminal's capability answer: the kept reason and 255.
void SarvoCtrlNotifyOlderAuthResult();
// A share request (20005) goes out: a 21007 before its answer (21010 or 21006) is ignored. Cleared when the
// request could not be sent.
void SarvoCtrlSetStopMsgPending();
void SarvoCtrlClearStopMsgPending();
uint32_t SarvoCtrlConfState();
// Takes the heartbeat-answered flag (clearing it): true when an answer came since the last take.
bool SarvoCtrlTakeHeartbeatAnswer();
// The terminal answered a heartbeat (or a command counted as one): answered, missed count 0.
void SarvoCtrlHeartbeatAnswered();
// Adds a missed heartbeat: the new count.
uint32_t SarvoCtrlCountMissedHeartbeat();
// One keep-alive expiry (timer thread).
void SarvoCtrlHeartbeatTick();
// Frees the connect timer (the terminal's connect answer).
void SarvoCtrlFreeConnectTimer();
// Frees the access server's detection timer (the close of a connection).
void SarvoYeltStopDetectTimer();
// The password outcome of an older terminal (message 21001), carried out by the session.
void MsgProcCertificate(uint16_t auth, uint32_t reason);
// Whether the connected terminal announced remote support in its session answer: its input (36102) is handed to
// the receiver below only then, and only while a share runs that the user started. Cleared by the close.
void SarvoCtrlSetRemoteSupport(bool on);

// ---- The user's share (any thread; cleared by the close) ----
// The share this client asked for on the user's action, as far as the terminal answered it. Only such a share
// starts the sending state (21006) and lets the terminal's input through: codec information, share answers and
// starts that answer no request of this client start nothing.
enum class SarvoShareAsk : uint32_t {
    None,       // no share asked, or the user stopped it, or it ended
    Preparing,  // a newer terminal: the capabilities (20004) went out, its codec information (21004) is awaited
    Requested,  // the share request (20005) went out, its answer (21010 or 21006) is awaited
    Accepted,   // the terminal accepted (21010), its start (21006) is awaited
    Sharing,    // the terminal took the share (21006)
};
// The user asked to share with a newer terminal: set before its capabilities go out.
void SarvoShareAskPreparing();
// The share request goes out: set before its send, so that a quick answer finds it. False (nothing to request)
// when, with a newer terminal, no share is being prepared any more (the user stopped meanwhile).
bool SarvoShareAskRequest();
// The user stopped the share, or it ended: the state it had.
SarvoShareAsk SarvoShareAskEnd();
SarvoShareAsk SarvoShareAskState();
// The user's stop (20006) waits a bounded time for its answer (21007). Answered, the terminal's answer ends the
// share (event 8 with 0); unanswered, the client ends it at the bound (event 11 with 0) and the answer, should it
// still come, is dropped, so that it never ends a later share.
// Marks a stop awaited, before its 20006 goes out: the number that the bound's expiry names.
uint32_t SarvoStopAwait();
// The 20006 could not go out: no stop awaited.
void SarvoStopNotAwaited();
// The bound ran out for the stop of that number: true when it was still awaited (its answer is then owed), false
// when it was answered meanwhile or the connection ended.
bool SarvoStopGiveUp(uint32_t serial);
// A request whose answer only then counts goes out (true, before its send) or could not be sent (false): the
// sending token (30002, answered by 31002) and the upgrade information (30000, answered by 31000).
void SarvoCtrlExpectToken(bool on);
// The upgrade information counts only within its request's wait (SarvoCtrlUpgradeWaitMs from the request on): a
// later one is dropped as one nobody asked for.
void SarvoCtrlExpectUpgrade(bool on);
uint32_t SarvoCtrlUpgradeWaitMs();
// For tests (5,000 ms).
void SarvoCtrlSetUpgradeWaitMs(uint32_t ms);
// The receiver of the terminal's input through the dongle, when registered.
SARVO_HID_RECV_FUNC SarvoGetHidRecv();
// The receiver's end of the terminal's input, when registered.
SARVO_HID_END_FUNC SarvoGetHidEnd();
// Where the way of the terminal's input may have closed (a share's end, remote support gone, the connection's
// close): when it is closed and input went through since it last closed, the receiver's end is told, once.
void SarvoInputMayHaveEnded();

#endif
