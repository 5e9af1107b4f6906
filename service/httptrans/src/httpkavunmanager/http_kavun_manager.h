// The secure-tunnel session manager and the tunnel file wrappers (over libkavunapi, loaded by name from the
// transport's own folder). Internal: reached through the dispatch layer only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "httptrans/http_manager.h"

// Result codes this manager adds to the transport's.
constexpr uint32_t HTTP_KAVUN_ERR_LIBRARY = 1;
constexpr uint32_t HTTP_KAVUN_ERR_SOCKET = 21;
constexpr uint32_t HTTP_KAVUN_ERR_CONNECT = 22;
constexpr uint32_t HTTP_KAVUN_ERR_SELECT = 23;
constexpr uint32_t HTTP_KAVUN_ERR_SEND = 24;
constexpr uint32_t HTTP_KAVUN_ERR_RECV = 25;
constexpr uint32_t HTTP_KAVUN_ERR_RESOLVE = 26;
constexpr uint32_t HTTP_KAVUN_ERR_ADDRESS = 27;
constexpr uint32_t HTTP_KAVUN_ERR_PARSE = 28;

uint32_t HTTP_KavunManagerInit(uint32_t count);
uint32_t HTTP_KavunManagerUnInit();
uint32_t HTTP_KavunAllocSessionCB(void* userInfo, uint32_t timeOut, uint32_t tryConnectTimeout, uint32_t* handle);
void HTTP_KavunFreeSessionCB(uint32_t handle);
uint32_t HTTP_KavunSessionCBCheckHandleValid(uint32_t handle);
uint32_t HTTP_KavunSessionCBCheckHandleOperational(uint32_t handle);
uint32_t HTTP_KavunSessionCBDupHost(uint32_t handle, const char* host, int port);
uint32_t HTTP_KavunSessionCBSetMethod(uint32_t handle, const char* method);
uint32_t HTTP_KavunSessionCBDupUrl(uint32_t handle, const char* url);
uint32_t HTTP_KavunSessionCBAddHead(uint32_t handle, const char* name, const char* value);
uint32_t HTTP_KavunSessionCBDupBody(uint32_t handle, const HTTP_BODY_S* body);
uint32_t HTTP_KavunSessionCBReqSynSend(uint32_t handle, tagST_HTTP_RSP** response);
void HTTP_KavunFreeSynSendRespData(tagST_HTTP_RSP* response);

// The response reader of the tunnel manager: whether the bytes received so far hold a whole answer, and the
// parse of a whole answer into a new record (0, 7 or 28; *response null on failure).
bool http_KavunRecvComplete(const char* data, size_t length);
uint32_t http_KavunParseResponse(const char* data, size_t length, tagST_HTTP_RSP** response);

// Tunnel files.
uint32_t HTTP_KavunFileInit();
uint32_t HTTP_KavunFileUnInit();
void* HTTP_KavunfileFopen(const char* path, const char* mode);
int HTTP_KavunfileFclose(void* file);
long HTTP_KavunfileFread(void* buffer, size_t size, size_t count, void* file);
long HTTP_KavunfileFwrite(const void* buffer, size_t size, size_t count, void* file);
int HTTP_KavunfileFseek(void* file, int32_t offset, int origin);
long HTTP_KavunfileFtell(void* file);
int HTTP_KavunfileFstat(const char* path, void* status);
int HTTP_KavunfileFaccess(const char* path);
int HTTP_KavunfileFgeterrno();
