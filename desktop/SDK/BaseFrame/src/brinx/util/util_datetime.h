#pragma once
// The date-time text ("YYYY-MM-DD hh:mm:ss.mmm", "<null>" for a zero time) that log lines and dumps show.
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_time.h"

namespace brinx::detail {

String dateTimeText(const Time& t);

}  // namespace brinx::detail
