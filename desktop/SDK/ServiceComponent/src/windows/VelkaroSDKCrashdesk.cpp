// The facade's crash-report plug-in and the wait for its log archive.
#include <dlfcn.h>
#include <fcntl.h>
#include <log4cpp/Category.hh>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "app_bundle/app_bundle.h"
#include "brinx/base/base_func.h"
#include "davocommon/LogFactory.h"
#include "davocommon/PathFileUtil.h"
#include "ownfolder/own_folder.h"
#include "plumet_log.h"
#include "plumet/VelkaroSDKWin.h"

namespace fs = std::filesystem;

namespace {

using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";
// The rest between two looks at the archive folder, and so also about how long a cleared
// collecting_ can go unnoticed by a sleeping collection thread.
constexpr auto kPassPause = std::chrono::milliseconds(500);

// The folder with a trailing slash, or an empty string when it can't be found; the constructor
// keeps the empty string as it is, and OpenCrashdeskPath tests for it.
std::string ProgramDir() {
    char dir[4096];
    return app_bundle_resource_path(dir, sizeof(dir)) > 0 ? std::string(dir) + "/" : std::string();
}


}  // namespace

namespace plumet::win {

// The thread holds a plain pointer to the SDK object; it stays valid because the destructor joins
// the thread before the object goes.
CVelkaroSDK::CPacketLogSDKThread::CPacketLogSDKThread(CVelkaroSDK* sdk, int64_t requestTime)
    : brinx::SimpleThread(nullptr, "CPacketLogSDKThread"), sdk_(sdk), requestTime_(requestTime) {}

void CVelkaroSDK::CPacketLogSDKThread::run() { sdk_->OpenCrashdeskPath(requestTime_); }

CVelkaroSDK::CVelkaroSDK(const std::string& programDir) : programDir_(programDir.empty() ? ProgramDir() : programDir) {
    if (!programDir_.empty() && programDir_.back() != '/') programDir_ += '/';
    LoadCrashdesk();
}

// Clearing collecting_ ends the polling loop at its next test, so the join waits for the current
// pass and its pause, not for the collection's time limit. The handle is taken out under the lock
// and joined outside it.
CVelkaroSDK::~CVelkaroSDK() {
    collecting_.store(false);
    brinx::Handle<CPacketLogSDKThread> thread;
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        thread = thread_;
        thread_ = nullptr;
    }
    if (thread) thread->join();
}

void CVelkaroSDK::SetClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> guard(clockMutex_);
    clock_ = std::move(clock);
}

// Seconds since the epoch, unless SetClock gave another clock. That clock runs with clockMutex_
// held, so it must not call SetClock or Now itself.
int64_t CVelkaroSDK::Now() {
    std::lock_guard<std::mutex> guard(clockMutex_);
    return clock_ ? clock_() : static_cast<int64_t>(std::time(nullptr));
}

// plugin_ is set as the last step, once the library, its entry point and the interface are all
// there; a failure on the way leaves it null, and CollectLogReport then refuses. A library that
// was opened but can't be used is closed again.
void CVelkaroSDK::LoadCrashdesk() {
    const char* op = "CVelkaroSDK::LoadCrashdesk";
    // Beside the program (its resource folder, or the one a test gives), where the Windows build installs the
    // plug-in; the one folder the system ships from holds this library too. Opened as every loaded library is.
    const std::string path = programDir_ + "libcrashdesk_plugin.so";
    library_ = ownfolder::Open(path);
    if (library_ == nullptr) {
        LogError(op, "LoadLibrary error NULL");
        return;
    }
    using GetInterface = ICrashdeskPlugin* (*)();
    auto get = reinterpret_cast<GetInterface>(dlsym(library_, "GetPluginInterface"));
    if (get == nullptr) {
        dlclose(library_);
        library_ = nullptr;
        LogError(op, "GetProcAddress error NULL");
        return;
    }
    ICrashdeskPlugin* plugin = get();
    if (plugin == nullptr) {
        dlclose(library_);
        library_ = nullptr;
        LogError(op, "lpfnDLLProc error NULL");
        return;
    }
    plugin->Start();
    plugin->SetLanguage(L"zh_CN");
    plugin->SetUserInfo(L"", L"TEST");
    plugin_ = plugin;
    LogInfo(op, "LoadCrashdesk success!");
}

// True means that the collection has started; how it ends reaches the host later through Report,
// on the collection thread.
bool CVelkaroSDK::CollectLogReport() {
    if (plugin_ == nullptr) {
        LogError("CVelkaroSDK::CollectLogReport", "collect log report failure ");
        return false;
    }
    // Read before the request: an archive the reporter writes at once is this collection's even when the clock
    // passes into the next second before the thread is made.
    const int64_t requestTime = Now();
    plugin_->SetLanguage(L"zh_CN");
    plugin_->PrepareReport();
    plugin_->RequestReport();
    // One collection at a time: a running one ends first.
    brinx::Handle<CPacketLogSDKThread> previous;
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        previous = thread_;
        thread_ = nullptr;
    }
    if (previous) {
        // The old thread has to be joined before collecting_ is raised again below, or it could
        // miss the false and go on polling beside the new one.
        collecting_.store(false);
        previous->join();
    }
    brinx::Handle<CPacketLogSDKThread> thread(new CPacketLogSDKThread(this, requestTime));
    // Raised before the thread starts: a thread that found it false would leave its loop at once
    // and report nothing.
    collecting_.store(true);
    {
        std::lock_guard<std::mutex> guard(threadMutex_);
        thread_ = thread;
    }
    thread->start();
    return true;
}

// Result 0 comes with the path of the renamed archive, result 1 with an empty one. The handler
// gets a pointer into the caller's string and a length without the terminator, so it must copy the
// bytes to keep them past the call.
void CVelkaroSDK::Report(uint32_t result, const std::string& path) {
    VELKARO_SDK_RESULT_FUNC handler = m_funHandleAsyncRet.load();
    if (handler == nullptr) {
        LogError("CVelkaroSDK::OpenCrashdeskPath", "m_funHandleAsyncRet is NULL");
        return;
    }
    handler(kLogReportMessage, result, 0, reinterpret_cast<const uint8_t*>(path.data()),
            static_cast<int>(path.size()));
}

// Runs on the collection thread: looks through the folder again and again for an archive made
// since the request with an .xml of the same name, renames it and reports it. When another
// collection or the destructor clears collecting_, the loop ends without a report.
void CVelkaroSDK::OpenCrashdeskPath(int64_t requestTime) {
    const char* op = "CVelkaroSDK::OpenCrashdeskPath";
    LogInfo(op, "progDirW:" + programDir_);
    if (programDir_.empty()) {
        LogError(op, "get program path error");
        return;
    }
    // The reporter keeps its archives with the program's logs in the user's data folder, not beside the program.
    const std::string support = brinx::getApplicationSupportPath().str();
    if (support.empty()) {
        LogError(op, "no data folder of the user's");
        collecting_.store(false);
        Report(1, std::string());
        return;
    }
    const std::string local = support + "/crashdesk_exception/Local/";
    LogInfo(op, "get program path prgDirA:" + local);
    while (collecting_.load()) {
        std::vector<fs::path> archives;
        std::error_code ec;
        // A folder that doesn't exist yet sets ec instead of throwing; the list stays empty and
        // the next pass tries again.
        for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".zip") archives.push_back(it->path());
        // Tested before the archives are looked at, so a pass beyond the limit reports failure
        // even if the listing just found a match.
        if (Now() - requestTime > kCollectTimeoutSeconds) {
            LogError(op, "Time out");
            collecting_.store(false);
            Report(1, std::string());
            return;
        }
        std::string candidate;
        for (const fs::path& archive : archives) {
            int64_t created = 0;
            if (!davo::util::PathFileUtil::CreationTime(archive.string(), created)) {
                // The host must still hear that the collection ended.
                LogError(op, "no creation time of " + archive.filename().string());
                collecting_.store(false);
                Report(1, std::string());
                return;
            }
            // Equal counts too, as times are in whole seconds: for a request at 1000, an archive
            // of 1000 is taken and one of 999 is not. A candidate once found stays for the rest of
            // the pass, so an older archive after it leads to another look for the candidate's
            // .xml.
            if (created >= requestTime) candidate = archive.string();
            if (candidate.empty()) continue;
            const fs::path xml = fs::path(candidate).replace_extension(".xml");
            // Without its .xml an archive is left alone until a later pass. This also keeps a
            // renamed archive from being taken again, since no .xml bears its new name.
            if (!fs::exists(xml, ec)) continue;
            std::tm local_tm{};
            const time_t request = static_cast<time_t>(requestTime);
            localtime_r(&request, &local_tm);
            char stamp[32] = {};
            std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H-%M-%S", &local_tm);
            // Named after the request's local time, not the archive's; two requests within one
            // second give the same name, and rename then replaces the earlier file.
            const std::string destName = std::string("Velkaro_Log_") + stamp + ".zip";
            LogInfo(op, "destName: " + destName);
            const std::string destPath = local + destName;
            if (std::rename(candidate.c_str(), destPath.c_str()) != 0) {
                LogError(op, "rename error: " + std::string(std::strerror(errno)));
                collecting_.store(false);
                Report(1, std::string());
                return;
            }
            // The archive already has its final name here, so an .xml that can't be removed is
            // logged and the collection still counts as a success.
            if (!fs::remove(xml, ec)) LogError(op, "delete XML file error: " + ec.message());
            LogInfo(op, "destPath5: " + destPath);
            Report(0, destPath);
            return;
        }
        std::this_thread::sleep_for(kPassPause);
    }
}

}  // namespace plumet::win
