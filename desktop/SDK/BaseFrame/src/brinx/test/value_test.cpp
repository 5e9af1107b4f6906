// Time spans, byte buffers, byte order and the value wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_octets.h"
#include "brinx/base/base_type_time.h"
#include "brinx/base/base_type_value.h"

using namespace brinx;

namespace {

TEST(Time, UnitsAndArithmetic) {
    EXPECT_EQ(Time::seconds(3), Time::milliSeconds(3000));
    EXPECT_EQ(Time(-1500000).toSeconds(), -1);
    EXPECT_EQ(Time(1999).toMilliSeconds(), 1);
    EXPECT_EQ(Time::microSeconds(5).toMicroSeconds(), 5);
    EXPECT_DOUBLE_EQ(Time(1500000).toSecondsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(Time(1500).toMilliSecondsDouble(), 1.5);
    EXPECT_EQ(Time(10) + Time(5), Time(15));
    EXPECT_EQ(Time(10) - Time(15), Time(-5));
    EXPECT_EQ(-Time(3), Time(-3));
    EXPECT_EQ(Time(10) * 3, Time(30));
    EXPECT_EQ(Time(10) * 2.55, Time(25));
    EXPECT_EQ(Time(-10) * 2.55, Time(-25));
    EXPECT_EQ(Time(10) / 4, Time(2));
    EXPECT_EQ(Time(10) / 4.0, Time(2));
    EXPECT_DOUBLE_EQ(Time(10) / Time(4), 2.5);
    Time t(7);
    t += Time(3);
    t -= Time(1);
    t *= 2;
    t /= 3LL;
    EXPECT_EQ(t, Time(6));
    EXPECT_TRUE(Time(1) < Time(2));
    const timeval tv = Time(-1500000);
    EXPECT_EQ(tv.tv_sec, -1);
    EXPECT_EQ(tv.tv_usec, -500000);
}

TEST(Time, Duration) {
    struct Case {
        long long us;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {-1000000, "-00:00:01"},
        {86400000000LL, "1d 00:00:00"},
        {1000, "00:00:00.001"},
        {1500000, "00:00:01.500"},
        {90061000001LL, "1d 01:01:01.000001"},
        {3599999999LL, "00:59:59.999999"},
        {-9223372036854775807LL - 1, "-106751991d 04:00:54.775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.us);
        EXPECT_EQ(Time(c.us).toDuration().str(), c.text);
        std::ostringstream os;
        os << Time(c.us);
        EXPECT_EQ(os.str(), c.text);
    }
}

TEST(Time, SecondsText) {
    EXPECT_EQ(Time(1700000000000123LL).toString().str(), "1700000000.000123");
    EXPECT_EQ(Time(0).toString().str(), "0.000000");
    EXPECT_EQ(Time(-2000001).toString().str(), "-2.000001");
}

TEST(Time, NowAndSleep) {
    const Time w = Time::now();
    EXPECT_GT(w, Time::seconds(1600000000));
    const Time a = Time::now(Time::Monotonic);
    Time::milliSeconds(20).sleep();
    const Time b = Time::now(Time::Monotonic);
    EXPECT_GE(b - a, Time::milliSeconds(19));
    EXPECT_LT(b - a, Time::seconds(5));
    Time(-5).sleep();  // returns at once
}

TEST(Time, DetailOfATimeInLocalTime) {
    setenv("TZ", "UTC0", 1);
    tzset();
    const Time::Detail d(Time(1714554487006005LL));  // 2024-05-01 09:08:07.006005 UTC
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 5);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 9);
    EXPECT_EQ(d.minute, 8);
    EXPECT_EQ(d.second, 7);
    EXPECT_EQ(d.milliSecond, 6);
    EXPECT_EQ(d.microSecond, 5);
    EXPECT_EQ(d.toTime(), 1714554487006005LL);
    Time::Detail day0 = d;
    day0.day = 0;
    day0.milliSecond = 0;
    day0.microSecond = 0;
    EXPECT_EQ(Time::Detail(Time(day0.toTime())).day, 30);  // the last day of April
    unsetenv("TZ");
    tzset();
}

TEST(Bytes, GrowthAndCopies) {
    Bytes b(10);
    EXPECT_EQ(b.max_size(), 10u);
    EXPECT_EQ(b.size(), 0u);
    b.append(istr("0123456789"));
    EXPECT_EQ(b.max_size(), 10u);
    b.append(istr("x"));
    EXPECT_EQ(b.max_size(), 22u);
    EXPECT_EQ(std::string(istr(b)), "0123456789x");
    Bytes e;
    e.init(5);
    EXPECT_EQ(e.max_size(), 5u);
    EXPECT_EQ(e.size(), 0u);
    Bytes& same = b;
    b = same;
    EXPECT_EQ(std::string(istr(b)), "0123456789x");
    b.append(istr(b));  // appending itself survives the move of the buffer
    EXPECT_EQ(std::string(istr(b)), "0123456789x0123456789x");
    Bytes c(b);
    EXPECT_TRUE(c == istr(b));
    EXPECT_TRUE(c < istr("1"));
    c.copy(0, istr("AB"));
    EXPECT_EQ(c[0], 'A');
    EXPECT_EQ(c.size(), 22u);
    c.swap(e);
    EXPECT_EQ(c.max_size(), 5u);
    EXPECT_EQ(e.size(), 22u);
    e.clear();
    EXPECT_EQ(e.data(), nullptr);
    EXPECT_EQ(e.max_size(), 0u);
    Bytes fromNull;
    fromNull.assign(nullptr, 4);
    EXPECT_EQ(fromNull.size(), 4u);
    EXPECT_GE(fromNull.max_size(), 4u);
    unsigned char* handed = fromNull.data();
    fromNull.reset();
    EXPECT_EQ(fromNull.data(), nullptr);
    delete[] handed;
}

TEST(ByteOrder, HtonNtoh) {
    const octets<2> s = hton(static_cast<uint16_t>(0x1234));
    EXPECT_EQ(s[0], 0x12);
    EXPECT_EQ(s[1], 0x34);
    const octets<4> l = hton(static_cast<uint32_t>(0x01020304));
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[3], 4);
    const octets<8> o{{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(ntoh(o), 0x0102030405060708ull);
    EXPECT_EQ(ntoh(hton(static_cast<uint64_t>(0xF1E2D3C4B5A69788ull))), 0xF1E2D3C4B5A69788ull);
    EXPECT_EQ(ntoh(hton(static_cast<uint16_t>(0xFFEE))), 0xFFEE);
}

TEST(ValueWrappers, Halves) {
    EXPECT_EQ(Byte(0x3, 0xA).value(), 0xA3);
    EXPECT_EQ(Short(0x34, 0x12).value(), 0x1234);
    EXPECT_EQ(Ushort(0xFF, 0xFF).value(), 0xFFFF);
    EXPECT_EQ(Long(0x5678, 0x1234).value(), 0x12345678);
    EXPECT_EQ(Ulong(0x5678, 0x1234).value(), 0x12345678u);
    EXPECT_EQ(Longlong(0x9ABCDEF0ul, 0x12345678ul).value(), 0x123456789ABCDEF0LL);
    Byte b(0xA3);
    b.set(2, true);
    EXPECT_EQ(b.value(), 0xA7);
    EXPECT_TRUE(b.get(0));
    EXPECT_FALSE(b[3]);
    b[3] = true;
    EXPECT_EQ(b.value(), 0xAF);
    b.reset(0);
    EXPECT_EQ(b.value(), 0xAE);
    EXPECT_EQ(b.low(), 0xE);
    EXPECT_EQ(b.high(), 0xA);
    b.low(0x1).high(0x2);
    EXPECT_EQ(b.value(), 0x21);
    Ulong u(0x12345678u);
    EXPECT_EQ(u.low(), 0x5678);
    EXPECT_EQ(u.high(), 0x1234);
    u.high(0xFFFF);
    EXPECT_EQ(u.value(), 0xFFFF5678u);
    Longlong ll(-1);
    EXPECT_EQ(ll.low(), 0xFFFFFFFFul);
    ll.high(0);
    EXPECT_EQ(ll.value(), 0xFFFFFFFFLL);
    EXPECT_EQ((-Short(5)).value(), -5);
    EXPECT_EQ((-Long(5)).value(), -5);
    EXPECT_EQ(Short::MIN_VAL, -32768);
    EXPECT_EQ(Longlong::HIGH_MASK, 0xFFFFFFFF00000000ull);
    EXPECT_EQ(Long::LOW_MASK, 0x0000FFFFu);
    EXPECT_EQ(Byte::HIGH_MASK, 0xF0);
}

TEST(ValueWrappers, TextForms) {
    EXPECT_TRUE(Bit().fromString(String("5")).value());
    EXPECT_FALSE(Bit(true).fromString(String("")).value());
    EXPECT_FALSE(Bit(true).fromString(String("0")).value());
    Ulong keep(7);
    keep.fromString(String(""));
    EXPECT_EQ(keep.value(), 7u);
    EXPECT_EQ(Ulong(7).fromString(String("abc")).value(), 0u);
    EXPECT_EQ(Long(String("-42")).value(), -42);
    EXPECT_EQ(Byte().fromString(String("300")).value(), 44);
    EXPECT_EQ(Byte(9).fromString(String("")).value(), 0);
    EXPECT_EQ(Wchar().fromString(String("8364")).value(), L'\u20ac');
    EXPECT_EQ(Bit(true).toString().str(), "1");
    EXPECT_EQ(Byte(65).toString().str(), "65");
    EXPECT_EQ(Longlong(-9).toString().str(), "-9");
    EXPECT_EQ(Wchar(L'A').toString().str(), "65");
    std::ostringstream os;
    Bit(true).dump(os);
    os << ",";
    Byte(65).dump(os);
    Byte(1).dump(os);
    os << ",";
    Short(-3).dump(os);
    os << ",";
    Wchar(L'\u00c4').dump(os);
    EXPECT_EQ(os.str(), "true,A^A,-3,\xc3\x84");
}

}  // namespace

namespace {

struct ZoneScope {
    explicit ZoneScope(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope() {
        unsetenv("TZ");
        tzset();
    }
};

TEST(TimeText, FormsUnderAFixedZone) {
    ZoneScope zone("CST-8");
    const Time t(1714525687006005LL);  // 2024-05-01 01:08:07.006005 UTC
    EXPECT_EQ(t.toFullDateTime().str(), "2024-05-01 09:08:07.006005");
    EXPECT_EQ(t.toDateTime().str(), "2024-05-01 09:08:07.006");
    EXPECT_EQ(Time().toDateTime().str(), "<null>");
    EXPECT_EQ(Time().toFullDateTime().str(), "1970-01-01 08:00:00.000000");
    EXPECT_EQ(t.format("%04d/%02d/%02d").str(), "2024/05/01");
    String s;
    t.toDateTime(s);
    EXPECT_EQ(s.str(), "2024-05-01 09:08:07.006");
    char small[10];
    t.toFullDateTime(ostr(small, sizeof small));
    EXPECT_STREQ(small, "");  // does not fit: empty
    char exact[27];
    t.toFullDateTime(ostr(exact, sizeof exact));
    EXPECT_STREQ(exact, "2024-05-01 09:08:07.006005");
}

TEST(TimeText, FromStringIsTheInverse) {
    ZoneScope zone("CST-8");
    const long long samples[] = {0, 1714525687006005LL, 946684799999999LL, 1234567890123456LL, 1000000};
    for (long long us : samples) {
        SCOPED_TRACE(us);
        Time back;
        back.fromString(istr(Time(us).toFullDateTime()));
        EXPECT_EQ(back, Time(us));
    }
    Time dateOnly;
    dateOnly.fromString(istr("2024-05-01"));
    EXPECT_EQ(dateOnly.toFullDateTime().str(), "2024-05-01 00:00:00.000000");
    Time custom;
    custom.fromString(istr("01.05.2024"), "%d.%d.%d");
    EXPECT_EQ(Time::Detail(istr("01.05.2024"), "%d.%d.%d").year, 1);
    const Time::Detail d(istr("2024-05-01 09:08"), "%04d-%02d-%02d %02d:%02d:%02d.%03d%03d");
    EXPECT_EQ(d.minute, 8);
    EXPECT_EQ(d.second, 0);
}

// Before the epoch the sub-second part still counts forward from a whole second.
TEST(TimeText, NegativeTimesWithASubSecondPart) {
    ZoneScope zone("UTC0");
    struct Case {
        long long us;
        const char* full;
    };
    const Case cases[] = {
        {-500000, "1969-12-31 23:59:59.500000"},
        {-1500000, "1969-12-31 23:59:58.500000"},
        {-1, "1969-12-31 23:59:59.999999"},
        {-1000000, "1969-12-31 23:59:59.000000"},
        {-86400000001LL, "1969-12-30 23:59:59.999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        EXPECT_EQ(Time(c.us).toFullDateTime().str(), c.full);
        Time back;
        back.fromString(istr(Time(c.us).toFullDateTime()));
        EXPECT_EQ(back, Time(c.us));
        const Time::Detail d{Time(c.us)};
        EXPECT_GE(d.milliSecond, 0);
        EXPECT_GE(d.microSecond, 0);
    }
}

TEST(TimeText, DaylightSavingZone) {
    // Central Europe: the summer hour is taken from the date.
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const Time summer(1719835200000000LL);  // 2024-07-01 12:00:00 UTC
    EXPECT_EQ(summer.toFullDateTime().str(), "2024-07-01 14:00:00.000000");
    Time back;
    back.fromString(istr("2024-07-01 14:00:00.000000"));
    EXPECT_EQ(back, summer);
}

}  // namespace
