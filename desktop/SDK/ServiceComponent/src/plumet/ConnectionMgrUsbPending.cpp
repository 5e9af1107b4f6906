// Stand-ins for the dongle members until their own source is built in: weak, so the real definitions replace
// them at link time. Each reports failure; no dongle is opened and no thread is started.
#include "ConnectionMgrImpl.h"

namespace uc::model::connection {

#define PLUMET_PENDING __attribute__((weak))

PLUMET_PENDING bool ConnectionMgrImpl::InitUsb() { return false; }
PLUMET_PENDING void ConnectionMgrImpl::UnInitUsb() {}
PLUMET_PENDING bool ConnectionMgrImpl::PairIpReq() { return false; }
PLUMET_PENDING bool ConnectionMgrImpl::PairPSCReq() { return false; }
PLUMET_PENDING bool ConnectionMgrImpl::PairESNReq() { return false; }
PLUMET_PENDING bool ConnectionMgrImpl::GetWifiStateReq() { return false; }
PLUMET_PENDING bool ConnectionMgrImpl::NotifyConnected() { return false; }
PLUMET_PENDING bool ConnectionMgrImpl::NotifyDisConnected() { return false; }
PLUMET_PENDING bool ConnectionMgrImpl::NotifySendAuxStarted() { return false; }
PLUMET_PENDING bool ConnectionMgrImpl::NotifyAuxStoped() { return false; }

}  // namespace uc::model::connection
