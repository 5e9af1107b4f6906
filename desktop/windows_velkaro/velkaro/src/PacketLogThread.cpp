/*
 * Passes the request time to the owner on the worker thread; the owner must outlive the run.
 */
#include "PacketLogThread.h"

#include "MainWindowDlg.h"

CPacketLogThread::CPacketLogThread(int64_t startTime, CMainWindowDlg* owner)
    : brinx::SimpleThread(nullptr, "CPacketLogThread"), m_startTime(startTime), m_pOwner(owner) {}

void CPacketLogThread::run() {
    if (m_pOwner) m_pOwner->OpenCrashdeskPath(m_startTime);
}
