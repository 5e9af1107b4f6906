// The session table: start-up, allocation, release and the three shutdown paths of the libcurl session manager.
#include <openssl/crypto.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "http_manager_internal.h"
#include "httptrans/curl_adapt.h"
#include "httptrans/http_log.h"
#include "tlsterms/tls_terms.h"

// Manages a fixed table of session blocks and a second table of multi-session blocks, both
// addressed by index as the caller's handle. Start-up builds the tables and libcurl's global state
// and then publishes the lock; allocation moves an idle block to PROCEEDING with a fresh libcurl
// handle. Release empties such a block at once, but only marks one whose transfer is under way,
// leaving the rest to the transfer's thread. The lock has to be recursive, because releasing a
// multi-session block calls the single release while holding it. Shutdown frees everything when no
// block is busy and otherwise leaves the manager in a stopping state until the last one ends.
tagHTTP_SESSION_CB* g_pstHttpSessionCBHead = nullptr;
tagHTTP_MULTI_SESSION_CB* g_pstHttpMultiSessionCBHead = nullptr;
// Length of both tables while the manager runs. The value 16 applies only before a start and after
// a release, when no table exists, so a handle below it is not proof that a block is there.
uint32_t g_max_session_cb = 16;
// Where the next search for an idle block begins. It can equal the table length after the last
// block was given out, and the search then wraps it to 0 before using it.
uint32_t g_HandleIndex = 0;
uint32_t g_MultiHandleIndex = 0;
// Null means the manager is not started, and the entry points test for that. Functions that may
// outlast the global value copy it to a local first, so lock and unlock act on the same mutex.
HTTP_MUTEX_HANDLE g_mutex = nullptr;
// The system's one cipher list until a caller sets its own (HTTPMGR_setOfflineCipherList).
char g_acCipherList[1024] = {};
// Compared with exactly 1 in setUpBlock, where it switches off the setting of the cipher list.
uint32_t g_use_kavun = 0;

namespace {

// The copy below takes its length from the list and has no bound of its own, so this check is what
// keeps it inside the 1024 bytes.
static_assert(tlsterms::kCipherList.size() <= sizeof g_acCipherList, "the transport's buffer holds the list");
// Filled when the library is loaded, before anything can read or replace it.
[[maybe_unused]] const bool g_cipherListSet = [] {
    std::memcpy(g_acCipherList, tlsterms::kCipherList.data(), tlsterms::kCipherList.size());
    return true;
}();

// One transport mutex per OpenSSL lock number; made by the manager's start, freed by its global release.
HTTP_MUTEX_HANDLE* mutex_buf = nullptr;
// Zero whenever mutex_buf is null, so locking_function can test its lock number against it.
int mutex_count = 0;

// Frees a text after overwriting it: it may hold a secret.
void wipeFree(char*& text) {
    if (text != nullptr) {
        // The length is measured up to the NUL, so it is the text that is cleared and not spare
        // space behind it. It must happen before free, after which the memory may not be touched.
        std::memset(text, 0, std::strlen(text));
        std::free(text);
        text = nullptr;
    }
}

// For texts that need no wiping. The pointer is taken by reference and set to null, so a second
// release of the same field does nothing.
void plainFree(char*& text) {
    std::free(text);
    text = nullptr;
}

void initBlock(tagHTTP_SESSION_CB* block, uint32_t index) {
    // Erases the pointers without freeing them, so what they point to has to be released first.
    // The index arrives by value, which lets http_FreeSessionCBContent pass the block's own
    // uiHandle even though this line wipes it.
    std::memset(block, 0, sizeof(*block));
    block->enState = EN_HTTP_SESSION_IDLE;
    block->uiHandle = index;
    block->bCurlLog = 1;
    block->enTransType = HTTP_TRANS_NONE;
    // Below every real percentage, so the first progress call can report 0 percent.
    block->iProgress = -1;
}

// Gives the block a fresh libcurl handle with the cipher list and takes it into PROCEEDING; a code, the block left
// as it was, on failure.
uint32_t setUpBlock(tagHTTP_SESSION_CB* block, void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout) {
    // The new handle is made and configured before the old one is touched. A failure up to that
    // point only has to clean up the new one.
    CURL* curl = Adapt_InitHandle();
    if (curl == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "aloc curl handle failed!");
        return HTTP_MGR_ERR_CURL_HANDLE;
    }
    if (g_use_kavun != 1) {
        const CURLcode rc = curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, g_acCipherList);
        if (rc != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERROR, "%s, error code: %d", "CURLOPT_SSL_CIPHER_LIST  fail!",
                     static_cast<int>(rc) + 100);
            Adapt_CleanupHandle(curl);
            return HTTP_MGR_ERR_CIPHER_LIST;
        }
    }
    // A block taken again while in PROCEEDING still has a handle from its first set-up, which
    // would otherwise be lost. Other contents, such as the host or header list, are kept.
    if (block->pCurl != nullptr) {
        Adapt_CleanupHandle(block->pCurl);
    }
    block->pCurl = curl;
    block->enState = EN_HTTP_SESSION_PROCEEDING;
    block->pUserInfo = userInfo;
    block->uiTimeOut = timeOut;
    block->uiTryConnectTimeout = tryConnectTimeout;
    // A connect limit longer than the whole request makes no sense, so it is lowered: a timeout of
    // 10 with a connect timeout of 30 gives 10 for both. If either value is 0, both stay as given.
    if (timeOut != 0 && tryConnectTimeout != 0 && timeOut < tryConnectTimeout) {
        block->uiTryConnectTimeout = timeOut;
        HTTP_LOG(HTTP_LOG_INFO, "uiTryConnectTimeout > uiTimeOut, set uiTryConnectTimeout  = uiTimeOut !");
    }
    return 0;
}

// Releases the member blocks of a multi-session block (those inside the table), then empties it. Lock held.
void releaseMulti(tagHTTP_MULTI_SESSION_CB* multi) {
    // HTTP_FreeSessionCB takes g_mutex again although the caller already holds it, which works
    // only with a recursive lock. Members that are already idle are left alone there, and running
    // ones are only marked.
    for (uint32_t k = 0; k < multi->uiHandleNum && multi->puiHandles != nullptr; ++k) {
        if (multi->puiHandles[k] < g_max_session_cb) {
            HTTP_FreeSessionCB(multi->puiHandles[k]);
        }
    }
    std::free(multi->puiHandles);
    multi->puiHandles = nullptr;
    multi->uiHandleNum = 0;
    multi->pfnNotify = nullptr;
    multi->pUserData = nullptr;
    // State 0 makes the entry available to HTTP_AllocMultiSessionCB again. The entry's uiHandle is
    // left in place because it is the index and never changes.
    multi->enState = 0;
}

void logAllocated(const tagHTTP_SESSION_CB* block) {
    HTTP_LOG(HTTP_LOG_INFO, "alloc handle = %u", block->uiHandle);
    HTTP_LOG(HTTP_LOG_INFO, "ui set timeout value : %u, tyrConnectTimeout value: %u,  handle = %u", block->uiTimeOut,
             block->uiTryConnectTimeout, block->uiHandle);
}

}  // namespace

// ---- Block contents --------------------------------------------------------------------------------------------------

bool http_SessionCBIsHandleBeReleased(const tagHTTP_SESSION_CB* block) {
    if (block->enState == EN_HTTP_SESSION_IDLE) {
        HTTP_LOG(HTTP_LOG_WARNING, "handle has been released, handle: %u", block->uiHandle);
        return true;
    }
    return false;
}

void http_FreeSessionCBContent(tagHTTP_SESSION_CB* block) {
    // Releases everything the block owns and leaves it IDLE. It must not run while a transfer
    // still uses the block; the callers make sure of that by state, under the lock.
    if (block->pCurl != nullptr) {
        Adapt_CleanupHandle(block->pCurl);
        block->pCurl = nullptr;
    }
    if (block->pConnectToList != nullptr) {
        Adapt_SlistFree(block->pConnectToList);
        block->pConnectToList = nullptr;
    }
    HTTP_LOG(HTTP_LOG_INFO, "http_FreeSessionCBContent, handle = %u !", block->uiHandle);
    wipeFree(block->pcUserName);
    wipeFree(block->pcPassword);
    plainFree(block->pcCnonce);
    plainFree(block->pcMethod);
    plainFree(block->pcHost);
    plainFree(block->pcHostPort);
    plainFree(block->pcHostStr);
    plainFree(block->stProxy.proxyIP);
    if (block->stProxy.proxyPassword != nullptr) {
        // Clears a fixed 512 bytes and not just the text, so the code that sets this field has to
        // allocate at least that many.
        std::memset(block->stProxy.proxyPassword, 0, 512);
        std::free(block->stProxy.proxyPassword);
    }
    plainFree(block->stProxy.proxyUserName);
    plainFree(block->pcReverseProxyIP);
    http_CloseTransferFile(block);
    plainFree(block->pcPath);
    plainFree(block->pFileMode);
    plainFree(block->pcCaCertPath);
    plainFree(block->pcClientCertPath);
    plainFree(block->pcClientCertType);
    plainFree(block->pcClientKeyPath);
    plainFree(block->pcClientKeyType);
    wipeFree(block->pcClientKeyPwd);
    if (block->pHeadList != nullptr) {
        Adapt_SlistFree(block->pHeadList);
    }
    http_FreeSessionCBRespData(&block->stRsp);
    plainFree(block->pcMultiPartName);
    plainFree(block->pcMultiPartContent);
    if (block->pucBody != nullptr) {
        // The body is wiped by its stored length and not with strlen, because it may contain zero
        // bytes. ulBodyLen therefore has to match the allocation.
        std::memset(block->pucBody, 0, block->ulBodyLen);
        std::free(block->pucBody);
    }
    plainFree(block->pcCipherList);
    // Everything else returns to its start value, the key material and auth name zeroed with it.
    initBlock(block, block->uiHandle);
}

// ---- Start-up and shutdown -----------------------------------------------------------------------------------------

extern "C" uint32_t HTTP_ManagerInit(uint32_t count, uint32_t kavun) {
    g_use_kavun = kavun;
    HTTP_MUTEX_HANDLE lock = HTTP_MutexCreate();
    if (lock == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "HTTP_MutexCreate fail !");
        return HTTP_MGR_ERR_LOCK;
    }
    // The new lock is held throughout the start. Once it is published in g_mutex, a thread that
    // picks it up still waits until the running state has been set.
    HTTP_MutexLock(lock);
    HTTP_LOG(HTTP_LOG_INFO, "http handle num: %u !", count);
    // A count of 0 leaves the table null and ends in the same error as a failed allocation, so the
    // manager never runs without a block.
    auto* table = count != 0 ? static_cast<tagHTTP_SESSION_CB*>(std::calloc(count, sizeof(tagHTTP_SESSION_CB)))
                             : nullptr;
    auto* multi = table != nullptr
                      ? static_cast<tagHTTP_MULTI_SESSION_CB*>(std::calloc(count, sizeof(tagHTTP_MULTI_SESSION_CB)))
                      : nullptr;
    if (table == nullptr || multi == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "malloc CB failed!");
        // Only the first table can exist here: the second is requested after the first has
        // succeeded, and if both had succeeded this branch would not be taken.
        std::free(table);
        HTTP_MutexUnlock(lock);
        HTTP_MutexFree(lock);
        return HTTP_MGR_ERR_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each block learns its own index, which is the handle later reported to callbacks.
        initBlock(&table[i], i);
        multi[i].uiHandle = i;
    }
    SipLoadKAVUNLib(kavun);
    const int rc = Adapt_GlobalInit();
    if (rc != 0) {
        HTTP_LOG(HTTP_LOG_ERROR, "global_init, res: %d !", rc);
        std::free(table);
        std::free(multi);
        HTTP_MutexUnlock(lock);
        HTTP_MutexFree(lock);
        // libcurl's code is shifted by a base value, so it stays distinct from the manager's own
        // error codes.
        return static_cast<uint32_t>(rc) + HTTP_MGR_ERR_CURL_BASE;
    }
    ssl_thread_setup();
    const char* version = Adapt_Version();
    HTTP_LOG(HTTP_LOG_INFO, "curl version : %s ", version != nullptr ? version : "");
    // The shared values are set only after the steps that can fail, so a failed start leaves the
    // previous table pointers and lock as they were.
    g_max_session_cb = count;
    g_HandleIndex = 0;
    g_MultiHandleIndex = 0;
    g_pstHttpSessionCBHead = table;
    g_pstHttpMultiSessionCBHead = multi;
    g_mutex = lock;
    HTTP_SetSDKState(HTTP_SDK_STATE_RUNNING);
    HTTP_MutexUnlock(lock);
    return 0;
}

// The final release, to be called when no block is in use. Besides the shutdown functions here, it
// is what the last transfer thread has to reach after a forced shutdown. Calling it again does
// nothing, since the lock and table pointers are null by then.
void http_FreeGlobalResources() {
    HTTP_LOG(HTTP_LOG_INFO, "All sessionCB idle, release all resources !");
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "http_FreeGlobalResources has done, so return");
        return;
    }
    HTTP_MutexLock(lock);
    if (g_pstHttpSessionCBHead == nullptr && g_pstHttpMultiSessionCBHead == nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "http_FreeGlobalResources has done, so return");
        HTTP_MutexUnlock(lock);
        return;
    }
    std::free(g_pstHttpSessionCBHead);
    g_pstHttpSessionCBHead = nullptr;
    std::free(g_pstHttpMultiSessionCBHead);
    g_pstHttpMultiSessionCBHead = nullptr;
    // Cleared while the lock is still held, so later callers see a stopped manager. The local copy
    // is needed to unlock and free the mutex afterwards.
    g_mutex = nullptr;
    HTTP_MutexUnlock(lock);
    HTTP_MutexFree(lock);
    // From here on the lock is gone. The libraries are closed after the tables, in the order
    // OpenSSL mutexes, libcurl, then the KAVUN library, which was loaded before libcurl was
    // initialised.
    ssl_thread_cleanup();
    Adapt_GlobalCleanup();
    SipUnLoadKAVUNLib();
    g_use_kavun = 0;
    g_max_session_cb = 16;
    HTTP_LOG(HTTP_LOG_INFO, "All sessionCB idle, all resources are released !");
    // Set last because HTTP_ManagerForcedUnInit waits for the state to leave STOPPING; when it
    // does, everything above has been freed.
    HTTP_SetSDKState(HTTP_SDK_STATE_IDLE);
}

// Frees the global resources only if every block in both tables is idle. Otherwise it sets the
// stopping state, which makes running transfers abort at their next progress call, and leaves the
// release for later.
void http_ReleaseAllResources() {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        return;
    }
    HTTP_MutexLock(lock);
    // The result is carried out of the locked section because http_FreeGlobalResources destroys
    // the lock, and that cannot be done while it is held here.
    bool allIdle = true;
    for (uint32_t i = 0; g_pstHttpSessionCBHead != nullptr && i < g_max_session_cb; ++i) {
        if (g_pstHttpSessionCBHead[i].enState != EN_HTTP_SESSION_IDLE) {
            HTTP_LOG(HTTP_LOG_INFO, "At least one sessionCB not idle, release all resource later !");
            HTTP_SetSDKState(HTTP_SDK_STATE_STOPPING);
            allIdle = false;
            break;
        }
    }
    for (uint32_t i = 0; g_pstHttpMultiSessionCBHead != nullptr && i < g_max_session_cb; ++i) {
        if (g_pstHttpMultiSessionCBHead[i].enState != 0) {
            HTTP_LOG(HTTP_LOG_INFO, "At least one sessionCB not idle, release all resource later !");
            HTTP_SetSDKState(HTTP_SDK_STATE_STOPPING);
            allIdle = false;
            break;
        }
    }
    HTTP_MutexUnlock(lock);
    if (allIdle) {
        http_FreeGlobalResources();
    }
}

// The orderly shutdown. It does not wait: if a transfer is still running, it returns 0 with the
// manager in the stopping state. Calling it when nothing was started also returns 0.
extern "C" uint32_t HTTP_ManagerUnInit(void) {
    if (g_mutex == nullptr) {
        return 0;
    }
    HTTP_MutexLock(g_mutex);
    // The count is saved because the loops below run without the lock. Each release call takes the
    // lock itself and checks its index against the current table.
    const uint32_t count = g_max_session_cb;
    HTTP_MutexUnlock(g_mutex);
    for (uint32_t i = 0; i < count; ++i) {
        HTTP_FreeSessionCB(i);
    }
    // The multi-session entries come second. Their member blocks were already released or marked
    // by the first loop, so releasing them again changes nothing.
    for (uint32_t i = 0; i < count; ++i) {
        HTTP_FreeMultiSessionCB(i);
    }
    http_ReleaseAllResources();
    return 0;
}

extern "C" uint32_t HTTP_ManagerForcedUnInit(void) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr || g_pstHttpSessionCBHead == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pstHttpSessionCB is NULL.");
        return HTTP_MGR_ERR_NOT_STARTED;
    }
    // A block whose transfer runs cannot be freed under it: it is marked released, the shutdown state makes its
    // transfer abort at libcurl's next progress call, and its own thread frees it and completes the release.
    HTTP_MutexLock(lock);
    HTTP_SetSDKState(HTTP_SDK_STATE_STOPPING);
    bool busy = false;
    for (uint32_t i = 0; i < g_max_session_cb; ++i) {
        tagHTTP_SESSION_CB* block = &g_pstHttpSessionCBHead[i];
        HTTP_LOG(HTTP_LOG_INFO, "HTTP_FreeSessionCB handle = %u", i);
        // These are the states in which a transfer's thread may be using the block. In the others
        // nothing runs on it, so its contents can be freed right here.
        if (block->enState == EN_HTTP_SESSION_CREATE_THREAD || block->enState == EN_HTTP_SESSION_RUNNING ||
            block->enState == EN_HTTP_SESSION_RELEASEREQ) {
            block->enState = EN_HTTP_SESSION_RELEASEREQ;
            busy = true;
        } else {
            http_FreeSessionCBContent(block);
        }
    }
    for (uint32_t i = 0; g_pstHttpMultiSessionCBHead != nullptr && i < g_max_session_cb; ++i) {
        releaseMulti(&g_pstHttpMultiSessionCBHead[i]);
    }
    // Called from a response callback, the caller's own request is among the busy ones: it finishes the release
    // when the callback returns. Otherwise wait for the running requests to end (they abort within about a second).
    bool wait = busy;
    for (uint32_t i = 0; i < g_max_session_cb && wait; ++i) {
        wait = !http_InResponseCallback(i);
    }
    HTTP_MutexUnlock(lock);
    // With no busy block there is no thread left to complete the release, so it is done here,
    // after the lock was given back.
    if (!busy) {
        http_FreeGlobalResources();
        return 0;
    }
    // Polls in steps of 10 milliseconds for up to 60 seconds. The lock must not be held meanwhile,
    // because the ending transfers need it in their callbacks.
    for (int waited = 0; wait && HTTP_GetSDKState() == HTTP_SDK_STATE_STOPPING; waited += 10) {
        if (waited >= 60 * 1000) {
            HTTP_LOG(HTTP_LOG_ERROR, "requests still running after forced shutdown, released by their threads");
            break;
        }
        usleep(10 * 1000);
    }
    return 0;
}

// ---- Allocation and release ----------------------------------------------------------------------------------------

extern "C" uint32_t HTTP_AllocSessionCB(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout,
                                        uint32_t* handle) {
    // Searches for an idle block from where the last search ended, so a handle just released is
    // not reused at once. With 4 blocks and the index at 3, the order is 3, 0, 1, 2. The loop
    // counts its attempts, so a full table ends with HTTP_MGR_ERR_NO_IDLE after one round.
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (handle == nullptr || lock == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    HTTP_MutexLock(lock);
    for (uint32_t tried = 0; g_pstHttpSessionCBHead != nullptr && tried < g_max_session_cb; ++tried) {
        if (g_HandleIndex >= g_max_session_cb) {
            g_HandleIndex = 0;
        }
        tagHTTP_SESSION_CB* block = &g_pstHttpSessionCBHead[g_HandleIndex];
        if (block->enState != EN_HTTP_SESSION_IDLE) {
            ++g_HandleIndex;
            continue;
        }
        // On failure the index is not advanced and the block is still idle, so the next call tries
        // the same one again.
        const uint32_t rc = setUpBlock(block, userInfo, timeOut, tryConnectTimeout);
        if (rc != 0) {
            HTTP_MutexUnlock(lock);
            return rc;
        }
        *handle = g_HandleIndex;
        logAllocated(block);
        ++g_HandleIndex;
        HTTP_MutexUnlock(lock);
        return 0;
    }
    HTTP_LOG(HTTP_LOG_WARNING, "No Idle cb!");
    HTTP_MutexUnlock(lock);
    return HTTP_MGR_ERR_NO_IDLE;
}

// Takes a block chosen by the caller. PROCEEDING is accepted as well as IDLE, so a prepared
// session can get a fresh libcurl handle and new timeouts; a block with a transfer under way is
// refused.
extern "C" uint32_t HTTP_AllocSessionCBByHandle(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout,
                                                uint32_t handle) {
    if (handle >= g_max_session_cb) {
        HTTP_LOG(HTTP_LOG_ERROR, "Handle is large than g_max_session_cb");
        return HTTP_MGR_ERR_PARAM;
    }
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    HTTP_MutexLock(lock);
    // The range is tested again under the lock, since a shutdown or restart may have changed the
    // table after the first test.
    if (g_pstHttpSessionCBHead == nullptr || handle >= g_max_session_cb) {
        HTTP_MutexUnlock(lock);
        return HTTP_MGR_ERR_PARAM;
    }
    tagHTTP_SESSION_CB* block = &g_pstHttpSessionCBHead[handle];
    if (block->enState != EN_HTTP_SESSION_IDLE && block->enState != EN_HTTP_SESSION_PROCEEDING) {
        HTTP_LOG(HTTP_LOG_WARNING, "No Idle cb!");
        HTTP_MutexUnlock(lock);
        return HTTP_MGR_ERR_NO_IDLE;
    }
    const uint32_t rc = setUpBlock(block, userInfo, timeOut, tryConnectTimeout);
    if (rc == 0) {
        logAllocated(block);
    }
    HTTP_MutexUnlock(lock);
    return rc;
}

// Groups existing session handles under one entry, chosen in the same rotating way as single
// blocks. The handle values are not checked here; releaseMulti skips those outside the table. The
// group also takes over the members' release, because freeing it frees them.
extern "C" uint32_t HTTP_AllocMultiSessionCB(uint32_t count, const uint32_t* handles, HTTP_MULTI_NOTIFY_FUNC notify,
                                             void* userData, uint32_t* multiHandle) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (multiHandle == nullptr || (handles == nullptr && count != 0) || lock == nullptr) {
        return HTTP_MGR_ERR_PARAM;
    }
    HTTP_MutexLock(lock);
    for (uint32_t tried = 0; g_pstHttpMultiSessionCBHead != nullptr && tried < g_max_session_cb; ++tried) {
        if (g_MultiHandleIndex >= g_max_session_cb) {
            g_MultiHandleIndex = 0;
        }
        tagHTTP_MULTI_SESSION_CB* multi = &g_pstHttpMultiSessionCBHead[g_MultiHandleIndex];
        if (multi->enState != 0) {
            ++g_MultiHandleIndex;
            continue;
        }
        // The handle list is copied, so the caller's array may go away after the call. An empty
        // group is allowed and keeps a null pointer.
        uint32_t* copy = nullptr;
        if (count != 0) {
            copy = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * count));
            if (copy == nullptr) {
                HTTP_MutexUnlock(lock);
                return HTTP_MGR_ERR_NO_MEMORY;
            }
            std::memcpy(copy, handles, sizeof(uint32_t) * count);
        }
        multi->uiHandleNum = count;
        multi->puiHandles = copy;
        multi->pfnNotify = notify;
        multi->enState = 1;
        multi->pUserData = userData;
        *multiHandle = g_MultiHandleIndex;
        HTTP_LOG(HTTP_LOG_INFO, "alloc multi handle = %u", g_MultiHandleIndex);
        ++g_MultiHandleIndex;
        HTTP_MutexUnlock(lock);
        return 0;
    }
    HTTP_LOG(HTTP_LOG_WARNING, "No Idle cb!");
    HTTP_MutexUnlock(lock);
    return HTTP_MGR_ERR_NO_IDLE;
}

// Ends the caller's use of a handle, and what happens depends on the state. A prepared block is
// emptied and becomes IDLE at once. One with a transfer under way becomes RELEASEREQ, which
// http_FileTransProgressFun answers by aborting. Repeated calls and handles outside the table do
// no harm.
extern "C" void HTTP_FreeSessionCB(uint32_t handle) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        HTTP_LOG(HTTP_LOG_ERROR, "pstHttpSessionCB is NULL.");
        return;
    }
    HTTP_MutexLock(lock);
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_FreeSessionCB handle = %u", handle);
    if (g_pstHttpSessionCBHead == nullptr || handle >= g_max_session_cb) {
        if (g_pstHttpSessionCBHead == nullptr) {
            HTTP_LOG(HTTP_LOG_ERROR, "pstHttpSessionCB is NULL.");
        }
        HTTP_MutexUnlock(lock);
        return;
    }
    tagHTTP_SESSION_CB* block = &g_pstHttpSessionCBHead[handle];
    switch (block->enState) {
    case EN_HTTP_SESSION_IDLE:
        HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_IDLE, cb already idle");
        break;
    case EN_HTTP_SESSION_PROCEEDING:
        HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_PROCEEDING, free normal ");
        http_FreeSessionCBContent(block);
        break;
    case EN_HTTP_SESSION_CREATE_THREAD:
    case EN_HTTP_SESSION_RUNNING:
        HTTP_LOG(HTTP_LOG_INFO, "CREATE_THREAD or RUNNING state, free late");
        // Only the state changes, because libcurl and the callbacks still use the block's handle,
        // file and buffers.
        block->enState = EN_HTTP_SESSION_RELEASEREQ;
        break;
    case EN_HTTP_SESSION_RELEASEREQ:
        HTTP_LOG(HTTP_LOG_WARNING, "EN_HTTP_SESSION_RELEASEREQ, already free!");
        break;
    default:
        HTTP_LOG(HTTP_LOG_ERROR, "error state = %u", block->enState);
        break;
    }
    HTTP_MutexUnlock(lock);
}

// Releases a group together with its member sessions. Members whose transfers are running are only
// marked, so the group's entry can be free again before they have ended.
extern "C" void HTTP_FreeMultiSessionCB(uint32_t multiHandle) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        return;
    }
    HTTP_MutexLock(lock);
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_FreeSessionCB handle = %u", multiHandle);
    if (g_pstHttpMultiSessionCBHead == nullptr || multiHandle >= g_max_session_cb) {
        HTTP_MutexUnlock(lock);
        return;
    }
    tagHTTP_MULTI_SESSION_CB* multi = &g_pstHttpMultiSessionCBHead[multiHandle];
    if (multi->enState == 1) {
        HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_PROCEEDING, free normal ");
        releaseMulti(multi);
    } else if (multi->enState == 0) {
        HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_IDLE, cb already idle");
    } else {
        HTTP_LOG(HTTP_LOG_ERROR, "error state = %u", multi->enState);
    }
    HTTP_MutexUnlock(lock);
}

// ---- Checks and look-ups -------------------------------------------------------------------------------------------

extern "C" uint32_t HTTP_SessionCBCheckHandleValid(uint32_t handle) {
    // Checks the range only, without the lock. A valid handle may still belong to an idle block;
    // HTTP_SessionCBCheckHandleOperational tests that.
    if (handle < g_max_session_cb) {
        return 0;
    }
    HTTP_LOG(HTTP_LOG_ERROR, "handle invalid, handle: %u!", handle);
    return HTTP_MGR_ERR_HANDLE;
}

extern "C" uint32_t HTTP_SessionCBCheckHandleOperational(uint32_t handle) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    // Starting from IDLE means that a stopped manager and a handle outside the table give the same
    // answer as a released block.
    uint32_t state = EN_HTTP_SESSION_IDLE;
    if (lock != nullptr) {
        HTTP_MutexLock(lock);
        if (g_pstHttpSessionCBHead != nullptr && handle < g_max_session_cb) {
            state = g_pstHttpSessionCBHead[handle].enState;
        }
        HTTP_MutexUnlock(lock);
    }
    if (state == EN_HTTP_SESSION_PROCEEDING) {
        return 0;
    }
    HTTP_LOG(HTTP_LOG_ERROR, "handle not on proceeding state, handle : %u", handle);
    return HTTP_MGR_ERR_NOT_PROCEEDING;
}

extern "C" void* HTTP_GetSessionCBUserInfo(uint32_t handle) {
    // Read without the lock, as callers do from inside callbacks; the range is checked so a stray handle reads nothing.
    if (g_pstHttpSessionCBHead == nullptr || handle >= g_max_session_cb) {
        return nullptr;
    }
    return g_pstHttpSessionCBHead[handle].pUserInfo;
}

// Each output pointer is optional, and null means the value is not wanted. The outputs are written
// only when the entry is in use.
extern "C" uint32_t HTTP_MultiSessionCBGetHandle(uint32_t multiHandle, uint32_t* count, uint32_t** handles,
                                                 HTTP_MULTI_NOTIFY_FUNC* notify, void** userData) {
    HTTP_MUTEX_HANDLE lock = g_mutex;
    if (lock == nullptr) {
        return HTTP_MGR_ERR_HANDLE;
    }
    HTTP_MutexLock(lock);
    if (g_pstHttpMultiSessionCBHead == nullptr || multiHandle >= g_max_session_cb) {
        HTTP_MutexUnlock(lock);
        return HTTP_MGR_ERR_HANDLE;
    }
    const tagHTTP_MULTI_SESSION_CB* multi = &g_pstHttpMultiSessionCBHead[multiHandle];
    if (multi->enState == 0) {
        HTTP_LOG(HTTP_LOG_WARNING, "state == EN_HTTP_SESSION_IDLE, handle: %u !", multiHandle);
        HTTP_MutexUnlock(lock);
        return HTTP_MGR_ERR_RELEASED;
    }
    if (count != nullptr) {
        *count = multi->uiHandleNum;
    }
    // This is the entry's own array and not a copy. The caller must not free it, and it becomes
    // invalid when the group is released.
    if (handles != nullptr) {
        *handles = multi->puiHandles;
    }
    if (notify != nullptr) {
        *notify = multi->pfnNotify;
    }
    if (userData != nullptr) {
        *userData = multi->pUserData;
    }
    HTTP_MutexUnlock(lock);
    return 0;
}

// ---- OpenSSL thread locking ----------------------------------------------------------------------------------------

// OpenSSL 3 locks for itself and takes no locking or id callbacks: the set-up keeps the mutexes and the two
// callbacks usable for a caller that wants them, and installs nothing.
extern "C" unsigned long id_function(void) {
    return static_cast<unsigned long>(pthread_self());
}

// Follows the form of OpenSSL's older locking callback, where bit 0 of mode means lock and its
// absence means unlock. Lock numbers outside the array are ignored, as is a call before the set-up
// or after the clean-up.
extern "C" void locking_function(int mode, int n, const char* /*file*/, int /*line*/) {
    if (mutex_buf == nullptr || n < 0 || n >= mutex_count) {
        return;
    }
    if ((mode & 1) != 0) {
        HTTP_MutexLock(mutex_buf[n]);
    } else {
        HTTP_MutexUnlock(mutex_buf[n]);
    }
}

extern "C" int ssl_thread_setup(void) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter ssl_thread_setup");
    // A second call keeps the existing mutexes, which may be in use, and does not replace them.
    if (mutex_buf == nullptr) {
        // In OpenSSL 3 this is a macro with the value 1, so the array holds a single mutex.
        const int count = CRYPTO_num_locks();
        mutex_buf = static_cast<HTTP_MUTEX_HANDLE*>(std::calloc(static_cast<size_t>(count), sizeof(HTTP_MUTEX_HANDLE)));
        for (int i = 0; mutex_buf != nullptr && i < count; ++i) {
            mutex_buf[i] = HTTP_MutexCreate();
        }
        // Stays 0 when the array could not be allocated, so the count never promises mutexes that
        // do not exist. The function returns 1 in that case too.
        mutex_count = mutex_buf != nullptr ? count : 0;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave ssl_thread_setup");
    return 1;
}

// Undoes the set-up and returns 1, or 0 when there was nothing to free. No thread may be inside
// locking_function at that time, because the mutexes are freed without a lock around them.
extern "C" int ssl_thread_cleanup(void) {
    HTTP_LOG(HTTP_LOG_DEBUG, "Enter ssl_thread_cleanup");
    if (mutex_buf == nullptr) {
        return 0;
    }
    for (int i = 0; i < mutex_count; ++i) {
        // A mutex that could not be created left a null slot, which is passed over.
        if (mutex_buf[i] != nullptr) {
            HTTP_MutexFree(mutex_buf[i]);
        }
    }
    std::free(mutex_buf);
    mutex_buf = nullptr;
    mutex_count = 0;
    HTTP_LOG(HTTP_LOG_DEBUG, "Leave ssl_thread_cleanup");
    return 1;
}
