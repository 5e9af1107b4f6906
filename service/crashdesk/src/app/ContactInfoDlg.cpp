/*
 * Builds a form that edits three contact strings of one report. OnInitDialog creates the controls,
 * loads pictures and captions and copies the report's strings into the edit fields; the background
 * is then drawn by OnPaint, which a canvas calls back. Nothing is written to the report while the
 * user types: OnOK alone copies the fields back, and the close button ends the dialog without
 * touching them. The report pointer is borrowed and not deleted here, so the report has to live
 * until the dialog has ended.
 */
#include "ContactInfoDlg.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "Report.h"
#include "UIShare.h"
#include "UIDlg.h"
#include "Vexalo/CrashdeskConfigs.h"

namespace {

constexpr int kFontPoints = 8;
// What Save reads back of each field.
constexpr int kReadLimit = 511;

// Passes the one font size on, so that each control's dialog units are scaled like those of the
// window itself.
template <class Control>
Control* makeControl(QWidget* dialog, int id, const QRect& units, const QString& text = QString()) {
    return MakeDialogControl<Control>(dialog, id, units, kFontPoints, text);
}

// Shows value in edit, which takes at most limit characters as typed; a longer stored value is shown whole, so
// saving unchanged loses nothing.
void showField(QLineEdit* edit, const std::wstring& value, int limit) {
    const QString text = QString::fromStdWString(value);
    // The limit has to be set before the text, because QLineEdit cuts a text to its current
    // maximum length. With limit 200, a stored text of 250 characters raises the maximum to 250,
    // while one of 30 leaves it at 200.
    edit->setMaxLength(std::max<int>(limit, text.size()));
    edit->setText(text);
}

std::wstring readField(const QLineEdit* edit) { return edit->text().left(kReadLimit).toStdWString(); }

}  // namespace

BEGIN_MESSAGE_MAP(CContactInfoDlg, ui::CDialog)
ON_MESSAGE(ui::WM_COMMAND, OnCommand)
END_MESSAGE_MAP()

CContactInfoDlg::CContactInfoDlg(CReport* report)
    : ui::CDialog(IDD), m_pCrashdeskReport(report), m_hIcon(LoadProgramIcon()) {}

CContactInfoDlg::~CContactInfoDlg() = default;

// The captions given at creation are built-in ones; most are replaced further down by texts in the
// current language, while the "E-Mail:" label keeps its own. The edit pointers are set here, so
// OnOK relies on this method having run.
ui::BOOL CContactInfoDlg::OnInitDialog() {
    QWidget* dialog = GetWidget();
    dialog->setFixedSize(DialogUnits(0, 0, 329, 206, kFontPoints).size());
    dialog->setFont(DialogFont());
    new DialogCanvas(dialog, [this](QPainter& painter) { OnPaint(painter); });
    makeControl<QGroupBox>(dialog, IDC_GROUP_CONTACT, QRect(11, 67, 307, 111),
                           QString::fromWCharArray(L"\u7528\u6237\u8054\u7cfb\u65b9\u5f0f"));
    auto* name = makeControl<QLineEdit>(dialog, IDC_EDIT_NAME, QRect(97, 85, 121, 12));
    auto* sms = makeControl<QLineEdit>(dialog, IDC_EDIT_SMS, QRect(97, 106, 121, 12));
    auto* email = makeControl<QLineEdit>(dialog, IDC_EDIT_EMAIL, QRect(97, 127, 121, 12));
    auto* save = makeControl<QPushButton>(dialog, ui::IDOK, QRect(190, 185, 59, 15),
                                          QString::fromWCharArray(L"\u4fdd\u5b58"));
    auto* cancel = makeControl<QPushButton>(dialog, ui::IDCANCEL, QRect(259, 185, 59, 15),
                                            QString::fromWCharArray(L"\u53d6\u6d88"));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    makeControl<QLabel>(dialog, IDC_STATIC_NAME, QRect(30, 86, 61, 8), QString::fromWCharArray(L"\u59d3\u540d:"))
        ->setAlignment(right);
    makeControl<QLabel>(dialog, IDC_STATIC_SMS, QRect(30, 108, 61, 8),
                        QString::fromWCharArray(L"\u77ed\u4fe1\u53f7\u7801:"))
        ->setAlignment(right);
    makeControl<QLabel>(dialog, IDC_STATIC_EMAIL, QRect(30, 129, 61, 8), QStringLiteral("E-Mail:"))->setAlignment(right);
    makeControl<QLabel>(dialog, IDC_STATIC_EMAIL_PROMPT, QRect(45, 154, 267, 19))->setWordWrap(true);
    auto* close = makeControl<QPushButton>(dialog, IDC_BTN_CLOSE, QRect(317, 1, 11, 10));
    RouteClicks(*this, save, true);
    RouteClicks(*this, cancel);
    RouteClicks(*this, close);

    m_btnClose = close;
    dialog->setWindowIcon(m_hIcon);
    // Pictures and title font belong to the object and not to the window, so a second run of the
    // same dialog finds them loaded and skips this.
    if (m_imgContact.isNull()) {
        LoadJpegBackground(m_imgContact, IDR_JPEG_CONTACT);
        LoadJpegBackground(m_imgTitle, IDR_JPEG_TITLE_BAND);
    }
    m_btnClose->setIcon(QIcon(QPixmap::fromImage(LoadBitmapResource(IDB_CLOSE))));
    m_btnClose->setIconSize(QSize(16, 14));
    if (!m_titleFont) CreateTitleFont(m_titleFont);
    SetWindowText(LoadLangText(L"IDS_UI_CONTACT_METHOD").c_str());
    SetControlText(dialog, IDC_GROUP_CONTACT, LangText(L"IDS_UI_CONTACT"));
    SetControlText(dialog, IDC_STATIC_EMAIL_PROMPT, LangText(L"IDS_UI_EMAIL_PROMPT"));
    SetControlText(dialog, IDC_STATIC_NAME, LangText(L"IDS_UI_CONTACT_NAME"));
    SetControlText(dialog, IDC_STATIC_SMS, LangText(L"IDS_UI_CONTACT_SMS"));
    SetControlText(dialog, ui::IDOK, LangText(L"IDS_UI_CONFIRM"));
    SetControlText(dialog, ui::IDCANCEL, LangText(L"IDS_UI_CANCEL"));
    m_editName = name;
    m_editSms = sms;
    m_editEmail = email;
    const CReport* report = m_pCrashdeskReport;
    showField(m_editName, report ? report->m_strUserName : std::wstring(), 200);
    showField(m_editSms, report ? report->m_strUserPhone : std::wstring(), 200);
    showField(m_editEmail, report ? report->m_strUserEmail : std::wstring(), 300);
    CenterWindow();
    return ui::TRUE;
}

ui::LRESULT CContactInfoDlg::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The close button ends like a cancel. Any other command, Save included, goes on to the base
    // class.
    if (wParam == static_cast<ui::WPARAM>(IDC_BTN_CLOSE)) {
        EndDialog(ui::IDCANCEL);
        return 0;
    }
    return ui::CDialog::DefWindowProc(ui::WM_COMMAND, wParam, lParam);
}

// Without a report nothing is stored, yet the dialog still ends with IDOK, so the caller can't
// tell the two cases apart by the result.
void CContactInfoDlg::OnOK() {
    if (m_pCrashdeskReport) {
        m_pCrashdeskReport->m_strUserName = readField(m_editName);
        m_pCrashdeskReport->m_strUserPhone = readField(m_editSms);
        m_pCrashdeskReport->m_strUserEmail = readField(m_editEmail);
    }
    EndDialog(ui::IDOK);
}

// The order of drawing matters: the white area covers rows 19 to 99 and would wipe out the line at
// 96 if it were filled later. Positions are pixels here, not the dialog units of OnInitDialog. A
// missing title font or contact picture is allowed for.
void CContactInfoDlg::OnPaint(QPainter& painter) {
    const int w = GetWidget()->width();
    PaintTitleBand(painter, w, m_imgTitle, m_hIcon, 5, 26, m_titleFont ? *m_titleFont : QFont(),
                   LangText(L"IDS_UI_CONTACT"));
    painter.fillRect(QRect(QPoint(0, 19), QPoint(w, 99)), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(4, 96, w - 3, 96);
    // A QRect made from two points includes both corners, so the picture is scaled to 58 by 59
    // pixels (69 - 12 + 1 and 87 - 29 + 1).
    if (!m_imgContact.isNull()) painter.drawImage(QRect(QPoint(12, 29), QPoint(69, 87)), m_imgContact);
    painter.setFont(DialogFont());
    painter.drawText(QRect(QPoint(28, 39), QPoint(w - 11, 97)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     PromptText(GetLanguage()));
}

QString CContactInfoDlg::PromptText(const std::wstring& language) {
    // The comparison is exact, so a code such as "en-US" gets the two-text form.
    if (language == L"en")
        return LangText(L"IDS_UI_CONTACT_PROMPT1") + QLatin1Char('\n') + LangText(L"IDS_UI_CONTACT_PROMPT2") +
               QLatin1Char('\n') + LangText(L"IDS_UI_CONTACT_PROMPT3");
    return LangText(L"IDS_UI_CONTACT_PROMPT1") + QStringLiteral("\n\n") + LangText(L"IDS_UI_CONTACT_PROMPT2");
}
