// Threads, their attributes, priorities and sleeping.
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "kelto_os_thread.h"

namespace {

// Splits the time for nanosleep: 1,500,000,000 becomes 1 second and 500,000,000 nanoseconds, as
// the second part must stay below a full second.
void sleepFully(uint64_t nanoseconds) {
    timespec left{static_cast<time_t>(nanoseconds / 1000000000ULL), static_cast<long>(nanoseconds % 1000000000ULL)};
    // When a signal interrupts the sleep, the time left is written back into left and the loop
    // sleeps on with it. Any other error ends the wait.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

extern "C" {

// Returns 0 or pthread_create's positive error number; -1 is kept for a null id. errno is not the
// place to look.
int ZORP_PthreadCreate(ZORP_THREAD_ID* id, const pthread_attr_t* attributes, ZORP_THREAD_FUNC entry, void* argument) {
    if (id == nullptr) {
        return -1;
    }
    return pthread_create(id, attributes, entry, argument);
}

// The number in second place is ignored; the thread is created just as by ZORP_PthreadCreate.
int ZORP_PthreadCreateID(ZORP_THREAD_ID* id, uint32_t, const pthread_attr_t* attributes, ZORP_THREAD_FUNC entry,
                         void* argument) {
    return ZORP_PthreadCreate(id, attributes, entry, argument);
}

ZORP_THREAD_ID ZORP_PthreadSelf(void) { return pthread_self(); }
ZORP_THREAD_ID kelto_PthreadSelf(void) { return pthread_self(); }

// Gives the same handle as result and, if wanted, through the pointer.
ZORP_THREAD_ID KELTO_GetPthreadSelf(ZORP_THREAD_ID* out) {
    ZORP_THREAD_ID self = pthread_self();
    if (out != nullptr) {
        *out = self;
    }
    return self;
}

// A thread must be either joined or detached, once, or its resources stay held after it ends.
int ZORP_PthreadJoin(ZORP_THREAD_ID thread, void** result) { return pthread_join(thread, result); }
int ZORP_PthreadDetach(ZORP_THREAD_ID thread) { return pthread_detach(thread); }
int ZORP_PthreadCancel(ZORP_THREAD_ID thread) { return pthread_cancel(thread); }
void ZORP_PthreadExit(void* result) { pthread_exit(result); }

int ZORP_PthreadSetName(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    // Linux keeps 15 bytes and refuses longer names; keep the head rather than fail.
    char shortName[16];
    // strncpy adds no terminator when the name has 15 bytes or more, so the next line sets it.
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    // Only the calling thread can be named this way, so a new thread has to call this itself.
    return pthread_setname_np(pthread_self(), shortName);
}

// The place for the old state is required, even if the caller does not need it.
int ZORP_PthreadSetCancelState(int state, int* old) { return old == nullptr ? -1 : pthread_setcancelstate(state, old); }
int ZORP_PthreadSetCancelType(int type, int* old) { return old == nullptr ? -1 : pthread_setcanceltype(type, old); }

// The attribute calls below share one pattern: -1 for a null pointer, otherwise the library's
// result, which is 0 or a positive error number. An object must be initialised before the others
// use it.
int ZORP_PthreadAttrInit(pthread_attr_t* a) { return a == nullptr ? -1 : pthread_attr_init(a); }
int ZORP_PthreadAttrDestroy(pthread_attr_t* a) { return a == nullptr ? -1 : pthread_attr_destroy(a); }
int ZORP_PthreadAttrSetdetachstate(pthread_attr_t* a, int state) {
    return a == nullptr ? -1 : pthread_attr_setdetachstate(a, state);
}
// Policy and priority stored in the attributes count only with PTHREAD_EXPLICIT_SCHED; with
// inheritance the new thread takes those of its creator.
int ZORP_PthreadAttrSetInheritsched(pthread_attr_t* a, int inherit) {
    return a == nullptr ? -1 : pthread_attr_setinheritsched(a, inherit);
}
int ZORP_PthreadAttrSetSchedpolicy(pthread_attr_t* a, int policy) {
    return a == nullptr ? -1 : pthread_attr_setschedpolicy(a, policy);
}
int ZORP_PthreadAttrSetSchedparam(pthread_attr_t* a, const struct sched_param* param) {
    return a == nullptr || param == nullptr ? -1 : pthread_attr_setschedparam(a, param);
}
int ZORP_PthreadAttrSetscope(pthread_attr_t* a, int scope) {
    return a == nullptr ? -1 : pthread_attr_setscope(a, scope);
}
// The library refuses a size below PTHREAD_STACK_MIN and then keeps the earlier one.
int ZORP_PthreadAttrSetStacksize(pthread_attr_t* a, size_t size) {
    return a == nullptr ? -1 : pthread_attr_setstacksize(a, size);
}
int ZORP_PthreadAttrGetInheritsched(const pthread_attr_t* a, int* inherit) {
    return a == nullptr || inherit == nullptr ? -1 : pthread_attr_getinheritsched(a, inherit);
}
int ZORP_PthreadAttrGetSchedpolicy(const pthread_attr_t* a, int* policy) {
    return a == nullptr || policy == nullptr ? -1 : pthread_attr_getschedpolicy(a, policy);
}
int ZORP_PthreadAttrGetSchedparam(const pthread_attr_t* a, struct sched_param* param) {
    return a == nullptr || param == nullptr ? -1 : pthread_attr_getschedparam(a, param);
}
int ZORP_PthreadAttrGetscope(const pthread_attr_t* a, int* scope) {
    return a == nullptr || scope == nullptr ? -1 : pthread_attr_getscope(a, scope);
}
int ZORP_PthreadAttrGetStacksize(const pthread_attr_t* a, size_t* size) {
    return a == nullptr || size == nullptr ? -1 : pthread_attr_getstacksize(a, size);
}
// The stack address of these two calls is the stack's top (its highest address), as the legacy
// pthread_attr_setstackaddr/getstackaddr pair has it on a downward-growing stack.
int ZORP_PthreadAttrGetStackAddr(const pthread_attr_t* a, void** address) {
    if (a == nullptr || address == nullptr) {
        return -1;
    }
    void* low = nullptr;
    size_t size = 0;
    // The library reports the lowest address, so the size is added to get the top: 0x10000 with
    // size 0x8000 gives 0x18000. A null low address stays null instead of turning into a bare
    // size.
    int r = pthread_attr_getstack(a, &low, &size);
    if (r == 0) {
        *address = low == nullptr ? nullptr : static_cast<char*>(low) + size;
    }
    return r;
}
// Set the stack size before calling this, because the low end is worked out from the size stored
// at this moment: top 0x18000 with size 0x8000 gives 0x10000.
int ZORP_PthreadAttrSetStackAddr(pthread_attr_t* a, void* address) {
    if (a == nullptr || address == nullptr) {
        return -1;
    }
    size_t size = 0;
    int r = pthread_attr_getstacksize(a, &size);
    if (r != 0) {
        return r;
    }
    return pthread_attr_setstack(a, static_cast<char*>(address) - size, size);
}

int ZORP_SchedGetPriorityMax(int policy) { return sched_get_priority_max(policy); }
int ZORP_SchedGetPriorityMin(int policy) { return sched_get_priority_min(policy); }

// -1 is also a valid priority, so a caller that must detect errors sets errno to 0 first and
// checks it afterwards.
int ZORP_GetPriority(int which, int who) {
    return getpriority(static_cast<__priority_which_t>(which), static_cast<id_t>(who));
}
// The value is a nice value: a lower number means more processor time, and lowering it usually
// needs privilege.
int ZORP_SetPriority(int which, int who, int priority) {
    return setpriority(static_cast<__priority_which_t>(which), static_cast<id_t>(who), priority);
}
int KELTO_GetPriority(int which, int who) { return ZORP_GetPriority(which, who); }
int KELTO_SetPriority(int which, int who, int priority) { return ZORP_SetPriority(which, who, priority); }

// The argument is widened before multiplying, here and in the two calls below: 5 seconds are
// already 5,000,000,000 nanoseconds, more than 32 bits hold.
void ZORP_Sleep(uint32_t seconds) { sleepFully(uint64_t{seconds} * 1000000000ULL); }
void ZORP_SleepMs(uint32_t milliseconds) { sleepFully(uint64_t{milliseconds} * 1000000ULL); }
void ZORP_USleep(uint32_t microseconds) { sleepFully(uint64_t{microseconds} * 1000ULL); }

}  // extern "C"
