#pragma once
// The SDK facade's crash-report plug-in and log collection (the Windows build's branch, over dlopen and POSIX
// files): the plug-in is loaded from the program folder when the facade is made; a log collection asks it for a
// report and a thread waits for the crash reporter's archive, renames it after the request time and hands its
// path to the host's result callback as message 5.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "brinx/mt/mt_simplethread.h"
#include "brinx/util/util_shared.h"
#include "plumet/CrashdeskPlugin.h"
#include "plumet/VelkaroSDKResult.h"

namespace plumet::win {

class CVelkaroSDK {
public:
    // The message of the log archive, and its results.
    static constexpr uint32_t kLogReportMessage = 5;
    // How long a collection waits for the archive, in seconds.
    static constexpr int64_t kCollectTimeoutSeconds = 300;

    class CPacketLogSDKThread : public brinx::SimpleThread {
    public:
        CPacketLogSDKThread(CVelkaroSDK* sdk, int64_t requestTime);

    protected:
        void run() override;

    private:
        CVelkaroSDK* sdk_;
        int64_t requestTime_;
    };

    // Loads the plug-in (LoadCrashdesk) from programDir (empty: the folder of the running program).
    explicit CVelkaroSDK(const std::string& programDir = "");
    // Stops a collection that runs and joins its thread; the plug-in stays loaded.
    ~CVelkaroSDK();
    CVelkaroSDK(const CVelkaroSDK&) = delete;
    CVelkaroSDK& operator=(const CVelkaroSDK&) = delete;

    // Opens libcrashdesk_plugin.so of the program folder, gets its interface and starts it; a missing library,
    // entry point or interface is logged and leaves the facade without a plug-in.
    void LoadCrashdesk();
    bool HasCrashdesk() const { return plugin_ != nullptr; }
    // Asks the plug-in for a report and starts the thread that waits for its archive; false (logged) without a
    // plug-in.
    bool CollectLogReport();
    // The search for the archive of a request made at requestTime (seconds since 1970) in crashdesk_exception/Local/
    // of the user's data folder of the program: every 500 ms, until the archive is reported (5, 0, path) or 300 s
    // have passed (5, 1).
    void OpenCrashdeskPath(int64_t requestTime);

    // The host's result callback (null: none, the results are only logged).
    std::atomic<VELKARO_SDK_RESULT_FUNC> m_funHandleAsyncRet{nullptr};
    // The program folder, ending in "/".
    const std::string& programDir() const { return programDir_; }
    // The clock of the requests and the time-out, seconds since 1970 (null: the real one); for tests.
    void SetClock(std::function<int64_t()> clock);

private:
    int64_t Now();
    void Report(uint32_t result, const std::string& path);

    std::string programDir_;
    void* library_ = nullptr;
    ICrashdeskPlugin* plugin_ = nullptr;
    std::atomic<bool> collecting_{false};
    std::mutex threadMutex_;
    brinx::Handle<CPacketLogSDKThread> thread_;
    std::mutex clockMutex_;
    std::function<int64_t()> clock_;
};

}  // namespace plumet::win
