// File uploads and downloads: the setters describing the local file and the range, the three start operations,
// and the read, write and progress callbacks libcurl calls during a transfer.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "http_manager_adapt.h"
#include "http_manager_internal.h"
#include "httptrans/http_log.h"

namespace {

// Runs apply on a block that is not released, under the lock; 4 / 15 otherwise.
template <class Apply>
uint32_t withLiveBlock(uint32_t handle, Apply apply) {
    // http_LockLiveSessionCB returns a block with g_mutex held, or null with the reason in rc and
    // nothing to unlock. Whatever apply does therefore runs under the lock, and its return value
    // becomes the result of the whole call.
    uint32_t rc = 0;
    tagHTTP_SESSION_CB* block = http_LockLiveSessionCB(handle, &rc);
    if (block == nullptr) {
        return rc;
    }
    rc = apply(block);
    HTTP_MutexUnlock(g_mutex);
    return rc;
}

// Differs from withLiveBlock in not reporting a released block separately: the only error it
// produces itself is HTTP_MGR_ERR_HANDLE. The simple setters use it.
template <class Apply>
uint32_t withAnyBlock(uint32_t handle, Apply apply) {
    tagHTTP_SESSION_CB* block = http_LockSessionCB(handle);
    if (block == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter...");
    const uint32_t rc = apply(block);
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave...");
    HTTP_MutexUnlock(g_mutex);
    return rc;
}

// Common end of the three start operations, which differ only in kind. The parameter block is a
// local variable, so http_SessionCBReqAsynSend must take over what it needs before it returns.
uint32_t startTransfer(uint32_t handle, uint32_t kind, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                       HTTP_RSP_NOTIFY_FUNC response) {
    const tagASYN_SEND_PARA para{kind, path, progress, response};
    const uint32_t rc = http_SessionCBReqAsynSend(handle, &para);
    if (rc != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "http_SessionCBReqASynSend fail, handle: %u!", handle);
    }
    return rc;
}

// Covers 200 to 299 inclusive, so a 206 for a partial download counts as success. Before a status
// has arrived the code is 0, which does not count.
bool successStatus(const tagHTTP_SESSION_CB* block) {
    return block->stRsp.uiStatusCode >= 200 && block->stRsp.uiStatusCode <= 299;
}

}  // namespace

// ---- Setters and start operations ------------------------------------------------------------------------------------

extern "C" uint32_t HTTP_SessionCBSetFileMode(uint32_t handle, const char* mode) {
    return withAnyBlock(handle, [mode](tagHTTP_SESSION_CB* block) {
        // Null is accepted and keeps the mode already set.
        if (mode == nullptr) {
            return 0U;
        }
        // The copy is made before the old mode is freed, so running out of memory leaves the block
        // with its previous mode.
        char* copy = HTTP_strdup(mode);
        if (copy == nullptr) {
            return HTTP_MGR_ERR_NO_MEMORY;
        }
        std::free(block->pFileMode);
        block->pFileMode = copy;
        return 0U;
    });
}

// http_FileTransProgressFun compares the stored value with exactly 1; other non-zero values do not
// switch the adjustment of its totals on.
extern "C" uint32_t HTTP_SessionCBSetDownloadMode(uint32_t handle, uint32_t keep) {
    return withAnyBlock(handle, [keep](tagHTTP_SESSION_CB* block) {
        block->bKeepDownload = keep;
        return 0U;
    });
}

// Length of the part that is already on disk. It has an effect on the reported progress only
// together with a download mode of 1, when it is added to both the total and the current count.
extern "C" uint32_t HTTP_SessionCBSetPartFileLength(uint32_t handle, uint64_t length) {
    return withAnyBlock(handle, [length](tagHTTP_SESSION_CB* block) {
        block->ulPartFileLength = length;
        return 0U;
    });
}

// Both offsets are inclusive file positions: 0 and 99 describe 100 bytes. Two zeros mean no range,
// and an end of 0 with a non-zero begin means an open end. The values are not checked here;
// http_WriteFile refuses a range that ends before it begins. It also moves the begin forward as it
// writes, so a transfer uses the stored range up.
extern "C" uint32_t HTTP_SessionCBSetPartDownloadInfo(uint32_t handle, uint64_t begin, uint64_t end) {
    return withAnyBlock(handle, [begin, end](tagHTTP_SESSION_CB* block) {
        block->ulBeginOffset = begin;
        block->ulEndOffset = end;
        return 0U;
    });
}

extern "C" uint32_t HTTP_SessionCBUploadFile(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                             HTTP_RSP_NOTIFY_FUNC response) {
    return startTransfer(handle, HTTP_ASYN_UPLOAD, path, progress, response);
}

// Works in two steps: the part numbers are stored under the lock, then the transfer is started
// after the lock has been given back. The first step insists on PROCEEDING, so the numbers of a
// transfer that is already running are not overwritten.
extern "C" uint32_t HTTP_SessionCBUploadFilePart(uint32_t handle, const char* path, const HTTP_PART_UPLOAD_S* part,
                                                 HTTP_PROGRESS_NOTIFY_FUNC progress, HTTP_RSP_NOTIFY_FUNC response) {
    if (part == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    // Written under the lock (unlike a bare write) so a running transfer of another handle never races it.
    const uint32_t rc = withLiveBlock(handle, [part](tagHTTP_SESSION_CB* block) {
        if (block->enState != EN_HTTP_SESSION_PROCEEDING) {
            return HTTP_MGR_ERR_STATE;
        }
        block->uiPartId = part->uiPartId;
        block->uiPartSize = part->uiPartSize;
        block->uiThisPartSize = part->uiThisPartSize;
        return 0U;
    });
    if (rc != 0) {
        return rc;
    }
    // The values are logged from the caller's structure and not from the block, because the lock
    // is no longer held here.
    HTTP_LOG(HTTP_LOG_INFO, "handle = %u", handle);
    HTTP_LOG(HTTP_LOG_INFO, "uiPartId = %u", part->uiPartId);
    HTTP_LOG(HTTP_LOG_INFO, "uiPartSize = %u", part->uiPartSize);
    HTTP_LOG(HTTP_LOG_INFO, "uiThisPartSize = %u", part->uiThisPartSize);
    return startTransfer(handle, HTTP_ASYN_UPLOAD_PART, path, progress, response);
}

extern "C" uint32_t HTTP_SessionCBDownloadFile(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                               HTTP_RSP_NOTIFY_FUNC response) {
    return startTransfer(handle, HTTP_ASYN_DOWNLOAD, path, progress, response);
}

// Stores one name and content pair per block, so a second call replaces the first pair. Both
// strings are copied, and the caller keeps its own.
extern "C" uint32_t HTTP_SessionCBSetMultiPart(uint32_t handle, const char* name, const char* content) {
    if (name == nullptr || content == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    return withLiveBlock(handle, [name, content](tagHTTP_SESSION_CB* block) {
        char* nameCopy = HTTP_strdup(name);
        char* contentCopy = HTTP_strdup(content);
        // Both copies must exist before anything is replaced. If one fails, the other is freed and
        // the old pair stays whole, so a name never ends up beside another pair's content.
        if (nameCopy == nullptr || contentCopy == nullptr) {
            std::free(nameCopy);
            std::free(contentCopy);
            return HTTP_MGR_ERR_NO_MEMORY;
        }
        std::free(block->pcMultiPartName);
        std::free(block->pcMultiPartContent);
        block->pcMultiPartName = nameCopy;
        block->pcMultiPartContent = contentCopy;
        HTTP_LOG(HTTP_LOG_INFO, "add multipart");
        return 0U;
    });
}

// Reports the figures stored by the last progress callback that reached a new whole percent, so
// they can lag behind the transfer. The lock makes the two values belong to the same moment.
extern "C" uint32_t HTTP_SessionCBGetFiletransInfo(uint32_t handle, uint64_t* total, uint64_t* now) {
    if (total == nullptr || now == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    return withLiveBlock(handle, [total, now](tagHTTP_SESSION_CB* block) {
        *total = block->ulTotal;
        *now = block->ulNow;
        return 0U;
    });
}

// ---- The transfer file: local, or a tunnel file -------------------------------------------------------------------

bool http_TransferFileOpen(tagHTTP_SESSION_CB* block, const char* mode) {
    // Sets just one of the two file pointers. The read, write and seek helpers then choose by
    // which pointer is set and do not look at bUseKavunFile again.
    if (block->bUseKavunFile == 1) {
        block->pKavunFile = HTTP_FileFopenAdapt(block->pcPath, mode);
        return block->pKavunFile != nullptr;
    }
    block->pFile = HTTP_FOpen(block->pcPath, mode);
    return block->pFile != nullptr;
}

bool http_TransferFileIsOpen(const tagHTTP_SESSION_CB* block) {
    return block->pFile != nullptr || block->pKavunFile != nullptr;
}

// Precondition: the transfer file is open. If neither pointer were set, fread would be given a
// null stream, which is why http_ReadFile tests http_TransferFileIsOpen first.
size_t http_TransferFileRead(tagHTTP_SESSION_CB* block, void* buffer, size_t length) {
    if (block->pKavunFile != nullptr) {
        const long n = HTTP_FileFreadAdapt(buffer, 1, length, block->pKavunFile);
        // The adapter returns a signed count. Negative values, and counts above what was asked
        // for, become 0, so the caller never subtracts more than it requested.
        return n > 0 && static_cast<size_t>(n) <= length ? static_cast<size_t>(n) : 0;
    }
    return std::fread(buffer, 1, length, block->pFile);
}

// Same rules as the read helper: the file has to be open, and an implausible count from the tunnel
// is turned into 0, which the caller sees as nothing written.
size_t http_TransferFileWrite(tagHTTP_SESSION_CB* block, const void* data, size_t length) {
    if (block->pKavunFile != nullptr) {
        const long n = HTTP_FileFwriteAdapt(data, 1, length, block->pKavunFile);
        return n > 0 && static_cast<size_t>(n) <= length ? static_cast<size_t>(n) : 0;
    }
    return std::fwrite(data, 1, length, block->pFile);
}

bool http_TransferFileSeek(tagHTTP_SESSION_CB* block, uint64_t offset) {
    if (block->pKavunFile != nullptr) {
        // The tunnel's seek takes a 32-bit offset: a file position beyond it cannot be reached.
        if (offset > 0x7FFFFFFFULL) {
            HTTP_LOG(HTTP_LOG_ERROR, "tunnel file offset beyond 32 bits: %" PRIu64, offset);
            return false;
        }
        return HTTP_FileFseekAdapt(block->pKavunFile, static_cast<int32_t>(offset), SEEK_SET) == 0;
    }
    return fseeko(block->pFile, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Asks by path and not by open file, so it also works before the file is opened. It chooses by
// bUseKavunFile because no file pointer need exist yet. On failure the size is left unchanged.
bool http_TransferFileSize(const tagHTTP_SESSION_CB* block, uint64_t* size) {
    struct stat info {};
    const int rc = block->bUseKavunFile == 1 ? HTTP_FileFstatAdapt(block->pcPath, &info) : stat(block->pcPath, &info);
    if (rc != 0) {
        return false;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// ---- libcurl callbacks -------------------------------------------------------------------------------------------

size_t http_ReadFile(char* buffer, size_t size, size_t count, void* user) {
    // This is libcurl's read callback, with the session block as user pointer. Returning 0 tells
    // libcurl that the upload data has ended, and it is also the answer for a missing block, a
    // file that is not open or a manager that is stopping.
    HTTP_MutexLock(g_mutex);
    auto* block = static_cast<tagHTTP_SESSION_CB*>(user);
    if (buffer == nullptr || block == nullptr || !http_TransferFileIsOpen(block)) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == file or ptr!");
        HTTP_MutexUnlock(g_mutex);
        return 0;
    }
    if (http_Stopping()) {
        HTTP_LOG(HTTP_LOG_ERROR, "http sdk unitializing !");
        HTTP_MutexUnlock(g_mutex);
        return 0;
    }
    size_t wanted = size * count;
    // ulUploadLeft caps the read, so a part upload stops at its share even if the file goes on.
    // With 1000 bytes left and a buffer of 16384, 1000 are read; the next call asks for 0 and ends
    // the upload.
    if (wanted > block->ulUploadLeft) {
        wanted = static_cast<size_t>(block->ulUploadLeft);
    }
    const size_t read = http_TransferFileRead(block, buffer, wanted);
    // Subtracts what was really read, not what was wanted, so a short read leaves the remainder
    // for the next call. The count cannot wrap, since read never exceeds wanted.
    block->ulUploadLeft -= read;
    HTTP_LOG(HTTP_LOG_INFO, "We read %lld bytes from file.", static_cast<long long>(read));
    HTTP_MutexUnlock(g_mutex);
    return read;
}

// libcurl's write callback for downloads. It sorts the data by status: a success body goes to the
// file, other bodies go into the response. Returning a count different from the one offered makes
// libcurl end the transfer with a write error, which is how the failures here stop it.
size_t http_WriteFile(char* data, size_t size, size_t count, void* user) {
    HTTP_MutexLock(g_mutex);
    auto* block = static_cast<tagHTTP_SESSION_CB*>(user);
    // The exits below go through this helper, so the lock is released on each of them. The
    // error-body branch is the exception: it unlocks by itself before passing the data on.
    auto leave = [](size_t n) {
        HTTP_MutexUnlock(g_mutex);
        return n;
    };
    if (block == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == file !");
        return leave(0);
    }
    if (http_Stopping()) {
        HTTP_LOG(HTTP_LOG_ERROR, "http sdk unitializing !");
        return leave(0);
    }
    // This test comes before the file is opened, so an error page neither creates nor truncates
    // the local file.
    if (!successStatus(block)) {
        HTTP_LOG(HTTP_LOG_INFO, "status code not in success range, record the rsp body!");
        HTTP_MutexUnlock(g_mutex);
        return http_RspCallBackWriteBody(data, size, count, &block->stRsp);
    }
    // The file is opened when the first successful data arrives and stays open for later calls.
    // The caller's mode is tried first, and if none was set or opening with it failed, "wb" is
    // used.
    if (!http_TransferFileIsOpen(block)) {
        if (block->pcPath == nullptr) {
            HTTP_LOG(HTTP_LOG_ERROR, "NULL == pstHttpSessionCB->pcPath");
            return leave(0);
        }
        if (block->pFileMode != nullptr) {
            HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->pFileMode =%s pstHttpSessionCB->pcPath = %s",
                     block->pFileMode, block->pcPath);
            (void)http_TransferFileOpen(block, block->pFileMode);
        }
        if (!http_TransferFileIsOpen(block)) {
            HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->pFileMode = wb pstHttpSessionCB->pcPath = %s", block->pcPath);
            (void)http_TransferFileOpen(block, "wb");
        }
        if (!http_TransferFileIsOpen(block)) {
            HTTP_LOG(HTTP_LOG_ERROR, "Couldn't open file '%s'", block->pcPath);
            return leave(0);
        }
    }
    const uint64_t n = static_cast<uint64_t>(size) * count;
    // Without a range the chunks simply follow each other at the current file position, and no
    // seek is needed.
    if (block->ulBeginOffset == 0 && block->ulEndOffset == 0) {
        return leave(http_TransferFileWrite(block, data, static_cast<size_t>(n)));
    }
    if (block->ulEndOffset != 0 && block->ulBeginOffset > block->ulEndOffset) {
        // A range that ends before it begins has no byte to write; the length below would wrap.
        HTTP_LOG(HTTP_LOG_ERROR, "download range invalid: %" PRIu64 "-%" PRIu64, block->ulBeginOffset,
                 block->ulEndOffset);
        return leave(0);
    }
    uint64_t length = n;
    // The end is inclusive, hence the + 1. With begin 100, end 149 and 80 bytes offered, 180 is
    // past 149, so only 149 - 100 + 1 = 50 bytes are written. With 50 bytes offered the formula
    // gives 50 again and nothing is cut.
    if (block->ulEndOffset != 0 && block->ulBeginOffset + n > block->ulEndOffset) {
        length = block->ulEndOffset - block->ulBeginOffset + 1;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "We write bytes from %" PRIu64 " to %" PRIu64, block->ulBeginOffset,
             block->ulBeginOffset + length);
    // Each chunk is placed by its offset, so the file position left by an earlier call does not
    // matter.
    if (!http_TransferFileSeek(block, block->ulBeginOffset)) {
        return leave(0);
    }
    const size_t written = http_TransferFileWrite(block, data, static_cast<size_t>(length));
    block->ulBeginOffset = length == n ? block->ulBeginOffset + written : block->ulEndOffset;
    // Only a local file is flushed here; a tunnel file leaves pFile null.
    if (block->pFile != nullptr) {
        std::fflush(block->pFile);
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "We write %d bytes from file", static_cast<int>(written));
    return leave(written);
}

// libcurl calls this repeatedly during a transfer, and a non-zero return aborts it. That makes it
// the place where a release request or a shutdown takes hold of a running request:
// HTTP_FreeSessionCB only changes the state, and this function acts on it.
int http_FileTransProgressFun(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                              curl_off_t uploaded) {
    HTTP_MutexLock(g_mutex);
    auto* block = static_cast<tagHTTP_SESSION_CB*>(user);
    auto leave = [](int rc) {
        HTTP_MutexUnlock(g_mutex);
        return rc;
    };
    if (block == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "NULL == pstHttpSessionCB !");
        return leave(1);
    }
    if (block->enState == EN_HTTP_SESSION_RELEASEREQ) {
        HTTP_LOG(HTTP_LOG_ERROR, "EN_HTTP_SESSION_RELEASEREQ == pstHttpSessionCB->enState !");
        return leave(1);
    }
    if (http_Stopping()) {
        return leave(1);
    }
    // Set once the full size has been reported. libcurl can still call after that, and this keeps
    // the caller from getting a second final notification.
    if (block->bProgressDone == 1) {
        return leave(0);
    }
    uint64_t total = 0;
    uint64_t now = 0;
    int percent = 0;
    const bool download = block->enTransType == HTTP_TRANS_DOWNLOAD;
    if (download) {
        // No status line has been read yet, so it is not known whether the data will be a file or
        // an error body.
        if (block->stRsp.uiStatusCode == 0) {
            return leave(0);
        }
        if (!successStatus(block)) {
            HTTP_LOG(HTTP_LOG_INFO, "status code not in success range, not need to call progress notify !");
            return leave(0);
        }
        if (downloadTotal <= 0) {
            HTTP_LOG(HTTP_LOG_INFO, "0 == ulTotal, not need to call progress notify !");
            return leave(0);
        }
        total = static_cast<uint64_t>(downloadTotal);
        now = static_cast<uint64_t>(downloaded);
        // For a resumed download libcurl counts only the remaining bytes. With 600 bytes on disk
        // and 100 of 400 received, the caller is told 700 of 1000. The percentage below still
        // comes from libcurl's own figures, so it is 25 here.
        if (block->bKeepDownload == 1 && block->ulPartFileLength != 0) {
            total += block->ulPartFileLength;
            now += block->ulPartFileLength;
            HTTP_LOG(HTTP_LOG_DEBUG, "total : %" PRIu64 "(byte), now : %" PRIu64 "(byte)", total, now);
        }
        percent = static_cast<int>(static_cast<double>(downloaded) / static_cast<double>(downloadTotal) * 100);
    } else {
        total = static_cast<uint64_t>(uploadTotal > 0 ? uploadTotal : 0);
        now = static_cast<uint64_t>(uploaded > 0 ? uploaded : 0);
        if (total == 0) {
            HTTP_LOG(HTTP_LOG_INFO, "0 == ulTotal, not need to call progress notify !");
            return leave(0);
        }
        percent = static_cast<int>(static_cast<double>(uploaded) / static_cast<double>(uploadTotal) * 100);
    }
    // Limits notifications to one per whole percent. The fraction is cut off, so 199 of 200 bytes
    // is still 99. A new block starts at -1, which lets 0 percent be reported too.
    if (percent <= block->iProgress) {
        return leave(0);
    }
    block->iProgress = percent;
    block->ulTotal = static_cast<uint64_t>(downloadTotal > 0 ? downloadTotal : 0);
    block->ulNow = static_cast<uint64_t>(downloaded > 0 ? downloaded : 0);
    HTTP_LOG(HTTP_LOG_DEBUG, "handle: %u, progress: %d, total : %" PRIu64 "(byte), now : %" PRIu64 "(byte)",
             block->uiHandle, percent, block->ulTotal, block->ulNow);
    if (now == total) {
        block->bProgressDone = 1;
    }
    // The caller's function runs with g_mutex held. It must not wait for another thread that needs
    // a session call, since that thread would be waiting for this lock.
    if (auto progress = reinterpret_cast<HTTP_PROGRESS_NOTIFY_FUNC>(block->pfnProgressNotify); progress != nullptr) {
        progress(block->uiHandle, total, now, block->pUserInfo);
    }
    return leave(0);
}

// Connects a block's libcurl handle to http_FileTransProgressFun. The block itself is the user
// pointer, so it has to outlive the transfer. Releasing a running session relies on this, because
// the abort is delivered through the progress callback.
void http_SetCurlFileTransProgressOpt(tagHTTP_SESSION_CB* block) {
    if (block == nullptr) {
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "set curl file trans progress opt !");
    // The three options are set while this array is being initialised, before the loop looks at
    // the results. One failure therefore does not keep the others from being set, and it is only
    // logged, with 100 added to libcurl's code.
    const struct {
        CURLcode rc;
        const char* what;
    } steps[] = {
        {curl_easy_setopt(block->pCurl, CURLOPT_NOPROGRESS, 0L), "CURLOPT_NOPROGRESS  fail!"},
        {curl_easy_setopt(block->pCurl, CURLOPT_XFERINFODATA, static_cast<void*>(block)), "CURLOPT_PROGRESSDATA  fail!"},
        {curl_easy_setopt(block->pCurl, CURLOPT_XFERINFOFUNCTION, &http_FileTransProgressFun),
         "CURLOPT_PROGRESSFUNCTION  fail!"},
    };
    for (const auto& step : steps) {
        if (step.rc != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERROR, "%s, error code: %d", step.what, static_cast<int>(step.rc) + 100);
        }
    }
}
