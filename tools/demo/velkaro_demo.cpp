// velkaro-demo: drives the service component's client through one whole road against a terminal on the loopback
// network, as a graphical program does: the client's start (settings, records, logs, the projection client, the
// configuration and the capture and codec callbacks), then through the connection manager and its signals the
// search, connect, authentication (the terminal's certificate pinned on first use), the share (with the sending
// token), its stop, disconnect and the client's end.
//   velkaro-demo --terminal ADDRESS --search-port P --https-port H --control-port C --logs DIR --work DIR
//                [--share-seconds N] [--until authenticate] [--sound] [--capture macos|windows]
// With --sound the share carries the computer's sound as the programs' does, through the device layer's audio
// loopback on the default output of the sound server (PULSE_SERVER); without it no sound is captured. --capture
// takes the screen as the macOS-branch program does (the default) or as the Windows program does.
// The client's support folder (settings, records, logs) goes under --logs. The password is VELKARO_DEMO_PASSWORD
// (default below), never printed. Each step prints "<step>: ok"; the first that fails prints
// "velkaro-demo: <step> failed: <why>" and the program exits with 1 (2 for bad arguments). SIGTERM, SIGINT (Ctrl+C)
// and SIGHUP end the run as its own end does: "interrupted: <signal> during <step>", then the share stopped and the
// connection ended where they were asked for (their "stop: ok", "disconnect: ok"), "uninit: ok" and status 0.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "AppController.h"
#include "brinx/base/base_func.h"
#include "plumet/ConfigManager.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/ServiceModel.h"
#include "privatefiles/private_files.h"
#include "quitsignals/quit_signals.h"
#include "sarvoclient/kelto_sarvo_client.h"

#include "main_queue.h"

namespace {

constexpr const char* kDefaultPassword = "Velkaro-Demo-1";
// How long after a refusal the client may take to report the lost terminal that brought it.
constexpr int kLossReportMs = 1000;
// How long each of the share's stop and the disconnect may take when a signal ends the run.
constexpr int kEndStepMs = 1500;

using uc::model::VKClient;
using uc::model::connection::ConnectionMgr;
using velkaro::demo::MainQueue;
using velkaro::demo::NoSound;
using velkaro::demo::Outcome;
using Receiver = velkaro::demo::RoadReceiver;

VKClient* g_client = nullptr;
MainQueue g_queue;
bool g_sound = false;
// The client's certificate pins (under --work).
std::string g_pins;
// What the road asked for so far: what a signal's end has to end.
bool g_connectAsked = false;
bool g_shareAsked = false;

// The first quit signal that came (0: none). A thread of its own waits for it on the signals' pipe and ends the
// main queue's wait: the main thread then ends the road.
std::atomic<int> g_signal{0};

class SignalWatch {
public:
    void Start() {
        const int signals = quitsignals::Catch();
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (signals < 0 || stop_ < 0) return;
        thread_ = std::thread([this, signals] {
            pollfd p[2] = {{signals, POLLIN, 0}, {stop_, POLLIN, 0}};
            for (;;) {
                if (::poll(p, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (p[1].revents != 0) return;
                const int signal = quitsignals::Take();
                int none = 0;
                if (signal != 0 && g_signal.compare_exchange_strong(none, signal)) g_queue.Interrupt();
            }
        });
    }
    // Ends the watch; the signals caught stay caught: the run is ending anyway.
    void Stop() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0) ::close(stop_);
        stop_ = -1;
    }

private:
    std::thread thread_;
    int stop_ = -1;
};
SignalWatch g_signalWatch;

const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

// Ends what runs (the client's pump, the projection client, the capture) before the program exits.
void End() {
    if (g_client != nullptr) {
        if (g_client->connectionMgr != nullptr) g_client->connectionMgr->DisconObserver();
        g_client->UnInit();
    }
    g_queue.Drop();
    ScreenShootManager::destory();
    // As a host does when it terminates: the loopback stops recording before the process goes.
    if (g_sound) AppController::getAudioInstance()->applicationWillTerminate();
    g_signalWatch.Stop();
}

[[noreturn]] void Fail(const char* step, const std::string& why) {
    std::fprintf(stderr, "velkaro-demo: %s failed: %s\n", step, why.c_str());
    End();
    std::exit(1);
}

void Ok(const char* step, const std::string& detail = "") {
    std::printf("%s: ok%s%s\n", step, detail.empty() ? "" : " ", detail.c_str());
    std::fflush(stdout);
}

// Why the connection ended without the user's disconnect: the terminal's own end, or the client's report of a
// terminal it lost (the result of a disconnect nobody asked for).
std::string EndOf(const Receiver& receiver) {
    if (receiver.serverEnded) return "the terminal ended the connection (" + std::to_string(receiver.serverError) + ")";
    return "the terminal was lost (error " + std::to_string(receiver.disconnect.error) + ")";
}

// A refusal as the user reads it: the pin check's own (the terminal's certificate, the pin store) with the file; a
// connection that failed is the terminal lost (gone since the search found it).
std::string Refusal(int error) {
    const std::string code = " (error " + std::to_string(error) + ")";
    switch (error) {
        case VK_E_ERROR_CONNECT_FAIL: return "the terminal was lost" + code;
        case 30: return "the terminal's certificate is not the one pinned in " + g_pins + code;
        case 40: return "the terminal's certificate cannot be pinned: " + g_pins + " cannot be written" + code;
        case 41: return "the pinned certificates cannot be read: " + g_pins + " is damaged or no file" + code;
        default: return "refused with error " + std::to_string(error);
    }
}

// A quit signal came during step: the share asked for is stopped and the connection asked for ended, each waited
// for a moment as at the road's own end, then the client ends and so does the program, with status 0.
[[noreturn]] void EndOnSignal(const char* step, ConnectionMgr& manager, const Receiver& receiver) {
    std::printf("interrupted: %s during %s\n", SignalName(g_signal.load()), step);
    std::fflush(stdout);
    g_queue.Resume();
    if (g_shareAsked && !receiver.Ended() && manager.StopAux()) {
        g_queue.RunUntil(manager, [&] { return receiver.stop.done || receiver.Ended(); }, kEndStepMs);
        if (receiver.stop.done && receiver.stop.ok) Ok("stop");
    }
    if (g_connectAsked && !receiver.Ended() && manager.DisconnectTermianl()) {
        g_queue.RunUntil(manager, [&] { return receiver.disconnect.done; }, kEndStepMs);
        if (receiver.disconnect.done) Ok("disconnect");
    }
    End();
    Ok("uninit");
    std::exit(0);
}

// Runs the main queue until done holds or ms have passed; a quit signal that came meanwhile ends the run.
bool RunStep(const char* step, ConnectionMgr& manager, const Receiver& receiver, const std::function<bool()>& done,
             int ms) {
    const bool held = g_queue.RunUntil(manager, done, ms);
    if (g_signal.load() != 0) EndOnSignal(step, manager, receiver);
    return held;
}

// Runs the main queue until the outcome (or the failure that stands for it) arrives or the connection ends; a
// refusal, the connection's end or the time-out fails the step. A refusal that a lost terminal brought is told as
// the loss, which the client reports a moment after it.
void Await(const char* step, ConnectionMgr& manager, const Receiver& receiver, const Outcome& outcome, int ms,
           const Outcome& failure = Outcome{}) {
    const bool ownEnd = &outcome == &receiver.disconnect;
    const auto ended = [&] { return !ownEnd && receiver.Ended(); };
    if (!RunStep(step, manager, receiver, [&] { return outcome.done || failure.done || ended(); }, ms)) {
        Fail(step, "no answer within " + std::to_string(ms) + " ms");
    }
    if (ended()) Fail(step, EndOf(receiver));
    const Outcome& got = outcome.done ? outcome : failure;
    if (got.ok) return;
    if (got.error == VK_E_ERROR_CONNECT_FAIL) Fail(step, Refusal(got.error));
    if (!ownEnd && RunStep(step, manager, receiver, ended, kLossReportMs)) Fail(step, EndOf(receiver));
    Fail(step, Refusal(got.error));
}

int Usage() {
    std::fprintf(stderr,
                 "usage: velkaro-demo --terminal ADDRESS --search-port P --https-port H --control-port C "
                 "--logs DIR --work DIR [--share-seconds N] [--until authenticate] [--sound] "
                 "[--capture macos|windows]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string terminal, logs, work, until, capture = "macos";
    int searchPort = 0, httpsPort = 0, controlPort = 0, shareSeconds = 4;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--sound") {
            g_sound = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--terminal") {
            terminal = value;
        } else if (arg == "--search-port") {
            searchPort = std::atoi(value.c_str());
        } else if (arg == "--https-port") {
            httpsPort = std::atoi(value.c_str());
        } else if (arg == "--control-port") {
            controlPort = std::atoi(value.c_str());
        } else if (arg == "--logs") {
            logs = value;
        } else if (arg == "--work") {
            work = value;
        } else if (arg == "--share-seconds") {
            shareSeconds = std::atoi(value.c_str());
        } else if (arg == "--until") {
            until = value;
        } else if (arg == "--capture") {
            capture = value;
        } else {
            return Usage();
        }
    }
    auto port = [](int p) { return p > 0 && p <= 65535; };
    if (terminal.empty() || logs.empty() || work.empty() || !port(searchPort) || !port(httpsPort) ||
        !port(controlPort) || shareSeconds < 1 || (!until.empty() && until != "authenticate") ||
        (capture != "macos" && capture != "windows")) {
        return Usage();
    }
    const char* env = std::getenv("VELKARO_DEMO_PASSWORD");
    const std::string password = env != nullptr && *env != '\0' ? env : kDefaultPassword;

    // Before any thread: the allocator as the programs have it.
    VKClient::TuneAllocator();
    // From the start on, before the client's threads: a quit signal ends the run as its end does.
    g_signalWatch.Start();

    // The client's support folder goes under the logs folder; its settings lead the search and the connection
    // to the loopback terminal. Only a file written whole counts (a full disk leaves it empty).
    setenv("XDG_DATA_HOME", logs.c_str(), 1);
    const std::string support = brinx::getApplicationSupportPath().str();
    if (!privatefiles::MakeFolders(support)) Fail("settings", "cannot make " + support + ": " + std::strerror(errno));
    {
        const std::string file = support + "/VKConfig.ini";
        const std::string text = "[CONNECTION]\nmulticast-ipv4-address=" + terminal + "\nbroadcast-ipv4-address=" +
                                 terminal + "\ngroup-port=" + std::to_string(searchPort) +
                                 "\nsearch-max-terminal-num=1\nsearch-over-time=5000\ntcp-port=" +
                                 std::to_string(controlPort) + "\nhttps-port=" + std::to_string(httpsPort) + "\n";
        FILE* settings = privatefiles::OpenStream(file.c_str(), "w");
        bool written = settings != nullptr && std::fwrite(text.data(), 1, text.size(), settings) == text.size() &&
                       std::fflush(settings) == 0;
        const int why = errno;
        if (settings != nullptr && std::fclose(settings) != 0) written = false;
        if (!written) Fail("settings", "cannot write " + file + ": " + std::strerror(why != 0 ? why : errno));
    }
    Ok("settings", support);

    // As the program takes it: the Windows program's pictures with the pointer, converted by the video engine.
    if (capture == "windows") g_shareCapture.store(ShareCapture::kDataCapture);
    // The screen capture takes the audio loopback controller by itself.
    static NoSound noSound;
    if (!g_sound) ScreenShootManager::setAudioControl(&noSound);
    tagSARVO_S_SCREEN_INFO screen{};
    CConfigManager::CaptureScreenInfoCallback(&screen);
    if (screen.width == 0 || screen.height == 0) Fail("capture", "no screen (is DISPLAY an X server?)");
    Ok("capture", std::to_string(screen.width) + "x" + std::to_string(screen.height));

    g_pins = work + "/peer_pins";
    if (kelto_sarvo_set_tls_trust(nullptr, g_pins.c_str(), 0) != SARVO_OK) Fail("trust", "the client refused it");
    g_client = VKClient::GetClient();
    if (!g_client->Init(VK_E_PRODUCT_NORMAL)) Fail("init", "the client did not start (see its log)");
    Ok("init");

    ConnectionMgr& manager = *g_client->connectionMgr;
    Receiver receiver;
    velkaro::demo::ConnectRoad(manager, receiver);
    manager.SetObserver(&g_queue);

    if (!manager.StartSearchTerminals()) Fail("search", "the client refused the search");
    RunStep("search", manager, receiver, [&] { return receiver.found || receiver.searchEnded; }, 8000);
    if (!receiver.found) Fail("search", "no terminal answered");
    Ok("search", receiver.terminal.ipAddress + " \"" + receiver.terminal.terminalName + "\"");

    g_connectAsked = true;
    if (!manager.ConnectTerminal(receiver.terminal)) Fail("connect", "the client refused the request");
    Await("connect", manager, receiver, receiver.connect, 15000);
    Ok("connect");

    if (!manager.VerifyConnection(password.c_str())) Fail("authenticate", "the client refused the request");
    Await("authenticate", manager, receiver, receiver.verify, 15000);
    Ok("authenticate");

    if (until.empty()) {
        g_shareAsked = true;
        if (!manager.SendAux()) Fail("share", "the client refused the request");
        // A failed send of the share's data fails the share as its refusal would.
        Await("share", manager, receiver, receiver.share, 15000, receiver.sendFailed);
        Ok("share");
        // The share runs while the main thread goes on taking the pump's items.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(shareSeconds);
        RunStep("share", manager, receiver,
                [&] { return receiver.Ended() || std::chrono::steady_clock::now() >= end; },
                shareSeconds * 1000 + 100);
        if (receiver.Ended()) Fail("share", EndOf(receiver));
        if (receiver.sendFailed.done || (receiver.share.done && !receiver.share.ok)) Fail("share", "sending failed");
        g_shareAsked = false;
        if (!manager.StopAux()) Fail("stop", "the client refused the request");
        Await("stop", manager, receiver, receiver.stop, 10000);
        Ok("stop");
    }

    g_connectAsked = false;
    if (!manager.DisconnectTermianl()) Fail("disconnect", "the client refused the request");
    Await("disconnect", manager, receiver, receiver.disconnect, 10000);
    Ok("disconnect");
    End();
    Ok("uninit");
    return 0;
}
