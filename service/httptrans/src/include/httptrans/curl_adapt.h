#ifndef HTTPTRANS_CURL_ADAPT_H
#define HTTPTRANS_CURL_ADAPT_H
/*
 * The thin layer through which the libcurl session manager calls libcurl. While the adaptation flag is exactly 1
 * every wrapper skips libcurl and returns its neutral value; in this system the flag stays 0.
 */
#include <curl/curl.h>
#include <stdint.h>

#ifndef HTTPTRANS_API
#define HTTPTRANS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the adaptation flag; 0. */
HTTPTRANS_API uint32_t SipLoadKAVUNLib(uint32_t flag);
/* Clears the adaptation flag. */
HTTPTRANS_API void SipUnLoadKAVUNLib(void);

/* curl_global_init with every feature; its code (0 with the flag set). WARNING: run it once per process, before
 * any other thread uses libcurl. */
HTTPTRANS_API int Adapt_GlobalInit(void);
/* curl_global_cleanup. */
HTTPTRANS_API void Adapt_GlobalCleanup(void);
/* curl_easy_init: a new easy handle, or null (also with the flag set). */
HTTPTRANS_API CURL* Adapt_InitHandle(void);
/* curl_easy_cleanup. */
HTTPTRANS_API void Adapt_CleanupHandle(CURL* handle);
/* curl_slist_append: the list, or null (also with the flag set). */
HTTPTRANS_API struct curl_slist* Adapt_SlistAppend(struct curl_slist* list, const char* line);
/* curl_slist_free_all. */
HTTPTRANS_API void Adapt_SlistFree(struct curl_slist* list);
/* curl_easy_perform: its code (0 with the flag set). */
HTTPTRANS_API int Adapt_Perform(CURL* handle);
/* curl_formfree. */
HTTPTRANS_API void Adapt_FormFree(struct curl_httppost* form);
/* curl_easy_reset. */
HTTPTRANS_API void Adapt_RestHandle(CURL* handle);
/* curl_version: libcurl's version text (null with the flag set). */
HTTPTRANS_API const char* Adapt_Version(void);
/* Replaces the text of the first entry containing "Authorization:" with a copy of line; returns that entry, or
 * null when line or list is null, no entry matches, or memory runs out (nothing changed). */
HTTPTRANS_API struct curl_slist* Adapt_SlistUpdateAuthrization(struct curl_slist* list, const char* line);

#ifdef __cplusplus
}
#endif

#endif
