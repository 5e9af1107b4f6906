#pragma once
// Shared by the framework's sources: its log lines, which go to the shared category "QorQX" with the
// prefix "{<operation>} ", the guarded call of callbacks and models, and the pass of a dispatching thread.
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>

#include "brinx/base/base_type_time.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/mt/mt_queue.h"
#include "brinx/mt/mt_simplethread.h"
#include "framework/FrameworkException.h"
#include "framework/MsgItem.h"
#include "logtext/log_text.h"

namespace davo::framework::detail {

void logError(const char* operation, const std::string& text);
void logInfo(const char* operation, const std::string& text);
void logDebug(const char* operation, const std::string& text);
// A report in a layout of its own (several lines): written as it is, so its maker escapes the parts it took in.
void logReport(const char* operation, const std::string& text);

// Runs f; a FrameworkRuntimeException or other std::exception is logged at ERROR and swallowed; anything
// else passes on.
template <class F>
void callGuarded(const char* operation, F&& f) {
    try {
        f();
    } catch (const FrameworkRuntimeException& e) {
        logReport(operation, e.what());
    } catch (const std::exception& e) {
        logReport(operation, std::string("Caught: ") + logtext::escaped(e.what()) + "\r\nType: " + typeid(e).name());
    }
}

// One pass of a dispatching thread (the dispatcher's and the service's): waits up to 200 ms for an item; unless
// taken claims it (a waiting request's reply), looks up the target of its type and marks it running in one step
// under monitor, so that a thread taking the target away either removes it first or waits for the mark to clear;
// hands the item over guarded, then clears the mark and wakes those waiting for it. workerId is this thread's id,
// so that a target taking itself away does not wait for itself.
template <class Target, class Targets, class Taken>
void workOne(brinx::mt::queue<MsgItem>& queue, Targets& targets, brinx::Monitor<brinx::Mutex>& monitor,
             Target*& calling, std::atomic<uint32_t>& workerId, Taken taken) {
    workerId.store(brinx::ThreadId::self().value());
    MsgItem item;
    if (!queue.get(item, brinx::Time::milliSeconds(200))) return;
    if (taken(item)) return;
    Target* target = nullptr;
    {
        brinx::Guard_T<brinx::Monitor<brinx::Mutex>> g(monitor);
        target = targets.at(item.type).get();
        calling = target;
    }
    if (target == nullptr) return;
    struct Done {
        brinx::Monitor<brinx::Mutex>& monitor;
        Target*& calling;
        ~Done() {
            brinx::Guard_T<brinx::Monitor<brinx::Mutex>> g(monitor);
            calling = nullptr;
            monitor.notifyAll();
        }
    } done{monitor, calling};
    callGuarded("onThreadWork", [&] { target->handle(item); });
}

}  // namespace davo::framework::detail
