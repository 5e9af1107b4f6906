#include "UIDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "ContactInfoDlg.h"
#include "CrashdeskClient.h"
#include "DetailInfoDlg.h"
#include "GuiThread.h"
#include "Report.h"
#include "UIShare.h"
#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/TraceLog.h"

namespace {

constexpr int kFontPoints = 9;
constexpr int kDescribeLimit = 1024;

template <class Control>
Control* makeControl(QWidget* dialog, int id, const QRect& units, const QString& text = QString()) {
    return MakeDialogControl<Control>(dialog, id, units, kFontPoints, text);
}

}  // namespace

BEGIN_MESSAGE_MAP(CUIDlg, ui::CDialog)
ON_MESSAGE(ui::WM_COMMAND, OnCommand)
END_MESSAGE_MAP()

CUIDlg::CUIDlg(CReport* report, int32_t kind)
    : ui::CDialog(IDD), m_pCrashdeskReport(report), m_hIcon(LoadProgramIcon()), m_nType(kind) {}

CUIDlg::~CUIDlg() = default;

void CUIDlg::createControls() {
    QWidget* dialog = GetWidget();
    dialog->setFixedSize(DialogUnits(0, 0, 331, 214, kFontPoints).size());
    dialog->setFont(DialogFont());
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    new DialogCanvas(dialog, [this](QPainter& painter) { OnPaint(painter); });
    // The group box lies below the controls it frames. Labels reach to their neighbours, as translations are
    // longer than the short texts the layout was made for.
    makeControl<QGroupBox>(dialog, IDC_GROUP_DESCRIBE, QRect(7, 77, 313, 113),
                           QString::fromWCharArray(L"\u95ee\u9898\u63cf\u8ff0"));
    auto* contact = makeControl<QPushButton>(dialog, IDC_BTN_CONTACT, QRect(153, 53, 71, 16),
                                             QString::fromWCharArray(L"\u586b\u5199\u8054\u7cfb\u65b9\u5f0f"));
    auto* details = makeControl<QPushButton>(dialog, IDC_BTN_DETAILS, QRect(240, 53, 73, 16),
                                             QString::fromWCharArray(L"\u8be6\u7ec6\u4fe1\u606f"));
    m_editDescribe = makeControl<QPlainTextEdit>(dialog, IDC_EDIT_DESCRIBE, QRect(12, 105, 301, 78));
    m_editDescribe->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* restart = makeControl<QCheckBox>(dialog, IDC_CHECK_RESTART, QRect(8, 194, 128, 10),
                                           QString::fromWCharArray(L"\u91cd\u65b0\u542f\u52a8\u8f6f\u4ef6"));
    auto* confirm = makeControl<QPushButton>(dialog, IDC_BTN_CONFIRM, QRect(282, 192, 38, 14),
                                             QString::fromWCharArray(L"\u786e\u5b9a"));
    makeControl<QLabel>(dialog, IDC_STATIC_DESCRIBE, QRect(17, 89, 296, 9),
                        QString::fromWCharArray(L"\u60a8\u53ef\u4ee5\u63cf\u8ff0\u4e00\u4e0b\u95ee\u9898\u4ea7"
                                                L"\u751f\u7684\u64cd\u4f5c\u6b65\u9aa4\uff0c\u4ee5\u65b9\u4fbf"
                                                L"\u6211\u4eec\u5b9a\u4f4d\uff1a"));
    auto* close = makeControl<QPushButton>(dialog, IDC_BTN_CLOSE, QRect(318, 1, 10, 9));
    auto* report = makeControl<QCheckBox>(dialog, IDC_CHECK_REPORT, QRect(138, 195, 140, 10),
                                          QString::fromWCharArray(L"\u4e0a\u62a5\u9519\u8bef"));
    // Enter belongs to the description; no button is pressed by it.
    for (QPushButton* button : {contact, details, confirm, close}) RouteClicks(*this, button);
    // The bindings of the data exchange: only empty ones are bound.
    if (!m_btnClose) m_btnClose = close;
    if (!m_chkRestart) m_chkRestart = restart;
    if (!m_chkReport) m_chkReport = report;
}

ui::BOOL CUIDlg::OnInitDialog() {
    createControls();
    QWidget* dialog = GetWidget();
    dialog->setWindowIcon(m_hIcon);
    LoadJpegBackground(m_imgTools, IDR_JPEG_TOOLS);
    LoadJpegBackground(m_imgTitle, IDR_JPEG_TITLE_BAND);
    m_btnClose->setIcon(QIcon(QPixmap::fromImage(LoadBitmapResource(IDB_CLOSE))));
    m_btnClose->setIconSize(QSize(16, 14));
    // The description holds at most 1,024 characters, typed or pasted.
    QObject::connect(m_editDescribe, &QPlainTextEdit::textChanged, m_editDescribe, [edit = m_editDescribe] {
        const QString text = edit->toPlainText();
        if (text.size() <= kDescribeLimit) return;
        QTextCursor cursor = edit->textCursor();
        const int at = cursor.position();
        edit->setPlainText(text.left(kDescribeLimit));
        cursor = edit->textCursor();
        cursor.setPosition(std::min(at, kDescribeLimit));
        edit->setTextCursor(cursor);
    });
    if (!m_titleFont) CreateTitleFont(m_titleFont);
    if (!m_pCrashdeskReport) {
        WriteTraceLog(L"m_pCrashdeskReport is null", "CUIDlg::OnInitDialog", __FILE__, __LINE__);
        return -1;
    }
    m_chkReport->setChecked(m_pCrashdeskReport->m_bSend);
    m_chkRestart->setChecked(m_pCrashdeskReport->m_bRestart);
    SetWindowText(LoadLangText(L"IDS_UI_FAULT_REPORT").c_str());
    auto text = [dialog](int id, const wchar_t* key) { SetControlText(dialog, id, LangText(key)); };
    text(IDC_GROUP_DESCRIBE, L"IDS_UI_FAULT_DESCRIBE1");
    text(IDC_STATIC_DESCRIBE, m_nType == Manual ? L"IDS_UI_MANUAL_DESCRIBE" : L"IDS_UI_FAULT_DESCRIBE2");
    text(IDC_CHECK_RESTART, L"IDS_UI_FAULT_DESCRIBE3");
    text(IDC_CHECK_REPORT, L"IDS_UI_FAULT_DESCRIBE4");
    text(IDC_BTN_CONFIRM, L"IDS_UI_CONFIRM");
    text(IDC_BTN_DETAILS, L"IDS_UI_DETAIL");
    text(IDC_BTN_CONTACT, L"IDS_UI_CONTACT");
    CenterWindow();
    dialog->raise();
    dialog->activateWindow();
    return 0;
}

ui::LRESULT CUIDlg::OnCommand(ui::WPARAM wParam, ui::LPARAM) {
    switch (wParam) {
        case IDC_BTN_CONTACT:
            OnBnClickedBtnContact();
            break;
        case IDC_BTN_DETAILS:
            OnBnClickedBtnDetails();
            break;
        case IDC_BTN_CONFIRM:
            OnBnClickedBtnConfirme();
            break;
        case IDC_BTN_CLOSE:
            OnBnClickedBtnClose();
            break;
        default:
            break;
    }
    return 0;
}

void CUIDlg::OnPaint(QPainter& painter) {
    const int w = GetWidget()->width();
    PaintTitleBand(painter, w, m_imgTitle, m_hIcon, 8, 28, m_titleFont ? *m_titleFont : QFont(),
                   LangText(L"IDS_UI_FAULT_REPORT"));
    painter.fillRect(QRect(QPoint(0, 19), QPoint(w, 134)), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(4, 131, w - 3, 131);
    painter.setFont(DialogFont());
    if (!m_imgTools.isNull()) painter.drawImage(QRect(QPoint(6, 19), QPoint(119, 129)), m_imgTools);
    if (m_pCrashdeskReport)
        painter.drawText(QRect(QPoint(30, 33), QPoint(w - 11, 97)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QString::fromStdWString(m_pCrashdeskReport->m_strPrompt));
}

void CUIDlg::OnBnClickedBtnContact() {
    CContactInfoDlg dialog(m_pCrashdeskReport);
    dialog.DoModal();
}

void CUIDlg::OnBnClickedBtnDetails() {
    TraceScope scope("CUIDlg::OnBnClickedBtnDetails", __FILE__, __LINE__);
    CDetailInfoDlg dialog(m_pCrashdeskReport);
    dialog.DoModal();
}

void CUIDlg::OnBnClickedBtnConfirme() {
    TraceScope scope("CUIDlg::OnBnClickedBtnConfirme", __FILE__, __LINE__);
    if (m_pCrashdeskReport)
        m_pCrashdeskReport->m_strUserDescrip = m_editDescribe->toPlainText().left(kDescribeLimit - 1).toStdWString();
    SaveInfo(true, false);
    EndDialog(ui::IDOK);
}

void CUIDlg::OnBnClickedBtnClose() {
    SaveInfo(true, true);
    EndDialog(ui::IDCANCEL);
}

void CUIDlg::SaveInfo(bool answered, bool closed) {
    TraceScope scope("CUIDlg::SaveInfo", __FILE__, __LINE__);
    if (!m_chkReport || !m_chkRestart || !m_pCrashdeskReport) return;
    m_pCrashdeskReport->m_bAnswered = answered;
    m_pCrashdeskReport->m_bRestart = m_chkRestart->isChecked();
    m_pCrashdeskReport->m_bSend = closed ? false : m_chkReport->isChecked();
}

void ShowReportDialog(CReport& report) {
    const bool asked = RunOnGuiThread([&report] {
        CUIDlg dialog(&report, report.GetType());
        dialog.DoModal();
    });
    // A dialog that could not be shown, or ended without an answer, leaves the report unsent.
    if (!asked || !report.m_bAnswered) {
        report.m_bAnswered = true;
        report.m_bSend = false;
    }
}
