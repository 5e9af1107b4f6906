#pragma once
// A client with three managers that record the items the message pump hands them, for the pump's tests; the
// message layer's loop the projection client needs; a client whose operations do nothing.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brinx/base/base_func.h"
#include "framework/MsgItem.h"
#include "kelto_msg.h"
#include "plumet/ServiceModel.h"
#include "testkit/timing.h"

namespace pumptest {

// A loopback address of this process's own, for a peer that must listen on a fixed port (the terminal's web
// interface on 443): copies of a test program that run at the same time never meet there. The slot (1 to 3) tells
// apart the peers of one process; with the pid (below 2^22) it fills 127.64.0.0 to 127.255.255.254, away from
// the 127.0.0.x addresses other tests name.
inline std::string OwnLoopbackAddress(unsigned slot) {
    const unsigned host = std::min((slot & 3u) << 22 | (static_cast<unsigned>(::getpid()) & 0x3fffffu), 0xfffffeu);
    return "127." + std::to_string(host >> 16) + "." + std::to_string(host >> 8 & 0xffu) + "." +
           std::to_string(host & 0xffu);
}

// 0 when a TCP socket can be bound to the address and port now, else the bind's errno.
inline int BindError(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int error = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The message layer's loop, run once per test program as a host library would run it.
inline void EnsureMsgLoop() {
    static std::once_flag once;
    // Never destroyed: a test process that ends by exit() with the loop still running must not meet a joinable
    // thread object among the static destructors.
    static std::thread& loop = *new std::thread;
    std::call_once(once, [] {
        if (ZORP_MSGP_IsRuning() != 0) return;
        loop = std::thread([] { ZORP_MSGP_Main(); });
        velkaro::testkit::eventually([] { return ZORP_MSGP_IsRuning() != 0; });
        struct Stop : ::testing::Environment {
            void TearDown() override {
                if (!loop.joinable()) return;
                ZORP_MSGP_Uninit();
                loop.join();
            }
        };
        ::testing::AddGlobalTestEnvironment(new Stop);
    });
    ASSERT_NE(0u, ZORP_MSGP_IsRuning());
}

// The same loop for the desktop programs' tests, which keep the projection client running between cases: when the
// loop stops at the program's end, the client's main thread winds down (its media service stop unloads the
// engines) and the library ends it before the media service goes. NSS and NSPR under the engine's libsrtp2 live
// as long as the process and nothing frees them: that third-party library stays loaded, as in a host's process.
inline void EnsureMsgLoopToTheEnd() {
    EnsureMsgLoop();
    static std::once_flag once;
    std::call_once(once, [] {
        void* srtp = dlopen("libsrtp2.so.1", RTLD_NOW | RTLD_NODELETE);
        if (srtp != nullptr) dlclose(srtp);
    });
}

// The call library and video engine the projection client's media service loads by name, kept mapped for the
// whole program: the engine holds state for the life of the process, which an unmapped library would leave
// unreachable at the leak check. True when both are mapped.
inline bool KeepVideoEngineMapped() {
    Dl_info info{};
    // The message layer is always a shared library of the program folder (the service component may be built into
    // the test program).
    if (dladdr(reinterpret_cast<void*>(&ZORP_MSGP_IsRuning), &info) == 0) return false;
    const std::string folder = std::filesystem::path(info.dli_fname).parent_path().string();
    bool mapped = true;
    for (const char* name : {"libkelto_call_video.so", "libVIMO_Video.so"}) {
        mapped = dlopen((folder + "/" + name).c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr && mapped;
    }
    return mapped;
}

// Expects none of the secrets in any log file of the support folder (where every log of the process goes), and at
// least one log file.
inline void ExpectNoSecretInLogs(const std::vector<std::string>& secrets) {
    namespace fs = std::filesystem;
    const std::string support = brinx::getApplicationSupportPath().str();
    ASSERT_FALSE(support.empty());
    int logs = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(support, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".log") continue;
        ++logs;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& secret : secrets) {
            EXPECT_EQ(std::string::npos, text.find(secret)) << it->path() << " " << secret;
        }
    }
    EXPECT_GT(logs, 0);
}

// The service component's own log in the support folder, or "".
inline std::string ServiceLog() {
    std::ifstream in(brinx::getApplicationSupportPath().str() + "/log/QorQX.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names the shipped library exports (nm's demangled list of its defined dynamic symbols).
inline std::string ExportedSymbols() {
    const std::string command = std::string("nm -DC --defined-only '") + PLUMET_SHARED_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string symbols;
    if (pipe == nullptr) return symbols;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) symbols += line;
    EXPECT_EQ(0, pclose(pipe));
    return symbols;
}

// A client whose own operations do nothing; tests set its manager pointers.
class StubClient : public uc::model::VKClient {
public:
    bool Init(tagPRODUCT_TYPE) override { return true; }
    bool UnInit() override { return true; }
    int32_t getCurrentSystemVersion() override { return 0; }
    std::string GetClientVersion() override { return version; }
    void SetCloseButtonAction(tagCLOSE_BUTTON_ACTION) override {}
    tagCLOSE_BUTTON_ACTION GetCloseButtonAction() override { return tagCLOSE_BUTTON_ACTION{}; }
    void SetIsWindowHiddenOnShare(bool) override {}
    bool GetIsWindowHiddenOnShare() override { return false; }
    bool SetYeltAddress(std::string) override { return false; }
    std::string GetYeltAddress() override { return std::string(); }
    bool SetYeltPort(std::string) override { return false; }
    std::string GetYeltPort() override { return std::string(); }
    bool SetYeltUnicode(std::string) override { return false; }
    std::string GetYeltUnicode() override { return std::string(); }
    bool GetAccelerateStatus() override { return false; }
    void SetNeedAccelerateStatus(bool) override {}

    // What GetClientVersion answers.
    std::string version;
};

struct Received {
    davo::framework::msgtype type;
    std::string content;
};

// What one manager was handed, in order.
class Recorder : public davo::framework::BusinessMsgCallback {
public:
    bool handle(davo::framework::MsgItem& item) override {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back({item.type, item.content});
        return true;
    }
    std::vector<Received> Items() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    size_t Count() { return Items().size(); }
    // Waits until at least n items arrived; false after the time-out.
    bool WaitFor(size_t n, int ms = 5000) {
        return velkaro::testkit::eventually([&] { return Count() >= n; }, ms);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Received> items_;
};

// The signals a test receives, as text in the order they fired (from any thread).
class SignalLog {
public:
    std::vector<std::string> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }
    // The last signal, or "".
    std::string Last() {
        auto all = All();
        return all.empty() ? std::string() : all.back();
    }
    // The last signal starting with prefix, or "".
    std::string Last(const std::string& prefix) {
        std::string last;
        for (const auto& s : All())
            if (s.rfind(prefix, 0) == 0) last = s;
        return last;
    }
    size_t Count(const std::string& prefix) {
        size_t n = 0;
        for (const auto& s : All()) n += s.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        fired_.clear();
    }

protected:
    void Add(std::string s) {
        std::lock_guard<std::mutex> lock(mutex_);
        fired_.push_back(std::move(s));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> fired_;
};

// Managers that answer every request with "no" and free the items handed to them: the base of the recording
// managers, and enough for tests that only need the managers' signals.
class PlainConnection : public virtual uc::model::connection::ConnectionMgr {
public:
    // The item is the manager's, whatever it decides.
    bool HandleConnectionNotify(void* item) override {
        delete static_cast<davo::framework::MsgItem*>(item);
        return false;
    }
    bool Init() override { return true; }
    void UnInit() override {}
    bool StartSearchTerminals() override { return false; }
    bool StopSearchTerminals() override { return false; }
    bool PairIpReq() override { return false; }
    bool PairPSCReq() override { return false; }
    bool PairESNReq() override { return false; }
    bool GetWifiStateReq() override { return false; }
    bool ConnectTerminal(uc::model::Terminal) override { return false; }
    bool NotifyConnected() override { return false; }
    bool NoPassWordVerifyConnection() override { return false; }
    bool PPTIsFullScreenConnection(bool) override { return false; }
    bool VerifyConnection(const char*) override { return false; }
    bool DisconnectTermianl() override { return false; }
    bool NotifyDisConnected() override { return false; }
    bool SendAux() override { return false; }
    bool NotifySendAuxStarted() override { return false; }
    bool StopAux() override { return false; }
    bool NotifyAuxStoped() override { return false; }
    bool RequestUpgradeInfo(tagVK_DEV_TYPE) override { return false; }
    void DisconObserver() override {}
    std::string ParserInputInfo(std::string) override { return std::string(); }
    bool SearchProjectCode(const tagSEARCH_PROJECTION_CODE_PARAM*) override { return false; }
    bool ClinetTestYeltHttpDetect(const tagSARVO_HTTP_DETECT_PARAM*) override { return false; }
    uint8_t GetServerConfState() override { return 0; }
    std::string GetSolutionVersion() override { return std::string(); }
};

class Connection : public Recorder, public PlainConnection {};

class PlainWebChannel : public virtual uc::model::webchannel::WebControlChannelMgr {
public:
    // The item is the manager's, whatever it decides.
    bool HandleWebControlChannelNotify(void* item) override {
        delete static_cast<davo::framework::MsgItem*>(item);
        return false;
    }
    bool Init() override { return true; }
    void DisconObserver() override {}
    bool CreateVirtualRemoteControlChannel(std::string) override { return false; }
    bool CloseVirtualRemoteControlChannel(std::string) override { return false; }
    bool MicControl(bool) override { return false; }
    bool SendEditContent(std::string) override { return false; }
    bool SetSpeakerVolume(uint32_t) override { return false; }
    bool GetSpeakerInitVolume() override { return false; }
    bool CameraControl(tagVK_WEB_CTRL_CAMCTRL_COMMAND, tagVK_WEB_CTRL_CAMCTRL_STATE) override { return false; }
    bool VirtualRemoteControlWithKeyValue(tagVK_WEB_CTRL_KEYVALUE, tagVK_WEB_CTRL_KEYSTATE) override {
        return false;
    }
};

class WebChannel : public Recorder, public PlainWebChannel {};

class PlainCallControl : public virtual uc::model::webchannel::CallControlMgr {
public:
    // The item is the manager's, whatever it decides.
    bool HandleCallControlNotify(void* item) override {
        delete static_cast<davo::framework::MsgItem*>(item);
        return false;
    }
    bool Init() override { return true; }
    void DisconObserver() override {}
    bool Call(std::string) override { return false; }
    bool CancelCall(uint32_t) override { return false; }
    bool SecondDial(std::string) override { return false; }
    bool HangUpCall(uint32_t) override { return false; }
    bool EndConf() override { return false; }
};

class CallControl : public Recorder, public PlainCallControl {};

// The client owning the three recording managers (and no record manager).
class Client : public StubClient {
public:
    Client() {
        connectionMgr = &connection;
        webControlChannelMgr = &web;
        callControlMgr = &call;
    }

    void Clear() {
        connection.Clear();
        web.Clear();
        call.Clear();
    }

    Connection connection;
    WebChannel web;
    CallControl call;
};

}  // namespace pumptest
