// The transport's JSON command service end to end: command texts in, reply and event texts out, against the
// scripted loopback server. The service thread runs once per process, so every test shares it; the stop is
// tested in a child process.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_manager_internal.h"
#include "httptrans/http_common.h"
#include "keltoService/keltoHttpTransCmd.h"
#include "scripted_server.h"
#include "session_probe.h"
#include "testkit/tempdir.h"

namespace {

Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// The event is pushed before the handle is released: releases are awaited.
template <class Cond>
bool soon(Cond cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class HttpTransCmd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ServiceStartup(), 0);
        send(R"({"cmd":1376257,"description":"start"})");
        ASSERT_EQ(next()["description"].asString(), "start");
    }
    void TearDown() override {
        send(R"({"cmd":1376264,"description":"stop"})");
        std::string last;
        // Late events may still sit before the reply.
        while (true) {
            Json::Value v = next();
            if (v.isNull() || v["description"].asString() == "stop") {
                break;
            }
        }
    }

    static void send(const std::string& text) {
        ASSERT_EQ(RecvMsgImport(text.data(), static_cast<int>(text.size())), 1);
    }

    // The next text the service sends, parsed; null when none comes within the wait.
    Json::Value next(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        std::string text = nextText(wait);
        return text.empty() ? Json::Value() : parse(text);
    }
    std::string nextText(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (true) {
            char* text = nullptr;
            if (SendMsgExport(&text) == 1) {
                std::unique_ptr<char[]> hold(text);
                return text;
            }
            if (std::chrono::steady_clock::now() > end) {
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Collects n texts, in arrival order.
    std::vector<Json::Value> collect(size_t n) {
        std::vector<Json::Value> all;
        while (all.size() < n) {
            Json::Value v = next();
            if (v.isNull()) {
                break;
            }
            all.push_back(v);
        }
        return all;
    }

    static Json::Value call(const std::string& text) {
        Json::Value command = parse(text);
        std::unique_ptr<char[]> reply(SyncCmdCall(&command));
        return reply ? parse(reply.get()) : Json::Value();
    }

    velkaro::testkit::TempDir dir;
};

TEST_F(HttpTransCmd, DispatchOnTheLowBitsAndDropsUnknownOrBadTexts) {
    // Dropped without a reply: then a marker shows that nothing came before it.
    const char* dropped[] = {"not json", "[1,2]", R"({"cmd":0})", R"({"cmd":11})", R"({"cmd":1376267})",
                             R"({"cmd":"1"})", R"({"cmd":-1})", R"({"cmd":[1]})", R"({"description":"x"})"};
    for (const char* text : dropped) {
        send(text);
    }
    send(R"({"cmd":1,"sno":5})");
    Json::Value reply = next();
    EXPECT_EQ(reply["description"].asString(), "kelto_http_init");
    EXPECT_EQ(reply["rsp"].asUInt(), 1u);
    EXPECT_EQ(reply["sno"].asUInt(), 5u);
    send(R"({"cmd":1376257})");
    EXPECT_EQ(nextText(),
              "{\n   \"description\" : \"kelto_http_init\",\n   \"result\" : 0,\n   \"rsp\" : 1376257\n}\n");
    send(R"({"cmd":1376258})");
    send(R"({"cmd":1376258})");
    EXPECT_EQ(next()["description"].asString(), "kelto_http_uninit");
    EXPECT_EQ(next()["description"].asString(), "kelto_http_uninit");
    // A mistyped "param" gets the exception reply and the service keeps going.
    send(R"({"cmd":1376261,"description":"rel","param":5})");
    reply = next();
    EXPECT_EQ(reply["result"].asInt(), 1);
    EXPECT_EQ(reply["reason"].asString().rfind("some param is not correct! ", 0), 0u);
    EXPECT_EQ(SyncCmdCall(nullptr), nullptr);
    Json::Value notObject(5);
    EXPECT_EQ(SyncCmdCall(&notObject), nullptr);
}

TEST_F(HttpTransCmd, AsynchronousSendReplyAndOneEvent) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", "hello", "X-Test: yes\r\n"); });
    send(R"({"cmd":1376259,"param":{"req_param":{"url":"http://)" + server.base() +
         R"(/a","type":3,"header":[{"name":"X-One","value":"1"}],"auth_info":{"username":"u","password":"pw"}}}})");
    std::vector<Json::Value> both = collect(2);
    ASSERT_EQ(both.size(), 2u);
    if (both[0].isMember("notify")) {
        std::swap(both[0], both[1]);
    }
    const Json::Value& reply = both[0];
    const Json::Value& event = both[1];
    EXPECT_EQ(reply["description"].asString(), "kelto_http_asyn_send");
    EXPECT_EQ(reply["rsp"].asUInt(), 1376259u);
    EXPECT_EQ(reply["result"].asInt(), 0);
    EXPECT_FALSE(reply.isMember("sno"));
    EXPECT_EQ(event["description"].asString(), "HTTP_TRANS_RESPONSE_NOTIFY");
    EXPECT_EQ(event["notify"].asUInt(), 1376289u);
    EXPECT_EQ(event["param"]["handle"].asUInt(), reply["handle"].asUInt());
    EXPECT_EQ(event["param"]["ret"].asInt(), 0);
    EXPECT_EQ(event["param"]["rsp_body"]["rsp_code"].asUInt(), 200u);
    bool found = false;
    for (const Json::Value& h : event["param"]["rsp_body"]["header"]) {
        found |= h["name"].asString() == "X-Test" && h["value"].asString() == "yes";
    }
    EXPECT_TRUE(found);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].header("x-one"), "1");
    EXPECT_EQ(next(std::chrono::milliseconds(100)), Json::Value());
    EXPECT_TRUE(soon([] { return handlesInUse() == 0; }));
}

TEST_F(HttpTransCmd, SynchronousSendReturnsItsReplyOnlyOnce) {
    ScriptedHttpServer server([](const HttpRequest& r) { return httpAnswer(201, "Created", "got " + r.body); });
    Json::Value command = parse(R"({"cmd":1376263,"param":{"req_param":{"url":"http://)" + server.base() +
                                R"(/s","body":"abc","auth_info":{"username":"u","password":"secret"}}}})");
    std::unique_ptr<char[]> text(SyncCmdCall(&command));
    ASSERT_NE(text, nullptr);
    Json::Value reply = parse(text.get());
    EXPECT_EQ(reply["rsp"].asUInt(), 1376263u);
    EXPECT_EQ(reply["result"].asInt(), 0);
    EXPECT_EQ(reply["param"]["recv_body"].asString(), "got abc");
    EXPECT_EQ(reply["param"]["resp_code"].asInt(), 201);
    EXPECT_GT(reply["param"]["out_header_num"].asUInt(), 0u);
    EXPECT_EQ(std::string(text.get()).find("secret"), std::string::npos);
    // The password in the caller's command is replaced once copied.
    EXPECT_EQ(command["param"]["req_param"]["auth_info"]["password"], Json::Value(0));
    EXPECT_EQ(next(std::chrono::milliseconds(100)), Json::Value());
}

TEST_F(HttpTransCmd, FieldLimitsAndMissingTexts) {
    ScriptedHttpServer server([](const HttpRequest&) { return httpAnswer(200, "OK", ""); });
    const std::string url = "http://" + server.base() + "/h";
    struct Case {
        std::string name;
        std::string value;
        int result;
    };
    const Case cases[] = {
        {"X-Long", std::string(511, 'v'), 0},
        {"X-Long", std::string(512, 'v'), 3},
        {std::string(63, 'n'), "v", 0},
        {std::string(64, 'n'), "v", 3},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size() + c.value.size());
        Json::Value command;
        command["cmd"] = 1376263u;
        command["param"]["req_param"]["url"] = url;
        Json::Value header;
        header["name"] = c.name;
        header["value"] = c.value;
        command["param"]["req_param"]["header"].append(header);
        std::unique_ptr<char[]> text(SyncCmdCall(&command));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(parse(text.get())["result"].asInt(), c.result);
        sent += c.result == 0 ? 1 : 0;
        EXPECT_EQ(server.requests().size(), sent);
    }
    Json::Value reply = call(R"({"cmd":1376263,"param":{"req_param":{"type":3}}})");
    EXPECT_EQ(reply["result"].asInt(), 1);
    EXPECT_EQ(reply["reason"].asString().rfind("some param is not correct! ", 0), 0u);
    reply = call(R"({"cmd":1376263,"param":{"req_param":{"url":"http://x/","header":{"a":1}}}})");
    EXPECT_EQ(reply["result"].asInt(), 1);
    EXPECT_EQ(server.requests().size(), sent);
}

TEST(HttpTransConfig, CipherListKeepsTheFirst64AndPasswordsLeaveTheCommand) {
    Json::Value command;
    for (unsigned i = 0; i < 70; ++i) {
        command["param"]["config_param"]["cipherlist"].append(0x03000000u + i);
    }
    Json::Value& tls = command["param"]["config_param"]["tls_param"];
    tls["ca_cert_path"] = "/ca";
    tls["client_cert_path"] = "/cert";
    tls["client_key_path"] = "/key";
    tls["client_key_pwd"] = "keypw";
    tls["tls_mode"] = 2;
    Json::Value& proxy = command["param"]["config_param"]["proxy_param"];
    proxy["ip"] = "10.0.0.1";
    proxy["port"] = 8080;
    proxy["auth_info"]["username"] = "pu";
    proxy["auth_info"]["password"] = "ppw";
    command["param"]["config_param"]["req_timeout"] = 9;
    kelto_http_config_param config{};
    EXPECT_EQ(GetConfigParam(&config, command), 0u);
    ASSERT_NE(config.cipherlist, nullptr);
    EXPECT_EQ(config.cipherlist->count, 64u);
    EXPECT_EQ(config.cipherlist->ciphers[63], 0x03000000u + 63);
    ASSERT_NE(config.tls_param, nullptr);
    EXPECT_STREQ(config.tls_param->client_key_pwd, "keypw");
    EXPECT_EQ(config.tls_param->tls_mode, 2u);
    ASSERT_NE(config.proxy_param, nullptr);
    EXPECT_STREQ(config.proxy_param->password, "ppw");
    EXPECT_EQ(config.proxy_param->port, 8080u);
    EXPECT_EQ(config.req_timeout, 9);
    EXPECT_EQ(tls["client_key_pwd"], Json::Value(0));
    EXPECT_EQ(proxy["auth_info"]["password"], Json::Value(0));
    ClearConfigParam(&config);
    EXPECT_EQ(config.tls_param, nullptr);
    EXPECT_EQ(config.cipherlist, nullptr);
    EXPECT_EQ(config.proxy_param, nullptr);
    ClearConfigParam(nullptr);

    Json::Value tooLong;
    tooLong["param"]["config_param"]["proxy_param"]["ip"] = std::string(256, 'a');
    EXPECT_NE(GetConfigParam(&config, tooLong), 0u);
    ClearConfigParam(&config);
    EXPECT_EQ(GetLocalFileSize("/nonexistent/file"), 0u);
    EXPECT_EQ(GetLocalFileSize(nullptr), 0u);
}

TEST_F(HttpTransCmd, UploadDownloadInfoReleaseAndLog) {
    const std::string content(3000, 'z');
    ScriptedHttpServer server([&](const HttpRequest& r) {
        if (r.method == "HEAD") {
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nLast-Modified: Wed, 01 Jan 2025 00:00:00 "
                               "GMT\r\n\r\n");
        }
        return r.method == "GET" ? httpAnswer(200, "OK", content) : httpAnswer(200, "OK", "up");
    });
    const std::string url = "http://" + server.base() + "/f";
    ASSERT_TRUE(velkaro::testkit::writeFile(dir.file("up.bin"), "upload me"));

    // Upload: its reply and its response event (progress events may come between).
    send(R"({"cmd":1376260,"param":{"url":")" + url + R"(","file_path":")" + dir.file("up.bin") +
         R"(","mult_part":{"key":"k","content":"c"}}})");
    bool replied = false;
    bool responded = false;
    for (int i = 0; i < 50 && !(replied && responded); ++i) {
        Json::Value v = next();
        ASSERT_FALSE(v.isNull());
        if (v["description"] == "kelto_http_upload_file") {
            EXPECT_EQ(v["rsp"].asUInt(), 1376260u);
            EXPECT_EQ(v["result"].asInt(), 0);
            replied = true;
        } else if (v["notify"].asUInt() == 1376289u) {
            EXPECT_EQ(v["param"]["ret"].asInt(), 0);
            responded = true;
        } else {
            EXPECT_EQ(v["notify"].asUInt(), 1376290u);
        }
    }
    EXPECT_TRUE(replied && responded);

    // Download with keep_download and no local file: from offset 0.
    send(R"({"cmd":1376265,"sno":11,"param":{"url":")" + url + R"(","file_path":")" + dir.file("down.bin") +
         R"(","keep_download":1}})");
    replied = responded = false;
    for (int i = 0; i < 50 && !(replied && responded); ++i) {
        Json::Value v = next();
        ASSERT_FALSE(v.isNull());
        if (v["description"] == "kelto_http_download_file") {
            EXPECT_EQ(v["sno"].asUInt(), 11u);
            EXPECT_EQ(v["result"].asInt(), 0);
            EXPECT_TRUE(v["param"].isMember("handle"));
            replied = true;
        } else if (v["notify"].asUInt() == 1376289u) {
            responded = true;
        }
    }
    EXPECT_TRUE(replied && responded);
    EXPECT_EQ(velkaro::testkit::readFile(dir.file("down.bin")), content);
    for (const HttpRequest& r : server.requests()) {
        if (r.method == "GET") {
            EXPECT_EQ(r.header("range"), "");
        }
    }

    Json::Value info = call(R"({"cmd":1376266,"param":{"url":")" + url + R"("}})");
    EXPECT_EQ(info["result"].asInt(), 0);
    EXPECT_EQ(info["param"]["file_size"].asUInt(), 3000u);
    EXPECT_FALSE(info["param"]["modify_time"].asString().empty());

    Json::Value released = call(R"({"cmd":1376261,"param":{"handle":77}})");
    EXPECT_EQ(released["description"].asString(), "kelto_http_release_handle");
    EXPECT_NE(released["result"].asInt(), 0);

    Json::Value log = call(R"({"cmd":1376262,"param":{"log_level":4,"file_count":1,"log_path":")" + dir.path() +
                           R"(","enable_json_log":1}})");
    EXPECT_EQ(log["description"].asString(), "kelto_http_set_log_params");
    EXPECT_EQ(log["result"].asInt(), 0);
    EXPECT_TRUE(soon([] { return handlesInUse() == 0; }));
}

TEST_F(HttpTransCmd, MultiDownloadEventsEndWithTheRelease) {
    std::string content(90, 'q');
    ScriptedHttpServer server([&](const HttpRequest& r) {
        unsigned long long first = 0;
        unsigned long long last = 0;
        if (sscanf(r.header("range").c_str(), "bytes=%llu-%llu", &first, &last) == 2 && last < content.size()) {
            return "HTTP/1.1 206 Partial\r\nContent-Length: " + std::to_string(last - first + 1) + "\r\n\r\n" +
                   content.substr(first, last - first + 1);
        }
        return httpAnswer(200, "OK", content);
    });
    send(R"({"cmd":1376265,"param":{"url":"http://)" + server.base() + R"(/m","file_path":")" + dir.file("m.bin") +
         R"(","part_download_info":{"part_num":3,"part_size":30,"begin_offset":0,"end_offset":89}}})");
    std::vector<int> rets;
    uint32_t multi = 0;
    for (int i = 0; i < 20 && (rets.empty() || rets.back() == 2); ++i) {
        Json::Value v = next();
        ASSERT_FALSE(v.isNull());
        if (v["description"] == "kelto_http_download_file") {
            EXPECT_EQ(v["result"].asInt(), 0);
            ASSERT_TRUE(v["param"].isMember("multi_handle"));
            multi = v["param"]["multi_handle"].asUInt();
        } else {
            EXPECT_EQ(v["notify"].asUInt(), 1376291u);
            EXPECT_EQ(v["param"]["total"].asUInt64(), 89u);
            rets.push_back(v["param"]["ret"].asInt());
        }
    }
    EXPECT_EQ(rets, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(velkaro::testkit::readFile(dir.file("m.bin")), content);
    // Released by the last event.
    EXPECT_TRUE(soon([multi] {
        uint64_t bytes = 0;
        return kelto_http_multi_transinfo(multi, &bytes) != 0;
    }));
}

TEST_F(HttpTransCmd, EachCallerGetsItsOwnReply) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            for (unsigned i = 0; i < 25; ++i) {
                unsigned sno = t * 100 + i;
                std::string text = R"({"cmd":1376261,"sno":)" + std::to_string(sno) + R"(,"param":{"handle":0}})";
                if (t % 2 == 0) {
                    Json::Value reply = call(text);
                    wrong += reply["sno"].asUInt() == sno ? 0 : 1;
                } else {
                    send(text);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    std::vector<unsigned> queued;
    for (const Json::Value& v : collect(50)) {
        queued.push_back(v["sno"].asUInt());
    }
    std::sort(queued.begin(), queued.end());
    std::vector<unsigned> expected;
    for (unsigned t : {1u, 3u}) {
        for (unsigned i = 0; i < 25; ++i) {
            expected.push_back(t * 100 + i);
        }
    }
    EXPECT_EQ(queued, expected);
}

TEST_F(HttpTransCmd, LateResponseAfterUninitMakesNoEvent) {
    ScriptedHttpServer server([](const HttpRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return httpAnswer(200, "OK", "late");
    });
    send(R"({"cmd":1376259,"param":{"req_param":{"url":"http://)" + server.base() + R"(/late","type":3}}})");
    EXPECT_EQ(next()["description"].asString(), "kelto_http_asyn_send");
    send(R"({"cmd":1376258})");
    EXPECT_EQ(next()["description"].asString(), "kelto_http_uninit");
    EXPECT_EQ(next(std::chrono::milliseconds(800)), Json::Value());
    send(R"({"cmd":1376257,"description":"start"})");  // the tear-down stops it again
    EXPECT_EQ(next()["description"].asString(), "start");
}

TEST(HttpTransLifecycle, StopEndsTheServiceForGood) {
    // A fresh process: earlier tests of this program may have started the service thread already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (ServiceStartup() != 0 || HttpTransServiceStartup() != 0) {
                std::_Exit(1);
            }
            const char text[] = R"({"cmd":1})";
            if (HttpTransRecvMsgImport(text, sizeof(text) - 1) != 1) {
                std::_Exit(2);
            }
            ServiceShutDown();
            for (int i = 0; i < 2000 && RecvMsgImport(text, sizeof(text) - 1) == 1; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            char* out = nullptr;
            char command[] = R"({"cmd":1})";
            HttpTransSendCmd(command);  // no service any more: nothing runs
            Json::Value parsed(Json::objectValue);
            parsed["cmd"] = 1;
            bool gone = RecvMsgImport(text, sizeof(text) - 1) == 0 && SendMsgExport(&out) == 0 &&
                        ServiceStartup() == 0 && HttpTransCallCmd(&parsed) == nullptr;
            std::_Exit(gone ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
