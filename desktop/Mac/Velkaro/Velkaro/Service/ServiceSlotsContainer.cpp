/*
 * Holds the one list of slots and a flag for whether they are connected, which keeps a repeated
 * connect or disconnect from reaching the slots twice.
 */
#include "Service/ServiceSlotsContainer.h"

ServiceSlotsContainer* ServiceSlotsContainer::instance() {
    // Never deleted, so slots still in the list are not destroyed with the process's statics;
    // removeAllSlots is what lets them go.
    static ServiceSlotsContainer* container = new ServiceSlotsContainer();
    return container;
}

void ServiceSlotsContainer::addSlot(const brinx::SharedPtr<ServiceSlots::ISlotConnectable>& slot) {
    if (!slot) return;
    ServiceSlotsContainer* c = instance();
    c->slots_.push_back(slot);
    if (c->isConnencted_) slot->slot_connect();
}

void ServiceSlotsContainer::connectAllSlots() {
    ServiceSlotsContainer* c = instance();
    if (c->isConnencted_) return;
    for (auto& slot : c->slots_) slot->slot_connect();
    c->isConnencted_ = true;
}

void ServiceSlotsContainer::disconnectAllSlots() {
    ServiceSlotsContainer* c = instance();
    if (!c->isConnencted_) return;
    for (auto& slot : c->slots_) slot->slot_disconnect();
    c->isConnencted_ = false;
}

void ServiceSlotsContainer::removeAllSlots() {
    ServiceSlotsContainer* c = instance();
    // Must come before the clear, which empties the list that disconnecting walks.
    if (c->isConnencted_) disconnectAllSlots();
    c->slots_.clear();
}

bool ServiceSlotsContainer::isConnected() { return instance()->isConnencted_; }

size_t ServiceSlotsContainer::slotCount() { return instance()->slots_.size(); }
