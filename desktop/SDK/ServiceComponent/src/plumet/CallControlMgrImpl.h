#pragma once
// The call control manager: the calls the terminal makes (call a number, second dial, cancel, hang up, end the
// conference) posted as web control operations, and the terminal's call response turned into the manager's signal
// on the program's main thread.
//
// Requests and HandleCallControlNotify run on the program's main thread; handle() runs on the pump's thread and
// touches only the observer, under the mutex.
#include <pthread.h>

#include <map>
#include <string>

#include "framework/MsgItem.h"
#include "plumet/ServiceModel.h"

namespace uc::model::webchannel {

class CallControlMgrImpl : public davo::framework::BusinessMsgCallback, public virtual CallControlMgr {
public:
    // The longest number Call and the longest digits SecondDial take; longer ones are refused rather than cut.
    static constexpr size_t kCallNumberMax = 191;
    static constexpr size_t kDialDigitsMax = 64;

    explicit CallControlMgrImpl(VKClient* owner = nullptr);
    ~CallControlMgrImpl() override;
    CallControlMgrImpl(const CallControlMgrImpl&) = delete;
    CallControlMgrImpl& operator=(const CallControlMgrImpl&) = delete;

    // --- The pump's side (any thread) ---
    // Under the mutex: with an observer set, hands it a heap copy of the item (ownership passes) and returns its
    // result; without one, true and nothing is kept.
    bool handle(davo::framework::MsgItem& item) override;

    // --- The interface (the program's main thread) ---
    bool HandleCallControlNotify(void* item) override;
    // Enters the call response's handler; always true.
    bool Init() override;
    void DisconObserver() override;
    void SetObserver(CallControlUiObserver* value) override;
    // False without posting for an empty number or one longer than kCallNumberMax.
    bool Call(std::string number) override;
    bool CancelCall(uint32_t siteHandle) override;
    // False without posting for empty digits or more than kDialDigitsMax.
    bool SecondDial(std::string digits) override;
    bool HangUpCall(uint32_t siteHandle) override;
    bool EndConf() override;

private:
    using MsgHandler = bool (CallControlMgrImpl::*)(const davo::framework::MsgItem&);

    bool processCallResponseNotify(const davo::framework::MsgItem& item);

    std::map<davo::framework::msgtype, MsgHandler> m_msgHandlerMap;
    // Guards the observer member against handle() on the pump's thread.
    pthread_mutex_t* m_mutex = nullptr;
};

}  // namespace uc::model::webchannel
