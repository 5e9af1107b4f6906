#include "framework/DispatcherService.h"

#include <dlfcn.h>

#include <fstream>
#include <list>
#include <sstream>

#include "brinx/util/util_singleton.h"
#include "brinx/xml/XMLInStream.h"
#include "davocommon/PathFileUtil.h"
#include "framework/Dispacher.h"
#include "internal.h"
#include "ownfolder/own_folder.h"

namespace davo::framework {

namespace {

constexpr const char* kListName = "pluginlist.xml";

// The folder of this library, where plug-ins are installed beside it (without its "/"); the working folder when it
// cannot be told.
std::string ownFolder() {
    const std::string folder = ownfolder::FolderOf(reinterpret_cast<const void*>(&ownFolder));
    return folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1);
}

std::string childText(const brinx::xml::XMLInStream& entry, const char* name) {
    std::string text;
    brinx::xml::XMLInStream(brinx::istr(name), entry) >> text;
    return text;
}

}  // namespace

DispatcherService::DispatcherService() : brinx::ThreadOwner(nullptr), started_(false), calling_(nullptr), workerId_(0) {}

DispatcherService::~DispatcherService() {
    brinx::Handle<brinx::OwnedThread<DispatcherService>> thread = thread_;
    if (thread) {
        // Ends the loop (the stop hook runs here), then wakes a pass waiting on the empty queue so that the
        // join need not sit out that wait; items still queued go with this object anyway.
        thread->livingEnd();
        queue_.clear();
        thread->join();
        thread->detach();
    }
    thread_ = nullptr;
}

DispatcherService& DispatcherService::instance() {
    return *brinx::Singleton_T<DispatcherService>::instance(__FILE__, __LINE__, "instance");
}

void DispatcherService::destroy() { brinx::Singleton_T<DispatcherService>::destroy(); }

void DispatcherService::setPluginFolder(const std::string& folder) {
    brinx::Guard_T<brinx::Mutex> g(controlMutex_);
    folder_ = folder;
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::string DispatcherService::listPath() const {
    if (!folder_.empty()) return folder_ + "/" + kListName;
    return util::PathFileUtil::GetProgramDir() + kListName;
}

std::string DispatcherService::libraryFolder() const { return folder_.empty() ? ownFolder() : folder_; }

bool DispatcherService::start() {
    brinx::Guard_T<brinx::Mutex> g(controlMutex_);
    if (started_) return true;
    bool result = true;
    std::ifstream in(listPath(), std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        const std::string xml = text.str();
        const brinx::xml::XMLInStream doc{brinx::istr(xml)};
        const size_t first = modules_.size();
        for (size_t i = 0; i < doc.numofChildren(); ++i) {
            const brinx::xml::XMLInStream entry(doc.childAt(i));
            modules_.push_back(module{childText(entry, "name"), childText(entry, "version")});
        }
        for (size_t i = first; i < modules_.size(); ++i) {
            if (!loadlibrary(modules_[i].name, modules_[i].version)) result = false;
        }
    }
    in.close();

    if (!thread_) {
        brinx::Handle<brinx::OwnedThread<DispatcherService>> thread(
            new brinx::OwnedThread<DispatcherService>(this, "DispatcherService"));
        thread->onWork_ = &DispatcherService::onThreadWork;
        thread->onStop_ = &DispatcherService::onThreadStop;
        thread_ = thread;
        thread->startAndWait(0);
    }
    started_ = true;

    // Started after the thread runs, so that a model may route its types and notify from start.
    std::list<brinx::Pointer<BusinessModel>> models;
    modelsByName_.getValueList(models);
    for (const brinx::Pointer<BusinessModel>& m : models) {
        if (m) detail::callGuarded("start", [&] { m->start(); });
    }
    return result;
}

bool DispatcherService::loadlibrary(std::string name, std::string /*version*/) {
    const std::string path = libraryFolder() + "/" + name;
    // A name is a file name in the plug-in folder, never a path elsewhere.
    if (name.find('/') != std::string::npos) {
        detail::logError("loadlibrary", "LoadLibrary error:" + path);
        return false;
    }
    void* handle = ownfolder::Open(path);
    if (handle == nullptr) {
        detail::logError("loadlibrary", "LoadLibrary error:" + path);
        return false;
    }
    auto create = reinterpret_cast<CreateModelFn>(dlsym(handle, "createModel"));
    BusinessModel* model = nullptr;
    if (create != nullptr) detail::callGuarded("loadlibrary", [&] { model = create(); });
    if (model == nullptr) {
        dlclose(handle);
        return false;
    }
    const brinx::String key(model->name());
    modelsByName_.put(key, brinx::Pointer<BusinessModel>(model));
    libraries_[key] = handle;
    return true;
}

bool DispatcherService::close() {
    brinx::Guard_T<brinx::Mutex> g(controlMutex_);
    // No item reaches a model from here on; one the thread is handing over now is waited for, so that no
    // model runs while its library goes.
    modelsByType_.clear();
    {
        brinx::Guard_T<brinx::Monitor<brinx::Mutex>> call(callMonitor_);
        if (workerId_.load() != brinx::ThreadId::self().value()) {
            while (calling_ != nullptr) callMonitor_.wait();
        }
    }
    std::list<brinx::Pointer<BusinessModel>> models;
    modelsByName_.getValueList(models);
    for (const brinx::Pointer<BusinessModel>& m : models) {
        if (m) detail::callGuarded("close", [&] { m->close(); });
    }
    for (const auto& [name, handle] : libraries_) {
        auto destroyModel = reinterpret_cast<DestroyModelFn>(dlsym(handle, "destroyModel"));
        if (destroyModel != nullptr) detail::callGuarded("close", [&] { destroyModel(); });
        dlclose(handle);
    }
    detail::logInfo("close", "all service library freed");
    modules_.clear();
    libraries_.clear();
    modelsByName_.clear();
    modelsByType_.clear();
    started_ = false;
    return true;
}

bool DispatcherService::processnotify(const MsgItem& item) {
    Dispacher& dispatcher = Dispacher::instance();
    if (!dispatcher.wakeupSession(item)) dispatcher.post(item);
    return true;
}

void DispatcherService::regModelMsg2Framework(msgtype type, BusinessModel* model) {
    detail::logDebug("regModelMsg2Framework", "_type = " + std::to_string(static_cast<int32_t>(type)) + ", " +
                                                  "_model->name() = " + (model ? model->name() : std::string()));
    modelsByType_.put(type, brinx::Pointer<BusinessModel>(model));
}

void DispatcherService::unregModelMsg2Framework(msgtype type) {
    detail::logDebug("unregModelMsg2Framework", "_type = " + std::to_string(static_cast<int32_t>(type)));
    modelsByType_.erase(type);
}

void DispatcherService::onThreadWork() {
    // Every item goes to the model routed for its type (close waits for a running one).
    detail::workOne(queue_, modelsByType_, callMonitor_, calling_, workerId_, [](const MsgItem&) { return false; });
}

void DispatcherService::onThreadStop() {
    modelsByName_.clear();
    modelsByType_.clear();
}

void DispatcherService::onThreadExit(brinx::Thread*) { queue_.clear(); }

}  // namespace davo::framework
