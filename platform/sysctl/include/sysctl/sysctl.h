#ifndef SYSCTL_SYSCTL_H
#define SYSCTL_SYSCTL_H
/* System information read by name, for the few names the system asks for:
 *
 *   "machdep.cpu.core_count"    int32_t   physical cores of the online processors (distinct core and package
 *                                         pairs; the logical processors when the topology is not published)
 *   "machdep.cpu.thread_count"  int32_t   online logical processors
 *   "hw.cpufrequency"           uint64_t  the processor's nominal (highest) frequency in Hz
 *
 * The values come from /sys/devices/system/cpu and /proc/cpuinfo. The environment variable
 * VELKARO_SYSCTL_ROOT, when set and not empty, is a folder put before both paths (a copy of another
 * machine's files, for tests and containers). Values are read again on every call. */
#include <stddef.h>

#define SYSCTL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the value called name.
 * - oldp null: stores the value's size in *oldlenp and returns 0.
 * - otherwise *oldlenp is the capacity of oldp: the value is copied and *oldlenp set to its size; a capacity
 *   below the size fails with ENOMEM and writes nothing.
 * Returns 0 on success, -1 with errno set on failure: EINVAL for a null name or null oldlenp; ENOENT for any
 * other name; EPERM when newp is not null or newlen not 0 (every value is read-only); ENOENT also for a known
 * name whose value this machine does not publish (no frequency file, say). Thread-safe. */
SYSCTL_API int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);

#ifdef __cplusplus
}
#endif

#endif
