// Made from the calendar breakdown; Time::toDateTime gives the same text once the bounded formatter that
// it is built on is in the library, and then replaces this.
#include "util/util_datetime.h"

#include "brinx/base/base_exception.h"

#include <cstdio>

namespace brinx::detail {

String dateTimeText(const Time& t) {
    if (t == Time()) return String("<null>");
    char buf[64];
    try {
        Time::Detail d(t);
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second, d.milliSecond);
    } catch (const InvalidDataException&) {
        std::snprintf(buf, sizeof buf, "<INVALID DATETIME(%lld)>", t.toMicroSeconds());
    }
    return String(buf);
}

}  // namespace brinx::detail
