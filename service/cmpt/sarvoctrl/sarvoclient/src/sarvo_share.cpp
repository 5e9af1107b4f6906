// The share upload: the encoder hook waits while two pictures are queued, the sound insert while its queue is full
// (HoldBack), then each puts its item in the first empty slot; the codec send thread posts the head of each queue to
// the terminal, one request in flight at a time. The send semaphore lives as long as the
// library and is reset per connection, so that neither the send thread nor the HTTPS client's send-complete
// callback can ever meet a destroyed one. A share's stop ends its uploads: what is queued then, and what its
// encoder and its sound still hand over, is never sent (each item carries the number of the share it belongs to).
// The sound keeps step with the picture: a picture reaches the terminal as late as its capture, coding and queue
// made it (on a busy computer several hundred ms), so a sound block is held for the picture captured with it: one
// captured after all of its sound lets it go once that picture is next to go, and the block goes just before it;
// one captured during it, once it has gone out, and the block goes before the next picture; on a still screen the
// block waits as long as the last pictures took. The sound insert does not wait for them: a loopback kept waiting
// falls behind what plays. A live share never lets its sound fall behind: a block whose turn comes too long after it
// was due is dropped, counted and logged.
#include "sarvo_share.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kelto_os_adapter.h"
#include "sarvo_ctrl.h"
#include "sarvo_https_client.h"
#include "sarvo_internal.h"
#include "sarvo_session.h"
#include "share_timeline.h"

namespace {

// The codec queue's bounded lock: this many tries, 1 ms apart.
constexpr uint32_t kLockTries = 3000;
constexpr uint32_t kHoldSleepMs = 2;
constexpr uint32_t kIdleSleepMs = 1;
constexpr uint32_t kUsbTimeoutPostEvery = 5;
// After an upload the screen's size is asked at most this often (ScreenSizeChanged), and was last asked then.
constexpr uint64_t kScreenSizeAskEveryMs = 250;
std::atomic<uint64_t> g_screenSizeAskedMs{0};
// The most a sound block may wait from being due (its hold over, or as DueFrom tells for one a picture let go) to its
// turn to be sent, and so the most its sound is heard behind the picture that shows it (200 ms; tests set it).
std::atomic<uint64_t> g_mostSoundWaitMs{200};
// A block holds 60 ms of sound. When the loopback does not tell when that played, it was between about 120 and 10 ms
// before the block was offered. A picture captured later than the sound came after all of it: the block goes with
// that picture. One captured during it shows what came before its capture, and the next one what came after: the
// block goes between the two, as far after the first as the part of its sound after that capture, when the loopback
// told it (a click in it is as likely in either part as that part is long), else half a picture's interval. Where
// the sound's time was guessed, it goes at once when that picture went out before the block came (the loopback was
// late, and its sound earlier than guessed).
constexpr uint64_t kSoundBlockMs = 60;
constexpr uint64_t kSoundAfterMs = 10;
constexpr uint64_t kSoundUnsureMs = 120;
// That part of the interval less the sound's own way: a block let go still waits for the picture in flight and a busy
// computer's turn.
constexpr uint64_t kSoundOwnWayMs = 35;
// With no such picture (a still screen) a block waits for the slowest recent picture's lag and this much more, and
// never longer than the most.
constexpr uint64_t kSoundHoldMarginMs = 50;
constexpr uint64_t kMostSoundHoldMs = 1000;

uint64_t SteadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A counting semaphore that is never destroyed while the library is loaded; it counts to 1 at most, since one
// request in flight is all it guards.
class SendSemaphore {
public:
    bool Wait(uint32_t ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return count_ > 0; })) return false;
        --count_;
        return true;
    }
    void Post() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            count_ = 1;
        }
        ready_.notify_one();
    }
    void Reset() { Post(); }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    uint32_t count_ = 1;
};

struct Slot {
    uint8_t* data = nullptr;
    uint32_t len = 0;
    uint32_t timeStamp = 0;
    uint32_t share = 0;     // the share it belongs to (g_shareNumber when it was offered)
    uint64_t offeredMs = 0;  // when it was offered (steady clock)
    // A sound block's sound, [from, to) (steady clock), and whether the loopback told it rather than it being guessed.
    uint64_t soundFromMs = 0;
    uint64_t soundToMs = 0;
    bool soundTold = false;
    uint64_t capturedMs = 0;   // a picture's capture (steady clock; 0: not known)
    uint64_t heldUntilMs = 0;  // a sound block's hold at the most (0: none)
    uint64_t dueMs = 0;        // when a sound block became due, its lateness counted from then (0: still held)
};

// A queue filled from slot 0 upwards; slot 0 is the head.
struct DataQueue {
    explicit DataQueue(uint32_t slots) : capacity(slots) {}
    std::mutex lock;
    const uint32_t capacity;
    Slot slots[SARVO_SHARE_SOUND_SLOTS];
    // Read without the lock by the hook's and the insert's hold-back loops and the send thread: the items, and of a
    // sound queue those no longer held.
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> due{0};
};

DataQueue g_codecQueue(SARVO_SHARE_QUEUE_SLOTS);
DataQueue g_audioQueue(SARVO_SHARE_SOUND_SLOTS);
// The send thread's pace of the picture: the capture and hand-over times of the newest picture handed over, the
// recent interval between pictures' captures, and how long the last pictures took from their capture to their
// hand-over (0: not known). The sound insert reads the lag.
std::atomic<uint64_t> g_pictureOutCapturedMs{0};
std::atomic<uint64_t> g_pictureOutMs{0};
std::atomic<uint64_t> g_pictureEveryMs{0};
std::atomic<uint64_t> g_pictureLagMs{0};
// The last pictures handed over, their capture and hand-over times: over a second of them at 25 a second, since a
// block's sound may be told to have played up to a second before it came.
struct PictureOut {
    uint64_t capturedMs = 0;
    uint64_t outMs = 0;
};
std::mutex g_picturesOutMutex;
std::array<PictureOut, 32> g_picturesOut;
size_t g_picturesOutCount = 0;
// The end of the newest sound the loopback told the time of, and when it was offered (steady clock; 0: none in this
// share). A stop waits for the sound up to it by these.
std::atomic<uint64_t> g_soundToldToMs{0};
std::atomic<uint64_t> g_soundToldOfferedMs{0};
// Set while a share's stop lets its last uploads go: no sound block is held any more.
std::atomic<bool> g_soundHoldOver{false};
// Wakes the send thread when an item is queued. Never destroyed: the thread may still wait when the process ends.
std::mutex& g_queuedMutex = *new std::mutex;
std::condition_variable& g_queued = *new std::condition_variable;
SendSemaphore g_sendSem;
std::atomic<bool> g_running{false};
std::atomic<uint32_t> g_sendWaitMs{1000};
// Whether uploads are taken (from a connection's start, or a share's, to a share's stop), and the number of the
// share they belong to, advanced at each stop.
std::atomic<bool> g_shareOpen{true};
std::atomic<uint32_t> g_shareNumber{1};

// Upload counters. The frame number is also cleared by the close (main thread), the share's end and the data
// connection's interrupt (socket thread); the others are the send thread's, cleared by the close.
// The frame number is the low half of g_frameNo; the high half counts its clears, so that a picture handed over just
// before a clear is not counted after it (the next share's first picture would be numbered 1).
std::atomic<uint64_t> g_frameNo{0};
constexpr uint64_t kFrameClear = uint64_t{1} << 32;
uint32_t FrameNumberOf(uint64_t state) { return static_cast<uint32_t>(state); }
// Back to frame 0, as one more clear.
void ClearFrameNumber() {
    uint64_t state = g_frameNo.load();
    while (!g_frameNo.compare_exchange_weak(state, (state & ~uint64_t{0xFFFFFFFF}) + kFrameClear)) {
    }
}
std::atomic<uint32_t> g_lostNo{0};
std::atomic<uint32_t> g_sendTimeout{0};
std::atomic<uint32_t> g_lostNoKey{0};
std::atomic<uint32_t> g_sendTimeoutKey{0};
// Set while a handed-over upload waits for its send-complete report.
std::atomic<bool> g_inFlight{false};
// The share's timeline key of the picture in flight (0 for sound, or when the timeline is off).
std::atomic<uint64_t> g_inFlightKey{0};
// Held from the status check to the hand-over, so that the close never tears the data session down under a send.
std::mutex g_uploadMutex;

// What a share sent, told once a minute at information level (each upload's own lines are debug): the pictures and
// sound blocks handed over, their bytes, and the pictures lost to a send that did not end in time. The send
// thread's; started anew by the close.
struct UploadSummary {
    std::chrono::steady_clock::time_point since{};
    uint32_t pictures = 0;
    uint32_t sounds = 0;
    uint64_t bytes = 0;
    uint32_t lost = 0;
    uint32_t soundsLate = 0;  // sound blocks dropped: their turn came too late
    bool started = false;
};
std::atomic<uint32_t> g_summaryEveryMs{60000};
UploadSummary g_summary;
std::mutex g_summaryMutex;

void TellSummaryLocked(std::chrono::steady_clock::time_point now) {
    const UploadSummary& u = g_summary;
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - u.since).count();
    if (u.soundsLate == 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "share: %u pictures and %u sound blocks sent (%.1f MB) in the last %lld s, %u lost",
                       u.pictures, u.sounds, static_cast<double>(u.bytes) / 1048576.0, seconds, u.lost);
        return;
    }
    SARVO_LOG_DATA(SARVO_LOG_WAR,
                   "share: %u pictures and %u sound blocks sent (%.1f MB) in the last %lld s, %u lost; %u sound blocks "
                   "(%u ms) dropped, too late to keep step with the picture",
                   u.pictures, u.sounds, static_cast<double>(u.bytes) / 1048576.0, seconds, u.lost, u.soundsLate,
                   u.soundsLate * 60);
}

// One upload handed over, or (sent false) one picture lost, or (late) one sound block dropped.
void NoteUpload(bool sent, bool sound, uint32_t len, bool late = false) {
    std::lock_guard<std::mutex> hold(g_summaryMutex);
    UploadSummary& u = g_summary;
    const auto now = std::chrono::steady_clock::now();
    if (!u.started) {
        u = UploadSummary{};
        u.since = now;
        u.started = true;
        if (sent && !sound) SARVO_LOG_DATA(SARVO_LOG_INF, "share: the first picture goes out (%u bytes)", len);
    }
    if (late) {
        ++u.soundsLate;
    } else if (!sent) {
        ++u.lost;
    } else {
        ++(sound ? u.sounds : u.pictures);
        u.bytes += len;
    }
    if (now - u.since < std::chrono::milliseconds(g_summaryEveryMs.load())) return;
    TellSummaryLocked(now);
    const bool started = u.started;
    u = UploadSummary{};
    u.since = now;
    u.started = started;
}

// The share's end: what it sent since the last summary, then a new count.
void EndSummary() {
    std::lock_guard<std::mutex> hold(g_summaryMutex);
    if (g_summary.started &&
        (g_summary.pictures != 0 || g_summary.sounds != 0 || g_summary.lost != 0 || g_summary.soundsLate != 0)) {
        TellSummaryLocked(std::chrono::steady_clock::now());
    }
    g_summary = UploadSummary{};
}

bool Connected(uint32_t status) {
    return status != SARVO_STATUS_FREE && status != SARVO_STATUS_CONNECTING && status != SARVO_STATUS_VERIFYING &&
           status != SARVO_STATUS_DISCONNECTING;
}

bool UsbPath() { return SarvoClientModuleType() == 2; }

// Takes the queue's lock within its bound: false (logged) when it stays taken.
bool LockBounded(DataQueue& q) {
    for (uint32_t i = 0; i < kLockTries; ++i) {
        if (q.lock.try_lock()) return true;
        ZORP_SleepMs(1);
    }
    SARVO_LOG_DATA(SARVO_LOG_ERR, "Wait time over 3s!");
    return false;
}

uint32_t FindEmpty(const DataQueue& q) {
    for (uint32_t i = 0; i < q.capacity; ++i) {
        if (q.slots[i].data == nullptr) return i;
    }
    return q.capacity;
}

// Copies prefix (may be null) and data into the first empty slot; the lock must be held. A slot whose dueMs is not
// 0 counts as due.
uint32_t InsertLocked(DataQueue& q, const uint8_t* prefix, uint32_t prefixLen, const uint8_t* data, uint32_t len,
                      const Slot& item) {
    uint32_t index = FindEmpty(q);
    if (index >= q.capacity) {
        SARVO_LOG_DATA(SARVO_LOG_WAR, "Queue is full!");
        return SARVO_ERR;
    }
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(prefixLen) + len));
    if (copy == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Malloc ERROR!");
        return SARVO_ERR;
    }
    if (prefixLen != 0) std::memcpy(copy, prefix, prefixLen);
    std::memcpy(copy + prefixLen, data, len);
    q.slots[index] = item;
    q.slots[index].data = copy;
    q.slots[index].len = prefixLen + len;
    if (item.dueMs != 0) q.due.fetch_add(1);
    q.count.fetch_add(1);
    {
        std::lock_guard<std::mutex> wake(g_queuedMutex);
    }
    g_queued.notify_one();
    return SARVO_OK;
}

void FreeHeadLocked(DataQueue& q) {
    if (q.slots[0].data == nullptr) {
        q.slots[0].len = 0;
        q.slots[0].timeStamp = 0;
        return;
    }
    std::free(q.slots[0].data);
    if (q.slots[0].dueMs != 0) q.due.fetch_sub(1);
    for (uint32_t i = 0; i + 1 < q.capacity; ++i) q.slots[i] = q.slots[i + 1];
    q.slots[q.capacity - 1] = Slot{};
    q.count.fetch_sub(1);
}

// Whether the queue takes no item now: two pictures wait, or every slot is taken.
bool Waiting(const DataQueue& q) {
    return (&q == &g_codecQueue && q.count.load() >= 2) || q.count.load() >= q.capacity;
}

// Waits while the queue takes no item; false when the send thread stops or the share ends meanwhile (the item is
// dropped).
bool HoldBack(const DataQueue& q, uint32_t share) {
    while (Waiting(q)) {
        if (!g_running.load() || g_shareNumber.load() != share) return false;
        ZORP_SleepMs(kHoldSleepMs);
    }
    return g_shareNumber.load() == share;
}

// Whether an item of the share numbered share is to be queued: the share still takes uploads, and the queue lets it
// in once at most one item waits. False, told by the item's kind, when the share stops or the send thread ends
// meanwhile.
bool Admitted(const DataQueue& q, uint32_t share, const char* item) {
    if (g_shareOpen.load() && HoldBack(q, share)) return true;
    if (g_running.load()) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "the share has stopped: %s dropped", item);
    } else {
        SARVO_LOG_DATA(SARVO_LOG_WAR, "send thread stopping, %s dropped", item);
    }
    return false;
}

// Empties a queue (its lock held): what a share left unsent when it ended.
uint32_t DropAllLocked(DataQueue& q) {
    uint32_t dropped = 0;
    while (q.slots[0].data != nullptr) {
        FreeHeadLocked(q);
        ++dropped;
    }
    return dropped;
}

void CloseForUpload(const char* why, uint32_t count) {
    SARVO_LOG_DATA(SARVO_LOG_ERR, why, count);
    SarvoCtrlPostClose();
    SarvoClientNotifyDisConnectStatus(7);
}

// Steps 5 to 8 of one request, under the upload lock: the request line, the headers, the hand-over. 0 when handed
// over; otherwise the failing step's code (the semaphore is then the caller's to post).
uint32_t HandOver(CHttpsClient* client, const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t isSound,
                  uint64_t frameState) {
    SarvoSessionState& s = g_stSarvoSession;
    const uint32_t frameNo = FrameNumberOf(frameState);
    uint32_t ret = SARVO_OK;
    if (frameNo == 0) {
        const std::string url = SarvoTerminalUrl(s.stTerminalAddr, s.dataPort, "WEB_RequestSubmitSarvoAux");
        ret = client->SetRequestLine("POST", url.c_str(), "HTTP/1.1");
        if (ret != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Call SetRequestLine return failed. nRet = 0x%x.", ret);
            return ret;
        }
    }
    ret = client->InitDefaultHeader();
    if (ret != SARVO_OK) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call InitDefaultHeader return failed: 0x%x", ret);
        return ret;
    }
    char values[4][16];
    std::snprintf(values[0], sizeof values[0], "%u", frameNo);
    std::snprintf(values[1], sizeof values[1], "%u", len);
    std::snprintf(values[2], sizeof values[2], "%u", isSound != 0 ? 0u : timeStamp);
    std::snprintf(values[3], sizeof values[3], "%u", SarvoCM_VideoProto());
    const char* const headers[][2] = {{"SessionID", s.acSessionID},
                                      {"Frame-No", values[0]},
                                      {"Content-Length", values[1]},
                                      {"Time-Stamp", values[2]},
                                      {"Video-Proto", values[3]}};
    for (const auto& header : headers) {
        ret = client->SetHeader(header[0], header[1]);
        if (ret != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_ERR, "Call SetHeader return failed: 0x%x", ret);
            return ret;
        }
    }
    s.HttpResponseType.store(SARVO_HTTP_RSP_SHARE_DATA, std::memory_order_release);
    SARVO_LOG_DATA(SARVO_LOG_DBG, "Before http send data len: %u, time: %u", len, timeStamp);
    const uint64_t key = isSound == 0 && velkaro_timeline::On() ? velkaro_timeline::KeyOf(data, len) : 0;
    if (key != 0) velkaro_timeline::Note("sending", key);
    g_inFlightKey = key;
    g_inFlight = true;
    // Nobody waits for an upload's answer: it takes its place on the connection only.
    const SarvoDataRequest request = SarvoDataRequestBegin(false);
    ret = client->Send(data, len);
    if (ret != SARVO_OK) {
        SarvoDataRequestFailed(request);
        g_inFlight = false;
        SARVO_LOG_DATA(SARVO_LOG_ERR, "Call Send return failed, nRtn = 0x%x", ret);
        return ret;
    }
    return SARVO_OK;
}

// Whether the screen's size changed, asked after an upload at most every kScreenSizeAskEveryMs: the host's answer
// may cost a display connection of its own (the capture's last picture answers it while a share runs), which after
// every one of twenty and more uploads a second took a busy computer's send thread up to 190 ms, the sound and the
// pictures waiting behind it.
bool ScreenSizeChanged() {
    const uint64_t now = SteadyMs();
    uint64_t asked = g_screenSizeAskedMs.load();
    if (asked != 0 && now - asked < kScreenSizeAskEveryMs) return false;
    if (!g_screenSizeAskedMs.compare_exchange_strong(asked, now)) return false;
    return SarvoCM_DetectScrnResolution() == 1;
}

// Whether a sound block due since then (0: not known) is too late to keep step with the picture now.
bool SoundTooLate(uint64_t dueMs) { return dueMs != 0 && SteadyMs() - dueMs > g_mostSoundWaitMs.load(); }

// Waits for the request before to have gone out: this one's turn. False when the endpoint is not connected, or the
// turn did not come within the send wait (the upload, of len bytes, is then counted lost).
bool TakeTurn(uint32_t len, uint32_t isSound, bool usb) {
    uint32_t status = SarvoCtrlGetStatus();
    if (!Connected(status)) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "Not connect the endpoint: %u", status);
        return false;
    }
    std::atomic<uint32_t>& timeouts = usb ? g_sendTimeoutKey : g_sendTimeout;
    SARVO_LOG_DATA(SARVO_LOG_DBG, "Wait sem for send");
    bool got = g_sendSem.Wait(g_sendWaitMs.load());
    SARVO_LOG_DATA(SARVO_LOG_DBG, "After wait sem for send:%d, LastErr:%d", got ? 0 : -1, got ? 0 : ETIMEDOUT);
    if (got) return true;
    uint32_t count = timeouts.load();
    SARVO_LOG_DATA(SARVO_LOG_WAR, "No.%u frame is lost! OVER_TIME:%u, %u>%u?", FrameNumberOf(g_frameNo.load()),
                   g_sendWaitMs.load(), count, SARVO_SHARE_MAX_TIMEOUTS);
    NoteUpload(false, isSound != 0, len);
    count = timeouts.fetch_add(1) + 1;
    if (usb && count % kUsbTimeoutPostEvery == 0) {
        SARVO_LOG_DATA(SARVO_LOG_INF, "Post sem, g_ulSendTimeoutKey:%u", count);
        g_sendSem.Post();
    }
    if (count > SARVO_SHARE_MAX_TIMEOUTS) {
        // Cleared here so that one run of drops ends the connection once.
        timeouts = 0;
        CloseForUpload("data by data channel error %u times ,close connection", count);
    }
    return false;
}

// One request of the share numbered share, in its turn: an upload of a share that has ended by then is not handed
// over, nor a sound block due since dueMs (0: not known) whose turn came too late. handedMs (may be null) gets when
// it was handed over.
uint32_t SendInTurn(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t isSound, bool usb, uint32_t share,
                    uint64_t dueMs, uint64_t* handedMs = nullptr) {
    std::atomic<uint32_t>& timeouts = usb ? g_sendTimeoutKey : g_sendTimeout;
    std::atomic<uint32_t>& lost = usb ? g_lostNoKey : g_lostNo;
    uint32_t status = 0;
    uint32_t ret = SARVO_OK;
    uint64_t frameState = 0;
    {
        std::lock_guard<std::mutex> hold(g_uploadMutex);
        CHttpsClient* client = g_stSarvoSession.pDataHttpsClient;
        status = SarvoCtrlGetStatus();
        if (!Connected(status) || client == nullptr) {
            SARVO_LOG_DATA(SARVO_LOG_DBG, "Not connect the endpoint: %u", status);
            g_sendSem.Post();
            return SARVO_ERR;
        }
        if (share != g_shareNumber.load()) {
            SARVO_LOG_DATA(SARVO_LOG_DBG, "an upload of a share that has ended is not sent");
            g_sendSem.Post();
            return SARVO_OK;
        }
        if (isSound != 0 && SoundTooLate(dueMs)) {
            SARVO_LOG_DATA(SARVO_LOG_DBG, "sound block dropped: its turn came %llu ms after it was due",
                           static_cast<unsigned long long>(SteadyMs() - dueMs));
            NoteUpload(false, true, len, true);
            g_sendSem.Post();
            return SARVO_OK;
        }
        frameState = g_frameNo.load();
        ret = HandOver(client, data, len, timeStamp, isSound, frameState);
        if (handedMs != nullptr) *handedMs = SteadyMs();
    }
    if (ret != SARVO_OK) {
        uint32_t count = lost.fetch_add(1) + 1;
        if (count < SARVO_SHARE_MAX_LOST) {
            g_sendSem.Post();
            return ret;
        }
        lost = 0;
        CloseForUpload("Send data by data channel error %u times,close connection!", count);
        return ret;
    }
    NoteUpload(true, isSound != 0, len);
    // The next number, unless the number was cleared since this picture's header took it.
    if (isSound == 0 && g_frameNo.compare_exchange_strong(frameState, frameState + 1)) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "g_stClientCtrlManage.nFrameNo: %u", FrameNumberOf(frameState + 1));
    }
    lost = 0;
    // On the USB path the send-complete report clears the time-out count.
    if (!usb) timeouts = 0;
    if (ScreenSizeChanged()) {
        uint32_t post = SarvoPostRequest(SARVO_E_MSG_SCREEN_SIZE_CHANGE, 0, 0, nullptr, 0);
        if (post != SARVO_OK) SARVO_LOG_DATA(SARVO_LOG_ERR, "send msg fail: %u", post);
    }
    return SARVO_OK;
}

uint32_t SendOne(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t isSound, bool usb, uint32_t share) {
    if (data == nullptr || len == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "No data to submit!");
        return SARVO_OK;
    }
    if (!TakeTurn(len, isSound, usb)) return SARVO_ERR;
    return SendInTurn(data, len, timeStamp, isSound, usb, share, 0);
}

// The picture's pace after a picture captured then (0: not known) was handed over at handedMs: its time, not that of
// the request's bookkeeping after it, which a busy computer may stall.
void NotePictureOut(uint64_t capturedMs, uint64_t handedMs) {
    if (capturedMs == 0 || handedMs == 0) return;
    const uint64_t now = handedMs;
    const uint64_t lag = now > capturedMs ? now - capturedMs : 0;
    // A quarter of each new figure: a faster machine moves it within a second.
    const auto average = [](std::atomic<uint64_t>& figure, uint64_t value) {
        const uint64_t before = figure.load();
        figure = std::max<uint64_t>(before == 0 ? value : (3 * before + value) / 4, 1);
    };
    // The lag goes up at once with a slower picture, so that the next slow one still finds its sound waiting.
    if (lag > g_pictureLagMs.load()) {
        g_pictureLagMs = lag;
    } else {
        average(g_pictureLagMs, lag);
    }
    const uint64_t last = g_pictureOutCapturedMs.load();
    if (capturedMs <= last) return;
    if (last != 0) average(g_pictureEveryMs, std::min(capturedMs - last, kMostSoundHoldMs));
    {
        // Kept before it is the newest: a block it lets go finds it.
        std::lock_guard<std::mutex> hold(g_picturesOutMutex);
        g_picturesOut[g_picturesOutCount++ % g_picturesOut.size()] = {capturedMs, now};
    }
    g_pictureOutCapturedMs = capturedMs;
    g_pictureOutMs = now;
}

// The first picture kept that was captured at or after fromMs (outMs 0: none kept).
PictureOut FirstOutFrom(uint64_t fromMs) {
    std::lock_guard<std::mutex> hold(g_picturesOutMutex);
    const size_t size = g_picturesOut.size();
    const size_t kept = std::min(g_picturesOutCount, size);
    for (size_t i = g_picturesOutCount - kept; i < g_picturesOutCount; ++i) {
        const PictureOut& picture = g_picturesOut[i % size];
        if (picture.capturedMs >= fromMs) return picture;
    }
    return {};
}

// How long after the hand-over of a picture captured at capturedMs the block goes (see kSoundBlockMs): 0 when the
// picture came after all of its sound.
uint64_t AfterPictureCapturedDuring(const Slot& block, uint64_t capturedMs) {
    if (capturedMs >= block.soundToMs) return 0;
    const uint64_t every = g_pictureEveryMs.load();
    const uint64_t length = block.soundToMs - block.soundFromMs;
    const uint64_t part = block.soundTold && length != 0
                              ? every * (block.soundToMs - std::max(capturedMs, block.soundFromMs)) / length
                              : every / 2;
    return part - std::min(part, kSoundOwnWayMs);
}

// The capture of the picture next to go, when it is of this share (0: none, or not known).
uint64_t NextPictureCapturedMs() {
    std::lock_guard<std::mutex> hold(g_codecQueue.lock);
    const Slot& head = g_codecQueue.slots[0];
    return head.data != nullptr && head.share == g_shareNumber.load() ? head.capturedMs : 0;
}

// When the hold of a sound block ends by the newest picture handed over, or by the picture next to go, captured
// nextCapturedMs (0: none), after all of its sound (UINT64_MAX: not by them). Such a block goes just before that
// picture: it carries that picture's number, and the picture's way after it (its hand-over waits for the block's to
// have gone out, a busy computer's turn) no longer adds to the sound's.
uint64_t HoldEndByPicture(const Slot& block, uint64_t nextCapturedMs = 0) {
    if (nextCapturedMs != 0 && nextCapturedMs >= block.soundToMs) return 0;
    const uint64_t captured = g_pictureOutCapturedMs.load();
    if (captured == 0 || captured < block.soundFromMs) return UINT64_MAX;
    if (captured >= block.soundToMs) return 0;
    // That picture went out before the block came: the loopback was late, and a guessed sound earlier than guessed.
    const uint64_t out = g_pictureOutMs.load();
    if (!block.soundTold && out < block.offeredMs) return 0;
    return out + AfterPictureCapturedDuring(block, captured);
}

// When a sound block no longer held (now) became due, its lateness counted from then. One a picture let go is late
// by the picture that shows its first part, the first captured after it began, not by its own release: a loopback
// that read the sound late would otherwise add to the wait the send thread allows it. The part of its sound before
// that capture plays at the terminal as long after the picture's hand-over as the block's hand-over was, and as far
// into the block as it lies, so the block is due that much before the hand-over. Where its place after the picture
// and that part come to more than the wait (pictures that far apart), no place keeps that part in step: the block
// keeps step with the next picture, and is due at its place. A guessed sound is taken at its latest.
uint64_t DueFrom(const Slot& block, uint64_t now, uint64_t nextCapturedMs = 0) {
    const uint64_t byPicture = HoldEndByPicture(block, nextCapturedMs);
    const bool letGo = byPicture <= now && (block.heldUntilMs == 0 || byPicture <= block.heldUntilMs);
    if (!letGo) return now;
    const PictureOut first = FirstOutFrom(block.soundTold ? block.soundFromMs : block.soundToMs);
    if (first.outMs == 0) return now;
    const uint64_t after = AfterPictureCapturedDuring(block, first.capturedMs);
    const uint64_t shownTo = std::min(first.capturedMs, block.soundToMs);
    const uint64_t shown = std::min(kSoundBlockMs, shownTo - std::min(shownTo, block.soundFromMs));
    if (after + shown > g_mostSoundWaitMs.load()) return std::min(now, first.outMs + after);
    return std::max<uint64_t>(1, std::min(now, first.outMs - std::min(first.outMs, shown)));
}

// Ends the hold of the sound blocks, in their order, whose picture has gone out or whose hold is over (and of those
// of a share that has ended, which are then passed over). Returns when the hold of the first block still held ends
// (0: none is held). The send thread's.
uint64_t ReleaseSound() {
    if (g_audioQueue.count.load() == g_audioQueue.due.load()) return 0;
    const uint64_t next = NextPictureCapturedMs();
    std::lock_guard<std::mutex> hold(g_audioQueue.lock);
    const uint64_t now = SteadyMs();
    const bool over = g_soundHoldOver.load();
    const uint32_t share = g_shareNumber.load();
    for (uint32_t i = 0; i < g_audioQueue.capacity && g_audioQueue.slots[i].data != nullptr; ++i) {
        Slot& block = g_audioQueue.slots[i];
        if (block.dueMs != 0) continue;
        const uint64_t until = std::min(block.heldUntilMs, HoldEndByPicture(block, next));
        if (!over && block.share == share && now < until) return until;
        block.dueMs = over ? now : DueFrom(block, now, next);
        g_audioQueue.due.fetch_add(1);
    }
    return 0;
}

// Whether the head of q (the lock held) is still the item taken as head: a stop may have dropped it, and the next
// share's first item may have its freed memory (the share tells them apart).
bool SameHead(const DataQueue& q, const Slot& head) {
    const Slot& now = q.slots[0];
    return now.data == head.data && now.share == head.share && now.len == head.len && now.offeredMs == head.offeredMs;
}

// Sends the head of q, then removes it whatever the result; false when there is none, or it is a sound block still
// held. The head of a share that has ended, and a sound block whose turn came too late, go unsent. The turn is
// waited for without the queue's lock, which the encoder's hook, the loopback and a stop take meanwhile: a slow
// terminal held them all. The lock is held through the hand-over only.
bool SendHead(DataQueue& q, bool sound) {
    if (q.count.load() == 0 || (sound && q.due.load() == 0)) return false;
    Slot head;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        head = q.slots[0];
    }
    // Held still: a block offered after it was due at once (the hold ended meanwhile) waits its turn.
    if (head.data == nullptr || (sound && head.dueMs == 0)) return false;
    const bool unsent = head.share != g_shareNumber.load() || (sound && SoundTooLate(head.dueMs));
    const bool turn = !unsent && TakeTurn(head.len, sound ? 1 : 0, UsbPath());
    std::lock_guard<std::mutex> hold(q.lock);
    if (!SameHead(q, head)) {
        // A stop dropped it meanwhile: the turn goes to the next head.
        if (turn) g_sendSem.Post();
        return true;
    }
    if (head.share != g_shareNumber.load()) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "an upload of a share that has ended is not sent");
        if (turn) g_sendSem.Post();
    } else if (unsent) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "sound block dropped: its turn came %llu ms after it was due",
                       static_cast<unsigned long long>(SteadyMs() - head.dueMs));
        NoteUpload(false, true, head.len, true);
    } else if (turn) {
        uint64_t handedMs = 0;
        uint32_t ret = SendInTurn(head.data, head.len, head.timeStamp, sound ? 1 : 0, UsbPath(), head.share,
                                  sound ? head.dueMs : 0, &handedMs);
        if (ret != SARVO_OK) {
            SARVO_LOG_DATA(SARVO_LOG_DBG, "SendDataToServerByHttps error!");
        } else if (!sound) {
            NotePictureOut(head.capturedMs, handedMs);
        }
    }
    FreeHeadLocked(q);
    return true;
}

// A share's item, queued as the share it belongs to; a picture captured at capturedMs (0: not known).
uint32_t InsertCodecShareData(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t share,
                              uint64_t capturedMs = 0) {
    if (data == nullptr || len == 0) return SARVO_ERR;
    if (!LockBounded(g_codecQueue)) return SARVO_ERR;
    Slot item{};
    item.timeStamp = timeStamp;
    item.share = share;
    item.offeredMs = SteadyMs();
    item.capturedMs = capturedMs;
    uint32_t ret = InsertLocked(g_codecQueue, nullptr, 0, data, len, item);
    g_codecQueue.lock.unlock();
    return ret;
}

// A sound block offered then, its sound played from playedMs (0: not known): held for the picture's lag when the
// pictures tell it, due at once when they do not.
uint32_t InsertAudioShareData(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t share, uint64_t offeredMs,
                              uint64_t playedMs = 0) {
    if (data == nullptr || len == 0) return SARVO_ERR;
    uint8_t marker[SARVO_AUDIO_MARKER_LEN];
    for (uint32_t i = 0; i < SARVO_AUDIO_MARKER_LEN; ++i) marker[i] = static_cast<uint8_t>(SARVO_AUDIO_MARKER >> (8 * i));
    Slot item{};
    item.timeStamp = timeStamp;
    item.share = share;
    item.offeredMs = offeredMs;
    // A time told after the offer, or long before it, is not a time this block's sound could have played.
    item.soundTold = playedMs != 0 && playedMs <= offeredMs && offeredMs - playedMs <= kMostSoundHoldMs;
    item.soundFromMs = item.soundTold ? playedMs : offeredMs - std::min(offeredMs, kSoundUnsureMs);
    item.soundToMs =
        item.soundTold ? std::min(playedMs + kSoundBlockMs, offeredMs) : offeredMs - std::min(offeredMs, kSoundAfterMs);
    // The next picture is captured a picture's interval after the last one, at the sound's end at the soonest, and
    // handed over a picture's lag later; on a still screen none comes, and the block waits that long.
    const uint64_t lag = g_pictureLagMs.load();
    const uint64_t next = std::max(item.soundToMs, g_pictureOutCapturedMs.load() + g_pictureEveryMs.load());
    const uint64_t end = std::min(offeredMs + kMostSoundHoldMs, next + lag + kSoundHoldMarginMs);
    if (lag == 0 || g_soundHoldOver.load()) {
        item.dueMs = offeredMs;
    } else if (end <= offeredMs) {
        item.dueMs = DueFrom(item, offeredMs);
    } else {
        item.heldUntilMs = end;
    }
    uint32_t ret = SARVO_OK;
    {
        std::lock_guard<std::mutex> lock(g_audioQueue.lock);
        ret = InsertLocked(g_audioQueue, marker, SARVO_AUDIO_MARKER_LEN, data, len, item);
    }
    if (ret == SARVO_OK && item.soundTold) {
        g_soundToldToMs = std::max(g_soundToldToMs.load(), item.soundToMs);
        g_soundToldOfferedMs = offeredMs;
    }
    return ret;
}

// The capture time a picture's hook record tells (its steady clock's low 32 bits), 0 when it tells none or none
// that can be so.
uint64_t CapturedMsOf(const tagSarvoCM_S_ENC_HOOK_PARAM& param) {
    if (param.uiCapturedMs == 0) return 0;
    const uint64_t now = SteadyMs();
    const uint32_t age = static_cast<uint32_t>(now) - param.uiCapturedMs;
    return age < 60000 && age <= now ? now - age : 0;
}

}  // namespace

int32_t SubmitDataFun(const uint8_t* data, uint32_t len, tagSarvoCM_S_ENC_HOOK_PARAM* param, void*) {
    if (data == nullptr || len == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "No data to submit!");
        return SARVO_OK;
    }
    if (param == nullptr) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "pstEncHookParam is NULL!");
        return SARVO_ERR;
    }
    const uint32_t share = g_shareNumber.load();
    if (Admitted(g_codecQueue, share, "frame"))
        InsertCodecShareData(data, len, param->uiTimeStamp, share, CapturedMsOf(*param));
    return SARVO_OK;
}

uint32_t InsertCodecDataToQueue(const uint8_t* data, uint32_t len, uint32_t timeStamp) {
    return InsertCodecShareData(data, len, timeStamp, g_shareNumber.load());
}

// The queues fill from slot 0: the first empty slot is the count, read without the lock.
uint32_t FindEmptyCodecDataQueue() { return g_codecQueue.count.load(); }

void FreeFirstQueueData() {
    // The head stays when the lock is not taken; the next pass sends it again.
    if (!LockBounded(g_codecQueue)) return;
    FreeHeadLocked(g_codecQueue);
    g_codecQueue.lock.unlock();
}

uint32_t InsertAudioDataToQueue(const uint8_t* data, uint32_t len, uint32_t timeStamp) {
    return InsertAudioShareData(data, len, timeStamp, g_shareNumber.load(), SteadyMs());
}

uint32_t FindEmptyAudioDataQueue() { return g_audioQueue.count.load(); }

void FreeAudioFirstQueueData() {
    std::lock_guard<std::mutex> lock(g_audioQueue.lock);
    FreeHeadLocked(g_audioQueue);
}

uint32_t AudioDataSendToServerByHttp(const uint8_t* data, uint32_t len, uint64_t playedMs) {
    const uint64_t offeredMs = SteadyMs();
    const uint32_t share = g_shareNumber.load();
    if (data == nullptr || len == 0) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "No data to submit!");
        return SARVO_OK;
    }
    if (g_stSarvoSession.dataConnected.load() != 1) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "Http not connect: %u", g_stSarvoSession.dataConnected.load());
        return SARVO_ERR;
    }
    if (FrameNumberOf(g_frameNo.load()) == 0) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "Video not send first data, so return");
        return SARVO_OK;
    }
    uint32_t status = SarvoCtrlGetStatus();
    if (!Connected(status)) {
        SARVO_LOG_DATA(SARVO_LOG_DBG, "Not connect the endpoint: %u", status);
        return SARVO_ERR;
    }
    // A block larger than one request can carry would be refused by the HTTPS client on every try.
    if (len > CHttpsClient::kSendBufferSize - SARVO_AUDIO_MARKER_LEN) {
        SARVO_LOG_DATA(SARVO_LOG_ERR, "audio block too long: %u", len);
        return SARVO_ERR;
    }
    if (Admitted(g_audioQueue, share, "sound")) InsertAudioShareData(data, len, 0, share, offeredMs, playedMs);
    return SARVO_OK;
}

namespace {
bool AnyQueued() { return g_codecQueue.count.load() != 0 || g_audioQueue.count.load() != 0; }
bool AnySendable() { return g_codecQueue.count.load() != 0 || g_audioQueue.due.load() != 0; }

// Sends the sound blocks due, in their order; false when none was.
bool SendDueSound() {
    bool sent = false;
    for (uint32_t i = 0, due = std::max<uint32_t>(g_audioQueue.due.load(), 1); i < due; ++i) {
        if (!SendHead(g_audioQueue, true)) break;
        sent = true;
    }
    return sent;
}
}  // namespace

void HttpsCodecDataSendThread(const std::atomic<uint32_t>& sending) {
    // Whether a picture is queued is read before the sound's hold is looked at: the sound that picture lets go goes
    // before it, and a picture queued meanwhile waits for the next pass.
    const bool picture = g_codecQueue.count.load() != 0;
    const uint64_t heldUntil = ReleaseSound();
    if (!AnySendable()) {
        // Nothing to send: wait for the next item, the end of a sound block's hold or the thread's end instead of
        // polling, so that an idle client costs nothing. The end is told by SarvoShareSetRunning(false).
        const uint32_t sounds = g_audioQueue.count.load();
        const auto woken = [&] { return AnySendable() || g_audioQueue.count.load() != sounds || sending.load() != 1; };
        std::unique_lock<std::mutex> lock(g_queuedMutex);
        if (heldUntil == 0) {
            g_queued.wait(lock, woken);
        } else {
            const uint64_t now = SteadyMs();
            g_queued.wait_for(lock, std::chrono::milliseconds(heldUntil > now ? heldUntil - now : 0), woken);
        }
        return;
    }
    // The sound the next picture lets go goes before it. The picture just handed over may end the hold of the sound
    // captured during it, which then goes before the next picture: its blocks are small, and each waits at most
    // 200 ms once due.
    bool sent = SendDueSound();
    if (picture) sent = SendHead(g_codecQueue, false) || sent;
    ReleaseSound();
    sent = SendDueSound() || sent;
    if (!sent && g_codecQueue.count.load() == 0) ZORP_SleepMs(kIdleSleepMs);
}

namespace {
// Wakes the send thread to look at the sound's hold again.
void WakeSendThread() {
    {
        std::lock_guard<std::mutex> wake(g_queuedMutex);
    }
    g_queued.notify_all();
}

// A share's pace of the picture, and the time of its sound, start unknown.
void ForgetPace() {
    g_pictureOutCapturedMs = 0;
    g_pictureOutMs = 0;
    {
        std::lock_guard<std::mutex> hold(g_picturesOutMutex);
        g_picturesOutCount = 0;
    }
    g_pictureEveryMs = 0;
    g_pictureLagMs = 0;
    g_soundToldToMs = 0;
    g_soundToldOfferedMs = 0;
}
}  // namespace

void SarvoShareSetRunning(bool running) {
    {
        std::lock_guard<std::mutex> wake(g_queuedMutex);
        g_running = running;
    }
    g_queued.notify_all();
}
bool SarvoShareRunning() { return g_running.load(); }

uint32_t SendDataToServerByHttps(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t isSound) {
    return SendOne(data, len, timeStamp, isSound, false, g_shareNumber.load());
}

uint32_t SendDataToServerByHttpsKey(const uint8_t* data, uint32_t len, uint32_t timeStamp, uint32_t isSound) {
    return SendOne(data, len, timeStamp, isSound, true, g_shareNumber.load());
}

bool SarvoShareSendDone() {
    if (!g_inFlight.exchange(false)) return false;
    if (const uint64_t key = g_inFlightKey.exchange(0); key != 0) velkaro_timeline::Note("sent", key);
    if (UsbPath()) g_sendTimeoutKey = 0;
    g_sendSem.Post();
    return true;
}

uint32_t SarvoShareFrameNo() { return FrameNumberOf(g_frameNo.load()); }
void SarvoShareClearFrameNo() {
    EndSummary();
    ClearFrameNumber();
}

void SarvoShareResetConnection() {
    EndSummary();
    ForgetPace();
    g_soundHoldOver = false;
    g_shareOpen = true;
    ClearFrameNumber();
    g_lostNo = 0;
    g_sendTimeout = 0;
    g_lostNoKey = 0;
    g_sendTimeoutKey = 0;
    g_inFlight = false;
    g_sendSem.Reset();
}

void SarvoShareOnClose() {
    // Nothing of the closed connection is sent on the next one.
    SarvoShareEnd();
    std::lock_guard<std::mutex> hold(g_uploadMutex);
    SarvoShareResetConnection();
}

void SarvoShareBegin() {
    ForgetPace();
    g_soundHoldOver = false;
    g_shareOpen = true;
}

void SarvoShareEnd() {
    {
        // A request being handed over ends first; from here on nothing of the share is taken or handed over.
        std::lock_guard<std::mutex> hold(g_uploadMutex);
        g_shareOpen = false;
        g_shareNumber.fetch_add(1);
    }
    // What is queued goes now, unless the send thread holds the queue for a hand-over: then the thread passes over
    // the share's items itself.
    uint32_t pictures = 0, sounds = 0;
    for (auto [queue, dropped] : {std::pair{&g_codecQueue, &pictures}, std::pair{&g_audioQueue, &sounds}}) {
        if (!queue->lock.try_lock()) continue;
        *dropped = DropAllLocked(*queue);
        queue->lock.unlock();
    }
    if (pictures != 0 || sounds != 0)
        SARVO_LOG_DATA(SARVO_LOG_INF, "share stopped: %u pictures and %u sound blocks it left are not sent", pictures,
                       sounds);
}

bool SarvoShareDrain(uint32_t tailMs, uint32_t boundMs) {
    const uint64_t start = SteadyMs();
    const auto done = [] {
        const SarvoSessionState& s = g_stSarvoSession;
        return !AnyQueued() && !g_inFlight.load() && s.answersRead.load() >= s.requestsSent.load();
    };
    // While the loopback tells when its sound played, the tail lasts until the sound up to now has come (a loaded
    // machine's loopback reads late), twice tailMs at most.
    const uint64_t toldAt = g_soundToldOfferedMs.load();
    const bool told = toldAt != 0 && toldAt + kMostSoundHoldMs >= start;
    const auto tailDone = [&](uint64_t elapsed) {
        return told ? g_soundToldToMs.load() >= start || elapsed >= 2 * uint64_t{tailMs} : elapsed >= tailMs;
    };
    bool tailOver = false;
    while (SteadyMs() - start < boundMs) {
        if (!tailOver && tailDone(SteadyMs() - start)) {
            // What played up to the stop has been offered: the sound held for the picture goes now.
            tailOver = true;
            g_soundHoldOver = true;
            WakeSendThread();
        }
        if (tailOver && done()) return true;
        if (g_stSarvoSession.dataConnected.load() != 1) return false;
        ZORP_SleepMs(kHoldSleepMs);
    }
    return done();
}

void SarvoShareSetSendWaitMs(uint32_t ms) { g_sendWaitMs = ms; }

void SarvoShareSetSummaryMs(uint32_t ms) { g_summaryEveryMs = ms; }

void SarvoShareSetMostSoundWaitMs(uint32_t ms) { g_mostSoundWaitMs = ms; }

