#pragma once
// The fault report dialog: says what happened, takes the user's description of the steps that led to the fault,
// whether the report is sent and whether the main program is restarted, and opens the contact and detail
// dialogs. It writes the answers into the report; the worker acts on them once the dialog has closed.
#include <cstdint>
#include <memory>

#include <QFont>
#include <QIcon>
#include <QImage>

#include "velkaro_ui/window.h"

class CReport;
class QAbstractButton;
class QCheckBox;
class QPainter;
class QPlainTextEdit;

// Control numbers of the fault report dialog.
enum UIDlgControl {
    IDC_BTN_CONFIRM = 1002,
    IDC_BTN_DETAILS = 1003,
    IDC_BTN_CONTACT = 1005,
    IDC_EDIT_DESCRIBE = 1001,
    IDC_BTN_CLOSE = 1018,
    IDC_CHECK_RESTART = 1020,
    IDC_CHECK_REPORT = 1021,
    IDC_GROUP_DESCRIBE = 1023,
    IDC_STATIC_DESCRIBE = 1024,
};

class CUIDlg : public ui::CDialog {
public:
    enum { IDD = 102 };
    // report may be null (then OK and close touch nothing); kind chooses the description prompt.
    CUIDlg(CReport* report, int32_t kind);
    ~CUIDlg() override;
    const char* GetRuntimeClassName() const override { return "CUIDlg"; }

    // The button handlers: contact and detail dialogs (modal, same report), OK (stores at most 1,023 characters
    // of the description, then the answers; ends with IDOK) and close (answers with sending off; IDCANCEL).
    void OnBnClickedBtnContact();
    void OnBnClickedBtnDetails();
    void OnBnClickedBtnConfirme();
    void OnBnClickedBtnClose();
    // Writes the answers: answered, restart from its box, send off when closed, else from its box.
    void SaveInfo(bool answered, bool closed);

protected:
    ui::BOOL OnInitDialog() override;
    // Escape and the close command leave the dialog open.
    void OnOK() override {}
    void OnCancel() override {}
    ui::LRESULT OnCommand(ui::WPARAM wParam, ui::LPARAM lParam);
    void OnPaint(QPainter& painter);
    DECLARE_MESSAGE_MAP()

private:
    void createControls();

    CReport* m_pCrashdeskReport;
    QAbstractButton* m_btnClose = nullptr;
    QCheckBox* m_chkRestart = nullptr;
    QCheckBox* m_chkReport = nullptr;
    QPlainTextEdit* m_editDescribe = nullptr;
    std::unique_ptr<QFont> m_titleFont;
    QIcon m_hIcon;
    QImage m_imgTitle;
    QImage m_imgTools;
    int32_t m_nType;
};

// Runs the fault report dialog for report on the GUI thread (the calling worker waits for the answer). A report
// that cannot be asked about (no GUI thread ready) counts as declined.
void ShowReportDialog(CReport& report);
