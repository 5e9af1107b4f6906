#pragma once
// The message pump: starts the projection client, takes its events on the client's notify thread into a queue,
// and on its own thread writes each one as an XML document into a MsgItem and hands the item to the managers
// that own the event. One pump per process: the queue, the maps and the run state are class-wide.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "framework/MsgItem.h"
#include "plumet/ServiceModel.h"

namespace uc::model::keltomanager {

// One queued event; the body is the entry's own copy (null when the event carries none).
struct KELTO_MSG_NOTIFY_PARAM_tag {
    uint32_t ulMsgId = 0;
    uint32_t ulParam1 = 0;
    uint32_t ulParam2 = 0;
    void* pBody = nullptr;
};

// Writes one event into the item: sets its message type and its XML content.
using KeltoMsgProcFunc = void (*)(uint32_t msgId, uint32_t param1, uint32_t param2, void* body,
                                  davo::framework::MsgItem& item);

class KELTOManager {
public:
    // Keeps the owning client (may be null: items then reach nobody). The pump is stopped.
    explicit KELTOManager(VKClient* client);
    // Stops the pump (QX_KeltoFrameUnInit).
    ~KELTOManager();
    KELTOManager(const KELTOManager&) = delete;
    KELTOManager& operator=(const KELTOManager&) = delete;

    // Starts the projection client's log in <support>/log/keltoLog, initialises the projection client (module
    // type 2 for the dongle edition, else 0), registers the event callback and starts the pump thread. False,
    // with an ERROR line, when a step fails (also when another pump runs); a projection client it started is
    // ended again then. The dongle edition (g_ProductType 1) first obtains the dongle controller
    // (USBcontrol::getInstance; no controller, no start) and registers its writer for both tunnels; every
    // edition registers USBcontrol::usb_recv_aux_tcp as the receiver of the terminal's input.
    bool QX_KeltoFrameInit();
    // Drops the queued events (their bodies wiped), stops and joins the pump thread, empties the converter map,
    // ends the projection client the pump started (kelto_sarvo_client_uninit: its threads joined, whatever its
    // connection is doing; the events of its end are dropped) and stops its log. Does nothing for a pump that is
    // not the running one.
    void QX_KeltoFrameUnInit();

    // The callback registered with the projection client: copies the event (its body bounded by the event's
    // body size, zero-filled when the event brought none) to the end of the queue and returns. Events that
    // arrive while the pump is stopped, or whose copy cannot be allocated, are dropped.
    static void QX_KeltoMsgNotifyCB(uint32_t msgId, uint32_t param1, uint32_t param2, void* body);
    // The body size copied for the event, 0 for an event without a body or not registered; the other two
    // arguments are ignored.
    static int32_t GetMsgInfoBodySizeByMsgId(uint32_t msgId, uint32_t param1, uint32_t param2);
    // Runs the event's converter on the item; leaves the item unchanged for an event without one. The body
    // must hold the event's body size in bytes (or be null).
    static void FindKeltoMsgProcFuncAndExecute(uint32_t msgId, uint32_t param1, uint32_t param2, void* body,
                                               davo::framework::MsgItem& item);
    // Hands the item to the managers that own the event (see the dispatch table in the source).
    static void DoKeltoMsgProcFuncDispense(uint32_t msgId, davo::framework::MsgItem& item);
    // Fill the converter map and the body-size map (done by QX_KeltoFrameInit; public for the fuzz target).
    static void InitKeltoMsgProcFuncMap();
    static void InitKeltoMsgInfoBodySize();

    // Each passes the item to that manager's handle() (the manager object's BusinessMsgCallback side); nothing
    // when the client, the manager or that side is missing. The web control channel manager skips call
    // responses (type 21), the call control manager plain mailbox data (type 22).
    static void connectionManagerHandle(davo::framework::MsgItem& item);
    static void webControlChannelManagerHandle(davo::framework::MsgItem& item);
    static void callControlManagerHandle(davo::framework::MsgItem& item);
    // The client's own handle(); not used by the dispatch.
    static void clientImplHandle(davo::framework::MsgItem& item);

    // The client whose managers the running pump feeds; null while stopped.
    static VKClient* DispatchClient() { return s_pDispatchClient.load(); }
    // Whether the pump thread runs.
    static bool IsRunning() { return s_bInitKeltoThreadFuncFlag.load(); }

private:
    static void* ThreadFunc_For_Deal_Kelto_Msg(void* argument);
    // Stops accepting events, drops the queued ones and ends the pump thread (joined, or detached on itself).
    void StopWorker();
    // Run at exit, before the queue and the maps are destroyed: a host that exits without stopping its client
    // leaves the running pump's thread reading them.
    static void StopRunningPumpAtExit();
    // Frees every queued entry, wiping its body.
    static void CleanKeltoMsgCBParamList();
    static void FreeEntry(KELTO_MSG_NOTIFY_PARAM_tag* entry);

    VKClient* m_pClient;
    pthread_t m_hThread{};
    bool m_bThreadStarted = false;

    // Made once and kept for the process: the projection client may call the callback after a pump is gone.
    static pthread_mutex_t* s_KeltoThreadDealMutex;
    static std::atomic<bool> s_bInitKeltoThreadFuncFlag;
    // Whether the callback queues events; changed under the queue mutex.
    static bool s_bAcceptKeltoMsg;
    static std::list<KELTO_MSG_NOTIFY_PARAM_tag*> s_lstKeltoMsgNotifyParam;
    static std::map<uint32_t, KeltoMsgProcFunc> KeltoMsgProcFuncMap;
    static std::map<uint32_t, int32_t> KeltoMsgInfoBodySizeMap;
    // The client whose managers the running pump feeds.
    static std::atomic<VKClient*> s_pDispatchClient;
    // The pump between a start and its stop (one per process).
    static std::atomic<KELTOManager*> s_pRunningPump;
    // Set while a projection client the pump started runs; cleared by its end, also by a host's own
    // kelto_sarvo_client_uninit (whose end event reaches the callback whether a pump runs or not).
    static std::atomic<bool> s_bKeltoClientStarted;
};

// <support folder>/log/keltoLog: where the projection client's logs go.
std::string KeltoLogPath();

}  // namespace uc::model::keltomanager
