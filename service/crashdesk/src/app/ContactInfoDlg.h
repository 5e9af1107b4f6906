#pragma once
// The contact dialog: the name, SMS number and e-mail address that go with a report (and are kept for the next
// report of the run).
#include <memory>
#include <string>

#include <QFont>
#include <QIcon>
#include <QImage>

#include "velkaro_ui/window.h"

class CReport;
class QAbstractButton;
class QLineEdit;
class QPainter;

// Control numbers of the contact dialog (Save is IDOK, Cancel IDCANCEL).
enum ContactInfoControl {
    IDC_EDIT_NAME = 1010,
    IDC_EDIT_SMS = 1011,
    IDC_EDIT_EMAIL = 1012,
    IDC_STATIC_EMAIL_PROMPT = 1013,
    IDC_STATIC_NAME = 1007,
    IDC_STATIC_SMS = 1008,
    IDC_STATIC_EMAIL = 1009,
    IDC_GROUP_CONTACT = 1026,
};

class CContactInfoDlg : public ui::CDialog {
public:
    enum { IDD = 130 };
    // report may be null: the dialog then shows empty fields and Save stores nothing.
    explicit CContactInfoDlg(CReport* report);
    ~CContactInfoDlg() override;
    const char* GetRuntimeClassName() const override { return "CContactInfoDlg"; }
    // The painted prompt for a language code: three texts one per line in "en", else two with a blank line.
    static QString PromptText(const std::wstring& language);

protected:
    ui::BOOL OnInitDialog() override;
    // Save: each field as typed (at most 511 characters) into the report; ends with IDOK.
    void OnOK() override;
    ui::LRESULT OnCommand(ui::WPARAM wParam, ui::LPARAM lParam);
    void OnPaint(QPainter& painter);
    DECLARE_MESSAGE_MAP()

private:
    CReport* m_pCrashdeskReport;
    QAbstractButton* m_btnClose = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editEmail = nullptr;
    QLineEdit* m_editSms = nullptr;
    std::unique_ptr<QFont> m_titleFont;
    QIcon m_hIcon;
    QImage m_imgTitle;
    QImage m_imgContact;
};
