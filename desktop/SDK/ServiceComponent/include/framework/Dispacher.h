#pragma once
// The process-wide dispatcher of message items on the application side. Application code registers one
// callback per message type, sends requests to the plug-in models and can wait for the reply to one
// request. Replies and notifications from the models reach the request waiting for their sequence number,
// or else, through the dispatcher's queue and thread, the callback registered for their type.
#include <atomic>

#include "brinx/base/base_type_time.h"
#include "brinx/base/base_type_value.h"
#include "brinx/mt/mt_map.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/mt/mt_queue.h"
#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_shared.h"
#include "framework/MsgItem.h"
#include "framework/framework_export.h"

namespace davo::framework {

// One per process (instance()); any thread may send and register. Callbacks run on the dispatcher's thread.
class DAVOFRAMEWORK_API Dispacher : public brinx::ThreadOwner {
public:
    // One pending request: the reply with the expected sequence number is stored once, and a waiter is
    // woken by it, by cancel or by its time-out.
    class DAVOFRAMEWORK_API Session : brinx::noncopyable {
    public:
        explicit Session(const brinx::Longlong& sno);
        ~Session();
        // True with the stored reply copied into response (a reply stored before the wait counts), or
        // true with the response slot as it is after cancel; false on time-out, response unchanged.
        bool wait(MsgItem& response, const brinx::Time& timeout);
        // Stores the item when its number is the expected one and no reply is stored yet; true then.
        bool wakeup(const MsgItem& item);
        // Ends a wait without a reply.
        void cancel();

    private:
        brinx::Monitor<brinx::Mutex> monitor_;
        brinx::Longlong expected_;
        MsgItem response_;
        bool cancelled_;
    };

    // Use instance(); public for the singleton's allocator.
    Dispacher();
    // Stops the dispatcher thread (waiting for a running callback to return). WARNING: not from a callback.
    ~Dispacher() override;

    static Dispacher& instance();
    static void destroy();

    // Starts the dispatcher thread ("dispather") when it is not running; true.
    bool start();
    // Does nothing; false.
    bool close() const;
    // Routes the type's items to callback (not owned), replacing an earlier one; true.
    bool regcallback(msgtype type, BusinessMsgCallback* callback);
    // True when the type had a callback. When it returns, that callback is not running on the dispatcher
    // thread and is not called again (unless called from that callback itself), so it may be destroyed.
    bool unregcallback(msgtype type);
    // Queues a copy of the item for the plug-in service; true.
    bool send(const MsgItem& item) const;
    // Sends request and waits at most timeout for the item with its sequence number: true with response a
    // copy of it; false on time-out, response unchanged.
    bool sendandwait(const MsgItem& request, MsgItem& response, const brinx::Time& timeout);
    // Hands the item to the request waiting for its sequence number; true when one took it.
    bool wakeupSession(const MsgItem& item) const;

    // The dispatcher thread's work and stop hooks.
    void onThreadWork();
    void onThreadStop();

protected:
    void onThreadExit(brinx::Thread* thread) override;

private:
    friend class DispatcherService;
    // Queues an item for the callbacks (replies no request waits for).
    void post(const MsgItem& item);

    brinx::mt::queue<MsgItem> queue_;
    brinx::mt::map<brinx::Longlong, brinx::SharedPtr<Session>> sessions_;
    brinx::Handle<brinx::OwnedThread<Dispacher>> thread_;
    brinx::Mutex startMutex_;
    brinx::mt::map<msgtype, brinx::Pointer<BusinessMsgCallback>> callbacks_;
    // The callback the dispatcher thread is running, so that unregcallback can wait for it.
    brinx::Monitor<brinx::Mutex> callMonitor_;
    BusinessMsgCallback* calling_;
    std::atomic<uint32_t> workerId_;
};

}  // namespace davo::framework
