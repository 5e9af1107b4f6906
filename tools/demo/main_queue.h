// What a program driving the service component's connection manager without a graphical toolkit needs: a
// main-thread queue for the pump's items, the outcome of a step, the road's signals and the receiver of what they
// report, and a capture with no sound to pause. Shared by velkaro-demo and velkaro-soak.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "framework/MsgItem.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/ServiceModel.h"

namespace velkaro::demo {

// The pump hands items over on its thread, the main thread runs them, so the connection manager's signals fire
// there.
class MainQueue : public uc::model::connection::ConnectionUiObserver {
public:
    bool OnConnectionNotification(void* item) override {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
        changed_.notify_all();
        return true;
    }
    // Runs queued items until done() holds; false after ms, or at once when Interrupt was called meanwhile (once
    // for each call of it).
    bool RunUntil(uc::model::connection::ConnectionMgr& manager, const std::function<bool()>& done, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            void* item = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!changed_.wait_until(lock, until, [&] { return !items_.empty() || interrupted_; })) return done();
                if (interrupted_) {
                    interrupted_ = false;
                    return done();
                }
                item = items_.front();
                items_.pop_front();
            }
            manager.HandleConnectionNotify(item);
        }
        return true;
    }
    // Ends the wait of RunUntil running now, or of the next one (any thread).
    void Interrupt() {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
        changed_.notify_all();
    }
    // Forgets an Interrupt that no RunUntil has met yet: the waits from here on run their time.
    void Resume() {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = false;
    }
    void Drop() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (void* item : items_) delete static_cast<davo::framework::MsgItem*>(item);
        items_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<void*> items_;
    bool interrupted_ = false;
};

// What the connection manager reported for one step.
struct Outcome {
    bool done = false;
    bool ok = false;
    int32_t error = 0;
    void Set(bool success, int32_t id) {
        done = true;
        ok = success;
        error = id;
    }
};

// What the connection manager reported in the current road, and the authentication results of the whole run. A
// failed send of the share's data is its own outcome (sendFailed), beside the share's start (share).
class RoadReceiver : public sigslot::has_slots {
public:
    void Search(bool stopped, tagVK_SEARCH_STOP_REASON, uc::model::Terminal found) {
        if (!stopped && !this->found) {
            this->found = true;
            terminal = found;
        }
        if (stopped) searchEnded = true;
    }
    void Connect(bool ok, tagVK_ERROR_ID id) { connect.Set(ok, id); }
    void Verify(bool ok, tagVK_ERROR_ID id, uint32_t) {
        ++verifyResults;
        verify.Set(ok, id);
    }
    // The terminal taking the share, or the client's own result of it.
    void SendAux(bool ok, tagVK_ERROR_ID id) { share.Set(ok, id); }
    void ServerSendAux() { share.Set(true, 0); }
    void SendData(bool ok, tagVK_ERROR_ID id) {
        if (!ok) sendFailed.Set(false, id);
    }
    void StopAux(bool ok, tagVK_ERROR_ID id) { stop.Set(ok, id); }
    void ServerStopAux() { stop.Set(true, 0); }
    void Disconnect(bool ok, tagVK_ERROR_ID id) { disconnect.Set(ok, id); }
    void ServerDisconnect(bool, tagVK_ERROR_ID id) {
        serverEnded = true;
        serverError = id;
    }
    // The connection ended without a disconnect asked for: the terminal's end, or a loss the client reports as the
    // result of a disconnect.
    bool Ended() const { return serverEnded || disconnect.done; }
    int32_t EndError() const { return serverEnded ? serverError : disconnect.error; }
    void NewRoad() {
        found = searchEnded = serverEnded = false;
        serverError = 0;
        connect = verify = share = sendFailed = stop = disconnect = Outcome{};
    }

    bool found = false;
    bool searchEnded = false;
    uc::model::Terminal terminal;
    Outcome connect, verify, share, sendFailed, stop, disconnect;
    bool serverEnded = false;
    int32_t serverError = 0;
    int verifyRequests = 0;
    int verifyResults = 0;
};

// Connects the connection manager's signals of a road (search to disconnect) to the receiver's slots of these names.
template <class Receiver>
void ConnectRoad(uc::model::connection::ConnectionMgr& manager, Receiver& receiver) {
    manager.SearchResultSignal.connect(&receiver, &Receiver::Search);
    manager.ClientConnectResultSignal.connect(&receiver, &Receiver::Connect);
    manager.VerifyResultSignal.connect(&receiver, &Receiver::Verify);
    manager.ClientSendAuxResultSignal.connect(&receiver, &Receiver::SendAux);
    manager.ClientSendDataResultSignal.connect(&receiver, &Receiver::SendData);
    manager.ClientStopAuxResultSignal.connect(&receiver, &Receiver::StopAux);
    manager.ServerSendAuxNotifySignal.connect(&receiver, &Receiver::ServerSendAux);
    manager.ServerStopAuxNotifySignal.connect(&receiver, &Receiver::ServerStopAux);
    manager.ClientDisconnectResultSignal.connect(&receiver, &Receiver::Disconnect);
    manager.ServerDisconnectNotifySignal.connect(&receiver, &Receiver::ServerDisconnect);
}

// These programs share no sound: the capture's start and stop have no sound forwarding to pause.
class NoSound : public ScreenShootAudioControl {
public:
    void setAudioPauseFlag(bool) override {}
};

}  // namespace velkaro::demo
