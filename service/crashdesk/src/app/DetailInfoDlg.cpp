#include "DetailInfoDlg.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <cwchar>
#include <mutex>

#include "Report.h"
#include "UIDlg.h"
#include "UIShare.h"
#include "Vexalo/CrashdeskConfigs.h"

namespace {

constexpr int kFontPoints = 8;

template <class Control>
Control* makeControl(QWidget* dialog, int id, const QRect& units, const QString& text = QString()) {
    return MakeDialogControl<Control>(dialog, id, units, kFontPoints, text);
}

std::mutex g_openerMutex;
std::function<void(const std::wstring&)> g_opener;

void openFile(const std::wstring& path) {
    std::function<void(const std::wstring&)> opener;
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener) {
        opener(path);
        return;
    }
    // The desktop's opener runs as its own process; a file it cannot open gives no message.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(path)));
}

}  // namespace

void SetDetailFileOpener(std::function<void(const std::wstring& path)> opener) {
    std::lock_guard<std::mutex> lock(g_openerMutex);
    g_opener = std::move(opener);
}

BEGIN_MESSAGE_MAP(CDetailInfoDlg, ui::CDialog)
ON_MESSAGE(ui::WM_COMMAND, OnCommand)
END_MESSAGE_MAP()

CDetailInfoDlg::CDetailInfoDlg(CReport* report)
    : ui::CDialog(IDD), m_pCrashdeskReport(report), m_hIcon(LoadProgramIcon()) {}

CDetailInfoDlg::~CDetailInfoDlg() = default;

std::wstring CDetailInfoDlg::SizeText(int64_t bytes) {
    wchar_t text[64] = L"";
    std::swprintf(text, 64, L"%.2f KB", static_cast<double>(bytes) / 1024.0);
    return text;
}

ui::BOOL CDetailInfoDlg::OnInitDialog() {
    QWidget* dialog = GetWidget();
    dialog->setFixedSize(DialogUnits(0, 0, 330, 206, kFontPoints).size());
    dialog->setFont(DialogFont());
    new DialogCanvas(dialog, [this](QPainter& painter) { OnPaint(painter); });
    auto* ok = makeControl<QPushButton>(dialog, ui::IDOK, QRect(259, 189, 59, 15),
                                        QString::fromWCharArray(L"\u786e\u5b9a"));
    makeControl<QGroupBox>(dialog, IDC_GROUP_FILES, QRect(12, 65, 306, 122),
                           QString::fromWCharArray(L"\u53d1\u9001\u6587\u4ef6\u5217\u8868"));
    auto* close = makeControl<QPushButton>(dialog, IDC_BTN_CLOSE, QRect(317, 1, 11, 10));
    auto* list = makeControl<QTreeWidget>(dialog, IDC_LIST_FILES, QRect(18, 77, 294, 105));
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    RouteClicks(*this, ok, true);
    RouteClicks(*this, close);

    m_btnClose = close;
    m_listFiles = list;
    dialog->setWindowIcon(m_hIcon);
    if (m_imgDetail.isNull()) {
        LoadJpegBackground(m_imgDetail, IDR_JPEG_DETAIL);
        LoadJpegBackground(m_imgTitle, IDR_JPEG_TITLE_BAND);
        m_imgFileIcons = LoadBitmapResource(IDB_FILE_ICONS);
    }
    m_btnClose->setIcon(QIcon(QPixmap::fromImage(LoadBitmapResource(IDB_CLOSE))));
    m_btnClose->setIconSize(QSize(16, 14));
    list->setColumnCount(2);
    list->setColumnWidth(0, list->width() - 102);
    list->setColumnWidth(1, 80);
    // The file icons, 19 pixels each, magenta see-through.
    std::vector<QIcon> icons;
    for (int i = 0; i * 19 + 19 <= m_imgFileIcons.width(); ++i) {
        QImage icon = m_imgFileIcons.copy(i * 19, 0, 19, m_imgFileIcons.height()).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if ((icon.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) icon.setPixel(x, y, 0);
        icons.emplace_back(QPixmap::fromImage(icon));
    }
    list->setIconSize(QSize(19, m_imgFileIcons.height()));
    if (m_pCrashdeskReport) {
        const std::vector<ReportFile> files = m_pCrashdeskReport->m_files.Files();
        for (const ReportFile& file : files) {
            auto* item = new QTreeWidgetItem(list);
            item->setText(0, QString::fromStdWString(file.strName));
            if (file.nFileType >= 0 && static_cast<size_t>(file.nFileType) < icons.size())
                item->setIcon(0, icons[file.nFileType]);
            item->setText(1, QString::fromStdWString(SizeText(file.nSize)));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, file.bSend ? Qt::Checked : Qt::Unchecked);
        }
    }
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [this](QTreeWidgetItem* item, int) {
        OpenItem(m_listFiles->indexOfTopLevelItem(item));
    });
    if (!m_titleFont) CreateTitleFont(m_titleFont);
    SetWindowText(LoadLangText(L"IDS_UI_DETAIL").c_str());
    SetControlText(dialog, IDC_GROUP_FILES, LangText(L"IDS_UI_FILE_LIST"));
    SetControlText(dialog, ui::IDOK, LangText(L"IDS_UI_CONFIRM"));
    list->setHeaderLabels({LangText(L"IDS_UI_FILE"), LangText(L"IDS_UI_SIZE")});
    CenterWindow();
    return ui::TRUE;
}

ui::LRESULT CDetailInfoDlg::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    if (wParam == static_cast<ui::WPARAM>(IDC_BTN_CLOSE)) {
        OnOK();
        return 0;
    }
    return ui::CDialog::DefWindowProc(ui::WM_COMMAND, wParam, lParam);
}

void CDetailInfoDlg::OnOK() {
    if (m_pCrashdeskReport) {
        std::vector<ReportFile>& files = m_pCrashdeskReport->m_files.Files();
        for (int i = 0; i < m_listFiles->topLevelItemCount() && static_cast<size_t>(i) < files.size(); ++i)
            files[i].bSend = m_listFiles->topLevelItem(i)->checkState(0) == Qt::Checked;
    }
    EndDialog(ui::IDOK);
}

void CDetailInfoDlg::OpenItem(int item) {
    if (!m_pCrashdeskReport || item < 0) return;
    // The names are relative to the collection folder and begin with their separator.
    const std::wstring path =
        m_pCrashdeskReport->GetPath() + m_listFiles->topLevelItem(item)->text(0).toStdWString();
    openFile(path);
}

void CDetailInfoDlg::OnPaint(QPainter& painter) {
    const int w = GetWidget()->width();
    PaintTitleBand(painter, w, m_imgTitle, m_hIcon, 5, 26, m_titleFont ? *m_titleFont : QFont(),
                   LangText(L"IDS_UI_DETAIL"));
    painter.fillRect(QRect(QPoint(0, 20), QPoint(w, 99)), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(3, 96, w - 3, 96);
    if (!m_imgDetail.isNull()) painter.drawImage(QRect(QPoint(12, 29), QPoint(69, 87)), m_imgDetail);
    painter.setFont(DialogFont());
    painter.drawText(QRect(QPoint(28, 37), QPoint(w - 11, 105)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     PromptText(GetLanguage()));
}

QString CDetailInfoDlg::PromptText(const std::wstring& language) {
    QString prompt = LangText(L"IDS_UI_DETAIL_PROMPT1");
    if (language == L"en" || language == L"es") {
        for (const wchar_t* key : {L"IDS_UI_DETAIL_PROMPT2", L"IDS_UI_DETAIL_PROMPT3", L"IDS_UI_DETAIL_PROMPT4"})
            prompt += QLatin1Char('\n') + LangText(key);
    } else {
        prompt += QStringLiteral("\n\n") + LangText(L"IDS_UI_DETAIL_PROMPT2");
    }
    return prompt;
}
