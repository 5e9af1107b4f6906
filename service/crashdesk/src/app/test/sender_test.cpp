// The sender's worker thread against the loopback fake server: server choice, the queue, the send cut-off, what
// happens to a report's files, the rescans, the folder trim and the last-process test.
#include "Sender.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sender_fixture.h"
#include "testkit/fake_report_server.h"
#include "testkit/tempdir.h"

namespace {

using velkaro::testkit::FakeReply;
using velkaro::testkit::FakeReportServer;
using velkaro::testkit::FakeRequest;
using velkaro::testkit::FakeUpload;
using velkaro::testkit::writeFile;

// The paths the tests count and override on the fake server: run.action answers the server choice,
// apply.action the serial request, upload.action the upload itself.
const std::string kRun = "/crashdesk/upload/run.action";
const std::string kApply = "/crashdesk/upload/apply.action";
const std::string kUpload = "/crashdesk/upload/upload.action";

// Polls done every 10 ms and returns false once timeoutMs has passed, so a worker that does not
// finish fails the test instead of hanging it. The condition is tried before the clock is read, so
// it runs at least once. After the first true it is not called again, which lets a caller pass a
// condition with a side effect, such as AddFile.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sets a file's modification time to a local time.
void setLocalTime(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // The fields of tm count years from 1900 and months from 0: 2014-12-31 becomes tm_year 114 and
    // tm_mon 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // With -1, mktime works out for the given date whether daylight saving applies; a fixed value
    // could shift the time by an hour in some zones.
    tm.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Takes seconds since the epoch, so no time zone comes in; enough where a test needs just an order
// among files.
void setSeconds(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A run.action answer held back until released, so that the worker stays in its server choice.
class Gate {
public:
    // Blocks whichever thread runs the handler until open() is called. Once the gate is open,
    // later calls return at once, so more than one run.action request can pass it.
    FakeReply wait() {
        future_.wait();
        FakeReply r;
        r.body = FakeReportServer::answer({{"Response", "CRASHDESK_SERVER_TEST_OK"}});
        return r;
    }
    // May be called once per gate: a second set_value on the same promise throws.
    void open() { promise_.set_value(); }

private:
    std::promise<void> promise_;
    // Declared after promise_ because its initializer uses it, and members are built in order of
    // declaration. Being shared, it can be waited on repeatedly.
    std::shared_future<void> future_ = promise_.get_future().share();
};

// Two forms of having no server are tried: a list without entries and a list of empty entries. In
// both, the worker ends by itself, without a call of Stop.
TEST_F(SenderFixture, NoServerEndsTheWorkerAtOnce) {
    for (const std::vector<std::wstring>& servers : {std::vector<std::wstring>{}, {L"", L""}}) {
        CSender sender;
        sender.SetConfigPath(writeConfig(servers));
        EXPECT_TRUE(sender.CanQuit());
        EXPECT_FALSE(sender.AddFile(sampleRecord("{X}")));  // not started
        ASSERT_TRUE(sender.Start());
        ASSERT_TRUE(waitUntil([&] { return sender.CanQuit(); }));
        EXPECT_TRUE(sender.IsSendOK());
        // Once the worker has ended, the queue refuses reports just as it did before Start.
        EXPECT_FALSE(sender.AddFile(sampleRecord("{X}")));
    }
}

// The list holds an empty entry, a server that answers 404, one that passes and one more. The
// choice must go through them in this order and end at the first that passes, so the last is not
// asked.
TEST_F(SenderFixture, EmptyEntrySkippedAndFirstPassingServerChosen) {
    FakeReportServer failing, chosen, unused;
    failing.override(kRun, [](const FakeRequest&) { return FakeReportServer::reply(404); });
    CSender sender;
    sender.SetConfigPath(writeConfig({L"", wide(failing.address()), wide(chosen.address()), wide(unused.address())}));
    ASSERT_TRUE(sender.Start());
    ASSERT_TRUE(waitUntil([&] { return chosen.count(kRun) == 1; }));
    sender.Stop();
    // The repeated Stop must change nothing: the worker still ends and IsSendOK still holds.
    sender.Stop();
    ASSERT_TRUE(waitUntil([&] { return sender.CanQuit(); }));
    EXPECT_TRUE(sender.IsSendOK());
    EXPECT_EQ(failing.count(kRun), 1);
    EXPECT_EQ(unused.count(kRun), 0);
    // GetUrl yields the scheme, the address and the folder with its closing slash, but no action
    // name.
    EXPECT_EQ(sender.GetUrl(), L"http://" + wide(chosen.address()) + L"/crashdesk/upload/");
}

// Stop arrives while the third of five servers has yet to answer. Whether that server then passes
// or fails, the fourth and fifth must not be asked; the answer decides only whether a URL is set.
TEST_F(SenderFixture, StopWhileTheThirdServerIsTested) {
    for (const bool thirdPasses : {false, true}) {
        SCOPED_TRACE(thirdPasses);
        std::vector<std::unique_ptr<FakeReportServer>> servers;
        std::vector<std::wstring> entries;
        for (int i = 0; i < 5; ++i) {
            servers.push_back(std::make_unique<FakeReportServer>());
            entries.push_back(wide(servers.back()->address()));
        }
        // Declared after the servers, so it is destroyed before them.
        CSender sender;
        for (int i = 0; i < 2; ++i)
            servers[i]->override(kRun, [](const FakeRequest&) { return FakeReportServer::reply(500); });
        servers[2]->override(kRun, [&](const FakeRequest&) {
            // The worker is waiting for this very answer, so Stop has to return without waiting
            // for the worker; otherwise neither could go on.
            sender.Stop();
            return thirdPasses ? FakeReportServer::reply(
                                     200, FakeReportServer::answer({{"Response", "CRASHDESK_SERVER_TEST_OK"}}))
                               : FakeReportServer::reply(500);
        });
        sender.SetConfigPath(writeConfig(entries));
        ASSERT_TRUE(sender.Start());
        ASSERT_TRUE(waitUntil([&] { return sender.CanQuit(); }));
        EXPECT_TRUE(sender.IsSendOK());
        EXPECT_EQ(servers[2]->count(kRun), 1);
        EXPECT_EQ(servers[3]->count(kRun), 0);
        EXPECT_EQ(servers[4]->count(kRun), 0);
        // A pass that arrives after the stop still counts: the URL is empty only if the third
        // server failed.
        EXPECT_EQ(sender.GetUrl().empty(), !thirdPasses);
    }
}

TEST_F(SenderFixture, QueueRefusesAGuidQueuedTwice) {
    FakeReportServer server;
    Gate gate;
    // The gate holds the worker in its server choice, so the reports stay queued while the same
    // Guid is offered a second time. Without it the first attempt could be over by then and the
    // second AddFile would rightly succeed.
    server.override(kRun, [&](const FakeRequest&) { return gate.wait(); });
    CSender sender;
    sender.SetConfigPath(writeConfig({wide(server.address())}));
    const ReportRecord a = sampleRecord("{AAAAAAAA-0000-0000-0000-000000000001}");
    const ReportRecord b = sampleRecord("{AAAAAAAA-0000-0000-0000-000000000002}");
    putReport(a, "archive a");
    putReport(b, "archive b");
    ASSERT_TRUE(sender.Start());
    EXPECT_TRUE(sender.AddFile(a));
    EXPECT_FALSE(sender.AddFile(a));
    EXPECT_TRUE(sender.AddFile(b));
    gate.open();
    // Two received uploads do not show that the worker has finished with them, which is why the
    // next step polls instead of calling AddFile once.
    ASSERT_TRUE(waitUntil([&] { return server.uploads().size() == 2; }));
    // Once its attempt has ended the Guid may be queued again.
    EXPECT_TRUE(waitUntil([&] { return sender.AddFile(a); }));
    sender.Stop();
    ASSERT_TRUE(waitUntil([&] { return sender.CanQuit(); }));
    // The uploads arrive in the order in which the reports were queued.
    EXPECT_EQ(server.uploads()[0].guid, a.Guid);
    EXPECT_EQ(server.uploads()[1].guid, b.Guid);
    // An accepted upload removes both files of a report; one file of each report is looked at
    // here.
    EXPECT_FALSE(exists(wide(sendDir() + a.Guid + ".xml")));
    EXPECT_FALSE(exists(wide(sendDir() + b.Guid + ".zip")));
    EXPECT_FALSE(sender.AddFile(a));
}

// Calls FileProc on the test's own thread, with no worker started. An archive strictly older than
// the cut-off is held back: 2014-12-31 23:59:59 is not sent against 2015-01-01, while 2015-01-01
// 00:00:00 is. A cut-off without a time means midnight, and an empty one holds nothing back, not
// even a file from 1999.
TEST_F(SenderFixture, SendCutOff) {
    const struct {
        const char* cutOff;
        int year, month, day, hour, minute, second;
        bool sent;
    } cases[] = {
        {"2015-01-01 00:00:00", 2014, 12, 31, 23, 59, 59, false},
        {"2015-01-01", 2014, 12, 31, 23, 59, 59, false},
        {"2015-01-01 00:00:00", 2015, 1, 1, 0, 0, 0, true},
        {"2015-01-01", 2015, 1, 1, 0, 0, 0, true},
        {"", 2014, 12, 31, 23, 59, 59, true},
        {"", 1999, 1, 2, 3, 4, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cutOff) + " " + std::to_string(c.year));
        FakeReportServer server;
        CSender sender;
        sender.SetConfigPath(writeConfig({}, "", c.cutOff));
        // No worker runs here to choose a server, so FindServer has to do it before FileProc can
        // send.
        ASSERT_TRUE(sender.FindServer({wide(server.address())}));
        const ReportRecord record = sampleRecord("{CUT}");
        const std::wstring base = putReport(record, "archive");
        // Set after putReport, since writing the file would give it the current time. Only the
        // archive is dated back while the XML file stays new, so the cases that are held back show
        // that the archive's time decides.
        setLocalTime(sendDir() + record.Guid + ".zip", c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(sender.FileProc(base, record), c.sent);
        EXPECT_EQ(server.count(kUpload), c.sent ? 1 : 0);
        // A report held back by the cut-off does not even ask for a serial.
        EXPECT_EQ(server.count(kApply), c.sent ? 1 : 0);
        // Held back means kept: both files stay in the folder.
        EXPECT_EQ(exists(base + L".xml"), !c.sent);
        EXPECT_EQ(exists(base + L".zip"), !c.sent);
    }
}

// Each case sets up the server's answers and checks three things separately: whether the files go,
// whether upload.action is reached, and what FileProc returns.
TEST_F(SenderFixture, WhatHappensToTheFiles) {
    enum Outcome { Deleted, Kept };
    const struct {
        const char* name;
        std::function<void(FakeReportServer&, const std::string& guid)> setUp;
        Outcome outcome;
        // Requests that reach upload.action, whether or not they are accepted: a refused upload
        // counts 1 and still keeps the files.
        int uploads;
    } cases[] = {
        {"accepted", [](FakeReportServer&, const std::string&) {}, Deleted, 1},
        {"server holds the Guid", [](FakeReportServer& s, const std::string& guid) { s.holdGuid(guid); }, Deleted, 0},
        {"serial refused",
         [](FakeReportServer& s, const std::string&) {
             s.override(kApply, [](const FakeRequest&) {
                 return FakeReportServer::reply(200,
                                                FakeReportServer::answer({{"Response", "CRASHDESK_SERIAL_KEY_FULL"}}));
             });
         },
         Kept, 0},
        {"serial request fails",
         [](FakeReportServer& s, const std::string&) {
             s.override(kApply, [](const FakeRequest&) { return FakeReportServer::reply(503); });
         },
         Kept, 0},
        {"upload refused",
         [](FakeReportServer& s, const std::string&) {
             s.override(kUpload, [](const FakeRequest&) {
                 // The refusal comes with HTTP status 200, so the body's ReturnCode has to be
                 // read; the status alone would look like success.
                 return FakeReportServer::reply(
                     200, FakeReportServer::answer({{"Response", "CRASHDESK_REPORT_RETURN"}, {"ReturnCode", "500"}}));
             });
         },
         Kept, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReportServer server;
        const ReportRecord record = sampleRecord("{FILES}");
        c.setUp(server, record.Guid);
        CSender sender;
        sender.SetConfigPath(writeConfig({}));
        ASSERT_TRUE(sender.FindServer({wide(server.address())}));
        const std::wstring base = putReport(record, "archive");
        // True is expected only for a report uploaded now. If the server already holds the Guid,
        // the files are deleted with 0 uploads and FileProc returns false; a refused upload has 1
        // upload but keeps its files, so false again.
        EXPECT_EQ(sender.FileProc(base, record), c.outcome == Deleted && c.uploads == 1);
        EXPECT_EQ(exists(base + L".xml"), c.outcome == Kept);
        EXPECT_EQ(exists(base + L".zip"), c.outcome == Kept);
        EXPECT_EQ(server.count(kUpload), c.uploads);
    }
}

TEST_F(SenderFixture, ReportsThatAreNotTried) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    ASSERT_TRUE(sender.FindServer({wide(server.address())}));
    // No archive: nothing is asked and the XML file stays.
    const ReportRecord record = sampleRecord("{NOZIP}");
    // putReport writes both files; the archive is then removed to leave the XML file alone.
    const std::wstring base = putReport(record, "archive");
    ::unlink((sendDir() + record.Guid + ".zip").c_str());
    EXPECT_FALSE(sender.FileProc(base, record));
    EXPECT_TRUE(exists(base + L".xml"));
    // The report's XML file is not a report document: the pre-upload check keeps both files.
    const ReportRecord foreign = sampleRecord("{FOREIGN}");
    const std::wstring foreignBase = putReport(foreign, "archive");
    // This answer would grant a serial to any request, so a request for the foreign report could
    // lead on to an upload. The counts of 0 below show that it ends earlier.
    server.override(kApply, [](const FakeRequest&) {
        return FakeReportServer::reply(200,
                                       FakeReportServer::answer({{"Response", "CRASHDESK_SERIAL_KEY"}, {"Data", "S"}}));
    });
    // Replaces the valid XML file that putReport wrote. The Guid element is present, but under a
    // different root element.
    ASSERT_TRUE(writeFile(sendDir() + foreign.Guid + ".xml", "<Other><Guid>{FOREIGN}</Guid></Other>"));
    EXPECT_FALSE(sender.FileProc(foreignBase, foreign));
    EXPECT_TRUE(exists(foreignBase + L".xml"));
    EXPECT_TRUE(exists(foreignBase + L".zip"));
    // Counted over the whole test, so this covers the report without an archive as well.
    EXPECT_EQ(server.count(kApply), 0);  // its Guid could not be read
    EXPECT_EQ(server.count(kUpload), 0);
}

// Reports a and b are queued while c lies only in the Send folder. The expected uploads are a and
// b from the queue, then c from the rescan that follows the stop.
TEST_F(SenderFixture, StopEmptiesTheQueueThenRescansTheSendFolderOnce) {
    FakeReportServer server;
    Gate gate;
    server.override(kRun, [&](const FakeRequest&) { return gate.wait(); });
    CSender sender;
    sender.SetConfigPath(writeConfig({wide(server.address())}));
    const ReportRecord a = sampleRecord("{STOP-A}"), b = sampleRecord("{STOP-B}"), c = sampleRecord("{STOP-C}");
    putReport(a, "a");
    putReport(b, "b");
    putReport(c, "c");
    // Neither rescanned (exact extension, folders) nor tried (no Guid).
    ASSERT_TRUE(
        writeFile(sendDir() + "A.XML", "<VEXALO_CrashdeskReport><Guid>{UPPER}</Guid></VEXALO_CrashdeskReport>"));
    // The upper-case report gets an archive too, so a missing archive cannot be the reason why it
    // is not sent.
    ASSERT_TRUE(writeFile(sendDir() + "{UPPER}.zip", "u"));
    ASSERT_EQ(::mkdir((sendDir() + "{DIR}.xml").c_str(), 0755), 0);
    // Cut off in the middle of the Guid, so no complete document can be parsed; the next file is
    // well formed but lacks the report's root element.
    ASSERT_TRUE(writeFile(sendDir() + "broken.xml", "<VEXALO_CrashdeskReport><Guid>{BRO"));
    ASSERT_TRUE(writeFile(sendDir() + "rootless.xml", "<Guid>{ROOTLESS}</Guid>"));
    ASSERT_TRUE(sender.Start());
    ASSERT_TRUE(sender.AddFile(a));
    ASSERT_TRUE(sender.AddFile(b));
    // A stop seen before the first server test would end the worker without one.
    ASSERT_TRUE(waitUntil([&] { return server.count(kRun) == 1; }));
    // The stop is set while the gate is still closed, so the worker finds it only after the server
    // choice, with two reports waiting. They must be sent all the same.
    sender.Stop();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return sender.CanQuit(); }));
    EXPECT_TRUE(sender.IsSendOK());
    const std::vector<FakeUpload> uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].guid, a.Guid);
    EXPECT_EQ(uploads[1].guid, b.Guid);
    EXPECT_EQ(uploads[2].guid, c.Guid);
    // Three requests for three uploads: a and b are not tried again by the rescan, and the
    // unusable files cause no request.
    EXPECT_EQ(server.count(kApply), 3);
    EXPECT_TRUE(exists(wide(sendDir() + "A.XML")));
    EXPECT_TRUE(exists(wide(sendDir() + "broken.xml")));
}

// The report is only put on disk, not passed to AddFile, so nothing but the rescan asked for by
// SetNeedTimeSend can find it before the stop.
TEST_F(SenderFixture, TimedSendRescans) {
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({wide(server.address())}));
    ASSERT_TRUE(sender.Start());
    ASSERT_TRUE(waitUntil([&] { return server.count(kRun) == 1; }));
    const ReportRecord d = sampleRecord("{TIMED-D}");
    putReport(d, "d");
    sender.SetNeedTimeSend();
    ASSERT_TRUE(waitUntil([&] { return server.uploads().size() == 1; }));
    EXPECT_EQ(server.uploads()[0].guid, d.Guid);
    // A timed send does not end the worker: both flags stay false until Stop has been called and
    // the worker has ended.
    EXPECT_FALSE(sender.CanQuit());
    EXPECT_FALSE(sender.IsSendOK());
    sender.Stop();
    ASSERT_TRUE(waitUntil([&] { return sender.CanQuit(); }));
    // Ending the worker must not send the report a second time.
    EXPECT_EQ(server.uploads().size(), 1u);
}

// A folder over its limit loses its oldest reports, each with its archive, until the limit is met:
// 25 reports with a limit of 20 lose the 5 oldest. A limit of 0 empties the folder of reports, and
// a folder exactly at its limit loses none.
TEST_F(SenderFixture, FolderTrim) {
    const struct {
        const char* name;
        int reports;
        int limit;
        bool send;
    } cases[] = {
        {"25 of 20 in Send", 25, 20, true},
        {"20 of 20 in Send", 20, 20, true},
        {"6 of 3 in Local", 6, 3, false},
        {"2 of 0 in Local", 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velkaro::testkit::TempDir fresh;
        const std::string folder = c.send ? sendDir() : localDir();
        CSender sender;
        sender.SetConfigPath(
            writeConfig({}, (c.send ? "sendcount=" : "localcount=") + std::to_string(c.limit) + "\r\n"));
        std::vector<std::string> guids;
        for (int i = 0; i < c.reports; ++i) {
            // Write times not in name order, so that the trim's order is the time's.
            const std::string guid = "{TRIM-" + std::to_string((i * 7) % c.reports + 100) + "}";
            // 7 has no common factor with 25, 20, 6 or 2, so each number comes up once. With 25
            // reports the five oldest get the numbers 100, 107, 114, 121 and 103.
            putReport(sampleRecord(guid), "z", folder);
            // Set after putReport, which would otherwise leave the current time on the file. The
            // reports lie 60 seconds apart, a larger i being newer.
            setSeconds(folder + guid + ".xml", 1700000000 + i * 60);
            guids.push_back(guid);
        }
        // Not reports: an upper-case extension, a folder, an archive without its XML file.
        ASSERT_TRUE(writeFile(folder + "OLD.XML", "x"));
        // Older than every report here, so this file would be the first to go if the trim took it
        // for one.
        setSeconds(folder + "OLD.XML", 1000);
        ::mkdir((folder + "{OLDDIR}.xml").c_str(), 0755);
        setSeconds(folder + "{OLDDIR}.xml", 1000);
        ASSERT_TRUE(writeFile(folder + "{LONE}.zip", "z"));
        sender.EnumFile(c.send);
        const int removed = std::max(0, c.reports - c.limit);
        for (int i = 0; i < c.reports; ++i) {
            SCOPED_TRACE(guids[i]);
            // The index follows the age, so the reports below removed are the oldest: for 6 of 3,
            // numbers 0 to 2 are gone and 3 to 5 stay.
            EXPECT_EQ(exists(wide(folder + guids[i] + ".xml")), i >= removed);
            EXPECT_EQ(exists(wide(folder + guids[i] + ".zip")), i >= removed);
        }
        EXPECT_TRUE(exists(wide(folder + "OLD.XML")));
        EXPECT_TRUE(exists(wide(folder + "{OLDDIR}.xml")));
        EXPECT_TRUE(exists(wide(folder + "{LONE}.zip")));
        ::rmdir((folder + "{OLDDIR}.xml").c_str());
        // Two cases share the Send folder; reports left over from the first would count in the
        // second.
        for (const std::string& g : guids) {
            ::unlink((folder + g + ".xml").c_str());
            ::unlink((folder + g + ".zip").c_str());
        }
    }
    // A missing folder is no error.
    CSender sender;
    sender.SetConfigPath(writeConfig({}));
    ::rmdir(localDir().c_str());
    sender.EnumFile(false);
}

// A process of this program file that pauses until killed: a child of this process, or an orphan (its parent
// has ended) that is no child of it. Returns its pid once it runs.
pid_t pausedCopy(bool orphan) {
    // The pipe brings back the pid, which the caller could not learn otherwise for an orphan, and
    // shows that the copy is running. The caller has to kill the copy, and to wait for it only if
    // it is its own child.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // The process in between ends at once, which leaves the second one without its parent.
        // _exit skips the exit handlers and the buffered output that were copied from the test
        // program.
        if (orphan && ::fork() != 0) _exit(0);
        // Read after the second fork, so it is the pid of the process that goes on to pause.
        const pid_t self = ::getpid();
        if (::write(ready[1], &self, sizeof self) != sizeof self) _exit(1);
        ::pause();
        _exit(0);
    }
    ::close(ready[1]);
    pid_t copy = -1;
    // If no copy wrote its pid, the read meets the end of the pipe, because the parent has closed
    // its own write end, and the result is -1.
    if (child < 0 || ::read(ready[0], &copy, sizeof copy) != sizeof copy) copy = -1;
    ::close(ready[0]);
    // Reaps the process in between, so that it has really ended and leaves no zombie.
    if (orphan && child > 0) ::waitpid(child, nullptr, 0);
    return copy;
}

// An own child makes this process no longer the last, with or without the filter. A copy that is
// no child of this process is passed over while the filter is on.
TEST(LastReporter, AnotherProcessOfTheSameFile) {
    const struct {
        const char* name;
        bool orphan;
        bool filtered;
        bool last;
    } cases[] = {
        {"own child, own children only", false, true, false},
        {"own child, every process", false, false, false},
        {"unrelated copy, own children only", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnChildrenOnly peers;
        EXPECT_TRUE(CSender::IsLastCrashdesk());
        const pid_t copy = pausedCopy(c.orphan);
        ASSERT_GT(copy, 0);
        // Without a filter, every process of this program file counts.
        if (!c.filtered) CSender::SetProcessFilter(nullptr);
        EXPECT_EQ(c.last, CSender::IsLastCrashdesk());
        // Put back before the last check, which expects true and could otherwise be upset by an
        // unrelated copy.
        CSender::SetProcessFilter(&ownChild);
        ::kill(copy, SIGKILL);
        // Only an own child can be waited for. Reaping it makes sure that it is gone before the
        // check that follows.
        if (!c.orphan) ::waitpid(copy, nullptr, 0);
        EXPECT_TRUE(CSender::IsLastCrashdesk());
    }
}

TEST_F(SenderFixture, StopWithoutFinalRescanWhenAnotherReporterRuns) {
    // Forked before the sender starts its worker thread; the child does nothing but pause until it
    // is killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        _exit(0);
    }
    // Waits until the child is seen as another reporter, since the outcome depends on that at the
    // moment of the stop.
    ASSERT_TRUE(waitUntil([] { return !CSender::IsLastCrashdesk(); }));
    FakeReportServer server;
    CSender sender;
    sender.SetConfigPath(writeConfig({wide(server.address())}));
    // On disk but not queued, so only the final rescan could send it.
    putReport(sampleRecord("{LEFT}"), "left");
    ASSERT_TRUE(sender.Start());
    ASSERT_TRUE(waitUntil([&] { return server.count(kRun) == 1; }));
    sender.Stop();
    ASSERT_TRUE(waitUntil([&] { return sender.CanQuit(); }));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // No serial request means that the rescan was left out, and the report stays in the folder.
    EXPECT_EQ(server.count(kApply), 0);
    EXPECT_TRUE(exists(wide(sendDir() + "{LEFT}.xml")));
}

}  // namespace
