// Caller notification: the registration slots and the service notify function that wraps engine events.
#ifndef KELTO_MEDIA_NOTIFY_H
#define KELTO_MEDIA_NOTIFY_H

#include <atomic>

#include "kelto_call_mediaservice.h"

// The service notify function: receives each engine event wrapped by the engine entry points.
using PFN_MEDIA_SERVICE_NOTIFY = void (*)(tagMediaserviceNtfStruct*);

// The process slots. Written under the global lock by the registrations, read on engine threads without it, so
// each is an atomic word; none is ever cleared by the service.
extern std::atomic<PFN_MEDIA_NOTIFY_CALLBACK> g_pfnMEDIACallback;
extern std::atomic<void*> g_pvKELTOInstance;
extern std::atomic<PFN_MEDIA_NOTIFY_CALLBACK> g_pfnMEDIACallbackEx;
extern std::atomic<void*> g_pvKELTOInstanceEx;
extern std::atomic<PFN_MEDIA_SERVICE_NOTIFY> g_pfnMEDIAServiceCallback;

// Flag 0 fills the plain pair, any other value the Ex pair.
void Media_setNotifyCallback(PFN_MEDIA_NOTIFY_CALLBACK pfn, uint32_t flag, void* pvUser);
// Hands a wrapped engine event raw to the caller (types 100, 101, 102).
void Media_NotifyCallback(tagMediaserviceNtfStruct* pstNtf);
// Calls the plain notify function, when registered, with a processed notification.
void Media_CallPlainNotify(_CallBackParams* pstParams);

#endif
