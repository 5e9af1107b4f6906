// The libcurl wrappers of the session manager, with the switch that can keep libcurl out as a whole.
#define CURL_DISABLE_DEPRECATION 1
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "httptrans/curl_adapt.h"
#include "httptrans/http_common.h"
#include "httptrans/http_log.h"

namespace {

// Only the value 1 keeps libcurl out; 0 or 2 leaves it in use. Each wrapper reads the flag anew,
// so handles, lists and forms made with libcurl must be freed before the flag becomes 1, because
// the freeing wrappers then skip libcurl.
std::atomic<uint32_t> g_adaptFlag{0};

bool skipCurl() {
    return g_adaptFlag.load() == 1;
}

}  // namespace

extern "C" uint32_t SipLoadKAVUNLib(uint32_t flag) {
    g_adaptFlag.store(flag);
    HTTP_LOG(HTTP_LOG_DEBUG, "g_use_kavun:%u", flag);
    return 0;
}

extern "C" void SipUnLoadKAVUNLib(void) {
    g_adaptFlag.store(0);
}

extern "C" int Adapt_GlobalInit(void) {
    // With libcurl kept out the result is 0, the same as CURLE_OK, so callers carry on as after a
    // real start.
    const int rc = skipCurl() ? 0 : static_cast<int>(curl_global_init(CURL_GLOBAL_ALL));
    HTTP_LOG(HTTP_LOG_DEBUG, "init ret:%d", rc);
    return rc;
}

extern "C" void Adapt_GlobalCleanup(void) {
    if (!skipCurl()) {
        curl_global_cleanup();
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "cleanup");
}

extern "C" CURL* Adapt_InitHandle(void) {
    if (skipCurl()) {
        HTTP_LOG(HTTP_LOG_DEBUG, "InitHandle");
        // Callers see the same null that curl_easy_init gives on failure.
        return nullptr;
    }
    return curl_easy_init();
}

extern "C" void Adapt_CleanupHandle(CURL* handle) {
    if (!skipCurl()) {
        curl_easy_cleanup(handle);
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "CleanupHandle");
}

extern "C" struct curl_slist* Adapt_SlistAppend(struct curl_slist* list, const char* line) {
    if (skipCurl()) {
        HTTP_LOG(HTTP_LOG_DEBUG, "SlistAppend kavun");
        return nullptr;
    }
    // libcurl returns null on failure and leaves the old list as it was, so the caller must keep
    // its old pointer until the result is known.
    return curl_slist_append(list, line);
}

extern "C" void Adapt_SlistFree(struct curl_slist* list) {
    if (!skipCurl()) {
        curl_slist_free_all(list);
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "SlistFree");
}

extern "C" int Adapt_Perform(CURL* handle) {
    // When skipped, 0 means only that nothing failed: no transfer took place.
    const int rc = skipCurl() ? 0 : static_cast<int>(curl_easy_perform(handle));
    HTTP_LOG(HTTP_LOG_DEBUG, "Perform, iRet:%d", rc);
    return rc;
}

extern "C" void Adapt_FormFree(struct curl_httppost* form) {
    if (!skipCurl()) {
        curl_formfree(form);
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "FormFree");
}

extern "C" void Adapt_RestHandle(CURL* handle) {
    if (!skipCurl()) {
        curl_easy_reset(handle);
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "RestHandle");
}

extern "C" const char* Adapt_Version(void) {
    // The text belongs to libcurl and must not be freed.
    const char* version = skipCurl() ? nullptr : curl_version();
    HTTP_LOG(HTTP_LOG_DEBUG, "Version:%s", version != nullptr ? version : "(none)");
    return version;
}

// Replaces the text of the first matching entry in place, so the list's links and head stay valid.
// The result is the changed entry, not the head, and null means that nothing was changed.
extern "C" struct curl_slist* Adapt_SlistUpdateAuthrization(struct curl_slist* list, const char* line) {
    if (line == nullptr) {
        return nullptr;
    }
    for (curl_slist* entry = list; entry != nullptr; entry = entry->next) {
        if (entry->data != nullptr && std::strstr(entry->data, "Authorization:") != nullptr) {
            // The copy is made first, so a failed allocation leaves the old line untouched.
            char* copy = HTTP_strdup(line);
            if (copy == nullptr) {
                return nullptr;
            }
            // The old line may hold credentials: wipe it before it goes.
            std::memset(entry->data, 0, std::strlen(entry->data));
            std::free(entry->data);
            entry->data = copy;
            return entry;
        }
    }
    return nullptr;
}
