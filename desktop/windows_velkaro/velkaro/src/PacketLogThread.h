#pragma once
// The worker of one log collection: it waits for the crash reporter's archive on behalf of the main window.
#include <cstdint>

#include "brinx/mt/mt_simplethread.h"

class CMainWindowDlg;

class CPacketLogThread : public brinx::SimpleThread {
public:
    // startTime: seconds since 1970 at the request; owner may be null (the thread then does nothing).
    CPacketLogThread(int64_t startTime, CMainWindowDlg* owner);

protected:
    // Runs the search once (CMainWindowDlg::OpenCrashdeskPath).
    void run() override;

private:
    int64_t m_startTime;
    CMainWindowDlg* m_pOwner;
};
