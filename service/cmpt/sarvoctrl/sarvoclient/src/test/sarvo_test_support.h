#pragma once
// Shared by the client's tests: the message layer's loop run as a host library would run it, and an event
// recorder behind the client's one callback.
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "kelto_call_mediaservice.h"
#include "kelto_msg.h"
#include "sarvo_internal.h"
#include "sarvo_trust.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace sarvotest {

// A socket of that type bound to 127.0.0.1 on a free port, listening when it is a stream socket.
inline int BindLoopback(int type, uint16_t* port) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (type == SOCK_STREAM) listen(fd, 4);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

inline std::thread& LoopThread() {
    static std::thread thread;
    return thread;
}

// Starts the message layer's loop once per test program; stopped when the program ends.
inline void EnsureMsgLoop() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (ZORP_MSGP_IsRuning() != 0) return;
        LoopThread() = std::thread([] { ZORP_MSGP_Main(); });
        velkaro::testkit::eventually([] { return ZORP_MSGP_IsRuning() != 0; });
        struct Stop : ::testing::Environment {
            void TearDown() override {
                if (!LoopThread().joinable()) return;
                ZORP_MSGP_Uninit();
                LoopThread().join();
            }
        };
        ::testing::AddGlobalTestEnvironment(new Stop);
    });
    ASSERT_NE(0u, ZORP_MSGP_IsRuning());
}

// The video engine beside the media service, kept mapped for the whole test program: the engine holds state
// for the life of the process, which an unmapped library would leave unreachable at the leak check.
inline void KeepVideoEngineMapped() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&MEDIA_Init), &info));
        std::string path = info.dli_fname;
        path = path.substr(0, path.rfind('/') + 1) + "libkelto_call_video.so";
        ASSERT_NE(nullptr, dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) << dlerror();
    });
}

struct Event {
    uint32_t id;
    uint32_t param1;
    uint32_t param2;
    bool hasData;
    std::vector<uint8_t> data;
};

// The record size of each event that carries one.
inline size_t RecordSize(uint32_t id) {
    switch (id) {
        case SARVO_E_C_EVT_DEV_SEARCHED: return sizeof(tagSARVO_S_SEARCHDEV_NOTIFY);
        case SARVO_E_C_EVT_UPGRADE_INFO: return sizeof(tagSARVO_S_APP_VER_INFO);
        case SARVO_E_C_EVT_TEMINAL_INFO: return sizeof(tagSARVO_S_TERMINAL_INFO);
        case SARVO_E_C_EVT_CTRL_SESSION_INFO: return sizeof(tagSARVO_S_CTRL_SESSINFO);
        case SARVO_E_C_LISTEN_LOCAL_AUDIO: return sizeof(tagSARVO_S_CONNECTDEV_INFO);
        case SARVO_E_C_AUDIO_DEVICE: return sizeof(tagSARVO_S_AUDIO_DEVICE);
        case SARVO_E_C_SEARCH_PROJECTON_CODE_RESULT: return sizeof(tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT);
        case SARVO_E_C_EVT_DBG_CMD_INFO: return sizeof(tagSARVO_S_DEBUG_CMD);
        case SARVO_E_C_EVT_YELT_DETECT_RESULT: return sizeof(tagSARVO_S_CTRL_DETECT_INFO);
        case SARVO_E_C_EVT_WEB_CTRL_MAILBOX_CONTENT: return sizeof(tagSARVO_S_WEB_CTRL_MAIL_CONTENT);
        case SARVO_E_C_EVT_WEB_CTRL_SPEAKERVOLUME: return sizeof(tagSARVO_S_WEB_CTRL_SPEAKERVOLUME);
        default:
            return id >= SARVO_E_C_EVT_WEB_CTRL_GENERAL_FIRST && id <= SARVO_E_C_EVT_WEB_CTRL_GENERAL_LAST
                       ? sizeof(tagSARVO_S_GENE_RESPONSE)
                       : 0;
    }
}

class Events {
public:
    static Events& Get() {
        static Events events;
        return events;
    }
    static void Callback(uint32_t id, uint32_t param1, uint32_t param2, void* data) {
        Event e{id, param1, param2, data != nullptr, {}};
        if (data != nullptr) {
            const auto* p = static_cast<const uint8_t*>(data);
            e.data.assign(p, p + RecordSize(id));
        }
        Events& self = Get();
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.events_.push_back(std::move(e));
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    std::vector<Event> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<Event> Of(uint32_t id) {
        std::vector<Event> out;
        for (const auto& e : All()) {
            if (e.id == id) out.push_back(e);
        }
        return out;
    }
    // Waits until count events of that id arrived; false after ms.
    bool WaitFor(uint32_t id, size_t count = 1, int ms = 5000) {
        return velkaro::testkit::eventually([&] { return Of(id).size() >= count; }, ms);
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

// A running client (module type 0 unless given) over the test program's loop, with the recorder registered.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureMsgLoop();
        kelto_sarvo_client_test_mode();
        Events::Get().Clear();
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_init(moduleType_));
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_register_process_notifiy(Events::Callback));
    }
    void TearDown() override {
        EXPECT_EQ(SARVO_OK, kelto_sarvo_client_uninit());
        // The notify thread passes event 22 once, as the last event.
        auto events = Events::Get().All();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(SARVO_E_C_EVT_CLIENT_END, events.back().id);
        EXPECT_EQ(1u, Events::Get().Of(SARVO_E_C_EVT_CLIENT_END).size());
    }
    uint32_t moduleType_ = 0;
};

// The descriptors the process holds open; -1 when they cannot be listed.
inline int OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int n = 0;
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    return n;
}

// Every log file of the client in dir, concatenated.
std::string ClientLogs(const velkaro::testkit::TempDir& dir);

// A running client against terminals that speak TLS with certificates of the suite's test PKI: the terminal's
// identity (identity_) and an impostor's of the same names (other_), made once per suite. The pin file and the
// client's logs go to the test's own folder (dir_). A fixture sets the waits it needs, then calls
// StartClient(log level) from its SetUp and StopClient() from its TearDown.
class TerminalClientTest : public ClientTest {
protected:
    static void SetUpTestSuite() {
        pkiDir_ = new velkaro::testkit::TempDir;
        pki_ = new velkaro::testkit::TlsTestPki(pkiDir_->path());
        identity_ = new velkaro::testkit::TlsIdentity(pki_->issue("terminal", {"localhost"}, {"127.0.0.1"}));
        other_ = new velkaro::testkit::TlsIdentity(pki_->issue("impostor", {"localhost"}, {"127.0.0.1"}));
    }
    static void TearDownTestSuite() {
        delete other_;
        delete identity_;
        delete pki_;
        delete pkiDir_;
        other_ = identity_ = nullptr;
        pki_ = nullptr;
        pkiDir_ = nullptr;
    }
    // Peers are trusted by their pins in the test's folder (no CA file, the check on), the client logs there at
    // logLevel, then the client starts.
    void StartClient(uint32_t logLevel) {
        SarvoTrustSetCaFile(nullptr);
        SarvoTrustSetCheckOff(false);
        SarvoTrustSetPinFile(dir_.file("pins").c_str());
        ASSERT_EQ(SARVO_OK, kelto_sarvo_client_log_start(logLevel, 10240, 2, dir_.path().c_str()));
        ClientTest::SetUp();
    }
    void StopClient() {
        ClientTest::TearDown();
        kelto_sarvo_client_log_stop();
        SarvoTrustSetPinFile(nullptr);
    }
    std::string Logs() { return ClientLogs(dir_); }

    inline static velkaro::testkit::TempDir* pkiDir_ = nullptr;
    inline static velkaro::testkit::TlsTestPki* pki_ = nullptr;
    inline static velkaro::testkit::TlsIdentity* identity_ = nullptr;
    inline static velkaro::testkit::TlsIdentity* other_ = nullptr;
    velkaro::testkit::TempDir dir_;
};

// Requests a connection to a terminal on loopback: its HTTPS data port and its control port.
inline void ConnectTerminal(int dataPort, uint16_t ctrlPort) {
    tagSARVO_S_CONNECTDEV_INFO info{};
    std::snprintf(info.dev_addr, sizeof info.dev_addr, "127.0.0.1");
    info.ctrl_port = ctrlPort;
    info.data_port = static_cast<uint32_t>(dataPort);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_connect_dev(&info));
}

inline void Authenticate(const char* password, const char* user = "admin") {
    tagSARVO_S_AUTH_INFO auth{};
    std::snprintf(auth.user_name, sizeof auth.user_name, "%s", user);
    std::snprintf(auth.user_pwd, sizeof auth.user_pwd, "%s", password);
    ASSERT_EQ(SARVO_OK, kelto_sarvo_auth(&auth));
}

// The client's log lines, as its log function gets them (kelto_sarvo_client_register_logfun(LogLines::Capture)).
class LogLines {
public:
    static void Capture(const char*, uint32_t, const char*, const char*, int32_t, const char* format, va_list args) {
        char line[512];
        std::vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(line);
    }
    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }
    // The lines holding part.
    static size_t Count(const std::string& part) {
        std::lock_guard<std::mutex> lock(Mutex());
        size_t n = 0;
        for (const std::string& l : Lines()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // Waits until a line holds part; false after ms.
    static bool WaitFor(const std::string& part, int ms = 5000) {
        return velkaro::testkit::eventually([&] { return Count(part) > 0; }, ms);
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
};
// Every line of a client log (split at each LF) is the header or an entry of this process, ends with its CR and
// holds no other CR: nothing a peer sent started a line of its own.
inline void ExpectEveryLineIsAnEntry(const std::string& log) {
    const std::string time = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])";
    const std::regex entry("(Pennor\\(v3\\.0\\) Begin Time:.*|" + time + "\\[P:" + std::to_string(getpid()) +
                           "/T:\\d+\\].*)\r");
    size_t start = 0;
    for (size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
        const std::string line = log.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(line, entry)) << line;
        EXPECT_EQ(line.find('\r'), line.size() - 1) << line;
        start = end + 1;
    }
    EXPECT_EQ(start, log.size()) << "the log ends with a line end";
}

// The host's receiver of the terminal's input (kelto_register_hid_recv_func(InputRecords::Receive)): the bodies it
// was handed, in order.
class InputRecords {
public:
    static int Receive(const uint8_t* data, uint32_t length) {
        std::lock_guard<std::mutex> lock(Mutex());
        Bodies().emplace_back(data, data + length);
        return 0;
    }
    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Bodies().clear();
    }
    static std::vector<std::vector<uint8_t>> All() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Bodies();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::vector<uint8_t>>& Bodies() {
        static std::vector<std::vector<uint8_t>> bodies;
        return bodies;
    }
};

inline std::string ClientLogs(const velkaro::testkit::TempDir& dir) {
    std::string all;
    for (const char* name : {"kelto_sarvoclient.log", "kelto_sarvoclient_control.log", "kelto_sarvoclient_http.log",
                             "kelto_sarvoclient_api.log"}) {
        all += velkaro::testkit::readFile(dir.file(name));
    }
    return all;
}

// The lines of logs written at error level by source files whose name holds from ("" for every file).
inline std::vector<std::string> ErrorLines(const std::string& logs, const std::string& from = "") {
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin < logs.size()) {
        size_t end = logs.find('\n', begin);
        if (end == std::string::npos) end = logs.size();
        const std::string line = logs.substr(begin, end - begin);
        if (line.find("][Err][") != std::string::npos && line.find(from) != std::string::npos) out.push_back(line);
        begin = end + 1;
    }
    return out;
}

}  // namespace sarvotest
