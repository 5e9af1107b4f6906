// The configuration file, the logger with its cache, file and size limit, and the logger factory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brinx/cfg/cfg_file.h"
#include "brinx/log/logger.h"
#include "brinx/pml/pml.h"
#include "brinx/util/util_dumper.h"
#include "logrotate/log_rotate.h"
#include "testkit/tempdir.h"

using namespace brinx;
using velkaro::testkit::readFile;
using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

namespace {

// The framework's limit, from the table of every log's limits.
constexpr unsigned long kMaxSize = logrotate::LimitsOf(logrotate::Log::kBaseFramework).maxBytes;

long long fileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Points the configuration file at a file of a temporary folder and reads it afresh.
class ConfigFixture : public ::testing::Test {
protected:
    ConfigFixture() : cfg_(dir_.file("p2p_config.pml")) {
        ::setenv("DAVO_CLI_CFG_FILE", cfg_.c_str(), 1);
        ConfigFile::destroy();
    }
    ~ConfigFixture() override {
        ::unsetenv("DAVO_CLI_CFG_FILE");
        ConfigFile::destroy();
    }
    void config(const std::string& text) {
        ASSERT_TRUE(writeFile(cfg_, text));
        ConfigFile::destroy();
    }

    TempDir dir_;
    std::string cfg_;
};

using ConfigFileTest = ConfigFixture;
using LoggerTest = ConfigFixture;

TEST_F(ConfigFileTest, DefaultsWithoutAFile) {
    ConfigFile& cfg = ConfigFile::instance();
    EXPECT_EQ(cfg.filename().str(), cfg_);
    EXPECT_TRUE(cfg.enabled());
    EXPECT_EQ(ConfigFile::codepage(), 936u);
    EXPECT_FALSE(cfg.empty());  // the look-ups added the two empty keys
    EXPECT_EQ(&cfg.mps()[istr("log")], &pml::ntv::Unit::null());

    ::unsetenv("DAVO_CLI_CFG_FILE");
    ConfigFile::destroy();
    EXPECT_EQ(ConfigFile::instance().filename().str(), "p2p_config.pml");
}

TEST_F(ConfigFileTest, EnableCodepageAndReload) {
    config("cfg(enable(false) codepage(65001) log(infoOn(0)))");
    ConfigFile& cfg = ConfigFile::instance();
    EXPECT_FALSE(cfg.enabled());
    EXPECT_EQ(ConfigFile::codepage(), 65001u);
    EXPECT_FALSE(cfg.empty());
    EXPECT_TRUE(cfg.mps().unit().empty());
    EXPECT_EQ(&cfg.mps()[istr("log")], &pml::ntv::Unit::null());

    const std::string other = dir_.file("other.pml");
    ASSERT_TRUE(writeFile(other, "cfg(codepage(1252) log(infoOn(0)))"));
    cfg.load(istr(other));
    EXPECT_TRUE(cfg.enabled());
    EXPECT_EQ(cfg.filename().str(), other);
    EXPECT_EQ(ConfigFile::codepage(), 1252u);
    EXPECT_EQ(cfg.mps()[istr("log")][istr("infoOn")].getStringValue(), istr("0"));
    ASSERT_TRUE(writeFile(other, "cfg(codepage(437))"));
    cfg.load();
    EXPECT_EQ(ConfigFile::codepage(), 437u);

    std::ostringstream os;
    dumper d(os, false, "\n", "  ", 0, "", "{", "}", "", " = ", ", ");
    cfg.dump(d);
    EXPECT_NE(os.str().find("@brinx::ConfigFile"), std::string::npos);
    EXPECT_NE(os.str().find("codepage_ = 437"), std::string::npos) << os.str();
}

TEST_F(ConfigFileTest, UnreadableFileThrowsAndIsTriedAgain) {
    config("cfg(log(x:int))");
    EXPECT_THROW(ConfigFile::instance(), pml::DecodeException);
    config("cfg(codepage(850))");
    EXPECT_EQ(ConfigFile::codepage(), 850u);
}

TEST(SystemTest, ClosingFlagStaysSet) {
    EXPECT_FALSE(System::closing());
    System::close();
    EXPECT_TRUE(System::closing());
    System::close();
    EXPECT_TRUE(System::closing());
}

TEST_F(LoggerTest, NewLoggerDefaultsAndSwitches) {
    loggerImpl log;
    EXPECT_TRUE(log.infoOn());
    EXPECT_TRUE(log.debugOn());
    EXPECT_TRUE(log.appLogOn());
    EXPECT_FALSE(log.traceOn());
    EXPECT_FALSE(log.dataLogOn());
    EXPECT_FALSE(log.msgLogOn());
    EXPECT_TRUE(log.filename().empty());
    EXPECT_TRUE(log.id().empty());
    EXPECT_EQ(log.consoleOn(), g__debugDefined);

    ::unsetenv("BRINX_TRACE_ON");
    log.traceOn(true);
    EXPECT_FALSE(log.traceOn());
    ::setenv("BRINX_TRACE_ON", "ON", 1);
    log.traceOn(true);
    EXPECT_FALSE(log.traceOn());
    ::setenv("BRINX_TRACE_ON", "on", 1);
    log.traceOn(true);
    EXPECT_TRUE(log.traceOn());
    ::unsetenv("BRINX_TRACE_ON");

    pml::stream s(istr("log(dataLogOn(1) debugLogOn(1) traceLogOn(1) diagLogOn(1) cmdLogOn(1) commLogOn(1) "
                       "hbLogOn(1) msgLogOn(1))"),
                  false);
    log.codec(s);
    EXPECT_TRUE(log.dataLogOn() && log.debugLogOn() && log.traceLogOn() && log.diagLogOn() && log.cmdLogOn() &&
                log.commLogOn() && log.hbLogOn() && log.msgLogOn());
    log.debugOn(false);
    EXPECT_FALSE(log.traceOn() || log.dataLogOn() || log.debugLogOn() || log.traceLogOn() || log.diagLogOn() ||
                 log.cmdLogOn() || log.commLogOn() || log.hbLogOn() || log.msgLogOn());
    EXPECT_TRUE(log.infoOn());
    EXPECT_TRUE(log.appLogOn());
    log.traceOn(false);
    log.debugOn(true);
    EXPECT_FALSE(log.traceOn());
}

TEST_F(LoggerTest, NamedSwitches) {
    loggerImpl log;
    const String a("a"), b("b"), other("other");
    EXPECT_FALSE(log.logOn(a));
    EXPECT_FALSE(log.logOff(a));
    log.logOn(a, true);
    log.logOn(b, false);
    EXPECT_TRUE(log.logOn(a));
    EXPECT_FALSE(log.logOff(a));
    EXPECT_FALSE(log.logOn(b));
    EXPECT_TRUE(log.logOff(b));
    log.appLogOn(false);
    EXPECT_FALSE(log.logOn(a));
    EXPECT_TRUE(log.logOff(a));
    EXPECT_TRUE(log.logOff(other));

    // Message switches count only while both debugOn and msgLogOn are on.
    EXPECT_FALSE(log.msgOn(a));
    EXPECT_TRUE(log.msgOff(a));
    log.msgLogOn(true);
    EXPECT_FALSE(log.msgOn(other));
    EXPECT_FALSE(log.msgOff(other));
    log.msgOn(String("default"), true);
    EXPECT_TRUE(log.msgOn(other));
    EXPECT_FALSE(log.msgOff(other));
    log.msgOn(a, false);
    EXPECT_FALSE(log.msgOn(a));
    EXPECT_TRUE(log.msgOff(a));
}

TEST_F(LoggerTest, DebugFileNames) {
    loggerImpl log;
    struct Case {
        const char* name;
        const char* debug;
    } cases[] = {{"trace.log", "trace.debug.log"}, {"trace", "trace.debug"}, {"a/b.log", "a/b.debug.log"},
                 {".log", ".debug.log"},           {"x.LOG", "x.LOG.debug"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.filename(istr(c.name));
        EXPECT_EQ(log.filename().str(), c.name);
        EXPECT_EQ(log.debugFilename().str(), c.debug);
    }
    log.debugFilename(istr("own.txt"));
    EXPECT_EQ(log.debugFilename().str(), "own.txt");
}

TEST_F(LoggerTest, ReadsTheLogUnitAndAppendsLines) {
    const std::string logFile = dir_.file("app.log");
    config("cfg(log(infoOn(false) debugOn(1) traceOn(true) filename(" + logFile +
           ") maxNumofMsg(7) appLogs(net(1) gui(0)) msgLogs(default(1))))");
    loggerImpl log;
    log.init("APP");
    EXPECT_EQ(log.id(), "APP");
    EXPECT_FALSE(log.infoOn());
    EXPECT_TRUE(log.traceOn());
    EXPECT_EQ(log.filename().str(), logFile);
    EXPECT_TRUE(log.logOn(String("net")));
    EXPECT_TRUE(log.logOff(String("gui")));
    log.init("OTHER");  // only the first call does anything
    EXPECT_EQ(log.id(), "APP");

    log.writeAndPrint(istr("first line\n"));
    log.write(istr("second line\n"));
    log.flush();
    EXPECT_EQ(readFile(logFile), "first line\nsecond line\n");
    log.write("third\n", 6);
    log.flush();
    EXPECT_EQ(readFile(logFile), "first line\nsecond line\nthird\n");

    // An empty file name in the unit keeps the earlier one; a switch map without children empties.
    config("cfg(log(filename() appLogs()))");
    log.reload();
    EXPECT_EQ(log.filename().str(), logFile);
    EXPECT_FALSE(log.logOn(String("net")));
    EXPECT_FALSE(log.logOff(String("net")));

    // "enable" false hides the unit: the settings stay.
    config("cfg(enable(false) log(filename(elsewhere.log)))");
    log.reload();
    EXPECT_EQ(log.filename().str(), logFile);

    const std::string other = dir_.file("second.pml");
    ASSERT_TRUE(writeFile(other, "cfg(log(infoOn(1)))"));
    log.reload(istr(other));
    EXPECT_TRUE(log.infoOn());
}

TEST_F(LoggerTest, SettingsWrittenInTableOrder) {
    loggerImpl log;
    log.filename(istr("x.log"));
    log.logOn(String("net"), true);
    log.msgOn(String("default"), false);
    pml::stream out;
    out.name(istr("log"));
    log.codec(out);
    EXPECT_EQ(out.toPml(false).str(),
              "log(infoOn(1)debugOn(1)traceOn(0)dataLogOn(0)debugLogOn(0)traceLogOn(0)diagLogOn(0)cmdLogOn(0)"
              "commLogOn(0)hbLogOn(0)appLogOn(1)appLogs(net(1))msgLogOn(0)msgLogs(default(0))useLogfile(1)"
              "filename(x.log)useDebugLogfile(1)filenameDebug(x.debug.log)maxNumofMsg(100)maxCacheSize(32768)"
              "consoleOn(0)mlcOn(0))");
    loggerImpl copy;
    pml::stream in(out.unit());
    copy.codec(in);
    EXPECT_EQ(copy.filename().str(), "x.log");
    EXPECT_TRUE(copy.logOn(String("net")));
}

TEST_F(LoggerTest, LinesWithoutAFileAreDropped) {
    loggerImpl log;
    for (int i = 0; i < 1000; ++i) log.write(istr("lost line\n"));
    log.flush();
    std::ostringstream os;
    log.dump(os);
    EXPECT_NE(os.str().find("currSize_ = 0"), std::string::npos) << os.str();
    EXPECT_EQ(os.str().find("lost line"), std::string::npos);
    const std::string logFile = dir_.file("late.log");
    log.filename(istr(logFile));
    log.write(istr("kept\n"));
    log.flush();
    EXPECT_EQ(readFile(logFile), "kept\n");
}

TEST_F(LoggerTest, MovesTheFileAsideBeforeItPassesTheLimit) {
    const std::string logFile = dir_.file("big.log");
    const std::string backup = logFile + ".bak";
    ASSERT_TRUE(writeFile(backup, "an older backup"));
    ASSERT_TRUE(writeFile(logFile, std::string(3145700, 'x')));
    loggerImpl log;
    log.filename(istr(logFile));
    const std::string small(27, 's');
    log.write(istr(small + "\n"));  // 28 bytes: ends exactly at the limit
    log.flush();
    EXPECT_EQ(fileSize(logFile), 3145728);
    const std::string line(99, 'l');
    log.write(istr(line + "\n"));  // 100 bytes would pass it
    log.flush();
    EXPECT_EQ(fileSize(backup), 3145728);
    EXPECT_EQ(readFile(logFile), line + "\n");

    // A line of the limit or more moves any non-empty file aside.
    log.write(istr(std::string(kMaxSize, 'h')));
    log.flush();
    EXPECT_EQ(fileSize(backup), 100);
    EXPECT_EQ(fileSize(logFile), static_cast<long long>(kMaxSize));

    // The stand-alone check.
    loggerImpl::renameLargeFile(String(logFile), 10, 1);
    EXPECT_EQ(fileSize(backup), static_cast<long long>(kMaxSize));
    EXPECT_EQ(fileSize(logFile), 0);
}

TEST_F(LoggerTest, ConcurrentFlushesLoseNoLineAcrossARename) {
    const std::string logFile = dir_.file("busy.log");
    loggerImpl log;
    log.filename(istr(logFile));
    const int threads = 4, perThread = 2000;
    const std::string payload(480, 'p');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                log.write(istr("<" + std::to_string(t) + ":" + std::to_string(i) + payload + ">\n"));
                log.flush();
            }
        });
    }
    for (auto& w : workers) w.join();
    log.flush();
    const std::string all = readFile(logFile + ".bak") + readFile(logFile);
    EXPECT_GT(fileSize(logFile + ".bak"), 3000000);
    std::istringstream in(all);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_TRUE(line.size() > 2 && line.front() == '<' && line.back() == '>') << "broken line " << count;
    }
    EXPECT_EQ(count, threads * perThread);
}

TEST_F(LoggerTest, FlushThreadWritesInTheBackground) {
    const std::string logFile = dir_.file("thread.log");
    loggerImpl log;
    log.filename(istr(logFile));
    log.start();
    log.start();  // a second start keeps the one thread
    log.setMaxNumofMsg(3);
    for (int i = 0; i < 3; ++i) log.write(istr("queued\n"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readFile(logFile).size() < 21 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readFile(logFile), "queued\nqueued\nqueued\n");
    log.write(istr("last\n"));
    log.close();  // stops the thread and writes the rest here
    EXPECT_EQ(readFile(logFile), "queued\nqueued\nqueued\nlast\n");
}

TEST_F(LoggerTest, CopiesCarryTheSettings) {
    loggerImpl log;
    log.init("ORIGINAL");
    log.filename(istr("f.log"));
    log.infoOn(false);
    log.logOn(String("x"), true);
    loggerImpl copy(log);
    EXPECT_EQ(copy.id(), "ORIGINAL");
    EXPECT_EQ(copy.filename().str(), "f.log");
    EXPECT_FALSE(copy.infoOn());
    loggerImpl assigned;
    log.get(assigned);
    EXPECT_TRUE(assigned.logOn(String("x")));
    std::ostringstream os;
    assigned.dump(os);
    EXPECT_NE(os.str().find("@brinx::loggerImpl"), std::string::npos);
    EXPECT_NE(os.str().find("id_ = "), std::string::npos);
    EXPECT_NE(os.str().find("brinx::map"), std::string::npos);
}

TEST_F(LoggerTest, FactoryHandsOutOneLoggerPerId) {
    const std::string logFile = dir_.file("factory.log");
    config("cfg(log(infoOn(0) filename(" + logFile + ")))");
    logger& a = logger_factory::instance("FACTORY_A");
    EXPECT_EQ(&a, &logger_factory::instance("FACTORY_A"));
    logger& b = logger_factory::instance("FACTORY_B");
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.id(), "FACTORY_A");
    EXPECT_EQ(b.id(), "FACTORY_B");
    EXPECT_FALSE(a.infoOn());
    EXPECT_FALSE(b.infoOn());
    EXPECT_EQ(a.filename().str(), logFile);
    EXPECT_EQ(b.filename().str(), logFile);
}

TEST_F(LoggerTest, BadConfigurationThrowsOnceThenGivesTheDefaultLogger) {
    config("cfg(log(infoOn(0)) broken:type)");
    EXPECT_THROW(logger_factory::instance("FACTORY_BAD"), pml::DecodeException);
    logger& log = logger_factory::instance("FACTORY_BAD");
    EXPECT_EQ(log.id(), "FACTORY_BAD");
    EXPECT_TRUE(log.infoOn());
    EXPECT_TRUE(log.filename().empty());
}

}  // namespace
