// Audio event translation: each raw engine event becomes at most one processed notification (the device change
// two), sent to the plain notify function under the global lock that MEDIA_DoAudioCallBack holds.
#include "MediaCallBack.h"

#include <string.h>

#include <memory>
#include <new>

#include "MediaAudio.h"
#include "MediaAudioRecords.h"
#include "MediaNotify.h"
#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"

// Copies the bytes because an engine buffer need not be aligned for a 32-bit read. There is no
// length check here: callers must first test HasWords with at least i + 1.
uint32_t MediaEventBuffer::Word(size_t i) const {
    uint32_t value = 0;
    memcpy(&value, data + i * 4, sizeof(value));
    return value;
}

// The offset counts a layout of 4-byte words whose first word is the notify type. Byte 4 is
// therefore the start of auWord[0], byte 5 its second byte, byte 8 the start of auWord[1] and byte
// 48 that of auWord[11]. Offsets below 4 must not be passed, as the index would wrap.
uint8_t* MediaNtfByte(_CallBackParams& params, size_t byte) {
    return reinterpret_cast<uint8_t*>(&params.auWord[byte / 4 - 1]) + byte % 4;
}

// Returns null for session id 0, for a service that is gone and for an unknown id. A null message
// text keeps that case out of the log, for callers that treat it as normal.
CMediaSession* MediaEventSession(uint32_t session, const char* noId, const char* notFound) {
    CMediaService* service = GetMediaServiceGlobal()->m_pMediaService;
    if (session == 0 || service == nullptr) {
        if (noId != nullptr) MEDIA_LOG(MEDIA_LOG_ERR, "%s", noId);
        return nullptr;
    }
    CMediaSession* found = service->GetSessionById(session);
    if (found == nullptr && notFound != nullptr) MEDIA_LOG(MEDIA_LOG_ERR, "%s", notFound);
    return found;
}

// A plain static: the translator holds no state, and a heap one would be lost each time a host unloads the library.
CMediaCallBack& GetMediaCallBack() {
    static CMediaCallBack translator;
    return translator;
}

namespace {

// Where a word of a plain notification comes from.
enum class From : uint8_t { None, Session, Buf, Const };
struct WordFrom {
    // None is the zero value, so places left out of a table row become None and their notification
    // word stays 0.
    From from;
    uint32_t value; // buffer word index or constant
};

// An event that only copies words: its notify type and words 1 to 4.
struct PlainAudioRow {
    uint32_t event;
    uint32_t notifyType;
    WordFrom words[4];
    // If set, the event is dropped when the handle belongs to no session. Rows that use the
    // session without this flag are sent with 0 in its place.
    bool needsSession;
};

constexpr WordFrom S{From::Session, 0};
constexpr WordFrom B0{From::Buf, 0};
constexpr WordFrom B1{From::Buf, 1};
constexpr WordFrom C(uint32_t v) { return {From::Const, v}; }

// Each row reads: engine event, notify type, up to four word sources, session required. For
// example, event 7 on session 5 with a first buffer word of 2 goes out as type 13 with the words 5
// and 2. Events 33 and 34 share type 47 and differ in the constant first word. The table is
// searched before the switch further down, so a row added here takes precedence over a case for
// the same event.
constexpr PlainAudioRow kPlainAudio[] = {
    {1, 1, {S, B0, C(0), C(1)}, false},
    {2, 5, {B0}, false},
    {3, 6, {B0}, false},
    {6, 16, {S}, false},
    {7, 13, {S, B0}, true},
    {8, 20, {B0}, false},
    {9, 14, {S, B0}, true},
    {13, 15, {B0}, false},
    {18, 22, {B0}, false},
    {21, 36, {}, false},
    {22, 37, {}, false},
    {23, 38, {}, false},
    {26, 105, {B0, B1}, false},
    {27, 106, {B0, B1}, false},
    {30, 108, {}, false},
    {31, 109, {B0}, false},
    {32, 110, {S, B0}, false},
    {33, 47, {C(0), B0}, false},
    {34, 47, {C(1), B0}, false},
    {35, 48, {S, B0}, false},
    {38, 53, {S}, false},
    {64, 70, {B0}, false},
    {65, 71, {B0}, false},
    {66, 72, {B0}, false},
    {67, 73, {B0}, false},
    {68, 74, {B0}, false},
};

// Events that send nothing: the engine's own notification (20) and those it has no meaning for here.
bool IsUnsupportedAudio(uint32_t id) { return id == 20 || id == 28 || (id >= 39 && id <= 63) || id > 71; }

// Words the buffer must hold for a plain row: one past the highest buffer word it reads.
size_t BufferWords(const PlainAudioRow& row) {
    // A row with B0 and B1 needs 2 words; a row with only the session or constants needs 0 and so
    // also accepts an event without a buffer.
    size_t need = 0;
    for (const WordFrom& w : row.words) {
        if (w.from == From::Buf && w.value + 1 > need) need = w.value + 1;
    }
    return need;
}

// A bounded copy of an engine text into a notification field: a text that does not end inside the buffer or does
// not fit the field with its zero leaves the field empty; cut = true cuts it to the field instead.
void CopyText(_CallBackParams& params, size_t byte, size_t field, const MediaEventBuffer& buf, size_t from,
              bool cut) {
    uint8_t* dest = MediaNtfByte(params, byte);
    // Clearing first makes the early returns below leave an empty text, and it supplies the
    // closing zero for the copy at the end.
    memset(dest, 0, field);
    if (!buf.Has(from)) return;
    const char* src = reinterpret_cast<const char*>(buf.data + from);
    // The lengths are unsigned, so this subtraction relies on the Has test above; an offset beyond
    // the buffer would wrap to a huge length.
    size_t avail = buf.len - from;
    size_t n = strnlen(src, avail);
    // n equal to avail means no zero was found before the buffer ended. For a 16-byte field, a
    // text of 20 characters is left empty without cut and becomes its first 15 characters with it.
    if (n >= field || (n == avail && !cut)) {
        if (!cut) return;
        // An unterminated text shorter than the field is kept whole here; only longer ones lose
        // characters.
        n = field - 1 < n ? field - 1 : n;
    }
    memcpy(dest, src, n);
}

void Notify(_CallBackParams& params) {
    // Type 0 is the mark for "nothing to send", which the cleared record starts with.
    if (params.notifyType != 0) Media_CallPlainNotify(&params);
}

} // namespace

// Resolves the session from the handle, drops ignored events, tries the table and then the switch.
// In the switch, a break leads to the Notify at the end, while a return means the event was
// dropped or its helper has already sent it. The result is 1 only if the service or the notify
// function is missing; a dropped event also returns 0.
int CMediaCallBack::MEDIA_AudioCallBackProc(void* hMMA, uint32_t ulEventId, const void* pvParam,
                                            uint32_t ulLen) const {
    CMediaService* service = GetMediaServiceGlobal()->m_pMediaService;
    PFN_MEDIA_NOTIFY_CALLBACK plain = g_pfnMEDIACallback.load();
    if (service == nullptr || plain == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "g_MediaService: %p, g_pfnMEDIACallback: %p", static_cast<void*>(service),
                  reinterpret_cast<void*>(plain));
        return 1;
    }
    // A null pointer forces the length to 0, so the length tests further down cover a missing
    // buffer too, whatever ulLen claims.
    const MediaEventBuffer buf{static_cast<const uint8_t*>(pvParam), pvParam != nullptr ? ulLen : 0};
    _CallBackParams params;
    memset(&params, 0, sizeof(params));
    uint32_t session = 0;
    if (hMMA != nullptr) {
        session = service->GetSessionIdByAudioHandle(hMMA);
    } else {
        MEDIA_LOG(MEDIA_LOG_INFO, "The hMMA is NULL");
    }
    // Event 19 is ignored without the log line that the unsupported events get.
    if (ulEventId == 19) return 0;
    if (IsUnsupportedAudio(ulEventId)) {
        MEDIA_LOG(MEDIA_LOG_INFO, "EventId(%u) not support !", ulEventId);
        return 0;
    }
    for (const PlainAudioRow& row : kPlainAudio) {
        if (row.event != ulEventId) continue;
        // This test has to come before the copy loop, since Word itself reads without a check.
        if (!buf.HasWords(BufferWords(row)) || (row.needsSession && session == 0)) {
            MEDIA_LOG(MEDIA_LOG_ERR, "event %u: buffer of %u bytes too short or no session, nothing sent", ulEventId,
                      buf.len);
            return 0;
        }
        params.notifyType = row.notifyType;
        for (size_t i = 0; i < 4; ++i) {
            const WordFrom& w = row.words[i];
            if (w.from == From::Session) params.auWord[i] = session;
            if (w.from == From::Buf) params.auWord[i] = buf.Word(w.value);
            if (w.from == From::Const) params.auWord[i] = w.value;
        }
        if (ulEventId == 13) MEDIA_LOG(MEDIA_LOG_INFO, "current ear piece mode: %u", buf.Word(0));
        if (ulEventId == 32) {
            // The session gets the raw buffer before the notification goes out. If no session is
            // found, the event is still sent.
            CMediaSession* stored = MediaEventSession(session, "ulSsd is invalid !", "The Session is not founded");
            if (stored != nullptr) stored->SessionSaveAudioParams(buf.data, buf.len);
        }
        // The state is kept globally because ProcessAudioQOS puts it into every quality report it
        // fills. Event 68 sets it back to 0 whatever its own word says.
        if (ulEventId == 67) GetMediaServiceGlobal()->m_ulTcState = buf.Word(0);
        if (ulEventId == 68) GetMediaServiceGlobal()->m_ulTcState = 0;
        Notify(params);
        return 0;
    }
    switch (ulEventId) {
    case 0:
        // The end of a played file comes without a handle; with one it is not the player's.
        if (hMMA != nullptr) return 0;
        if (!buf.HasWords(1)) {
            MEDIA_LOG(MEDIA_LOG_INFO, "KELTO_NULL == pvParam");
            return 0;
        }
        params.notifyType = 4;
        params.auWord[0] = buf.Word(0);
        break;
    case 4:
    case 5:
        // The helper sends its own two notifications, so this case must not reach the Notify at
        // the end.
        ProcessAudioDeviceChange(ulEventId);
        return 0;
    case 10:
        if (!ProcessNetQuality(1, session, buf, params)) return 0;
        break;
    case 11: {
        if (!ProcessNetInfo(1, session, buf, params)) return 0;
        // The decoder the engine reports may differ from the one the session opened with.
        CMediaSession* stored = MediaEventSession(session, "ulSsd is invalid !", "The Session is not founded");
        // From here on, a missing session or missing parameters only skip the bit rate check; what
        // ProcessNetInfo prepared is still sent.
        if (stored == nullptr) break;
        CMediaAudioParams* audio = stored->GetAudioParamsPtr();
        if (audio == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "pSession->GetAudioParamsPtr() is null!");
            break;
        }
        // Must be read before SessionSaveNetParam, which may store a new decoder bit rate; read
        // afterwards, both values would be equal.
        const uint32_t before = audio->stDecoder.ulBitRate;
        stored->SessionSaveNetParam(buf.data, buf.len);
        const uint32_t after = audio->stDecoder.ulBitRate;
        if (after != before) {
            MEDIA_LOG(MEDIA_LOG_INFO, "The decbandwidth changed from[%u]to[%u]", before, after);
            // A change replaces the prepared type. If the rate goes from 64000 to 32000, type 42
            // goes out with 32000 in its second word.
            params.notifyType = 42;
            params.auWord[1] = after;
        }
        break;
    }
    case 12: {
        if (!buf.HasWords(1) || session == 0) {
            MEDIA_LOG(MEDIA_LOG_ERR, "NULL == pvParam !");
            return 0;
        }
        float mos = 0;
        memcpy(&mos, buf.data, sizeof(mos));
        // The receiver gets the score in thousandths, still as a float: 4.2 becomes 4200. The
        // session below is given the raw buffer with the unscaled value.
        mos *= 1000.0f;
        params.notifyType = 9;
        params.auWord[0] = session;
        // The float's bits are copied, because assigning it to the integer word would convert the
        // number instead.
        memcpy(MediaNtfByte(params, 8), &mos, sizeof(mos));
        CMediaSession* stored = MediaEventSession(session, "ulSsd is invalid !", "The Session is not founded");
        if (stored != nullptr) stored->SessionSaveMosParam(buf.data, buf.len);
        break;
    }
    case 14:
    case 15:
        // The two events differ only in this argument: 14 passes 1 and 15 passes 2.
        if (!ProcessErrorInfo(1, session, ulEventId == 14 ? 1 : 2, params)) return 0;
        break;
    case 16: {
        if (!ProcessCodecInfo(1, session, buf, params)) return 0;
        CMediaSession* stored = MediaEventSession(session, "ulSsd is invalid !", "The Session is not founded");
        if (stored != nullptr) stored->SessionSaveCodecParam(buf.data, buf.len);
        break;
    }
    case 17: {
        if (!buf.HasWords(2)) {
            MEDIA_LOG(MEDIA_LOG_ERR, "NULL == pvParam !");
            return 0;
        }
        uint32_t channel = buf.Word(0);
        params.notifyType = 21;
        // This event names its channel in the buffer, so the session is looked up by channel and
        // not by handle. The id 0xFFFFFFFF skips the lookup and is reported as session 0.
        params.auWord[0] = channel == 0xFFFFFFFFu ? 0 : service->GetSessionIdByAudioChannelId(channel);
        params.auWord[1] = buf.Word(1);
        break;
    }
    case 24:
        // ProcessAudioQOS reads buffer words up to index 29, which takes 30 words.
        if (session == 0 || !buf.HasWords(30)) return 0;
        ProcessAudioQOS(session, buf, params);
        // The type is still 0 if the session was not found or no report is due.
        if (params.notifyType == 0) return 0;
        break;
    case 25: {
        if (session == 0) return 0;
        CMediaSession* stored = MediaEventSession(session, nullptr, "The Session is not founded\n");
        if (stored == nullptr) return 0;
        // Saving comes before the length test, so the session is given even a buffer that is too
        // short for the notification.
        stored->SessionSaveQosInfoParam(buf.data, buf.len);
        if (!buf.HasWords(29)) return 0;
        // Pairs of a notification word, counted from 1, and the buffer word it takes, counted from
        // 0. The pair {19, 28} copies buffer word 28 into auWord[18]. The highest index, 28, is
        // the reason for the 29 words tested above.
        static constexpr struct {
            uint8_t word;
            uint8_t from;
        } kLocal[] = {{2, 0},   {3, 2},   {4, 3},   {5, 4},   {6, 1},   {9, 5},   {10, 6},  {11, 7},
                      {12, 22}, {14, 10}, {15, 11}, {16, 12}, {17, 13}, {18, 14}, {19, 28}};
        params.notifyType = 104;
        params.auWord[0] = session;
        for (const auto& w : kLocal) params.auWord[w.word - 1] = buf.Word(w.from);
        MEDIA_LOG(MEDIA_LOG_INFO, "stParams.notifyType = MEDIA_NTF_AUDIO_STATISTIC_LOACL_QOS");
        break;
    }
    case 29:
    case 37:
        if (!buf.HasWords(ulEventId == 29 ? 3 : 1)) {
            MEDIA_LOG(MEDIA_LOG_ERR, "event %u: buffer of %u bytes too short, nothing sent", ulEventId, buf.len);
            return 0;
        }
        params.auWord[0] = session;
        if (ulEventId == 29) {
            params.notifyType = 107;
            for (size_t i = 0; i < 3; ++i) params.auWord[1 + i] = buf.Word(i);
            // The text follows the three words in the buffer, at byte 12. In the notification it
            // follows the type, the session and those three words: 5 * 4 = 20.
            CopyText(params, 20, 256, buf, 12, false);
        } else {
            params.notifyType = 114;
            params.auWord[1] = buf.Word(0);
            // The same sum with one copied word: the type, the session and that word end at byte
            // 12.
            CopyText(params, 12, 128, buf, 4, false);
        }
        break;
    case 36:
        if (MediaEventSession(session, nullptr, "The Session is not founded\n") == nullptr) return 0;
        // Hands over the first 260 bytes as report kind 64. ProcessChr sends the notification
        // itself.
        ProcessChr(session, buf, 260, 64);
        return 0;
    case 69:
    case 70: {
        // The last field read is the four-byte family at byte 20, so 24 bytes are needed.
        if (!buf.Has(24)) {
            MEDIA_LOG(MEDIA_LOG_INFO, "KELTO_NULL == pvParam");
            return 0;
        }
        uint32_t family = 0;
        uint16_t port = 0;
        memcpy(&family, buf.data + 20, sizeof(family));
        memcpy(&port, buf.data + 16, sizeof(port));
        params.notifyType = ulEventId == 69 ? 80 : 81;
        params.auWord[0] = family;
        CopyText(params, 8, family == MEDIA_NET_ADDR_IPV6 ? 40 : 16, buf, 0, true);
        // The port has a fixed place behind the larger, 40-byte text field that starts at byte 8,
        // so it does not move with the family.
        memcpy(MediaNtfByte(params, 48), &port, sizeof(port));
        break;
    }
    case 71:
        ProcessVimoAudioThreadInfo(buf);
        return 0;
    default:
        MEDIA_LOG(MEDIA_LOG_INFO, "EventId(%u) not support !", ulEventId);
        return 0;
    }
    Notify(params);
    return 0;
}

// Sends the bare change first, type 24 for event 4 and 25 otherwise, then a second notification
// with the current device lists. The receiver thus hears of the change before the devices are
// queried.
void CMediaCallBack::ProcessAudioDeviceChange(uint32_t ulEventId) const {
    _CallBackParams params;
    memset(&params, 0, sizeof(params));
    params.notifyType = ulEventId == 4 ? 24 : 25;
    Media_CallPlainNotify(&params);

    // The lists live only during the second call; the receiver copies what it keeps.
    constexpr size_t kEntry = 268;
    std::unique_ptr<uint8_t[]> inputs;
    std::unique_ptr<uint8_t[]> outputs;
    CMediaAudioDeviceCapsList list;
    CAudio* audio = GetMediaServiceGlobal()->m_pMediaService->GetAudioPtr();
    bool ok = audio != nullptr && audio->GetDeviceCaps(&list) == 0;
    auto build = [&](const std::vector<CMediaAudioDeviceCaps*>& devices, std::unique_ptr<uint8_t[]>& array,
                     const char* what) {
        MEDIA_LOG(MEDIA_LOG_INFO, "%sNum:%d", what, static_cast<int>(devices.size()));
        // No devices is a success: the array stays null and goes out as count 0 with address 0.
        if (devices.empty()) return true;
        // The trailing parentheses zero the memory, on which the entry layout relies. A failed
        // allocation gives null instead of an exception, and so makes build return false.
        array.reset(new (std::nothrow) uint8_t[devices.size() * kEntry]());
        if (!array) return false;
        for (size_t i = 0; i < devices.size(); ++i) {
            uint8_t* entry = array.get() + i * kEntry;
            uint32_t index = static_cast<uint32_t>(i);
            memcpy(entry, &index, sizeof(index));
            size_t n = strnlen(devices[i]->strName.c_str(), 254);
            memcpy(entry + 8, devices[i]->strName.c_str(), n);
            MEDIA_LOG(MEDIA_LOG_INFO, "%sIndex:%u, %sName:%s", what, index, what,
                      reinterpret_cast<const char*>(entry + 8));
        }
        return true;
    };
    ok = ok && build(list.inputs, inputs, "Input") && build(list.outputs, outputs, "Output");
    // Each count travels in a single byte, where 256 would read as 0. The type changes to 23 only
    // if both lists are complete; otherwise the second call repeats the first type without lists.
    if (ok && list.inputs.size() <= 255 && list.outputs.size() <= 255) {
        params.notifyType = 23;
        *MediaNtfByte(params, 4) = static_cast<uint8_t>(list.inputs.size());
        *MediaNtfByte(params, 5) = static_cast<uint8_t>(list.outputs.size());
        params.auWord[1] = reinterpret_cast<uintptr_t>(inputs.get());
        params.auWord[2] = reinterpret_cast<uintptr_t>(outputs.get());
    } else {
        MEDIA_LOG(MEDIA_LOG_ERR, "ProcessAudioDeviceChange failed!");
    }
    Media_CallPlainNotify(&params);
}

// Fills the record but sets the type only in its last step, so each earlier return leaves type 0
// and the caller sends nothing. The caller must have checked the buffer for 30 words.
void CMediaCallBack::ProcessAudioQOS(uint32_t session, const MediaEventBuffer& buf, _CallBackParams& params) const {
    CMediaSession* stored = MediaEventSession(session, nullptr, "The Session is not founded\n");
    if (stored == nullptr) return;
    // Words missing from this table are set separately: 1 is the session, 8 the global state, and
    // the rest come from the session's means.
    static constexpr struct {
        uint8_t word;
        uint8_t from;
    } kCopy[] = {{9, 5},   {10, 6},  {11, 7},  {12, 22}, {13, 23}, {14, 10}, {16, 12},
                 {17, 13}, {18, 14}, {19, 28}, {20, 29}, {21, 8},  {22, 9}};
    for (const auto& w : kCopy) params.auWord[w.word - 1] = buf.Word(w.from);
    params.auWord[0] = session;
    params.auWord[7] = GetMediaServiceGlobal()->m_ulTcState.load();
    // Words 2 (a float), 3, 4, 5, 6, 15 and 7 take the means of the run.
    uint32_t notify = 0;
    float mos = 0;
    uint32_t loss = 0, netLoss = 0, jitter = 0, delay = 0, second = 0, duration = 0;
    int32_t answer = stored->SessionGetQosInfoParam(notify, mos, loss, netLoss, jitter, delay, second, duration);
    // auWord[20] is word 21, copied from buffer word 8. If the session answered 0 without asking
    // for a report, a value of 10 or more still forces one, with the figures then read by
    // SessionGetQosParam.
    if (params.auWord[20] >= 10 && answer == 0 && notify == 0) {
        notify = 1;
        stored->SessionGetQosParam(mos, loss, netLoss, jitter, delay, second, duration);
    }
    if (notify == 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "do not need to notify");
        return;
    }
    memcpy(MediaNtfByte(params, 8), &mos, sizeof(mos));
    params.auWord[2] = loss;
    params.auWord[3] = netLoss;
    params.auWord[4] = jitter;
    params.auWord[5] = delay;
    // Word numbers count from 1, so word 15 is auWord[14].
    params.auWord[14] = second;
    params.auWord[6] = duration;
    MEDIA_LOG(MEDIA_LOG_INFO, "stParams.notifyType = MEDIA_NTF_AUDIO_STATISTIC_QOS");
    params.notifyType = 103;
}

void CMediaCallBack::ProcessChr(uint32_t ulSession, const MediaEventBuffer& buf, size_t copyLen,
                                uint32_t reportKind) const {
    // The copy takes exactly copyLen bytes: a shorter report is refused here, and a longer one is
    // passed on without its tail.
    if (!buf.Has(copyLen)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "report of %u bytes shorter than %zu, nothing sent", buf.len, copyLen);
        return;
    }
    // The copy is the receiver's only during the call: freed when it returns.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[copyLen]);
    if (!copy) {
        MEDIA_LOG(MEDIA_LOG_ERR, "ZORP_MemMalloc error\n");
        return;
    }
    memcpy(copy.get(), buf.data, copyLen);
    _CallBackParams params;
    memset(&params, 0, sizeof(params));
    params.notifyType = 112;
    params.auWord[0] = ulSession;
    params.auWord[1] = reportKind;
    params.auWord[2] = reinterpret_cast<uintptr_t>(copy.get());
    params.auWord[3] = copyLen;
    MEDIA_LOG(MEDIA_LOG_INFO, "stParams.notifyType = MEDIA_NTF_CHR_REPORT");
    Media_CallPlainNotify(&params);
}

void CMediaCallBack::ProcessVimoAudioThreadInfo(const MediaEventBuffer& buf) const {
    if (!buf.HasWords(1)) {
        MEDIA_LOG(MEDIA_LOG_INFO, "KELTO_NULL == pvParam");
        return;
    }
    uint32_t count = buf.Word(0);
    // One count word is followed by three words per entry. The product is formed in size_t: with
    // 64 bits, a count of 0x55555556 gives 0x100000002, where 32-bit arithmetic would give 2 and
    // let a tiny buffer pass.
    if (!buf.HasWords(1 + size_t{count} * 3)) {
        MEDIA_LOG(MEDIA_LOG_ERR, "thread list of %u entries in %u bytes, nothing sent", count, buf.len);
        return;
    }
    _CallBackParams params;
    memset(&params, 0, sizeof(params));
    params.notifyType = 90;
    params.auWord[0] = count;
    std::unique_ptr<uint8_t[]> list;
    if (count != 0) {
        MEDIA_LOG(MEDIA_LOG_INFO, "ProcessVimoAudioThreadInfo pidNum %d", static_cast<int>(count));
        list.reset(new (std::nothrow) uint8_t[size_t{count} * 12]());
        if (list) {
            // The entries start at byte 4, behind the count, and take 3 * 4 = 12 bytes each. The
            // copy is freed when this method returns, so the receiver has to take what it needs
            // during the call.
            memcpy(list.get(), buf.data + 4, size_t{count} * 12);
            params.auWord[1] = reinterpret_cast<uintptr_t>(list.get());
        } else {
            // Without memory the notification still goes out, but with count 0, so that a count
            // above 0 always comes with a list.
            params.auWord[0] = 0;
        }
    }
    Media_CallPlainNotify(&params);
}

// The engine's entry point for audio events. The lock is held until the notify function has
// returned, so a slow receiver delays whoever else needs it. The translator's result is dropped
// and the engine always gets 0.
extern "C" int32_t MEDIA_DoAudioCallBack(void* hHandle, uint32_t ulEvent, void* pvParam, uint32_t ulLen) {
    MediaLocker hold(GetMediaServiceGlobal()->m_mutex);
    // These events are handled like the others but skip the log line on arrival.
    static constexpr uint32_t kQuiet[] = {7, 9, 10, 11, 12};
    if (!MediaIsQuietEvent(kQuiet, ulEvent)) MEDIA_LOG(MEDIA_LOG_INFO, "handle:%p, event:%u", hHandle, ulEvent);
    GetMediaCallBack().MEDIA_AudioCallBackProc(hHandle, ulEvent, pvParam, ulLen);
    return 0;
}
