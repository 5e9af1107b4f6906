// Date-time text forms of Time, made and read with the bounded formatter and scanner.
#include <cstring>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_time.h"
#include "qorsecure/qorsecure.h"

namespace brinx {

namespace {
const char kFullFormat[] = "%04d-%02d-%02d %02d:%02d:%02d.%03d%03d";
const char kDateTimeFormat[] = "%04d-%02d-%02d %02d:%02d:%02d.%03d";
constexpr size_t kTextBuffer = 64;

void invalid(ostr out, long long us) {
    String text("<INVALID DATETIME(");
    text += us;
    text += ")>";
    out.assign(istr(text));
}

// Writes t with fmt, or the invalid-date text when t cannot be broken down into a date.
void writeChecked(ostr out, const Time& t, const char* fmt, long long us) {
    try {
        Time::Detail(t).toString(out, fmt);
    } catch (const InvalidDataException&) {
        invalid(out, us);
    }
}

// The String forms: write into a buffer of kTextBuffer characters, then copy the text out.
template <class Write>
void viaBuffer(String& out, Write write) {
    char buf[kTextBuffer];
    write(ostr(buf, sizeof buf));
    out = buf;
}
}  // namespace

Time::Detail::Detail(const istr& text, const char* fmt) {
    // At most 64 characters of the text, followed by blanks.
    char buf[kTextBuffer + 1];
    std::memset(buf, ' ', kTextBuffer);
    buf[kTextBuffer] = 0;
    const size_t n = text.size() < kTextBuffer ? text.size() : kTextBuffer;
    if (n > 0 && text.data() != nullptr) std::memcpy(buf, text.data(), n);
    if (fmt == nullptr) return;
    qor::sscanf_s(buf, fmt, &year, &month, &day, &hour, &minute, &second, &milliSecond, &microSecond);
}

void Time::Detail::toString(ostr out, const char* fmt) const {
    if (out.empty()) return;
    out.clear();
    if (fmt == nullptr) return;
    const int n = qor::snprintf_s(out.buffer(), out.max_size(), out.max_size(), fmt, year, month, day, hour, minute,
                                  second, milliSecond, microSecond);
    // Text that does not fit leaves the buffer empty.
    if (n < 0 || static_cast<size_t>(n) >= out.max_size()) out.clear();
}

void Time::format(ostr out, const char* fmt) const { Detail(*this).toString(out, fmt); }

void Time::format(String& out, const char* fmt) const {
    viaBuffer(out, [&](ostr o) { format(o, fmt); });
}

String Time::format(const char* fmt) const {
    String s;
    format(s, fmt);
    return s;
}

void Time::toFullDateTime(ostr out) const {
    out.clear();
    writeChecked(out, *this, kFullFormat, us_);
}

void Time::toFullDateTime(String& out) const {
    viaBuffer(out, [this](ostr o) { toFullDateTime(o); });
}

String Time::toFullDateTime() const {
    String s;
    toFullDateTime(s);
    return s;
}

void Time::toDateTime(ostr out) const {
    out.clear();
    if (us_ == 0) {
        out.assign("<null>");
        return;
    }
    writeChecked(out, *this, kDateTimeFormat, us_);
}

void Time::toDateTime(String& out) const {
    viaBuffer(out, [this](ostr o) { toDateTime(o); });
}

String Time::toDateTime() const {
    String s;
    toDateTime(s);
    return s;
}

void Time::fromString(const istr& text, const char* fmt) {
    if (fmt == nullptr || *fmt == 0) fmt = kFullFormat;
    us_ = Detail(text, fmt).toTime();
}

}  // namespace brinx
