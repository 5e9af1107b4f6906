// The ZIP writer, judged by Python's zipfile (headers, extra fields, attributes, CRCs) and unzip -t.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "testkit/tempdir.h"
#include "zip.h"

namespace {

using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

// Archives are written to a temporary folder through the Zip calls and then judged by outside
// programs, so python3 and unzip must be installed. run collects a command's output as a string,
// and inspect uses it to get one line of text per entry, which the tests search. An archive is
// inspected only after ZipClose. run returns an empty string when the command can't be started and
// doesn't look at its exit status.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// One line per entry from Python's zipfile: name method flags crc csize usize extattr version-made local-extra
// central-extra, then "test <result>" and the local headers checked against the central ones.
const char* kInspect = R"PY(
import sys, zipfile, struct
z = zipfile.ZipFile(sys.argv[1])
raw = open(sys.argv[1], 'rb').read()
for i in z.infolist():
    o = i.header_offset
    sig, ver, flags, method, t, d, crc, cs, us, nl, el = struct.unpack('<IHHHHHIIIHH', raw[o:o+30])
    local_extra = raw[o+30+nl:o+30+nl+el]
    same = (flags, method, t, d, crc, cs, us) == (i.flag_bits, i.compress_type, (i.date_time[3]<<11)|(i.date_time[4]<<5)|(i.date_time[5]//2), ((i.date_time[0]-1980)<<9)|(i.date_time[1]<<5)|i.date_time[2], i.CRC, i.compress_size, i.file_size)
    print(i.filename, i.compress_type, hex(i.flag_bits), hex(i.CRC), i.compress_size, i.file_size, hex(i.external_attr), hex((i.create_system<<8)|i.create_version), local_extra.hex(), i.extra.hex(), 'same' if same else 'differs')
print('test', z.testzip())
)PY";

class ZipWriterTest : public ::testing::Test {
protected:
    // Error output is merged into the result, so a Python traceback appears in the report that the
    // test traces.
    std::string inspect(const std::string& archive) {
        writeFile(dir_.file("inspect.py"), kInspect);
        return run("python3 " + dir_.file("inspect.py") + " " + archive + " 2>&1");
    }
    TempDir dir_;
};

TEST_F(ZipWriterTest, EntriesAsThePythonReaderSeesThem) {
    writeFile(dir_.file("empty.txt"), "");
    std::string text;
    // Each line has at least 19 bytes, so the text exceeds 380000 bytes and runs far past the 32
    // KiB window, while its 97 variants keep it compressible.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of the log\r\n";
    writeFile(dir_.file("log.txt"), text);
    writeFile(dir_.file("stored.bin"), "already packed");
    // The mode must change before the file is added, because the read-only attribute expected of
    // core.ZIP comes from it.
    ASSERT_EQ(chmod(dir_.file("stored.bin").c_str(), 0444), 0);
    const std::string archive = dir_.file("report.zip");
    ZipHandle* zip = ZipCreate(archive.c_str());
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(ZipAddFolder(zip, "logs"), ZR_OK);
    EXPECT_EQ(ZipAddFolder(zip, "dump\\"), ZR_OK);
    EXPECT_EQ(ZipAddFile(zip, "empty.txt", dir_.file("empty.txt").c_str()), ZR_OK);
    EXPECT_EQ(ZipAddFile(zip, "logs\\log.txt", dir_.file("log.txt").c_str()), ZR_OK);
    EXPECT_EQ(ZipAddFile(zip, "core.ZIP", dir_.file("stored.bin").c_str()), ZR_OK);
    EXPECT_EQ(ZipAddFile(zip, "data.zip.txt", dir_.file("log.txt").c_str()), ZR_OK);
    // Refused adds leave the writer usable and are absent from the directory.
    const struct {
        std::string name;
        ZipResult result;
    } refused[] = {{"", ZR_BAD_ARGUMENT},        {std::string(260, 'n'), ZR_BAD_ARGUMENT}, {"../up.txt", ZR_BAD_ARGUMENT},
                   {"a/../../b", ZR_BAD_ARGUMENT}, {"/etc/x", ZR_BAD_ARGUMENT},            {"C:x", ZR_BAD_ARGUMENT},
                   {"missing.txt", ZR_CANNOT_OPEN}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        // Only missing.txt points at an absent source. The others name a file that exists, so the
        // refusal can come only from the entry name.
        EXPECT_EQ(ZipAddFile(zip, r.name.c_str(), dir_.file(r.name == "missing.txt" ? "nope" : "log.txt").c_str()),
                  r.result);
    }
    // 259 bytes is the longest name accepted; the 260 in the table above is one too many.
    EXPECT_EQ(ZipAddFile(zip, std::string(259, 'm').c_str(), dir_.file("empty.txt").c_str()), ZR_OK);
    EXPECT_EQ(ZipAddFolder(zip, std::string(259, 'f').c_str()), ZR_BAD_ARGUMENT) << "the slash makes 260";
    EXPECT_EQ(ZipAddFile(zip, "a.tgz", dir_.file("log.txt").c_str()), ZR_OK);
    EXPECT_EQ(ZipClose(zip), ZR_OK);

    const std::string report = inspect(archive);
    SCOPED_TRACE(report);
    // Finds the first place where the name is followed by a space and returns the rest of that
    // line, or an empty string when there is none. The space keeps "logs/" from matching
    // "logs/log.txt". The search is by substring, so a bare "log.txt" would find "logs/log.txt".
    auto line = [&](const std::string& name) {
        const size_t at = report.find(name + " ");
        return at == std::string::npos ? std::string() : report.substr(at, report.find('\n', at) - at);
    };
    // The high half of the attributes, 0x41C0, is the Unix mode 040700, a folder open to its
    // owner, and the low 0x10 is the DOS folder bit.
    EXPECT_EQ(line("logs/").substr(0, 37), "logs/ 0 0x0 0x0 0 0 0x41c00010 0xb17 ");
    EXPECT_NE(line("dump/"), "") << "a trailing backslash becomes the slash";
    // An empty file still goes through the compressor, which gives the two-byte empty block and
    // the level 8 flag 0x2. Mode 0x8180 is a regular file with 0600, and 0x20 is the archive bit.
    // The local extra field starts with ID 0x5455 in little-endian order and size 13: a flag byte
    // and three four-byte times.
    EXPECT_EQ(line("empty.txt").substr(0, 47), "empty.txt 8 0x2 0x0 2 0 0x81800020 0xb17 55540d");
    EXPECT_NE(line("logs/log.txt").find(" 8 0x2 "), std::string::npos);
    // A stored entry never reaches the compressor, so its flags stay 0 and both sizes are the 14
    // bytes of "already packed".
    EXPECT_NE(line("core.ZIP").find(" 0 0x0 "), std::string::npos);
    // Read-only (no owner write, bit 0x01); every regular file carries the archive bit here.
    EXPECT_NE(line("core.ZIP").find(" 14 14 0x81000021 "), std::string::npos) << "read-only, stored";
    EXPECT_NE(line("data.zip.txt").find(" 8 0x2 "), std::string::npos);
    EXPECT_NE(line("a.tgz").find(" 0 0x0 "), std::string::npos);
    EXPECT_NE(line(std::string(259, 'm')), "");
    // The script prints this word when a local header disagrees with the central one.
    EXPECT_EQ(report.find("differs"), std::string::npos);
    EXPECT_EQ(report.find("up.txt"), std::string::npos);
    // testzip returns None when every entry's data matches its CRC.
    EXPECT_NE(report.find("test None"), std::string::npos);
    // The central extra field: ID 0x5455, size 5, flags 7, the last-write time.
    EXPECT_NE(line("empty.txt").find(" 5554050007"), std::string::npos);
    EXPECT_EQ(std::system(("unzip -tqq " + archive + " >/dev/null 2>&1").c_str()), 0);
    // The entry's data round-trips.
    EXPECT_EQ(run("unzip -p " + archive + " logs/log.txt"), text);
}

// The expected stamps lie eight hours after the UTC input: 17:30:10 on 28 February 2023 becomes
// 01:30:10 on 1 March. The other cases carry into a leap day and into a new year. The date packs
// years since 1980, month and day; the time packs hour, minute and seconds halved, so 10 seconds
// are stored as 5.
TEST_F(ZipWriterTest, DosTimes) {
    const struct {
        int year, month, day, hour, minute, second;
        uint32_t date, time;
    } cases[] = {
        {2023, 2, 28, 17, 30, 10, (43u << 9) | (3u << 5) | 1u, (1u << 11) | (30u << 5) | 5u},
        {2024, 2, 28, 17, 30, 10, (44u << 9) | (2u << 5) | 29u, (1u << 11) | (30u << 5) | 5u},
        {2023, 12, 31, 20, 0, 0, (44u << 9) | (1u << 5) | 1u, (4u << 11)},
    };
    for (const auto& c : cases) {
        struct tm t {};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        // timegm reads the fields as UTC, so the input time doesn't depend on the machine's time
        // zone.
        const uint32_t v = ZipDosDateTimeFromFileTime(timegm(&t), 1);
        SCOPED_TRACE(c.year * 100 + c.month);
        EXPECT_EQ(v >> 16, c.date);
        EXPECT_EQ(v & 0xFFFF, c.time);
    }
}

TEST_F(ZipWriterTest, SuffixesAndCrc) {
    for (const char* stored : {"core.ZIP", "a.tgz", "dump.gz", "archive.Z", "x.ARJ", "dir.gz/inner"}) {
        SCOPED_TRACE(stored);
        // The suffix runs from the last dot anywhere in the name.
        EXPECT_EQ(HasStoredSuffix(stored), std::string(stored) != "dir.gz/inner");
    }
    // The whole suffix has to match, so ".zipx" doesn't count as ".zip", and "gz" without a dot
    // has no suffix.
    for (const char* deflated : {"data.zip.txt", "x.zipx", "noext", "gz"}) EXPECT_FALSE(HasStoredSuffix(deflated));
    // 0xCBF43926 is the standard CRC-32 check value for these nine digits.
    EXPECT_EQ(Crc32Update(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
    // Passing the first result into the second call gives the same value, so data can be summed
    // one buffer at a time.
    EXPECT_EQ(Crc32Update(Crc32Update(0, reinterpret_cast<const unsigned char*>("1234"), 4),
                          reinterpret_cast<const unsigned char*>("56789"), 5),
              0xCBF43926u);
}

TEST_F(ZipWriterTest, LockedSourcesAndFailingArchives) {
    writeFile(dir_.file("busy.log"), "being written");
    const int writer = open(dir_.file("busy.log").c_str(), O_RDWR);
    // Zeroed fields make the lock cover the whole file from its start, and an open file
    // description lock requires l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This lock belongs to the open file description and not to the process, so it conflicts with
    // another open in the same process. An ordinary process-owned lock wouldn't stand in this
    // test's own way.
    ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);
    ZipHandle* zip = ZipCreate(dir_.file("a.zip").c_str());
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(ZipAddFile(zip, "busy.log", dir_.file("busy.log").c_str()), ZR_CANNOT_OPEN);
    // Closing the only descriptor of that open file releases the lock.
    close(writer);
    EXPECT_EQ(ZipAddFile(zip, "busy.log", dir_.file("busy.log").c_str()), ZR_OK) << "once the writer is gone";
    EXPECT_EQ(ZipAddFile(zip, "folder", dir_.path().c_str()), ZR_CANNOT_OPEN) << "a folder is no file";
    EXPECT_EQ(ZipClose(zip), ZR_OK);

    EXPECT_EQ(ZipCreate(dir_.file("no/such/folder.zip").c_str()), nullptr);
    // /dev/full opens normally but fails writes for lack of space, so creation succeeds and the
    // failure shows in the adds and again at the close.
    ZipHandle* full = ZipCreate("/dev/full");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(ZipAddFile(full, "busy.log", dir_.file("busy.log").c_str()), ZR_WRITE_FAILED);
    EXPECT_EQ(ZipAddFolder(full, "f"), ZR_WRITE_FAILED);
    EXPECT_EQ(ZipClose(full), ZR_WRITE_FAILED);

    EXPECT_EQ(ZipAddFile(nullptr, "x", "y"), ZR_BAD_ARGUMENT);
    EXPECT_EQ(ZipAddFolder(nullptr, "x"), ZR_BAD_ARGUMENT);
    EXPECT_EQ(ZipClose(nullptr), ZR_BAD_ARGUMENT);
}

}  // namespace
