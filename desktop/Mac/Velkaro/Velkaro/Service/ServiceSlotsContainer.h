#pragma once
// Keeps the message slots and connects and disconnects them as a group. Main thread only.
#include <vector>

#include "Service/ServiceSlots.h"
#include "brinx/util/util_shared.h"

class ServiceSlotsContainer {
public:
    // Appends the slot (a null one is not kept); connected at once when the container is.
    static void addSlot(const brinx::SharedPtr<ServiceSlots::ISlotConnectable>& slot);
    // Connects every slot in order; nothing when already connected.
    static void connectAllSlots();
    // Disconnects every slot in order; nothing when not connected.
    static void disconnectAllSlots();
    // Disconnects first when connected, then lets the slots go.
    static void removeAllSlots();

    static bool isConnected();
    static size_t slotCount();

private:
    static ServiceSlotsContainer* instance();
    std::vector<brinx::SharedPtr<ServiceSlots::ISlotConnectable>> slots_;
    bool isConnencted_ = false;
};
