// The update notice.
#include "SarvoUpdateDlg.h"

#include <QString>
#include <QUrl>

#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/desktop.h"

namespace {
// The download location as the log shows it: a query (and a fragment) may carry tokens of the download server.
std::wstring WithoutQuery(const CString& location) {
    const std::wstring& text = location.str();
    return text.substr(0, text.find_first_of(L"?#"));
}

const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm19", nullptr},     {L"Button9", L"UIForm19"},  {L"Static11", L"UIForm19"},
    {L"Static15", L"UIForm19"}, {L"Button17", L"UIForm19"}, {L"Button16", L"UIForm19"},
};
}  // namespace

bool IsHttpsDownloadUrl(const CString& text) {
    QUrl url(QString::fromStdWString(text.str()), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    return url.scheme().toLower() == QLatin1String("https");
}

CString BreakableText(const CString& text) {
    std::wstring out;
    for (wchar_t c : text.str()) {
        out.push_back(c);
        out.push_back(L'\u200B');
    }
    return CString(out.c_str());
}

CSarvoUpdateDlg::CSarvoUpdateDlg(CWnd* parent) : CSkinDialog(IDD, L"UpdateDui", parent) {}

std::span<const CSkinDialog::ControlSpec> CSarvoUpdateDlg::GetControlSpecs() const { return kControls; }

void CSarvoUpdateDlg::InitLangResource() {
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_TITLE_UPDATE_TIP"));
    SetCtrlText(L"Button17", LangText(L"MAIN_STC_MENU_UPDATE"));
    SetCtrlText(L"Button16", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
    if (!m_strVersion.IsEmpty()) {
        VK_LOG_INFO("CSarvoUpdateDlg::InitLangResource", "m_strVersion = " << brinx::iwstr(m_strVersion));
        // The pack's text is the format; the version only ever fills its one text conversion.
        CString text;
        text.Format(LangText(L"MAIN_STC_UPDATE_NEW_VERSION"), m_strVersion.str());
        // The whole address the update button opens, before the user decides.
        if (!m_strFilePath.IsEmpty()) {
            CString from;
            from.Format(LangText(L"MAIN_STC_UPDATE_DOWNLOAD_FROM"), BreakableText(m_strFilePath).str());
            text += L"\n";
            text += from;
        }
        SetCtrlTextAndTip(L"Static15", text);
    }
}

void CSarvoUpdateDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9") || ctrl == Ctrl(L"Button16")) {
        OnCancel();
    } else if (ctrl == Ctrl(L"Button17")) {
        VK_LOG_INFO("CSarvoUpdateDlg::OnSMLButtonUp", "strFilePath = " << brinx::iwstr(WithoutQuery(m_strFilePath)));
        if (m_strFilePath.IsEmpty()) return;
        if (!IsHttpsDownloadUrl(m_strFilePath)) {
            VK_LOG_ERROR("CSarvoUpdateDlg::OnSMLButtonUp",
                         "download location ignored, not an https address: "
                             << brinx::iwstr(WithoutQuery(m_strFilePath)));
            return;
        }
        if (!ui::OpenUrl(m_strFilePath)) {
            VK_LOG_ERROR("CSarvoUpdateDlg::OnSMLButtonUp", "the desktop could not open " << brinx::iwstr(WithoutQuery(m_strFilePath)));
        }
    }
}
