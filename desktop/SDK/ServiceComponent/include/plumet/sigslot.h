#pragma once
// The managers' signals: sigslot::qx_signal0 to qx_signal3 (no to three arguments, passed by value) and the
// receiver base sigslot::has_slots. Every signal and every receiver carries its own mutex; connections are
// called in the order they were made, on the emitting thread.
//
// Safe across threads: a slot may disconnect itself or any other receiver during an emit, and a receiver may be
// disconnected or destroyed on another thread while a signal emits. A disconnection waits for a call of that
// receiver still running on another thread, so once it returns no call of the receiver runs or starts.
// WARNING: a receiver destroyed while another thread may emit calls disconnect_all() at the start of its own
// destructor (the base's destructor runs only after the derived part is gone).
#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sigslot {

// The lock policy the managers name: one mutex per signal and per receiver.
class qx_multi_thread_mutex {};

class has_slots;

namespace detail {

struct SignalState;

// The receiver's side: the signals it is connected to.
struct ReceiverState {
    std::mutex mutex;
    std::vector<std::weak_ptr<SignalState>> signals;
};

struct Connection {
    has_slots* receiver = nullptr;
    std::weak_ptr<ReceiverState> receiverState;
    bool connected = true;
    std::multiset<std::thread::id> callers;  // threads inside this connection's call
    virtual ~Connection() = default;
};

struct SignalState {
    std::mutex mutex;
    std::condition_variable idle;
    std::list<std::shared_ptr<Connection>> connections;

    // Cuts the receiver's connections and waits until no other thread is inside one of them.
    void Disconnect(const has_slots* receiver) {
        std::unique_lock<std::mutex> lock(mutex);
        std::vector<std::shared_ptr<Connection>> cut;
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->receiver == receiver) {
                (*it)->connected = false;
                cut.push_back(*it);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        const auto self = std::this_thread::get_id();
        idle.wait(lock, [&] {
            for (const auto& c : cut) {
                if (c->callers.size() != c->callers.count(self)) return false;
            }
            return true;
        });
    }
};

}  // namespace detail

// The base of every receiver.
class has_slots {
public:
    has_slots() : state_(std::make_shared<detail::ReceiverState>()) {}
    has_slots(const has_slots&) : has_slots() {}
    has_slots& operator=(const has_slots&) { return *this; }
    virtual ~has_slots() { disconnect_all(); }

    // Disconnects the receiver from every signal; afterwards none of its slots runs or starts on another thread.
    void disconnect_all() {
        std::vector<std::weak_ptr<detail::SignalState>> signals;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            signals.swap(state_->signals);
        }
        for (auto& weak : signals) {
            if (auto signal = weak.lock()) signal->Disconnect(this);
        }
    }

    // For the signals: the receiver's shared side.
    const std::shared_ptr<detail::ReceiverState>& slot_state() const { return state_; }

private:
    std::shared_ptr<detail::ReceiverState> state_;
};

namespace detail {

template <class... Args>
struct TypedConnection : Connection {
    virtual void Call(Args... args) = 0;
};

template <class Dest, class... Args>
struct MemberConnection : TypedConnection<Args...> {
    Dest* object;
    void (Dest::*method)(Args...);
    void Call(Args... args) override { (object->*method)(args...); }
};

template <class... Args>
class SignalImpl {
public:
    SignalImpl() : state_(std::make_shared<SignalState>()) {}
    SignalImpl(const SignalImpl&) : SignalImpl() {}
    SignalImpl& operator=(const SignalImpl&) { return *this; }
    ~SignalImpl() { disconnect_all(); }

    // Appends a connection to the receiver's member function.
    template <class Dest>
    void connect(Dest* receiver, void (Dest::*method)(Args...)) {
        auto c = std::make_shared<MemberConnection<Dest, Args...>>();
        c->receiver = receiver;
        c->receiverState = receiver->slot_state();
        c->object = receiver;
        c->method = method;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->connections.push_back(c);
        }
        auto rs = receiver->slot_state();
        std::lock_guard<std::mutex> lock(rs->mutex);
        rs->signals.push_back(state_);
    }

    // Removes the receiver's connections (waiting for its calls on other threads).
    void disconnect(has_slots* receiver) { state_->Disconnect(receiver); }

    void disconnect_all() {
        std::list<std::shared_ptr<Connection>> all;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            all.swap(state_->connections);
            for (auto& c : all) c->connected = false;
        }
        for (auto& c : all) {
            if (auto rs = c->receiverState.lock()) {
                std::lock_guard<std::mutex> lock(rs->mutex);
                auto& v = rs->signals;
                v.erase(std::remove_if(v.begin(), v.end(),
                                       [&](const std::weak_ptr<SignalState>& w) {
                                           auto s = w.lock();
                                           return s == nullptr || s == state_;
                                       }),
                        v.end());
            }
        }
        std::unique_lock<std::mutex> lock(state_->mutex);
        const auto self = std::this_thread::get_id();
        state_->idle.wait(lock, [&] {
            for (const auto& c : all) {
                if (c->callers.size() != c->callers.count(self)) return false;
            }
            return true;
        });
    }

    // Calls every connection in order. A connection cut during the emit is not called any more.
    void emit(Args... args) {
        std::vector<std::shared_ptr<Connection>> snapshot;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            snapshot.assign(state_->connections.begin(), state_->connections.end());
        }
        const auto self = std::this_thread::get_id();
        for (auto& c : snapshot) {
            std::multiset<std::thread::id>::iterator mark;
            {
                std::lock_guard<std::mutex> lock(state_->mutex);
                if (!c->connected) continue;
                mark = c->callers.insert(self);
            }
            static_cast<TypedConnection<Args...>*>(c.get())->Call(args...);
            {
                std::lock_guard<std::mutex> lock(state_->mutex);
                c->callers.erase(mark);
            }
            state_->idle.notify_all();
        }
    }
    void operator()(Args... args) { emit(args...); }

    // The number of connections.
    size_t connection_count() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->connections.size();
    }

private:
    std::shared_ptr<SignalState> state_;
};

}  // namespace detail

template <class mt_policy = qx_multi_thread_mutex>
class qx_signal0 : public detail::SignalImpl<> {};
template <class A1, class mt_policy = qx_multi_thread_mutex>
class qx_signal1 : public detail::SignalImpl<A1> {};
template <class A1, class A2, class mt_policy = qx_multi_thread_mutex>
class qx_signal2 : public detail::SignalImpl<A1, A2> {};
template <class A1, class A2, class A3, class mt_policy = qx_multi_thread_mutex>
class qx_signal3 : public detail::SignalImpl<A1, A2, A3> {};

}  // namespace sigslot
