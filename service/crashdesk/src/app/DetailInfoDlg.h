#pragma once
// The detail dialog: the report's files with their sizes; the user unticks those that must not be sent and opens
// one by double-click.
#include <functional>
#include <memory>
#include <string>

#include <QFont>
#include <QIcon>
#include <QImage>

#include "velkaro_ui/window.h"

class CReport;
class QAbstractButton;
class QPainter;
class QTreeWidget;

// Control numbers of the detail dialog (OK is IDOK).
enum DetailInfoControl {
    IDC_LIST_FILES = 1015,
    IDC_GROUP_FILES = 1026,
};

// Opens a file of the report for the user (by default the desktop's opener for its type); tests replace it.
// Null restores the default.
void SetDetailFileOpener(std::function<void(const std::wstring& path)> opener);

class CDetailInfoDlg : public ui::CDialog {
public:
    enum { IDD = 131 };
    // report may be null: the list is empty and closing changes nothing.
    explicit CDetailInfoDlg(CReport* report);
    ~CDetailInfoDlg() override;
    const char* GetRuntimeClassName() const override { return "CDetailInfoDlg"; }

    // The size column's text: bytes / 1024 as "%.2f KB".
    static std::wstring SizeText(int64_t bytes);
    // The painted prompt for a language code: four texts one per line in "en" and "es", else two with a blank
    // line.
    static QString PromptText(const std::wstring& language);

protected:
    ui::BOOL OnInitDialog() override;
    // OK, Enter and the close button: each file's send flag from its tick; ends with IDOK.
    void OnOK() override;
    // Escape and the close command leave the dialog open.
    void OnCancel() override {}
    ui::LRESULT OnCommand(ui::WPARAM wParam, ui::LPARAM lParam);
    void OnPaint(QPainter& painter);
    void OpenItem(int item);
    DECLARE_MESSAGE_MAP()

private:
    CReport* m_pCrashdeskReport;
    std::unique_ptr<QFont> m_titleFont;
    QAbstractButton* m_btnClose = nullptr;
    QTreeWidget* m_listFiles = nullptr;
    QIcon m_hIcon;
    QImage m_imgTitle;
    QImage m_imgDetail;
    QImage m_imgFileIcons;
};
