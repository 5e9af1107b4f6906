// Threads, loggers and the console under a configuration file that does not decode. Each case runs in a
// fresh process (the configuration and the loggers are process-wide), with an alarm that turns a hang
// into a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "brinx/cfg/cfg_file.h"
#include "brinx/log/logger.h"
#include "brinx/mt/mt_simplethread.h"
#include "brinx/pml/pml.h"
#include "testkit/tempdir.h"

namespace brinx {
namespace {

using velkaro::testkit::TempDir;
using velkaro::testkit::writeFile;

class BadConfig : public ::testing::Test {
protected:
    BadConfig() {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        cfg_ = dir_.file("p2p_config.pml");
        writeFile(cfg_, "cfg(log(x:int))");
    }
    // Runs body in a fresh process pointed at the bad file; it must end by itself within the alarm.
    template <class Body>
    void inChild(Body body) {
        EXPECT_EXIT(
            {
                ::alarm(30);
                ::setenv("DAVO_CLI_CFG_FILE", cfg_.c_str(), 1);
                body();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }

    TempDir dir_;
    std::string cfg_;
};

class Idle : public SimpleThread {
public:
    Idle() : SimpleThread(nullptr, "idle") {}

protected:
    bool onWait() override {
        wait(Time::milliSeconds(10));
        return true;
    }
};

TEST_F(BadConfig, ThreadStartsAndStops) {
    inChild([] {
        Handle<Idle> t(new Idle);
        t->startAndWait(0);
        if (!t->living()) std::_Exit(2);
        t->stop();
        if (t->living()) std::_Exit(3);
    });
}

TEST_F(BadConfig, UnstartedThreadIsDestroyedQuietly) {
    inChild([] {
        Handle<Idle> t(new Idle);
        t->stop();
        t = nullptr;
    });
}

TEST_F(BadConfig, LoggerStartsItsFlushThread) {
    inChild([] {
        logger& log = logger_factory::instance("BRINX");
        log.start();
        log.stop();
    });
}

TEST_F(BadConfig, FirstCallerLearnsWhyThenDefaultsStand) {
    inChild([] {
        try {
            logger_factory::instance("first");
            std::_Exit(2);
        } catch (const pml::DecodeException&) {
        }
        logger& log = logger_factory::instance("first");
        if (log.id() != "first") std::_Exit(3);
    });
}

// One thread makes the configuration while another asks for a new logger; both start together, many times.
TEST_F(BadConfig, ConfigurationAndNewLoggerTogetherDoNotDeadlock) {
    inChild([] {
        for (int round = 0; round < 200; ++round) {
            ConfigFile::destroy();
            std::atomic<int> ready{0};
            std::thread reader([&] {
                ++ready;
                while (ready < 2) {
                }
                try {
                    ConfigFile::instance();
                } catch (const pml::DecodeException&) {
                }
            });
            std::thread asker([&] {
                ++ready;
                while (ready < 2) {
                }
                try {
                    logger_factory::instance("round" + std::to_string(round));
                } catch (const pml::DecodeException&) {
                }
            });
            reader.join();
            asker.join();
        }
    });
}

}  // namespace
}  // namespace brinx
