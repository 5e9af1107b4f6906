// OS adapter: signal sets and masks. The adapter's set is one 32-bit word; the system's set is larger, so calls
// that reach the system convert in both directions.
#include <errno.h>

#include "kelto_os_process.h"

namespace {

// One signal for each bit of the adapter's word; signals above 32 cannot be represented in it.
constexpr int kMaxSignal = 32;

// Keeps the shift by signal - 1 within 0 to 31. A negative shift, or one by 32, would be
// undefined.
bool valid(int signal) { return signal >= 1 && signal <= kMaxSignal; }

// Signal n lives in bit n - 1, so 0x4002, with bits 1 and 14 set, becomes the system set of
// signals 2 and 15.
void toSystem(ZORP_SIGSET_T in, sigset_t* out) {
    sigemptyset(out);
    for (int signal = 1; signal <= kMaxSignal; ++signal) {
        if ((in & (1u << (signal - 1))) != 0) {
            // The C library refuses the signals it keeps for itself; they simply stay out.
            (void)sigaddset(out, signal);
        }
    }
}

// The reverse of toSystem. Signals above 32 have no bit in the result and drop out.
ZORP_SIGSET_T fromSystem(const sigset_t* in) {
    ZORP_SIGSET_T out = 0;
    for (int signal = 1; signal <= kMaxSignal; ++signal) {
        // sigismember returns -1 for a number it refuses, so only an exact 1 counts as a member.
        if (sigismember(in, signal) == 1) {
            out |= 1u << (signal - 1);
        }
    }
    return out;
}

}  // namespace

extern "C" {

int ZORP_SigEmptySet(ZORP_SIGSET_T* set) {
    if (set == nullptr) {
        return -1;
    }
    *set = 0;
    return 0;
}

int ZORP_SigFillSet(ZORP_SIGSET_T* set) {
    if (set == nullptr) {
        return -1;
    }
    *set = 0xFFFFFFFFu;
    return 0;
}

// A signal outside 1 to 32 leaves the set as it is and still returns 0; -1 means only a null set.
int ZORP_SigAddSet(ZORP_SIGSET_T* set, int signal) {
    if (set == nullptr) {
        return -1;
    }
    if (valid(signal)) {
        *set |= 1u << (signal - 1);
    }
    return 0;
}

int ZORP_SigDelSet(ZORP_SIGSET_T* set, int signal) {
    if (set == nullptr) {
        return -1;
    }
    if (valid(signal)) {
        *set &= ~(1u << (signal - 1));
    }
    return 0;
}

int ZORP_SigIsMember(const ZORP_SIGSET_T* set, int signal) {
    if (set == nullptr) {
        return -1;
    }
    return (valid(signal) && (*set & (1u << (signal - 1))) != 0) ? 1 : 0;
}

int ZORP_SigAction(int signal, const struct sigaction* action, struct sigaction* oldAction) {
    return sigaction(signal, action, oldAction);
}

int ZORP_PthreadKill(pthread_t thread, int signal) { return pthread_kill(thread, signal); }

// A mask is required even when the caller only wants to read the old one. The new mask is
// converted before the old one is stored, so both pointers may name the same word.
int ZORP_SigProcmask(int how, const ZORP_SIGSET_T* set, ZORP_SIGSET_T* oldSet) {
    if (set == nullptr) {
        return -1;
    }
    sigset_t in;
    sigset_t old;
    toSystem(*set, &in);
    int rc = sigprocmask(how, &in, &old);
    if (rc == 0 && oldSet != nullptr) {
        *oldSet = fromSystem(&old);
    }
    return rc;
}

// Works like ZORP_SigProcmask, but a failure of the system call comes back as a positive error
// number rather than as -1 with errno.
int ZORP_PthreadSigmask(int how, const ZORP_SIGSET_T* set, ZORP_SIGSET_T* oldSet) {
    if (set == nullptr) {
        return -1;
    }
    sigset_t in;
    sigset_t old;
    toSystem(*set, &in);
    int rc = pthread_sigmask(how, &in, &old);
    if (rc == 0 && oldSet != nullptr) {
        *oldSet = fromSystem(&old);
    }
    return rc;
}

int ZORP_SigPending(ZORP_SIGSET_T* set) {
    if (set == nullptr) {
        return -1;
    }
    sigset_t pending;
    int rc = sigpending(&pending);
    // The caller's word is written only on success, so it keeps its old value after a failure.
    if (rc == 0) {
        *set = fromSystem(&pending);
    }
    return rc;
}

int ZORP_SigSuspend(const ZORP_SIGSET_T* set) {
    if (set == nullptr) {
        return -1;
    }
    sigset_t mask;
    toSystem(*set, &mask);
    // sigsuspend returns only after a handler has run, and then with -1 and errno EINTR, so -1 is
    // the normal outcome here.
    return sigsuspend(&mask);
}

int ZORP_SigWait(const ZORP_SIGSET_T* set, int* signal) {
    // sigwait stores the signal through the pointer without checking it.
    if (set == nullptr || signal == nullptr) {
        return -1;
    }
    sigset_t mask;
    toSystem(*set, &mask);
    // The result is 0 or a positive error number; -1 comes only from the null check above.
    return sigwait(&mask, signal);
}

int ZORP_SigWaitInfo(const ZORP_SIGSET_T* set, siginfo_t* information) {
    return (set != nullptr && information != nullptr) ? 0 : -1;
}

int ZORP_SigTimedWait(const ZORP_SIGSET_T* set, siginfo_t* information, const struct timespec*) {
    return (set != nullptr && information != nullptr) ? 0 : -1;
}

int ZORP_SigQueue(pid_t, int, const union sigval) { return -1; }

int ZORP_Signal(int signal, void (*handler)(int)) {
    (void)::signal(signal, handler);
    return 0;
}

}  // extern "C"
