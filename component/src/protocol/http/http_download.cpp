// The download service: GET into a file or memory, whole or ranged, split into slices that each run on a client
// session of their own, and the HEAD query. Slices are driven by their session callbacks on the TCP thread, all
// serialised by one lock; a synchronous start waits on the download's semaphore, which every ending posts.
#include <strings.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "http_transfer.h"

namespace {

// Runs downloads as small state machines driven by session callbacks. MainEntry opens the target
// file, cuts the range with Partition and starts a Slice for each piece; SliceCallBack then takes
// each Slice through sending, receiving and its end, and Report adds its progress up in the owning
// Download. Records are looked up by handle and marker, so a late callback finds no record instead
// of freed memory. A HEAD query uses one Slice without a Download and waits on the Slice's own
// semaphore. A download that was started stays allocated until QEN_HTTP_ClientStopDownload frees
// it.
struct Download;

// One slice: a ranged (or whole) GET on its own session.
struct Slice {
    // The marker that handle lookups ask for; StopSlice clears it before the record is deleted.
    uint32_t ulMagic = HTTP_SLICE_MAGIC;
    uint32_t session = QEN_HTTP_INVALID_HANDLE;
    uint32_t handle = QEN_HTTP_INVALID_HANDLE;
    // Bytes kept so far, which is also the distance of the next write from the start of the slice.
    uint32_t written = 0;
    // Body length taken from the response head. It stays 0 when unknown, as for a chunked answer,
    // and a slice without a range then has no length to be checked against.
    uint32_t expected = 0;
    // Borrowed from the Download and shared by all its slices, so a slice must not close it. Null
    // in a GET sends the body to memory.
    FILE* file = nullptr;
    uint32_t downloadOffset = 0;
    uint32_t initialLength = 0;
    uint32_t sliceOffset = 0;
    // 0 asks for the whole resource; the Content-Range check is then skipped.
    uint32_t sliceLength = 0;
    uint32_t index = 0;
    // Null for a HEAD query, which has no counts to add up and no callback to inform.
    Download* owner = nullptr;
    // Set for the HEAD query only. The slices of a GET start with 0, because a synchronous GET
    // waits on the Download's semaphore instead.
    uint32_t synchronous = 0;
    HTTP_AUTH_PAIR_S* server = nullptr;
    HTTP_AUTH_PAIR_S* proxy = nullptr;
    QEN_HTTP_BUF_S recv{};
    uint32_t completed = 0;
    // Set on a 404 or when authentication ends without success. For a HEAD query this still counts
    // as an answer, so StartSlice returns success and the caller can look at the status.
    uint32_t answered = 0;
    uint32_t error = 0;
    uint32_t expectedKnown = 0;
    // Set by StopSlice; from then on SliceCallBack acts on nothing but the stop event.
    uint32_t stopping = 0;
    // Set on the first success or failure. Later events are ignored, so a disconnect after a
    // complete body does not turn into an error.
    bool ended = false;
    bool head = false;
    TransferSem done;
    TransferSem stop;
    std::vector<uint8_t> memory;
};

// One GET download: its slices, counts and file.
struct Download {
    uint32_t ulMagic = HTTP_DOWNLOAD_MAGIC;
    uint32_t handle = QEN_HTTP_INVALID_HANDLE;
    std::vector<uint32_t> slices;
    uint32_t downloaded = 0;
    // The requested length, or 0 when the whole resource is wanted and its size is not known at
    // the start.
    uint32_t total = 0;
    FILE* file = nullptr;
    uint32_t initialLength = 0;
    // Becomes 1 only when all slices have completed and brought at least the requested length.
    uint32_t result = 0;
    uint32_t error = 0;
    TransferSem done;
    QEN_HTTP_TRANS_CALLBACK callback = nullptr;
    uintptr_t userData = 0;
    uint32_t synchronous = 0;
    uint32_t finished = 0;
    // One flag for each slice, found by Slice::index.
    std::vector<uint32_t> sliceDone;
    // Bytes put into memory by all slices together, since the cap applies to the download and not
    // to one slice. Reading the body out resets it.
    uint64_t memoryKept = 0;
    // True once QEN_HTTP_ClientInit has succeeded for this download, so that FreeDownload makes
    // the matching QEN_HTTP_ClientUnInit call.
    bool clientRef = false;
};

// Not recursive. Events of the slices reach the user's callback with this lock held, so the
// callback must not call functions that take it, such as QEN_HTTP_ClientStopDownload.
std::mutex g_downloadMutex;
// This and the slice size hold for the whole process and are read when a download with a given
// length starts. A download already running keeps its pieces.
uint32_t g_maxSlices = 1;
uint32_t g_sliceSize = 1024;

// 2 GiB. Offsets below it fit a signed 32-bit integer, which the %d conversions of the Range
// header depend on.
constexpr uint32_t kLimit = 0x80000000u;

Slice* SliceOf(uint32_t handle)
{
    void* record = nullptr;
    if (HTTPINST_GetValidHandle(handle, &record, HTTP_SLICE_MAGIC) != QEN_HTTP_OK) {
        return nullptr;
    }
    return static_cast<Slice*>(record);
}

// Maps an unknown handle to QEN_HTTP_ERR_PARA and passes other codes on. *download may be used
// only when the result is QEN_HTTP_OK, because it is also set on other errors.
uint32_t DownloadOf(uint32_t handle, Download** download)
{
    void* record = nullptr;
    uint32_t result = HTTPINST_GetValidHandle(handle, &record, HTTP_DOWNLOAD_MAGIC);
    if (result == QEN_HTTP_ERR_HANDLE) {
        return QEN_HTTP_ERR_PARA;
    }
    *download = static_cast<Download*>(record);
    return result;
}

// The checks of the size queries: 0 and *download, or the code (a wrong marker sets *size to 0).
uint32_t SizeQuery(uint32_t handle, uint32_t* size, Download** download)
{
    if (size == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    uint32_t result = DownloadOf(handle, download);
    if (result == QEN_HTTP_ERR_MAGIC) {
        *size = 0;
    }
    return result;
}

// Passes an event to the caller: 0, or QEN_HTTP_ERR_CALLBACK when the callback answered 0.
uint32_t CallBack(Download* download, uint32_t event)
{
    if (download->callback == nullptr) {
        return QEN_HTTP_OK;
    }
    if (download->callback(download->handle, download->userData, event) == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: Call callback failed, report event %u!\n", HTTP_FILE, __LINE__, event);
        return QEN_HTTP_ERR_CALLBACK;
    }
    return QEN_HTTP_OK;
}

// Turns an event into the code that a synchronous start returns. Events without a case of their
// own, QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR among them, give QEN_HTTP_ERR_HANDLE.
uint32_t EventCode(uint32_t event)
{
    switch (event) {
    case QEN_HTTP_E_DOWNLOADINFO_UNAUTHOR: return QEN_HTTP_ERR_UNAUTHORIZED;
    case QEN_HTTP_E_DOWNLOADINFO_FILEERROR: return QEN_HTTP_ERR_FILE;
    case QEN_HTTP_E_DOWNLOADINFO_NOTFOUND: return QEN_HTTP_ERR_NOT_FOUND;
    case QEN_HTTP_E_DOWNLOADINFO_NETERROR: return QEN_HTTP_ERR_NETWORK;
    case QEN_HTTP_E_DOWNLOADINFO_CREDENTIALERROR: return QEN_HTTP_ERR_NO_MEMORY;
    case QEN_HTTP_E_DOWNLOADINFO_SERVERERROR: return QEN_HTTP_ERR_SERVER;
    default: return QEN_HTTP_ERR_HANDLE;
    }
}

// A slice's report to its download. Events 2 and above end the download (error code, callback, post); event 0
// ends it once every slice has completed; event 1 is progress.
uint32_t Report(Slice* slice, uint32_t event, uint32_t count, uint32_t code = 0)
{
    Download* download = slice->owner;
    if (download == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: no download record for event %u\n", HTTP_FILE, __LINE__, event);
        return QEN_HTTP_OK;
    }
    if (event >= 2) {
        download->finished = 1;
        // The download takes the event's code; only a memory body over its cap keeps its own.
        download->error = event == QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR && code == QEN_HTTP_ERR_NO_MEMORY
                              ? code
                              : EventCode(event);
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: download  slice report %u!\n", HTTP_FILE, __LINE__, event);
        uint32_t result = CallBack(download, event);
        // The post comes last, because the waiting thread reads the error as soon as it wakes and
        // may then free the download.
        if (download->synchronous != 0) {
            download->done.Post();
        }
        return result;
    }
    download->downloaded += count;
    if (event == QEN_HTTP_E_DOWNLOADINFO_DOING) {
        // After one slice has failed, bytes of the others are still counted, but the caller gets
        // no more progress events.
        return download->finished != 0 ? QEN_HTTP_OK : CallBack(download, event);
    }
    HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: recvsize=%u expectsize=%u.\n", HTTP_FILE, __LINE__, download->downloaded,
             download->total);
    // With three slices, the first two to complete stop in the loop below at a flag that is still
    // 0; only the third goes on to end the download. A failed slice leaves its flag at 0, so
    // success cannot follow a failure.
    download->sliceDone[slice->index] = 1;
    for (uint32_t flag : download->sliceDone) {
        if (flag == 0) {
            return QEN_HTTP_OK;
        }
    }
    uint32_t result = QEN_HTTP_OK;
    // For a whole resource total is 0 and this test cannot fail; OnComplete has then compared the
    // body with its announced length, if there was one.
    if (download->downloaded < download->total) {
        download->result = 0;
        download->finished = 1;
        download->error = QEN_HTTP_ERR_SERVER;
        result = CallBack(download, QEN_HTTP_E_DOWNLOADINFO_SERVERERROR);
    } else {
        download->result = 1;
        result = CallBack(download, QEN_HTTP_E_DOWNLOADINFO_SUCCESS);
    }
    if (download->synchronous != 0) {
        download->done.Post();
    }
    return result;
}

// Ends a slice with a failure: its code, the report to the download, the disconnect, the post. Once per slice.
void Fail(Slice* slice, const char* text, uint32_t event, uint32_t code, bool disconnect = true)
{
    // Several events can follow one fault, such as a failed write and then the disconnect. Only
    // the first gets through, so the download hears of it once and the semaphore is posted once.
    if (slice->ended) {
        return;
    }
    slice->ended = true;
    slice->error = code;
    HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: %s\n", HTTP_FILE, __LINE__, text);
    (void)Report(slice, event, 0, code);
    // After a 404 or a refused login the caller passes false, and the session is left as it is;
    // the HEAD query still reads the status line from it.
    if (disconnect) {
        (void)QEN_HTTP_ClientDisconnect(slice->session);
    }
    if (slice->synchronous != 0) {
        slice->done.Post();
    }
}

bool IsSuccess(uint32_t status)
{
    // Accepts 206 also for a request without a range; RangeMatches adds the stricter rule for
    // ranged slices.
    return status == 200 || status == 204 || status == 206;
}

bool Ranged(const Slice* slice)
{
    return slice->sliceLength != 0;
}

// A ranged slice takes only 206 whose Content-Range starts at its offset: a whole resource (200) or another
// range would land at the wrong place.
bool RangeMatches(Slice* slice, uint32_t status)
{
    if (!Ranged(slice)) {
        return true;
    }
    if (status != 206) {
        return false;
    }
    char value[128] = {0};
    if (QEN_HTTP_ClientGetHeader(slice->session, "Content-Range", 0, value, sizeof value) != QEN_HTTP_OK) {
        return false;
    }
    const char* text = value;
    while (*text == ' ') {
        ++text;
    }
    if (strncasecmp(text, "bytes", 5) != 0) {
        return false;
    }
    text += 5;
    while (*text == ' ') {
        ++text;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long start = strtoull(text, &end, 10);
    return end != text && errno == 0 && *end == '-' && start == slice->sliceOffset;
}

// Whether the slice's answer is chunked, as the head parser framed it: its length is then unknown.
bool ChunkedResponse(Slice* slice)
{
    void* record = nullptr;
    return HTTPINST_GetValidHandle(slice->session, &record, HTTP_CLIENT_MAGIC) == QEN_HTTP_OK &&
           static_cast<const HTTP_CLIENT_MODULE_S*>(record)->bChunked != 0;
}

// Writes count bytes at the slice's next file position.
bool WriteToFile(Slice* slice, const uint8_t* data, uint32_t count)
{
    // Places the download's first requested byte at the file's old end. With an offset of 1000, a
    // file of 1000 bytes and a slice at 2024, the first write goes to 0 + 2024 + 1000 - 1000 =
    // 2024. With a new, empty file the same slice starts at 1024. The sum is signed, so a position
    // before the file start shows up as negative.
    const int64_t position = static_cast<int64_t>(slice->written) + slice->sliceOffset + slice->initialLength -
                             slice->downloadOffset;
    // The slices share one FILE and its position, so each write must seek first. The flush brings
    // out a write error now, while the slice can still fail for it.
    if (position < 0 || fseeko(slice->file, static_cast<off_t>(position), SEEK_SET) != 0 ||
        ZORP_Fwrite(data, count, 1, slice->file) != 1 || ZORP_Fflush(slice->file) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: ZORP_Fwrite failed, error:%d.\n", HTTP_FILE, __LINE__, errno);
        return false;
    }
    return true;
}

// Takes the bytes out of the receive buffer into the file or the memory body, up to what the slice may hold.
// *taken = the bytes counted; false when they could not be kept (the slice has failed then).
bool TakeBytes(Slice* slice, uint32_t* taken)
{
    *taken = 0;
    // The length is asked for once, when the first bytes are taken, since it needs the response
    // head.
    if (slice->expectedKnown == 0) {
        slice->expectedKnown = 1;
        uint32_t length = 0;
        if (!ChunkedResponse(slice) && QEN_HTTP_ClientGetBodyLength(slice->session, &length) == QEN_HTTP_OK) {
            slice->expected = length;
        }
        HTTP_LOG(HTTP_LOG_TRACE, "[%s-%d]: expectSize:%u.\n", HTTP_FILE, __LINE__, slice->expected);
    }
    QEN_HTTP_BUF_S* buffer = &slice->recv;
    uint32_t count = buffer->ulWritePos > buffer->ulReadPos ? buffer->ulWritePos - buffer->ulReadPos : 0;
    const uint8_t* data = buffer->pcData + buffer->ulReadPos;
    // Emptied before the bytes are used, so the buffer is ready for refilling on the failure paths
    // too. The data pointer and count were taken beforehand.
    buffer->ulWritePos = 0;
    buffer->ulReadPos = 0;
    const uint32_t limit = Ranged(slice) ? slice->sliceLength : slice->expected;
    // Cuts off bytes beyond the slice, which would run into the next slice's part of the file.
    // With a limit of 1024 and 1000 written, a buffer of 100 bytes adds 24. The subtraction cannot
    // wrap, because this same cut keeps written at or below the limit.
    if (limit != 0 && count > limit - slice->written) {
        count = limit - slice->written;
    }
    // Added in 64 bits, so the sum cannot wrap around. This is the bound for a body whose length
    // is unknown.
    if (static_cast<uint64_t>(slice->written) + count >= kLimit) {
        Fail(slice, "the body runs past 2 GiB", QEN_HTTP_E_DOWNLOADINFO_SERVERERROR, QEN_HTTP_ERR_SERVER);
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (slice->file != nullptr) {
        if (!WriteToFile(slice, data, count)) {
            Fail(slice, "write file error", QEN_HTTP_E_DOWNLOADINFO_FILEERROR, QEN_HTTP_ERR_FILE);
            return false;
        }
    } else if (slice->owner != nullptr) {
        // Tested before the insert, so the bytes that would pass the cap are not stored at all.
        if (slice->owner->memoryKept + count > QEN_HTTP_DOWNLOAD_MEMORY_CAP) {
            Fail(slice, "memory body over its cap", QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR, QEN_HTTP_ERR_NO_MEMORY);
            return false;
        }
        // Caught here so that the exception does not travel out through the session's callback;
        // the download ends with an ordinary error instead.
        try {
            slice->memory.insert(slice->memory.end(), data, data + count);
        } catch (const std::bad_alloc&) {
            Fail(slice, "no memory for the body", QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR, QEN_HTTP_ERR_NO_MEMORY);
            return false;
        }
        // Follows the insert, so bytes that could not be stored are not counted.
        slice->owner->memoryKept += count;
    }
    slice->written += count;
    *taken = count;
    return true;
}

// Runs each time the receive buffer is full and checks the status before any byte is kept.
// Otherwise the text of an error page would end up in the user's file.
void OnBufFull(Slice* slice)
{
    uint32_t status = 0;
    uint32_t result = QEN_HTTP_ClientGetStatusLine(slice->session, nullptr, 0, &status, nullptr, 0);
    if (result != QEN_HTTP_OK) {
        Fail(slice, "Get Status code error!", QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR, result);
        return;
    }
    if (!IsSuccess(status) || !RangeMatches(slice, status)) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: server return status =%u error.\n", HTTP_FILE, __LINE__, status);
        slice->recv.ulWritePos = 0;
        slice->recv.ulReadPos = 0;
        Fail(slice, "error status!", QEN_HTTP_E_DOWNLOADINFO_SERVERERROR, QEN_HTTP_ERR_SERVER);
        return;
    }
    uint32_t taken = 0;
    if (!TakeBytes(slice, &taken)) {
        return;
    }
    // A callback that answers 0 cancels the download: the slice fails and its session is
    // disconnected. The callback is then called once more, with the error event.
    if (Report(slice, QEN_HTTP_E_DOWNLOADINFO_DOING, taken) != QEN_HTTP_OK) {
        Fail(slice, "send udp msg failed!", QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR, QEN_HTTP_ERR_HANDLE);
    }
}

// Sorts the finished response by status: an interim answer is dropped and the slice goes on, 404
// and other errors end it, and a success takes the rest of the body and checks its length. A HEAD
// answer has no body, so the range and length checks are left out for it.
void OnComplete(Slice* slice)
{
    uint32_t status = 0;
    uint32_t result = QEN_HTTP_ClientGetStatusLine(slice->session, nullptr, 0, &status, nullptr, 0);
    if (result != QEN_HTTP_OK) {
        Fail(slice, "Get Status code error!!", QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR, result);
        return;
    }
    if (status == 100 || status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
        status == 401) {
        // The engine follows the redirection or answers the challenge; that answer's body is not ours.
        slice->recv.ulWritePos = 0;
        slice->recv.ulReadPos = 0;
        return;
    }
    if (status == 404) {
        slice->answered = 1;
        Fail(slice, "not found", QEN_HTTP_E_DOWNLOADINFO_NOTFOUND, QEN_HTTP_ERR_NOT_FOUND, false);
        return;
    }
    if (!IsSuccess(status) || (!slice->head && !RangeMatches(slice, status))) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: error state=%u!\n", HTTP_FILE, __LINE__, status);
        Fail(slice, "error status", QEN_HTTP_E_DOWNLOADINFO_SERVERERROR, QEN_HTTP_ERR_SERVER);
        return;
    }
    uint32_t taken = 0;
    // Takes the tail that did not fill the buffer, which for a small body is all of it.
    if (!slice->head && !TakeBytes(slice, &taken)) {
        return;
    }
    const uint32_t limit = Ranged(slice) ? slice->sliceLength : slice->expected;
    // Catches a connection that closed early: a slice of 1024 bytes that got 900 fails here. A
    // limit of 0 means that the length is unknown and there is nothing to compare.
    if (!slice->head && limit != 0 && slice->written < limit) {
        Fail(slice, "the body ended short", QEN_HTTP_E_DOWNLOADINFO_SERVERERROR, QEN_HTTP_ERR_SERVER);
        return;
    }
    slice->completed = 1;
    slice->error = 0;
    // Set before the report, because its callback may ask to stop and the disconnect that follows
    // must not count as a failure.
    slice->ended = true;
    if (slice->file != nullptr) {
        (void)ZORP_Fflush(slice->file);
    }
    if (slice->owner != nullptr && Report(slice, QEN_HTTP_E_DOWNLOADINFO_SUCCESS, taken) != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: ProcRcvCompleteState SendSocketMsg ulRet: %x\n", HTTP_FILE, __LINE__,
                 QEN_HTTP_ERR_CALLBACK);
        (void)QEN_HTTP_ClientDisconnect(slice->session);
    }
    if (slice->synchronous != 0) {
        slice->done.Post();
    }
}

void SetCredential(Slice* slice, const HTTP_AUTH_PAIR_S* pair, uint32_t kind)
{
    if (pair == nullptr) {
        // Nothing to answer the challenge with: waiting would only end with the server's time-out.
        slice->answered = 1;
        Fail(slice, "no account for the challenge", QEN_HTTP_E_DOWNLOADINFO_UNAUTHOR, QEN_HTTP_ERR_UNAUTHORIZED,
             false);
        return;
    }
    if (QEN_HTTP_ClientSetCredential(slice->session, pair->pszUserName, pair->pszPassword, kind) != QEN_HTTP_OK) {
        Fail(slice, "Set Credential error", QEN_HTTP_E_DOWNLOADINFO_CREDENTIALERROR, QEN_HTTP_ERR_NO_MEMORY);
    }
}

// The user data holds the slice's handle as a number, not a pointer, so an event for a slice
// already freed fails the lookup. The session is compared as well, which turns away events of
// another session.
void SliceCallBack(uint32_t session, void* userData, uint32_t state)
{
    std::lock_guard<std::mutex> lock(g_downloadMutex);
    Slice* slice = SliceOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userData)));
    if (slice == nullptr || slice->session != session) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: no slice for session %x (state %u)\n", HTTP_FILE, __LINE__, session, state);
        return;
    }
    // Must come before the test below. StopSlice sets stopping and then waits for this post, and
    // an early return would leave it waiting.
    if (state == QEN_HTTP_STOP_SESSION) {
        slice->stop.Post();
    }
    if (slice->stopping != 0 || slice->ended) {
        return;
    }
    switch (state) {
    case QEN_HTTP_CONNECT_SUCCESS:
        if (QEN_HTTP_ClientSendHead(session) != QEN_HTTP_OK) {
            Fail(slice, "Set header error", QEN_HTTP_E_DOWNLOADINFO_NETERROR, QEN_HTTP_ERR_NETWORK);
        }
        break;
    case QEN_HTTP_CONNECT_FAIL:
        Fail(slice, "connect fail", QEN_HTTP_E_DOWNLOADINFO_NETERROR, QEN_HTTP_ERR_NETWORK, false);
        break;
    case QEN_HTTP_SEND_SUCCESS:
    case QEN_HTTP_RCV_DOING:
        break;
    case QEN_HTTP_AUTHEN_NEEDACCOUNT:
        SetCredential(slice, slice->server, 0);
        break;
    case QEN_HTTP_AUTHEN_PROXYNEEDACCOUNT:
        SetCredential(slice, slice->proxy, 1);
        break;
    case QEN_HTTP_AUTHEN_UNAUTHOR:
    case QEN_HTTP_AUTHEN_PROXYUNAUTHOR:
        slice->answered = 1;
        Fail(slice, "authenticate fail", QEN_HTTP_E_DOWNLOADINFO_UNAUTHOR, QEN_HTTP_ERR_UNAUTHORIZED, false);
        break;
    // Hands over the slice's own buffer, from which OnBufFull and OnComplete later take the bytes.
    case QEN_HTTP_NEED_BUF:
        if (QEN_HTTP_ClientRegBuf(session, &slice->recv) != QEN_HTTP_OK) {
            Fail(slice, "register buffer error", QEN_HTTP_E_DOWNLOADINFO_BUFFERERROR, QEN_HTTP_ERR_HANDLE);
        }
        break;
    case QEN_HTTP_BUF_FULL:
        OnBufFull(slice);
        break;
    case QEN_HTTP_RCV_COMPLETE:
        OnComplete(slice);
        break;
    case QEN_HTTP_RCV_FAIL:
    case QEN_HTTP_INTERRUPT:
    case QEN_HTTP_DISCONNECT:
    case QEN_HTTP_STOP_SESSION:
        // Reached only while the slice has not ended, so a lost connection here means an
        // unfinished body. A requested stop is not a failure and reports nothing.
        if (state != QEN_HTTP_STOP_SESSION && slice->completed == 0) {
            Fail(slice, "the connect be interrupted", QEN_HTTP_E_DOWNLOADINFO_NETERROR, QEN_HTTP_ERR_NETWORK,
                 false);
        }
        break;
    default:
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: error enClientState=%u!\n", HTTP_FILE, __LINE__, state);
        Fail(slice, "bad transfer state", QEN_HTTP_E_DOWNLOADINFO_SERVERERROR, QEN_HTTP_ERR_SERVER);
        break;
    }
}

// Stops a slice's session, waits for it, and frees the slice.
void StopSlice(uint32_t handle)
{
    Slice* slice = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_downloadMutex);
        slice = SliceOf(handle);
        if (slice == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: handle is error!\n", HTTP_FILE, __LINE__);
            return;
        }
        // The lock is given up after this line, because the stop event needs it in SliceCallBack;
        // holding it during the wait would block both threads.
        slice->stopping = 1;
    }
    TransferStopSession(slice->session, &slice->stop);
    // Taken again so that no callback is still using the slice while it is taken apart. The marker
    // is cleared before the handle is given back and the memory freed.
    std::lock_guard<std::mutex> lock(g_downloadMutex);
    slice->done.Destroy();
    slice->stop.Destroy();
    TransferFreeAuth(slice->server);
    TransferFreeAuth(slice->proxy);
    HTTP_Free(slice->recv.pcData);
    slice->ulMagic = 0;
    HTTPINST_DestroyHandle(slice->handle);
    delete slice;
}

// The arguments of StartSlice, filled by position at both places of use, so a new or moved field
// means changing both lists. The slice gets its values from here, and the struct itself is not
// kept.
struct SliceStart {
    const char* url;
    const char* method;
    FILE* file;
    uint32_t downloadOffset;
    uint32_t initialLength;
    uint32_t sliceOffset;
    uint32_t sliceLength;
    uint32_t synchronous;
    const char* user;
    const char* password;
    Download* owner;
    uint32_t index;
    QEN_HTTP_TRANS_PARA* parameters;
};

// Stops at the first step that fails and returns its code. The request line and headers are only
// prepared here; they are sent when SliceCallBack sees the connection succeed.
uint32_t SetUpRequest(Slice* slice, const SliceStart& start)
{
    QEN_HTTP_TRANS_PARA* parameters = start.parameters;
    uint32_t result = QEN_HTTP_OK;
    if (parameters->pstProxy != nullptr) {
        result = QEN_HTTP_ClientSetProxy(slice->session, parameters->pstProxy, parameters->usProxyPort);
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetRequestLine(slice->session, start.method, start.url, "HTTP/1.1");
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetHeader(slice->session, "Connection", "Keep-Alive");
    }
    if (result == QEN_HTTP_OK && (start.sliceLength != 0 || start.sliceOffset != 0)) {
        char range[64];
        // The end of a byte range is inclusive, hence the - 1: offset 1000 with length 500 gives
        // "bytes=1000-1499".
        int written = start.sliceLength != 0
                          ? snprintf(range, sizeof range, "bytes=%d-%d", static_cast<int>(start.sliceOffset),
                                     static_cast<int>(start.sliceOffset + start.sliceLength - 1))
                          : snprintf(range, sizeof range, "bytes=%d-", static_cast<int>(start.sliceOffset));
        result = written > 0 && static_cast<size_t>(written) < sizeof range
                     ? QEN_HTTP_ClientSetHeader(slice->session, "Range", range)
                     : QEN_HTTP_ERR_HEAD_SPACE;
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientSetHeader(slice->session, "Content-Length", "0");
    }
    if (result == QEN_HTTP_OK) {
        // The default is written into the caller's structure, so a timeout passed as 0 reads 300
        // afterwards.
        if (parameters->ulTimeout == 0) {
            parameters->ulTimeout = 300;
        }
        result = TransferApplySettings(slice->session, parameters, 300, true);
    }
    return result;
}

// Starts one slice (MainProcess): 0 and *handle, or the error (the slice is gone then).
uint32_t StartSlice(uint32_t* handle, const SliceStart& start, Slice** made)
{
    // A DSCP value has six bits, so 63 is the largest.
    if (start.parameters->ulDscp >= 64) {
        return QEN_HTTP_ERR_PARA;
    }
    auto* slice = new (std::nothrow) Slice;
    if (slice == nullptr) {
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    if (!slice->done.Make() || !slice->stop.Make()) {
        slice->done.Destroy();
        slice->stop.Destroy();
        delete slice;
        return QEN_HTTP_ERR_SEMAPHORE;
    }
    uint32_t sliceHandle = HTTPINST_CreateHandle(slice, HTTPINST_TYPE_DOWNLOAD);
    if (sliceHandle == QEN_HTTP_INVALID_HANDLE) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: Call HTTPINST_CreateHandle failed!\n", HTTP_FILE, __LINE__);
        slice->done.Destroy();
        slice->stop.Destroy();
        delete slice;
        return QEN_HTTP_ERR_TABLE_FULL;
    }
    slice->handle = sliceHandle;
    *handle = sliceHandle;
    slice->downloadOffset = start.downloadOffset;
    slice->sliceOffset = start.sliceOffset;
    slice->sliceLength = start.sliceLength;
    slice->synchronous = start.synchronous;
    slice->index = start.index;
    slice->owner = start.owner;
    slice->file = start.file;
    slice->initialLength = start.initialLength;
    // Decides that the body, range and length checks are skipped for this slice, so it must be set
    // before the session starts to call back.
    slice->head = strcmp(start.method, "HEAD") == 0;
    if (made != nullptr) {
        *made = slice;
    }
    uint32_t result = TransferCopyAuth(&slice->server, start.user, start.password);
    if (result == QEN_HTTP_OK && start.parameters->pstProxyAuth != nullptr) {
        result = TransferCopyAuth(&slice->proxy, start.parameters->pstProxyAuth->pszUserName,
                                  start.parameters->pstProxyAuth->pszPassword);
    }
    if (result == QEN_HTTP_OK) {
        slice->recv.pcData = static_cast<uint8_t*>(ZORP_MemMallocS(HTTP_RECV_BUF_LEN, 0, __LINE__, HTTP_FILE));
        slice->recv.ulSize = HTTP_RECV_BUF_LEN;
        result = slice->recv.pcData != nullptr ? QEN_HTTP_OK : QEN_HTTP_ERR_NO_MEMORY;
    }
    if (result == QEN_HTTP_OK) {
        // Passes the handle, which was created earlier for this purpose, as the callback's user
        // data.
        result = QEN_HTTP_ClientCreat(&slice->session, SliceCallBack,
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(sliceHandle)));
        if (result != QEN_HTTP_OK) {
            // StopSlice hands this field on, so a failed creation must leave the invalid handle in
            // it.
            slice->session = QEN_HTTP_INVALID_HANDLE;
        }
    }
    if (result == QEN_HTTP_OK) {
        result = SetUpRequest(slice, start);
    }
    if (result == QEN_HTTP_OK) {
        result = QEN_HTTP_ClientConnectTo(slice->session);
    }
    // From the creation of the handle on, StopSlice does the whole cleanup. The outputs are reset
    // too, since the caller would otherwise hold a pointer to a deleted slice.
    if (result != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: slice start failed, ret=%x\n", HTTP_FILE, __LINE__, result);
        StopSlice(sliceHandle);
        *handle = QEN_HTTP_INVALID_HANDLE;
        if (made != nullptr) {
            *made = nullptr;
        }
        return result;
    }
    // The wait is outside the lock, which the callbacks need in order to finish the slice. When
    // the transfer itself fails, the error is returned but *handle and *made stay valid, and the
    // caller must still call StopSlice.
    if (start.synchronous != 0) {
        slice->done.Wait();
        std::lock_guard<std::mutex> lock(g_downloadMutex);
        if (slice->completed == 0 && !(slice->head && slice->answered != 0)) {
            return slice->error != 0 ? slice->error : QEN_HTTP_ERR_FAILED;
        }
    }
    return QEN_HTTP_OK;
}

// Order matters: the slices point to the download and write to its file, so they are stopped
// first. Only then are the client reference, the semaphore, the file and the record given up.
// Slices that did not start hold the invalid handle and are skipped.
void FreeDownload(Download* download)
{
    for (uint32_t handle : download->slices) {
        if (handle != QEN_HTTP_INVALID_HANDLE) {
            StopSlice(handle);
        }
    }
    if (download->clientRef) {
        QEN_HTTP_ClientUnInit();
    }
    std::lock_guard<std::mutex> lock(g_downloadMutex);
    download->done.Destroy();
    if (download->file != nullptr) {
        (void)ZORP_Fflush(download->file);
        (void)ZORP_Fclose(download->file);
        download->file = nullptr;
    }
    download->ulMagic = 0;
    HTTPINST_DestroyHandle(download->handle);
    delete download;
}

// A range of the resource in absolute offsets; a length of 0 stands for the whole resource.
struct Piece {
    uint32_t offset;
    uint32_t length;
};

// Splits length bytes from offset into at most the slice count, each of the slice size where that suffices.
std::vector<Piece> Partition(uint32_t offset, uint32_t length)
{
    const uint32_t count = g_maxSlices != 0 ? g_maxSlices : 1;
    const uint32_t size = g_sliceSize != 0 ? g_sliceSize : 1;
    uint32_t sliceLength = 0;
    uint32_t slices = 0;
    // With 4 slices of 1024 bytes, 5000 bytes exceed 4096, so each slice grows to 5000 / 4 = 1250.
    // For 2500 bytes the size suffices, and (2500 + 1023) / 1024 = 3 slices get 1024, 1024 and 452
    // bytes. The product is formed in 64 bits, so large settings do not wrap.
    if (static_cast<uint64_t>(count) * size < length) {
        sliceLength = length / count;
        slices = count;
    } else {
        sliceLength = size;
        slices = (length + size - 1) / size;
    }
    std::vector<Piece> pieces;
    uint32_t before = 0;
    for (uint32_t i = 0; i < slices; ++i) {
        // The last piece takes what is left over: 10000 bytes in 3 enlarged slices give 3333, 3333
        // and 3334.
        uint32_t piece = i + 1 == slices ? length - before : sliceLength;
        pieces.push_back({offset + before, piece});
        HTTP_LOG(HTTP_LOG_TRACE, " sliceId=%u, offset=%u, len=%u\r\n", i, offset + before, piece);
        before += piece;
    }
    return pieces;
}

// DOWNLOAD_MainEntry for GET.
uint32_t MainEntry(uint32_t* handle, const char* url, const char* path, uint32_t offset, uint32_t length,
                   uint32_t synchronous, const char* user, const char* password, QEN_HTTP_TRANS_CALLBACK callback,
                   uintptr_t userData, QEN_HTTP_TRANS_PARA* parameters)
{
    // The sum may equal the limit but not exceed it, so the last byte requested is at most
    // 0x7fffffff. It is formed in 64 bits and cannot wrap.
    if (handle == nullptr || url == nullptr || synchronous > 1 || parameters == nullptr || offset >= kLimit ||
        length >= kLimit || static_cast<uint64_t>(offset) + length > kLimit || parameters->ulDscp >= 64) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: parameter is null!\n", HTTP_FILE, __LINE__);
        return QEN_HTTP_ERR_PARA;
    }
    auto* download = new (std::nothrow) Download;
    if (download == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: malloc failed!\n", HTTP_FILE, __LINE__);
        return QEN_HTTP_ERR_NO_MEMORY;
    }
    download->handle = HTTPINST_CreateHandle(download, HTTPINST_TYPE_DOWNLOAD);
    if (download->handle == QEN_HTTP_INVALID_HANDLE) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: Call HTTPINST_CreateHandle failed!\n", HTTP_FILE, __LINE__);
        delete download;
        return QEN_HTTP_ERR_TABLE_FULL;
    }
    *handle = download->handle;
    download->callback = callback;
    download->userData = userData;
    download->synchronous = synchronous;
    // Cleanup for failures before the first slice starts and before the client reference is taken.
    // Later failures go through QEN_HTTP_ClientStopDownload, which also handles those two.
    auto abandon = [&](uint32_t code) {
        download->done.Destroy();
        if (download->file != nullptr) {
            (void)ZORP_Fclose(download->file);
        }
        download->ulMagic = 0;
        HTTPINST_DestroyHandle(download->handle);
        delete download;
        *handle = QEN_HTTP_INVALID_HANDLE;
        return code;
    };
    if (!download->done.Make()) {
        return abandon(QEN_HTTP_ERR_SEMAPHORE);
    }
    if (path != nullptr) {
        // A non-zero offset opens the existing file for update and keeps its content. With offset
        // 0, or when that open fails, "wb" creates the file or empties an old one.
        FILE* file = offset != 0 ? ZORP_Fopen(path, "rb+") : nullptr;
        if (file == nullptr) {
            file = ZORP_Fopen(path, "wb");
        }
        if (file == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: open file failed, errno=%x!\n", HTTP_FILE, __LINE__, errno);
            // No slice exists yet to report this, so the callback is called directly. The handle
            // it receives stops being valid when this call returns.
            if (callback != nullptr) {
                (void)callback(download->handle, userData, QEN_HTTP_E_DOWNLOADINFO_FILEERROR);
            }
            return abandon(QEN_HTTP_ERR_FILE);
        }
        download->file = file;
        // A failed seek gives -1 and is refused together with a file of 2 GiB or more, so the
        // length fits the 32-bit field. A file opened with "wb" gives 0.
        off_t end = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
        if (end < 0 || end >= static_cast<off_t>(kLimit)) {
            return abandon(QEN_HTTP_ERR_FILE);
        }
        download->initialLength = static_cast<uint32_t>(end);
        if (length == 0 && offset > download->initialLength) {
            // The whole resource would start before the file's first byte.
            return abandon(QEN_HTTP_ERR_PARA);
        }
    }
    uint32_t result = QEN_HTTP_ClientInit(nullptr);
    if (result != QEN_HTTP_OK) {
        return abandon(result);
    }
    download->clientRef = true;
    std::vector<Piece> pieces;
    // A length of 0 makes one slice without a Range header, whatever the slice settings are.
    if (length == 0) {
        pieces.push_back({0, 0});
    } else {
        download->total = length;
        pieces = Partition(offset, length);
    }
    // Both lists get their full size before the first slice starts, because its callbacks may run
    // while this loop is still going. If flags were added one by one, a quick first slice would
    // find all flags set and end the download too early.
    download->slices.assign(pieces.size(), QEN_HTTP_INVALID_HANDLE);
    download->sliceDone.assign(pieces.size(), 0);
    for (uint32_t i = 0; i < pieces.size(); ++i) {
        SliceStart start = {url,           "GET",           download->file, offset, download->initialLength,
                            pieces[i].offset, pieces[i].length, 0,            user,   password,
                            download,      i,               parameters};
        uint32_t sliceHandle = QEN_HTTP_INVALID_HANDLE;
        result = StartSlice(&sliceHandle, start, nullptr);
        // The slice that failed is already gone; stopping the download frees those started before
        // it, closes the file and deletes the record, so download must not be used after that.
        if (result != QEN_HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: Call MainProcess failed, ret=%x!\n", HTTP_FILE, __LINE__, result);
            (void)QEN_HTTP_ClientStopDownload(download->handle);
            *handle = QEN_HTTP_INVALID_HANDLE;
            return result;
        }
        std::lock_guard<std::mutex> lock(g_downloadMutex);
        download->slices[i] = sliceHandle;
    }
    if (synchronous == 0) {
        return QEN_HTTP_OK;
    }
    // Waits without the lock, which the slices need for their progress. A synchronous success
    // leaves the download allocated, so its size, header and body can be read, and the caller must
    // stop it later.
    download->done.Wait();
    uint32_t error = 0;
    {
        std::lock_guard<std::mutex> lock(g_downloadMutex);
        if (download->result == 1) {
            return QEN_HTTP_OK;
        }
        // Copied out under the lock, because the record is deleted a few lines below.
        error = download->error != 0 ? download->error : QEN_HTTP_ERR_FAILED;
    }
    HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: download failed!!\n", HTTP_FILE, __LINE__);
    (void)QEN_HTTP_ClientStopDownload(download->handle);
    *handle = QEN_HTTP_INVALID_HANDLE;
    return error;
}

} // namespace

extern "C" {

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownload2(uint32_t* handle, const char* url, const char* path,
                                                    uint32_t offset, uint32_t length, uint32_t synchronous,
                                                    const char* user, const char* password,
                                                    QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData,
                                                    QEN_HTTP_TRANS_PARA* parameters)
{
    return MainEntry(handle, url, path, offset, length, synchronous, user, password, callback, userData,
                     parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownload(uint32_t* handle, const char* url, const char* path,
                                                   uint32_t offset, uint32_t length, uint32_t synchronous,
                                                   const char* user, const char* password,
                                                   QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData)
{
    // The zeroed parameters mean no proxy and the default timeout.
    QEN_HTTP_TRANS_PARA parameters{};
    return MainEntry(handle, url, path, offset, length, synchronous, user, password, callback, userData,
                     &parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadWithDSCP(uint32_t* handle, const char* url, const char* path,
                                                           uint32_t offset, uint32_t length, uint32_t synchronous,
                                                           const char* user, const char* password, uint32_t dscp,
                                                           QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData)
{
    QEN_HTTP_TRANS_PARA parameters{};
    parameters.ulDscp = dscp;
    return MainEntry(handle, url, path, offset, length, synchronous, user, password, callback, userData,
                     &parameters);
}

// Proxy and port come before the synchronous flag here, while QEN_HTTP_ClientStartDownloadByProxy
// and QEN_HTTP_ClientStartDownloadWithLocalIp take the flag first. Both forward to this function
// and reorder their arguments. serverAuth may be null, which passes a null user and password on.
QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadEx(uint32_t* handle, const char* url, const char* path,
                                                     uint32_t offset, uint32_t length, QEN_HTTP_PROXY_S* proxy,
                                                     uint16_t proxyPort, uint32_t synchronous,
                                                     QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                     QEN_HTTP_ADDR_S* localAddr, QEN_HTTP_TRANS_CALLBACK callback,
                                                     uintptr_t userData, uint32_t dscp, uint32_t timeout,
                                                     QEN_HTTP_DNS_FUNC dnsFunc)
{
    QEN_HTTP_TRANS_PARA parameters{};
    parameters.pstProxy = proxy;
    parameters.usProxyPort = proxyPort;
    parameters.pstProxyAuth = proxyAuth;
    parameters.pstLocalAddr = localAddr;
    parameters.ulDscp = dscp;
    parameters.ulTimeout = timeout;
    parameters.pfnDnsFunc = dnsFunc;
    return MainEntry(handle, url, path, offset, length, synchronous,
                     serverAuth != nullptr ? serverAuth->pszUserName : nullptr,
                     serverAuth != nullptr ? serverAuth->pszPassword : nullptr, callback, userData, &parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadWithLocalIp(uint32_t* handle, const char* url, const char* path,
                                                              uint32_t offset, uint32_t length,
                                                              uint32_t synchronous, QEN_HTTP_PROXY_S* proxy,
                                                              uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                              QEN_HTTP_AUTH_S* proxyAuth,
                                                              QEN_HTTP_ADDR_S* localAddr,
                                                              QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData)
{
    return QEN_HTTP_ClientStartDownloadEx(handle, url, path, offset, length, proxy, proxyPort, synchronous,
                                          serverAuth, proxyAuth, localAddr, callback, userData, 0, 0, nullptr);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientStartDownloadByProxy(uint32_t* handle, const char* url, const char* path,
                                                          uint32_t offset, uint32_t length, uint32_t synchronous,
                                                          QEN_HTTP_PROXY_S* proxy, uint16_t proxyPort,
                                                          QEN_HTTP_AUTH_S* serverAuth, QEN_HTTP_AUTH_S* proxyAuth,
                                                          QEN_HTTP_TRANS_CALLBACK callback, uintptr_t userData)
{
    return QEN_HTTP_ClientStartDownloadEx(handle, url, path, offset, length, proxy, proxyPort, synchronous,
                                          serverAuth, proxyAuth, nullptr, callback, userData, 0, 0, nullptr);
}

// Also cancels a download that is still running, by stopping each of its slices and waiting for
// them. The handle is invalid afterwards. Bytes already written stay in the file; a memory body
// that was not read is lost.
QEN_HTTP_API uint32_t QEN_HTTP_ClientStopDownload(uint32_t handle)
{
    Download* download = nullptr;
    uint32_t result = DownloadOf(handle, &download);
    if (result != QEN_HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: QEN_HTTP_ClientStopDownload failed: %x\n", HTTP_FILE, __LINE__, result);
        return result;
    }
    FreeDownload(download);
    return QEN_HTTP_OK;
}

// Counts the bytes of all slices, including those already read out of memory.
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetDownloadedFileSize(uint32_t handle, uint32_t* size)
{
    Download* download = nullptr;
    uint32_t result = SizeQuery(handle, size, &download);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    *size = download->downloaded;
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetTotalFileSizeOfDownload(uint32_t handle, uint32_t* size)
{
    Download* download = nullptr;
    uint32_t result = SizeQuery(handle, size, &download);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    // A requested length is known from the start. Otherwise the answer is the sum of what the
    // response heads announced, which is 0 until the first body bytes have been taken and stays 0
    // for a chunked answer.
    if (download->total != 0) {
        *size = download->total;
        return QEN_HTTP_OK;
    }
    uint32_t sum = 0;
    for (uint32_t sliceHandle : download->slices) {
        Slice* slice = SliceOf(sliceHandle);
        if (slice != nullptr) {
            sum += slice->expected;
        }
    }
    *size = sum;
    return QEN_HTTP_OK;
}

// Moves the memory body into the caller's buffer and empties the slices, so a second call returns
// only bytes that came in since. This also makes room under the memory cap. Slices are joined in
// the order of their offsets, so a body in several slices is in sequence only when read after the
// download has ended.
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetDownloadBody(uint32_t handle, uint8_t* buffer, uint32_t size,
                                                     uint32_t* length)
{
    Download* download = nullptr;
    if (buffer == nullptr || size == 0 || length == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: parameter is null!\n", HTTP_FILE, __LINE__);
        return QEN_HTTP_ERR_PARA;
    }
    uint32_t result = DownloadOf(handle, &download);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    if (download->file != nullptr) {
        return QEN_HTTP_OK;
    }
    uint64_t sum = 0;
    std::vector<Slice*> slices;
    for (uint32_t sliceHandle : download->slices) {
        void* record = nullptr;
        result = HTTPINST_GetValidHandle(sliceHandle, &record, HTTP_SLICE_MAGIC);
        if (result != QEN_HTTP_OK) {
            return result == QEN_HTTP_ERR_NO_RECORD ? result : QEN_HTTP_ERR_HANDLE;
        }
        slices.push_back(static_cast<Slice*>(record));
        sum += slices.back()->memory.size();
    }
    // Refused before anything is copied, so the body is kept and the caller can try again with a
    // larger buffer.
    if (size < sum) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: buffer is not enough.\n", HTTP_FILE, __LINE__);
        return QEN_HTTP_ERR_PARA;
    }
    uint32_t copied = 0;
    for (Slice* slice : slices) {
        if (!slice->memory.empty()) {
            memcpy(buffer + copied, slice->memory.data(), slice->memory.size());
        }
        copied += static_cast<uint32_t>(slice->memory.size());
        slice->memory.clear();
    }
    download->memoryKept = 0;
    *length = copied;
    return QEN_HTTP_OK;
}

QEN_HTTP_API uint32_t QEN_HTTP_DownloadGetHeader(uint32_t handle, const char* name, uint32_t index, char* buffer,
                                                 uint32_t size)
{
    Download* download = nullptr;
    uint32_t result = DownloadOf(handle, &download);
    if (result != QEN_HTTP_OK) {
        return result == QEN_HTTP_ERR_PARA ? QEN_HTTP_ERR_HANDLE : result;
    }
    // Each slice has a response head of its own, so the question has one clear answer only for a
    // single slice.
    if (download->slices.size() > 1) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: QEN_HTTP_DownloadGetHeader slice number is too large.\n", HTTP_FILE,
                 __LINE__);
        return QEN_HTTP_ERR_SLICES;
    }
    Slice* slice = download->slices.empty() ? nullptr : SliceOf(download->slices[0]);
    if (slice == nullptr) {
        return QEN_HTTP_ERR_HANDLE;
    }
    return QEN_HTTP_ClientGetHeader(slice->session, name, index, buffer, size);
}

// 0 is accepted and treated as 1 by Partition.
QEN_HTTP_API uint32_t QEN_HTTP_DownloadSetSliceNum(uint32_t count)
{
    g_maxSlices = count;
    return QEN_HTTP_OK;
}

// The smallest useful size of a slice and not a maximum: Partition enlarges the pieces when the
// slice count would not cover the length. 0 is treated as 1.
QEN_HTTP_API uint32_t QEN_HTTP_DownloadSetSliceSize(uint32_t bytes)
{
    g_sliceSize = bytes;
    return QEN_HTTP_OK;
}

// Sends a HEAD request and waits for its answer. lastModified needs room for 256 bytes, the size
// that is passed on when the header is read. The client reference taken here is given back on each
// path that follows.
QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURL2(const char* url, uint32_t* size, char* lastModified,
                                                    const char* user, const char* password,
                                                    QEN_HTTP_TRANS_PARA* parameters)
{
    if (url == nullptr || size == nullptr || lastModified == nullptr || parameters == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    uint32_t result = QEN_HTTP_ClientInit(nullptr);
    if (result != QEN_HTTP_OK) {
        return result;
    }
    SliceStart start = {url, "HEAD", nullptr, 0, 0, 0, 0, 1, user, password, nullptr, 0, parameters};
    uint32_t sliceHandle = QEN_HTTP_INVALID_HANDLE;
    Slice* slice = nullptr;
    result = StartSlice(&sliceHandle, start, &slice);
    // Tests the slice rather than the result, because a transfer that failed after starting
    // returns an error with the slice still alive, and that one must go through StopSlice below.
    if (slice == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "[%s-%d]: call DOWNLOAD_MainEntry failed, ret=%x.\n", HTTP_FILE, __LINE__, result);
        QEN_HTTP_ClientUnInit();
        return result;
    }
    if (result == QEN_HTTP_OK) {
        uint32_t status = 0;
        (void)QEN_HTTP_ClientGetStatusLine(slice->session, nullptr, 0, &status, nullptr, 0);
        // A slice marked as answered got a refusal, which a proxy may also have sent. 404 returns
        // 6 and the other refusals return 3, with the size set to 0 and the date empty.
        if (status == 401 || status == 404 || (slice->answered != 0 && status != 404)) {
            *size = 0;
            lastModified[0] = '\0';
            result = status == 404 ? 6u : 3u;
        } else {
            char value[64] = {0};
            // Set to empty first, so the caller gets valid text even if the header call writes
            // nothing. The result of the date is ignored, while a missing Content-Length makes the
            // query fail and leaves *size unchanged.
            lastModified[0] = '\0';
            (void)QEN_HTTP_ClientGetHeader(slice->session, "Last-Modified", 0, lastModified, 256);
            result = QEN_HTTP_ClientGetHeader(slice->session, "Content-Length", 0, value, sizeof value);
            if (result == QEN_HTTP_OK) {
                *size = static_cast<uint32_t>(strtoul(value, nullptr, 10));
            }
        }
    }
    StopSlice(sliceHandle);
    QEN_HTTP_ClientUnInit();
    return result;
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURL(const char* url, uint32_t* size, char* lastModified,
                                                   const char* user, const char* password)
{
    QEN_HTTP_TRANS_PARA parameters{};
    return QEN_HTTP_ClientGetInforByURL2(url, size, lastModified, user, password, &parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURLByProxyEx(const char* url, QEN_HTTP_PROXY_S* proxy,
                                                            uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                            QEN_HTTP_AUTH_S* proxyAuth, uint32_t* size,
                                                            char* lastModified, uint32_t timeout,
                                                            QEN_HTTP_DNS_FUNC dnsFunc)
{
    // Unlike the download functions, this one requires serverAuth, since its fields are read below
    // without a further test.
    if (serverAuth == nullptr) {
        return QEN_HTTP_ERR_PARA;
    }
    QEN_HTTP_TRANS_PARA parameters{};
    parameters.pstProxy = proxy;
    parameters.usProxyPort = proxyPort;
    parameters.pstProxyAuth = proxyAuth;
    parameters.ulTimeout = timeout;
    parameters.pfnDnsFunc = dnsFunc;
    return QEN_HTTP_ClientGetInforByURL2(url, size, lastModified, serverAuth->pszUserName, serverAuth->pszPassword,
                                         &parameters);
}

QEN_HTTP_API uint32_t QEN_HTTP_ClientGetInforByURLByProxy(const char* url, QEN_HTTP_PROXY_S* proxy,
                                                          uint16_t proxyPort, QEN_HTTP_AUTH_S* serverAuth,
                                                          QEN_HTTP_AUTH_S* proxyAuth, uint32_t* size,
                                                          char* lastModified)
{
    return QEN_HTTP_ClientGetInforByURLByProxyEx(url, proxy, proxyPort, serverAuth, proxyAuth, size, lastModified,
                                                 0, nullptr);
}

} // extern "C"
