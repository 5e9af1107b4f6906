// The dispatch under the handle layer: every session operation goes to the libcurl session manager, or to the
// secure-tunnel manager while the tunnel switch is on (operations the tunnel cannot do are skipped or refused
// with 20). Internal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "httptrans/http_cert.h"
#include "httptrans/http_manager.h"

constexpr uint32_t HTTP_ERR_NOT_SUPPORTED = 20;

uint32_t HTTP_ManagerInitAdapt(uint32_t count);
uint32_t HTTP_ManagerUnInitAdapt();
uint32_t HTTP_ManagerForcedUnInitAdapt();
uint32_t HTTP_ManagerSetKavun(uint32_t kavun, uint32_t kavunFile, uint32_t running);
// The switches as they stand (tests and the handle layer).
uint32_t HTTP_GetKavunSwitch();
uint32_t HTTP_GetKavunFileSwitch();

uint32_t HTTP_AllocSessionCBAdapt(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout, uint32_t* handle);
uint32_t HTTP_FreeSessionCBAdapt(uint32_t handle);
uint32_t HTTP_SessionCBCheckHandleValidAdapt(uint32_t handle);
uint32_t HTTP_SessionCBCheckHandleOperationalAdapt(uint32_t handle);
uint32_t HTTP_SessionCBDupHostAdapt(uint32_t handle, const char* host, int port);
uint32_t HTTP_SessionCBSetMethodAdapt(uint32_t handle, const char* method);
uint32_t HTTP_SessionCBDupUrlAdapt(uint32_t handle, const char* url);
uint32_t HTTP_SessionCBAddHeadAdapt(uint32_t handle, const char* name, const char* value);
uint32_t HTTP_SessionCBDupBodyAdapt(uint32_t handle, const HTTP_BODY_S* body);
uint32_t HTTP_SessionCBReqSynSendAdapt(uint32_t handle, tagST_HTTP_RSP** response);
uint32_t HTTP_FreeSynSendRespDataAdapt(tagST_HTTP_RSP* response);
uint32_t HTTP_FreeMultiSessionCBAdapt(uint32_t multiHandle);
uint32_t HTTP_AllocMultiSessionCBAdapt(uint32_t count, const uint32_t* handles, HTTP_MULTI_NOTIFY_FUNC notify,
                                       void* userData, uint32_t* multiHandle);
uint32_t HTTP_AllocSessionCBByHandleAdapt(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout,
                                          uint32_t handle);
uint32_t HTTP_SessionCBDupTLSAdapt(uint32_t handle, uint32_t mode, const HTTP_TLS_S* tls);
uint32_t HTTP_SessionCBDupAuthAdapt(uint32_t handle, uint32_t mode, const HTTP_AUTH_S* auth);
uint32_t HTTP_SessionCBDupProxyAdapt(uint32_t handle, const HTTP_PROXY_S* proxy);
uint32_t HTTP_SessionCBDupReverseProxyAdapt(uint32_t handle, const char* host, uint32_t port);
uint32_t HTTP_SessionCBSetPeerCheckAdapt(uint32_t handle, HTTP_PEER_CHECK_FUNC check, void* user);
uint32_t HTTP_SessionCBSetQosAdapt(uint32_t handle, uint32_t qos);
uint32_t HTTP_SessionCBReqAsynSendAdapt(uint32_t handle, HTTP_RSP_NOTIFY_FUNC notify);
uint32_t HTTP_SessionCBSetFileModeAdapt(uint32_t handle, const char* mode);
uint32_t HTTP_SessionCBSetDownloadModeAdapt(uint32_t handle, uint32_t keep);
uint32_t HTTP_SessionCBSetCurlNotRepointAdapt(uint32_t handle, uint32_t flag);
uint32_t HTTP_SessionCBSetPartFileLengthAdapt(uint32_t handle, uint64_t length);
uint32_t HTTP_SessionCBSetPartDownloadInfoAdapt(uint32_t handle, uint64_t begin, uint64_t end);
uint32_t HTTP_SessionCBStartCurlLogAdapt(uint32_t handle, uint32_t flag);
uint32_t HTTP_SessionCBUploadFileAdapt(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                       HTTP_RSP_NOTIFY_FUNC response);
uint32_t HTTP_SessionCBUploadFilePartAdapt(uint32_t handle, const char* path, const HTTP_PART_UPLOAD_S* part,
                                           HTTP_PROGRESS_NOTIFY_FUNC progress, HTTP_RSP_NOTIFY_FUNC response);
uint32_t HTTP_SessionCBDownloadFileAdapt(uint32_t handle, const char* path, HTTP_PROGRESS_NOTIFY_FUNC progress,
                                         HTTP_RSP_NOTIFY_FUNC response);
uint32_t HTTP_SessionCBSetConnectToAdapt(uint32_t handle, const HTTP_CONNECT_TO_S* record);
uint32_t HTTP_SessionCBSetBeUseKavunFileAdapt(uint32_t handle, uint32_t flag);
uint32_t HTTP_SessionCBSetMultiPartAdapt(uint32_t handle, const char* name, const char* content);
uint32_t HTTP_SessionCBGetFiletransInfoAdapt(uint32_t handle, uint64_t* total, uint64_t* now);
uint32_t HTTP_SessionCBRestoreToReuseAdapt(uint32_t handle);
uint32_t HTTP_MultiSessionCBGetHandleAdapt(uint32_t multiHandle, uint32_t* count, uint32_t** handles,
                                           HTTP_MULTI_NOTIFY_FUNC* notify, void** userData);
uint32_t HTTP_setOfflineCipherListAdapt(const char* list);
uint32_t HTTP_SetSystemTrustCAsAdapt(const char* const* texts, uint32_t count);
uint32_t HTTP_RegisterVerifyCallbackAdapt(HTTP_VERIFY_FUNC callback);
uint32_t HTTP_SetSystemVerifyAdapt(uint32_t flag);

uint32_t HTTP_CheckBeUseKavunFile();
void* HTTP_FileFopenAdapt(const char* path, const char* mode);
int HTTP_FileFcloseAdapt(void* file);
long HTTP_FileFreadAdapt(void* buffer, size_t size, size_t count, void* file);
long HTTP_FileFwriteAdapt(const void* buffer, size_t size, size_t count, void* file);
int HTTP_FileFseekAdapt(void* file, int32_t offset, int origin);
long HTTP_FileFtellAdapt(void* file);
int HTTP_FileFstatAdapt(const char* path, void* status);
int HTTP_FileFaccessAdapt(const char* path);
int HTTP_FileFgeterrnoAdapt();
