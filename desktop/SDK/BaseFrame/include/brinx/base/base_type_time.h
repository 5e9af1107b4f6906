#pragma once
// Time: a signed count of microseconds, a point in time (from the Unix epoch) or a span.
#include <sys/time.h>

#include <cstdint>
#include <iosfwd>

#include "brinx/base/base_type_str.h"

namespace brinx {

class String;

// A value type: copy freely. Arithmetic does not check for overflow.
class BRINX_API Time {
public:
    enum Clock { WallClock = 0, Monotonic = 1 };

    // Calendar breakdown in local time.
    struct BRINX_API Detail {
        int32_t year = 0;  // four digits
        int32_t month = 0;  // 1 to 12
        int32_t day = 0;
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t second = 0;
        int32_t milliSecond = 0;
        int32_t microSecond = 0;

        Detail() = default;
        // Throws InvalidDataException (after a report) when the time cannot be converted.
        explicit Detail(const Time& t);
        // Scans at most 64 characters of text with fmt into the eight fields in order; missing fields stay 0.
        Detail(const istr& text, const char* fmt);
        // The eight fields formatted with fmt into out; empty when they do not fit.
        void toString(ostr out, const char* fmt) const;
        // Local time to microseconds since the epoch (fields out of range are normalised); 0 on failure.
        long long toTime() const;
    };

    Time() : us_(0) {}
    Time(long long microseconds) : us_(microseconds) {}
    static Time seconds(long long s) { return Time(s * 1000000); }
    static Time milliSeconds(long long ms) { return Time(ms * 1000); }
    static Time microSeconds(long long us) { return Time(us); }
    // WallClock: -1 s when the clock fails. Monotonic: throws ThreadSyscallException when it fails.
    static Time now(Clock clock = WallClock);

    long long toSeconds() const { return us_ / 1000000; }
    long long toMilliSeconds() const { return us_ / 1000; }
    long long toMicroSeconds() const { return us_; }
    double toSecondsDouble() const { return static_cast<double>(us_) / 1000000.0; }
    double toMilliSecondsDouble() const { return static_cast<double>(us_) / 1000.0; }
    double toMicroSecondsDouble() const { return static_cast<double>(us_); }
    operator timeval() const;

    Time operator+(const Time& o) const { return Time(us_ + o.us_); }
    Time operator-(const Time& o) const { return Time(us_ - o.us_); }
    Time operator-() const { return Time(-us_); }
    Time& operator+=(const Time& o) {
        us_ += o.us_;
        return *this;
    }
    Time& operator-=(const Time& o) {
        us_ -= o.us_;
        return *this;
    }
    Time operator*(int f) const { return Time(us_ * f); }
    Time operator*(long long f) const { return Time(us_ * f); }
    Time operator*(double f) const { return Time(static_cast<long long>(static_cast<double>(us_) * f)); }
    Time operator/(int d) const { return Time(us_ / d); }
    Time operator/(long long d) const { return Time(us_ / d); }
    Time operator/(double d) const { return Time(static_cast<long long>(static_cast<double>(us_) / d)); }
    Time& operator*=(int f) { return *this = *this * f; }
    Time& operator*=(long long f) { return *this = *this * f; }
    Time& operator*=(double f) { return *this = *this * f; }
    Time& operator/=(int d) { return *this = *this / d; }
    Time& operator/=(long long d) { return *this = *this / d; }
    Time& operator/=(double d) { return *this = *this / d; }
    double operator/(const Time& o) const { return static_cast<double>(us_) / static_cast<double>(o.us_); }
    bool operator==(const Time& o) const { return us_ == o.us_; }
    bool operator!=(const Time& o) const { return us_ != o.us_; }
    bool operator<(const Time& o) const { return us_ < o.us_; }
    bool operator<=(const Time& o) const { return us_ <= o.us_; }
    bool operator>(const Time& o) const { return us_ > o.us_; }
    bool operator>=(const Time& o) const { return us_ >= o.us_; }

    // Blocks the calling thread for the span.
    void sleep() const;

    // "YYYY-MM-DD hh:mm:ss.mmm"; "<null>" for a zero time; "<INVALID DATETIME(n)>" when unconvertible.
    void toDateTime(ostr out) const;
    void toDateTime(String& out) const;
    String toDateTime() const;
    // "YYYY-MM-DD hh:mm:ss.mmmuuu"; "<INVALID DATETIME(n)>" when unconvertible.
    void toFullDateTime(ostr out) const;
    void toFullDateTime(String& out) const;
    String toFullDateTime() const;
    // The eight Detail fields formatted with fmt.
    void format(ostr out, const char* fmt) const;
    void format(String& out, const char* fmt) const;
    String format(const char* fmt) const;
    // A span: [-][Nd ]hh:mm:ss[.mmm[uuu]].
    String toDuration() const;
    // Seconds "." six digits of microseconds.
    String toString() const;
    // The inverse of toFullDateTime (fmt null or empty), or of fmt. Never throws.
    void fromString(const istr& text, const char* fmt = nullptr);
    Detail toDetail() const { return Detail(*this); }

private:
    long long us_;
};

inline Time operator*(int f, const Time& t) { return t * f; }
// Writes toDuration().
BRINX_API std::ostream& operator<<(std::ostream& os, const Time& t);

}  // namespace brinx
