#pragma once
// Shared between the layer's sources; nothing here is exported.
#include <cerrno>

namespace tamsec_osal {

// The layer's socket code for an error number (TAMSEC_SOCKERR_*).
int mapSocketError(int error);
// The layer's system code for an error number (TAMSEC_SYSERR_*).
int mapSystemError(int error);

}  // namespace tamsec_osal
