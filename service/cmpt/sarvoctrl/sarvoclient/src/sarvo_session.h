#ifndef SARVOCLIENT_SARVO_SESSION_H
#define SARVOCLIENT_SARVO_SESSION_H
// The terminal session: the readers of the terminal's answers, the address resolution and the request helpers.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kelto_os_adapter.h"
#include "sarvo_internal.h"

class CHttpsClient;

// Which request waits for its answer (HttpResponseType).
enum SarvoHttpResponseType : uint32_t {
    SARVO_HTTP_RSP_SESSION = 0,
    SARVO_HTTP_RSP_CERTIFICATE = 1,
    SARVO_HTTP_RSP_NO_PASSWORD = 2,
    SARVO_HTTP_RSP_AUTH_RESULT = 3,
    SARVO_HTTP_RSP_SHARE_DATA = 5,
    SARVO_HTTP_RSP_NONE = 19,
};

// Result codes of the session.
constexpr uint32_t SARVO_ERR_MISSING_FIELD = 2;
constexpr uint32_t SARVO_ERR_WRONG_PASSWORD = 3;
constexpr uint32_t SARVO_ERR_EXCEPTION_1 = 6;
constexpr uint32_t SARVO_ERR_NOT_FREE = 9;
constexpr uint32_t SARVO_ERR_EXCEPTION_0 = 13;
constexpr uint32_t SARVO_ERR_LOCKED = 14;
constexpr uint32_t SARVO_ERR_AUTH_RECEIVED = 20;
constexpr uint32_t SARVO_ERR_NO_CONFIG = 22;
constexpr uint32_t SARVO_ERR_ANSWER_TIMEOUT = 26;
constexpr uint32_t SARVO_ERR_DNS_FAILED = 27;
constexpr uint32_t SARVO_ERR_DNS_TIMEOUT = 28;
constexpr uint32_t SARVO_ERR_DNS_PENDING = 3001;
// The terminal's address (typed, decoded from a code or handed out by the access server) is not a unicast
// address: a broadcast (also of a network of this computer), multicast, unspecified or reserved one, in any IPv6
// form that carries IPv4, or no address at all.
constexpr uint32_t SARVO_ERR_NOT_UNICAST = 31;

// Why the address cannot be a terminal's ("a multicast address", ...), or null for a unicast address.
const char* SarvoNotUnicastReason(const tagSARVO_S_ADDR_INFO& addr);
// The same for a numeric IPv4 or IPv6 text (IPv6 may stand in brackets); "not an IP address" for anything else.
const char* SarvoNotUnicastText(const char* text);

// Field sizes of the identifiers of the authentication (terminating zero included).
constexpr size_t SARVO_SESSION_ID_LEN = 32;
constexpr size_t SARVO_KEY_LEN = 33;  // 32 characters: the AES-256 key as it stands
constexpr size_t SARVO_IV_LEN = 17;   // 16 characters: the IV as it stands

// The session's part of the connection state (the control channel keeps its own: socket, status, timers). Written
// by the main thread, the HTTPS client's socket thread and the timer thread: words read across threads are
// atomics; the identifier texts are written by the socket thread before it publishes HttpResponseType (release) and
// read after it (acquire).
struct SarvoSessionState {
    CHttpsClient* pDataHttpsClient = nullptr;
    std::atomic<ZORP_RELTIMER_HANDLE> verifyTimer{nullptr};
    // The verify timer ran out and reported the authentication's result: the request gets no other.
    std::atomic<bool> verifyExpired{false};
    // The verify timer of the current authentication was started: once it is gone, whoever took it has ended the
    // authentication.
    std::atomic<bool> verifyArmed{false};
    std::atomic<ZORP_RELTIMER_HANDLE> authResultTimer{nullptr};
    std::atomic<uint32_t> reason{0};
    std::atomic<uint32_t> retryCount{SARVO_RETRY_UNKNOWN};
    uint32_t ctrlPort = 0;
    uint32_t dataPort = 0;
    tagSARVO_S_ADDR_INFO stTerminalAddr{};
    std::atomic<uint32_t> nHttpsResponseStatus{0};
    std::atomic<uint32_t> errorCode{0};
    std::atomic<uint32_t> HttpResponseType{SARVO_HTTP_RSP_NONE};
    std::atomic<uint32_t> dataConnected{0};
    char acSessionID[SARVO_SESSION_ID_LEN]{};
    char acTransmitID[SARVO_SESSION_ID_LEN]{};
    int32_t serial = 0;
    char acControlID[SARVO_SESSION_ID_LEN]{};
    char acKey[SARVO_KEY_LEN]{};
    char acIV[SARVO_IV_LEN]{};
    std::atomic<uint32_t> newVersion{0};
    std::atomic<uint32_t> solutionVersion{255};
    std::atomic<uint32_t> cmdAsHB{0};
    std::atomic<uint32_t> httpsStopped{0};
    // Raised for every name look-up of a connect, so that an older look-up's answer is told apart.
    std::atomic<uint32_t> dnsInquiryNumber{0};
    // Answers come on the data connection in the order of its requests: the requests sent, the answers read and
    // the place of the last request whose answer the main thread waits for. An answer placed before that one
    // belongs to a request given up already. Restarted with each connection.
    std::atomic<uint64_t> requestsSent{0};
    std::atomic<uint64_t> answersRead{0};
    std::atomic<uint64_t> awaitedRequest{0};
    // The outcome polls: the last answer without an outcome (socket thread, under pollLock), and whether the last
    // two were the same, so that the next poll goes without its lines.
    std::mutex pollLock;
    std::string lastPollAnswer;
    std::atomic<bool> pollRepeats{false};
    // The last answer to an outcome poll, handed from the socket thread to the main thread, which acts on it (and
    // opens the control channel) once its wait ends; wiped when taken or replaced (it holds the channel's key).
    std::mutex outcomeLock;
    std::string outcomeAnswer;
};
extern SarvoSessionState g_stSarvoSession;

// Creates the data HTTPS client, initialises it and subscribes the session's callbacks: 0 or 1.
uint32_t SarvoSessionInit();
// Un-initialises and frees the data HTTPS client.
void SarvoSessionUninit();
// Hands one HTTPS tunnel message of the dongle to the data client (its recvFromUsb): 1 when there is none.
uint32_t SarvoSessionUsbRecv(const uint8_t* msg, uint32_t len);
// Over the dongle only the data client gets answers, and the dongle holds one HTTPS session: the access server's
// requests borrow the data client while no terminal connection is under way (main thread). The answers raised
// meanwhile go to onReceive instead of the session. Null when the client is held or absent.
CHttpsClient* SarvoSessionLendDataClient(int (*onReceive)(uint32_t handle, void* userData, int state));
// The borrower is done (its own session closed): the answers go to the session again.
void SarvoSessionReturnDataClient();
// The session's part of the close procedure: frees the verify and auth-result timers, closes the data HTTPS
// session (HTTPS stopped), clears the ports, the address and the flags and wipes the identifiers, key and IV.
void SarvoSessionOnClose();
// Frees the verify timer (an older terminal's capability answer ends the authentication).
void SarvoSessionFreeVerifyTimer();
// Periods of the verify and auth-result timers (5,000 and 500 ms); for tests, before a connection.
void SarvoSessionSetTimerPeriods(uint32_t verifyMs, uint32_t authResultMs);
// How long the main thread waits for the answer of a session request (5,000 ms); for tests.
void SarvoSessionSetAnswerWaitMs(uint32_t ms);
// True while the outcome polls get the answer they got before: the next poll is carried out without its lines.
bool SarvoSessionPollRepeats();

// One request on the data connection: its place, and the awaited place it replaced.
struct SarvoDataRequest {
    uint64_t place;
    uint64_t previousAwaited;
    bool awaited;
};
// Takes the next place on the data connection, before the request is sent (its answer may come before the send
// returns); awaited: the main thread waits for its answer, and the answers of earlier requests are late from now.
SarvoDataRequest SarvoDataRequestBegin(bool awaited);
// The request was not sent: its place is given back.
void SarvoDataRequestFailed(const SarvoDataRequest& request);
// A new connection: no answer of an earlier one comes on it.
void SarvoDataRequestsRestart();
// Connects the data HTTPS client to the terminal unless the data connected flag is set: 0, 1, 18, 22, or the pin
// check's refusal (SARVO_ERR_PEER_CERT, SARVO_ERR_PIN_STORE_WRITE, SARVO_ERR_PIN_STORE_READ).
uint32_t DataHttpConnect();
// Main-thread handlers of messages 27, 29, 34 and 45.
void SarvoClientCtrlConnect(const tagSARVO_S_CONNECTDEV_INFO* info);
void SarvoClientCtrlAuth(const tagSARVO_S_AUTH_INFO* info);
void SarvoClientReqInWithoutPassW();
void MainThreadRequestAuthResult();
// Writes text into out as the inside of a JSON string (quote, backslash and control characters escaped): false
// when it does not fit outSize with its zero.
bool SarvoJsonEscape(const char* text, char* out, size_t outSize);
// One character escaped for the inside of a JSON string into piece: its length (1, 2 or 6).
size_t SarvoJsonEscapeChar(unsigned char c, char piece[8]);

// ---- Connection preparation (main thread) ----
// Stores the ports and resolves the address into the session state: 0, or the failure's code (the close is posted
// and event 3 sent).
uint32_t SetConnectInfo(const tagSARVO_S_CONNECTDEV_INFO* info);
// Makes the data HTTPS session anew and the control socket unless one exists: 0 or 8.
uint32_t CreateConnectResource();
// Starts one name look-up of the attempt: the look-up's code, or 1 without memory.
uint32_t LaunchDnsInquiry(uint32_t family, uint32_t inquiryNumber, const tagSARVO_S_CONNECTDEV_INFO* info);

// ---- Answer readers (substring search over a zero-terminated answer) ----
extern const char SARVO_RSP_SUCCESS_PREFIX[];
extern const char SARVO_RSP_EXCEPTION0_PREFIX[];
extern const char SARVO_RSP_EXCEPTION1_PREFIX[];

// The answer triple of GetGeneralResponse.
struct SarvoGeneralResponse {
    int32_t success;
    uint32_t id;
    uint32_t code;
};

// The text value after pattern, up to the next double quote, copied into out (outSize bytes with the zero): 0, or
// 1 when the pattern or the end is missing, the value is empty or does not fit (out is then left empty).
uint32_t GetHeaderStrValue(const char* answer, const char* pattern, char* out, size_t outSize);
// The same, the value running to the next backslash (a key inside an escaped JSON text).
uint32_t GetOldHeaderStrValue(const char* answer, const char* pattern, char* out, size_t outSize);
// The unsigned number after the first colon from the pattern's start: 0 and *out, or 1.
uint32_t GetHeaderIntValue(const char* answer, const char* pattern, uint32_t* out);
// The same, signed (the serial).
uint32_t GetSerialValue(const char* answer, const char* pattern, int32_t* out);
// The success value of a general answer (0 when it is not one: out untouched); 18 for a null argument.
int32_t GetGeneralResponse(const char* answer, SarvoGeneralResponse* out);
// 1 and the first element of "params", or 0.
uint32_t GetParamsResponse(const char* answer, uint32_t* out);
// 0 and 13 in *out for an exception answer of id 0, else 1.
uint32_t GetExceptionResponse(const char* answer, uint32_t* out);
// 1 and the session id (len bytes from offset 40), or 0 with *errorId 13 or 6 for the exception answers.
uint32_t GetResponseSessionID(const char* answer, char* sessionId, uint32_t* errorId, uint32_t len);

// The target of CheckAndReConnectHttps.
struct SarvoReconnectTarget {
    uint32_t port;
    tagSARVO_S_ADDR_INFO addr;
};
// Connects client to "https://<url address>:<port>" unless *connected: 0, 1 or 22.
uint32_t CheckAndReConnectHttps(CHttpsClient* client, std::atomic<uint32_t>* connected,
                                const SarvoReconnectTarget* target);

// ---- Address resolution ----
uint32_t GetAddrInfoByHostName(const char* text, uint16_t port, tagSARVO_S_ADDR_INFO* out);
uint32_t GetAddrNotHostName(const char* text, uint16_t port, tagSARVO_S_ADDR_INFO* out);
uint32_t GetAddrIsHostName(const char* text, uint16_t port, tagSARVO_S_ADDR_INFO* out);

// One name look-up (192 bytes): request number, family asked, port, error code, address.
struct SarvoDnsInquiry {
    uint32_t requestNumber;
    uint32_t family;  // AF_INET, AF_INET6 or AF_UNSPEC
    uint32_t port;
    uint32_t errorCode;
    tagSARVO_S_ADDR_INFO addr;
};
// The shared result, the number of the current attempt and how many of its look-ups answered, guarded by
// g_dnsResultMutex.
extern std::mutex g_dnsResultMutex;
extern SarvoDnsInquiry g_stDnsResult;
extern uint32_t g_dnsCurrentInquiry;
extern uint32_t g_dnsAnswers;
// Starts a look-up of name (A, AAAA or both by family); the answer frees the inquiry. 0, or the resolver's code
// (no answer comes: the caller frees the inquiry).
uint32_t DnsAsynGetAddrByHostName(uint32_t family, const char* name, SarvoDnsInquiry* inquiry);
// The resolver's answer (resolver thread): stores into the shared result by the first-success rule.
void SarvoDnsAnswer(uint32_t ret, const char* name, const void* addresses, uint32_t count, void* inquiry);

#endif
