#pragma once
// What the managers share about the items of the message pump: reading an item's XML, handing an item to the
// observer on the pump's thread, running the observer's copy on the program's main thread, and copying texts
// into the fixed fields of the projection client's records.
#include <pthread.h>
#include <string.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "brinx/xml/XMLInStream.h"
#include "framework/MsgItem.h"
#include "plumet/ServiceModel.h"
#include "plumet/VKUtil.h"

namespace plumet {

// The children of the item's root element, read by name; a missing element or a text that does not parse as the
// type gives the default.
class ItemReader {
public:
    explicit ItemReader(const davo::framework::MsgItem& item) : doc_(brinx::istr(item.content)) {}

    uint32_t Number(const char* name, uint32_t def) const { return Read<unsigned int>(name, def); }
    int32_t Signed(const char* name, int32_t def) const { return Read<int>(name, def); }
    int16_t Short(const char* name, int16_t def) const { return Read<short>(name, def); }
    std::string Text(const char* name) const {
        std::string value;
        brinx::xml::XMLInStream(brinx::istr(name), doc_) >> value;
        return value;
    }

    // A text that must not outlive the reading (a session id): its element's text is overwritten in place once
    // read.
    std::string SecretText(const char* name) {
        std::string value = Text(name);
        const brinx::xml::XMLInStream& parsed = doc_;
        const size_t size = parsed.child(brinx::istr(name)).cdata().size();
        if (size != 0) doc_.node().child(brinx::istr(name)).cdata(brinx::istr(std::string(size, '\0')), false);
        return value;
    }

private:
    template <class T>
    T Read(const char* name, T def) const {
        T value = def;
        brinx::xml::XMLInStream(brinx::istr(name), doc_) >> value;
        return value;
    }

    brinx::xml::XMLInStream doc_;
};

// The terminal's mailbox state, which the mailbox and the call response items both carry.
inline tagVK_MAILBOX_DATA MailboxOf(const ItemReader& xml) {
    tagVK_MAILBOX_DATA data;
    data.mic = xml.Number("mic", 0) != 0;
    data.chair = xml.Number("chair", 0) != 0;
    data.auxSend = xml.Number("auxstate", 0) != 0;
    data.callState = static_cast<tagVK_WEB_CTRL_CALL_STATE>(xml.Signed("callstate", VK_E_CALL_STATE_DEFAULT));
    return data;
}

// Copies the text into the field when it fits with its terminator; otherwise leaves the field empty and gives
// false. A text is never cut: a cut address or number would reach another peer.
template <size_t N>
bool BoundedCopy(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    if (text.size() >= N) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

// The pump's side of a manager: under the mutex, an observer gets a heap copy of the item (ownership passes) and
// its answer is returned; without an observer the item is dropped and the answer is true.
template <class Observer>
bool HandToObserver(pthread_mutex_t* mutex, Observer* const& observer, bool (Observer::*notify)(void*),
                    const davo::framework::MsgItem& item) {
    QX_MutexLock(mutex);
    bool result = true;
    if (observer != nullptr) result = (observer->*notify)(new davo::framework::MsgItem(item));
    QX_MutexUnlock(mutex);
    return result;
}

// The main thread's side: takes the item the observer was given, runs the handler of its type and frees it. False
// for null, a type without a handler, or the handler's false.
template <class Manager>
bool RunOwnedItem(
    Manager& manager,
    const std::map<davo::framework::msgtype, bool (Manager::*)(const davo::framework::MsgItem&)>& handlers,
    void* owned) {
    if (owned == nullptr) return false;
    std::unique_ptr<davo::framework::MsgItem> item(static_cast<davo::framework::MsgItem*>(owned));
    bool result = false;
    const auto it = handlers.find(item->type);
    if (it != handlers.end() && it->second != nullptr) result = (manager.*(it->second))(*item);
    // Items may carry a temporary key or a control session id.
    explicit_bzero(item->content.data(), item->content.size());
    return result;
}

}  // namespace plumet
