// The thread's last error and error texts.
#include <cerrno>
#include <cstring>

#include "kelto_os_mem.h"

// glibc's XSI form of strerror_r (the plain name is the GNU form under _GNU_SOURCE).
extern "C" int __xpg_strerror_r(int errnum, char* buf, size_t buflen);

extern "C" {

int ZORP_GetLastErr(void) { return errno; }

void ZORP_SetLastErr(int error) { errno = error; }

int ZORP_GetLastSocketErr(void) { return errno; }

char* ZORP_StrError(int error) { return std::strerror(error); }

int ZORP_StrError_S(char* buffer, size_t size, int error) {
    if (buffer == nullptr || size == 0) {
        return EINVAL;
    }
    return __xpg_strerror_r(error, buffer, size);
}

}  // extern "C"
