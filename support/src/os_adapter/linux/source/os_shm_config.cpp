// Shared memory and memory mapping. System V shared memory is not offered by the adapter.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>

#include <cerrno>

#include "kelto_os_time.h"

extern "C" {

// A null path yields -1 here, the value ftok itself returns on failure, but errno is left as it
// was.
key_t ZORP_Ftok(const char* path, int id) { return path == nullptr ? -1 : ftok(path, id); }

// This and the next three calls fail without reading their arguments or setting errno, so an errno
// read after them is stale.
int ZORP_ShmGet(key_t, size_t, int) { return -1; }
void* ZORP_ShmAt(int, const void*, int) { return nullptr; }
int ZORP_ShmDt(const void*) { return -1; }
int ZORP_ShmCtl(int, int, void*) { return -1; }

// A null name fails like any refused shm_open call: -1, with errno telling why.
int ZORP_ShmOpen(const char* name, int flags, uint32_t mode) {
    if (name == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return shm_open(name, flags, static_cast<mode_t>(mode));
}

int ZORP_ShmUnLink(const char* name) { return name == nullptr ? -1 : shm_unlink(name); }

// Failure comes back as MAP_FAILED, not as null, so callers must compare with that.
void* ZORP_MMap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) {
    return mmap(address, length, protection, flags, descriptor, offset);
}

void* ZORP_MMapWin(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) {
    return mmap(address, length, protection, flags, descriptor, offset);
}

int ZORP_MUnMap(void* address, size_t length) { return address == nullptr ? -1 : munmap(address, length); }
int ZORP_MUnMapWin(void* address, size_t length) { return ZORP_MUnMap(address, length); }

}  // extern "C"
