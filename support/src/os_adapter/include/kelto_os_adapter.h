#ifndef KELTO_OS_ADAPTER_H
#define KELTO_OS_ADAPTER_H
/*
 * The OS adapter: the one layer through which the Kelto libraries reach the operating system.
 * Including this header gives every service family; each family also has a header of its own.
 *
 * Conventions: pointer and path arguments are checked, then the call goes straight to the system; a null
 * pointer or empty path gives the fixed value its function documents, anything else is the system's own result
 * with the error number read through ZORP_GetLastErr. The adapter logs nothing.
 */
#include "kelto_os_base.h"
#include "kelto_os_file.h"
#include "kelto_os_mem.h"
#include "kelto_os_process.h"
#include "kelto_os_queue.h"
#include "kelto_os_socket.h"
#include "kelto_os_thread.h"
#include "kelto_os_time.h"
#include "kelto_os_timer.h"

#endif
