#pragma once
// The model side of the service framework: loads the plug-in libraries listed in "pluginlist.xml", lets
// each create its model, starts the models, and hands each request the dispatcher sends to the model
// routed for its type, on the service thread. Models hand replies and notifications back through
// processnotify.
//
// The list lies in the program folder; the libraries, named in it with their file names, are loaded from
// the folder of this library (both the same folder in an installed system). Every child element of the
// list's document element is one plug-in: its child "name" is the file name, "version" the version.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "brinx/base/base_type_string.h"
#include "brinx/mt/mt_map.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/mt/mt_queue.h"
#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_shared.h"
#include "framework/BusinessModel.h"
#include "framework/MsgItem.h"
#include "framework/framework_export.h"

namespace davo::framework {

// One per process (instance()). start and close may come from any thread; the models' handle runs on the
// service thread only.
class DAVOFRAMEWORK_API DispatcherService : public brinx::ThreadOwner {
public:
    // One entry of the plug-in list.
    struct module {
        std::string name;
        std::string version;
    };

    // Use instance(); public for the singleton's allocator.
    DispatcherService();
    // Stops the service thread (waiting for a running model call to return); does not unload plug-ins.
    // WARNING: not from a model.
    ~DispatcherService() override;

    static DispatcherService& instance();
    static void destroy();

    // Loads the listed plug-ins, starts the service thread ("DispatcherService") and then every model.
    // False when at least one listed library failed; true otherwise, also without a list. A second start
    // before close does nothing and returns true.
    bool start();
    // Removes every route, waits for a running model call, closes the models, calls each library's
    // destroyModel and unloads the libraries; true. The service thread keeps running and drops items.
    bool close();
    // A reply or notification from a model: to the request waiting for its number, else to the
    // dispatcher's callbacks; true. Safe from any thread.
    bool processnotify(const MsgItem& item);
    // Routes the type to model (not owned), replacing an earlier route.
    void regModelMsg2Framework(msgtype type, BusinessModel* model);
    void unregModelMsg2Framework(msgtype type);

    // Replaces the folder in which start looks for "pluginlist.xml" and the plug-in libraries; empty
    // restores the defaults. For hosts that keep plug-ins elsewhere, and for tests.
    void setPluginFolder(const std::string& folder);

    // The service thread's work and stop hooks.
    void onThreadWork();
    void onThreadStop();

protected:
    // Loads one library from the plug-in folder and its model; true on success. A name holding "/" is
    // refused, so the list cannot reach outside the folder.
    bool loadlibrary(std::string name, std::string version);
    void onThreadExit(brinx::Thread* thread) override;

private:
    friend class Dispacher;
    std::string listPath() const;
    std::string libraryFolder() const;

    brinx::mt::queue<MsgItem> queue_;
    brinx::Handle<brinx::OwnedThread<DispatcherService>> thread_;
    brinx::mt::map<brinx::String, brinx::Pointer<BusinessModel>> modelsByName_;
    brinx::mt::map<msgtype, brinx::Pointer<BusinessModel>> modelsByType_;
    std::map<brinx::String, void*> libraries_;
    std::vector<module> modules_;
    // Serialises start, close and the folder setting.
    mutable brinx::Mutex controlMutex_;
    std::string folder_;
    bool started_;
    // The model the service thread is calling, so that close can wait for it.
    brinx::Monitor<brinx::Mutex> callMonitor_;
    BusinessModel* calling_;
    std::atomic<uint32_t> workerId_;
};

}  // namespace davo::framework
