#pragma once
// Stand-in for the connect dialog (password or projection code) until the connect flow brings the real
// one: only the members the cancel, disconnect and failure flows read and write, on a plain dialog so that
// it can be on screen while the terminal drops the connection. Filled in by the connect flow.
#include "VelkaroUi.h"

class CSarvoConnecttingDlg : public CDialogEx {
public:
    enum { IDD = 197 };
    explicit CSarvoConnecttingDlg(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}
    const char* GetRuntimeClassName() const override { return "CSarvoConnecttingDlg"; }

    // The last verification failed: the dialog shows its retry tip when it opens.
    bool m_bLastVerifyWrong = false;
    // 3 wrong password (at rest), 23 password expired, 36 password-free connection forbidden (code mode).
    int m_nErrorMode = 3;
    int m_nRetryCount = 0;
    // The connect was started from the address box.
    bool m_bInputFromBox = false;
    // The terminal being connected, also shown by the main window's pages.
    CString m_strAddress;
    CString m_strDeviceName;
};
