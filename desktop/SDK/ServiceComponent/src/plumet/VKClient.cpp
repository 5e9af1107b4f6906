// The client object and start-up: settings, support folder, record store, the pump and the managers, the
// projection client's configuration and callbacks.
#include "VKClientImpl.h"

#include <errno.h>
#include <malloc.h>
#include <sys/stat.h>

#include <exception>
#include <string>

#include "CallControlMgrImpl.h"
#include "ConnectionMgrImpl.h"
#include "DataCapture.h"
#include "RecordMgrImpl.h"
#include "WebControlChannelMgrImpl.h"
#include "brinx/base/base_func.h"
#include "brinx/util/util_singleton.h"
#include "davocommon/LogFactory.h"
#include "davodata/davodata.h"
#include "plumet/DeviceGlobals.h"
#include "plumet/ScreenShootManager.h"
#include "plumet/KELTOManager.h"
#include "plumet/Profile.h"
#include "plumet/USBcontrol.h"
#include "plumet_log.h"
#include "privatefiles/private_files.h"

int32_t g_ProductType = 0;
std::atomic<bool> g_isForceCIFflag{false};
int32_t g_WINSystemType = -1;

namespace uc::model {

namespace {

using plumet::LogError;
using plumet::LogInfo;

constexpr const char* kCategory = "QorQX";

// Makes the folder and its missing parents, each with mode 0700. An existing folder is fine: one an earlier
// version left open to others (0755) is narrowed, as it holds the connection history, the settings and the logs.
bool MakeSupportFolder(const std::string& path) {
    if (path.empty() || !privatefiles::MakeFolders(path)) return false;
    privatefiles::Narrow(path);
    return true;
}

template <class T>
void Delete(T*& object) {
    delete object;
    object = nullptr;
}

}  // namespace

VKClient* VKClient::GetClient() {
    return brinx::Singleton_T<VKClientImpl>::instance(__FILE__, __LINE__, __func__);
}

VKClientImpl::VKClientImpl() = default;

namespace {

// The allocator as a day of connections needs it. Every connection starts threads of its own (the projection
// client's, the media service's, the encoder's, the capture's), and left to itself the allocator gives each an arena
// of its own (up to eight per processor), moves its thresholds with the big pictures it sees and keeps in each
// arena pages of what was freed there: the resident size grows over the connections while the heap in use stays
// flat (some 20 to 40 MB over 200), and a share's pictures come and go by system calls and page faults. In one
// arena, with the thresholds fixed above a picture's size, a share's pictures take pages the picture before left
// (a third less CPU time a 1080p picture of the Windows capture, as much for the other), and the connection's end
// gives back what the connection freed (ConnectionMgrEvents.cpp ReturnFreedMemory).
constexpr int kAllocatorArenas = 1;
// A 1080p picture's 24-bit copy is 6 MB; a 4K one's 32-bit copy 33 MB, mapped on its own.
constexpr int kAllocatorThresholdBytes = 32 * 1024 * 1024;

}  // namespace

void VKClient::TuneAllocator() {
    // A memory checker's allocator (AddressSanitizer's) takes none of it: nothing is wrong then.
    (void)mallopt(M_ARENA_MAX, kAllocatorArenas);
    (void)mallopt(M_MMAP_THRESHOLD, kAllocatorThresholdBytes);
    (void)mallopt(M_TRIM_THRESHOLD, kAllocatorThresholdBytes);
}

VKClientImpl::~VKClientImpl() {
    if (m_bInit) UnInit();
    DeleteObjects();
}

void VKClientImpl::DeleteObjects() {
    Delete(keltoManager);
    Delete(connectionMgr);
    Delete(recordMgr);
    Delete(m_pConfigManager);
    Delete(webControlChannelMgr);
    Delete(callControlMgr);
}

bool VKClientImpl::Init(tagPRODUCT_TYPE type) {
    davo::util::FunctionEntryTrace trace("Init", kCategory);
    if (m_bInit) return true;
    try {
        g_ProductType = type;
        TuneAllocator();
        g_isForceCIFflag.store(false);
        LogInfo("Init", " VKClientImpl g_isForceCIFflag = " + std::to_string(g_isForceCIFflag.load()));

        CIniFileAdapter::LoadConfigFile();

        const std::string support = std::string(brinx::getApplicationSupportPath().c_str()) + "/";
        if (!MakeSupportFolder(support.substr(0, support.size() - 1))) {
            LogError("Init", "cannot make the support folder " + support);
        }
        if (!davo::davodata::DAVOData::Instance().InitializeSysData(support + "velkaro.db")) {
            LogError("Init", "InitializeSysData failed");
        }

        // What a failed Init made is replaced, so a second try starts from scratch.
        DeleteObjects();
        keltoManager = new keltomanager::KELTOManager(this);
        connectionMgr = new connection::ConnectionMgrImpl(this);
        recordMgr = new RecordMgrImpl();
        m_pConfigManager = new CConfigManager(this);
        webControlChannelMgr = new webchannel::WebControlChannelMgrImpl(this);
        callControlMgr = new webchannel::CallControlMgrImpl(this);

        if (!recordMgr->Init()) LogError("Init", "RecordManager Init() return false");

        if (g_ProductType == VK_E_PRODUCT_USB_DONGLE && USBcontrol::getInstance() == nullptr) {
            LogError("Init", "USBcontrol::getInstance failed");
            return false;
        }
        if (!keltoManager->QX_KeltoFrameInit()) {
            LogError("Init", "KELTO manger module QX_KeltoFrameInit() return false");
            return false;
        }
        if (!connectionMgr->Init()) {
            LogError("Init", "Connection module Init() return false");
            keltoManager->QX_KeltoFrameUnInit();
            return false;
        }
        if (!webControlChannelMgr->Init()) LogError("Init", "web control channel module Init() return false");
        if (!callControlMgr->Init()) LogError("Init", "call controll module Init() return false");
        if (!m_pConfigManager->SetVelkaroBasicConfig()) LogError("Init", "Basic config failed.");
        if (!CConfigManager::RegisterCallBack()) LogError("Init", "configManager RegisterCallBack failed.");
        m_bInit = true;
        return true;
    } catch (const std::exception& e) {
        LogError("Init", e.what());
    } catch (...) {
        LogError("Init", "catch(...)");
    }
    return false;
}

bool VKClientImpl::UnInit() {
    davo::util::FunctionEntryTrace trace("UnInit", kCategory);
    if (m_bInit) {
        davo::davodata::DAVOData::Instance().Finalize();
        keltoManager->QX_KeltoFrameUnInit();
        connectionMgr->UnInit();
        // The projection client has ended: no more input comes, and nothing the terminal pressed stays down for
        // the user (every road out of a program comes through here).
        USBcontrol::usb_input_ended();
        // The screen capture's threads and the sound loopback's end with the client: a host's end leaves none. The
        // Windows program's own capture too: an end with no share's stop before it (the display gone) finds it
        // running.
        if (g_shareCapture.load() == ShareCapture::kDataCapture) DataCapture::GetInstance()->StopFrames();
        ScreenShootManager::destory();
        m_bInit = false;
    }
    return true;
}

int32_t VKClientImpl::getCurrentSystemVersion() {
    davo::util::FunctionEntryTrace trace("getCurrentSystemVersion", kCategory);
    return g_WINSystemType < 0 ? 0 : g_WINSystemType;
}

std::string VKClientImpl::GetClientVersion() { return kClientVersion; }

void VKClientImpl::SetCloseButtonAction(tagCLOSE_BUTTON_ACTION action) {
    davo::util::FunctionEntryTrace trace("SetCloseButtonAction", kCategory);
    if (m_pConfigManager != nullptr) m_pConfigManager->SetCloseButtonAction(action);
}

tagCLOSE_BUTTON_ACTION VKClientImpl::GetCloseButtonAction() {
    davo::util::FunctionEntryTrace trace("GetCloseButtonAction", kCategory);
    if (m_pConfigManager == nullptr) return static_cast<tagCLOSE_BUTTON_ACTION>(gProfile.closeButtonAction);
    return m_pConfigManager->GetCloseButtonAction();
}

void VKClientImpl::SetIsWindowHiddenOnShare(bool hidden) {
    davo::util::FunctionEntryTrace trace("SetIsWindowHiddenOnShare", kCategory);
    if (m_pConfigManager != nullptr) m_pConfigManager->SetIsWindowHiddenOnShare(hidden);
}

bool VKClientImpl::GetIsWindowHiddenOnShare() {
    davo::util::FunctionEntryTrace trace("GetIsWindowHiddenOnShare", kCategory);
    if (m_pConfigManager == nullptr) return gProfile.hideWindowAfterShare;
    return m_pConfigManager->GetIsWindowHiddenOnShare();
}

bool VKClientImpl::SetYeltAddress(std::string address) {
    davo::util::FunctionEntryTrace trace("SetYeltAddress", kCategory);
    return m_pConfigManager != nullptr && m_pConfigManager->SetYeltAddress(std::move(address));
}

std::string VKClientImpl::GetYeltAddress() {
    davo::util::FunctionEntryTrace trace("GetYeltAddress", kCategory);
    return m_pConfigManager != nullptr ? m_pConfigManager->GetYeltAddress() : gProfile.yeltAddress;
}

bool VKClientImpl::SetYeltPort(std::string port) {
    davo::util::FunctionEntryTrace trace("SetYeltPort", kCategory);
    return m_pConfigManager != nullptr && m_pConfigManager->SetYeltPort(std::move(port));
}

std::string VKClientImpl::GetYeltPort() {
    davo::util::FunctionEntryTrace trace("GetYeltPort", kCategory);
    return m_pConfigManager != nullptr ? m_pConfigManager->GetYeltPort() : gProfile.yeltPort;
}

bool VKClientImpl::SetYeltUnicode(std::string unicode) {
    davo::util::FunctionEntryTrace trace("SetYeltUnicode", kCategory);
    return m_pConfigManager != nullptr && m_pConfigManager->SetYeltUnicode(std::move(unicode));
}

std::string VKClientImpl::GetYeltUnicode() {
    davo::util::FunctionEntryTrace trace("GetYeltUnicode", kCategory);
    return m_pConfigManager != nullptr ? m_pConfigManager->GetYeltUnicode() : gProfile.yeltUnicode;
}

bool VKClientImpl::GetAccelerateStatus() {
    davo::util::FunctionEntryTrace trace("GetAccelerateStatus", kCategory);
    return m_pConfigManager != nullptr && m_pConfigManager->GetAccelerateStatus();
}

void VKClientImpl::SetNeedAccelerateStatus(bool need) {
    davo::util::FunctionEntryTrace trace("SetNeedAccelerateStatus", kCategory);
    if (m_pConfigManager != nullptr) m_pConfigManager->SetNeedAccelerateStatus(need);
}

bool VKClientImpl::handle(davo::framework::MsgItem& item) {
    const auto found = m_handlers.find(item.type);
    if (found == m_handlers.end() || found->second == nullptr) return false;
    return (this->*(found->second))(item);
}

}  // namespace uc::model
