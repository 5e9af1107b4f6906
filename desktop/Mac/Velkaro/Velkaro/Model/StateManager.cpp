/*
 * Creates the shared state object on first use and merges mailbox values into it.
 */
#include "Model/StateManager.h"

StateManager* StateManager::instance() {
    static StateManager* manager = new StateManager();
    return manager;
}

void StateManager::setVKMailBoxData(const std::shared_ptr<VKMailBoxData>& data) {
    if (!data) return;
    // setMailBoxData can store null, so a target must exist before the copying.
    if (!mailBoxData_) mailBoxData_ = std::make_shared<VKMailBoxData>();
    mailBoxData_->setMic(data->mic());
    mailBoxData_->setChair(data->chair());
    mailBoxData_->setCallState(data->callState());
    mailBoxData_->setAuxSend(data->auxSend());
}
