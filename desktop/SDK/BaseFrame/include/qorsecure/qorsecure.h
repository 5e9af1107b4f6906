#ifndef QORSECURE_QORSECURE_H
#define QORSECURE_QORSECURE_H
// The bounded functions in the scope qor, as shipped in libqorsecure (qor::memcpy_s, qor::sscanf_s, ...).
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cwchar>

#include "qorsecure/securec_errno.h"

#ifndef VALLAC_API
#define VALLAC_API __attribute__((visibility("default")))
#endif

namespace qor {
#include "qorsecure/securec_decls.h"
}  // namespace qor

#endif
