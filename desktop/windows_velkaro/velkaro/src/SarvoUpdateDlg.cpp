// The update notice.
#include "SarvoUpdateDlg.h"

#include <cwchar>

#include <QChar>

#include "commonutil/commonlog/CommonLog.h"
#include "velkaro_ui/desktop.h"

namespace {
// The download location as the log shows it: without a user (and password) before its host, and without a query
// (and a fragment), which may carry tokens of the download server.
std::wstring Loggable(const CString& location) {
    std::wstring text = location.str();
    text = text.substr(0, text.find_first_of(L"?#"));
    const size_t start = text.find(L"://");
    const size_t at = start == std::wstring::npos ? std::wstring::npos : text.rfind(L'@', text.find(L'/', start + 3));
    if (at != std::wstring::npos && at > start) text.erase(start + 3, at + 1 - (start + 3));
    // Characters that would change how the line reads are written as their numbers.
    std::wstring out;
    for (wchar_t c : text) {
        const QChar::Category kind = QChar::category(static_cast<char32_t>(c));
        if (kind == QChar::Other_Control || kind == QChar::Other_Format || kind == QChar::Separator_Line ||
            kind == QChar::Separator_Paragraph) {
            wchar_t code[12];
            std::swprintf(code, sizeof code / sizeof code[0], L"\\u%04X", static_cast<unsigned>(c));
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Why a location is not opened, as the user reads it, and as the log says it.
const wchar_t* RefusalKey(ui::WebAddressRefusal why) {
    switch (why) {
        case ui::WebAddressRefusal::Empty: return L"MAIN_STC_UPDATE_NO_ADDRESS";
        case ui::WebAddressRefusal::NotHttps: return L"MAIN_STC_UPDATE_REFUSED_NOT_HTTPS";
        case ui::WebAddressRefusal::UserInfo: return L"MAIN_STC_UPDATE_REFUSED_USER_INFO";
        case ui::WebAddressRefusal::HiddenCharacters: return L"MAIN_STC_UPDATE_REFUSED_HIDDEN";
        case ui::WebAddressRefusal::None: break;
    }
    return nullptr;
}
const char* RefusalLog(ui::WebAddressRefusal why) {
    switch (why) {
        case ui::WebAddressRefusal::NotHttps: return "not an https address";
        case ui::WebAddressRefusal::UserInfo: return "it names a user before its host";
        case ui::WebAddressRefusal::HiddenCharacters: return "it holds control or direction characters";
        default: return "no address";
    }
}

// What the notice says of a host that may be misread.
const wchar_t* WarningKey(ui::WebHostWarning warning) {
    switch (warning) {
        case ui::WebHostWarning::NotAsWritten: return L"MAIN_STC_UPDATE_HOST_NOT_AS_WRITTEN";
        case ui::WebHostWarning::MixedScripts: return L"MAIN_STC_UPDATE_HOST_MIXED_SCRIPTS";
        case ui::WebHostWarning::None: break;
    }
    return nullptr;
}

const CSkinDialog::ControlSpec kControls[] = {
    {L"UIForm19", nullptr},     {L"Button9", L"UIForm19"},  {L"Static11", L"UIForm19"},
    {L"Static15", L"UIForm19"}, {L"Button17", L"UIForm19"}, {L"Button16", L"UIForm19"},
};
}  // namespace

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

CString CSarvoUpdateDlg::Message(const wchar_t* note) const {
    // The pack's text is the format; the version only ever fills its one text conversion.
    CString text;
    if (!m_strVersion.IsEmpty()) text.Format(LangText(L"MAIN_STC_UPDATE_NEW_VERSION"), m_strVersion.str());
    const ui::WebAddress address = ui::CheckWebAddress(m_strFilePath.str());
    auto line = [&text](const CString& more) {
        if (!text.IsEmpty()) text += L"\n";
        text += more;
    };
    if (address.refusal == ui::WebAddressRefusal::None) {
        // Where the click leads, plainly and first, then the whole address it opens.
        CString host;
        host.Format(LangText(L"MAIN_STC_UPDATE_OPENS_HOST"), address.host.c_str());
        line(host);
        if (const wchar_t* warning = WarningKey(address.warning)) line(LangText(warning));
        CString from;
        from.Format(LangText(L"MAIN_STC_UPDATE_DOWNLOAD_FROM"), BreakableText(CString(address.shown.c_str())).str());
        line(from);
        if (address.warning != ui::WebHostWarning::None && m_strConfirming == address.shown.c_str()) {
            CString confirm;
            confirm.Format(LangText(L"MAIN_STC_UPDATE_CONFIRM_HOST"), address.host.c_str());
            line(confirm);
        }
    } else if (address.refusal != ui::WebAddressRefusal::Empty) {
        // An address that would read as another is not shown at all: only why it is not opened.
        line(LangText(RefusalKey(address.refusal)));
    }
    if (note != nullptr) line(LangText(note));
    return text;
}

void CSarvoUpdateDlg::InitLangResource() {
    // Each notice asks again.
    m_strConfirming.Empty();
    SetCtrlToolTip(L"Button9", LangText(L"MAIN_STC_MENU_CLOSE"));
    SetCtrlText(L"Static11", LangText(L"MAIN_STC_TITLE_UPDATE_TIP"));
    SetCtrlText(L"Button17", LangText(L"MAIN_STC_MENU_UPDATE"));
    SetCtrlText(L"Button16", LangText(L"MAIN_BTN_CANCEL_CONNECT"));
    if (!m_strVersion.IsEmpty()) {
        VK_LOG_INFO("CSarvoUpdateDlg::InitLangResource", "m_strVersion = " << brinx::iwstr(m_strVersion));
        SetCtrlTextAndTip(L"Static15", Message(nullptr));
    }
}

void CSarvoUpdateDlg::OnControlClick(CtrlBase* ctrl) {
    if (ctrl == Ctrl(L"Button9") || ctrl == Ctrl(L"Button16")) {
        OnCancel();
    } else if (ctrl == Ctrl(L"Button17")) {
        VK_LOG_INFO("CSarvoUpdateDlg::OnSMLButtonUp", "strFilePath = " << brinx::iwstr(Loggable(m_strFilePath)));
        const ui::WebAddress address = ui::CheckWebAddress(m_strFilePath.str());
        const wchar_t* note = nullptr;
        if (address.refusal == ui::WebAddressRefusal::Empty) {
            note = RefusalKey(address.refusal);
        } else if (address.refusal != ui::WebAddressRefusal::None) {
            VK_LOG_ERROR("CSarvoUpdateDlg::OnSMLButtonUp", "download location ignored, " << RefusalLog(address.refusal)
                                                              << ": " << brinx::iwstr(Loggable(m_strFilePath)));
        } else if (address.warning != ui::WebHostWarning::None && m_strConfirming != address.shown.c_str()) {
            // A host that may be misread opens only once the user confirmed its ASCII form, which the notice
            // now asks for.
            VK_LOG_INFO("CSarvoUpdateDlg::OnSMLButtonUp",
                        "the download host may be misread, asking to confirm " << brinx::iwstr(address.host));
            m_strConfirming = address.shown.c_str();
            SetCtrlTextAndTip(L"Static15", Message(nullptr));
        } else if (!ui::OpenUrl(address.shown.c_str())) {
            VK_LOG_ERROR("CSarvoUpdateDlg::OnSMLButtonUp",
                         "the desktop could not open " << brinx::iwstr(Loggable(m_strFilePath)));
            note = L"MAIN_STC_UPDATE_NOT_OPENED";
        }
        // A button that opens nothing says why, in the notice it stays on.
        if (address.refusal != ui::WebAddressRefusal::None || note != nullptr) {
            SetCtrlTextAndTip(L"Static15", Message(note));
        }
    }
}
