// The twenty functions of libkavunapi the transport binds by name, and the library handle shared by the tunnel
// manager and the tunnel files.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>

struct KavunApi {
    int (*socket)(int, int, int) = nullptr;
    int (*close)(int) = nullptr;
    int (*bind)(int, const struct sockaddr*, socklen_t) = nullptr;
    int (*connect)(int, const struct sockaddr*, socklen_t) = nullptr;
    int (*ioctl)(int, unsigned long, void*) = nullptr;
    int (*select)(int, void*, void*, void*, struct timeval*) = nullptr;
    int (*send)(int, const void*, size_t, int) = nullptr;
    int (*recv)(int, void*, size_t, int) = nullptr;
    int (*setsockopt)(int, int, int, const void*, socklen_t) = nullptr;
    int (*getsockopt)(int, int, int, void*, socklen_t*) = nullptr;
    void* (*fopen)(const char*, const char*) = nullptr;
    int (*fclose)(void*) = nullptr;
    long (*fread)(void*, size_t, size_t, void*) = nullptr;
    long (*fwrite)(const void*, size_t, size_t, void*) = nullptr;
    int (*fseek)(void*, int32_t, int) = nullptr;
    long (*ftell)(void*) = nullptr;
    int (*mkdir)(const char*, uint32_t) = nullptr;
    int (*stat)(const char*, void*) = nullptr;
    int (*access)(const char*) = nullptr;
    int (*geterrno)() = nullptr;
};

extern KavunApi g_kavun;
extern void* g_hKavunLibHdl;

// Opens libkavunapi.so from the transport's own folder unless it is open; false (logged) when it cannot.
bool http_KavunLoadLibrary();
// Binds the ten file or the ten socket functions; false when any is missing.
bool http_KavunBindFiles();
bool http_KavunBindSockets();
// Forgets every bound function.
void http_KavunUnbind();
// Forgets every bound function and closes the library.
void http_KavunUnload();
