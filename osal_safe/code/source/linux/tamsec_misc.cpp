// Signals, system errors, assertions and the layer's version.
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tamsec_internal.h"
#include "tamsec_osal.h"

extern "C" {

int tamsec_interrupt_signal(int signal, void (*handler)(int)) {
    return std::signal(signal, handler) == SIG_ERR ? -1 : 0;
}

int tamsec_ignore_interrupt(int signal) {
    return std::signal(signal, SIG_IGN) == SIG_ERR ? -1 : 0;
}

int tamsec_getlast_system_error(void) {
    return tamsec_osal::mapSystemError(errno);
}

char* tamsec_strerror(int error) {
    return std::strerror(error);
}

void tamsec_clear_sys_error(void) {
    errno = 0;
}

void tamsec_assert(int condition) {
    if (condition == 0) {
        // The same report and abort as a failed assert, whatever NDEBUG says.
        std::fprintf(stderr, "%s:%d: tamsec_assert: Assertion `condition' failed.\n", __FILE__, __LINE__);
        std::abort();
    }
}

const char* tamsec_getOSALVersion(void) {
    return "tamsec OSAL Linux 1.0.0";
}

}  // extern "C"
