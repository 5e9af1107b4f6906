#pragma once
// The web control channel manager and the call control manager in a client, fed by the real message pump and the
// projection client, with the program's side played by the test: an observer that queues the items and a drain
// that runs them on the test's thread, every signal recorded as text, and the fake terminal's web interface on
// port 443 of a loopback address of the test process's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CallControlMgrImpl.h"
#include "WebControlChannelMgrImpl.h"
#include "plumet/KELTOManager.h"
#include "pump_fixture.h"
#include "testkit/fake_terminal_web.h"
#include "testkit/tempdir.h"
#include "testkit/timing.h"
#include "testkit/tls_server.h"

namespace webtest {

using davo::framework::MsgItem;
using uc::model::webchannel::CallControlMgrImpl;
using uc::model::webchannel::WebControlChannelMgrImpl;

inline MsgItem* Item(davo::framework::msgtype type, const std::string& xml) {
    auto* item = new MsgItem;
    item->type = type;
    item->content = xml;
    return item;
}

// The item the pump makes of an event of the projection client.
template <class Body>
MsgItem Convert(uint32_t id, uint32_t param1, uint32_t param2, Body* body) {
    uc::model::keltomanager::KELTOManager::InitKeltoMsgProcFuncMap();
    MsgItem item;
    uc::model::keltomanager::KELTOManager::FindKeltoMsgProcFuncAndExecute(id, param1, param2, body, item);
    return item;
}

// The program's observer of both managers: queues the items it is handed (it owns them) and answers `answer`.
class ItemQueue : public uc::model::webchannel::WebControlChannelUiObserver,
                  public uc::model::webchannel::CallControlUiObserver {
public:
    ~ItemQueue() override {
        for (auto& entry : queue_) delete entry.second;
    }
    bool OnWebControlChannelNotification(void* item) override { return Push(true, item); }
    bool OnCallControlNotification(void* item) override { return Push(false, item); }
    // Runs the queued items on the calling thread, each with the manager it came from.
    void Drain(WebControlChannelMgrImpl& web, CallControlMgrImpl& call) {
        for (;;) {
            std::pair<bool, MsgItem*> entry;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) return;
                entry = queue_.front();
                queue_.pop_front();
            }
            if (entry.first) {
                web.HandleWebControlChannelNotify(entry.second);
            } else {
                call.HandleCallControlNotify(entry.second);
            }
        }
    }
    // Takes the oldest queued item (null when none); the caller owns it.
    MsgItem* Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return nullptr;
        MsgItem* item = queue_.front().second;
        queue_.pop_front();
        return item;
    }
    bool answer = true;

private:
    bool Push(bool web, void* item) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace_back(web, static_cast<MsgItem*>(item));
        return answer;
    }
    std::mutex mutex_;
    std::deque<std::pair<bool, MsgItem*>> queue_;
};

// Every signal of both managers, as text, in order.
class Signals : public sigslot::has_slots, public pumptest::SignalLog {
public:
    Signals(WebControlChannelMgrImpl& web, CallControlMgrImpl& call) {
        web.VirtualRemoteControlChannelCreateResultSignal.connect(this, &Signals::Create);
        web.VirtualRemoteControlChannelCloseResultSignal.connect(this, &Signals::Close);
        web.VirtualRemoteControlChannelContinueStatusSignal.connect(this, &Signals::Continue);
        web.SpeakerInitVolumeResultSignal.connect(this, &Signals::Volume);
        web.MailBoxDataSignal.connect(this, &Signals::Mailbox);
        call.CallResponseResultSignal.connect(this, &Signals::CallResponse);
    }
    ~Signals() override { disconnect_all(); }

    static std::string Of(const tagVK_MAILBOX_DATA& m) {
        return std::to_string(m.mic) + " " + std::to_string(m.chair) + " " + std::to_string(m.callState) + " " +
               std::to_string(m.auxSend);
    }

private:
    static std::string R(bool ok, tagVK_ERROR_ID id) { return std::to_string(ok) + " " + std::to_string(id); }
    void Create(bool ok, tagVK_ERROR_ID id) { Add("Create " + R(ok, id)); }
    void Close(bool ok, tagVK_ERROR_ID id) { Add("Close " + R(ok, id)); }
    void Continue(bool ok, tagVK_ERROR_ID id) { Add("Continue " + R(ok, id)); }
    void Volume(bool ok, short volume) { Add("Volume " + std::to_string(ok) + " " + std::to_string(volume)); }
    void Mailbox(tagVK_MAILBOX_DATA m) { Add("Mailbox " + Of(m)); }
    void CallResponse(tagVK_CALL_RESPONSE r, tagVK_MAILBOX_DATA m) {
        Add("Call " + std::to_string(r.callResult) + " " + std::to_string(r.errorCode) + " " +
            std::to_string(r.siteHandle) + " [" + r.remoteName + "] " + Of(m));
    }

};

// The two managers in a client, their observer set, and their signals recorded.
class Managers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web_.Init());
        ASSERT_TRUE(call_.Init());
        web_.observer = &queue_;
        call_.observer = &queue_;
    }
    void TearDown() override {
        web_.DisconObserver();
        call_.DisconObserver();
        queue_.Drain(web_, call_);
    }
    bool RunWeb(davo::framework::msgtype type, const std::string& xml) {
        return web_.HandleWebControlChannelNotify(Item(type, xml));
    }
    bool RunCall(davo::framework::msgtype type, const std::string& xml) {
        return call_.HandleCallControlNotify(Item(type, xml));
    }

    struct Client : pumptest::StubClient {
        Client() {
            webControlChannelMgr = &web;
            callControlMgr = &call;
        }
        WebControlChannelMgrImpl web{this};
        CallControlMgrImpl call{this};
    };
    Client client_;
    WebControlChannelMgrImpl& web_ = client_.web;
    CallControlMgrImpl& call_ = client_.call;
    ItemQueue queue_;
    Signals signals_{web_, call_};
};

// ... with the projection client running under the message pump, and the fake terminal's web interface.
class WebChannel : public Managers {
protected:
    static void SetUpTestSuite() {
        pkiDir_ = new velkaro::testkit::TempDir;
        pki_ = new velkaro::testkit::TlsTestPki(pkiDir_->path());
        identity_ = new velkaro::testkit::TlsIdentity(pki_->issue("terminal", {"localhost"}, {"127.0.0.1"}));
    }
    static void TearDownTestSuite() {
        delete identity_;
        delete pki_;
        delete pkiDir_;
        identity_ = nullptr;
        pki_ = nullptr;
        pkiDir_ = nullptr;
    }
    void SetUp() override {
        Managers::SetUp();
        pumptest::EnsureMsgLoop();
        kelto_sarvo_client_test_mode();
        g_ProductType = VK_E_PRODUCT_NORMAL;
        ASSERT_TRUE(pump_.QX_KeltoFrameInit());
        started_ = true;
    }
    void TearDown() override {
        if (started_) {
            web_.DisconObserver();
            call_.DisconObserver();
            pump_.QX_KeltoFrameUnInit();
            kelto_sarvo_client_uninit();
        }
        terminal_.reset();
        Managers::TearDown();
    }
    // Starts the fake terminal's web interface on 443 of the process's own loopback address of the slot; skips the
    // test when the port cannot be had (a port below 1024 needs root).
    void StartTerminal(unsigned slot) {
        address_ = pumptest::OwnLoopbackAddress(slot);
        const int error = pumptest::BindError(address_, 443);
        if (error == EACCES || error == EPERM) GTEST_SKIP() << "port 443 needs root: " << std::strerror(error);
        ASSERT_EQ(0, error) << address_ << ": " << std::strerror(error);
        config_.address = address_;
        config_.port = 443;
        terminal_ = std::make_unique<velkaro::testkit::FakeTerminalWeb>(*identity_, config_);
    }
    // Runs the queued items until done holds.
    bool Until(const std::function<bool()>& done, int ms = 10000) {
        return velkaro::testkit::eventually(
            [&] {
                queue_.Drain(web_, call_);
                return done();
            },
            ms);
    }
    // The terminal's control session id, as the projection client reports it (event 16) to the pump.
    void HandOutSessionId(const std::string& id) {
        tagSARVO_S_CTRL_SESSINFO session{};
        std::memcpy(session.acCtrlSessionID, id.data(), std::min(id.size(), sizeof session.acCtrlSessionID));
        uc::model::keltomanager::KELTOManager::QX_KeltoMsgNotifyCB(16, 0, 0, &session);
        ASSERT_TRUE(Until([&] { return web_.HasControlSessionId(); }));
    }
    // Hands out the terminal's password as the session id and opens the channel.
    void Open() {
        ASSERT_NO_FATAL_FAILURE(HandOutSessionId(config_.password));
        ASSERT_TRUE(web_.CreateVirtualRemoteControlChannel(address_));
        ASSERT_TRUE(Until([&] { return signals_.Count("Create") == 1; }));
        EXPECT_EQ("Create 1 0", signals_.Last("Create"));
    }
    // Waits until the terminal received n requests of the action; the body of the last one.
    std::string Body(const std::string& action, int n = 1) {
        EXPECT_TRUE(Until([&] { return terminal_->count(action) >= n; })) << action;
        auto requests = terminal_->requestsOf(action);
        return requests.empty() ? std::string() : requests.back().body;
    }

    // The requests the terminal received, less the keep-alive's mailbox requests.
    size_t Posts() const {
        size_t n = 0;
        for (const std::string& action : terminal_->actions()) n += action != "WEB_GetMailboxDataAPI" ? 1 : 0;
        return n;
    }

    static velkaro::testkit::TempDir* pkiDir_;
    static velkaro::testkit::TlsTestPki* pki_;
    static velkaro::testkit::TlsIdentity* identity_;
    uc::model::keltomanager::KELTOManager pump_{&client_};
    bool started_ = false;
    std::string address_;
    velkaro::testkit::FakeTerminalWebConfig config_;
    std::unique_ptr<velkaro::testkit::FakeTerminalWeb> terminal_;
};
inline velkaro::testkit::TempDir* WebChannel::pkiDir_ = nullptr;
inline velkaro::testkit::TlsTestPki* WebChannel::pki_ = nullptr;
inline velkaro::testkit::TlsIdentity* WebChannel::identity_ = nullptr;

}  // namespace webtest
