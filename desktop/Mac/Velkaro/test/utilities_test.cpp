// The class-level utilities: texts, the dotted address pattern, times under two time zones, file sizes and
// the local IPv4 address.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "Common/CommonUIKIT/StringExtension.h"
#include "Common/FileUtil/FileUtil.h"
#include "Common/StringService/StringService.h"
#include "Common/TimeUtil/TimeUtil.h"
#include "Common/Util/IPTool.h"
#include "built_resources.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;
using Text = StringService::Text;

// Each row fixes four answers for one text. Missing and empty texts both count as empty and not
// valid. A leading space keeps " 12" valid but stops it being a number. For addresses the last
// label decides some rows: ".com" passes, while one letter (".c") and five letters (".comme")
// fail, as does a trailing space.
TEST(StringService, TextTests) {
    struct Case {
        Text text;
        bool empty, valid, num, email;
    } cases[] = {
        {std::nullopt, true, false, false, false},
        {"", true, false, false, false},
        {"0123", false, true, true, false},
        {"12a", false, true, false, false},
        {" 12", false, true, false, false},
        {"a.b_c%d+e-f@host-1.example.com", false, true, false, true},
        {"user@host.c", false, true, false, false},
        {"user@host.comme", false, true, false, false},
        {"user@@host.com", false, true, false, false},
        {"user@host.com ", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(missing)"));
        EXPECT_EQ(StringService::isEmpty(c.text), c.empty);
        EXPECT_EQ(StringService::isValidString(c.text), c.valid);
        EXPECT_EQ(StringService::isNumString(c.text), c.num);
        EXPECT_EQ(StringService::isValidateEmail(c.text), c.email);
    }
}

// The whole text has to match. An octet may have leading zeros up to three digits, so "002" passes
// and "0001" fails, and 255 is the highest value. The row ending in a newline matters because some
// regex engines let an end anchor match just before a final newline.
TEST(StringService, DottedAddressPatternEdges) {
    struct Case {
        Text text;
        bool valid;
    } cases[] = {
        {"0.0.0.0", true},          {"255.255.255.255", true}, {"192.168.1.1", true},  {"01.002.000.9", true},
        {"249.250.199.100", true},  {"256.1.1.1", false},      {"1.1.1.256", false},   {"1.2.3", false},
        {"1.2.3.4.5", false},       {"1.2.3.", false},         {".1.2.3", false},      {"1..2.3", false},
        {" 1.2.3.4", false},        {"1.2.3.4 ", false},       {"1.2.3.4\n", false},   {"0001.2.3.4", false},
        {"1.2.3.-4", false},        {"a.b.c.d", false},        {"", false},            {std::nullopt, false},
        {"\xD9\xA1.2.3.4", false},  // an Arabic-Indic one is no address digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(missing)"));
        EXPECT_EQ(StringService::isValidatIP(c.text), c.valid);
    }
}

// A comma is taken as a thousands separator only with three digits behind it: "1,234.5" gives
// 1234.5 but "1,23" gives nothing. Text left over after the number, as in "12abc", rejects the
// whole input instead of giving 12.
TEST(StringService, NumbersAndUris) {
    struct NumberCase {
        Text text;
        std::optional<double> number;
    } numbers[] = {{std::nullopt, std::nullopt}, {"", std::nullopt}, {"42", 42}, {"-3.5", -3.5}, {"1,234.5", 1234.5},
                   {"+7", 7}, {"1,23", std::nullopt}, {"12abc", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt},
                   {"0.25", 0.25}};
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.text.value_or("(missing)"));
        // Exact comparison works here because the expected fractions, such as -3.5 and 0.25, have
        // exact binary forms.
        EXPECT_EQ(StringService::stringToNumber(c.text), c.number);
    }

    // The suffix comes from the service itself, so these checks hold for whatever domain it is set
    // to. Scheme and domain must both fit: a wrong one of either is refused.
    const std::string domain = StringService::sipDomainSuffix();
    EXPECT_TRUE(StringService::isValidUri("sip:1234" + domain));
    EXPECT_FALSE(StringService::isValidUri("tel:1234" + domain));
    EXPECT_FALSE(StringService::isValidUri("sip:1234@elsewhere.example"));
    EXPECT_FALSE(StringService::isValidUri(std::nullopt));
    EXPECT_TRUE(StringService::isVirtualUri("sip:index12@x"));
    EXPECT_FALSE(StringService::isVirtualUri("sip:12@x"));

    // The number is what stands between the scheme and the first @, so "tel:99@x@y" gives "99".
    // Text without a scheme comes back unchanged, and an "index" address gives an empty number.
    struct UriCase {
        Text text;
        const char* number;
    } uris[] = {{"sip:1234@host", "1234"}, {"tel:5678", "5678"}, {"sip:index1@host", ""}, {"12345", "12345"},
                {"sip:", ""},              {std::nullopt, ""},   {"", ""},                 {"tel:99@x@y", "99"}};
    for (const UriCase& c : uris) {
        SCOPED_TRACE(c.text.value_or("(missing)"));
        EXPECT_EQ(StringService::GetNoFromUri(c.text), c.number);
    }

    // Two numbers are linked when one is the other followed by "9999", in either order. Three
    // nines are not enough, and a missing number is not treated as an empty prefix, or the fourth
    // check would be true.
    EXPECT_TRUE(StringService::isLinkageRelation("1009999", "100"));
    EXPECT_TRUE(StringService::isLinkageRelation("100", "1009999"));
    EXPECT_FALSE(StringService::isLinkageRelation("100", "100999"));
    EXPECT_FALSE(StringService::isLinkageRelation(std::nullopt, "9999"));
    EXPECT_TRUE(StringService::isSpeedDialNumber("**1"));
    EXPECT_FALSE(StringService::isSpeedDialNumber("**"));
    EXPECT_FALSE(StringService::isSpeedDialNumber("*12"));
}

TEST(StringService, EscapesMasksAndFilters) {
    EXPECT_EQ(StringService::packageStringWithBrackets("abc"), "(abc)");
    // Backslash and quote each gain one backslash. A CR LF pair and a lone LF both become the two
    // characters \n, so the CR leaves no trace. Escaping the added backslashes a second time would
    // fail here.
    EXPECT_EQ(StringService::parseHtmlSpecialChar("a\\b\"c\r\nd\ne"), "a\\\\b\\\"c\\nd\\ne");
    EXPECT_EQ(StringService::getSensitiveReplaeceWord(3), "***");
    // A length of zero or below still gives one star, so the mask is not empty.
    EXPECT_EQ(StringService::getSensitiveReplaeceWord(0), "*");
    EXPECT_EQ(StringService::getSensitiveReplaeceWord(-5), "*");
    EXPECT_EQ(StringService::filterString("Bad words are BAD and bAd", {"bad", "words"}), "*** ***** are *** and ***");
    // Stars are counted per character, not per byte: two characters of three UTF-8 bytes each give
    // two stars, not six.
    EXPECT_EQ(StringService::filterString("\xE4\xB8\xAD\xE6\x96\x87 ok", {"\xE4\xB8\xAD\xE6\x96\x87"}), "** ok");
    EXPECT_EQ(StringService::filterString("", {"x"}), "");
    EXPECT_EQ(StringService::filterString("keep", {}), "keep");
    // An empty word is found at every position of a text, so it has to be passed over.
    EXPECT_EQ(StringService::filterString("keep", {""}), "keep");

    // Case counts here, unlike in the word filter. An empty search text gives false, where
    // std::string::find would report a match at position 0.
    struct Case {
        const char* text;
        Text other;
        bool contains;
    } cases[] = {{"abc", "b", true}, {"abc", "B", false}, {"abc", "", false}, {"abc", std::nullopt, false}, {"", "a", false},
                 {"abc", "abc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.other.value_or("(missing)"));
        EXPECT_EQ(containsString(c.text, c.other), c.contains);
    }
}

// The first fixture lives in its own block so that it is gone before the second one is set up on
// another folder.
TEST(StringService, LocalizedStringsOfTheMainBundleAndOfAPrivateFramework) {
    {
        BuiltResources built;
        EXPECT_EQ(StringService::localizedString("VELKARO_BTN_ENSURE"), "OK");
        EXPECT_EQ(StringService::localizedString("VELKARO_NO_SUCH_KEY"), "VELKARO_NO_SUCH_KEY");
        EXPECT_EQ(StringService::localizedString(""), "");
    }
    TempDir dir;
    std::filesystem::create_directories(dir.file("Frameworks/Extra/Resources/en.lproj"));
    ASSERT_TRUE(writeFile(dir.file("Frameworks/Extra/Resources/en.lproj/Extra.strings"), "\"GREETING\" = \"hello\";\n"));
    // The framework lies in Frameworks beside the given Resources folder, and its table bears the
    // framework's own name. An unknown key in a framework that exists returns the key, while a
    // framework that does not exist returns an empty text.
    BuiltResources bundle(dir.file("Resources"));
    EXPECT_EQ(StringService::localizedString("GREETING", "Extra"), "hello");
    EXPECT_EQ(StringService::localizedString("OTHER", "Extra"), "OTHER");
    EXPECT_EQ(StringService::localizedString("GREETING", "Missing"), "");
}

// Runs the test body in a time zone and gives the earlier one back.
class TimeZone {
public:
    // TZ belongs to the whole process, so objects of this class must end in the reverse order of
    // their making, which scopes ensure.
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        // Unset and empty are different settings of TZ, so the flag records which one to give
        // back.
        had_ = old != nullptr;
        // The old value is copied because setenv may invalidate the pointer that getenv returned.
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        // The C library keeps its own parsed copy of the zone, and tzset makes it read TZ again.
        tzset();
    }
    ~TimeZone() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TimeUtil::Date at(std::time_t t) { return std::chrono::system_clock::from_time_t(t); }

TEST(TimeUtil, FormatsAndReadsInTheLocalTimeZone) {
    const std::time_t t = 1614834367;  // 2021-03-04 05:06:07 UTC
    // POSIX zone texts have the sign reversed: "<+08>-8" is eight hours ahead of UTC, so 05:06
    // becomes 13:06. "<-10>10" is ten hours behind, which gives 19:06 on the day before and so
    // tests the date as well.
    struct Zone {
        const char* tz;
        const char* stamp;
        const char* local;
        const char* time;
        const char* day;
    } zones[] = {{"UTC0", "20210304050607", "2021-03-04 05:06:07", "05:06", "2021/03/04"},
                 {"<+08>-8", "20210304130607", "2021-03-04 13:06:07", "13:06", "2021/03/04"},
                 {"<-10>10", "20210303190607", "2021-03-03 19:06:07", "19:06", "2021/03/03"}};
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.tz);
        TimeZone zone(z.tz);
        EXPECT_EQ(TimeUtil::formatTime(at(t), "yyyyMMddHHmmss"), z.stamp);
        EXPECT_EQ(TimeUtil::strToMsgDate(z.stamp, "yyyyMMddHHmmss"), at(t));
        EXPECT_EQ(TimeUtil::utc2localTime("2021-03-04 05:06:07"), z.local);
        EXPECT_EQ(TimeUtil::timeOfDate(at(t)), z.time);
        EXPECT_EQ(TimeUtil::dayOfDate(at(t)), z.day);
        // Quoted letters are copied as they are, and SSS is 000 because the time has whole
        // seconds. The AM or PM text is taken from the formatter itself, so its wording is not
        // fixed here.
        EXPECT_EQ(TimeUtil::formatTime(at(t), "yy/M/d h:mm a 'at' SSS"), TimeUtil::formatTime(at(t), "yy/M/d h:mm a") + " at 000");
        // These depend on the day of the run, so only their range can be checked.
        EXPECT_GE(TimeUtil::curDayofWeek(), 1);
        EXPECT_LE(TimeUtil::curDayofWeek(), 7);
        EXPECT_GE(TimeUtil::curDay(), 1);
    }
}

TEST(TimeUtil, SameDayDependsOnTheTimeZone) {
    // The two instants are one hour apart. They straddle midnight in UTC, but at +8 they are 07:30
    // and 08:30 on 5 March.
    const TimeUtil::Date lateUtc = at(1614900600);   // 2021-03-04 23:30 UTC
    const TimeUtil::Date earlyUtc = at(1614904200);  // 2021-03-05 00:30 UTC
    {
        TimeZone zone("UTC0");
        EXPECT_FALSE(TimeUtil::isDate(lateUtc, earlyUtc));
    }
    {
        TimeZone zone("<+08>-8");
        EXPECT_TRUE(TimeUtil::isDate(lateUtc, earlyUtc));
    }
    EXPECT_FALSE(TimeUtil::isDate(std::nullopt, earlyUtc));
    EXPECT_FALSE(TimeUtil::isDate(lateUtc, std::nullopt));
}

// Reading is strict: 30 February and hour 24 are refused, where mktime would roll them over into
// the next valid date. Text after the seconds and a missing seconds field are refused too.
TEST(TimeUtil, UnreadableTextsGiveNothing) {
    TimeZone zone("<+08>-8");
    for (const char* text : {"2021-13-01 00:00:00", "2021-02-30 10:00:00", "2021-03-04 05:06", "2021-03-04 05:06:07x",
                             "abc", "2021-03-04T05:06:07", "2021-03-04 24:00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TimeUtil::utc2localTime(text), std::nullopt);
        EXPECT_EQ(TimeUtil::strToMsgDate(text, "yyyy-MM-dd HH:mm:ss"), std::nullopt);
    }
    // Blank stands for now: a well-formed local time.
    for (const char* blank : {"", "   "}) {
        auto now = TimeUtil::utc2localTime(blank);
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(TimeUtil::strToMsgDate(*now, "yyyy-MM-dd HH:mm:ss").has_value()) << *now;
    }
}

// Minutes are not carried into hours: 7325 seconds are 122 * 60 + 5, hence "122:05".
TEST(TimeUtil, Durations) {
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3599, "59:59"}, {3600, "60:00"}, {7325, "122:05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeUtil::durationOfTimeInterval(c.seconds), c.text);
    }
}

TEST(FileUtil, SizesAndTheirUnits) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("five"), "12345"));
    EXPECT_EQ(FileUtil::fileSize(dir.file("five")), 5u);
    // A missing file and an empty path read as size 0, so the result alone cannot tell them from
    // an empty file.
    EXPECT_EQ(FileUtil::fileSize(dir.file("missing")), 0u);
    EXPECT_EQ(FileUtil::fileSize(""), 0u);

    // The next unit starts only above 1024, so 1024 stays in Byte while 1025 becomes 1.00 KB. TB
    // is the last unit and simply grows: 2^60 / 2^40 = 1048576.
    struct Case {
        int64_t size;
        const char* text;
    } cases[] = {
        {0, "0.00 Byte"},
        {1, "1.00 Byte"},
        {1024, "1024.00 Byte"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},
        {int64_t(1) << 40, "1024.00 GB"},
        {int64_t(1) << 50, "1024.00 TB"},
        {int64_t(1) << 60, "1048576.00 TB"},
        {-1, "16777216.00 TB"},  // 2^64 - 1 taken as unsigned
        {std::numeric_limits<int64_t>::max(), "8388608.00 TB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FileUtil::fileSizeConvert(c.size), c.text);
    }
}

// Only the last extension of the last path part counts, in either case: "archive.png.zip" and
// "/x.png/file" are both refused.
TEST(FileUtil, PreviewablePictures) {
    struct Case {
        const char* path;
        bool preview;
    } cases[] = {{"a.png", true},     {"/x/y/Photo.JPEG", true}, {"b.tiff", true}, {"c.did", true},  {"d.txt", false},
                 {"archive.png.zip", false}, {"/x.png/file", false}, {"noext", false}, {"", false}, {"dir/e.Jfif", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUtil::isFileCanBePreView(c.path), c.preview);
    }
    EXPECT_EQ(FileUtil::fileIcon("a.png"), "");
    EXPECT_FALSE(FileUtil::saveFileIcon("a.png", "b.png"));
    EXPECT_TRUE(FileUtil::saveImage("x", "y"));
}

// A list of interfaces as getifaddrs gives it.
class Interfaces {
public:
    // The name is kept as a pointer, not copied, so it must outlive this object; string literals
    // do. A family other than the two handled leaves ifa_addr null, which getifaddrs may also
    // report.
    void add(const char* name, int family, const char* address) {
        auto& n = nodes_.emplace_back();
        n.entry.ifa_name = const_cast<char*>(name);
        if (family == AF_INET) {
            n.v4.sin_family = AF_INET;
            inet_pton(AF_INET, address, &n.v4.sin_addr);
            n.entry.ifa_addr = reinterpret_cast<sockaddr*>(&n.v4);
        } else if (family == AF_INET6) {
            n.v6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &n.v6.sin6_addr);
            n.entry.ifa_addr = reinterpret_cast<sockaddr*>(&n.v6);
        }
    }
    // The links are set here because a node's successor does not exist yet when it is added. Call
    // this after the last add. The nodes stay owned by this object, so the result must not be
    // passed to freeifaddrs.
    const ifaddrs* list() {
        for (std::size_t i = 0; i < nodes_.size(); ++i) nodes_[i].entry.ifa_next = i + 1 < nodes_.size() ? &nodes_[i + 1].entry : nullptr;
        return nodes_.empty() ? nullptr : &nodes_.front().entry;
    }

private:
    struct Node {
        ifaddrs entry{};
        sockaddr_in v4{};
        sockaddr_in6 v6{};
    };
    // ifa_addr points into its own node, so nodes must not move. A deque leaves existing elements
    // in place on emplace_back, while a growing vector would leave those pointers dangling.
    std::deque<Node> nodes_;
};

TEST(IPTool, TheFirstUsableIPv4AddressInTheSystemsOrder) {
    Interfaces loopbackOnly;
    loopbackOnly.add("lo", AF_INET, "127.0.0.1");
    loopbackOnly.add("lo", AF_INET6, "::1");
    EXPECT_EQ(IPTool::localIPFromList(loopbackOnly.list()), "127.0.0.1");

    // The entries before eth1 are each passed over for a different reason: no address, loopback,
    // IPv6, and the unspecified 0.0.0.0. The usable eth2 behind it shows that the first match
    // wins.
    Interfaces mixed;
    mixed.add("none", 0, nullptr);
    mixed.add("lo", AF_INET, "127.0.0.1");
    mixed.add("eth0", AF_INET6, "fd00::5");
    mixed.add("tun0", AF_INET, "0.0.0.0");
    mixed.add("eth1", AF_INET, "10.20.30.40");
    mixed.add("eth2", AF_INET, "192.0.2.7");
    EXPECT_EQ(IPTool::localIPFromList(mixed.list()), "10.20.30.40");

    // A null list is what an empty Interfaces gives, and it falls back to loopback.
    EXPECT_EQ(IPTool::localIPFromList(nullptr), "127.0.0.1");
    // This asks the real machine, so only the form of the answer can be checked.
    const std::string mine = IPTool::localIPForMac();
    EXPECT_TRUE(StringService::isValidatIP(mine)) << mine;
    EXPECT_NE(mine, "0.0.0.0");
}

}  // namespace
