#pragma once
// Shared routines of the service component: address conversions, the local addresses, version comparison, the
// sequence numbers; and the QX wrappers over the system's mutexes and threads.
#include <pthread.h>
#include <stddef.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sarvoclient/kelto_sarvo_client.h"

namespace uc::model {

// One local address: type 0 IPv4, 1 IPv6.
}  // namespace uc::model

struct ifaddrs;

namespace uc::model {

struct VKIPAddress {
    int32_t type = 0;
    std::string address = "127.0.0.1";
};

class VKUtil {
public:
    // Clears the record, then: type 1 parses an IPv6 text (all zero when it is none), type 0 a dotted IPv4 text
    // into the first four bytes in network order (all ones when it is none); another type leaves it all zero.
    static void strIP2scmIP(std::string text, tagSARVO_E_IP_PROTOCOL_TYPE type, tagSARVO_S_IP_ADDR& addr);
    // Reports the record's type and writes its address as text (IPv6 standard form, IPv4 dotted); another type
    // leaves the text unchanged.
    static void scmIP2strIP(std::string& text, tagSARVO_E_IP_PROTOCOL_TYPE& type, tagSARVO_S_IP_ADDR& addr);
    // Appends the computer's usable addresses (getLocalIPsOnMac on this platform).
    static void getAllLocalIPs(std::vector<VKIPAddress>& out);
    // Appends every interface address but link-local and Teredo IPv6 and 127.0.0.1 (::1 is kept), logging each.
    static void getLocalIPsOnMac(std::vector<VKIPAddress>& out);
    static bool hasIPv4(std::vector<VKIPAddress> addresses);
    // Compares versions "Xa.b.c" (exactly two dots, at most 43 characters) by their parts after the first
    // character; any other texts case-insensitively as a whole. Negative, 0 or positive.
    static int32_t compareVer(const char* a, const char* b);
    // The number of dots in the text.
    static int32_t chkVerFormat(const char* text);
    // The next sequence number (the first call gives 2); safe from any thread.
    static int64_t getNextSno();
    static std::string getNextSnoStr();

    // The Windows build's forms, over POSIX.
    // Appends the addresses of every interface but loopback ones: IPv4, and IPv6 but link-local (fe8 to feb) and
    // Teredo ("2001:0:"); site-local fec0 stays. Each one is logged.
    static void getLocalIPsOnWindows(std::vector<VKIPAddress>& out);
    // The same over a list of getifaddrs's shape (null: nothing).
    static void getLocalIPsFromList(const ifaddrs* list, std::vector<VKIPAddress>& out);
    // Formats an IPv4 (4 bytes) or IPv6 (16 bytes) address into text (size bytes); text, or null for another
    // family, a null argument or a buffer too small (logged).
    static char* inet_ntop_xp(int family, const void* address, char* text, size_t size);
    // Parses at most 65 characters of text as an address of the family into 4 or 16 bytes; 1, or 0 for another
    // family, a null argument or a text that is no such address (logged).
    static int inet_pton_xp(int family, const char* text, void* address);
    // The name of the user the process runs as; empty when it cannot be read.
    static std::wstring getUserNameOnWindows();
    // The UTF-8 form of a wide (UTF-32) text; empty for an empty text.
    static std::string wstringToUtf8(const std::wstring& text);
};

}  // namespace uc::model

// A new non-recursive mutex, or null.
pthread_mutex_t* QX_MutexCreate();
// Destroys and frees the mutex; null, or one that cannot be destroyed (it is locked), is left alone.
void QX_MutexFree(pthread_mutex_t* mutex);
// 0, or -1 for null or a failure.
int QX_MutexLock(pthread_mutex_t* mutex);
int QX_MutexUnlock(pthread_mutex_t* mutex);
// A joinable thread: -1 for a null handle pointer, else pthread_create's result.
int QX_PthreadCreate(pthread_t* thread, void* (*entry)(void*), void* argument);
// pthread_join's result.
int QX_PthreadJoin(pthread_t thread, void** result);
