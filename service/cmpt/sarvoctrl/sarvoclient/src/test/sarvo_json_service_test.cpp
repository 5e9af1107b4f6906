// The JSON front end: replies of the commands (numbers, masks, sno, description, bounded copies, wrong kinds,
// secrets wiped), the service's life (start, shut-down, start again, several host threads), the events as JSON
// texts, and a running client driven wholly by commands against the fake terminal's web interface.
#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sarvo_json_internal.h"
#include "sarvo_test_support.h"
#include "sarvo_trust.h"
#include "sarvo_web_ctrl_internal.h"
#include "sarvoclient/sarvo_json_service.h"
#include "testkit/fake_terminal_web.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace {

using velkaro::testkit::FakeTerminalWeb;
using velkaro::testkit::FakeTerminalWebConfig;
using velkaro::testkit::TempDir;

// Runs the caller's own command object (its secrets are wiped in place).
void CallInPlace(Json::Value* command) { delete[] SarvoClientCallCmd(command); }

Json::Value ParseText(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, nullptr)) << text;
    return v;
}

// Runs a command synchronously; the reply parsed (null when none).
Json::Value CallValue(Json::Value command) {
    char* reply = SarvoClientCallCmd(&command);
    if (reply == nullptr) return Json::Value();
    std::string text(reply);
    delete[] reply;
    return ParseText(text);
}

Json::Value Call(const std::string& text) { return CallValue(ParseText(text)); }
Json::Value Call(const Json::Value& command) { return CallValue(command); }
Json::Value Call(const char* text) { return Call(std::string(text)); }

// Every text waiting on the outbound ring.
std::vector<Json::Value> Drain() {
    std::vector<Json::Value> out;
    char* text = nullptr;
    while (SarvoClientSendMsgExport(&text) == 1) {
        out.push_back(ParseText(text));
        delete[] text;
    }
    return out;
}

class SarvoJson : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, SarvoClientServiceStartup()); }
    void TearDown() override { SarvoClientServiceShutDown(); }
};

using SarvoJsonCommands = SarvoJson;
using SarvoJsonEvents = SarvoJson;
using SarvoJsonService = SarvoJson;

TEST_F(SarvoJsonCommands, RepliesCarryRspSnoAndDescription) {
    TempDir dir;
    Json::Value c;
    c["cmd"] = 0x10003;  // masked: command 3, the log stop
    c["sno"] = 7;
    c["param"] = Json::objectValue;
    Json::Value reply = Call(c);
    EXPECT_EQ(0x10003u, reply["rsp"].asUInt());
    EXPECT_EQ(7u, reply["sno"].asUInt());
    EXPECT_EQ(0, reply["result"].asInt());
    EXPECT_EQ("kelto_sarvo_client_log_stop", reply["description"].asString());
    c["description"] = "my stop";
    c.removeMember("sno");
    reply = Call(c);
    EXPECT_EQ("my stop", reply["description"].asString());
    EXPECT_FALSE(reply.isMember("sno"));
    // Numbers outside 1 to 35 after the mask, and commands of no known form, get no reply.
    for (const char* text : {"{\"cmd\":36,\"param\":{}}", "{\"cmd\":0,\"param\":{}}", "{\"cmd\":\"3\"}",
                             "{\"cmd\":65536}", "[1,2]"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(Call(text).isNull());
    }
}

TEST_F(SarvoJsonCommands, BoundedCopiesAndWrongKindsAnswerClearly) {
    struct Case {
        const char* name;
        std::string command;
        int result;
    };
    const std::string longAddr(300, 'a');
    std::string locals = "[";
    for (int i = 0; i < 9; ++i) locals += std::string(i ? "," : "") + "{\"type\":0,\"address\":{\"IPv4\":\"127.0.0.1\"}}";
    locals += "]";
    const Case cases[] = {
        {"set cfg without a known key", "{\"cmd\":8,\"param\":{\"nothing\":1}}", 0},
        {"group port above 65535", "{\"cmd\":10,\"param\":{\"searchdevinfo\":{\"group_port\":70000}}}", 2},
        {"nine local addresses", "{\"cmd\":10,\"param\":{\"searchdevinfo\":{\"local_addrs\":" + locals + "}}}", 2},
        {"bad address text",
         "{\"cmd\":10,\"param\":{\"searchdevinfo\":{\"multicast_ip\":{\"type\":0,\"IPv4\":\"1.2.3\"}}}}", 2},
        {"address too long", "{\"cmd\":12,\"param\":{\"dev_addr\":{\"dev_addr\":\"" + longAddr + "\"}}}", 2},
        {"huge number", "{\"cmd\":18,\"param\":{\"eDevType\":99999999999}}", 2},
        {"negative number", "{\"cmd\":34,\"param\":{\"is_sharing\":-1}}", 2},
        {"text of the wrong kind", "{\"cmd\":12,\"param\":{\"dev_addr\":{\"dev_addr\":5}}}", 1},
        {"record of the wrong kind", "{\"cmd\":12,\"param\":{\"dev_addr\":\"x\"}}", 1},
        {"param of the wrong kind", "{\"cmd\":12,\"param\":[1]}", 1},
        {"number of the wrong kind", "{\"cmd\":18,\"param\":{\"eDevType\":\"1\"}}", 1},
        {"data longer than length", "{\"cmd\":33,\"param\":{\"length\":2,\"data\":\"abc\"}}", 2},
        {"length beyond the limit", "{\"cmd\":30,\"param\":{\"length\":4294967295,\"data\":\"a\"}}", 2},
        {"cipher size 0", "{\"cmd\":28,\"param\":{\"cipherList\":{\"uiSize\":0}}}", 2},
        {"cipher size 129", "{\"cmd\":28,\"param\":{\"cipherList\":{\"uiSize\":129}}}", 2},
        {"cipher list shorter than its size",
         "{\"cmd\":28,\"param\":{\"cipherList\":{\"uiSize\":3,\"aCipherList\":[50331695]}}}", 2},
        {"frame table count 0", "{\"cmd\":8,\"param\":{\"media_auxframe_table\":{\"uiTableRowNum\":0}}}", 2},
        {"web password too long",
         "{\"cmd\":24,\"param\":{\"webCtrl\":{\"user_pwd\":\"" + std::string(65, 'p') + "\"}}}", 2},
        {"edit text too long", "{\"cmd\":26,\"param\":{\"edit_string\":\"" + std::string(193, 'e') + "\"}}", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value reply = Call(c.command);
        ASSERT_TRUE(reply.isObject());
        EXPECT_EQ(c.result, reply["result"].asInt());
        if (c.result == 1 && reply.isMember("reason")) {
            EXPECT_EQ(0u, reply["reason"].asString().find("some param is not correct! "));
        }
    }
}

TEST_F(SarvoJsonCommands, SecretsAreWipedFromTheCommand) {
    Json::Value auth = ParseText("{\"cmd\":15,\"param\":{\"auth_info\":{\"user_name\":\"u\",\"user_pwd\":\"s3cret\"}}}");
    CallInPlace(&auth);
    Json::Value web = ParseText("{\"cmd\":24,\"param\":{\"webCtrl\":{\"user_name\":\"api\",\"user_pwd\":\"sid\"}}}");
    CallInPlace(&web);
    Json::Value code = ParseText(
        "{\"cmd\":29,\"param\":{\"param\":{\"acProjectionCode\":\"AB12CD\",\"acServerIp\":\"127.0.0.1\"}}}");
    CallInPlace(&code);
    Json::Value ciphers =
        ParseText("{\"cmd\":28,\"param\":{\"cipherList\":{\"isAdd\":1,\"uiSize\":1,\"aCipherList\":[50331695]}}}");
    CallInPlace(&ciphers);
    Json::Value dial = ParseText("{\"cmd\":26,\"param\":{\"second_dail\":{\"dail_number\":\"9876\"}}}");
    CallInPlace(&dial);
    EXPECT_EQ("", auth["param"]["auth_info"]["user_pwd"].asString());
    EXPECT_EQ("", web["param"]["webCtrl"]["user_pwd"].asString());
    EXPECT_EQ("", code["param"]["param"]["acProjectionCode"].asString());
    EXPECT_EQ(0u, ciphers["param"]["cipherList"]["aCipherList"].size());
    EXPECT_EQ("", dial["param"]["second_dail"]["dail_number"].asString());
    SarvoCipherListFree();
}

TEST_F(SarvoJsonService, RingsCarryCommandsAndWipeTheHostsBuffer) {
    std::string text = "{\"cmd\":3,\"sno\":11,\"param\":{}}";
    std::vector<char> buffer(text.begin(), text.end());
    EXPECT_EQ(1, SarvoClientRecvMsgImport(buffer.data(), static_cast<int>(buffer.size())));
    for (char c : buffer) EXPECT_EQ(0, c);
    std::vector<Json::Value> replies;
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        for (auto& v : Drain()) replies.push_back(v);
        return !replies.empty();
    }));
    EXPECT_EQ(11u, replies[0]["sno"].asUInt());
    // Text that does not parse, or nests deeper than the reader goes, is dropped; the service goes on.
    for (std::string bad : {std::string("{nope"), std::string(5000, '[')}) {
        EXPECT_EQ(1, SarvoClientRecvMsgImport(bad.data(), static_cast<int>(bad.size())));
    }
    std::string again = "{\"cmd\":3,\"sno\":12,\"param\":{}}";
    EXPECT_EQ(1, SarvoClientRecvMsgImport(again.data(), static_cast<int>(again.size())));
    replies.clear();
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        for (auto& v : Drain()) replies.push_back(v);
        return !replies.empty();
    }));
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ(12u, replies[0]["sno"].asUInt());
    EXPECT_EQ(0, SarvoClientRecvMsgImport(nullptr, 3));
}

TEST_F(SarvoJsonService, StartsAgainAfterAShutDownAndServesSeveralThreads) {
    SarvoClientServiceShutDown();
    char* out = nullptr;
    EXPECT_EQ(0u, SarvoClientSendMsgExport(&out));
    std::string text = "{\"cmd\":3}";
    EXPECT_EQ(0, SarvoClientRecvMsgImport(text.data(), static_cast<int>(text.size())));
    ASSERT_EQ(0, SarvoClientServiceStartup());
    ASSERT_EQ(0, SarvoClientServiceStartup()) << "a second start finds the thread running";
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 25; ++i) {
                Json::Value c;
                c["cmd"] = 8;
                c["sno"] = t * 1000 + i;
                c["param"] = Json::objectValue;
                Json::Value reply = Call(c);
                if (reply["sno"].asInt() != t * 1000 + i) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_TRUE(Drain().empty()) << "synchronous replies never reach the outbound ring";
}

TEST_F(SarvoJsonService, CommandsFromSeveralThreadsThroughTheRingsEachGetTheirReply) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                // The host's buffer is wiped whether or not it was queued: each try brings its own.
                for (;;) {
                    std::string text = "{\"cmd\":8,\"sno\":" + std::to_string(t * 100 + i) + ",\"param\":{}}";
                    if (SarvoClientRecvMsgImport(text.data(), static_cast<int>(text.size())) == 1) break;
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<int> seen(400, 0);
    size_t replies = 0;
    ASSERT_TRUE(velkaro::testkit::eventually([&] {
        for (auto& v : Drain()) {
            ++replies;
            int sno = v["sno"].asInt();
            if (sno >= 0 && sno < 400) ++seen[static_cast<size_t>(sno)];
        }
        return replies >= 100;
    }));
    EXPECT_EQ(100u, replies);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) EXPECT_EQ(1, seen[static_cast<size_t>(t * 100 + i)]) << t * 100 + i;
    }
}

TEST_F(SarvoJsonEvents, EventsBecomeStyledTexts) {
    SarvoJsonSetEventTarget();
    tagSARVO_S_SEARCHDEV_NOTIFY found{};
    std::memset(found.dev_name, 'N', sizeof found.dev_name);  // a name filling the whole field
    found.dev_ip.type = 0;
    const uint8_t ip[4] = {192, 168, 1, 20};
    std::memcpy(found.dev_ip.addr, ip, 4);
    found.dev_status = 1;
    found.seach_id = 5;
    sarvoclientMsgNotify(1, 0, 0, &found);
    sarvoclientMsgNotify(22, 0, 0, nullptr);
    sarvoclientMsgNotify(1002, 7, 0, nullptr);
    sarvoclientMsgNotify(14, 5, 0, nullptr);
    tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT code{};
    std::snprintf(code.acTempKey, sizeof code.acTempKey, "KEY1");
    sarvoclientMsgNotify(19, 0, 0, &code);
    sarvoclientMsgNotify(7, 0, 0, nullptr);
    char* raw = nullptr;
    std::vector<std::string> texts;
    while (SarvoClientSendMsgExport(&raw) == 1) {
        texts.emplace_back(raw);
        delete[] raw;
    }
    ASSERT_EQ(4u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("\n   ")) << "styled form";
    Json::Value e1 = ParseText(texts[0]);
    EXPECT_EQ("SARVO_E_C_EVT_DEV_SEARCHED", e1["description"].asString());
    EXPECT_EQ(741377u, e1["notify"].asUInt());
    EXPECT_EQ("192.168.1.20", e1["param"]["notify_info"]["dev_ip"].asString());
    EXPECT_EQ(std::string(512, 'N'), e1["param"]["notify_info"]["dev_name"].asString());
    EXPECT_EQ(5u, e1["param"]["notify_info"]["seach_id"].asUInt());
    Json::Value e14 = ParseText(texts[1]);
    EXPECT_EQ(0xB500Eu, e14["notify"].asUInt());
    EXPECT_EQ(1u, e14["param"].size());
    EXPECT_EQ(5u, e14["param"]["result"].asUInt());
    Json::Value e19 = ParseText(texts[2]);
    EXPECT_EQ("KEY1", e19["param"]["search_info"]["acTempKey"].asString());
    Json::Value e7 = ParseText(texts[3]);
    EXPECT_FALSE(e7.isMember("param"));
}

// A client driven wholly by commands, with the fake terminal's web interface.
TEST_F(SarvoJsonService, DrivesARunningClientAndTheWebControlChannel) {
    sarvotest::EnsureMsgLoop();
    TempDir dir;
    TempDir pkiDir;
    velkaro::testkit::TlsTestPki pki(pkiDir.path());
    velkaro::testkit::TlsIdentity identity = pki.issue("terminal", {"localhost"}, {"127.0.0.1"});
    SarvoTrustSetCaFile(nullptr);
    SarvoTrustSetCheckOff(false);
    SarvoTrustSetPinFile(dir.file("pins").c_str());
    WebCtrlSetWaits(5000, 1000, 5);
    FakeTerminalWeb terminal(identity, FakeTerminalWebConfig{});

    Json::Value log;
    log["cmd"] = 1;
    log["param"]["logLevel"] = 3;
    log["param"]["lMaxSizeKB"] = 1024;
    log["param"]["lFileCount"] = 2;
    log["param"]["pcLogPath"] = dir.path();
    log["param"]["enable_json_log"] = 1;
    EXPECT_EQ(0, Call(log)["result"].asInt());
    EXPECT_EQ(0, Call("{\"cmd\":5,\"param\":{}}")["result"].asInt());
    ASSERT_EQ(0, Call("{\"cmd\":6,\"param\":{\"module_type\":0}}")["result"].asInt());
    EXPECT_EQ(0, Call("{\"cmd\":8,\"param\":{\"webcontinue_timer\":20,\"connection_timeout\":5000}}")["result"].asInt());

    // A search that ends at once: its stop event comes back as text.
    Json::Value search = ParseText(
        "{\"cmd\":10,\"param\":{\"searchdevinfo\":{\"multicast_ip\":{\"type\":0,\"IPv4\":\"239.255.1.1\"},"
        "\"broadcast_ip\":{\"type\":0,\"IPv4\":\"127.255.255.255\"},\"group_port\":1,\"max_dev_num\":1,"
        "\"over_time\":50,\"seach_id\":3}}}");
    EXPECT_EQ(0, Call(search)["result"].asInt());

    Json::Value open;
    open["cmd"] = 24;
    open["param"]["webCtrl"]["user_name"] = "api";
    open["param"]["webCtrl"]["user_pwd"] = "CtrlSession0123";
    open["param"]["webCtrl"]["ctrl_port"] = terminal.port();
    open["param"]["webCtrl"]["ctrl_addr"] = "127.0.0.1";
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::string openText = Json::writeString(writer, open);
    std::vector<char> buffer(openText.begin(), openText.end());
    ASSERT_EQ(1, SarvoClientRecvMsgImport(buffer.data(), static_cast<int>(buffer.size())));
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.count("WEB_GetMailboxDataAPI") > 0; }, 10000));
    EXPECT_EQ("CtrlSession0123", terminal.lastPassword());

    // Operations from several host threads at once.
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t, &failed] {
            Json::Value c;
            c["cmd"] = 26;
            c["sno"] = t;
            c["param"]["remote_key"]["key_state"] = 0;
            c["param"]["remote_key"]["key_value"] = 40 + t;
            Json::Value reply = Call(c);
            // The last post, operation 12, is refused by the main thread, not by the post: 0.
            if (reply["result"].asInt() != 0 || reply["sno"].asInt() != t) ++failed;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, failed.load());
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.count("WEB_EmuRemoteKeyAPI") == 3; }, 10000));

    EXPECT_EQ(0, Call("{\"cmd\":25,\"param\":{\"webCtrl\":{}}}")["result"].asInt());
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return terminal.count("WEB_LogoutAPI") == 1; }, 10000));
    EXPECT_EQ(0, Call("{\"cmd\":7,\"param\":{}}")["result"].asInt());

    std::vector<Json::Value> out;
    for (auto& v : Drain()) out.push_back(v);
    bool reply = false;
    bool stop = false;
    for (const Json::Value& v : out) {
        if (v.isMember("rsp") && v["rsp"].asUInt() == 24) reply = v["result"].asInt() == 0;
        if (v["description"].asString() == "SARVO_E_C_EVT_DEV_SEARCHED_STOP") stop = v["param"]["id"].asUInt() == 3;
        EXPECT_LT(v["notify"].asUInt() & 0xFFFu, 22u) << "web control events stay out of the JSON front end";
    }
    EXPECT_TRUE(reply);
    EXPECT_TRUE(stop);
    std::string trace = velkaro::testkit::readFile(dir.file("kelto_sarvoclient_json.log"));
    EXPECT_EQ(std::string::npos, trace.find("CtrlSession0123"));
    SarvoTrustSetPinFile(nullptr);
    WebCtrlSetWaits(5000, 1000, 100);
    Call("{\"cmd\":3,\"param\":{}}");
}

}  // namespace
