// The command service base: the rings, the reply texts byte for byte, routing of synchronous replies and the
// trace loggers.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "keltoService/keltoService.h"
#include "pennor/Pennor.h"
#include "testkit/tempdir.h"

namespace {

// Takes over a text that must come from new[], since the holder frees it with delete[]. Null is
// allowed and gives an empty holder, which the synchronous tests compare with nullptr.
std::unique_ptr<char[]> owned(char* text) { return std::unique_ptr<char[]>(text); }

std::string takeSend(msg_storage& storage) {
    char* text = nullptr;
    if (!storage.SendMsgExport(&text)) {
        return "<none>";
    }
    return owned(text).get();
}

std::string takeRecv(msg_storage& storage) {
    char* text = nullptr;
    if (!storage.RecvMsgExport(&text)) {
        return "<none>";
    }
    return owned(text).get();
}

// Each ring behaves alike: the table runs every case over both.
struct Ring {
    const char* name;
    // Pointer to member, called as (storage.*ring.import)(text, length). The export side goes
    // through the plain functions above because it also has to free the text it receives.
    bool (msg_storage::*import)(const char*, unsigned long);
    std::string (*take)(msg_storage&);
};
const Ring kRings[] = {{"inbound", &msg_storage::RecvMsgImport, takeRecv},
                       {"outbound", &msg_storage::SendMsgImport, takeSend}};

// Slots are counted by behaviour alone: after kSlots texts the next is refused, taking "0" frees
// exactly one slot, "new" fills it and "y" is refused again. Draining then has to give 1, 2, 3 and
// so on with "new" last, so neither refused text displaced an unread one.
TEST(MsgStorage, FullRingRefusesAndNeverOverwritesUnread) {
    for (const Ring& ring : kRings) {
        SCOPED_TRACE(ring.name);
        msg_storage storage;
        for (uint32_t i = 0; i < msg_storage::kSlots; ++i) {
            std::string text = std::to_string(i);
            ASSERT_TRUE((storage.*ring.import)(text.c_str(), text.size())) << i;
        }
        EXPECT_FALSE((storage.*ring.import)("x", 1));
        EXPECT_EQ(ring.take(storage), "0");
        EXPECT_TRUE((storage.*ring.import)("new", 3));
        EXPECT_FALSE((storage.*ring.import)("y", 1));
        for (uint32_t i = 1; i < msg_storage::kSlots; ++i) {
            ASSERT_EQ(ring.take(storage), std::to_string(i));
        }
        EXPECT_EQ(ring.take(storage), "new");
        EXPECT_EQ(ring.take(storage), "<none>");
    }
}

TEST(MsgStorage, CountersWrapAt2To32InOrder) {
    for (const Ring& ring : kRings) {
        SCOPED_TRACE(ring.name);
        msg_storage storage;
        // The start value is 4294967290, so six stores bring a 32-bit counter to 0: "t0" to "t5"
        // go in before the wrap and "t6" after it. Fullness, emptiness and order must all hold
        // while one counter has wrapped and the other has not.
        storage.ResetCounters(0xFFFFFFFFu - 5);
        // Fill across the wrap, until full, then drain and refill across it again.
        for (uint32_t i = 0; i < msg_storage::kSlots; ++i) {
            std::string text = "t" + std::to_string(i);
            ASSERT_TRUE((storage.*ring.import)(text.c_str(), text.size())) << i;
        }
        EXPECT_FALSE((storage.*ring.import)("over", 4));
        // The ring is full at the start of each round, so the take has to come before the store:
        // "t0" leaves and "u0" uses the freed slot. The ten takes also carry the read side over
        // the wrap.
        for (uint32_t i = 0; i < 10; ++i) {
            ASSERT_EQ(ring.take(storage), "t" + std::to_string(i));
            std::string text = "u" + std::to_string(i);
            ASSERT_TRUE((storage.*ring.import)(text.c_str(), text.size()));
        }
        for (uint32_t i = 10; i < msg_storage::kSlots; ++i) {
            ASSERT_EQ(ring.take(storage), "t" + std::to_string(i));
        }
        for (uint32_t i = 0; i < 10; ++i) {
            ASSERT_EQ(ring.take(storage), "u" + std::to_string(i));
        }
        EXPECT_EQ(ring.take(storage), "<none>");
    }
}

TEST(MsgStorage, RefusesNullAndEmptyAndCopiesWithNul) {
    msg_storage storage;
    // Null comes with a non-zero length and zero length with a valid pointer, so each refusal is
    // tested by itself.
    EXPECT_FALSE(storage.RecvMsgImport(nullptr, 5));
    EXPECT_FALSE(storage.RecvMsgImport("abc", 0));
    EXPECT_FALSE(storage.SendMsgImport(nullptr, 5));
    EXPECT_FALSE(storage.SendMsgImport("abc", 0));
    EXPECT_FALSE(storage.RecvMsgExport(nullptr));
    EXPECT_FALSE(storage.SendMsgExport(nullptr));
    // Five bytes out of a longer buffer come back as a six-byte NUL-terminated copy.
    ASSERT_TRUE(storage.RecvMsgImport("hello world", 5));
    char* text = nullptr;
    ASSERT_TRUE(storage.RecvMsgExport(&text));
    auto hold = owned(text);
    EXPECT_EQ(std::memcmp(text, "hello\0", 6), 0);
}

// Nothing is taken while the producers run, so kSlots must be at least 4 * 200 = 800 for this to
// pass. Import results are ignored in the threads; a refused or lost text shows up in the counts
// after the join.
TEST(MsgStorage, ManyProducersLoseNothing) {
    msg_storage storage;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&storage, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread has its own range, for example t = 2 and i = 5 give "2005", so no
                // two stored texts are equal.
                std::string text = std::to_string(t * 1000 + i);
                storage.SendMsgImport(text.c_str(), text.size());
                storage.RecvMsgImport(text.c_str(), text.size());
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    EXPECT_EQ(storage.SendCount(), 800u);
    EXPECT_EQ(storage.RecvCount(), 800u);
    std::vector<int> seen;
    for (std::string text = takeSend(storage); text != "<none>"; text = takeSend(storage)) {
        seen.push_back(std::stoi(text));
    }
    EXPECT_EQ(seen.size(), 800u);
}

// A service whose handlers answer through the base: "cmd" 1 standard reply, 2 with "param", 3 the asynchronous
// variant, 4 raises like the JSON library, 5 its own text.
class TestService : public keltoService {
public:
    void ProcessRecvMsg(char* text) override {
        Json::Value command;
        Json::Reader reader;
        if (reader.parse(text, command)) {
            handle(command);
        }
    }
    char* ProcessCallFuncMsg(Json::Value& command) override {
        // Must be constructed before handle runs: while it exists, standard replies made on this
        // thread are kept for this caller instead of entering the main ring. TakeReply gives null
        // when the handler produced none, and the caller frees the text otherwise.
        SyncCall call(*this);
        handle(command);
        return call.TakeReply();
    }
    unsigned _makeNotifyMsgID(unsigned number) override { return number; }

    void handle(Json::Value& command) {
        try {
            // Only the low four bits choose the handler, so large command numbers can be tested
            // too: 1376258 is 0x150002 and selects case 2, while its reply still carries the full
            // number in "rsp".
            switch (CommandNumber(command) & 0xF) {
            case 1:
                _makeRetMsgAndSend(0, command, "handler_name");
                break;
            case 2: {
                Json::Value param;
                param["handle"] = 9u;
                _makeRetMsgAndSend(2, param, command, "with_param");
                break;
            }
            case 3:
                _makeRetMsgAndSend_IsAsyn(0, 77, command, "asyn");
                break;
            case 4:
                // The tests pass an array or an empty object as "url", which JsonCpp cannot
                // convert to a string, so asString throws and the catch below builds the reply. A
                // missing "url" would read as null, convert to an empty text and produce no reply
                // at all.
                command["param"]["url"].asString();  // a number where a text is wanted raises
                break;
            case 5:
                _sendRetMsg("own", 3);
                break;
            default:
                break;
            }
        } catch (const std::exception& error) {
            _processInputJsonException(error, command);
        }
    }

    msg_storage& main() { return stMsgStorage; }
    bool syncFlag() const { return bSyncCall; }
};

// Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failure the
// caller still gets a value and carries on with it.
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// Works on a copy because ProcessRecvMsg takes a writable buffer. It returns the oldest waiting
// reply, so the outbound ring must be empty beforehand or the answer belongs to an earlier
// command.
std::string sendThrough(TestService& service, const std::string& command) {
    std::string buffer = command;
    service.ProcessRecvMsg(buffer.data());
    char* text = nullptr;
    if (!service.SendMsgExport(&text)) {
        return "<none>";
    }
    return owned(text).get();
}

TEST(KeltoService, StandardReplyTexts) {
    struct Case {
        const char* command;
        const char* reply;
    };
    // The replies are compared byte for byte: keys in alphabetical order, three-space indents and
    // a final newline. "sno" is echoed only when it is a number that fits 32 unsigned bits:
    // 4294967295 is kept, while -1, "7" and 4294967296 are left out. A "description" that is no
    // text gives way to the handler's name. The error reply leaves out "sno" even when the command
    // has a valid one.
    const Case cases[] = {
        {R"({"cmd":1,"sno":7,"description":"my_cmd"})",
         "{\n   \"description\" : \"my_cmd\",\n   \"result\" : 0,\n   \"rsp\" : 1,\n   \"sno\" : 7\n}\n"},
        {R"({"cmd":1,"sno":-1,"description":"my_cmd"})",
         "{\n   \"description\" : \"my_cmd\",\n   \"result\" : 0,\n   \"rsp\" : 1\n}\n"},
        {R"({"cmd":1,"sno":"7"})",
         "{\n   \"description\" : \"handler_name\",\n   \"result\" : 0,\n   \"rsp\" : 1\n}\n"},
        {R"({"cmd":1,"sno":4294967296,"description":5})",
         "{\n   \"description\" : \"handler_name\",\n   \"result\" : 0,\n   \"rsp\" : 1\n}\n"},
        {R"({"cmd":1,"sno":4294967295})",
         "{\n   \"description\" : \"handler_name\",\n   \"result\" : 0,\n   \"rsp\" : 1,\n   \"sno\" : 4294967295\n}\n"},
        {R"({"cmd":1376258,"sno":3})",
         "{\n   \"description\" : \"with_param\",\n   \"param\" : {\n      \"handle\" : 9\n   },\n"
         "   \"result\" : 2,\n   \"rsp\" : 1376258,\n   \"sno\" : 3\n}\n"},
        {R"({"cmd":3,"sno":7,"description":"d"})",
         "{\n   \"description\" : \"d\",\n   \"result\" : 0,\n   \"rsp\" : 3,\n   \"sno\" : 7,\n   \"user_id\" : 77\n}\n"},
        {R"({"cmd":4,"sno":7,"description":"bad","param":{"url":[5]}})",
         "{\n   \"description\" : \"bad\",\n   \"reason\" : \"some param is not correct! Type is not convertible to "
         "string\",\n   \"result\" : 1,\n   \"rsp\" : 4\n}\n"},
        {R"({"cmd":5})", "own"},
    };
    // One service serves all rows, so a row that left a second reply behind would make the next
    // row fail.
    TestService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(sendThrough(service, c.command), c.reply);
    }
}

TEST(KeltoService, ExceptionReplyWithoutTextDescription) {
    TestService service;
    std::string reply = sendThrough(service, R"({"cmd":4,"description":[1],"param":{"url":{}}})");
    Json::Value value = parse(reply);
    // Here the handler's name is not used as a substitute. The check also passes when the key is
    // absent, since asString on a null value gives an empty text.
    EXPECT_EQ(value["description"].asString(), "");
    EXPECT_EQ(value["result"].asInt(), 1);
    // rfind with position 0 tests for a prefix only; the rest of the reason is the JSON library's
    // wording.
    EXPECT_EQ(value["reason"].asString().rfind("some param is not correct! ", 0), 0u);
}

TEST(KeltoService, RecvMsgImportWipesCallerBufferAndQueues) {
    TestService service;
    char buffer[] = R"({"cmd":1,"password":"secret"})";
    size_t length = std::strlen(buffer);
    service.RecvMsgImport(buffer, length);
    for (size_t i = 0; i < length; ++i) {
        ASSERT_EQ(buffer[i], '\0') << i;
    }
    char* text = nullptr;
    ASSERT_TRUE(service.main().RecvMsgExport(&text));
    // The full text is still in the ring, so the copy was made before the caller's buffer was
    // wiped.
    EXPECT_STREQ(owned(text).get(), R"({"cmd":1,"password":"secret"})");
    // A full inbound ring loses the command and still wipes the buffer.
    for (uint32_t i = 0; i < msg_storage::kSlots; ++i) {
        ASSERT_TRUE(service.main().RecvMsgImport("{}", 2));
    }
    char again[] = "{\"cmd\":1}";
    service.RecvMsgImport(again, std::strlen(again));
    EXPECT_EQ(again[0], '\0');
    // One text was taken and kSlots were stored since, so the count is of unread texts, and the
    // refused command did not add to it.
    EXPECT_EQ(service.main().RecvCount(), msg_storage::kSlots);
    service.RecvMsgImport(nullptr, 4);  // nothing to wipe, nothing stored
}

// After a synchronous call, queued commands are still answered in the main ring and each synchronous caller gets
// its own reply.
TEST(KeltoService, SynchronousRepliesStayWithTheirCaller) {
    TestService service;
    Json::Value sync = parse(R"({"cmd":1,"sno":1,"description":"sync"})");
    auto reply = owned(service.ProcessCallFuncMsg(sync));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(parse(reply.get())["description"].asString(), "sync");
    // The flag stays set after the call has ended, so it cannot by itself decide where a reply
    // goes: the queued command below must still be answered in the main ring.
    EXPECT_TRUE(service.syncFlag());
    // A queued command after it: its reply reaches SendMsgExport and no synchronous caller.
    EXPECT_EQ(parse(sendThrough(service, R"({"cmd":1,"sno":2})"))["sno"].asUInt(), 2u);
    Json::Value none = parse(R"({"cmd":9})");
    EXPECT_EQ(service.ProcessCallFuncMsg(none), nullptr);
    // The asynchronous variant always lands in the main ring.
    Json::Value asyn = parse(R"({"cmd":3,"sno":4})");
    EXPECT_EQ(service.ProcessCallFuncMsg(asyn), nullptr);
    char* text = nullptr;
    ASSERT_TRUE(service.SendMsgExport(&text));
    EXPECT_EQ(parse(owned(text).get())["user_id"].asUInt(), 77u);

    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    // Threads 0, 2 and 4 call synchronously while 1, 3 and 5 queue commands. Each number is
    // unique, for example t = 4 and i = 7 give 4007, so a reply handed to the wrong caller is
    // noticed.
    for (unsigned t = 0; t < 6; ++t) {
        callers.emplace_back([&service, &wrong, t] {
            for (unsigned i = 0; i < 50; ++i) {
                unsigned sno = t * 1000 + i;
                Json::Value command;
                command["cmd"] = 1u;
                command["sno"] = sno;
                if (t % 2 == 0) {
                    auto own = owned(service.ProcessCallFuncMsg(command));
                    if (own == nullptr || parse(own.get())["sno"].asUInt() != sno) {
                        ++wrong;
                    }
                } else {
                    // The text is built anew in each round because RecvMsgImport wipes the buffer
                    // it is given.
                    std::string text = keltoService::StyledText(command);
                    service.RecvMsgImport(text.data(), text.size());
                }
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // The queued commands were only stored; none of their replies went anywhere yet.
    EXPECT_EQ(service.main().SendCount(), 0u);
    // Three queueing threads with 50 commands each.
    EXPECT_EQ(service.main().RecvCount(), 150u);
}

TEST(KeltoService, TraceLoggers) {
    velkaro::testkit::TempDir dir;
    EXPECT_EQ(JSONTraceStart(dir.path().c_str(), nullptr), nullptr);
    EXPECT_EQ(JSONTraceStart(nullptr, "x.log"), nullptr);
    Pennor* logger = JSONTraceStart(dir.path().c_str(), "trace.log");
    ASSERT_NE(logger, nullptr);
    logger->TraceOut("m", "f", "file", 1, 2, "%s", "line");
    logger->FlushLogToFile();
    JSONTraceStop(logger);
    JSONTraceStop(nullptr);

    TestService service;
    std::string path = dir.path();
    char name1[] = "first.log";
    char name2[] = "second.log";
    service.SetLogPath(path.data(), name1);
    Pennor* first = service.GetLogHandle();
    ASSERT_NE(first, nullptr);
    service.SetLogPath(path.data(), name2);
    // The first path wins: a later SetLogPath keeps the existing logger, so a handle fetched
    // earlier stays current.
    EXPECT_EQ(service.GetLogHandle(), first);

    WSTraceStart(nullptr, "ws.log");
    // This logger is reached through free functions and shared by the process, so the null case
    // has to come before the first successful WSTraceStart, here and in any test that runs
    // earlier.
    EXPECT_EQ(GetLogHdl(), nullptr);
    WSTraceStart(path.c_str(), "ws.log");
    Pennor* ws = GetLogHdl();
    ASSERT_NE(ws, nullptr);
    WSTraceStop();
    // Stopping does not clear the handle, and the later start under another name returns the same
    // logger instead of making a new one.
    EXPECT_EQ(GetLogHdl(), ws);
    WSTraceStart(path.c_str(), "other.log");
    EXPECT_EQ(GetLogHdl(), ws);
}

}  // namespace
