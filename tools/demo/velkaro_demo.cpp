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
// "velkaro-demo: <step> failed: <why>" and the program exits with 1 (2 for bad arguments).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AppController.h"
#include "brinx/base/base_func.h"
#include "plumet/ConfigManager.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/ServiceModel.h"
#include "sarvoclient/kelto_sarvo_client.h"

#include "main_queue.h"

namespace {

constexpr const char* kDefaultPassword = "Velkaro-Demo-1";
// How long after a refusal the client may take to report the lost terminal that brought it.
constexpr int kLossReportMs = 1000;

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

// A refusal as the user reads it: the pin check's own (the terminal's certificate, the pin store) with the file.
std::string Refusal(int error) {
    const std::string code = " (error " + std::to_string(error) + ")";
    switch (error) {
        case 30: return "the terminal's certificate is not the one pinned in " + g_pins + code;
        case 40: return "the terminal's certificate cannot be pinned: " + g_pins + " cannot be written" + code;
        case 41: return "the pinned certificates cannot be read: " + g_pins + " is damaged or no file" + code;
        default: return "refused with error " + std::to_string(error);
    }
}

// Runs the main queue until the outcome (or the failure that stands for it) arrives or the connection ends; a
// refusal, the connection's end or the time-out fails the step. A refusal that a lost terminal brought is told as
// the loss, which the client reports a moment after it.
void Await(const char* step, ConnectionMgr& manager, const Receiver& receiver, const Outcome& outcome, int ms,
           const Outcome& failure = Outcome{}) {
    const bool ownEnd = &outcome == &receiver.disconnect;
    const auto ended = [&] { return !ownEnd && receiver.Ended(); };
    if (!g_queue.RunUntil(manager, [&] { return outcome.done || failure.done || ended(); }, ms)) {
        Fail(step, "no answer within " + std::to_string(ms) + " ms");
    }
    if (ended()) Fail(step, EndOf(receiver));
    const Outcome& got = outcome.done ? outcome : failure;
    if (got.ok) return;
    if (!ownEnd && g_queue.RunUntil(manager, ended, kLossReportMs)) Fail(step, EndOf(receiver));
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

    // The client's support folder goes under the logs folder; its settings lead the search and the connection
    // to the loopback terminal.
    setenv("XDG_DATA_HOME", logs.c_str(), 1);
    const std::string support = brinx::getApplicationSupportPath().str();
    std::error_code made;
    std::filesystem::create_directories(support, made);
    {
        std::ofstream settings(support + "/VKConfig.ini", std::ios::trunc);
        settings << "[CONNECTION]\nmulticast-ipv4-address=" << terminal << "\nbroadcast-ipv4-address=" << terminal
                 << "\ngroup-port=" << searchPort << "\nsearch-max-terminal-num=1\nsearch-over-time=5000"
                 << "\ntcp-port=" << controlPort << "\nhttps-port=" << httpsPort << "\n";
        if (!settings) Fail("settings", "cannot write " + support + "/VKConfig.ini");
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
    g_queue.RunUntil(manager, [&] { return receiver.found || receiver.searchEnded; }, 8000);
    if (!receiver.found) Fail("search", "no terminal answered");
    Ok("search", receiver.terminal.ipAddress + " \"" + receiver.terminal.terminalName + "\"");

    if (!manager.ConnectTerminal(receiver.terminal)) Fail("connect", "the client refused the request");
    Await("connect", manager, receiver, receiver.connect, 15000);
    Ok("connect");

    if (!manager.VerifyConnection(password.c_str())) Fail("authenticate", "the client refused the request");
    Await("authenticate", manager, receiver, receiver.verify, 15000);
    Ok("authenticate");

    if (until.empty()) {
        if (!manager.SendAux()) Fail("share", "the client refused the request");
        // A failed send of the share's data fails the share as its refusal would.
        Await("share", manager, receiver, receiver.share, 15000, receiver.sendFailed);
        Ok("share");
        // The share runs while the main thread goes on taking the pump's items.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(shareSeconds);
        g_queue.RunUntil(manager, [&] { return receiver.Ended() || std::chrono::steady_clock::now() >= end; },
                         shareSeconds * 1000 + 100);
        if (receiver.Ended()) Fail("share", EndOf(receiver));
        if (receiver.sendFailed.done || (receiver.share.done && !receiver.share.ok)) Fail("share", "sending failed");
        if (!manager.StopAux()) Fail("stop", "the client refused the request");
        Await("stop", manager, receiver, receiver.stop, 10000);
        Ok("stop");
    }

    if (!manager.DisconnectTermianl()) Fail("disconnect", "the client refused the request");
    Await("disconnect", manager, receiver, receiver.disconnect, 10000);
    Ok("disconnect");
    End();
    Ok("uninit");
    return 0;
}
